// File-space and access-rule verbs: adding, updating, deleting and querying
// the node's file-space registrations, and defining, deleting and querying
// the access rules with which the node lets others see its objects.
// Changing verbs run in a transaction of their own; the server's abort
// reason is returned.
#pragma once
#include "session/session.h"
#include "filedesc/filespec.h"

#include <cstdint>

constexpr uint32_t FSADD_LEN       = 35;
constexpr uint32_t FSUPD_LEN       = 39;
constexpr uint32_t FSDEL_LEN       = 9;
constexpr uint32_t FSQRY_LEN       = 12;
constexpr uint32_t FSQRYRESP_LEN   = 53;
constexpr uint32_t AUTHDEF_LEN     = 25;
constexpr uint32_t AUTHDEL_LEN     = 8;
constexpr uint32_t AUTHQRY_LEN     = 4;
constexpr uint32_t AUTHQRYRESP_LEN = 29;

// Sizes of the callers' output buffers, the terminating zero included;
// longer texts from the server are cut to them.
constexpr int CU_FS_NAME_LEN   = 1025;
constexpr int CU_FS_TYPE_LEN   = 65;
constexpr int CU_FS_INFO_LEN   = 8;     // information bytes taken (no zero)
constexpr int CU_AUTH_NAME_LEN = 65;    // node and owner of a rule

constexpr uint32_t NULL_FSID = 0;

int cuFSAdd(Sess_o* sess, const char* name, const char* typeName, const uint8_t* info, uint16_t infoLength,
            char delimiter, uint16_t value, uint32_t capacityHigh, uint32_t capacityLow,
            uint32_t occupancyHigh, uint32_t occupancyLow);
// Absent parts are null; absent texts go out as empty fields, an absent
// delimiter and absent numbers as 0.
int cuFSUpd(Sess_o* sess, uint32_t fsID, uint16_t selector, const char* name, const char* typeName,
            const uint8_t* info, uint16_t infoLength, const zqUint64_t* capacity, const zqUint64_t* occupancy,
            const char* delimiter);
int cuFSDel(Sess_o* sess, uint32_t fsID, uint8_t kind);
int cuFSQry(Sess_o* sess, const char* node, const char* namePattern);
// One answer. Outputs may be null: name (CU_FS_NAME_LEN), type
// (CU_FS_TYPE_LEN), info (CU_FS_INFO_LEN bytes; *infoLength the full
// length), dates of 7 bytes. 0 per file space; at the end 121 after at
// least one file space, 2 when none matched; an abort reason; 136.
int cuGetFSQryResp(Sess_o* sess, char* name, uint32_t* fsID, char* typeName, uint8_t* info,
                   uint16_t* infoLength, char* delimiter, uint16_t* value, nfDate* startDate, nfDate* endDate);

int cuAuthDef(Sess_o* sess, uint8_t type, const char* node, const char* owner, const fileSpec_t* spec);
int cuAuthDel(Sess_o* sess, uint32_t ruleId);
int cuAuthQry(Sess_o* sess);
// One rule: node and owner (CU_AUTH_NAME_LEN), the file space id, path and
// file name into spec. 0 per rule, 121 at the end, 2 when nothing matched,
// an abort reason, 136.
int cuGetAuthQryResp(Sess_o* sess, uint32_t* ruleId, uint8_t* type, char* node, char* owner, fileSpec_t* spec);
