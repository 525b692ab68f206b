// The file-space delete dialog: declared here, defined by the window
// classes of the program or by the recording fakes of fake/.
#pragma once
#include "gui/controllers/basectl.h"

class DZqvApplication;
class DHubView;
class DcgServerFileSystemTree;

class DFilespaceDeleteDialog {
public:
    // Modal: returns once the user pressed Delete (after the controller's
    // work on 3601) or Cancel.
    static int ciDoFilespaceDelete(DcgBaseController* controller, DcgServerFileSystemTree* tree,
                                   DZqvApplication* owner, DHubView* parent);
};
