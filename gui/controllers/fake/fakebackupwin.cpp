// The fake backup selection window, failed-objects list and estimation
// dialog: calls recorded, the options the test sets handed back.
#include "gui/controllers/fake/fakebackupwin.h"
#include "gui/controllers/fake/fakewindows.h"

#include <memory>
#include <vector>

namespace {

// Stands in for the backup and archive selection windows, the failed-objects list and the
// estimation dialog. Calls from the controller are recorded by name, and the windows answer with
// options that either the controller gave them or a test set beforehand. The backup options and
// supervisor are globals shared by all backup windows, while an archive window keeps the options
// it was given for itself. Windows made here stay alive after their destroy call.
DcgBaOptions windowOptions{};
bool         optionsSet = false;
DcgBaseController* windowSupervisor = nullptr;

class FakeBackupByTree : public DBackupByTree {
public:
    void ciDestroyBackupByTree(DBackupByTree*) override { fakeRecord("backupwin.destroy", 0, 0, "", 0); }
    // The last supervisor set is kept for the test, which can send it the window's button codes;
    // destroying the window doesn't clear it.
    void ciSetSupervisor(DcgBaseController* s) override { windowSupervisor = s; }
    void ciWindowToFront() override { fakeRecord("backupwin.front", 0, 0, "", 0); }
    void ciShowWindow() override { fakeRecord("backupwin.show", 0, 0, "", 0); }
    void ciHideWindow() override { fakeRecord("backupwin.hide", 0, 0, "", 0); }
    void ciInitializeOptions(const DcgBaOptions& o) override
    {
        // Options set by a test win over those of the controller, whichever came first. The record
        // below still shows what the controller gave.
        if (!optionsSet) windowOptions = o;
        fakeRecord("backupwin.options", int(o.choice), o.forced, "", 0);
    }
    void ciInitializeWindowItems() override { fakeRecord("backupwin.items", 0, 0, "", 0); }
    void ciInitializeListboxes(DcgClientFileSystemTree*) override { fakeRecord("backupwin.listboxes", 0, 0, "", 0); }
    DcgBaOptions ciGetOptions() override { return windowOptions; }
    void ciStatusMessage(const char* text) override { fakeRecord("backupwin.status", 0, 0, text ? text : "", 0); }
    void ciUpdateFilterStatusButton(int f) override { fakeRecord("backupwin.filtered", f, 0, "", 0); }
    MotifComponent* ciAsComponent() override { return nullptr; }
};

DcgArOptions archiveOptions{};
// Decides at each ciGetOptions call which set is returned, so it can be switched while a window is
// open.
bool         archiveOptionsSet = false;

class FakeArchiveByTree : public DArchiveByTree {
public:
    void ciDestroyArchiveByTree(DArchiveByTree*) override { fakeRecord("archivewin.destroy", 0, 0, "", 0); }
    void ciSetSupervisor(DcgBaseController*) override {}
    void ciWindowToFront() override { fakeRecord("archivewin.front", 0, 0, "", 0); }
    void ciShowWindow() override { fakeRecord("archivewin.show", 0, 0, "", 0); }
    void ciHideWindow() override { fakeRecord("archivewin.hide", 0, 0, "", 0); }
    void ciInitializeOptions(const DcgArOptions& o) override
    {
        // Kept even while a test's options are in force, so that clearing those brings these back.
        given = o;
        // Descriptions a and b with a class C are recorded as "a|b|classes:C|", and the two list
        // sizes go in as the numbers.
        std::string all;
        for (const std::string& d : o.descriptions) all += d + "|";
        all += "classes:";
        for (const std::string& c : o.classMenu) all += c + "|";
        fakeRecord("archivewin.options", int(o.descriptions.size()), unsigned(o.classMenu.size()), all, 0);
    }
    void ciInitializeWindowItems() override { fakeRecord("archivewin.items", 0, 0, "", 0); }
    void ciInitializeListboxes(DcgClientFileSystemTree*) override { fakeRecord("archivewin.listboxes", 0, 0, "", 0); }
    DcgArOptions ciGetOptions() override { return archiveOptionsSet ? archiveOptions : given; }
    void ciStatusMessage(const char* text) override { fakeRecord("archivewin.status", 0, 0, text ? text : "", 0); }
    void ciUpdateFilterStatusButton(int f) override { fakeRecord("archivewin.filtered", f, 0, "", 0); }
    MotifComponent* ciAsComponent() override { return nullptr; }

private:
    DcgArOptions given{};
};

class FakeFailedList : public DFailedObjectsWindow {
public:
    void ciInsertItemToListView(const FailedObjInfo* item) override
    {
        // A null item is recorded with message number 0, and a missing name doesn't reach the
        // string constructor as null.
        fakeRecord("failedlist.insert", 0, item ? item->msgNum : 0, item && item->fullName ? item->fullName : "", 0);
    }
    void ciSetSupervisor(DcgBaseController*) override {}
    void ciWindowToFront() override { fakeRecord("failedlist.front", 0, 0, "", 0); }
    void ciInitListView(LinkedList_t* failed) override
    {
        // Only the number of entries is recorded; a null list counts as 0.
        fakeRecord("failedlist.init", 0, failed ? failed->count : 0, "", 0);
    }
    void ciDestroyListView() override { fakeRecord("failedlist.destroy", 0, 0, "", 0); }
};

template <class W> W* keep(W* window)
{
    // The list for each window type owns its windows until the program ends, so a controller may
    // still hold a pointer after the destroy call, which only records.
    static std::vector<std::unique_ptr<W>> windows;
    windows.emplace_back(window);
    return window;
}

}   // namespace

void fakeSetBackupOptions(const DcgBaOptions& options)
{
    // Takes effect at once, also for a window already open, since ciGetOptions reads this global.
    windowOptions = options;
    optionsSet = true;
}

// The values themselves stay in place: the window goes on returning them until the next
// ciInitializeOptions overwrites them.
void fakeClearBackupOptions() { optionsSet = false; }

DcgBaOptions fakeBackupOptions() { return windowOptions; }

DcgBaseController* fakeBackupWindowSupervisor() { return windowSupervisor; }

void fakeSetArchiveOptions(const DcgArOptions& options)
{
    archiveOptions = options;
    archiveOptionsSet = true;
}

// Unlike the backup side this works at once, because each archive window still has the options it
// was given.
void fakeClearArchiveOptions() { archiveOptionsSet = false; }

DArchiveByTree* DArchiveByTree::ciCreateArchiveByTree(MotifComponent*, MotifComponent*)
{
    fakeRecord("archivewin.create", 0, 0, "", 0);
    return keep<DArchiveByTree>(new FakeArchiveByTree);
}

DBackupByTree* DBackupByTree::ciCreateBackupByTree(MotifComponent*, MotifComponent*)
{
    fakeRecord("backupwin.create", 0, 0, "", 0);
    return keep<DBackupByTree>(new FakeBackupByTree);
}

DFailedObjectsWindow* DFailedObjectsWindow::ciCreateListView(DProgressWindow*, DProgressWindow*)
{
    fakeRecord("failedlist.create", 0, 0, "", 0);
    return keep<DFailedObjectsWindow>(new FakeFailedList);
}

int DEstimationDialog::ciDoEstimationDialog(MotifComponent*, MotifComponent*, DcgFileSystemTree*)
{
    // The tree isn't walked and no estimate is made; only the call is recorded, with 0 as the
    // answer unless scripted.
    return fakeRecord("DEstimationDialog", 0, 0, "", 0);
}
