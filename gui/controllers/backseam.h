// The windows of the backup and archive functions as their controllers
// call them: the selection window, the failed-objects list and the
// estimation dialog. Defined by the window classes of the program, or by
// the recording fakes of fake/ in builds without a display.
#pragma once
#include "gui/controllers/aroptions.h"
#include "gui/controllers/baoptions.h"
#include "gui/controllers/basectl.h"
#include "gui/controllers/progseam.h"

class DcgClientFileSystemTree;
class DcgFileSystemTree;

// The backup selection window of the local tree.
class DBackupByTree {
public:
    virtual ~DBackupByTree() {}
    static DBackupByTree* ciCreateBackupByTree(MotifComponent* owner, MotifComponent* hubView);
    // Destroys window; the toolkit frees it once the current event is done.
    virtual void ciDestroyBackupByTree(DBackupByTree* window) = 0;
    virtual void ciSetSupervisor(DcgBaseController* supervisor) = 0;
    virtual void ciWindowToFront() = 0;
    virtual void ciShowWindow() = 0;
    virtual void ciHideWindow() = 0;
    virtual void ciInitializeOptions(const DcgBaOptions& options) = 0;
    virtual void ciInitializeWindowItems() = 0;
    virtual void ciInitializeListboxes(DcgClientFileSystemTree* tree) = 0;
    virtual DcgBaOptions ciGetOptions() = 0;
    virtual void ciStatusMessage(const char* text) = 0;
    virtual void ciUpdateFilterStatusButton(int filtered) = 0;
    // The window as owner of the progress window and of dialogs.
    virtual MotifComponent* ciAsComponent() = 0;
};

// The archive selection window of the local tree.
class DArchiveByTree {
public:
    virtual ~DArchiveByTree() {}
    static DArchiveByTree* ciCreateArchiveByTree(MotifComponent* owner, MotifComponent* hubView);
    // Destroys window; the toolkit frees it once the current event is done.
    virtual void ciDestroyArchiveByTree(DArchiveByTree* window) = 0;
    virtual void ciSetSupervisor(DcgBaseController* supervisor) = 0;
    virtual void ciWindowToFront() = 0;
    virtual void ciShowWindow() = 0;
    virtual void ciHideWindow() = 0;
    virtual void ciInitializeOptions(const DcgArOptions& options) = 0;
    virtual void ciInitializeWindowItems() = 0;
    virtual void ciInitializeListboxes(DcgClientFileSystemTree* tree) = 0;
    virtual DcgArOptions ciGetOptions() = 0;
    virtual void ciStatusMessage(const char* text) = 0;
    virtual void ciUpdateFilterStatusButton(int filtered) = 0;
    virtual MotifComponent* ciAsComponent() = 0;
};

// The failed-objects list of a run.
class DFailedObjectsWindow : public DFailedListView {
public:
    static DFailedObjectsWindow* ciCreateListView(DProgressWindow* owner, DProgressWindow* supervisor);
    virtual void ciSetSupervisor(DcgBaseController* supervisor) = 0;
    virtual void ciWindowToFront() = 0;
    virtual void ciInitListView(LinkedList_t* failed) = 0;
    virtual void ciDestroyListView() = 0;
};

// The estimate of the selection's transfer time.
class DEstimationDialog {
public:
    static int ciDoEstimationDialog(MotifComponent* owner, MotifComponent* supervisor, DcgFileSystemTree* tree);
};
