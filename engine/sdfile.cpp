// The data of a file: opened under its serialization, sent plain or
// compressed (plain again when compression grew the first buffer), and
// checked afterwards for a change while it was read.
#include "engine/sdkinds.h"
#include "fileaccess/fioattrlocal.h"
#include "engine/sdprivate.h"
#include "messages/msgnames.h"

#include "runtime/int64.h"
#include "runtime/msgform.h"
#include "runtime/msgout.h"
#include "runtime/retcodes.h"
#include "runtime/testflags.h"
#include "runtime/trace.h"
#include "session/policy.h"

namespace {

constexpr uint8_t SER_STATIC = 1, SER_SHARED_STATIC = 2;

uint8_t serialization(const sdItem* item)
{
    const pmMgmtClass* mc = item->attr->mcP;
    if (!mc) return 0;
    if (sdBackupCopyGroup(item->kind)) return mc->backCG ? mc->backCG->serialization : 0;
    if (sdArchiveCopyGroup(item->kind)) return mc->archCG ? mc->archCG->serialization : 0;
    return 0;
}

uint32_t dataVerbSize(int extended)
{
    uint32_t size = SD_VERB_SIZE;
    if (extended) {
        size = SD_VERB_SIZE_EXT;
        const trTestFlag& f = trTestVec[TF_SENDVERBSIZE];
        if (f.set && f.value > 0 && uint64_t(f.value) * 1024 < SD_VERB_SIZE_EXT_MAX + 1) size = f.value * 1024;
    }
    TRACE(TR_GENERAL, "SendFileData(): DataVerbSize is %d Byte, %d KByte.\n", (int)size, (int)(size / 1024));
    return size;
}

// The attributes read again after the send; 153 with the item's copy
// replaced when the object changed meanwhile.
int recheck(sdItem* item, uint8_t ser, int follow)
{
    Attrib now;
    sdAttrSave keep;
    SaveAttrState(&keep, item->attr);
    int rc = fioGetAttrib(item->spec, &now, follow);
    if (rc == RC_FILE_NOT_FOUND) rc = RC_READ_ERROR;
    if (rc != RC_OK) {
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_GENERAL, MSG_ATTRIBUTES_COULD_NOT_READ_AFTER_DATA, fmGetFullName(item->spec), rc);
        return rc;
    }
    RestoreAttrState(&now, &keep);
    if (fioCmpAttribs(item->attr, &now) == ATTRIBS_EQUAL) return RC_OK;
    constexpr int SUB_MOUNT = 5;
    if (attrSubtype(item->attr->objType) == SUB_MOUNT || attrSubtype(now.objType) == SUB_MOUNT) return RC_OK;
    if (ser == SER_SHARED_STATIC && pkTo64(item->attr->size) > pkTo64(now.size) && Trace[TR_GENERAL]) {
        char text[NL_MSGBUF_LEN];
        nlMessage(MSG_FILE_BECAME_SMALLER_SENT, text, fmGetFullName(item->spec));
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_GENERAL, MSG_21709, text);
    }
    *item->attr = now;
    return RC_FILE_CHANGED;
}

// The object read is as the scan saw it when the descriptor it was read
// through shows the same attributes and the same change time: every
// write, truncation, chmod, chown, link, unlink and rename of the file
// moves that time. Anything else goes to the status by name, which also
// tells what stands at the name now.
bool untouched(const sdItem* item, fioStream* stream)
{
    Attrib now = *item->attr;
    if (fioStreamAttrib(stream, &now) != RC_OK) return false;
    return now.ctime == item->attr->ctime && fioCmpAttribs(item->attr, &now) == ATTRIBS_EQUAL;
}

}   // namespace

int SendFileData(Sess_o* sess, sdItem* item, sdStatusCB_t statusCB, void* cbData, ConfirmSettings* cs,
                 int compressAlways, int follow)
{
    item->bytesSent = item->bytesOnWire = pkFrom64(0);
    const uint8_t ser = serialization(item);
    uint16_t mode = item->kind == SD_KIND_MIGRATE ? FIO_MIG_READ : ser == SER_STATIC ? FIO_READ_LOCKED : FIO_READ;
    fioStream* stream = nullptr;
    int rc = fioOpen(item->spec, item->attr, mode, nullptr, &stream);
    if (rc != RC_OK) {
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_GENERAL, MSG_COULD_NOT_OPENED_RC, fmGetFullName(item->spec), rc);
        return rc;
    }
    sdChannel ch{sess, statusCB, cbData, cs, sess->sessGetBool(sess, SI_LARGE_BUFFERS) ? 1 : 0, "SendFileData"};
    const uint32_t verbSize = dataVerbSize(ch.extended);
    if (item->compress) {
        ch.who = "CompressedFileSend";
        rc = CompressedFileSend(&ch, stream, item, verbSize, compressAlways);
        if (rc == RC_COMPRESS_GREW && pkTo64(item->bytesSent) == 0) {
            // The growth showed before anything went out: the same object, plain.
            rc = fioGotoStart(stream);
            if (rc == RC_OK) {
                ch.who = "UncompressedFileSend";
                rc = UncompressedFileSend(&ch, stream, item, verbSize);
            }
        }
    } else {
        ch.who = "UncompressedFileSend";
        rc = UncompressedFileSend(&ch, stream, item, verbSize);
    }
    const bool same = rc == RC_OK && untouched(item, stream);
    int crc = fioClose(stream);
    if (rc == RC_OK) rc = crc;
    if (rc != RC_OK) return rc;

    if (!same) rc = recheck(item, ser, follow);
    if (Trace[TR_STATS]) {
        uint64_t read = pkTo64(item->bytesSent), wire = pkTo64(item->bytesOnWire);
        int saved = read ? int((int64_t(read) - int64_t(wire)) * 100 / int64_t(read)) : 0;
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_STATS, MSG_BYTES_READ_BYTES_SENT, fmGetFullName(item->spec),
                        (unsigned long long)read, (unsigned long long)wire, saved);
    }
    return rc;
}
