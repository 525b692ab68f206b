// The directory tree: making and freeing it, finding and making directory
// nodes, and the inserts.
#include "engine/dirtree.h"
#include "engine/dtprivate.h"
#include "messages/msgnames.h"

#include "runtime/memheap.h"
#include "runtime/mempool.h"
#include "runtime/nlsinfo.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstring>

namespace {

// Keeps directories as nodes with name-sorted child and file lists, built from paths that are
// split at their first character. The inserts go through dtPrivFindDir, which walks down from the
// root, or from the directory found last, and in create mode adds what is missing. Remembered
// positions (the cached path, each node's recent and last child, its last file) make neighbouring
// look-ups cheap, and they rely on the lists staying in dtCompareNames order. Nodes and names come
// from a memory pool and are not freed singly; only the two path buffers are on the heap.
int CompareMode = DT_CASE_SENSITIVE;   // one setting for every tree of the process

// The name need not be terminated, as length bytes are copied and the terminator added.
// Zero-filling matters: null links and clear flags are what mark a new node as empty and not yet
// DT_KNOWN.
dtNode* newNode(MemPool pool, const char* name, size_t length)
{
    dtNode* n = (dtNode*)mpAlloc(pool, sizeof(dtNode));
    if (!n) return nullptr;
    memset(n, 0, sizeof(*n));
    n->name = (char*)mpAlloc(pool, (long)length + 1);
    if (!n->name) return nullptr;
    memcpy(n->name, name, length);
    n->name[length] = '\0';
    return n;
}

// Makes buf hold at least size bytes; false when the heap is out.
bool reserve(char** buf, size_t* cap, size_t size)
{
    if (*cap >= size) return true;
    // Growing to twice the need spares a reallocation for each slightly longer path: 100 bytes
    // asked gives 256, 300 gives 600. On failure the old buffer and its capacity stay valid.
    size_t want = size < 256 ? 256 : size * 2;
    char* p = (char*)(*buf ? ZQ_REALLOC(*buf, want) : ZQ_MALLOC(want));   // the heap logs a reallocation of nothing
    if (!p) return false;
    *buf = p;
    *cap = want;
    return true;
}

void clearCache(DirTree* t)
{
    if (t->cachedPath) t->cachedPath[0] = '\0';
    t->cachedNode = nullptr;
}

// The path is copied, so the caller's string may go away afterwards. Path and node must change
// together, since a look-up that matches the path trusts the node.
void setCache(DirTree* t, const char* path, dtNode* node)
{
    size_t len = strlen(path);
    if (!reserve(&t->cachedPath, &t->cachedCap, len + 1)) {
        clearCache(t);   // no cache is still correct
        return;
    }
    memcpy(t->cachedPath, path, len + 1);
    t->cachedNode = node;
}

// Scans from cur (prev before it) up to stop: *at the equal child, or
// prev/cur the place where the name would go.
dtNode* scan(dtNode** prev, dtNode* cur, dtNode* stop, const char* name, dtNode** at)
{
    *at = nullptr;
    while (cur && cur != stop) {
        int c = dtCompareNames(name, cur->name);
        if (c == 0) {
            *at = cur;
            return cur;
        }
        // The list is sorted, so the first larger name ends the search, and prev and cur then
        // enclose the gap where the name belongs.
        if (c < 0) break;
        *prev = cur;
        cur = cur->next;
    }
    return cur;
}

// The child of parent called name (found: 0), or where it would go (1).
int findChild(dtNode* parent, const char* name, dtNode** found, dtNode** prevOut, dtNode** nextOut)
{
    // Narrows the sorted list with the recent and the last child before scanning. With children a,
    // c, f, k and c recent, looking for d starts at f and stops before k; f is already larger, so
    // the gap is between c and f. Looking for b scans from a and stops at c.
    dtNode* prev = nullptr;
    dtNode* start = parent->firstChild;
    dtNode* stop = nullptr;
    dtNode* r = parent->recentChild;
    if (r) {
        int c = dtCompareNames(name, r->name);
        if (c == 0) {
            *found = r;
            return 0;
        }
        if (c < 0) {
            stop = r;   // somewhere before the recent child
        } else {
            prev = r;
            start = r->next;
        }
    }
    dtNode* l = parent->lastChild;
    // The last child is worth a comparison only if the name may lie beyond the recent one: not
    // when stop is set, when both are the same node, or when nothing follows the recent child.
    if (l && !stop && l != r && start) {
        int c = dtCompareNames(name, l->name);
        if (c == 0) {
            *found = l;
            return 0;
        }
        if (c > 0 && !l->next) {
            *found = nullptr;
            *prevOut = l;   // new, after the last child
            *nextOut = nullptr;
            return 1;
        }
        if (c < 0) stop = l;
    }
    dtNode* at;
    dtNode* cur = scan(&prev, start, stop, name, &at);
    if (at) {
        *found = at;
        return 0;
    }
    *found = nullptr;
    *prevOut = prev;
    *nextOut = cur;
    return 1;
}

int findChildAlt(DirTree* t, dtNode* parent, const char* name, dtNode** found)
{
    // The alternate name of a node on this platform is its own name; the
    // list is not sorted by it, so the whole list is scanned.
    for (dtNode* c = parent->firstChild; c; c = c->next)
        if (dtCompareNames(name, c->name) == 0) {
            // Appends the name as the node stores it, not as the caller wrote it, so with case
            // ignored a look-up of /DIR can yield /dir. The 2 extra bytes are for the delimiter
            // and the terminator.
            size_t have = strlen(t->namePath), add = strlen(c->name);
            if (have + add + 2 <= sizeof(t->namePath)) {
                t->namePath[have] = t->delimiter;
                memcpy(t->namePath + have + 1, c->name, add + 1);
            }
            *found = c;
            return 0;
        }
    *found = nullptr;
    return 1;
}

} // namespace

// The sign of the result defines the order of child and file lists alike. The C library functions
// stand in while the nls table has no comparison.
int dtCompareNames(const char* a, const char* b)
{
    if (CompareMode == DT_CASE_INSENSITIVE) return nls.StriCmp ? nls.StriCmp(a, b) : strcasecmp(a, b);
    return nls.StrCmp ? nls.StrCmp(a, b) : strcmp(a, b);
}

// Set the mode before trees are filled: existing lists are not sorted again, and a search under
// another order can stop too early and miss an entry. An unknown mode changes nothing; the old
// mode is returned either way, so a caller can put it back.
int dtSetCompare(int mode)
{
    int old = CompareMode;
    if (mode == DT_CASE_SENSITIVE) {
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_DIROPS, MSG_NAMES_COMPARED_CASE_20476);
    } else if (mode == DT_CASE_INSENSITIVE) {
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_DIROPS, MSG_NAMES_COMPARED_IGNORING_CASE);
    } else {
        TRNLSLOG(TR_DIROPS, MSG_UNKNOWN_COMPARISON_MODE_MODE, mode);
        return old;
    }
    CompareMode = mode;
    return old;
}

DirTree* dtCreate(long label, const char* name)
{
    trNlsTracePoint(__FILE_NAME__, __LINE__, TR_DIROPS, MSG_TREE, label, name ? name : "");
    MemPool pool = mpCreate(32);
    if (pool == MEMPOOL_INVALID) {
        TRNLSLOG(TR_DIROPS, MSG_DIRECTORY_TREE_COULD_NOT_MADE, "pool");
        return nullptr;
    }
    DirTree* t = (DirTree*)mpAlloc(pool, sizeof(DirTree));
    if (!t) {
        TRNLSLOG(TR_DIROPS, MSG_DIRECTORY_TREE_COULD_NOT_MADE, "header");
        mpDestroy(pool);
        return nullptr;
    }
    memset(t, 0, sizeof(*t));
    // The header itself lives in this pool, so destroying the pool frees the whole tree, here and
    // on the error paths below. ownPool remembers it for dtDestroy, because dtChgMemPool can
    // replace pool.
    t->pool = t->ownPool = pool;
    t->label = label;
    t->delimiter = '/';
    t->root = newNode(pool, "", 0);
    if (!t->root || (name && !(t->name = mpStrDup(pool, name)))) {
        TRNLSLOG(TR_DIROPS, MSG_DIRECTORY_TREE_COULD_NOT_MADE, "root");
        mpDestroy(pool);
        return nullptr;
    }
    return t;
}

void dtDestroy(DirTree* tree)
{
    if (!tree) return;
    TRACE(TR_DIROPS, "dtDestroy: tree %ld", tree->label);
    dtForgetTree(tree);
    // The heap buffers go before the pool, since the pointers to them are in the header that
    // mpDestroy releases.
    if (tree->cachedPath) ZQ_FREE(tree->cachedPath);   // the heap logs a free of nothing
    if (tree->scratch) ZQ_FREE(tree->scratch);
    mpDestroy(tree->ownPool);
}

dtNode* dtRoot(DirTree* tree) { return tree ? tree->root : nullptr; }

int dtPrivFindDir(DirTree* t, const char* path, dtNode** node, int mode, int useCache)
{
    t->namePath[0] = '\0';
    // A null, empty or one-character path means the root. The cache is emptied too, so that
    // dtDirPath does not go on giving the previous directory.
    if (!path || !path[0] || !path[1]) {
        clearCache(t);
        *node = t->root;
        return 0;
    }
    char delim = path[0];
    t->delimiter = delim;
    dtNode* cur = t->root;
    const char* rest = path;
    if (!t->useAltName && useCache && t->cachedNode && t->cachedPath[0]) {
        size_t len = strlen(t->cachedPath);
        // The cached path must end at a component boundary: with /a/b cached, /a/b/c continues
        // from that node, but /a/bc starts at the root.
        if (strncmp(path, t->cachedPath, len) == 0 && (path[len] == delim || path[len] == '\0')) {
            if (!path[len]) {
                *node = t->cachedNode;
                return 0;
            }
            cur = t->cachedNode;
            rest = path + len;
        }
    }
    // One reservation for the whole remaining path is enough, as no single component can be
    // longer.
    if (!reserve(&t->scratch, &t->scratchCap, strlen(rest) + 1)) {
        TRNLSLOG(TR_DIROPS, MSG_NO_MEMORY_NEW_ENTRY);
        return RC_NO_MEMORY;
    }
    while (*rest) {
        while (*rest == delim) ++rest;
        if (!*rest) break;
        const char* end = strchr(rest, delim);
        size_t len = end ? (size_t)(end - rest) : strlen(rest);
        memcpy(t->scratch, rest, len);
        t->scratch[len] = '\0';
        rest += len;

        dtNode* child;
        dtNode *prev = nullptr, *next = nullptr;
        int rc = t->useAltName ? findChildAlt(t, cur, t->scratch, &child)
                               : findChild(cur, t->scratch, &child, &prev, &next);
        if (rc == 0) {
            cur->recentChild = child;
            cur = child;
            continue;
        }
        // The caller's node is left unset in this case. In create mode, by contrast, parents
        // already added remain in the tree even if a later allocation fails.
        if (mode != DT_CREATE) return 1;
        if (t->useAltName) {   // unordered look-up: place the new node by its name
            child = nullptr;
            findChild(cur, t->scratch, &child, &prev, &next);
        }
        dtNode* n = newNode(t->pool, t->scratch, len);
        if (!n) {
            TRNLSLOG(TR_DIROPS, MSG_NO_MEMORY_NEW_ENTRY);
            return RC_NO_MEMORY;
        }
        n->next = next;
        if (prev) prev->next = n;
        else cur->firstChild = n;
        // lastChild has to stay the true tail, because findChild appends after it without
        // scanning.
        if (!next) cur->lastChild = n;
        cur->recentChild = n;
        cur = n;
    }
    if (!t->useAltName) setCache(t, path, cur);
    *node = cur;
    return 0;
}

int dtInsDir(DirTree* tree, const char* path, const Attrib* attr, const uint8_t* srvAttr)
{
    dtNode* n;
    if (dtPrivFindDir(tree, path, &n, DT_CREATE, 1) != 0) return -1;
    // Until attributes arrive the node stays unknown, as do parents made only on the way to a
    // deeper path, so a later call can still fill it in. Server attributes given meanwhile replace
    // earlier ones.
    if (!(n->flags & DT_KNOWN)) {
        if (srvAttr) {
            if (!n->srvAttr && !(n->srvAttr = (uint8_t*)mpAlloc(tree->pool, DT_SRV_ATTR_LEN))) return -1;
            memcpy(n->srvAttr, srvAttr, DT_SRV_ATTR_LEN);
        }
        if (attr) {
            n->attr = *attr;
            n->flags |= DT_KNOWN;
        } else {
            n->flags &= (uint8_t)~DT_KNOWN;
        }
        return 0;
    }
    // For a known directory, 1 reports a repeat that brings nothing from the server. The local
    // attributes first stored are kept in either case.
    if (!srvAttr) return 1;
    if (!n->srvAttr) {
        if (!(n->srvAttr = (uint8_t*)mpAlloc(tree->pool, DT_SRV_ATTR_LEN))) return -1;
        memcpy(n->srvAttr, srvAttr, DT_SRV_ATTR_LEN);
    } else if (memcmp(srvAttr + DT_SRV_DATE_OFF, n->srvAttr + DT_SRV_DATE_OFF, DT_SRV_DATE_LEN) > 0) {
        memcpy(n->srvAttr, srvAttr, DT_SRV_ATTR_LEN);
    }
    return 0;
}

int dtInsFile(DirTree* tree, const char* path, const char* name, const Attrib* attr)
{
    TRACE(TR_DIRDETAIL, "dtInsFile: %s %s", path ? path : "", name);
    dtNode* n;
    int rc = dtPrivFindDir(tree, path, &n, DT_CREATE, 1);
    if (rc != 0) return RC_NO_MEMORY;

    // After the last added entry when the name sorts after it (sorted input:
    // one comparison), else from the head.
    dtFile* prev = nullptr;
    dtFile* cur = n->files;
    if (n->lastFile) {
        // With a and c stored and c last, adding b compares lower and rescans from the head,
        // landing between them. b is then the last added, so d starts after b and passes c. A
        // repeated name only gets its attributes overwritten.
        int c = dtCompareNames(name, n->lastFile->name);
        if (c == 0) {
            n->lastFile->attr = *attr;
            return 0;
        }
        if (c > 0) {
            prev = n->lastFile;
            cur = prev->next;
        }
    }
    for (; cur; prev = cur, cur = cur->next) {
        int c = dtCompareNames(name, cur->name);
        if (c == 0) {
            cur->attr = *attr;
            n->lastFile = cur;
            return 0;
        }
        if (c < 0) break;
    }
    dtFile* f = (dtFile*)mpAlloc(tree->pool, sizeof(dtFile));
    if (!f || !(f->name = mpStrDup(tree->pool, name))) {
        TRNLSLOG(TR_DIROPS, MSG_NO_MEMORY_NEW_ENTRY);
        return RC_NO_MEMORY;
    }
    f->attr = *attr;
    f->next = cur;
    if (prev) prev->next = f;
    else n->files = f;
    n->lastFile = f;
    return 0;
}

void dtSetUseAltName(DirTree* tree, int flag)
{
    tree->useAltName = flag;
    // Look-ups by alternate name neither read nor refresh the cache, so it is emptied at the
    // switch; dtDirPath gives an empty string after switching back until the next look-up.
    clearCache(tree);
}

// The pointer is into the tree's own buffer and holds only until the next look-up, which can
// overwrite or move it.
const char* dtDirPath(DirTree* tree)
{
    if (tree->useAltName) return tree->namePath;
    return tree->cachedPath ? tree->cachedPath : "";
}

// Affects later allocations only. dtDestroy does not destroy a pool set here, and nodes taken from
// it stay linked in the tree, so it must last as long as they are used; the returned pool lets the
// caller switch back.
MemPool dtChgMemPool(DirTree* tree, MemPool pool)
{
    MemPool old = tree->pool;
    tree->pool = pool;
    return old;
}
