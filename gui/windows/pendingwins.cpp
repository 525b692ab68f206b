// The windows of built functions whose window classes are not built yet:
// each says so in a box, and makes nothing; the function then ends.
#include "gui/controllers/ardelseam.h"
#include "gui/controllers/authseam.h"
#include "gui/controllers/fsdelseam.h"
#include "gui/controllers/policyseam.h"
#include "gui/controllers/restseam.h"
#include "gui/controllers/rtrvseam.h"
#include "gui/windows/guiutil.h"
#include "runtime/retcodes.h"

// Null is the answer that no window was made, so a caller must test the result before it uses it.
// The box has already told the user why.
DArchiveDeleteByTree* DArchiveDeleteByTree::ciCreateArchiveDeleteByTree(DZqvApplication*, DHubView*)
{
    DGuiUtil::ciNotYetAvailable();
    return nullptr;
}

DRestoreByTree* DRestoreByTree::ciCreateRestoreByTree(MotifComponent*, MotifComponent*)
{
    DGuiUtil::ciNotYetAvailable();
    return nullptr;
}

DRetrieveByTree* DRetrieveByTree::ciCreateRetrieveByTree(MotifComponent*, MotifComponent*)
{
    DGuiUtil::ciNotYetAvailable();
    return nullptr;
}

DAuthorisationAccessWindow* DAuthorisationAccessWindow::ciCreateAuthorisationAccessWindow(DZqvApplication*, DHubView*)
{
    DGuiUtil::ciNotYetAvailable();
    return nullptr;
}

// Deleting null does nothing, so the null that ciCreateAuthorisationAccessWindow returns may be
// passed back here.
void DAuthorisationAccessWindow::ciDeleteAuthorisationAccessWindow(DAuthorisationAccessWindow* window)
{
    delete window;
}

// Neither text buffer is written. The abort code is the only sign that they hold no new user or
// password, so a caller must look at it before reading them.
int DSetUser::ciDoSetUser(char*, char*, DZqvApplication*, DHubView*)
{
    DGuiUtil::ciNotYetAvailable();
    return RC_USER_ABORT;
}

DPolicyInfo* DPolicyInfo::ciCreatePolicyInfo(DZqvApplication*, DHubView*)
{
    DGuiUtil::ciNotYetAvailable();
    return nullptr;
}

// Takes the result of ciCreatePolicyInfo, null included, since deleting null does nothing.
void DPolicyInfo::ciDestroyPolicyInfo(DPolicyInfo* window)
{
    delete window;
}

// Answers as a cancelled dialog does, and leaves the controller and the tree it is given
// untouched.
int DFilespaceDeleteDialog::ciDoFilespaceDelete(DcgBaseController*, DcgServerFileSystemTree*, DZqvApplication*,
                                                DHubView*)
{
    DGuiUtil::ciNotYetAvailable();
    return RC_USER_ABORT;
}
