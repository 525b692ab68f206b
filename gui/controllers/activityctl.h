// The activity controller: owns the progress window of one run, feeds it
// the statistics' snapshots and switches it between low and high detail.
#pragma once
#include "gui/controllers/basectl.h"
#include "gui/controllers/progseam.h"

// Inform codes of the progress display.
enum : cgInformCode_t {
    INF_PROGRESS_LESS = 3202, INF_PROGRESS_MORE = 3204, INF_PROGRESS_CLOSE = 3500,
    INF_PROGRESS_VIEW_FAILED = 3501, INF_PROGRESS_SKIP = 3502, INF_PROGRESS_REDISPLAY = 3505,
    INF_FAILED_LIST_GONE = 3900,   // the failed-objects window was destroyed
};

enum cgActivityWindowType : int { ACT_NONE = 0, ACT_BACKUP = 1, ACT_RESTORE = 2 };
enum : int { ACT_DETAIL_NONE = 0, ACT_DETAIL_LOW = 1, ACT_DETAIL_HIGH = 2 };

class DcgActivityController : public DcgBaseController {
public:
    explicit DcgActivityController(DcgBaseController* supervisor) : DcgBaseController(supervisor) {}
    ~DcgActivityController() override;

    // Less and More switch the window (answer 0); every other code goes to
    // the supervisor, whose answer is returned.
    int cgListenToInforms(cgInformCode_t code, void* data) override;
    int cgShowActivity();
    int cgHideActivity();
    // Opens the high-detail window of type (an existing window goes first).
    int cgCreateActivityWindow(cgActivityWindowType type, MotifComponent* owner, MotifComponent* second);
    int cgDestroyActivityWindow();
    int cgActionComplete();
    DProgressWindow* cgGetWindowAsOwner() const { return current(); }
    DProgressWindow* cgGetWindowAsSupervisor() const { return current(); }
    void cgAdjustNLS(cliFuncState_t function);
    // The window's answer, or 0 when no window of the snapshot's family is shown.
    int cgUpdateStatus(const DcgBackupStatus& status, unsigned mask);
    int cgUpdateStatus(const DcgRestoreStatus& status, unsigned mask);
    void cgSwitchToLow() { switchTo(ACT_DETAIL_LOW); }
    void cgSwitchToHigh() { switchTo(ACT_DETAIL_HIGH); }
    // The session's feedback routine; data is the activity controller.
    static void cgSessionFeedBack(sessFeedbackState_t state, void* data);

    int cgGetDetail() const { return detail; }
    cgActivityWindowType cgGetWindowType() const { return type; }

private:
    DProgressWindow* current() const;
    DProgressWindow* create(int level);
    void dropWindow();
    void switchTo(int level);

    DActivityWindow*     backupWindow = nullptr;
    DRestActivityWindow* restoreWindow = nullptr;
    int                  detail = ACT_DETAIL_NONE;
    cgActivityWindowType type = ACT_NONE;
    MotifComponent*      owner = nullptr;
    MotifComponent*      second = nullptr;
    cliFuncState_t       function = FUNC_BACKUP_RUN;
};
