// QUERY DEVELOPERS: the credits screen, a ticker of names that runs until
// a key is pressed.
#include "cli/clquery.h"
#include "cli/clerror.h"
#include "jur/psdelay.h"
#include "jur/pskeyhit.h"
#include "messages/msgnames.h"
#include "runtime/msgout.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kTickerColumn = 35;   // the ticker runs from this column
constexpr int kLineWidth = 77;
// 77 - 35 leaves 42 columns for the moving text.
constexpr int kTickerWidth = kLineWidth - kTickerColumn;
constexpr long kDelayStep = 20;

// The names, in turn; the empty entry starts the list again.
const char* const kCredits[] = {
    "Ada Moreau - command line   ", "Bo Lindqvist - sessions   ", "Chiara Ricci - verbs   ",
    "Dev Patel - file access   ", "Elif Kaya - the engine   ", "Femi Adeyemi - restore   ",
    "Greta Vogel - archive   ", "Hiro Tanaka - the scheduler   ", "Ines Duarte - messages   ",
    "Jonas Berg - options   ", "Kalani Akana - trace   ", "Lena Novak - the heap   ",
    "Mateo Ruiz - dates   ", "Nadia Haddad - code pages   ", "Oskar Wirth - compression   ",
    "Priya Raman - policy   ", "Quentin Roy - file spaces   ", "Rosa Klein - access rules   ",
    "Sami Virtanen - terminals   ", "Tomas Horak - the editor   ", "Uma Iyer - help   ",
    "Viktor Stan - pick lists   ", "Wen Li - statistics   ", "Ximena Soto - progress   ",
    "Yusuf Demir - the agent   ", "Zofia Nowak - the stat helper   ", "Amara Obi - testing   ",
    "Ben Carter - the test server   ", "and everyone who asked why   ", "",
};

long delayMicroseconds = 300;   // kept for the life of the process

// Moves the cursor left without erasing; the ticker then overwrites the old text in place.
void backspaces(int n)
{
    for (int i = 0; i < n; i++) fputc('\b', stdout);
}

// Takes the number of ticker characters on the screen, so the cursor returns to the ticker's first
// column before the closing lines. It is 0 when no ticker ran.
void finish(int shown)
{
    backspaces(shown);
    fputs("\n\n", stdout);
    nlprintf(MSG_THANK_USING_CLIENT);
    fflush(stdout);
}

} // namespace

int QueryDevelopers()
{
    char title[NL_MSGBUF_LEN];
    nlsprintf(title, MSG_MADE_PEOPLE_CLIENT);
    // The same number serves as width and precision: a short title is padded to 35 and a long one
    // cut to 35, so the ticker starts in the same column for titles of single-byte characters.
    printf("%-*.*s", kTickerColumn, kTickerColumn, title);
    fflush(stdout);
    // Without a terminal of its own nobody could stop the ticker.
    if (!psOwnsTerminal()) {
        finish(0);
        return 0;
    }
    char window[kTickerWidth + 1] = "";
    int shown = 0;
    // The loop has no end condition; a key is the way out. Reaching the empty entry sets the index
    // back to 0, so that entry must stay last in the list or the index would run past the array.
    for (size_t entry = 0;; entry = kCredits[entry][0] ? entry + 1 : 0) {
        for (const char* c = kCredits[entry]; *c; c++) {
            // The first 42 characters are simply appended, without a delay. From then on shown
            // stays at 42 and each new character scrolls the window.
            if (shown < kTickerWidth) {
                window[shown++] = *c;
                window[shown] = '\0';
                fputc(*c, stdout);
            } else {
                // Moves the last 41 characters one place left and puts the new one at index 41.
                // The terminator at index 42, written when the window filled up, is not touched,
                // so the window can be printed as a string.
                memmove(window, window + 1, kTickerWidth - 1);
                window[kTickerWidth - 1] = *c;
                backspaces(kTickerWidth);
                fputs(window, stdout);
                psDelay(delayMicroseconds);
            }
            fflush(stdout);
            char key;
            // Asked after every character, so a key takes effect during the filling as well as
            // during the scrolling.
            if (!psKeyhit(&key)) continue;
            // Minus slows the ticker and plus speeds it up, in steps of 20. From 300, fifteen
            // presses of plus reach 0, where it stays; the test against the step keeps the delay
            // from turning negative.
            if (key == '-') delayMicroseconds += kDelayStep;
            else if (key == '+') delayMicroseconds = delayMicroseconds <= kDelayStep ? 0 : delayMicroseconds - kDelayStep;
            else {
                finish(shown);
                return 0;
            }
        }
    }
}
