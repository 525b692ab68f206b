// The archive delete controller: the selection window over the server's
// archive tree, the confirmation, and the delete of the selected archive
// copies through the engine, with the backup family's progress display.
#pragma once
#include "gui/controllers/ardelseam.h"
#include "gui/controllers/backseam.h"
#include "gui/controllers/runctl.h"
#include "session/session.h"

class DcgServerRtrvFileSystemTree;

enum : cgInformCode_t { INF_ARCHIVE_DELETE_RUN = 3601, INF_ARCHIVE_DELETE_CANCEL = 3602 };

class DcgArchiveDeleteController
    : public DcgRunController<DArchiveDeleteByTree, DcgServerRtrvFileSystemTree, DcgBackupStats> {
public:
    DcgArchiveDeleteController(DcgBaseController* supervisor, DZqvApplication* owner, DHubView* parent,
                               Sess_o* session);
    ~DcgArchiveDeleteController() override;

    // Every code but Skip (3502) is answered 0; unknown codes are not passed on.
    int cgListenToInforms(cgInformCode_t code, void* data) override;
    void cgPrepareArchiveDeleteTree();
    // The confirmation, then the delete of the selection; the run's result
    // (-1 when the user declined).
    int  cgPerformArchiveDeleteBasedOnTree();

    DcgServerRtrvFileSystemTree* cgGetTree() const { return tree; }
    bool                         cgReturnsToSelection() const { return returnToWindow; }

private:
    int  buildList(struct ArDelRun& run);
    int  addNode(cgLink_t node, struct ArDelRun& run);
    DArchiveDeleteByTree* createWindow() override;
    void destroyWindow() override;
    void report(int rc);

    DZqvApplication*             owner;
    DHubView*                    parent;
};
