// The full-screen pick list: drawing, answers and marking.
#include "cli/clpick.h"
#include "console/clprompt.h"
#include "messages/msgnames.h"
#include "runtime/msgout.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Lets the user mark entries of a numbered list on a text screen. pkRunList measures the screen,
// has DisplayList draw one page, reads an answer and acts on it, round after round, until the user
// confirms or cancels or the input ends. Answers that are not a command letter or a sign go to
// ProcessAnswer, which reads them as entry numbers. The marks live with the list's owner and are
// reached through the callbacks of pkSource; the loop itself holds just the first visible entry
// and the horizontal offset.
const char* const kNumberSeparators = " +-:,\t\n";
const char* const kArgSeparators = " :,\t\n";

// The first number of the text after the answer's letter; def when none.
int firstNumber(const char* rest, int def)
{
    // Signs are not skipped, so "R -5" holds no number here and takes the default.
    rest += std::strspn(rest, kArgSeparators);
    if (!std::isdigit((unsigned char)*rest)) return def;
    long v = 0;
    // Held at 1000000, which keeps the caller's addition to the offset far from overflow on long
    // digit strings.
    for (; std::isdigit((unsigned char)*rest); rest++)
        if ((v = v * 10 + (*rest - '0')) > 1000000) v = 1000000;
    return (int)v;
}

void markAll(pkSource* list, int how)
{
    for (int n = 1; n <= list->count; n++) pkHighlightEntry(list, n, how);
}

// A message text cut to width characters, on its own line.
void printCut(unsigned msg, int width)
{
    std::string t = nlmessage(msg);
    while (!t.empty() && t.back() == '\n') t.pop_back();
    std::printf("%.*s\n", width, t.c_str());
}

}  // namespace

void pkHighlightEntry(pkSource* list, int number, int how)
{
    // Callers may pass numbers unchecked; the callbacks then see just 1 to count.
    if (!list || number < 1 || number > list->count) return;
    switch (how) {
    case 0: list->mark(list->data, number, 0); break;
    case 1: list->mark(list->data, number, 1); break;
    case 2: list->mark(list->data, number, !list->chosen(list->data, number)); break;
    default: break;
    }
}

void ProcessAnswer(pkSource* list, const char* answer)
{
    // The lower end of a range whose upper end is still to come, or -1. In "4:9+" the 4 is
    // followed by a colon and waits here; the 9 is followed by a plus, so 4 to 9 are chosen and
    // the value returns to -1. In "5-" nothing waits, so the range is 5 to 5.
    long pending = -1;
    const char* p = answer;
    for (;;) {
        p += std::strspn(p, kNumberSeparators);
        if (!*p) break;
        size_t len = std::strcspn(p, kNumberSeparators);
        // A word without leading digits stays 0, which matches no entry when it stands alone.
        long value = 0;
        for (size_t i = 0; i < len && std::isdigit((unsigned char)p[i]); i++)
            if ((value = value * 10 + (p[i] - '0')) > 0x7fffffffL) value = 0x7fffffffL;
        char follower = p[len];
        if (follower == ':') {
            pending = value;
        } else if (follower == '+' || follower == '-') {
            // Only the numbers of the list are walked, whatever the range says.
            long lo = pending >= 0 ? pending : value, hi = value;
            // With 10 entries, "4:99+" walks 4 to 10; a range that lies wholly outside the list
            // ends up with lo above hi and marks nothing.
            if (lo < 1) lo = 1;
            if (hi > list->count) hi = list->count;
            for (long n = lo; n <= hi; n++) pkHighlightEntry(list, (int)n, follower == '+' ? 1 : 0);
            pending = -1;
        } else {
            if (value >= 1 && value <= list->count) pkHighlightEntry(list, (int)value, 2);
        }
        p += len;
    }
}

void FitStringToScreenSize(char* out, const char* text, int offset, int width)
{
    // The buffer needs room for width + 1 characters, and at least two when the width is positive,
    // because of the blank written for text scrolled out of view.
    out[0] = '\0';
    if (!text) return;
    size_t len = std::strlen(text);
    if (offset < 0) offset = 0;
    if (width < 0) width = 0;
    if ((size_t)offset > len) {
        std::strcpy(out, width > 0 ? " " : "");
        return;
    }
    std::snprintf(out, (size_t)width + 1, "%s", text + offset);
}

void ScaleFileSizeForPick(uint64_t s, char out[14])
{
    // The largest 32-bit and 64-bit values stand for an unknown size; the text keeps the same 13
    // characters.
    if (s == 4294967295ULL || s == 18446744073709551615ULL) {
        std::snprintf(out, 14, "API %8s ", "UNKNOWN");
        return;
    }
    uint64_t n;
    char unit;
    // The limits are 95 MiB and then powers of two, while the divisors are powers of ten: 99614720
    // shows in full with B, 99614721 as 99614K.
    if (s <= 99614720ULL) { n = s; unit = 'B'; }
    else if (s <= (1ULL << 40)) { n = s / 1000; unit = 'K'; }
    else if (s <= (1ULL << 46)) { n = s / 1000000; unit = 'M'; }
    else if (s <= (1ULL << 56)) { n = s / 1000000000; unit = 'G'; }
    else { n = s / 1000000000000ULL; unit = 'T'; }
    char digits[24];
    int len = std::snprintf(digits, sizeof digits, "%llu", (unsigned long long)n);
    // The number ends in column 12; a longer one reaches left over the blank
    // and the letters.
    std::memcpy(out, "API         ", 13);
    out[12] = unit;
    out[13] = '\0';
    for (int i = 0; i < len && i < 12; i++) out[11 - i] = digits[len - 1 - i];
}

int DisplayList(pkSource* list, int mode, int first, int rows, int columns, int offset)
{
    ClearScrn();
    printCut(mode == 0 ? 11295 : mode == 1 ? 11296 : 11297, columns);
    std::printf("\n");
    char cut[PK_ENTRY_TEXT_LEN + 2];
    FitStringToScreenSize(cut, nlmessage(mode == 0 ? MSG_DATE_TIME_SIZE_STATE : MSG_DATE_TIME_SIZE_NAME), offset, columns - 10);
    std::printf("     #    %s\n", cut);
    std::printf("        %s\n", std::string(columns > 8 ? columns - 8 : 0, '-').c_str());
    // Eight rows go to the title, the blank line, the heading, the two rules and the three help
    // lines; the answer prompt takes one row more.
    int page = rows - 8;
    for (int line = 0; line < page; line++) {
        int n = first + line;
        if (n > list->count) {
            std::printf("        | \n");
            continue;
        }
        char text[PK_ENTRY_TEXT_LEN + 1];
        list->text(list->data, n, mode, text, sizeof text);
        FitStringToScreenSize(cut, text, offset, columns - 12);
        std::printf("%c%5d. | %s\n", list->chosen(list->data, n) ? 'x' : ' ', n, cut);
    }
    std::string ruler;
    // A column number takes the place of as many dashes as it has digits, so p moves on by that
    // length and the next ten stays in step: after 10 at column 10 the dashes resume at 12.
    for (int p = offset; (int)ruler.size() < columns;) {
        if (p % 10 == 0) {
            std::string d = std::to_string(p);
            ruler += d;
            p += (int)d.size();
        } else {
            ruler += '-';
            p++;
        }
    }
    std::printf("        %.*s\n", columns > 8 ? columns - 8 : 0, ruler.c_str());
    printCut(MSG_NUMBERS_MARK_ENTRIES_3, columns);
    printCut(MSG_CHOOSES_DROPS_T_TOP, columns);
    printCut(MSG_R_N_L_N, columns);
    nlprintf(MSG_ANSWER);
    std::fflush(stdout);
    return page;
}

int pkRunList(pkSource* list, int mode)
{
    if (!list || list->count <= 0) return 0;
    int first = 1, offset = 0;
    for (;;) {
        int rows = 0, columns = 0;
        clcGetScreenSize(&rows, &columns);
        // Ten rows are the least that leave an entry line: one is held back for the prompt and
        // eight are taken by the frame, so page is 1.
        if (columns < 20 || rows < 10) {
            nlprintf(MSG_SCREEN_TOO_SMALL_LIST);
            return 0;
        }
        int page = DisplayList(list, mode, first, rows - 1, columns, offset);
        char answer[256];
        if (ReadAnswer(answer, 255) != 0) return 0;   // end of input cancels
        switch (std::toupper((unsigned char)answer[0])) {
        // The first character decides: an answer that starts with a sign acts on the whole list,
        // whatever follows it.
        case '+': markAll(list, 1); break;
        case '-': markAll(list, 0); break;
        case 'T': first = 1; break;
        // The last page is shown full: with 40 entries and a page of 15, first becomes 26. A list
        // that already ends on the screen does not move.
        case 'B': if (first + page - 1 < list->count) first = list->count - page + 1; break;
        // Steps by whole pages, so the last one may be short: 1, 16, 31 for 40 entries.
        case 'D': if (first + page - 1 < list->count) first += page; break;
        case 'U': first = first - page < 1 ? 1 : first - page; break;
        case 'G': {
            int n = firstNumber(answer + 1, 0);
            if (n >= 1 && n <= list->count) first = n;
            break;
        }
        case 'R': offset += firstNumber(answer + 1, 20); if (offset > PK_MAX_OFFSET) offset = PK_MAX_OFFSET; break;
        case 'L': offset -= firstNumber(answer + 1, 20); if (offset < 0) offset = 0; break;
        case 'O': return 1;
        case 'C': case 'Q': return 0;
        default: ProcessAnswer(list, answer); break;
        }
    }
}
