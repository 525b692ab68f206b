// Runs the exit sequence from the event loop once a signal asked for it.
#include "gui/controllers/winseam.h"   // before the X headers, whose Success clashes
#include "gui/windows/zqvsignal.h"
#include "gui/controllers/appsignal.h"

namespace {

void watch(XtPointer data, XtIntervalId*)
{
    auto* app = static_cast<MotifApplication*>(data);
    if (cgStopRequested()) ciExitApplication(APP_SIGNAL_STATUS);
    XtAppAddTimeOut(app->appContext, SIGNAL_WATCH_MS, watch, app);
}

}   // namespace

void zqvWatchSignals(MotifApplication* app)
{
    if (app) XtAppAddTimeOut(app->appContext, SIGNAL_WATCH_MS, watch, app);
}
