// Reading the mount table of this system.
#include "jur/psmount.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"

#include <cstring>
#include <mntent.h>
#include <string>

// Copies the mount table line by line into a growing heap array that the caller then owns, and
// recognises kernel file systems by their type name. The table's path sits in one static string,
// so a path set there holds for later reads until it is replaced. A read that runs out of memory
// frees what it has built and leaves the caller's results null and zero.
static const char* const pseudoTypes[] = {
    "proc", "sysfs", "devpts", "devtmpfs", "cgroup", "cgroup2", "securityfs",
    "pstore", "debugfs", "tracefs", "mqueue", "hugetlbfs", "configfs",
    "fusectl", "binfmt_misc", "bpf", "autofs",
};

static const char kSystemTable[] = "/proc/self/mounts";
static std::string tablePath = kSystemTable;

void psSetMountTablePath(const char* path) { tablePath = path ? path : kSystemTable; }
const char* psGetMountTablePath() { return tablePath.c_str(); }

int psIsPseudoFs(const char* type)
{
    for (const char* t : pseudoTypes)
        if (type && strcmp(t, type) == 0) return 1;
    return 0;
}

void psFreeMountTable(psMountRec* recs, int count)
{
    if (!recs) return;
    for (int i = 0; i < count; i++) {
        ZQ_FREE(recs[i].mountPoint);
        ZQ_FREE(recs[i].fsType);
        ZQ_FREE(recs[i].options);
        ZQ_FREE(recs[i].special);
    }
    ZQ_FREE(recs);
}

int psReadMountTable(psMountRec** recs, int* count)
{
    *recs = nullptr;
    *count = 0;
    FILE* f = setmntent(tablePath.c_str(), "r");
    if (!f) return RC_OK;
    int cap = 0, n = 0;
    psMountRec* out = nullptr;
    int rc = RC_OK;
    struct mntent ent;
    char buf[4 * 4096];
    while (getmntent_r(f, &ent, buf, sizeof buf)) {
        if (n == cap) {
            // The capacity goes 32, 64, 128, so the 33rd line causes the first reallocation.
            int ncap = cap ? cap * 2 : 32;
            // The heap logs a reallocation of nothing: the first table is new.
            const long bytes = (long)ncap * (long)sizeof(psMountRec);
            psMountRec* grown = (psMountRec*)(out ? ZQ_REALLOC(out, bytes) : ZQ_MALLOC(bytes));
            if (!grown) { rc = RC_NO_MEMORY; break; }
            out = grown;
            cap = ncap;
        }
        psMountRec& r = out[n];
        memset(&r, 0, sizeof r);
        // The fields of ent point into buf, which the next line overwrites, so each is copied.
        r.mountPoint = ZQ_STRDUP(ent.mnt_dir);
        r.fsType     = ZQ_STRDUP(ent.mnt_type);
        r.options    = ZQ_STRDUP(ent.mnt_opts);
        r.special    = ZQ_STRDUP(ent.mnt_fsname);
        // Counted before the copies are checked, so that a partly filled record is freed with the
        // rest.
        n++;
        if (!r.mountPoint || !r.fsType || !r.options || !r.special) { rc = RC_NO_MEMORY; break; }
    }
    endmntent(f);
    if (rc != RC_OK) {
        psFreeMountTable(out, n);
        return rc;
    }
    *recs = out;
    *count = n;
    return RC_OK;
}
