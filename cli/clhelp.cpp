// Console help: loading the help file and paging its index and topics.
#include "cli/clhelp.h"
#include "console/clprompt.h"
#include "messages/msgnames.h"
#include "runtime/bigendian.h"
#include "runtime/memheap.h"
#include "runtime/msgout.h"
#include "runtime/options/optenv.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Loads a help file into memory tables and pages its index and topics on the terminal. Help loads
// on first use through InitHelp, which finds the file and lets retrieve_toc fill linkdir and
// tocptr; the texts stay on disk and are read through the open helpfile when a topic is chosen.
// HelpIndex lists the topics the index shows. GetHelpText leaves the line count of its text in
// HelpTextLines, which DispHelpText relies on, so the two must be called in that order.
constexpr int HELP_HEADER_LEN = 6;
constexpr int HELP_LINK_LEN   = 6;
constexpr int HELP_TOPIC_LEN  = 60;
constexpr int HELP_TITLE_LEN  = 48;
constexpr int HELP_LANG_LEN   = 63;
constexpr unsigned HELP_NO_ITEM = 65535;

struct helpLink {
    uint16_t unused, id, topic;
};

// next names the topic that continues the text, and 0 ends the chain, so topic 0 can never be a
// continuation. offset counts from the start of the file; lines counts rows of the header's fixed
// width, not newline-ended lines.
struct helpTopic {
    uint16_t type, next;
    uint32_t offset, lines;
    char     title[HELP_TITLE_LEN + 1];
};

FILE*      helpfile = nullptr;
helpLink*  linkdir = nullptr;        // entry 0: link count, topic count, line width
helpTopic* tocptr = nullptr;
int        HelpLineWidth = 0;
int        HelpIndexCount = 0;
unsigned*  HelpIndex = nullptr;
int        HelpTextLines = 0;
int        helpIsNotInitialized = 1;

void freeTables()
{
    ZQ_FREE(linkdir);
    ZQ_FREE(tocptr);
    ZQ_FREE(HelpIndex);
    linkdir = nullptr;
    tocptr = nullptr;
    HelpIndex = nullptr;
}

bool readExactly(FILE* f, unsigned char* buf, size_t len)
{
    return std::fread(buf, 1, len, f) == len;
}

// Every number the tables hold must stay inside them: link topics and
// continuations below the topic count, no chain that comes back on itself,
// and every text inside the file.
bool tablesSound(long fileSize)
{
    unsigned links = linkdir[0].unused, topics = linkdir[0].id, width = linkdir[0].topic;
    if (width == 0) return false;
    for (unsigned i = 1; i < links; i++)
        if (linkdir[i].topic >= topics) return false;
    for (unsigned t = 0; t < topics; t++) {
        const helpTopic& tp = tocptr[t];
        if (tp.next >= topics) return false;
        // The sum is done in 64 bits because lines and width come straight from the file and their
        // product can pass 32 bits. With offset 1000, 10 lines and width 80 the text ends at 1800,
        // so a file of 1799 bytes is refused.
        if ((uint64_t)tp.offset + (uint64_t)tp.lines * width > (uint64_t)fileSize) return false;
        unsigned steps = 0;
        for (unsigned c = tp.next; c != 0; c = tocptr[c].next)
            if (++steps > topics) return false;
    }
    return true;
}

// Directory of the installation, with its closing "/".
void helpDirectory(char* out, size_t size)
{
    clientOptions* o = optGetThreadOptionP();
    const char* dir = o && o->zq_dir[0] ? o->zq_dir : std::getenv("ZQV_DIR");
    if (!dir || !*dir) dir = OPT_DEFAULT_DIR;
    size_t n = std::strlen(dir);
    std::snprintf(out, size, "%s%s", dir, n && dir[n - 1] == '/' ? "" : "/");
}

// The language from LANG up to its first ".", cut to the field's length.
// A value that would lead out of the installation directory is not used.
void helpLanguage(char* out, size_t size)
{
    const char* lang = std::getenv("LANG");
    if (!lang || !*lang || std::strchr(lang, '/')) lang = "en_US";
    // "de_DE.UTF-8" gives de_DE. A value that starts with a dot gives length 0 and falls back to
    // en_US below, since an empty name would drop the language directory from the path.
    size_t n = std::strcspn(lang, ".");
    if (n > HELP_LANG_LEN) n = HELP_LANG_LEN;
    if (n == 0) { lang = "en_US"; n = 5; }
    std::snprintf(out, size, "%.*s", (int)n, lang);
}

void printLine(const char* text, int line)
{
    std::printf("%.*s\n", HelpLineWidth, text + (size_t)line * HelpLineWidth);
}

// The prompt after a page: an empty line, the message, an empty line.
int pagePrompt(unsigned msg)
{
    std::printf("\n");
    nlprintf(msg);
    std::printf("\n");
    return CheckResp(msg);
}

}  // namespace

int retrieve_toc(FILE* file)
{
    freeTables();
    unsigned char head[HELP_HEADER_LEN];
    if (!readExactly(file, head, sizeof head)) return 0;
    unsigned links = GetTwo(head), topics = GetTwo(head + 2), width = GetTwo(head + 4);
    // The link count includes the header's own entry 0, so a count of 3 means two link records in
    // the file, and the topic table then starts at byte 18.
    if (links < 1) return 0;
    linkdir = (helpLink*)ZQ_CALLOC(links, sizeof(helpLink));
    // Zero topics still get one entry, because an allocation of no bytes may return null and would
    // look like a lack of memory.
    tocptr = (helpTopic*)ZQ_CALLOC(topics ? topics : 1, sizeof(helpTopic));
    if (!linkdir || !tocptr) { freeTables(); return 0; }
    linkdir[0] = { (uint16_t)links, (uint16_t)topics, (uint16_t)width };
    for (unsigned i = 1; i < links; i++) {
        unsigned char rec[HELP_LINK_LEN];
        if (!readExactly(file, rec, sizeof rec)) { freeTables(); return 0; }
        linkdir[i] = { GetTwo(rec), GetTwo(rec + 2), GetTwo(rec + 4) };
    }
    for (unsigned t = 0; t < topics; t++) {
        unsigned char rec[HELP_TOPIC_LEN];
        if (!readExactly(file, rec, sizeof rec)) { freeTables(); return 0; }
        helpTopic& tp = tocptr[t];
        tp.type = GetTwo(rec);
        tp.next = GetTwo(rec + 2);
        tp.offset = GetFour(rec + 4);
        tp.lines = GetFour(rec + 8);
        std::memcpy(tp.title, rec + 12, HELP_TITLE_LEN);
        tp.title[HELP_TITLE_LEN] = '\0';
    }
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    if (size < 0 || !tablesSound(size)) { freeTables(); return 0; }
    return 1;
}

// Returns a topic number, not an index position; passing the last result plus one walks on to the
// next topic of type 1 or 3.
unsigned get_menu_item(unsigned start)
{
    unsigned topics = linkdir ? linkdir[0].id : 0;
    for (unsigned t = start; t < topics; t++)
        if (tocptr[t].type == 1 || tocptr[t].type == 3) return t;
    return HELP_NO_ITEM;
}

int CountButtons()
{
    unsigned topics = linkdir ? linkdir[0].id : 0;
    int n = 0;
    for (unsigned t = 0; t < topics; t++)
        if (tocptr[t].type == 1) n++;
    return n;
}

int GetLinkIndex(unsigned linkId)
{
    unsigned links = linkdir ? linkdir[0].unused : 0;
    for (unsigned i = 1; i < links; i++)
        if (linkdir[i].id == linkId) return (int)i;
    return -1;
}

// Walks the chain twice: first to add up the lines and size the block, then to read each part
// behind the one before. Both loops stop on the same conditions, so the second fills just the
// bytes the first counted. A failure leaves HelpTextLines at its earlier value.
char* GetHelpText(unsigned linkId)
{
    int at = GetLinkIndex(linkId);
    if (at < 0 || !helpfile) return nullptr;
    unsigned topics = linkdir[0].id, first = linkdir[at].topic;
    if (first >= topics) return nullptr;
    uint64_t total = 0;
    unsigned steps = 0;
    for (unsigned t = first;; t = tocptr[t].next) {
        total += tocptr[t].lines;
        // The test comes after the addition, so that a topic without a continuation still counts
        // its own lines. The step limit ends the walk after as many topics as the table holds.
        if (tocptr[t].next == 0 || tocptr[t].next >= topics || ++steps >= topics) break;
    }
    uint64_t bytes = total * (uint64_t)HelpLineWidth;
    if (total > 0x7fffffff || bytes > 0x7fffffff) return nullptr;
    char* block = (char*)ZQ_CALLOC(bytes ? bytes : 1, 1);
    if (!block) return nullptr;
    char* p = block;
    steps = 0;
    for (unsigned t = first;; t = tocptr[t].next) {
        size_t len = (size_t)tocptr[t].lines * HelpLineWidth;
        if (std::fseek(helpfile, (long)tocptr[t].offset, SEEK_SET) != 0 ||
            std::fread(p, 1, len, helpfile) != len) {
            ZQ_FREE(block);
            return nullptr;
        }
        p += len;
        if (tocptr[t].next == 0 || tocptr[t].next >= topics || ++steps >= topics) break;
    }
    HelpTextLines = (int)total;
    return block;
}

// helpIsNotInitialized is cleared last, so after a failed load the next Help tries again.
int InitHelp(int kind)
{
    char dir[OPT_DIR_LEN + 2], lang[HELP_LANG_LEN + 1], path[OPT_DIR_LEN + HELP_LANG_LEN + 32];
    helpDirectory(dir, sizeof dir);
    helpLanguage(lang, sizeof lang);
    const char* name = kind == 2 ? "zqvig.hlp" : "zqvc.hlp";
    std::snprintf(path, sizeof path, "%s%s/%s", dir, lang, name);
    FILE* f = std::fopen(path, "rbe");
    if (!f) {
        nlprintf(MSG_HELP_FILE_CANNOT_READ, path);
        if (std::strcmp(lang, "en_US") == 0) return -1;
        std::snprintf(path, sizeof path, "%sen_US/%s", dir, name);
        f = std::fopen(path, "rbe");
        if (!f) {
            nlprintf(MSG_HELP_FILE_CANNOT_READ, path);
            return -1;
        }
    }
    if (!retrieve_toc(f)) {
        std::fclose(f);
        nlprintf(MSG_HELP_FILE_DAMAGED_TABLES);
        return -1;
    }
    helpfile = f;
    HelpLineWidth = linkdir[0].topic;
    HelpIndexCount = CountButtons();
    HelpIndex = (unsigned*)ZQ_CALLOC(HelpIndexCount ? HelpIndexCount : 1, sizeof(unsigned));
    if (!HelpIndex) {
        // From here on helpfile owns the handle, so the reset closes it and frees the tables in
        // one go.
        clhelpReset();
        nlprintf(MSG_HELP_FILE_DAMAGED_TABLES);
        return -1;
    }
    for (int i = 0; i < HelpIndexCount; i++)
        HelpIndex[i] = get_menu_item(i == 0 ? 0 : HelpIndex[i - 1] + 1);
    helpIsNotInitialized = 0;
    return 0;
}

void DispHelpIndex(int first, int count)
{
    nlprintf(MSG_HELP_TOPICS_TYPE_TOPIC);
    for (int i = first; i < HelpIndexCount && i < first + count; i++) {
        unsigned t = HelpIndex[i];
        // HELP_NO_ITEM is 65535 and the topic count is at most 65535, so an index entry without a
        // topic fails the comparison and prints an empty title.
        const char* title = t < linkdir[0].id ? tocptr[t].title : "";
        std::printf("            %2d - %.*s\n", i, HELP_TITLE_LEN, title);
    }
    std::printf("\n");
}

void DispHelpText(const char* text, int rows)
{
    int pageLen = rows - 2;
    if (pageLen < 2) pageLen = 2;          // a page must move on past its repeated line
    if (HelpTextLines <= 0) {
        pagePrompt(MSG_END_TOPIC_PRESS_ENTER);
        return;
    }
    int onScreen = 0;
    for (int i = 0; i < HelpTextLines;) {
        printLine(text, i);
        onScreen++;
        bool last = i == HelpTextLines - 1;
        if (onScreen >= pageLen) {
            int r = pagePrompt(MSG_PRESS_ENTER_READ_N);
            if (r == 2 || r == RC_USER_ABORT) return;
            onScreen = 0;
            if (r == 1) {
                ClearScrn();
                continue;                  // the next screen starts with this line again
            }
            // When the page is full just as the text ends, only the page prompt has been shown, so
            // the end prompt follows here.
            if (last) { pagePrompt(MSG_END_TOPIC_PRESS_ENTER); return; }
        } else if (last) {
            pagePrompt(MSG_END_TOPIC_PRESS_ENTER);
            return;
        }
        i++;
    }
}

int Help(int kind)
{
    if (helpIsNotInitialized && InitHelp(kind) != 0) return -1;
    int first = 0;
    for (;;) {
        int rows = 0, columns = 0;
        clcGetScreenSize(&rows, &columns);
        int page = rows - 5;
        if (page < 1) {
            nlprintf(MSG_SCREEN_TOO_SMALL_SHOW);
            return 0;
        }
        if (page > HelpIndexCount) page = HelpIndexCount;
        ClearScrn();
        DispHelpIndex(first, page);
        int r = CheckResp(MSG_HELP_TOPICS_TYPE_TOPIC);
        if (r == 1) {
            ClearScrn();
            return 0;
        }
        if (r == RC_USER_ABORT) return 0;
        if (r == 2) {
            // With 45 entries and a page of 20, going forward starts the page at 0, 20, 40 and
            // then 0 again. Going back from 0 jumps to 25, then 5, then 0.
            first += page;
            if (first >= HelpIndexCount) first = 0;
        } else if (r == 3) {
            if (first == 0) first = HelpIndexCount - page;
            else first = first > page ? first - page : 0;
        } else if (r <= 0) {
            // Responses of 0 and below carry the chosen index position negated, so -7 selects
            // entry 7. The abort code is tested earlier, so it cannot be taken for an entry,
            // whatever its sign.
            int n = -r;
            if (n >= HelpIndexCount) {
                std::printf("\r\a%79s\r", "");
                continue;
            }
            ClearScrn();
            char* text = GetHelpText(HelpIndex[n]);
            if (!text) {
                nlprintf(MSG_TEXT_HELP_TOPIC_CANNOT_READ);
                return 0;
            }
            DispHelpText(text, rows);
            ZQ_FREE(text);
        }
    }
}

void clhelpReset()
{
    if (helpfile) std::fclose(helpfile);
    helpfile = nullptr;
    freeTables();
    // HelpIndexCount must drop to 0 together with the tables, because the accessors below check a
    // position against it before they touch HelpIndex and linkdir.
    HelpLineWidth = HelpIndexCount = HelpTextLines = 0;
    helpIsNotInitialized = 1;
}

int clhelpIndexCount() { return HelpIndexCount; }
int clhelpTextLines() { return HelpTextLines; }
int clhelpIndexEntry(int position)
{
    return position >= 0 && position < HelpIndexCount ? (int)HelpIndex[position] : -1;
}
const char* clhelpIndexTitle(int position)
{
    if (position < 0 || position >= HelpIndexCount || HelpIndex[position] >= linkdir[0].id) return "";
    return tocptr[HelpIndex[position]].title;
}
