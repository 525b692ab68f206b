// Validation of one option: lookup, row checks, callback, source byte.
#include "runtime/options/optvalidate.h"
#include "runtime/options/optkeywords.h"
#include "runtime/options/optobject.h"
#include "runtime/options/opttoken.h"
#include "runtime/memheap.h"
#include "runtime/textutil_case.h"
#include "runtime/retcodes.h"

#include <cctype>
#include <cstring>

// Callbacks cut the value up in place and reuse the keyword as their token
// buffer, so both are copied: the caller's texts may be constants.
int optValidateOption(optionObject* obj, char* value, char* keyword, int lineNumber,
                      int kind, uint8_t source)
{
    if (!optObjOk(obj)) return RC_INVALID_KEYWORD;
    if (!keyword || !*keyword) return RC_INVALID_OPTION;
    // The length must leave room for the zero, so 1023 characters is the longest keyword that
    // strcpy may copy into token.
    if (strlen(keyword) >= (size_t)OPT_TOKEN_LEN) return RC_INVALID_OPTION;
    char token[OPT_TOKEN_LEN];
    strcpy(token, keyword);
    StrUpper(token);
    int id = optSTStringToId(obj->shTab, token);
    // These three exits come before the value is copied, so there is nothing to free or wipe. They
    // also leave the record and the source byte untouched.
    if (id == OPT_ID_OPTFILE) return RC_OPTFILE_OR_TCA_FORK;
    if (id == OPT_ID_CLUSTERNODE && obj->priv->preparsedClusterNode) return RC_OK;
    if (optIsNodeNameOption(id) && obj->priv->preparsedNodeName) return RC_OK;

    // Taken before the callback runs, because the callback may put zeros into the copy; a later
    // strlen could stop short and leave part of a secret unwiped. A null value is treated as an
    // empty one.
    size_t len = value ? strlen(value) : 0;
    char* copy = (char*)ZQ_MALLOC(len + 1);
    if (!copy) return RC_NO_MEMORY;
    memcpy(copy, value ? value : "", len + 1);
    int rc = optValidateOption2(obj, copy, token, lineNumber, kind, source, id);
    // A secret must not linger in freed memory or the token buffer.
    if (optIsSecretOption(id)) {
        explicit_bzero(copy, len);
        explicit_bzero(token, sizeof token);
    }
    ZQ_FREE(copy);
    return rc;
}

int optValidateOption2(optionObject* obj, char* value, char* keyword, int lineNumber,
                       int kind, uint8_t source, int id)
{
    // The id 999 stands for an unknown keyword and is refused with the negative ones. The same
    // bounds keep the index into sourceArray valid.
    if (!optObjOk(obj) || id < 0 || id >= OPT_ID_LAST) return RC_INVALID_KEYWORD;
    const optionTableEntry* row = optRowOfId(obj, id);
    if (!row || !row->callback) return RC_INVALID_KEYWORD;
    optPrivateData* pd = obj->priv;
    // The order of these tests matters. A row of another platform is skipped with RC_OK before its
    // valid mode is looked at, but a row of another client type still fails if it stands in the
    // wrong kind of file.
    if (row->environment != ENV_ANY && (row->environment & pd->environment) == 0) return RC_OK;
    uint32_t rowMode = row->validMode & 0xFF;
    // A row with mode 6 (system and user) passes while a user file, mode 4, is read, and gives
    // RC_INVALID_OPTION in a file of mode 1.
    if (rowMode != VALID_ANY && (rowMode & pd->validMode) == 0) return RC_INVALID_OPTION;
    if (row->clientType != CLIENT_ANY && (row->clientType & pd->clientType) == 0) return RC_OK;
    char* cursor = value;
    int rc = row->callback(obj, &cursor, keyword, lineNumber, row, kind, source);
    // Source bits accumulate: a value from a file (0x01) and later from the server (0x02) leaves
    // 0x03. Checks and failed stores leave the byte alone.
    if (rc == RC_OK && kind == OPT_STORE) pd->sourceArray[id] |= source;
    return rc;
}

int optValidateOptionStr(optionObject* obj, const char* text, int kind, uint8_t source)
{
    if (!optObjOk(obj)) return RC_INVALID_KEYWORD;
    if (!text) return RC_INVALID_OPTION;
    size_t len = strlen(text);
    char* copy = (char*)ZQ_MALLOC(len + 1);
    if (!copy) return RC_NO_MEMORY;
    memcpy(copy, text, len + 1);
    char keyword[OPT_TOKEN_LEN];
    char* cursor = copy;
    int rc = optGetWord(&cursor, keyword, sizeof keyword);
    // The cursor now stands behind the keyword, and what remains is the value.
    if (rc == RC_OK) rc = optValidateOption(obj, cursor, keyword, 0, kind, source);
    explicit_bzero(copy, len);   // the text may hold a password
    ZQ_FREE(copy);
    return rc;
}

int optValidateAnyOptionStr(optionObject* obj, const char* text, int kind, uint8_t source)
{
    if (!optObjOk(obj)) return RC_INVALID_KEYWORD;
    cliType_t type = obj->priv->clitype;
    uint32_t mode = obj->priv->validMode;
    // Only the mask is widened. clitype keeps the real type, from which the mask is set again
    // below.
    obj->priv->clientType = CLIENT_ANY;
    obj->priv->validMode = VALID_ANY;
    int rc = optValidateOptionStr(obj, text, kind, source);
    optSetClientType(obj, type);
    obj->priv->validMode = mode;
    return rc;
}

int optCheckNodeName(optionObject* obj, const char* name)
{
    if (!obj) return RC_INVALID_KEYWORD;
    // A null or empty name passes with 0. The characters are read as unsigned because isalnum and
    // ispunct are undefined for negative values other than EOF.
    for (const unsigned char* p = (const unsigned char*)name; p && *p; p++) {
        if (*p == '*' || *p == '#') return 1;
        if (!(isalnum(*p) || ispunct(*p) || *p == ' ')) return 1;
    }
    return 0;
}

int optSetVerifier(optionObject* obj, char* password)
{
    if (!optObjOk(obj) || !password) return RC_INVALID_KEYWORD;
    StrUpper(password);
    char* v = obj->options->curVerifier;
    // Clearing the whole field first leaves no tail of a longer earlier password, and the last
    // byte stays zero because strncpy stops before it.
    memset(v, 0, OPT_NAME_LEN);
    strncpy(v, password, OPT_NAME_LEN - 1);
    return RC_OK;
}
