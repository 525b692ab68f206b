// Sending one object of a transaction: its insert verb (backup or archive)
// with the attributes in their network form, its data as plain or
// compressed data verbs with Confirms while the transaction runs long, the
// link text of a symbolic link, and the check that the file did not change
// while it was read.
#pragma once
#include "engine/confirm.h"
#include "filedesc/fioattrib.h"
#include "filedesc/filespec.h"
#include "jur/psidentity.h"
#include "runtime/zqtypes.h"
#include "session/policy.h"
#include "session/session.h"

#include <cstdint>

constexpr int ATTR_HDR_WIRE_LEN = 20;                                  // the attribute header
constexpr int ATTR_WIRE_LEN     = ATTR_HDR_WIRE_LEN + ATTR_DEP_WIRE_LEN;   // 97 in all

// Status codes the sender reports through the caller's callback.
constexpr int SD_STATUS_RATE = 67;
// Kinds of the record that goes with status 67.
constexpr uint32_t SD_RATE_SENT = 16;   // bytes of one data verb and the seconds it took
constexpr uint32_t SD_RATE_READ = 18;   // bytes read for the compressor

// The caller's status callback: a code, its record, the caller's data; an
// answer other than RC_CONTINUE (140) to status 67 ends the object with it.
typedef int (*sdStatusCB_t)(int code, void* record, void* data);

struct sdRateRecord {
    uint32_t   kind;      // SD_RATE_*
    uint32_t   zero;
    zqUint64_t bytes;
    double     seconds;
    uint32_t   last;      // 1 after a data verb, 2 after a read
};

// What the sender needs of a transaction item, and what it hands back.
struct sdItem {
    int          kind;            // item kind of the transaction list
    fileSpec_t*  spec;
    Attrib*      attr;            // the item's copy: fresh attributes replace it on 153
    const char*  description;     // archive description, or null
    uint8_t      compress;        // 2: send the data compressed
    uint32_t     mountWait;       // 1 do not wait for a media mount, 2 wait
    int          largerEstimate;  // 1: a larger size estimate (the data outgrew the last one)
    uint32_t     updateKind;      // kind 9: the update kind of the attribute update
    zqUint64_t   bytesSent;       // out: data bytes read from the object
    zqUint64_t   bytesOnWire;     // out: data bytes sent after compression
};

// Sends the object of one item: 0 or a return code; RC_FILE_CHANGED (153)
// when it changed while it was read, RC_READ_ERROR (152) when it went away
// or its link cannot be read, RC_COMPRESS_GREW (155) when compressed data
// grew after some of it was sent (the caller sends it again uncompressed).
int sdSendObj(Sess_o* sess, sdItem* item, sdStatusCB_t statusCB, void* cbData, ConfirmSettings* cs,
              int compressAlways, idObject* ids);

// The data senders; each sets the item's bytes sent and bytes on the wire.
int SendFileData(Sess_o* sess, sdItem* item, sdStatusCB_t statusCB, void* cbData, ConfirmSettings* cs,
                 int compressAlways, int follow);
int SendSymData(Sess_o* sess, sdItem* item, sdStatusCB_t statusCB, void* cbData);
int SendMntData(Sess_o* sess, sdItem* item, sdStatusCB_t statusCB, void* cbData);

// The network form of the attributes: the 20-byte header, then the 77-byte
// dependent block (transCliAttribDep). Each returns its length.
int AttribToNet(uint8_t* wire, const Attrib* attr);
int AttribDepToNetDep(uint8_t* wire, const Attrib* attr);

// The management-class binding across a fresh status call.
struct sdAttrSave {
    pmMgmtClass* mcP;
    uint32_t     mcNum;
    uint32_t     cgNum;
    nfDate       insDate;
    uint8_t      flagBits;   // binding state (low 3 bits) and bit 7 of flags
};
void SaveAttrState(sdAttrSave* save, const Attrib* attr);
void RestoreAttrState(Attrib* attr, const sdAttrSave* save);
