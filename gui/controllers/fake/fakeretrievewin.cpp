// The fake retrieve selection window: calls recorded; its options are the
// controller's record it was given.
#include "gui/controllers/fake/fakewindows.h"
#include "gui/controllers/restoptions.h"
#include "gui/controllers/rtrvseam.h"

#include <memory>
#include <vector>

namespace {

// Stands in for the retrieve selection window by noting its calls through fakeRecord. The
// controller's option record goes in through ciInitializeOptions and comes back as a copy from
// ciGetOptions, so there is nothing for a test to set here. The factory owns the windows it makes,
// and the destroy call only leaves a record.
class FakeRetrieveByTree : public DRetrieveByTree {
public:
    void ciDestroyRetrieveByTree(DRetrieveByTree*) override { fakeRecord("retrievewin.destroy", 0, 0, "", 0); }
    void ciSetSupervisor(DcgBaseController*) override {}
    void ciWindowToFront() override { fakeRecord("retrievewin.front", 0, 0, "", 0); }
    void ciShowWindow() override { fakeRecord("retrievewin.show", 0, 0, "", 0); }
    void ciHideWindow() override { fakeRecord("retrievewin.hide", 0, 0, "", 0); }
    void ciInitializeOptions(DcgRestOptions* o) override
    {
        // Only the pointer is kept, so the record must outlive the window's use of it; changes
        // made to it after this call are seen by ciGetOptions.
        given = o;
        fakeRecord("retrievewin.options", 0, o ? o->forced : 0, "", 0);
    }
    void ciInitializeWindowItems() override { fakeRecord("retrievewin.items", 0, 0, "", 0); }
    void ciInitializeListboxes(DcgServerRtrvFileSystemTree*) override { fakeRecord("retrievewin.listboxes", 0, 0, "", 0); }
    // Before ciInitializeOptions, or after it was given null, a zeroed record is returned instead
    // of following a null pointer.
    DcgRestOptions ciGetOptions() override { return given ? *given : DcgRestOptions{}; }
    void ciStatusMessage(const char* text) override { fakeRecord("retrievewin.status", 0, 0, text ? text : "", 0); }
    void ciUpdateFilterStatusButton(int f) override { fakeRecord("retrievewin.filtered", f, 0, "", 0); }
    MotifComponent* ciAsComponent() override { return nullptr; }

private:
    DcgRestOptions* given = nullptr;
};

}   // namespace

DRetrieveByTree* DRetrieveByTree::ciCreateRetrieveByTree(MotifComponent*, MotifComponent*)
{
    fakeRecord("retrievewin.create", 0, 0, "", 0);
    // Kept until the program ends, as a toolkit keeps a destroyed window
    // until its event is done.
    static std::vector<std::unique_ptr<DRetrieveByTree>> windows;
    windows.emplace_back(new FakeRetrieveByTree);
    return windows.back().get();
}
