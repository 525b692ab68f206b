// The data of a symbolic link (its text) and of a mount point (the mounted
// volume's name): one data verb with the short header and no marker byte.
#include "engine/sdprivate.h"
#include "messages/msgnames.h"

#include "fileaccess/fileprim.h"
#include "jur/pslink.h"
#include "runtime/int64.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "session/verbcodes.h"
#include "session/verbframe.h"

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// The longest text taken: PATH_MAX counts the zero that ends a path, so a
// text of PATH_MAX bytes or more is no path of this system, or was cut.
constexpr size_t SD_LINK_TEXT_MAX = PATH_MAX - 1;

// One short data verb of length bytes at verb + 4, whatever the session's verbs.
int sendShort(Sess_o* sess, uint8_t* verb, uint32_t length, sdStatusCB_t statusCB, void* cbData, const char* who)
{
    sdChannel ch{sess, statusCB, cbData, nullptr, 0, who};
    return sdSendDataVerb(&ch, verb, length);
}

}   // namespace

int sdReadLinkText(const char* path, char* text, size_t limit, size_t* length, int* err)
{
    *length = 0;
    *err = 0;
    // One byte more than the longest text shows a longer one.
    ssize_t n = psReadLink(path, text, limit + 1);
    if (n < 0) {
        *err = errno;
        return RC_READ_ERROR;
    }
    if (size_t(n) > limit) {
        *err = ENAMETOOLONG;
        return RC_READ_ERROR;
    }
    *length = size_t(n);
    return RC_OK;
}

int SendSymData(Sess_o* sess, sdItem* item, sdStatusCB_t statusCB, void* cbData)
{
    item->bytesSent = item->bytesOnWire = pkFrom64(0);
    const char* path = fmGetFullName(item->spec);
    if (!path) return RC_NO_MEMORY;
    auto* verb = static_cast<uint8_t*>(ZQ_MALLOC(VERB_HDR_LEN + SD_LINK_TEXT_MAX + 1));
    if (!verb) return RC_NO_MEMORY;
    size_t length = 0;
    int err = 0;
    int rc = sdReadLinkText(path, reinterpret_cast<char*>(verb + VERB_HDR_LEN), SD_LINK_TEXT_MAX, &length, &err);
    if (rc != RC_OK) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_GENERAL, MSG_LINK_COULD_NOT_READ, path, err);
    else rc = sendShort(sess, verb, uint32_t(length), statusCB, cbData, "SendSymData");
    if (rc == RC_OK) item->bytesSent = item->bytesOnWire = pkFrom64(length);
    ZQ_FREE(verb);
    return rc;
}

int SendMntData(Sess_o* sess, sdItem* item, sdStatusCB_t statusCB, void* cbData)
{
    item->bytesSent = item->bytesOnWire = pkFrom64(0);
    constexpr uint8_t FS_AFS = 4, FS_DFS = 7;
    const uint8_t fsType = item->attr->fsType;
    if (fsType != FS_AFS && fsType != FS_DFS) return RC_OK;
    const char* path = fmGetFullName(item->spec);
    if (!path) return RC_NO_MEMORY;
    char* volume = nullptr;
    int rc = fsType == FS_AFS ? getAfsMountPoint(path, &volume) : getDfsMountPoint(path, &volume);
    if (rc != RC_OK || !volume || !*volume) return RC_OK;   // nothing mounted there: no data
    size_t length = strlen(volume);
    if (length > SD_LINK_TEXT_MAX) return RC_READ_ERROR;
    auto* verb = static_cast<uint8_t*>(ZQ_MALLOC(VERB_HDR_LEN + length));
    if (!verb) return RC_NO_MEMORY;
    memcpy(verb + VERB_HDR_LEN, volume, length);
    rc = sendShort(sess, verb, uint32_t(length), statusCB, cbData, "SendMntData");
    if (rc == RC_OK) item->bytesSent = item->bytesOnWire = pkFrom64(length);
    ZQ_FREE(verb);
    return rc;
}
