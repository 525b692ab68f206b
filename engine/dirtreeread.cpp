// Reading the directory tree: the cursors, file look-up, the walk below a
// specification and the missing-directory check.
#include "engine/dirtree.h"
#include "engine/dtprivate.h"
#include "messages/msgnames.h"

#include "runtime/memheap.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstring>
#include <string>

// A null path examines the root and offers its directories but no files, since the file cursor
// then stays null. Returns 1 with the cursors set for dtGetNext, or 0 when the path isn't found.
int dtStrtExam(DirTree* tree, const char* path)
{
    TRACE(TR_DIROPS, "dtStrtExam: %s", path ? path : "(root)");
    dtNode* n = tree->root;
    if (path && dtPrivFindDir(tree, path, &n, DT_FIND, 1) != 0) {
        // The cursors are cleared so that a dtGetNext after a failed start gives null instead of
        // going on with the previous directory.
        tree->curNode = nullptr;
        tree->curChild = nullptr;
        tree->curFile = nullptr;
        return 0;
    }
    tree->curNode = n;
    tree->curChild = n->firstChild;
    tree->curFile = path ? n->files : nullptr;
    return 1;
}

const char* dtGetNext(DirTree* tree, int which, Attrib* attr)
{
    if (which == DT_NEXT_DIR) {
        dtNode* c = tree->curChild;
        if (!c) return nullptr;
        // The cursor moves on before the entry is returned, so each call gives the next sibling
        // and a null cursor marks the end.
        tree->curChild = c->next;
        if (attr) *attr = c->attr;
        return c->name;
    }
    if (which == DT_NEXT_FILE) {
        dtFile* f = tree->curFile;
        if (!f) return nullptr;
        tree->curFile = f->next;
        if (attr) *attr = f->attr;
        return f->name;
    }
    TRNLSLOG(TR_DIROPS, MSG_UNKNOWN_KIND_ENTRY_ASKED, which);
    return nullptr;
}

void dtInitFindFile(DirTree* tree)
{
    tree->curNode = nullptr;
    tree->curChild = nullptr;
    tree->curFile = nullptr;
    tree->findNode = nullptr;
    tree->findFile = nullptr;
}

// useCache reaches just the directory look-up; the file position remembered in findNode and
// findFile is tried either way.
int dtFindFile(DirTree* tree, const char* path, const char* name, Attrib* attr, int useCache)
{
    dtNode* n;
    if (dtPrivFindDir(tree, path, &n, DT_FIND, useCache) != 0) return 0;
    dtFile* f = n->files;
    // Callers asking for names in ascending order go on from the last hit. A name sorting before
    // that hit falls back to the head of the list.
    if (n == tree->findNode && tree->findFile) {
        int c = dtCompareNames(name, tree->findFile->name);
        if (c == 0) f = tree->findFile;
        else if (c > 0) f = tree->findFile->next;
    }
    for (; f; f = f->next) {
        int c = dtCompareNames(name, f->name);
        if (c == 0) {
            if (attr) *attr = f->attr;
            tree->findNode = n;
            tree->findFile = f;
            return 1;
        }
        // The list is in ascending name order, so a larger name proves that the wanted one is
        // absent.
        if (c < 0) break;
    }
    return 0;
}

namespace {

struct WalkState {
    fileSpec_t*    spec;
    dtWalkCallback callback;
    void*          data;
    char           delim;
    std::string    path;
    std::string    name;
};

// Gives the callback one object, its name led by the delimiter. Any nonzero result ends the whole
// walk.
int callFor(WalkState& w, const char* name, const Attrib* attr)
{
    w.name.assign(1, w.delim).append(name);
    if (fmSetPathName(w.spec, w.path.c_str()) != 0 || fmSetFileName(w.spec, w.name.c_str()) != 0)
        return RC_NO_MEMORY;
    return w.callback(w.data, w.spec, attr);
}

int privWalk(WalkState& w, const dtNode* node)
{
    for (const dtFile* f = node->files; f; f = f->next)
        if (int rc = callFor(w, f->name, &f->attr)) return rc;
    for (const dtNode* c = node->firstChild; c; c = c->next) {
        size_t keep = w.path.size();
        w.path.append(1, w.delim).append(c->name);
        int rc = privWalk(w, c);
        // The parent's path is restored before the directory itself is reported, after its
        // contents: for "b" below "/a" the walk runs with "/a/b", then the callback gets "/a" and
        // "/b".
        w.path.resize(keep);
        if (rc) return rc;
        // Directories not known are still descended into, but not reported themselves.
        if (c->flags & DT_KNOWN)
            if ((rc = callFor(w, c->name, &c->attr))) return rc;
    }
    return 0;
}

} // namespace

int dtWalk(DirTree* tree, const fileSpec_t* spec, dtWalkCallback callback, void* data)
{
    // Path and name together name the starting directory: "/home" and "/ann" give "/home/ann".
    std::string start = std::string(spec->hl ? spec->hl : "") + (spec->ll ? spec->ll : "");
    dtNode* n;
    if (dtPrivFindDir(tree, start.c_str(), &n, DT_FIND, 1) != 0) return 0;   // nothing below it
    WalkState w;
    // The walk rewrites path and name for every object, so it works on a copy and the caller's
    // specification stays as it was.
    w.spec = fmCopyFileSpec(spec);
    if (!w.spec) return RC_NO_MEMORY;
    w.callback = callback;
    w.data = data;
    w.delim = spec->dirDelimiter ? spec->dirDelimiter : tree->delimiter;
    // A start of just the delimiter becomes empty, otherwise a child's path would begin with two
    // delimiters.
    w.path = start.size() > 1 ? start : "";
    int rc = privWalk(w, n);
    fmDeleteFileSpec(w.spec);
    return rc;
}

// The node itself is counted: a root with two children, one of them having a child, gives 4.
int dtCountSubDirs(const dtNode* node)
{
    if (!node) return 0;
    int count = 1;
    for (const dtNode* c = node->firstChild; c; c = c->next) count += dtCountSubDirs(c);
    return count;
}

int dtFindMissingDir(DirTree* tree, const char* path, char* out, size_t outSize)
{
    if (outSize) out[0] = '\0';
    if (!path || !path[0]) return 0;
    // The path's first character is taken as its delimiter.
    char delim = path[0];
    const dtNode* cur = tree->root;
    const char* p = path;
    std::string comp;
    while (*p) {
        while (*p == delim) ++p;
        if (!*p) break;
        const char* end = strchr(p, delim);
        size_t len = end ? (size_t)(end - p) : strlen(p);
        comp.assign(p, len);
        p += len;
        const dtNode* c = cur->firstChild;
        while (c && dtCompareNames(comp.c_str(), c->name) != 0) c = c->next;
        // A node that exists without DT_KNOWN counts as missing too.
        if (!c || !(c->flags & DT_KNOWN)) {
            // p already stands behind the missing component, so with "/a" known and "b" missing,
            // "/a/b/c" gives 4 and out becomes "/a/b". An outSize of 4 would cut that to "/a/".
            size_t upTo = (size_t)(p - path);
            if (outSize) {
                size_t n = upTo < outSize ? upTo : outSize - 1;
                memcpy(out, path, n);
                out[n] = '\0';
            }
            return DT_DIR_MISSING;
        }
        cur = c;
    }
    return 0;
}

namespace {

void printNode(const dtNode* node, int level)
{
    // The empty string padded to level * 3 makes the indent, 6 blanks at level 2.
    TRACE(TR_DIRDETAIL, "%*s%s%s", level * 3, "", node->name[0] ? node->name : "(root)",
          node->flags & DT_KNOWN ? "" : " (not known)");
    for (const dtNode* c = node->firstChild; c; c = c->next) printNode(c, level + 1);
}

} // namespace

void dtPrintDirTree(const dtNode* node)
{
    if (node) printNode(node, 0);
}
