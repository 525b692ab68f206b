// The base controller: codes it does not know are answered with 0.
#include "gui/controllers/basectl.h"

int DcgBaseController::cgListenToInforms(cgInformCode_t, void*)
{
    return 0;
}
