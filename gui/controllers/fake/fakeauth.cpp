// The fake access-rules window and set-user dialog.
#include "gui/controllers/fake/fakewindows.h"
#include "gui/controllers/authseam.h"
#include "session/session.h"

#include <cstdio>
#include <string>

namespace {

class FakeAccessWindow : public DAuthorisationAccessWindow {
public:
    void ciWindowToFront() override { fakeRecord("access.front", 0, 0, "", 0); }
    void ciSetController(DcgBaseController*) override { fakeRecord("access.controller", 0, 0, "", 0); }
};

}   // namespace

DAuthorisationAccessWindow* DAuthorisationAccessWindow::ciCreateAuthorisationAccessWindow(DZqvApplication*, DHubView*)
{
    fakeRecord("access.create", 0, 0, "", 0);
    return new FakeAccessWindow;
}

void DAuthorisationAccessWindow::ciDeleteAuthorisationAccessWindow(DAuthorisationAccessWindow* window)
{
    fakeRecord("access.delete", 0, 0, "", 0);
    delete window;
}

// The shown node and owner are recorded as "node/owner"; a scripted text of
// that form is what the user entered.
int DSetUser::ciDoSetUser(char* node, char* owner, DZqvApplication*, DHubView*)
{
    std::string entered;
    int rc = fakeRecord("setuser", 0, 0, std::string(node) + "/" + owner, 0, &entered);
    size_t slash = entered.find('/');
    if (slash != std::string::npos) {
        std::snprintf(node, SESS_NAME_LEN, "%s", entered.substr(0, slash).c_str());
        std::snprintf(owner, SESS_NAME_LEN, "%s", entered.substr(slash + 1).c_str());
    }
    return rc;
}
