// The library as its users get it: `cmake --install` of the component into
// a temporary prefix, outside C programs built from the installed header
// and pkg-config alone (one with libOpenBsa only, one with both libraries),
// run against the loopback server; what the shared object exports and needs.
#include "tests/openbsa/bsatest.h"
#include "tests/support/installedlib.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace {

const std::set<std::string> kBsaCalls = {
    "BSAInit", "BSATerminate", "BSAChangeToken", "BSAGetEnvironment", "BSASetEnvironment", "BSAQueryApiVersion",
    "BSABeginTxn", "BSAEndTxn", "BSACreateObject", "BSACreateObjectF", "BSASendData", "BSAEndData",
    "BSAResolveLifecycleGroup", "BSAQueryObject", "BSAGetNextQueryObject", "BSAGetObject", "BSAGetData",
    "BSAGetObjectF", "BSADeleteObject", "BSAMarkObjectInactive"};

// The lines of text that begin with prefix.
std::vector<std::string> linesOf(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l))
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

class BsaInstalled : public ZqtInstalledLibs {
protected:
    void SetUp() override { installComponents({"openbsa", "api"}); }

    // Builds an outside program of tests/openbsa/outside with the packages
    // named; the program's path.
    std::string build(const std::string& name, const std::string& packages)
    {
        return ZqtInstalledLibs::build(std::string(ZQ_SOURCE_DIR) + "/tests/openbsa/outside/" + name + ".c", name,
                                       packages);
    }
};

TEST_F(BsaInstalled, TheComponentHoldsLibraryHeadersAndPkgConfigAndExportsOnlyTheCalls)
{
    for (const char* f : {"/lib/libOpenBsa.so", "/lib/libOpenBsa.so.3", "/include/zqvbsa.h", "/include/zqvbsatypes.h",
                          "/lib/pkgconfig/zqvbsa.pc", "/oryx/zqcameng.txt"}) {
        struct stat st;
        EXPECT_EQ(stat((prefix + f).c_str(), &st), 0) << f;
    }
    ZqtChildResult elf = sh("readelf -d " + prefix + "/lib/libOpenBsa.so");
    ASSERT_EQ(elf.status, 0) << elf.output;
    EXPECT_NE(elf.output.find("Library soname: [libOpenBsa.so.3]"), std::string::npos) << elf.output;
    EXPECT_EQ(elf.output.find("libApiZQ"), std::string::npos) << "the layer holds its own interface\n" << elf.output;
    for (const std::string& lib : zqtNeededLibraries(elf.output)) EXPECT_TRUE(zqtSystemLibrary(lib)) << lib;
    expectExportsExactly(prefix + "/lib/libOpenBsa.so.3", kBsaCalls);
    ZqtChildResult pc = sh("pkg-config --cflags --libs zqvbsa");
    EXPECT_EQ(pc.status, 0) << pc.output;
    EXPECT_NE(pc.output.find("-lOpenBsa"), std::string::npos) << pc.output;
}

// The lines of a list that the program printed under what: the path,
// status, size, description and resource type of each, by path.
std::set<std::string> listed(const std::vector<std::string>& ls, const std::string& what)
{
    std::set<std::string> out;
    for (const auto& l : ls) out.insert(l.substr(what.size() + 4));
    return out;
}

TEST_F(BsaInstalled, AnOutsideProgramStoresListsGetsDeactivatesAndDeletes)
{
    std::string exe = build("bsaprobe", "zqvbsa");
    ASSERT_TRUE(startServer(kBsaServerConfig)) << server.error();
    ZqtChildResult r = run({exe, "store", "BSANODE", "bsapw"});
    ASSERT_EQ(r.status, 0) << r.output;
    auto got = zqtNameValues(r.output);
    for (const char* name : {"init", "begintxn", "create0", "send0", "enddata0", "create1", "send1", "enddata1",
                             "create2", "send2", "enddata2", "create3", "send3", "enddata3", "endtxn",
                             "get.archive.enddata", "get.backup.enddata", "inactive", "delete", "terminate"})
        EXPECT_EQ(got[name], "0") << name << "\n" << r.output;
    EXPECT_EQ(got["handle"], "1");
    for (const auto& l : linesOf(r.output, "queryend ")) EXPECT_EQ(l, "queryend 18") << r.output;
    for (const auto& l : linesOf(r.output, "after ")) EXPECT_EQ(l, "after 17") << r.output;
    for (const auto& l : linesOf(r.output, "endtxn ")) EXPECT_EQ(l, "endtxn 0") << r.output;

    // Each list: 14 while another follows, 18 with the last; sizes as the
    // program gave them (0 where it did not know).
    std::vector<std::string> backups = linesOf(r.output, "backup "), archives = linesOf(r.output, "archive ");
    ASSERT_GE(backups.size(), 2u) << r.output;
    ASSERT_GE(archives.size(), 2u) << r.output;
    EXPECT_EQ(backups[0].substr(0, 10), "backup 14 ");
    EXPECT_EQ(backups[1].substr(0, 10), "backup 18 ");
    EXPECT_EQ(archives[0].substr(0, 11), "archive 14 ");
    EXPECT_EQ(archives[1].substr(0, 11), "archive 18 ");
    EXPECT_EQ(listed({backups[0], backups[1]}, "backup"),
              (std::set<std::string>{"/obj/backup.known status 2 size 10000 desc 'copy 0' type PROBE",
                                     "/obj/backup.unknown status 2 size 0 desc 'copy 1' type PROBE"}))
        << r.output;
    EXPECT_EQ(listed({archives[0], archives[1]}, "archive"),
              (std::set<std::string>{"/obj/archive.known status 2 size 300 desc 'copy 2' type PROBE",
                                     "/obj/archive.unknown status 2 size 0 desc 'copy 3' type PROBE"}))
        << r.output;

    // Two read back byte for byte in buffers of 3000: 14 with every buffer
    // of data, then 18.
    EXPECT_EQ(got["get.archive.rc"], "18");
    EXPECT_EQ(got["get.archive.same"], "1") << r.output;
    EXPECT_EQ(got["get.archive.calls"], "6");
    EXPECT_EQ(got["get.backup.rc"], "18");
    EXPECT_EQ(got["get.backup.same"], "1") << r.output;
    EXPECT_EQ(got["get.backup.calls"], "5");

    // After the changes: the backup is inactive, the archived copy gone.
    EXPECT_EQ(listed(linesOf(r.output, "changed.backup "), "changed.backup"),
              (std::set<std::string>{"/obj/backup.known status 2 size 10000 desc 'copy 0' type PROBE",
                                     "/obj/backup.unknown status 3 size 0 desc 'copy 1' type PROBE"}))
        << r.output;
    EXPECT_EQ(listed(linesOf(r.output, "changed.archive "), "changed.archive"),
              (std::set<std::string>{"/obj/archive.unknown status 2 size 0 desc 'copy 3' type PROBE"}))
        << r.output;
    EXPECT_EQ(r.output.find("QEL"), std::string::npos) << "the library prints nothing: " << r.output;
    ASSERT_TRUE(server.waitJournal("SignOff")) << server.journal();

    // The server holds the objects' bytes as the program made them (the
    // deleted copy aside).
    TempDir out;
    ASSERT_TRUE(server.extract(out.path()));
    std::multiset<std::string> stored, made;
    zqtWalkTree(out.path(), [&](const std::string& name, const struct stat& st) {
        if (S_ISREG(st.st_mode)) stored.insert(zqtReadFile(out.path() + name).substr(11));
    });
    const size_t lengths[] = {10000, 9000, 300, 12345};
    for (int n : {0, 1, 3}) {
        std::string b(lengths[n], '\0');
        for (size_t i = 0; i < b.size(); ++i) b[i] = char((i * size_t(n + 3)) % 251);
        made.insert(b);
    }
    EXPECT_TRUE(stored == made) << stored.size() << " objects stored";
}

TEST_F(BsaInstalled, AProgramLinkingBothLibrariesRunsASessionThroughEach)
{
    std::string exe = build("bothlibs", "zqvbsa zqvapi");
    ASSERT_TRUE(startServer(kBsaServerConfig)) << server.error();
    ZqtChildResult r = run({exe, "BSANODE", "bsapw"});
    ASSERT_EQ(r.status, 0) << r.output;
    auto got = zqtNameValues(r.output);
    const std::pair<const char*, const char*> expected[] = {
        {"zqvInit", "0"}, {"BSAInit", "0"}, {"handles", "1 1"}, {"zqvQuerySessInfo", "0"}, {"apiowner", "apiowner"},
        {"BSAGetEnvironment", "0"}, {"bsaowner", "bsaowner"}, {"BSABeginTxn", "0"}, {"BSACreateObject", "0"},
        {"BSAEndData", "0"}, {"zqvQuerySessInfo.intxn", "0"}, {"BSAEndTxn", "0"}, {"BSATerminate", "0"},
        {"zqvQuerySessInfo.after", "0"}, {"zqvTerminate", "0"}, {"zqvQuerySessInfo.ended", "2014"},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(got[name], value) << name << "\n" << r.output;
    // Two sessions of their own on the server.
    ASSERT_TRUE(server.waitJournal("S2 ")) << server.journal();
    std::string journal = server.journal();
    EXPECT_NE(journal.find("platform \"BOTH\""), std::string::npos) << journal;
    EXPECT_NE(journal.find("platform \"XOpen/Oryx\""), std::string::npos) << journal;
}

} // namespace
