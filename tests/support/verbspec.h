// A file specification of the verb tests: a path and file name in a file
// space with an id, the delimiter "/", freed with the test's scope.
#pragma once
#include "filedesc/filespec.h"
#include "tests/support/signontest.h"

#include <cstdint>
#include <string>

struct Spec {
    fileSpec_t* p;
    Spec(const char* hl, const char* ll, uint32_t fsID = 7) : p(fmNewFileSpec("/fs", hl, ll))
    {
        fmSetfsID(p, fsID);
        p->dirDelimiter = '/';
    }
    ~Spec() { fmDeleteFileSpec(p); }
    Spec(const Spec&) = delete;
    Spec& operator=(const Spec&) = delete;
};

// An attribute block of this platform for an object of objType; seed
// varies its dependent bytes, so that two versions can be told apart.
inline std::string zqtAttrBlock(uint8_t objType, uint8_t seed)
{
    std::string b = hx("06 06 14 00 4d 0c 07 01 00 00 00 00 00 00 00 05 00 00 06 00");
    b[17] = char(objType);
    for (int i = 0; i < 77; ++i) b += char(seed + i);
    return b;
}
inline const uint8_t* zqtBytes(const std::string& b) { return reinterpret_cast<const uint8_t*>(b.data()); }
