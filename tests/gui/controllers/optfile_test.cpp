// The options-file editors over real files: lines replaced with their
// indentation and comments, new lines in the right stanza, refusals that
// change nothing, long lines kept whole, and writes that never leave a
// broken file.
#include "gui/controllers/optfile.h"
#include "runtime/options/optobject.h"
#include "tests/support/childrun.h"
#include "tests/support/faulttable.h"
#include "tests/support/opttest.h"
#include "tests/support/privtest.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Edits options files on disk through optionUserFileClass and optionSystemFileClass and compares
// the result byte for byte. A test writes a fixture, loads it with getFile, changes lines in
// memory with setOptionString and saves them with setFile; until a save succeeds the file keeps
// its old text. The editors share one option object, which gets its client type and reads the
// environment before an editor is built on it. An edit returns 0 when refused and 1 when accepted,
// even if there was nothing to change.
class OptionFile : public ::testing::Test {
protected:
    TempDir dir;
    optionObject* obj = nullptr;
    std::string userFile, systemFile;

    void SetUp() override
    {
        // Comes first because optEnvVarInit below reads the environment that this call prepares.
        zqtOptInstallation(dir.path());
        userFile = dir.file("user.opt");
        systemFile = dir.file("inst/zqv.sys");
        obj = new_optionObject(ctGUIBackup, nullptr);
        ASSERT_NE(obj, nullptr);
        obj->optSetClientTypeAny(obj);
        ASSERT_EQ(obj->optEnvVarInit(obj), 0);   // the installation directory of ZQV_DIR
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, so obj can still be null here.
        if (obj) delete_optionObject(obj);
        zqtOptClearEnvironment();
    }
};

TEST_F(OptionFile, SetLinesKeepLayoutAndTakeTheLastMatch)
{
    // A replaced line keeps its indentation, then takes the new text, one extra blank, and the old
    // gap with its comment: the three blanks before the star become four when NO turns into YES.
    // An appended line gets no indentation. NODE in the first case is a shorter spelling of
    // NODENAME and gives way to the spelling passed in.
    struct Case {
        const char* before;
        const char* line;
        const char* after;
    } cases[] = {
        // The later of two lines of one option is the one changed.
        {"NODENAME A\nCOMPRESSION NO\nNODE B\n", "NODENAME C", "NODENAME A\nCOMPRESSION NO\nNODENAME C\n"},
        {"   COMPRESSION NO   * keep it small\n", "COMPRESSION YES", "   COMPRESSION YES    * keep it small\n"},
        {"\tTAPEPROMPT no\t* before a mount\n", "TAPEPROMPT YES", "\tTAPEPROMPT YES \t* before a mount\n"},
        // A star inside a quoted value opens no comment.
        {"  PRESCHEDULECMD \"ls * > /tmp/l\"  * nightly\n", "PRESCHEDULECMD \"date\"",
         "  PRESCHEDULECMD \"date\"   * nightly\n"},
        // A comment line is never matched: the line is appended.
        {"* COMPRESSION NO\nTAPEPROMPT NO\n", "COMPRESSION YES", "* COMPRESSION NO\nTAPEPROMPT NO\nCOMPRESSION YES\n"},
        // Clearing the node name removes its line, comment and all, and
        // adds nothing when there is none.
        {"NODENAME old   * this machine\nTAPEPROMPT NO\n", "NODENAME ", "TAPEPROMPT NO\n"},
        {"TAPEPROMPT NO\n", "NODENAME ", "TAPEPROMPT NO\n"},
        // The same text again leaves the line, comment column and all.
        {"  COMPRESSION YES   * small\n", "COMPRESSION YES", "  COMPRESSION YES   * small\n"},
        // A file without a last newline gets one.
        {"TAPEPROMPT NO", "DATEFORMAT 2", "TAPEPROMPT NO\nDATEFORMAT 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        zqtWriteFile(userFile, c.before);
        optionUserFileClass f(obj);
        ASSERT_EQ(f.getFile("r+"), 1);
        EXPECT_EQ(f.setOptionString(c.line), 1);
        ASSERT_EQ(f.setFile(), 1);
        EXPECT_EQ(zqtReadFile(userFile), c.after);
    }
}

TEST_F(OptionFile, RefusedLinesChangeNothing)
{
    const std::string before = "* options\n   COMPRESSION NO   * small\nTAPEPROMPT NO\n";
    zqtWriteFile(userFile, before);
    optionUserFileClass f(obj);
    ASSERT_EQ(f.getFile("r+"), 1);
    // Comment lines count too, so an index is the line's position in the file, from 0.
    EXPECT_EQ(f.getStringCount(), 3);
    const char* refused[] = {
        "", "   ", "BOGUSOPTION yes", "* COMPRESSION YES", "COMPRESSION maybe", "TCPPORT 20",
        // A line break would smuggle a second option line into the file.
        "COMPRESSION YES\nNODENAME other", "COMPRESSION YES\rTAPEPROMPT YES",
    };
    for (const char* line : refused) EXPECT_EQ(f.setOptionString(line), 0) << line;
    // Starts as true so that the check below proves locateOption clears it on a miss.
    zqBool_t found = 1;
    EXPECT_EQ(f.locateOption("BOGUSOPTION", &found), -1);
    EXPECT_FALSE(found);
    EXPECT_EQ(f.locateOption("compression", &found), 1);
    EXPECT_TRUE(found);
    EXPECT_STREQ(f.getOptionString("TAPEPROMPT"), "TAPEPROMPT NO");
    ASSERT_EQ(f.setFile(), 1);
    EXPECT_EQ(zqtReadFile(userFile), before);
}

TEST_F(OptionFile, LinesGoIntoTheServersStanza)
{
    zqtWriteFile(systemFile, "* system options\n"
                             "SERVERNAME alpha\n"
                             "  TXNBYTELIMIT 25600\n"
                             "SERVERNAME beta\n"
                             "  TCPPORT 1500\n");
    optionSystemFileClass f(obj);
    ASSERT_EQ(f.getFile("r+"), 1);
    // Server names match without regard to case, and the result is the index of the SERVERNAME
    // line: comment 0, alpha 1, its limit 2, beta 3.
    EXPECT_EQ(f.locateServer("Beta"), 3);
    EXPECT_EQ(f.locateServer("gamma"), -1);
    EXPECT_EQ(f.locateOption("beta", "TXNBYTELIMIT", nullptr), -1);   // alpha's line is not beta's
    // beta has no such line yet, so one goes in directly under its SERVERNAME line, without
    // indentation.
    EXPECT_EQ(f.setOptionString("beta", "TXNBYTELIMIT 512"), 1);
    // This insertion moves beta's SERVERNAME line from index 3 to 4, so the next call must find
    // the stanza again and not rely on an earlier position.
    EXPECT_EQ(f.setOptionString("alpha", "TCPPORT 1600"), 1);
    EXPECT_EQ(f.setOptionString("BETA", "TCPPORT 1700"), 1);
    // An unknown server gets its own stanza at the end of the file: the servername line, an empty
    // line, then the option.
    EXPECT_EQ(f.setOptionString("gamma", "TCPPORT 1800"), 1);
    EXPECT_EQ(f.setOptionString("gamma", "NODENAME "), 1);   // nothing to remove, nothing added
    EXPECT_EQ(f.setOptionString("", "TCPPORT 1900"), 0);
    EXPECT_EQ(f.setOptionString(std::string(256, 'x').c_str(), "TCPPORT 1900"), 0);
    ASSERT_EQ(f.setFile(), 1);
    EXPECT_EQ(zqtReadFile(systemFile), "* system options\n"
                                       "SERVERNAME alpha\n"
                                       "TCPPORT 1600\n"
                                       "  TXNBYTELIMIT 25600\n"
                                       "SERVERNAME beta\n"
                                       "TXNBYTELIMIT 512\n"
                                       "  TCPPORT 1700\n"
                                       "servername gamma\n"
                                       "\n"
                                       "TCPPORT 1800\n");
}

TEST_F(OptionFile, AFailedWriteLeavesTheFileByteForByteAndLongLinesWhole)
{
    const std::string exclude = "EXCLUDE /" + std::string(400, 'e') + "/*";
    // Lines of 411 and 3000 characters: a reader with a smaller fixed buffer would split them and
    // count more than 4.
    const std::string before = "* options\n" + exclude + "\nTAPEPROMPT NO\n" + std::string(3000, '*') + "\n";
    zqtWriteFile(userFile, before);
    optionUserFileClass f(obj);
    ASSERT_EQ(f.getFile("r+"), 1);
    EXPECT_EQ(f.getStringCount(), 4);
    ASSERT_EQ(f.setOptionString("TAPEPROMPT YES"), 1);
    // Each entry breaks a step of saving: write, flush, close, or the rename that replaces the old
    // file. The rename comes last, so a failure up to and including it leaves the old text in
    // place.
    const ZqtFault faults[] = {
        {ZqtCall::Write, "user.opt", 1, ENOSPC},
        {ZqtCall::Write, "user.opt", 1, EIO, 1, 100},   // a short write, then the disk is full
        {ZqtCall::Fsync, "user.opt", 1, EIO},
        {ZqtCall::Close, "user.opt", 1, EIO},
        {ZqtCall::Rename, "user.opt", 1, EXDEV},
    };
    for (const ZqtFault& fault : faults) {
        std::vector<ZqtFault> rules{fault};
        // A writer that carries on after a short write would succeed, so this case also makes the
        // second write fail.
        if (fault.most >= 0) rules.push_back({ZqtCall::Write, "user.opt", 2, ENOSPC, 0});
        {
            ZqtFaultTable table(rules);
            EXPECT_EQ(f.setFile(), 0) << int(fault.call);
            // Shows that the fault was really met, so the 0 above has no other cause.
            EXPECT_GT(table.taken(0), 0) << int(fault.call);
        }
        EXPECT_EQ(zqtReadFile(userFile), before) << int(fault.call);
        int entries = 0;
        zqtWalkTree(dir.path(), [&](const std::string&, const struct stat&) { entries++; });
        EXPECT_EQ(entries, 2) << "only inst/ and user.opt: " << int(fault.call);
    }
    // The edit made before the loop is still pending after five failed saves, so one good save
    // writes it.
    ASSERT_EQ(f.setFile(), 1);
    EXPECT_EQ(zqtReadFile(userFile),
              "* options\n" + exclude + "\nTAPEPROMPT YES\n" + std::string(3000, '*') + "\n");
}

TEST_F(OptionFile, ARewrittenFileKeepsItsOwnerAndPermissions)
{
    ZQT_REQUIRE_TEST_USERS("a file of another user rewritten by root");
    uid_t uid;
    gid_t gid;
    ASSERT_TRUE(zqtUserIds(ZQT_OWN_USER, &uid, &gid));
    zqtWriteFile(userFile, "TAPEPROMPT NO\n");
    // The test runs as root, so a new file put in place of this one would belong to root unless
    // the owner is carried over.
    ASSERT_EQ(chown(userFile.c_str(), uid, gid), 0);
    ASSERT_EQ(chmod(userFile.c_str(), 0640), 0);
    optionUserFileClass f(obj);
    ASSERT_EQ(f.getFile("r+"), 1);
    ASSERT_EQ(f.setOptionString("TAPEPROMPT YES"), 1);
    ASSERT_EQ(f.setFile(), 1);
    struct stat st;
    ASSERT_EQ(stat(userFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, uid);
    EXPECT_EQ(st.st_gid, gid);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(zqtReadFile(userFile), "TAPEPROMPT YES\n");
}

TEST_F(OptionFile, AFileThatCannotBeOpenedIsNotLoaded)
{
    optionUserFileClass f(obj);
    EXPECT_EQ(f.getFile("r+"), 0);   // there is no user options file
    // With nothing loaded there is nothing to save, and setFile reports failure.
    EXPECT_EQ(f.setFile(), 0);
    EXPECT_EQ(f.getFile(nullptr), 0);
    char name[64];
    EXPECT_EQ(f.getPathFileName(name, sizeof name), 0);
}

}   // namespace
