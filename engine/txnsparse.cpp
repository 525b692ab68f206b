// Missing parent directories: before an object goes out, every directory
// of its path that the server does not hold is sent first. One tree per
// file space remembers the directories known to exist or already queued.
#include "engine/txnprivate.h"
#include "fileaccess/fioattrlocal.h"

#include "engine/dirtree.h"
#include "engine/highlev.h"
#include "fileaccess/fiostat.h"
#include "fileaccess/statcli.h"
#include "runtime/int64.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"
#include "session/mcbind.h"
#include "session/sesspush.h"
#include "session/policy.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// An unreadable directory ends the search quietly.
constexpr int kUnreadable = -1;

// Finds the directory tree of spec's file space by fsID, or makes one on first use. Null means
// memory ran out. An entry is linked into sparseList only once its tree exists, so tlSparseDestroy
// can hand each t->tree to dtDestroy.
DirTree* treeOf(TxnList* list, const fileSpec_t* spec)
{
    for (tlSparseTree* t = list->sparseList; t; t = t->next)
        if (t->fsID == spec->fsID) return t->tree;
    if (list->sparsePool == MEMPOOL_INVALID) list->sparsePool = mpCreate(TL_POOL_UNITS);
    if (list->sparsePool == MEMPOOL_INVALID) return nullptr;
    auto* t = static_cast<tlSparseTree*>(mpAlloc(list->sparsePool, sizeof(tlSparseTree)));
    if (!t) return nullptr;
    t->tree = dtCreate((long)spec->fsID, spec->fs ? spec->fs : "");
    if (!t->tree) return nullptr;
    t->fsID = spec->fsID;
    t->next = list->sparseList;
    list->sparseList = t;
    return t->tree;
}

// The specification of the directory dirPath below spec's file space, in
// pool: 0, or the failure.
int dirSpec(MemPool pool, const fileSpec_t* spec, const std::string& dirPath, fileSpec_t** out)
{
    const size_t cut = dirPath.rfind(spec->dirDelimiter ? spec->dirDelimiter : '/');
    const std::string hl = dirPath.substr(0, cut), ll = dirPath.substr(cut);
    fileSpec_t* dir = fmMPCopyFileSpec(pool, spec);
    int rc = !dir ? RC_NO_MEMORY : fmMPSetPathName(pool, dir, hl.c_str());
    if (rc == 0) rc = fmMPSetFileName(pool, dir, ll.c_str());
    *out = dir;
    return rc;
}

// The status of the directories the search will ask for, from the first
// missing one down to spec's path, taken in one request of the stat
// helper where the calls go through it.
struct KnownDirs {
    std::vector<std::string>   paths;   // as dtFindMissingDir gives them
    std::vector<zqvStatResult> st;      // the leading ones taken

    const zqvStatResult* find(const std::string& dirPath) const
    {
        for (size_t i = 0; i < st.size(); i++)
            if (paths[i] == dirPath) return &st[i];
        return nullptr;
    }
};

void takeAhead(const fileSpec_t* spec, const std::string& first, KnownDirs* known)
{
    if (!zqvStatThroughHelper()) return;
    const char* hl = spec->hl;
    const char delim = hl[0];
    for (const char* p = hl; *p;) {
        while (*p == delim) ++p;
        if (!*p) break;
        const char* end = strchr(p, delim);
        p = end ? end : p + strlen(p);
        const size_t upTo = size_t(p - hl);
        if (upTo >= first.size()) known->paths.emplace_back(hl, upTo);
    }
    if (known->paths.size() < 2) {   // one directory: one request either way
        known->paths.clear();
        return;
    }
    MemPool pool = mpCreate(TL_POOL_UNITS);
    if (pool == MEMPOOL_INVALID) return;
    std::vector<std::string> full;
    for (const std::string& d : known->paths) {
        fileSpec_t* dir = nullptr;
        const char* name = dirSpec(pool, spec, d, &dir) == 0 ? fmGetFullName(dir) : nullptr;
        if (!name) break;
        full.emplace_back(name);
    }
    mpDestroy(pool);
    std::vector<const char*> names;
    for (const std::string& f : full) names.push_back(f.c_str());
    std::vector<zqvStatResult> st(names.size());
    const int made = fioStatChain(names.data(), int(names.size()), st.data());
    st.resize(size_t(made));
    known->st = std::move(st);
}

// A missing directory of the search: its specification, status and
// whether the server lacks it.
struct Missing {
    fileSpec_t* dir;
    Attrib      attr;
    bool        missing;
};

// The queries of at most this many directories go out before their answers are read.
constexpr size_t kAskAhead = 8;

// The directory dirPath (below spec's file space) with its status, known
// when taken ahead, bound and entered in the tree: 0, kUnreadable, or
// RC_NO_MEMORY.
int prepareDir(MemPool pool, Sess_o* sess, DirTree* tree, const fileSpec_t* spec, const std::string& dirPath,
               int kind, const zqvStatResult* known, Missing* out)
{
    fileSpec_t* dir = nullptr;
    if (dirSpec(pool, spec, dirPath, &dir) != 0) return RC_NO_MEMORY;
    Attrib attr{};
    if ((known ? fioGetAttribKnown(dir, fmGetFullName(dir), known, &attr, 1) : fioGetAttrib(dir, &attr, 1)) != 0)
        return kUnreadable;
    PolicyObject* policy = sess->sessGetPolicy(sess);
    if (policy) pbDirBind(policy, &attr, kind == TL_SPARSE_ARCHIVE ? BIND_OP_ARCHIVE : 0);
    if (dtInsDir(tree, dirPath.c_str(), &attr, nullptr) < 0) return RC_NO_MEMORY;
    *out = Missing{dir, attr, true};
    return 0;
}

// Whether the server holds the directory, from the answer to its query.
int readAnswer(MemPool pool, Sess_o* sess, int kind, Missing* m)
{
    fileSpec_t* probe = fmMPCopyFileSpec(pool, m->dir);
    if (!probe) return RC_NO_MEMORY;
    Attrib found{};
    int rc = hlQryOneObjRecv(sess, kind, probe, &found, nullptr);
    if (rc == RC_ABORT_NO_MATCH) return 0;
    if (rc == 0) m->missing = found.objType == 0;
    return rc;
}

int askQuery(Sess_o* sess, int kind, const Missing& m, const char* description)
{
    const clientOptions* o = sess->sessGetOptions(sess);
    // Any owner: the verbs send the server's match-all for an empty owner.
    return hlQryOneObjSend(sess, kind, m.dir, 1, o ? o->machineName : "", "", 0, description);
}

// Queues the directory when the server lacks it: 0, or the failure.
int queueMissing(TxnList* list, int kind, const Missing& m, const char* description)
{
    if (!m.missing) return 0;
    tlExamRecord rec{1, 0, m.dir, m.attr};
    int reply = tlStatus(list, TL_STATUS_EXAMINING, &rec);
    if (reply != RC_CONTINUE) return reply;
    list->sparseTree = 0;
    int rc = kind == TL_SPARSE_ARCHIVE ? tlArchFile(list, TL_KIND_ARCH_DIR, m.dir, &m.attr, description)
                                       : tlBackObj(list, TL_KIND_BACK_DIR, m.dir, &m.attr);
    list->sparseTree = 1;
    return rc;
}

// The list takes count directories without sending what it holds between
// them (a directory adds no bytes): their queries may go out together.
bool roomFor(const TxnList* list, const fileSpec_t* spec, size_t count)
{
    if (spec->longNameInfo == 2 || spec->longNameInfo == 4) return false;   // renames count too
    if (list->itemCount > 0 && pkTo64(list->txnBytes) > list->byteLimit) return false;
    return list->itemCount + count <= list->itemLimit;
}

// The directories of one round, in order: each asked for and queued when
// missing. Where nothing is sent between them, the queries go out together
// and their answers are read in order; the server sees the same verbs in
// the same order as one directory after the other.
int solveRound(TxnList* list, Sess_o* sess, const fileSpec_t* spec, int kind, const char* description,
               MemPool pool, std::vector<Missing>& round)
{
    const bool asks = kind == TL_SPARSE_BACKUP || sess->sessTestFuncMap(sess, SERVER_FUNC_ARCHIVE_DIRS);
    if (asks && round.size() > 1 && kind == TL_SPARSE_BACKUP && roomFor(list, spec, round.size())) {
        for (const Missing& m : round)
            if (int rc = askQuery(sess, kind, m, description)) return rc;
        sessPushVerbs(sess);
        for (size_t i = 0; i < round.size(); i++) {
            int rc = readAnswer(pool, sess, kind, &round[i]);
            if (rc == 0) continue;
            // The answers still coming keep the session in step.
            for (size_t j = i + 1; j < round.size() && rc > 0; j++) {
                Missing m = round[j];
                if (readAnswer(pool, sess, kind, &m) < 0) break;
            }
            return rc;
        }
        for (const Missing& m : round)
            if (int rc = queueMissing(list, kind, m, description)) return rc;
        return 0;
    }
    for (Missing& m : round) {
        int rc = asks ? askQuery(sess, kind, m, description) : 0;
        if (rc == 0 && asks) rc = readAnswer(pool, sess, kind, &m);
        if (rc == 0) rc = queueMissing(list, kind, m, description);
        if (rc) return rc;
    }
    return 0;
}

}  // namespace

int tlSolveSparseTree(TxnList* list, Sess_o* sess, fileSpec_t* spec, int kind, const char* description)
{
    if (!list || !list->sparseTree) return 0;
    if (!spec || !spec->hl || !spec->hl[0]) return 0;
    DirTree* tree = treeOf(list, spec);
    if (!tree) return RC_NO_MEMORY;
    std::string out(strlen(spec->hl) + 2, '\0');
    KnownDirs known;
    bool asked = false;
    for (;;) {
        MemPool pool = mpCreate(TL_POOL_UNITS);
        if (pool == MEMPOOL_INVALID) return RC_NO_MEMORY;
        std::vector<Missing> round;
        int stop = 0;
        while (round.size() < kAskAhead && dtFindMissingDir(tree, spec->hl, out.data(), out.size()) == DT_DIR_MISSING) {
            const std::string dirPath = out.c_str();
            if (!asked) takeAhead(spec, dirPath, &known);
            asked = true;
            Missing m{};
            if ((stop = prepareDir(pool, sess, tree, spec, dirPath, kind, known.find(dirPath), &m)) != 0) break;
            round.push_back(m);
        }
        int rc = solveRound(list, sess, spec, kind, description, pool, round);
        mpDestroy(pool);
        if (rc == 0 && stop != kUnreadable) rc = stop;
        if (rc == RC_NO_MEMORY) tlSparseDestroy(list);
        // An unreadable directory ends the search quietly.
        if (rc || stop == kUnreadable || round.size() < kAskAhead) return rc;
    }
}

// The tlSparseTree records live in the pool, so the trees are destroyed while the records can
// still be walked, and the pool goes last. The reset fields let treeOf start over and make a
// second call harmless.
void tlSparseDestroy(TxnList* list)
{
    for (tlSparseTree* t = list->sparseList; t; t = t->next) dtDestroy(t->tree);
    list->sparseList = nullptr;
    if (list->sparsePool != MEMPOOL_INVALID) mpDestroy(list->sparsePool);
    list->sparsePool = MEMPOOL_INVALID;
}
