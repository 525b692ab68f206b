// The options of a restore or retrieve, shared by its controller, its
// selection window and the options and destination dialogs.
#pragma once
#include "filedesc/filespec.h"
#include "session/session.h"

#include <cstdint>

// Options the server forces (bits of the forced mask).
enum : uint32_t { RSF_SKIP_PERMISSIONS = 0x8, RSF_SKIP_SECURITY_CRC = 0x10, RSF_REPLACE = 0x200,
                  RSF_IF_NEWER = 0x400 };

struct DcgRestOptions {
    uint32_t function;        // FUNC_RESTORE or FUNC_RETRIEVE
    uint32_t forced;          // RSF_*
    uint32_t filesOnly;
    uint32_t dirsOnly;        // wins over filesOnly
    uint32_t filesAndDirs;
    uint32_t replace;
    uint32_t prompt;          // ask before replacing
    uint32_t replaceReadOnly; // with replace: read-only objects too
    uint32_t ifNewer;
    uint32_t unused;
    uint32_t skipPermissions;
    uint32_t skipSecurityCrc;
};

// Where the objects go; exactly one of the four path flags is set.
constexpr int RSD_PATH_LEN = 1024;
struct DcgRestoreDestOptions {
    uint32_t function;
    uint32_t inPlace;                  // 1: where they came from
    char     path[RSD_PATH_LEN];       // the destination when not in place
    uint32_t keepCompletePath;
    uint32_t keepPathBelowSelection;
    uint32_t keepNoPath;
    uint32_t keepNoBaseDir;
    uint32_t unused;
};

// The defaults from the session's options and the server's forced settings.
DcgRestOptions        cgDefaultRestOptions(Sess_o* session, uint32_t function);
DcgRestoreDestOptions cgDefaultDestOptions(uint32_t function);

// The engine's replace setting (1 ask, 2 replace, 3 keep, 4 replace
// read-only too) and overwrite state (0 new objects only, 1 overwrite,
// 2 also read-only) of the options.
void cgMapReplaceOption(const DcgRestOptions& options, uint8_t* replaceMode, uint8_t* overwriteMode);

// The destination directory path (ending in "/") as the engine's
// destination: its file space and the path below it; null when it names
// no local file space.
fileSpec_t* cgNewDestinationSpec(const char* path);
