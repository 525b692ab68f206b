// The access-control data stream: this platform has no access-control
// data to carry, so the hooks only keep the handle honest.
#include "fileaccess/fiostream.h"
#include "jur/psfio.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

// Carries access-control data as a stream beside an open object: ACLOpen makes a handle, ACLRead
// or ACLWrite passes the bytes to the psACL hooks, and ACLClose frees it. The handle borrows the
// caller's HlFile, whose mode decides whether a read or a write is allowed, so that file must
// outlive the last of them. The hooks report the full length as moved and leave the buffer alone.
// A restoring write still has one effect on the object: it may set the owner.
static long aclSeq = 0;

struct AclHandle {
    uint32_t magic;
    long     seqNum;
    // Set by the first ACLRead, so that the next one returns RC_OK with 0 bytes, the end of the
    // data.
    int      dataRead;
    HlFile*  file;
};

static AclHandle* validAcl(void* p)
{
    AclHandle* h = static_cast<AclHandle*>(p);
    return h && h->magic == FIO_ACL_MAGIC ? h : nullptr;
}

int psACLOpen(void*) { return RC_OK; }
int psACLRead(void*, unsigned char*, uint32_t length, uint32_t* got) { *got = length; return RC_OK; }
int psACLWrite(void*, const unsigned char*, uint32_t length, uint32_t* written) { *written = length; return RC_OK; }
int psACLClose(void*) { return RC_OK; }

int ACLOpen(fileSpec_t* spec, const Attrib* attr, uint16_t mode, zqUint64_t* size, void** acl, HlFile* file)
{
    *acl = nullptr;
    bool reading = fioIsReadMode(mode);
    TRACE(TR_FILEOPS, "ACLOpen: Opening %s for %s...\n", fmGetFullName(spec), reading ? "reading" : "writing");
    if (reading) {
        uint32_t n = attr ? attr->aclSize : 0;
        if (size) *size = zqUint64_t{0, n};
        // Success without a handle: *acl stays null when attr is null or records no data, and
        // ACLRead would answer that null with RC_INVALID_HANDLE.
        if (n == 0) return RC_OK;
    }
    AclHandle* h = static_cast<AclHandle*>(ZQ_CALLOC(1, sizeof(AclHandle)));
    if (!h) return RC_NO_MEMORY;
    h->magic = FIO_ACL_MAGIC;
    h->seqNum = aclSeq++;
    h->file = file;
    int rc = psACLOpen(h);
    if (rc) {
        ZQ_FREE(h);
        return rc;
    }
    TRACE(TR_FILEOPS, "ACLOpen:   file successfully opened: seqNum = %ld\n", h->seqNum);
    *acl = h;
    return RC_OK;
}

int ACLRead(void* acl, unsigned char* buffer, uint32_t length, uint32_t* got)
{
    *got = 0;
    AclHandle* h = validAcl(acl);
    if (!h) return RC_INVALID_HANDLE;
    if (!h->file || !fioIsReadMode(h->file->mode)) return RC_ACCESS_DENIED;
    TRACE(TR_FILEOPS, "ACLRead: Reading up to %u bytes of ACL data seqNum = %ld...\n", length, h->seqNum);
    if (h->dataRead) return RC_OK;
    int rc = psACLRead(h, buffer, length, got);
    h->dataRead = 1;
    TRACE(TR_FILEOPS, "ACLRead:   <--- read %u bytes\n", *got);
    return rc;
}

int ACLWrite(void* acl, const unsigned char* buffer, uint32_t length, uint32_t* written)
{
    *written = 0;
    AclHandle* h = validAcl(acl);
    if (!h) return RC_INVALID_HANDLE;
    // A recall counts the whole length as written, so the sender sees no short write, and leaves
    // the owner alone.
    if (h->file && h->file->mode == FIO_MIG_WRITE) {
        TRACE(TR_FILEOPS, "ACLWrite   ---> skipping %hu bytes, recall op\n", (unsigned short)length);
        *written = length;
        return RC_OK;
    }
    if (!h->file || (h->file->mode != FIO_REPLACE && h->file->mode != FIO_NEW)) return RC_ACCESS_DENIED;
    // The owner first, so that the access rules apply to the right user.
    if (!h->file->noAttr) {
        uid_t me = psFioEuid();
        // Tried by root or by the recorded owner: with uid 500 recorded, a process running as 501
        // skips it.
        if (me == 0 || me == (uid_t)h->file->attr.uid) {
            psFioAttrSet set{};
            set.which = PS_FIO_SET_OWNER;
            set.uid = (uid_t)h->file->attr.uid;
            set.gid = (gid_t)h->file->attr.gid;
            int err;
            // Without a descriptor, as HlOpen leaves a directory, the path names the object
            // instead.
            psFioApplyAttr(h->file->fd, h->file->fd >= 0 ? nullptr : h->file->path, &set, &err);
        }
    }
    TRACE(TR_FILEOPS, "ACLWrite: Writing %hu bytes of ACL data to seqNum = %ld...\n", (unsigned short)length, h->seqNum);
    int rc = psACLWrite(h, buffer, length, written);
    TRACE(TR_FILEOPS, "ACLWrite   ---> wrote %u bytes\n", *written);
    return rc;
}

int ACLClose(void* acl)
{
    AclHandle* h = validAcl(acl);
    if (!h) return RC_INVALID_HANDLE;
    TRACE(TR_FILEOPS, "ACLClose: Closing seqNum = %ld\n", h->seqNum);
    int rc = psACLClose(h);
    // The handle goes whatever the hook returned, so a failing rc is no reason to close again.
    h->magic = FIO_DEAD_MAGIC;
    ZQ_FREE(h);
    return rc;
}
