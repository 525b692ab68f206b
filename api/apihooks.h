// What the library hands the client library instead of a program's hooks:
// a login hook that answers from the session's stored password and never
// prompts, a yield hook that does nothing, and the SIGCHLD handling around
// a session that runs through the trusted agent.
#pragma once
#include "engine/clientinit.h"

struct ApiAnchor;

extern const zqClientHooks apiClientHooks;

int  gsLoginCallback(const loginRequest* request);
void SwitchProcess(int flag);

// Saves the caller's SIGCHLD disposition and signal mask in the anchor's
// state block and unblocks SIGCHLD; QivResetSigs puts both back.
void QivUnblockSigcld(ApiAnchor* anchor);
void QivResetSigs(ApiAnchor* anchor);
