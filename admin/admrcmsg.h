// The message that tells a return code of a command or of the session, as
// the administrative client shows it.
#pragma once

// The message number of a return code; 0 for 137 (nothing is shown), 1235
// for a code without a message of its own.
unsigned admRcMessage(int rc);
