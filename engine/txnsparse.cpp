// Missing parent directories: before an object goes out, every directory
// of its path that the server does not hold is sent first. One tree per
// file space remembers the directories known to exist or already queued.
#include "engine/txnprivate.h"
#include "fileaccess/fioattrlocal.h"

#include "engine/dirtree.h"
#include "engine/highlev.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"
#include "session/mcbind.h"
#include "session/policy.h"

#include <cstring>
#include <string>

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

// Sends the directory dirPath (below spec's file space) when the server
// lacks it. 0, or the failure.
int solveOne(TxnList* list, Sess_o* sess, DirTree* tree, const fileSpec_t* spec, const std::string& dirPath,
             int kind, const char* description)
{
    MemPool pool = mpCreate(TL_POOL_UNITS);
    if (pool == MEMPOOL_INVALID) return RC_NO_MEMORY;
    // The last part keeps its delimiter: "/a/b" splits into hl "/a" and ll "/b", and "/a" into an
    // empty hl and "/a".
    const size_t cut = dirPath.rfind(spec->dirDelimiter ? spec->dirDelimiter : '/');
    const std::string hl = dirPath.substr(0, cut), ll = dirPath.substr(cut);
    fileSpec_t* dir = fmMPCopyFileSpec(pool, spec);
    int rc = !dir ? RC_NO_MEMORY : fmMPSetPathName(pool, dir, hl.c_str());
    if (rc == 0) rc = fmMPSetFileName(pool, dir, ll.c_str());
    Attrib attr{};
    if (rc == 0 && fioGetAttrib(dir, &attr, 1) != 0) {
        mpDestroy(pool);
        return kUnreadable;
    }
    if (rc == 0) {
        PolicyObject* policy = sess->sessGetPolicy(sess);
        if (policy) pbDirBind(policy, &attr, kind == TL_SPARSE_ARCHIVE ? BIND_OP_ARCHIVE : 0);
        // The directory enters the tree before the server is asked or anything is sent.
        // tlSolveSparseTree's loop depends on this, because dtFindMissingDir would otherwise
        // report the same directory again.
        if (dtInsDir(tree, dirPath.c_str(), &attr, nullptr) < 0) rc = RC_NO_MEMORY;
    }
    // Stays true when the query below is skipped, so an archive to a server without
    // SERVER_FUNC_ARCHIVE_DIRS sends the directory unasked.
    bool missing = true;
    if (rc == 0 && (kind == TL_SPARSE_BACKUP || sess->sessTestFuncMap(sess, SERVER_FUNC_ARCHIVE_DIRS))) {
        fileSpec_t* probe = fmMPCopyFileSpec(pool, dir);
        Attrib found{};
        const clientOptions* o = sess->sessGetOptions(sess);
        // Any owner: the verbs send the server's match-all for an empty owner.
        rc = !probe ? RC_NO_MEMORY
                    : hlQryOneObj(sess, kind, probe, 1, o ? o->machineName : "", "", 0, &found, nullptr, description);
        // No match is an answer here, not a failure: rc is cleared and missing stays true.
        if (rc == RC_ABORT_NO_MATCH) rc = 0;
        else if (rc == 0) missing = found.objType == 0;
    }
    if (rc == 0 && missing) {
        tlExamRecord rec{1, 0, dir, attr};
        int reply = tlStatus(list, TL_STATUS_EXAMINING, &rec);
        if (reply != RC_CONTINUE) rc = reply;
    }
    if (rc == 0 && missing) {
        // With the flag at 0, a nested tlSolveSparseTree call returns at once, so queuing this
        // directory cannot start another search. It was nonzero on entry and is set again whatever
        // the result.
        list->sparseTree = 0;
        rc = kind == TL_SPARSE_ARCHIVE ? tlArchFile(list, TL_KIND_ARCH_DIR, dir, &attr, description)
                                       : tlBackObj(list, TL_KIND_BACK_DIR, dir, &attr);
        list->sparseTree = 1;
    }
    mpDestroy(pool);
    return rc;
}

}  // namespace

// Solves one missing directory of spec->hl per round until the tree reports none. An unreadable
// directory ends the search with 0, so the object itself still goes out.
int tlSolveSparseTree(TxnList* list, Sess_o* sess, fileSpec_t* spec, int kind, const char* description)
{
    if (!list || !list->sparseTree) return 0;
    if (!spec || !spec->hl || !spec->hl[0]) return 0;
    DirTree* tree = treeOf(list, spec);
    if (!tree) return RC_NO_MEMORY;
    std::string out(strlen(spec->hl) + 2, '\0');
    while (dtFindMissingDir(tree, spec->hl, out.data(), out.size()) == DT_DIR_MISSING) {
        int rc = solveOne(list, sess, tree, spec, out.c_str(), kind, description);
        if (rc == kUnreadable) return 0;
        // After a memory failure the trees are dropped, and the next call starts with empty ones.
        if (rc == RC_NO_MEMORY) tlSparseDestroy(list);
        if (rc) return rc;
    }
    return 0;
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
