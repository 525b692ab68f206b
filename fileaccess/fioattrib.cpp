// Filling an attribute record from the status of an object: kind,
// subtype (mount-point roots through the specification's mount list),
// marks and the 32-bit fields.
#include "fileaccess/fioattrlocal.h"
#include "fileaccess/corrtab.h"
#include "fileaccess/fiostat.h"
#include "fileaccess/statcli.h"
#include "jur/psfio.h"
#include "runtime/errnotrans.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "runtime/int64.h"
#include "runtime/textutil_num.h"

#include <cerrno>
#include <cstring>
#include <sys/sysmacros.h>

// Turns the status of an object into an attribute record. The three fioGetAttrib entry points
// differ in where the name and the status come from, and all end in attribOf. It clears the
// record, checks access to the name, takes the status or adopts the known one, chooses kind and
// subtype, and has CopyStatToAttrib fill the fields. Once the record is cleared, a failure leaves
// ATTR_TYPE_FAILED in it beside the return code.
void CopyStatToAttrib(Attrib* a, const struct stat* st, uint16_t objType)
{
    a->objType = objType;
    uint64_t size = attrKind(objType) == ATTR_KIND_SPECIAL ? 0 : (uint64_t)st->st_size;
    a->size = zqUint64_t{(uint32_t)(size >> 32), (uint32_t)size};
    a->mode = (uint32_t)st->st_mode;
    attrSetTimes(a, (int64_t)st->st_mtime, (int64_t)st->st_atime, (int64_t)st->st_ctime);
    // Only the low 32 bits of the inode fit here; localIno below keeps the full number.
    a->inode = (uint32_t)st->st_ino;
    a->uid = (int32_t)st->st_uid;
    a->gid = (int32_t)st->st_gid;
    a->rdevMajor = (int32_t)major(st->st_rdev);
    a->rdevMinor = (int32_t)minor(st->st_rdev);
    a->localDev = (uint64_t)st->st_dev;
    a->localIno = (uint64_t)st->st_ino;
    uint64_t kb = ((uint64_t)a->kbSize.hi << 32) | a->kbSize.lo;
    // With kbSize 8, which covers 8192 bytes, a size of 8193 is marked sparse and 8192 is not.
    // Sizes 0 and 1 are never marked.
    bool sparse = size > 1 && size > kb * 1024;
    a->flags = (uint8_t)(sparse ? (a->flags | ATTR_FLAG_SPARSE) : (a->flags & ~ATTR_FLAG_SPARSE));
    // attrSet turns this flag into nowAtime when attributes are applied, so a record filled from a
    // local status must not carry it.
    a->flags &= (uint8_t)~ATTR_FLAG_OLD;
}

// Directory subtype from the mount list: a root of a listed file system
// is 3 (4 for a network one); a device no entry has is 4.
static int dirSubtype(const MountEntry* list, const struct stat* st)
{
    if (!list) return ATTR_SUB_PLAIN;
    bool deviceKnown = false;
    for (const MountEntry* m = list; m; m = m->next) {
        if (((uint64_t)m->rootDev.hi << 32 | m->rootDev.lo) != (uint64_t)st->st_dev) continue;
        // A device may be listed more than once with different roots, so an inode that differs
        // moves on to the next entry.
        deviceKnown = true;
        // The inode is compared as the wire carries it, in 32 bits.
        if (m->rootInode.lo == (uint32_t)st->st_ino)
            return m->driveType == FS_DRIVE_NETWORK ? ATTR_SUB_NET_ROOT : ATTR_SUB_LOCAL_ROOT;
    }
    // With one local entry of device 2049 and root inode 2, inode 2 there is a local root, inode
    // 500 there is plain, and a directory on device 50 is a network root.
    return deviceKnown ? ATTR_SUB_PLAIN : ATTR_SUB_NET_ROOT;
}

// Adds nothing, so the zero ACL fields set by attribOf just before the call stand.
int psGetACLAttrib(fileSpec_t*, Attrib*) { return RC_OK; }
int fioGetACL_Attrib(fileSpec_t* spec, Attrib* attr) { return psGetACLAttrib(spec, attr); }

namespace {

// The record of the object name (its full name) of the specification;
// entry, when given, is its name in the open directory dirFd; known, when
// given, is the status already taken.
int attribOf(fileSpec_t* spec, Attrib* attr, int follow, const char* name, int dirFd, const char* entry,
             const zqvStatResult* known = nullptr)
{
    if (!attr) return RC_INVALID_KEYWORD;
    // Cleared before the first check that can fail, so no early return leaves values of an earlier
    // object behind.
    memset(attr, 0, sizeof *attr);
    attr->attrVersion = ATTR_VERSION;
    if (!name) {
        attr->objType = ATTR_TYPE_FAILED;
        return RC_NO_MEMORY;
    }
    // The name is checked before any stat is made, and a refusal also wins over a status already
    // known.
    if (psGetFileAccess(name) != RC_OK) {
        attr->objType = ATTR_TYPE_FAILED;
        return RC_ACCESS_DENIED;
    }
    struct stat st;
    memset(&st, 0, sizeof st);
    const int op = follow ? FIO_STAT : FIO_LSTAT;
    int got;
    if (known) {
        st = known->st;
        got = known->rc;
        // Restoring errno lets the failure branch below treat a known status just like a call made
        // here.
        errno = known->err;
    } else {
        got = entry ? fioStatAt(op, dirFd, entry, name, &st) : fioStatCall(op, name, &st);
    }
    if (got != 0) {
        // Saved first, since the tracing below may change errno.
        int err = errno;
        attr->objType = ATTR_TYPE_FAILED;
        // A missing object is not traced, but its code is still returned.
        if (err != ENOENT && (Trace[TR_GENERAL] || Trace[TR_FILEOPS]))
            trTracePoint(__FILE_NAME__, __LINE__, Trace[TR_FILEOPS] ? TR_FILEOPS : TR_GENERAL,
                         "fioGetAttrib: stat error for %s, errno = %d\n", name, err);
        return TransErrno(err, follow ? "stat" : "lstat");
    }
    int kind, sub = ATTR_SUB_PLAIN;
    // A link is recorded as a file with its own subtype, and only when not following; otherwise
    // the mode describes the target.
    if (!follow && S_ISLNK(st.st_mode)) {
        kind = ATTR_KIND_FILE;
        sub = ATTR_SUB_SYMLINK;
    } else if (S_ISDIR(st.st_mode)) {
        kind = ATTR_KIND_DIR;
        sub = dirSubtype(spec->mountEntry, &st);
    } else if (S_ISREG(st.st_mode)) {
        kind = ATTR_KIND_FILE;
    } else if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        kind = ATTR_KIND_SPECIAL;
    } else {
        // Sockets, for example, end up here.
        kind = ATTR_KIND_OTHER;
    }
    uint16_t type = attrMakeType(kind, sub);
    type |= kind == ATTR_KIND_OTHER ? ATTR_MARKS_OTHER : ATTR_MARKS_STD;
    // Directories are left out because their link count commonly exceeds 1 without any hard link;
    // symbolic links are left out by their subtype. A regular file with two names is marked.
    if (sub == ATTR_SUB_PLAIN && (kind == ATTR_KIND_FILE || kind == ATTR_KIND_SPECIAL) && st.st_nlink > 1)
        type |= ATTR_MARK_LINKED;
    CopyStatToAttrib(attr, &st, type);
    attr->localStat = follow ? ATTR_LOCAL_STAT : ATTR_LOCAL_LSTAT;
    attr->platform = ATTR_PLATFORM;
    attr->fsType = (uint8_t)ctDriveTypeOf(spec);
    attr->depKind = ATTR_DEP_KIND;
    attr->aclSize = 0;
    attr->aclReserved = 0;
    attr->aclChecksum = 0;
    fioGetACL_Attrib(spec, attr);
    if (Trace[TR_FILEOPS]) {
        char num[I64_DEC_LEN];
        TRACE(TR_FILEOPS, "fioGetAttrib: type: %o size: %s for %s\n", (unsigned)attr->objType,
              ul2a(num, (unsigned long)pkTo64(attr->size)), name);
    }
    return RC_OK;
}

} // namespace

int fioGetAttrib(fileSpec_t* spec, Attrib* attr, int follow)
{
    // With a null attr the name is not looked up, and attribOf returns RC_INVALID_KEYWORD; a null
    // name with a valid attr gives RC_NO_MEMORY.
    return attribOf(spec, attr, follow, attr ? fmGetFullName(spec) : nullptr, -1, nullptr);
}

int fioGetAttribAt(fileSpec_t* spec, int dirFd, const char* entry, const char* fullName, Attrib* attr, int follow)
{
    return attribOf(spec, attr, follow, fullName, dirFd, entry);
}

int fioGetAttribKnown(fileSpec_t* spec, const char* fullName, const zqvStatResult* known, Attrib* attr, int follow)
{
    return attribOf(spec, attr, follow, fullName, -1, nullptr, known);
}
