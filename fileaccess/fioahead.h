// Reading ahead of the send: while the objects of a transaction go out one
// by one, a worker thread opens the files still to come, in their order and
// with the plain backup open's flags (below their directory, held open
// while its files follow each other), and reads each one's first bytes
// into buffers made beforehand. The send adopts the descriptor and reads the
// buffered head first, then the descriptor. Whatever the worker did not do
// (open failed, not reached, let go) the send does itself, as without it.
// The worker reports nothing, allocates nothing and touches nothing but its
// own queue; it starts with the first plan and ends with the object.
#pragma once
#include "filedesc/fioattrib.h"
#include "filedesc/filespec.h"

#include <cstdint>
#include <sys/stat.h>

constexpr int      FIO_AHEAD_FILES = 64;          // files open ahead at once
constexpr uint32_t FIO_AHEAD_HEAD  = 64 * 1024;   // bytes read ahead of each

struct fioAhead {
    // A new plan of at most count files: 0, or RC_NO_MEMORY (no read-ahead
    // then). Also 0 with nothing planned where reading ahead is not safe
    // here (more privilege than the caller, the test flag that fails
    // reads) or while the worker is still in a call it was left in.
    int  (*plan)(fioAhead* ah, int count);
    // The next file of the plan, in the order the send opens them; one that
    // is no plain regular file read by its full name is left out.
    void (*add)(fioAhead* ah, fileSpec_t* spec, const Attrib* attr);
    // Hands the plan to the worker, started the first time.
    void (*start)(fioAhead* ah);
    // Ends the plan: every descriptor not taken is closed, every buffer
    // dropped; on return the worker holds nothing.
    void (*finish)(fioAhead* ah);
    struct fioAheadPriv* priv;
};

fioAhead* new_fioAhead();
// Finishes the plan and ends the worker.
void      delete_fioAhead(fioAhead* ah);

// The read-ahead that the opens of the calling thread adopt from (null: none).
void fioAheadBind(fioAhead* ah);

// Hooks of the plain backup open, read and close.
// The descriptor read ahead for spec (named path), now the caller's; -1:
// open it as usual; FIO_AHEAD_HUNG with errno ESTALE: the worker's open of
// it did not return within NFSTIMEOUT (status calls through the helper).
constexpr int FIO_AHEAD_HUNG = -2;
int  fioAheadTake(const fileSpec_t* spec, const char* path);
// Up to length bytes of the buffered head of fd: 1 with *got set, 0 when
// none is left (read the descriptor).
int  fioAheadServe(int fd, unsigned char* buf, uint32_t length, uint32_t* got);
// 1 while some of the buffered head of fd is left to serve.
int  fioAheadPending(int fd);
// The device, inode and mode into *st (nothing else of it) of fd, read
// ahead and taken: 1, or 0 when fd was not read ahead (ask fstat).
int  fioAheadIdentity(int fd, struct stat* st);
// The caller is done with fd: 1 when it was read ahead and is handed back
// (the worker closes it; the caller must not), 0 when the caller closes it.
int  fioAheadRelease(int fd);

// Files taken from the worker so far, descriptors it holds now, and those
// handed back not yet closed (read on the sending thread).
struct fioAheadCounts {
    long taken;
    int  held;
    int  handed;
};
void fioAheadGetCounts(fioAhead* ah, fioAheadCounts* out);
