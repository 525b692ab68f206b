// Incrementals against the loopback server with system calls failing under
// them: a read error in the middle of a file fails that object alone, with
// its code, and stores no part of it; a read error that goes away sends the
// object again whole; interrupted and short reads, sends and receives change
// nothing that is stored, nor, in a restore, interrupted and short writes;
// a restore whose write or rename fails leaves nothing partial. A file's
// stored data is checked against an identical twin that no fault touches.
#include "runtime/options/optrecord.h"
#include "tests/engine/runfixture.h"
#include "tests/engine/sparsesetting.h"
#include "tests/support/fatest.h"
#include "tests/support/faulttable.h"
#include "tests/support/reports.h"

#include <algorithm>
#include <set>
#include <sys/time.h>
#include <tuple>

namespace {

// Content no two blocks of which are alike, without runs of zeros.
std::string content(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = char('A' + (x >> 16) % 26);
    }
    return s;
}

struct BackupFaults : RunFixture {
    std::vector<std::pair<std::string, int>> failed;   // name, code
    std::vector<std::string> committed;

    static int status(int code, void* record, void* data)
    {
        auto* t = static_cast<BackupFaults*>(data);
        if (code == TL_STATUS_FAILED) {
            auto* b = static_cast<TxnBlock*>(record);
            t->failed.push_back({bkName(b->spec), b->rc});
        }
        if (code == TL_STATUS_COMMITTED) t->committed.push_back(bkName(static_cast<TxnBlock*>(record)->spec));
        return RC_CONTINUE;
    }
    void SetUp() override
    {
        RunFixture::SetUp();
        if (HasFatalFailure()) return;
        tree.mkdirs("/d");
        tree.file("/big", content(1 << 20, 1));
        tree.file("/twin", content(1 << 20, 1));
        tree.file("/d/small", "small");
        tree.file("/d/other", content(100000, 2));
    }
    int incremental() { return RunFixture::incremental(tree.fs(), fsID, status, this); }
    // A restore into dest with rule in force (its file named below dest),
    // answered by the front end f: its rc; the rule was met.
    template <class FrontEnd>
    int restoreMeeting(ZqtFault rule, const std::string& dest, FrontEnd& f)
    {
        rule.file = dest + rule.file;
        ZqtFaultTable t({rule});
        const int rc = restore(tree.fs(), fsID, dest, FrontEnd::callback, &f);
        EXPECT_GT(t.taken(0), 0);
        return rc;
    }
    // Everything is stored, /big exactly as its twin.
    void expectAllStored()
    {
        auto m = activeCopies(fsID);
        for (const char* n : {"/big", "/twin", "/d", "/d/small", "/d/other"}) EXPECT_EQ(m.count(n), 1u) << n;
        EXPECT_EQ(m["/big"].sha, m["/twin"].sha);
        EXPECT_EQ(m["/big"].bytes, m["/twin"].bytes);
        EXPECT_FALSE(m["/big"].sha.empty());
    }
};

TEST_F(BackupFaults, AReadErrorInMidFileFailsThatObjectAloneAndStoresNoPartOfIt)
{
    int rc;
    ZqtReports reports;
    {
        ZqtFaultTable t({{ZqtCall::Read, tree.at("/big"), 5, EIO, 0}});
        reports = zqtCaptureReports([&] {
            Trace[TR_GENERAL] = 1;
            rc = incremental();
            Trace[TR_GENERAL] = 0;
        });
        EXPECT_GT(t.taken(0), 0);
    }
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].first, "/big");
    EXPECT_EQ(failed[0].second, RC_READ_ERROR);
    EXPECT_EQ(std::count(committed.begin(), committed.end(), "/big"), 0);
    auto m = activeCopies(fsID);
    EXPECT_EQ(m.count("/big"), 0u);
    for (const char* n : {"/twin", "/d", "/d/small", "/d/other"}) EXPECT_EQ(m.count(n), 1u) << n;
    // The read's code is traced where the stream gave up on the object.
    EXPECT_NE(reports.text().find("reading the object failed (return code 152)"), std::string::npos)
        << reports.text();

    // The next incremental, without the fault, sends it whole.
    failed.clear();
    ASSERT_EQ(incremental(), 0);
    EXPECT_TRUE(failed.empty());
    expectAllStored();
}

// Faults the backup must ride out: the run ends well and stores every
// object as it is.
struct RideOut {
    const char*           name;
    std::vector<ZqtFault> rules;
};

TEST_F(BackupFaults, FaultsThatPassLeaveEveryObjectStoredWhole)
{
    const std::string big = tree.at("/big");
    const std::vector<RideOut> cases = {
        {"a read error once in mid-file", {{ZqtCall::Read, big, 5, EIO}}},
        {"interrupted reads", {{ZqtCall::Read, big, 2, EINTR, 3}, {ZqtCall::Read, tree.at("/d/"), 1, EINTR, 2}}},
        {"short reads", {{ZqtCall::Read, big, 1, 0, 0, 1000}}},
        {"short and interrupted sends", {{ZqtCall::Send, "socket:", 3, EINTR, 4}, {ZqtCall::Send, "socket:", 1, 0, 0, 700}}},
        {"short and interrupted receives", {{ZqtCall::Recv, "socket:", 2, EINTR, 3}, {ZqtCall::Recv, "socket:", 1, 0, 0, 3}}},
    };
    for (const RideOut& c : cases) {
        SCOPED_TRACE(c.name);
        // Every file changes, so that each case sends all of them.
        tree.file("/d/small", std::string("small ") + c.name);
        for (const char* n : {"/big", "/twin", "/d/other"}) {
            struct timeval t[2] = {{1600000000 + long(&c - cases.data()), 0}, {1600000000 + long(&c - cases.data()), 0}};
            ASSERT_EQ(utimes(tree.at(n).c_str(), t), 0);
        }
        failed.clear();
        committed.clear();
        int rc;
        {
            ZqtFaultTable t(c.rules);
            rc = incremental();
            for (size_t i = 0; i < c.rules.size(); ++i) EXPECT_GT(t.taken(i), 0) << "rule " << i;
        }
        EXPECT_EQ(rc, 0);
        EXPECT_TRUE(failed.empty()) << failed[0].first << " " << failed[0].second;
        for (const char* n : {"/big", "/twin", "/d/small", "/d/other"})
            EXPECT_EQ(std::count(committed.begin(), committed.end(), n), 1) << n;
        expectAllStored();
    }
}

// The restore of what was stored rides out interrupted and short writes of
// the files it makes and short receives: the tree comes back equal.
TEST_F(BackupFaults, ARestoreRidesOutInterruptedAndShortWritesAndReceives)
{
    tree.link("big", "/ln");
    ASSERT_EQ(incremental(), 0);
    const auto source = runTreeOf(tree.fs());
    TempDir dest;
    int rc;
    {
        ZqtFaultTable t({{ZqtCall::Write, dest.path() + "/", 2, EINTR, 3},
                         {ZqtCall::Write, dest.path() + "/", 1, 0, 0, 1000},
                         {ZqtCall::Recv, "socket:", 5, EINTR, 2},
                         {ZqtCall::Recv, "socket:", 1, 0, 0, 500}});
        rc = restore(tree.fs(), fsID, dest.path());
        for (size_t i = 0; i < 4; ++i) EXPECT_GT(t.taken(i), 0) << "rule " << i;
    }
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(runTreeOf(dest.path()), source);
}

// What a restore told its front end of objects it could not restore: the
// failures and full disks, by destination name, each answered "continue".
struct RestoreFailures {
    std::string root;
    std::set<std::tuple<int, std::string, int>> told;   // kind, name, code

    static int callback(int kind, rCallBackData* d, void* user, int rc, zqUint64_t, double, int)
    {
        auto* f = static_cast<RestoreFailures*>(user);
        if ((kind == RM_CB_FAILED && rc) || kind == RM_CB_DISK_FULL) {
            std::string name = std::string(d->destFs ? d->destFs : "") + (d->destHl ? d->destHl : "") +
                               (d->destLl ? d->destLl : "");
            if (name.rfind(f->root, 0) == 0) name.erase(0, f->root.size());
            f->told.insert({kind, name, rc});
        }
        return RC_CONTINUE;
    }
};

// Names below dir that a restore makes for itself.
std::vector<std::string> leftovers(const std::string& dir)
{
    std::vector<std::string> v;
    zqtWalkTree(dir, [&](const std::string& r, const struct stat&) {
        if (r.find(".zqrestore.") != std::string::npos) v.push_back(r);
    });
    return v;
}

// A restore whose writing of a file, naming of a new file or renaming of
// the new copy of a replace fails: the front end hears of that object
// alone, with its code (a full disk through its own question); nothing of
// what was written stays, neither at the destination nor as a new copy
// beside it, and the original of a replace is kept. Every other object
// comes back whole.
TEST_F(BackupFaults, ARestoreWithAFailingWriteOrRenameLeavesNothingPartial)
{
    ASSERT_EQ(incremental(), 0);
    const auto source = runTreeOf(tree.fs());
    struct Case {
        const char* name;
        bool        replace;   // an older /big stands at the destination
        // Its file: a part of the name below the destination. A new file is
        // written without a name ("#" and its inode, to the descriptor's
        // path) until complete, a replace under a temporary name beside the
        // original: the rule takes the files at the top (/big and its twin).
        ZqtFault    rule;
        int         kind;      // what the front end is told of /big
        int         code;
    };
    const Case cases[] = {
        {"a write error in mid-file", false, {ZqtCall::Write, "/#", 3, EIO, 0}, RM_CB_FAILED, RC_WRITE_ERROR},
        {"a write error in mid-file of a replace", true, {ZqtCall::Write, "/.zqrestore.", 3, EIO, 0}, RM_CB_FAILED,
         RC_WRITE_ERROR},
        {"a full disk in mid-file", false, {ZqtCall::Write, "/#", 2, ENOSPC, 0}, RM_CB_DISK_FULL, RC_DISK_FULL},
        {"a full disk in mid-file of a replace", true, {ZqtCall::Write, "/.zqrestore.", 2, ENOSPC, 0},
         RM_CB_DISK_FULL, RC_DISK_FULL},
        {"the rename of a replace's new copy fails", true, {ZqtCall::Rename, "/.zqrestore.", 1, EIO, 0},
         RM_CB_FAILED, RC_IO_ERROR},
        {"naming a complete new file fails", false, {ZqtCall::Link, "/big", 1, EIO, 0}, RM_CB_FAILED, RC_IO_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dest;
        auto want = source;
        if (c.replace) {
            ASSERT_EQ(mkdir((dest.path() + "/d").c_str(), 0755), 0);   // as a restore would leave it
            zqtWriteFile(dest.path() + "/big", "the original");
            want["/big"] = "file the original";
        }
        RestoreFailures f{dest.path(), {}};
        const int rc = restoreMeeting(c.rule, dest.path(), f);
        // A full disk ends the restore; other failures fail their object.
        EXPECT_EQ(rc, c.kind == RM_CB_DISK_FULL ? RC_DISK_FULL : 0);
        EXPECT_EQ(f.told.count({c.kind, "/big", c.code}), 1u);
        std::set<std::string> failed;
        for (const auto& [kind, name, code] : f.told) {
            EXPECT_EQ(kind, c.kind) << name;
            EXPECT_EQ(code, c.code) << name;
            EXPECT_TRUE(name == "/big" || name == "/twin") << name;
            failed.insert(name);
        }
        // What stands is whole: a failed file is gone or its original kept;
        // after a failure of its object alone every other object is back.
        const auto got = runTreeOf(dest.path());
        for (const auto& [name, what] : got) {
            if (failed.count(name) && !(c.replace && name == "/big")) {
                ADD_FAILURE() << name << " is there";
            } else {
                EXPECT_EQ(what, want[name]) << name;
            }
        }
        if (rc == 0) {
            for (const auto& [name, what] : want) {
                if (!failed.count(name) || (c.replace && name == "/big")) {
                    EXPECT_EQ(got.count(name), 1u) << name;
                }
            }
        }
        EXPECT_EQ(leftovers(dest.path()), std::vector<std::string>{});
    }
}

// Where the file system makes no file without a name, new files go through
// temporary names beside their own: the restore is whole and leaves none.
TEST_F(BackupFaults, ARestoreWhereNoUnnamedFileCanBeMadeUsesTemporaryNames)
{
    ASSERT_EQ(incremental(), 0);
    const auto source = runTreeOf(tree.fs());
    TempDir dest;
    int rc;
    {
        ZqtFaultTable t({{ZqtCall::Open, "/./", 1, EOPNOTSUPP, 0},
                         {ZqtCall::Rename, dest.path() + "/.zqrestore.", 1, 0, 0, 0}});
        rc = restore(tree.fs(), fsID, dest.path());
        EXPECT_EQ(t.taken(0), 1) << "unnamed files are tried once";
        EXPECT_GT(t.taken(1), 0) << "no temporary name was renamed";
    }
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(runTreeOf(dest.path()), source);
    EXPECT_EQ(leftovers(dest.path()), std::vector<std::string>{});
}

// Where the kernel refuses to link a descriptor itself (it asks a privilege
// there), the first refusal turns the naming to /proc/self/fd for the rest
// of the run: the refused file and every other come back whole.
TEST_F(BackupFaults, ARefusedLinkOfADescriptorNamesThroughProc)
{
    ASSERT_EQ(incremental(), 0);
    const auto source = runTreeOf(tree.fs());
    TempDir dest;
    int rc;
    {
        ZqtFaultTable t({{ZqtCall::Link, "", 1, ENOENT, 1}, {ZqtCall::Link, "/proc/self/fd/", 1, 0, 0, 0}});
        rc = restore(tree.fs(), fsID, dest.path());
        EXPECT_EQ(t.taken(0), 1);
        EXPECT_GT(t.taken(1), 1) << "the names after the refusal went through /proc/self/fd";
    }
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(runTreeOf(dest.path()), source);
    EXPECT_EQ(leftovers(dest.path()), std::vector<std::string>{});
}

} // namespace

namespace {

// A write refused in the one file a fault test restores: the rule on that
// file (below the destination), the answer to a full disk, the restore's
// result, and whether the file comes back whole.
struct RefusedWrite {
    const char* name;
    ZqtFault    rule;
    int         diskFull;
    int         rc;
    bool        back;
};

// A front end that answers a full disk as scripted and notes, in order,
// the objects it hears of as restored or failed.
struct WriterFrontEnd {
    std::string root;
    int diskFull = RC_CONTINUE;   // the answer to a full disk
    std::vector<std::pair<int, std::string>> heard;   // kind, name

    static int callback(int kind, rCallBackData* d, void* user, int rc, zqUint64_t, double, int)
    {
        auto* f = static_cast<WriterFrontEnd*>(user);
        if (kind == RM_CB_RESTORED || (kind == RM_CB_FAILED && rc) || kind == RM_CB_DISK_FULL) {
            std::string name = std::string(d->destFs ? d->destFs : "") + (d->destHl ? d->destHl : "") +
                               (d->destLl ? d->destLl : "");
            if (name.rfind(f->root, 0) == 0) name.erase(0, f->root.size());
            f->heard.push_back({kind, name});
        }
        return kind == RM_CB_DISK_FULL ? f->diskFull : RC_CONTINUE;
    }
};

}   // namespace

// Large files in many data verbs, one of whose writes is refused in
// mid-file: a full disk answered "try again" writes the rest and the file
// is whole; a write error fails that file alone; "abort" ends the restore.
// A file whose write failed is never named, nothing is left beside it, and
// every other file comes back whole and in the server's order.
TEST_F(BackupFaults, ALargeFileRefusedInMidFileIsWholeAfterTryAgainOrNeverNamed)
{
    // The rules take the writes of the one file of /h.
    tree.mkdirs("/h");
    tree.file("/h/huge", content(3 << 20, 3));
    tree.file("/huge2", content((3 << 20) + 12345, 4));
    ASSERT_EQ(incremental(), 0);
    const auto source = runTreeOf(tree.fs());
    const RefusedWrite cases[] = {
        {"no fault", {ZqtCall::Write, "/h/#", 1, 0, 0, 1L << 30}, RC_CONTINUE, 0, true},
        {"a full disk in mid-file, tried again", {ZqtCall::Write, "/h/#", 4, ENOSPC, 1}, RC_RETRY, 0, true},
        {"a short write in mid-file", {ZqtCall::Write, "/h/#", 3, 0, 1, 777}, RC_CONTINUE, 0, true},
        {"a write error in mid-file", {ZqtCall::Write, "/h/#", 4, EIO, 0}, RC_CONTINUE, 0, false},
        {"a full disk in mid-file, aborted", {ZqtCall::Write, "/h/#", 4, ENOSPC, 0}, RC_USER_ABORT, RC_USER_ABORT,
         false},
    };
    std::vector<std::string> order;   // of the run without faults
    // The same refusals made sparse and written as received.
    ZqtSparseSetting sparseSetting;
    for (int sparse : {1, 0})
    for (const RefusedWrite& c : cases) {
        SCOPED_TRACE(c.name + std::string(sparse ? ", made sparse" : ", written as received"));
        sparseSetting.set(sparse);
        TempDir dest;
        WriterFrontEnd f{dest.path(), c.diskFull, {}};
        const int rc = restoreMeeting(c.rule, dest.path(), f);
        EXPECT_EQ(rc, c.rc);
        const auto got = runTreeOf(dest.path());
        EXPECT_EQ(got.count("/h/huge"), c.back ? 1u : 0u);
        for (const auto& [name, what] : got) EXPECT_EQ(what, source.at(name)) << name;
        if (rc == 0) {
            for (const auto& [name, what] : source) {
                if (name != "/h/huge" || c.back) {
                    EXPECT_EQ(got.count(name), 1u) << name;
                }
            }
        }
        EXPECT_EQ(leftovers(dest.path()), std::vector<std::string>{});
        // Only /h/huge fails (a batch's failed object is tried alone
        // again); each file is heard of as restored once, and only where it
        // stands, in the order of a run without faults.
        std::vector<std::string> restored;
        for (const auto& [kind, name] : f.heard) {
            if (kind == RM_CB_DISK_FULL) continue;
            if (kind == RM_CB_RESTORED) {
                restored.push_back(name);
            } else {
                EXPECT_EQ(name, "/h/huge");
            }
        }
        for (const auto& [name, what] : source) {
            if (what.rfind("file", 0) == 0) {
                EXPECT_EQ(std::count(restored.begin(), restored.end(), name), int(got.count(name))) << name;
            }
        }
        if (order.empty()) order = restored;
        std::vector<std::string> expected;
        for (const auto& n : order)
            if (std::count(restored.begin(), restored.end(), n)) expected.push_back(n);
        EXPECT_EQ(restored, expected);
    }
}

// A file large enough to be written behind its receive (its data verbs
// received into the worker's buffers), with a hole across buffers, one of
// whose buffer writes fails: a full disk answered "try again" gives the
// bytes and holes of the source, a write error fails it alone, "abort"
// ends the restore; a failed file is never named, nothing is left beside it.
TEST_F(BackupFaults, AFileWrittenBehindItsReceiveKeepsItsBytesAndHolesAfterTryAgainOrIsNeverNamed)
{
    constexpr size_t kMB = 1 << 20;
    tree.mkdirs("/w");
    tree.file("/w/big", content(3 * kMB + 100, 5) + std::string(4 * kMB, '\0') + content(3 * kMB + 5, 6));
    ASSERT_EQ(incremental(), 0);
    const auto source = runTreeOf(tree.fs());
    const std::vector<std::pair<off_t, off_t>> runs{{0, 3 * kMB + 4096}, {7 * kMB, 10 * kMB + 105}};
    // The rules take the writes of /w/big.
    const RefusedWrite cases[] = {
        {"no fault", {ZqtCall::Write, "/w/#", 1, 0, 0, 1L << 30}, RC_CONTINUE, 0, true},
        {"a full disk behind the receive, tried again", {ZqtCall::Write, "/w/#", 3, ENOSPC, 1}, RC_RETRY, 0, true},
        {"a write error behind the receive", {ZqtCall::Write, "/w/#", 2, EIO, 0}, RC_CONTINUE, 0, false},
        {"a full disk behind the receive, aborted", {ZqtCall::Write, "/w/#", 2, ENOSPC, 0}, RC_USER_ABORT,
         RC_USER_ABORT, false},
    };
    ZqtSparseSetting sparseSetting;
    sparseSetting.set(1);
    for (const RefusedWrite& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dest;
        WriterFrontEnd f{dest.path(), c.diskFull, {}};
        const int rc = restoreMeeting(c.rule, dest.path(), f);
        EXPECT_EQ(rc, c.rc);
        const auto got = runTreeOf(dest.path());
        EXPECT_EQ(got.count("/w/big"), c.back ? 1u : 0u);
        for (const auto& [name, what] : got) EXPECT_EQ(what, source.at(name)) << name;
        if (c.back) {
            EXPECT_EQ(zqtDataRuns(dest.path() + "/w/big"), runs);
        }
        EXPECT_EQ(std::count_if(f.heard.begin(), f.heard.end(), [](auto& h) { return h.first == RM_CB_DISK_FULL; }),
                  c.diskFull == RC_CONTINUE ? 0 : 1);
        EXPECT_EQ(leftovers(dest.path()), std::vector<std::string>{});
    }
}
