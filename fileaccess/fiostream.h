// Object data streams: the self-describing byte stream of an object's data
// (a version byte, then one block per data mechanism, each led by its type
// and length), produced from a local object for backup and consumed into
// one on restore, in buffers of any size.
#pragma once
#include "fileaccess/fileprim.h"

#include <cstdint>

constexpr uint8_t  FIO_STREAM_VERSION = 4;
constexpr int      FIO_BLOCK_HDR_LEN  = 9;   // versions 2, 3 and 4
constexpr int      FIO_BLOCK_HDR_V1   = 5;   // version 1
constexpr uint32_t FIO_STREAM_MAGIC   = 0x0F1E2D3C;
constexpr uint32_t FIO_ACL_MAGIC      = 0xACACACAC;

enum : uint8_t { BLOCK_EOF = 0, BLOCK_SKIP = 1, BLOCK_FILE_DATA = 2 };

// Which objects a mechanism applies to.
enum : int { SDB_ALL = 0, SDB_FILES = 1, SDB_DIRS = 2 };

typedef int (*sdbOpen_t)(fileSpec_t*, const Attrib*, uint16_t, zqUint64_t*, void**, HlFile*);
typedef int (*sdbClose_t)(void*);
typedef int (*sdbRead_t)(void*, unsigned char*, uint32_t, uint32_t*);
typedef int (*sdbWrite_t)(void*, const unsigned char*, uint32_t, uint32_t*);

struct sdbEntry {
    uint8_t    type;
    int        appliesTo;
    int        sendAction;      // 0 end of sending, 1 skip, 2 header and data
    int        restoreAction;   // 0 end, 1 skip the data, 2 write through the mechanism
    sdbOpen_t  open;
    sdbClose_t close;
    sdbRead_t  read;
    sdbWrite_t write;
};
extern const sdbEntry sdbVector[];
const sdbEntry* SearchVector(uint8_t type);

struct fioStream;

int fioOpen(fileSpec_t* spec, const Attrib* attr, uint16_t mode, fioLock* lock, fioStream** stream);
int fioRead(fioStream* stream, unsigned char* buffer, uint32_t length, uint32_t* got);
int fioWrite(fioStream* stream, const unsigned char* buffer, uint32_t length, uint32_t* used);
int fioClose(fioStream* stream);
// A restore stream opened without a name (the file specification's unnamed
// flag) gets name in its directory when the following fioClose succeeds,
// never replacing; a failed close leaves nothing. Where name is taken by
// then the file gets a name of namer (when not null) instead, left in
// aside (FIO_ASIDE_NAME_LEN bytes), and the close says RC_FILE_EXISTS;
// without namer it is gone. name and aside must stay valid until then.
int fioNameAtClose(fioStream* stream, const char* name, fioAsideNamer* namer, char* aside);
// Whether the stream writes a file opened without a name.
bool fioStreamUnnamed(const fioStream* stream);
// Whether what was written to a restore stream ends where a block ends:
// no block header cut short and no block short of the length its header
// gave (data that stopped early is no complete object).
bool fioWriteComplete(const fioStream* stream);
// Whether the stream in buf (its version byte first) is one file data
// block, alone or with the end block after it: the data's offset and
// length.
bool fioOnePlainBlock(const unsigned char* buf, uint32_t n, uint32_t* offset, uint32_t* length);
int fioGotoStart(fioStream* stream);
// Where the next bytes of a read stream are a plain file's own from its
// descriptor's position: the descriptor, with *take the most of length that
// may be taken from it (the rest of the file's data); else -1. Whoever
// takes n bytes from the descriptor tells fioDirectTaken.
int fioDirectFd(fioStream* stream, uint32_t length, uint32_t* take);
void fioDirectTaken(fioStream* stream, uint32_t n);
// Where the next bytes of a restore stream are a plain file's own data: the
// descriptor, *offset where they go and *most the bytes of them the current
// block still holds; else -1. Whoever writes n of them tells
// fioDirectWritten.
int fioDirectWriteFd(fioStream* stream, uint64_t* offset, uint32_t* most);
void fioDirectWritten(fioStream* stream, uint32_t n);
// Where up to n of a restore stream's next bytes, a plain file's own data
// written behind its receive, may be received into memory that is written
// from: the place, with *room of them fitting there; else null. Whoever
// puts bytes there tells fioBehindTook.
unsigned char* fioBehindRoom(fioStream* stream, uint32_t n, uint32_t* room);
void fioBehindTook(fioStream* stream, uint32_t n);
// The status of the object a read stream holds open, from its descriptor,
// into attr (the fields CopyStatToAttrib fills; attr's type stays): 0, or
// RC_NOT_APPLICABLE when the stream reads through no descriptor of the
// object itself (a device, a special file) or no name leads to the object
// any more (it was removed, or replaced at its name).
int fioStreamAttrib(fioStream* stream, Attrib* attr);
// Device and inode of the file a stream writes or reads through its
// descriptor: 0, or RC_NOT_APPLICABLE without one.
int fioStreamIdentity(fioStream* stream, uint64_t* dev, uint64_t* ino);

// The access-control data stream on a low-level file (nothing to carry on
// this platform) and its platform hooks.
int ACLOpen(fileSpec_t* spec, const Attrib* attr, uint16_t mode, zqUint64_t* size, void** acl, HlFile* file);
int ACLRead(void* acl, unsigned char* buffer, uint32_t length, uint32_t* got);
int ACLWrite(void* acl, const unsigned char* buffer, uint32_t length, uint32_t* written);
int ACLClose(void* acl);
int psACLOpen(void* acl);
int psACLRead(void* acl, unsigned char* buffer, uint32_t length, uint32_t* got);
int psACLWrite(void* acl, const unsigned char* buffer, uint32_t length, uint32_t* written);
int psACLClose(void* acl);
