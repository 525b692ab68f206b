// The program's signals: SIGINT, SIGQUIT and SIGTERM only set a flag, which
// the event loop and the library's waits look at; the exit sequence then
// runs from the loop, never inside the handler.
#pragma once

// Installs the handlers, ignores SIGPIPE and SIGUSR1; 0.
int  cgInstallSignalFlag();
bool cgStopRequested();
constexpr int APP_SIGNAL_STATUS = 255;   // the exit status after such a signal
