// The icon library file: record walk with bounds checks, read, list, append
// (the replaced record is marked deleted only once the new one is whole),
// delete, and compaction into a temporary file renamed over the library.
#include "gui/motif/iconlib.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// A relative name, so the library is looked for in the current directory of the process.
const char* const ICON_LIBRARY_FILE = "icons.ncc";

// The built-in copy: the library's bytes and one zero byte, linked in only
// by programs that carry it (the icon tool, which makes it, does not).
extern "C" {
// Weak symbols have a null address in a program that does not define them, so Open has to test the
// addresses before it reads the values.
extern const unsigned char icon_memory_datei[] __attribute__((weak));
extern const unsigned long icon_memory_size __attribute__((weak));
}

namespace {

// Exactly eight bytes without a terminating zero, hence compared with memcmp and a length.
constexpr char MAGIC[8] = {'N', 'C', 'C', '-', '1', '7', '0', '1'};
constexpr long MAGIC_LEN = 8;
constexpr long COPY_PIECE = 500;

const char* libName(const char* fileName) { return fileName ? fileName : ICON_LIBRARY_FILE; }

// The umask can only be read by setting it, so it is 0 for a moment in the whole process and then
// put back. A mask of 022 gives mode 0644, as for a file created in the ordinary way.
mode_t fileModeFromUmask()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A new file beside target, to be renamed over it when complete.
int createBeside(const char* target, std::string* tempName)
{
    *tempName = std::string(target) + ".XXXXXX";
    // The file lies in the target's directory because rename works only within one file system.
    // mkstemp replaces the X characters in the string itself, so tempName then holds the real
    // name.
    int fd = mkstemp(tempName->data());
    if (fd < 0) return -1;
    // mkstemp makes a file only its owner can read; the library should have the usual rights once
    // it is renamed.
    if (fchmod(fd, fileModeFromUmask()) != 0) {
        close(fd);
        unlink(tempName->c_str());
        return -1;
    }
    return fd;
}

}  // namespace

// Writing and creating always work on the file, never on the built-in copy. A replacedLive of -1
// means that no older record has to be marked deleted.
IconLibrary::IconLibrary(LibMode m)
    : memoryFlag(0), fileOnly(m == LIB_WRITE || m == LIB_CREATE), mode(m), memoryBase(nullptr),
      memorySize(0), fd(-1), position(-1), bytesLeft(0), recordStart(0), recordBytes(0),
      replacedLive(-1), librarySize(0), tempName(nullptr), targetName(nullptr)
{
}

IconLibrary::~IconLibrary()
{
    // A tempName that is still set means Close has not renamed the file, so deleting the handle is
    // the way to cancel a Create.
    if (tempName) {   // never committed: the new file goes, the library stays
        if (fd >= 0) close(fd);
        fd = -1;
        unlink(tempName);
        free(tempName);
    }
    if (fd >= 0) Close();
    free(targetName);
}

int IconLibrary::Open(int flags, const char* fileName)
{
    bool builtIn = &icon_memory_size != nullptr && icon_memory_datei != nullptr
                && icon_memory_size > 1 && icon_memory_datei[0] != 0;
    // For reading, the built-in copy goes before any file, unless the caller asked for the file.
    if (flags == O_RDONLY && !fileOnly && builtIn) {
        memoryFlag = 1;
        memoryBase = icon_memory_datei;
        memorySize = icon_memory_size;
        // The zero byte appended to the built-in copy does not belong to the library.
        librarySize = (long)icon_memory_size - 1;
        position = 0;
        return 1;
    }
    fd = open(libName(fileName), flags | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Close();
        return 0;
    }
    librarySize = (long)st.st_size;
    position = 0;
    return 1;
}

// Only the new file beside the library is opened here. The library itself stays untouched until
// Close renames the new one over it.
int IconLibrary::Create(const char* fileName)
{
    std::string temp;
    fd = createBeside(libName(fileName), &temp);
    if (fd < 0) return 0;
    tempName = strdup(temp.c_str());
    targetName = strdup(libName(fileName));
    if (!tempName || !targetName) {
        Close();
        return 0;
    }
    position = 0;
    librarySize = 0;
    return 1;
}

// For a created library this is the commit; otherwise it just closes the file. It returns 0 when
// nothing is open or a step fails.
int IconLibrary::Close()
{
    if (memoryFlag) {
        memoryFlag = 0;
        return 1;
    }
    if (fd < 0) return 0;
    int ok = 1;
    // The data must be on disk before the rename, or a crash could leave the library's name on an
    // incomplete file.
    if (tempName && (fsync(fd) != 0)) ok = 0;
    if (close(fd) != 0) ok = 0;
    fd = -1;
    if (tempName) {
        // rename replaces the old library in one step, so other programs see either the old file
        // or the whole new one. After an earlier error it is skipped and the new file removed.
        if (ok && rename(tempName, targetName) != 0) ok = 0;
        if (!ok) unlink(tempName);
        free(tempName);
        tempName = nullptr;
    }
    return ok;
}

// All or nothing for the position: it moves on only when the full length was read. The buffer may
// be partly filled after a failure.
int IconLibrary::ReadBytes(void* buffer, long length)
{
    if (length < 0 || position < 0) return 0;
    if (memoryFlag) {
        if (position + length > (long)memorySize) return 0;
        memcpy(buffer, memoryBase + position, (size_t)length);
        position += length;
        return 1;
    }
    if (fd < 0) return 0;
    char* out = static_cast<char*>(buffer);
    long done = 0;
    while (done < length) {
        // pread may deliver less than asked, so the loop continues behind what it has. An
        // interrupted call is repeated; 0 is the end of the file and counts as a failure.
        ssize_t n = pread(fd, out + done, (size_t)(length - done), position + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        done += n;
    }
    position += length;
    return 1;
}

int IconLibrary::ReadInt(int32_t* value)
{
    *value = 0;
    uint8_t b[4];
    if (!ReadBytes(b, 4)) return 0;
    *value = (int32_t)((uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24);
    return 1;
}

// Counterpart of ReadBytes: repeats partial writes and moves the position only after the last
// byte. Writing past the end makes the file grow, but librarySize keeps the value from opening.
int IconLibrary::WriteBytes(const void* buffer, long length)
{
    if (fd < 0 || memoryFlag || length < 0 || position < 0) return 0;
    const char* in = static_cast<const char*>(buffer);
    long done = 0;
    while (done < length) {
        ssize_t n = pwrite(fd, in + done, (size_t)(length - done), position + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        done += n;
    }
    position += length;
    return 1;
}

int IconLibrary::WriteInt(int32_t value)
{
    uint32_t v = (uint32_t)value;
    uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
    return WriteBytes(b, 4);
}

// Only the position changes, since reads and writes pass their own offset to the system. A target
// beyond the end is therefore accepted and shows up as a failure of the next read.
int IconLibrary::Seek(long offset, int whence)
{
    long target;
    if (memoryFlag) target = whence == 0 ? offset : position + offset;
    else if (fd < 0) return 0;
    else if (whence == 0) target = offset;
    else if (whence == 1) target = position + offset;
    else target = librarySize + offset;
    if (target < 0) return 0;
    position = target;
    return 1;
}

// Has to be the first read after Open; it leaves the position on the first record, where the walks
// begin.
int IconLibrary::CheckValid()
{
    char magic[MAGIC_LEN];
    return ReadBytes(magic, MAGIC_LEN) && memcmp(magic, MAGIC, MAGIC_LEN) == 0;
}

// Returns 1 for a record, 0 for the terminator and -1 for damage. A record is length, live, name
// length, name with its zero, type and data; length counts what follows it and live is 4 less.
// Name "ok" with 40 data bytes has length 4 + 4 + 3 + 4 + 40 = 55 and live 51.
int IconLibrary::readRecord(Record* r)
{
    r->start = position;
    r->live = r->nameLength = 0;
    r->name[0] = '\0';
    if (!ReadInt(&r->length)) return -1;
    if (r->length == 0) return 0;
    // The position is already behind the length field, so the difference is what the file can
    // still hold. At least 4 bytes are needed for live.
    if (r->length < 4 || r->length > librarySize - position) return -1;
    if (!ReadInt(&r->live)) return -1;
    // A deleted record returns early with an empty name and the position inside it. Callers must
    // step on by start and length, not from the current position.
    if (r->live <= 0) {   // deleted
        r->live = 0;
        return 1;
    }
    if (r->live != r->length - 4 || !ReadInt(&r->nameLength)) return -1;
    if (r->nameLength < 1 || r->nameLength > ICON_NAME_MAX || r->length < 12 + r->nameLength) return -1;
    // The name must end in a zero within its stored length, because callers pass it to strcmp.
    if (!ReadBytes(r->name, r->nameLength) || r->name[r->nameLength - 1] != '\0') return -1;
    return 1;
}

IconLibrary* IconLibrary::openChecked(LibMode mode, int flags, int fileOnly)
{
    IconLibrary* lib = new ("IconLibrary", "IconLibrary", "handle") IconLibrary(mode);
    if (!lib) return nullptr;
    // Must be set before Open, which decides by it between file and built-in copy.
    if (fileOnly) lib->fileOnly = 1;
    if (!lib->Open(flags, nullptr) || !lib->CheckValid()) {
        delete lib;
        return nullptr;
    }
    return lib;
}

// Walks from the first record: the live record of that name (position after
// its name), or -1; with name null, walks to the terminator and returns 0
// with found at it. found->start of the last record read either way.
long IconLibrary::findLive(IconLibrary* lib, const char* name, Record* found)
{
    // The walk ends even in a damaged file: a record has a length of at least 4, so each step goes
    // at least 8 bytes forward.
    for (;;) {
        int rc = lib->readRecord(found);
        if (rc < 0) return -1;
        if (rc == 0) return name ? -1 : 0;
        // The first live record of the name wins, and the position is then on its type field.
        if (name && found->live > 0 && strcmp(found->name, name) == 0) return 1;
        if (!lib->skipTo(found->start + 4 + found->length)) return -1;
    }
}

IconLibrary* IconLibrary::IconLibReadOpen(const char* name, int* type, int* size, int fileOnly)
{
    if (type) *type = 0;
    if (size) *size = 0;
    if (!name) return nullptr;
    IconLibrary* lib = openChecked(LIB_READ, O_RDONLY, fileOnly);
    if (!lib) return nullptr;
    Record r;
    int32_t t = 0;
    if (findLive(lib, name, &r) != 1 || !lib->ReadInt(&t)) {
        delete lib;
        return nullptr;
    }
    // The 12 are the fields live, name length and type, 4 bytes each. In the example of length 55
    // with a name of 3 bytes, 40 data bytes remain.
    lib->bytesLeft = r.length - 12 - r.nameLength;
    if (type) *type = t;
    if (size) *size = (int)lib->bytesLeft;
    return lib;
}

int IconLibrary::IconLibReadRead(IconLibrary* h, void* buffer, int length)
{
    if (!h || h->mode != LIB_READ || length <= 0) return 0;
    // The request is cut to the rest of this icon, so a reader cannot run into the next record. At
    // the end of the data the result is 0.
    long n = length < h->bytesLeft ? length : h->bytesLeft;
    if (n == 0 || !h->ReadBytes(buffer, n)) return 0;
    h->bytesLeft -= n;
    return (int)n;
}

void IconLibrary::IconLibReadClose(IconLibrary* h) { delete h; }
void IconLibrary::IconLibSearchClose(IconLibrary* h) { delete h; }

IconLibrary* IconLibrary::IconLibWriteOpen(const char* name, int type)
{
    // The same limit as in readRecord, counting the zero; a longer name would make the library
    // unreadable from that record on.
    if (!name || !*name || strlen(name) + 1 > (size_t)ICON_NAME_MAX) return nullptr;
    IconLibrary* lib = openChecked(LIB_WRITE, O_RDWR, 1);
    if (!lib) return nullptr;
    Record r;
    for (;;) {
        int rc = lib->readRecord(&r);
        if (rc < 0) {
            delete lib;
            return nullptr;
        }
        if (rc == 0) break;
        // Only the place of the old record's live field is noted. The old icon stays valid while
        // the new one is being written.
        if (r.live > 0 && strcmp(r.name, name) == 0) lib->replacedLive = r.start + 4;
        if (!lib->skipTo(r.start + 4 + r.length)) {
            delete lib;
            return nullptr;
        }
    }
    // The new record takes the terminator's place; that length stays 0,
    // ending the library, until the record is complete.
    lib->recordStart = r.start;
    int32_t nameLength = (int32_t)strlen(name) + 1;
    if (!lib->skipTo(lib->recordStart + 4) || !lib->WriteInt(0) || !lib->WriteInt(nameLength)
        || !lib->WriteBytes(name, nameLength) || !lib->WriteInt(type)) {
        delete lib;
        return nullptr;
    }
    // Counts live, name length, name and type. IconLibWriteWrite adds the data, and the sum
    // becomes the record's length on closing.
    lib->recordBytes = 4 + 4 + nameLength + 4;
    return lib;
}

int IconLibrary::IconLibWriteWrite(IconLibrary* h, const void* buffer, int length)
{
    if (!h || h->mode != LIB_WRITE || length < 0) return 0;
    if (!h->WriteBytes(buffer, length)) return 0;
    h->recordBytes += length;
    return length;
}

int IconLibrary::IconLibWriteClose(IconLibrary* h)
{
    if (!h) return 0;
    int ok = 0;
    if (h->mode == LIB_WRITE && h->recordBytes <= INT32_MAX) {
        // The order matters: first a new terminator behind the data, then the length that replaces
        // the old terminator and makes the record reachable, then live. The old record is marked
        // deleted last, so a failure before that leaves the old icon in place.
        ok = h->WriteInt(0) && h->skipTo(h->recordStart) && h->WriteInt((int32_t)h->recordBytes)
          && h->WriteInt((int32_t)(h->recordBytes - 4));
        if (ok && h->replacedLive >= 0) ok = h->skipTo(h->replacedLive) && h->WriteInt(0);
    }
    delete h;
    return ok;
}

IconLibrary* IconLibrary::IconLibSearchOpen(int fileOnly) { return openChecked(LIB_SEARCH, O_RDONLY, fileOnly); }

int IconLibrary::IconLibSearchNext(IconLibrary* h, char* nameBuffer, size_t nameSize, int* type, int* size)
{
    if (nameBuffer && nameSize) nameBuffer[0] = '\0';
    if (type) *type = 0;
    if (size) *size = 0;
    if (!h || h->mode != LIB_SEARCH) return 0;
    Record r;
    for (;;) {
        // The end of the library and a damaged record both end the search with 0.
        if (h->readRecord(&r) != 1) return 0;
        if (r.live > 0) break;
        if (!h->skipTo(r.start + 4 + r.length)) return 0;
    }
    int32_t t = 0;
    if (!h->ReadInt(&t)) return 0;
    // A name that does not fit is cut and still ends in a zero.
    if (nameBuffer && nameSize) snprintf(nameBuffer, nameSize, "%s", r.name);
    if (type) *type = t;
    if (size) *size = r.length - 12 - r.nameLength;
    // The position moves to the next record for the following call, whether or not the caller
    // wanted the data.
    return h->skipTo(r.start + 4 + r.length);
}

// Writes an empty library of 12 bytes, the magic and a terminator, and puts it in place of any
// existing one. On an early return the destructor removes the unfinished file.
int IconLibrary::IconLibCreate()
{
    IconLibrary lib(LIB_CREATE);
    if (!lib.Create(nullptr)) return 0;
    if (!lib.WriteBytes(MAGIC, MAGIC_LEN) || !lib.WriteInt(0)) return 0;
    return lib.Close();
}

int IconLibrary::IconLibDelete(const char* name)
{
    if (!name || !*name) return 0;
    IconLibrary* lib = openChecked(LIB_DELETE, O_RDWR, 1);
    if (!lib) return 0;
    Record r;
    // Only live becomes 0. The length stays, because the walk needs it to step over the record;
    // IconLibReorg gets the space back.
    int ok = findLive(lib, name, &r) == 1 && lib->skipTo(r.start + 4) && lib->WriteInt(0);
    delete lib;
    return ok;
}

int IconLibrary::IconLibReorg()
{
    IconLibrary* src = openChecked(LIB_READ, O_RDONLY, 1);
    if (!src) return 0;
    IconLibrary* dst = new ("IconLibrary", "IconLibrary", "reorg") IconLibrary(LIB_CREATE);
    int ok = dst && dst->Create(nullptr) && dst->WriteBytes(MAGIC, MAGIC_LEN);
    Record r;
    char piece[COPY_PIECE];
    while (ok) {
        int rc = src->readRecord(&r);
        if (rc <= 0) {
            // Only a proper terminator counts as success. A damaged library is thus kept as it is
            // rather than replaced by the part that could be read.
            ok = rc == 0;
            break;
        }
        if (r.live > 0) {
            // readRecord has read on past the name, so the source goes back to the byte after
            // live. From there length - 4 bytes are copied unchanged: for a length of 1200, pieces
            // of 500, 500 and 196.
            ok = dst->WriteInt(r.length) && dst->WriteInt(r.live) && src->skipTo(r.start + 8);
            for (long left = r.length - 4; ok && left > 0; left -= COPY_PIECE) {
                long n = left < COPY_PIECE ? left : COPY_PIECE;
                ok = src->ReadBytes(piece, n) && dst->WriteBytes(piece, n);
            }
        }
        // Deleted records are stepped over here without being copied, which is the whole
        // compaction.
        ok = ok && src->skipTo(r.start + 4 + r.length);
    }
    ok = ok && dst->WriteInt(0);
    delete src;
    if (ok) ok = dst->Close();   // renames it over the library
    delete dst;                  // removes it when not renamed
    return ok;
}

int IconLibrary::IconLibCreateCFile(const char* fileName)
{
    // Compacting first keeps deleted icons out of the generated array. The library is opened
    // afterwards, since the reorganisation puts a new file in its place.
    if (!fileName || !IconLibReorg()) return 0;
    IconLibrary* lib = openChecked(LIB_READ, O_RDONLY, 1);
    if (!lib) return 0;
    FILE* out = fopen(fileName, "w");
    if (!out) {
        delete lib;
        return 0;
    }
    fputs("/* automatic generated icon-datafile */ \n", out);
    fputs("/* MUST NOT BE CHANGED */ \n\n", out);
    fputs("char icon_memory_datei[] =\n", out);
    fputs(" {\n  ", out);
    // The check in openChecked has moved past the magic, but the array needs the file from its
    // first byte.
    int ok = lib->skipTo(0);
    unsigned char buf[4096];
    long count = 0;
    for (long left = lib->librarySize; ok && left > 0;) {
        long n = left < (long)sizeof buf ? left : (long)sizeof buf;
        ok = lib->ReadBytes(buf, n);
        for (long i = 0; ok && i < n; ++i) {
            fprintf(out, "0x%02x, ", buf[i]);
            if (++count % 12 == 0) fputs("\n  ", out);
        }
        left -= n;
    }
    // The extra zero byte that Open subtracts from the size of the built-in copy.
    fputs("0 ", out);
    fputs(" };\n", out);
    delete lib;
    // Buffered output may fail only when it is flushed, so the result of fclose decides as well.
    if (fclose(out) != 0) ok = 0;
    return ok;
}
