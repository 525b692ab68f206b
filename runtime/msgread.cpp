// Reading one message from the repository: its index entry, its chain of
// segments assembled in the message buffer behind the identifier, the
// check of its conversions, and the move-to-front cache of read messages.
#include "runtime/memheap.h"
#include "runtime/msgfile.h"
#include "runtime/msgrepo.h"
#include "runtime/trace.h"

#include <cstring>

// Catalogue signature of message n, or null when it is not catalogued.
static const char* catalogueSignature(unsigned n)
{
    unsigned lo = 0, hi = nlCatalogueSignatureCount;
    while (lo < hi) {
        unsigned mid = (lo + hi) / 2;
        if (nlCatalogueSignatures[mid].number < n) lo = mid + 1;
        else hi = mid;
    }
    if (lo < nlCatalogueSignatureCount && nlCatalogueSignatures[lo].number == n)
        return nlCatalogueSignatures[lo].signature;
    return nullptr;
}

// Record number of message n; 0 when it has none (reported).
static unsigned ReadIndex(NlsInstanceData* p, unsigned n)
{
    unsigned index = 0;
    if (n >= 1 && n <= NLF_MAX_NUMBER) {
        long indexOffset = NLF_INDEX_AT + 2L * ((long)n - 1);
        TRACE(TR_NLS, "ReadIndex: indexOffset = %u\n", (unsigned)indexOffset);
        unsigned char b[2];
        if (fseek(p->repos, indexOffset, SEEK_SET) != 0 || fread(b, 1, 2, p->repos) != 2) {
            nlReportInternal("QEL0105E ReadIndex: Error trying to read index for message %u from repository '%s'.\n",
                             n, p->reposName);
            return 0;
        }
        index = (unsigned)b[0] | (unsigned)b[1] << 8;
    }
    TRACE(TR_NLS, "ReadIndex: msgIndex = %u\n", index);
    if (index == 0) nlReportInternal("QEL0106E ReadIndex: Message index not found for message %u.\n", n);
    return index;
}

// Reads record r of message n into a new cache record; 0 on failure (reported).
static NlsMessage* sbcsReadMsg(NlsInstanceData* p, unsigned n, unsigned r)
{
    unsigned long recOffset = ((unsigned long)r - 1) * NLF_BLOCK_LEN;
    TRACE(TR_NLS, "ReadMsg: recOffset = %lu (%lX)\n", recOffset, recOffset);
    if (fseek(p->repos, (long)recOffset, SEEK_SET) != 0) {
        nlReportInternal("QEL0107E ReadMsg: Error trying to read header for message %u from repository '%s'.\n",
                         n, p->reposName);
        return nullptr;
    }
    char response[NL_RESPONSE_LEN] = "";
    size_t at = 0;                       // assembly point in the message buffer
    bool haveId = false;
    unsigned severity = 0;
    const size_t room = NL_MSGBUF_LEN - 1;   // the zero byte goes behind the text
    for (;;) {
        unsigned char h[2];
        if (fread(h, 1, 2, p->repos) != 2) {
            nlReportInternal("QEL0107E ReadMsg: Error trying to read header for message %u from repository '%s'.\n",
                             n, p->reposName);
            return nullptr;
        }
        unsigned hdr = (unsigned)h[0] | (unsigned)h[1] << 8;
        unsigned textLen = hdr & NLF_SEG_TEXT_MASK;
        unsigned respLen = (hdr >> NLF_SEG_RESP_SHIFT) & NLF_SEG_RESP_MASK;
        severity = (hdr >> NLF_SEG_SEV_SHIFT) & NLF_SEG_SEV_MASK;
        if (Trace[TR_NLS]) {
            TRACE(TR_NLS, "ReadMsg: Msg hdr = %04hX : %.2X%.2X\n", (unsigned short)hdr, h[0], h[1]);
            TRACE(TR_NLS, "ReadMsg: Severity = %X, Length = %d, resplen= %d\n", severity, (int)textLen, (int)respLen);
        }
        if (respLen) {
            if (fread(response, 1, respLen, p->repos) != respLen) {
                nlReportInternal("QEL0119E ReadMsg: Error trying to read response string for message %u from repository '%s'.\n",
                                 n, p->reposName);
                return nullptr;
            }
            response[respLen] = '\0';
        }
        // The assembled message must fit the buffer; a longer one is refused.
        size_t idLen = (severity >= NLF_FIRST_ID_SEVERITY && !haveId) ? NL_ID_LEN : 0;
        if (at + idLen + textLen > room) {
            nlReportInternal("QEL0108E ReadMsg: Error trying to read text for message %u from repository '%s'.\n",
                             n, p->reposName);
            return nullptr;
        }
        if (idLen) {
            snprintf(p->msgBuf + at, NL_ID_LEN + 1, "QEL%04u%c ", n % 10000, NLF_SEVERITY_LETTERS[severity]);
            at += NL_ID_LEN;
            haveId = true;
            TRACE(TR_NLS, "ReadMsg: prefixLen = %d\n", NL_ID_LEN);
        }
        if (fread(p->msgBuf + at, 1, textLen, p->repos) != textLen) {
            nlReportInternal("QEL0108E ReadMsg: Error trying to read text for message %u from repository '%s'.\n",
                             n, p->reposName);
            return nullptr;
        }
        at += textLen;
        if (!(hdr & NLF_SEG_MORE)) break;
    }
    p->msgBuf[at] = '\0';

    // Its conversions must be sound, and those of the catalogue when catalogued.
    // The body starts where the formatter takes it: behind the identifier
    // when the record's (last) severity carries one.
    size_t bodyAt = severity >= NLF_FIRST_ID_SEVERITY ? NL_ID_LEN : 0;
    char sig[NL_MAX_SIGNATURE];
    const char* want = catalogueSignature(n);
    if (at <= bodyAt || nlBodySignature(p->msgBuf + bodyAt, at - bodyAt, sig) != NL_FORM_OK ||
        (want && strcmp(sig, want) != 0)) {
        nlReportInternal("QEL0120E ReadMsg: The text of message %u in repository '%s' does not match its catalogue form.\n",
                         n, p->reposName);
        return nullptr;
    }

    NlsMessage* m = (NlsMessage*)ZQ_MALLOC(sizeof(NlsMessage) + at + 1);
    if (!m) {
        nlReportInternal("QEL0109E ReadMsg: Insufficient memory for allocation of message structure.\n");
        return nullptr;
    }
    m->next = m->prev = nullptr;
    m->number = (uint16_t)n;
    m->severity = (uint8_t)severity;
    memcpy(m->response, response, sizeof response);
    m->textLen = (uint32_t)at;
    m->text = (char*)(m + 1);
    memcpy(m->text, p->msgBuf, at + 1);
    return m;
}

// The OEM-to-ANSI pass of this platform changes nothing.
static NlsMessage* ReadMsg(NlsInstanceData* p, unsigned n, unsigned r)
{
    return sbcsReadMsg(p, n, r);
}

static void DeleteList(NlsInstanceData* p, NlsMessage* m)
{
    if (m->next == m) {
        p->cacheHead = nullptr;
    } else {
        m->prev->next = m->next;
        m->next->prev = m->prev;
        if (p->cacheHead == m) p->cacheHead = m->next;
    }
    m->next = m->prev = nullptr;
}

static void AddList(NlsInstanceData* p, NlsMessage* m)
{
    NlsMessage* head = p->cacheHead;
    if (!head) {
        m->next = m->prev = m;
    } else {
        m->next = head;
        m->prev = head->prev;
        head->prev->next = m;
        head->prev = m;
    }
    p->cacheHead = m;
}

NlsMessage* GetMsg(unsigned n)
{
    NlsInstanceData* p = nlPriv();
    if (!p) return nullptr;
    TRACE(TR_NLS, "Searching for message number: %d\n", (int)n);

    unsigned count = 0;
    if (NlsMessage* head = p->cacheHead) {
        NlsMessage* m = head;
        do {
            ++count;
            if (m->number == n) {
                if (m != head) { DeleteList(p, m); AddList(p, m); }
                TRACE(TR_NLS, "Found message: %d in cache.\n", (int)n);
                return m;
            }
            m = m->next;
        } while (m != head);
    }

    // Without an open repository no message can be had (no failed nlinit may crash a caller).
    if (!p->repos) {
        TRACE(TR_NLS, "No message repository is open for message %d\n", (int)n);
        return nullptr;
    }
    unsigned r = ReadIndex(p, n);
    if (!r) return nullptr;
    NlsMessage* m = ReadMsg(p, n, r);
    if (!m) return nullptr;

    if (count >= p->cacheSize && p->cacheHead) {
        NlsMessage* oldest = p->cacheHead->prev;
        TRACE(TR_NLS, "Deleting message: %d from the cache.\n", (int)oldest->number);
        DeleteList(p, oldest);
        ZQ_FREE(oldest);
    }
    TRACE(TR_NLS, "Adding message: %d to the cache.\n", (int)n);
    AddList(p, m);
    return m;
}

void FlushNLSCache()
{
    NlsInstanceData* p = nlPriv();
    if (!p) return;
    while (NlsMessage* m = p->cacheHead) {
        TRACE(TR_NLS, "Flushing cache entry for message: %d\n", (int)m->number);
        DeleteList(p, m);
        ZQ_FREE(m);
    }
}
