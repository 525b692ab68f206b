// The agent variant's session operations: each stores its request in the
// control block and hands it to the agent. A verb outside the session's own
// buffer travels through the block's small verb buffer when it fits there,
// else through the session's buffer, which the agent reads.
#include "session/agentclient.h"
#include "session/agentblock.h"
#include "session/sessprivate.h"
#include "session/verbframe.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstring>

namespace {

void feedback(Sess_o* s, sessFeedbackState_t state)
{
    if (s->feedback) s->feedback(state, s->feedbackData);
}

int request(Sess_o* s, int32_t code)
{
    void* block = tcaBlockOf(s);
    if (!block) return RC_TCA_DIED;
    tcbPut(block, TCB_REQUEST, code);
    return WakeUpTCAandWait(block);
}

char* smallBuffer(void* block) { return static_cast<char*>(block) + TCB_SMALLBUF; }

bool tooLargeForSmallBuffer(uint32_t length)
{
    if (length <= TCB_SMALL_VERB_MAX) return false;
    if (Trace[TR_TRUSTED] || Trace[TR_GENERAL])
        trPrintf(__FILE_NAME__, __LINE__, "Verb in private buffer too large to use small buffer.\n");
    return true;
}

} // namespace

int TcaSessOpen(Sess_o* s)
{
    TRACE(TR_SESSION, "TcaSessOpen: state %s\n", sessStateName(s->priv->state));
    return request(s, TCA_REQ_OPEN);
}

int TcaSessClose(Sess_o* s)
{
    TRACE(TR_SESSION, "TcaSessClose: state %s\n", sessStateName(s->priv->state));
    feedback(s, sfIdle);
    void* block = tcaBlockOf(s);
    if (block && !tcbGet(block, TCB_DEAD) && tcbGet(block, TCB_AGENT_PID) > 0) {
        int rc = request(s, TCA_REQ_CLOSE);
        if (rc != RC_TCA_DIED) return rc;
    }
    // The agent is gone, and with it the connection.
    s->priv->state = sUninit;
    s->priv->errorFlag = 1;
    return RC_OK;
}

int TcaSessRecvVerb(Sess_o* s, uint8_t* buffer)
{
    void* block = tcaBlockOf(s);
    if (!block) return RC_TCA_DIED;
    bool small = buffer != sessGetBufferP(s);
    feedback(s, sfReceiving);
    tcbPut(block, TCB_SMALL_FLAG, small ? 1 : 0);
    int rc = request(s, TCA_REQ_RECV);
    feedback(s, sfIdle);
    if (rc != RC_OK || !small) return rc;
    const uint8_t* verb = reinterpret_cast<const uint8_t*>(smallBuffer(block));
    uint32_t length = verbGetLength(verb);
    if (tooLargeForSmallBuffer(length)) return RC_SYSTEM_ERROR;
    memcpy(buffer, verb, length);
    return RC_OK;
}

int TcaSessSendVerb(Sess_o* s, uint8_t* verb)
{
    void* block = tcaBlockOf(s);
    if (!block) return RC_TCA_DIED;
    feedback(s, sfSending);
    uint8_t* own = sessGetBufferP(s);
    bool small = false;
    if (verb != own) {
        // Data verbs come from the sender's own buffers, most larger than
        // the small buffer: those go through the session's buffer.
        uint32_t length = verbGetLength(verb);
        if (length <= TCB_SMALL_VERB_MAX) {
            memcpy(smallBuffer(block), verb, length);
            small = true;
        } else if (length <= s->priv->verbBufSize) {
            memmove(own, verb, length);
        } else {
            TRLOG(TR_TRUSTED, "Verb of %u bytes is larger than the session's buffer of %u bytes.\n", length,
                  s->priv->verbBufSize);
            feedback(s, sfIdle);
            return RC_SYSTEM_ERROR;
        }
    }
    tcbPut(block, TCB_SMALL_FLAG, small ? 1 : 0);
    int rc = request(s, TCA_REQ_SEND);
    feedback(s, sfIdle);
    return rc;
}

int TcaSessFlushVerb(Sess_o* s)
{
    feedback(s, sfSending);
    int rc = request(s, TCA_REQ_FLUSH);
    feedback(s, sfIdle);
    return rc;
}

int TcaSessNegotiate(Sess_o* s) { return request(s, TCA_REQ_NEGOTIATE); }

int TcaPassExpGenerate(Sess_o* s) { return request(s, TCA_REQ_PASSWORD_GEN); }

void agentPtrsInit(Sess_o* s)
{
    s->sessInit = TcaSessInit;
    s->sessOpen = TcaSessOpen;
    s->sessRecvVerb = TcaSessRecvVerb;
    s->sessSendVerb = TcaSessSendVerb;
    s->sessFlushVerb = TcaSessFlushVerb;
    s->sessClose = TcaSessClose;
    s->sessTerminate = TcaSessTerminate;
    s->NegotiateSession = TcaSessNegotiate;
    s->PasswordExpiredGenerate = TcaPassExpGenerate;
    s->NewTcaObj = NewTcaObj;
}
