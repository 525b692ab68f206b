// SET ACCESS, DELETE ACCESS, DELETE FILESPACE and CANCEL RESTORE as zqvc
// processes against the loopback server, on a tree backed up by zqvc
// itself: a rule lets another node see the objects until it is deleted; a
// file space goes only once the user confirms, which the server's store
// shows; CANCEL RESTORE without a kept restore says so.
#include "tests/cli/zqvcrun.h"

#include <sys/stat.h>

namespace {

struct DeleteCmd : ZqvcServer {
    std::string src;
    void SetUp() override
    {
        ZqvcServer::SetUp();
        // GAMMA shares ALPHA's password so that the harness can run as it.
        startServer(scenarioConfig("", "\n[node GAMMA]\npassword = secret1\npolicy = STANDARD\n"));
        if (HasFatalFailure()) return;
        src = work.file("src");
        mkdir(src.c_str(), 0755);
        zqtWriteFile(src + "/a.txt", "hello\n");
        zqtWriteFile(src + "/b.txt", "world\n");
        ZqvcResult b = zqvc({"sel", src + "/*"});
        ASSERT_EQ(b.status, 0) << b.out << b.err;
    }
    std::string store()
    {
        std::string out;
        EXPECT_TRUE(server.dump(&out)) << out;
        return out;
    }
    // GAMMA's query of ALPHA's backups of the tree.
    ZqvcResult gammaQuery() { return zqvc({"q", "backup", src + "/*", "-nodename=GAMMA", "-fromnode=ALPHA"}); }
};

} // namespace

TEST_F(DeleteCmd, AccessRuleIsSetListedUsedAndDeleted)
{
    ZqvcResult before = gammaQuery();
    EXPECT_EQ(before.out.find(src + "/a.txt"), std::string::npos) << before.out;

    ZqvcResult set = zqvc({"set", "access", "b", src + "/*", "gamma"});
    ASSERT_EQ(set.status, 0) << set.out << set.err;
    EXPECT_NE(set.out.find("Set Access: done."), std::string::npos) << set.out;

    ZqvcResult rules = zqvc({"q", "access"});
    EXPECT_EQ(rules.status, 0) << rules.err;
    EXPECT_NE(rules.out.find("Backup   GAMMA       *           "), std::string::npos) << rules.out;
    EXPECT_NE(rules.out.find(src + "/*\n"), std::string::npos) << rules.out;

    ZqvcResult granted = gammaQuery();
    EXPECT_EQ(granted.status, 0) << granted.out << granted.err;
    EXPECT_NE(granted.out.find(src + "/a.txt"), std::string::npos) << granted.out;

    // A number beyond the list is refused and the valid one still deleted.
    ZqvcResult del = zqvc({"del", "access"}, "7 1\n");
    EXPECT_EQ(del.status, 0) << del.out << del.err;
    EXPECT_NE(del.out.find("7 is not the number of a rule"), std::string::npos) << del.out;
    // The list names each rule by the number the answer gives.
    EXPECT_NE(del.out.find("\n  1   Backup   GAMMA       *           " + src + "/*\n"), std::string::npos) << del.out;
    EXPECT_NE(del.out.find("Delete Access: done."), std::string::npos) << del.out;
    ZqvcResult after = zqvc({"q", "access"});
    EXPECT_EQ(after.out.find("GAMMA"), std::string::npos) << after.out;

    ZqvcResult refused = gammaQuery();
    EXPECT_NE(refused.status, 0) << refused.out;
    EXPECT_EQ(refused.out.find(src + "/a.txt"), std::string::npos) << refused.out;
}

TEST_F(DeleteCmd, SetAccessRefusals)
{
    struct {
        std::vector<std::string> args;
        const char* text;
    } cases[] = {
        {{"set", "access", "x", src + "/*", "GAMMA"}, "SET ACCESS needs a rule type"},
        {{"set", "access", "b", src + "/*"}, "SET ACCESS needs a rule type"},
        {{"set", "access", "b", src + "/nothing.here", "GAMMA"}, "No backed-up file matches"},
        {{"set", "access", "a", src + "/*", "GAMMA"}, "No archived file matches"},
    };
    for (auto& c : cases) {
        ZqvcResult r = zqvc(c.args);
        EXPECT_EQ(r.status, 1) << c.args[2] << r.out << r.err;
        EXPECT_NE((r.out + r.err).find(c.text), std::string::npos) << c.args[2] << r.out << r.err;
    }
    EXPECT_EQ(zqvc({"q", "access"}).out.find("GAMMA"), std::string::npos);
}

TEST_F(DeleteCmd, FileSpaceGoesOnlyWhenConfirmed)
{
    std::string kept = store();
    ASSERT_NE(kept.find("FILESPACE"), std::string::npos) << kept;

    // Numbers outside the table show it again; a no keeps everything.
    ZqvcResult no = zqvc({"del", "fi"}, "0\n99\n1\nn\n");
    EXPECT_EQ(no.status, 0) << no.out << no.err;
    EXPECT_EQ(zqvcCount(no.out, "That is not the number of a file space"), 2) << no.out;
    EXPECT_EQ(zqvcCount(no.out, "File Space Name"), 3) << no.out;
    EXPECT_NE(no.out.find("stopped by the user"), std::string::npos) << no.out;
    EXPECT_EQ(store(), kept);

    // Q, and the end of the input, stop without asking for ever.
    for (const char* in : {"q\n", ""}) {
        ZqvcResult quit = zqvc({"del", "fi"}, in, 15);
        EXPECT_EQ(quit.status, 1) << in << quit.out << quit.err;
        EXPECT_NE(quit.out.find("stopped by the user"), std::string::npos) << quit.out;
    }
    EXPECT_EQ(store(), kept);

    ZqvcResult yes = zqvc({"del", "fi"}, "1\ny\n");
    EXPECT_EQ(yes.status, 0) << yes.out << yes.err;
    EXPECT_NE(yes.out.find(" was deleted."), std::string::npos) << yes.out;
    std::string gone = store();
    EXPECT_EQ(gone.find("FILESPACE"), std::string::npos) << gone;
    EXPECT_EQ(gone.find("OBJECT"), std::string::npos) << gone;

    ZqvcResult none = zqvc({"del", "fi"});
    EXPECT_EQ(none.status, 0) << none.out << none.err;
    EXPECT_NE(none.out.find("No file spaces are known to the server for node ALPHA"), std::string::npos)
        << none.out;
}

TEST_F(DeleteCmd, CancelRestoreWithNoneKept)
{
    ZqvcResult r = zqvc({"cancel", "restore"});
    EXPECT_EQ(r.status, 121) << r.out << r.err;
    EXPECT_NE(r.out.find("No restartable restore was found for this node."), std::string::npos) << r.out;
    ZqvcResult again = zqvc({"restart", "restore"});
    EXPECT_EQ(again.status, 121) << again.out << again.err;
    EXPECT_NE(again.out.find("No restartable restore was found for this node."), std::string::npos) << again.out;
}
