// Trees described as tables: each entry a path with its kind, mode, owner,
// contents, link target, hard-link group, hole and times. A table is made
// on disk, and two trees are compared by an independent walk of both (kind,
// contents, target, mode, owner, modification time, link groups and
// sparseness), each difference told in a line.
#pragma once
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

enum class ZqtKind { Dir, File, Symlink, Fifo };

struct ZqtEntry {
    std::string path;                 // below the root, "a/b"
    ZqtKind     kind = ZqtKind::File;
    mode_t      mode = 0644;          // permission and set-id bits
    std::string content;              // a file's bytes (before its hole)
    std::string target;               // a symbolic link's text
    std::string linkOf;               // a file: another name of this earlier entry's file
    uint64_t    holeTo = 0;           // a file: a hole from its content to here, then "end"
    int64_t     mtime = 0;            // 0: left as made
    uid_t       uid = (uid_t)-1;      // -1: the maker's
    gid_t       gid = (gid_t)-1;
};

// Makes the entries below root (which exists); directories are given
// their modes, owners and times last, the deepest first. Empty when all
// went well, else what failed.
std::string zqtMakeTree(const std::string& root, const std::vector<ZqtEntry>& entries);

struct ZqtCompare {
    bool times = true;        // modification times (not of links)
    bool owners = true;
    bool rootAttrs = false;   // the two roots' own mode, owner and times
};
// The differences between the trees at a and b (names relative to them).
std::vector<std::string> zqtCompareTrees(const std::string& a, const std::string& b, ZqtCompare how = {});
// Every name below root (relative, sorted) whose status can be read.
std::vector<std::string> zqtTreeNames(const std::string& root);
