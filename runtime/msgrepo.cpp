// The process's message object and the opening of a message repository:
// its header check and the default date, time and number formats it sets.
#include "runtime/msgrepo.h"
#include "jur/psfile.h"
#include "runtime/msgfile.h"
#include "runtime/options/optobject.h"
#include "runtime/retcodes.h"
#include "runtime/testflags.h"
#include "runtime/trace.h"

#include <cstdarg>
#include <cstring>

// Holds the one process-wide message object with its single, statically stored instance, and opens
// the repository that GetMsg reads. newNlsGlobalObject has to run before nlinit, which returns 0
// without opening anything when no instance exists. nlinit then resets the cache, checks the
// header and takes default formats from it; nlterm closes the stream, and destroyNlsGlobalObject
// releases the rest. Internal reports share the instance's message buffer and the severity hooks
// with ordinary messages.
NlsGlobalObject nlsGlobalObject;

NlsInstanceData* nlPriv() { return nlsGlobalObject.privP; }

NlsGlobalObject* getNlsGlobalObjectHandle() { return &nlsGlobalObject; }

cliType_t nlClientType() { return optProcessClientType(); }

static NlsInstanceData instanceStore;

NlsInstanceData* newNlsInstanceData()
{
    NlsInstanceData* p = &instanceStore;
    // An instance still in use must be destroyed first: this clears the same static record, and
    // with it the only pointers to its stream and cached messages.
    memset(p, 0, sizeof *p);
    p->loggingMode = 1;
    p->schedLineStart = 1;
    return p;
}

void destroyNlsInstanceData(NlsInstanceData* p)
{
    if (!p) return;
    NlsInstanceData* saved = nlsGlobalObject.privP;
    // FlushNLSCache finds the cache through nlPriv, so p is made current for the call.
    // destroyNlsGlobalObject has already set privP to null by now, and the flush would otherwise
    // return at once and leave the messages allocated.
    nlsGlobalObject.privP = p;
    FlushNLSCache();
    nlsGlobalObject.privP = saved;
    if (p->repos) fclose(p->repos);
    memset(p, 0, sizeof *p);
}

int newNlsGlobalObject(const nlOutputHook_t* hooks)
{
    // Teardown precedes the memset, which would wipe the pointers needed for it.
    if (nlsGlobalObject.privP || nlsGlobalObject.nlsInfoP) destroyNlsGlobalObject();
    memset(&nlsGlobalObject, 0, sizeof nlsGlobalObject);
    NlsInfoObject* info = newNlsInfoObject();
    if (!info) return RC_NO_MEMORY;
    initNlsInfoObject(info);
    nlsGlobalObject.nlsInfoP = info;
    nlsGlobalObject.privP = newNlsInstanceData();
    if (!nlsGlobalObject.privP) {
        destroyNlsInfoObject(info);
        nlsGlobalObject.nlsInfoP = nullptr;
        return RC_NO_MEMORY;
    }
    for (int i = 0; i < NL_HOOK_COUNT; ++i) nlsGlobalObject.hooks[i] = hooks ? hooks[i] : nullptr;
    nlsGlobalObject.oemRepos = 1;
    return 0;
}

void destroyNlsGlobalObject()
{
    if (nlsGlobalObject.nlsInfoP) destroyNlsInfoObject(nlsGlobalObject.nlsInfoP);
    nlsGlobalObject.nlsInfoP = nullptr;
    NlsInstanceData* p = nlsGlobalObject.privP;
    nlsGlobalObject.privP = nullptr;
    destroyNlsInstanceData(p);
}

int nlShowText(int severity, const char* text)
{
    // A severity outside 0 to NL_HOOK_COUNT - 1, or one with a null hook, falls back to standard
    // output.
    nlOutputHook_t hook = (severity >= 0 && severity < NL_HOOK_COUNT) ? nlsGlobalObject.hooks[severity] : nullptr;
    if (hook) return hook(text);
    return fputs(text, stdout) < 0 ? -1 : 0;
}

void nlReportInternal(const char* format, ...)
{
    NlsInstanceData* p = nlPriv();
    char local[NL_MSGBUF_LEN];
    // Reporting overwrites the message buffer, so sbcsReadMsg reports only when it abandons the
    // text it was assembling there.
    char* buf = p ? p->msgBuf : local;
    va_list args;
    va_start(args, format);
    vsnprintf(buf, NL_MSGBUF_LEN, format, args);
    va_end(args);
    nlShowText(NL_SEVERITY_ERROR, buf);
    TRACE(TR_NLS, "%s", buf);
}

int nlResetErrorLogName(const char* name)
{
    NlsInstanceData* p = nlPriv();
    if (!p || !name) return 0;
    if (strlen(name) >= sizeof p->errorLogStore) return RC_NAME_TOO_LONG;
    // The regions may overlap, as when a caller passes the current errorLogName back in. The check
    // above counts the zero byte: a name of exactly the store's size is refused.
    memmove(p->errorLogStore, name, strlen(name) + 1);
    p->errorLogName = p->errorLogStore;
    return 0;
}

// The date or time format of the repository, unless an option fixed it.
static void applyDefaultFormats(const unsigned char* hdr, clientOptions* rec)
{
    NlsInfoObject* info = nlsGlobalObject.nlsInfoP;
    if (!info) return;
    if (!nlsGlobalObject.dateFmtFixed) {
        // The byte is taken as signed: 0xFF gives -1, not 255.
        int v = (signed char)hdr[NLF_DATE_FMT_AT];
        // The setter receives only info, so the value is put in the option record before the call.
        if (rec && info->setDateFmt) { rec->date_format = v; info->setDateFmt(info); }
        else nlsApplyDateFormat(info, v);
    }
    if (!nlsGlobalObject.timeFmtFixed) {
        int v = (signed char)hdr[NLF_TIME_FMT_AT];
        if (rec && info->setTimeFmt) { rec->time_format = v; info->setTimeFmt(info); }
        else nlsApplyTimeFormat(info, v);
    }
}

// A refused repository is closed: no message is served from it.
static void refuse(NlsInstanceData* p)
{
    // headerP points at a local array of nlinit and must not outlive that call.
    p->headerP = nullptr;
    fclose(p->repos);
    p->repos = nullptr;
    FlushNLSCache();
}

int nlinit(const char* reposName, unsigned cacheSize, const char* errorLogName)
{
    NlsInstanceData* p = nlPriv();
    if (!p) return 0;

    clientOptions* rec = optGetThreadOptionP();
    cliType_t type = nlClientType();
    nlsGlobalObject.oemLog = trTestVec[TF_OEMLOGMSGS].set ? 1 : 0;
    nlsGlobalObject.oemRepos = trTestVec[TF_ANSINLSREPOS].set ? 0 : 1;
    // TF_OEMDISPLAY wins when both display flags are set; with neither, the client type decides.
    nlsGlobalObject.oemDisplay = trTestVec[TF_OEMDISPLAY].set ? 1
                               : trTestVec[TF_ANSIDISPLAY].set ? 0
                               : (type == ctCLBackup || type == ctCLAdmin) ? 1 : 0;

    const char* given = reposName ? reposName : "";
    snprintf(p->reposStore, sizeof p->reposStore, "%s", given);
    p->reposName = p->reposStore;
    const char* name = p->reposStore;
    // At least one entry is kept. With size 1, GetMsg evicts the cached message each time it reads
    // another.
    p->cacheSize = cacheSize ? cacheSize : 1;
    if (errorLogName) nlResetErrorLogName(errorLogName);

    // GetMsg searches the cache before the file, so messages of the previous repository would
    // still be served after the switch.
    FlushNLSCache();
    if (p->repos) { fclose(p->repos); p->repos = nullptr; }
    p->repos = psOpenRegularStream(name, "r", 0, 0);   // a FIFO or device is refused at once
    if (!p->repos) {
        nlReportInternal("QEL0101E NLInit: Unable to open message repository '%s'.\n", name);
        return RC_NLS_CANT_OPEN_REPOSITORY;
    }
    // Unbuffered: a message not cached costs one seek and a few small reads.
    setvbuf(p->repos, nullptr, _IONBF, 0);

    unsigned char hdr[NLF_HEADER_LEN];
    p->headerP = hdr;
    if (fread(hdr, 1, sizeof hdr, p->repos) != sizeof hdr) {
        refuse(p);
        nlReportInternal("QEL0103E NLInit: Error trying to read header record from message repository '%s'.\n", name);
        return RC_NLS_BAD_HEADER;
    }
    // Assembled low byte first whatever the host's byte order: bytes 01 02 03 04 give 0x04030201.
    uint32_t ctl = (uint32_t)hdr[0] | (uint32_t)hdr[1] << 8 | (uint32_t)hdr[2] << 16 | (uint32_t)hdr[3] << 24;
    if (ctl != NLF_CONTROL) {
        refuse(p);
        nlReportInternal("QEL0113E NLInit: Message repository '%s' has an invalid control record.\n", name);
        return RC_NLS_BAD_CONTROL_RECORD;
    }

    applyDefaultFormats(hdr, rec);
    if (!nlsGlobalObject.numberFmtFixed) {
        int v = (signed char)hdr[NLF_NUMBER_FMT_AT];
        // A number format that cannot be applied refuses the whole repository, and the option
        // record receives the value only after success.
        if (!nlsGlobalObject.nlsInfoP || nlsApplyNumberFormat(nlsGlobalObject.nlsInfoP, v) != 0) {
            refuse(p);
            nlReportInternal("QEL0112E NLInit: Invalid default number format.\n");
            return RC_NLS_BAD_NUMBER_FORMAT;
        }
        if (rec) rec->number_format = v;
    }
    p->headerP = nullptr;
    return 0;
}

int nlterm()
{
    NlsInstanceData* p = nlPriv();
    if (!p) return 0;
    // The cache is left alone: GetMsg can still return messages already read, while a miss yields
    // null.
    if (p->repos) { fclose(p->repos); p->repos = nullptr; }
    p->errorLogName = nullptr;
    p->schedLogStream = nullptr;
    return 0;
}
