// One restore or retrieve of the selection in the server's tree: the
// record the run holds, its destination, and the steps every selected
// node opens with.
#pragma once
#include "engine/restobj.h"
#include "gui/controllers/restoptions.h"
#include "gui/controllers/treetypes.h"

#include <string>

class DcgServerFileSystemTree;
struct corrSEntry;

struct SelectionRun {
    RestoreObj* obj = nullptr;
    fileSpec_t* source = nullptr;
    fileSpec_t* dest = nullptr;   // null: in place
    RestoreSpec spec{};
    bool        specMade = false;
    bool        noQuery = false;
    uint32_t    pathMode = RM_PP_SUBTREE;
    uint8_t     replace = 1, overwrite = 0;
    // The node being added: its type and file-space entry.
    int         nodeType = 0;
    corrSEntry* entry = nullptr;
    uint32_t    fsID = 0;

    SelectionRun() = default;
    SelectionRun(const SelectionRun&) = delete;
    SelectionRun& operator=(const SelectionRun&) = delete;
    ~SelectionRun();
};

// The destination of the options into the run, as a directory (path gets
// it with its "/"), and the path mode they ask for. 0, or RC_BAD_DIRECTORY
// when no local file space holds the path; in place: 0, no destination.
int cgSelectionDest(SelectionRun& run, const DcgRestoreDestOptions& dest, DcgServerFileSystemTree* tree,
                    std::string* path);

// The selected node as the run's source with its file space's id, and its
// type and entry. 0, the tree's code, or RC_FS_UNKNOWN when the node has
// no file-space entry.
int cgSelectionSource(SelectionRun& run, DcgServerFileSystemTree* tree, cgLink_t node);

// The run's specification made anew for the source (mode RM_RESTORE or
// RM_RETRIEVE) with what every node of the run shares; below: the node's
// contents go, "/*" below it and its subdirectories. 0 or the engine's code.
int cgSelectionSpec(SelectionRun& run, Sess_o* session, uint32_t mode, const DcgRestOptions& options, bool below);
