// Pushing the verbs a session holds buffered out to the peer ahead of the
// next receive, so that the peer works on them while the caller does
// something else before it reads the answers; and asking whether the
// next receive would find bytes at once.
#pragma once
#include "session/session.h"

// Writes what is buffered. A failure is neither reported nor acted on
// here: the bytes stay buffered and the next receive meets the failure
// and reports it as it always does.
void sessPushVerbs(Sess_o* sess);

// 1 when bytes from the peer are buffered or waiting on the connection
// (or the connection is not one this can look into), 0 when the next
// receive would wait. It reads nothing and never waits: a caller uses it
// only to decide whether to do other work first.
int sessAnswerWaiting(Sess_o* sess);
