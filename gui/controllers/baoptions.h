// The backup options of a run, shared by the backup controller, its
// selection window and the options dialog.
#pragma once
#include "session/session.h"

#include <cstdint>

enum zqBackType_t : uint8_t { BT_INCREMENTAL = 0, BT_INCR_BY_DATE = 1, BT_SELECTIVE = 2, BT_ARCHIVE = 3 };

// Options the server forces (bits of the forced mask).
enum : uint32_t { BAF_COMPRESSION = 0x1, BAF_COMPRESS_ALWAYS = 0x2, BAF_MEMORY_EFFICIENT = 0x4,
                  BAF_SKIP_PERMISSIONS = 0x8, BAF_SKIP_SECURITY_CRC = 0x10 };

struct cgBackChoice {
    unsigned     msgNum;
    zqBackType_t type;
};

struct DcgBaOptions {
    uint32_t     forced;
    bool         compression;
    bool         compressAlways;
    bool         memoryEfficient;
    uint8_t      choice;       // index into choices
    cgBackChoice choices[3];
    bool         skipPermissions;
    bool         skipSecurityCrc;
};

// The defaults from the session's options and the server's forced settings.
DcgBaOptions cgDefaultBaOptions(Sess_o* session);
// The type of the chosen entry (incremental for an index out of range).
zqBackType_t cgChosenBackType(const DcgBaOptions& options);
