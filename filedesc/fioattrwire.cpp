// The platform-dependent part of the attributes in its 77-byte wire form,
// field by field, and its older forms.
#include "filedesc/fioattrib.h"
#include "runtime/bigendian.h"
#include "runtime/int64.h"
#include "runtime/retcodes.h"

#include <cstring>

namespace {
// Offsets in the dependent block.
enum : int {
    // The fields are packed without padding: one byte of kind, then four-byte fields, with 28
    // bytes of platform words from 37 up to 65. The last field ends at 73 + 4 = 77, which must
    // stay equal to ATTR_DEP_WIRE_LEN. Most offsets are unaligned, hence the bytewise access.
    DEP_KIND = 0, DEP_INODE = 1, DEP_MODE = 5, DEP_UID = 9, DEP_GID = 13, DEP_MTIME = 17,
    DEP_CTIME = 21, DEP_ACLSIZE = 25, DEP_ATIME = 29, DEP_KBSIZE = 33, DEP_WORDS = 37,
    DEP_ACLSUM = 65, DEP_MAJOR = 69, DEP_MINOR = 73,
};
constexpr int HDR_FORM = 0, HDR_ATTR_VERSION = 7;
}   // namespace

// The buffer w must have room for ATTR_DEP_WIRE_LEN bytes, and the return value is that length.
// aclReserved is not sent.
int transCliAttribDep(unsigned char* w, const Attrib* a)
{
    w[DEP_KIND] = a->depKind;
    SetFour(w + DEP_INODE, a->inode);
    SetFour(w + DEP_MODE, a->mode);
    SetFour(w + DEP_UID, (uint32_t)a->uid);
    SetFour(w + DEP_GID, (uint32_t)a->gid);
    SetFour(w + DEP_MTIME, (uint32_t)a->mtime);
    SetFour(w + DEP_CTIME, (uint32_t)a->ctime);
    SetFour(w + DEP_ACLSIZE, a->aclSize);
    SetFour(w + DEP_ATIME, (uint32_t)a->atime);
    // The wire has room for the low 32 bits alone; the reader sets the upper half to 0.
    SetFour(w + DEP_KBSIZE, a->kbSize.lo);
    memcpy(w + DEP_WORDS, a->platformWords, sizeof a->platformWords);   // host order, as carried
    SetFour(w + DEP_ACLSUM, a->aclChecksum);
    SetFour(w + DEP_MAJOR, (uint32_t)a->rdevMajor);
    SetFour(w + DEP_MINOR, (uint32_t)a->rdevMinor);
    return ATTR_DEP_WIRE_LEN;
}

// Leaves size, objType and flags alone; transSrvAttribDep relies on this when it sets
// ATTR_FLAG_OLD before the call and reads size after it.
void fioClearAttribDep(Attrib* a)
{
    a->depKind = 0;
    a->inode = a->mode = 0;
    a->uid = a->gid = a->mtime = a->ctime = a->atime = 0;
    a->aclSize = 0;
    a->aclReserved = 0;
    a->kbSize = zqUint64_t{0, 0};
    memset(a->platformWords, 0, sizeof a->platformWords);
    a->aclChecksum = 0;
    a->rdevMajor = a->rdevMinor = 0;
}

// Two header bytes choose the layout of w: form 5 or 6 with attribute version 1 is the current
// block, anything else is read as the older one.
int transSrvAttribDep(const unsigned char* header, Attrib* a, const unsigned char* w)
{
    if ((header[HDR_FORM] == 5 || header[HDR_FORM] == 6) && header[HDR_ATTR_VERSION] == 1) {
        a->depKind = w[DEP_KIND];
        a->inode = GetFour(w + DEP_INODE);
        a->mode = GetFour(w + DEP_MODE);
        a->uid = (int32_t)GetFour(w + DEP_UID);
        a->gid = (int32_t)GetFour(w + DEP_GID);
        a->mtime = (int32_t)GetFour(w + DEP_MTIME);
        a->ctime = (int32_t)GetFour(w + DEP_CTIME);
        a->aclSize = GetFour(w + DEP_ACLSIZE);
        a->atime = (int32_t)GetFour(w + DEP_ATIME);
        a->kbSize = zqUint64_t{0, GetFour(w + DEP_KBSIZE)};
        memcpy(a->platformWords, w + DEP_WORDS, sizeof a->platformWords);
        a->aclChecksum = GetFour(w + DEP_ACLSUM);
        // With a lower kind the device numbers in the record keep their previous values.
        if (a->depKind > 1) {
            a->rdevMajor = (int32_t)GetFour(w + DEP_MAJOR);
            a->rdevMinor = (int32_t)GetFour(w + DEP_MINOR);
        }
        return RC_OK;
    }
    // An older form: seven big-endian words, and fresh attributes wanted.
    a->flags |= ATTR_FLAG_OLD;
    fioClearAttribDep(a);
    a->depKind = ATTR_DEP_KIND;
    a->inode = GetFour(w);
    a->mode = GetFour(w + 4);
    a->uid = (int32_t)GetFour(w + 8);
    a->gid = (int32_t)GetFour(w + 12);
    a->mtime = (int32_t)GetFour(w + 16);
    a->ctime = (int32_t)GetFour(w + 20);
    a->aclSize = GetFour(w + 24);
    // The older form has no such field, so it is derived by rounding up: 1024 bytes give 1, 1025
    // give 2. The caller must have filled in size beforehand.
    a->kbSize = pkFrom64((pkTo64(a->size) + 1023) / 1024);
    return RC_OK;
}

int psCrossClientCnvtAttribs(unsigned char* dep)
{
    if (dep) memset(dep, 0, ATTR_DEP_WIRE_LEN);
    return RC_CROSS_CLIENT_ATTRIBS;
}
