// The command parser of zqvc: tokens, commands and subcommands by
// abbreviation, options checked against the command's lists, operands by
// per-command limits, and the lines of the loop and of macro files.
#include "cli/zqvcparse.h"
#include "console/cleditor.h"
#include "cli/clerror.h"
#include "console/clplatform.h"
#include "cli/zqvccb.h"
#include "cli/zqvccmdtab.h"
#include "cli/zqvcloop.h"
#include "messages/msgnames.h"
#include "runtime/memheap.h"
#include "runtime/msgout.h"
#include "runtime/msgrepo.h"
#include "runtime/options/optkeywords.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optvalidate.h"
#include "runtime/retcodes.h"
#include "runtime/textutil_token.h"
#include "runtime/trace.h"
#include "session/sesscontrol.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string.h>
#include <string>

namespace {

// parseOption compares the result of optGetOptionId with this value and refuses the option on a
// match, so it has to agree with what that lookup returns for a keyword it does not find.
constexpr int OPT_UNKNOWN = 999;
constexpr int ID_LANGUAGE = 242, ID_PASSWORD = 302, ID_PP = 421;
const int connectionIds[] = { 251, 276, 348, 367, 368, 144 };   // MACHINENAME ... COMMMETHOD

// The four options a line may set for itself only.
struct PersistentBlock {
    int32_t replace, subdir, promptOnScroll, scrollLines, reserved;
};
// Null until the first line gets as far as the token loop, then kept for good. While it is null
// SetPersistentOptionBlock does nothing.
PersistentBlock* persistent = nullptr;

// Borrowed, not copied: the text must stay valid until clcParseCmdLine has copied it into the
// control block's command line.
const char* schedulerLine = nullptr;

// Without a global object the answer is false, so early callers are treated as not scheduled.
bool inScheduleMode()
{
    NlsGlobalObject* g = getNlsGlobalObjectHandle();
    return g && g->schedCopy;
}

void upperInPlace(char* s)
{
    // The cast matters because toupper is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    for (; *s; s++) *s = (char)std::toupper((unsigned char)*s);
}

bool keywordIsPassword(const char* keyword)
{
    char up[64];
    std::snprintf(up, sizeof up, "%s", keyword);
    upperInPlace(up);
    return Abbrev(up, "PASSWORD", 3) != 0;
}

// Whether an argument or token is a "-KEYWORD=value" option naming PASSWORD.
bool isPasswordOption(const char* arg)
{
    if (arg[0] != '-') return false;
    const char* eq = std::strchr(arg, '=');
    if (!eq) return false;
    char kw[64];
    // The keyword lies between the dash and the first equals sign: for "-PASSWORD=x" the sign is
    // at index 9, which gives 8 characters. As the first character is a dash, the sign is at index
    // 1 or later and the subtraction cannot wrap.
    size_t n = (size_t)(eq - arg - 1);
    if (n >= sizeof kw) return false;
    std::memcpy(kw, arg + 1, n);
    kw[n] = '\0';
    return keywordIsPassword(kw);
}

// Both words are copied before upper-casing, so the caller's text, which may be argv itself, is
// left as typed.
bool isSetPassword(const char* a, const char* b)
{
    char x[16], y[16];
    std::snprintf(x, sizeof x, "%s", a);
    std::snprintf(y, sizeof y, "%s", b);
    upperInPlace(x);
    upperInPlace(y);
    return Abbrev(x, "SET", 3) && Abbrev(y, "PASSWORD", 1);
}

// The highest operandCount a command may reach, not the number of further words. Where a
// subcommand is stored as operand 0 it uses up one place: SET ACCESS has 6, which leaves five
// words after ACCESS, and SET PASSWORD has 4, which leaves three. A command not named here gets
// 20.
int operandLimit(int command, int subcommand)
{
    switch (command) {
    case CMD_HELP: case CMD_LOOP: return 0;
    case CMD_RESTORE: case CMD_RETRIEVE: return 2;
    case CMD_QUERY:
        switch (subcommand) {
        case SUB_ACCESS: case SUB_FILESPACE: case SUB_MGMTCLASS: case SUB_OPTIONS: case SUB_RESTORE:
        case SUB_SCHEDULE: case SUB_TRACESTATUS: return 0;
        default: return 2;
        }
    case CMD_DELETE: return subcommand == SUB_ARCHIVE ? 2 : 0;
    case CMD_SET: return subcommand == SUB_ACCESS ? 6 : subcommand == SUB_PASSWORD ? 4 : 0;
    case CMD_SCHEDULE: case CMD_MACRO: return 1;
    case CMD_CANCEL: case CMD_RESTART: return 0;
    default: return 20;
    }
}

// Commands listed here must have a table behind clcSubTable, since the parser uses its result
// without a null check. Their subcommand word also becomes operand 0, which is why the operand
// check takes a base of 1 for them.
bool hasSubcommand(int command)
{
    return command == CMD_QUERY || command == CMD_DELETE || command == CMD_SET ||
           command == CMD_CANCEL || command == CMD_RESTART;
}

// The operand word of the command's subcommand is operand 0: limits above
// count it.
bool checksSessionAtOperand(int command, int subcommand)
{
    switch (command) {
    case CMD_RESTORE: case CMD_RETRIEVE: case CMD_INCREMENTAL: case CMD_SELECTIVE: case CMD_ARCHIVE:
    case CMD_QUIT: return true;
    // Query subcommands with a limit of 0 refuse an operand before the session check is reached,
    // so only the others qualify.
    case CMD_QUERY: return operandLimit(command, subcommand) > 0;
    default: return false;
    }
}

// Runs at the start of each real parse but not of the pre-scan, so that nothing set by one line of
// the loop or a macro carries over to the next. A new per-line flag in the control block has to be
// cleared here too.
void resetPerCommand(zqvcCB_t* cb)
{
    cb->command = cb->subcommand = 0;
    cb->inactive = cb->dirsOnly = cb->filesOnly = cb->latest = cb->pick = 0;
    cb->restartRestore = cb->detail = cb->deleteFiles = cb->incrByDate = 0;
    cb->volInformation = cb->noPrompt = cb->ifNewer = 0;
    cb->fromDateGiven = cb->toDateGiven = cb->pitDateGiven = 0;
    // Default times for a line that gives no time option: the lower bound starts at 00:00:00,
    // while the upper bound and the point in time end at 23:59:59, so that the last day is meant
    // as a whole.
    cb->fromDate.b[NFD_HOUR] = cb->fromDate.b[NFD_MIN] = cb->fromDate.b[NFD_SEC] = 0;
    for (nfDate* d : { &cb->toDate, &cb->pitDate }) {
        d->b[NFD_HOUR] = 23;
        d->b[NFD_MIN] = 59;
        d->b[NFD_SEC] = 59;
    }
    cb->traceStatusMode = 'g';
    cb->preservePath = 1;
    cb->fromNode[0] = cb->fromOwner[0] = '\0';
    clientOptions* o = optGetThreadOptionP();
    if (o) {
        // The name is the copy made by parserOption for ARCHMC and is owned by the option
        // structure, so it is freed before the pointer is dropped. Both fields are cleared
        // together so that a line without ARCHMC does not inherit the earlier setting.
        if (o->archMC.mcName) zqvFree(o->archMC.mcName, __FILE__, __LINE__);
        o->archMC.mcName = nullptr;
        o->archMC.mcP = nullptr;
    }
}

// Stores a private copy, because callers pass their reused token buffer. Room is made before the
// write at operandCount, and the count goes up only once the copy exists, so a failure leaves the
// list as it was. The copies are released by clcFreeOperands.
int addOperand(zqvcCB_t* cb, const char* text)
{
    if (getParsingSpace(&cb->operands, &cb->operandCount, &cb->operandCapacity) != 0) {
        nlfprintf(stderr, MSG_NOT_ENOUGH_MEMORY_ENCRYPT);
        return RC_NO_MEMORY;
    }
    char* copy = zqvStrdup(text, __FILE__, __LINE__);
    if (!copy) {
        nlfprintf(stderr, MSG_NOT_ENOUGH_MEMORY_ENCRYPT);
        return RC_NO_MEMORY;
    }
    cb->operands[cb->operandCount++] = copy;
    return 0;
}

// The option as typed, up to the first blank or tab.
void typedOption(const char* token, char* out, size_t size)
{
    size_t n = std::strcspn(token, " \t");
    // Text that does not fit is cut to leave room for the terminator.
    if (n >= size) n = size - 1;
    std::memcpy(out, token, n);
    out[n] = '\0';
}

// Parses into the date in place. Only a date sets the given flag; a time alone changes the hours
// without marking the date as given, which is why the time options pass a null flag pointer. The
// refusal shows the whole option as typed.
int setDateOption(const char* token, const char* value, nfDate* date, int* given, bool isTime)
{
    int rc = isTime ? timeParse(value, date) : dateParse(value, date);
    if (rc != 0) {
        nlfprintf(stderr, MSG_OPTION_NOT_VALID, token);
        return -1;
    }
    if (!isTime && given) *given = 1;
    return 0;
}

// The options the parser handles itself: 0, a refusal's code, or 1 when
// the option is for the option object.
int parserOption(zqvcCB_t* cb, const char* kwUpper, int id, const char* token, const char* value)
{
    // Switches without a value: being named sets the flag to 1, and any value typed after an
    // equals sign is not looked at. resetPerCommand puts them back to 0 for the next line.
    struct Flag { const char* kw; int32_t* flag; } flags[] = {
        { "DELETEFILES", &cb->deleteFiles }, { "DETAIL", &cb->detail }, { "DIRSONLY", &cb->dirsOnly },
        { "FILESONLY", &cb->filesOnly }, { "IFNEWER", &cb->ifNewer }, { "INACTIVE", &cb->inactive },
        { "INCRBYDATE", &cb->incrByDate }, { "LATEST", &cb->latest }, { "NOPROMPT", &cb->noPrompt },
        { "PICK", &cb->pick }, { "VOLINFORMATION", &cb->volInformation },
    };
    // Matching goes by option id rather than by text, so the spelling the user chose was already
    // settled by optGetOptionId in parseOption.
    for (const Flag& f : flags) {
        if (id == clcOptionIdOf(f.kw)) {
            *f.flag = 1;
            return 0;
        }
    }
    (void)kwUpper;
    // The three letters share one field, so the last of ALL, ON and OFF on a line wins;
    // resetPerCommand starts it at 'g', the same as ALL.
    if (id == clcOptionIdOf("ALL")) { cb->traceStatusMode = 'g'; return 0; }
    if (id == clcOptionIdOf("ON")) { cb->traceStatusMode = 'e'; return 0; }
    if (id == clcOptionIdOf("OFF")) { cb->traceStatusMode = 'f'; return 0; }
    if (id == clcOptionIdOf("ARCHMC")) {
        if (!value[0]) { nlfprintf(stderr, MSG_OPTION_NOT_VALID, value); return -1; }
        clientOptions* o = optGetThreadOptionP();
        // The copy is made before the old name is freed, so running out of memory leaves the
        // earlier setting intact.
        char* copy = zqvStrdup(value, __FILE__, __LINE__);
        if (!copy || !o) {
            if (copy) zqvFree(copy, __FILE__, __LINE__);
            nlfprintf(stderr, MSG_NOT_ENOUGH_MEMORY_MANAGEMENT);
            return -1;
        }
        upperInPlace(copy);
        if (o->archMC.mcName) zqvFree(o->archMC.mcName, __FILE__, __LINE__);
        o->archMC.mcName = copy;
        o->archMC.mcP = nullptr;
        return 0;
    }
    if (id == clcOptionIdOf("DESCRIPTION")) {
        // A longer description is cut to ZQVC_DESC_KEPT characters without a message.
        std::snprintf(cb->description, ZQVC_DESC_KEPT + 1, "%s", value);
        return 0;
    }
    if (id == clcOptionIdOf("FROMDATE")) return setDateOption(token, value, &cb->fromDate, &cb->fromDateGiven, false);
    if (id == clcOptionIdOf("TODATE")) return setDateOption(token, value, &cb->toDate, &cb->toDateGiven, false);
    if (id == clcOptionIdOf("PITDATE")) return setDateOption(token, value, &cb->pitDate, &cb->pitDateGiven, false);
    if (id == clcOptionIdOf("FROMTIME")) return setDateOption(token, value, &cb->fromDate, nullptr, true);
    if (id == clcOptionIdOf("TOTIME")) return setDateOption(token, value, &cb->toDate, nullptr, true);
    if (id == clcOptionIdOf("PITTIME")) return setDateOption(token, value, &cb->pitDate, nullptr, true);
    if (id == clcOptionIdOf("FROMNODE") || id == clcOptionIdOf("FROMOWNER")) {
        // The limit of 64 characters matches the 65 bytes written below, terminator included, so
        // an accepted name is never cut. An empty name is refused as well.
        if (!value[0] || std::strlen(value) > 64) { nlfprintf(stderr, MSG_OPTION_NOT_VALID, value); return -1; }
        std::snprintf(id == clcOptionIdOf("FROMNODE") ? cb->fromNode : cb->fromOwner, 65, "%s", value);
        return 0;
    }
    // Takes effect at once, while the rest of the line is still being parsed.
    if (id == clcOptionIdOf("NOTRACE")) { trReset(); return 0; }
    // Turns the word into the number kept in preservePath: 0 for NONE or FLATTEN, 1 for PARTIAL or
    // SUBTREE, 2 for COMPLETE or ALL, 3 for NOBASE. Without the option the value is 1, from
    // resetPerCommand. The word is upper-cased in a copy so that the refusal can show it as typed.
    if (id == ID_PP) {
        char v[16];
        std::snprintf(v, sizeof v, "%s", value);
        upperInPlace(v);
        if (Abbrev(v, "COMPLETE", 1) || Abbrev(v, "ALL", 3)) cb->preservePath = 2;
        else if (Abbrev(v, "PARTIAL", 1) || Abbrev(v, "SUBTREE", 3)) cb->preservePath = 1;
        else if (Abbrev(v, "NONE", 1) || Abbrev(v, "FLATTEN", 4)) cb->preservePath = 0;
        else if (Abbrev(v, "NOBASE", 6)) cb->preservePath = 3;
        else { nlprintf(MSG_OPERAND_VALUE_NOT_VALID, value); return RC_INVALID_OPTION; }
        return 0;
    }
    for (const char* kw : { "OPTFILE", "PRESCHEDULECMD", "PRENSCHEDULECMD", "POSTSCHEDULECMD", "POSTNSCHEDULECMD" })
        if (id == clcOptionIdOf(kw)) return 0;   // taken by the pre-scan, or from files and the server
    // Not an error: it tells parseOption to hand the option to the option object.
    return 1;
}

// Takes one token through a fixed order of checks: length, known keyword, connection options in
// loop mode, the command's own lists, then parserOption, and last the option object. Each stage
// reports its own refusal, so the caller just passes the code on. A secret option is traced and
// reported without its value.
int parseOption(zqvcCB_t* cb, const char* token, const cmdTableEntry* cmdRow, const cmdTableEntry* subRow)
{
    char keyword[ZQVC_TOKEN_LEN];
    char value[ZQVC_TOKEN_LEN];
    // The first equals sign splits the token, so a value may itself contain more of them: "-A=b=c"
    // gives the keyword "A" and the value "b=c". Without a sign the value is empty. The keyword
    // always fits, being at least one character shorter than the token it comes from.
    const char* eq = std::strchr(token, '=');
    size_t kwLen = eq ? (size_t)(eq - token - 1) : std::strlen(token + 1);
    std::memcpy(keyword, token + 1, kwLen);
    keyword[kwLen] = '\0';
    std::snprintf(value, sizeof value, "%s", eq ? eq + 1 : "");
    if (std::strlen(value) > (size_t)ZQVC_VALUE_LEN - 1) {
        nlfprintf(stderr, MSG_OPTION_NOT_VALID, keyword);
        return RC_INVALID_OPTION;
    }
    upperInPlace(keyword);
    int id = optGetOptionId(keyword);
    bool secret = optIsSecretOption(id);
    TRACE(TR_GENERAL, "Argument is: '%s', value: '%s'\n", keyword,
          secret ? "****" : value[0] ? value : "No value supplied");
    if (id == OPT_UNKNOWN || id == ID_LANGUAGE) {
        char shown[ZQVC_TOKEN_LEN];
        typedOption(secret ? keyword : token, shown, sizeof shown);
        nlfprintf(stderr, MSG_OPTION_NOT_VALID, shown);
        return RC_INVALID_OPTION;
    }
    // In the loop, options that describe the server connection are refused, whichever command they
    // are given with. In one-shot mode they pass on to the next check.
    if (cb->loopMode)
        for (int c : connectionIds)
            if (id == c) {
                nlfprintf(stderr, MSG_OPTIONS_CHANGE_SERVER_CONNECTION);
                return RC_INVALID_OPTION;
            }
    if (!clcOptionAccepted(id, cmdRow, subRow)) {
        nlfprintf(stderr, MSG_OPTION_NOT_VALID_COMMAND, secret ? keyword : token, cmdRow ? cmdRow->name : "");
        // The code depends on whether the command has option lists at all: -1 if it has,
        // RC_INVALID_OPTION if not.
        return clcHasOptionList(cmdRow, subRow) ? -1 : RC_INVALID_OPTION;
    }
    int rc = parserOption(cb, keyword, id, token, value);
    if (rc != 1) return rc;
    optionObject* obj = optGetThreadOptionObjectP();
    rc = RC_INVALID_OPTION;
    if (obj) {
        // The command line may set what either options file may.
        uint32_t mode = VALID_ANY;
        // The mode is read first and put back after the call, because the option object is shared
        // and later validations from other sources must see their own restriction again. VALID_ANY
        // holds only for this one option.
        obj->optGetValidMode(obj, &mode);
        obj->optSetValidMode(obj, VALID_ANY);
        rc = obj->optValidateOption(obj, value, keyword, 0, 1, SRC_APPL);
        obj->optSetValidMode(obj, mode);
    }
    // The value may be a password, so this stack copy is cleared as soon as the option object is
    // done with it, whether or not it was accepted. explicit_bzero is used because an ordinary
    // memset of a dying buffer may be optimised away.
    explicit_bzero(value, sizeof value);
    if (rc != 0) {
        char shown[ZQVC_TOKEN_LEN];
        typedOption(secret ? keyword : token, shown, sizeof shown);
        nlfprintf(stderr, MSG_OPTION_NOT_VALID, shown);
    }
    return rc;
}

// An operand without a surrounding pair of single quotes (double quotes
// were taken by the tokenizer).
void stripSingleQuotes(char* t)
{
    size_t n = std::strlen(t);
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    // For 'abc' with its quotes, n is 5: three characters move down and the terminator goes to
    // index 3.
    if (n >= 2 && t[0] == '\'' && t[n - 1] == '\'') {
        std::memmove(t, t + 1, n - 2);
        t[n - 2] = '\0';
    }
}

}  // namespace

// Reads one token and moves the cursor past it, also on an error. At the end of the line it
// returns 0 with an empty token. Blanks separate tokens unless they are inside double quotes;
// single quotes do not group words here. The quoted flag is set only when the token starts with a
// double quote, so the caller can tell a quoted "-x" from an option.
int clcNextToken(const char** cursor, char* out, size_t size, int* quoted)
{
    const char* p = *cursor;
    size_t n = 0;
    if (quoted) *quoted = 0;
    out[0] = '\0';
    while (*p && std::isspace((unsigned char)*p)) p++;
    auto put = [&](char c) -> bool {
        // One byte is held back for the terminator, so a token has at most size - 1 characters.
        if (n + 1 >= size) return false;
        out[n++] = c;
        out[n] = '\0';
        return true;
    };
    // Reports the part that was read, then skips to the next blank so that the cursor does not
    // stay in the middle of the refused word.
    auto tooLong = [&]() {
        nlfprintf(stderr, MSG_OPERAND_VALUE_NOT_VALID, out);
        while (*p && !std::isspace((unsigned char)*p)) p++;
        *cursor = p;
        return RC_NAME_TOO_LONG;
    };
    auto readQuoted = [&]() -> int {   // p is on the opening quote
        p++;
        while (*p && *p != '"') {
            if (!put(*p)) return tooLong();
            p++;
        }
        if (*p != '"') {
            nlfprintf(stderr, MSG_QUOTE_NOT_CLOSED, out);
            *cursor = p;
            return RC_QUOTE_UNBALANCED;
        }
        p++;
        return 0;
    };
    // A token that opens with a quote ends at the closing quote. Text directly after it, without a
    // blank, starts the next token.
    if (*p == '"') {
        if (quoted) *quoted = 1;
        int rc = readQuoted();
        *cursor = p;
        return rc;
    }
    bool option = *p == '-';
    while (*p && !std::isspace((unsigned char)*p)) {
        if (*p == '"') {
            // Inside a word a quote is accepted only directly after the equals sign of an option,
            // as in -description="a b", which gives the token -description=a b. Reading then goes
            // on until a blank. A quote elsewhere in a word is refused.
            if (option && n > 0 && out[n - 1] == '=') {
                int rc = readQuoted();
                if (rc != 0) return rc;
                continue;
            }
            nlfprintf(stderr, MSG_QUOTE_NOT_CLOSED, out);
            *cursor = p;
            return RC_QUOTE_UNBALANCED;
        }
        if (!put(*p)) return tooLong();
        p++;
    }
    *cursor = p;
    return 0;
}

void clcSetSchedulerLine(const char* text) { schedulerLine = text; }

// Mode 1 copies the saved values back into the options; any other mode saves the current ones. The
// parser saves before the first line's options are read and restores before each later line.
void SetPersistentOptionBlock(int mode)
{
    clientOptions* o = optGetThreadOptionP();
    if (!persistent || !o) return;
    if (mode == 1) {
        o->replace = persistent->replace;
        o->subdir = persistent->subdir;
        o->PromptOnScroll = persistent->promptOnScroll;
        o->ScrollLines = persistent->scrollLines;
    } else {
        persistent->replace = o->replace;
        persistent->subdir = o->subdir;
        persistent->promptOnScroll = o->PromptOnScroll;
        persistent->scrollLines = o->ScrollLines;
    }
}

// Does nothing without a session. A failed check is reported here but not returned, so the parse
// goes on with the rest of the line.
void clcParseCheckSession()
{
    Sess_o* s = zqvcCB.session;
    if (!s) return;
    int rc = CheckSession(s, 1);
    if (rc == 0) SetPersistentOptionBlock(2);
    else ProcessError2(rc, nullptr, "", nullptr, nullptr, 0, __FILE__, __LINE__);
}

void clcFreeOperands()
{
    zqvcCB_t* cb = &zqvcCB;
    // Goes by capacity, not by count, because the end of a macro sets the count to 0 without
    // freeing the entries. This relies on unused slots being null.
    for (int i = 0; i < cb->operandCapacity; i++) {
        if (cb->operands[i]) {
            if (clcOperandIsSecret(i)) explicit_bzero(cb->operands[i], std::strlen(cb->operands[i]));
            zqvFree(cb->operands[i], __FILE__, __LINE__);
        }
        cb->operands[i] = nullptr;
    }
    cb->operandCount = 0;
}

bool clcOperandIsSecret(int i)
{
    // Operand 0 is the word PASSWORD itself, so the secrets start at operand 1.
    return zqvcCB.command == CMD_SET && zqvcCB.subcommand == SUB_PASSWORD && i >= 1;
}

// Makes a copy of a line fit for display: "-PASSWORD=x" becomes "-PASSWORD=****" and "SET PASSWORD
// a b" becomes "SET PASSWORD **** ****". Runs of blanks, and the newline at the end, are dropped,
// and tokens are joined by one blank. Output stops at the first token that does not fit.
void clcMaskLine(const char* line, char* out, size_t size)
{
    out[0] = '\0';
    const char* cursor = line;
    char first[64] = "", second[64] = "";
    int index = 0;
    size_t used = 0;
    while (*cursor) {
        while (*cursor && std::isspace((unsigned char)*cursor)) cursor++;
        if (!*cursor) break;
        const char* start = cursor;
        while (*cursor && !std::isspace((unsigned char)*cursor)) cursor++;
        std::string tok(start, (size_t)(cursor - start));
        if (index == 0) std::snprintf(first, sizeof first, "%s", tok.c_str());
        if (index == 1) std::snprintf(second, sizeof second, "%s", tok.c_str());
        bool hide = isPasswordOption(tok.c_str()) || (index >= 2 && tok[0] != '-' && isSetPassword(first, second));
        std::string shown = tok;
        if (isPasswordOption(tok.c_str())) shown = tok.substr(0, tok.find('=') + 1) + "****";
        else if (hide) shown = "****";
        int w = std::snprintf(out + used, size - used, "%s%s", used ? " " : "", shown.c_str());
        if (w < 0 || (size_t)w >= size - used) break;
        used += (size_t)w;
        index++;
    }
}

// Rebuilds one line from the argument list so that one-shot commands go through the same tokenizer
// as typed lines. The shell has already removed the quotes, so arguments with blanks get them
// back: the argument -description=a b becomes -description="a b". The line buffer must hold
// ZQVC_LINE_LEN bytes.
int remakeCmdLine(int argc, char** argv, char* line)
{
    size_t used = 0;
    line[0] = '\0';
    auto append = [&](const char* text, size_t n) -> bool {
        if (used + n >= (size_t)ZQVC_LINE_LEN) return false;
        std::memcpy(line + used, text, n);
        used += n;
        line[used] = '\0';
        return true;
    };
    // Decided once, before the loop starts to blank arguments.
    bool setPassword = argc > 2 && isSetPassword(argv[1], argv[2]);
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        bool blanks = std::strpbrk(a, " \t") != nullptr;
        bool ok;
        const char* eq = std::strchr(a, '=');
        if (!blanks) ok = append(a, std::strlen(a));
        else if (a[0] == '-' && eq) {
            ok = append(a, (size_t)(eq - a + 1)) && append("\"", 1) && append(eq + 1, std::strlen(eq + 1)) &&
                 append("\"", 1);
        } else {
            ok = append("\"", 1) && append(a, std::strlen(a)) && append("\"", 1);
        }
        ok = ok && append(" ", 1);
        if (!ok) {
            // The partial line may already hold a password, so the whole buffer is cleared and not
            // just cut short.
            explicit_bzero(line, ZQVC_LINE_LEN);
            nlfprintf(stderr, MSG_COMMAND_LINE_LONGER_2047);
            return -1;
        }
        // Passwords never stay in the process's argument list.
        if (isPasswordOption(a)) explicit_bzero(std::strchr(argv[i], '=') + 1, std::strlen(eq + 1));
        else if (setPassword && i >= 3 && a[0] != '-') explicit_bzero(argv[i], std::strlen(a));
    }
    return 0;
}

// Reads the next line from the terminal, standard input or the innermost macro file. Returns 0 for
// a line to parse, 1 for a blank or refused one, -1 when a macro file has ended and -2 after a
// signal. The end of standard input does the orderly clean-up and ends the program with status 0.
int argSetup(char* line)
{
    zqvcCB_t* cb = &zqvcCB;
    bool fromStdin = cb->macroDepth == 0;
    if (fromStdin && !clUtIsStdinRedirected()) {
        nlprintf(MSG_ZQVC);
        std::fflush(stdout);
    }
    char* got;
    if (fromStdin) {
        char* prompt = nlmessage(MSG_ZQVC);
        // The prompt was already printed above; the editor gets its width so that it knows the
        // column where the input starts.
        int width = prompt ? (int)std::strlen(prompt) : 0;
        got = cb->editor ? Edit(cb->editor, line, ZQVC_LINE_LEN, width) : std::fgets(line, ZQVC_LINE_LEN, stdin);
    } else {
        got = std::fgets(line, ZQVC_LINE_LEN, cb->input);
    }
    // Tested before the null result, so that a read broken off by a signal is not taken for the
    // end of the input.
    if (zqvcSignal) return -2;
    if (!got) {
        if (cb->macroDepth > 0) {
            // Steps back to the enclosing input. With a depth of 2, macroFiles[1] is closed, the
            // depth becomes 1 and reading goes on from macroFiles[0]; from a depth of 1 it returns
            // to standard input.
            std::fclose(cb->macroFiles[cb->macroDepth - 1]);
            cb->macroFiles[--cb->macroDepth] = nullptr;
            cb->input = cb->macroDepth > 0 ? cb->macroFiles[cb->macroDepth - 1] : stdin;
            return -1;
        }
        if (!clUtIsStdinRedirected()) {
            nlprintf(MSG_INPUT_ENDED_TERMINAL_CANNOT_READ);
            std::fputc('\n', stdout);
        }
        clUtExitingNotification();
        ZqcNormalCleanUp(cb);
        clUtExit(0);
        return -1;
    }
    // Macro lines are echoed because nobody typed them on the screen. The flag is the one left by
    // the previous line, since this line's options are not parsed yet.
    if (cb->verbose && cb->macroDepth > 0) {
        char shown[ZQVC_LINE_LEN];
        clcMaskLine(line, shown, sizeof shown);
        std::fputs(shown, stdout);
        std::fputc('\n', stdout);
    }
    size_t n = std::strlen(line);
    if (n > 0 && line[n - 1] == '\n') line[--n] = '\0';
    else if (n == (size_t)ZQVC_LINE_LEN - 1 && !fromStdin) {
        // A macro line longer than the limit is refused whole.
        int c;
        // Reads off the rest of the long line; otherwise its tail would come back as the next
        // command.
        while ((c = std::fgetc(cb->input)) != EOF && c != '\n') {}
        nlfprintf(stderr, MSG_COMMAND_LINE_LONGER_2047);
        return 1;
    }
    size_t skip = std::strspn(line, " \t");
    // The extra byte moves the terminator along: with 7 characters of which 2 are leading blanks,
    // 6 bytes move.
    std::memmove(line, line + skip, n - skip + 1);
    return line[0] ? 0 : 1;
}

// Called with a pre-scan row, it only builds the line and scans it, leaving the command, operands
// and saved options alone. Without one it does the full parse: fetch the line, restore the saved
// options, free the old operands, then read tokens. Zero means the command in the control block
// can be dispatched.
int clcParseCmdLine(int argc, char** argv, clPreScanRow* preScan)
{
    zqvcCB_t* cb = &zqvcCB;
    if (!preScan) resetPerCommand(cb);
    char* line = cb->commandLine;
    if (preScan) {
        if (!cb->lineFromArgs) {
            if (remakeCmdLine(argc, argv, line) != 0) return -1;
            cb->lineFromArgs = 1;
        }
        char bad[ZQVC_TOKEN_LEN];
        int rc = clPreScan(preScan, line, bad, sizeof bad);
        if (rc == 1) nlfprintf(stderr, MSG_QUOTE_NOT_CLOSED, bad);
        return rc;
    }
    if (cb->loopMode || cb->macroDepth > 0) {
        int rc = argSetup(line);
        if (rc == 1) return 1;
        // The end of a macro counts as an empty command that succeeded, so the caller's loop
        // simply carries on with the enclosing input.
        if (rc == -1) { cb->command = CMD_NONE; cb->operandCount = 0; return 0; }
        if (rc == -2) return -1;
    } else if (inScheduleMode() && schedulerLine) {
        std::snprintf(line, ZQVC_LINE_LEN, "%s", schedulerLine);
    } else if (!cb->lineFromArgs) {
        if (remakeCmdLine(argc, argv, line) != 0) return -1;
        cb->lineFromArgs = 1;
    }

    if (!persistent) {
        persistent = (PersistentBlock*)zqvCalloc(1, sizeof(PersistentBlock), __FILE__, __LINE__);
        if (!persistent) return RC_NO_MEMORY;
        SetPersistentOptionBlock(2);
    } else {
        SetPersistentOptionBlock(1);
    }
    clcFreeOperands();

    const cmdTableEntry* cmdRow = nullptr;
    const cmdTableEntry* subRow = nullptr;
    const char* cursor = line;
    char token[ZQVC_TOKEN_LEN];
    bool first = true;
    for (;;) {
        const char* tokenStart = cursor;
        int quoted = 0;
        int rc = clcNextToken(&cursor, token, sizeof token, &quoted);
        if (rc != 0) return rc;
        if (getParsingSpace(&cb->operands, &cb->operandCount, &cb->operandCapacity) != 0) {
            nlfprintf(stderr, MSG_NOT_ENOUGH_MEMORY_ENCRYPT);
            return RC_NO_MEMORY;
        }
        if (first) {
            first = false;
            int index;
            // A first word in double quotes is never taken as a command.
            int code = token[0] && !quoted ? ParseCommand(token, &index) : CMD_NONE;
            if (code == CMD_NONE) {
                if (cb->loopMode || cb->macroDepth > 0) {
                    nlprintf(MSG_NOT_COMMAND, token);
                    return -1;
                }
                // In one-shot mode a line that does not start with a command is given to the
                // default command, LOOP unless the options name another. So "zqvc" alone enters
                // the loop.
                clientOptions* o = optGetThreadOptionP();
                const char* dflt = o && o->zqvcDefaultCommand[0] ? o->zqvcDefaultCommand : "LOOP";
                code = ParseCommand(dflt, &index);
                if (code == CMD_NONE || code == CMD_ESCAPE) {
                    nlprintf(MSG_NOT_COMMAND, dflt);
                    return -1;
                }
                cursor = tokenStart;   // the whole line is the rest of that command
            }
            cb->command = code;
            cmdRow = index >= 0 ? &cmdTable[index] : nullptr;
            if (hasSubcommand(code)) {
                const char* p = cursor;
                while (*p && std::isspace((unsigned char)*p)) p++;
                // Looks ahead without moving the cursor, so that an option or quoted word in the
                // subcommand's place gets its own message instead of being looked up.
                if (*p == '-' || *p == '"') {
                    nlprintf(MSG_COMMAND_NEEDS_SUBCOMMAND_FIRST, token);
                    return -1;
                }
                char word[ZQVC_TOKEN_LEN];
                rc = clcNextToken(&cursor, word, sizeof word, nullptr);
                if (rc != 0) return rc;
                const cmdSubTable* t = clcSubTable(code);
                int subIndex;
                cb->subcommand = ParseSubCommand(word, t->rows, t->count, &subIndex);
                if (cb->subcommand == 0) {
                    nlprintf(MSG_NO_SUBCOMMAND, word, cmdRow ? cmdRow->name : "");
                    return -1;
                }
                subRow = &t->rows[subIndex];
                rc = addOperand(cb, word);
                if (rc != 0) return rc;
            }
            continue;
        }
        if (!token[0]) break;
        if (token[0] == '-' && !quoted) {
            rc = parseOption(cb, token, cmdRow, subRow);
            if (rc != 0) return rc;
            continue;
        }
        // The parse stops at the first word after the escape command, so the text that follows is
        // not checked or stored as operands.
        if (cb->command == CMD_ESCAPE) return 0;
        int limit = operandLimit(cb->command, cb->subcommand);
        int base = hasSubcommand(cb->command) ? 1 : 0;
        // Two different refusals: here the command takes no operand at all, below it has had its
        // fill. A query with a limit of 2 holds its subcommand as operand 0, so the count is 1 and
        // one more word is accepted; the next finds a count of 2 and is refused.
        if (limit == 0 || limit <= base) {
            nlprintf(MSG_OPERAND_VALUE_NOT_VALID, token);
            nlprintf(MSG_COMMAND_TAKES_NO_OPERAND);
            return -1;
        }
        if (cb->operandCount >= limit) {
            nlfprintf(stderr, MSG_TOO_MANY_OPERANDS_GIVEN);
            nlfprintf(stderr, MSG_GIVE_FEWER_OPERANDS_RUN);
            return -1;
        }
        // Single quotes inside a double-quoted operand are part of the text and stay.
        if (!quoted) stripSingleQuotes(token);
        rc = addOperand(cb, token);
        if (rc != 0) return rc;
        if (checksSessionAtOperand(cb->command, cb->subcommand)) clcParseCheckSession();
    }
    // Conflicts are checked after the loop because the two options can come in either order.
    if (cb->latest && cb->pick) {
        nlfprintf(stderr, MSG_LATEST_PICK_CANNOT_USED);
        return 1;
    }
    if (cb->dirsOnly && cb->filesOnly) {
        nlfprintf(stderr, MSG_DIRSONLY_FILESONLY_CANNOT_USED);
        return 1;
    }
    clientOptions* o = optGetThreadOptionP();
    // Set after the options are parsed, so a message mode given on this line counts. On the early
    // returns above the previous setting stays.
    cb->verbose = o && o->msgMode == 4 ? 1 : 0;
    return 0;
}
