// The option-specific callbacks: LANGUAGE, node names, log retention,
// SCHEDRUNS, trace and test flags, REVOKEREMOTEACCESS, CRYPTKEY and the rows that
// change nothing on this platform.
#include "runtime/options/optcallbacks.h"
#include "runtime/options/optids.h"
#include "runtime/options/optkeywords.h"
#include "runtime/options/optrules.h"
#include "runtime/options/opttable.h"
#include "runtime/options/opttoken.h"
#include "runtime/options/optvalidate.h"
#include "runtime/trace.h"
#include "runtime/textutil_case.h"
#include "runtime/textutil_token.h"
#include "runtime/retcodes.h"
#include "runtime/testflags.h"

#include <cctype>
#include <cstdio>
#include <cstring>

// Checks the values of individual options and stores them in the option record. A working callback
// guards its arguments, takes words from *value into the caller's keyword buffer, tests them, and
// changes the record only when kind is OPT_STORE, so the same code can check a value without
// applying it. The flag callback differs: it passes the rest of the value to the trace and test
// flag functions and leaves the record alone. The callbacks for options without meaning on this
// platform accept anything. A refusal is a return code; nothing is reported here.
#define CALLBACK_GUARD()                                                      \
    do {                                                                      \
        if (!optObjOk(obj) || !row || !value || !*value || !keyword)          \
            return RC_INVALID_KEYWORD;                                        \
    } while (0)

// Turns the language into an abbreviation and that into a repository file name: an abbreviation
// ENU would give zqcenu.txt. The record gets both the bare name and the path below zq_dir. Both
// are built before kind is tested, so a name or path that is too long is refused in a mere check
// too.
OPT_CALLBACK(optLanguageCallBack)
{
    (void)lineNumber; (void)source;
    CALLBACK_GUARD();
    int rc = optGetQuotedWord(value, keyword, OPT_TOKEN_LEN);
    if (rc) return rc;
    char abbrev[OPT_LANG_OUTLEN];
    if (optLangToken2Abbrev(keyword, abbrev, 0) != RC_OK) return RC_INVALID_OPTION;
    clientOptions* rec = obj->options;
    char name[OPT_REPOS_LEN];
    if (snprintf(name, sizeof name, "zqc%s.txt", abbrev) >= (int)sizeof name) return RC_INVALID_OPTION;
    // Only the file name is lowered; zq_dir keeps its case, which matters in a case-sensitive file
    // system.
    StrLower(name);
    char path[OPT_PATH_LEN];
    if (snprintf(path, sizeof path, "%s/%s", rec->zq_dir, name) >= (int)sizeof path) return RC_INVALID_OPTION;
    if (kind != OPT_STORE) return RC_OK;
    strcpy(rec->msgRepositoryName, name);
    strcpy(rec->language, path);
    return RC_OK;
}

// What a node name does depends on validMode: in the user's options it marks a virtual node, and
// in the system options it gives way to such a mark. That works only if the user's options are
// handled before the system's.
OPT_CALLBACK(optMachineNameCallBack)
{
    (void)lineNumber; (void)source;
    CALLBACK_GUARD();
    int rc = optGetWord(value, keyword, OPT_TOKEN_LEN);
    if (rc) return rc;
    StrUpper(keyword);
    size_t len = strlen(keyword);
    // Leaves room for the zero byte that the strcpy below writes.
    if (len < 1 || len > OPT_NAME_LEN - 1) return RC_INVALID_OPTION;
    if (optCheckNodeName(obj, keyword)) return RC_OPT_BAD_NODENAME;
    clientOptions* rec = obj->options;
    uint32_t mode = obj->priv->validMode;
    if (mode == VALID_USER) {
        // A node name of the user's own file makes this a virtual node.
        if (kind == OPT_STORE) rec->virtualMachine = 1;
        // Must come before the store, while machineName still holds the earlier name to compare
        // with.
        if (strcmp(keyword, rec->machineName) == 0) return RC_OPT_NODENAME_IS_HOST;
    } else if (mode == VALID_SYSTEM && rec->virtualMachine) {
        return RC_OK;   // the user's virtual node name stays
    }
    if (kind != OPT_STORE) return RC_OK;
    strcpy(rec->machineName, keyword);
    obj->priv->nodeNameSet = 1;
    return RC_OK;
}

// Takes a number of days from 0 to 9999 or a word starting with N, and after a number an optional
// S or D. "30 S" stores 30 days and disposition S; "30" alone stores the days and leaves the
// disposition as it was.
OPT_CALLBACK(optLogRetentionCallBack)
{
    (void)lineNumber; (void)source;
    CALLBACK_GUARD();
    optCommasToBlanks(*value, true);
    int rc = optGetWord(value, keyword, OPT_TOKEN_LEN);
    if (rc) return rc;
    int64_t days;
    bool gotNumber = false;
    if (isalpha((unsigned char)keyword[0])) {
        if (toupper((unsigned char)keyword[0]) != 'N') return RC_INVALID_OPTION;
        // One above the largest number accepted, so it cannot be mistaken for a real count of
        // days; it still fits the 16-bit field.
        days = 10000;   // no pruning
    } else if (isdigit((unsigned char)keyword[0])) {
        if (!optParseDigits(keyword, &days) || days > 9999) return RC_INVALID_OPTION;
        gotNumber = true;
    } else {
        return RC_INVALID_OPTION;
    }
    bool save = false, discard = false;
    // After N the rest of the value is not read, so the disposition stays.
    if (gotNumber) {
        rc = optGetWord(value, keyword, OPT_TOKEN_LEN);
        if (rc) return rc;
        save = keyword[0] == 'S' || keyword[0] == 's';
        discard = keyword[0] == 'D' || keyword[0] == 'd';   // undoes an S of an earlier line
    }
    if (kind != OPT_STORE) return RC_OK;
    clientOptions* rec = obj->options;
    // Two rows share this callback; the row's id picks the pair of fields to write.
    bool errorLog = row->id == OPT_ID_ERRORLOGRETENTION;
    (errorLog ? rec->errorLogRetDays : rec->schedLogRetDays) = (uint16_t)days;
    if (save) (errorLog ? rec->errorLogDisposition : rec->schedLogDisposition) = 'S';
    if (discard) (errorLog ? rec->errorLogDisposition : rec->schedLogDisposition) = 'D';
    return RC_OK;
}

// Uses the same scheme as the log retention: a word starting with N stores 10000, one more than
// the largest number accepted.
OPT_CALLBACK(optSchedRunsCallBack)
{
    (void)lineNumber; (void)source;
    CALLBACK_GUARD();
    int rc = optGetWord(value, keyword, OPT_TOKEN_LEN);
    if (rc) return rc;
    int64_t runs;
    if (isalpha((unsigned char)keyword[0])) {
        if (toupper((unsigned char)keyword[0]) != 'N') return RC_INVALID_OPTION;
        runs = 10000;
    } else if (!optParseInteger(keyword, &runs) || runs < 0 || runs > 9999) {
        return RC_INVALID_OPTION;   // a negative number counts as too large
    }
    if (kind == OPT_STORE) obj->options->scheduledRuns = (uint16_t)runs;
    return RC_OK;
}

OPT_CALLBACK(optFlagCallBack)
{
    (void)lineNumber; (void)source;
    CALLBACK_GUARD();
    optCommasToBlanks(*value, false);
    // A mere check ends here, so an unknown flag is refused only when the value is applied.
    if (kind != OPT_STORE) return RC_OK;
    // The list takes all that is left of the value, and moving *value to its end leaves the caller
    // nothing more to parse.
    char* list = optRestOfValue(*value, true);
    *value = list + strlen(list);
    // The row's transform tells which kind of list this is; a row with another transform is
    // refused.
    switch (row->transform) {
    case transformTestFlag:
        return trProcTestFlags(list) == 0 ? RC_OK : RC_INVALID_OPTION;
    case transformTraceFlag:
        return trEnable(list) == 0 ? RC_OK : RC_INVALID_OPTION;
    case transformTraceFile:
        if (obj->options->traceFileName[0]) return RC_OK;   // the pre-scan's file stays
        return trBegin(list) == 0 ? RC_OK : RC_INVALID_OPTION;
    default:
        return RC_INVALID_OPTION;
    }
}

// Has no guard, so even an empty value is accepted, and *value is not moved on.
OPT_CALLBACK(optMatchCharCallBack)
{
    (void)obj; (void)value; (void)keyword; (void)lineNumber; (void)row; (void)kind; (void)source;
    return RC_OK;
}

OPT_CALLBACK(optNWUserCallBack)
{
    (void)obj; (void)value; (void)keyword; (void)lineNumber; (void)row; (void)kind; (void)source;
    return RC_OK;
}

int optAddNWServerName(optionObject* obj, const char* name)
{
    (void)obj; (void)name;
    return RC_OK;
}

// Takes one word. NONE sets the low 16 bits of the mask and ACCESS clears bit 0 alone, so ACCESS
// after NONE leaves 0xFFFE. kind is tested inside the branches, so an unknown word is refused in a
// mere check as well.
OPT_CALLBACK(optRevokeAccessCallBack)
{
    (void)lineNumber; (void)source;
    CALLBACK_GUARD();
    optCommasToBlanks(*value, false);
    int rc = optGetQuotedWord(value, keyword, OPT_TOKEN_LEN);
    if (rc) return rc;
    StrUpper(keyword);
    if (!keyword[0]) return RC_INVALID_OPTION;
    // A reference into the record: the assignments below change the option itself.
    uint32_t& mask = obj->options->revokeRemoteAccess;
    if (strcmp(keyword, "NONE") == 0) {
        if (kind == OPT_STORE) mask = 0xFFFFu;
    } else if (strcmp(keyword, "ACCESS") == 0) {
        if (kind == OPT_STORE) mask &= ~1u;
    } else {
        return RC_INVALID_OPTION;
    }
    return RC_OK;
}

// CRYPTKEY: one DES key as exactly 16 hexadecimal digits, kept as written.
// The value stays in the keyword buffer, which the caller wipes.
OPT_CALLBACK(optCryptKeyCallBack)
{
    (void)lineNumber; (void)source;
    CALLBACK_GUARD();
    int rc = optGetWord(value, keyword, OPT_TOKEN_LEN);
    if (rc) return rc;
    // The exact length also makes the copy below correct: OPT_CRYPTKEY_LEN counts the zero byte,
    // so memcpy takes the digits and their end.
    if (strlen(keyword) != (size_t)(OPT_CRYPTKEY_LEN - 1)) return RC_INVALID_OPTION;
    for (const char* p = keyword; *p; p++)
        if (opthctouc((unsigned char)*p) == OPT_HEX_ERROR) return RC_INVALID_OPTION;
    // Reached only by a well-formed key; a refused one leaves the stored key as it was.
    if (kind != OPT_STORE) return RC_OK;
    memcpy(obj->options->cryptKey, keyword, OPT_CRYPTKEY_LEN);
    return RC_OK;
}
