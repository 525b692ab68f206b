// One object of a transaction to the server: the attributes read again
// where the kind asks for it, the owner, the insert (or update) verb with
// the attributes in their network form, the data, and a rename after it.
#include "engine/sdkinds.h"
#include "fileaccess/fioattrlocal.h"
#include "engine/sdprivate.h"
#include "messages/msgnames.h"

#include "runtime/int64.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "runtime/testflags.h"
#include "runtime/trace.h"
#include "session/cuarchverbs.h"
#include "session/cubackverbs.h"

#include <cstring>
#include <utility>

namespace {

// Takes one item through its attributes, its owner, the insert verb and the data, in that order,
// and stops at the first code that is not RC_OK. The attributes are settled before they are put in
// network form, because the insert sends that snapshot. File and directory kinds go through
// sendData, which can end in a rename; link kinds go through sendLink, which does not rename; an
// update sends attributes without data. AltName changes the names inside the item's own file spec,
// so its lifetime decides which calls see the alternate name.
constexpr uint8_t FS_NAME_SERVICE = 7;   // owner names come from the name service
constexpr uint64_t ESTIMATE_UNIT = 1024, ESTIMATE_EXTRA = 102400, LINK_ESTIMATE_EXTRA = 1024;

// The answer is used twice: to read the attributes again and, passed on to SendFileData, to read
// the data. Both must agree, or the attributes sent would describe the link and the data its
// target.
bool followLinks(const sdItem* item)
{
    switch (item->kind) {
    case SD_KIND_ARCH_FILE: case SD_KIND_ARCH_DELETE: case SD_KIND_ARCH_DIR: return true;
    case SD_KIND_DIR: return attrSubtype(item->attr->objType) == ATTR_SUB_SYMLINK;
    default: return false;
    }
}

bool sessionOwner(int kind)
{
    // For these kinds the owner is the one of the session, not the user id in the attributes.
    return kind == SD_KIND_ARCH_FILE || kind == SD_KIND_MIGR_COPY || kind == SD_KIND_ARCH_DELETE ||
           kind == SD_KIND_MIGR_COPY_DEL || kind == SD_KIND_ARCH_DIR || kind == SD_KIND_ARCH_LINK ||
           kind == SD_KIND_ARCH_LINK_DEL;
}

void ownerName(Sess_o* sess, const sdItem* item, idObject* ids, char* owner)
{
    owner[0] = '\0';
    if (sessionOwner(item->kind)) {
        const char* o = sess->sessGetString(sess, SI_OWNER);
        // A session without an owner sends "root". A longer name is cut to PS_ID_NAME_LEN - 1
        // characters.
        snprintf(owner, PS_ID_NAME_LEN, "%s", o && *o ? o : "root");
    } else if (item->kind == SD_KIND_MOUNT) {
        const char* o = sess->sessGetString(sess, SI_FROM_OWNER);
        snprintf(owner, PS_ID_NAME_LEN, "%s", o ? o : "");
    } else if (ids && item->attr->fsType != FS_NAME_SERVICE) {
        // An id without a name is no error: the owner goes out empty and the object is still sent.
        if (idObjGetName(ids, uint32_t(item->attr->uid), owner, ID_KIND_USER) != RC_OK) owner[0] = '\0';
    } else if (GetSingleIDName(uint32_t(item->attr->uid), owner, ID_KIND_USER) != RC_OK) {
        owner[0] = '\0';
    }
}

// The alternate name stands in for the local one while a verb is built.
struct AltName {
    fileSpec_t* spec;
    bool on;
    // Decided once and kept in on, so the destructor swaps back exactly when the constructor
    // swapped, even if the spec's fields change in between. Both alternate parts must be there,
    // since a swap would otherwise put a null into hl or ll.
    explicit AltName(fileSpec_t* s) : spec(s), on(s->useAltName && s->altPath && s->altFile)
    {
        if (on) swap();
    }
    ~AltName()
    {
        if (on) swap();
    }
    void swap()
    {
        std::swap(spec->hl, spec->altPath);
        std::swap(spec->ll, spec->altFile);
    }
};

uint8_t typeOfUpdate(const Attrib* a)
{
    // Only a plain directory is type 2; a directory with the symbolic link subtype counts as 1,
    // like a file.
    return attrKind(a->objType) == ATTR_KIND_DIR && attrSubtype(a->objType) == ATTR_SUB_PLAIN ? 2 : 1;
}

int sendRename(Sess_o* sess, sdItem* item)
{
    fileSpec_t* sp = item->spec;
    if (!sp->doRename) return RC_OK;
    AltName alt(sp);
    return cuBackRename(sess, sp->fsID, typeOfUpdate(item->attr), sp->hl, sp->ll, sp->newPath ? sp->newPath : "",
                        sp->newFile ? sp->newFile : "");
}

bool archiveInsert(Sess_o* sess, int kind)
{
    if (kind == SD_KIND_ARCH_FILE || kind == SD_KIND_ARCH_DELETE || kind == SD_KIND_ARCH_DIR) return true;
    if (kind != SD_KIND_MIGR_COPY && kind != SD_KIND_MIGR_COPY_DEL) return false;
    const clientOptions* o = sess->sessGetOptions(sess);
    // A copy of a migrated file goes as an archive object only when both server names are equal.
    // With other names, or without options, it is inserted as a backup.
    return o && strcmp(o->migrateServerName, o->serverName) == 0;
}

uint64_t dataEstimate(const sdItem* item)
{
    // An estimate of 0 also tells sendData to send no data at all.
    if (trTestVec[TF_NODATA].set) return 0;
    uint64_t size = pkTo64(fioApproxSize(item->attr));
    if (size == 0) return 0;
    // Rounds up to the next unit strictly above the size: 1023 gives 1024, but 1024 gives 2048.
    // With largerEstimate set, the second becomes 104448.
    size = (size + 1 + ESTIMATE_UNIT - 1) / ESTIMATE_UNIT * ESTIMATE_UNIT;
    if (item->largerEstimate) size += ESTIMATE_EXTRA;
    return size;
}

int insert(Sess_o* sess, sdItem* item, bool archive, uint8_t objType, const char* owner, const uint8_t* wire,
           uint64_t estimate)
{
    const Attrib* a = item->attr;
    // Holds the alternate name for the insert verb alone. It is swapped back on return, so the
    // data senders that run next find the local name in the spec.
    AltName alt(item->spec);
    zqUint64_t est = pkFrom64(estimate);
    uint8_t wait = uint8_t(item->mountWait);
    if (archive)
        return cuArchIns(sess, item->spec, objType, a->mcNum, a->cgNum, owner,
                         item->description ? item->description : "", wire, ATTR_WIRE_LEN, est.hi, est.lo, wait);
    return cuBackIns(sess, item->spec, objType, a->mcNum, a->cgNum, owner, wire, ATTR_WIRE_LEN, est.hi, est.lo,
                     wait);
}

int sendLink(Sess_o* sess, sdItem* item, sdStatusCB_t statusCB, void* cbData, const char* owner, const uint8_t* wire)
{
    uint64_t size = pkTo64(item->attr->size);
    uint64_t estimate = size + (item->largerEstimate ? LINK_ESTIMATE_EXTRA : 0);
    bool archive = item->kind == SD_KIND_ARCH_LINK || item->kind == SD_KIND_ARCH_LINK_DEL;
    int rc = insert(sess, item, archive, ATTR_KIND_FILE, owner, wire, estimate);
    // An empty link is complete with its insert verb.
    if (rc != RC_OK || size == 0) return rc;
    return item->kind == SD_KIND_MOUNT ? SendMntData(sess, item, statusCB, cbData)
                                       : SendSymData(sess, item, statusCB, cbData);
}

int sendData(Sess_o* sess, sdItem* item, sdStatusCB_t statusCB, void* cbData, ConfirmSettings* cs,
             int compressAlways, int follow, uint8_t objType, const char* owner, const uint8_t* wire)
{
    uint64_t estimate = dataEstimate(item);
    // The insert comes first because it announces the object that the data verbs belong to; if it
    // fails, no data goes out.
    int rc = insert(sess, item, archiveInsert(sess, item->kind), objType, owner, wire, estimate);
    if (rc != RC_OK) return rc;
    if (estimate > 0) rc = SendFileData(sess, item, statusCB, cbData, cs, compressAlways, follow);
    if (rc != RC_OK) return rc;
    return sendRename(sess, item);
}

}   // namespace

int sdSendObj(Sess_o* sess, sdItem* item, sdStatusCB_t statusCB, void* cbData, ConfirmSettings* cs,
              int compressAlways, idObject* ids)
{
    // Cleared before anything can fail, so an early return does not leave the counts of an earlier
    // attempt.
    item->bytesSent = item->bytesOnWire = pkFrom64(0);
    Attrib* a = item->attr;
    if (item->kind == SD_KIND_DIR) {
        Attrib scratch;   // only proves that the directory is still there
        int rc = fioGetAttrib(item->spec, &scratch, 0);
        if (rc != RC_OK) return rc;
    }
    const int follow = followLinks(item) ? 1 : 0;
    if (follow && item->kind != SD_KIND_MIGR_26) {
        Attrib fresh;
        sdAttrSave keep;
        // The fresh status call knows nothing of the management class binding, so the binding is
        // saved here and put into the new attributes before they replace the item's. Without this
        // the insert would lose its class and copy group numbers.
        SaveAttrState(&keep, a);
        int rc = fioGetAttrib(item->spec, &fresh, 1);
        if (rc != RC_OK) {
            trNlsTracePoint(__FILE_NAME__, __LINE__, TR_GENERAL, MSG_ATTRIBUTES_COULD_NOT_READ_AGAIN_RC, fmGetFullName(item->spec), rc);
            return rc;
        }
        RestoreAttrState(&fresh, &keep);
        *a = fresh;
    }
    char owner[PS_ID_NAME_LEN];
    ownerName(sess, item, ids, owner);

    if (item->kind == SD_KIND_MOUNT) {
        // A mount point goes as a link to the mounted volume.
        constexpr uint16_t SUB_FLIP = 0x28, SUB_LINK = 0x10;
        constexpr uint32_t MODE_DIR = 0x4000, MODE_LINK = 0xA000;
        a->objType = uint16_t((a->objType ^ SUB_FLIP) | SUB_LINK);
        a->mode = (a->mode ^ MODE_DIR) | MODE_LINK;
    }
    uint8_t wire[ATTR_WIRE_LEN];
    // Runs after the mount point change above, so the network form shows the link type. The header
    // fills bytes 0 to 19 and the dependent part starts at byte 20.
    AttribToNet(wire, a);
    AttribDepToNetDep(wire + ATTR_HDR_WIRE_LEN, a);

    switch (item->kind) {
    case SD_KIND_FILE: case SD_KIND_ARCH_FILE: case SD_KIND_MIGRATE: case SD_KIND_DATA: case SD_KIND_MIGR_COPY:
    case SD_KIND_ARCH_DELETE: case SD_KIND_MIGR_COPY_DEL:
        return sendData(sess, item, statusCB, cbData, cs, compressAlways, follow, ATTR_KIND_FILE, owner, wire);
    case SD_KIND_DIR: case SD_KIND_ARCH_DIR:
        return sendData(sess, item, statusCB, cbData, cs, compressAlways, follow, ATTR_KIND_DIR, owner, wire);
    case SD_KIND_LINK: case SD_KIND_ARCH_LINK: case SD_KIND_ARCH_LINK_DEL: case SD_KIND_MOUNT:
        return sendLink(sess, item, statusCB, cbData, owner, wire);
    case SD_KIND_UPDATE: {
        // The inner block ends the name swap before sendRename starts its own. If both were alive,
        // the second swap would undo the first and the rename would carry the local name.
        int rc;
        {
            AltName alt(item->spec);
            rc = cuBackUpd(sess, item->spec, typeOfUpdate(a), a->cgNum, nullptr, wire, ATTR_WIRE_LEN,
                           uint16_t(item->updateKind));
        }
        return rc != RC_OK ? rc : sendRename(sess, item);
    }
    default:
        // An unlisted kind is logged but still sent, as a backup object whose type comes from the
        // attributes.
        TRNLSLOG(TR_GENERAL, MSG_ITEM_KIND_NOT_ONE, item->kind, fmGetFullName(item->spec));
        return sendData(sess, item, statusCB, cbData, cs, compressAlways, follow,
                        attrKind(a->objType) == ATTR_KIND_DIR ? ATTR_KIND_DIR : ATTR_KIND_FILE, owner, wire);
    }
}
