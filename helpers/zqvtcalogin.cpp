// The agent's login hook: the agent never prompts, so being asked is a
// fault of the program; it stops rather than guess an answer.
#include "session/loginhook.h"

#include <cstdlib>

int gsLoginCallback(int, loginStruct_t*) { abort(); }
