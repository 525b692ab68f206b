// The progress windows of a run and the dialogs a run or its selection
// window opens, until their window classes are built: none is made, and
// every dialog answers as cancelled. No function of this program reaches a
// run without its selection window, which is not built either.
#include "gui/controllers/backseam.h"
#include "gui/controllers/restseam.h"
#include "runtime/retcodes.h"

DActivityWindow* DActivityHigh::ciCreateActivityHigh(MotifComponent*, MotifComponent*) { return nullptr; }
DActivityWindow* DActivityLow::ciCreateActivityLow(MotifComponent*, MotifComponent*) { return nullptr; }
DRestActivityWindow* DRestActivityHigh::ciCreateRestActivityHigh(MotifComponent*, MotifComponent*) { return nullptr; }
DRestActivityWindow* DRestActivityLow::ciCreateRestActivityLow(MotifComponent*, MotifComponent*) { return nullptr; }
DFailedObjectsWindow* DFailedObjectsWindow::ciCreateListView(DProgressWindow*, DProgressWindow*) { return nullptr; }
int DEstimationDialog::ciDoEstimationDialog(MotifComponent*, MotifComponent*, DcgFileSystemTree*) { return RC_USER_ABORT; }
int DRestoreDestinationDialog::ciDoRestoreDestination(DcgRestoreDestOptions*, MotifComponent*, MotifComponent*)
{
    return RC_USER_ABORT;
}
int DRestartableDialog::ciDoRestartable(MotifComponent*, MotifComponent*, const std::vector<RestartListItem>&,
                                        uint32_t*)
{
    return RC_USER_ABORT;
}
int DFileExistsDialog::ciDoFileExists(const char*, const char*, const char*, const char*, const char*, const char*,
                                      const char*, int, DProgressWindow*, DProgressWindow*)
{
    return RC_USER_ABORT;
}
int DMountPromptDialog::ciDoMountPrompt(const char*, const char*, const char*, int, int, DProgressWindow*,
                                        DProgressWindow*)
{
    return RC_USER_ABORT;
}
