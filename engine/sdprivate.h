// Shared by the object senders: one data verb out with its status report
// and the Confirm it may bring, and the two data loops.
#pragma once
#include "engine/sendobj.h"
#include "fileaccess/fiostream.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t SD_VERB_SIZE          = 32764;     // data bytes of a Data verb
constexpr uint32_t SD_VERB_SIZE_EXT      = 65536;     // with extended verbs
constexpr uint32_t SD_VERB_SIZE_EXT_MAX  = 0xffff4;   // largest SENDVERBSIZE gives
constexpr uint32_t SD_CMP_READ_SIZE      = 32764;     // read buffer of the compressed loop
constexpr uint32_t SD_CMP_READ_SIZE_EXT  = 0xffff4;
constexpr int      SD_CMP_BITS           = 12;
constexpr uint8_t  SD_MARK_PLAIN         = 0;
constexpr uint8_t  SD_MARK_COMPRESSED    = 2;
constexpr uint32_t SD_LAST_SENT          = 1;
constexpr uint32_t SD_LAST_READ          = 2;

// One object's way to the server.
struct sdChannel {
    Sess_o*          sess;
    sdStatusCB_t     statusCB;
    void*            cbData;
    ConfirmSettings* cs;
    int              extended;   // session item 40: the 12-byte header and code 256
    const char*      who;        // the sender, for the traces
};

uint32_t sdHeaderLength(const sdChannel* ch);
// Status 67 with its record: RC_CONTINUE, or the caller's other answer.
int sdReport(const sdChannel* ch, uint32_t kind, uint64_t bytes, double seconds, uint32_t last);
// Sends the data verb at verb (its header is written here) with dataLength
// data bytes behind the header, reports it, and sends a Confirm when the
// transaction timer ran out. 0, the send or Confirm failure, or the
// caller's answer to the report.
int sdSendDataVerb(const sdChannel* ch, uint8_t* verb, uint32_t dataLength);
// The same for a verb whose data is leadLength bytes behind the header at
// verb, then stagedLength bytes the session staged from a file.
int sdSendStagedVerb(const sdChannel* ch, uint8_t* verb, uint32_t leadLength, uint32_t stagedLength);

int UncompressedFileSend(const sdChannel* ch, fioStream* stream, sdItem* item, uint32_t verbSize);
int CompressedFileSend(const sdChannel* ch, fioStream* stream, sdItem* item, uint32_t verbSize, int compressAlways);

// The link text of path into text, which holds limit + 1 bytes: 0 and its
// length; RC_READ_ERROR when it cannot be read or is longer than limit (it
// may have been cut), with errno (ENAMETOOLONG for the second) in *err.
int sdReadLinkText(const char* path, char* text, size_t limit, size_t* length, int* err);
