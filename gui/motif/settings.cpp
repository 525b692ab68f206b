// The registered settings-store functions and the guarded calls through them.
#include "gui/motif/settings.h"

namespace {
// Holds one process-wide pair of store functions and forwards reads and writes to them, passing
// the application's data server as the store. Until the pair is registered, reads return 0 and
// writes are dropped.
MotifSettingsGetInt getFunction = nullptr;
MotifSettingsSetInt setFunction = nullptr;
}  // namespace

void MotifSettingsSetFunctions(MotifSettingsGetInt get, MotifSettingsSetInt set)
{
    getFunction = get;
    setFunction = set;
}

int MotifSettingsReadInt(MotifApplication* app, const char* key, int* value)
{
    if (!app || !app->getBaseDataServer() || !getFunction || !key || !value) return 0;
    // Any non-zero result of the registered function is reported as 1.
    return getFunction(app->getBaseDataServer(), key, value) ? 1 : 0;
}

void MotifSettingsWriteInt(MotifApplication* app, const char* key, int value)
{
    if (!app || !app->getBaseDataServer() || !setFunction || !key) return;
    setFunction(app->getBaseDataServer(), key, value);
}
