// One directory level of an incremental: the sorted local lists, filtered,
// merged with the tree's entries of the same path, then each local
// subdirectory in turn.
#include "engine/backupwalk.h"
#include "messages/msgnames.h"

#include "filespace/fsregbind.h"
#include "runtime/memheap.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "runtime/yieldhook.h"
#include "session/cusignon.h"
#include "session/mcbind.h"
#include "session/sesspush.h"

#include <cstring>
#include <new>
#include <string>

namespace {

constexpr uint16_t REGULAR_MASK = 0xF03F, REGULAR_FILE = 0x9;
constexpr uint16_t DIR_MARK = 0x40;

bool keepDir(const Attrib& a)
{
    return attrKind(a.objType) == ATTR_KIND_DIR && attrSubtype(a.objType) == ATTR_SUB_PLAIN &&
           (a.objType & DIR_MARK);
}

bool keepFile(BackupObj* obj, const Attrib& a)
{
    const int kind = attrKind(a.objType), sub = attrSubtype(a.objType);
    const bool mount = kind == ATTR_KIND_DIR && (sub == ATTR_SUB_LOCAL_ROOT || sub == ATTR_SUB_NET_ROOT);
    if (!mount && !baOwnedBySession(obj, &a)) return false;
    if (pbBindState(&a) == BIND_EXCLUDED) return false;
    return (a.objType & REGULAR_MASK) == REGULAR_FILE || kind == ATTR_KIND_SPECIAL || sub == ATTR_SUB_SYMLINK ||
           mount;
}

// Drops what an incremental does not enter or send; each dropped entry is
// reported. Entries the scan marked as failed stay.
int filterList(BackupObj* obj, fileSpec_t* spec, fioDirEntry** list, bool dirs)
{
    for (fioDirEntry** p = list; *p;) {
        fioDirEntry* e = *p;
        if ((e->flags & DE_STAT_FAILED) || (dirs ? keepDir(e->attr) : keepFile(obj, e->attr))) {
            p = &e->next;
            continue;
        }
        *p = e->next;
        if (fmSetFileName(spec, e->name) != RC_OK) return RC_NO_MEMORY;
        if (int reply = baExamine(obj, spec, &e->attr)) return reply;
    }
    return RC_OK;
}

// Clears the files of path from the tree before their pool goes.
void dropFiles(DirTree* tree, const char* path)
{
    dtNode* n = nullptr;
    if (dtPrivFindDir(tree, path, &n, DT_FIND, 0) == 0 && n) {
        n->files = nullptr;
        n->lastFile = nullptr;
    }
    dtInitFindFile(tree);
}

} // namespace

int ProcList(BackupObj* obj, baSpec* bs, fileSpec_t* spec, int which, fioDirEntry* local, const nfDate* date,
             int mode)
{
    Attrib srvAttr{};
    const char* srvName = nullptr;
    const bool withServer = mode == BA_CMP_INCR && obj->tree;
    if (withServer) srvName = dtGetNext(obj->tree, which, &srvAttr);
    while (local || srvName) {
        if (local && fmSetFileName(spec, local->name) != RC_OK) return RC_NO_MEMORY;
        int rc;
        if (local) rc = baExamine(obj, spec, (local->flags & DE_STAT_FAILED) ? nullptr : &local->attr);
        else rc = RC_OK;
        if (rc != RC_OK) return rc;
        int advance = BA_ADV_LOCAL;
        if (mode == BA_CMP_INCR) rc = CompareIncr(obj, bs, spec, srvName, &srvAttr, local, &advance);
        else if (mode == BA_CMP_BY_DATE) rc = ComparePartIncr(obj, bs, spec, local, date, &advance);
        else rc = CompareSel(obj, bs, spec, local, &advance);
        if (rc == RC_CONTINUE) rc = RC_OK;
        if (rc != RC_OK) return rc;
        if (advance != BA_ADV_LOCAL) srvName = withServer ? dtGetNext(obj->tree, which, &srvAttr) : nullptr;
        if (advance != BA_ADV_SERVER && local) local = local->next;
        zqYield(0);
    }
    return RC_OK;
}

namespace {

// One directory's two lists as the scan gave them: the files in a pool of
// their own, the subdirectories in one heap block, so that a level the
// walk is below holds none of the process's few pools (a deep tree would
// otherwise run out of them).
struct Lists {
    MemPool      filePool = MEMPOOL_INVALID;
    fioDirEntry* dirBlock = nullptr;
    fioDirEntry* dirs = nullptr;
    fioDirEntry* files = nullptr;
    int          rc = RC_OK;
    bool         scanned = false;   // the scan ran (rc is its result)
};

void freeLists(Lists& l)
{
    if (l.filePool != MEMPOOL_INVALID) mpDestroy(l.filePool);
    if (l.dirBlock) zqvFree(l.dirBlock, __FILE_NAME__, __LINE__);
    l = Lists{};
}

// The list in one heap block, its entries in their order: null for an
// empty list, or with *failed set when the block cannot be had.
fioDirEntry* heapList(const fioDirEntry* list, bool* failed)
{
    constexpr size_t ALIGN = alignof(fioDirEntry);
    auto rounded = [](size_t n) { return (n + ALIGN - 1) / ALIGN * ALIGN; };
    size_t total = 0;
    for (const fioDirEntry* e = list; e; e = e->next) total += rounded(fioDirEntryLength(e));
    *failed = false;
    if (!total) return nullptr;
    auto* block = static_cast<char*>(zqvMalloc(total, __FILE_NAME__, __LINE__));
    if (!block) {
        *failed = true;
        return nullptr;
    }
    fioDirEntry* first = nullptr;
    fioDirEntry** link = &first;
    for (const fioDirEntry* e = list; e; e = e->next) {
        const size_t n = fioDirEntryLength(e);
        auto* copy = reinterpret_cast<fioDirEntry*>(block);
        memcpy(copy, e, n);
        *link = copy;
        link = &copy->next;
        block += rounded(n);
    }
    *link = nullptr;
    return first;
}

void readLists(BackupObj* obj, fileSpec_t* spec, Lists& l)
{
    MemPool dirPool = mpCreate(BA_POOL_KB);
    l.filePool = mpCreate(BA_POOL_KB);
    if (dirPool == MEMPOOL_INVALID || l.filePool == MEMPOOL_INVALID || !spec) {
        if (dirPool != MEMPOOL_INVALID) mpDestroy(dirPool);
        l.rc = RC_NO_MEMORY;
        return;
    }
    fioBinder binder = fioPolicyBinder(obj->sess->sessGetPolicy(obj->sess));
    l.rc = fioGetDirEntries2(&binder, dirPool, l.filePool, spec, &l.dirs, &l.files, DS_FUNC_BACKUP,
                             DS_LIST_DIR | DS_SORT_FILES | DS_SORT_DIRS, nullptr);
    l.scanned = true;
    bool failed = false;
    l.dirBlock = l.dirs = heapList(l.dirs, &failed);
    if (failed && l.rc == RC_OK) l.rc = RC_NO_MEMORY;
    mpDestroy(dirPool);
}

// Where the walk goes after a subtree: the first subdirectory it enters
// from this entry of the parent's list on, else what comes after the parent.
struct After {
    const std::string* path;
    const fioDirEntry* from;
    const After*       up;
};

// Whether the walk enters d below path: a plain directory it could read
// whose name fits the server's path limit.
bool enters(const std::string& path, const fioDirEntry* d)
{
    return !(d->flags & DE_STAT_FAILED) && keepDir(d->attr) && path.size() + strlen(d->name) <= (size_t)BA_PATH_MAX;
}

// What the walk reads ahead at most: directories, and entries in them.
// Each directory holds one of the process's few pools, each entry about
// its attributes and name; whatever the walk itself needs comes first.
// With the whole file space's versions in memory it reads less ahead.
struct AheadBudget {
    int  dirs;
    long entries;
};
constexpr AheadBudget AHEAD_PER_DIR{32, 16384}, AHEAD_WHOLE{16, 8192};

// One directory read ahead of the walk, with where the walk goes after its
// subtree. Its link points into the lists of its parent, which is either
// a level the walk is in or a directory read ahead before it.
struct Ahead {
    std::string path;
    Lists       lists;
    After       link{nullptr, nullptr, nullptr};
    long        entries = 0;
    Ahead*      next = nullptr;
};

Ahead* newAhead()
{
    void* m = zqvMalloc(sizeof(Ahead), __FILE_NAME__, __LINE__);
    return m ? new (m) Ahead : nullptr;
}

void deleteAhead(Ahead* a)
{
    if (!a) return;
    freeLists(a->lists);
    a->~Ahead();
    zqvFree(a, __FILE_NAME__, __LINE__);
}

// The first directory the walk enters from a, climbing the links; its
// path, link and entry.
bool firstFrom(const After* a, std::string* out, After* link, const fioDirEntry** entry)
{
    for (; a; a = a->up) {
        if (!a->path) continue;
        for (const fioDirEntry* d = a->from; d; d = d->next)
            if (enters(*a->path, d)) {
                *out = *a->path + d->name;
                *link = After{a->path, d->next, a->up};
                *entry = d;
                return true;
            }
    }
    return false;
}

// The query of one directory's files sent ahead of the walk: on its way,
// answered into the directory's node in a pool of its own, or neither
// (its answers could not all be had: the walk asks again there).
struct Asked {
    std::string path;
    bool        out = false;
    bool        pingAfter = false;   // a ping went out behind it: its answer follows this query's
    MemPool     files = MEMPOOL_INVALID;
};
// Directories asked for ahead at most; each answered one holds a pool.
constexpr int ASK_AHEAD = 8;

} // namespace

// The walk of one incremental. While the server answers a query, the
// directories the walk enters next are read, in the order it enters them,
// so that the two sides work at the same time; their lists wait here
// until the walk gets there.
struct baWalk {
    BackupObj*         obj = nullptr;
    baSpec*            bs = nullptr;
    const fileSpec_t*  opSpec = nullptr;
    bool               started = false;   // before, the operand's own directory comes first
    // The directory being answered: its path, subdirectories and what follows it.
    const std::string* path = nullptr;
    const fioDirEntry* dirs = nullptr;
    const After*       after = nullptr;
    Ahead*             head = nullptr;
    Ahead*             tail = nullptr;
    int                aheadDirs = 0;
    long               aheadEntries = 0;
    // The queries of the files of the directories the walk enters next,
    // sent while this one is compared, oldest first.
    Asked              asked[ASK_AHEAD];
    int                askedCount = 0;
};

namespace {

void dropAhead(baWalk& w)
{
    while (Ahead* a = w.head) {
        w.head = a->next;
        deleteAhead(a);
    }
    w.tail = nullptr;
    w.aheadDirs = 0;
    w.aheadEntries = 0;
}

// The lists read ahead for path, owned by the caller from here; null when
// there are none. Lists read ahead for another directory mean the walk
// went elsewhere than foreseen: they are dropped and read again later.
Ahead* takeAhead(baWalk& w, const std::string& path)
{
    Ahead* a = w.head;
    if (!a) return nullptr;
    if (a->path != path) {
        dropAhead(w);
        return nullptr;
    }
    w.head = a->next;
    if (!w.head) w.tail = nullptr;
    a->next = nullptr;
    w.aheadDirs--;
    w.aheadEntries -= a->entries;
    return a;
}

// At the end of a level nothing below it may stay read ahead: its lists
// point into the level's.
void dropBelow(baWalk& w, const std::string& path)
{
    const std::string& p = w.head ? w.head->path : path;
    if (p.size() > path.size() && p.compare(0, path.size(), path) == 0 &&
        p[path.size()] == w.opSpec->dirDelimiter)
        dropAhead(w);
}

long countEntries(const Lists& l)
{
    long n = 0;
    for (const fioDirEntry* e = l.dirs; e; e = e->next) ++n;
    for (const fioDirEntry* e = l.files; e; e = e->next) ++n;
    return n;
}

// The specification of the directory at path: the operand's with that path.
fileSpec_t* dirSpec(const baWalk& w, const std::string& path)
{
    fileSpec_t* s = fmCopyFileSpec(w.opSpec);
    if (s && (fmSetPathName(s, path.c_str()) != RC_OK || fmSetFileName(s, "") != RC_OK)) {
        fmDeleteFileSpec(s);
        s = nullptr;
    }
    return s;
}

// Forgets the files of node n (their pool is going), leaving the cursors
// of any other directory as they are.
void forgetFiles(DirTree* tree, dtNode* n)
{
    n->files = nullptr;
    n->lastFile = nullptr;
    if (tree->findNode == n) {
        tree->findNode = nullptr;
        tree->findFile = nullptr;
    }
    if (tree->curNode == n) tree->curFile = nullptr;
}

// The answer of a ping sent behind the query a, once the query's are read.
void pingAnswer(baWalk& w, Asked& a)
{
    if (!a.pingAfter) return;
    a.pingAfter = false;
    baPingDone(w.obj, cuPingRecv(w.obj->sess));
}

// The answers of a query sent ahead into the tree, in a pool of their own;
// none are kept when they cannot all be had.
void settleOne(baWalk& w, Asked& a)
{
    if (!a.out) return;
    a.out = false;
    BackupObj* obj = w.obj;
    fileSpec_t* s = dirSpec(w, a.path);
    dtNode* n = nullptr;
    MemPool files = s ? mpCreate(BA_POOL_KB) : MEMPOOL_INVALID;
    const bool room = files != MEMPOOL_INVALID && dtPrivFindDir(obj->tree, a.path.c_str(), &n, DT_CREATE, 0) == 0;
    int rc;
    if (room) {
        MemPool old = dtChgMemPool(obj->tree, files);
        rc = ReadDirFilesSent(obj, w.bs, s, baWalkReadAhead, &w);
        dtChgMemPool(obj->tree, old);
    } else {
        rc = ReadDirFilesSent(obj, w.bs, nullptr, nullptr, nullptr);
    }
    if (s) fmDeleteFileSpec(s);
    pingAnswer(w, a);
    if (rc == RC_OK) {
        a.files = files;
        return;
    }
    if (n) forgetFiles(obj->tree, n);
    if (files != MEMPOOL_INVALID) mpDestroy(files);
}

// Every query sent ahead answered, so that the session is free; then the
// ping owed meanwhile.
void settleAsked(baWalk& w)
{
    for (int i = 0; i < w.askedCount; ++i) settleOne(w, w.asked[i]);
    baPingOwed(w.obj);
}

bool anyOut(const baWalk& w)
{
    for (int i = 0; i < w.askedCount; ++i)
        if (w.asked[i].out) return true;
    return false;
}

// Forgets the oldest n queries asked ahead, their answers read and dropped
// (later answers come behind theirs).
void dropFirst(baWalk& w, int n)
{
    if (n == 0) return;
    for (int i = 0; i < n; ++i) {
        Asked& a = w.asked[i];
        settleOne(w, a);
        if (a.files != MEMPOOL_INVALID) {
            dropFiles(w.obj->tree, a.path.c_str());
            mpDestroy(a.files);
        }
    }
    for (int i = n; i < w.askedCount; ++i) w.asked[i - n] = std::move(w.asked[i]);
    for (int i = w.askedCount - n; i < w.askedCount; ++i) w.asked[i] = Asked{};
    w.askedCount -= n;
}

// Nothing asked ahead is left: the answers read and dropped.
void dropAsked(baWalk& w)
{
    dropFirst(w, w.askedCount);
    baPingOwed(w.obj);
}

// The oldest query asked ahead leaves the window, its pool (if any) the caller's.
MemPool takeFirst(baWalk& w)
{
    MemPool files = w.asked[0].files;
    w.asked[0].files = MEMPOOL_INVALID;
    w.asked[0].out = false;
    w.asked[0].pingAfter = false;
    dropFirst(w, 1);
    return files;
}

// The directory the walk enters after the one at path (the one being
// answered when none), when the lists that tell are at hand: that one's,
// or those read ahead.
bool foreseeAfter(const baWalk& w, const std::string* path, std::string* next)
{
    After link{nullptr, nullptr, nullptr};
    const fioDirEntry* entry = nullptr;
    if (!path) {
        const After here{w.path, w.dirs, w.after};
        return firstFrom(&here, next, &link, &entry);
    }
    for (const Ahead* a = w.head; a; a = a->next)
        if (a->path == *path) {
            const After here{&a->path, a->lists.rc == RC_OK ? a->lists.dirs : nullptr, &a->link};
            return firstFrom(&here, next, &link, &entry);
        }
    return false;
}

// Sends the queries of the files of the directories the walk enters after
// the one being answered (w.path), as far as they are foreseen and the
// window allows: 0, or a failure other than the connection's (as the walk
// would have met it there). A lost connection ends the asking: the walk
// meets it, and reconnects, where it next reads or asks. A ping owed goes
// out first, behind the queries out (its answer is read after theirs).
int askNext(baWalk& w)
{
    if (!w.bs->subdir) return RC_OK;
    if (w.obj->pingOwed) {
        Asked* last = w.askedCount ? &w.asked[w.askedCount - 1] : nullptr;
        if (last && last->out) {
            w.obj->pingOwed = false;
            if (!last->pingAfter) {
                int rc = cuPingSend(w.obj->sess);
                if (rc == RC_OK) {
                    last->pingAfter = true;
                    sessPushVerbs(w.obj->sess);
                } else {
                    baPingDone(w.obj, rc);
                }
            }
        } else {
            baPingOwed(w.obj);
        }
    }
    while (w.askedCount < ASK_AHEAD) {
        std::string next;
        if (!foreseeAfter(w, w.askedCount ? &w.asked[w.askedCount - 1].path : nullptr, &next)) break;
        fileSpec_t* s = dirSpec(w, next);
        if (!s) break;   // asked when the walk gets there
        int rc = SendDirFilesQuery(w.obj, w.bs, s);
        fmDeleteFileSpec(s);
        if (rc < 0) break;
        if (rc != RC_OK) return rc;
        Asked& a = w.asked[w.askedCount++];
        a.path = next;
        a.out = true;
    }
    return RC_OK;
}

// This directory's file versions into the tree, in the pool files: from
// the query sent ahead for it when there is one, else asked now.
int fillFiles(baWalk& w, fileSpec_t* opSpec, const std::string& path, MemPool* files)
{
    BackupObj* obj = w.obj;
    // Queries asked before this directory's are of directories the walk
    // passed by; without one of this directory it went elsewhere than foreseen.
    int at = 0;
    while (at < w.askedCount && w.asked[at].path != path) ++at;
    dropFirst(w, at);
    if (w.askedCount && w.asked[0].files != MEMPOOL_INVALID) {
        *files = takeFirst(w);
        return RC_OK;
    }
    // This directory's query, if any, is answered here (and a ping behind it).
    const bool sent = w.askedCount && w.asked[0].out;
    Asked ping;
    ping.pingAfter = sent && w.asked[0].pingAfter;
    if (w.askedCount) takeFirst(w);
    // A query made now comes behind the answers of those out.
    if (!sent) settleAsked(w);
    dtNode* n = nullptr;
    *files = mpCreate(BA_POOL_KB);
    if (*files == MEMPOOL_INVALID && w.head) {
        dropAhead(w);
        *files = mpCreate(BA_POOL_KB);
    }
    if (*files == MEMPOOL_INVALID || dtPrivFindDir(obj->tree, path.c_str(), &n, DT_CREATE, 0) != 0) {
        if (sent) ReadDirFilesSent(obj, w.bs, nullptr, nullptr, nullptr);
        pingAnswer(w, ping);
        return RC_NO_MEMORY;
    }
    MemPool old = dtChgMemPool(obj->tree, *files);
    bool reopened = false;
    int rc = sent ? FillDirFilesSent(obj, w.bs, opSpec, baWalkReadAhead, &w, &reopened)
                  : FillDirFiles(obj, w.bs, opSpec, baWalkReadAhead, &w);
    dtChgMemPool(obj->tree, old);
    // The answers still out went with the connection (and the ping): asked again there.
    if (reopened) {
        baWalkForgetAsked(&w);
        ping.pingAfter = false;
    }
    pingAnswer(w, ping);
    return rc;
}

} // namespace

bool baWalkQueryOut(const baWalk* walk) { return anyOut(*walk); }

void baWalkSettle(baWalk* walk) { settleAsked(*walk); }

void baWalkForgetAsked(baWalk* walk)
{
    for (int i = 0; i < walk->askedCount; ++i) walk->asked[i].out = walk->asked[i].pingAfter = false;
}

int baWalkReadAhead(void* data)
{
    baWalk& w = *static_cast<baWalk*>(data);
    const AheadBudget& most = w.bs->srvListMode == BA_LIST_WHOLE ? AHEAD_WHOLE : AHEAD_PER_DIR;
    if (w.aheadDirs >= most.dirs || w.aheadEntries >= most.entries) return 0;
    std::string next;
    After link{nullptr, nullptr, nullptr};
    const fioDirEntry* entry = nullptr;
    if (!w.tail && !w.started) {
        next = w.opSpec->hl ? w.opSpec->hl : "";
    } else if (!w.bs->subdir) {
        return 0;
    } else if (w.tail) {
        const After here{&w.tail->path, w.tail->lists.rc == RC_OK ? w.tail->lists.dirs : nullptr, &w.tail->link};
        if (!firstFrom(&here, &next, &link, &entry)) return 0;
    } else if (w.path) {
        const After here{w.path, w.dirs, w.after};
        if (!firstFrom(&here, &next, &link, &entry)) return 0;
    } else {
        return 0;
    }
    Ahead* a = newAhead();
    fileSpec_t* s = a ? fmCopyFileSpec(w.opSpec) : nullptr;
    if (!s || fmSetPathName(s, next.c_str()) != RC_OK || fmSetFileName(s, "") != RC_OK) {
        // The walk reads it when it gets there.
        if (s) fmDeleteFileSpec(s);
        deleteAhead(a);
        return 0;
    }
    if (entry) fioExpectDir(s, entry);
    readLists(w.obj, s, a->lists);
    fmDeleteFileSpec(s);
    if (!a->lists.scanned) {
        deleteAhead(a);
        return 0;
    }
    a->path = next;
    a->link = link;
    a->entries = countEntries(a->lists);
    if (w.tail) w.tail->next = a;
    else w.head = a;
    w.tail = a;
    w.aheadDirs++;
    w.aheadEntries += a->entries;
    return w.aheadDirs < most.dirs && w.aheadEntries < most.entries;
}

namespace {

// A copy of spec; when none can be had, what was read ahead makes room.
fileSpec_t* copySpec(baWalk& w, const fileSpec_t* spec)
{
    fileSpec_t* copy = fmCopyFileSpec(spec);
    if (!copy && w.head) {
        dropAhead(w);
        copy = fmCopyFileSpec(spec);
    }
    return copy;
}

// The specification of a subdirectory: the operand's with its path.
fileSpec_t* subSpec(baWalk& w, const std::string& path)
{
    fileSpec_t* sub = copySpec(w, w.opSpec);
    if (sub && (fmSetPathName(sub, path.c_str()) != RC_OK || fmSetFileName(sub, "") != RC_OK)) {
        fmDeleteFileSpec(sub);
        sub = nullptr;
    }
    return sub;
}

// One level; opSpec (the level's own, or none when it could not be made)
// is freed here. Below it, the level holds no pool: only its subdirectory
// list in the heap.
int incrLevel(baWalk& w, fileSpec_t* opSpec, const nfDate* date, const After* after)
{
    BackupObj* obj = w.obj;
    baSpec* bs = w.bs;
    if (!opSpec) return RC_NO_MEMORY;
    fileSpec_t* spec = copySpec(w, opSpec);
    const std::string path = opSpec->hl ? opSpec->hl : "";
    w.started = true;
    Ahead* mine = takeAhead(w, path);
    Lists l;
    if (mine) {
        l = mine->lists;
        mine->lists = Lists{};
    }
    if (!l.scanned && spec) {
        readLists(obj, spec, l);
        if (!l.scanned && w.head) {
            // The same for the lists' pools.
            freeLists(l);
            dropAhead(w);
            readLists(obj, spec, l);
        }
    }
    int rc = spec ? l.rc : RC_NO_MEMORY;
    fioDirEntry* dirs = l.dirs;
    fioDirEntry* files = l.files;
    MemPool treeFiles = MEMPOOL_INVALID;

    if (rc == RC_PATH_TOO_LONG || rc == RC_ACCESS_DENIED || rc == RC_FILE_CHANGED) {
        // Too deep, not readable or not the directory its parent listed:
        // this subtree is left out and counted as failed; the rest goes on.
        if (rc == RC_PATH_TOO_LONG) TRNLSLOG(TR_INCR, MSG_DEEPER_LONGEST_PATH_SERVER, fmGetFullPath(spec), "");
        else TRNLSLOG(TR_INCR, MSG_DIRECTORY_COULD_NOT_READ_21808, fmGetFullPath(spec), rc);
        int reply = fmSetFileName(spec, "") == RC_OK ? baReportFailed(obj, spec, nullptr, rc) : RC_NO_MEMORY;
        rc = reply ? reply : RC_NO_MORE_DATA;
    }
    if (l.scanned && rc != RC_OK && rc != RC_NO_MORE_DATA && rc != RC_PATH_NOT_FOUND)
        TRNLSLOG(TR_INCR, MSG_DIRECTORY_COULD_NOT_READ_21808, fmGetFullPath(spec), rc);
    if (rc == RC_FILE_NOT_FOUND || rc == RC_PATH_NOT_FOUND) rc = RC_NO_MORE_DATA;
    if (rc == RC_OK) rc = filterList(obj, spec, &dirs, true);
    if (rc == RC_OK) rc = filterList(obj, spec, &files, false);
    if (rc == RC_OK) rc = baReportUnreadable(obj, bs, spec, files);

    if (rc == RC_OK && !bs->noDirs) {
        if (obj->tree && !date) dtStrtExam(obj->tree, path.c_str());
        rc = ProcList(obj, bs, spec, DT_NEXT_DIR, dirs, date, date ? BA_CMP_BY_DATE : BA_CMP_INCR);
    } else if (rc == RC_OK && bs->subdir && !date) {
        // Files only: the matching files of a directory gone locally go too.
        rc = baExpireGoneDirs(obj, bs, spec, path.c_str(), dirs);
    }
    if (rc == RC_OK && !bs->noFiles) {
        if (!date && obj->tree && bs->srvListMode == BA_LIST_PER_DIR) {
            // This directory's files, in a pool of their own that goes after the merge.
            w.path = &path;
            w.dirs = dirs;
            w.after = after;
            rc = fillFiles(w, opSpec, path, &treeFiles);
            if (rc == RC_OK) rc = askNext(w);
            w.path = nullptr;
        }
        if (rc == RC_OK) {
            if (obj->tree && !date) dtStrtExam(obj->tree, path.c_str());
            rc = ProcList(obj, bs, spec, DT_NEXT_FILE, files, date, date ? BA_CMP_BY_DATE : BA_CMP_INCR);
        }
        if (treeFiles != MEMPOOL_INVALID) {
            dropFiles(obj->tree, path.c_str());
            mpDestroy(treeFiles);
        }
    }
    // The files are done with before the walk goes deeper, and so are the
    // level's specifications.
    if (l.filePool != MEMPOOL_INVALID) mpDestroy(l.filePool);
    l.filePool = MEMPOOL_INVALID;
    const char* fullPath = spec && rc == RC_OK && bs->subdir ? fmGetFullPath(spec) : nullptr;
    const std::string full = fullPath ? fullPath : "";
    if (spec) fmDeleteFileSpec(spec);
    fmDeleteFileSpec(opSpec);
    if (rc == RC_OK && bs->subdir) {
        for (fioDirEntry* d = dirs; d && rc == RC_OK; d = d->next) {
            if (d->flags & DE_STAT_FAILED) continue;
            const std::string below = path + d->name;
            if (below.size() > BA_PATH_MAX) {
                // Too deep for the server's names: this subtree is left out
                // and counted as failed; the rest goes on.
                TRNLSLOG(TR_INCR, MSG_DEEPER_LONGEST_PATH_SERVER, full.c_str(), d->name + 1);
                fileSpec_t* deep = subSpec(w, path);
                const bool named = deep && fmSetFileName(deep, d->name) == RC_OK;
                rc = named ? baReportFailed(obj, deep, &d->attr, RC_PATH_TOO_LONG) : RC_NO_MEMORY;
                if (deep) fmDeleteFileSpec(deep);
                continue;
            }
            const After next{&path, d->next, after};
            fileSpec_t* sub = subSpec(w, below);
            if (sub) fioExpectDir(sub, d);
            rc = incrLevel(w, sub, date, &next);
        }
    }
    if (rc == RC_NO_MORE_DATA) rc = RC_OK;
    dropBelow(w, path);
    freeLists(l);
    deleteAhead(mine);
    return rc;
}

} // namespace

baWalk* baWalkBegin(BackupObj* obj, baSpec* bs, const fileSpec_t* spec)
{
    void* m = zqvMalloc(sizeof(baWalk), __FILE_NAME__, __LINE__);
    if (!m) return nullptr;
    baWalk* w = new (m) baWalk;
    w->obj = obj;
    w->bs = bs;
    w->opSpec = spec;
    return w;
}

int baWalkRun(baWalk* w, fileSpec_t* spec, const nfDate* date)
{
    w->obj->walk = w;
    int rc = incrLevel(*w, copySpec(*w, spec), date, nullptr);
    dropAsked(*w);
    w->obj->walk = nullptr;
    dropAhead(*w);
    return rc;
}

void baWalkEnd(baWalk* w)
{
    if (!w) return;
    dropAhead(*w);
    w->~baWalk();
    zqvFree(w, __FILE_NAME__, __LINE__);
}

int PrivIncrFileSpace(BackupObj* obj, baSpec* bs, fileSpec_t* opSpec, const nfDate* date)
{
    baWalk w;
    w.obj = obj;
    w.bs = bs;
    w.opSpec = opSpec;
    return baWalkRun(&w, opSpec, date);
}
