// Object data streams: opening, producing, consuming, rewinding, closing.
#include "fileaccess/fiostream.h"
#include "fileaccess/fioattrlocal.h"
#include "fileaccess/fiostat.h"
#include "fileaccess/fioahead.h"
#include "jur/psdirat.h"
#include "jur/psfile.h"
#include "jur/psfio.h"
#include "jur/psprivilege.h"
#include "messages/msgnames.h"
#include "runtime/int64.h"
#include "runtime/memheap.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "runtime/testflags.h"
#include "runtime/trace.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// Turns a local object into a stream of typed blocks for sending and turns such a stream back into
// an object. fioOpen opens the file and builds the fioStream that the other calls share. On a
// send, fioRead walks the rows of sdbVector and puts one version byte, then a type and length
// header before each block's data. On a restore, fioWrite parses the same layout and picks the row
// by type. All progress is kept in the stream, so a caller's buffers may split it at any byte. The
// direct and behind calls move block data without fioRead or fioWrite and must report their counts
// back; fioClose ends and frees the stream.
const sdbEntry sdbVector[] = {
    {BLOCK_FILE_DATA, SDB_FILES, 2, 2, FileOpen, FileClose, FileRead, FileWrite},
    {BLOCK_EOF, SDB_ALL, 0, 0, nullptr, nullptr, nullptr, nullptr},
    {BLOCK_SKIP, SDB_ALL, 1, 1, nullptr, nullptr, nullptr, nullptr},   // ends every search
};

// The loop has no bound of its own: the BLOCK_SKIP row must stay last. A type not in the table
// gets that row, so the result is never null and fioWrite steps over the block's data.
const sdbEntry* SearchVector(uint8_t type)
{
    for (const sdbEntry* e = sdbVector;; e++)
        if (e->type == type || e->type == BLOCK_SKIP) return e;
}

// ST_MECH_OPEN and ST_FILE_OPEN say what still has to be closed. ST_STREAM_HDR and ST_BLOCK_HDR
// mean that the version byte or the current block's header is already through, in either
// direction. ST_NO_DATA_YET falls when a restored block opens its mechanism.
enum : uint32_t {
    ST_NO_ATTR = 1, ST_MECH_OPEN = 2, ST_FILE_OPEN = 4, ST_STREAM_HDR = 8, ST_BLOCK_HDR = 16,
    ST_NO_DATA_YET = 32, ST_EOF_SEEN = 64,
};

// The attributes are copied in, but spec and lock are only pointed to, so both must outlive the
// stream.
struct fioStream {
    uint32_t     magic;
    uint16_t     mode;
    Attrib       attr;
    // Advanced by fioRead only; a restore finds its row by type and keeps it in block.
    int          row;                 // current mechanism row
    uint32_t     flags;
    HlFile*      file;
    void*        mech;
    uint64_t     remaining;           // of the current block
    int          version;
    int          headerLen;
    unsigned char header[FIO_BLOCK_HDR_LEN];
    // Bytes of a block header gathered so far. It survives between fioWrite calls, because a
    // header may arrive in pieces.
    int          headerHave;
    const sdbEntry* block;            // the row of the block being consumed
    fileSpec_t*  spec;
    fioLock*     lock;
};

namespace {

// Without attributes the kind is unknown and the object counts as a file. Otherwise any kind but
// file and special falls through to the directory test.
bool applies(const sdbEntry& e, const fioStream* s)
{
    if (e.appliesTo == SDB_ALL) return true;
    if (s->flags & ST_NO_ATTR) return e.appliesTo == SDB_FILES;
    int kind = attrKind(s->attr.objType);
    if (e.appliesTo == SDB_FILES) return kind == ATTR_KIND_FILE || kind == ATTR_KIND_SPECIAL;
    return kind == ATTR_KIND_DIR;
}

const Attrib* attrOf(const fioStream* s) { return (s->flags & ST_NO_ATTR) ? nullptr : &s->attr; }

// Harmless to call twice: the flag is dropped before the close, and the mechanism is forgotten
// even when its close fails. block is set on a restore only, so a send falls back to the current
// row.
int closeMech(fioStream* s)
{
    if (!(s->flags & ST_MECH_OPEN)) return RC_OK;
    s->flags &= ~ST_MECH_OPEN;
    const sdbEntry* e = s->block ? s->block : &sdbVector[s->row];
    int rc = (e->close && s->mech) ? e->close(s->mech) : RC_OK;
    s->mech = nullptr;
    return rc;
}

// The flag is set on success only, so that fioClose and fioGotoStart never close a file that did
// not open. The size HlOpen reports is not used; each block brings its own.
int openFile(fioStream* s)
{
    zqUint64_t size;
    int rc = HlOpen(s->spec, attrOf(s), s->mode, s->lock, &size, &s->file);
    if (rc == RC_OK) s->flags |= ST_FILE_OPEN;
    return rc;
}

bool valid(const fioStream* s) { return s && s->magic == FIO_STREAM_MAGIC; }

// The length goes out highest byte first whatever the machine's byte order: 258 gives six zero
// bytes, then 1 and 2.
void putHeader(unsigned char* p, uint8_t type, uint64_t length)
{
    p[0] = type;
    p[1] = (unsigned char)(length >> 56);
    p[2] = (unsigned char)(length >> 48);
    p[3] = (unsigned char)(length >> 40);
    p[4] = (unsigned char)(length >> 32);
    p[5] = (unsigned char)(length >> 24);
    p[6] = (unsigned char)(length >> 16);
    p[7] = (unsigned char)(length >> 8);
    p[8] = (unsigned char)length;
}

// Reads as many length bytes as the stream's version has, headerLen less the type byte, so the
// shorter version 1 header goes through the same loop.
uint64_t headerLength(const fioStream* s)
{
    const unsigned char* h = s->header + 1;
    uint64_t v = 0;
    for (int i = 0; i < s->headerLen - 1; i++) v = (v << 8) | h[i];
    return v;
}

}   // namespace

// Checks what the mode requires, then opens the file. On any failure *stream stays null and
// nothing is left for the caller to close.
int fioOpen(fileSpec_t* spec, const Attrib* attr, uint16_t mode, fioLock* lock, fioStream** stream)
{
    *stream = nullptr;
    Attrib fetched, saved;
    bool restoreSaved = false;
    bool checkAfterOpen = false;
    int kind = attr ? attrKind(attr->objType) : 0;
    bool fileLike = kind == ATTR_KIND_FILE || kind == ATTR_KIND_SPECIAL;
    if (mode == FIO_REPLACE_RO) {
        if (fileLike && fioCheckFileAccess(spec, W_OK) == RC_ACCESS_DENIED) {
            // The attributes must be saved before the reset changes them; without a saved copy the
            // file is left as it is and the open is refused.
            if (fioGetAttrib(spec, &saved, 1) != RC_OK || fioResetAttrib(spec) != RC_OK) return RC_ACCESS_DENIED;
            restoreSaved = true;
        }
        // From here on the stream is an ordinary replace, so later mode tests need not know
        // FIO_REPLACE_RO. The write check of the FIO_REPLACE branch is not run for it.
        mode = FIO_REPLACE;
    } else if (mode == FIO_READ || mode == FIO_READ_LOCKED) {
        if (!attr) {
            int rc = fioGetAttrib(spec, &fetched, 1);
            if (rc) return rc;
            // fetched lives only in this call; the stream takes its own copy below.
            attr = &fetched;
        }
        if (!fioIsFilesizeSupported(attr)) {
            TRLOG(TR_FILEOPS, "fioOpen(): File '%s' is too large to be backed up, size exceeds the maximum "
                  "supported by the filesystem.\n", fmGetFullName(spec));
            return RC_FILE_TOO_LARGE;
        }
        // access(2) judges by the real ids, the open by the effective ones.
        // They agree unless the process runs with more privilege than its
        // caller: then the check must come first; otherwise it only has
        // to name the failure of an open that failed.
        if (psCallerEnvTrusted()) {
            checkAfterOpen = true;
        } else {
            int rc = fioCheckFileAccess(spec, R_OK);
            if (rc) return rc;
        }
    } else if (mode == FIO_REPLACE) {
        if (fileLike) {
            int rc = fioCheckFileAccess(spec, W_OK);
            if (rc == RC_ACCESS_DENIED || rc == RC_ROOT_DECLINED_OR_WAIT) return RC_ACCESS_DENIED;
        }
    } else if (mode == FIO_NEW) {
        fmSetNameSpace(spec, FM_NS_LOCAL);
        // A regular file is created exclusively: the open itself tells
        // that something stands at the name (RC_FILE_EXISTS).
        struct stat st;
        const char* name = fmGetFullName(spec);
        bool openTells = kind == ATTR_KIND_FILE && !lock;
        if (fileLike && !openTells && name &&
            (spec->dirFdSet ? psStatAt(spec->dirFd, fioLastName(name), 0, &st) : fioStatCall(FIO_LSTAT, name, &st)) == 0)
            return RC_FILE_EXISTS;
    } else if (mode == FIO_MIG_READ || mode == FIO_MIG_WRITE) {
        clientOptions* o = optGetThreadOptionP();
        if (!o || o->mfsDevFd <= 0) return RC_INVALID_KEYWORD;
    }

    fioStream* s = static_cast<fioStream*>(ZQ_CALLOC(1, sizeof(fioStream)));
    if (!s) {
        if (restoreSaved) FIOChgAttrib(spec, &saved);
        return RC_NO_MEMORY;
    }
    s->magic = FIO_STREAM_MAGIC;
    s->mode = mode;
    s->spec = spec;
    s->lock = lock;
    s->flags = ST_NO_DATA_YET;
    if (attr) s->attr = *attr;
    else s->flags |= ST_NO_ATTR;
    // Only a starting value: fioRead replaces it with the size its mechanism reports, fioWrite
    // with the length in the block header.
    s->remaining = attr ? pkTo64(attr->size) : 0;
    int rc = openFile(s);
    if (rc && checkAfterOpen) {
        // A refusal found here replaces the open's own code; when access is granted, the open's
        // code stands.
        int denied = fioCheckFileAccess(spec, R_OK);
        if (denied) rc = denied;
    }
    // (An open relative to a directory held open makes no directories.)
    if (rc == RC_FILE_NOT_FOUND && (mode == FIO_REPLACE || mode == FIO_NEW) && !spec->dirFdSet) {
        // The outcome is not looked at, since the second open shows whether the path exists now.
        // There is one retry only.
        fioMkDirPath(spec, nullptr);
        rc = openFile(s);
    }
    if (rc) {
        // The reset was done for an open that failed, so the file gets its former attributes back.
        if (restoreSaved) FIOChgAttrib(spec, &saved);
        s->magic = FIO_DEAD_MAGIC;
        ZQ_FREE(s);
        return rc;
    }
    *stream = s;
    return RC_OK;
}

// Fills buf with the next stretch of the stream. RC_OK with fewer bytes than asked for is normal;
// only RC_NO_MORE_DATA marks the end.
int fioRead(fioStream* s, unsigned char* buf, uint32_t length, uint32_t* got)
{
    *got = 0;
    if (!valid(s)) {
        trNlsTracePoint(__FILE_NAME__, __LINE__, Trace[TR_FILEOPS] ? TR_FILEOPS : TR_GENERAL, MSG_STREAM_HANDLE_NOT_VALID_20524);
        return RC_INVALID_HANDLE;
    }
    if (!fioIsReadMode(s->mode)) return RC_ACCESS_DENIED;
    uint32_t n = 0;
    bool ended = false;
    // Goes on only while a whole header would fit, so a header is never split. The last few bytes
    // of a buffer may stay unused, and a length below FIO_BLOCK_HDR_LEN yields RC_OK with no
    // bytes.
    while (length - n > FIO_BLOCK_HDR_LEN - 1) {
        const sdbEntry& e = sdbVector[s->row];
        if (!(s->flags & ST_MECH_OPEN)) {
            if (e.sendAction == 0) {
                ended = true;
                break;
            }
            if (!applies(e, s) || !e.open) {
                s->row++;
                continue;
            }
            zqUint64_t size{0, 0};
            int rc = e.open(s->spec, attrOf(s), s->mode, &size, &s->mech, s->file);
            if (rc) return rc;
            // An object without data sends no block, and no version byte either, as that is
            // written only once a mechanism is open.
            if (pkTo64(size) == 0 || !s->mech) {
                s->row++;
                continue;
            }
            s->flags |= ST_MECH_OPEN;
            s->flags &= ~ST_BLOCK_HDR;
            s->remaining = pkTo64(size);
            if (!(s->flags & ST_STREAM_HDR)) {
                buf[n++] = FIO_STREAM_VERSION;
                s->flags |= ST_STREAM_HDR;
            }
            continue;
        }
        if (e.sendAction == 2) {
            if (!(s->flags & ST_BLOCK_HDR)) {
                putHeader(buf + n, e.type, s->remaining);
                n += FIO_BLOCK_HDR_LEN;
                s->flags |= ST_BLOCK_HDR;
                // Lets a caller fetch headers alone: a first call with 10 bytes gets the version
                // byte and the 9-byte header, and the data can then go through fioDirectFd.
                if (n == length) break;
            }
            uint32_t room = length - n;
            uint32_t want = s->remaining < room ? (uint32_t)s->remaining : room;
            uint32_t r = 0;
            int rc = e.read(s->mech, buf + n, want, &r);
            if (rc && rc != RC_NO_MORE_DATA) {
                trNlsTracePoint(__FILE_NAME__, __LINE__, Trace[TR_FILEOPS] ? TR_FILEOPS : TR_GENERAL, MSG_READING_OBJECT_FAILED_RETURN, rc);
                *got = n;
                return rc;
            }
            n += r;
            s->remaining -= r;
            // A read of 0 bytes ends the block even with RC_OK; otherwise a file that became
            // shorter would keep this loop running for ever.
            if (r != 0 && s->remaining != 0 && rc != RC_NO_MORE_DATA) continue;
        }
        // The mechanism is done (or its data vanished): close it, next row.
        if (s->remaining)
            TRACE(TR_FILEOPS, "fioRead(): closed mechanism (%d) with %u.%u bytes remaining.\n", s->row,
                  (unsigned)(s->remaining >> 32), (unsigned)s->remaining);
        s->remaining = 0;
        int rc = closeMech(s);
        s->row++;
        if (rc) {
            *got = n;
            return rc;
        }
    }
    *got = n;
    // When the last data and the end fall in one call, the data goes out with RC_OK and the next
    // call reports the end.
    return ended && n == 0 ? RC_NO_MORE_DATA : RC_OK;
}

// Adds to *used and does not set it, so the caller must start it at a known value. Bytes of a
// block write that failed are not counted.
int fioWrite(fioStream* s, const unsigned char* buf, uint32_t length, uint32_t* used)
{
    if (!valid(s)) return RC_INVALID_HANDLE;
    if (!fioIsWriteMode(s->mode)) return RC_ACCESS_DENIED;
    uint32_t pos = 0;
    int rc = RC_OK;
    if (!(s->flags & ST_STREAM_HDR) && pos < length) {
        s->version = buf[pos++];
        if (s->version == 1) s->headerLen = FIO_BLOCK_HDR_V1;
        else if (s->version >= 2 && s->version <= 4) s->headerLen = FIO_BLOCK_HDR_LEN;
        else {
            TRNLSLOG(TR_FILEOPS, MSG_DATA_OBJECT_ARRIVED_STREAM, s->version);
            *used += pos;
            return RC_UNKNOWN_STREAM_VERSION;
        }
        s->flags |= ST_STREAM_HDR;
    }
    while (pos < length && rc == RC_OK) {
        if (s->flags & ST_EOF_SEEN) {
            TRLOG(TR_FILEOPS, "fioWrite(): Unrecoverable error: %d Bytes left in receive buffer with a "
                  "BLOCK_EOF sdb type.\n\n", (int)(length - pos));
            rc = RC_SYSTEM_ERROR;
            break;
        }
        if (!(s->flags & ST_BLOCK_HDR)) {
            while (s->headerHave < s->headerLen && pos < length) s->header[s->headerHave++] = buf[pos++];
            if (s->headerHave < s->headerLen) {
                TRACE(TR_FILEOPS, "fioWrite(): Incomplete Data Block Header, returning.\n");
                break;
            }
            s->headerHave = 0;
            s->flags |= ST_BLOCK_HDR;
            // The previous block's mechanism stays open until the next header is complete, so an
            // error in closing it appears here, or in fioClose for the last block.
            rc = closeMech(s);
            if (rc) break;
            s->block = SearchVector(s->header[0]);
            s->remaining = headerLength(s);
            if (s->block->type == BLOCK_EOF) {
                // ST_BLOCK_HDR stays set and any byte after this header is an error, caught at the
                // top of the loop.
                s->flags |= ST_EOF_SEEN;
                continue;
            }
            if (s->block->restoreAction == 2) {
                zqUint64_t size;
                rc = s->block->open(s->spec, attrOf(s), s->mode, &size, &s->mech, s->file);
                if (rc) break;
                s->flags |= ST_MECH_OPEN;
                s->flags &= ~ST_NO_DATA_YET;
                if (s->block->write == FileWrite && s->mech) FileDataAhead(s->mech, s->remaining);
            }
        }
        uint32_t avail = length - pos;
        uint32_t take = s->remaining < avail ? (uint32_t)s->remaining : avail;
        if (s->block->restoreAction == 2 && take) {
            uint32_t w = 0;
            rc = s->block->write(s->mech, buf + pos, take, &w);
            if (rc) break;
            // The mechanism may take less than offered; the loop offers the rest again.
            take = w;
        }
        pos += take;
        s->remaining -= take;
        // Also reached with take 0, so an empty block ends at once and the next byte starts a new
        // header.
        if (s->remaining == 0) s->flags &= ~ST_BLOCK_HDR;
    }
    *used += pos;
    return rc;
}

// Tells whether the restored stream stopped at a clean place: at the end block, or between two
// blocks. A cut inside a header or inside a block's data counts as incomplete.
bool fioWriteComplete(const fioStream* s)
{
    if (!valid(s)) return false;
    if (s->flags & ST_EOF_SEEN) return true;
    if (!(s->flags & ST_STREAM_HDR) || !s->block) {
        // Not one block arrived (a compressed object cut before its first
        // block decodes): complete only for an object with no data.
        const Attrib* a = attrOf(s);
        if (!a) return s->headerHave == 0;
        zqUint64_t size = fioApproxSize(a);
        return size.hi == 0 && size.lo == 0;
    }
    return s->headerHave == 0 && !((s->flags & ST_BLOCK_HDR) && s->remaining > 0);
}

// Judges only the n bytes given, which must be the whole stream. With 9-byte headers and 100 data
// bytes, n is 110 without an end block and 119 with one; the data starts at offset 10 in both.
bool fioOnePlainBlock(const unsigned char* buf, uint32_t n, uint32_t* offset, uint32_t* length)
{
    if (n < 1) return false;
    const uint32_t hdr = buf[0] == 1 ? FIO_BLOCK_HDR_V1 : buf[0] >= 2 && buf[0] <= 4 ? FIO_BLOCK_HDR_LEN : 0;
    // The size test comes first: it keeps the header bytes inside the buffer and the subtraction
    // below from wrapping.
    if (!hdr || n < 1 + hdr || buf[1] != BLOCK_FILE_DATA) return false;
    auto lengthAt = [&](uint32_t at) {
        uint64_t v = 0;
        for (uint32_t i = 1; i < hdr; i++) v = (v << 8) | buf[at + i];
        return v;
    };
    const uint64_t data = lengthAt(1);
    // The data block ends the stream, or the end block follows it.
    const bool alone = data == n - 1 - hdr;
    // The test for two headers must precede the subtraction, which would wrap for a shorter
    // buffer.
    const bool ended = n >= 1 + 2 * hdr && data == n - 1 - 2 * hdr && buf[n - hdr] == BLOCK_EOF && lengthAt(n - hdr) == 0;
    if (!alone && !ended) return false;
    *offset = 1 + hdr;
    *length = (uint32_t)data;
    return true;
}

// Frees the stream even when it returns an error, so the handle must not be used again. The first
// error is the one returned.
int fioClose(fioStream* s)
{
    if (!valid(s)) {
        trNlsTracePoint(__FILE_NAME__, __LINE__, Trace[TR_FILEOPS] ? TR_FILEOPS : TR_GENERAL, MSG_STREAM_HANDLE_NOT_VALID_20532);
        return RC_INVALID_HANDLE;
    }
    int rc = closeMech(s);
    bool restore = s->mode == FIO_REPLACE || s->mode == FIO_NEW;
    int kind = attrKind(s->attr.objType);
    // The attribute flag is tested as well because a stream without attributes has kind 0.
    if (!rc && restore && (s->flags & ST_NO_DATA_YET) && (s->flags & ST_FILE_OPEN) &&
        ((s->flags & ST_NO_ATTR) || kind == ATTR_KIND_FILE || kind == ATTR_KIND_SPECIAL)) {
        // No data block came: the file mechanism once, so that an empty file
        // gets its attributes.
        zqUint64_t size;
        void* h = nullptr;
        rc = FileOpen(s->spec, attrOf(s), s->mode, &size, &h, s->file);
        if (!rc && h) rc = FileClose(h);
    }
    if (s->flags & ST_FILE_OPEN) {
        if (rc) s->file->linkName = nullptr;   // what failed gets no name
        int crc = HlClose(s->file);
        if (!rc) rc = crc;
    }
    s->magic = FIO_DEAD_MAGIC;
    ZQ_FREE(s);
    return rc;
}

// Only notes the pointers for HlClose, so name and aside must stay valid until fioClose. Without
// aside no namer is set.
int fioNameAtClose(fioStream* s, const char* name, fioAsideNamer* namer, char* aside)
{
    if (!valid(s)) return RC_INVALID_HANDLE;
    if (!(s->flags & ST_FILE_OPEN) || !s->file->unnamed) return RC_NOT_APPLICABLE;
    s->file->linkName = name;
    s->file->asideNamer = aside ? namer : nullptr;
    s->file->asideName = aside;
    return RC_OK;
}

bool fioStreamUnnamed(const fioStream* s)
{
    return valid(s) && (s->flags & ST_FILE_OPEN) && s->file->unnamed;
}

// Reopens the file so that the send can begin again. After an error the stream is still allocated
// and fioClose is still due.
int fioGotoStart(fioStream* s)
{
    if (!valid(s)) {
        trNlsTracePoint(__FILE_NAME__, __LINE__, Trace[TR_FILEOPS] ? TR_FILEOPS : TR_GENERAL, MSG_STREAM_HANDLE_NOT_VALID_20530);
        return RC_INVALID_HANDLE;
    }
    trNlsTracePoint(__FILE_NAME__, __LINE__, TR_FILEOPS, MSG_SENDING_OBJECT_AGAIN_START);
    int rc = closeMech(s);
    if (s->flags & ST_FILE_OPEN) {
        int crc = HlClose(s->file);
        if (!rc) rc = crc;
        s->flags &= ~ST_FILE_OPEN;
        s->file = nullptr;
    }
    if (rc) return rc;
    s->row = 0;
    // Drops everything but ST_NO_ATTR; with ST_STREAM_HDR gone, the version byte is sent again.
    s->flags &= ST_NO_ATTR;
    s->flags |= ST_NO_DATA_YET;
    s->remaining = (s->flags & ST_NO_ATTR) ? 0 : pkTo64(s->attr.size);
    return openFile(s);
}

// Gives out the descriptor only in the middle of a data block whose header fioRead has already
// produced; -1 means go on with fioRead.
int fioDirectFd(fioStream* s, uint32_t length, uint32_t* take)
{
    *take = 0;
    if (!valid(s) || (s->mode != FIO_READ && s->mode != FIO_READ_LOCKED) || trTestVec[TF_RETURNRC].set) return -1;
    if (!(s->flags & ST_MECH_OPEN) || !(s->flags & ST_BLOCK_HDR) || !(s->flags & ST_FILE_OPEN)) return -1;
    const FileHandle* h = static_cast<const FileHandle*>(s->mech);
    const HlFile* f = s->file;
    // A head still buffered comes before what the descriptor would deliver, so fioRead has to
    // serve it first.
    if (sdbVector[s->row].read != FileRead || s->remaining == 0 || !h || h->magic != FIO_MECH_MAGIC ||
        (h->flags & FILE_SPECIAL) || !f || f->fd < 0 || f->special || fioAheadPending(f->fd))
        return -1;
    *take = s->remaining < length ? uint32_t(s->remaining) : length;
    return f->fd;
}

// n must not exceed the *take given, or remaining wraps. At 0 the block stays open, and the next
// fioRead asks for no bytes and goes on to close it.
void fioDirectTaken(fioStream* s, uint32_t n)
{
    s->remaining -= n;
    static_cast<FileHandle*>(s->mech)->transferred += n;
}

int fioDirectWriteFd(fioStream* s, uint64_t* offset, uint32_t* most)
{
    *most = 0;
    if (!valid(s) || (s->mode != FIO_REPLACE && s->mode != FIO_NEW)) return -1;
    if (!(s->flags & ST_MECH_OPEN) || !(s->flags & ST_BLOCK_HDR) || s->remaining == 0 || !s->block ||
        s->block->write != FileWrite)
        return -1;
    int fd = FileDirectWriteFd(s->mech, offset);
    // The count is 32 bits wide: with 5 GiB left, *most is 4294967295 and the rest needs another
    // round.
    if (fd >= 0) *most = s->remaining < UINT32_MAX ? uint32_t(s->remaining) : UINT32_MAX;
    return fd;
}

// Ends the block at 0 as fioWrite does, so that the next byte is taken as a header.
void fioDirectWritten(fioStream* s, uint32_t n)
{
    FileDirectWritten(s->mech, n);
    s->remaining -= n;
    if (s->remaining == 0) s->flags &= ~ST_BLOCK_HDR;
}

unsigned char* fioBehindRoom(fioStream* s, uint32_t n, uint32_t* room)
{
    *room = 0;
    if (!valid(s) || (s->mode != FIO_REPLACE && s->mode != FIO_NEW)) return nullptr;
    if (!(s->flags & ST_MECH_OPEN) || !(s->flags & ST_BLOCK_HDR) || s->remaining == 0 || !s->block ||
        s->block->write != FileWrite)
        return nullptr;
    // Room is never asked for beyond the block, since the bytes after it are the next header.
    if (n > s->remaining) n = (uint32_t)s->remaining;
    return FileBehindRoom(s->mech, n, room);
}

// ST_BLOCK_HDR stays set at 0 here; the next fioWrite takes no data, clears it and then reads the
// header.
void fioBehindTook(fioStream* s, uint32_t n)
{
    FileBehindTook(s->mech, n);
    s->remaining -= n;
}

// Takes the status from the open descriptor, so it describes the file being read even if the name
// now leads elsewhere. The caller sets attr->objType beforehand; it is passed through.
int fioStreamAttrib(fioStream* s, Attrib* attr)
{
    if (!valid(s)) return RC_INVALID_HANDLE;
    const HlFile* f = (s->flags & ST_FILE_OPEN) ? s->file : nullptr;
    if (!f || f->fd < 0 || f->special || (s->mode != FIO_READ && s->mode != FIO_READ_LOCKED))
        return RC_NOT_APPLICABLE;
    struct stat st;
    // A link count of 0 means the file was removed while open.
    if (psFioFstat(f->fd, &st) != 0 || st.st_nlink == 0) return RC_NOT_APPLICABLE;
    CopyStatToAttrib(attr, &st, attr->objType);
    return RC_OK;
}

int fioStreamIdentity(fioStream* s, uint64_t* dev, uint64_t* ino)
{
    if (!valid(s)) return RC_INVALID_HANDLE;
    const HlFile* f = (s->flags & ST_FILE_OPEN) ? s->file : nullptr;
    if (!f || f->fd < 0 || psIdentityOf(f->fd, dev, ino) != 0) return RC_NOT_APPLICABLE;
    return RC_OK;
}
