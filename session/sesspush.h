// Pushing the verbs a session holds buffered out to the peer ahead of the
// next receive, so that the peer works on them while the caller does
// something else before it reads the answers.
#pragma once
#include "session/session.h"

// Writes what is buffered. A failure is neither reported nor acted on
// here: the bytes stay buffered and the next receive meets the failure
// and reports it as it always does.
void sessPushVerbs(Sess_o* sess);
