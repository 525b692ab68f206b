// The fake restore selection window and its dialogs: the options, the
// destination and the restartable choice are set by the test.
#pragma once
#include <string>
#include <vector>

#include "gui/controllers/restoptions.h"
#include "gui/controllers/restseam.h"

// The options the window returns from now on (else those it was given).
void fakeSetRestoreOptions(const DcgRestOptions& options);
// What the destination dialog fills in when confirmed (else it keeps them).
void fakeSetRestoreDestination(const DcgRestoreDestOptions& dest);
void fakeClearRestoreWindow();
// The lines the restartable dialog was last given; it answers the scripted
// code ("restartable") with the index set here.
const std::vector<std::string>& fakeRestartSources();   // of the last restartable dialog
void fakeSetRestartIndex(uint32_t index);
