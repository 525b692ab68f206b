// What the client options say about the end of a function's run.
#include "gui/controllers/runoption.h"
#include "runtime/options/optrecord.h"

bool cgTreeViewAfterBackup(Sess_o* s)
{
    clientOptions* o = s ? s->sessGetOptions(s) : nullptr;
    return o && o->guiTreeViewAfterBackup == 1;
}
