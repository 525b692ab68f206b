// The function factory: the function controllers that are built, and for
// the others a box that says so, after which the function closes at once.
#include "gui/controllers/appctl.h"
#include "gui/controllers/ardelctl.h"
#include "gui/controllers/authctl.h"
#include "gui/controllers/fsdelctl.h"
#include "gui/controllers/policyctl.h"
#include "gui/controllers/funcseam.h"
#include "gui/controllers/retrievectl.h"
#include "gui/controllers/soup.h"
#include "gui/controllers/winseam.h"
#include "gui/motif/component.h"
#include "gui/windows/guiutil.h"
#include "gui/windows/zqvapp.h"

namespace {

// Chooses the controller for a function code. Five functions get a controller of their own; any
// other code gets DcgPendingFunction, which answers an open inform with a box and then reports to
// its supervisor that the function has closed. That report goes through a zero timeout instead of
// a direct call, so the opener finishes its own work first. cgNewFunctionController returns a new
// object on each path and keeps no pointer to it.
class DcgPendingFunction : public DcgBaseController {
public:
    DcgPendingFunction(cgFunction_t f, DcgBaseController* sup) : DcgBaseController(sup), function(f) {}

    int cgListenToInforms(cgInformCode_t code, void*) override
    {
        switch (code) {
        case INF_BACKUP_OPEN: case INF_BACKUP_DOMAIN: case INF_ARCHIVE_OPEN: case INF_FUNCTION_OPEN:
        case INF_ACCESS_RULES_OPEN: case INF_RESTARTABLE_RESTORE:
            break;
        // Informs that do not open a function are ignored, without a box or a close report.
        default: return 0;
        }
        DGuiUtil::ciNotYetAvailable();
        // Closed from the loop, after the opener has hidden the hub.
        if (closeCode() && gSoup.application)
            XtAppAddTimeOut(gSoup.application->appContext, 0, closeLater, this);
        // Only the restartable restore reports -1 to its sender. The other open informs return 0,
        // the same as an ignored one, although the box was shown.
        return code == INF_RESTARTABLE_RESTORE ? -1 : 0;
    }

private:
    // Gives the inform that reports this function as closed: FC_BACKUP leads to INF_CLOSE_BACKUP.
    // For 0 no timer is started, so the supervisor hears nothing.
    cgInformCode_t closeCode() const
    {
        switch (function) {
        case FC_BACKUP: return INF_CLOSE_BACKUP;
        case FC_ARCHIVE: return INF_CLOSE_ARCHIVE;
        case FC_RESTORE: return INF_CLOSE_RESTORE;
        case FC_RETRIEVE: return INF_CLOSE_RETRIEVE;
        case FC_ARCHIVE_DELETE: return INF_CLOSE_ARCHIVE_DELETE;
        case FC_ACCESS_RULES: return INF_CLOSE_ACCESS_RULES;
        case FC_POLICY: return INF_CLOSE_POLICY;
        default: return 0;
        }
    }
    // Xt passes back only the pointer given with the timer, so the object has to exist until the
    // timer has run.
    static void closeLater(XtPointer data, XtIntervalId*)
    {
        auto* self = static_cast<DcgPendingFunction*>(data);
        // Two open informs before the loop runs would start two timers; the second one stops here.
        // The flag is set before the supervisor is called and is not reset, so an object reports
        // its closing once at most. After that call self is not used again.
        if (self->closing) return;
        self->closing = true;
        if (self->supervisor) self->supervisor->cgListenToInforms(self->closeCode(), nullptr);
    }

    cgFunction_t function;
    bool         closing = false;
};

}   // namespace

DcgBaseController* cgNewFunctionController(cgFunction_t function, DcgBaseController* supervisor,
                                           DZqvApplication* application, DHubView* hub, Sess_o* session)
{
    switch (function) {
    // The cast goes from the hub interface across to the component base of the same object, and
    // gives null if the hub is null or is no component.
    case FC_RETRIEVE:
        // The hub windows are components: the retrieve window's parent.
        return new DcgRetrieveController(supervisor, application, dynamic_cast<MotifComponent*>(hub), session);
    case FC_ARCHIVE_DELETE:
        return new DcgArchiveDeleteController(supervisor, application, hub, session);
    case FC_ACCESS_RULES: return new DcgAuthorisationController(supervisor, application, hub);
    case FC_POLICY: return new DcgMgmtClassController(supervisor, application, hub, session);
    case FC_FILESPACE_DELETE: return new DcgFilespaceDeleteController(supervisor, application, hub, session);
    default: return new DcgPendingFunction(function, supervisor);
    }
}
