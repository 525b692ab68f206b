// Pushing buffered verbs ahead of the next receive; whether a receive
// would wait.
#include "session/sesspush.h"
#include "session/commobj.h"

void sessPushVerbs(Sess_o* sess)
{
    CommObject* comm = sess ? sess->sessGetCommt(sess) : nullptr;
    if (comm && comm->commFunc.commFlush) comm->commFunc.commFlush(comm);
}

int sessAnswerWaiting(Sess_o* sess)
{
    CommObject* comm = sess ? sess->sessGetCommt(sess) : nullptr;
    // Only a plain connection shows its state; a secure one may hold
    // bytes the socket does not show.
    if (!comm || comm->method != COMM_TCPIP || comm->sk.fd < 0 || comm->sk.secure || comm->sk.shutDown) return 1;
    if (comm->inEnd > comm->inStart) return 1;
    return psIsSocketReady(&comm->sk, PS_SOCK_READABLE, 0, 0) ? 1 : 0;
}
