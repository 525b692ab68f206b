// The fake backup selection window: the options its Backup button hands
// to the controller are set by the test.
#pragma once
#include "gui/controllers/backseam.h"

// The options the window returns from now on (else those it was given).
void fakeSetBackupOptions(const DcgBaOptions& options);
void fakeClearBackupOptions();
DcgBaOptions fakeBackupOptions();
DcgBaseController* fakeBackupWindowSupervisor();
