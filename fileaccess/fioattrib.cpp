// The attribute reader (least version) on stat and lstat.
#include "fileaccess/fioattrib.h"
#include "runtime/retcodes.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

const char* fmGetFullName(const fileSpec_t* spec) { return spec ? spec->fullName : nullptr; }

static uint16_t typeOf(uint16_t kind, uint16_t sub)
{
    uint16_t marks = (kind == ATTR_KIND_FILE || kind == ATTR_KIND_DIR || kind == ATTR_KIND_SPECIAL) ? 0x240 : 0x80;
    return (uint16_t)(kind | (sub << 3) | marks);
}

int fioGetAttrib(const fileSpec_t* spec, Attrib* attr, int follow)
{
    if (!attr) return RC_INVALID_KEYWORD;
    memset(attr, 0, sizeof *attr);
    attr->attrVersion = 1;
    const char* name = fmGetFullName(spec);
    if (!name || strcmp(name, "/proc") == 0 || strncmp(name, "/proc/", 6) == 0) {
        attr->objType = 0x86;
        return RC_ACCESS_DENIED;
    }
    struct stat st;
    if ((follow ? stat(name, &st) : lstat(name, &st)) != 0) {
        attr->objType = 0x86;
        if (errno == ENOENT || errno == ENOTDIR) return RC_FILE_NOT_FOUND;
        if (errno == EACCES || errno == EPERM) return RC_ACCESS_DENIED;
        return RC_SYSTEM_ERROR;
    }
    uint16_t kind, sub = ATTR_SUB_PLAIN;
    if (!follow && S_ISLNK(st.st_mode)) { kind = ATTR_KIND_FILE; sub = ATTR_SUB_SYMLINK; }
    else if (S_ISDIR(st.st_mode)) kind = ATTR_KIND_DIR;
    else if (S_ISREG(st.st_mode)) kind = ATTR_KIND_FILE;
    else if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) kind = ATTR_KIND_SPECIAL;
    else kind = ATTR_KIND_OTHER;

    if (kind == ATTR_KIND_DIR && spec->mountEntry) {
        bool deviceKnown = false, root = false;
        for (const MountEntry* m = spec->mountEntry; m && !root; m = m->next) {
            uint64_t dev = ((uint64_t)m->rootDev.hi << 32) | m->rootDev.lo;
            uint64_t ino = ((uint64_t)m->rootInode.hi << 32) | m->rootInode.lo;
            if (dev != (uint64_t)st.st_dev) continue;
            deviceKnown = true;
            if (ino == (uint64_t)st.st_ino) {
                root = true;
                sub = m->driveType == FS_DRIVE_NETWORK ? ATTR_SUB_NET_ROOT : ATTR_SUB_LOCAL_ROOT;
            }
        }
        if (!root) sub = deviceKnown ? ATTR_SUB_PLAIN : ATTR_SUB_NET_ROOT;
    }
    attr->objType = typeOf(kind, sub);
    if ((kind == ATTR_KIND_FILE || kind == ATTR_KIND_SPECIAL) && sub == ATTR_SUB_PLAIN && st.st_nlink > 1)
        attr->objType |= 0x100;
    uint64_t size = kind == ATTR_KIND_SPECIAL ? 0 : (uint64_t)st.st_size;
    attr->size = zqUint64_t{(uint32_t)(size >> 32), (uint32_t)size};
    attr->platform = 12;
    attr->inode = (uint32_t)st.st_ino;
    attr->mode = (uint32_t)st.st_mode;
    attr->uid = (int32_t)st.st_uid;
    attr->gid = (int32_t)st.st_gid;
    attr->mtime = (int32_t)st.st_mtime;
    attr->ctime = (int32_t)st.st_ctime;
    attr->atime = (int32_t)st.st_atime;
    return RC_OK;
}
