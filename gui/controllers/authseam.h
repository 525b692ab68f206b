// The windows of the access-rules function: declared here, defined by the
// window classes of the program or by the recording fakes of fake/.
#pragma once
#include "gui/controllers/basectl.h"

class DZqvApplication;
class DHubView;

class DAuthorisationAccessWindow {
public:
    virtual ~DAuthorisationAccessWindow() {}
    virtual void ciWindowToFront() = 0;
    virtual void ciSetController(DcgBaseController* controller) = 0;
    static DAuthorisationAccessWindow* ciCreateAuthorisationAccessWindow(DZqvApplication* owner, DHubView* parent);
    static void ciDeleteAuthorisationAccessWindow(DAuthorisationAccessWindow* window);
};

// The set-user dialog over two buffers of SESS_NAME_LEN: 0 Set (the
// buffers hold the edited names), 140 the own node, 101 Cancel.
class DSetUser {
public:
    static int ciDoSetUser(char* node, char* owner, DZqvApplication* owner_, DHubView* parent);
};
