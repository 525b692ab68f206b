// The fake file-space delete dialog: the scripted text names the nodes the
// user selects ("name,name"; "*" the machine; "0name" also takes the file
// space's id away, as a table without it would); answer 0 presses Delete,
// any other Cancel. The file spaces shown are recorded.
#include "gui/controllers/fake/fakewindows.h"
#include "gui/controllers/fsdelctl.h"
#include "gui/controllers/fsdelseam.h"
#include "gui/controllers/servertree.h"

#include <sstream>

int DFilespaceDeleteDialog::ciDoFilespaceDelete(DcgBaseController* controller, DcgServerFileSystemTree* tree,
                                                DZqvApplication*, DHubView*)
{
    cgLink_t root = tree ? tree->cgGetRoot() : nullptr;
    std::string shown;
    for (cgLink_t c = root ? tree->cgGetChild(root) : nullptr; c; c = tree->cgGetSibling(c))
        shown += std::string(shown.empty() ? "" : ",") + tree->cgGetNodeName(c);
    std::string pick;
    int answer = fakeRecord("fsdelete.dialog", 0, 0, shown, 0, &pick);
    std::stringstream names(pick);
    for (std::string n; std::getline(names, n, ',');) {
        if (n == "*" && root) tree->cgSetSelectionState(root, SEL_FULL, 1);
        bool noId = !n.empty() && n[0] == '0';
        if (noId) n.erase(0, 1);
        for (cgLink_t c = root ? tree->cgGetChild(root) : nullptr; c; c = tree->cgGetSibling(c)) {
            if (n != tree->cgGetNodeName(c)) continue;
            tree->cgSetSelectionState(c, SEL_FULL, 1);
            auto* entry = static_cast<corrSEntry*>(static_cast<DcgVolNode*>(tree->cgGetDataItem(c))->corrEntry);
            if (noId && entry) entry->fsID = 0;
        }
    }
    if (answer == 0 && controller) controller->cgListenToInforms(INF_FILESPACE_DELETE_NOW, nullptr);
    return answer;
}
