// The policy information window: declared here, defined by the window
// classes of the program or by the recording fakes of fake/.
#pragma once
#include "gui/controllers/basectl.h"

class DZqvApplication;
class DHubView;

class DPolicyInfo {
public:
    virtual ~DPolicyInfo() {}
    virtual void ciShowWindow() = 0;
    virtual void ciSetController(DcgBaseController* controller) = 0;
    // Fills the window from its controller (header texts, then the lines of
    // the default class).
    virtual void ciInitializeWindowItems() = 0;
    static DPolicyInfo* ciCreatePolicyInfo(DZqvApplication* owner, DHubView* parent);
    static void ciDestroyPolicyInfo(DPolicyInfo* window);
};
