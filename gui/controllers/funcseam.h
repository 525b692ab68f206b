// The function controllers the application controller opens: made by the
// one factory below, which the program's function controllers provide (and
// the recording fakes in builds that have none of them yet).
#pragma once
#include "gui/controllers/basectl.h"
#include "session/session.h"

class DZqvApplication;
class DHubView;

enum cgFunction_t : int {
    FC_BACKUP = 1, FC_ARCHIVE, FC_RESTORE, FC_RETRIEVE, FC_ARCHIVE_DELETE, FC_ACCESS_RULES, FC_POLICY,
    FC_FILESPACE_DELETE,
};

DcgBaseController* cgNewFunctionController(cgFunction_t function, DcgBaseController* supervisor,
                                           DZqvApplication* application, DHubView* hub, Sess_o* session);
