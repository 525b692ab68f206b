// The transaction and send areas of a session: the open transaction, the
// object being sent with its transaction buffer, and the steps of the
// data path that zqvSendObj, zqvSendData and zqvEndSendObj run.
#pragma once
#include "api/include/zqvapitypes.h"

#include <cstdint>

struct ApiAnchor;
struct ApiSessionState;
struct ConfirmSettings;
struct cmObject;
struct fileSpec_t;
struct Sess_o;
struct clientOptions;

// Item kinds of an object in its transaction.
constexpr uint16_t API_KIND_BACKUP_FILE = 1, API_KIND_BACKUP_DIR = 2, API_KIND_ARCHIVE_FILE = 6,
                   API_KIND_ARCHIVE_DIR = 29;
constexpr uint16_t API_COMPRESS = 2, API_NO_COMPRESS = 0;
constexpr uint32_t API_DATA_ROOM = 32764, API_DATA_ROOM_EXT = 1048564;
constexpr uint32_t API_STREAM_HEADER_LEN = 10;

struct ApiTxnInfo {
    uint16_t         objCount;      // objects ended in this transaction
    bool             hasDestination;
    char             destination[ZQV_MC_NAME_LEN];   // of the first file object sent
    uint32_t         commTimeout;
    ConfirmSettings* confirm;
    bool             halfSent;      // an object failed after its announcement: no commit
};

struct TBTxn {
    uint16_t            type;       // API_KIND_*
    fileSpec_t*         spec;       // while the object is announced
    uint8_t             objType;
    ApiObjectAttributes attr;       // the caller's, copied (objInfo read during zqvSendObj only)
    uint32_t            taken;      // bytes taken from the caller's current buffer
    char*               descr;      // archive kinds only
    uint16_t            compress;   // API_COMPRESS or API_NO_COMPRESS
    uint16_t            mountWait;  // 2 wait, 1 do not
};

struct ApiSendInfo {
    bool      headerSent;           // the data-stream header went into the stream
    uint64_t  rawCount;             // stream bytes read (header included)
    uint64_t  compCount;            // compressed bytes sent (marker included)
    uint16_t  pendingMarker;        // 1 until the marker byte went out
    uint8_t*  attrBlock;
    uint16_t  attrLen;
    TBTxn     tb;
    cmObject* cm;                   // the compressed path's coder, from the first data
    uint8_t*  outVerb;              // the compressed path's verb, kept while the coder fills it
    bool      grewNoted;            // the "continuing" trace was written
    int       failed;               // the first failure of the object's data, 0 none
};

// The checks of an object's name, attributes and send type (first
// failure wins): 0 or the code.
int  ParmSyntaxCheck(const ApiObjectName* name, const ApiObjectAttributes* attr, const void* sendBuff, int sendType,
                     const clientOptions* options);

// Announces the object of the send area and sends the data block's bytes.
int  apiSendObj(ApiAnchor* anchor, DataBlk* dataBlk);
// One caller buffer as further data of the object; *taken the bytes taken.
// An empty buffer ends a compressed stream (zqvEndSendObj).
int  apiSendData(ApiAnchor* anchor, const uint8_t* data, uint32_t length, uint32_t* taken);
void apiFreeSend(ApiSessionState* state);
// Frees the transaction area (and an object still being sent); 0.
int  apiEndTxn(ApiAnchor* anchor);

// The attribute block: its 20-byte header for objInfoLen bytes behind it
// and the size; *headerLength 20.
void ApiAttribToNet(uint8_t* block, uint16_t objInfoLen, uint32_t sizeHigh, uint32_t sizeLow, uint16_t* headerLength);
struct ApiAttribRecord {
    uint16_t  objInfoLen;
    uint8_t*  objInfo;              // room for ZQV_OBJINFO_MAX bytes
    zqvUint64 size;
};
// Reads a block of blockLength bytes: 0, or 122 for a block of an unknown
// form or one whose information lies outside it.
int ApiNetToAttrib(ApiAttribRecord* record, const uint8_t* block, uint16_t blockLength);
