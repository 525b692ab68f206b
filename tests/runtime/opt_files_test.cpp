// Options files on disk: the environment step, the user and system options
// files with stanzas and the choice of server, the include-exclude file,
// the program order of the sources with each value's source, the option
// error codes with file, line and keyword, and over-long lines.
#include "runtime/options/optdisplay.h"
#include "runtime/options/optentries.h"
#include "runtime/options/optenv.h"
#include "runtime/options/optfiles.h"
#include "runtime/options/optkeywords.h"
#include "runtime/options/optobject.h"
#include "runtime/options/opttable.h"
#include "runtime/options/optvalidate.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "jur/psids.h"
#include "jur/psinit.h"
#include "tests/support/opttest.h"
#include "tests/support/testsupport.h"
#include "tests/support/privtest.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A temporary installation: ZQV_DIR with zqv.sys, ZQV_CONFIG naming a user
// file, ZQV_LOG unset. The environment is put back afterwards.
class OptFiles : public ::testing::Test {
protected:
    TempDir dir;
    optionObject* obj = nullptr;
    optError err;

    void SetUp() override
    {
        zqtOptInstallation(dir.path());
        optErrorReset(&err);
    }
    void TearDown() override
    {
        if (obj) delete_optionObject(obj);
        zqtOptClearEnvironment();
    }
    void make(cliType_t type = ctCLBackup)
    {
        obj = new_optionObject(type, nullptr);
        ASSERT_NE(obj, nullptr);
        ASSERT_EQ(obj->optEnvVarInit(obj), 0);
    }
    void sysFile(const std::string& text) { zqtWriteFile(dir.file("inst/zqv.sys"), text); }
    void userFile(const std::string& text) { zqtWriteFile(dir.file("user.opt"), text); }
    int user(const char* given = "")
    {
        char name[OPT_LONGPATH_LEN];
        snprintf(name, sizeof name, "%s", given);
        return obj->optProcessOptions(obj, OPT_FILE_USER, name, SRC_FILE, &err);
    }
    int sys()
    {
        char name[OPT_LONGPATH_LEN] = "";
        return obj->optProcessOptions(obj, OPT_FILE_SYSTEM, name, SRC_FILE, &err);
    }
    int cmdline(const char* keyword, const char* value)
    {
        return obj->optValidateOption(obj, (char*)value, (char*)keyword, 0, OPT_STORE, SRC_APPL);
    }
    uint8_t source(int id)
    {
        uint8_t s = 0;
        obj->optGetSourceEntry(obj, id, &s);
        return s;
    }
};

// Three stanzas after a global part. The servers differ in port and address.
const char* threeStanzas =
    "* system options\n"
    "DEFAULTSERVER   srv1\n"
    "CHECKTHRESHOLDS 10\n"
    "\n"
    "SERVERNAME srv1\n"
    "   TCPSERVERADDRESS one.example\n"
    "   TCPPORT 1601\n"
    "SErvername SRV2\n"
    "   TCPSERVERADDRESS two.example\n"
    "   TCPPORT 1602\n"
    "   COMPRESSION yes\n"
    "   NODENAME fromsys\n"
    "   MAILPROG /usr/bin/mail\n"
    "SERVERNAME srv3\n"
    "   TCPSERVERADDRESS three.example\n"
    "   TCPPORT 1603\n";

TEST_F(OptFiles, EnvironmentStep)
{
    setenv("ZQV_DIR", (dir.file("inst") + "/").c_str(), 1);
    make();
    EXPECT_EQ(std::string(obj->options->zq_dir), dir.file("inst"));
    EXPECT_EQ(std::string(obj->options->language), dir.file("inst/zqcameng.txt"));
    EXPECT_EQ(std::string(obj->options->error_log), dir.file("inst/zqverror.log"));
    delete_optionObject(obj);

    setenv("ZQV_LOG", (dir.file("logs") + "/").c_str(), 1);
    make();
    EXPECT_EQ(std::string(obj->options->error_log), dir.file("logs/zqverror.log"));
    delete_optionObject(obj);

    unsetenv("ZQV_DIR");
    unsetenv("ZQV_LOG");
    make();
    EXPECT_STREQ(obj->options->zq_dir, "/usr/oryx");
    EXPECT_STREQ(obj->options->language, "/usr/oryx/zqcameng.txt");
    EXPECT_STREQ(obj->options->error_log, "zqverror.log");
    delete_optionObject(obj);

    // The programming interface: its own variables; a field the application
    // filled wins over its variable.
    setenv("ZQVI_DIR", dir.file("api").c_str(), 1);
    setenv("ZQVI_CONFIG", dir.file("api.opt").c_str(), 1);
    obj = new_optionObject(ctCLAPI, nullptr);
    ASSERT_EQ(obj->optEnvVarInit(obj), 0);
    EXPECT_EQ(std::string(obj->options->zq_dir), dir.file("api"));
    EXPECT_EQ(std::string(obj->options->zq_config), dir.file("api.opt"));
    EXPECT_EQ(std::string(obj->options->error_log), dir.file("api/zqierror.log"));
    delete_optionObject(obj);
    obj = new_optionObject(ctCLAPI, nullptr);
    strcpy(obj->options->zq_dir, "/opt/app");
    strcpy(obj->options->error_log, "/var/log/app.log");
    ASSERT_EQ(obj->optEnvVarInit(obj), 0);
    EXPECT_STREQ(obj->options->zq_dir, "/opt/app");
    EXPECT_STREQ(obj->options->error_log, "/var/log/app.log");

    // A value that does not fit its field is refused, not cut.
    delete_optionObject(obj);
    setenv("ZQV_DIR", ("/" + std::string(1100, 'd')).c_str(), 1);
    obj = new_optionObject(ctCLBackup, nullptr);
    EXPECT_EQ(obj->optEnvVarInit(obj), 400);
}

// A set-user-id program must not take its installation (and so its system
// options file) from the caller's environment.
TEST_F(OptFiles, SetIdProgramIgnoresInstallationVariable)
{
    ZQT_REQUIRE_ROOT("to make a process whose ids differ");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (setresuid(65534, 0, 0) != 0) _exit(10);   // real: nobody, effective: root
        if (!psIsSetIdProcess()) _exit(11);
        optionObject* o = new_optionObject(ctCLBackup, nullptr);
        if (!o || o->optEnvVarInit(o) != 0) _exit(12);
        char name[OPT_LONGPATH_LEN] = "";
        FILE* f = o->optOpenSystemOptionFile(o, name, "r");
        if (f) fclose(f);
        _exit(strcmp(o->options->zq_dir, "/usr/oryx") == 0 && strcmp(name, "/usr/oryx/zqv.sys") == 0 ? 0 : 13);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

// The same for a program started from a set-user-id file: start-up drops
// its effective id to the caller's, after which both ids are equal. The
// copy of this program that runs the child reports its installation.
const char* kSetUidChild = "ZQT_OPT_SETUID_CHILD";

TEST(OptFilesChild, SetUidInstallation)
{
    if (!getenv(kSetUidChild)) GTEST_SKIP() << "runs only as the set-user-id copy";
    printf("ZQT start %d\n", (int)geteuid());
    char prog[] = "optchild";
    char* argv[] = {prog, nullptr};
    ASSERT_EQ(psInitialization(argv), 0);
    optionObject* o = new_optionObject(ctCLBackup, nullptr);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->optEnvVarInit(o), 0);
    printf("ZQT ids %d %d\n", (int)getuid(), (int)geteuid());
    printf("ZQT dir %s\n", o->options->zq_dir);
    delete_optionObject(o);
}

TEST_F(OptFiles, SetUidProgramIgnoresInstallationVariableAfterStartUp)
{
    ZQT_REQUIRE_ROOT("to make a set-user-id file");
    // The program's owner and the user who runs it.
    struct passwd* pw = getpwnam("daemon");
    if (!pw) GTEST_SKIP() << "needs the user daemon";
    uid_t ownerUid = pw->pw_uid;
    gid_t ownerGid = pw->pw_gid;
    pw = getpwnam("nobody");
    if (!pw || access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs the user nobody and setpriv";
    uid_t userUid = pw->pw_uid;
    gid_t userGid = pw->pw_gid;
    chmod(dir.path().c_str(), 0755);
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    std::string copy = dir.file("optchild");
    ASSERT_EQ(system(("cp '" + std::string(exe) + "' '" + copy + "'").c_str()), 0);
    ASSERT_EQ(chown(copy.c_str(), ownerUid, ownerGid), 0);
    ASSERT_EQ(chmod(copy.c_str(), 04755), 0);
    std::string cmd = std::string(kSetUidChild) + "=1 /usr/bin/setpriv --reuid=" + std::to_string(userUid) +
                      " --regid=" + std::to_string(userGid) + " --clear-groups " + copy +
                      " --gtest_filter=OptFilesChild.SetUidInstallation 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    EXPECT_NE(out.find("ZQT start " + std::to_string(ownerUid) + "\n"), std::string::npos) << out;
    std::string ids = "ZQT ids " + std::to_string(userUid) + " " + std::to_string(userUid) + "\n";
    EXPECT_NE(out.find(ids), std::string::npos) << out;   // the effective id was dropped
    EXPECT_NE(out.find("ZQT dir /usr/oryx\n"), std::string::npos) << out;
}

// The command-line client's order: environment, pre-scan, user file,
// command line, system file. Each value with the source that set it.
TEST_F(OptFiles, CommandLineClientOrderWithSources)
{
    zqtWriteFile(dir.file("ie.list"),
                 "* include-exclude statements\n"
                 "EXCLUDE /home/.../*.o\n"
                 "INCLUDE /home/.../keep.o mgmt7\n");
    userFile("SERVERNAME   srv2\n"
             "COMPRESSALWAYS no\n"
             "TRACEMAX 30\n"
             "QUIET\n"
             "DOMAIN /home,/srv\n"
             "REPLACE yes\n"
             "MACHINENAME fromuser\n"
             "* a comment\n"
             "   \n");
    sysFile(std::string(threeStanzas) + "");
    // The INCLEXCL line goes into the chosen stanza.
    sysFile(std::string(threeStanzas).replace(std::string(threeStanzas).find("   NODENAME"), 0,
                                               "   INCLEXCL " + dir.file("ie.list") + "\n"));
    make();
    // Pre-scan: NODENAME and TRACEMAX with source 8, NODENAME marked preparsed.
    ASSERT_EQ(cmdline("NODENAME", "prenode"), 0);
    obj->optSetPreparsedNodename(obj);
    ASSERT_EQ(cmdline("TRACEMAX", "20"), 0);
    ASSERT_EQ(user(), 0) << err.keyword << " line " << err.lineNumber;
    EXPECT_EQ(std::string(err.file), dir.file("user.opt"));
    // Command line proper (valid mode is now that of the user file).
    ASSERT_EQ(cmdline("SUBDIR", "yes"), 0);
    ASSERT_EQ(cmdline("REPLACE", "all"), 0);
    EXPECT_EQ(cmdline("TCPPORT", "1700"), 400);   // a system-file option
    ASSERT_EQ(sys(), 0) << err.rc << " " << err.keyword << " line " << err.lineNumber;

    clientOptions* r = obj->options;
    struct { int id; std::string got; std::string want; uint8_t src; } rows[] = {
        {348, r->serverName, "SRV2", SRC_FILE},                 // user file beats DEFAULTSERVER
        {367, std::to_string(r->tcpPortNum), "1602", SRC_FILE},
        {368, r->tcpServerAddr, "two.example", SRC_FILE},
        {149, std::to_string(r->compression), "1", SRC_FILE},
        {148, std::to_string(r->compressal), "0", SRC_FILE},
        {376, std::to_string(r->maxTraceLength), "30720", SRC_FILE},
        {391, std::to_string(r->msgMode), "0", SRC_DEFAULT},     // QUIET's own id holds the source
        {322, std::to_string(r->msgMode), "0", SRC_FILE},
        {356, std::to_string(r->subdir), "1", SRC_APPL},
        {334, std::to_string(r->replace), "4", SRC_FILE | SRC_APPL},
        {276, r->machineName, "PRENODE", SRC_APPL},              // the pre-scan's node name stays
        {162, r->defaultServerName, "SRV1", SRC_FILE},
        {142, std::to_string(r->checkThresholds), "5", SRC_DEFAULT},   // space management only
        {252, r->mailprog, "/usr/bin/mail", SRC_FILE},
        {203, std::to_string(r->followsym), "2", SRC_DEFAULT},
        {261, r->migrateServerName, "SRV1", SRC_DEFAULT},        // from DEFAULTSERVER
    };
    for (auto& row : rows) {
        EXPECT_EQ(row.got, row.want) << optFirstKeyword(row.id);
        EXPECT_EQ(source(row.id), row.src) << optFirstKeyword(row.id);
    }
    // DOMAIN as named (no local file systems added), include-exclude list
    // from the file: the last statement read is matched first.
    ASSERT_NE(r->domainList, nullptr);
    EXPECT_STREQ(r->domainList->name, "/home");
    ASSERT_NE(r->domainList->next, nullptr);
    EXPECT_STREQ(r->domainList->next->name, "/srv");
    EXPECT_EQ(r->domainList->next->next, nullptr);
    ASSERT_NE(r->fileInExList, nullptr);
    EXPECT_EQ(r->fileInExList->mode, 1);
    EXPECT_STREQ(r->fileInExList->rawForm, "/home/.../keep.o");
    EXPECT_STREQ(r->fileInExList->mcName, "MGMT7");
    EXPECT_EQ(r->fileInExList->lineNumber, 3);
    EXPECT_EQ(r->fileInExList->source, SRC_FILE);
    ASSERT_NE(r->fileInExList->next, nullptr);
    EXPECT_EQ(r->fileInExList->next->mode, 2);
    uint32_t mode;
    obj->optGetValidMode(obj, &mode);
    EXPECT_EQ(mode, VALID_USER);   // after the system file
}

// TRACEFILE from the command-line pre-scan (which the program also copies
// to traceFileName) is kept: the user file's TRACEFILE opens no file.
TEST_F(OptFiles, TraceFileOfThePreScanStays)
{
    const std::string pre = dir.file("prescan.trc"), fromUser = dir.file("user.trc");
    userFile("TRACEFILE " + fromUser + "\nTAPEPROMPT yes\n");
    make();
    FILE* was = trGet();
    ASSERT_EQ(cmdline("TRACEFILE", pre.c_str()), 0);
    snprintf(obj->options->traceFileName, sizeof obj->options->traceFileName, "%s", pre.c_str());
    EXPECT_EQ(user(), 0);
    EXPECT_EQ(obj->options->tapePrompt, 1);
    EXPECT_EQ(std::string(obj->options->traceFileName), pre);
    EXPECT_EQ(std::string(trGetTraceFileName()), pre);
    EXPECT_NE(access(fromUser.c_str(), F_OK), 0);
    trClose();
    trSet(was);
    trStartTracing();
}

// The programming interface's order: user file, the application's file
// (update), its option string, the system file.
TEST_F(OptFiles, ProgrammingInterfaceOrder)
{
    unsetenv("ZQV_CONFIG");
    setenv("ZQVI_DIR", dir.file("inst").c_str(), 1);
    setenv("ZQVI_CONFIG", dir.file("user.opt").c_str(), 1);
    userFile("COMPRESSALWAYS no\nTAPEPROMPT yes\n");
    zqtWriteFile(dir.file("app.opt"), "TAPEPROMPT no\nDATEFORMAT 3\n");
    sysFile(threeStanzas);
    make(ctCLAPI);
    ASSERT_EQ(user(), 0);
    char app[OPT_LONGPATH_LEN];
    snprintf(app, sizeof app, "%s", dir.file("app.opt").c_str());
    ASSERT_EQ(obj->optProcessOptions(obj, OPT_FILE_UPDATE, app, SRC_FILE, &err), 0);
    ASSERT_EQ(obj->optValidateOptionStr(obj, "COMPRESSALWAYS yes", OPT_STORE, SRC_APPL), 0);
    ASSERT_EQ(sys(), 0);
    EXPECT_EQ(obj->options->tapePrompt, 0);
    EXPECT_EQ(obj->options->date_format, 3);
    EXPECT_EQ(obj->options->compressal, 1);
    EXPECT_EQ(source(148), SRC_FILE | SRC_APPL);
    EXPECT_STREQ(obj->options->serverName, "SRV1");
    // The update of a missing file is an error.
    snprintf(app, sizeof app, "%s", dir.file("nope.opt").c_str());
    EXPECT_EQ(obj->optProcessOptions(obj, OPT_FILE_UPDATE, app, SRC_FILE, &err), 406);
}

TEST_F(OptFiles, ServerChoice)
{
    const std::string stanzas = "SERVERNAME s1\n TCPSERVERADDRESS a1\nSERVERNAME s2\n TCPSERVERADDRESS a2\n"
                                "SERVERNAME s3\n TCPSERVERADDRESS a3\n";
    struct { const char* user; const char* global; const char* server; const char* migrate; } cases[] = {
        {"SERVERNAME s2\n", "DEFAULTSERVER s3\n", "S2", "S3"},
        {"", "BACKUPSERVER s3\nDEFAULTSERVER s1\n", "S3", "S1"},
        {"", "ARCHIVESERVER s2\nBACKUPSERVER s3\n", "S2", "S1"},    // the first one read sets it
        {"", "BACKUPSERVER s3\nARCHIVESERVER s2\n", "S3", "S1"},
        {"", "DEFAULTSERVER s3\n", "S3", "S3"},
        {"", "MIGRATESERVER s2\n", "S1", "S2"},
        {"", "", "S1", "S1"},                                        // the first stanza
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "|" + c.global);
        userFile(c.user);
        sysFile(std::string(c.global) + stanzas);
        make();
        ASSERT_EQ(user(), 0);
        ASSERT_EQ(sys(), 0) << err.rc;
        EXPECT_STREQ(obj->options->serverName, c.server);
        EXPECT_STREQ(obj->options->migrateServerName, c.migrate);
        EXPECT_EQ(obj->options->tcpServerAddr[1], c.server[1]);
        delete_optionObject(obj);
        obj = nullptr;
    }
}

// Option error codes with the file, line number and keyword in the record.
TEST_F(OptFiles, ErrorCodesWithFileLineAndKeyword)
{
    std::string ie = dir.file("ie.list");
    std::string missingIe = dir.file("missing.list");
    struct Case {
        const char* what;
        std::string user, sys, ieText;
        int rc;
        std::string file;      // "" for the system file, "user" for the user file
        unsigned line;
        const char* keyword;
    };
    const std::string ok = "SERVERNAME s1\n TCPSERVERADDRESS a\n";
    const Case cases[] = {
        {"bad value", "", "SERVERNAME s1\n TCPSERVERADDRESS a\n\n TCPPORT 5\n", "", 400, "", 4, "TCPPORT"},
        {"not a user-file option", "TRACEMAX 10\nCOMPRESSION yes\n", ok, "", 400, "user", 2, "COMPRESSION"},
        {"unknown keyword", "* c\nNOSUCHOPTION 1\n", ok, "", 109, "user", 2, "NOSUCHOPTION"},
        {"unclosed quote", "LANGUAGE \"german\n", ok, "", 402, "user", 1, "LANGUAGE"},
        {"global failure", "", "DEFAULTSERVER 12345678901234567890123456789012345678901234567890123456789012345\n" + ok, "", 400, "", 1, "DEFAULTSERVER"},
        {"not a global option", "", "DEFAULTSERVER s1\nCOMPRESSION yes\n" + ok, "", 410, "", 2, "COMPRESSION"},
        {"no stanza at all", "", "DEFAULTSERVER s1\n", "", 409, "", 0, ""},
        {"no such stanza", "SERVERNAME other\n", ok, "", 409, "", 0, "OTHER"},
        {"no server address", "", "SERVERNAME s1\n TCPPORT 1600\nSERVERNAME s2\n TCPSERVERADDRESS b\n", "", 405, "", 0, nullptr},
        {"stanza name too long", "SERVERNAME s2\n", ok + "SERVERNAME 12345678901234567890123456789012345678901234567890123456789012345\n", "", 400, "", 3, "12345678901234567890123456789012345678901234567890123456789012345"},
        {"bad node name", "", "SERVERNAME s1\n TCPSERVERADDRESS a\n NODENAME a*b\n", "", 407, "", 3, "NODENAME"},
        {"unclosed class", "", "SERVERNAME s1\n TCPSERVERADDRESS a\n INCLEXCL " + ie + "\n", "\n* x\nEXCLUDE /a/[bc\n", 412, "ie", 3, "EXCLUDE"},
        {"pattern too long", "", "SERVERNAME s1\n TCPSERVERADDRESS a\n INCLEXCL " + ie + "\n", "EXCLUDE /" + [] { std::string s; for (int i = 0; i < 100; i++) s += "[ab]"; return s; }() + "\n", 411, "ie", 1, "EXCLUDE"},
        {"dir wildcard not after separator", "", "SERVERNAME s1\n TCPSERVERADDRESS a\n INCLEXCL " + ie + "\n", "EXCLUDE /a.../b\n", 149, "ie", 1, "EXCLUDE"},
        {"dir wildcard not before separator", "", "SERVERNAME s1\n TCPSERVERADDRESS a\n INCLEXCL " + ie + "\n", "INCLUDE /a/...b\n", 148, "ie", 1, "INCLUDE"},
        {"system option in include-exclude file", "", "SERVERNAME s1\n TCPSERVERADDRESS a\n INCLEXCL " + ie + "\n", "EXCLUDE /x\nTCPPORT 1600\n", 400, "ie", 2, "TCPPORT"},
        {"include-exclude file missing", "", "SERVERNAME s1\n TCPSERVERADDRESS a\n INCLEXCL " + missingIe + "\n", "", 420, "missing", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        userFile(c.user);
        sysFile(c.sys);
        if (!c.ieText.empty()) zqtWriteFile(ie, c.ieText);
        make();
        int rc = user();
        if (rc == 0) rc = sys();
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(err.rc, c.rc);
        std::string file = c.file == "user" ? dir.file("user.opt") : c.file == "ie" ? ie
                         : c.file == "missing" ? missingIe : dir.file("inst/zqv.sys");
        EXPECT_EQ(std::string(err.file), file);
        if (c.keyword) {
            EXPECT_STREQ(err.keyword, c.keyword);
        }
        if (c.line) {
            EXPECT_EQ(err.lineNumber, c.line);
            EXPECT_FALSE(std::string(err.line).empty());
        }
        delete_optionObject(obj);
        obj = nullptr;
    }
}

TEST_F(OptFiles, MissingFiles)
{
    // ZQV_CONFIG names a missing file: 406. The default file missing: no error.
    make();
    EXPECT_EQ(user(), 406);
    EXPECT_EQ(std::string(err.file), dir.file("user.opt"));
    unsetenv("ZQV_CONFIG");
    if (access(OPT_DEFAULT_USERFILE, F_OK) != 0) {
        EXPECT_EQ(user(), 0);
        EXPECT_STREQ(err.file, OPT_DEFAULT_USERFILE);
    }
    // A file the caller names (OPTFILE) must open, so that it can report it.
    EXPECT_EQ(user(dir.file("named.opt").c_str()), 406);
    // No system options file.
    EXPECT_EQ(sys(), 406);
    EXPECT_EQ(std::string(err.file), dir.file("inst/zqv.sys"));
}

// A FIFO or a device as an options or include-exclude file is refused at
// once, as a file that cannot be opened (each case would block or read for
// ever otherwise; the test's time bound catches a hang).
TEST_F(OptFiles, FifoOrDeviceIsRefusedAtOnce)
{
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string ok = "SERVERNAME s1\n TCPSERVERADDRESS a\n";
    struct Case { const char* what; std::string userName, sysText; int rc; };
    const Case cases[] = {
        {"user file a FIFO", fifo, ok, 406},
        {"user file a device", "/dev/zero", ok, 406},
        {"include-exclude file a FIFO", "", ok + " INCLEXCL " + fifo + "\n", 420},
        {"include-exclude file a device", "", ok + " INCLEXCL /dev/zero\n", 420},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        userFile("");
        sysFile(c.sysText);
        make();
        int rc = user(c.userName.c_str());
        if (rc == 0) rc = sys();
        EXPECT_EQ(rc, c.rc);
        delete_optionObject(obj);
        obj = nullptr;
    }
    // The system options file a FIFO.
    unlink(dir.file("inst/zqv.sys").c_str());
    ASSERT_EQ(mkfifo(dir.file("inst/zqv.sys").c_str(), 0600), 0);
    userFile("");
    make();
    EXPECT_EQ(user(), 0);
    EXPECT_EQ(sys(), 406);
}

TEST_F(OptFiles, VirtualNodeAndPasswordAccess)
{
    char host[OPT_NAME_LEN];
    ASSERT_EQ(psGetHostName(host, sizeof host), 0);
    for (char* p = host; *p; p++) *p = (char)toupper((unsigned char)*p);
    userFile(std::string("VIRTUALNODENAME ") + host + "\n");
    sysFile(threeStanzas);
    make();
    EXPECT_EQ(user(), 408);
    EXPECT_EQ(err.lineNumber, 1u);
    delete_optionObject(obj);

    userFile("VIRTUALNODENAME virt9\nPASSWORDACCESS generate\n");
    make();
    ASSERT_EQ(user(), 0);
    ASSERT_EQ(sys(), 0);
    EXPECT_STREQ(obj->options->machineName, "VIRT9");   // the stanza's NODENAME is not stored
    EXPECT_EQ(obj->options->passwordAccess, 0);
}

TEST_F(OptFiles, ClusterNodeWithoutClusterService)
{
    userFile("");
    sysFile(threeStanzas);
    make();
    obj->options->bClusterNode = 1;   // only the pre-scan can set it
    obj->optSetPreparsedClusterNode(obj);
    EXPECT_EQ(user(), 422);
    EXPECT_EQ(err.rc, 422);
}

// A line longer than the reader's buffer is one line, refused with its
// number; its tail is not read as a line of its own.
TEST_F(OptFiles, OverLongLineIsReportedNotSplit)
{
    std::string longLine = "DOMAIN /a" + std::string(1100, ' ') + "SERVERNAME EVIL";
    std::string exact = "DOMAIN /b" + std::string(1023 - 9, ' ');   // 1023 characters fit
    ASSERT_EQ(exact.size(), 1023u);
    userFile("REPLACE no\n" + exact + "\n" + longLine + "\nSERVERNAME good\n");
    sysFile(threeStanzas);
    make();
    EXPECT_EQ(user(), 400);
    EXPECT_EQ(err.lineNumber, 3u);
    EXPECT_STREQ(err.keyword, "DOMAIN");
    EXPECT_STRNE(obj->options->serverName, "EVIL");
    ASSERT_NE(obj->options->domainList, nullptr);
    EXPECT_STREQ(obj->options->domainList->name, "/b");
    EXPECT_EQ(obj->options->domainList->next, nullptr);

    // The same in the system file and in an include-exclude file.
    delete_optionObject(obj);
    userFile("");
    sysFile("SERVERNAME s1\n TCPSERVERADDRESS a\n EXCLUDE /x" + std::string(1200, 'y') + "\n");
    make();
    ASSERT_EQ(user(), 0);
    EXPECT_EQ(sys(), 400);
    EXPECT_EQ(err.lineNumber, 3u);

    // An over-long comment sets nothing and is no error; the lines after it count on.
    delete_optionObject(obj);
    userFile("* " + std::string(3000, 'c') + " SERVERNAME EVIL\nTCPPORT 1\n");
    make();
    EXPECT_EQ(user(), 400);
    EXPECT_EQ(err.lineNumber, 2u);
    EXPECT_STREQ(err.keyword, "TCPPORT");
}

// A NUL byte inside a line does not end it: the rest up to the newline is
// still that line, so a comment with one cannot swallow the next line, and
// an option line with one is refused with its own number.
TEST_F(OptFiles, LineWithANulByteStaysOneLine)
{
    std::string text = "* note";
    text += '\0';
    text += "x\nCOMPRESSALWAYS no\nREPLACE no";
    text += '\0';
    text += "yes\nTAPEPROMPT yes\n";
    userFile(text);
    make();
    EXPECT_EQ(user(), 400);
    EXPECT_EQ(err.lineNumber, 3u);
    EXPECT_STREQ(err.keyword, "REPLACE");
    EXPECT_EQ(obj->options->compressal, 0);
    EXPECT_EQ(obj->options->tapePrompt, 0);
}

// The PASSWORD value does not reach the error record.
TEST_F(OptFiles, PasswordLineKeepsItsValueOutOfTheErrorRecord)
{
    userFile("PASSWORD " + std::string(70, 's') + "\n");
    sysFile(threeStanzas);
    make();
    EXPECT_EQ(user(), 400);
    EXPECT_STREQ(err.keyword, "PASSWORD");
    EXPECT_EQ(std::string(err.line).find("sss"), std::string::npos);
    EXPECT_EQ(err.lineNumber, 1u);
}

// A mistyped secret line is refused like any other bad line, and its value
// stays out of the error record all the same.
TEST_F(OptFiles, MistypedSecretLinesKeepTheirValueOutOfTheErrorRecord)
{
    const std::string value = "Zq7-Secret-Value";
    const std::string lines[] = {
        "PA " + value,                          // shorter than the abbreviation
        "PASSWORD=" + value,                    // glued to the value
        "password=" + value,
        "CRYPT " + value,                       // a piece of CRYPTKEY and CRYPTVECTOR
        "KEYRINGPASS=" + value,
        "COMPRESSALWAYS maybe\rPASSWORD " + value,   // joined by a bare carriage return
        "NOSUCHOPTION x\rPA=" + value,
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        userFile(line + "\n");
        sysFile(threeStanzas);
        make();
        EXPECT_NE(user(), 0);
        EXPECT_EQ(std::string(err.line).find("Secret"), std::string::npos) << err.line;
        delete_optionObject(obj);
        obj = nullptr;
    }
    // A keyword that only begins like a secret keeps its line in the record.
    userFile("PASSWORDACCESS sometimes\n");
    sysFile(threeStanzas);
    make();
    EXPECT_EQ(user(), 400);
    EXPECT_STREQ(err.line, "PASSWORDACCESS sometimes");
}

// CRYPTKEY, CRYPTVECTOR and KEYRINGPASSWORD: secrets that only the system
// options file may hold.
const char* kSecretLines = " CRYPTKEY 9f3E71c2a05Bd846\n CRYPTVECTOR Vx4q-Zk9\n KEYRINGPASSWORD Ring.Secret-77\n";
const char* kSecretValues[] = {"9f3E71c2a05Bd846", "9F3E71C2A05BD846", "9f3e71c2a05bd846", "Vx4q-Zk9",
                               "Ring.Secret-77"};

TEST_F(OptFiles, SecretsOfTheSystemFileAreStoredAndNeverShown)
{
    userFile("");
    sysFile(std::string("SERVERNAME s1\n TCPSERVERADDRESS a\n") + kSecretLines);
    make();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Trace[TR_CONFIG] = 1;   // the readers show the options before and after
    int u = user(), s = sys();
    TempDir d;
    FILE* f = fopen(d.file("dump").c_str(), "w");
    if (f) {
        obj->optPrintOptions(obj, f);
        fclose(f);
    }
    Trace[TR_CONFIG] = 0;
    std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    ASSERT_EQ(u, 0);
    ASSERT_EQ(s, 0) << err.keyword << " line " << err.lineNumber;
    clientOptions* r = obj->options;
    EXPECT_STREQ(r->cryptKey, "9f3E71c2a05Bd846");
    EXPECT_STREQ(r->cryptVector, "Vx4q-Zk9");
    EXPECT_STREQ(r->keyRingPassword, "Ring.Secret-77");
    for (int id : {OPT_ID_CRYPTKEY, OPT_ID_CRYPTVECTOR, OPT_ID_KEYRINGPASSWORD}) EXPECT_EQ(source(id), SRC_FILE);

    std::string dump = zqtReadFile(d.file("dump"));
    for (const char* kw : {"CRYPTKEY", "CRYPTVECTOR", "KEYRINGPASSWORD"}) {
        EXPECT_NE(out.find(std::string(kw) + " not set"), std::string::npos) << kw;   // before the file
        EXPECT_NE(out.find(std::string(kw) + " set"), std::string::npos) << kw;       // after it
        EXPECT_NE(dump.find(std::string(kw) + " "), std::string::npos) << kw;
    }
    for (const char* v : kSecretValues) {
        EXPECT_EQ(out.find(v), std::string::npos) << v;
        EXPECT_EQ(dump.find(v), std::string::npos) << v;
    }

    // A defaults step forgets them.
    obj->optSetOptionDefaults(obj, 0);
    EXPECT_STREQ(r->cryptKey, "");
    EXPECT_STREQ(r->cryptVector, "");
    EXPECT_STREQ(r->keyRingPassword, "");
}

// The user file, the combined file, a command line (before or after the
// user file) and the server cannot set them.
TEST_F(OptFiles, SecretsAreRefusedEverywhereButTheSystemFile)
{
    sysFile(threeStanzas);
    struct { const char* keyword; const char* value; int id; } secrets[] = {
        {"CRYPTKEY", "9f3E71c2a05Bd846", OPT_ID_CRYPTKEY},
        {"CRYPTVECTOR", "Vx4q-Zk9", OPT_ID_CRYPTVECTOR},
        {"KEYRINGPASSWORD", "Ring.Secret-77", OPT_ID_KEYRINGPASSWORD},
    };
    for (auto& c : secrets) {
        SCOPED_TRACE(c.keyword);
        std::string line = std::string(c.keyword) + " " + c.value + "\n";
        userFile("TAPEPROMPT yes\n" + line);
        make();
        EXPECT_EQ(cmdline(c.keyword, c.value), 400);   // before any file: combined mode
        EXPECT_EQ(user(), 400);
        EXPECT_EQ(err.lineNumber, 2u);
        EXPECT_STREQ(err.keyword, c.keyword);
        EXPECT_STREQ(err.line, c.keyword);
        char name[OPT_LONGPATH_LEN] = "";
        EXPECT_EQ(obj->optProcessOptions(obj, OPT_FILE_COMBINED, name, SRC_FILE, &err), 400);
        userFile("");
        ASSERT_EQ(user(), 0);
        EXPECT_EQ(cmdline(c.keyword, c.value), 400);
        ASSERT_EQ(sys(), 0);
        EXPECT_EQ(cmdline(c.keyword, c.value), 400);   // after the system file: user mode
        EXPECT_EQ(obj->optApplyServerOption(obj, c.id, c.value, 1), RC_OPT_NOT_ADMINISTERED);
        EXPECT_EQ(obj->optApplyServerOption(obj, c.id, c.value, 0), RC_OPT_NOT_ADMINISTERED);
        EXPECT_EQ(source(c.id), SRC_DEFAULT);
        EXPECT_STREQ(obj->options->cryptKey, "");
        EXPECT_STREQ(obj->options->cryptVector, "");
        EXPECT_STREQ(obj->options->keyRingPassword, "");
        delete_optionObject(obj);
        obj = nullptr;
    }
}

// A bad value gives 400 with the file, line and keyword in the error record,
// and its text nowhere in the record or the trace.
TEST_F(OptFiles, BadSecretValuesGive400WithoutTheirText)
{
    struct { const char* keyword; std::string value; } cases[] = {
        {"CRYPTKEY", "9f3e71c2a05bd84"},      // 15 digits
        {"CRYPTKEY", "9f3e71c2a05bd8467"},    // 17
        {"CRYPTKEY", "9f3e71c2a05bd84g"},     // not hexadecimal
        {"CRYPTKEY", "0x3e71c2a05bd846"},
        {"CRYPTKEY", ""},
        {"CRYPTK", "9f3e71c2a05bd84"},        // the shortest abbreviation
        {"CRYPTVECTOR", "Vx4q-Zk"},           // 7 characters
        {"CRYPTVECTOR", "Vx4q-Zk9Q"},         // 9
        {"cryptv", "Vx4q-Zk9Q"},
        {"KEYRINGPASSWORD", std::string(65, 'R')},
        {"KEYRINGPASSWORD", ""},
        {"KEYRING", std::string(65, 'R')},
    };
    for (auto& c : cases) {
        std::string kw = c.keyword;
        for (char& ch : kw) ch = (char)toupper((unsigned char)ch);
        SCOPED_TRACE(kw + " " + c.value);
        userFile("");
        sysFile("SERVERNAME s1\n TCPSERVERADDRESS a\n  " + std::string(c.keyword) + "   " + c.value + "\n");
        make();
        ASSERT_EQ(user(), 0);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Trace[TR_CONFIG] = 1;
        int rc = sys();
        Trace[TR_CONFIG] = 0;
        std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, 400);
        EXPECT_EQ(err.rc, 400);
        EXPECT_EQ(std::string(err.file), dir.file("inst/zqv.sys"));
        EXPECT_EQ(err.lineNumber, 3u);
        EXPECT_EQ(std::string(err.keyword), kw);
        EXPECT_EQ(std::string(err.line), kw);
        if (!c.value.empty()) {
            std::string head = c.value.substr(0, 6);
            for (const std::string& t : {std::string(err.keyword), std::string(err.line), std::string(err.file), out})
                EXPECT_EQ(t.find(head), std::string::npos) << t;
        }
        EXPECT_STREQ(obj->options->cryptKey, "");
        EXPECT_STREQ(obj->options->cryptVector, "");
        EXPECT_STREQ(obj->options->keyRingPassword, "");
        delete_optionObject(obj);
        obj = nullptr;
    }
}

TEST_F(OptFiles, LanguageOfTheUserFile)
{
    char out[OPT_LANG_OUTLEN];
    userFile("LANGUAGE french\nLANG German\n");
    EXPECT_EQ(optGetLanguage(out), 1);
    EXPECT_STREQ(out, "deu");
    userFile("LANGUAGE klingon\n");
    EXPECT_EQ(optGetLanguage(out), 0);
    EXPECT_STREQ(out, "");
    userFile("TAPEPROMPT yes\n");
    EXPECT_EQ(optGetLanguage(out), 1);
    EXPECT_STREQ(out, "ameng");
}

}  // namespace
