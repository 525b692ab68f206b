// The progress windows of a run and the dialogs a run opens, as the
// controllers call them: defined by the window classes of the program, or
// by the recording fakes of fake/ in builds without a display.
#pragma once
#include "gui/controllers/basectl.h"
#include "gui/controllers/runstatus.h"
#include "session/session.h"

class MotifComponent;

// What a progress window keeps across a switch of detail.
struct cgActivityState {
    bool abortRequested;
    bool finished;
    bool skipPending;
};

// Operations both families of progress windows share.
class DProgressWindow {
public:
    virtual ~DProgressWindow() {}
    virtual void ciSetSupervisor(DcgBaseController* supervisor) = 0;
    virtual void ciShowWindow() = 0;
    virtual void ciHideWindow() = 0;
    virtual void ciActionComplete() = 0;
    virtual void ciAdjustNLS(cliFuncState_t function) = 0;
    virtual void ciSessionFeedBack(sessFeedbackState_t state) = 0;
    virtual cgActivityState ciGetState() = 0;
    virtual void ciSetState(cgActivityState state) = 0;
    // Destroys window (this one, or the one it replaces); the toolkit
    // frees it once the current event is done, so the caller may still
    // return through it.
    virtual void ciDestroyActivityView(DProgressWindow* window) = 0;
};

// The backup family: backup, archive and archive delete. An update
// dispatches the user's pending events and answers RC_USER_ABORT once
// Stop was pressed, else RC_CONTINUE. The snapshot is the statistics'
// own: a window that keeps values copies them.
class DActivityWindow : public DProgressWindow {
public:
    virtual int ciUpdateBackupStatus(const DcgBackupStatus& status, unsigned mask) = 0;
};
class DActivityHigh {
public:
    static DActivityWindow* ciCreateActivityHigh(MotifComponent* owner, MotifComponent* second);
};
class DActivityLow {
public:
    static DActivityWindow* ciCreateActivityLow(MotifComponent* owner, MotifComponent* second);
};

// The restore family: restore and retrieve.
class DRestActivityWindow : public DProgressWindow {
public:
    virtual int ciUpdateRestoreStatus(const DcgRestoreStatus& status, unsigned mask) = 0;
};
class DRestActivityHigh {
public:
    static DRestActivityWindow* ciCreateRestActivityHigh(MotifComponent* owner, MotifComponent* second);
};
class DRestActivityLow {
public:
    static DRestActivityWindow* ciCreateRestActivityLow(MotifComponent* owner, MotifComponent* second);
};

// The failed-objects window of a run.
class DFailedListView {
public:
    virtual ~DFailedListView() {}
    virtual void ciInsertItemToListView(const FailedObjInfo* item) = 0;
};

// The volume-mount prompt: its answer is the engine's reply (908 to 912).
class DMountPromptDialog {
public:
    static int ciDoMountPrompt(const char* objectName, const char* text1, const char* text2, int a, int b,
                               DProgressWindow* supervisor, DProgressWindow* owner);
};
