// Shared helpers of the file-access tests: a specification for a path and
// the standard tools as references.
#pragma once
#include "filedesc/filespec.h"
#include "tests/support/reftools.h"

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

// A specification whose full name is path: file space "/", the path up to
// the last delimiter, the file name from there.
struct PathSpec {
    fileSpec_t* s;
    explicit PathSpec(const std::string& path)
        : s(fmNewFileSpec("/", path.substr(0, path.rfind('/')).c_str(), path.substr(path.rfind('/')).c_str()))
    {
    }
    ~PathSpec() { fmDeleteFileSpec(s); }
    PathSpec(const PathSpec&) = delete;
    PathSpec& operator=(const PathSpec&) = delete;
    operator fileSpec_t*() { return s; }
    fileSpec_t* operator->() { return s; }
};

// A shell word in single quotes.
inline std::string zqtQuote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Where a file holds data as the file system says (SEEK_DATA, SEEK_HOLE):
// [start, end) of each run; the rest are holes.
inline std::vector<std::pair<off_t, off_t>> zqtDataRuns(const std::string& path)
{
    std::vector<std::pair<off_t, off_t>> runs;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return runs;
    off_t end = lseek(fd, 0, SEEK_END);
    for (off_t at = 0; at < end;) {
        off_t from = lseek(fd, at, SEEK_DATA);
        if (from < 0) break;
        off_t to = lseek(fd, from, SEEK_HOLE);
        runs.emplace_back(from, to);
        at = to;
    }
    close(fd);
    return runs;
}
