// nlLogPrintf: a message formatted for the server's event log, its inserts
// as typed items (big-endian length and type, then the value) ahead of the
// text, with the local copies its flags ask for. Room is checked before
// every item and before the text; items carry their full values.
#include "runtime/errorlog.h"
#include "runtime/msgout.h"
#include "runtime/trace.h"

#include <cstring>

namespace {

struct ItemWriter {
    char*    out;
    unsigned size;
    unsigned used;
    bool     full;

    void put(uint16_t type, const void* value, unsigned width)
    {
        if (full || width > 0xFFFFu - NL_ITEM_HEADER_LEN || used + NL_ITEM_HEADER_LEN + width > size) {
            full = true;
            return;
        }
        unsigned len = width + NL_ITEM_HEADER_LEN;
        char* p = out + used;
        p[0] = (char)(len >> 8);
        p[1] = (char)len;
        p[2] = (char)(type >> 8);
        p[3] = (char)type;
        memcpy(p + NL_ITEM_HEADER_LEN, value, width);
        used += len;
    }
    void putInt(uint32_t v)
    {
        unsigned char b[4] = {(unsigned char)(v >> 24), (unsigned char)(v >> 16),
                              (unsigned char)(v >> 8), (unsigned char)v};
        put(NL_ITEM_INT, b, 4);
    }
    void putShort(uint16_t v)
    {
        unsigned char b[2] = {(unsigned char)(v >> 8), (unsigned char)v};
        put(NL_ITEM_SHORT, b, 2);
    }
    void putString(const char* s)
    {
        if (!s) s = "";
        put(NL_ITEM_STRING, s, (unsigned)strlen(s));
    }
};

uint8_t eventSeverity(int severity)
{
    switch (severity) {
    case 1: return 7;
    case 4: return 2;
    case 5: return 3;
    case 6: return 4;
    case 7: return 5;
    default: return 0;
    }
}

// Integer argument of a plain conversion, read at its own width.
uint64_t intArg(const NlConversion& c, va_list* a)
{
    if (nlConversionClass(c) == NL_ARG_LONG) return (uint64_t)va_arg(*a, unsigned long);
    return va_arg(*a, unsigned);
}

// Items of a plain body: one per conversion, the arguments consumed at
// their widths (stars and doubles included, which give no item).
void plainItems(const char* body, ItemWriter* w, va_list* a, unsigned* count)
{
    size_t end = strlen(body);
    for (size_t i = 0; i < end; ++i) {
        if (body[i] != '%') continue;
        if (body[i + 1] == '%') { ++i; continue; }
        NlConversion c;
        if (nlParseConversion(body, end, i, false, &c) != NL_FORM_OK) return;
        for (int s = 0; s < c.stars; ++s) (void)va_arg(*a, int);
        ++*count;
        switch (c.letter) {
        case 'd': case 'i': case 'o': case 'x': case 'X':
            w->putInt((uint32_t)intArg(c, a));
            break;
        case 'u':
            w->putShort((uint16_t)intArg(c, a));
            break;
        case 'c': {
            char ch = (char)va_arg(*a, int);
            w->put(NL_ITEM_CHAR, &ch, 1);
            break;
        }
        case 's':
            w->putString(va_arg(*a, const char*));
            break;
        case 'p': {
            char text[32];
            snprintf(text, sizeof text, "%p", va_arg(*a, void*));
            w->putString(text);
            break;
        }
        default:
            (void)va_arg(*a, double);
            break;
        }
        i = c.end - 1;
    }
}

void orderedItems(const char* body, size_t len, ItemWriter* w, va_list* a, unsigned* count)
{
    NlOrderedForm f;
    if (nlDecodeOrdered(body, len, &f) != NL_FORM_OK) return;
    *count += (unsigned)f.count;
    for (int k = 0; k < f.count; ++k) {
        const NlOrderedInsert& ins = f.insert[f.order[k]];
        for (int s = 0; s < ins.stars; ++s) (void)va_arg(*a, int);
        switch (ins.kind) {
        case NL_KIND_STRING:   w->putString(va_arg(*a, const char*)); break;
        case NL_KIND_SIGNED:   w->putInt((uint32_t)va_arg(*a, int)); break;
        case NL_KIND_UNSIGNED: w->putInt(va_arg(*a, unsigned)); break;
        default:               (void)va_arg(*a, double); break;
        }
    }
}

}   // namespace

int nlLogPrintf(NlsLogEventCtl* ctl, char* out, unsigned size, va_list args)
{
    TRACE(TR_ENTER, "Enter: nlLogPrintf\n");
    TRACE(TR_EVENT, "nlLogPrintf: msg number = %d\n", (int)ctl->msgNum);
    NlsInstanceData* p = nlPriv();
    if (!p) return 0;
    const NlsMessage* m = GetMsg(ctl->msgNum);
    if (!m) {
        strcpy(p->msgBuf, "?????");
        return 0;
    }
    va_list a;
    va_copy(a, args);
    int len = nlFormatMessage(m, p->msgBuf, NL_MSGBUF_LEN, a);
    va_end(a);
    ctl->textLen = (uint16_t)len;

    ItemWriter w{out, size, 0, false};
    if (ctl->flags & NL_EVT_EVENT) {
        ctl->eventSeverity = eventSeverity(m->severity);
        unsigned count = 0;
        const char* body = m->text + nlIdLength(m);
        size_t bodyLen = m->textLen - (size_t)nlIdLength(m);
        va_copy(a, args);
        if (bodyLen > 0 && body[0] == '\0') orderedItems(body, bodyLen, &w, &a, &count);
        else plainItems(body, &w, &a, &count);
        va_end(a);
        ctl->insertCount = (uint8_t)count;
    }
    if (w.full || w.used + (unsigned)len > size) {
        TRACE(TR_ERROR, "nlLogPrintf(): msgSize(%d) greater than avail(%d); returning.\n",
              len, (int)(size - (w.full ? size : w.used)));
        return 0;
    }
    memcpy(out + w.used, p->msgBuf, (size_t)len);
    unsigned placed = w.used + (unsigned)len;

    if ((ctl->flags & NL_EVT_NEWLINE) && len < NL_MSGBUF_LEN - 1) {
        p->msgBuf[len] = '\n';
        p->msgBuf[len + 1] = '\0';
    }
    // The local copies from a copy of our own: the error log may report
    // through an output hook that prints messages of its own, which reuse
    // the message buffer and may push this message out of the cache.
    char text[NL_MSGBUF_LEN];
    memcpy(text, p->msgBuf, strlen(p->msgBuf) + 1);
    int severity = m->severity;
    if (ctl->flags & NL_EVT_STDOUT) fputs(text, stdout);
    if (ctl->flags & NL_EVT_ERRLOG) LogMsg(text);
    if (nlsGlobalObject.schedCopy) LogSchedMsg(text);
    if (ctl->flags & NL_EVT_HOOK) nlShowText(severity, text);
    return (int)placed;
}
