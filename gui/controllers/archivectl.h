// The archive controller: the archive selection window with its local
// tree, the descriptions already used on the server, the menu of classes
// that take archive copies, and the runs of the selection.
#pragma once
#include "gui/controllers/aroptions.h"
#include "gui/controllers/runctl.h"
#include "fileaccess/dirscan.h"
#include "session/session.h"

#include <string>
#include <vector>

class DcgClientFileSystemTree;

// Inform codes of the archive function.
enum : cgInformCode_t {
    INF_ARCHIVE_START = 3400, INF_ARCHIVE_RUN = 3401, INF_ARCHIVE_CANCEL = 3402,
};

// The class menu's line of the default class.
constexpr uint16_t AR_DEFAULT_CLASS = 9999;

class DcgArchiveController : public DcgRunController<DArchiveByTree, DcgClientFileSystemTree, DcgBackupStats> {
public:
    DcgArchiveController(DcgBaseController* supervisor, MotifComponent* owner, MotifComponent* hubView,
                         Sess_o* session);
    ~DcgArchiveController() override;

    // Every code but Skip (3502) and a failed opening is answered 0.
    int  cgListenToInforms(cgInformCode_t code, void* data) override;
    void cgSetDefaultOptions();
    int  cgPrepareArchiveTree();
    void cgPerformArchiveBasedOnTree();
    // The lines of the classes that have an archive copy group, the
    // default class first; the map gets each line's class.
    std::vector<std::string> cgGenerateMCList();
    // The class of a menu line: "DEFAULT" or its name in capitals.
    std::string cgMapMCMenu(uint16_t menuIndex);
    // The server's descriptions matching pattern appended to out, or
    // (unique) whether description is still unused; asks before a retry
    // the server asked for. 0, RC_USER_ABORT or the query's code.
    int  cgQueryDescriptions(std::vector<std::string>* out, const char* description, bool unique, bool* isUnique);

    DcgClientFileSystemTree* cgGetTree() const { return tree; }
    DcgBackupStats*          cgGetStats() const { return stats; }
    const DcgArOptions&      cgGetOptions() const { return options; }

private:
    DArchiveByTree* createWindow() override;
    void destroyWindow() override;
    void report(int rc);
    int  archiveTree(const DcgArOptions& chosen);

    MotifComponent*          owner;
    MotifComponent*          hubView;
    DcgArOptions             options{};
    std::vector<std::string> classNames;   // sorted, as the policy lists them
    std::vector<uint16_t>    menuMap;      // per menu line: index into classNames, or AR_DEFAULT_CLASS
    fioBinder                binder{};
};
