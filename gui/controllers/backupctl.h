// The backup controller: the backup selection window with its local tree,
// and the runs of the selection or of the default domain through the
// engine, with their progress display.
#pragma once
#include "gui/controllers/backseam.h"
#include "gui/controllers/runctl.h"
#include "gui/controllers/treetypes.h"
#include "fileaccess/dirscan.h"
#include "session/session.h"

class DcgClientFileSystemTree;
struct MountEntry;

// Inform codes of the backup function.
enum : cgInformCode_t {
    INF_BACKUP_START = 3200, INF_BACKUP_RUN = 3201, INF_BACKUP_CANCEL = 3205, INF_BACKUP_SCRIPT = 3207,
    INF_BACKUP_DEFAULT_DOMAIN = 3208,
};

// Whether the session's active policy set has a backup (or archive) copy group.
bool cgHasCopyGroup(Sess_o* session, bool archive);

class DcgBackupController : public DcgRunController<DBackupByTree, DcgClientFileSystemTree, DcgBackupStats> {
public:
    DcgBackupController(DcgBaseController* supervisor, MotifComponent* owner, MotifComponent* hubView,
                        Sess_o* session);
    ~DcgBackupController() override;

    // Every code but Skip (3502) is answered 0; unknown codes are not passed on.
    int cgListenToInforms(cgInformCode_t code, void* data) override;
    virtual void cgPerformBackupBasedOnTree();
    virtual void cgBackupDefaultDomain();
    // Runs the selected nodes through the engine; the run's result.
    virtual int  cgBackupFileSystemTree(zqBackType_t type, DcgBaOptions* options);
    void cgSetDefaultOptions();
    void cgPrepareBackupTree();

    DcgClientFileSystemTree* cgGetTree() const { return tree; }
    DcgBackupStats*          cgGetStats() const { return stats; }
    bool                     cgReturnsToSelection() const { return returnToWindow; }

private:
    DBackupByTree* createWindow() override;
    void destroyWindow() override;
    bool startRun(MotifComponent* owner, MotifComponent* second);
    void report(int rc, bool treeRoad, const char* lastFs);
    int  domainEntry(const char* name, struct DomainRun& run);

    MotifComponent*         owner;
    MotifComponent*         hubView;
    DcgBaOptions            defaults{};
    fioBinder               binder{};   // the session's policy, for the tree's reader
};
