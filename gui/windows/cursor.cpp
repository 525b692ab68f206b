// DCursor: the one busy cursor; nested users share it, the first "off" ends it.
#include "gui/controllers/soup.h"
#include "gui/controllers/winseam.h"
#include "gui/windows/zqvapp.h"

namespace {
bool spinning;
}

void DCursor::ciSpinCursor(int on)
{
    MotifApplication* app = gSoup.application;
    if (!app) return;
    if (on && !spinning) {
        app->StartWaitingCursor(nullptr);
        spinning = true;
    } else if (!on && spinning) {
        app->EndWaitingCursor(nullptr);
        spinning = false;
    }
}

void SwitchProcess(void*)
{
    if (gSoup.application) gSoup.application->Update(1);
}
