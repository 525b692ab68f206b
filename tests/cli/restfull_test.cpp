// A restore into a disk that fills up, as zqvc processes against the
// loopback server, on both roads: the restore ends in bounded time with
// the disk-full message and code, every file that fitted is whole, and
// nothing partial stays, under its final name or a temporary one. The
// small disk is a file system of its own in a mount name space of the run.
#include "tests/cli/zqvcrun.h"
#include "tests/support/privtest.h"

#include <random>
#include <sstream>
#include <sys/stat.h>

namespace {

std::string shq(const std::string& s)
{
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct RestFull : ZqvcServer {
    std::string src;
    std::map<std::string, std::string> files;

    void SetUp() override
    {
        ZqvcServer::SetUp();
        ZQT_REQUIRE_ROOT("a small file system of its own");
        startServer(scenarioConfig());
        if (HasFatalFailure()) return;
        src = work.file("full");
        ASSERT_EQ(mkdir(src.c_str(), 0755), 0);
        std::mt19937 random(7);
        auto noise = [&](size_t n) {
            std::string s(n, '\0');
            for (char& c : s) c = char(random());
            return s;
        };
        files = {{"a", noise(20000)}, {"big", noise(3 << 20)}, {"c", noise(20000)}};
        for (auto& [name, data] : files) zqtWriteFile(src + "/" + name, data);
        ZqvcResult b = zqvc({"sel", src + "/*"}, "", 60);
        ASSERT_EQ(b.status, 0) << b.out << b.err;
    }

    // zqvc restores into a 1 MB file system mounted at dest for the run
    // only; what it holds afterwards is listed into *listing.
    ZqvcResult restoreIntoSmallDisk(const std::string& dest, const std::vector<std::string>& options,
                                    std::string* listing)
    {
        mkdir(dest.c_str(), 0755);
        std::string out = work.file("full.out"), err = work.file("full.err"), status = work.file("full.status");
        std::string list = work.file("full.list");
        unlink(status.c_str());
        std::string cmd = "mount --make-rprivate / 2>/dev/null; mount -t tmpfs -o size=1m zqtfull " + shq(dest) +
                          " || exit 90; timeout -s KILL 50 env -i";
        for (const std::string& v : environment()) cmd += " " + shq(v);
        cmd += " " + shq(cliProgram()) + " rest " + shq(src + "/*") + " " + shq(dest + "/");
        for (const std::string& o : options) cmd += " " + shq(o);
        cmd += " -password=secret1 < /dev/null > " + shq(out) + " 2> " + shq(err) + "; echo $? > " +
               shq(status) + "; find " + shq(dest) + " -mindepth 1 -printf '%P %s %y\\n' | sort > " +
               shq(list);
        std::string script = work.file("full.sh");
        zqtWriteFile(script, cmd + "\n");
        std::string ran = zqtCommandOutput("timeout 60 unshare -m sh " + shq(script) + " 2>&1; echo $?");
        *listing = zqtReadFile(list);
        std::string st = zqtReadFile(status);
        int code = st.empty() ? -99 : std::stoi(st);
        return {code, zqtReadFile(out), zqtReadFile(err) + ran};
    }
};

} // namespace

TEST_F(RestFull, ADiskThatFillsUpEndsTheRestoreWithItsCodeAndNoPartialFile)
{
    for (const RestoreRoad& road : restoreRoads()) {
        SCOPED_TRACE(road.what);
        std::string listing;
        ZqvcResult r = restoreIntoSmallDisk(work.file(std::string("disk-") + road.what), road.options, &listing);
        EXPECT_EQ(r.status, RC_DISK_FULL) << r.out << r.err;
        EXPECT_NE(r.out.find("The disk is full while writing"), std::string::npos) << r.out << r.err;
        // The question is answered once (the input has ended), not again and again.
        EXPECT_LE(zqvcCount(r.out, "--- User action is required ---"), 2) << r.out;
        EXPECT_LT(r.out.size(), 20000u) << r.out;
        // Only whole files, under their final names.
        std::istringstream in(listing);
        std::string name, kind;
        long long size;
        int whole = 0;
        while (in >> name >> size >> kind) {
            if (kind == "d") continue;   // the folder of the objects
            std::string base = name.substr(name.rfind('/') + 1);
            ASSERT_TRUE(files.count(base)) << "left behind: " << name << "\n" << listing;
            EXPECT_EQ(size, (long long)files[base].size()) << name;
            EXPECT_NE(base, "big");
            ++whole;
        }
        EXPECT_EQ(whole, 2) << listing << r.out;
    }
}
