// The top of the controller chain: it opens and closes the functions, keeps
// the hub controller, and checks the session before a function opens.
#pragma once
#include "gui/controllers/basectl.h"
#include "gui/controllers/funcseam.h"

#include <vector>

class DHubView;
class DZqvApplication;

// Inform codes of the application and hub controllers.
enum : cgInformCode_t {
    INF_START = 3000, INF_DELETE_HUB = 3001, INF_OPEN_BACKUP = 3002, INF_CLOSE_BACKUP = 3003,
    INF_OPEN_RESTORE = 3004, INF_CLOSE_RESTORE = 3005, INF_OPEN_ARCHIVE = 3006, INF_CLOSE_ARCHIVE = 3007,
    INF_OPEN_RETRIEVE = 3008, INF_CLOSE_RETRIEVE = 3009, INF_GETTING_STARTED = 3010,
    INF_OPEN_ARCHIVE_DELETE = 3012, INF_CLOSE_ARCHIVE_DELETE = 3013, INF_OPEN_ACCESS_RULES = 3014,
    INF_CLOSE_ACCESS_RULES = 3015, INF_FILESPACE_DELETE = 3016, INF_OPEN_POLICY = 3018,
    INF_CLOSE_POLICY = 3019, INF_CONNECTION_INFO = 3020, INF_CHANGE_PASSWORD = 3021,
    INF_INCREMENTAL_DOMAIN = 3022, INF_HUB_NORMAL = 3100, INF_HUB_SMALL = 3101, INF_BACKUP_OPEN = 3200,
    INF_BACKUP_DOMAIN = 3208, INF_ARCHIVE_OPEN = 3400, INF_FUNCTION_OPEN = 3600,
    INF_ACCESS_RULES_OPEN = 3800, INF_RESTARTABLE_RESTORE = 4000,
};

class DcgHubController;

class DcgApplicationController : public DcgBaseController {
public:
    explicit DcgApplicationController(DZqvApplication* application);
    ~DcgApplicationController() override;

    // 0, or the code of a failed session check; never passes a code on.
    int cgListenToInforms(cgInformCode_t code, void* data) override;
    // 0 when the function may open, -1 when the user declined to go back
    // to the own node's data.
    int cgSetUpFromNodeOwner(bool mayUseOtherNode);
    // Deletes the controllers of closed functions: the event loop calls it,
    // since a controller closes from inside its own handler.
    void cgDeleteRetired();

    DcgHubController*  cgGetHubController() const { return hub; }
    DcgBaseController* cgGetFunction(cgFunction_t f) const;
    bool               cgIsBusy() const { return busy; }

private:
    DcgBaseController** slot(cgFunction_t f);
    int  open(cgFunction_t f, cgInformCode_t code, bool otherNode);
    void close(cgFunction_t f, bool showHub);
    DHubView* hubView() const;

    DZqvApplication*   application;
    DcgHubController*  hub = nullptr;
    DcgBaseController* backup = nullptr;
    DcgBaseController* archive = nullptr;
    DcgBaseController* restore = nullptr;
    DcgBaseController* retrieve = nullptr;
    DcgBaseController* archiveDelete = nullptr;
    DcgBaseController* accessRules = nullptr;
    DcgBaseController* policy = nullptr;
    bool               busy = false;
    std::vector<DcgBaseController*> retired;
};

// The hub controller: switches between the normal and the compact hub
// window and passes every other code up.
class DcgHubController : public DcgBaseController {
public:
    explicit DcgHubController(DcgBaseController* supervisor) : DcgBaseController(supervisor) {}
    ~DcgHubController() override {}   // the windows are not its to delete
    int       cgListenToInforms(cgInformCode_t code, void* data) override;
    DHubView* cgGetCurrentHubView() const { return current; }

private:
    DHubView* current = nullptr;
    DHubView* normal = nullptr;
    DHubView* small = nullptr;
};
