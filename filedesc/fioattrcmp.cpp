// Comparing the server's copy of an object's attributes with the local
// record, and the small size and date helpers around it.
#include "filedesc/fioattrib.h"
#include "runtime/dates.h"
#include "runtime/int64.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstring>
#include <ctime>
#include <strings.h>
#include <sys/stat.h>

// Decides from two attribute records whether an object is unchanged, needs its attributes updated
// or needs a new backup, and derives dates and sizes from such records. fioCmpAttribs traces both
// records and then tests fields in order of weight; the first difference settles the answer, and
// verdict logs the reason while passing the result through. fioCmpRoot builds on that comparison
// or, when given a date, on fioAttrToNfdate. No state is kept between calls.
static int verdict(int result, const char* why)
{
    TRACE(TR_FIOATTRIBS, "%s\n", why);
    return result;
}

static void traceDirs(const Attrib* o, const Attrib* n)
{
    TRACE(TR_FIOATTRIBS, "fioCmpAttribs: Attribute comparison of two directories\n"
          "  file mode     %o %o\n  uid           %d %d\n  gid           %d %d\n"
          "  ACL size      %u %u\n  ACL checksum  %u %u\n",
          o->mode, n->mode, o->uid, n->uid, o->gid, n->gid, o->aclSize, n->aclSize,
          o->aclChecksum, n->aclChecksum);
}

static void traceFiles(const Attrib* o, const Attrib* n)
{
    TRACE(TR_FIOATTRIBS, "fioCmpAttribs: Attribute comparison of two files\n"
          "  ctime         %u %u\n  mtime         %u %u\n  file mode     %o %o\n"
          "  uid           %d %d\n  gid           %d %d\n  size          %llu %llu\n"
          "  ACL size      %u %u\n  ACL checksum  %u %u\n  inode         %u %u\n",
          (unsigned)o->ctime, (unsigned)n->ctime, (unsigned)o->mtime, (unsigned)n->mtime, o->mode,
          n->mode, o->uid, n->uid, o->gid, n->gid, (unsigned long long)pkTo64(o->size),
          (unsigned long long)pkTo64(n->size), o->aclSize, n->aclSize, o->aclChecksum,
          n->aclChecksum, o->inode, n->inode);
}

int fioCmpAttribs(const Attrib* o, const Attrib* n)
{
    // Consulted after the field tests, so that an old-form record with a real difference still
    // gets ATTRIBS_BACKUP and not the weaker ATTRIBS_UPDATE.
    bool oldForm = (o->flags & ATTR_FLAG_OLD) != 0;
    if (attrKind(o->objType) == ATTR_KIND_DIR && attrSubtype(o->objType) == ATTR_SUB_PLAIN) {
        traceDirs(o, n);
        // Size, times and inode do not count for a plain directory, and a changed owner or mode
        // means BACKUP here, where a file would get UPDATE.
        if (o->mode == n->mode && o->uid == n->uid && o->gid == n->gid && o->aclSize == n->aclSize &&
            o->aclChecksum == n->aclChecksum)
            return oldForm ? verdict(ATTRIBS_UPDATE, "-->Attribs old: returning ATTRIBS_UPDATE")
                           : verdict(ATTRIBS_EQUAL, "-->Attribs equal: returning ATTRIBS_EQUAL");
        return verdict(ATTRIBS_BACKUP, "-->Attribs different: returning ATTRIBS_BACKUP");
    }
    traceFiles(o, n);
    if (pkTo64(o->size) != pkTo64(n->size))
        return verdict(ATTRIBS_BACKUP, "-->Size different: returning ATTRIBS_BACKUP");
    // A symbolic link, judged by the mode in n, may differ in mtime without being backed up again.
    if (o->mtime != n->mtime && (n->mode & S_IFMT) != S_IFLNK)
        return verdict(ATTRIBS_BACKUP, "-->Mod Time different: returning ATTRIBS_BACKUP");
    if (o->aclSize != n->aclSize || o->aclChecksum != n->aclChecksum)
        return verdict(ATTRIBS_BACKUP, "-->ACL different: returning ATTRIBS_BACKUP");
    // Reached with size, mtime and ACL already settled: a file whose uid went from 100 to 200 gets
    // UPDATE, but with a new size as well it has already left with BACKUP.
    if (o->uid != n->uid || o->gid != n->gid)
        return verdict(ATTRIBS_UPDATE, "-->UID or GID changed: returning ATTRIBS_UPDATE");
    if (o->inode != n->inode || o->mode != n->mode)
        return verdict(ATTRIBS_UPDATE, "-->Inode or mode changed: returning ATTRIBS_UPDATE");
    if (oldForm) return verdict(ATTRIBS_UPDATE, "-->Old Attribs: returning ATTRIBS_UPDATE");
    return ATTRIBS_EQUAL;
}

// A 32-bit wire time as seconds: read unsigned, so that times after 2038
// stay in the future (the field covers 1970 to 2106).
static time_t wireTime(int32_t t) { return (time_t)(uint32_t)t; }

// Selects by which: 1 gives mtime, 3 gives atime, 2 gives the minus-infinite date. Other values
// leave date untouched and still return RC_OK.
int fioAttrToNfdate(const Attrib* a, nfDate* date, int which)
{
    if (!a || !date) return RC_OK;
    if (which == 2) {
        dateSetMinusInfinite(date);
        return RC_OK;
    }
    if (which != 1 && which != 3) return RC_OK;
    time_t t = wireTime(which == 1 ? a->mtime : a->atime);
    struct tm tm;
    if (localtime_r(&t, &tm)) dateConvert(&tm, date);
    return RC_OK;
}

// Without a date, UPDATE and BACKUP both count as changed. With one, n is not read: the result is
// 1 when o's mtime lies after date, and 0 when they are equal.
int fioCmpRoot(const Attrib* o, const Attrib* n, const nfDate* date)
{
    if (!date) return fioCmpAttribs(o, n) != ATTRIBS_EQUAL;
    nfDate m;
    fioAttrToNfdate(o, &m, 1);
    return dateCmp(&m, date) > 0;
}

int fioCmpforNewer(const Attrib* a, const Attrib* b)
{
    if (a->mtime > b->mtime) return 1;
    if (a->ctime > b->ctime) return 1;
    return 0;
}

// Empty files and directories count as 0; anything else gets 10 added, so 4096 becomes 4106.
zqUint64_t fioApproxSize(const Attrib* a)
{
    uint64_t size = pkTo64(a->size);
    if (attrKind(a->objType) == ATTR_KIND_DIR || size == 0) return pkFrom64(0);
    return pkFrom64(size + 10);
}

int fioIsFilesizeSupported(const Attrib* a) { return pkTo64(a->size) <= FIO_MAX_FILE_SIZE; }

int fioCmpObjectName(const char* a, const char* b, int mode)
{
    // A missing a sorts before a present b.
    if (!a || !b) return (!a && b) ? -1 : 1;
    return mode == 1 ? strcmp(a, b) : strcasecmp(a, b);
}
