// Terminal layer: character mode, key reading and decoding, typeahead.
#include "console/clterm.h"
#include "jur/psdelay.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

struct termSaved {
    struct termios   charMode;      // applied while a line is edited
    struct termios   ttyFound;
    struct termios   stdoutFound;
    int              stdoutSaved;   // standard output is a terminal whose settings were read
    struct sigaction sigintFound;
};

namespace {

const termKeyTable* activeTable = nullptr;
int eraseChar = -1;

// The settings to put back from a signal handler: plain data, no heap.
volatile sig_atomic_t emergencyArmed = 0;
int            emergencyFd = -1;
struct termios emergencySettings;

// Catches SIGINT while a line is edited: the editor reads nothing of it.
void Catch(int) {}

bool stdinIsRegularFile()
{
    struct stat st;
    return fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void SetupTerm()
{
    if (!activeTable) activeTable = clKeyTableFor(std::getenv("TERM"));
}

const termKeyTable* psActiveTable()
{
    SetupTerm();
    return activeTable;
}

void psSelectTable(const char* term) { activeTable = clKeyTableFor(term); }
void psSetEraseChar(int c) { eraseChar = c; }

int psInitialize(TermState* t)
{
    t->ttyFd = -1;
    t->saved = nullptr;
    if (stdinIsRegularFile()) return RC_TERM_PLAIN_READ;
    int fd = open("/dev/tty", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return RC_NO_MEMORY;
    termSaved* s = (termSaved*)zqvCalloc(1, sizeof(termSaved), __FILE__, __LINE__);
    if (!s) {
        close(fd);
        return RC_NO_MEMORY;
    }
    if (tcgetattr(fd, &s->ttyFound) != 0) {
        zqvFree(s, __FILE__, __LINE__);
        close(fd);
        return -1;
    }
    // Standard output may be redirected while the keys come from the
    // terminal: then there is nothing of it to restore.
    s->stdoutSaved = isatty(STDOUT_FILENO) && tcgetattr(STDOUT_FILENO, &s->stdoutFound) == 0;

    struct sigaction catcher;
    std::memset(&catcher, 0, sizeof catcher);
    catcher.sa_handler = Catch;
    sigemptyset(&catcher.sa_mask);
    sigaction(SIGINT, &catcher, &s->sigintFound);

    // Echo and line mode off; the interrupt and suspend characters come to
    // the decoder as keys (Ctrl-C ends the line with QUIT, Ctrl-Z suspends
    // through the pre-key hook) rather than as signals.
    s->charMode = s->ttyFound;
    s->charMode.c_lflag &= ~(tcflag_t)(ECHO | ICANON | ISIG);
    s->charMode.c_cc[VMIN]  = 1;
    s->charMode.c_cc[VTIME] = 0;
    emergencySettings = s->ttyFound;
    emergencyFd = fd;
    emergencyArmed = 1;
    if (tcsetattr(fd, TCSANOW, &s->charMode) != 0) {
        emergencyArmed = 0;
        sigaction(SIGINT, &s->sigintFound, nullptr);
        zqvFree(s, __FILE__, __LINE__);
        close(fd);
        return -1;
    }
    eraseChar = s->ttyFound.c_cc[VERASE] == _POSIX_VDISABLE ? -1 : s->ttyFound.c_cc[VERASE];
    t->ttyFd = fd;
    t->saved = s;
    SetupTerm();
    return 0;
}

void psCleanUp(TermState* t)
{
    termSaved* s = t->saved;
    if (!s) return;
    if (s->stdoutSaved) tcsetattr(STDOUT_FILENO, TCSANOW, &s->stdoutFound);
    tcsetattr(t->ttyFd, TCSANOW, &s->ttyFound);
    emergencyArmed = 0;
    if (t->ttyFd != STDIN_FILENO) close(t->ttyFd);
    sigaction(SIGINT, &s->sigintFound, nullptr);
    zqvFree(s, __FILE__, __LINE__);
    t->saved = nullptr;
    t->ttyFd = -1;
}

void psEmergencyRestore()
{
    if (emergencyArmed) tcsetattr(emergencyFd, TCSANOW, &emergencySettings);
}

int psReadByte(int fd)
{
    for (;;) {
        unsigned char c;
        ssize_t n = read(fd, &c, 1);
        if (n == 1) return c;
        if (n < 0 && errno == EINTR && !psStopRequested()) continue;
        return -1;
    }
}

int psGetch(TermState* t) { return psReadByte(t->ttyFd); }

int psRemainingBytes(int fd)
{
    int waiting = 0;
    if (ioctl(fd, FIONREAD, &waiting) != 0) return 0;
    return waiting;
}

void psScarf(int fd)
{
    while (psRemainingBytes(fd) >= 1)
        if (psReadByte(fd) < 0) break;
}

void psBell()
{
    std::fputc('\a', stdout);
}

void psRemapControlChar(int* key, int* control, int fd, int* mapped)
{
    const termKeyTable* tab = psActiveTable();
    int c = *key;
    if (c != KEY_ESC) {
        // The terminal's erase character is BackSpace, whatever the table
        // says of that byte (DEL on Linux terminals).
        if (eraseChar >= 0 && c == eraseChar) {
            *key = KEY_BACKSPACE;
            *mapped = *control = 1;
            return;
        }
        for (int i = 0; i < tab->count; i++) {
            if (tab->rows[i].seq[0] == (uint8_t)c) {
                *key = (int)tab->rows[i].code;
                *mapped = *control = 1;
                break;
            }
        }
    } else {
        if (psRemainingBytes(fd) < 1) {
            psDelay(800);
            if (psRemainingBytes(fd) < 1) return;   // a lone Esc
        }
        *mapped = *control = 1;
        uint8_t got[KEY_SEQ_MAX] = { KEY_ESC };
        int n = 1, row = 0, code = -1;
        while (n < KEY_SEQ_MAX && code < 0) {
            int b = psReadByte(fd);
            if (b < 0) break;
            got[n++] = (uint8_t)b;
            int cmp = 0;
            while (row < tab->count && (cmp = std::memcmp(tab->rows[row].seq, got, n)) < 0) row++;
            if (row >= tab->count || cmp > 0) break;
            if (tab->rows[row].length == n) code = (int)tab->rows[row].code;
        }
        if (code < 0) {
            psScarf(fd);
            psBell();
            code = KEY_BEEP;
        }
        *key = code;
    }
    if (*key == KEY_ENTER2) *key = KEY_ENTER;
}

void psPreDetermineControl(TermState*, int key, int* control)
{
    if (key == KEY_CTRL_Z) kill(getpid(), SIGTSTP);
    if (key == KEY_CTRL_D || key == KEY_CTRL_L || key == KEY_CTRL_R || key == KEY_CTRL_DELETE)
        *control = 1;
}

void psPostDetermineControl(int* mapped, int* control)
{
    *mapped = 0;
    *control = 0;
}

void MoveFwd(int ch, int* column, int lastColumn, int firstColumn, int* row, int indent)
{
    std::fputc(ch, stdout);
    if (*column == lastColumn) {
        *column = firstColumn;
        (*row)++;
        for (int i = 0; i < indent; i++) std::fputc(' ', stdout);
    } else {
        (*column)++;
    }
}

void psLineUp(int lastColumn, const char* line, int position, int* column, int* row,
              int firstColumn)
{
    int width = lastColumn - firstColumn + 1;
    int from = position - width;
    if (from < 0 || *row <= 0) return;
    std::fputs("\x1b[A", stdout);
    (*row)--;
    *column = firstColumn;
    while (*column < lastColumn) {
        std::fputc(line[from++], stdout);
        (*column)++;
    }
}

void psGetCursorSize() {}
void psGetCursorShape() {}
void psSetCursorShape() {}
void psDisplayInputCursor() {}
void psHideInputCursor() {}
