// The dialogs a restore or retrieve opens, as the controllers call them:
// defined by the window classes of the program, or by the recording fakes
// of fake/ in builds without a display.
#pragma once
#include "gui/controllers/progseam.h"

#include <vector>

// The file-exists question (or, with accessDenied 1, the access-denied
// one): 141 replace, 142 skip, 904 replace all, 905 skip all, 101 cancel.
class DFileExistsDialog {
public:
    static int ciDoFileExists(const char* fileName, const char* localDir, const char* localDate,
                              const char* localSize, const char* serverName, const char* serverDate,
                              const char* serverSize, int accessDenied, DProgressWindow* owner,
                              DProgressWindow* supervisor);
};

class DcgDateTime;
class DcgServerFileSystemTree;
struct DcgRestOptions;
struct DcgRestoreDestOptions;

// The restore (and retrieve) selection window of the server's tree.
class DRestoreByTree {
public:
    virtual ~DRestoreByTree() {}
    static DRestoreByTree* ciCreateRestoreByTree(MotifComponent* owner, MotifComponent* parent);
    // Destroys window; the toolkit frees it once the current event is done.
    virtual void ciDestroyRestoreByTree(DRestoreByTree* window) = 0;
    virtual void ciSetSupervisor(DcgBaseController* supervisor) = 0;
    virtual void ciWindowToFront() = 0;
    virtual void ciShowWindow() = 0;
    virtual void ciHideWindow() = 0;
    // The window keeps the pointer: the controller's record.
    virtual void ciInitializeOptions(DcgRestOptions* options) = 0;
    // The point-in-time date and its in-use flag, which the window's date
    // dialog changes; pitAllowed offers that dialog.
    virtual void ciInitializeWindowItems(DcgDateTime* pit, bool* pitInUse, bool pitAllowed) = 0;
    virtual void ciInitializeListboxes(DcgServerFileSystemTree* tree, bool prepared) = 0;
    virtual void ciClearListboxes() = 0;
    virtual DcgRestOptions ciGetOptions() = 0;
    virtual void ciStatusMessage(const char* text) = 0;
    virtual void ciUpdateFilterStatusButton(int filtered) = 0;
    // The window as owner of the progress window and of dialogs.
    virtual MotifComponent* ciAsComponent() = 0;
};

// The destination dialog: 0 confirmed (options then hold the choice),
// RC_USER_ABORT cancelled.
class DRestoreDestinationDialog {
public:
    static int ciDoRestoreDestination(DcgRestoreDestOptions* options, MotifComponent* owner,
                                      MotifComponent* supervisor);
};

// One line of the restartable-restore dialog.
struct RestartListItem {
    uint32_t    index;          // in the restart list
    const char* source;
    unsigned    optionMsgs[3];  // what its options are, as message numbers
    const char* dest;
    const char* owner;
    nfDate      started;
};

// The restartable-restore dialog: 0 with the index to restart, 923 with
// the one to cancel, RC_USER_ABORT closed.
class DRestartableDialog {
public:
    static int ciDoRestartable(MotifComponent* owner, MotifComponent* parent,
                               const std::vector<RestartListItem>& items, uint32_t* index);
};
