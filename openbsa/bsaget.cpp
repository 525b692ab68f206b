// BSAGetObject and BSAGetData: one stored object read back through a get
// of the interface; BSAEndData ends it. The file-descriptor form is not
// offered.
#include "api/include/zqvapi.h"
#include "openbsa/bsaget.h"
#include "openbsa/bsaglobal.h"
#include "openbsa/bsarc.h"
#include "openbsa/include/zqvbsa.h"
#include "runtime/trace.h"

namespace {

// The interface's result of a data call as the layer takes it: the last
// bytes of an object (121 with bytes) count as more data, so that the
// caller reads on and is told the end with the next call; after any other
// failure the get is ended at once.
int16_t settle(BSAHandle handle, int16_t rc, const DataBlk& block, BsaDataBlock* data, const char* call)
{
    if (rc == ZQV_RC_NO_MORE_DATA && block.numBytes > 0) rc = ZQV_RC_MORE_DATA;
    if (rc != ZQV_RC_NO_MORE_DATA && rc != ZQV_RC_MORE_DATA) {
        TRACE(TR_API, "Call to %s error rc = %d\n", call, int(rc));
        zqvEndGetObj(handle);
        zqvEndGetData(handle);
        xopenGbl.flags |= BSA_FL_GET_ENDED;
        data->numBytes = 0;
    } else {
        data->numBytes = uint16_t(block.numBytes);
    }
    return bsaRC(handle, rc);
}

DataBlk blockOf(const BsaDataBlock* data)
{
    return {ZQV_DATABLK_VERSION, data->bufferLen, 0, static_cast<char*>(data->bufferPtr)};
}

} // namespace

extern "C" int16_t BSAGetObject(BSAHandle handle, ObjectDescriptor* desc, BsaDataBlock* data)
{
    TRACE(TR_API, "Call to BSAGetObject\n");
    xopenGbl.state = BSA_ST_GET_BEGUN;
    if (!desc || !data) return BSA_RC_NULL_ARGUMENT;
    if (desc->version != 1) TRACE(TR_API, "Warning: BSAGetObject objectDesc.version unexpected %d.\n", int(desc->version));
    if (!(xopenGbl.flags & BSA_FL_TXN)) {
        TRACE(TR_API, "BSAGetObject issued without BSABeginTxn\n");
        return BSA_RC_BAD_CALL_SEQUENCE;
    }
    if (desc->copyType != BSA_COPY_ARCHIVE && desc->copyType != BSA_COPY_BACKUP) {
        TRLOG(TR_API, "BSAGetObject invalid copyType (%d)\n", int(desc->copyType));
        return BSA_RC_BAD_COPY_TYPE;
    }
    xopenGbl.state = BSA_ST_READING;
    zqvUint64 id = {desc->copyId.hi, desc->copyId.lo};
    zqvGetList list = {ZQV_GETLIST_VERSION, 1, &id, nullptr};
    int16_t rc = zqvBeginGetData(handle, 1, desc->copyType == BSA_COPY_ARCHIVE ? ZQV_GET_ARCHIVE : ZQV_GET_BACKUP,
                                 &list);
    if (rc != 0) {
        TRACE(TR_API, "Call to zqvBeginGetData error rc = %d\n", int(rc));
        // Nothing is left for BSAEndData to end.
        xopenGbl.flags |= BSA_FL_GET_ENDED;
        return bsaRC(handle, rc);
    }
    DataBlk block = blockOf(data);
    rc = zqvGetObj(handle, &id, &block);
    return settle(handle, rc, block, data, "zqvGetObj");
}

extern "C" int16_t BSAGetData(BSAHandle handle, BsaDataBlock* data)
{
    TRACE(TR_API, "Call to BSAGetData\n");
    if (!data) return BSA_RC_NULL_ARGUMENT;
    DataBlk block = blockOf(data);
    int16_t rc = zqvGetData(handle, &block);
    return settle(handle, rc, block, data, "zqvGetData");
}

extern "C" int16_t BSAGetObjectF(BSAHandle, ObjectDescriptor*, int)
{
    TRACE(TR_API, "Call to BSAGetObjectF\n");
    return BSA_RC_BAD_CALL_SEQUENCE;
}

int16_t bsaEndGet(BSAHandle handle)
{
    if (xopenGbl.flags & BSA_FL_GET_ENDED) {
        xopenGbl.flags &= uint16_t(~BSA_FL_GET_ENDED);
        return BSA_RC_OK;
    }
    int16_t result = 0;
    int16_t rc = zqvEndGetObj(handle);
    if (rc != 0 && rc != ZQV_RC_BAD_CALL_SEQUENCE) {
        TRACE(TR_API, "Call to zqvEndGetObj error rc = %d\n", int(rc));
        result = bsaRC(handle, rc);
    }
    rc = zqvEndGetData(handle);
    if (rc != 0) {
        TRACE(TR_API, "Call to zqvEndGetData error rc = %d\n", int(rc));
        result = bsaRC(handle, rc);
    }
    return result;
}
