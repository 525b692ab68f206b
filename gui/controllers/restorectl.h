// The restore controller: the restore selection window over the server's
// backup tree, the runs of the selection (classic or no-query) and of the
// server's restartable restores, with their progress display.
#pragma once
#include "gui/controllers/runctl.h"
#include "gui/controllers/datetime.h"
#include "gui/controllers/restoptions.h"
#include "gui/controllers/treetypes.h"
#include "session/session.h"

class DcgServerFileSystemTree;
class DRestoreByTree;
class MotifComponent;
struct RestartEntry_t;
struct RestartList_t;

// Inform codes of the restore function.
enum : cgInformCode_t {
    INF_RESTORE_OPEN = 3600, INF_RESTORE_RUN = 3601, INF_RESTORE_CANCEL = 3602,
    INF_RESTORE_VERSIONS = 3604, INF_RESTORE_PIT_SET = 3609, INF_RESTORE_RESTARTABLE = 4000,
};

// The dialog's answer for a restore to cancel on the server.
constexpr int RC_CANCEL_RESTORE = 923;

class DcgRestoreController : public DcgRunController<DRestoreByTree, DcgServerFileSystemTree, DcgRestoreStats> {
public:
    DcgRestoreController(DcgBaseController* supervisor, MotifComponent* owner, MotifComponent* parent,
                         Sess_o* session);
    ~DcgRestoreController() override;

    // Unknown codes are answered 0 and not passed on.
    int cgListenToInforms(cgInformCode_t code, void* data) override;
    void cgInitializeController();
    void cgSetDefaultOptions();
    void cgPrepareRestoreTree();
    void cgPerformRestoreBasedOnTree();
    // The answer to 4000: 0 when a restore ran, -1 otherwise.
    int  cgDoRestartable();
    // 0 with the entry to restart, 923 with the one to cancel, 101, 102.
    int  cgChooseRestartSession(RestartList_t* list, RestartEntry_t** entry);
    void cgCancelPrimaryView();

    static bool cgCanUseNoBase(DcgServerFileSystemTree* tree);
    static bool cgCanUseNoQuery(DcgServerFileSystemTree* tree, Sess_o* session, bool showInactive);

    DcgServerFileSystemTree* cgGetTree() const { return tree; }
    DcgRestoreStats*         cgGetStats() const { return stats; }
    DcgRestOptions*          cgGetOptions() { return &options; }

private:
    DRestoreByTree* createWindow() override;
    void destroyWindow() override;
    bool skipPrompts() const override { return options.prompt != 0; }
    void report(int rc);
    int  runSelection(struct SelectionRun& run);
    int  restartable(struct RestartRun& run, bool* ran);

    MotifComponent*          owner;
    MotifComponent*          parent;
    DcgRestOptions           options{};
    DcgRestoreDestOptions    dest{};
    DcgDateTime              pitDate;
    bool                     noQueryServer = false;   // the server restores without queries and by date
    bool                     pitInUse = false;
    bool                     showInactive = false;
    bool                     prepared = false;
};
