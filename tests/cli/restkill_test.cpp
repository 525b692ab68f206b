// A restore killed while it writes a large file, as zqvc processes against
// the loopback server on both roads: nothing partial stands under a final
// name, nor under any other; the next restore of that folder removes the
// temporaries of restores that ended and the tree equals the source. A
// temporary of a restore that still runs is left alone.
#include "tests/cli/zqvcrun.h"
#include "tests/support/childrun.h"
#include "tests/support/treetable.h"

#include <algorithm>
#include <dirent.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct RestKill : ZqvcSource {
    void SetUp() override
    {
        ZqvcSource::SetUp();
        if (HasFatalFailure()) return;
        std::mt19937 random(11);
        std::string big(48 << 20, '\0');
        for (char& c : big) c = char(random());
        zqtWriteFile(src + "/big", big);
        for (int i = 0; i < 5; ++i) zqtWriteFile(src + "/small" + std::to_string(i), "small " + std::to_string(i));
        ZqvcResult b = zqvc({"sel", src + "/*"}, "", 90);
        ASSERT_EQ(b.status, 0) << b.out << b.err;
    }

    static std::vector<std::string> temporaries(const std::string& dir)
    {
        std::vector<std::string> out;
        for (const std::string& n : zqtTreeNames(dir))
            if (n.find("/.zqrestore.") != std::string::npos) out.push_back(n);
        return out;
    }

    // The size of the largest file below folder the process holds open.
    static off_t writing(pid_t pid, const std::string& folder)
    {
        off_t most = 0;
        const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
        DIR* d = opendir(fds.c_str());
        if (!d) return 0;
        while (dirent* e = readdir(d)) {
            char to[4096];
            const std::string fd = fds + "/" + e->d_name;
            ssize_t n = readlink(fd.c_str(), to, sizeof to - 1);
            struct stat st;
            if (n <= 0 || std::string(to, size_t(n)).rfind(folder + "/", 0) != 0 || stat(fd.c_str(), &st) != 0 ||
                !S_ISREG(st.st_mode))
                continue;
            most = std::max(most, st.st_size);
        }
        closedir(d);
        return most;
    }
};

// Many small files, the most of them written on the restore's writer
// threads.
struct RestKillSmall : ZqvcSource {
    void SetUp() override
    {
        ZqvcSource::SetUp();
        if (HasFatalFailure()) return;
        for (int d = 0; d < 4; ++d) {
            const std::string folder = src + "/d" + std::to_string(d);
            ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
            for (int i = 0; i < 1500; ++i)
                zqtWriteFile(folder + "/f" + std::to_string(i), std::string(size_t(100 + i % 4000), char('a' + i % 26)));
        }
        ZqvcResult b = zqvc({"sel", src + "/*", "-subdir=yes"}, "", 180);
        ASSERT_EQ(b.status, 0) << b.out << b.err;
    }
};

} // namespace

// Killed with many small files in flight, on either road: every file
// under its name is whole, none is left under another; the restore run
// again gives the tree.
TEST_F(RestKillSmall, AKilledRestoreOfManySmallFilesLeavesOnlyWholeOnesAndARerunCompletes)
{
    for (const RestoreRoad& road : restoreRoads()) {
        SCOPED_TRACE(road.what);
        const std::string dest = work.file(std::string("to-") + road.what);
        std::vector<std::string> args{"rest", src + "/*", dest + "/", "-subdir=yes", "-replace=all"};
        args.insert(args.end(), road.options.begin(), road.options.end());
        pid_t pid = startZqvc(args, "/dev/null", "/dev/null", "/dev/null");
        ASSERT_GT(pid, 0);
        const std::string folder = dest + "/src";
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        size_t seen = 0;
        while (seen < 1000 && std::chrono::steady_clock::now() < until) {
            seen = zqtTreeNames(folder).size();
            if (seen < 1000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        kill(pid, SIGKILL);
        zqtWaitChild(pid, 10);
        ASSERT_GE(seen, 1000u) << "the restore was never seen writing";
        const std::vector<std::string> names = zqtTreeNames(folder);
        EXPECT_LT(names.size(), 6004u) << "the restore ended before it was killed";
        for (const std::string& n : names) {
            EXPECT_EQ(n.find("/.zqrestore."), std::string::npos) << n;
            struct stat st;
            if (lstat((folder + n).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                EXPECT_EQ(zqtReadFile(folder + n), zqtReadFile(src + n)) << n;
            }
        }
        ZqvcResult again = zqvc(args, "", 180);
        EXPECT_EQ(again.status, 0) << again.out << again.err;
        EXPECT_EQ(RestKill::temporaries(folder), std::vector<std::string>{});
        ZqtCompare how;
        how.times = true;
        EXPECT_EQ(zqtCompareTrees(src, folder, how), std::vector<std::string>{});
    }
}

TEST_F(RestKill, AKilledRestoreLeavesNoPartialFileAndTheNextOneClearsUp)
{
    for (const RestoreRoad& road : restoreRoads()) {
        SCOPED_TRACE(road.what);
        const std::string dest = work.file(std::string("to-") + road.what);
        std::vector<std::string> args{"rest", src + "/*", dest + "/"};
        args.insert(args.end(), road.options.begin(), road.options.end());
        // Killed once the large file's data has begun to arrive.
        pid_t pid = startZqvc(args, "/dev/null", "/dev/null", "/dev/null");
        ASSERT_GT(pid, 0);
        const std::string folder = dest + "/src";
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool seen = false;
        while (!seen && std::chrono::steady_clock::now() < until) {
            seen = writing(pid, folder) > (1 << 20);
            if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        kill(pid, SIGKILL);
        zqtWaitChild(pid, 10);
        ASSERT_TRUE(seen) << "the large file was never seen being written";
        struct stat st;
        EXPECT_NE(lstat((folder + "/big").c_str(), &st), 0) << "a partial file under its final name";
        EXPECT_EQ(temporaries(folder), std::vector<std::string>{}) << "a partial file under a temporary name";

        // The temporary of a restore that ended goes; one of a restore that
        // still runs (this test) is left alone.
        zqtWriteFile(folder + "/.zqrestore." + std::to_string(pid) + ".3", "an ended restore's");
        const std::string live = folder + "/.zqrestore." + std::to_string(getpid()) + ".9";
        zqtWriteFile(live, "another restore's");
        ZqvcResult again = zqvc(args, "", 90);
        EXPECT_EQ(again.status, 0) << again.out << again.err;
        EXPECT_EQ(temporaries(folder), std::vector<std::string>{live.substr(folder.size())});
        unlink(live.c_str());
        ZqtCompare how;
        how.times = true;
        EXPECT_EQ(zqtCompareTrees(src, folder, how), std::vector<std::string>{});
    }
}
