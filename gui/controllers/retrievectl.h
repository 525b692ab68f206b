// The retrieve controller: the retrieve selection window over the server's
// archive tree, and the retrieve of the selection through the engine, with
// the restore family's progress display.
#pragma once
#include "gui/controllers/runctl.h"
#include "gui/controllers/restoptions.h"
#include "session/session.h"

class DcgServerRtrvFileSystemTree;
class DRetrieveByTree;
class MotifComponent;

enum : cgInformCode_t { INF_RETRIEVE_OPEN = 3600, INF_RETRIEVE_RUN = 3601, INF_RETRIEVE_CANCEL = 3602 };

class DcgRetrieveController : public DcgRunController<DRetrieveByTree, DcgServerRtrvFileSystemTree, DcgRestoreStats> {
public:
    DcgRetrieveController(DcgBaseController* supervisor, MotifComponent* owner, MotifComponent* parent,
                          Sess_o* session);
    ~DcgRetrieveController() override;

    // Unknown codes are answered 0 and not passed on.
    int cgListenToInforms(cgInformCode_t code, void* data) override;
    void cgSetDefaultOptions();
    void cgPrepareRetrieveTree();
    void cgPerformRetrieveBasedOnTree();

    DcgServerRtrvFileSystemTree* cgGetTree() const { return tree; }
    DcgRestoreStats*             cgGetStats() const { return stats; }
    DcgRestOptions*              cgGetOptions() { return &options; }
    bool                         cgReturnsToWindow() const { return returnToWindow; }

private:
    DRetrieveByTree* createWindow() override;
    void destroyWindow() override;
    bool skipPrompts() const override { return options.prompt != 0; }
    int  runSelection(struct SelectionRun& run);
    void report(int rc);

    MotifComponent*              owner;
    MotifComponent*              parent;
    DcgRestOptions               options{};
    DcgRestoreDestOptions        dest{};
};
