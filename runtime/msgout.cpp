// The message output family: formatting a message with its plain or
// ordered inserts, bounded by the message and insert buffers, and the
// members that send it to standard output, a stream, standard error or a
// buffer, with the error log and schedule log copies.
#include "runtime/msgout.h"
#include "runtime/threadguard.h"
#include "runtime/errorlog.h"
#include "runtime/memheap.h"
#include "runtime/msgfile.h"
#include "runtime/textutil_show.h"

#include <cstring>

static const char unavailableText[] = "?????";

int nlIdLength(const NlsMessage* m)
{
    return (m->severity >= NLF_FIRST_ID_SEVERITY && m->textLen >= (uint32_t)NL_ID_LEN) ? NL_ID_LEN : 0;
}

// One ordered insert into buf (room bytes); its length.
static size_t formatInsert(char* buf, size_t room, const NlOrderedInsert& ins, va_list* args)
{
    int st[NL_MAX_STARS] = {0, 0};
    for (int s = 0; s < ins.stars; ++s) st[s] = va_arg(*args, int);
    int n = 0;
    auto put = [&](auto v) {
        switch (ins.stars) {
        case 0:  n = snprintf(buf, room, ins.format, v); break;
        case 1:  n = snprintf(buf, room, ins.format, st[0], v); break;
        default: n = snprintf(buf, room, ins.format, st[0], st[1], v); break;
        }
    };
    switch (ins.kind) {
    case NL_KIND_STRING:   { const char* s = va_arg(*args, const char*); put(s ? s : "(null)"); break; }
    case NL_KIND_SIGNED:   put(va_arg(*args, int)); break;
    case NL_KIND_UNSIGNED: put(va_arg(*args, unsigned)); break;
    default:               put(va_arg(*args, double)); break;
    }
    if (n < 0) { buf[0] = '\0'; return 0; }
    return (size_t)n < room ? (size_t)n : room - 1;
}

// Appends len bytes of src at *at in dst (size bytes), truncating.
static void append(char* dst, size_t size, size_t* at, const char* src, size_t len)
{
    size_t room = size - 1 - *at;
    if (len > room) len = room;
    memcpy(dst + *at, src, len);
    *at += len;
    dst[*at] = '\0';
}

static size_t formatOrdered(const char* body, size_t len, char* dst, size_t size, va_list* args)
{
    NlOrderedForm f;
    if (nlDecodeOrdered(body, len, &f) != NL_FORM_OK) { dst[0] = '\0'; return 0; }
    NlsInstanceData* p = nlPriv();
    char local[NL_MSGBUF_LEN];
    char* ibuf = p ? p->insertBuf : local;
    const char* start[NL_MAX_INSERTS];
    size_t ilen[NL_MAX_INSERTS];
    size_t used = 0;
    // Inserts in argument order, each recorded by the position it fills.
    for (int k = 0; k < f.count; ++k) {
        int pos = f.order[k];
        size_t room = NL_MSGBUF_LEN - used;
        start[pos] = ibuf + used;
        ilen[pos] = formatInsert(ibuf + used, room, f.insert[pos], args);
        if (p) p->insertP[pos] = ibuf + used;
        used += ilen[pos] + (room > ilen[pos] ? 1 : 0);
        if (used >= (size_t)NL_MSGBUF_LEN) used = NL_MSGBUF_LEN - 1;
    }
    size_t at = 0;
    dst[0] = '\0';
    for (int pos = 0; pos < f.count; ++pos) {
        append(dst, size, &at, f.piece[pos], f.pieceLen[pos]);
        append(dst, size, &at, start[pos], ilen[pos]);
    }
    append(dst, size, &at, f.piece[f.count], f.pieceLen[f.count]);
    return at;
}

int nlFormatMessage(const NlsMessage* m, char* dst, size_t size, va_list args)
{
    zqvGuardThread();
    if (size == 0) return 0;
    size_t id = (size_t)nlIdLength(m);
    if (id >= size) id = size - 1;
    memcpy(dst, m->text, id);
    dst[id] = '\0';
    const char* body = m->text + nlIdLength(m);
    size_t bodyLen = m->textLen - (size_t)nlIdLength(m);
    va_list a;
    va_copy(a, args);
    size_t n;
    if (bodyLen > 0 && body[0] == '\0') {
        n = formatOrdered(body, bodyLen, dst + id, size - id, &a);
    } else {
        // The reader checked the body's conversions against its catalogue form.
        int r = vsnprintf(dst + id, size - id, body, a);
        n = r < 0 ? 0 : ((size_t)r < size - id ? (size_t)r : size - id - 1);
        if (r < 0) dst[id] = '\0';
    }
    va_end(a);
    // Inserts come from files and servers: nothing of theirs drives a terminal.
    n = utShowControlsInPlace(dst, size);
    return (int)n;
}

// The message formatted into the message buffer; null when unavailable.
static const NlsMessage* formatToBuffer(unsigned msgNum, va_list args, int* len)
{
    NlsInstanceData* p = nlPriv();
    if (!p) return nullptr;
    const NlsMessage* m = GetMsg(msgNum);
    if (!m) return nullptr;
    *len = nlFormatMessage(m, p->msgBuf, NL_MSGBUF_LEN, args);
    return m;
}

static bool isLogged(const NlsMessage* m) { return m->severity >= 5 && m->severity <= 7; }

// The error log copy of W, E and S messages, whenever an error log name is set.
static void logIfSevere(const NlsMessage* m, const char* text)
{
    NlsInstanceData* p = nlPriv();
    if (isLogged(m) && p && p->errorLogName) LogMsg(text);
}

// A message printed to a terminal or a stream, with what its copies need,
// taken before anything outside is called: an output hook (or the error
// log's report through one) may print messages of its own, which reuse the
// message buffer and may push this message out of the cache.
struct Printed {
    char text[NL_MSGBUF_LEN];
    int  severity;
    bool logged;
    int  length;          // without the identifier
};

static bool formatPrinted(unsigned msgNum, va_list args, Printed* out)
{
    int len = 0;
    const NlsMessage* m = formatToBuffer(msgNum, args, &len);
    if (!m) return false;
    memcpy(out->text, nlPriv()->msgBuf, (size_t)len + 1);
    out->severity = m->severity;
    out->logged = isLogged(m);
    out->length = len - nlIdLength(m);
    return true;
}

// The error log and schedule log copies of a printed message.
static void logPrinted(const Printed& pr)
{
    NlsInstanceData* p = nlPriv();
    if (pr.logged && p && p->errorLogName) LogMsg(pr.text);
    if (nlsGlobalObject.schedCopy) LogSchedMsg(pr.text);
}

int nlvfprintf(FILE*, unsigned msgNum, va_list args)
{
    Printed pr;
    if (!formatPrinted(msgNum, args, &pr)) return 0;
    if (nlClientType() != ctCLAPI) nlShowText(pr.severity, pr.text);
    logPrinted(pr);
    return pr.length;
}

int nlprintf(unsigned msgNum, ...)
{
    va_list a;
    va_start(a, msgNum);
    int n = nlvfprintf(stdout, msgNum, a);
    va_end(a);
    return n;
}

int nlfprintf(FILE* stream, unsigned msgNum, ...)
{
    if (nlsGlobalObject.silent) return 0;
    va_list a;
    va_start(a, msgNum);
    Printed pr;
    bool ok = formatPrinted(msgNum, a, &pr);
    va_end(a);
    if (!ok) return 0;
    bool standard = stream == stdout || stream == stderr;
    if (stream && !(standard && nlClientType() == ctCLAPI)) fputs(pr.text, stream);
    logPrinted(pr);
    return pr.length;
}

int nlcprintf(unsigned msgNum, ...)
{
    if (nlsGlobalObject.silent) return 0;
    va_list a;
    va_start(a, msgNum);
    int len = 0;
    const NlsMessage* m = formatToBuffer(msgNum, a, &len);
    va_end(a);
    if (!m) return 0;
    fputs(nlPriv()->msgBuf, stderr);
    return len - nlIdLength(m);
}

int nlvsprintf(char* buffer, unsigned msgNum, va_list args)
{
    if (nlsGlobalObject.silent) return 0;
    int len = 0;
    const NlsMessage* m = formatToBuffer(msgNum, args, &len);
    if (!m) {
        strcpy(buffer, unavailableText);
        return 0;
    }
    NlsInstanceData* p = nlPriv();
    memcpy(buffer, p->msgBuf, (size_t)len + 1);
    logIfSevere(m, p->msgBuf);
    return len - nlIdLength(m);
}

int nlsprintf(char* buffer, unsigned msgNum, ...)
{
    va_list a;
    va_start(a, msgNum);
    int n = nlvsprintf(buffer, msgNum, a);
    va_end(a);
    return n;
}

char* nlmessage(unsigned msgNum, ...)
{
    NlsInstanceData* p = nlPriv();
    if (nlsGlobalObject.silent || !p) return nullptr;
    va_list a;
    va_start(a, msgNum);
    int len = 0;
    const NlsMessage* m = formatToBuffer(msgNum, a, &len);
    va_end(a);
    if (!m) {
        strcpy(p->msgBuf, unavailableText);
        return p->msgBuf;
    }
    logIfSevere(m, p->msgBuf);
    return p->msgBuf;
}

int nlMessage(unsigned msgNum, char* buffer, ...)
{
    if (nlsGlobalObject.silent) return -1;
    va_list a;
    va_start(a, buffer);
    int len = 0;
    const NlsMessage* m = formatToBuffer(msgNum, a, &len);
    va_end(a);
    if (!m) {
        strcpy(buffer, unavailableText);
        return -1;
    }
    NlsInstanceData* p = nlPriv();
    memcpy(buffer, p->msgBuf, (size_t)len + 1);
    logIfSevere(m, p->msgBuf);
    return 0;
}

int nlresponse(unsigned msgNum, char* buffer)
{
    const NlsMessage* m = GetMsg(msgNum);
    if (!m) return -1;
    memcpy(buffer, m->response, NL_RESPONSE_LEN);
    return 0;
}

// The text without inserts for the programming interface: quoted and bare
// inserts, control characters and the blanks they leave before a period
// or a blank are dropped. Never skips past the end of the text.
int nlapimsg(unsigned msgNum, char* buffer)
{
    const NlsMessage* m = GetMsg(msgNum);
    if (!m) return 0;   // unavailable: the buffer stays as it was
    const char* src = m->text;
    size_t len = strnlen(src, m->textLen);
    size_t cap = len + NL_ID_LEN;
    char* out = (char*)ZQ_MALLOC(cap + 1);
    if (!out) return -1;
    size_t o = 0;
    bool hasId = false;
    for (size_t i = 0; i < 3 && i + 3 <= len; ++i) hasId = hasId || strncmp(src + i, "QEL", 3) == 0;
    if (!hasId) { memcpy(out, "QEL0000X", 8); o = 8; }
    auto skip = [&](size_t* i, size_t n) { *i = (*i + n < len) ? *i + n : len; };
    for (size_t i = 0; i < len;) {
        unsigned char c = (unsigned char)src[i];
        char next = i + 1 < len ? src[i + 1] : '\0';
        if (c < 0x20 || c == 0x7F) { skip(&i, 1); continue; }
        if (c == '\'' && next == '%') { skip(&i, 4); continue; }
        if (c == '\'' && next == '@') { skip(&i, 6); continue; }
        if (c == '@') { skip(&i, 4); continue; }
        if (c == '%') { skip(&i, 2); continue; }
        if (o > 0 && out[o - 1] == ' ' && (c == '.' || c == ' ')) --o;
        if (c == '\'' && next == '\'') { skip(&i, 2); continue; }
        out[o++] = (char)c;
        ++i;
    }
    if (o > (size_t)NL_MSGBUF_LEN - 1) o = NL_MSGBUF_LEN - 1;
    memcpy(buffer, out, o);
    buffer[o] = '\0';
    ZQ_FREE(out);
    return 0;
}
