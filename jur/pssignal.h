// Signal handlers: the two wrappers through which the programs install them.
#pragma once

typedef void (*psSigHandler_t)(int);

// Installs the handler (or SIG_IGN, SIG_DFL) with an empty signal mask and no
// flags; the result of sigaction.
int pkInstallSignalHandler(int sig, psSigHandler_t handler);

// The same with SA_NOCLDSTOP: no SIGCHLD for children that merely stop.
int install_sig_handler(int sig, psSigHandler_t handler);
