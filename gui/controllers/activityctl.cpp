// The activity controller: one progress window at a time, of the family
// its type names, replaced on More and Less with its state carried over.
#include "gui/controllers/activityctl.h"

// Runs the progress window of one backup or restore and swaps it between low and high detail. The
// type selects which of the two window pointers is live, and current() gives the other methods
// that window or null, so calls without a window do nothing. Status updates go in through
// cgUpdateStatus, while Less and More come back from the window through cgListenToInforms and end
// in switchTo.
DcgActivityController::~DcgActivityController()
{
    dropWindow();
}

DProgressWindow* DcgActivityController::current() const
{
    if (type == ACT_BACKUP) return backupWindow;
    if (type == ACT_RESTORE) return restoreWindow;
    return nullptr;
}

// Overwrites the family's pointer without destroying the window it named, so a caller replacing a
// window must keep the old pointer first. Any level but ACT_DETAIL_LOW gives the high-detail
// window.
DProgressWindow* DcgActivityController::create(int level)
{
    if (type == ACT_BACKUP) {
        backupWindow = level == ACT_DETAIL_LOW ? DActivityLow::ciCreateActivityLow(owner, second)
                                               : DActivityHigh::ciCreateActivityHigh(owner, second);
        return backupWindow;
    }
    if (type == ACT_RESTORE) {
        restoreWindow = level == ACT_DETAIL_LOW ? DRestActivityLow::ciCreateRestActivityLow(owner, second)
                                                : DRestActivityHigh::ciCreateRestActivityHigh(owner, second);
        return restoreWindow;
    }
    return nullptr;
}

void DcgActivityController::dropWindow()
{
    // Must run before type is reset, since current() finds the window by type.
    if (DProgressWindow* w = current()) w->ciDestroyActivityView(w);
    backupWindow = nullptr;
    restoreWindow = nullptr;
    detail = ACT_DETAIL_NONE;
    type = ACT_NONE;
}

int DcgActivityController::cgCreateActivityWindow(cgActivityWindowType t, MotifComponent* o, MotifComponent* s)
{
    owner = o;
    second = s;
    // The old window has to go while type still names its family. With the new type set first, a
    // change from backup to restore would clear backupWindow without destroying its window.
    dropWindow();
    type = t;
    if (DProgressWindow* w = create(ACT_DETAIL_HIGH)) {
        detail = ACT_DETAIL_HIGH;
        w->ciSetSupervisor(this);
    }
    return 0;
}

int DcgActivityController::cgDestroyActivityWindow()
{
    dropWindow();
    return 0;
}

int DcgActivityController::cgShowActivity()
{
    if (DProgressWindow* w = current()) w->ciShowWindow();
    return 0;
}

int DcgActivityController::cgHideActivity()
{
    if (DProgressWindow* w = current()) w->ciHideWindow();
    return 0;
}

int DcgActivityController::cgActionComplete()
{
    if (DProgressWindow* w = current()) w->ciActionComplete();
    return 0;
}

void DcgActivityController::cgAdjustNLS(cliFuncState_t f)
{
    // Kept even when no window is open, because switchTo applies it to the replacement window.
    function = f;
    if (DProgressWindow* w = current()) w->ciAdjustNLS(f);
}

int DcgActivityController::cgUpdateStatus(const DcgBackupStatus& status, unsigned mask)
{
    // A snapshot of the other family is dropped with answer 0.
    if (type != ACT_BACKUP || !backupWindow) return 0;
    return backupWindow->ciUpdateBackupStatus(status, mask);
}

int DcgActivityController::cgUpdateStatus(const DcgRestoreStatus& status, unsigned mask)
{
    if (type != ACT_RESTORE || !restoreWindow) return 0;
    return restoreWindow->ciUpdateRestoreStatus(status, mask);
}

void DcgActivityController::cgSessionFeedBack(sessFeedbackState_t state, void* data)
{
    auto* self = static_cast<DcgActivityController*>(data);
    if (!self) return;
    if (DProgressWindow* w = self->current()) w->ciSessionFeedBack(state);
}

void DcgActivityController::switchTo(int level)
{
    // Asking for the level already shown leaves the window alone and only sends the redisplay
    // inform below.
    if ((type == ACT_BACKUP || type == ACT_RESTORE) && detail != level) {
        DProgressWindow* old = current();
        cgActivityState state{};
        if (old) {
            // The state is copied out here because the old window is destroyed before the new one
            // receives it.
            state = old->ciGetState();
            old->ciHideWindow();
        }
        DProgressWindow* fresh = create(level);
        // The old window may be the one whose update is running: it is
        // destroyed through itself, and freed once that event is done.
        if (old) old->ciDestroyActivityView(old);
        detail = level;
        if (fresh) {
            fresh->ciSetSupervisor(this);
            if (old) fresh->ciSetState(state);
            fresh->ciAdjustNLS(function);
        }
    }
    if (supervisor) supervisor->cgListenToInforms(INF_PROGRESS_REDISPLAY, nullptr);
}

int DcgActivityController::cgListenToInforms(cgInformCode_t code, void* data)
{
    switch (code) {
    case INF_PROGRESS_LESS: cgSwitchToLow(); return 0;
    case INF_PROGRESS_MORE: cgSwitchToHigh(); return 0;
    default: return supervisor ? supervisor->cgListenToInforms(code, data) : 0;
    }
}
