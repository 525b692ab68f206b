// File primitives below the data streams: the low-level open and close of
// an object with its locking, truncation and special-file rules; the file
// mechanism that reads and writes an object's bytes (restoring sparse
// files); making the directories of a restore destination; deletion; the
// thin wrappers and the answers that are constant on this platform.
#pragma once
#include "filedesc/fioattrib.h"
#include "filedesc/filespec.h"
#include "fileaccess/fiolock.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/types.h>

// Stream and open modes.
enum : uint16_t {
    FIO_READ        = 0x001,   // backup
    FIO_REPLACE     = 0x002,   // restore over an existing object
    FIO_NEW         = 0x004,   // restore as a new object
    FIO_READ_LOCKED = 0x008,   // backup with a shared whole-file lock
    FIO_MIG_READ    = 0x010,   // read the migrated-data device from its start
    FIO_MIG_WRITE   = 0x020,   // recall to the migrated-data device
    FIO_REPLACE_RO  = 0x040,   // replace an object that is not writable
    FIO_MIG_NOREAD  = 0x080,   // migrated-data device, no bytes read
    FIO_COUNT_ONLY  = 0x100,   // count the bytes, store nothing
};
inline bool fioIsReadMode(int m) { return m == FIO_READ || m == FIO_READ_LOCKED || m == FIO_MIG_READ || m == FIO_MIG_NOREAD; }
inline bool fioIsWriteMode(int m) { return m == FIO_REPLACE || m == FIO_NEW || m == FIO_MIG_WRITE || m == FIO_COUNT_ONLY; }

constexpr uint32_t FIO_HL_MAGIC        = 0x11112222;
constexpr uint32_t FIO_MECH_MAGIC      = 0x0F1E2D3C;
constexpr uint32_t FIO_DEAD_MAGIC      = 0xFFFFFFFF;
constexpr uint16_t FIO_SPARSE_BLOCK    = 1024;      // block of sparse writing
constexpr uint64_t FIO_INPLACE_LIMIT   = 1000000;   // smaller old files are rewritten in place
constexpr size_t   FIO_PATH_MAX        = 1023;
constexpr mode_t   FIO_CREATE_MASK     = 0700;      // a new file is its creator's until its owner is set

// Writes a fresh name for an unnamed file whose name was taken (at most
// FIO_ASIDE_NAME_LEN bytes with its end).
constexpr size_t FIO_ASIDE_NAME_LEN = 64;
typedef void fioAsideNamer(char* name);

// Low-level file handle.
struct HlFile {
    uint32_t   magic;
    long       seqNum;
    uint16_t   mode;
    int        openFlags;
    zqUint64_t capturedSize;   // size of the object before the restore
    Attrib     attr;
    int        noAttr;
    int        keepOwnerMode;  // owner and mode stay as they are at close
    int        special;        // psIsSpecialFile claimed the object
    uint8_t    specialByte;
    int        fd;             // -1: none (directory, special file)
    int        dirFd;          // the directory the object was opened in (the specification's), or -1
    int        unnamed;        // made without a name in dirFd
    const char* linkName;      // an unnamed file's name in dirFd, given at close (the caller's text)
    fioAsideNamer* asideNamer; // names to try where linkName is taken by then, or null
    char*      asideName;      // the namer's output, FIO_ASIDE_NAME_LEN bytes: the name used
    fioLock*   lock;
    char*      path;
    // Restore bookkeeping for sparse writing: offsets from zeroFrom on hold
    // zeros (0 when this open created or truncated the file).
    uint64_t   zeroFrom;
    int        truncates;      // the open truncated (or created) the file
};

// File mechanism handle.
struct FileHandle {
    uint32_t magic;
    long     seqNum;
    uint64_t transferred;      // bytes so far, skipped holes included
    uint32_t flags;            // FILE_LAST_HOLE, FILE_SPECIAL
    void*    specialWork;
    uint16_t blockSize;
    HlFile*  file;
    // Restore: where the data ends (0 unknown), and a large file's writes
    // behind the receive with the hole flag of their last block.
    uint64_t end;
    struct fioBehind* behind;
    int      behindHole;
};
enum : uint32_t { FILE_LAST_HOLE = 1, FILE_SPECIAL = 2 };

// The last name of a full path: what follows its last "/".
inline const char* fioLastName(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

int HlOpen(fileSpec_t* spec, const Attrib* attr, uint16_t mode, fioLock* lock, zqUint64_t* size,
           HlFile** file);
int HlClose(HlFile* file);

int FileOpen(fileSpec_t* spec, const Attrib* attr, uint16_t mode, zqUint64_t* size, void** handle,
             HlFile* file);
int FileRead(void* handle, unsigned char* buffer, uint32_t length, uint32_t* got);
int FileWrite(void* handle, const unsigned char* buffer, uint32_t length, uint32_t* written);
int FileClose(void* handle);
// Where a plain restored file's next bytes may be written by another road
// than FileWrite: its descriptor and the offset they go to; else -1.
// Whoever writes n bytes there tells FileDirectWritten; a failed write's
// errno gives FileWriteError's code, as FileWrite would have.
int FileDirectWriteFd(void* handle, uint64_t* offset);
// The restore stream's word that n more bytes of data are to come.
void FileDataAhead(void* handle, uint64_t n);
void FileDirectWritten(void* handle, uint32_t n);
// Where up to n of a restored file's next bytes, not the last of its data,
// may be received straight into the buffers it is written behind from:
// the place, with *room of them fitting there; else null (FileWrite them).
// Whoever puts bytes there tells FileBehindTook.
unsigned char* FileBehindRoom(void* handle, uint32_t n, uint32_t* room);
void FileBehindTook(void* handle, uint32_t n);
int FileWriteError(int err);
int IsItSparse(const unsigned char* buffer, size_t offset, size_t length);
// Whether a new file's data p of n bytes is written whole, as one run: no
// piece of it would be left as a hole.
bool FileWrittenWhole(const unsigned char* p, uint32_t n);

// Directories, deletion, names.
int fioMakeDirectory(const char* path);
int fioBuildPath(const char* path);
int fioMkDirPath(fileSpec_t* spec, char* failedPath);   // failedPath: FIO_PATH_MAX + 1 bytes
int fioMkRestorePath(fileSpec_t* spec, const Attrib* attr);
int fioDelete(fileSpec_t* spec);
int fioIsSymlinkToNowhere(fileSpec_t* spec);
int fioUnxIsSymlinkToNowhere(const char* path);
int IsSocketFile(const struct stat* st);
int IsVirtual(const char* path);
int fioFileSpaceExpand(const char* name, char* out);
int fioStartKey(char* buffer);   // 65 bytes

// Special-file hooks (no object is special on this platform).
int   psIsSpecialFile(const char* path, uint8_t* specialByte);
void* psSpecialOpen();
int   psSpecialRead(void* work, unsigned char* buffer, uint32_t length, uint32_t* got);
int   psSpecialWrite(void* work, const unsigned char* buffer, uint32_t length, uint32_t* written);
void  psSpecialClose(void* work);

// Answers that are constant on this platform.
int  fioGetNameSpace();
const char* fioGetAltName();
int  fioPathCase();
int  fioGetName();
int  fioUnixNumToName();
int  getDfsMountPoint(const char* path, char** out);
int  getAfsMountPoint(const char* path, char** out);
int  fioDfsIsPathMountPoint(const char* path);
void setMntPntFlag();
void fioMutexInit();
void fioMutexDestroy();
int  zqvFileOpen();
int  zqvFileRead();
int  zqvFileWrite();
int  zqvFileClose();

// Thin wrappers.
int    fioOpenDir(const char* dir, void** handle);
int    fioCloseDir(void* handle);
int    fioReadDir(void* handle, char* name, size_t size);
int    fioOpenG(const char* path, int flags, int* fd);
int    fioCloseG(int fd);
long   fioReadG(int fd, void* buffer, size_t n);
long   fioWriteG(int fd, const void* buffer, size_t n);
long   fioLseekG(int fd, long offset, int whence);
int    fioFopen(const char* path, const char* mode, FILE** stream);
int    fioFclose(FILE* stream);
size_t fioFread(FILE* stream, void* buffer, size_t size);
size_t fioFwrite(FILE* stream, const void* buffer, size_t size);
int    fioFseek(FILE* stream, long offset, int whence);
int    fioFputs(const char* text, FILE* stream);
char*  fioFgets(char* buffer, int size, FILE* stream);
int    fioFflush(FILE* stream);
