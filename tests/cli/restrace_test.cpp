// A local user races root's restore into the user's folder: while zqvc
// runs as root, a process of a test user swaps the user's folders and
// files for links to a root-only folder of the same shape, over and over.
// Nothing there changes owner, mode, contents or names, on either road.
#include "tests/cli/zqvcrun.h"
#include "tests/support/childrun.h"
#include "tests/support/privtest.h"
#include "tests/support/treetable.h"

#include <chrono>
#include <thread>
#include <sys/stat.h>

namespace {

constexpr int kDirs = 20, kFiles = 15;

struct Racer {
    std::string user, root;   // the user's tree, and the root-only one its links name
};

// The user's side: a folder or a file at a time moved away, a link to the
// root-only tree's one put in its place, and back; until killed.
int race(void* arg)
{
    const Racer* r = static_cast<const Racer*>(arg);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    for (unsigned n = 0; std::chrono::steady_clock::now() < until; ++n) {
        const std::string d = "/d" + std::to_string(n % kDirs);
        const std::string f = d + "/f" + std::to_string((n / kDirs) % kFiles);
        if (n % 2 == 0) {
            if (rename((r->user + d).c_str(), (r->user + d + ".away").c_str()) != 0) continue;
            symlink((r->root + d).c_str(), (r->user + d).c_str());
            std::this_thread::yield();
            unlink((r->user + d).c_str());
            rename((r->user + d + ".away").c_str(), (r->user + d).c_str());
        } else {
            if (rename((r->user + f).c_str(), (r->user + f + ".away").c_str()) != 0) continue;
            symlink((r->root + f).c_str(), (r->user + f).c_str());
            std::this_thread::yield();
            unlink((r->user + f).c_str());
            rename((r->user + f + ".away").c_str(), (r->user + f).c_str());
        }
    }
    return 0;
}

struct Seen {
    uid_t uid;
    gid_t gid;
    mode_t mode;
    std::string content;
    bool operator==(const Seen& o) const
    {
        return uid == o.uid && gid == o.gid && mode == o.mode && content == o.content;
    }
};

std::map<std::string, Seen> stateOf(const std::string& root)
{
    std::map<std::string, Seen> out;
    zqtWalkTree(root, [&](const std::string& n, const struct stat& st) {
        out[n] = {st.st_uid, st.st_gid, st.st_mode, S_ISREG(st.st_mode) ? zqtReadFile(root + n) : ""};
    });
    struct stat st;
    if (lstat(root.c_str(), &st) == 0) out["<root>"] = {st.st_uid, st.st_gid, st.st_mode, ""};
    return out;
}

struct RestRace : ZqvcServer {
    ZqtUserDir reach;   // the test user's process can enter it
    std::string user, root;
    uid_t uid = 0;
    gid_t gid = 0;

    void SetUp() override
    {
        ZqvcServer::SetUp();
        ZQT_REQUIRE_TEST_USERS("a root restore raced by a test user");
        ASSERT_TRUE(zqtUserIds(ZQT_RUN_USER, &uid, &gid));
        startServer(scenarioConfig());
        if (HasFatalFailure()) return;
        user = reach.file("user");
        root = reach.file("rootonly");
        ASSERT_EQ(mkdir(user.c_str(), 0755), 0);
        ASSERT_EQ(chown(user.c_str(), uid, gid), 0);
        ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
        for (int d = 0; d < kDirs; ++d) {
            const std::string dn = "/d" + std::to_string(d);
            ASSERT_EQ(mkdir((user + dn).c_str(), 0755), 0);
            ASSERT_EQ(chown((user + dn).c_str(), uid, gid), 0);
            ASSERT_EQ(mkdir((root + dn).c_str(), 0700), 0);
            for (int f = 0; f < kFiles; ++f) {
                const std::string fn = dn + "/f" + std::to_string(f);
                zqtWriteFile(user + fn, "the user's " + fn + "\n");
                ASSERT_EQ(chown((user + fn).c_str(), uid, gid), 0);
                ASSERT_EQ(chmod((user + fn).c_str(), 0644), 0);
                zqtWriteFile(root + fn, "root's secret " + fn + "\n");
                ASSERT_EQ(chmod((root + fn).c_str(), 0600), 0);
            }
        }
        ZqvcResult b = zqvc({"sel", user + "/*", "-subdir=yes"}, "", 60);
        ASSERT_EQ(b.status, 0) << b.out << b.err;
    }
};

} // namespace

TEST_F(RestRace, ALinkSwappedInDuringARootRestoreChangesNothingOutside)
{
    const auto before = stateOf(root);
    for (const RestoreRoad& road : restoreRoads()) {
        SCOPED_TRACE(road.what);
        Racer racer{user, root};
        pid_t pid = zqtStartAsUser(ZQT_RUN_USER, race, &racer);
        ASSERT_GT(pid, 0);
        for (int round = 0; round < 3; ++round) {
            std::vector<std::string> args{"rest", user + "/*", "-subdir=yes", "-replace=all"};
            args.insert(args.end(), road.options.begin(), road.options.end());
            ZqvcResult r = zqvc(args, "", 60);
            EXPECT_NE(r.status, -99) << r.out << r.err;
        }
        kill(pid, SIGKILL);
        zqtWaitChild(pid, 10);
        EXPECT_TRUE(stateOf(root) == before);
        for (auto& [name, seen] : stateOf(root)) {
            auto it = before.find(name);
            if (it == before.end()) {
                ADD_FAILURE() << "made in the root-only folder: " << name;
            } else if (!(it->second == seen)) {
                ADD_FAILURE() << "changed in the root-only folder: " << name << " owner " << seen.uid << " mode "
                              << std::oct << seen.mode << std::dec << " " << seen.content;
            }
        }
    }
}
