// File-system types of this system, their classes and names, and the
// capacity and occupancy of a file space.
#include "filedesc/filespec.h"
#include "fileaccess/fiostat.h"
#include "fileaccess/fsfacts.h"
#include "fileaccess/fsmount.h"
#include "fileaccess/fsprivate.h"
#include "jur/psfio.h"
#include "jur/psmount.h"
#include "runtime/errnotrans.h"
#include "runtime/int64.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/statvfs.h>

namespace {

// Turns a path or mount entry into an fsInfo_t: what kind of file system it is, from a fixed table
// of type names, and how large and how full it is, from statvfs. GetFSInfo finds the mount entry
// for a path and passes it to fsInfoOfEntry, which takes the numbers and leaves kind, name and
// root identity to fsKindOfEntry. Callers that already hold an entry and the status of its root
// can call fsKindOfEntry alone and spare the statvfs call. Mount table and status come through the
// held facts, so they may be copies taken earlier in the run.
struct FsType {
    const char* type;
    int         cls;
    const char* name;
};

// Today's Linux types beside the names the old tables used.
constexpr FsType kTypes[] = {
    {"ext2", FS_CLASS_LOCAL, "EXT2"},     {"ext3", FS_CLASS_LOCAL, "EXT3"},
    {"ext4", FS_CLASS_LOCAL, "EXT4"},     {"xfs", FS_CLASS_LOCAL, "XFS"},
    {"btrfs", FS_CLASS_LOCAL, "BTRFS"},   {"overlay", FS_CLASS_LOCAL, "OVERLAY"},
    {"ufs", FS_CLASS_LOCAL, "UFS"},
    {"bfs", FS_CLASS_LOCAL, "BFS"},       {"s5", FS_CLASS_LOCAL, "S5"},
    {"XENIX", FS_CLASS_LOCAL, "XENIX"},   {"vxfs", FS_CLASS_LOCAL, "VxFS"},
    {"nfs", FS_CLASS_NETWORK, "NFS"},     {"nfs4", FS_CLASS_NETWORK, "NFS"},
    {"cifs", FS_CLASS_NETWORK, "CIFS"},   {"smb3", FS_CLASS_NETWORK, "CIFS"},
    {"iso9660", FS_CLASS_REMOVABLE, "CDROM"}, {"udf", FS_CLASS_REMOVABLE, "UDF"},
    {"cdfs", FS_CLASS_REMOVABLE, "CDROM"},
    {"lo", FS_CLASS_OTHER, "loopback"},
};

// The comparison is exact and case-sensitive, and a null type finds nothing, so callers may pass a
// type they do not have.
const FsType* findType(const char* type)
{
    for (const FsType& t : kTypes)
        if (type && strcmp(t.type, type) == 0) return &t;
    return nullptr;
}

const char* yesNo(int v) { return v ? "TRUE" : "FALSE"; }

}   // namespace

int DetermineMntType(const char* type)
{
    // A type missing from the table, such as tmpfs, gets the same class as loopback.
    const FsType* t = findType(type);
    return t ? t->cls : FS_CLASS_OTHER;
}

void fsKindOfEntry(const MountTableEntry* e, const char* path, const struct stat* root, fsInfo_t* info)
{
    const FsType* t = e ? findType(e->fsType) : nullptr;
    // An unknown type counts as Remote, yet its driveType below is local because the network value
    // also needs a table entry. So tmpfs gives Remote 1, FS_DRIVE_LOCAL and "Unknown", while nfs4
    // gives Remote 1, FS_DRIVE_NETWORK and "NFS".
    info->Remote = !t || t->cls == FS_CLASS_NETWORK;
    if (t && t->cls == FS_CLASS_OTHER) info->Remote = 0;   // loopback: local, not listed
    info->Removable = t && t->cls == FS_CLASS_REMOVABLE;
    info->driveType = info->Removable ? FS_DRIVE_REMOVABLE : info->Remote && t ? FS_DRIVE_NETWORK : FS_DRIVE_LOCAL;
    snprintf(info->typeName, sizeof info->typeName, "%s", t ? t->name : "Unknown");
    snprintf(info->fsName, sizeof info->fsName, "%s", path);
    info->rootInode = pkFrom64((uint64_t)root->st_ino);
    info->rootDev = pkFrom64((uint64_t)root->st_dev);
    info->virtualFlag = e ? e->virtualFlag : 0;
}

int fsInfoOfEntry(const MountTableEntry* e, const char* path, fsInfo_t* info)
{
    if (!path || !*path) path = "/";
    TRACE(Trace[TR_FSPS] ? TR_FSPS : TR_GENERAL, "GetFSInfo for path %s\n", path);
    struct statvfs sv;
    // Both system calls come before the first write to info, so a failure leaves the caller's
    // structure untouched. errno is translated at once, before another call can change it.
    if (fsStatFact(FIO_STATVFS, path, &sv) != 0) return TransErrno(errno, "GetFSInfo:statvfs");
    struct stat st;
    if (fsStatFact(FIO_STAT, path, &st) != 0) return TransErrno(errno, "GetFSInfo:stat");

    // statvfs counts f_blocks and f_bfree in units of f_frsize; f_bsize stands in where that is
    // zero. With 1000 blocks, 250 free and a 4096-byte unit, cap is 4096000, occ is 750 * 4096 =
    // 3072000 and fsGUICapacity is 4000.5.
    uint64_t frag = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
    uint64_t cap = (uint64_t)sv.f_blocks * frag;
    // f_bfree includes the blocks reserved for privileged users, so those count as free here and
    // not as occupied.
    uint64_t occ = (uint64_t)(sv.f_blocks - sv.f_bfree) * frag;
    info->dirDelimiter = '/';
    info->value16 = 0;
    info->fsCapacity = pkFrom64(cap);
    info->fsOccupancy = pkFrom64(occ);
    info->fsGUICapacity = (double)cap / 1024.0 + 0.5;
    info->blockSize = (uint32_t)frag;
    info->fsPercntUsed = Percent64(info->fsOccupancy, info->fsCapacity);
    info->namingFlag1 = 1;
    info->namingFlag2 = 1;
    info->namingFlag3 = 0;
    fsKindOfEntry(e, path, &st, info);
    TRACE(TR_FSPS, "sfs.f_blocks: %llu, blocksize: %llu\n", (unsigned long long)sv.f_blocks,
          (unsigned long long)frag);
    TRACE(TR_FSPS, "capacity %llu, occupancy %llu, %.0f KB, %u%% used, Remote %s, Removable %s, type %s, flags %#lx\n",
          (unsigned long long)cap, (unsigned long long)occ, info->fsGUICapacity, info->fsPercntUsed,
          yesNo(info->Remote), yesNo(info->Removable), info->typeName, (unsigned long)sv.f_flag);
    return RC_OK;
}

int GetFSInfo(const char* path, fsInfo_t* info)
{
    if (!info) return RC_INVALID_KEYWORD;
    if (!path || !*path) path = "/";
    // The type comes from the mount entry that holds the path: the longest
    // mount point that leads it at a delimiter.
    psMountRec* recs = nullptr;
    int n = 0;
    fsReadMountTable(&recs, &n);
    int best = -1;
    size_t bestLen = 0, plen = strlen(path);
    for (int i = 0; i < n; i++) {
        size_t len = strlen(recs[i].mountPoint);
        if (len > plen || strncmp(recs[i].mountPoint, path, len) != 0) continue;
        // For /home2/x the mount point /home is refused, since the character after it is 2, and /
        // is taken instead. The root needs its own test because its delimiter is the mount point
        // itself.
        if (!(len == plen || path[len] == '/' || (len == 1 && recs[i].mountPoint[0] == '/'))) continue;
        // On equal length the later row wins, because a file system mounted over another at the
        // same point hides the earlier one.
        if (best < 0 || len >= bestLen) {
            best = i;
            bestLen = len;
        }
    }
    // The entry borrows its strings from recs, so the table may be freed only after fsInfoOfEntry
    // has returned. With no matching row a null entry is passed and the type becomes "Unknown".
    MountTableEntry e{};
    if (best >= 0) {
        e.mountPoint = recs[best].mountPoint;
        e.fsType = recs[best].fsType;
    }
    int rc = fsInfoOfEntry(best >= 0 ? &e : nullptr, path, info);
    psFreeMountTable(recs, n);
    return rc;
}

int fioStatFS(fileSpec_t* spec, fsInfo_t* info)
{
    const char* fs = spec && spec->fs ? spec->fs : "";
    TRACE(TR_FS, "fioStatFS for path %s.\n", fs);
    int rc = GetFSInfo(fs, info);
    // GetFSInfo replaces an empty path by "/" and reports that name. The specification's own text
    // is put back here, also after a failure, so a specification without a file space keeps an
    // empty name beside the root's numbers.
    if (info) snprintf(info->fsName, sizeof info->fsName, "%s", fs);
    return rc;
}
