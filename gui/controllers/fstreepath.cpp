// Names and paths of file-system nodes: qualified names, file space and
// path, file specifications, the node of a typed path and the directory
// chain of a path.
#include "gui/controllers/fstree.h"
#include "runtime/retcodes.h"
#include "runtime/textutil_cmp.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Translates between nodes and the text that names them. In one direction the recursive methods go
// up to the root and append names on the way back, so the buffers fill from the top down;
// cgGetFilespacePath sorts the names by node type, and cgGetNodeRelevantPath and cgGetAsFileSpec
// build on it. In the other, cgGetNodeFromDir finds the node of a typed path, and cgAddMissingDirs
// creates the directories a path lacks. Both cut paths with components, which keeps the leading
// delimiter because directory nodes carry it in their names.
int DcgFileSystemTree::cgGetQualifiedName(cgLink_t link, int flag, char* buffer)
{
    if (!link) {
        buffer[0] = '\0';
        return RC_OK;
    }
    if (cgGetQualifiedName(cgGetParent(link), flag, buffer) != RC_OK) return RC_PATH_TOO_LONG;
    const char* name = cgGetNodeName(link);
    if (!name) return RC_OK;
    // Tested before the append. With the spare of 4, buffer and name together may reach 2043
    // characters.
    if (strlen(buffer) + strlen(name) + FST_SPARE > FST_QUALIFIED_MAX) return RC_PATH_TOO_LONG;
    strcat(buffer, name);
    return RC_OK;
}

int DcgFileSystemTree::cgAppendVol(cgLink_t link, char* fileSpace, void** corrEntry)
{
    const char* name = cgGetNodeName(link);
    if (!name || strlen(name) > FST_FS_MAX) return RC_PATH_TOO_LONG;
    strcpy(fileSpace, name);
    // Only volume records have a correlation entry, so this may be called for volume nodes alone.
    if (corrEntry) *corrEntry = static_cast<DcgVolNode*>(cgGetDataItem(link))->corrEntry;
    return RC_OK;
}

int DcgFileSystemTree::cgAppendDir(cgLink_t link, char* path)
{
    const char* name = cgGetNodeName(link);
    if (!name) return RC_OK;
    // The names bring their own delimiter, so "/home" and "/ann" simply join to "/home/ann". Path
    // and name together may reach 1020 characters.
    if (strlen(path) + strlen(name) + FST_SPARE > FST_PATH_MAX) return RC_PATH_TOO_LONG;
    strcat(path, name);
    return RC_OK;
}

int DcgFileSystemTree::cgAppendFile(cgLink_t link, char* fileName)
{
    const char* name = cgGetNodeName(link);
    // A caller that wants no file name passes null, which is no error.
    if (!fileName || !name) return RC_OK;
    if (strlen(name) > FST_QUALIFIED_MAX) return RC_PATH_TOO_LONG;
    strcpy(fileName, name);
    return RC_OK;
}

int DcgFileSystemTree::cgGetFilespacePath(cgLink_t link, int flag, char* fileSpace, char* path, char* fileName,
                                          void** corrEntry)
{
    // The recursion ends above the root, where all outputs are cleared. A node without a volume or
    // file in its chain thus yields empty texts and a null entry.
    if (!link) {
        fileSpace[0] = path[0] = '\0';
        if (fileName) fileName[0] = '\0';
        if (corrEntry) *corrEntry = nullptr;
        return RC_OK;
    }
    if (cgGetFilespacePath(cgGetParent(link), flag, fileSpace, path, fileName, corrEntry) != RC_OK)
        return RC_PATH_TOO_LONG;
    switch (cgGetNodeType(link)) {
    case NODE_VOLUME: return cgAppendVol(link, fileSpace, corrEntry);
    case NODE_DIRECTORY: return cgAppendDir(link, path);
    case NODE_FILE: return cgAppendFile(link, fileName);
    // Groups, the machine and descriptions add nothing to file space or path.
    default: return RC_OK;
    }
}

// The buffer must hold 2048 bytes: 1023 for the file space, 1024 for the path and the terminator.
// It is left empty on failure.
int DcgFileSystemTree::cgGetNodeRelevantPath(cgLink_t link, char* buffer)
{
    char fs[FST_FS_MAX + 1], path[FST_PATH_MAX + 1];
    buffer[0] = '\0';
    int rc = cgGetFilespacePath(link, 0, fs, path, nullptr, nullptr);
    if (rc != RC_OK) return rc;
    snprintf(buffer, FST_FS_MAX + FST_PATH_MAX + 1, "%s%s", fs, path);
    return RC_OK;
}

int DcgFileSystemTree::cgGetAsFileSpec(cgLink_t link, fileSpec_t* spec, int* type, void** corrEntry)
{
    char fs[FST_FS_MAX + 1], path[FST_PATH_MAX + 1], name[FST_QUALIFIED_MAX + 1];
    // For a directory or volume the file name comes back empty, so the specification then names no
    // file.
    int rc = cgGetFilespacePath(link, 0, fs, path, name, corrEntry);
    if (rc != RC_OK) return rc;
    if (spec) {
        fmSetFileSpace(spec, fs);
        fmSetPathName(spec, path);
        fmSetFileName(spec, name);
    }
    if (type) *type = cgGetNodeType(link);
    return RC_OK;
}

void* DcgFileSystemTree::cgGetVolIdentifier(cgLink_t link, void** id)
{
    void* entry = nullptr;
    // Starts at the node itself, so a volume yields its own entry. Without a volume above, the
    // result is null.
    for (cgLink_t l = link; l; l = cgGetParent(l)) {
        if (cgGetNodeType(l) == NODE_VOLUME) {
            entry = static_cast<DcgVolNode*>(cgGetDataItem(l))->corrEntry;
            break;
        }
    }
    if (id) *id = entry;
    return entry;
}

// Returns the child that already has this name, or null when the name is still free. Names are
// compared with strStrCmpFS.
cgLink_t DcgFileSystemTree::cgIsDirUnique(cgLink_t link, const char* name)
{
    for (cgLink_t c = cgGetChild(link); c; c = cgGetSibling(c)) {
        const char* n = cgGetNodeName(c);
        if (n && strStrCmpFS(n, name) == 0) return c;
    }
    return nullptr;
}

const char* DcgFileSystemTree::cgVolFilespaceName(cgLink_t) { return nullptr; }

// The components of a path, each with its leading delimiter.
static std::vector<std::string> components(const char* path)
{
    std::vector<std::string> out;
    const char* p = path;
    while (*p) {
        const char* end = strchr(p + 1, '/');
        size_t len = end ? (size_t)(end - p) : strlen(p);
        // A delimiter standing alone is dropped: "/a//b/" gives "/a" and "/b", and "/" gives
        // nothing.
        if (len > 1 || *p != '/') out.emplace_back(p, len);
        p += len;
    }
    return out;
}

// Returns the node of the last directory of the path below link. added is a yes or no, not a
// count, and turns 1 only when the whole chain was completed.
cgLink_t DcgFileSystemTree::cgAddMissingDirs(cgLink_t link, const char* path, int* added, int markLoaded)
{
    if (added) *added = 0;
    cgLink_t cur = link;
    std::vector<std::string> parts = components(path);
    size_t i = 0;
    // Follows the part of the path that exists. For "/a/b/c" with "/a" present, i stops at 1 and
    // the loop below creates "/b" and "/c".
    for (; i < parts.size(); i++) {
        cgLink_t next = cgIsDirUnique(cur, parts[i].c_str());
        if (!next) break;
        cur = next;
    }
    if (i == parts.size()) return cur;
    for (; i < parts.size(); i++) {
        DcgBaseNode* n = cgCreateDirNode(parts[i].c_str(), nullptr, nullptr, 1, SEL_NONE);
        if (!n) return nullptr;
        cgLink_t l = cgInsChild(cur, n);
        if (!l) {
            // The insert failed, so the record still belongs to this method.
            delete n;
            return nullptr;
        }
        // Marked as read, the new directory is not read again by cgLoadNode.
        if (markLoaded == 1) n->flags |= NF_DIRS_READ | NF_FILES_READ | NF_LOADED;
        cur = l;
    }
    if (added) *added = 1;
    return cur;
}

// Finds the volume with the longest name that starts the path, then goes down one directory at a
// time. Returns null when a part is missing.
cgLink_t DcgFileSystemTree::cgGetNodeFromDir(const char* pathIn, cgLink_t hint)
{
    cgLink_t root = cgGetRoot();
    if (!root || !pathIn) return nullptr;
    const char* rootName = cgGetNodeName(root);
    if (rootName && strcmp(pathIn, rootName) == 0) return root;

    // The path is rewritten in a copy of its own, never in the caller's text.
    std::string path = pathIn;
    std::string braced;
    if (path[0] == '{') {
        // From "{ab}:/dir" the file space name "ab" is cut out, to be replaced by a volume's name
        // further down.
        size_t close = path.find("}:");
        if (close != std::string::npos) braced = path.substr(1, close - 1);
    }
    // A failed load is accepted as long as the root already has children to search.
    if (cgLoadNode(root, 1, 0) != RC_OK && !cgGetChild(root)) return nullptr;
    cgLink_t first = cgGetChild(root);
    if (!first) return nullptr;

    std::vector<cgLink_t> candidates;   // parents whose children are volumes; null: the top list itself
    int firstType = cgGetNodeType(first);
    // The range test needs the three group types to have neighbouring values. The groups are tried
    // as local, removable, network, whatever their order in the tree.
    if (firstType >= NODE_LOCAL_GROUP && firstType <= NODE_NETWORK_GROUP) {
        for (int type : {NODE_LOCAL_GROUP, NODE_REMOVABLE_GROUP, NODE_NETWORK_GROUP})
            for (cgLink_t g = first; g; g = cgGetSibling(g))
                if (cgGetNodeType(g) == type) {
                    if (path == cgGetNodeName(g)) return g;
                    candidates.push_back(g);
                }
    } else if (firstType == NODE_DESCRIPTION) {
        cgLink_t d = nullptr;
        // Several descriptions may hold the same path, so the one above the hint is searched;
        // without such a hint it is the first.
        for (cgLink_t l = hint; l && l != root; l = cgGetParent(l))
            if (cgGetNodeType(l) == NODE_DESCRIPTION) {
                d = l;
                break;
            }
        if (!d) d = first;
        if (path == cgGetNodeName(d)) return d;
        candidates.push_back(d);
    } else {
        candidates.push_back(nullptr);
    }

    cgLink_t best = nullptr;
    size_t bestLen = 0;
    for (cgLink_t cand : candidates) {
        cgLink_t vol = first;
        if (cand) {
            // The result is not tested: a group that cannot be read just offers no volumes, and
            // the others are still searched.
            if (!cgIsNodeLoaded(cand)) cgLoadNode(cand, 1, 0);
            vol = cgGetChild(cand);
        }
        for (; vol; vol = cgGetSibling(vol)) {
            if (cgGetNodeType(vol) != NODE_VOLUME) continue;
            const char* name = cgGetNodeName(vol);
            if (!braced.empty()) {
                const char* fsName = cgVolFilespaceName(vol);
                if (fsName && braced == fsName) {
                    size_t slash = path.find('/');
                    // If the matching volume is named "C:", "{ab}:/dir" turns into "C:/dir".
                    // Clearing braced keeps later volumes from rewriting the path again.
                    path = std::string(name) + (slash == std::string::npos ? "" : path.substr(slash));
                    braced.clear();
                }
            }
            if (path == name) return vol;
            size_t len = strlen(name);
            // The delimiter after the name keeps "/home" from matching "/homes/x". A volume "/"
            // ends in that delimiter itself and needs its own test.
            bool prefix = strcmp(name, "/") == 0 ? path[0] == '/'
                                                 : path.compare(0, len, name) == 0 && path[len] == '/';
            // For "/home/x" both "/" and "/home" fit, and the length of 5 beats 1. On equal length
            // the first one found stays.
            if (prefix && len > bestLen) {
                best = vol;
                bestLen = len;
            }
        }
    }
    if (!best) return nullptr;

    // The name "/" is also the delimiter of the first directory, so nothing is cut off then. For
    // volume "/home", "/home/x/y" leaves "/x/y".
    std::string rest = strcmp(cgGetNodeName(best), "/") == 0 ? path : path.substr(bestLen);
    cgLink_t cur = best;
    for (const std::string& part : components(rest.c_str())) {
        // Only directories on the way are read, each just before its children are searched.
        if (!cgIsNodeLoaded(cur) && cgLoadNode(cur, 1, 0) != RC_OK) return nullptr;
        cgLink_t next = nullptr;
        for (cgLink_t c = cgGetChild(cur); c; c = cgGetSibling(c))
            if (part == cgGetNodeName(c)) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
    }
    return cur;
}
