// The tree road of a backup or archive run: the engine's objects of one
// run, and one selected node of the local tree through the engine with its
// file space registered on the server.
#pragma once
#include "gui/controllers/baoptions.h"
#include "gui/controllers/treetypes.h"
#include "runtime/msgout.h"
#include "session/session.h"

struct BackupObj;
struct CorrCTable;
struct MountEntry;
struct corrSTable_t;
struct fileSpec_t;
class DcgBackupStats;
class DcgClientFileSystemTree;

struct TreeRun {
    BackupObj*    obj = nullptr;
    corrSTable_t* server = nullptr;
    CorrCTable*   local = nullptr;
    MountEntry*   mounts = nullptr;
    fileSpec_t*   spec = nullptr;
    char          noName[NL_MSGBUF_LEN] = "";
    ~TreeRun();
};

// What a unit is run with.
struct TreeUnitOptions {
    zqBackType_t type;
    bool         memoryEfficient;
    const char*  description;    // archive
    bool         deleteAfter;    // archive
};

// The backup object on the statistics' callback and the server's table;
// false without memory.
bool cgBeginTreeRun(Sess_o* session, DcgBackupStats* stats, const DcgBaOptions& options,
                    DcgClientFileSystemTree* tree, TreeRun& run);
// The nodes made ready and the working specification; 0 or the code that
// ends the run.
int  cgPrepareTreeRun(DcgClientFileSystemTree* tree, TreeRun& run);
// One selected node through the engine, then deselected; 0 or the code
// that ends the run.
int  cgRunTreeUnit(DcgClientFileSystemTree* tree, Sess_o* session, cgLink_t node, const TreeUnitOptions& options,
                   TreeRun& run);
