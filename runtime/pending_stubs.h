// Declarations of the least versions in pending_stubs.cpp whose modules
// (and headers) have not landed yet. Each group leaves with its module.
#pragma once
#include "runtime/zqtypes.h"

#include <cstdint>

// Shared memory pools (runtime/mempool.h).
void  mpSetShmPoolBit(MemPool pool);
int   mpGetShmPoolID(MemPool pool);
void* mpGetShmPoolAddr(MemPool pool);

// Test flags and timing instruments.
struct trTestFlag {
    uint8_t  set;
    uint32_t value;
};
constexpr int TR_TEST_FLAGS = 48;
extern trTestFlag trTestVec[TR_TEST_FLAGS];
enum : int { TF_DISABLENONBLOCKING = 22, TF_POLLDELAYTIME = 23, TF_MAXTCPRECVSIZE = 27 };
void trPrintInstr(int event);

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
