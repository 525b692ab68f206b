// The policy information controller: opens and closes the policy window
// and turns the session's policy set into the texts it shows: the header,
// and per management class a list of label and value lines.
#pragma once
#include "gui/controllers/basectl.h"
#include "session/session.h"

#include <string>
#include <utility>
#include <vector>

class DPolicyInfo;
class DZqvApplication;
class DHubView;

enum : cgInformCode_t { INF_POLICY_CLOSE = 3602 };

class DcgMgmtClassController : public DcgBaseController {
public:
    DcgMgmtClassController(DcgBaseController* supervisor, DZqvApplication* owner, DHubView* parent, Sess_o* session)
        : DcgBaseController(supervisor), owner(owner), parent(parent), session(session) {}
    ~DcgMgmtClassController() override;
    // 3600 opens (or shows) the window, 3602 closes it; 0, or the code of
    // a failed session check.
    int cgListenToInforms(cgInformCode_t code, void* data) override;

    // The header texts and the class names: 0, or -1 after a warning box.
    int cgGetPolicyInfo();
    // The lines of the class at index of the class names; none past them.
    int cgGetMgmtClassInfo(unsigned short index);

    using Line = std::pair<std::string, std::string>;   // label, value
    const std::vector<Line>&        cgGetLines() const { return lines; }
    const std::vector<std::string>& cgGetClassNames() const { return classNames; }
    unsigned short                  cgGetDefaultIndex() const { return defaultIndex; }
    const std::string& cgGetServerText() const { return serverText; }
    const std::string& cgGetDomain() const { return domain; }
    const std::string& cgGetPolicySet() const { return policySet; }
    const std::string& cgGetActivationText() const { return activationText; }
    const std::string& cgGetDefaultClass() const { return defaultClass; }
    DPolicyInfo* cgGetWindow() const { return window; }

private:
    void AddStringLine(unsigned label, const char* value);
    // check: the value special shows the no-limit text instead.
    void AddNumLine(unsigned label, unsigned value, bool check, unsigned special, unsigned unit);

    DZqvApplication* owner;
    DHubView*        parent;
    Sess_o*          session;
    std::string      serverText, domain, policySet, activationText, defaultClass;
    std::vector<std::string> classNames;
    unsigned short   defaultIndex = 0;
    std::vector<Line> lines;
    DPolicyInfo*     window = nullptr;
};
