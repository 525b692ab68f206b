// Archive delete against the loopback server, headless: the copies of the
// selected description, file space or file are gone from the server's
// catalogue (read with sqlite3) and every other copy stays; declining the
// question sends nothing; the close of the progress window ends the
// function or brings the selection back.
#include "tests/gui/controllers/support/backupscenario.h"
#include "gui/controllers/ardelctl.h"
#include "gui/controllers/activityctl.h"
#include "gui/controllers/appctl.h"
#include "gui/controllers/fake/fakeactivity.h"
#include "gui/controllers/fake/fakewindows.h"
#include "gui/controllers/rtrvtree.h"
#include "messages/msgnames.h"
#include "session/cuarchverbs.h"
#include "session/cufsauth.h"
#include "session/cutxn.h"
#include "session/sesscontrol.h"
#include "tests/support/catalogquery.h"
#include "tests/support/signontest.h"
#include "tests/support/verbspec.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// SetUp signs a session on, adds two file spaces and stores the six copies in one transaction, so
// each test begins with the same catalogue. A test then opens the controller, which builds its
// tree, marks a node as selected and sends the run inform. The result is read from three sides:
// the alert boxes shown, the rows left in the catalogue and the verbs in the server's journal. The
// tree exists only after the open inform, so that has to come first.
struct Copy {
    uint8_t     type;   // 1 file, 2 directory
    const char* fs;
    const char* hl;
    const char* ll;
    const char* desc;
};

// /home/u/a.txt is held under both descriptions, so a delete that went by path alone would remove
// one copy too many and be noticed.
const std::vector<Copy> kCopies = {
    {2, "/home", "", "/u", "photos"},       {1, "/home", "/u", "/a.txt", "photos"},
    {1, "/home", "/u", "/a.txt", "tax"},    {1, "/home", "/u/d1", "/f", "tax"},
    {1, "/data", "/x", "/y", "photos"},     {1, "/data", "/x", "/z", "tax"},
};

class ArchiveDelete : public Scenario {
protected:
    Sess_o*      s = nullptr;
    RecordingApp app;

    void SetUp() override
    {
        Scenario::SetUp();
        start(scenarioConfig());
        s = alphaSession();
        ASSERT_EQ(CheckSession(s, 1), 0);
        std::map<std::string, uint32_t> ids;
        for (const char* fs : {"/home", "/data"}) {
            ASSERT_EQ(cuFSAdd(s, fs, "EXT4", nullptr, 0, '/', 0, 0, 1000, 0, 0), 0);
            ASSERT_EQ(cuFSQry(s, "", fs), 0);
            ASSERT_EQ(cuGetFSQryResp(s, nullptr, &ids[fs], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr), 0);
            // Reads the rest of the query's answers until a nonzero code, so none is left over for
            // the next request on the session.
            while (cuGetFSQryResp(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr) == 0) {
            }
        }
        // Starts at -1 so that a commit which never filled it in fails the check. The return code
        // and the outcome are tested separately, and both must be zero.
        int outcome = -1;
        ASSERT_EQ(cuBeginTxn(s), 0);
        uint8_t seed = 1;
        for (const Copy& c : kCopies) {
            Spec sp(c.hl, c.ll, ids[c.fs]);
            std::string a = zqtAttrBlock(c.type, seed++);
            ASSERT_EQ(cuArchIns(s, sp.p, c.type, 1, 12, "", c.desc, zqtBytes(a), uint16_t(a.size()), 0, 0, 2), 0);
        }
        ASSERT_EQ(cuCommitTxn(s, &outcome), 0);
        ASSERT_EQ(outcome, 0);
        // Clears what the preparation recorded, so the tests count only their own window calls.
        fakeReset();
        fakeProgressReset();
    }
    // The archive copies the server holds: "description file-space path", one a line.
    std::string copies()
    {
        // Sorting by the joined text makes the result independent of the order of insertion. The
        // directory row has an empty hl and reads "photos /home /u".
        return zqtCatalogRows(server.dataDir(),
                              "select o.descr || ' ' || f.name || ' ' || o.hl || o.ll from objects o"
                              " join filespaces f on f.id = o.fsid where o.repo = 10 order by 1");
    }
    static std::vector<unsigned> boxes()
    {
        std::vector<unsigned> out;
        for (const FakeCall& c : fakeCallsOf("msgAlertBoxNLS")) out.push_back(c.msg);
        return out;
    }
};

TEST_F(ArchiveDelete, RemovesExactlyTheSelectedCopies)
{
    struct Case {
        const char*              what;
        std::vector<std::string> node;
        size_t                   deletes;   // ArchDel verbs sent
        // The catalogue is not refilled between the cases, so this is what remains after this case
        // and all those before it: six copies become five, then two, then one.
        const char*              left;
    } cases[] = {
        {"one file of a description", {"photos", "/home", "/u", "/a.txt"}, 1,
         "photos /data /x/y\nphotos /home /u\ntax /data /x/z\ntax /home /u/a.txt\ntax /home /u/d1/f\n"},
        {"a description over two file spaces", {"tax"}, 3, "photos /data /x/y\nphotos /home /u\n"},
        {"a file space of a description", {"photos", "/data"}, 1, "photos /home /u\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fakeReset();
        fakeProgressReset();
        // The journal keeps growing through the test; this length marks where the case's own part
        // begins.
        size_t before = server.journal().size();
        app.codes.clear();
        // A new controller for each case, so its tree is loaded from the catalogue as the previous
        // case left it.
        DcgArchiveDeleteController ctl(&app, nullptr, nullptr, s);
        ctl.cgListenToInforms(INF_FUNCTION_OPEN, nullptr);
        ASSERT_NE(ctl.cgGetTree(), nullptr);
        cgLink_t node = archiveNodeAt(ctl.cgGetTree(), c.node);
        ASSERT_NE(node, nullptr);
        // Marking a node in full takes in everything below it: "tax" alone covers three copies in
        // two file spaces.
        ctl.cgGetTree()->cgSetSelectionState(node, SEL_FULL, 1);
        ctl.cgListenToInforms(INF_ARCHIVE_DELETE_RUN, nullptr);

        EXPECT_EQ(boxes(), (std::vector<unsigned>{MSG_GUI_ARCHIVE_DELETE_QUESTION, MSG_GUI_ARCHIVE_DELETE_DONE}));
        EXPECT_EQ(copies(), c.left);
        std::string journal = server.journal().substr(before);
        // One verb goes out for each copy, so the count shows that nothing beyond the selection
        // was even asked for.
        EXPECT_EQ(zqtCount(journal, " IN 136 ArchDel"), c.deletes) << journal;
        EXPECT_EQ(fakeCallsOf("ardelwin.hide").size(), 1u);
        EXPECT_EQ(fakeCallsOf("activity.high.complete").size(), 1u);
        // GUITREEVIEWAFTERBACKUP is off: closing the progress ends the function.
        fakeProgressPress(INF_PROGRESS_CLOSE);
        EXPECT_EQ(app.codes, std::vector<cgInformCode_t>{INF_CLOSE_ARCHIVE_DELETE});
        EXPECT_EQ(fakeCallsOf("ardelwin.destroy").size(), 1u);
    }
}

TEST_F(ArchiveDelete, DecliningSendsNothingAndKeepsTheWindow)
{
    DcgArchiveDeleteController ctl(&app, nullptr, nullptr, s);
    ctl.cgListenToInforms(INF_FUNCTION_OPEN, nullptr);
    ctl.cgGetTree()->cgSetSelectionState(archiveNodeAt(ctl.cgGetTree(), {"tax"}), SEL_FULL, 1);
    // Read before the run, as the later comparison needs the state from before the question.
    std::string held = copies();
    size_t before = server.journal().size();
    fakeAnswer("msgAlertBoxNLS", MB_BUTTON_SECOND);
    ctl.cgListenToInforms(INF_ARCHIVE_DELETE_RUN, nullptr);

    EXPECT_EQ(boxes(), std::vector<unsigned>{MSG_GUI_ARCHIVE_DELETE_QUESTION});
    // Stricter than looking for ArchDel: no verb of any kind may reach the server after a refusal.
    EXPECT_EQ(server.journal().substr(before).find(" IN "), std::string::npos) << server.journal().substr(before);
    EXPECT_EQ(copies(), held);
    EXPECT_TRUE(fakeCallsOf("ardelwin.hide").empty());
    EXPECT_TRUE(ctl.cgReturnsToSelection());
    EXPECT_TRUE(app.codes.empty());

    // Opening it again brings the window to the front.
    ctl.cgListenToInforms(INF_FUNCTION_OPEN, nullptr);
    // The count is still one from the first opening, so the second opening reused the window.
    EXPECT_EQ(fakeCallsOf("ardelwin.create").size(), 1u);
    EXPECT_EQ(fakeCallsOf("ardelwin.front").size(), 1u);
}

// A lost server before the run: the mapped message, and the function ends.
TEST_F(ArchiveDelete, AFailedSessionCheckEndsTheFunction)
{
    DcgArchiveDeleteController ctl(&app, nullptr, nullptr, s);
    ctl.cgListenToInforms(INF_FUNCTION_OPEN, nullptr);
    ctl.cgGetTree()->cgSetSelectionState(archiveNodeAt(ctl.cgGetTree(), {"tax"}), SEL_FULL, 1);
    // Stopped only after the tree is loaded and the node selected, so the failure falls inside the
    // run and not in the opening.
    server.stop();
    ctl.cgListenToInforms(INF_ARCHIVE_DELETE_RUN, nullptr);
    std::vector<unsigned> shown = boxes();
    ASSERT_EQ(shown.size(), 2u);
    // The question still comes first. The second box is only required not to report success, which
    // leaves the exact message to the mapping of the return code.
    EXPECT_NE(shown[1], MSG_GUI_ARCHIVE_DELETE_DONE);
    EXPECT_EQ(app.codes, std::vector<cgInformCode_t>{INF_CLOSE_ARCHIVE_DELETE});
    EXPECT_EQ(fakeCallsOf("ardelwin.destroy").size(), 1u);
    // A run that gets through hides the window once; none here means it ended before that step.
    EXPECT_TRUE(fakeCallsOf("ardelwin.hide").empty());
}

}   // namespace
