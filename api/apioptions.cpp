// SetAPIConfigOptions, the option-string parser and the option error report.
#include "api/apioptions.h"
#include "messages/msgnames.h"
#include "runtime/msgout.h"
#include "runtime/options/opterror.h"
#include "runtime/options/optfiles.h"
#include "runtime/options/optobject.h"
#include "runtime/options/opttoken.h"
#include "runtime/options/opttypes.h"
#include "runtime/options/optvalidate.h"
#include "runtime/retcodes.h"
#include "runtime/textutil_case.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Collects the interface's options from four sources in a fixed order and reports the first
// failure. SetAPIConfigOptions processes the files and passes the option string to ParseOptString,
// which cuts it with GetFullToken and applies each piece with applyToken. One heap-allocated error
// record is shared by all the steps; ApiReportOptionError prints and frees it, so it must not be
// touched afterwards. Since the option string can hold secrets, apiMaskSecrets prepares the copy
// that goes into the record, and token buffers are wiped after use.
constexpr size_t TOKEN_LEN = 1024;
constexpr size_t FROM_NAME_MAX = 63;   // characters of FROMNODE and FROMOWNER here

// A fixed set of characters, so the result does not depend on the locale as isspace would.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The keyword of a token: after its first character, up to "=".
void keywordOf(const char* token, char* out, size_t outSize)
{
    // The first character is dropped whatever it is: "-fromnode=x" gives FROMNODE. The test for an
    // empty token keeps start from passing the terminator.
    const char* start = token[0] ? token + 1 : token;
    const char* eq = std::strchr(start, '=');
    size_t n = eq ? size_t(eq - start) : std::strlen(start);
    if (n >= outSize) n = outSize - 1;
    std::memcpy(out, start, n);
    out[n] = '\0';
    StrUpper(out);
}

bool isSecretKeyword(optionObject* obj, const char* keyword)
{
    const optionTableEntry* row = obj ? optGetOptionTableEntryP(obj, keyword) : nullptr;
    return row && optIsSecretOption(int(row->id));
}

// Takes all-lower or all-upper case only: "Yes" is refused and the field keeps its value. Yes is
// stored as 1 and no as 2.
int yesNo(const char* value, int32_t* field)
{
    if (std::strcmp(value, "yes") == 0 || std::strcmp(value, "YES") == 0) *field = 1;
    else if (std::strcmp(value, "no") == 0 || std::strcmp(value, "NO") == 0) *field = 2;
    else return RC_INVALID_OPTION;
    return RC_OK;
}

// Has two kinds of failure: RC_INVALID_OPTION for a bad option, and a negative number for a code
// of the quoted-word reader. If the reader gives 177, this returns -177 and ParseOptString hands
// 177 to its caller. The keyword goes back through the parameter for the error record.
int applyToken(optionObject* obj, const char* token, char* keyword, size_t keywordSize)
{
    keywordOf(token, keyword, keywordSize);
    // Stays empty for a token without "=", which FROMNODE, FROMOWNER and the yes/no options then
    // refuse.
    char value[TOKEN_LEN] = "";
    if (const char* eq = std::strchr(token, '=')) {
        char* cursor = const_cast<char*>(eq + 1);
        int rc = optGetQuotedWord(&cursor, value, sizeof value);
        if (rc != RC_OK) return -rc;   // the reader's own code, returned as it is
    }
    clientOptions* o = obj->optGetOptionP(obj);
    if (std::strcmp(keyword, "FROMNODE") == 0 || std::strcmp(keyword, "FROMOWNER") == 0) {
        size_t n = std::strlen(value);
        // A name of 63 characters passes, one of 64 or an empty one does not. The copy below takes
        // the terminator as well, so up to 64 bytes are written.
        if (n == 0 || n > FROM_NAME_MAX) return RC_INVALID_OPTION;
        // Index 4 is the first letter after FROM: N for FROMNODE, O for FROMOWNER.
        char* field = keyword[4] == 'N' ? o->fromNode : o->fromOwner;
        std::memcpy(field, value, n + 1);
        return RC_OK;
    }
    if (std::strcmp(keyword, "FASTQUERYBACKUP") == 0) return yesNo(value, &o->fastQueryBackup);
    if (std::strcmp(keyword, "ALLOWWILDCARDCH") == 0) return yesNo(value, &o->allowWildcardCh);
    if (std::strcmp(keyword, "E2AOBJNAME") == 0) return yesNo(value, &o->e2aObjName);
    // The validator gets its own copy, so the caller's keyword stays intact for the error record.
    char kw[TOKEN_LEN];
    std::snprintf(kw, sizeof kw, "%s", keyword);
    int rc = optValidateOption(obj, value, kw, 1, 1, SRC_APPL);
    // The value may be a password, so it is wiped whether or not the option was accepted.
    explicit_bzero(value, sizeof value);
    return rc == RC_OK ? RC_OK : RC_INVALID_OPTION;
}

} // namespace

// With -a="x y" -b the first token is -a="x y", quotes included. When the token does not fit, the
// cursor is not moved and the token is emptied. With an open quote the token holds the rest of the
// text and the cursor is at its end, so the keyword can still be read from it.
int GetFullToken(const char** cursor, char* token, size_t tokenSize)
{
    const char* p = *cursor;
    while (*p && isBlank(*p)) ++p;
    size_t n = 0;
    char quote = 0;
    for (; *p && (quote || !isBlank(*p)); ++p) {
        // Only the character that opened a quote closes it, so the apostrophe in "it's here" is
        // plain text.
        if (quote && *p == quote) quote = 0;
        else if (!quote && (*p == '\'' || *p == '"')) quote = *p;
        // Keeps one byte for the terminator: a buffer of 1024 holds at most 1023 characters.
        if (n + 1 >= tokenSize) {
            token[0] = '\0';
            return RC_INVALID_OPTION;
        }
        token[n++] = *p;
    }
    token[n] = '\0';
    *cursor = p;
    return quote ? RC_QUOTE_UNBALANCED : RC_OK;
}

// Copies from the original text, not from the token, so spacing and quotes stay as the user wrote
// them. Output that doesn't fit is cut; outSize must be at least 1 for the terminator.
void apiMaskSecrets(optionObject* obj, const char* text, char* out, size_t outSize)
{
    size_t o = 0;
    const char* p = text;
    while (*p && o + 1 < outSize) {
        if (isBlank(*p)) {
            out[o++] = *p++;
            continue;
        }
        const char* start = p;
        char token[TOKEN_LEN];
        if (GetFullToken(&p, token, sizeof token) == RC_INVALID_OPTION) {
            while (*p && !isBlank(*p)) ++p;   // too long to be an option: copied as it stands
            token[0] = '\0';
        }
        char keyword[TOKEN_LEN];
        keywordOf(token, keyword, sizeof keyword);
        // The search is limited to this token; strchr could run on and find the "=" of a later
        // option.
        const char* eq = static_cast<const char*>(std::memchr(start, '=', size_t(p - start)));
        // For a secret option, -KEY=abc has its "=" at index 4, so 5 characters are kept and the
        // result is -KEY=***. Otherwise the whole token is kept.
        size_t keep = (eq && isSecretKeyword(obj, keyword)) ? size_t(eq - start) + 1 : size_t(p - start);
        for (size_t i = 0; i < keep && o + 1 < outSize; ++i) out[o++] = start[i];
        if (keep < size_t(p - start))
            for (const char* m = "***"; *m && o + 1 < outSize; ++m) out[o++] = *m;
    }
    out[o] = '\0';
}

// Stops at the first bad token; options applied before it stay in force. A null or blank string is
// accepted and changes nothing.
int ParseOptString(optionObject* obj, const char* text, optError* err)
{
    if (!text) return RC_OK;
    const char* cursor = text;
    char token[TOKEN_LEN];
    char keyword[TOKEN_LEN] = "";
    for (;;) {
        while (*cursor && isBlank(*cursor)) ++cursor;
        if (!*cursor) return RC_OK;
        int rc = GetFullToken(&cursor, token, sizeof token);
        if (rc == RC_OK && token[0]) {
            rc = applyToken(obj, token, keyword, sizeof keyword);
            if (rc < 0) {
                explicit_bzero(token, sizeof token);
                return -rc;
            }
        } else if (rc == RC_QUOTE_UNBALANCED) {
            // applyToken did not run for this token, so keyword would still name the previous
            // option.
            keywordOf(token, keyword, sizeof keyword);
            rc = RC_INVALID_OPTION;
        }
        // Comes before the result is tested, so the token is wiped on success and failure alike.
        // The report below works from the masked text instead.
        explicit_bzero(token, sizeof token);
        if (rc != RC_OK) {
            if (err) {
                err->lineNumber = 1;
                apiMaskSecrets(obj, text, err->line, sizeof err->line);
                std::snprintf(err->keyword, sizeof err->keyword, "%s", keyword);
            }
            return RC_INVALID_OPTION;
        }
    }
}

int SetAPIConfigOptions(optionObject* obj, const char* configFile, const char* optionString)
{
    // Freed on every way out: by ApiReportOptionError after a failure, by delete_optError at the
    // end.
    optError* err = new_optError();
    if (!err) return RC_NO_MEMORY;
    char name[OPT_LONGPATH_LEN] = "";
    int rc = obj->optProcessOptions(obj, OPT_FILE_USER, name, SRC_FILE, err);
    if (rc == RC_OK && configFile && configFile[0]) {
        // A path that doesn't fit is refused rather than cut, since a cut name could stand for
        // another file.
        if (std::strlen(configFile) >= sizeof name) rc = RC_INVALID_OPTION;
        else {
            std::snprintf(name, sizeof name, "%s", configFile);
            rc = obj->optProcessOptions(obj, OPT_FILE_UPDATE, name, SRC_FILE, err);
        }
    }
    if (rc != RC_OK) {
        if (rc == RC_INVALID_KEYWORD) rc = RC_INVALID_OPTION;
        std::snprintf(err->file, sizeof err->file, "%s", name);
        ApiReportOptionError(rc, err);
        return rc;
    }
    if (optionString && optionString[0]) {
        rc = ParseOptString(obj, optionString, err);
        if (rc != RC_OK) {
            std::snprintf(err->file, sizeof err->file, "%s", "OPTIONS STRING");
            ApiReportOptionError(rc, err);
            return rc;
        }
    }
    // Without this the buffer would still hold the name from an earlier step when the system file
    // is processed.
    name[0] = '\0';
    rc = obj->optProcessOptions(obj, OPT_FILE_SYSTEM, name, SRC_FILE, err);
    if (rc != RC_OK) {
        if (rc == RC_INVALID_KEYWORD) rc = RC_INVALID_OPTION;
        // A missing system file gets its own code, which makes the report add a second message
        // that a missing user file does not get.
        if (rc == RC_OPT_FILE_NOT_FOUND) rc = RC_NO_SYSTEM_OPTIONS_FILE;
        std::snprintf(err->file, sizeof err->file, "%s", name);
        ApiReportOptionError(rc, err);
        return rc;
    }
    delete_optError(err);
    return RC_OK;
}

// Takes over the record and frees it after printing. Without a record nothing is printed.
void ApiReportOptionError(int rc, optError* err)
{
    if (!err) return;
    const char* kw = err->keyword;
    const char* file = err->file;
    const int line = int(err->lineNumber);
    switch (rc) {
    case RC_OPT_FILE_NOT_FOUND: nlprintf(MSG_OPTIONS_FILE_COULD_NOT_OPENED_1035, file); break;
    case RC_NO_SYSTEM_OPTIONS_FILE:
        nlprintf(MSG_OPTIONS_FILE_COULD_NOT_OPENED_1035, file);
        nlprintf(MSG_API_NO_SYSTEM_OPTIONS_FILE);
        break;
    case RC_OPT_NO_STANZA: nlprintf(MSG_SYSTEM_OPTIONS_FILE_NO_STANZA); break;
    case RC_OPT_NO_SERVER_ADDRESS: nlprintf(MSG_NO_SERVER_ADDRESS_SET); break;
    case RC_NO_MEMORY: nlprintf(MSG_NOT_ENOUGH_MEMORY_1098); break;
    case RC_MSG_REPOSITORY_UNREADABLE: nlprintf(MSG_MESSAGE_REPOSITORY_CANNOT_READ_1131); break;
    case RC_MSG_REPOSITORY_INVALID: nlprintf(MSG_MESSAGE_REPOSITORY_NOT_VALID_1130); break;
    case RC_FS_UNSUPPORTED: nlprintf(MSG_FILE_SYSTEM_OPTIONS_FILE); break;
    // Codes tied to a line of options get the general message first and then one for the
    // particular fault. A code unknown to the inner switch gets the general message only.
    default:
        nlprintf(MSG_OPTION_ERROR_LINE, kw, file, line, err->line);
        switch (rc) {
        case RC_INVALID_OPTION: nlprintf(MSG_OPERAND_VALUE_NOT_VALID, kw); break;
        case RC_DIRWILD_NO_SEP_AFTER: nlprintf(MSG_DIRECTORY_WILDCARD_LINE_NEEDS_DELIMITER_AFTER, kw, file, line, err->line); break;
        case RC_DIRWILD_NO_SEP_BEFORE: nlprintf(MSG_DIRECTORY_WILDCARD_LINE_NEEDS_DELIMITER_BEFORE, kw, file, line, err->line); break;
        case RC_OPT_QUOTE: nlprintf(MSG_QUOTE_LINE_NOT_CLOSED, kw, file, line, err->line); break;
        case RC_OPT_NODENAME_IS_HOST: nlprintf(MSG_NODE_NAME_LINE_HOST, kw, file, line, err->line); break;
        case RC_OPT_NOT_GLOBAL: nlprintf(MSG_OPTION_LINE_BELONGS_SERVER, kw, file, line, err->line); break;
        case RC_OPT_BAD_PATTERN: nlprintf(MSG_PATTERN_LINE_NOT_VALID, kw, file, line, err->line); break;
        case RC_OPT_PATTERN_CLASS: nlprintf(MSG_CHARACTER_CLASS_PATTERN_LINE, kw, file, line, err->line); break;
        default: break;
        }
        break;
    }
    delete_optError(err);
}
