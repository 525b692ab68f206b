// SET PASSWORD from command operands, in the administrative form (old and
// new password are operands 1 and 2) or the ordinary form (operand 0 is the
// subcommand word, old and new are operands 2 and 3).
#pragma once
#include "session/session.h"

int SetPassword(int adminForm, char** operands, int operandCount, Sess_o* session);
