// The access-rules controller: opens and closes the access-rules window and
// runs the set-user dialog that picks the node and owner the client works on.
#pragma once
#include "gui/controllers/basectl.h"

class DAuthorisationAccessWindow;
class DZqvApplication;
class DHubView;

enum : cgInformCode_t { INF_ACCESS_RULES_CLOSE = 3801, INF_SET_USER = 3802 };

class DcgAuthorisationController : public DcgBaseController {
public:
    DcgAuthorisationController(DcgBaseController* supervisor, DZqvApplication* owner, DHubView* parent)
        : DcgBaseController(supervisor), owner(owner), parent(parent) {}
    ~DcgAuthorisationController() override;
    // 3800 opens (or raises) the window, 3801 closes it, 3802 sets the
    // user; always 0, and other codes are dropped.
    int cgListenToInforms(cgInformCode_t code, void* data) override;
    virtual void cgDoSetUser();
    DAuthorisationAccessWindow* cgGetWindow() const { return window; }

private:
    DAuthorisationAccessWindow* window = nullptr;
    DZqvApplication*            owner;
    DHubView*                   parent;
};
