// The fake policy window: it fills itself from its controller as the real
// one does, the header and then the default class's lines.
#include "gui/controllers/fake/fakewindows.h"
#include "gui/controllers/policyctl.h"
#include "gui/controllers/policyseam.h"

namespace {

class FakePolicyWindow : public DPolicyInfo {
public:
    void ciShowWindow() override { fakeRecord("policy.show", 0, 0, "", 0); }
    void ciSetController(DcgBaseController* c) override
    {
        controller = dynamic_cast<DcgMgmtClassController*>(c);
        fakeRecord("policy.controller", 0, 0, "", 0);
    }
    void ciInitializeWindowItems() override
    {
        int rc = controller ? controller->cgGetPolicyInfo() : -1;
        fakeRecord("policy.init", rc, 0, "", 0);
        if (rc == 0) controller->cgGetMgmtClassInfo(controller->cgGetDefaultIndex());
    }
    DcgMgmtClassController* controller = nullptr;
};

}   // namespace

DPolicyInfo* DPolicyInfo::ciCreatePolicyInfo(DZqvApplication*, DHubView*)
{
    fakeRecord("policy.create", 0, 0, "", 0);
    return new FakePolicyWindow;
}

void DPolicyInfo::ciDestroyPolicyInfo(DPolicyInfo* window)
{
    fakeRecord("policy.destroy", 0, 0, "", 0);
    delete window;
}
