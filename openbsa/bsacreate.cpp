// BSACreateObject, BSASendData and BSAEndData: an object's file space, the
// interface's transaction begun on the first object, the binding, the
// send, and the end of an object's data sent or read.
#include "api/include/zqvapi.h"
#include "openbsa/bsaget.h"
#include "openbsa/bsaglobal.h"
#include "openbsa/bsaname.h"
#include "openbsa/bsaobjinfo.h"
#include "openbsa/bsarc.h"
#include "openbsa/include/zqvbsa.h"
#include "runtime/trace.h"

#include <cstring>

namespace {

// Turns a caller's object descriptor into the interface calls that send the object, and ends its
// data afterwards. BSACreateObject checks the descriptor, opens the interface's transaction if
// none is open, binds the name and sends the first block; BSASendData adds blocks and BSAEndData
// closes the object. The three meet in xopenGbl: its flags tell which transactions are open, and
// its state tells BSAEndData what there is to end.
constexpr char FS_INFO[] = "FS for XOpen API";   // 16 characters, no zero stored
// The estimate announced for a file whose size the caller does not know
// (0): the server refuses data beyond an object's estimate. Its low half
// is not 0, so that the server's compression setting still applies.
constexpr zqvUint64 UNKNOWN_SIZE_ESTIMATE = {0xFF, 0xFFFFFFFF};

// The object space registered (an existing one is no error) and the
// interface's transaction begun; the interface's code.
int16_t beginApiTxn(BSAHandle handle, const ObjectDescriptor* desc)
{
    ApiRegFSData reg;
    std::memset(&reg, 0, sizeof reg);
    reg.version = ZQV_FSDATA_VERSION;
    reg.fsName = desc->objectSpaceName;
    reg.fsType = desc->resourceType;
    // sizeof counts the closing zero, 17 in all; the length sent is 16.
    reg.fsInfoLength = sizeof FS_INFO - 1;
    std::memcpy(reg.fsInfo, FS_INFO, sizeof FS_INFO - 1);
    int16_t rc = zqvRegisterFS(handle, &reg);
    if (rc != 0 && rc != ZQV_RC_FS_ALREADY_REGISTERED) {
        TRACE(TR_API, "Call to zqvRegisterFS error rc = %d\n", int(rc));
        return rc;
    }
    rc = zqvBeginTxn(handle);
    if (rc != 0) {
        TRACE(TR_API, "Call to zqvBeginTxn error rc = %d\n", int(rc));
        return rc;
    }
    // Set only after both calls succeeded, so a failed start is tried again by the next
    // BSACreateObject; the file space being registered by then does no harm.
    xopenGbl.flags |= BSA_FL_API_TXN;
    return 0;
}

void noteWillAbort(int16_t rc)
{
    // Keeps the will-abort answer of a send in the shared flags, as the caller gets only the code
    // bsaRC makes of it; other codes leave the flags alone.
    if (rc == ZQV_RC_WILL_ABORT) xopenGbl.flags |= BSA_FL_WILL_ABORT;
}

} // namespace

extern "C" int16_t BSACreateObject(BSAHandle handle, ObjectDescriptor* desc, BsaDataBlock* data)
{
    TRACE(TR_API, "Call to BSACreateObject\n");
    // Set before the checks, so that BSAEndData after a refused create returns 0 instead of a
    // sequence error.
    xopenGbl.state = BSA_ST_CREATE_BEGUN;
    if (!desc) return BSA_RC_NULL_ARGUMENT;
    if (!bsaOwnerMatches(desc->owner.bsaObjectOwner)) {
        TRLOG(TR_API, "BSACreateObject - BSAObjectOwner(%.64s) doesn't match value for session(%s).\n",
              desc->owner.bsaObjectOwner, xopenGbl.sessInfo.node);
        return BSA_RC_OWNER_MISMATCH;
    }
    size_t n = bsaLen(desc->desc, BSA_KEPT_DESC);
    // A text of exactly the kept length passes; one character more is refused rather than cut.
    if (n > BSA_KEPT_DESC) {
        TRACE(TR_API, "BSACreateObject - description longer than Oryx max (%d). \n", BSA_KEPT_DESC);
        return BSA_RC_DESC_TOO_LONG;
    }
    n = bsaLen(desc->objectInfo, BSA_KEPT_OBJINFO);
    if (n > BSA_KEPT_OBJINFO) {
        TRACE(TR_API, "BSACreateObject - objInfo longer than Oryx max (%d). \n", BSA_KEPT_OBJINFO);
        return BSA_RC_OBJINFO_TOO_LONG;
    }
    if (!(xopenGbl.flags & BSA_FL_TXN)) {
        TRACE(TR_API, "BSACreateObject issued without BSABeginTxn\n");
        return BSA_RC_BAD_CALL_SEQUENCE;
    }
    // The limit leaves one place of the field for the closing zero.
    n = bsaLen(desc->objectSpaceName, BSA_MAX_OSNAME - 1);
    if (n > BSA_MAX_OSNAME - 1) {
        TRACE(TR_API, "BSACreateObject objectSpaceName too long (%d)\n", int(n));
        return BSA_RC_NAME_TOO_LONG;
    }
    // BSA_FL_TXN is the caller's transaction, BSA_FL_API_TXN the interface's. The second waits
    // until here because registering the file space needs the descriptor's names; later objects
    // find the flag set and skip it.
    if (!(xopenGbl.flags & BSA_FL_API_TXN)) {
        int16_t rc = beginApiTxn(handle, desc);
        if (rc != 0) return bsaRC(handle, rc);
    }
    int sendType;
    // A refusal from here on leaves the interface's transaction open, and the next object goes on
    // in it.
    if (desc->copyType == BSA_COPY_ARCHIVE) sendType = ZQV_SEND_ARCHIVE_MOUNTWAIT;
    else if (desc->copyType == BSA_COPY_BACKUP) sendType = ZQV_SEND_BACKUP_MOUNTWAIT;
    else {
        TRLOG(TR_API, "BSACreateObject invalid copyType (%d)\n", int(desc->copyType));
        return BSA_RC_BAD_COPY_TYPE;
    }
    uint8_t objType;
    if (!bsaStoreType(desc->objectType, &objType)) {
        TRLOG(TR_API, "BSACreateObject invalid objectType (%d)\n", int(desc->objectType));
        return BSA_RC_BAD_OBJECT_TYPE;
    }
    n = bsaLen(desc->pathName, BSA_MAX_PATHNAME - 1);
    if (n > BSA_MAX_PATHNAME - 1) {
        TRACE(TR_API, "BSACreateObject pathName too long (%d)\n", int(n));
        return BSA_RC_NAME_TOO_LONG;
    }
    ApiObjectName name;
    int split = bsaObjectName(handle, desc->objectSpaceName, desc->pathName, objType, &name);
    // Already a code for the caller, so it does not pass through bsaRC.
    if (split != 0) return int16_t(split);

    // attr points into info and lgName below, so both must live until zqvSendObj has returned.
    uint8_t info[XOI_LEN];
    xoiWrite(desc, info);
    char lgName[BSA_MAX_LG_NAME];
    std::memcpy(lgName, desc->lgName, sizeof lgName);
    // The field is copied whole and closed here, since the caller may have filled it to the last
    // byte; the owner below is treated alike.
    lgName[sizeof lgName - 1] = '\0';
    ApiObjectAttributes attr;
    std::memset(&attr, 0, sizeof attr);
    attr.version = ZQV_OBJATTR_VERSION;
    std::memcpy(attr.owner, desc->owner.appObjectOwner, sizeof attr.owner);
    attr.owner[sizeof attr.owner - 1] = '\0';
    attr.sizeEst = {desc->size.hi, desc->size.lo};
    // A file of size {0, 0} is announced as 255 * 2^32 + 2^32 - 1, that is 2^40 - 1. A size of {0,
    // 1} goes out unchanged, and so does a zero size for other object types.
    if (objType == ZQV_OBJ_FILE && desc->size.hi == 0 && desc->size.lo == 0) attr.sizeEst = UNKNOWN_SIZE_ESTIMATE;
    attr.objInfoLen = XOI_LEN;
    attr.objInfo = reinterpret_cast<const char*>(info);
    // An empty name is passed as null, not as an empty string.
    attr.mcNameP = lgName[0] ? lgName : nullptr;
    // Without a data block the object is sent with length 0 and a null buffer; its data can follow
    // through BSASendData.
    DataBlk block = {ZQV_DATABLK_VERSION, 0, 0, nullptr};
    if (data) {
        block.bufferLen = data->bufferLen;
        block.bufferPtr = static_cast<char*>(data->bufferPtr);
    }

    ApiMCBindKey key;
    std::memset(&key, 0, sizeof key);
    key.version = ZQV_MCBINDKEY_VERSION;
    int16_t rc = zqvBindMC(handle, &name, uint32_t(sendType), &key);
    if (rc != 0) {
        TRACE(TR_API, "Call to zqvBindMC error rc = %d\n", int(rc));
        return bsaRC(handle, rc);
    }
    // Set before the send, so BSAEndData calls zqvEndSendObj even when zqvSendObj fails.
    xopenGbl.state = BSA_ST_SENDING;
    // Only an archive send takes the description along; a backup send passes null in its place.
    ApiArchiveSendBuffer archive = {ZQV_ARCHSEND_VERSION, desc->desc};
    rc = zqvSendObj(handle, sendType, sendType == ZQV_SEND_ARCHIVE_MOUNTWAIT ? &archive : nullptr, &name, &attr,
                    &block);
    if (rc != 0) {
        TRACE(TR_API, "Call to zqvSendObj error rc = %d\n", int(rc));
        noteWillAbort(rc);
    }
    return bsaRC(handle, rc);
}

extern "C" int16_t BSASendData(BSAHandle handle, BsaDataBlock* data)
{
    TRACE(TR_API, "Call to BSASendData\n");
    if (!data) return BSA_RC_NULL_ARGUMENT;
    // A fresh block for each call: the interface gets the caller's buffer and length, and whatever
    // it writes into the block stays here.
    DataBlk block = {ZQV_DATABLK_VERSION, data->bufferLen, 0, static_cast<char*>(data->bufferPtr)};
    int16_t rc = zqvSendData(handle, &block);
    if (rc != 0) {
        TRACE(TR_API, "Call to zqvSendData error rc = %d\n", int(rc));
        noteWillAbort(rc);
    }
    return bsaRC(handle, rc);
}

extern "C" int16_t BSAEndData(BSAHandle handle)
{
    TRACE(TR_API, "Call to BSAEndData\n");
    int16_t result = 0;
    switch (xopenGbl.state) {
    case BSA_ST_SENDING: {
        int16_t rc = zqvEndSendObj(handle);
        if (rc != 0) {
            TRACE(TR_API, "Call to zqvEndSendObj error rc = %d\n", int(rc));
            result = bsaRC(handle, rc);
        }
        break;
    }
    case BSA_ST_READING:
        result = bsaEndGet(handle);
        break;
    // The create or get stopped before any data moved, so there is nothing to end and the result
    // is 0.
    case BSA_ST_CREATE_BEGUN:
    case BSA_ST_GET_BEGUN:
        break;
    default:
        TRACE(TR_API, "Call to BSAEndData but not Send or Recv\n");
        result = BSA_RC_BAD_CALL_SEQUENCE;
        break;
    }
    // Reset after a failure too: each object is ended once, and a second BSAEndData gets the
    // sequence error.
    xopenGbl.state = BSA_ST_IDLE;
    return result;
}
