// The facts of the local file spaces held for one run's preparation.
#include "fileaccess/fsfacts.h"
#include "fileaccess/fiostat.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"

#include <cstring>
#include <string>
#include <sys/statvfs.h>
#include <vector>

namespace {

// Keeps a per-thread copy of the mount table and of successful status and capacity answers, so
// that repeated questions between fsHoldFacts and fsDropFacts are answered from memory. Outside
// that span requests pass straight through and nothing is stored. While held, the first successful
// call fills the store and later ones are served from it, and callers get copies of their own, not
// pointers into the store. Stored answers do not age: a file system that fills up meanwhile still
// shows its first numbers until the facts are dropped or held anew.
struct MountLine {
    std::string mountPoint, fsType, options, special;
};

// Only the structure op selects is filled, st for FIO_STAT and sv for FIO_STATVFS; the other stays
// zero.
struct StatFact {
    int                op;
    std::string        path;
    struct stat        st;
    struct statvfs     sv;
};

struct Facts {
    bool                   held = false;
    bool                   haveTable = false;
    std::string            tablePath;   // the table the copy was read from
    std::vector<MountLine> table;
    std::vector<StatFact>  stats;
};

thread_local Facts facts;

int copyOut(const std::vector<MountLine>& table, psMountRec** recs, int* count)
{
    *recs = nullptr;
    *count = 0;
    if (table.empty()) return RC_OK;
    auto* out = static_cast<psMountRec*>(ZQ_CALLOC(table.size(), sizeof(psMountRec)));
    if (!out) return RC_NO_MEMORY;
    int n = 0;
    for (const MountLine& l : table) {
        psMountRec& r = out[n++];
        r.mountPoint = ZQ_STRDUP(l.mountPoint.c_str());
        r.fsType = ZQ_STRDUP(l.fsType.c_str());
        r.options = ZQ_STRDUP(l.options.c_str());
        r.special = ZQ_STRDUP(l.special.c_str());
        // n already counts this record, so the strings it did get are freed with the earlier
        // records. The caller keeps the null and 0 set at the top.
        if (!r.mountPoint || !r.fsType || !r.options || !r.special) {
            psFreeMountTable(out, n);
            return RC_NO_MEMORY;
        }
    }
    *recs = out;
    *count = n;
    return RC_OK;
}

// Paths match by exact text, so /home and /home/ are two facts. The pointer leads into the vector
// and must be used before the next push_back, which may move the elements.
StatFact* findStat(int op, const char* path)
{
    for (StatFact& f : facts.stats)
        if (f.op == op && f.path == path) return &f;
    return nullptr;
}

}   // namespace

void fsHoldFacts()
{
    facts = Facts{};
    facts.held = true;
}

void fsDropFacts() { facts = Facts{}; }

int fsReadMountTable(psMountRec** recs, int* count)
{
    const char* tablePath = psGetMountTablePath();
    if (!facts.held) return psReadMountTable(recs, count);
    // A copy read from another table path does not count: the table is then read again and
    // replaces it.
    if (facts.haveTable && facts.tablePath == (tablePath ? tablePath : "")) return copyOut(facts.table, recs, count);
    int rc = psReadMountTable(recs, count);
    if (rc != RC_OK) return rc;
    facts.table.clear();
    for (int i = 0; i < *count; i++) {
        const psMountRec& r = (*recs)[i];
        facts.table.push_back({r.mountPoint, r.fsType, r.options, r.special});
    }
    facts.haveTable = true;
    facts.tablePath = tablePath ? tablePath : "";
    return RC_OK;
}

int fsStatFact(int op, const char* path, void* result)
{
    if (!facts.held || (op != FIO_STAT && op != FIO_STATVFS) || !path) return fioStatCall(op, path, result);
    if (const StatFact* f = findStat(op, path)) {
        if (op == FIO_STAT) memcpy(result, &f->st, sizeof f->st);
        else memcpy(result, &f->sv, sizeof f->sv);
        return 0;
    }
    int rc = fioStatCall(op, path, result);
    if (rc != 0) return rc;
    StatFact f{};
    f.op = op;
    f.path = path;
    if (op == FIO_STAT) memcpy(&f.st, result, sizeof f.st);
    else memcpy(&f.sv, result, sizeof f.sv);
    facts.stats.push_back(f);
    return 0;
}

void fsKeepStatFact(const char* path, const struct stat* st)
{
    // A fact already held wins over the new one, so answers do not change in the middle of a hold.
    if (!facts.held || !path || !st || findStat(FIO_STAT, path)) return;
    StatFact f{};
    f.op = FIO_STAT;
    f.path = path;
    f.st = *st;
    facts.stats.push_back(f);
}
