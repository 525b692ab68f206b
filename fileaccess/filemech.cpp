// The file mechanism of the data streams: an object's own bytes read for
// backup and written on restore, sparse where the file is known to hold
// zeros, runs of data blocks written in one call.
#include "fileaccess/fileprim.h"
#include "fileaccess/fioahead.h"
#include "fileaccess/fioattrlocal.h"
#include "fileaccess/fiobehind.h"
#include "jur/psfio.h"
#include "runtime/errnotrans.h"
#include "runtime/int64.h"
#include "runtime/memheap.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "runtime/testflags.h"
#include "runtime/trace.h"

#include <cerrno>
#include <cstring>

static long mechSeq = 0;

namespace {

bool makeSparse()
{
    clientOptions* o = optGetThreadOptionP();
    return o && o->doSparseFile == 1;
}

FileHandle* valid(void* handle)
{
    FileHandle* h = static_cast<FileHandle*>(handle);
    return h && h->magic == FIO_MECH_MAGIC && h->file ? h : nullptr;
}

// Data usually differs at the first byte; zeros are compared a word at a
// time, each byte with the one after it.
bool allZero(const unsigned char* p, size_t n)
{
    if (n == 0 || p[0] || p[n - 1]) return n == 0;
    return memcmp(p, p + 1, n - 1) == 0;
}

// The buffer at file offset off in pieces that end at block boundaries:
// an all-zero piece where the file already reads zero is skipped, the
// pieces between are written as one run. *lastHole: the last piece was
// skipped. 0, or the errno of the write that failed.
int sparseRuns(const HlFile* f, uint16_t block, uint64_t off, const unsigned char* buf, size_t len, bool* lastHole)
{
    size_t runStart = 0, runLen = 0, i = 0;
    while (i < len) {
        size_t toBoundary = block - (size_t)((off + i) % block);
        size_t piece = toBoundary < len - i ? toBoundary : len - i;
        bool skip = off + i >= f->zeroFrom && allZero(buf + i, piece);
        if (skip) {
            if (runLen && psFioWriteAll(f->fd, buf + runStart, runLen, (int64_t)(off + runStart)) < 0) return errno;
            runLen = 0;
        } else {
            if (runLen == 0) runStart = i;
            runLen += piece;
        }
        *lastHole = skip;
        i += piece;
    }
    if (runLen && psFioWriteAll(f->fd, buf + runStart, runLen, (int64_t)(off + runStart)) < 0) return errno;
    return 0;
}

int writeSparse(FileHandle* h, const unsigned char* buf, uint32_t len)
{
    bool lastHole = (h->flags & FILE_LAST_HOLE) != 0;
    int err = sparseRuns(h->file, h->blockSize, h->transferred, buf, len, &lastHole);
    if (err) return FileWriteError(err);
    h->flags = lastHole ? (h->flags | FILE_LAST_HOLE) : (h->flags & ~FILE_LAST_HOLE);
    return RC_OK;
}

// The worker's writes of a large file's buffers.
int behindWrite(void* ctx, const unsigned char* p, size_t n, uint64_t off)
{
    FileHandle* h = static_cast<FileHandle*>(ctx);
    bool lastHole = false;
    int err = sparseRuns(h->file, h->blockSize, off, p, n, &lastHole);
    if (!err) h->behindHole = lastHole;
    return err;
}

// Waits for the worker's writes and ends it: RC_OK, or the code of the
// write that failed (the worker stays, with the bytes to write again).
int endBehind(FileHandle* h)
{
    int err = h->behind->settle(h->behind);
    if (err) return FileWriteError(err);
    h->flags = h->behindHole ? (h->flags | FILE_LAST_HOLE) : (h->flags & ~FILE_LAST_HOLE);
    delete_fioBehind(h->behind);
    h->behind = nullptr;
    return RC_OK;
}

// A file with at least this much data still to come is written behind
// its receive.
constexpr uint64_t BEHIND_LEAST = 8ull << 20;

// Large sparse-made data goes to the worker, but for its last write: that
// one waits until the rest is written and is written here, so that a
// failure anywhere comes back before the data is all taken. 1 when the
// write was the worker's (rc and *written set).
// The worker of a large sparse-made file, started on its first write; null
// where the data is written in place.
fioBehind* behindFor(FileHandle* h)
{
    if (!h->behind && h->end >= h->transferred + BEHIND_LEAST && h->file->fd >= 0 &&
        (h->file->mode == FIO_REPLACE || h->file->mode == FIO_NEW))
        h->behind = new_fioBehind(behindWrite, h, h->transferred);
    return h->behind;
}

bool putBehind(FileHandle* h, const unsigned char* buf, uint32_t len, uint32_t* written, int* rc)
{
    *rc = RC_OK;
    fioBehind* b = behindFor(h);
    if (!b) return false;
    if (h->transferred + len < h->end) {
        size_t took = 0;
        int err = b->put(b, buf, len, &took);
        h->transferred += took;
        *written = (uint32_t)took;
        if (err) *rc = FileWriteError(err);
        return true;
    }
    *rc = endBehind(h);
    return *rc != RC_OK;
}

}   // namespace

int FileWriteError(int err)
{
    int rc = TransErrno(err, "write");
    return rc == RC_IO_ERROR ? RC_WRITE_ERROR : rc;
}

int IsItSparse(const unsigned char* buffer, size_t offset, size_t length)
{
    return makeSparse() && buffer && allZero(buffer + offset, length);
}

int FileOpen(fileSpec_t* spec, const Attrib* attr, uint16_t mode, zqUint64_t* size, void** handle,
             HlFile* file)
{
    *handle = nullptr;
    const char* path = fmGetFullName(spec);
    if (fioIsReadMode(mode)) {
        zqUint64_t s = attr ? attr->size : zqUint64_t{0, 0};
        if (size) *size = s;
        if (pkTo64(s) == 0) return RC_OK;   // no data: no handle
    }
    TRACE(TR_FILEOPS, "FileOpen: Opening %s for %s...\n", path ? path : "", fioIsReadMode(mode) ? "reading" : "writing");
    FileHandle* h = static_cast<FileHandle*>(ZQ_CALLOC(1, sizeof(FileHandle)));
    if (!h) return RC_NO_MEMORY;
    h->magic = FIO_MECH_MAGIC;
    h->seqNum = mechSeq++;
    h->file = file;
    uint8_t byte;
    if (path && psIsSpecialFile(path, &byte)) {
        h->flags |= FILE_SPECIAL;
        h->specialWork = psSpecialOpen();
    }
    h->blockSize = FIO_SPARSE_BLOCK;
    TRACE(TR_FILEOPS, "FileOpen:    file successfully opened: seqNum = %ld\n", h->seqNum);
    *handle = h;
    return RC_OK;
}

int FileRead(void* handle, unsigned char* buffer, uint32_t length, uint32_t* got)
{
    *got = 0;
    if (trTestVec[TF_RETURNRC].set) return (int)trTestVec[TF_RETURNRC].value;
    FileHandle* h = valid(handle);
    if (!h) return RC_INVALID_HANDLE;
    if (!fioIsReadMode(h->file->mode)) return RC_ACCESS_DENIED;
    if (h->flags & FILE_SPECIAL) return psSpecialRead(h->specialWork, buffer, length, got);
    if (h->file->mode == FIO_MIG_NOREAD) return RC_OK;
    // A plain read takes the head read ahead of it first.
    if (h->file->mode == FIO_READ && fioAheadServe(h->file->fd, buffer, length, got)) {
        h->transferred += *got;
        return RC_OK;
    }
    ssize_t n = psFioRead(h->file->fd, buffer, length);
    if (n < 0) {
        if (errno == ECONNABORTED) {
            TRACE(TR_FILEOPS, "FileRead: Received file accessed ECONNABORTED: %s\n", h->file->path);
            return RC_CONN_ABORTED_READ;
        }
        int rc = TransErrno(errno, "read");
        return rc == RC_IO_ERROR ? RC_READ_ERROR : rc;
    }
    h->transferred += (uint64_t)n;
    *got = (uint32_t)n;
    return RC_OK;
}

bool FileWrittenWhole(const unsigned char* p, uint32_t n)
{
    if (!makeSparse()) return true;
    // Any block size is a multiple of the smallest: a hole of one holds an
    // all-zero piece of that.
    constexpr uint32_t kSmallest = 512;
    for (uint32_t i = 0; i < n; i += kSmallest)
        if (allZero(p + i, n - i < kSmallest ? n - i : kSmallest)) return false;
    return true;
}

int FileWrite(void* handle, const unsigned char* buffer, uint32_t length, uint32_t* written)
{
    *written = 0;
    if (trTestVec[TF_RETURNRC].set) return (int)trTestVec[TF_RETURNRC].value;
    FileHandle* h = valid(handle);
    if (!h) return RC_INVALID_HANDLE;
    if (h->flags & FILE_SPECIAL) return psSpecialWrite(h->specialWork, buffer, length, written);
    uint16_t mode = h->file->mode;
    if (!fioIsWriteMode(mode)) return RC_ACCESS_DENIED;
    clientOptions* o = optGetThreadOptionP();
    if (mode == FIO_MIG_WRITE) {
        if (!o || o->mfsDataSize <= 0) return RC_INVALID_KEYWORD;
        if (h->transferred + length <= (uint64_t)o->mfsDataSize) {
            if (psFioLseek(h->file->fd, (int64_t)length, SEEK_CUR) < 0) return TransErrno(errno, "lseek");
            TRACE(TR_FILEOPS, "FileWrite:   lseek to %lu \n", (unsigned long)(h->transferred + length));
        } else if (psFioWriteAll(h->file->fd, buffer, length, -1) < 0) {
            return FileWriteError(errno);
        }
    } else if (mode == FIO_COUNT_ONLY) {
        // counted only
    } else if (makeSparse()) {
        int rc = RC_OK;
        if (putBehind(h, buffer, length, written, &rc)) return rc;
        rc = writeSparse(h, buffer, length);
        if (rc) return rc;
    } else if (length && psFioWriteAll(h->file->fd, buffer, length, (int64_t)h->transferred) < 0) {
        return FileWriteError(errno);
    }
    h->transferred += length;
    *written = length;
    TRACE(TR_FILEOPS, "FileWrite:   ---> wrote %lu \n", (unsigned long)length);
    return RC_OK;
}

int FileDirectWriteFd(void* handle, uint64_t* offset)
{
    FileHandle* h = valid(handle);
    if (!h || trTestVec[TF_RETURNRC].set || (h->flags & FILE_SPECIAL) || h->file->fd < 0 ||
        (h->file->mode != FIO_REPLACE && h->file->mode != FIO_NEW) || makeSparse() || h->behind)
        return -1;
    *offset = h->transferred;
    return h->file->fd;
}

void FileDataAhead(void* handle, uint64_t n)
{
    FileHandle* h = valid(handle);
    if (h) h->end = h->transferred + n;
}

unsigned char* FileBehindRoom(void* handle, uint32_t n, uint32_t* room)
{
    *room = 0;
    FileHandle* h = valid(handle);
    // As FileWrite would: the worker's, but for the write that ends the data.
    if (!h || trTestVec[TF_RETURNRC].set || (h->flags & FILE_SPECIAL) || !makeSparse() ||
        h->transferred + n >= h->end)
        return nullptr;
    fioBehind* b = behindFor(h);
    size_t got = 0;
    unsigned char* at = b ? b->room(b, n, &got) : nullptr;
    *room = (uint32_t)got;
    return at;
}

void FileBehindTook(void* handle, uint32_t n)
{
    FileHandle* h = static_cast<FileHandle*>(handle);
    h->behind->took(h->behind, n);
    h->transferred += n;
}

void FileDirectWritten(void* handle, uint32_t n)
{
    static_cast<FileHandle*>(handle)->transferred += n;
}

int FileClose(void* handle)
{
    FileHandle* h = valid(handle);
    if (!h) return RC_INVALID_HANDLE;
    HlFile* f = h->file;
    int rc = h->behind ? endBehind(h) : RC_OK;
    if (h->behind) {   // what failed is not written again
        delete_fioBehind(h->behind);
        h->behind = nullptr;
    }
    if (h->flags & FILE_SPECIAL) psSpecialClose(h->specialWork);
    bool restore = f->mode == FIO_REPLACE || f->mode == FIO_NEW;
    if (restore && f->fd >= 0) {
        if (!f->truncates && h->transferred < f->zeroFrom) {
            char got[24], had[24];
            snprintf(got, sizeof got, "%llu", (unsigned long long)h->transferred);
            snprintf(had, sizeof had, "%llu", (unsigned long long)f->zeroFrom);
            TRACE(TR_FILEOPS, "FileClose: Bytes recieved %s does not match file size %s for file %s.\n", got, had, f->path);
            if (psFioFtruncate(f->fd, (int64_t)h->transferred) != 0) rc = TransErrno(errno, "ftruncate");
        }
        // A hole at the end: one zero byte gives the file its full length.
        if (!rc && (h->flags & FILE_LAST_HOLE) && h->transferred > 0) {
            static const unsigned char zero = 0;
            if (psFioWriteAll(f->fd, &zero, 1, (int64_t)h->transferred - 1) < 0) rc = FileWriteError(errno);
        }
    }
    if (restore && !f->noAttr) {
        if (f->fd < 0 && f->dirFd >= 0) fioApplyAttribAt(f->dirFd, fioLastName(f->path), 0, &f->attr, f->keepOwnerMode);
        else fioApplyAttrib(f->fd, f->fd >= 0 ? nullptr : f->path, &f->attr, f->keepOwnerMode);
    }
    h->magic = FIO_DEAD_MAGIC;
    ZQ_FREE(h);
    return rc;
}
