// The agent's login hook: the agent never prompts, so being asked is a
// fault of the program; it stops rather than guess an answer.
#include "helpers/zqvtca.h"

#include <cstdlib>

int tcaLoginHook(const loginRequest*) { abort(); }
