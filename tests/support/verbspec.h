// A file specification of the verb tests: a path and file name in a file
// space with an id, the delimiter "/", freed with the test's scope.
#pragma once
#include "filedesc/filespec.h"

#include <cstdint>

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
