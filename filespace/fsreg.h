// File-space registration on the server: registering a local file space
// or bringing its capacity and occupancy up to date, the dates of an
// incremental backup, and changes of a registration's name, type and
// delimiter information. Every exchange is FSQry, FSAdd or FSUpd for the
// session's node.
#pragma once
#include "filedesc/filespec.h"
#include "fileaccess/fsmount.h"
#include "runtime/zqtypes.h"

#include <cstdint>

struct Sess_o;

constexpr int FS_REG_INFO_LEN = 8;      // the information the client registers
constexpr int FS_REG_TYPE_LEN = 65;     // type name buffer, terminator included
constexpr int FS_REG_NAME_LEN = 1025;

// Update selectors of FSUpd.
constexpr uint16_t FSU_RENAME     = 0x01;
constexpr uint16_t FSU_TYPE       = 0x02;
constexpr uint16_t FSU_INCR_START = 0x08;
constexpr uint16_t FSU_INCR_END   = 0x10;
constexpr uint16_t FSU_INFO       = 0x80;
constexpr uint16_t FSU_STATS      = 0xE0;   // capacity and occupancy with the information

struct fsRequest_t {
    const char* name;                         // file-space name
    uint8_t     drive;                        // drive number, 0 on this platform
    uint32_t    fsID;                         // filled in
    char        typeName[FS_REG_TYPE_LEN];    // filled in
    uint8_t     info[FS_REG_INFO_LEN];        // filled in
    nfDate      startDate;                    // last incremental backup start, filled in
    nfDate      endDate;                      // and its completion
    char        delimiter;                    // filled in
    uint16_t    value16;                      // filled in
    int         added;                        // 1 when this call registered the file space
};

// One answer of a file-space query.
struct fsReply_t {
    char     name[FS_REG_NAME_LEN];
    uint32_t fsID;
    char     type[FS_REG_TYPE_LEN];
    uint8_t  info[FS_REG_INFO_LEN];
    uint16_t infoLength;
    char     delimiter;
    uint16_t value16;
    nfDate   start, end;
};

// A query of node's file spaces (the session's node when none) matching
// pattern, and its answers: 0 per file space, 121 at the end, 2 when none
// matched, or the error.
int fsQuerySend(Sess_o* sess, const char* node, const char* pattern);
int fsQueryReply(Sess_o* sess, fsReply_t* reply);

// The information a file space is registered with: seven zero bytes and the drive.
void fsMakeRegInfo(uint8_t drive, uint8_t out[FS_REG_INFO_LEN]);

int fsCheckAdd(Sess_o* sess, fsRequest_t* request, fileSpec_t* spec);
int fsIncrDateUpdate(Sess_o* sess, uint32_t fsID, const char* name, uint16_t selector, nfDate* date);
int fsNameUpdate(Sess_o* sess, uint32_t fsID, const char* name);
int fsTypeUpdate(Sess_o* sess, const char* name, const char* typeName);
int fsDirDelimiterUpdate(Sess_o* sess, const char* name, const uint8_t info[FS_REG_INFO_LEN]);
int fsDriveUpdate(Sess_o* sess, const char* name, uint8_t drive);
int fsNameMigrate(Sess_o* sess, fileSpec_t* spec, const fsInfo_t* info);

int fsGetLabel(const char* name, char* label);
int fsCheckDupLabel(const char* name);
int fsCheckLabel(const char* name);
int fsUpdFSnameEntry(const char* name);
int fsDelFSnameEntry(const char* name);
