// The file-system tree as the source of the "opened" status text: a
// node's file space and directory, its name and whether a filter hides
// part of it.
#include "gui/controllers/fstree.h"
#include "runtime/retcodes.h"

#include <cstdio>

void DcgFileSystemTree::cgStatusFilespacePath(void* node, char* fs, size_t fsSize, char* path, size_t pathSize)
{
    char f[FST_FS_MAX + 1], p[FST_PATH_MAX + 1];
    if (!node || cgGetFilespacePath(static_cast<cgLink_t>(node), 0, f, p, nullptr, nullptr) != RC_OK) f[0] = p[0] = '\0';
    snprintf(fs, fsSize, "%s", f);
    snprintf(path, pathSize, "%s", p);
}

const char* DcgFileSystemTree::cgStatusNodeName(void* node)
{
    return node ? cgGetNodeName(static_cast<cgLink_t>(node)) : "";
}

bool DcgFileSystemTree::cgStatusNodeFiltered(void* node)
{
    return node && cgNodeIsFiltered(static_cast<cgLink_t>(node)) != 0;
}
