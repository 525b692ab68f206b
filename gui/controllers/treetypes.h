// The types every tree of the graphical client shares: node types,
// selection states, client functions, node flags and the node record.
#pragma once
#include <cstdint>

struct S_TreeLink;
// Names one node of a tree; null names none.
typedef S_TreeLink* cgLink_t;

enum : uint8_t {
    NODE_VOLUME          = 1,
    NODE_DIRECTORY       = 2,
    NODE_FILE            = 3,
    NODE_LOCAL_GROUP     = 4,
    NODE_REMOVABLE_GROUP = 5,
    NODE_NETWORK_GROUP   = 6,
    NODE_MACHINE         = 7,
    NODE_DESCRIPTION     = 8,
};

enum zqSelState_t : int32_t {
    SEL_NONE     = 0,
    SEL_PARTIAL  = 1,   // some of the children and pets are selected
    SEL_CHILDREN = 2,   // every child and pet, not the node as a whole
    SEL_FULL     = 3,   // the node with everything below it, read or not
};

enum cliFuncState_t : int {
    FUNC_BACKUP           = 0,
    FUNC_BACKUP_ALT       = 1,   // counts as backup wherever functions are compared
    FUNC_BACKUP_RUN       = 2,
    FUNC_ARCHIVE          = 3,
    FUNC_ARCHIVE_DELETE   = 4,
    FUNC_RESTORE          = 5,
    FUNC_RETRIEVE         = 6,
    FUNC_FILESPACE_DELETE = 9,
};

// Flag bits of a node record.
enum : uint8_t {
    NF_WAS_EXPANDED = 0x01,
    NF_COLLAPSABLE  = 0x02,
    NF_EXPANDED     = 0x04,
    NF_LOADED       = 0x08,
    NF_DIRS_READ    = 0x10,
    NF_FILES_READ   = 0x20,
    NF_VISIBLE      = 0x40,
    NF_MATCH        = 0x80,
};

// The node record; the file-system trees add their fields behind these.
struct DcgBaseNode {
    uint8_t      type;
    char*        name;
    uint8_t      flags;
    zqSelState_t selState;
    virtual ~DcgBaseNode() = default;
};

// The state a node created below a node in state parent starts with.
inline zqSelState_t cgInheritedState(zqSelState_t parent)
{
    return (parent == SEL_PARTIAL || parent == SEL_CHILDREN) ? SEL_NONE : parent;
}
