// Restore verbs: the query of the node's restartable restores and their
// cancelling, the no-query restore request, the retrieval of objects by
// id, and the two drains that read a server's stream to its end when the
// client stops in the middle of it.
#pragma once
#include "session/session.h"
#include "filedesc/filespec.h"
#include "runtime/zqtypes.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t RESTOREQRY_LEN     = 20;
constexpr uint32_t RESTOREQRYRESP_LEN = 65;
constexpr uint32_t CANCELRESTORE_LEN  = 26;
constexpr uint32_t NOQUERYRESTORE_LEN = 58;
constexpr uint32_t OBJRTRV_LEN        = 10;
constexpr uint32_t OBJRTRV_ID_LEN     = 8;
constexpr uint32_t OBJRTRV_PART_LEN   = 24;   // id, offset and length of ObjRtrvPartial

// Repository kinds of ObjRtrv.
constexpr uint8_t REPOS_ALL = 1, REPOS_ARCHIVE = 10, REPOS_BACKUP = 11, REPOS_ANYMATCH = 12, REPOS_DISASTER = 13;

// Node and owner texts of a restartable restore, the terminating zero
// included; longer ones are refused (119), never cut.
constexpr size_t CU_RESTART_NAME_LEN = 65;

// One restartable restore as the server keeps it.
struct CuRestartInfo {
    uint8_t  objTypeFilter;       // option byte 1
    uint8_t  waitNotice;          // option byte 2
    uint8_t  display[4];          // display bytes 1 to 4: option bytes 3 to 6
    uint32_t displayValue[2];     // option values 1 and 2
    uint32_t restoreKey;
    nfDate   restoreDate;         // sent back in CancelRestore
    nfDate   pitDate;
};

// The option bytes and values of a no-query restore, in their order.
struct CuNqrOptions {
    uint8_t  byte[6];             // option bytes 1 to 6
    uint32_t value[2];            // option values 1 and 2
};

// VB_RestoreQry inside the caller's transaction; an empty owner asks for
// every owner.
int cuRestQry(Sess_o* sess, const char* node, const char* owner);
// One answer: node and owner (CU_RESTART_NAME_LEN each; a leading
// match-anything byte gives "*"), the restore's fields, and its restore
// specification (the restart block) by address and length in the verb
// buffer, good until the next receive. Each output may be null. 0 per
// restore; 121 at the end; 2 when none; the server's reason; 119; 136.
int cuGetRestQryResp(Sess_o* sess, char* node, char* owner, CuRestartInfo* entry, const uint8_t** spec,
                     uint16_t* specLength);
// Drops the restartable restore in a transaction of its own: 0, the
// server's reason, or the failure.
int cuCancelRestore(Sess_o* sess, const CuRestartInfo* entry);

// NoQueryRestore for spec's path and file-name patterns (no BeginTxn goes
// first). restart: 1 on a resumed attempt. data: the restart block. date:
// the point in time (null: zero bytes). 0, 109, 119 or the send failure.
int cuNoQryRestore(Sess_o* sess, const fileSpec_t* spec, const char* node, const char* owner,
                   const CuNqrOptions* options, int restart, const uint8_t* data, uint16_t dataLength,
                   const nfDate* date);

// ObjRtrv for count ids (at least 1, as many as fit the verb buffer, else
// 109). flag: the mount wait, 2 wait, 1 do not.
int cuObjRtrv(Sess_o* sess, const zqUint64_t* ids, uint16_t count, uint8_t kind, uint8_t flag);

// A part of an object: offset and length into its stored stream (both 0:
// the whole object).
struct CuObjPart {
    zqUint64_t id;
    uint64_t   offset, length;
};
// ObjRtrvPartial: as cuObjRtrv, with a part per object.
int cuObjRtrvPartial(Sess_o* sess, const CuObjPart* parts, uint16_t count, uint8_t kind, uint8_t flag);

// Reads the server's stream up to its EndTxn, answering each Confirm no:
// 0, or the failure of a receive or an answer.
int cuFlushServerStream(Sess_o* sess);
// Reads a no-query restore stream up to EndNoQueryRestore: Confirm answered
// ConfirmRespNum (2, 0), MediaMount MediaMountResp 2 while the client
// answers mounts, EndTxn EndTxnResp (2, 0). 0 or the failure.
int cuFlushServer(Sess_o* sess);

// Whether object names need converting to the server's code page: never.
int cuNeedObjNameCharConvert(Sess_o* sess);
