// The fake backup and archive selection windows: the options their
// buttons hand to the controller are set by the test.
#pragma once
#include "gui/controllers/backseam.h"

// The options the window returns from now on (else those it was given).
void fakeSetBackupOptions(const DcgBaOptions& options);
void fakeClearBackupOptions();
DcgBaOptions fakeBackupOptions();
DcgBaseController* fakeBackupWindowSupervisor();

// The archive window's options from now on (else those it was given).
void fakeSetArchiveOptions(const DcgArOptions& options);
void fakeClearArchiveOptions();
