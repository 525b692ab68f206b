// Reading options files: lines, the user and update readers, the system
// file's global part and stanzas with the choice of server, and the
// include-exclude file.
#include "runtime/options/optfiles.h"
#include "messages/msgnames.h"
#include "runtime/options/optids.h"
#include "jur/psfile.h"
#include "runtime/options/optdefaults.h"
#include "runtime/options/optenv.h"
#include "runtime/options/optkeywords.h"
#include "runtime/options/optlists.h"
#include "runtime/options/optobject.h"
#include "runtime/options/opttoken.h"
#include "runtime/options/optvalidate.h"
#include "runtime/filesubsys.h"
#include "runtime/nlsinfo.h"
#include "runtime/retcodes.h"
#include "runtime/textutil_case.h"
#include "runtime/trace.h"
#include "jur/psids.h"
#include "runtime/yieldhook.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint16_t IE_CLIENTS  = 0x165;   // backup, GUI backup, space management, API, agent
constexpr uint16_t FS_CLIENTS  = 0x125;   // those that take the local file systems as domain

// One line of an options file, read up to its newline byte by byte (a NUL
// byte does not end it). 1 read, 0 end of file, -1 a line longer than the
// buffer or holding a NUL byte: the rest of it is skipped, so it is not read
// as a new line, and only the part before the NUL is in buf.
int readLine(FILE* f, char* buf, int* lineNo)
{
    int c = getc(f);
    if (c == EOF) return 0;
    (*lineNo)++;
    size_t n = 0;
    bool bad = false;
    for (; c != EOF && c != '\n'; c = getc(f)) {
        if (c == '\0' || n == (size_t)OPT_LINE_LEN - 1) bad = true;
        if (!bad) buf[n++] = (char)c;
    }
    buf[n] = '\0';
    return bad ? -1 : 1;
}

uint8_t storeSource(optionObject* obj)
{
    return obj->priv->source == SRC_NONE ? SRC_FILE : obj->priv->source;
}

// A parsed line: its keyword (upper case) and the value text after it.
struct Line {
    char  keyword[OPT_TOKEN_LEN];
    char* value;
    bool  skip;     // empty or a comment
};

// Wipes a buffer that may have held a secret when it goes out of scope.
struct WipeOnExit {
    void*  p;
    size_t n;
    ~WipeOnExit() { explicit_bzero(p, n); }
};

// The stdio buffer of an options file: ours, so that the secrets read
// through it can be wiped once the file is closed.
struct FileBuffer {
    char bytes[BUFSIZ];
    ~FileBuffer() { explicit_bzero(bytes, sizeof bytes); }
    void attach(FILE* f) { if (f) setvbuf(f, bytes, _IOFBF, sizeof bytes); }
};

// The leading word of text (up to a blank, "=" or a control character),
// upper case, into out.
void leadingWord(const char* text, char* out, size_t size)
{
    while (*text == ' ' || *text == '\t') ++text;
    size_t n = 0;
    for (; *text && *text != ' ' && *text != '\t' && *text != '=' && (unsigned char)*text >= 0x20 && n + 1 < size;
         ++text)
        out[n++] = *text;
    out[n] = '\0';
    StrUpper(out);
}

// A word that may name a secret: the keyword of one, or (for a word that is
// no keyword at all) a piece of a secret keyword too short to abbreviate
// it, or one with more glued on.
bool mayNameSecret(optionObject* obj, const char* word)
{
    if (!*word) return false;
    int id = obj->shTab->optSTStringToId(obj->shTab, word);
    if (id != OPT_ID_ZZZLASTENTRY) return optIsSecretOption(id);
    size_t n = strlen(word);
    for (int i = 0; i < optSharedOptionTableRows; ++i) {
        const optKeywordEntry& k = optSharedOptionTable[i];
        if (!optIsSecretOption(k.id)) continue;
        size_t kn = strlen(k.keyword);
        if (strncmp(k.keyword, word, n < kn ? n : kn) == 0) return true;
    }
    return false;
}

// A line whose value may be a secret, also when its keyword is mistyped:
// too short, glued to the value with "=", or a secret's line joined to this
// one by a bare carriage return.
bool mayHoldSecret(optionObject* obj, const char* line)
{
    for (const char* piece = line; piece; piece = strchr(piece, '\r')) {
        if (*piece == '\r') ++piece;
        char word[OPT_TOKEN_LEN];
        leadingWord(piece, word, sizeof word);
        if (mayNameSecret(obj, word)) return true;
    }
    return false;
}

// Takes a line apart and describes it in the error record. A line that may
// hold a secret goes into the record without its value.
void parseLine(optionObject* obj, char* buf, int lineNo, const char* file, optError* err, Line* ln)
{
    char* cursor = buf;
    ln->keyword[0] = '\0';
    optGetWord(&cursor, ln->keyword, sizeof ln->keyword);
    StrUpper(ln->keyword);
    ln->value = cursor;
    ln->skip = ln->keyword[0] == '\0' || ln->keyword[0] == '*';
    bool secret = !ln->skip && mayHoldSecret(obj, buf);
    snprintf(err->keyword, sizeof err->keyword, "%s", ln->keyword);
    if (secret)
        snprintf(err->line, sizeof err->line, "%s", ln->keyword);
    else
        snprintf(err->line, sizeof err->line, "%s", buf);
    snprintf(err->file, sizeof err->file, "%s", file);
    err->lineNumber = (uint32_t)lineNo;
}

bool isKeyword(optionObject* obj, const char* keyword, int id)
{
    return obj->shTab->optSTAbbrev(obj->shTab, keyword, id) != 0;
}

bool clientIn(optionObject* obj, uint16_t mask)
{
    return (optClientBit(obj->priv->clitype) & mask) != 0;
}

// Stores one parsed line; an INCLEXCL line (where allowed) reads its file.
int storeLine(optionObject* obj, Line* ln, int lineNo, bool ieAllowed, optError* err)
{
    int rc = optValidateOption(obj, ln->value, ln->keyword, lineNo, OPT_STORE, storeSource(obj));
    if (rc == RC_OK && ieAllowed && isKeyword(obj, ln->keyword, OPT_ID_INCLEXCL) && clientIn(obj, IE_CLIENTS))
        rc = optProcIEFile(obj, err);
    return rc;
}

// Reads the lines of an open file to its end; the first failing line ends
// it. An include-exclude file yields after each line.
int readLines(optionObject* obj, FILE* f, const char* file, bool ieAllowed, bool yield, optError* err)
{
    char buf[OPT_LINE_LEN];
    WipeOnExit wipeBuf{buf, sizeof buf};
    int lineNo = 0, r;
    while ((r = readLine(f, buf, &lineNo)) != 0) {
        Line ln;
        parseLine(obj, buf, lineNo, file, err, &ln);
        if (ln.skip) continue;   // an over-long comment sets nothing: its rest is skipped too
        if (r < 0) return RC_INVALID_OPTION;
        int rc = storeLine(obj, &ln, lineNo, ieAllowed, err);
        if (rc != RC_OK) return rc;
        if (yield) zqYield(0);
    }
    return RC_OK;
}

void traceValues(optionObject* obj)
{
    if (Trace[TR_CONFIG] && obj->optDisplay) obj->optDisplay(obj);
}

int userMode(optionObject* obj, int which, char* name, optError* err)
{
    clientOptions* rec = obj->options;
    optPrivateData* pd = obj->priv;
    if (which == OPT_FILE_UPDATE) {
        pd->validMode = VALID_USER;
    } else {
        pd->validMode = which == OPT_FILE_COMBINED ? VALID_COMBINED : VALID_USER;
        optSetOptionDefaults(obj, 0);
        snprintf(rec->schedLogName, sizeof rec->schedLogName, "%s", "zqvsched.log");
        strcpy(gStrOSAnyMatch, "*");
        strcpy(gStrOSExactMatch, "?");
        traceValues(obj);
        optEnsurePatternChars(obj);
        if (pd->clitype != ctCLAdmin && !pd->preparsedNodeName) {
            char host[OPT_NAME_LEN];
            if (psGetHostName(host, sizeof host) == RC_OK) {
                StrUpper(host);
                strcpy(rec->machineName, host);
            }
        }
    }
    // Named files must open; only the default file may be missing.
    bool named = name[0] != '\0' ||
                 (optIsApi(obj) ? rec->zq_config[0] != '\0' : (getenv("ZQV_CONFIG") && *getenv("ZQV_CONFIG")));
    FileBuffer iobuf;
    FILE* f = optOpenUserOptionFile(obj, name, "r");
    iobuf.attach(f);
    if (!f) {
        snprintf(err->file, sizeof err->file, "%s", name);
        if (which == OPT_FILE_USER && !named) return RC_OK;
        return RC_OPT_FILE_NOT_FOUND;
    }
    int rc = readLines(obj, f, name, which == OPT_FILE_COMBINED, false, err);
    fclose(f);
    if (rc == RC_OK && which != OPT_FILE_UPDATE) traceValues(obj);
    return rc;
}

bool isGlobalOption(int id)
{
    static const int global[] = {OPT_ID_DEFAULTSERVER, OPT_ID_MIGRATESERVER, OPT_ID_BACKUPSERVER, OPT_ID_ARCHIVESERVER, OPT_ID_CHECKTHRESHOLDS, OPT_ID_RECONCILEINTERVAL, OPT_ID_MAXTHRESHOLDPROC, OPT_ID_MAXRECONCILEPROC, OPT_ID_MINRECALLDAEMONS, OPT_ID_MAXRECALLDAEMONS, OPT_ID_MIGFILEEXPIRATION, OPT_ID_MINMIGFILESIZE, OPT_ID_OVERLAPRECALL, OPT_ID_KERNELMESSAGES};
    for (int g : global) if (g == id) return true;
    return false;
}

// The SERVERNAME value of a stanza line: upper case, 1 to 64 characters.
int stanzaName(Line* ln, char* out, optError* err)
{
    char* cursor = ln->value;
    char word[OPT_TOKEN_LEN];
    optGetWord(&cursor, word, sizeof word);
    StrUpper(word);
    size_t n = strlen(word);
    if (n == 0 || n > OPT_NAME_LEN - 1) {
        snprintf(err->keyword, sizeof err->keyword, "%s", word);
        return RC_INVALID_OPTION;
    }
    strcpy(out, word);
    return RC_OK;
}

int systemMode(optionObject* obj, char* name, optError* err)
{
    clientOptions* rec = obj->options;
    optPrivateData* pd = obj->priv;
    FileBuffer iobuf;
    FILE* f = optOpenSystemOptionFile(obj, name, "r");
    iobuf.attach(f);
    if (!f) {
        snprintf(err->file, sizeof err->file, "%s", name);
        return RC_OPT_FILE_NOT_FOUND;
    }
    traceValues(obj);
    pd->validMode = VALID_SYSTEM;
    char buf[OPT_LINE_LEN];
    WipeOnExit wipeBuf{buf, sizeof buf};
    int lineNo = 0, r, rc = RC_OK;
    Line ln;
    bool stanzaSeen = false;

    // The global part, up to the first SERVERNAME line.
    while (rc == RC_OK && (r = readLine(f, buf, &lineNo)) != 0) {
        parseLine(obj, buf, lineNo, name, err, &ln);
        if (ln.skip) continue;
        if (r < 0) { rc = RC_INVALID_OPTION; break; }
        if (isKeyword(obj, ln.keyword, OPT_ID_SERVERNAME)) { stanzaSeen = true; break; }
        if ((pd->preparsedNodeName && isKeyword(obj, ln.keyword, OPT_ID_NODENAME)) ||
            (pd->preparsedClusterNode && isKeyword(obj, ln.keyword, OPT_ID_CLUSTERNODE)))
            continue;
        int id = obj->shTab->optSTStringToId(obj->shTab, ln.keyword);
        if (!isGlobalOption(id)) { rc = RC_OPT_NOT_GLOBAL; break; }
        int vrc = optValidateOption(obj, ln.value, ln.keyword, lineNo, OPT_STORE, storeSource(obj));
        if (vrc != RC_OK) {
            rc = vrc == RC_NO_MEMORY ? RC_NO_MEMORY : RC_INVALID_OPTION;   // no memory is not a bad line
            break;
        }
        bool spaceMgmt = pd->clitype == ctCLSpaceMGT;
        if (id == OPT_ID_BACKUPSERVER && !rec->serverName[0] && !spaceMgmt)
            strcpy(rec->serverName, rec->backupServerName);
        if (id == OPT_ID_ARCHIVESERVER && !rec->serverName[0] && !rec->backupServerName[0] && !spaceMgmt)
            strcpy(rec->serverName, rec->archiveServerName);
    }
    if (rc == RC_OK && !stanzaSeen) {
        snprintf(err->keyword, sizeof err->keyword, "%s", rec->serverName);
        rc = RC_OPT_NO_STANZA;
    }
    if (rc == RC_OK) {
        if (!rec->serverName[0] && rec->defaultServerName[0])
            strcpy(rec->serverName, rec->defaultServerName);
        if (!rec->migrateServerName[0]) {
            if (rec->defaultServerName[0]) strcpy(rec->migrateServerName, rec->defaultServerName);
            else rc = stanzaName(&ln, rec->migrateServerName, err);
        }
    }

    // Find the chosen server's stanza: the file is read again from its start.
    bool found = false;
    if (rc == RC_OK) {
        rewind(f);
        lineNo = 0;
        while (rc == RC_OK && !found && (r = readLine(f, buf, &lineNo)) != 0) {
            if (r < 0) continue;   // other stanzas' lines are not checked
            Line probe;
            optError scratch;
            parseLine(obj, buf, lineNo, name, &scratch, &probe);
            if (probe.skip || !isKeyword(obj, probe.keyword, OPT_ID_SERVERNAME)) continue;
            parseLine(obj, buf, lineNo, name, err, &probe);
            char server[OPT_NAME_LEN];
            rc = stanzaName(&probe, server, err);
            if (rc != RC_OK) break;
            if (!rec->serverName[0]) strcpy(rec->serverName, server);
            found = strcmp(server, rec->serverName) == 0;
        }
        if (rc == RC_OK && !found) {
            snprintf(err->keyword, sizeof err->keyword, "%s", rec->serverName);
            rc = RC_OPT_NO_STANZA;
        }
    }

    // The stanza's lines, up to the next SERVERNAME line.
    while (rc == RC_OK && (r = readLine(f, buf, &lineNo)) != 0) {
        parseLine(obj, buf, lineNo, name, err, &ln);
        if (ln.skip) continue;
        if (r < 0) { rc = RC_INVALID_OPTION; break; }
        if (isKeyword(obj, ln.keyword, OPT_ID_SERVERNAME)) break;
        rc = storeLine(obj, &ln, lineNo, true, err);
    }
    fclose(f);
    if (rc != RC_OK) return rc;

    if (!rec->tcpServerAddr[0]) {
        snprintf(err->file, sizeof err->file, "%s", name);
        return RC_OPT_NO_SERVER_ADDRESS;
    }
    if (clientIn(obj, FS_CLIENTS) && (!rec->domainList || pd->GetAllLocal)) {
        DomainEntry* last = rec->domainList;
        while (last && last->next) last = last->next;
        pd->LastNotAllLocal = last;
        rc = optGetLocalFS(obj);
        if (rc != RC_OK) return rc;
        pd->refreshLocal = 1;
    }
    traceValues(obj);
    pd->validMode = VALID_USER;
    return RC_OK;
}

}  // namespace

FILE* optOpenUserOptionFile(optionObject* obj, char* name, const char* mode)
{
    if (!optObjOk(obj) || !name || !mode) return nullptr;
    if (!name[0]) {
        clientOptions* rec = obj->options;
        const char* from;
        if (optIsApi(obj)) from = rec->zq_config[0] ? rec->zq_config : getenv("ZQVI_CONFIG");
        else from = getenv("ZQV_CONFIG");
        if (!from || !*from) from = optIsApi(obj) ? OPT_API_USERFILE : OPT_DEFAULT_USERFILE;
        if (strlen(from) >= (size_t)OPT_LONGPATH_LEN) return nullptr;
        strcpy(name, from);
    }
    TRACE(TR_CONFIG, "optOpenUserOptionFile(): Opening user options file '%s' .\n", name);
    return psOpenRegularStream(name, mode, 0, 0644);
}

FILE* optOpenSystemOptionFile(optionObject* obj, char* name, const char* mode)
{
    if (!optObjOk(obj) || !name || !mode) return nullptr;
    if (!name[0] && optBuildFullName(obj, obj->options->zq_dir, OPT_SYSFILE_NAME, "/", name,
                                     OPT_LONGPATH_LEN) != RC_OK)
        return nullptr;
    FILE* f = psOpenRegularStream(name, mode, 0, 0644);
    if (!f) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_CONFIG, MSG_SYSTEM_OPTIONS_FILE_COULD_NOT_OPENED, name);
    return f;
}

int optProcIEFile(optionObject* obj, optError* err)
{
    if (!optObjOk(obj) || !err) return RC_INVALID_KEYWORD;
    char name[OPT_LONGPATH_LEN];
    snprintf(name, sizeof name, "%s", obj->options->inclExcl ? obj->options->inclExcl : "");
    size_t n = strlen(name);
    if (n > 0 && name[n - 1] == '\n') name[n - 1] = '\0';
    uint32_t mode = obj->priv->validMode;
    obj->priv->validMode = VALID_INCLEXCL;
    int rc = RC_OK;
    FileBuffer iobuf;
    FILE* f = psOpenRegularStream(name, "r", 0, 0);   // never a FIFO or device
    iobuf.attach(f);
    if (!f) {
        snprintf(err->file, sizeof err->file, "%s", name);
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_CONFIG, MSG_INCLUDE_EXCLUDE_FILE_COULD_NOT_OPENED, name);
        rc = RC_OPT_IE_FILE_NOT_FOUND;
    } else {
        rc = readLines(obj, f, name, false, true, err);
        fclose(f);
    }
    obj->priv->validMode = mode;
    return rc;
}

int optProcessOptions(optionObject* obj, int which, char* name, uint8_t source, optError* err)
{
    if (!optObjOk(obj) || !err || !name) return RC_INVALID_KEYWORD;
    if (which < OPT_FILE_COMBINED || which > OPT_FILE_UPDATE) return RC_INVALID_KEYWORD;
    err->keyword[0] = err->line[0] = err->file[0] = '\0';
    err->lineNumber = 0;
    uint8_t previous = obj->priv->source;
    obj->priv->source = source;
    int rc = which == OPT_FILE_SYSTEM ? systemMode(obj, name, err) : userMode(obj, which, name, err);
    if (!err->file[0]) snprintf(err->file, sizeof err->file, "%s", name);
    if (rc == RC_OK && obj->options->bClusterNode) {
        if (IsClusterServerRunning()) SetClusterEnabledFlag(1);
        else rc = RC_OPT_CLUSTER_NOT_RUNNING;
    }
    err->rc = rc;
    obj->priv->source = previous;
    return rc;
}

int optGetLanguage(char* out)
{
    if (!out) return 0;
    memset(out, 0, OPT_LANG_OUTLEN);
    strcpy(out, "ameng");
    optionObject* obj = new_optionObject(ctCLBackup, nullptr);
    if (!obj) return 0;
    int result = 0;
    char name[OPT_LONGPATH_LEN] = "";
    FileBuffer iobuf;
    FILE* f = nullptr;
    if (optEnvVarInit(obj) == RC_OK && (f = optOpenUserOptionFile(obj, name, "r")) != nullptr) {
        iobuf.attach(f);
        result = 1;
        char buf[OPT_LINE_LEN];
        WipeOnExit wipeBuf{buf, sizeof buf};
        int lineNo = 0, r;
        while ((r = readLine(f, buf, &lineNo)) != 0) {
            if (r < 0) continue;
            char* cursor = buf;
            char word[OPT_TOKEN_LEN];
            optGetWord(&cursor, word, sizeof word);
            StrUpper(word);
            if (!word[0] || word[0] == '*' || !isKeyword(obj, word, OPT_ID_LANGUAGE)) continue;
            if (optGetQuotedWord(&cursor, word, sizeof word) != RC_OK) {
                result = 0;
                continue;
            }
            result = optLangToken2Abbrev(word, out, 0) == RC_OK ? 1 : 0;
        }
        fclose(f);
    }
    delete_optionObject(obj);
    return result;
}
