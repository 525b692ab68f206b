// Root backs up a test user's folder while the user swaps its files, or
// its folders, for links to root's secrets and back, as fast as it can:
// whatever the backup stores under the user's names, none of it is root's
// data.
#include "tests/cli/zqvcrun.h"
#include "tests/support/childrun.h"
#include "tests/support/privtest.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <dirent.h>
#include <sys/stat.h>

namespace {

constexpr int kFiles = 200;
constexpr int kDirs = 40;
constexpr const char* kSecret = "ROOT-ONLY-SECRET";

// The files of a folder (not below it) whose contents hold text.
std::vector<std::string> filesHolding(const std::string& dir, const std::string& text)
{
    std::vector<std::string> found;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = d ? readdir(d) : nullptr) {
        if (e->d_name[0] == '.') continue;
        std::string name = dir + "/" + e->d_name;
        if (zqtReadFile(name).find(text) != std::string::npos) found.push_back(e->d_name);
    }
    if (d) closedir(d);
    return found;
}

struct BackupRace : ZqvcServer {
    ZqtUserDir user;
    std::string home, secrets;
    uid_t uid = 0;
    gid_t gid = 0;
    pid_t swapper = -1;

    void SetUp() override
    {
        ZQT_REQUIRE_TEST_USERS("a test user races a backup by root");
        ZqvcServer::SetUp();
        startServer(scenarioConfig());
        if (HasFatalFailure()) return;
        ASSERT_TRUE(zqtUserIds(ZQT_RUN_USER, &uid, &gid));
        home = user.file("home");
        ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
        ASSERT_EQ(chown(home.c_str(), uid, gid), 0);
        secrets = work.file("secrets");
        ASSERT_EQ(mkdir(secrets.c_str(), 0700), 0);
        for (int i = 0; i < kFiles; ++i) {
            std::string mine = home + "/f" + std::to_string(i), root = secrets + "/s" + std::to_string(i);
            zqtWriteFile(root, std::string(kSecret) + " " + std::to_string(i) + "\n");
            ASSERT_EQ(chmod(root.c_str(), 0600), 0);
            zqtWriteFile(mine, "the user's own file " + std::to_string(i) + "\n");
            ASSERT_EQ(chown(mine.c_str(), uid, gid), 0);
        }
    }
    void TearDown() override
    {
        stopSwapping();
        ZqvcServer::TearDown();
    }
    // The user's loop: each file becomes a link to root's secret and then a
    // file of its own again, each step an atomic rename.
    void startSwapping()
    {
        swapper = fork();
        ASSERT_GE(swapper, 0);
        if (swapper > 0) return;
        if (setgid(gid) != 0 || setuid(uid) != 0) _exit(2);
        alarm(100);   // never outlives the test
        for (unsigned round = 0;; ++round) {
            for (int i = 0; i < kFiles; ++i) {
                std::string n = home + "/f" + std::to_string(i), t = home + "/.t" + std::to_string(i);
                unlink(t.c_str());
                if (symlink((secrets + "/s" + std::to_string(i)).c_str(), t.c_str()) == 0) rename(t.c_str(), n.c_str());
                FILE* f = fopen(t.c_str(), "w");
                if (f) {
                    fprintf(f, "the user's own file %d, round %u\n", i, round);
                    fclose(f);
                    rename(t.c_str(), n.c_str());
                }
            }
        }
    }
    // Folders d0.. of the user's own files, each with a link .l<i> to root's
    // secrets beside it.
    void makeFolders()
    {
        for (int i = 0; i < kDirs; ++i) {
            std::string d = home + "/d" + std::to_string(i), l = home + "/.l" + std::to_string(i);
            ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
            ASSERT_EQ(chown(d.c_str(), uid, gid), 0);
            for (int j = 0; j < 5; ++j) {
                std::string f = d + "/s" + std::to_string(j);
                zqtWriteFile(f, "the user's own file in folder " + std::to_string(i) + "\n");
                ASSERT_EQ(chown(f.c_str(), uid, gid), 0);
            }
            ASSERT_EQ(symlink(secrets.c_str(), l.c_str()), 0);
            ASSERT_EQ(lchown(l.c_str(), uid, gid), 0);
        }
    }
    // The user's loop over the folders: each changes places with its link
    // and back, each step one atomic exchange.
    void startSwappingFolders()
    {
        swapper = fork();
        ASSERT_GE(swapper, 0);
        if (swapper > 0) return;
        if (setgid(gid) != 0 || setuid(uid) != 0) _exit(2);
        alarm(100);   // never outlives the test
        for (;;) {
            for (int i = 0; i < kDirs; ++i) {
                std::string d = home + "/d" + std::to_string(i), l = home + "/.l" + std::to_string(i);
                renameat2(AT_FDCWD, l.c_str(), AT_FDCWD, d.c_str(), RENAME_EXCHANGE);
            }
        }
    }
    // Four backups of the user's folder while the swapper runs, taking
    // turns among the verbs.
    void backUpWhileSwapping(const std::vector<std::string>& verbs)
    {
        int sent = 0;
        for (int run = 0; run < 4; ++run) {
            ZqvcResult r = zqvc({verbs[run % verbs.size()], home + "/", "-subdir=yes"}, "", 60);
            ASSERT_NE(r.status, -99) << "the backup did not end\n" << r.out << r.err;
            sent += zqvcCount(r.out, "[Sent]");
        }
        stopSwapping();
        EXPECT_GT(sent, kFiles) << "the race ran over hundreds of objects";
    }
    void expectNothingOfRoots()
    {
        const std::string extracted = work.file("extracted");
        ASSERT_EQ(mkdir(extracted.c_str(), 0700), 0);
        ASSERT_TRUE(server.extract(extracted));
        EXPECT_EQ(filesHolding(extracted, kSecret), std::vector<std::string>{})
            << "objects stored with the data of root's files";
    }
    void stopSwapping()
    {
        if (swapper <= 0) return;
        kill(swapper, SIGKILL);
        waitpid(swapper, nullptr, 0);
        swapper = -1;
    }
};

} // namespace

TEST_F(BackupRace, NothingOfRootsIsStoredUnderTheUsersNames)
{
    ASSERT_NO_FATAL_FAILURE(startSwapping());
    ASSERT_NO_FATAL_FAILURE(backUpWhileSwapping({"selective"}));
    expectNothingOfRoots();
}

TEST_F(BackupRace, NothingOfRootsIsListedThroughASwappedFolder)
{
    ASSERT_NO_FATAL_FAILURE(makeFolders());
    ASSERT_NO_FATAL_FAILURE(startSwappingFolders());
    ASSERT_NO_FATAL_FAILURE(backUpWhileSwapping({"selective", "incremental"}));
    expectNothingOfRoots();
}
