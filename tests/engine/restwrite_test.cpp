// Writing restored data: plain and compressed objects arrive as data verbs
// and equal their source; the replace questions change exactly the files
// their answers name; a full disk or a broken stream leaves no partial
// file and keeps the original; objects without data; the parent's times.
#include "engine/restcore.h"
#include "fileaccess/fioattrlocal.h"
#include "fileaccess/fiostream.h"
#include "fileaccess/lzw.h"
#include "runtime/options/optobject.h"
#include "runtime/retcodes.h"
#include "tests/support/testsupport.h"

#include <csignal>
#include <cstring>
#include <deque>
#include <functional>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Bytes = std::string;

// The front end: replies scripted per kind (140 once a script runs out),
// and every call noted.
struct Script {
    std::deque<int> replies[32];
    std::vector<std::pair<int, int>> calls;   // kind, data mode
    int failures = 0;
    std::function<void(int kind)> onCall;     // what else happens at a call
};

int scriptCallback(int kind, rCallBackData*, void* user, int rc, zqUint64_t, double, int mode)
{
    auto* s = static_cast<Script*>(user);
    s->calls.push_back({kind, mode});
    if (s->onCall) s->onCall(kind);
    if (kind == RM_CB_FAILED && rc) s->failures++;
    auto& q = s->replies[kind];
    if (q.empty()) return RC_CONTINUE;
    int r = q.front();
    q.pop_front();
    return r;
}

// The object data stream of a local file, as the backup side produces it.
Bytes streamOf(const std::string& path)
{
    fileSpec_t* spec = fmNewFileSpec("/", path.substr(0, path.rfind('/')).c_str(), path.substr(path.rfind('/')).c_str());
    fioStream* s = nullptr;
    Bytes out;
    EXPECT_EQ(fioOpen(spec, nullptr, FIO_READ, nullptr, &s), RC_OK);
    std::vector<unsigned char> buf(65536);
    for (uint32_t got = 0; s && fioRead(s, buf.data(), buf.size(), &got) == RC_OK; got = 0)
        out.append(reinterpret_cast<char*>(buf.data()), got);
    if (s) fioClose(s);
    fmDeleteFileSpec(spec);
    return out;
}

Bytes compress(const Bytes& in)
{
    cmObject* c = cmNewCompression();
    EXPECT_EQ(cmInitCompress(c, CM_LZW_MAX_CMP_BITS), RC_OK);
    Bytes out;
    std::vector<uint8_t> buf(4096);
    bool ended = false;
    for (;;) {
        long len = 0;
        int status = 0;
        int rc = cmCompressData(c, ended ? nullptr : reinterpret_cast<const uint8_t*>(in.data()),
                                ended ? 0 : (long)in.size(), buf.data(), (long)buf.size(), &len, &status);
        if (rc == RC_NO_MORE_DATA) break;
        EXPECT_EQ(rc, RC_OK);
        if (rc) break;
        if (status == CM_STATUS_OUTPUT_FULL) out.append(reinterpret_cast<char*>(buf.data()), len);
        else ended = true;
    }
    cmDeleteCompression(c);
    return out;
}

Attrib attribOf(const std::string& path)
{
    fileSpec_t* spec = fmNewFileSpec("/", path.substr(0, path.rfind('/')).c_str(), path.substr(path.rfind('/')).c_str());
    Attrib a{};
    EXPECT_EQ(fioGetAttrib(spec, &a, 0), RC_OK);
    fmDeleteFileSpec(spec);
    return a;
}

std::vector<std::string> listDir(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

long mtimeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long)st.st_mtime : -1;
}

class RestWrite : public ::testing::Test {
protected:
    TempDir dir;
    Script script;
    rCallBackData cb{};
    RestoreObj obj{};
    RestoreSpec spec{};
    std::vector<uint8_t> buffer;
    std::vector<unsigned char> verb;

    void SetUp() override
    {
        ASSERT_TRUE(optNewProcessObject(ctCLBackup));
        buffer.assign(RM_BUFFER_SMALL, 0);
        obj.cbData = &cb;
        obj.userData = &script;
        obj.callback = scriptCallback;
        obj.buffer = buffer.data();
        obj.bufferSize = (uint32_t)buffer.size();
        obj.expansion = cmNewExpansion();
        obj.pool = MEMPOOL_INVALID;
        spec.replaceSetting = RM_REPL_ASK;
        mkdir(dir.file("src").c_str(), 0755);
        mkdir(dir.file("dst").c_str(), 0755);
    }
    void TearDown() override
    {
        rcFinishRestore(&obj);
        cmDeleteExpansion(obj.expansion);
        optDeleteProcessObject();
    }

    std::string src(const std::string& name) { return dir.file("src/" + name); }
    std::string dst(const std::string& name) { return dir.file("dst/" + name); }

    // The destination record of name below dst (a path of "/dst" and more).
    fileSpec_t* destSpec(const std::string& rel)
    {
        std::string full = "/dst/" + rel;
        size_t cut = full.rfind('/');
        return fmNewFileSpec(dir.path().c_str(), full.substr(0, cut).c_str(), full.substr(cut).c_str());
    }

    // What a receive loop does for one object: the header (the replace
    // question when the destination exists), the data verbs of the stream
    // in pieces of at most chunk bytes, the end of the data. The result of
    // the first step that stopped the object, or 0.
    int restoreObject(const std::string& rel, const Attrib& a, const Bytes& data, bool compressed,
                      size_t chunk = 30000)
    {
        RestData rd;
        rcSetupRestData(&obj, &spec, &rd);
        rd.dest = destSpec(rel);
        rd.attrib = a;
        rd.objStartTime = 0;
        int rc = rcSetupParentFileSpec(&rd);
        struct stat st;
        if (!rc && lstat(fmGetFullName(rd.dest), &st) == 0 && spec.replaceState == RM_STATE_ASK)
            rc = rcHandleFileExistsCallBack(&obj, &spec, &rd);
        if (!rc) {
            rd.firstDataPending = 1;
            rd.dataExpected = 1;
            Bytes payload = std::string(1, compressed ? '\1' : '\0') + (compressed ? compress(data) : data);
            for (size_t at = 0; at < payload.size() && !rc; at += chunk) {
                size_t n = std::min(chunk, payload.size() - at);
                verb.assign(4, 0);
                verb.insert(verb.end(), payload.begin() + at, payload.begin() + at + n);
                rd.verb = verb.data();
                rd.verbLength = (uint32_t)verb.size();
                rd.headerLength = 4;
                rc = rcWriteFile(&obj, &spec, &rd);
                if (rc == RC_NO_MORE_DATA) rc = RC_OK;   // the expander saw the end already
                if (!rd.dataExpected) break;
            }
            if (!rc && rd.dataExpected && rd.compressed) {
                rd.flush = 1;
                rc = rcWriteFile(&obj, &spec, &rd);
                rd.flush = 0;
                if (rc == RC_NO_MORE_DATA) rc = RC_OK;
            }
            if (!rc && rd.dataExpected) rc = rcCloseFileHandle(&obj, &spec, &rd);
        }
        rcSetOverWrite(&spec);
        rcCleanupRestData(&rd);
        fmDeleteFileSpec(rd.dest);
        return rc;
    }

    // A source file and its stream.
    Bytes makeSource(const std::string& name, const std::string& content, mode_t mode = 0640)
    {
        zqtWriteFile(src(name), content);
        chmod(src(name).c_str(), mode);
        struct timespec t[2] = {{1500000000, 0}, {1500000000, 0}};
        utimensat(AT_FDCWD, src(name).c_str(), t, 0);
        return streamOf(src(name));
    }

    int count(int kind, int mode = -1)
    {
        int n = 0;
        for (auto& c : script.calls) n += c.first == kind && (mode < 0 || c.second == mode);
        return n;
    }
};

std::string pattern(size_t n, unsigned seed)
{
    std::string s(n, 0);
    for (size_t i = 0; i < n; ++i) s[i] = char("abcdefgh"[(i * 7 + seed + i / 97) % 8]);
    return s;
}

// Plain and compressed data, in verbs of several sizes, come out as the
// source's bytes, mode and times; compressed data larger than the buffer
// goes out in several blocks, each reported as expanded data.
TEST_F(RestWrite, PlainAndCompressedDataEqualTheSource)
{
    struct Case { const char* name; size_t size; bool compressed; size_t chunk; };
    const Case cases[] = {
        {"small", 10, false, 30000},   {"plain", 200000, false, 32764}, {"tiny-verbs", 5000, false, 7},
        {"zsmall", 100, true, 30000},  {"zbig", 300000, true, 32764},   {"ztiny", 20000, true, 5},
        {"empty-stream", 0, true, 30000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string content = pattern(c.size, (unsigned)c.size);
        Bytes stream = makeSource(c.name, content);
        script.calls.clear();
        ASSERT_EQ(restoreObject(c.name, attribOf(src(c.name)), stream, c.compressed, c.chunk), RC_OK);
        EXPECT_EQ(zqtReadFile(dst(c.name)), content);
        struct stat st;
        ASSERT_EQ(stat(dst(c.name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(st.st_mtime, 1500000000);
        EXPECT_EQ(count(RM_CB_OPENING), 1);
        if (c.compressed && c.size > RM_BUFFER_SMALL) {
            EXPECT_GT(count(RM_CB_PROGRESS, RM_DATA_EXPANDED), 1);
        }
        if (!c.compressed) {
            EXPECT_EQ(count(RM_CB_PROGRESS, RM_DATA_EXPANDED), 0);
        }
    }
    EXPECT_EQ(script.failures, 0);
    EXPECT_EQ(listDir(dir.file("dst")).size(), std::size(cases));
}

// The answers to "the destination exists": replace, skip, replace all
// (no further questions, every later file replaced), skip all (no
// further questions, every later file kept), cancel.
TEST_F(RestWrite, ReplaceQuestionsChangeExactlyTheFilesTheyName)
{
    struct Case {
        const char* name;
        std::vector<int> replies;
        std::vector<bool> replaced;   // of files f0 .. f3, all existing
        int questions;
        int lastResult;
    };
    const Case cases[] = {
        {"replace-skip", {RC_REPLACE, RC_SKIP, RC_REPLACE, RC_SKIP}, {true, false, true, false}, 4, RC_SKIPPED},
        {"replace-all", {RC_SKIP, RC_REPLACE_ALL}, {false, true, true, true}, 2, RC_OK},
        {"skip-all", {RC_REPLACE, RC_SKIP_ALL}, {true, false, false, false}, 2, RC_SKIPPED},
        {"cancel", {RC_REPLACE, RC_USER_ABORT}, {true, false, false, false}, 2, RC_USER_ABORT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spec.replaceSetting = RM_REPL_ASK;
        rcSetOverWrite(&spec);
        script = Script{};
        for (int r : c.replies) script.replies[RM_CB_EXISTS].push_back(r);
        int rc = RC_OK;
        for (int i = 0; i < 4; ++i) {
            std::string f = std::string(c.name) + std::to_string(i);
            zqtWriteFile(dst(f), "old contents of " + f);
            Bytes stream = makeSource(f, "new " + f);
            if (rc == RC_USER_ABORT) continue;
            rc = restoreObject(f, attribOf(src(f)), stream, i % 2 == 1);
        }
        EXPECT_EQ(rc, c.lastResult);
        for (int i = 0; i < 4; ++i) {
            std::string f = std::string(c.name) + std::to_string(i);
            EXPECT_EQ(zqtReadFile(dst(f)), (c.replaced[i] ? "new " : "old contents of ") + f) << f;
        }
        EXPECT_EQ(count(RM_CB_EXISTS), c.questions);
    }
    // No temporary file stays behind.
    for (const auto& n : listDir(dir.file("dst"))) EXPECT_EQ(n.find(".zq"), std::string::npos) << n;
}

// A replace goes to a new file renamed over the original once complete:
// another name of the original (a hard link) keeps the old bytes, and the
// destination never holds a mix.
TEST_F(RestWrite, ReplaceTakesTheOriginalsPlaceWhole)
{
    zqtWriteFile(dst("f"), std::string(100000, 'o'));
    ASSERT_EQ(link(dst("f").c_str(), dst("other").c_str()), 0);
    spec.replaceSetting = RM_REPL_ALL;
    rcSetOverWrite(&spec);
    Bytes stream = makeSource("f", "short");
    ASSERT_EQ(restoreObject("f", attribOf(src("f")), stream, false), RC_OK);
    EXPECT_EQ(zqtReadFile(dst("f")), "short");
    EXPECT_EQ(zqtReadFile(dst("other")), std::string(100000, 'o'));
    EXPECT_EQ(listDir(dir.file("dst")), (std::vector<std::string>{"f", "other"}));
}

// Access denied on a file that may not be written: 143 forces this one;
// 904 forces every later one without asking; 144 keeps it. The superuser,
// who may write such a file, is not asked (run here as a test user then).
TEST_F(RestWrite, AccessDeniedAnswers)
{
    struct Case { const char* name; int reply; std::vector<bool> replaced; int questions; };
    const Case cases[] = {
        {"retry", RC_RETRY, {true, false}, 2},
        {"forceall", RC_REPLACE_ALL, {true, true}, 1},
        {"skip", RC_SKIP_DELETE_OR_ENV_UNSET, {false, false}, 2},
    };
    auto run = [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            script = Script{};
            spec.replaceSetting = RM_REPL_ALL;
            rcSetOverWrite(&spec);
            script.replies[RM_CB_ACCESS_DENIED] = {c.reply, RC_SKIP_DELETE_OR_ENV_UNSET};
            for (int i = 0; i < 2; ++i) {
                std::string f = std::string(c.name) + std::to_string(i);
                zqtWriteFile(dst(f), "read-only " + f);
                chmod(dst(f).c_str(), 0444);
                Bytes stream = makeSource(f, "new " + f);
                int rc = restoreObject(f, attribOf(src(f)), stream, false);
                EXPECT_EQ(rc, c.replaced[i] ? RC_OK : RC_SKIPPED) << f;
                EXPECT_EQ(zqtReadFile(dst(f)), (c.replaced[i] ? "new " : "read-only ") + f) << f;
            }
            EXPECT_EQ(count(RM_CB_ACCESS_DENIED), c.questions);
        }
        for (const auto& n : listDir(dir.file("dst"))) EXPECT_EQ(n.find(".zq"), std::string::npos) << n;
    };
    if (geteuid() != 0) {
        run();
        return;
    }
    // The superuser replaces files of modes 0444 and 000 without a question.
    for (mode_t mode : {0444, 0}) {
        std::string f = "root" + std::to_string(mode);
        zqtWriteFile(dst(f), "old");
        chmod(dst(f).c_str(), mode);
        Bytes stream = makeSource(f, "new " + f);
        script = Script{};
        spec.replaceSetting = RM_REPL_ALL;
        rcSetOverWrite(&spec);
        EXPECT_EQ(restoreObject(f, attribOf(src(f)), stream, false), RC_OK);
        EXPECT_EQ(zqtReadFile(dst(f)), "new " + f);
        EXPECT_EQ(count(RM_CB_ACCESS_DENIED), 0);
        unlink(dst(f).c_str());
    }
    struct passwd* user = getpwnam("zqtprivrun");
    ASSERT_NE(user, nullptr) << "scripts/testusers makes the test users";
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    for (const char* sub : {"src", "dst"}) ASSERT_EQ(chown(dir.file(sub).c_str(), user->pw_uid, user->pw_gid), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (setgid(user->pw_gid) != 0 || setuid(user->pw_uid) != 0) _exit(2);
        run();
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The rename that puts a complete file in place fails (a folder took its
// name meanwhile, where nothing or a file stood): the object fails, its
// temporary goes, nothing partial stays and what stands there is kept.
TEST_F(RestWrite, ARenameThatFailsLeavesNothingPartial)
{
    struct Case { const char* name; bool existing; int result; };
    const Case cases[] = {{"new", false, RC_FILE_EXISTS}, {"old", true, RC_ACCESS_DENIED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.existing) zqtWriteFile(dst(c.name), "original");
        Bytes stream = makeSource(c.name, pattern(50000, 5));
        script = Script{};
        spec.replaceSetting = RM_REPL_ALL;
        rcSetOverWrite(&spec);
        bool taken = false;
        int progress = 0;
        script.onCall = [&](int kind) {
            // The first progress call comes before the open, the second with data.
            if (kind != RM_CB_PROGRESS || ++progress != 2) return;
            taken = true;
            unlink(dst(c.name).c_str());
            ASSERT_EQ(mkdir(dst(c.name).c_str(), 0755), 0);
            zqtWriteFile(dst(c.name) + "/inside", "kept");
        };
        EXPECT_EQ(restoreObject(c.name, attribOf(src(c.name)), stream, false), c.result);
        EXPECT_TRUE(taken);
        EXPECT_EQ(listDir(dst(c.name)), std::vector<std::string>{"inside"});
    }
    EXPECT_EQ(listDir(dir.file("dst")), (std::vector<std::string>{"new", "old"}));
}

// A file that comes to stand at the name while the data is written, in a
// folder the restore made (where nothing is looked up first), is judged
// by the replace rules and asked about when the file is named: the answer
// decides which content stays, and no temporary is left.
TEST_F(RestWrite, AFileThatAppearsInAMadeFolderIsAskedAboutAtTheNaming)
{
    struct Case { const char* name; uint8_t setting; std::vector<int> replies; bool ours; int questions; int result; };
    const Case cases[] = {
        {"ask-replace", RM_REPL_ASK, {RC_REPLACE}, true, 1, RC_OK},
        {"ask-skip", RM_REPL_ASK, {RC_SKIP}, false, 1, RC_SKIPPED},
        {"replace-all", RM_REPL_ALL, {}, true, 0, RC_OK},
        {"never", RM_REPL_NEVER, {}, false, 0, RC_SKIPPED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = std::string("made-") + c.name;
        const std::string f = folder + "/f";
        Bytes first = makeSource("first", "the folder's first file");
        Bytes stream = makeSource("f", pattern(50000, 9));
        spec.replaceSetting = c.setting;
        rcSetOverWrite(&spec);
        script = Script{};
        ASSERT_EQ(restoreObject(folder + "/first", attribOf(src("first")), first, false), RC_OK);
        for (int r : c.replies) script.replies[RM_CB_EXISTS].push_back(r);
        int progress = 0;
        script.onCall = [&](int kind) {
            // The first progress call comes before the open, the second with data.
            if (kind == RM_CB_PROGRESS && ++progress == 2) zqtWriteFile(dst(f), "put there meanwhile");
        };
        EXPECT_EQ(restoreObject(f, attribOf(src("f")), stream, false), c.result);
        EXPECT_EQ(progress >= 2, true);
        EXPECT_EQ(zqtReadFile(dst(f)), c.ours ? pattern(50000, 9) : std::string("put there meanwhile"));
        EXPECT_EQ(count(RM_CB_EXISTS), c.questions);
        EXPECT_EQ(listDir(dst(folder)), (std::vector<std::string>{"f", "first"}));
    }
}

// The folder held open for the objects written in it is reached again when
// it was removed between two objects of one receive loop; a long run in one
// folder leaves no descriptor open once it ends.
TEST_F(RestWrite, AHeldFolderRemovedBetweenObjectsIsMadeAgain)
{
    auto openFds = [] { return listDir("/proc/self/fd").size(); };
    const size_t before = openFds();
    spec.replaceSetting = RM_REPL_ALL;
    rcSetOverWrite(&spec);
    Bytes stream = makeSource("f", "some data");
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(restoreObject("held/f" + std::to_string(i), attribOf(src("f")), stream, i % 2 == 1), RC_OK);
    RestData rd;
    rcSetupRestData(&obj, &spec, &rd);
    rd.attrib = attribOf(src("f"));
    auto empty = [&](const std::string& rel) {
        if (rd.dest) fmDeleteFileSpec(rd.dest);
        rd.dest = destSpec(rel);
        return rcCreateZeroLengthFile(&obj, &spec, &rd);
    };
    EXPECT_EQ(empty("held/e1"), RC_CONTINUE);
    ASSERT_EQ(system(("rm -rf '" + dst("held") + "'").c_str()), 0);
    EXPECT_EQ(empty("held/e2"), RC_CONTINUE);
    EXPECT_EQ(listDir(dst("held")), std::vector<std::string>{"e2"});
    rcCleanupRestData(&rd);
    fmDeleteFileSpec(rd.dest);
    rcFinishRestore(&obj);
    EXPECT_EQ(openFds(), before);
}

// A folder where a file is to go is never replaced: with every answer the
// object fails once, reported, and is not tried again and again.
TEST_F(RestWrite, AFolderAtTheNameIsNeverReplacedByAFile)
{
    for (uint8_t setting : {RM_REPL_ASK, RM_REPL_ALL, RM_REPL_ALL_DENIED}) {
        SCOPED_TRACE((int)setting);
        ASSERT_EQ(system(("rm -rf '" + dst("f") + "'").c_str()), 0);
        ASSERT_EQ(mkdir(dst("f").c_str(), 0755), 0);
        Bytes stream = makeSource("f", "a file");
        script = Script{};
        script.replies[RM_CB_EXISTS] = {RC_REPLACE};
        spec.replaceSetting = setting;
        rcSetOverWrite(&spec);
        EXPECT_EQ(restoreObject("f", attribOf(src("f")), stream, false), RC_SKIPPED);
        EXPECT_EQ(script.failures, 1);
        EXPECT_LE(count(RM_CB_EXISTS), 1);
        struct stat st;
        ASSERT_EQ(lstat(dst("f").c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
    }
    EXPECT_EQ(listDir(dir.file("dst")), std::vector<std::string>{"f"});
}

// A broken compressed stream fails the object: nothing of it stays, the
// original of a replace is kept, and the failure is reported.
TEST_F(RestWrite, BrokenCompressedDataLeavesNoPartialFile)
{
    Bytes stream = makeSource("f", pattern(100000, 3));
    Bytes bad = compress(stream);
    bad[0] = 0x12;   // not the expander's header
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing);
        if (existing) zqtWriteFile(dst("f"), "original");
        spec.replaceSetting = RM_REPL_ALL;
        rcSetOverWrite(&spec);
        script = Script{};
        RestData rd;
        rcSetupRestData(&obj, &spec, &rd);
        rd.dest = destSpec("f");
        rd.attrib = attribOf(src("f"));
        rd.firstDataPending = rd.dataExpected = 1;
        verb.assign(4, 0);
        verb.push_back(1);
        verb.insert(verb.end(), bad.begin(), bad.end());
        rd.verb = verb.data();
        rd.verbLength = (uint32_t)verb.size();
        EXPECT_EQ(rcWriteFile(&obj, &spec, &rd), RC_NOT_COMPRESSED);
        EXPECT_EQ(rd.dataExpected, 0);
        EXPECT_EQ(script.failures, 1);
        rcCleanupRestData(&rd);
        fmDeleteFileSpec(rd.dest);
        EXPECT_EQ(listDir(dir.file("dst")), existing ? std::vector<std::string>{"f"} : std::vector<std::string>{});
        if (existing) {
            EXPECT_EQ(zqtReadFile(dst("f")), "original");
        }
    }
}

// A disk that fills up while one file is written (a file size limit in a
// child process): with the answer skip (144) or any other answer no
// partial file stays and the original is intact; cancel ends with 101.
TEST_F(RestWrite, DiskFullLeavesNoPartialFileAndTheOriginal)
{
    struct Case { const char* name; bool existing; int reply; int result; };
    const Case cases[] = {
        {"new-skip", false, RC_SKIP_DELETE_OR_ENV_UNSET, RC_SKIPPED},
        {"old-skip", true, RC_SKIP_DELETE_OR_ENV_UNSET, RC_SKIPPED},
        {"old-other", true, RC_CONTINUE, RC_SKIP_DELETE_OR_ENV_UNSET},
        {"old-cancel", true, RC_USER_ABORT, RC_USER_ABORT},
    };
    std::string big = pattern(2000000, 1);
    Bytes stream = makeSource("big", big);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.existing) zqtWriteFile(dst(c.name), "original of " + std::string(c.name));
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit lim = {256 * 1024, 256 * 1024};
            setrlimit(RLIMIT_FSIZE, &lim);
            spec.replaceSetting = RM_REPL_ALL;
            rcSetOverWrite(&spec);
            script = Script{};
            script.replies[RM_CB_DISK_FULL] = {c.reply};
            int rc = restoreObject(c.name, attribOf(src("big")), stream, false, 65536);
            _exit(rc == c.result && count(RM_CB_DISK_FULL) == 1 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        if (c.existing) {
            EXPECT_EQ(zqtReadFile(dst(c.name)), "original of " + std::string(c.name));
        } else {
            EXPECT_EQ(access(dst(c.name).c_str(), F_OK), -1);
        }
    }
    for (const auto& n : listDir(dir.file("dst"))) EXPECT_EQ(n.find(".zq"), std::string::npos) << n;
}

// Objects without data: an empty file with its attributes, a directory
// with its missing parents (its own attributes given when the restore
// ends); the parent's times come back after each.
TEST_F(RestWrite, ObjectsWithoutDataAndParentTimes)
{
    zqtWriteFile(src("empty"), "");
    chmod(src("empty").c_str(), 0604);
    struct timespec t[2] = {{1400000000, 0}, {1400000000, 0}};
    utimensat(AT_FDCWD, src("empty").c_str(), t, 0);
    mkdir(src("d").c_str(), 0750);
    utimensat(AT_FDCWD, src("d").c_str(), t, 0);
    Attrib fileAttr = attribOf(src("empty"));
    Attrib dirAttr = attribOf(src("d"));

    mkdir(dst("p").c_str(), 0755);
    struct timespec old[2] = {{1300000000, 0}, {1300000000, 0}};
    utimensat(AT_FDCWD, dst("p").c_str(), old, 0);

    struct Case { const char* rel; const Attrib* attr; };
    const Case cases[] = {{"p/empty", &fileAttr}, {"q/a/b/c", &dirAttr}, {"p/d", &dirAttr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rel);
        RestData rd;
        rcSetupRestData(&obj, &spec, &rd);
        rd.dest = destSpec(c.rel);
        rd.attrib = *c.attr;
        ASSERT_EQ(rcSetupParentFileSpec(&rd), RC_OK);
        EXPECT_EQ(rcCreateZeroLengthFile(&obj, &spec, &rd), RC_CONTINUE);
        rcCleanupRestData(&rd);
        fmDeleteFileSpec(rd.dest);
        rcFinishRestore(&obj);   // a directory's attributes come at the end
        struct stat st;
        ASSERT_EQ(stat(dst(c.rel).c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, 1400000000);
        EXPECT_EQ(st.st_mode & 07777, c.attr == &fileAttr ? 0604u : 0750u);
        if (c.attr == &fileAttr) {
            EXPECT_EQ(st.st_size, 0);
        }
    }
    EXPECT_EQ(mtimeOf(dst("p")), 1300000000);

    // Files written one after another into a directory: its times come
    // back when the next object lies elsewhere, not before.
    RestData rd;
    rcSetupRestData(&obj, &spec, &rd);
    utimensat(AT_FDCWD, dst("p/d").c_str(), old, 0);
    rd.dest = destSpec("p/d/x");
    ASSERT_EQ(rcSetupParentFileSpec(&rd), RC_OK);
    fileSpec_t* first = rd.dest;
    zqtWriteFile(dst("p/d/x"), "x");
    rd.dest = destSpec("p/d/y");
    ASSERT_EQ(rcSetupParentFileSpec(&rd), RC_OK);
    zqtWriteFile(dst("p/d/y"), "y");
    EXPECT_NE(mtimeOf(dst("p/d")), 1300000000);
    fileSpec_t* second = rd.dest;
    rd.dest = destSpec("p/z");
    ASSERT_EQ(rcSetupParentFileSpec(&rd), RC_OK);
    EXPECT_EQ(mtimeOf(dst("p/d")), 1300000000);
    rcCleanupRestData(&rd);
    fmDeleteFileSpec(first);
    fmDeleteFileSpec(second);
    fmDeleteFileSpec(rd.dest);
}

// The reconnect steps become kinds 20 to 24 with the step's value.
TEST_F(RestWrite, ReconnectStepsAreAskedAsTheirKinds)
{
    script.replies[RM_CB_REOPEN_1 + 2] = {RC_USER_ABORT};
    for (int state = 1; state <= 5; ++state)
        EXPECT_EQ(rcHandleReopenCallBack(state, &obj, state * 10), state == 3 ? RC_USER_ABORT : RC_CONTINUE);
    ASSERT_EQ(script.calls.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(script.calls[i].first, RM_CB_REOPEN_1 + i);
    EXPECT_EQ(cb.reopenState, 50);
}

// Names from the server: only real components pass.
TEST(RestWriteNames, UnsafeNamesAreRefused)
{
    struct Case { std::string path, name; int rc; };
    const Case cases[] = {
        {"/a/b", "/f", RC_OK},
        {"", "/f", RC_OK},
        {"/a", "", RC_OK},
        {"/a/..b", "/..c", RC_OK},
        {"/a/../b", "/f", RC_INVALID_VERB},
        {"/..", "/f", RC_INVALID_VERB},
        {"/a/.", "/f", RC_INVALID_VERB},
        {"/a", "/..", RC_INVALID_VERB},
        {"/a", "/.", RC_INVALID_VERB},
        {"/a//b", "/f", RC_INVALID_VERB},
        {"/a/", "/f", RC_INVALID_VERB},
        {"a/b", "/f", RC_INVALID_VERB},
        {"/a", "/f/g", RC_INVALID_VERB},
        {"/a", "/", RC_INVALID_VERB},
        {std::string("/a\0b", 4), "/f", RC_INVALID_VERB},
        {"/a", std::string("/f\0", 3), RC_INVALID_VERB},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rcCheckServerName(c.path.data(), (uint32_t)c.path.size(), c.name.data(), (uint32_t)c.name.size()),
                  c.rc)
            << c.path << " " << c.name;
}

}   // namespace
