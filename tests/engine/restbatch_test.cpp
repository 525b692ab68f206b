// Classic restores against the loopback server: a real tree stored through
// the verbs comes back equal to its source (content, mode, owner, times,
// link targets, hard-link groups, the sparse file's blocks); batches follow
// the item limit and are split by symbolic links; a dropped session is
// reconnected; data-unavailable answers are counted; ids and names from a
// faulty server are checked; a link never replaces a kept file.
#include "engine/restbatch.h"
#include "fileaccess/fioattrlocal.h"
#include "fileaccess/fiostream.h"
#include "tests/engine/restfixture.h"

#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

// One object of a tree as the walk sees it.
struct Seen {
    // Holds "dir", "link" or "file". Content is filled for files and target for links; the fields
    // that do not apply keep their empty defaults.
    std::string kind, content, target;
    mode_t      mode = 0;
    uid_t       uid = 0;
    gid_t       gid = 0;
    time_t      mtime = 0;
    off_t       size = 0;
    blkcnt_t    blocks = 0;
    ino_t       inode = 0;
};

// Walks the tree below root and keys each object by its path relative to root, such as
// "/top/a.txt", so that a source tree and a restored tree can be compared key by key. Root itself
// gets no entry, so an empty directory gives an empty map.
std::map<std::string, Seen> treeOf(const std::string& root)
{
    std::map<std::string, Seen> m;
    zqtWalkTree(root, [&](const std::string& r, const struct stat& st) {
        const std::string p = root + r;
        Seen s;
        s.mode = st.st_mode;
        s.uid = st.st_uid;
        s.gid = st.st_gid;
        s.size = st.st_size;
        s.blocks = st.st_blocks;
        s.inode = st.st_ino;
        if (S_ISDIR(st.st_mode)) {
            s.kind = "dir";
        } else if (S_ISLNK(st.st_mode)) {
            s.kind = "link";
            // readlink writes no terminating zero, so the text is taken by the returned length; a
            // failed call gives an empty target instead of a negative length.
            char t[4096];
            ssize_t k = readlink(p.c_str(), t, sizeof t);
            s.target.assign(t, k > 0 ? size_t(k) : 0);
        } else {
            // Whatever is neither a directory nor a link is taken as a file and read in full.
            s.kind = "file";
            s.content = zqtReadFile(p);
        }
        // A link's mtime stays 0 here, so a comparison of two trees has to leave it out for links.
        if (!S_ISLNK(st.st_mode)) s.mtime = st.st_mtime;
        m[r] = s;
    });
    return m;
}

// The groups of names that share an inode, as sets of names.
std::set<std::set<std::string>> linkGroups(const std::map<std::string, Seen>& t)
{
    // The inode number alone is the key, which holds as long as the whole tree lies on one file
    // system.
    std::map<ino_t, std::set<std::string>> by;
    for (auto& [name, s] : t)
        if (s.kind == "file") by[s.inode].insert(name);
    std::set<std::set<std::string>> out;
    // A file with a single name forms no group, so a tree without hard links gives an empty set.
    for (auto& [i, names] : by)
        if (names.size() > 1) out.insert(names);
    return out;
}

// The round trip shared by the tests below: backupTree stores the source directory, restoreAll
// writes it to the destination directory, and treeOf lets a test compare the two. Derived fixtures
// change the server's item limit or add faults through serverLines and moreConfig.
struct RestBatch : RestServer {
    // Stores every object below the source tree with its real attributes:
    // a file's data goes behind the flag byte of uncompressed data, a
    // link's data is its text.
    void backupTree(const std::string& rel = "")
    {
        std::vector<RestObject> objs;
        collect(rel, &objs);
        // Stores in portions of at most 50 objects: 120 objects go as 50, 50 and 20. The std::min
        // keeps the last portion inside the vector.
        for (size_t at = 0; at < objs.size(); at += 50) {
            std::vector<RestObject> part(objs.begin() + long(at), objs.begin() + long(std::min(objs.size(), at + 50)));
            // A fatal assertion returns from this helper and not from the test that called it,
            // which is why the tests ask HasFatalFailure right after backupTree.
            ASSERT_EQ(store(part), 0);
        }
    }
    // The object data stream of a file, read as a backup reads it.
    std::string objectStream(const std::string& hl, const std::string& ll, const Attrib& a)
    {
        // The spec belongs to this method and has to live until the stream is closed; it is
        // deleted on the way out even if the open failed.
        fileSpec_t* f = spec(hl, ll);
        fioStream* st = nullptr;
        std::string out;
        EXPECT_EQ(fioOpen(f, &a, FIO_READ, nullptr, &st), RC_OK);
        std::vector<unsigned char> buf(65536);
        // The loop ends at the first code other than RC_OK, and is not entered at all if the open
        // left no stream.
        for (int rc = RC_OK; st && rc == RC_OK;) {
            uint32_t got = 0;
            rc = fioRead(st, buf.data(), uint32_t(buf.size()), &got);
            // The read that reports the end can still deliver bytes, so its data is appended too;
            // without this the tail of a file could be lost.
            if (rc == RC_OK || rc == RC_NO_MORE_DATA) out.append(reinterpret_cast<char*>(buf.data()), got);
        }
        if (st) fioClose(st);
        fmDeleteFileSpec(f);
        return out;
    }
    // Appends everything below rel, depth first, with a directory ahead of its contents. The
    // result goes through a pointer because the fatal assertions need a function that returns
    // void.
    void collect(const std::string& rel, std::vector<RestObject>* objs)
    {
        DIR* d = opendir((src.path() + rel).c_str());
        ASSERT_NE(d, nullptr);
        // All names are read and the directory is closed before any recursion, so a deep tree does
        // not hold one open handle per level.
        std::vector<std::string> names;
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
        closedir(d);
        for (const std::string& n : names) {
            fileSpec_t* f = spec(rel, "/" + n);
            RestObject o{rel, "/" + n, Attrib{}, ""};
            ASSERT_EQ(fioGetAttrib(f, &o.attr, 0), 0) << n;
            fmDeleteFileSpec(f);
            const std::string path = src.path() + rel + "/" + n;
            if (attrKind(o.attr.objType) == ATTR_KIND_DIR) {
                objs->push_back(o);
                collect(rel + "/" + n, objs);
                continue;
            }
            if (attrSubtype(o.attr.objType) == ATTR_SUB_SYMLINK) {
                char t[4096];
                ssize_t k = readlink(path.c_str(), t, sizeof t);
                o.data.assign(t, size_t(k));
            } else if (o.attr.size.hi || o.attr.size.lo) {
                // An empty file keeps empty data, without even the flag byte. Both halves of the
                // size are tested, so that a size with one half zero is not mistaken for an empty
                // file.
                o.data = std::string(1, '\0') + objectStream(rel, "/" + n, o.attr);
            }
            objs->push_back(o);
        }
    }
    // Builds the restore list and runs it. tune changes the spec before the list is built; before
    // gets the restore object between building and running, the one moment when its counters can
    // be preset. A failed build returns its code and nothing is restored.
    int restoreAll(const std::function<void(RestoreSpec&)>& tune = nullptr,
                   const std::function<void(RestoreObj*)>& before = nullptr)
    {
        Run r;
        const std::string d = dst.path();
        prepare(r, "", "/*", &d, RM_RESTORE, [&](RestoreSpec& p) {
            p.subdir = 1;
            p.preservePath = RM_PP_COMPLETE;
            p.replaceSetting = RM_REPL_ALL;
            p.replaceState = RM_STATE_REPLACE;
            // Called last, so a test can override any of the defaults above, for instance the
            // replace settings.
            if (tune) tune(p);
        });
        int rc = rpBuildRestList(r.obj, &r.spec);
        if (rc != RC_OK) return rc;
        if (before) before(r.obj);
        return rpDoIt(r.obj, &r.spec);
    }
    // The object counts of the session's ObjRtrv requests, from the journal.
    std::vector<int> retrievals()
    {
        // The journal runs on through the whole test, so a second restore adds its requests to
        // those of the first.
        std::vector<int> out;
        std::istringstream in(server.journal());
        std::string line;
        while (std::getline(in, line)) {
            size_t at = line.find(" IN 72 ObjRtrv ");
            if (at == std::string::npos) continue;
            // The 15 skips the matched text itself and lands on the length that follows it. A
            // length of 34 gives (34 - 10) / 8 = 3 objects, and one of 18 gives 1.
            int len = atoi(line.c_str() + at + 15);
            out.push_back((len - 10) / 8);
        }
        return out;
    }
    // Each file's text carries its own number, "data 3" in f3, so that data written under the
    // wrong name shows up in a comparison.
    void smallFiles(int n, const std::string& dir = "/s")
    {
        mkdir((src.path() + dir).c_str(), 0755);
        for (int i = 0; i < n; ++i) zqtWriteFile(src.path() + dir + "/f" + std::to_string(i), "data " + std::to_string(i));
    }
};

TEST_F(RestBatch, AFullRestoreOfATreeEqualsItsSource)
{
    const std::string S = src.path();
    mkdir((S + "/top").c_str(), 0750);
    mkdir((S + "/top/sub").c_str(), 0705);
    zqtWriteFile(S + "/top/a.txt", "alpha");
    zqtWriteFile(S + "/top/empty", "");
    // Larger than the 65536 byte buffer of objectStream, so reading it takes at least four calls.
    // A varying letter at every seventh byte makes lost or shifted data visible, which a run of
    // equal bytes would hide.
    std::string big(200000, 'x');
    for (size_t i = 0; i < big.size(); i += 7) big[i] = char('a' + i % 26);
    zqtWriteFile(S + "/top/sub/big.bin", big);
    chmod((S + "/top/a.txt").c_str(), 0640);
    ASSERT_EQ(symlink("a.txt", (S + "/top/link").c_str()), 0);
    // The target does not exist, so this link comes back right only if its text is restored
    // without following it.
    ASSERT_EQ(symlink("/nowhere/at/all", (S + "/top/sub/dangling").c_str()), 0);
    zqtWriteFile(S + "/top/h1", "linked");
    ASSERT_EQ(link((S + "/top/h1").c_str(), (S + "/top/sub/h2").c_str()), 0);
    {
        int fd = open((S + "/top/sparse").c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, "head", 4, 0), 4);
        // The file is 8388612 bytes long with eight bytes of data. The check on its blocks further
        // down therefore allows less than 2097153 allocated bytes, far below a fully written copy.
        ASSERT_EQ(pwrite(fd, "tail", 4, 8 << 20), 4);
        close(fd);
    }
    // Old, distinct times on everything (directories last, deepest first).
    int t = 1500000000;
    // The symbolic links are left out because utimes follows them: it would change a.txt through
    // one and fail on the other. h2 needs no entry, as it shares the inode of h1.
    for (const char* p : {"/top/a.txt", "/top/empty", "/top/sub/big.bin", "/top/h1", "/top/sparse", "/top/sub", "/top"}) {
        timeval tv[2] = {{t, 0}, {t, 0}};
        ASSERT_EQ(utimes((S + p).c_str(), tv), 0);
        t += 1000;
    }
    // Set before the backup, so that storing and restoring both run with the option.
    options(s)->doSparseFile = 1;
    backupTree();
    if (HasFatalFailure()) return;

    ASSERT_EQ(restoreAll(), 0);
    auto a = treeOf(S), b = treeOf(dst.path());
    // Equal sizes, together with each source name being found in the copy, prove that both trees
    // hold the same names and nothing extra came back.
    ASSERT_EQ(a.size(), b.size());
    for (auto& [name, x] : a) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(b.count(name));
        const Seen& y = b[name];
        EXPECT_EQ(x.kind, y.kind);
        EXPECT_EQ(x.content, y.content);
        EXPECT_EQ(x.target, y.target);
        if (x.kind != "link") {
            EXPECT_EQ(x.mode, y.mode);
            EXPECT_EQ(x.mtime, y.mtime);
        }
        EXPECT_EQ(x.uid, y.uid);
        EXPECT_EQ(x.gid, y.gid);
        EXPECT_EQ(x.size, y.size);
    }
    // Compares the full set of groups, so it also fails if unrelated files come back sharing an
    // inode.
    EXPECT_EQ(linkGroups(b), std::set<std::set<std::string>>({{"/top/h1", "/top/sub/h2"}}));
    // The hole stays a hole: far fewer blocks than the size needs.
    EXPECT_LT(b["/top/sparse"].blocks * 512, b["/top/sparse"].size / 4);
    EXPECT_EQ(calls.count(RM_CB_START), 1);
    EXPECT_EQ(calls.count(RM_CB_END), 1);
}

struct SmallBatches : RestBatch {
    std::string serverLines() override { return "maxtxnobjects = 3\n"; }
};

TEST_F(SmallBatches, ObjectRetrievalsFollowTheItemLimit)
{
    smallFiles(7);
    backupTree();
    if (HasFatalFailure()) return;
    ASSERT_EQ(restoreAll([](RestoreSpec& p) { p.filesOnly = 1; }), 0);
    // Seven files at three per request give 3, 3 and 1. The counts add up to the files alone, so
    // the directory /s takes no place in a batch.
    EXPECT_EQ(retrievals(), (std::vector<int>{3, 3, 1}));
    EXPECT_EQ(treeOf(dst.path() + "/s").size(), 7u);
}

TEST_F(RestBatch, ASymbolicLinkSplitsTheBatch)
{
    smallFiles(6);
    ASSERT_EQ(symlink("f0", (src.path() + "/s/link").c_str()), 0);
    backupTree();
    if (HasFatalFailure()) return;
    // Where the link falls in the server order decides the batches.
    Run probe;
    prepare(probe, "/s", "/*", nullptr, RM_RESTORE, [](RestoreSpec& p) { p.filesOnly = 1; });
    ASSERT_EQ(rpBuildRestList(probe.obj, &probe.spec), 0);
    rpSortServer(probe.obj);
    uint32_t at = 0;
    while (at < probe.obj->count && !rpIsSymlink(probe.obj->list[at]->attrib.objType)) ++at;
    ASSERT_LT(at, probe.obj->count);
    // A link at index 2 of the seven objects gives {2, 1, 4}. At index 0 the first part falls
    // away, leaving {1, 6}; at the end the last part does, leaving {6, 1}.
    std::vector<int> want;
    if (at > 0) want.push_back(int(at));
    want.push_back(1);
    if (at + 1 < probe.obj->count) want.push_back(int(probe.obj->count - at - 1));

    ASSERT_EQ(restoreAll([](RestoreSpec& p) { p.filesOnly = 1; }), 0);
    EXPECT_EQ(retrievals(), want);
    auto b = treeOf(dst.path());
    EXPECT_EQ(b["/s/link"].target, "f0");
}

struct Batches : RestBatch {
    std::string serverLines() override { return "maxtxnobjects = 4\n"; }
    // The names of the reports of kind, in their order.
    std::vector<std::string> reported(int kind) const
    {
        // calls.calls and calls.names run in parallel, entry i of both belonging to the same
        // report, so a test that reads names here has to clear both together.
        std::vector<std::string> out;
        for (size_t i = 0; i < calls.calls.size(); ++i)
            if (calls.calls[i].first == kind) out.push_back(calls.names[i]);
        return out;
    }
    // The objects of the list in the server's order.
    std::vector<std::string> serverOrder()
    {
        // Sorts the list the same way as the restore is expected to, without running it, so the
        // test need not assume any order of the names.
        Run probe;
        prepare(probe, "/s", "/*", nullptr, RM_RESTORE, [](RestoreSpec& p) { p.filesOnly = 1; });
        EXPECT_EQ(rpBuildRestList(probe.obj, &probe.spec), 0);
        rpSortServer(probe.obj);
        std::vector<std::string> out;
        for (uint32_t i = 0; i < probe.obj->count; ++i)
            out.push_back(std::string(probe.obj->list[i]->place->hl) + probe.obj->list[i]->ll);
        return out;
    }
};

// Each batch is asked for while the one before is written: every object
// is still reported once, in the server's order, the last alone.
TEST_F(Batches, EveryObjectIsReportedOnceInTheServersOrder)
{
    smallFiles(13);
    backupTree();
    if (HasFatalFailure()) return;
    const std::vector<std::string> order = serverOrder();
    ASSERT_EQ(order.size(), 13u);
    ASSERT_EQ(restoreAll([](RestoreSpec& p) { p.filesOnly = 1; }), 0);
    EXPECT_EQ(retrievals(), (std::vector<int>{4, 4, 4, 1}));
    EXPECT_EQ(reported(RM_CB_RESTORED), order);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(zqtReadFile(dst.path() + "/s/f" + std::to_string(i)), "data " + std::to_string(i));
    EXPECT_EQ(calls.count(RM_CB_END), 1);
}

// An abort answered at a batch's last report ends the restore there; the
// next batch, perhaps asked for already, is never written and the session
// stays in step for the next restore.
TEST_F(Batches, AnAbortAtABatchsEndLeavesTheSessionInStep)
{
    smallFiles(13);
    backupTree();
    if (HasFatalFailure()) return;
    const std::vector<std::string> order = serverOrder();
    // The fourth answer is the abort. With four objects to a batch it meets the last report of the
    // first one, the point where the second may already be on its way.
    calls.replies[RM_CB_RESTORED] = {RC_CONTINUE, RC_CONTINUE, RC_CONTINUE, RC_USER_ABORT, RC_CONTINUE};
    ASSERT_EQ(restoreAll([](RestoreSpec& p) { p.filesOnly = 1; }), RC_USER_ABORT);
    EXPECT_EQ(reported(RM_CB_RESTORED), std::vector<std::string>(order.begin(), order.begin() + 4));
    auto after = treeOf(dst.path() + "/s");
    // Four files on disk, as many as were reported: nothing of the second batch was written.
    EXPECT_EQ(after.size(), 4u);

    calls.calls.clear();
    calls.names.clear();
    // Runs in the same session as the aborted restore. Data left unread from a batch asked for
    // ahead would be taken for this restore's answers and break the order or the contents.
    ASSERT_EQ(restoreAll([](RestoreSpec& p) { p.filesOnly = 1; }), 0);
    EXPECT_EQ(reported(RM_CB_RESTORED), order);
    EXPECT_EQ(treeOf(dst.path() + "/s").size(), 13u);
}

struct DroppedSession : RestBatch {
    std::string serverLines() override { return "maxtxnobjects = 10\n"; }
    // The fault block is numbered for the server's first session, so the session opened by the
    // reconnect is not dropped again. All eight files fit one batch of ten, which puts the drop at
    // object 4 inside it.
    std::string moreConfig() override { return "\n[faults 1]\ndropatobject = 4\n"; }
};

TEST_F(DroppedSession, AReconnectInTheMiddleOfABatchCompletesTheRestore)
{
    smallFiles(8);
    backupTree();
    if (HasFatalFailure()) return;
    options(s)->commRestartDuration = 1;
    options(s)->commRestartInterval = 1;
    ASSERT_EQ(restoreAll([](RestoreSpec& p) { p.filesOnly = 1; }), 0);
    auto a = treeOf(src.path() + "/s"), b = treeOf(dst.path() + "/s");
    ASSERT_EQ(b.size(), a.size());
    for (auto& [n, x] : a) EXPECT_EQ(b[n].content, x.content) << n;
    // Any of the three consecutive reopen reports will do. Without this check the test would also
    // pass if the session had never been dropped.
    EXPECT_GT(calls.count(RM_CB_REOPEN_1) + calls.count(RM_CB_REOPEN_1 + 1) + calls.count(RM_CB_REOPEN_1 + 2), 0);
}

struct Unavailable : RestBatch {
    // One object per retrieval, so a single unavailable answer costs exactly one file.
    std::string serverLines() override { return "maxtxnobjects = 1\n"; }
    std::string moreConfig() override { return "\n[faults]\nunavailable = 1\n"; }
};

TEST_F(Unavailable, TheTwentyFirstUnavailableObjectEndsTheRestore)
{
    smallFiles(3);
    backupTree();
    if (HasFatalFailure()) return;
    // The first retrieval of the session is unavailable; the others restore.
    ASSERT_EQ(restoreAll([](RestoreSpec& p) { p.filesOnly = 1; }), 0);
    EXPECT_EQ(calls.count(RM_CB_UNAVAILABLE), 1);
    EXPECT_EQ(treeOf(dst.path() + "/s").size(), 2u);

    // With twenty such objects counted already, the next one ends the
    // restore with 14; a new session counts its retrievals from one again.
    calls.calls.clear();
    Sess_o* other = signedOn();
    // restoreAll works on the fixture's current session, so the new one is swapped in for the run
    // and the old one put back before the results are checked.
    std::swap(s, other);
    int rc = restoreAll([](RestoreSpec& p) { p.filesOnly = 1; },
                        [](RestoreObj* o) { o->unavailable = RP_UNAVAILABLE_LIMIT; });
    std::swap(s, other);
    EXPECT_EQ(rc, 14);
    EXPECT_EQ(calls.count(RM_CB_UNAVAILABLE), 1);
    ASSERT_FALSE(calls.calls.empty());
    EXPECT_EQ(calls.calls.back(), std::make_pair(int(RM_CB_END), 14));
}

// Each restore runs in a session of its own, the server's 2nd to 5th.
struct BrokenStreams : RestBatch {
    // Block n applies to the n-th session. The first session stores the tree and has no block, so
    // the backup stays undisturbed.
    std::string moreConfig() override
    {
        return "\n[faults 2]\nwrongid = yes\n[faults 3]\nendtwice = 2\n[faults 4]\nshortdata = 2 0\n"
               "[faults 5]\nshortdata = 2 12\n";
    }
};

// An end of data for another object, or twice for one, stops the restore;
// data short of what its stream announced fails its object alone. Nothing
// partial is left under a file's name.
TEST_F(BrokenStreams, AStreamOutOfStepStopsAndShortDataFailsItsObject)
{
    smallFiles(4);
    backupTree();
    if (HasFatalFailure()) return;
    // The order of the cases is tied to the session numbers: the first case gets session 2, the
    // next session 3. Inserting or moving a case means changing the fault blocks too. Of four
    // files, the double end at object 2 leaves two, while each short stream costs one file and the
    // restore still returns RC_OK.
    struct Case { const char* name; int result; int failedIncomplete; size_t files; } cases[] = {
        {"another object's end", RC_SYSTEM_ERROR, 0, 0},
        {"an end sent twice", RC_SYSTEM_ERROR, 0, 2},
        {"no data at all", RC_OK, 1, 3},
        {"data cut in a block", RC_OK, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the destination but keeps the directory itself; files left from the case before
        // would spoil the count.
        ASSERT_EQ(system(("rm -rf '" + dst.path() + "'/*").c_str()), 0);
        calls = RestCalls{};
        Sess_o* other = signedOn();
        std::swap(s, other);
        int rc = restoreAll([](RestoreSpec& p) { p.filesOnly = 1; });
        std::swap(s, other);
        EXPECT_EQ(rc, c.result);
        int incomplete = 0;
        for (auto& k : calls.calls) incomplete += k.first == RM_CB_FAILED && k.second == RC_DATA_INCOMPLETE;
        EXPECT_EQ(incomplete, c.failedIncomplete);
        size_t files = 0;
        for (auto& [n, x] : treeOf(dst.path())) {
            if (x.kind != "file") continue;
            ++files;
            // Each file found is compared with its source, so a partial one fails here, and a
            // leftover under another name raises the count below.
            EXPECT_EQ(x.content, zqtReadFile(src.path() + n)) << n;
        }
        EXPECT_EQ(files, c.files);
    }
}

TEST_F(RestBatch, ALinkNeverReplacesAFileTheUserKeeps)
{
    smallFiles(1);
    ASSERT_EQ(symlink("f0", (src.path() + "/s/link").c_str()), 0);
    backupTree();
    if (HasFatalFailure()) return;
    const std::string kept = dst.path() + "/s/link";
    ASSERT_EQ(system(("mkdir -p '" + dst.path() + "/s'").c_str()), 0);
    zqtWriteFile(kept, "mine");
    // Never replace, and "skip all" given at the first question.
    for (auto tune : std::vector<std::function<void(RestoreSpec&)>>{
             [](RestoreSpec& p) { p.replaceSetting = RM_REPL_NEVER; p.replaceState = RM_STATE_ASK; },
             [](RestoreSpec& p) { p.replaceSetting = 0; p.replaceState = RM_STATE_ASK; }}) {
        calls.replies[RM_CB_EXISTS] = {RC_SKIP_ALL};
        // Both f0 and link are occupied before each round. Whichever comes first in the second
        // round raises the question, and the skip-all answer then has to hold for the other as
        // well.
        unlink((dst.path() + "/s/f0").c_str());
        zqtWriteFile(dst.path() + "/s/f0", "mine too");
        ASSERT_EQ(restoreAll([&](RestoreSpec& p) {
            p.filesOnly = 1;
            tune(p);
        }),
                  0);
        struct stat st;
        // lstat and not stat: a restored link to f0 would look like a regular file if it were
        // followed.
        ASSERT_EQ(lstat(kept.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(zqtReadFile(kept), "mine");
    }
}

} // namespace

namespace {

struct MountNeeded : RestBatch {
    std::string serverLines() override { return "maxtxnobjects = 1\n"; }
    // The block carries no session number and so holds for each new session, which lets every case
    // below meet the mount again.
    std::string moreConfig() override { return "\n[faults]\nmount = 1\n"; }
};

TEST_F(MountNeeded, AMediaWaitIsAnsweredByTheMode)
{
    smallFiles(2);
    backupTree();
    if (HasFatalFailure()) return;
    struct Case {
        const char* what;
        int tapePrompt, msgMode, reply;   // the reply to kind 8
        // Expected results for the two files: a wait restores both, while a skip loses the one
        // that needed the mount and is reported as one failure with RC_SKIPPED.
        size_t restored;
        int clientWaits, skips;
    } cases[] = {
        {"wait without asking", 0, 4, RC_CONTINUE, 2, 1, 0},
        {"asked: skip this one", 1, 4, RC_MEDIA_SKIP_ASK_AGAIN, 1, 0, 1},
        {"asked: wait", 1, 4, RC_MEDIA_WAIT_ASK_AGAIN, 2, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The server's first retrieval of every session needs the mount.
        Sess_o* fresh = signedOn();
        // The options belong to a session, so they are set on the new one before it is swapped in.
        options(fresh)->tapePrompt = c.tapePrompt;
        options(fresh)->msgMode = c.msgMode;
        std::swap(s, fresh);
        calls.calls.clear();
        calls.replies[RM_CB_MEDIA_WAIT] = {c.reply};
        ASSERT_EQ(system(("rm -rf '" + dst.path() + "/s'").c_str()), 0);
        EXPECT_EQ(restoreAll([](RestoreSpec& p) { p.filesOnly = 1; }), 0);
        std::swap(s, fresh);
        EXPECT_EQ(treeOf(dst.path() + "/s").size(), c.restored);
        // Without tapePrompt the question is not asked at all, so the reply prepared in the first
        // case stays unused.
        EXPECT_EQ(calls.count(RM_CB_MEDIA_WAIT), c.tapePrompt ? 1 : 0);
        EXPECT_EQ(calls.count(RM_CB_CLIENT_WAIT), c.clientWaits);
        int skips = 0;
        for (auto& k : calls.calls) skips += k.first == RM_CB_FAILED && k.second == RC_SKIPPED;
        EXPECT_EQ(skips, c.skips);
    }
}

TEST_F(RestBatch, ARetrieveBringsBackTheArchiveCopyAndAKeptLinkGroupIsOnlyReported)
{
    const std::string S = src.path();
    mkdir((S + "/r").c_str(), 0755);
    zqtWriteFile(S + "/r/h1", "linked");
    ASSERT_EQ(link((S + "/r/h1").c_str(), (S + "/r/h2").c_str()), 0);
    std::vector<RestObject> objs;
    // Collects from inside /r, so the two names are stored but the directory itself is not.
    collect("/r", &objs);
    for (auto& o : objs) o.archive = true;
    ASSERT_EQ(store(objs), 0);
    // Does not go through restoreAll, since this needs RM_RETRIEVE and a query on /r itself. The
    // complete path is not asked for either, so the names arrive as /h1 and /h2 directly below the
    // destination.
    auto retrieve = [&] {
        Run r;
        const std::string d = dst.path();
        prepare(r, "/r", "/*", &d, RM_RETRIEVE, [](RestoreSpec& p) {
            p.filesOnly = 1;
            p.replaceSetting = RM_REPL_ALL;
            p.replaceState = RM_STATE_REPLACE;
        });
        EXPECT_EQ(rpBuildRestList(r.obj, &r.spec), 0);
        return rpDoIt(r.obj, &r.spec);
    };
    ASSERT_EQ(retrieve(), 0);
    auto b = treeOf(dst.path());
    EXPECT_EQ(linkGroups(b), std::set<std::set<std::string>>({{"/h1", "/h2"}}));
    EXPECT_EQ(b["/h1"].content, "linked");
    EXPECT_EQ(retrievals().size(), 1u);

    // Again: both names are there as one file; the second is reported
    // restored without its data.
    calls.calls.clear();
    ASSERT_EQ(retrieve(), 0);
    // The journal still holds the first run's request, so 2 means that this run sent one more.
    EXPECT_EQ(retrievals().size(), 2u);
    EXPECT_EQ(calls.count(RM_CB_RESTORED), 2);
    EXPECT_EQ(linkGroups(treeOf(dst.path())), std::set<std::set<std::string>>({{"/h1", "/h2"}}));
}

} // namespace

namespace {

struct AlwaysDropped : RestBatch {
    // No session number, so the sessions opened by reconnecting are dropped as well; compare
    // DroppedSession, where the second one gets through.
    std::string moreConfig() override { return "\n[faults]\ndropatobject = 1\n"; }
};

TEST_F(AlwaysDropped, ReconnectsOfOneBatchAreCapped)
{
    smallFiles(2);
    backupTree();
    if (HasFatalFailure()) return;
    options(s)->commRestartDuration = 1;
    options(s)->commRestartInterval = 1;
    // Every session is dropped at its first object: the restore gives up
    // with the communication failure instead of reconnecting for ever.
    int rc = restoreAll([](RestoreSpec& p) { p.filesOnly = 1; });
    EXPECT_LT(rc, 0);
    // One request for the first attempt and at most one for each permitted reconnect.
    EXPECT_LE(retrievals().size(), size_t(RP_MAX_REOPENS + 1));
    // The end is reported once even when the restore gives up.
    EXPECT_EQ(calls.count(RM_CB_END), 1);
}

struct DotDot : RestBatch {
    std::string moreConfig() override { return "\n[faults 2]\ndotdot = yes\n"; }
};

TEST_F(DotDot, AHostileServerWritesNothingOutsideTheDestination)
{
    smallFiles(3);
    backupTree();
    if (HasFatalFailure()) return;
    // The destination lies one level down in a directory of its own, so a file written beside it
    // shows up in the walk.
    TempDir around;
    const std::string inner = around.path() + "/dest";
    mkdir(inner.c_str(), 0755);
    Sess_o* other = signedOn();
    std::swap(s, other);
    Run r;
    prepare(r, "/s", "/*", &inner, RM_RESTORE, [](RestoreSpec& p) {
        p.subdir = 1;
        p.preservePath = RM_PP_COMPLETE;
    });
    EXPECT_EQ(rpBuildRestList(r.obj, &r.spec), 0);
    // The bad names fail their objects, not the restore as a whole, which still returns 0.
    EXPECT_EQ(rpDoIt(r.obj, &r.spec), 0);
    std::swap(s, other);
    auto t = treeOf(around.path());
    // The single entry is the destination directory, so nothing was written inside it either.
    EXPECT_EQ(t.size(), 1u) << t.rbegin()->first;
    EXPECT_TRUE(t.count("/dest"));
    // Makes sure the objects were refused and reported, and not just missing from the list.
    EXPECT_GT(calls.count(RM_CB_FAILED), 0);
}

} // namespace

namespace {

struct OneByOne : RestBatch {
    // Each file would be a batch of its own, so the skip-all answer has to outlast the batch in
    // which it was given.
    std::string serverLines() override { return "maxtxnobjects = 1\n"; }
};

TEST_F(OneByOne, SkipAllIsAskedOnceAndKeepsEveryExistingFile)
{
    smallFiles(3);
    backupTree();
    if (HasFatalFailure()) return;
    mkdir((dst.path() + "/s").c_str(), 0755);
    for (int i = 0; i < 3; ++i) zqtWriteFile(dst.path() + "/s/f" + std::to_string(i), "mine");
    calls.replies[RM_CB_EXISTS] = {RC_SKIP_ALL};
    ASSERT_EQ(restoreAll([](RestoreSpec& p) {
        p.filesOnly = 1;
        p.replaceSetting = 0;
        p.replaceState = RM_STATE_ASK;
    }),
              0);
    EXPECT_EQ(calls.count(RM_CB_EXISTS), 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(zqtReadFile(dst.path() + "/s/f" + std::to_string(i)), "mine");
    // Existing files are decided on before any data is asked for, so a restore that skips
    // everything sends no retrieval.
    EXPECT_TRUE(retrievals().empty());
}

} // namespace
