// The archive delete selection window, as its controller calls it: defined
// by the window classes of the program, or by the recording fakes of fake/
// in builds without a display.
#pragma once
#include "gui/controllers/basectl.h"

class MotifComponent;
class DZqvApplication;
class DHubView;
class DcgServerRtrvFileSystemTree;

class DArchiveDeleteByTree {
public:
    virtual ~DArchiveDeleteByTree() {}
    static DArchiveDeleteByTree* ciCreateArchiveDeleteByTree(DZqvApplication* owner, DHubView* parent);
    // Destroys window; the toolkit frees it once the current event is done.
    virtual void ciDestroyArchiveDeleteByTree(DArchiveDeleteByTree* window) = 0;
    virtual void ciSetSupervisor(DcgBaseController* supervisor) = 0;
    virtual void ciWindowToFront() = 0;
    virtual void ciShowWindow() = 0;
    virtual void ciHideWindow() = 0;
    virtual void ciInitializeWindowItems() = 0;
    virtual void ciInitializeListboxes(DcgServerRtrvFileSystemTree* tree) = 0;
    virtual void ciStatusMessage(const char* text) = 0;
    virtual void ciUpdateFilterStatusButton(int filtered) = 0;
    // The window as owner of the progress window and of dialogs.
    virtual MotifComponent* ciAsComponent() = 0;
};
