// Key-hit test on the controlling terminal: canonical input and echo are
// switched off for one non-blocking read, then the settings are restored.
#include "jur/pskeyhit.h"
#include "jur/psdelay.h"

#include <termios.h>
#include <unistd.h>

int psKeyhit(char* key)
{
    // Only the foreground may read the terminal; anyone else would be stopped.
    if (tcgetpgrp(STDIN_FILENO) != getpgrp()) return 0;
    struct termios saved;
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return 0;
    struct termios raw = saved;
    raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
    raw.c_cc[VMIN]  = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return 0;
    char c;
    ssize_t n = read(STDIN_FILENO, &c, 1);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    if (n != 1) return 0;
    *key = c;
    return 1;
}

int psGetkey()
{
    char key;
    while (!psKeyhit(&key)) psSuspendCPU(1);
    return (unsigned char)key;
}

int psOwnsTerminal()
{
    return isatty(STDIN_FILENO) == 1 && tcgetpgrp(STDIN_FILENO) == getpgrp() ? 1 : 0;
}
