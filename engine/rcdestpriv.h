// The record behind rcdest.h, shared by its two source files.
#pragma once
#include "engine/rcdest.h"
#include "engine/restcore.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

struct RcPendingDir {
    std::string full;
    Attrib      attr;
};

struct RcDestDirs {
    int         rootFd = -1;   // the root as named (a link the user gave as root is followed)
    std::string root;
    int         dirFd = -1;    // the directory last opened, or -1
    bool        lent = false;  // dirFd is lent out (rcOpenDestDir with RC_DIR_LEND)
    int         retired = -1;  // a lent descriptor let go while lent: closed when given back
    std::string dir;           // its full name
    std::unordered_set<std::string> made;      // directories this restore made
    std::unordered_set<std::string> swept;     // directories cleared of temporaries left behind
    std::unordered_set<std::string> notDirs;   // names reported as no directory
    std::vector<RcPendingDir>       pending;   // directory attributes given at the end
    std::unordered_map<std::string, std::pair<uint64_t, uint64_t>> written;   // file -> device, inode
    std::unordered_map<std::string, std::string>                   groups;    // link group -> written name
    bool diskFull = false;     // an object was given up for a full disk
    bool named = false;        // new files go through a temporary name: the file system makes no unnamed ones
};
