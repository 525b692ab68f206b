// Server-supplied options and their precedence over local values.
#include "runtime/options/optserver.h"
#include "runtime/options/optids.h"
#include "runtime/options/optentries.h"
#include "runtime/options/optkeywords.h"
#include "runtime/options/optobject.h"
#include "runtime/options/opttable.h"
#include "runtime/options/optvalidate.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstring>

// Settles what happens when the server sends an option. optApplyServerOption finds the keyword,
// checks that the server may set it and that no local value has priority, then hands keyword and
// value to the validator with a server source bit. The source bits in sourceArray decide that
// priority and are what optIsOptServerForced reads, while optTypeFreeOptions picks list entries by
// the source kept in the entry itself.
int optAlwaysForceOpt(optionObject*, int id)
{
    static const int always[] = {OPT_ID_DOMAIN, OPT_ID_EXCLUDE, OPT_ID_EXCLUDE_BACKUP, OPT_ID_EXCLUDE_DIR, OPT_ID_EXCLUDE_FILE, OPT_ID_EXCLUDE_FILE_BACKUP, OPT_ID_EXCLUDE_FILE_SPACEMGMT, OPT_ID_EXCLUDE_FS, OPT_ID_EXCLUDE_SPACEMGMT, OPT_ID_INCLUDE, OPT_ID_INCLUDE_FILE, OPT_ID_QUIET, OPT_ID_VERBOSE};
    for (int a : always) if (a == id) return 1;
    return 0;
}

int optIsOptServerForced(optionObject* obj, int id, int* out)
{
    if (!obj || !obj->priv || !out) return RC_INVALID_KEYWORD;
    if (id < 0 || id >= OPT_ID_LAST) return RC_INVALID_OPTION;
    *out = (obj->priv->sourceArray[id] & SRC_SERVERFORCE) ? 1 : 0;
    return RC_OK;
}

// The sources of the option's value. Two keywords may set one field
// (SLOWINCREMENTAL, MEMORYEFFICIENTBACKUP): a local store through either
// counts for both.
static uint8_t fieldSources(optionObject* obj, int id)
{
    uint8_t s = obj->priv->sourceArray[id];
    const optionTableEntry* row = optRowOfId(obj, id);
    // Rows without a field all hold OPT_NO_FIELD, so comparing offsets would merge the sources of
    // unrelated options.
    if (!row || row->offset == OPT_NO_FIELD) return s;
    for (int i = 0; i < optOptTableEntries; i++)
        if (optionTable[i].offset == row->offset && optionTable[i].id < (uint32_t)OPT_ID_LAST)
            s |= obj->priv->sourceArray[optionTable[i].id];
    return s;
}

int optApplyServerOption(optionObject* obj, int id, const char* value, int forced)
{
    if (!optObjOk(obj)) return RC_INVALID_KEYWORD;
    const char* keyword = obj->shTab->optSTGetKeyWord(obj->shTab, id);
    if (!keyword) return RC_INVALID_OPTION;
    bool always = optAlwaysForceOpt(obj, id) != 0;
    // An option of the fixed list passes here and at the next test even when it is not forced, so
    // a local value does not hold it back.
    if (!obj->shTab->optSTGetAdministered(obj->shTab, id) && !always) return RC_OPT_NOT_ADMINISTERED;
    if (!forced && !always && (fieldSources(obj, id) & (SRC_FILE | SRC_APPL | SRC_EDITOR)))
        return RC_OPT_LOCAL_WINS;
    if (!value) value = "";
    TRACE(TR_CONFIG, "validating server option(%s) value(%s)\n", keyword,
          optIsSecretOption(id) ? "********" : value);
    // One byte for the space and one for the terminator: a keyword of 5 and a value of 3 need 6 +
    // 4 = 10.
    size_t n = strlen(keyword) + 1 + strlen(value) + 1;
    char* text = (char*)ZQ_MALLOC((long)n);
    if (!text) return RC_NO_MEMORY;
    snprintf(text, n, "%s %s", keyword, value);
    int rc = optValidateAnyOptionStr(obj, text, OPT_STORE, forced ? SRC_SERVERFORCE : SRC_SERVER);
    // The text may hold a password, and explicit_bzero, unlike memset, is not optimized away
    // before the free.
    explicit_bzero(text, n);
    ZQ_FREE(text);
    return rc;
}

// head points at the link to change, be it the list head or a next field, so removing the first
// entry needs no special case.
template <typename Entry>
static void dropBySource(Entry** head, uint8_t sources, void (*freeEntry)(Entry*))
{
    while (*head) {
        Entry* e = *head;
        if (e->source & sources) {
            *head = e->next;
            freeEntry(e);
        } else {
            head = &e->next;
        }
    }
}

int optTypeFreeOptions(optionObject* obj, uint8_t sources)
{
    if (!optObjOk(obj)) return RC_INVALID_KEYWORD;
    dropBySource(&obj->options->fileInExList, sources, optFreeInclExclEntry);
    dropBySource(&obj->options->dirExList, sources, optFreeDirExclEntry);
    dropBySource(&obj->options->fsExList, sources, optFreeDirExclEntry);
    return RC_OK;
}
