// dtGetSubDir: every directory node of a tree in pre-order. The iteration
// is one per process; its stack of nodes and its path come from the tree's
// pool at each start and grow there when a tree is deeper or its paths
// longer, so no tree overruns them.
#include "engine/dirtree.h"
#include "engine/dtprivate.h"
#include "messages/msgnames.h"

#include "runtime/mempool.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstring>

namespace {

struct SubDirState {
    DirTree* tree;
    dtNode** stack;      // stack[d]: the node given at depth d
    int      slots;
    int      depth;      // of the node last given; -1 before the root
    char*    path;       // the parent path of the node last given
    size_t   pathCap;
    bool     done;
};
SubDirState St;

bool growStack(int need)
{
    if (need <= St.slots) return true;
    int n = St.slots * 2;
    while (n < need) n *= 2;
    dtNode** s = (dtNode**)mpAlloc(St.tree->pool, (long)n * (long)sizeof(dtNode*));
    if (!s) return false;
    memcpy(s, St.stack, (size_t)St.slots * sizeof(dtNode*));
    St.stack = s;
    St.slots = n;
    return true;
}

// The path of stack[depth]'s parent: the names of levels 1 to depth-1.
bool buildPath()
{
    size_t need = 1;
    for (int d = 1; d < St.depth; ++d) need += 1 + strlen(St.stack[d]->name);
    if (need > St.pathCap) {
        size_t n = St.pathCap * 2;
        while (n < need) n *= 2;
        char* p = (char*)mpAlloc(St.tree->pool, (long)n);
        if (!p) return false;
        St.path = p;
        St.pathCap = n;
    }
    char* o = St.path;
    for (int d = 1; d < St.depth; ++d) {
        *o++ = St.tree->delimiter;
        size_t len = strlen(St.stack[d]->name);
        memcpy(o, St.stack[d]->name, len);
        o += len;
    }
    *o = '\0';
    return true;
}

} // namespace

void dtForgetTree(DirTree* tree)
{
    if (St.tree == tree) St = SubDirState{};
}

int dtGetSubDir(DirTree* tree, const char** path, const char** name, Attrib* attr,
                const uint8_t** srvAttr, int* depth, int* last)
{
    if (tree) {
        St = SubDirState{};
        St.tree = tree;
        St.stack = (dtNode**)mpAlloc(tree->pool, DT_SUBDIR_SLOTS * (long)sizeof(dtNode*));
        St.path = (char*)mpAlloc(tree->pool, DT_SUBDIR_PATHLEN);
        if (!St.stack || !St.path) {
            TRNLSLOG(TR_DIROPS, MSG_NO_MEMORY_ITERATION_OVER);
            St = SubDirState{};
            return RC_NO_MEMORY;
        }
        St.slots = DT_SUBDIR_SLOTS;
        St.pathCap = DT_SUBDIR_PATHLEN;
        St.depth = 0;
        St.stack[0] = tree->root;
    } else {
        if (!St.tree || St.done) return RC_NO_MORE_DATA;
        dtNode* cur = St.stack[St.depth];
        if (cur->firstChild) {
            if (!growStack(St.depth + 2)) {
                TRNLSLOG(TR_DIROPS, MSG_NO_MEMORY_ITERATION_OVER);
                return RC_NO_MEMORY;
            }
            St.stack[++St.depth] = cur->firstChild;
        } else {
            while (St.depth > 0 && !St.stack[St.depth]->next) --St.depth;
            if (St.depth == 0) {
                St.done = true;
                return RC_NO_MORE_DATA;
            }
            St.stack[St.depth] = St.stack[St.depth]->next;
        }
    }
    if (!buildPath()) {
        TRNLSLOG(TR_DIROPS, MSG_NO_MEMORY_ITERATION_OVER);
        return RC_NO_MEMORY;
    }
    const dtNode* n = St.stack[St.depth];
    bool known = n->flags & DT_KNOWN;
    if (path) *path = St.path;
    if (name) *name = n->name;
    if (attr) {
        if (known) *attr = n->attr;
        else memset(attr, 0, sizeof(*attr));
    }
    if (srvAttr) *srvAttr = known ? n->srvAttr : nullptr;
    if (depth) *depth = St.depth;
    if (last) *last = n->next == nullptr;
    return 0;
}
