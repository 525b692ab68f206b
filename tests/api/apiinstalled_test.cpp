// The library as its users get it: `cmake --install` of the component into
// a temporary prefix, an outside C program built from the installed headers
// and pkg-config alone, run against the loopback server; what the shared
// object exports and needs; the sample program.
#include "api/include/zqvapitypes.h"
#include "tests/api/apitest.h"
#include "tests/support/installedlib.h"
#include "tests/support/loopserver.h"

#include <gtest/gtest.h>

#include <map>
#include <sqlite3.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

// The complete export list, handed to expectExportsExactly as what the shared object may show. A
// public call that is added, renamed or dropped has to be changed here as well. The order is free,
// since a set sorts its entries and folds duplicates.
const std::set<std::string> kPublicCalls = {
    "zqvInit", "zqvTerminate", "zqvSetUp", "zqvCleanUp", "zqvQuerySessInfo", "zqvQueryApiVersion",
    "zqvQueryCliOptions", "zqvQuerySessOptions", "zqvRCMsg", "zqvLogEvent", "zqvTrace", "zqvChangePW",
    "zqvCreateDesKeyEx", "zqvEncryptEx", "zqvDecryptEx", "zqvRegisterFS", "zqvUpdateFS", "zqvDeleteFS",
    "zqvBeginQuery", "zqvGetNextQObj", "zqvEndQuery", "zqvBindMC", "zqvBeginTxn", "zqvSendObj", "zqvSendData",
    "zqvEndSendObj", "zqvEndTxn", "zqvSetAccess", "zqvQueryAccess", "zqvDeleteAccess",
    "zqvBeginGetData", "zqvGetObj", "zqvGetData", "zqvEndGetObj", "zqvEndGetData",
    "zqvDeleteObj", "zqvUpdateObj"};

// Several tests compare against these values literally: maxtxnobjects = 77 comes back as "maxtxn"
// from the probe and as "77 objects" from the sample, and LOOPBACK, APIDOMAIN, APISET and APICLASS
// are expected in the session data. EXPNODE differs from APINODE by its password and its expired
// flag, which makes its first sign-on end with 52. Changing a value here means changing the
// expectations too.
const char* const kServerConfig = R"([server]
name = LOOPBACK
eventvector = all
maxtxnobjects = 77

[node APINODE]
password = apisecret
policy = APIPOL

[node EXPNODE]
password = oldpass
expired = yes
policy = APIPOL

[policy APIPOL]
domain = APIDOMAIN
set = APISET
default = APICLASS
defaultnumber = 1

[class APIPOL APICLASS]
number = 1

[backup APIPOL APICLASS]
name = STANDARD
number = 11
destination = BACKUPPOOL

[archive APIPOL APICLASS]
name = ARCHIVES
number = 12
destination = ARCHPOOL
)";

// Fixture for tests that look at the library from outside. A typical test builds a program, starts
// the loopback server with kServerConfig, runs the program as a child process and compares its
// "name value" output lines with a table. The library thus runs in the child, and this process
// sees only the output, the exit status, the server's journal and dump, and the files left on
// disk.
class Installed : public ZqtInstalledLibs {
protected:
    // Runs before each test, and installs the component "api" alone. A header or file that the
    // component forgets therefore shows up as a failed check or build instead of being picked up
    // from elsewhere in the project.
    void SetUp() override { installComponents({"api"}); }

    // Compiles the probe and returns the path of the executable, which the tests put first in the
    // argument list for run. Just the C source comes from the source tree; the package name
    // "zqvapi" tells build what to compile and link against. The first argument of the probe
    // chooses the scenario, such as "session" or "badinput".
    std::string probe()
    {
        return build(std::string(ZQ_SOURCE_DIR) + "/tests/api/outside/zqvprobe.c", "zqvprobe", "zqvapi");
    }
};

TEST_F(Installed, TheComponentHoldsLibraryHeadersPkgConfigAndMessages)
{
    for (const char* f : {"/lib/libApiZQ.so", "/lib/libApiZQ.so.3", "/include/zqvapi.h", "/include/zqvapirc.h",
                          "/include/zqvapitypes.h", "/lib/pkgconfig/zqvapi.pc", "/oryx/zqcameng.txt",
                          "/share/zqvapi/examples/zqvsample.c"}) {
        // stat follows symbolic links, so a libApiZQ.so that points to a library that was not
        // installed fails here as well.
        struct stat st;
        EXPECT_EQ(stat((prefix + f).c_str(), &st), 0) << f;
    }
    ZqtChildResult soname = sh("readelf -d " + prefix + "/lib/libApiZQ.so");
    ASSERT_EQ(soname.status, 0) << soname.output;
    // The soname is what a linked program records and what the loader looks for at run time, so it
    // must be the name of a file that is installed. The same readelf output then serves for the
    // list of needed libraries.
    EXPECT_NE(soname.output.find("Library soname: [libApiZQ.so.3]"), std::string::npos) << soname.output;
    // Besides the system's libraries the shared object needs nothing.
    for (const std::string& lib : zqtNeededLibraries(soname.output)) EXPECT_TRUE(zqtSystemLibrary(lib)) << lib;
    ZqtChildResult pc = sh("pkg-config --cflags --libs zqvapi");
    EXPECT_EQ(pc.status, 0) << pc.output;
    // The linker turns -lApiZQ into the unversioned libApiZQ.so, which is why that name is among
    // the installed files above.
    EXPECT_NE(pc.output.find("-lApiZQ"), std::string::npos) << pc.output;
}

TEST_F(Installed, OnlyThePublicCallsAreExported)
{
    // Checks the versioned file, the one the soname makes a program load.
    expectExportsExactly(prefix + "/lib/libApiZQ.so.3", kPublicCalls);
}

TEST_F(Installed, AnOutsideProgramRunsASessionAgainstTheServer)
{
    std::string exe = probe();
    ASSERT_TRUE(startServer(kServerConfig)) << server.error();
    ZqtChildResult r = run({exe, "session", "APINODE", "apisecret"});
    ASSERT_EQ(r.status, 0) << r.output;
    auto got = zqtNameValues(r.output);
    // The pairs hold std::string because the port is known only once the server runs. A name the
    // probe did not print reads as an empty string from the map, so a missing line fails the
    // comparison like a wrong value.
    const std::pair<std::string, std::string> expected[] = {
        {"init", "0"}, {"handle", "1"}, {"sessinfo", "0"}, {"host", "127.0.0.1"},
        {"port", std::to_string(server.port())}, {"node", "APINODE"}, {"nodetype", "PROBE"},
        {"domain", "APIDOMAIN"}, {"policyset", "APISET"}, {"class", "APICLASS"}, {"maxtxn", "77"},
        {"servertype", "ZQTEST"}, {"servername", "LOOPBACK"},
        {"reserved", "5a5a5a5a"},   // the field the library does not fill stays as the caller set it
        {"delims", "//"}, {"log1024", "0"}, {"log1025", "2120"}, {"loglocal", "0"}, {"sessoptions", "0"},
        {"optnode", "APINODE"}, {"optaddress", "127.0.0.1"},
        {"clioptions", "2041"},     // the client options are asked for before a session only
        {"trace", "0"}, {"terminate", "0"}, {"afterterminate", "2014"}, {"traceafter", "2014"},
        {"terminateagain", "0"},    // no session at all: nothing to end
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(got[name], value) << name << "\n" << r.output;

    // The server writes its journal independently of the child's exit. Waiting for the sign-off
    // first makes sure the events of the session are in it before the text is copied and counted.
    ASSERT_TRUE(server.waitJournal("SignOff")) << server.journal();
    std::string journal = server.journal();
    EXPECT_EQ(zqtCount(journal, "EVENT msg=14990"), 1u) << "1024 characters reach the server, 1025 and the local one do not";
    // The two searches together fix the length: a run of 1024 is there and one of 1025 is not, so
    // the accepted text arrived neither cut nor extended.
    EXPECT_NE(journal.find(std::string(1024, 'e')), std::string::npos);
    EXPECT_EQ(journal.find(std::string(1025, 'e')), std::string::npos);
    // No shared memory segment the program made is left (other tests may
    // hold theirs meanwhile).
    ASSERT_FALSE(got["pid"].empty()) << r.output;
    // The kernel lists the System V segments here, one per row below a heading line, which the
    // first getline drops. The process id must be known before this point: an empty one would
    // match no row and the check would pass without testing anything.
    std::istringstream shm(zqtReadFile("/proc/sysvipc/shm"));
    std::string row;
    std::getline(shm, row);
    while (std::getline(shm, row)) {
        std::istringstream f(row);
        std::string key, id, perms, size, cpid;
        // The fifth column is the process id of the segment's creator. It is compared as text with
        // the id the probe printed about itself.
        f >> key >> id >> perms >> size >> cpid;
        EXPECT_NE(cpid, got["pid"]) << "segment " << id << " left behind";
    }
    // The local event went to the library's error log, nothing to the terminal.
    EXPECT_NE(zqtReadFile(logDir + "/zqierror.log").find("eeeeeeeeee"), std::string::npos);
    // The library's own messages start with QEL, as the return code text in
    // ReturnCodeTextsNeedNoSetUp shows, so this prefix in the child's output would mean it printed
    // one.
    EXPECT_EQ(r.output.find("QEL"), std::string::npos) << "the library prints nothing: " << r.output;
}

TEST_F(Installed, BadInputGetsItsCodeAndNeverACrash)
{
    std::string exe = probe();
    ASSERT_TRUE(startServer(kServerConfig)) << server.error();
    ZqtChildResult r = run({exe, "badinput", "APINODE", "apisecret"});
    // This is the check for a crash: a child that dies on a bad argument does not end with status
    // 0.
    ASSERT_EQ(r.status, 0) << r.output;
    auto got = zqtNameValues(r.output);
    // All cases run in one child, so the later entries also tell whether the refused calls before
    // them did harm. After the second init is refused with 2041, "handle.kept" and "stillworks"
    // show the first session still in use, and "terminate" ends it normally.
    const std::pair<const char*, const char*> expected[] = {
        {"init.nullhandle", "2002"}, {"init.nullversion", "2002"}, {"init.longpassword", "2103"},
        {"init.longnode", "400"}, {"init.longowner", "400"}, {"init.badoption", "400"},
        {"init.failedhandle", "0"}, {"unknown.sessinfo", "2014"}, {"unknown.logevent", "2014"},
        {"unknown.changepw", "2014"}, {"unknown.terminate", "0"}, {"unknown.trace", "2014"},
        {"rcmsg.null", "2002"}, {"setup.badversion", "2065"}, {"init", "0"}, {"input.unchanged", "1"},
        {"init.second", "2041"}, {"handle.kept", "1"}, {"sessinfo.null", "2002"},
        {"sessinfo.badversion", "2065"}, {"logevent.null", "2002"}, {"logevent.nulltext", "2002"},
        {"changepw.nullold", "2031"}, {"changepw.emptynew", "2030"}, {"changepw.long", "2103"},
        {"sessoptions.null", "2002"}, {"clioptions.insession", "2041"}, {"setup.insession", "2041"},
        {"cleanup.insession", "2041"}, {"stillworks", "0"}, {"terminate", "0"},
    };
    // One side is a std::string, so the comparison is by content although the table holds plain C
    // strings.
    for (const auto& [name, rc] : expected) EXPECT_EQ(got[name], rc) << name << "\n" << r.output;
    ASSERT_TRUE(server.waitJournal("SignOff")) << server.journal();
}

TEST_F(Installed, AnExpiredPasswordIsChangedOnTheServer)
{
    std::string exe = probe();
    ASSERT_TRUE(startServer(kServerConfig)) << server.error();
    // "oldpass" has to match the entry of EXPNODE in kServerConfig; "newpass" is the replacement
    // the probe sets during the run.
    ZqtChildResult r = run({exe, "expired", "EXPNODE", "oldpass", "newpass"});
    ASSERT_EQ(r.status, 0) << r.output;
    auto got = zqtNameValues(r.output);
    // 52 is not a plain refusal: the sign-on reports the expired password and still gives out
    // handle 1, which the password change and the session query below then use.
    EXPECT_EQ(got["init"], "52") << r.output;
    EXPECT_EQ(got["handle"], "1") << "the handle stays usable after an expired password";
    EXPECT_EQ(got["changepw"], "0");
    EXPECT_EQ(got["sessinfo"], "0");
    EXPECT_EQ(got["terminate"], "0");
    EXPECT_EQ(got["init.new"], "0") << "a second run signs on with the new password";
    EXPECT_EQ(got["terminate.new"], "0");
    // The counterpart of "init.new": once the change is made, the old password is refused with
    // 137, so the server really replaced it and does not accept both.
    EXPECT_EQ(got["init.old"], "137");
}

TEST_F(Installed, FileSpacesAreRegisteredUpdatedAndDeleted)
{
    std::string exe = probe();
    ASSERT_TRUE(startServer(kServerConfig)) << server.error();
    ZqtChildResult r = run({exe, "filespaces", "APINODE", "apisecret"});
    ASSERT_EQ(r.status, 0) << r.output;
    auto got = zqtNameValues(r.output);
    // The steps build on each other, since one file space goes through the whole run. It is
    // registered with 480 bytes of information, listed in both record versions, updated to 500
    // bytes and listed again. The limits are tried from the far side: 481 bytes on registering and
    // 501 on updating both give 2106.
    const std::pair<const char*, const char*> expected[] = {
        {"init", "0"}, {"register", "0"}, {"register.again", "2062"},
        {"after.again", "0"},   // 2062 still leaves the session ready for the next call
        {"register.481", "2106"}, {"register.noslash", "2016"}, {"register.empty", "2027"},
        {"register.nullname", "2027"}, {"register.badversion", "2065"}, {"register.null", "2002"},
        {"v1.begin", "0"}, {"v1.next", "2200"}, {"v1.name", "/app"}, {"v1.type", "T"}, {"v1.infolen", "480"},
        {"v1.info", "1"}, {"v1.end", "121"}, {"v1.endquery", "0"},
        {"v2.next", "2200"}, {"v2.type", "API:T"}, {"v2.info", "1"}, {"v2.end", "121"},
        {"v2.occupancy", "0-1000"}, {"v2.capacity", "1-0"},
        {"short.begin", "0"}, {"short.next", "2210"}, {"short.endquery", "0"},   // the reply is read away
        {"v1exact.next", "2200"}, {"v1exact.info", "1"}, {"v1exact.end", "121"},
        {"update", "0"}, {"updated.next", "2200"}, {"updated.infolen", "500"}, {"updated.info", "1"},
        {"update.501", "2106"}, {"update.noaction", "2012"}, {"update.unknown", "2061"},
        {"delete.unknown", "2060"}, {"delete.badrepository", "2015"}, {"terminate", "0"},
    };
    for (const auto& [name, rc] : expected) EXPECT_EQ(got[name], rc) << name << "\n" << r.output;
    // The expected sizes come from the header this test is compiled with, so they follow the
    // record layout instead of repeating a number. A version 1 reply reports the shorter size even
    // where the caller's buffer was larger.
    EXPECT_EQ(got["v1.bytes"], std::to_string(ZQV_FSREPLY_V1_SIZE));
    EXPECT_EQ(got["v1exact.bytes"], std::to_string(ZQV_FSREPLY_V1_SIZE));
    EXPECT_EQ(got["v2.bytes"], std::to_string(sizeof(ApiFSReply)));
    ASSERT_TRUE(server.waitJournal("SignOff")) << server.journal();

    std::string dump;
    ASSERT_TRUE(server.dump(&dump)) << dump;
    // The adjacent literals join into 24 hexadecimal digits, which are 12 bytes in front of the
    // caller's information.
    const std::string header = "33333333333333" "00" "030cff02";
    // One entry after several registration attempts: the refused ones left nothing behind on the
    // server.
    EXPECT_EQ(zqtCount(dump, "FILESPACE "), 1u) << dump;
    EXPECT_NE(dump.find("name \"/app\" type \"API:T\""), std::string::npos) << dump;
    // The word in front and the blank behind pin both ends of the field. Information longer than
    // 500 bytes would put more digits where the blank is expected, and bytes left from the 480
    // registered before would break the run of the same letter.
    EXPECT_NE(dump.find("info " + header + zqtHexOf(std::string(500, 'u')) + " "), std::string::npos)
        << "the update replaced the information behind the library's header\n" << dump;

    // A new process against the same running server. It finds /app because the registration is
    // kept by the server and not by the session that made it.
    r = run({exe, "deletefs", "APINODE", "apisecret", "/app"});
    ASSERT_EQ(r.status, 0) << r.output;
    got = zqtNameValues(r.output);
    EXPECT_EQ(got["delete"], "0") << r.output;
    EXPECT_EQ(got["delete.again"], "2060") << "the table was fetched again after the delete";
    ASSERT_TRUE(server.dump(&dump)) << dump;
    // The count went from 1 to 0, so the delete reached the server's table and not merely the
    // library's copy.
    EXPECT_EQ(zqtCount(dump, "FILESPACE "), 0u) << dump;
}

// The rules of the server's catalogue: node, owner, file space id, path and
// file name per rule, in id order.
std::vector<std::string> catalogRules(const std::string& dataDir)
{
    // Stays empty if the database cannot be opened or the statement cannot be prepared. The
    // caller's check of the size turns that into a test failure before it indexes a rule.
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((dataDir + "/catalog.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        // Each row starts with the rule's type, ahead of the columns named above. Path and name go
        // through hex() because they can hold control bytes, as in "182F"; in this form they can
        // be compared as text and never contain the separator.
        if (sqlite3_prepare_v2(db, "SELECT type, tonode, owner, fsid, hex(path), hex(name) FROM authrules ORDER BY id",
                               -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                std::string row;
                for (int i = 0; i < 6; ++i) {
                    const unsigned char* t = sqlite3_column_text(st, i);
                    // SQLite returns a null pointer for an SQL NULL, which becomes an empty field
                    // here. The text must be copied at once, because the next step may invalidate
                    // the pointer.
                    row += (i ? "|" : "") + std::string(t ? reinterpret_cast<const char*>(t) : "");
                }
                out.push_back(row);
            }
        }
        // Must come before the close, which refuses to close a connection with an open statement.
        // A null statement after a failed prepare is harmless here.
        sqlite3_finalize(st);
    }
    // Also needed when the open failed, as SQLite normally hands out a connection object even
    // then. A null one is ignored.
    sqlite3_close(db);
    return out;
}

TEST_F(Installed, AccessRulesAreCheckedDefinedListedAndDeleted)
{
    std::string exe = probe();
    ASSERT_TRUE(startServer(kServerConfig)) << server.error();
    ZqtChildResult r = run({exe, "access", "APINODE", "apisecret"});
    ASSERT_EQ(r.status, 0) << r.output;
    auto got = zqtNameValues(r.output);
    // The counts follow from the accepted calls: ten rules, one for root and one for everything
    // make 12, and one delete leaves 11. The refused set calls add none. "set.nobackup" and
    // "set.noarchive" expect different codes for a missing backup and a missing archive object.
    const std::pair<const char*, const char*> expected[] = {
        {"init", "0"}, {"register", "0"}, {"store.backup", "0"}, {"store.archive", "0"},
        {"set.nobackup", "2112"}, {"set.noarchive", "2113"}, {"set.unknownfs", "124"},
        {"set.emptynode", "2114"}, {"set.badtype", "2114"}, {"set.nullname", "2000"}, {"set.badhl", "2028"},
        {"set.ten", "0"}, {"set.root", "0"}, {"set.everything", "0"},
        {"query", "0"}, {"count", "12"}, {"delete", "0"}, {"delete.again", "2"},
        {"query.again", "0"}, {"count.again", "11"}, {"query.null", "2002"}, {"terminate", "0"},
    };
    for (const auto& [name, rc] : expected) EXPECT_EQ(got[name], rc) << name << "\n" << r.output;
    // As listed: the fourth rule (N3) is gone; names, owners and types as defined.
    EXPECT_EQ(got["rule0"].substr(0, got["rule0"].rfind('|')), "N0|app|/acc|/docs|/*|0") << r.output;
    // With N3 deleted the rest move up by one: N0 to N9 without N3 fill places 0 to 8, the root
    // rule is at 9 and the rule for everything at 10. The part behind the last bar is cut off
    // before comparing, so its value is left open.
    EXPECT_EQ(got["rule3"].substr(0, got["rule3"].rfind('|')), "N4|app|/acc|/docs|/*|0") << r.output;
    EXPECT_EQ(got["rule9"].substr(0, got["rule9"].rfind('|')), "ROOTNODE|root|/acc|/arch|/b.txt|1") << r.output;
    EXPECT_EQ(got["rule10"].substr(0, got["rule10"].rfind('|')), "ALLNODE|root||*||0") << r.output;
    // The catalogue file is opened directly below, so the session has to be over on the server
    // first.
    ASSERT_TRUE(server.waitJournal("SignOff")) << server.journal();

    // The server's table holds what the library defined, in its own encoding.
    std::vector<std::string> rules = catalogRules(server.dataDir());
    // Stops the test here if the count is off, since the lines below index up to 10.
    ASSERT_EQ(rules.size(), 11u);
    // Ten characters cover type, node and owner; the file space id behind them is left open. The
    // numbers differ from the listing: a rule listed with 0 at the end is stored as type 11, one
    // listed with 1 as type 10.
    EXPECT_EQ(rules[0].substr(0, 10), "11|N0|app|") << rules[0];
    // "/arch/" and "b.txt"; root is kept as the empty owner.
    EXPECT_EQ(rules[9], "10|ROOTNODE||1|2F617263682F|622E747874");
    EXPECT_EQ(rules[10], "11|ALLNODE||0|182F|18") << "the rule for everything has no file space";
}

TEST_F(Installed, ObjectsComeBackWholeAndInPartAndAreUpdatedAndDeleted)
{
    std::string exe = probe();
    ASSERT_TRUE(startServer(kServerConfig)) << server.error();
    ZqtChildResult r = run({exe, "objects", "APINODE", "apisecret"});
    ASSERT_EQ(r.status, 0) << r.output;
    auto got = zqtNameValues(r.output);
    // Two kinds of value are mixed here. Names ending in "same" and "info.second" are yes or no
    // answers, where 1 is the good result, while the others are mostly return codes with 0 for
    // success. The 2 after the delete is the code for a query that matches nothing, checked for
    // the archive and the backup object separately.
    const std::pair<const char*, const char*> expected[] = {
        {"init", "0"}, {"register", "0"}, {"store", "0"}, {"find.backup", "0"}, {"find.archive", "0"},
        {"get", "0"}, {"get.same", "1"}, {"part", "0"}, {"part.same", "1"},
        {"update", "0"}, {"update.size", "50000"}, {"find.updated", "0"}, {"info.second", "1"},
        {"delete", "0"}, {"find.deleted.archive", "2"}, {"find.deleted.backup", "2"}, {"terminate", "0"},
    };
    for (const auto& [name, rc] : expected) EXPECT_EQ(got[name], rc) << name << "\n" << r.output;
}

TEST_F(Installed, SetUpHoldsTheLibraryAcrossSessions)
{
    std::string exe = probe();
    ASSERT_TRUE(startServer(kServerConfig)) << server.error();
    ZqtChildResult r = run({exe, "setup", "APINODE", "apisecret", oryx});
    ASSERT_EQ(r.status, 0) << r.output;
    // The whole output is compared instead of a map, because init and terminate occur twice and a
    // map would hold one value for each name. It also fixes the order: a single set-up carries two
    // complete sessions before the clean-up.
    EXPECT_EQ(r.output, "setup 0\nsetup.again 2041\ninit 0\nterminate 0\ninit 0\nterminate 0\ncleanup 0\n");
    ASSERT_TRUE(server.waitJournal("SignOff")) << server.journal();
}

TEST_F(Installed, ReturnCodeTextsNeedNoSetUp)
{
    std::string exe = probe();
    // No server is started and no session opened, so the text has to come from the installed files
    // alone.
    ZqtChildResult r = run({exe, "rcmsg"});
    ASSERT_EQ(r.status, 0) << r.output;
    auto got = zqtNameValues(r.output);
    EXPECT_EQ(got["rcmsg"], "0");
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    // The wording behind the code is left open.
    EXPECT_EQ(got["text"].rfind("QEL0238E (RC2041) ", 0), 0u) << got["text"];
}

TEST_F(Installed, TheSampleBuildsFromTheInstalledFilesAndRuns)
{
    // Unlike the probe, the sample is compiled from the installed copy, so it has to build with
    // what a user receives.
    std::string exe = build(prefix + "/share/zqvapi/examples/zqvsample.c", "zqvsample", "zqvapi");
    ASSERT_TRUE(startServer(kServerConfig)) << server.error();
    ZqtChildResult r = run({exe, "APINODE", "apisecret"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("server 127.0.0.1 port " + std::to_string(server.port()) + ", node APINODE"),
              std::string::npos) << r.output;
    EXPECT_NE(r.output.find("domain APIDOMAIN, policy set APISET, default class APICLASS, 77 objects"),
              std::string::npos) << r.output;
    ASSERT_TRUE(server.waitJournal("zqvsample was here")) << server.journal();
    // The text "Hello from zqvsample." has 21 characters and a line end, which makes the 22 bytes
    // expected here, in the listing and in the text that comes back.
    EXPECT_NE(r.output.find("stored /zqvsample/hello.txt (22 bytes, class DEFAULT)"), std::string::npos) << r.output;
    // The search ends after "id 0-" because the rest of the id is given out by the server and not
    // known beforehand.
    EXPECT_NE(r.output.find("backed up /zqvsample/hello.txt, id 0-"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(", 22 bytes, class DEFAULT\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("got back: Hello from zqvsample.\n(22 bytes)\n"), std::string::npos) << r.output;
    ASSERT_TRUE(server.waitJournal("SignOff")) << server.journal();
    std::string dump;
    ASSERT_TRUE(server.dump(&dump)) << dump;
    EXPECT_NE(dump.find("name \"hello.txt\""), std::string::npos) << dump;
    // The server counts 33 bytes for the 22 of the text: 11 more are stored in front of it, and
    // they must not show up in what the sample gets back.
    EXPECT_NE(dump.find(" bytes 33 "), std::string::npos) << "the marker, the stream header and the text\n" << dump;
    // A second run stores a second version in the file space it registered.
    r = run({exe, "APINODE", "apisecret"});
    EXPECT_EQ(r.status, 0) << r.output;
    // A refused sign-on has to end the sample with status 1 and the library's own text behind the
    // name of the failing call.
    r = run({exe, "APINODE", "wrong"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("zqvInit: QEL"), std::string::npos) << r.output;
}

} // namespace
