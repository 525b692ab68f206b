// Pushing buffered verbs ahead of the next receive.
#include "session/sesspush.h"
#include "session/commobj.h"

void sessPushVerbs(Sess_o* sess)
{
    CommObject* comm = sess ? sess->sessGetCommt(sess) : nullptr;
    if (comm && comm->commFunc.commFlush) comm->commFunc.commFlush(comm);
}
