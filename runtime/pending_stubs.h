// Declarations of the least versions in pending_stubs.cpp, for operations
// whose own modules (and headers) have not landed yet. Each group leaves
// this file when its header arrives; the file goes when it is empty.
#pragma once
#include "runtime/zqtypes.h"

#include <cstdint>

// Big-endian packing (runtime/int64.h).
void     SetTwo(unsigned char* p, uint16_t v);
uint16_t GetTwo(const unsigned char* p);
void     SetFour(unsigned char* p, uint32_t v);
uint32_t GetFour(const unsigned char* p);

// Memory pools (runtime/mempool.h).
MemPool mpCreate(int kb);
void*   mpAlloc(MemPool pool, long size);
char*   mpStrDup(MemPool pool, const char* text);
void    mpDestroy(MemPool pool);
void    mpSetShmPoolBit(MemPool pool);
int     mpGetShmPoolID(MemPool pool);
void*   mpGetShmPoolAddr(MemPool pool);

// Timers and waits (dates).
struct zqTimer_t;
zqTimer_t* zqCreateTimer();
void       zqDestroyTimer(zqTimer_t* t);
void       zqStartTimer(zqTimer_t* t, uint32_t seconds);
int        zqHasTimerPopped(zqTimer_t* t);
double     zqElapsedTime(zqTimer_t* t);
double     zqTimeRemaining(zqTimer_t* t);
int        psDelay(long microseconds);
int        psKeyhit(char* key);

// Test flags and timing instruments (textutil).
struct trTestFlag {
    uint8_t  set;
    uint32_t value;
};
constexpr int TR_TEST_FLAGS = 48;
extern trTestFlag trTestVec[TR_TEST_FLAGS];
enum : int { TF_DISABLENONBLOCKING = 22, TF_POLLDELAYTIME = 23, TF_MAXTCPRECVSIZE = 27 };
void trPrintInstr(int event);

// Hashed name of the password file (textutil): 8 digits and a zero.
void utGenerateHashedName(const char* name, char* out);

// Messages into a caller's buffer (msgs): 0, or -1 with "?????".
int nlMessage(unsigned msgNum, char* buffer, ...);

// Directories with their missing parents (file access).
int fioBuildPath(const char* path);

// Program type of the option object (options).
int  optStubGetClientType();
void optStubSetClientType(int type);

// Session control (sign-on issue): the login-hook password getter and the
// negotiation slots that a session is made with.
struct Sess_o;
int GetPassword(Sess_o* sess);
int NegotiateSession(Sess_o* sess);
int PasswordExpiredGenerate(Sess_o* sess);

// Message to the user (msgs).
int nlprintf(unsigned msgNum, ...);
