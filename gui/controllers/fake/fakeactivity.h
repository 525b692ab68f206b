// The recording fakes of the progress windows: every update is kept with
// its mask and snapshot, and the tests press the windows' buttons.
#pragma once
#include "gui/controllers/progseam.h"

#include <string>
#include <vector>

struct FakeBackupUpdate {
    std::string     window;   // "activity.high" or "activity.low"
    unsigned        mask;
    DcgBackupStatus status;
};
struct FakeRestoreUpdate {
    std::string      window;  // "restactivity.high" or "restactivity.low"
    unsigned         mask;
    DcgRestoreStatus status;
};

std::vector<FakeBackupUpdate>&  fakeBackupUpdates();
std::vector<FakeRestoreUpdate>& fakeRestoreUpdates();
void fakeProgressReset();   // forgets the updates
// With keep false the windows count their updates (fakeProgressCount) and
// answer them, but keep and record nothing: for timing a long run.
void fakeProgressKeep(bool keep);
unsigned long fakeProgressCount();

// The progress window shown now (the last one made and not destroyed), or null.
DProgressWindow* fakeProgressWindow();
// Stop on that window: from now on its updates answer RC_USER_ABORT.
void fakeProgressStop();
// A button of that window that sends code to its supervisor; its answer.
int fakeProgressPress(cgInformCode_t code, void* data = nullptr);
// The text an update is recorded with (op "<window>.update", the mask as
// message number): the counters, the percentages, the object and the status.
std::string fakeDescribe(const DcgBackupStatus& s);
std::string fakeDescribe(const DcgRestoreStatus& s);
