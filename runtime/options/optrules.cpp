// The general callback: checks a value by its row's rule and stores it,
// converted by the row's transform, in the row's field.
#include "runtime/options/optrules.h"
#include "messages/msgnames.h"
#include "runtime/options/optids.h"
#include "runtime/options/opttable.h"
#include "runtime/options/opttoken.h"
#include "runtime/memheap.h"
#include "runtime/msgrepo.h"
#include "runtime/nlsinfo.h"
#include "runtime/commmethods.h"
#include "runtime/msgout.h"
#include "runtime/trace.h"
#include "runtime/textutil_case.h"
#include "runtime/textutil_token.h"
#include "runtime/retcodes.h"

#include <cstring>

namespace {

// Everything one rule needs.
struct RuleCall {
    optionObject*           obj;
    clientOptions*          rec;
    // Address of the caller's read position, so that a rule can move it past the text it used;
    // ruleNoneFn and ruleAbsolutePathFn move it to the end.
    char**                  value;
    char*                   kw;      // token buffer, OPT_TOKEN_LEN bytes
    const optionTableEntry* row;
    // Where the row's value lives inside rec; optGeneralCallBack refuses the row when this is
    // null.
    void*                   field;
    // When false the value is only checked: it is still parsed and tested, but the record is not
    // changed.
    bool                    store;   // kind 1
};

// The answer for a refused value, and also for a row whose type or transform does not suit its
// rule.
constexpr int BAD = RC_INVALID_OPTION;

// Boolean rows are not included, so rules that take them test zqBoolType separately.
bool is32(uint32_t t) { return t == zqInt32Type || t == zqUint32Type; }
// A pointer row counts as text only with arraySize 0, a single string; storeText replaces exactly
// one pointer.
bool isText(const optionTableEntry* r) { return r->type == charType || (r->type == charPtrType && r->arraySize == 0); }

int word(RuleCall& c) { return optGetWord(c.value, c.kw, OPT_TOKEN_LEN); }

// Stores a text in a character-array or string field.
int storeText(RuleCall& c, const char* text)
{
    if (c.row->type == charType) {
        size_t n = strlen(text);
        // The terminating zero has to fit too: a 65-byte field takes at most 64 characters. Longer
        // text is refused, not cut.
        if (n >= c.row->arraySize) return BAD;
        memcpy(c.field, text, n + 1);
        return RC_OK;
    }
    // Copied before the old string is freed, so that running out of memory leaves the old value in
    // place. The old pointer must be null or from the heap.
    char* copy = ZQ_STRDUP(text);
    if (!copy) return RC_NO_MEMORY;
    char** f = (char**)c.field;
    if (*f) ZQ_FREE(*f);
    *f = copy;
    return RC_OK;
}

// One of two choice words, each with its minimum letters; -1 for neither.
int choice(char* w, const char* a, int aMin, int aVal, const char* b, int bMin, int bVal)
{
    // Changes the caller's buffer. The first word is tried before the second, and as -1 means
    // neither, a choice value must not be negative.
    StrUpper(w);
    if (Abbrev(w, a, aMin)) return aVal;
    if (Abbrev(w, b, bMin)) return bVal;
    return -1;
}

int ruleNoneFn(RuleCall& c)
{
    if (c.row->type != charPtrType || c.row->arraySize != 0) return BAD;
    // Takes the whole rest of the value, not one word, and moves the read position to its end even
    // when only checking. An empty rest is accepted and leaves the field unchanged.
    char* v = optRestOfValue(*c.value, true);
    *c.value = v + strlen(v);
    if (!*v || !c.store) return RC_OK;
    return storeText(c, v);
}

int ruleToggleFn(RuleCall& c)
{
    bool isBool = c.row->type == zqBoolType;
    if (!isBool && !is32(c.row->type)) return BAD;
    int rc = word(c);
    if (rc) return rc;
    int v = utilParseToggle(c.kw, c.row->parm1, c.row->parm2);
    if (v == UT_TOGGLE_NONE) {
        // Only a 32-bit row with transformReplace has choices beyond the two toggle values: P
        // stores 1 and A stores 4.
        if (!is32(c.row->type) || c.row->transform != transformReplace) return BAD;
        if (c.kw[0] == 'P') v = 1;
        else if (c.kw[0] == 'A') v = 4;
        else return BAD;
    }
    // A boolean row stores 1 or 0 whatever its parameters are: with parm1 2 and parm2 3, a parsed
    // 2 becomes 1 and a 3 becomes 0. Other rows store the parsed number itself.
    if (!c.store) return RC_OK;
    *(int32_t*)c.field = isBool ? (v == c.row->parm1 ? 1 : 0) : v;
    return RC_OK;
}

int ruleNotNullFn(RuleCall& c)
{
    // Such a keyword takes no word after it: its presence is the value, and parm1 says which one
    // to store.
    if (c.row->transform == transformQuietVerbose) {
        if (!is32(c.row->type)) return BAD;
        if (c.store) *(int32_t*)c.field = c.row->parm1;
        return RC_OK;
    }
    int rc = word(c);
    if (rc) return rc;
    int v;
    switch (c.row->transform) {
    case transformSchedCompleteAction:
        // SHUTDOWN needs four letters, so SHUT gives 2 while SHU is refused; Q is enough for QUIT.
        v = choice(c.kw, "QUIT", 1, 1, "SHUTDOWN", 4, 2);
        if (v < 0) return BAD;
        return c.store ? optStoreNumber(c.field, c.row->type, v) : RC_OK;
    case transformSchedMode:
        // Both words begin with P, so two letters are needed: PO gives 1, PR gives 2 and P alone
        // is refused.
        v = choice(c.kw, "POLLING", 2, 1, "PROMPTED", 2, 2);
        if (v < 0) return BAD;
        return c.store ? optStoreNumber(c.field, c.row->type, v) : RC_OK;
    default:
        if (!c.kw[0] || !isText(c.row)) return BAD;
        // A word that is too long is cut to parm2 characters here, whereas ruleStringLengthFn
        // refuses it.
        if ((int)strlen(c.kw) > c.row->parm2) c.kw[c.row->parm2] = '\0';
        return c.store ? storeText(c, c.kw) : RC_OK;
    }
}

int ruleStringLengthFn(RuleCall& c)
{
    if (!isText(c.row)) return BAD;
    int rc = word(c);
    if (rc) return rc;
    int len = (int)strlen(c.kw);
    if (len < c.row->parm1 || len > c.row->parm2) return BAD;
    // storeText makes the same test, but making it here lets a check without storing refuse the
    // value too.
    if (c.row->type == charType && (uint32_t)len >= c.row->arraySize) return BAD;
    if (!c.store) return RC_OK;
    switch (c.row->transform) {
    // transformNone still means upper case; only transformNoUpper keeps the letters as typed.
    case transformNone:
    case transformModeName:
        StrUpper(c.kw);
        return storeText(c, c.kw);
    case transformFullSpace:
        if (c.row->type != charType || (uint32_t)c.row->parm2 >= c.row->arraySize) return BAD;
        // Pads with blanks to a fixed width: with parm2 8, ABC becomes ABC and five blanks, with
        // the zero at index 8. The array therefore needs more than parm2 bytes, which the test
        // above ensures.
        memset(c.field, ' ', c.row->parm2);
        memcpy(c.field, c.kw, len);
        ((char*)c.field)[c.row->parm2] = '\0';
        return RC_OK;
    case transformNoUpper:
        return storeText(c, c.kw);
    default:
        return BAD;
    }
}

// Digits of a numeric rule; false when the word is not a number.
bool digits(RuleCall& c, int64_t* v, int* rc)
{
    *rc = word(c);
    // The caller returns rc only when the result is false, so a failed read keeps its own code and
    // a word that is not a number gives BAD.
    if (*rc) return false;
    if (!optParseDigits(c.kw, v)) { *rc = BAD; return false; }
    return true;
}

int storeNumber(RuleCall& c, int64_t v)
{
    // Tested before looking at store, so that a check refuses the same numbers as a store. It sees
    // the converted value, not the one typed.
    if (!optFitsType(c.row->type, v)) return BAD;
    return c.store ? optStoreNumber(c.field, c.row->type, v) : RC_OK;
}

int ruleIsDigitFn(RuleCall& c)
{
    uint32_t t = c.row->type;
    if (t != zqUint16Type && !is32(t)) return BAD;
    int64_t v; int rc;
    if (!digits(c, &v, &rc)) return rc;
    // Converts to bytes and adds one more 1024: 10 becomes 11264, and 0 becomes 1024.
    if (c.row->transform == transformFileSize) v = v * 1024 + 1024;
    return storeNumber(c, v);
}

int ruleMinimumFn(RuleCall& c)
{
    if (!is32(c.row->type)) return BAD;
    int64_t v; int rc;
    if (!digits(c, &v, &rc)) return rc;
    // The row gives only a lower bound; the upper one comes from the field's type in storeNumber.
    if (v < c.row->parm1) return BAD;
    return storeNumber(c, v);
}

int ruleMinMaxFn(RuleCall& c)
{
    uint32_t t = c.row->type;
    if (t != zqInt16Type && t != zqUint16Type && !is32(t)) return BAD;
    int64_t v; int rc;
    if (!digits(c, &v, &rc)) return rc;
    // The limits apply to the number as typed, before its unit is converted: 64 is compared as 64
    // and then stored as 65536.
    if (v < c.row->parm1 || v > c.row->parm2) return BAD;
    switch (c.row->transform) {
    case transformKilobyteToByte:
    case transformTcpWindowSize:
        v *= 1024;
        break;
    case transformBaudRate:
        // Rounds down to one of three speeds, with 9600 as the least: 14400 gives 9600, 20000
        // gives 19200 and 57600 gives 38400.
        v = v < 19200 ? 9600 : v < 38400 ? 19200 : 38400;
        break;
    default:
        break;
    }
    return storeNumber(c, v);
}

int ruleDefMinMaxFn(RuleCall& c)
{
    uint32_t t = c.row->type;
    if (t != zqUint16Type && t != zqInt32Type) return BAD;
    int64_t v; int rc;
    if (!digits(c, &v, &rc)) return rc;
    // Zero is accepted even outside the range: with limits 10 and 100, 0 passes and 5 is refused.
    if (v != 0 && (v < c.row->parm1 || v > c.row->parm2)) return BAD;
    if (c.row->transform == transformTraceFileLength) v *= 1024;
    rc = storeNumber(c, v);
    // The trace code is told the new length only after a successful store of a positive value; a
    // zero is stored without telling it.
    if (rc == RC_OK && c.store && v > 0 && c.row->transform == transformTraceFileLength)
        trMaxLen((unsigned long)v);
    return rc;
}

// Quoted words may be longer than the token buffer (paths, commands).
constexpr size_t LONG_TOKEN = OPT_LONGPATH_LEN + 1;

int ruleQuotedStringLengthFn(RuleCall& c)
{
    if (c.row->type != charType && c.row->type != charPtrType) return BAD;
    bool sched = c.row->transform == transformScheduleCmd;
    if (sched && c.store) {
        // The keyword decides whether to wait: the two N forms clear the flag and the others set
        // it. Both forms of a pair share one flag, so the last one stored wins.
        switch (c.row->id) {
        case OPT_ID_POSTNSCHEDULECMD: c.rec->waitforPostCmd = 0; break;
        case OPT_ID_POSTSCHEDULECMD: c.rec->waitforPostCmd = 1; break;
        case OPT_ID_PRENSCHEDULECMD: c.rec->waitforPreCmd = 0; break;
        case OPT_ID_PRESCHEDULECMD: c.rec->waitforPreCmd = 1; break;
        default: break;
        }
    }
    char text[LONG_TOKEN];
    int rc = optGetQuotedWord(c.value, text, sizeof text);
    if (rc) return rc;
    int len = (int)strlen(text);
    if (len < c.row->parm1 || len > c.row->parm2) return BAD;
    if (!c.store) return RC_OK;
    // An empty command can get here only when parm1 allows length 0. It sets blockCmd and leaves
    // the command field as it was.
    if (sched && len == 0) {
        c.rec->blockCmd = 1;
        return RC_OK;
    }
    return storeText(c, text);
}

// A path that is cut short names another file: too long is refused.
int ruleAbsolutePathFn(RuleCall& c)
{
    if (c.row->type != charType) return BAD;
    char* v = optRestOfValue(*c.value, false);
    *c.value = v + strlen(v);
    // An empty path is accepted and leaves the field unchanged.
    if (!*v) return RC_OK;
    if (v[0] != '/' || (int)strlen(v) > c.row->parm2) return BAD;
    return c.store ? storeText(c, v) : RC_OK;
}

int ruleCommMethodFn(RuleCall& c)
{
    int rc = word(c);
    if (rc) return rc;
    StrUpper(c.kw);
    bool slip = Abbrev(c.kw, "SLIP", 4) != 0;
    // SLIP has to be written in full. It is looked up as TCPIP and differs only in the tcpOverSLIP
    // flag, which storing another method clears.
    const char* name = slip ? "TCPIP" : c.kw;
    for (const commMethodRow* m = commMethodTable; m->code != 0; m++) {
        if (!Abbrev(name, m->keyword, m->minLen)) continue;
        // A row for another environment is passed over, not refused, so a later row with a
        // matching keyword can still be taken. Code 0 ends the table.
        if ((m->envMask & c.obj->priv->environment) == 0) continue;
        if (c.store) {
            c.rec->commMethod = m->code;
            c.rec->tcpOverSLIP = slip ? 1 : 0;
        }
        return RC_OK;
    }
    return BAD;
}

int ruleFormatFn(RuleCall& c)
{
    if (c.row->type != zqInt32Type) return BAD;
    int rc = word(c);
    if (rc) return rc;
    int64_t v;
    if (!optParseInteger(c.kw, &v)) return BAD;
    int lo, hi, which;
    switch (c.row->transform) {
    case transformDateFormat:   lo = 0; hi = 5; which = 1; break;
    case transformTimeFormat:   lo = 0; hi = 4; which = 2; break;
    case transformNumberFormat: lo = 1; hi = 6; which = 3; break;
    default: return BAD;
    }
    // Every number outside the range of its format is refused before anything is stored: date 0 to
    // 5, time 0 to 4, number 1 to 6.
    if (v < lo || v > hi) return BAD;
    if (!c.store) return RC_OK;
    *(int32_t*)c.field = (int32_t)v;
    // The repository's default format must not be applied over this one.
    if (which == 1) {
        nlsApplyDateFormat(&nls, (int)v);
        nlsGlobalObject.dateFmtFixed = 1;
    } else if (which == 2) {
        nlsApplyTimeFormat(&nls, (int)v);
        nlsGlobalObject.timeFmtFixed = 1;
    } else {
        nlsApplyNumberFormat(&nls, (int)v);
        nlsGlobalObject.numberFmtFixed = 1;
    }
    return RC_OK;
}

// IPX address (20 digits: 4 network bytes, 6 node bytes) and socket (4 digits).
int ruleIpxFn(RuleCall& c, bool address)
{
    const optionTableEntry* r = c.row;
    // arraySize has to equal parm2 because the text fills the field exactly, with no room for a
    // terminating zero. Code that reads the field must go by its length.
    if (r->type != charType || r->arraySize != (uint32_t)r->parm2 || r->transform != transformNone) return BAD;
    int rc = word(c);
    if (rc) return rc;
    if ((int)strlen(c.kw) != r->parm2) return BAD;
    uint8_t bytes[10];
    for (int i = 0; i < r->parm2 / 2; i++) {
        // Two digits make one byte, so 20 digits fill all of bytes and 4 fill two. All are
        // converted before anything is stored, so a bad digit leaves the record unchanged.
        int b = opthcpairtouc(c.kw[2 * i], c.kw[2 * i + 1]);
        if (b == OPT_HEX_ERROR) return BAD;
        bytes[i] = (uint8_t)b;
    }
    if (!c.store) return RC_OK;
    memcpy(c.field, c.kw, r->arraySize);   // the text, not terminated
    if (address) {
        memcpy(c.rec->ipxServerNet, bytes, 4);
        memcpy(c.rec->ipxServerNode, bytes + 4, 6);
    } else {
        memcpy(c.rec->ipxServerSock, bytes, 2);
    }
    return RC_OK;
}

// Takes kilobytes from 1 to 512 and stores bytes, so 32 gives 32768. The result goes to
// tcpBuffSize directly, not through the row's field.
int ruleTcpBufferSizeFn(RuleCall& c)
{
    if (c.row->type != zqUint32Type) return BAD;
    int rc = word(c);
    if (rc) return rc;
    int64_t v;
    if (!optParseInteger(c.kw, &v) || v < 1 || v > 512) return BAD;
    // The largest buffer stays below 512 KB: 524287, not 524288.
    if (c.store) c.rec->tcpBuffSize = v == 512 ? 524287u : (uint32_t)(v * 1024);
    return RC_OK;
}

int ruleChoiceFn(RuleCall& c, const char* a, int aMin, int aVal, const char* b, int bMin, int bVal)
{
    // Boolean rows are allowed because their field is written as a 32-bit integer too, as in
    // ruleToggleFn.
    if (!is32(c.row->type) && c.row->type != zqBoolType) return BAD;
    int rc = word(c);
    if (rc) return rc;
    int v = choice(c.kw, a, aMin, aVal, b, bMin, bVal);
    if (v < 0) return BAD;
    if (c.store) *(int32_t*)c.field = v;
    return RC_OK;
}

int rulePasswordAccessFn(RuleCall& c)
{
    // Stored first and corrected after: with virtualMachine set, GENERATE ends up as 0, the value
    // of PROMPT. The flag is read as it stands when this option is processed.
    int rc = ruleChoiceFn(c, "PROMPT", 1, 0, "GENERATE", 1, 1);
    // A virtual node has no stored password of its own to generate.
    if (rc == RC_OK && c.store && c.rec->virtualMachine) *(int32_t*)c.field = 0;
    return rc;
}

int ruleErrorLogNameFn(RuleCall& c)
{
    char text[LONG_TOKEN];
    int rc = optGetQuotedWord(c.value, text, sizeof text);
    // Only a quoting error is handed back. Other bad names print two messages and return RC_OK, so
    // the log already in use stays and option processing goes on.
    if (rc == RC_OPT_QUOTE) return rc;
    // After a failed read the length is taken as the buffer size, 1281, which is over any parm2 up
    // to 1280; text is then not read.
    size_t len = rc ? sizeof text : strlen(text);
    if (len == 0 || len > (size_t)c.row->parm2) {
        nlprintf(MSG_ERROR_LOG_NAME_EMPTY, rc ? "" : text);
        nlprintf(MSG_ERRORS_STILL_LOGGED, c.rec->error_log);
        return RC_OK;
    }
    if (!c.store) return RC_OK;
    rc = storeText(c, text);
    // Called only after a successful store, since it is given the name from the record.
    if (rc == RC_OK) nlResetErrorLogName(c.rec->error_log);
    return rc;
}

int ruleOptFileFn(RuleCall& c)
{
    char text[LONG_TOKEN];
    int rc = optGetQuotedWord(c.value, text, sizeof text);
    if (rc) return rc;
    int len = (int)strlen(text);
    // Asks only for a length from 1 to parm2; unlike ruleAbsolutePathFn, it accepts a name that
    // does not begin with a slash.
    if (len < 1 || len > c.row->parm2) return BAD;
    return c.store ? storeText(c, text) : RC_OK;
}

}  // namespace

int opthctouc(int c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return OPT_HEX_ERROR;
}

int opthcpairtouc(int high, int low)
{
    int h = opthctouc(high), l = opthctouc(low);
    // Each digit is tested before they are combined, so an error code never enters the sum. For a
    // good pair such as 3F the result is 3 * 16 + 15 = 63.
    if (h == OPT_HEX_ERROR || l == OPT_HEX_ERROR) return OPT_HEX_ERROR;
    return h * 16 + l;
}

// Entry point for rows with a general rule: it gathers the arguments into a RuleCall and lets the
// row's rule choose the function. Unusable arguments give RC_INVALID_KEYWORD, which keeps them
// apart from a refused value, BAD.
OPT_CALLBACK(optGeneralCallBack)
{
    if (!optObjOk(obj) || !row || !value || !*value || !keyword) return RC_INVALID_KEYWORD;
    RuleCall c{obj, obj->options, value, keyword, row, optFieldP(obj->options, row), kind == OPT_STORE};
    if (!c.field) return BAD;
    switch (row->rule) {
    case ruleNone:               return ruleNoneFn(c);
    case ruleToggle:             return ruleToggleFn(c);
    case ruleNotNull:            return ruleNotNullFn(c);
    case ruleStringLength:       return ruleStringLengthFn(c);
    case ruleIsDigit:            return ruleIsDigitFn(c);
    case ruleMinimum:            return ruleMinimumFn(c);
    case ruleMinMax:             return ruleMinMaxFn(c);
    case ruleDefMinMax:          return ruleDefMinMaxFn(c);
    case ruleQuotedStringLength: return ruleQuotedStringLengthFn(c);
    case ruleAbsolutePath:       return ruleAbsolutePathFn(c);
    case ruleCommMethod:         return ruleCommMethodFn(c);
    case ruleFormat:             return ruleFormatFn(c);
    case ruleIpxAddress:         return ruleIpxFn(c, true);
    case ruleIpxSocket:          return ruleIpxFn(c, false);
    case ruleTcpBufferSize:      return ruleTcpBufferSizeFn(c);
    case rulePasswordAccess:     return rulePasswordAccessFn(c);
    // This rule gets the original arguments because it also needs lineNumber and source, which a
    // RuleCall does not carry.
    case ruleIncludeExclude:     return optInclExclRule(obj, value, keyword, lineNumber, row, kind, source);
    case ruleShortOptForm:       return ruleChoiceFn(c, "SHORT", 2, 1, "STANDARD", 2, 0);
    case ruleFileSysInfo:        return ruleChoiceFn(c, "ALL", 1, 0, "LOCAL", 1, 1);
    case ruleErrorLogName:       return ruleErrorLogNameFn(c);
    case ruleOptFile:            return ruleOptFileFn(c);
    default:                     return BAD;   // rules of other systems, ruleFunction
    }
}
