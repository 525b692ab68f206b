// The fake archive delete selection window: calls recorded; the tree it
// was given is the controller's, which the test selects in.
#include "gui/controllers/ardelseam.h"
#include "gui/controllers/fake/fakewindows.h"

#include <memory>
#include <vector>

namespace {

class FakeArchiveDeleteByTree : public DArchiveDeleteByTree {
public:
    void ciDestroyArchiveDeleteByTree(DArchiveDeleteByTree*) override { fakeRecord("ardelwin.destroy", 0, 0, "", 0); }
    void ciSetSupervisor(DcgBaseController*) override {}
    void ciWindowToFront() override { fakeRecord("ardelwin.front", 0, 0, "", 0); }
    void ciShowWindow() override { fakeRecord("ardelwin.show", 0, 0, "", 0); }
    void ciHideWindow() override { fakeRecord("ardelwin.hide", 0, 0, "", 0); }
    void ciInitializeWindowItems() override { fakeRecord("ardelwin.items", 0, 0, "", 0); }
    void ciInitializeListboxes(DcgServerRtrvFileSystemTree*) override { fakeRecord("ardelwin.listboxes", 0, 0, "", 0); }
    void ciStatusMessage(const char* text) override { fakeRecord("ardelwin.status", 0, 0, text ? text : "", 0); }
    void ciUpdateFilterStatusButton(int f) override { fakeRecord("ardelwin.filtered", f, 0, "", 0); }
    MotifComponent* ciAsComponent() override { return nullptr; }
};

}   // namespace

DArchiveDeleteByTree* DArchiveDeleteByTree::ciCreateArchiveDeleteByTree(DZqvApplication*, DHubView*)
{
    fakeRecord("ardelwin.create", 0, 0, "", 0);
    // Kept until the program ends, as a toolkit keeps a destroyed window
    // until its event is done.
    static std::vector<std::unique_ptr<DArchiveDeleteByTree>> windows;
    windows.emplace_back(new FakeArchiveDeleteByTree);
    return windows.back().get();
}
