// The zqvc DELETE ARCHIVE command: the archive copies the operand (and
// the description) names are deleted on the server.
#pragma once
#include "session/session.h"

// 0 deleted, nothing found or declined; -1 refused; 1 no session or not
// permitted; otherwise the failure of the deletion.
int ZqcDeleteArchive(Sess_o* session);
