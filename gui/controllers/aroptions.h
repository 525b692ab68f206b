// The archive options of a run, shared by the archive controller, its
// selection window and the options dialog.
#pragma once
#include "session/session.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int AR_DESC_LEN = 256;

struct DcgArOptions {
    uint32_t forced;            // BAF_COMPRESSION, BAF_COMPRESS_ALWAYS
    bool     compression;
    bool     compressAlways;
    bool     deleteAfter;
    char     description[AR_DESC_LEN];
    std::vector<std::string> descriptions;   // the default one first, then the server's
    bool     overrideClass;
    uint16_t chosenClass;       // index into classMenu
    std::vector<std::string> classMenu;
    bool     descQueries;       // the server lists archive descriptions
};

// The defaults: the compression settings and which of them the server
// forces, the default description alone in the list.
DcgArOptions cgDefaultArOptions(Sess_o* session);
