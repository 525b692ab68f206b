// The base of the five controllers of a run (backup, archive, archive
// delete, retrieve, restore): the selection window with its tree, the
// progress window's parts of a run (the activity controller, the
// statistics feeding it, the failed-objects list), and the informs they
// all answer alike. Each controller makes and destroys its own window.
#pragma once
#include "gui/controllers/activityctl.h"
#include "gui/controllers/backseam.h"
#include "gui/controllers/backstats.h"
#include "gui/controllers/basectl.h"
#include "gui/controllers/reststats.h"
#include "gui/controllers/runoption.h"
#include "gui/controllers/statusbar.h"
#include "session/session.h"

// The estimate of the selection's transfer time, from the selection window.
enum : cgInformCode_t { INF_RUN_ESTIMATE = 3206 };

// The skip of the object a run is at; the restore family asks first when
// its options say so.
inline int cgSkipObject(DcgBackupStats& stats, const char* name, bool) { return stats.cgHandleSkipButton(name); }
inline int cgSkipObject(DcgRestoreStats& stats, const char* name, bool prompt)
{
    return stats.cgHandleSkipButton(name, prompt);
}

template <class Window, class Tree, class Stats>
class DcgRunController : public DcgBaseController {
public:
    ~DcgRunController() override
    {
        freeStats();
        delete activity;
        delete tree;
    }

    // The informs every run controller answers; others are answered 0 and
    // not passed on.
    int cgListenToInforms(cgInformCode_t code, void* data) override
    {
        if (code == cancelCode) {
            closeWindow();
            // The application controller retires this controller: nothing of it is read after.
            if (supervisor) supervisor->cgListenToInforms(closedCode, nullptr);
            return 0;
        }
        switch (code) {
        case INF_RUN_ESTIMATE:
            if (tree && window && tree->cgIsSelMatching())
                DEstimationDialog::ciDoEstimationDialog(window->ciAsComponent(), window->ciAsComponent(), tree);
            break;
        case INF_PROGRESS_CLOSE: closeProgress(); break;
        case INF_PROGRESS_VIEW_FAILED: showFailedList(); break;
        case INF_PROGRESS_SKIP: return stats ? cgSkipObject(*stats, static_cast<const char*>(data), skipPrompts()) : 0;
        case INF_PROGRESS_REDISPLAY:
            if (stats) stats->cgRedisplayStats();
            break;
        case INFORM_STATUS_TEXT:
            if (window) window->ciStatusMessage(static_cast<const char*>(data));
            break;
        case INFORM_STATUS_FILTERED:
            if (window && data) window->ciUpdateFilterStatusButton(*static_cast<int*>(data));
            break;
        case INF_FAILED_LIST_GONE:
            failedList = nullptr;
            if (stats) stats->cgSetFailedListView(nullptr);
            break;
        default: break;
        }
        return 0;
    }

protected:
    // cancelCode closes the function; the supervisor then hears closedCode.
    DcgRunController(DcgBaseController* sup, Sess_o* session, cgInformCode_t cancelCode, cgInformCode_t closedCode)
        : DcgBaseController(sup), session(session), returnToWindow(cgTreeViewAfterBackup(session)),
          cancelCode(cancelCode), closedCode(closedCode)
    {
    }

    // The controller's own window, made; null when it cannot be.
    virtual Window* createWindow() = 0;
    // Destroys the window; the toolkit frees it once the current event is done.
    virtual void destroyWindow() = 0;
    // Whether a skip asks first.
    virtual bool skipPrompts() const { return false; }

    // Brings the window to the front, or makes it with this controller as
    // its supervisor: true when made.
    bool openWindow()
    {
        if (window) {
            window->ciWindowToFront();
            return false;
        }
        window = createWindow();
        if (!window) return false;
        window->ciSetSupervisor(this);
        return true;
    }
    // The window and its tree gone.
    void closeWindow()
    {
        if (!window) return;
        destroyWindow();
        window = nullptr;
        delete tree;
        tree = nullptr;
    }

    // The tree's root: the machine node of the session's node, its file
    // spaces listed and shown.
    void addMachineRoot()
    {
        const char* node = session ? session->sessGetString(session, SI_NODE_NAME) : nullptr;
        cgLink_t root = tree->cgInsSibling(nullptr, tree->cgCreateMachineNode(node ? node : "", SEL_NONE));
        if (!root) return;
        tree->cgLoadNode(root, 1, 0);
        tree->cgSetExpand(root, true);
    }

    // The progress window of a run: kind ACT_BACKUP or ACT_RESTORE.
    void openProgress(cgActivityWindowType kind, MotifComponent* owner, MotifComponent* second)
    {
        if (!activity) activity = new DcgActivityController(this);
        activity->cgCreateActivityWindow(kind, owner, second);
    }
    void freeStats()
    {
        if (!stats) return;
        stats->cgDestroyActivityView();
        delete stats;
        stats = nullptr;
    }
    // Closes the failed list and the statistics' view and frees both with
    // the activity controller, which passed the Close on and touches
    // nothing after.
    void releaseRunParts()
    {
        if (failedList) {
            failedList->ciDestroyListView();
            failedList = nullptr;
        }
        freeStats();
        delete activity;
        activity = nullptr;
    }

    Sess_o*                session;
    Window*                window = nullptr;
    Tree*                  tree = nullptr;
    Stats*                 stats = nullptr;
    DcgActivityController* activity = nullptr;
    DFailedObjectsWindow*  failedList = nullptr;
    bool                   returnToWindow;   // the selection comes back when the progress closes

private:
    // The progress window's Close: back to the selection, or the function ends.
    void closeProgress()
    {
        releaseRunParts();
        if (returnToWindow && window) {
            returnToWindow = cgTreeViewAfterBackup(session);
            window->ciShowWindow();
            return;
        }
        cgListenToInforms(cancelCode, nullptr);
    }
    // Brings the failed list to the front, or opens it over the progress
    // window with what the statistics hold.
    void showFailedList()
    {
        if (failedList) {
            failedList->ciWindowToFront();
            return;
        }
        if (!stats || !activity) return;
        failedList = DFailedObjectsWindow::ciCreateListView(activity->cgGetWindowAsOwner(),
                                                            activity->cgGetWindowAsSupervisor());
        if (!failedList) return;
        failedList->ciSetSupervisor(this);
        failedList->ciInitListView(stats->cgGetStatus().failedList);
        stats->cgSetFailedListView(failedList);
    }

    cgInformCode_t cancelCode, closedCode;
};
