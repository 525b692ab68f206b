// The times of an attribute record in 64 bits: the 32-bit fields the wire
// has always carried, and their upper halves in platform words.
#include "filedesc/fioattrib.h"

namespace {

int64_t joined(int32_t low, uint32_t high) { return (int64_t)(((uint64_t)high << 32) | (uint32_t)low); }

}   // namespace

int64_t attrMtime(const Attrib* a) { return joined(a->mtime, a->platformWords[ATTR_WORD_MTIME_HIGH]); }
int64_t attrAtime(const Attrib* a) { return joined(a->atime, a->platformWords[ATTR_WORD_ATIME_HIGH]); }
int64_t attrCtime(const Attrib* a) { return joined(a->ctime, a->platformWords[ATTR_WORD_CTIME_HIGH]); }

void attrSetTimes(Attrib* a, int64_t mtime, int64_t atime, int64_t ctime)
{
    a->mtime = (int32_t)(uint32_t)mtime;
    a->atime = (int32_t)(uint32_t)atime;
    a->ctime = (int32_t)(uint32_t)ctime;
    a->platformWords[ATTR_WORD_MTIME_HIGH] = (uint32_t)((uint64_t)mtime >> 32);
    a->platformWords[ATTR_WORD_ATIME_HIGH] = (uint32_t)((uint64_t)atime >> 32);
    a->platformWords[ATTR_WORD_CTIME_HIGH] = (uint32_t)((uint64_t)ctime >> 32);
}
