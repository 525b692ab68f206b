// The preferences' record over real options files: the lines a changed
// record writes (as diff -u hunks against fixture files), the masks of
// fixed items, values that cannot stand in a line, and failed writes that
// leave both files as they were and are made good by the next Apply. The
// command-line programs must start on every rewritten file.
#include "gui/controllers/optcommon.h"
#include "runtime/memheap.h"
#include "runtime/options/optids.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optserver.h"
#include "tests/support/childrun.h"
#include "tests/support/clitest.h"
#include "tests/support/faulttable.h"
#include "tests/support/loopserver.h"
#include "tests/support/opttest.h"
#include "tests/support/privtest.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string longExclude = [] {
    std::string p = "   EXCLUDE ";
    // The numbers 10 to 35 keep each part at 12 characters, so the whole line has 11 + 26 * 12 + 2
    // = 325.
    for (int i = 0; i < 26; i++) p += "/directory" + std::to_string(10 + i);
    return p + "/*";
}();

// TIMEFORMAT is absent here, so changing it has to add a line, while TAPEPROMPT and DATEFORMAT are
// replaced where they stand.
const char* const userFixture = "* User options of the test installation\n"
                                "  TAPEPROMPT   NO      * ask before a mount\n"
                                "DATEFORMAT 1\n"
                                "  * the end\n";

// beta is the default server, so its stanza is the one read and edited. alpha comes first with a
// TXNBYTELIMIT of its own: a search that ignored stanzas would take 25600 for beta, which has no
// such line. The long EXCLUDE line stands in both stanzas and must come through unsplit.
std::string systemFixture(int port)
{
    return "* System options of the test installation\n"
           "DEFAULTSERVER beta\n"
           "\n"
           "SERVERNAME alpha\n"
           "   COMMMETHOD       TCPIP\n"
           "   TCPSERVERADDRESS 127.0.0.1\n"
           "   TCPPORT          1500\n"
           "   TXNBYTELIMIT     25600     * alpha's own limit\n" +
           longExclude + "\n"
           "\n"
           "SERVERNAME beta\n"
           "   COMMMETHOD       TCPIP\n"
           "   TCPSERVERADDRESS 127.0.0.1\n"
           "   TCPPORT          " + std::to_string(port) + "\n"
           "   NODENAME         oldnode   * this machine\n"
           "   COMPRESSION      NO        * the line is slow\n" +
           longExclude + "\n";
}

// The hunks of diff -u between two texts (the two file-name lines dropped).
std::string hunks(const TempDir& dir, const std::string& before, const std::string& after)
{
    zqtWriteFile(dir.file("diff.a"), before);
    zqtWriteFile(dir.file("diff.b"), after);
    ZqtChild c;
    c.argv = {"diff", "-u", dir.file("diff.a"), dir.file("diff.b")};
    ZqtChildResult r = zqtRunChild(c);
    // diff ends with 0 for equal texts and 1 for different ones; a higher status means it could
    // not compare them. Equal texts give no output and so an empty result.
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.output << r.error;
    size_t at = r.output.find("@@");
    return at == std::string::npos ? "" : r.output.substr(at);
}

class Preferences : public ::testing::Test {
protected:
    TempDir dir;
    // Takes the diff inputs and the programs' logs, because a test counts the entries of dir and
    // extra files there would upset it.
    TempDir scratch;
    std::string userFile, systemFile, systemBefore;
    int port = 0;

    void SetUp() override
    {
        zqtOptInstallation(dir.path());
        userFile = dir.file("user.opt");
        systemFile = dir.file("inst/zqv.sys");
        port = zqtFreeClientPort();   // nobody listens there
        systemBefore = systemFixture(port);
        zqtWriteFile(userFile, userFixture);
        zqtWriteFile(systemFile, systemBefore);
        // The programs run with ZQV_DIR set to inst/ and reach the repository through this link.
        ASSERT_EQ(symlink(zqtBuiltRepository().c_str(), dir.file("inst/zqcameng.txt").c_str()), 0);
    }
    void TearDown() override { zqtOptClearEnvironment(); }

    // The record as the notebook gets it; freed by the caller.
    optCommonGuiData* read(optionCommonClass& prefs)
    {
        optError* err = new_optError();
        optCommonGuiData* r = prefs.getCommonGuiData(err);
        // The message is built from err, so err is deleted only afterwards. The check does not
        // stop the test: a null record is returned, and callers must assert on it before use.
        EXPECT_NE(r, nullptr) << err->keyword << " " << err->line << " " << err->file << " rc " << err->rc;
        delete_optError(err);
        return r;
    }
    // The changes whose lines the golden hunks show.
    static void change(optCommonGuiData* r)
    {
        r->tapePrompt.value = 1;
        // The record counts both formats from 0 and the file from 1: 2 is written as DATEFORMAT 3,
        // and 1 as TIMEFORMAT 2.
        r->dateFormat.value = 2;
        r->timeFormat.value = 1;
        r->compress.value = 1;
        r->txnByteLimit.value = 512;
        // An empty name asks for the NODENAME line to be removed, not for a line without a value.
        r->nodeName.value[0] = '\0';
        // This field and the next end up in a single line, ERRORLOGRETENTION 14 D.
        r->errorLog.pruned = 1;
        r->errorLog.retentionDays = 14;
    }
    std::string userHunks() { return hunks(scratch, userFixture, zqtReadFile(userFile)); }
    std::string systemHunks() { return hunks(scratch, systemBefore, zqtReadFile(systemFile)); }

    // Both programs start on the files as they are, without an option error.
    void programsStart()
    {
        std::vector<std::string> env = {"ZQV_DIR=" + dir.file("inst"), "ZQV_CONFIG=" + userFile,
                                        "ZQV_LOG=" + scratch.path(), "TERM=xterm"};
        ZqtChild cli;
        cli.argv = {cliProgram(), "quit"};
        cli.env = env;
        cli.seconds = 30;
        ZqtChildResult c = zqtRunChild(cli);
        EXPECT_EQ(c.status, 0) << c.output << c.error;
        EXPECT_NE(c.output.find("Backup-archive command-line client"), std::string::npos) << c.output;

        ZqtChild adm;
        adm.argv = {std::string(ZQ_BINARY_DIR) + "/admin/zqvadmc", "-id=admin", "-password=secret", "quit"};
        adm.env = env;
        adm.seconds = 30;
        ZqtChildResult a = zqtRunChild(adm);
        // It reads both files, then fails at the sign-on: nobody listens.
        EXPECT_NE(a.output.find("Administrative command-line client"), std::string::npos) << a.output << a.error;
        // The exit status is left unchecked because the sign-on cannot succeed; the message
        // numbers decide instead, the first having to be missing and the second present.
        EXPECT_EQ(a.output.find("QEL8015E"), std::string::npos) << a.output;
        EXPECT_NE(a.output.find("QEL8023E"), std::string::npos) << a.output;
    }
};

// Four lines become five: two are replaced and TIMEFORMAT is appended after the closing comment.
// The new TAPEPROMPT line keeps its two-blank indentation, but the run of blanks between name and
// value shrinks to one, and the gap before the star grows from six blanks to seven.
const char* const userGolden = "@@ -1,4 +1,5 @@\n"
                               " * User options of the test installation\n"
                               "-  TAPEPROMPT   NO      * ask before a mount\n"
                               "-DATEFORMAT 1\n"
                               "+  TAPEPROMPT YES       * ask before a mount\n"
                               "+DATEFORMAT 3\n"
                               "   * the end\n"
                               "+TIMEFORMAT 2\n";

// A single hunk, starting at the last line of alpha's stanza, shows that nothing else in alpha
// changed. Nine lines become ten: two go in, NODENAME goes out and COMPRESSION is replaced. New
// lines are put directly under SERVERNAME, so the one inserted last, ERRORLOGRETENTION, stands
// first.
std::string systemGolden(int port)
{
    return "@@ -9,9 +9,10 @@\n " + longExclude + "\n"
           " \n"
           " SERVERNAME beta\n"
           "+ERRORLOGRETENTION 14 D\n"
           "+TXNBYTELIMIT 512\n"
           "    COMMMETHOD       TCPIP\n"
           "    TCPSERVERADDRESS 127.0.0.1\n"
           "    TCPPORT          " + std::to_string(port) + "\n"
           "-   NODENAME         oldnode   * this machine\n"
           "-   COMPRESSION      NO        * the line is slow\n"
           "+   COMPRESSION YES         * the line is slow\n"
           " " + longExclude + "\n";
}

TEST_F(Preferences, AChangedRecordWritesExactlyItsLines)
{
    optionCommonClass prefs(1);
    optCommonGuiData* r = read(prefs);
    ASSERT_NE(r, nullptr);
    // Server and node names come back in upper case, although the file has beta and oldnode.
    EXPECT_STREQ(r->serverName, "BETA");
    EXPECT_STREQ(r->nodeName.value, "OLDNODE");
    EXPECT_EQ(r->txnByteLimit.value, 2048);   // beta's default: alpha's limit is not beta's
    EXPECT_EQ(r->dateFormat.value, 0);
    change(r);
    ASSERT_EQ(prefs.setCommonGuiData(r), 1);
    EXPECT_EQ(userHunks(), userGolden);
    EXPECT_EQ(systemHunks(), systemGolden(port));
    programsStart();

    // A second Apply without a change writes no line.
    std::string user = zqtReadFile(userFile), system = zqtReadFile(systemFile);
    ASSERT_EQ(prefs.setCommonGuiData(r), 1);
    EXPECT_EQ(zqtReadFile(userFile), user);
    EXPECT_EQ(zqtReadFile(systemFile), system);

    // What was written reads back as the record that wrote it.
    optionCommonClass again(1);
    optCommonGuiData* back = read(again);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->tapePrompt.value, 1);
    EXPECT_EQ(back->dateFormat.value, 2);
    EXPECT_EQ(back->timeFormat.value, 1);
    EXPECT_EQ(back->compress.value, 1);
    EXPECT_EQ(back->txnByteLimit.value, 512);
    EXPECT_EQ(back->errorLog.pruned, 1);
    EXPECT_EQ(back->errorLog.retentionDays, 14);
    EXPECT_EQ(back->errorLog.save, 0);
    zqvFree(back, __FILE_NAME__, __LINE__);
    zqvFree(r, __FILE_NAME__, __LINE__);
}

TEST_F(Preferences, MasksTellTheFileAndFixTheServerForcedAndForeignItems)
{
    // The process object must exist before the record is read, because it carries the value forced
    // by the server.
    optNewProcessObject(ctGUIBackup);
    ASSERT_NE(optionObjectP, nullptr);
    ASSERT_EQ(optionObjectP->optApplyServerOption(optionObjectP, OPT_ID_COMPRESSION, "YES", 1), 0);
    optionCommonClass prefs(1);
    optCommonGuiData* r = read(prefs);
    // Deleted before the assertion, so a failed read does not leave it to later tests. The Apply
    // below therefore works without it and must rely on what prefs learned while reading.
    optDeleteProcessObject();
    ASSERT_NE(r, nullptr);
    // A mask also holds the source of the value, so the file bits are cut out before comparing.
    // Neither bit set means the item is fixed.
    const unsigned char both = OPTM_USER | OPTM_SYSTEM;
    struct { const char* item; unsigned char mask; unsigned char file; } cases[] = {
        {"tapePrompt", r->tapePrompt.mask, OPTM_USER},
        {"dateFormat", r->dateFormat.mask, OPTM_USER},
        {"bookReader", r->bookReader.mask, OPTM_USER},
        {"nodeName", r->nodeName.mask, OPTM_SYSTEM},
        {"txnByteLimit", r->txnByteLimit.mask, OPTM_SYSTEM},
        {"compress (forced by the server)", r->compress.mask, 0},
        {"tcpNoDelay (another platform's)", r->tcpNoDelay.mask, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.mask & both, c.file) << c.item;
    EXPECT_EQ(r->nodeName.mask & OPTM_SOURCE, SRC_EDITOR);    // read from a file by the editor
    // Neither fixture has a line for the retry period, so its value is the built-in default.
    EXPECT_EQ(r->retryPeriod.mask & OPTM_SOURCE, SRC_DEFAULT);

    // A fixed item changed in the record is not written, whatever mask the
    // caller hands back.
    r->compress.value = 1;
    r->compress.mask |= OPTM_SYSTEM;
    // Negated rather than set, so the value differs from the one read whatever that was.
    r->tcpNoDelay.value = !r->tcpNoDelay.value;
    r->tcpNoDelay.mask |= both;
    ASSERT_EQ(prefs.setCommonGuiData(r), 1);
    EXPECT_EQ(zqtReadFile(systemFile), systemBefore);
    EXPECT_EQ(zqtReadFile(userFile), userFixture);
    zqvFree(r, __FILE_NAME__, __LINE__);
}

TEST_F(Preferences, AFailedWriteLeavesBothFilesAndTheNextApplyWritesWhatIsPending)
{
    // These faults all strike before any new file is in place, so both old files must survive. A
    // failed rename of zqv.sys is left out: by then user.opt has been replaced, and the next test
    // covers it.
    const ZqtFault faults[] = {
        {ZqtCall::Write, "user.opt", 1, ENOSPC},
        {ZqtCall::Write, "zqv.sys", 1, ENOSPC},
        {ZqtCall::Write, "zqv.sys", 1, EIO, 1, 40},   // a short write, then the disk is full
        {ZqtCall::Fsync, "zqv.sys", 1, EIO},
        {ZqtCall::Close, "user.opt", 1, EIO},
        {ZqtCall::Rename, "user.opt", 1, EXDEV},
    };
    for (const ZqtFault& fault : faults) {
        SCOPED_TRACE(fault.file + " " + std::to_string(int(fault.call)));
        // The Apply that ends each round succeeds and changes both files, so every round starts
        // again from the fixtures.
        zqtWriteFile(userFile, userFixture);
        zqtWriteFile(systemFile, systemBefore);
        optionCommonClass prefs(1);
        optCommonGuiData* r = read(prefs);
        ASSERT_NE(r, nullptr);
        change(r);
        std::vector<ZqtFault> rules{fault};
        // The first write is cut short without an error; the second has to fail, or the writer
        // would simply finish the rest.
        if (fault.most >= 0) rules.push_back({ZqtCall::Write, fault.file, 2, ENOSPC, 0});
        {
            ZqtFaultTable table(rules);
            EXPECT_EQ(prefs.setCommonGuiData(r), 0);
            EXPECT_GT(table.taken(0), 0);
        }
        EXPECT_EQ(zqtReadFile(userFile), userFixture);
        EXPECT_EQ(zqtReadFile(systemFile), systemBefore);
        int entries = 0;
        zqtWalkTree(dir.path(), [&](const std::string&, const struct stat&) { entries++; });
        // A fifth entry would be an unfinished new file left behind by the failed Apply.
        EXPECT_EQ(entries, 4) << "user.opt, inst/, zqv.sys and the repository link only";

        // The same object and record are used again without a new read, so the failed Apply must
        // not have marked any change as written.
        ASSERT_EQ(prefs.setCommonGuiData(r), 1);
        EXPECT_EQ(userHunks(), userGolden);
        EXPECT_EQ(systemHunks(), systemGolden(port));
        zqvFree(r, __FILE_NAME__, __LINE__);
    }
}

// When the second file cannot be put in place, the first already is: the
// failure is reported and the next Apply still writes every pending line.
TEST_F(Preferences, ASystemFileNotPutInPlaceIsWrittenByTheNextApply)
{
    optionCommonClass prefs(1);
    optCommonGuiData* r = read(prefs);
    ASSERT_NE(r, nullptr);
    change(r);
    {
        // Only the system file's rename fails, which leaves user.opt new and zqv.sys old.
        ZqtFaultTable table({{ZqtCall::Rename, "zqv.sys", 1, EIO}});
        EXPECT_EQ(prefs.setCommonGuiData(r), 0);
        EXPECT_EQ(table.taken(0), 1);
    }
    EXPECT_EQ(zqtReadFile(systemFile), systemBefore);
    EXPECT_EQ(prefs.kept().compress.value, 0) << "an unwritten item does not count as written";
    ASSERT_EQ(prefs.setCommonGuiData(r), 1);
    // The second Apply must not disturb user lines that are already in place: rewriting TAPEPROMPT
    // once more could widen the gap before its comment beyond the golden seven blanks.
    EXPECT_EQ(userHunks(), userGolden);
    EXPECT_EQ(systemHunks(), systemGolden(port));
    EXPECT_EQ(prefs.kept().compress.value, 1);
    zqvFree(r, __FILE_NAME__, __LINE__);
}

TEST_F(Preferences, TextsAreQuotedAndThoseThatCannotStandInALineAreRefused)
{
    optionCommonClass prefs(1);
    optCommonGuiData* r = read(prefs);
    ASSERT_NE(r, nullptr);
    // Each value is tried alone, and one bad item fails the whole Apply with both files untouched.
    // A line break would start a second option line, and a quote would end the quoted text early.
    // Commands may hold blanks because they are quoted, but a node name may not.
    struct { const char* item; char* field; size_t size; const char* value; } refused[] = {
        {"book reader with a quote", r->bookReader.value, sizeof r->bookReader.value, "xpdf \"book\""},
        {"command with a line break", r->preScheduleCmd.value, sizeof r->preScheduleCmd.value,
         "true\nPASSWORD stolen"},
        {"command with a return", r->postScheduleCmd.value, sizeof r->postScheduleCmd.value, "true\rx"},
        {"node name with a blank", r->nodeName.value, sizeof r->nodeName.value, "two words"},
    };
    for (const auto& c : refused) {
        std::string keep = c.field;
        std::snprintf(c.field, c.size, "%s", c.value);
        EXPECT_EQ(prefs.setCommonGuiData(r), 0) << c.item;
        EXPECT_EQ(zqtReadFile(userFile), userFixture) << c.item;
        EXPECT_EQ(zqtReadFile(systemFile), systemBefore) << c.item;
        // Puts the old value back, since the next round would otherwise be refused because of this
        // item and prove nothing about its own.
        std::snprintf(c.field, c.size, "%s", keep.c_str());
    }
    // Without quotes the star after a blank would begin a comment and cut the command down to
    // "echo nightly".
    std::snprintf(r->preScheduleCmd.value, sizeof r->preScheduleCmd.value, "%s", "echo nightly * run");
    std::snprintf(r->bookReader.value, sizeof r->bookReader.value, "%s", "xpdf -fullscreen");
    ASSERT_EQ(prefs.setCommonGuiData(r), 1);
    // The line breaks on both sides make the search match a whole line, without indentation or
    // trailing text.
    EXPECT_NE(zqtReadFile(systemFile).find("\nPRESCHEDULECMD \"echo nightly * run\"\n"), std::string::npos);
    EXPECT_NE(zqtReadFile(userFile).find("\nBOOKS \"xpdf -fullscreen\"\n"), std::string::npos);
    programsStart();
    optionCommonClass again(1);
    optCommonGuiData* back = read(again);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->preScheduleCmd.value, "echo nightly * run");
    EXPECT_STREQ(back->bookReader.value, "xpdf -fullscreen");
    zqvFree(back, __FILE_NAME__, __LINE__);
    zqvFree(r, __FILE_NAME__, __LINE__);
}

// The schedule group is written as one: the mode line follows the lines it
// needs, and a changed period alone writes the period and the mode.
TEST_F(Preferences, TheScheduleGroupIsWrittenWithItsMode)
{
    optionCommonClass prefs(1);
    optCommonGuiData* r = read(prefs);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->schedMode.value, 0);
    r->schedMode.value = 1;
    std::snprintf(r->tcpClientAddress.value, sizeof r->tcpClientAddress.value, "%s", "10.1.2.3");
    r->tcpClientPort.value = 1601;
    ASSERT_EQ(prefs.setCommonGuiData(r), 1);
    // The mode is written last, but each new line goes directly under SERVERNAME, so in the file
    // it stands above the port and the address.
    std::string beta = "SERVERNAME beta\nSCHEDMODE PROMPTED\nTCPCLIENTPORT 1601\nTCPCLIENTADDRESS 10.1.2.3\n";
    EXPECT_NE(zqtReadFile(systemFile).find(beta), std::string::npos) << zqtReadFile(systemFile);
    // Returning to mode 0 needs no client address, so it can be emptied in the same Apply that
    // sets the period.
    r->schedMode.value = 0;
    r->tcpClientAddress.value[0] = '\0';
    r->querySchedPeriod.value = 6;
    ASSERT_EQ(prefs.setCommonGuiData(r), 1);
    std::string now = zqtReadFile(systemFile);
    // SCHEDMODE already has a line and changes there from PROMPTED to POLLING, while the new
    // period goes in above it.
    EXPECT_NE(now.find("SERVERNAME beta\nQUERYSCHEDPERIOD 6\nSCHEDMODE POLLING\n"), std::string::npos) << now;
    programsStart();
    zqvFree(r, __FILE_NAME__, __LINE__);
}

// A user who may write the user options file but not the system options
// file: every item of the system file is shown, none can be changed, and an
// Apply writes the user file alone.
TEST(PreferencesUser, ASystemFileTheUserCannotWriteFixesItsItems)
{
    ZQT_REQUIRE_TEST_USERS("a system options file that an ordinary user may only read");
    ZqtUserDir dir;
    uid_t uid;
    gid_t gid;
    ASSERT_TRUE(zqtUserIds(ZQT_RUN_USER, &uid, &gid));
    ASSERT_EQ(mkdir(dir.file("inst").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("home").c_str(), 0755), 0);
    // The user needs write permission on home itself, because the file is rewritten by renaming a
    // new one into place. inst/ stays with the owner who made it, so the user can neither write
    // zqv.sys nor put another file there.
    ASSERT_EQ(chown(dir.file("home").c_str(), uid, gid), 0);
    const std::string userFile = dir.file("home/user.opt");
    zqtWriteFile(userFile, userFixture);
    ASSERT_EQ(chown(userFile.c_str(), uid, gid), 0);
    ASSERT_EQ(chmod(userFile.c_str(), 0600), 0);
    const std::string system = systemFixture(1599);
    zqtWriteFile(dir.file("inst/zqv.sys"), system);
    ASSERT_EQ(chmod(dir.file("inst/zqv.sys").c_str(), 0644), 0);
    // The child runs a copy of this test program from dir, where the user can reach it.
    std::string prog = dir.copyIn(zqtSelfPath(), "prefs_test", 0755);
    ASSERT_FALSE(prog.empty());
    ZqtChild c;
    c.user = ZQT_RUN_USER;
    c.dir = dir.path();
    c.env = {"ZQV_DIR=" + dir.file("inst"), "ZQV_CONFIG=" + userFile, "ZQV_LOG=" + dir.file("home")};
    // The name must match the suite and test below exactly; renaming one without the other would
    // leave the child without its test.
    zqtRunChildTest(prog, "PreferencesChild.ReadOnlySystemFile", c);
    EXPECT_EQ(zqtReadFile(dir.file("inst/zqv.sys")), system);
    std::string user = zqtReadFile(userFile);
    // The child sets the record's value to 2, which the file shows as 3.
    EXPECT_NE(user.find("\nDATEFORMAT 3\n"), std::string::npos) << user;
    struct stat st;
    ASSERT_EQ(stat(userFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, uid);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the rewritten file keeps its owner and permissions";
}

TEST(PreferencesChild, ReadOnlySystemFile)
{
    // Root passes the permission checks, so zqv.sys would count as writable and the masks below
    // would be wrong. The test is meant to be started by the one above, which also sets the
    // environment.
    ASSERT_NE(getuid(), 0u);
    optionCommonClass prefs(1);
    optError* err = new_optError();
    optCommonGuiData* r = prefs.getCommonGuiData(err);
    ASSERT_NE(r, nullptr) << err->keyword << " " << err->file << " rc " << err->rc;
    delete_optError(err);
    EXPECT_EQ(r->tapePrompt.mask & OPTM_USER, OPTM_USER);
    EXPECT_EQ(r->dateFormat.mask & OPTM_USER, OPTM_USER);
    // These items all belong to the system file; with no file bit left they are shown but fixed,
    // while the user items above keep theirs.
    for (unsigned char m : {r->nodeName.mask, r->compress.mask, r->txnByteLimit.mask, r->errorLog.retentionMask,
                            r->tcpPort.mask, r->schedMode.mask})
        EXPECT_EQ(m & (OPTM_USER | OPTM_SYSTEM), 0) << int(m);
    r->compress.value = 1;    // shown, not changeable
    r->dateFormat.value = 2;
    // Changing a fixed item is not an error: the Apply succeeds and skips compress, and the parent
    // then checks that zqv.sys is unchanged and DATEFORMAT was written.
    EXPECT_EQ(prefs.setCommonGuiData(r), 1);
    zqvFree(r, __FILE_NAME__, __LINE__);
}

}   // namespace
