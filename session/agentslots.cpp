// The agent variant's session operations: each stores its request in the
// control block and hands it to the agent; verbs outside the session's own
// buffer travel through the block's small verb buffer.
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
    bool small = verb != sessGetBufferP(s);
    if (small) {
        uint32_t length = verbGetLength(verb);
        if (tooLargeForSmallBuffer(length)) {
            feedback(s, sfIdle);
            return RC_SYSTEM_ERROR;
        }
        memcpy(smallBuffer(block), verb, length);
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
