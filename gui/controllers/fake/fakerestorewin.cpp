// The fake restore selection window, destination and restartable dialogs:
// calls recorded, what the test sets handed back.
#include "gui/controllers/fake/fakerestorewin.h"
#include "gui/controllers/fake/fakewindows.h"

#include <memory>
#include <string>

namespace {

// Stands in for the restore selection window and its two dialogs, so that a test can drive the
// code that uses them. Window calls are noted through fakeRecord, and the dialogs also take their
// return codes from it. The fakeSet functions leave options, a destination and an index in the
// variables here; later calls read them back, so a test sets them before the call that is to see
// them. fakeClearRestoreWindow ends their effect between tests, which fakeReset does not do.
DcgRestOptions        windowOptions{};
bool                  optionsSet = false;
DcgRestoreDestOptions destination{};
bool                  destinationSet = false;
std::vector<std::string> restartSources;   // copies: the items' texts go with the run
uint32_t                     restartIndex = 0;

class FakeRestoreByTree : public DRestoreByTree {
public:
    void ciDestroyRestoreByTree(DRestoreByTree*) override { fakeRecord("restorewin.destroy", 0, 0, "", 0); }
    void ciSetSupervisor(DcgBaseController*) override {}
    void ciWindowToFront() override { fakeRecord("restorewin.front", 0, 0, "", 0); }
    void ciShowWindow() override { fakeRecord("restorewin.show", 0, 0, "", 0); }
    void ciHideWindow() override { fakeRecord("restorewin.hide", 0, 0, "", 0); }
    void ciInitializeOptions(DcgRestOptions* o) override
    {
        // Keeps the caller's pointer, not a copy: the record must live as long as ciGetOptions may
        // be called, and later changes to it show up there.
        given = o;
        fakeRecord("restorewin.options", 0, o ? o->forced : 0, "", 0);
    }
    void ciInitializeWindowItems(DcgDateTime*, bool*, bool pitAllowed) override
    {
        fakeRecord("restorewin.items", pitAllowed, 0, "", 0);
    }
    void ciInitializeListboxes(DcgServerFileSystemTree*, bool prepared) override
    {
        fakeRecord("restorewin.listboxes", prepared, 0, "", 0);
    }
    void ciClearListboxes() override { fakeRecord("restorewin.clear", 0, 0, "", 0); }
    // Options set by the test win over the record from ciInitializeOptions; with neither, the
    // zeroed windowOptions go back.
    DcgRestOptions ciGetOptions() override { return optionsSet || !given ? windowOptions : *given; }
    void ciStatusMessage(const char* text) override { fakeRecord("restorewin.status", 0, 0, text ? text : "", 0); }
    void ciUpdateFilterStatusButton(int f) override { fakeRecord("restorewin.filtered", f, 0, "", 0); }
    MotifComponent* ciAsComponent() override { return nullptr; }

private:
    DcgRestOptions* given = nullptr;
};

}   // namespace

void fakeSetRestoreOptions(const DcgRestOptions& options)
{
    windowOptions = options;
    optionsSet = true;
}

void fakeSetRestoreDestination(const DcgRestoreDestOptions& dest)
{
    destination = dest;
    destinationSet = true;
}

void fakeClearRestoreWindow()
{
    // The structs keep their contents; with destinationSet false the dialog no longer hands the
    // old destination out.
    optionsSet = destinationSet = false;
    restartSources.clear();
    restartIndex = 0;
}

const std::vector<std::string>& fakeRestartSources() { return restartSources; }

void fakeSetRestartIndex(uint32_t index) { restartIndex = index; }

DRestoreByTree* DRestoreByTree::ciCreateRestoreByTree(MotifComponent*, MotifComponent*)
{
    // Owns the windows until the program ends. ciDestroyRestoreByTree only records, so a pointer
    // used after it still points to a live object.
    static std::vector<std::unique_ptr<DRestoreByTree>> windows;
    fakeRecord("restorewin.create", 0, 0, "", 0);
    windows.emplace_back(new FakeRestoreByTree);
    return windows.back().get();
}

int DRestoreDestinationDialog::ciDoRestoreDestination(DcgRestoreDestOptions* options, MotifComponent*,
                                                      MotifComponent*)
{
    // Recorded before the options are overwritten, so the call shows the path the dialog was
    // given.
    int answer = fakeRecord("DRestoreDestinationDialog", 0, 0, options ? options->path : "", 0);
    // Only answer 0 counts as confirmed; any other leaves the caller's options as they were.
    if (answer == 0 && destinationSet && options) *options = destination;
    return answer;
}

int DRestartableDialog::ciDoRestartable(MotifComponent*, MotifComponent*, const std::vector<RestartListItem>& items,
                                        uint32_t* index)
{
    restartSources.clear();
    std::string all;
    for (const RestartListItem& i : items) {
        // A null source becomes an empty text, so positions still match those in items. Sources
        // "/a" and "/b" are recorded as "/a;/b;" with message number 2.
        restartSources.emplace_back(i.source ? i.source : "");
        all += restartSources.back() + ";";
    }
    // Unscripted, the dialog answers 101. The index is stored whatever the answer and is not
    // checked against the number of items.
    int answer = fakeRecord("DRestartableDialog", 0, unsigned(items.size()), all, 101);
    *index = restartIndex;
    return answer;
}
