// The open-registration verb: a node registers itself with a password and
// a contact text.
#pragma once

struct Sess_o;
// 0, the server's reason, RC_REQUEST_REFUSED, RC_INVALID_VERB or the
// session's error.
int cuOpenReg(Sess_o* sess, const char* password, const char* contact);
