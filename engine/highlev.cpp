// High-level queries: one object's newest version, the server subdirectory
// walk and the upper date limit they share.
#include "engine/highlev.h"

#include "runtime/dates.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "runtime/yieldhook.h"
#include "session/cuarchverbs.h"
#include "session/cubackverbs.h"
#include "session/cuobjname.h"
#include "session/cutxn.h"

#include <cstring>
#include <functional>
#include <string>

namespace {

// Holds a meaningful date just while HaveLimit is true.
nfDate  LimitDate;
bool    HaveLimit = false;
DirTree* WalkTree = nullptr;   // the one active walk

// Dates compare as bytes, and one equal to the limit is still within it.
bool withinLimit(const nfDate& d) { return !HaveLimit || memcmp(d.b, LimitDate.b, NFDATE_LEN) <= 0; }

// The name and srvAttr handed out by the walk point into this tree, so they must not be used after
// it ends.
void endWalk()
{
    dtDestroy(WalkTree);
    WalkTree = nullptr;
}

// Reads one answer of either repository.
int nextAnswer(Sess_o* sess, bool backup, uint32_t* fsID, char* path, char* name, Attrib* attr, ServerAttrib* sa)
{
    return backup ? cuGetBackQryResp(sess, fsID, path, name, attr, sa, nullptr)
                  : cuGetArchQryResp(sess, fsID, path, name, attr, sa, nullptr, nullptr);
}

// Both date ranges run from minus to plus infinite, so the query itself excludes nothing by date;
// readToEnd applies the upper limit to the answers.
int sendArchQry(Sess_o* sess, const char* node, const fileSpec_t* spec, const char* owner, const char* description)
{
    nfDate low, high;
    dateSetMinusInfinite(&low);
    dateSetPlusInfinite(&high);
    const nfDate* all[4] = {&low, &high, &low, &high};
    return cuArchQry(sess, node, spec, 2, 0, 0, owner, 2, all, description);
}

// Does not return 0: the loop ends with the code of the answer that stopped it, RC_NO_MORE_DATA at
// a normal end, or with the first nonzero result of take.
int readToEnd(Sess_o* sess, bool backup, int* count, const std::function<int(const char*, const char*, const Attrib&, const ServerAttrib&)>& take)
{
    char path[CU_PATH_LEN], name[CU_NAME_LEN];
    for (;;) {
        uint32_t fsID = 0;
        Attrib a{};
        ServerAttrib sa{};
        int rc = nextAnswer(sess, backup, &fsID, path, name, &a, &sa);
        // An answer whose name doesn't fit the buffers is passed over, uncounted, and reading goes
        // on.
        if (rc == RC_NAME_TOO_LONG) continue;
        if (rc != 0) return rc;
        // The count includes versions the limit drops, so a long run of dropped answers still
        // yields at every 50th.
        if (++*count % 50 == 0) zqYield(1);
        if (!withinLimit(sa.insDate)) continue;
        if (int t = take(path, name, a, sa)) return t;
    }
}

// Fills the tree with the directories below path.
int fillFromServer(DirTree* tree, Sess_o* sess, int repo, uint32_t fsID, const char* path, uint8_t state,
                   const char* node, const char* owner, const nfDate* date)
{
    const bool backup = repo == HL_REPO_BACKUP;
    const char* ownOwner = sessGetString(sess, SI_OWNER);
    const char* ownNode = sessGetString(sess, SI_NODE_NAME);
    // The fast way needs a backup query, a session without an owner, and a node that is empty or
    // the session's own.
    const bool fast = backup && (!ownOwner || !ownOwner[0]) &&
                      (!node || !node[0] || (ownNode && strcmp(node, ownNode) == 0));
    TRACE(TR_GENERAL, "hlGetServSubDir: %s, %s", fast ? "Fast" : "Slow",
          repo == HL_REPO_BACKUP ? "Backup" : repo == HL_REPO_ARCHIVE ? "Archive" : "ERROR");
    const std::string p = path ? path : "";
    int count = 0;
    // Enters a directory object under its full path, with its attributes and server attributes;
    // "/home" and "/ann" enter "/home/ann".
    auto enterFull = [&](const char* hl, const char* ll, const Attrib& a, const ServerAttrib& sa) {
        std::string full = std::string(hl) + ll;
        return dtInsDir(tree, full.c_str(), &a, reinterpret_cast<const uint8_t*>(&sa)) < 0 ? RC_NO_MEMORY : 0;
    };
    if (fast) {
        int found = 0;
        for (int pass = 0; pass < 2; ++pass) {
            std::string hl = pass == 0 ? p : p + "/*";
            fileSpec_t* spec = fmNewFileSpec("", hl.c_str(), "/*");
            if (!spec) return RC_NO_MEMORY;
            fmSetfsID(spec, fsID);
            int rc = cuBeginTxn(sess);
            if (rc == 0) rc = cuBackQry(sess, node ? node : "", spec, 2, 0, 0, owner ? owner : "", state, 0, nullptr);
            fmDeleteFileSpec(spec);
            if (rc != 0) return rc;
            rc = readToEnd(sess, true, &count, enterFull);
            if (rc == RC_NO_MORE_DATA) ++found;
            else if (rc != RC_ABORT_NO_MATCH) return rc;
        }
        // One pass that read its answers to the end is enough. When neither matched, the slow way
        // is tried on the same tree.
        if (found) return 0;
    }
    // The slow way: every object below the path enters by its path.
    fileSpec_t* spec = fmNewFileSpec("", (p + "/*").c_str(), "/*");
    if (!spec) return RC_NO_MEMORY;
    fmSetfsID(spec, fsID);
    int rc = cuBeginTxn(sess);
    if (rc == 0)
        rc = backup ? cuBackQry(sess, node ? node : "", spec, 1, 0, 0, owner ? owner : "", state, 2, date)
                    : sendArchQry(sess, node ? node : "", spec, owner ? owner : "", "*");
    // The specification is needed just for sending, so it is freed here on success and failure
    // alike, before the answers are read.
    fmDeleteFileSpec(spec);
    if (rc != 0) return rc;
    // Just the path part is entered, without attributes, so many objects of one directory name the
    // same path again and again.
    rc = readToEnd(sess, backup, &count, [&](const char* hl, const char*, const Attrib&, const ServerAttrib&) {
        return dtInsDir(tree, hl, nullptr, nullptr) < 0 ? RC_NO_MEMORY : 0;
    });
    if (rc == RC_NO_MORE_DATA) return 0;
    return rc;
}

// The attributes are copied, but path, name and srvAttr stay pointers. The iteration rewrites its
// path buffer at each step, so a caller keeping a path must copy it before the next call.
void copyOut(hlSubDir* out, const char* path, const char* name, const Attrib& a, const uint8_t* sa, int d, int l)
{
    out->path = path;
    out->name = name;
    out->attr = a;
    out->srvAttr = sa;
    out->depth = d;
    out->last = l;
}

} // namespace

// A null date lifts the limit. Otherwise the date is copied and holds for later walks and object
// queries until it is changed or reset.
void hlSettoDate(const nfDate* date)
{
    if (!date) {
        HaveLimit = false;
        return;
    }
    LimitDate = *date;
    HaveLimit = true;
}

void hlResettoDate() { HaveLimit = false; }

int hlQryOneObj(Sess_o* sess, int repository, fileSpec_t* spec, uint8_t state, const char* node,
                const char* owner, uint8_t selector, Attrib* attr, ServerAttrib* sattr, const char* description)
{
    if (repository != HL_REPO_BACKUP && repository != HL_REPO_ARCHIVE) return 0;
    int rc = hlQryOneObjSend(sess, repository, spec, state, node, owner, selector, description);
    return rc != 0 ? rc : hlQryOneObjRecv(sess, repository, spec, attr, sattr);
}

int hlQryOneObjSend(Sess_o* sess, int repository, const fileSpec_t* spec, uint8_t state, const char* node,
                    const char* owner, uint8_t selector, const char* description)
{
    if (repository != HL_REPO_BACKUP && repository != HL_REPO_ARCHIVE) return RC_INVALID_KEYWORD;
    const bool backup = repository == HL_REPO_BACKUP;
    int rc = cuBeginTxn(sess);
    // The selector goes into the backup query alone and the description into the archive query
    // alone, where null becomes "*".
    if (rc == 0)
        rc = backup ? cuBackQry(sess, node ? node : "", spec, 2, 0, 0, owner ? owner : "", state, selector, nullptr)
                    : sendArchQry(sess, node ? node : "", spec, owner ? owner : "", description ? description : "*");
    return rc;
}

// The repository must be the one given to the send, since it chooses which kind of answer is read.
int hlQryOneObjRecv(Sess_o* sess, int repository, fileSpec_t* spec, Attrib* attr, ServerAttrib* sattr)
{
    const bool backup = repository == HL_REPO_BACKUP;
    // Cleared first, so that finding nothing leaves zeros and not the caller's old values.
    if (attr) memset(attr, 0, sizeof(*attr));
    if (sattr) memset(sattr, 0, sizeof(*sattr));
    bool have = false;
    nfDate kept{};
    std::string keptPath, keptName;
    int count = 0;
    int rc = readToEnd(sess, backup, &count, [&](const char* hl, const char* ll, const Attrib& a, const ServerAttrib& sa) {
        // The first answer is kept whatever its date, later ones just when strictly newer; of
        // equal dates the earlier answer stays. Days 1, 3, 2 arriving in that order leave day 3.
        if (!have || memcmp(sa.insDate.b, kept.b, NFDATE_LEN) > 0) {
            have = true;
            kept = sa.insDate;
            if (attr) *attr = a;
            if (sattr) *sattr = sa;
            keptPath = hl;
            keptName = ll;
        }
        // Zero keeps the reading going to the end, as a newer version may still come and the
        // answers to the next query sent follow these.
        return 0;
    });
    if (rc != RC_NO_MORE_DATA && rc != RC_ABORT_NO_MATCH) return rc;
    // With nothing found, spec keeps the path and name it came with.
    if (have && (fmSetPathName(spec, keptPath.c_str()) != 0 || fmSetFileName(spec, keptName.c_str()) != 0))
        return RC_NO_MEMORY;
    return 0;
}

int hlGetFirstServSubDir(Sess_o* sess, int repository, uint32_t fsID, uint8_t state, const char* path,
                         hlSubDir* out, int* count, const char* node, const char* owner, const nfDate* date)
{
    TRACE(TR_GENERAL, "hlGetFirstServSubDir: file space %u, path %s", fsID, path ? path : "");
    endWalk();   // a new walk replaces the one held
    WalkTree = dtCreate((long)fsID, nullptr);
    if (!WalkTree) return RC_NO_MEMORY;
    // The whole tree is filled before the first directory is given, so the later steps don't query
    // the server.
    int rc = fillFromServer(WalkTree, sess, repository, fsID, path, state, node, owner, date);
    if (rc != 0) {
        endWalk();
        return rc;
    }
    if (count) *count = dtCountSubDirs(dtRoot(WalkTree));
    const char *p, *n;
    const uint8_t* sa;
    Attrib a;
    int d, l;
    // Passing the tree starts the shared iteration, whose first directory is the root at depth 0.
    rc = dtGetSubDir(WalkTree, &p, &n, &a, &sa, &d, &l);
    if (rc != 0) {
        endWalk();
        return rc;
    }
    if (out) copyOut(out, p, n, a, sa, d, l);
    return 0;
}

int hlGetNextServSubDir(hlSubDir* out)
{
    // Without a server walk the shared iteration must not be stepped, as it may belong to another
    // tree.
    if (!WalkTree) return RC_NO_MORE_DATA;
    const char *p, *n;
    const uint8_t* sa;
    Attrib a;
    int d, l;
    int rc = dtGetSubDir(nullptr, &p, &n, &a, &sa, &d, &l);
    // The normal end arrives here as well: the tree goes, and further calls get RC_NO_MORE_DATA
    // from the check above.
    if (rc != 0) {
        endWalk();
        return rc;
    }
    copyOut(out, p, n, a, sa, d, l);
    return 0;
}
