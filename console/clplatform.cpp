// Platform hooks of the console programs.
#include "console/clplatform.h"
#include "console/clterm.h"
#include "jur/psinit.h"
#include "jur/pssignal.h"
#include "runtime/options/optrecord.h"
#include "runtime/textutil_case.h"
#include "runtime/yieldhook.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Written by the SIGINT handler and polled by the read loop of clUtReadPassword; volatile
// sig_atomic_t is the type a handler may store to without tearing.
volatile sig_atomic_t passwordInterrupted = 0;

void Catch(int) { passwordInterrupted = 1; }

int isRedirected(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0) return 0;
    return S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode);
}

// Compares inode and device together, since an inode number is unique only within one device. A
// stream opened under another name of the console still matches.
bool isSystemConsole(int fd)
{
    struct stat out, con;
    if (fstat(fd, &out) != 0 || stat("/dev/console", &con) != 0) return false;
    return out.st_ino == con.st_ino && out.st_dev == con.st_dev;
}

}  // namespace

int clUtPreInitialize(int, char** argv, clSigHandler_t handler)
{
    psInitialization(argv);
    pkInstallSignalHandler(SIGINT, handler);
    pkInstallSignalHandler(SIGQUIT, handler);
    pkInstallSignalHandler(SIGTERM, handler);
    // With SIGPIPE ignored, a write to a pipe whose reader has gone fails with EPIPE instead of
    // ending the process.
    pkInstallSignalHandler(SIGPIPE, SIG_IGN);
    pkInstallSignalHandler(SIGUSR1, SIG_IGN);
    return 0;
}

int clUtPostInitialize() { return 0; }

void clUtCleanUp()
{
    pkInstallSignalHandler(SIGINT, SIG_IGN);
    pkInstallSignalHandler(SIGQUIT, SIG_IGN);
    pkInstallSignalHandler(SIGTERM, SIG_IGN);
}

int clUtExitingNotification() { return 0; }

void clUtExit(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(status);
}
int clUtCanPrintInCleanUp() { return 1; }
int clUtIsStdinRedirected() { return isRedirected(STDIN_FILENO); }
int clUtIsStdoutRedirected() { return isRedirected(STDOUT_FILENO); }

void clUtScreenFromWindow(int winRows, int winColumns, int* rows, int* columns)
{
    *rows = 23;
    *columns = 79;
    // One row and one column stay free: a 24 x 80 window gives 23 x 79. A zero in either dimension
    // keeps both defaults, never a mix.
    if (winRows > 0 && winColumns > 0) {
        *rows = winRows - 1;
        *columns = winColumns - 1;
    }
}

void clUtGetScreenSize(int* rows, int* columns)
{
    if (!rows || !columns) return;
    // Tested before the window is asked for, so redirected output gets the wide 1024 columns
    // whatever the size of a terminal.
    if (clUtIsStdoutRedirected() || isSystemConsole(STDOUT_FILENO)) {
        *rows = 23;
        *columns = 1024;
        return;
    }
    struct winsize ws;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0)
        clUtScreenFromWindow(ws.ws_row, ws.ws_col, rows, columns);
    else
        clUtScreenFromWindow(0, 0, rows, columns);
}

int clUtReadPassword(char* buffer, int size)
{
    // Puts a prompt still in the buffer on the screen before the read blocks.
    std::fflush(stdout);
    if (size < 1) return -1;
    buffer[0] = '\0';
    int fd = open("/dev/tty", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    // Cleared before the handler is installed, so an interrupt left from an earlier call cannot
    // end this one.
    passwordInterrupted = 0;
    struct sigaction catcher, found;
    std::memset(&catcher, 0, sizeof catcher);
    catcher.sa_handler = Catch;
    sigemptyset(&catcher.sa_mask);
    // The zeroed sa_flags leave out SA_RESTART, so Ctrl-C makes a blocked read fail with EINTR and
    // the loop gets to see the flag.
    sigaction(SIGINT, &catcher, &found);

    struct termios saved, quiet;
    if (tcgetattr(fd, &saved) != 0) {
        sigaction(SIGINT, &found, nullptr);
        close(fd);
        return -1;
    }
    quiet = saved;
    // Only the echo bits go. ICANON and ISIG stay as found, so the terminal's own line editing and
    // its Ctrl-C signal go on working during the entry.
    quiet.c_lflag &= ~(tcflag_t)(ECHO | ECHOE | ECHOK | ECHONL);
    // TCSAFLUSH also drops unread input, so keys typed before echo went off do not become part of
    // the password.
    if (tcsetattr(fd, TCSAFLUSH, &quiet) != 0) {
        sigaction(SIGINT, &found, nullptr);
        close(fd);
        return -1;
    }

    int kept = 0;
    bool ended = false, anyRead = false, stopped = false;
    while (!passwordInterrupted) {
        char c;
        ssize_t n = read(fd, &c, 1);
        // Some signal broke the read. A requested stop ends the entry; otherwise the loop
        // condition decides, ending it for SIGINT and reading on for others.
        if (n < 0 && errno == EINTR) {
            if (psStopRequested()) { stopped = true; break; }
            continue;
        }
        if (n <= 0) break;   // end of input or a read error
        anyRead = true;
        if (c == '\n' || c == '\r') {
            ended = true;
            break;
        }
        // Characters beyond the room are read but dropped, so the line is still consumed to its
        // end: size 9 keeps the first 8.
        if (kept < size - 1) buffer[kept++] = c;
    }
    buffer[kept] = '\0';
    // The terminal is set back before the found SIGINT action returns and before the signal is
    // sent again below, because that action may not come back here.
    int rc = tcsetattr(fd, TCSAFLUSH, &saved) == 0 ? 0 : -1;
    sigaction(SIGINT, &found, nullptr);
    close(fd);
    if (stopped) {
        // The program is asked to end: it does so outside this read.
        explicit_bzero(buffer, (size_t)size);
        return 101;
    }
    if (passwordInterrupted) {
        explicit_bzero(buffer, (size_t)size);
        // The program's own handler sees the interrupt with the terminal restored.
        kill(getpid(), SIGINT);
        return 101;
    }
    // An empty line is a valid, empty password with result 0, and characters cut off by the end of
    // input still count as one.
    if (!ended && !anyRead) rc = -1;   // nothing but the end of input
    StrUpper(buffer);
    return rc;
}

int clUtUseFgetFor(int editorOption, int stdinRedirected)
{
    if (!editorOption) return 1;
    return stdinRedirected ? 1 : 0;
}

int clUtUseFget()
{
    clientOptions* o = optGetThreadOptionP();
    // Without an options record the editor counts as switched on, so only redirection leads to
    // fgets.
    int editor = o ? o->editor : 1;
    return clUtUseFgetFor(editor, clUtIsStdinRedirected());
}

int pkCopyFile(const char* source, const char* target)
{
    FILE* in = std::fopen(source, "r");
    if (!in) return 0;
    FILE* out = std::fopen(target, "w");
    if (!out) {
        std::fclose(in);
        return 0;
    }
    char line[512];
    bool ok = true;
    // A line longer than 511 characters passes through in several pieces; since fputs adds no
    // newline, the pieces join up again in the target.
    while (std::fgets(line, sizeof line, in)) {
        if (std::fputs(line, out) < 0) {
            ok = false;
            break;
        }
        zqYield(0);
    }
    if (std::ferror(in)) ok = false;
    std::fclose(in);
    // Buffered output may reach the disk only at the close, so a full disk can show up here first.
    if (std::fclose(out) != 0) ok = false;
    return ok ? 1 : 0;
}
