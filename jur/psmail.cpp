// The detached mail child.
#include "jur/psmail.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

// Forks twice so that the mailer can outlive the call: the first child leaves at once and is
// reaped here, while the second drops to the real ids, feeds the text to the command and reports
// trouble itself.
int psMailText(const char* prog, const char* text, psMailReport_t report)
{
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (fork() != 0) _exit(0);
        // Only the caller's own ids: never mail with the program owner's.
        if (setgid(getgid()) != 0 || setuid(getuid()) != 0) _exit(0);
        setenv("IFS", "", 1);
        FILE* pipe = popen(prog, "w");
        if (!pipe) {
            if (report) report(PS_MAIL_NOT_STARTED, prog);
            _exit(0);
        }
        fputs(text, pipe);
        if (pclose(pipe) != 0 && report) report(PS_MAIL_FAILED, prog);
        _exit(0);
    }
    // A signal can interrupt the wait, which is then repeated so that no zombie stays.
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return 0;
}
