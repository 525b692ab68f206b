// Bringing the client library up for the programming interface and taking
// it down again: the common set-up and clean-up, and whether zqvSetUp holds
// the library up across sessions.
#pragma once
#include "api/include/zqvapitypes.h"

// 1 while zqvSetUp holds the library up.
extern int globalSetup;

// Runtime, trace, option object, message routing to the error log, message
// repository, then the options; 0 or the failing step's code (what was
// brought up is taken down again).
int ApiSetUp(int mtFlag, const ApiEnvSetUp* envSetUp, const char* configFile, const char* options);
// Ends the handle's session (when the handle is given) and, unless
// zqvSetUp is in force, takes the library down; rc is only traced. 0, or
// the code of finding or deleting the anchor.
int ApiCleanUp(zqvHandle* handle, int rc);
// Only what reading messages needs: runtime, trace, option object with
// its environment step, message routing and repository. 0, or the failing
// step's code with everything taken down again.
int apiSetUpMessages(const ApiEnvSetUp* envSetUp);
// True while the library is up (its option object exists).
bool apiIsUp();
