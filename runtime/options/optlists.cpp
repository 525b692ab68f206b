// Include-exclude and exclude lists, DOMAIN and the mount-point lists.
#include "runtime/options/optlists.h"
#include "messages/msgnames.h"
#include "runtime/options/optids.h"
#include "runtime/options/optcallbacks.h"
#include "runtime/options/optenvstr.h"
#include "runtime/options/optlistindex.h"
#include "runtime/options/optmounts.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optrules.h"
#include "runtime/options/opttoken.h"
#include "runtime/memheap.h"
#include "runtime/mempool.h"
#include "runtime/msgout.h"
#include "runtime/textutil_case.h"
#include "runtime/textutil_token.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "jur/psids.h"

#include <cstring>

// Parses the values of the list options into linked lists on the option object and answers queries
// about them. The rule and callback functions split and check a value, stop there unless kind is
// OPT_STORE, and pass the words to the add functions. Patterns are compiled with the object's
// character set, filled in once on first use, and go to the head of their list, so the latest
// statement is met first; domain names go to the tail in the order given. Include-exclude and
// domain additions look for a duplicate first and tell the list's index after linking.
void optEnsurePatternChars(optionObject* obj)
{
    if (obj->priv->gotSpecChars) return;
    mxSetSpecialChars(MX_PLATFORM_LOCAL, &obj->priv->charSet);
    obj->priv->gotSpecChars = 1;
}

// Compiles a pattern into a new heap block. 0 or the statement's code.
static int compilePattern(optionObject* obj, const char* pattern, bool dirList,
                          uint8_t** out, int* outLen)
{
    optEnsurePatternChars(obj);
    // Compiled on the stack first because the length is known only afterwards; the heap copy then
    // takes just the used bytes.
    uint8_t buf[OPT_PATTERN_BUF];
    size_t used = 0;
    int rc = mxCompile(pattern, buf, sizeof buf, &used, &obj->priv->charSet);
    if (rc != 0) {
        TRLOG(TR_CONFIG, "Pattern compilation failed, mxCompile rc= %d\n", rc);
        // Turns the compiler's codes into statement codes. Only a double-byte character in a class
        // depends on the caller: the directory and file-space lists report it as a bad pattern,
        // the include-exclude list passes the code through.
        switch (rc) {
        case RC_PATTERN_TOO_LONG:      return RC_OPT_BAD_PATTERN;
        case RC_PATTERN_SYNTAX:       return RC_OPT_PATTERN_CLASS;
        case RC_DIRWILD_NO_SEP_AFTER:
        case RC_DIRWILD_NO_SEP_BEFORE: return rc;
        case RC_PATTERN_DBCS_IN_CLASS:        return dirList ? RC_OPT_BAD_PATTERN : rc;
        default:
            TRLOG(TR_CONFIG, "Unknown error from mxCompile, rc = %d\n", rc);
            return RC_OPT_BAD_PATTERN;
        }
    }
    // A null out asks for a check only, as optAddIncludeExcludeEntry does when add is 0; outLen is
    // then not touched and may be null too.
    if (!out) return RC_OK;
    *out = (uint8_t*)ZQ_MALLOC(used);
    if (!*out) return RC_NO_MEMORY;
    memcpy(*out, buf, used);
    *outLen = (int)used;
    return RC_OK;
}

// Adds an include-exclude entry; *made is the new entry, or null when an
// identical statement was there already (its class, source and line are
// then not written anywhere).
static int addInclExcl(optionObject* obj, const char* pattern, int mode, int func,
                       const char* mcName, OptInclExcl** made)
{
    if (made) *made = nullptr;
    clientOptions* rec = obj->options;
    // Compares the pattern's text, mode and function, not the compiled form, so two spellings of
    // the same pattern both get an entry. A duplicate counts as success and is found before
    // anything is allocated.
    if (optFindInclExcl(obj, &rec->fileInExList, mode, func, pattern)) return RC_OK;
    OptInclExcl* e = (OptInclExcl*)ZQ_CALLOC(1, sizeof(OptInclExcl));
    if (!e) return RC_NO_MEMORY;
    int rc = compilePattern(obj, pattern, false, &e->pattern, &e->patternLen);
    if (rc == RC_OK) {
        e->rawForm = ZQ_STRDUP(pattern);
        if (mcName) e->mcName = ZQ_STRDUP(mcName);
        if (!e->rawForm || (mcName && !e->mcName)) rc = RC_NO_MEMORY;
    }
    if (rc != RC_OK) {
        // The entry is not linked yet, so freeing it leaves the list as it was.
        optFreeInclExclEntry(e);
        return rc;
    }
    e->mode = mode;
    e->func = func;
    e->next = rec->fileInExList;
    rec->fileInExList = e;
    // Has to follow the linking: the index compares e->next with the head it last saw to decide
    // whether it can simply add e.
    optNoteInclExcl(obj, &rec->fileInExList, e);
    if (made) *made = e;
    return RC_OK;
}

int optAddIncludeExcludeEntry(optionObject* obj, int add, const char* pattern, int mode, int func)
{
    if (!optObjOk(obj) || !pattern) return RC_INVALID_KEYWORD;
    if (!add) return compilePattern(obj, pattern, false, nullptr, nullptr);
    return addInclExcl(obj, pattern, mode, func, nullptr, nullptr);
}

int AddIncludeExcludeEntry(const char* pattern, int mode, int func)
{
    optionObject* o = optGetThreadOptionObjectP();
    if (!o || !o->optAddIncludeExcludeEntry) return RC_INVALID_KEYWORD;
    return o->optAddIncludeExcludeEntry(o, 1, pattern, mode, func);
}

// Unlike addInclExcl, this makes no duplicate check, so a repeated pattern gets a second entry.
// Both lists compile with dirList true.
static int addExclude(optionObject* obj, const char* pattern, int which, OptDirExcl** made)
{
    if (made) *made = nullptr;
    OptDirExcl* e = (OptDirExcl*)ZQ_CALLOC(1, sizeof(OptDirExcl));
    if (!e) return RC_NO_MEMORY;
    int rc = compilePattern(obj, pattern, true, &e->pattern, &e->patternLen);
    if (rc != RC_OK) {
        optFreeDirExclEntry(e);
        return rc;
    }
    OptDirExcl** head = which ? &obj->options->dirExList : &obj->options->fsExList;
    e->next = *head;
    *head = e;
    if (made) *made = e;
    return RC_OK;
}

int optAddExcludeEntry(optionObject* obj, const char* pattern, int which)
{
    if (!optObjOk(obj) || !pattern) return RC_INVALID_KEYWORD;
    return addExclude(obj, pattern, which, nullptr);
}

int optAddDirExcludeEntry(optionObject* obj, const char* pattern) { return optAddExcludeEntry(obj, pattern, 1); }
int optAddFsExcludeEntry(optionObject* obj, const char* pattern) { return optAddExcludeEntry(obj, pattern, 0); }

int optInclExclRule(optionObject* obj, char** value, char* keyword, int lineNumber,
                    const optionTableEntry* row, int kind, uint8_t source)
{
    char pattern[OPT_TOKEN_LEN];
    int rc = optGetQuotedWord(value, pattern, sizeof pattern);
    if (rc) return rc;
    // An empty pattern is refused here, before the management class is read.
    if (!pattern[0] || strlen(pattern) > (size_t)OPT_PATTERN_MAX) return RC_INVALID_OPTION;
    bool include = row->id == OPT_ID_INCLUDE || row->id == OPT_ID_INCLUDE_FILE;
    if (include) {
        // The caller's keyword buffer is reused for the class, so it must hold OPT_TOKEN_LEN bytes
        // and its former text is lost. When no class follows and the word comes back empty, the
        // entry gets an empty mcName, whereas an exclude's stays null.
        rc = optGetQuotedWord(value, keyword, OPT_TOKEN_LEN);   // the management class
        if (rc) return rc;
        StrUpper(keyword);
    }
    // Outside OPT_STORE only the words are parsed; the pattern itself is compiled in the add
    // functions below.
    if (kind != OPT_STORE) return RC_OK;
    if (row->id == OPT_ID_EXCLUDE_DIR || row->id == OPT_ID_EXCLUDE_FS) {
        OptDirExcl* e;
        rc = addExclude(obj, pattern, row->id == OPT_ID_EXCLUDE_DIR ? 1 : 0, &e);
        if (rc == RC_OK) e->source = source;
        return rc;
    }
    OptInclExcl* e;
    rc = addInclExcl(obj, pattern, row->parm1, row->parm2, include ? keyword : nullptr, &e);
    if (rc != RC_OK) return rc;
    // Null means an identical statement was already listed; that entry keeps the source and line
    // number of its first appearance.
    if (e) {
        e->source = source;
        if (include) e->lineNumber = lineNumber;
    }
    obj->priv->hitInclExcl = 1;
    return RC_OK;
}

// Returns 1 or 0 rather than a return code, so callers turn 0 into their own error. A name already
// present counts as success.
int optAddDomainEntry(optionObject* obj, const char* name, DomainEntry** list)
{
    DomainEntry* last = nullptr;
    if (optFindDomain(obj, list, name, &last)) return 1;
    // The link to fill is the last entry's next, or the list head itself when the list is empty.
    DomainEntry** tail = last ? &last->next : list;
    DomainEntry* e = (DomainEntry*)ZQ_CALLOC(1, sizeof(DomainEntry));
    if (e) e->name = ZQ_STRDUP(name);
    if (!e || !e->name) {
        // Only the name can be missing here, so the entry is all there is to free.
        if (e) ZQ_FREE(e);
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_CONFIG, MSG_NO_MEMORY_ADD_LIST, name);
        return 0;
    }
    *tail = e;
    // Comes after the linking because the index takes its new head from *list.
    optNoteDomain(obj, list, e);
    return 1;
}

// Commas become blanks and ${NAME} references are replaced. 0 with the text
// in out, 144 when a variable is unset (the value counts as empty), 400.
static int expandValue(char* value, char* out, size_t size)
{
    // Runs before the expansion, so commas brought in by a variable's value are not turned into
    // blanks here.
    optCommasToBlanks(value, false);
    int rc = optGetEnvString(value, out, size);
    if (rc == RC_SKIP_DELETE_OR_ENV_UNSET) out[0] = '\0';
    return rc;
}

// Splits a value into quoted words, each at most maxLen characters. The
// whole value is checked before anything is stored, so a failing line adds
// nothing. Returns 0 or the code; words are blank-separated in out.
static int splitWords(char* text, size_t maxLen, char** words, int maxWords, int* count,
                      char* store, size_t storeSize)
{
    *count = 0;
    char* cursor = text;
    size_t used = 0;
    for (;;) {
        char w[OPT_TOKEN_LEN];
        int rc = optGetQuotedWord(&cursor, w, sizeof w);
        if (rc) return rc;
        // An empty word marks the end of the value and is the only successful way out of the loop.
        if (!w[0]) return RC_OK;
        size_t len = strlen(w);
        // Each word takes its length plus a terminating zero in store: after "a" and "bc", used is
        // 2 and then 5, and the words start at offsets 0 and 2. A word beyond maxWords fails the
        // whole value instead of being dropped.
        if (len > maxLen || *count >= maxWords || used + len + 1 > storeSize) return RC_INVALID_OPTION;
        words[(*count)++] = store + used;
        memcpy(store + used, w, len + 1);
        used += len + 1;
    }
}

constexpr int MAX_WORDS = 512;

// The words of a list option's value after expansion.
struct ValueWords {
    char  text[OPT_LONGPATH_LEN * 4];
    char  store[OPT_LONGPATH_LEN * 4];
    // These point into store of the same object, so they last only as long as it does, and a
    // copied ValueWords would still point into the original.
    char* words[MAX_WORDS];
    int   n = 0;
};

// Expands the value and splits it into words: 0 (no words when a variable
// is unset, the value then counting as empty), or the failing code.
static int expandAndSplit(char* value, ValueWords* w)
{
    w->n = 0;
    int rc = expandValue(value, w->text, sizeof w->text);
    // An unset variable is not an error for the list options: n is still 0, so the callbacks store
    // nothing and return success.
    if (rc == RC_SKIP_DELETE_OR_ENV_UNSET) return RC_OK;
    if (rc) return rc;
    return splitWords(w->text, OPT_PATTERN_MAX, w->words, MAX_WORDS, &w->n, w->store, sizeof w->store);
}

OPT_CALLBACK(optDomainCallBack)
{
    (void)keyword; (void)lineNumber; (void)row; (void)source;
    if (!optObjOk(obj) || !value || !*value) return RC_INVALID_KEYWORD;
    ValueWords v;
    int rc = expandAndSplit(*value, &v);
    if (rc || kind != OPT_STORE) return rc;
    char** words = v.words;
    int n = v.n;
    clientOptions* rec = obj->options;
    for (int i = 0; i < n; i++) {
        char up[OPT_TOKEN_LEN];
        // Fits because splitWords read the word through a buffer of the same size. The upper-case
        // copy serves only the keyword tests; a file system name is stored in the case it was
        // given.
        strcpy(up, words[i]);
        StrUpper(up);
        // The minimum lengths 8 and 9 are the full lengths of the two keywords, so a shortened
        // form such as ALL-LO is taken as a file system name.
        if (Abbrev(up, "ALL-LOFS", 8)) {
            rec->allLofs = 1;
        } else if (Abbrev(up, "ALL-LOCAL", 9)) {
            // Only records the request; optGetLocalFS adds the file systems and clears
            // GetAllLocal, while gotAllLocal stays set.
            obj->priv->GetAllLocal = 1;
            obj->priv->gotAllLocal = 1;
        } else if (!optAddDomainEntry(obj, words[i], &rec->domainList)) {
            return RC_NO_MEMORY;
        }
    }
    return RC_OK;
}

OPT_CALLBACK(optMountPointCallBack)
{
    (void)keyword; (void)lineNumber; (void)source;
    if (!optObjOk(obj) || !value || !*value || !row) return RC_INVALID_KEYWORD;
    ValueWords v;
    int rc = expandAndSplit(*value, &v);
    if (rc || kind != OPT_STORE || v.n == 0) return rc;
    char** words = v.words;
    int n = v.n;

    clientOptions* rec = obj->options;
    bool follow = rec->followsym == 1;
    bool automount = row->id == OPT_ID_AUTOMOUNT;
    rc = RC_OK;
    for (int i = 0; i < n && rc == RC_OK; i++) {
        int what = OPT_MP_OTHER;
        int arc = optMountPointKind(words[i], follow, &what);
        // A path that is missing or cannot be read gets a message and is skipped; the remaining
        // words are still handled and the statement succeeds.
        if (arc == RC_FILE_NOT_FOUND || arc == RC_ACCESS_DENIED) {
            nlprintf(MSG_CANNOT_USED_FILE_SPACE, words[i]);
            continue;
        }
        if (arc != RC_OK) continue;
        bool usable = false, silent = false;
        // AUTOMOUNT accepts only network roots. It passes over local roots without a message,
        // while a plain directory is reported as unusable.
        if (what != OPT_MP_OTHER && automount) {
            usable = what == OPT_MP_NET_ROOT;
            silent = what == OPT_MP_LOCAL_ROOT;
        } else if (what != OPT_MP_OTHER) {
            // For the other options the roots of mounted file systems are passed over silently and
            // only a directory below them can qualify.
            silent = what == OPT_MP_LOCAL_ROOT || what == OPT_MP_NET_ROOT;
            if (what == OPT_MP_DIR) {
                int own = psDirIsOwnPath(words[i]);
                // With followsym on, a result of 0 is accepted as well as 1; a negative result is
                // refused either way.
                usable = own == 1 || (follow && own >= 0);
            }
        }
        if (usable) {
            DomainEntry** list = automount ? &rec->automountList : &rec->fileSpaceList;
            if (!optAddDomainEntry(obj, words[i], list)) rc = RC_NO_MEMORY;
        } else if (!silent) {
            nlprintf(MSG_CANNOT_USED_FILE_SPACE, words[i]);
        }
    }
    return rc;
}

OPT_CALLBACK(optFsTypeCallBack)
{
    (void)keyword; (void)lineNumber; (void)row; (void)source;
    if (!optObjOk(obj) || !value || !*value) return RC_INVALID_KEYWORD;
    optCommasToBlanks(*value, false);
    char store[OPT_LONGPATH_LEN * 2];
    char* words[MAX_WORDS];
    int n;
    int rc = splitWords(*value, 30, words, MAX_WORDS, &n, store, sizeof store);
    if (rc || kind != OPT_STORE) return rc;
    clientOptions* rec = obj->options;
    for (int i = 0; i < n; i++) {
        StrUpper(words[i]);
        // The asterisk switches the type filter off and takes no slot; types named beside it are
        // still stored.
        if (strcmp(words[i], "*") == 0) {
            rec->filterFS = 0;
            continue;
        }
        // Takes the first free slot, so types from several statements add up.
        for (char*& slot : rec->FSTypes) {
            if (slot) continue;
            if (!(slot = ZQ_STRDUP(words[i]))) return RC_NO_MEMORY;
            break;
        }
    }
    return RC_OK;
}

int optGetLocalFS(optionObject* obj)
{
    if (!optObjOk(obj)) return RC_INVALID_KEYWORD;
    optPrivateData* pd = obj->priv;
    clientOptions* rec = obj->options;
    if (pd->refreshLocal) {
        // The entries to drop start behind the last explicitly named one. With /home explicit and
        // /data added by an earlier call, rest is the next link of /home; with no explicit entry
        // it is the head of the whole list.
        DomainEntry** rest = pd->LastNotAllLocal ? &pd->LastNotAllLocal->next : &rec->domainList;
        optFreeDomainList(rest);
    }
    char** fs = optLocalFileSpaces(obj);
    int rc = RC_OK;
    if (fs) {
        for (char** p = fs; *p; p++) {
            // A failed addition sets rc but does not leave the loop, because the strings and the
            // array belong to this function and must all be freed.
            if (strcmp(*p, "/tmp") != 0 && strcmp(*p, "/vrm") != 0 &&
                !optAddDomainEntry(obj, *p, &rec->domainList))
                rc = 1;
            ZQ_FREE(*p);
        }
        ZQ_FREE(fs);
    }
    pd->GetAllLocal = 0;
    return rc;
}

int optFSNotAllLocal(optionObject* obj, const char* name)
{
    if (!optObjOk(obj) || !name || !obj->priv->LastNotAllLocal) return 0;
    for (DomainEntry* e = obj->options->domainList; e; e = e->next) {
        if (strcmp(e->name, name) == 0) return 1;
        // Tested after the comparison, so the last explicit entry itself still counts; entries
        // behind it do not.
        if (e == obj->priv->LastNotAllLocal) break;
    }
    return 0;
}

int optCheckFsExclude(optionObject* obj, const char* name)
{
    // Bad arguments give the same 3 as a name that no pattern matches; 0 means the name is
    // excluded.
    if (!optObjOk(obj) || !name) return 3;
    optEnsurePatternChars(obj);
    for (OptDirExcl* e = obj->options->fsExList; e; e = e->next)
        if (mxMatch(e->pattern, name, &obj->priv->charSet)) return 0;
    return 3;
}

#define DISP(...) trPrintf(__FILE_NAME__, __LINE__, __VA_ARGS__)

int optDispInclExclList(optionObject* obj, const char* pattern)
{
    if (!optObjOk(obj)) return RC_INVALID_KEYWORD;
    // Tracing is switched on for the listing whatever its state was, and switched off at the end
    // only if it was off before.
    int wasOn = trGetTraceState();
    trStartTracing();
    char shown[OPT_PATTERN_BUF];
    if (pattern) {
        char up[OPT_TOKEN_LEN];
        snprintf(up, sizeof up, "%s", pattern);
        StrUpper(up);
        // Stays null when compilation fails, which is what the test before the free relies on.
        uint8_t* code = nullptr;
        int len;
        if (compilePattern(obj, up, false, &code, &len) == RC_OK &&
            mxDisplayPattern(code, shown, sizeof shown, MX_PLATFORM_LOCAL) == 0)
            DISP("compiled pattern: %s\n", shown);
        else
            DISP("error processing include/exclude statement");
        if (code) ZQ_FREE(code);
    } else {
        DISP("Mode Function  Pattern (match from top down)\n");
        DISP("---- --------- -----------------------------\n");
        if (!obj->options->dirExList) DISP("No exclude directory statements defined.\n");
        for (OptDirExcl* e = obj->options->dirExList; e; e = e->next) {
            if (mxDisplayPattern(e->pattern, shown, sizeof shown, MX_PLATFORM_LOCAL) == 0)
                DISP("%s %s %s\n", "Excl", "Directory", shown);
            else
                DISP("error processing directory exclude statement");
        }
        static const char* const funcs[] = {"unknown  ", "All      ", "Archive  ", "Backup   ", "HSM      ", "HSM Impl "};
        if (!obj->options->fileInExList) DISP("No include/exclude statements defined.\n");
        for (OptInclExcl* e = obj->options->fileInExList; e; e = e->next) {
            const char* mode = e->mode == IE_INCLUDE ? "Incl" : e->mode == IE_EXCLUDE ? "Excl" : "????";
            // Function numbers outside 1 to 5 show as "unknown", which also keeps the index inside
            // the table.
            const char* func = (e->func >= 1 && e->func <= 5) ? funcs[e->func] : funcs[0];
            // If the compiled form cannot be shown, the statement's original text is listed, so
            // the entry still appears.
            if (mxDisplayPattern(e->pattern, shown, sizeof shown, MX_PLATFORM_LOCAL) != 0)
                snprintf(shown, sizeof shown, "%s", e->rawForm);
            DISP("%s %s %s\n", mode, func, shown);
        }
    }
    if (!wasOn) trStopTracing();
    return RC_OK;
}
