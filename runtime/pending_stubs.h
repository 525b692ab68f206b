// Declarations of the least versions in pending_stubs.cpp whose modules
// (and headers) have not landed yet. Each group leaves with its module.
#pragma once

// Message family: a message into a caller's buffer (0, or -1 with
// "?????"), and to the user.
int nlMessage(unsigned msgNum, char* buffer, ...);
int nlprintf(unsigned msgNum, ...);

// File primitives: a directory with its missing parents.
int fioBuildPath(const char* path);

// Session control (sign-on issue): the slots a session is made with.
struct Sess_o;
int GetPassword(Sess_o* sess);
int NegotiateSession(Sess_o* sess);
int PasswordExpiredGenerate(Sess_o* sess);
