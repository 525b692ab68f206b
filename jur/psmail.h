// Hands a text to a mail program, which runs detached with the caller's
// own ids.
#pragma once

// What went wrong in the detached mailer; reported from there.
enum : int { PS_MAIL_NOT_STARTED = 1, PS_MAIL_FAILED = 2 };
typedef void (*psMailReport_t)(int what, const char* prog);

// Runs the shell command prog in a grandchild (so that no child is left to
// reap) with the real user and group ids and IFS empty, and writes text to
// its standard input. Waits only for the child that starts it. report (may
// be null) runs in the grandchild when the command cannot start or ends
// with an error. 0, or -1 when no child could be made.
int psMailText(const char* prog, const char* text, psMailReport_t report);
