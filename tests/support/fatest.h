// Shared helpers of the file-access tests: a specification for a path and
// the standard tools as references.
#pragma once
#include "filedesc/filespec.h"
#include "tests/support/reftools.h"

#include <string>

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
