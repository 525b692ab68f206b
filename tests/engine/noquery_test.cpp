// The no-query restore against the loopback server (its small files on the
// writer threads also on the classic road): a tree stored there
// comes back equal to its source, also when the connection drops in the
// middle (the engine reconnects and resumes); without reconnecting the
// restore stays restartable, is resumed or cancelled; hostile names are
// refused; a resumed stream that never meets its restart item is no
// success; the option and restart blocks byte for byte.
#include "engine/noquery.h"
#include "engine/restbatch.h"
#include "engine/restlist.h"
#include "engine/sendobj.h"
#include "fileaccess/fioattrlocal.h"
#include "fileaccess/lzw.h"
#include "fileaccess/fiostream.h"
#include "jur/pssys.h"
#include "runtime/bigendian.h"
#include "runtime/options/optrecord.h"
#include "runtime/threadguard.h"
#include "session/commobj.h"
#include "session/cubackverbs.h"
#include "session/cutxn.h"
#include "session/sesscontrol.h"
#include "session/verbcodes.h"
#include "tests/engine/enginetest.h"
#include "tests/engine/sparsesetting.h"
#include "tests/support/faulttable.h"
#include "tests/support/verbspec.h"

#include <algorithm>
#include <sstream>
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <sys/stat.h>
#include <vector>

namespace {

struct Calls {
    std::map<int, int> kinds;
    std::vector<int> failures;
    std::vector<std::string> failedNames;   // the names shown with each failure
    size_t touched = 0;
    std::function<int(int, int)> answer;   // kind, rc -> reply (none: 140)
    std::vector<std::pair<int, std::string>> events;   // opening, exists, restored and failed, with the name shown
    std::function<void(int, const std::string&)> onEvent;   // kind, name: before the answer
    std::thread::id caller = std::this_thread::get_id();
    int offThread = 0;   // calls made on another thread than the restore's
};

size_t length(const char* t) { return t ? strlen(t) : 0; }

// Every callback reads every name its data shows, as a front end may: a
// name that points into freed state is found by the sanitizer build.
int callback(int kind, rCallBackData* cb, void* user, int rc, zqUint64_t, double, int)
{
    auto* c = static_cast<Calls*>(user);
    c->kinds[kind]++;
    if (std::this_thread::get_id() != c->caller) c->offThread++;
    size_t seen = 0;
    if (cb) {
        for (const char* t : {cb->hl, cb->ll, cb->destFs, cb->destHl, cb->destLl, cb->volume, cb->device})
            seen += length(t);
        if (cb->attrib) seen += cb->attrib->mode & 1;
        if (cb->dest) seen += length(fmGetFullName(cb->dest));
    }
    c->touched += seen;
    const std::string name = cb ? std::string(cb->destHl ? cb->destHl : "") + (cb->destLl ? cb->destLl : "") : "";
    if (kind == RM_CB_OPENING || kind == RM_CB_RESTORED || kind == RM_CB_FAILED || kind == RM_CB_EXISTS)
        c->events.emplace_back(kind, name);
    if (c->onEvent) c->onEvent(kind, name);
    if (kind == RM_CB_FAILED) {
        c->failures.push_back(rc);
        c->failedNames.push_back(cb ? std::string(cb->destHl ? cb->destHl : "") + (cb->destLl ? cb->destLl : "") : "");
    }
    return c->answer ? c->answer(kind, rc) : RC_CONTINUE;
}

// The object data stream of a local file.
std::string streamOf(const std::string& path)
{
    size_t cut = path.rfind('/');
    fileSpec_t* spec = fmNewFileSpec("/", path.substr(0, cut).c_str(), path.substr(cut).c_str());
    fioStream* s = nullptr;
    std::string out;
    EXPECT_EQ(fioOpen(spec, nullptr, FIO_READ, nullptr, &s), RC_OK);
    std::vector<unsigned char> buf(65536);
    for (uint32_t got = 0; s && fioRead(s, buf.data(), buf.size(), &got) == RC_OK; got = 0)
        out.append(reinterpret_cast<char*>(buf.data()), got);
    if (s) fioClose(s);
    fmDeleteFileSpec(spec);
    return out;
}

// The attribute block of a local object as the backup side sends it.
std::string wireAttrib(const std::string& path)
{
    size_t cut = path.rfind('/');
    fileSpec_t* spec = fmNewFileSpec("/", path.substr(0, cut).c_str(), path.substr(cut).c_str());
    Attrib a{};
    EXPECT_EQ(fioGetAttrib(spec, &a, 0), RC_OK);
    fmDeleteFileSpec(spec);
    std::string b(ATTR_WIRE_LEN, '\0');
    auto* w = reinterpret_cast<uint8_t*>(b.data());
    int n = AttribToNet(w, &a);
    b.resize(size_t(n + AttribDepToNetDep(w + n, &a)));
    return b;
}

std::string compress(const std::string& in)
{
    cmObject* c = cmNewCompression();
    EXPECT_EQ(cmInitCompress(c, CM_LZW_MAX_CMP_BITS), RC_OK);
    std::string out;
    std::vector<uint8_t> buf(4096);
    for (bool ended = false;;) {
        long len = 0;
        int status = 0;
        int rc = cmCompressData(c, ended ? nullptr : reinterpret_cast<const uint8_t*>(in.data()),
                                ended ? 0 : (long)in.size(), buf.data(), (long)buf.size(), &len, &status);
        if (rc) break;
        if (status == CM_STATUS_OUTPUT_FULL) out.append(reinterpret_cast<char*>(buf.data()), len);
        else ended = true;
    }
    cmDeleteCompression(c);
    return out;
}

struct Stat {
    std::string content;
    unsigned mode = 0;
    long mtime = 0;
    bool dir = false;
};

// Every object below root by its relative name.
std::map<std::string, Stat> walk(const std::string& root)
{
    std::map<std::string, Stat> out;
    zqtWalkTree(root, [&](const std::string& r, const struct stat& st) {
        Stat s;
        s.mode = st.st_mode & 07777;
        s.mtime = (long)st.st_mtime;
        s.dir = S_ISDIR(st.st_mode);
        if (S_ISLNK(st.st_mode)) {
            char text[256];
            ssize_t n = readlink((root + r).c_str(), text, sizeof text);
            s.content = "link to " + std::string(text, n > 0 ? size_t(n) : 0);
        } else if (!s.dir) {
            s.content = zqtReadFile(root + r);
        }
        out[r] = s;
    });
    return out;
}

struct NoQuery : EngineServer {
    TempDir dir;
    Calls calls;
    rCallBackData cb{};
    std::vector<uint8_t> buffer;
    RestoreObj* obj = nullptr;
    RestoreSpec spec{};
    size_t stored = 0;

    void SetUp() override
    {
        scSetRestartMinute(1);
        EngineServer::SetUp();
        mkdir(dir.file("src").c_str(), 0755);
        mkdir(dir.file("out").c_str(), 0755);
    }
    void TearDown() override
    {
        freeRestore();
        scSetRestartMinute(60);
        EngineServer::TearDown();
    }
    void freeRestore()
    {
        if (!obj) return;
        rpDestroyRestList(obj);   // a classic restore's
        rmDestroyMemPool(obj);
        cmDeleteExpansion(obj->expansion);
        rcDeleteDestDirs(obj->destDirs);   // left by a receive loop run on its own
        delete obj;
        obj = nullptr;
        if (spec.source) fmDeleteFileSpec(spec.source);
        if (spec.dest) fmDeleteFileSpec(spec.dest);
        spec = RestoreSpec{};
    }

    // A local tree of files in dirs directories below src/t, stored on the
    // server as /home/t/...: names, contents, modes and times all differ.
    void seed(int files, int dirs, bool storeDirs = true, bool links = false, bool hardLinks = false)
    {
        std::vector<std::string> names;
        for (int d = 0; d < dirs; ++d) {
            std::string rel = "/t/d" + std::to_string(d);
            mkdir(dir.file("src/t").c_str(), 0755);
            mkdir(dir.file("src" + rel).c_str(), 0750);
            if (storeDirs) names.push_back(rel);
        }
        for (int i = 0; i < files; ++i) {
            std::string rel = "/t/d" + std::to_string(i % dirs) + "/f" + std::to_string(i);
            std::string content(size_t(i * 37 % 3000), char('a' + i % 26));
            content += "file " + std::to_string(i);
            zqtWriteFile(dir.file("src" + rel), content);
            chmod(dir.file("src" + rel).c_str(), 0600 | (i % 8) << 3);
            struct timespec t[2] = {{1600000000 + i, 0}, {1600000000 + i, 0}};
            utimensat(AT_FDCWD, dir.file("src" + rel).c_str(), t, 0);
            names.push_back(rel);
        }
        if (hardLinks) {
            // f0 under two more names, one in another directory.
            for (const char* rel : {"/t/d1/h0", "/t/d0/h0b"}) {
                ASSERT_EQ(link(dir.file("src/t/d0/f0").c_str(), dir.file(std::string("src") + rel).c_str()), 0);
                names.push_back(rel);
            }
        }
        for (int d = 0; links && d < dirs; ++d) {
            std::string rel = "/t/d" + std::to_string(d) + "/link";
            ASSERT_EQ(symlink(("f" + std::to_string(d)).c_str(), dir.file("src" + rel).c_str()), 0);
            struct timespec t[2] = {{1550000000 + d, 0}, {1550000000 + d, 0}};
            utimensat(AT_FDCWD, dir.file("src" + rel).c_str(), t, AT_SYMLINK_NOFOLLOW);
            names.push_back(rel);
        }
        for (int d = 0; d < dirs; ++d) {
            struct timespec t[2] = {{1500000000 + d, 0}, {1500000000 + d, 0}};
            utimensat(AT_FDCWD, dir.file("src/t/d" + std::to_string(d)).c_str(), t, 0);
        }
        for (size_t at = 0; at < names.size(); at += 200) {
            ASSERT_EQ(cuBeginTxn(s), 0);
            for (size_t k = at; k < std::min(names.size(), at + 200); ++k) store(names[k]);
            int outcome = -1;
            ASSERT_EQ(cuCommitTxn(s, &outcome), 0);
            ASSERT_EQ(outcome, 0);
        }
    }
    void store(const std::string& rel)
    {
        std::string local = dir.file("src" + rel);
        size_t cut = rel.rfind('/');
        Spec sp(rel.substr(0, cut).c_str(), rel.substr(cut).c_str(), fsID);
        fmSetFileSpace(sp.p, "/home");
        struct stat st;
        lstat(local.c_str(), &st);
        bool isDir = S_ISDIR(st.st_mode);
        std::string attr = wireAttrib(local);
        if (S_ISLNK(st.st_mode)) {
            char text[256];
            ssize_t n = readlink(local.c_str(), text, sizeof text);
            ASSERT_GT(n, 0);
            ASSERT_EQ(cuBackIns(s, sp.p, 1, 1, 11, "", engineBytes(attr), uint16_t(attr.size()), 0, uint32_t(n), 2), 0);
            uint8_t* buf = s->sessGetBufferP(s);
            memcpy(buf + 4, text, size_t(n));
            verbSetHeader(buf, VB_Data, uint32_t(4 + n));
            ASSERT_EQ(s->sessSendVerb(s, buf), 0);
            ++stored;
            return;
        }
        // Every third file goes compressed, as the backup side sends it when
        // compression is on.
        bool packed = !isDir && stored % 3 == 1;
        std::string data = isDir ? "" : packed ? std::string(1, '\1') + compress(streamOf(local))
                                               : std::string(1, '\0') + streamOf(local);
        ASSERT_EQ(cuBackIns(s, sp.p, isDir ? 2 : 1, 1, 11, "", engineBytes(attr), uint16_t(attr.size()), 0,
                            uint32_t(data.size()), 2),
                  0);
        uint8_t* buf = s->sessGetBufferP(s);
        for (size_t p = 0; p < data.size(); p += 30000) {
            size_t n = std::min<size_t>(30000, data.size() - p);
            memcpy(buf + 4, data.data() + p, n);
            verbSetHeader(buf, VB_Data, uint32_t(4 + n));
            ASSERT_EQ(s->sessSendVerb(s, buf), 0);
        }
        ++stored;
    }

    // The restore of /home/t/* with its subdirectories to out, the whole
    // path kept.
    void prepare(Sess_o* on, uint8_t replace = RM_REPL_ASK)
    {
        freeRestore();
        buffer.assign(RM_BUFFER_SMALL, 0);
        obj = new RestoreObj{};
        obj->session = on;
        obj->cbData = &cb;
        obj->userData = &calls;
        obj->callback = callback;
        obj->buffer = buffer.data();
        obj->bufferSize = (uint32_t)buffer.size();
        obj->expansion = cmNewExpansion();
        obj->objTypeFilter = RM_OBJ_BOTH;
        obj->mediaWaitMode = RC_MEDIA_WAIT_ASK_NO_MORE;
        obj->pool = MEMPOOL_INVALID;
        spec.source = fmNewFileSpec("/home", "/t", "/*");
        fmSetfsID(spec.source, fsID);
        spec.source->dirDelimiter = '/';
        spec.dest = fmNewFileSpec(dir.path().c_str(), "/out", "");
        spec.dest->dirDelimiter = '/';
        spec.subdir = 1;
        spec.preservePath = RM_PP_COMPLETE;
        spec.replaceSetting = replace;
        spec.waitNotice = 2;
        rcSetOverWrite(&spec);
        snprintf(spec.node, sizeof spec.node, "ALPHA");
    }

    // The restore prepared, on the no-query road or the classic one (the
    // list queried first, restored in batches).
    int restoreOn(bool classic)
    {
        if (!classic) return nqrNoQryRestore(obj, &spec);
        obj->versions = RM_ACTIVE_ONLY;
        spec.wildcards = 1;
        spec.wholeDir = 1;
        int rc = rpBuildRestList(obj, &spec);
        return rc ? rc : rpDoIt(obj, &spec);
    }

    Sess_o* newSession(uint16_t restartDuration)
    {
        Sess_o* n = alphaSession();
        options(n)->commRestartDuration = restartDuration;
        options(n)->commRestartInterval = 0;
        EXPECT_EQ(Logon(n), 0);
        return n;
    }

    std::vector<CuRestartInfo> restartable(Sess_o* on)
    {
        std::vector<CuRestartInfo> out;
        EXPECT_EQ(cuBeginTxn(on), 0);
        EXPECT_EQ(cuRestQry(on, "ALPHA", ""), 0);
        for (int i = 0; i < 50; ++i) {
            CuRestartInfo e{};
            int rc = cuGetRestQryResp(on, nullptr, nullptr, &e, nullptr, nullptr);
            if (rc) {
                EXPECT_TRUE(rc == RC_NO_MORE_DATA || rc == RC_ABORT_NO_MATCH) << rc;
                break;
            }
            out.push_back(e);
        }
        return out;
    }

    // f0 and its two further names (seed with hardLinks) are one file.
    void expectOneLinkGroup()
    {
        struct stat a, b, c;
        ASSERT_EQ(stat(dir.file("out/t/d0/f0").c_str(), &a), 0);
        ASSERT_EQ(stat(dir.file("out/t/d1/h0").c_str(), &b), 0);
        ASSERT_EQ(stat(dir.file("out/t/d0/h0b").c_str(), &c), 0);
        EXPECT_EQ(a.st_ino, b.st_ino);
        EXPECT_EQ(a.st_ino, c.st_ino);
        EXPECT_EQ(a.st_nlink, 3u);
    }

    void expectTreeEqual()
    {
        auto want = walk(dir.file("src"));
        auto got = walk(dir.file("out"));
        ASSERT_EQ(got.size(), want.size());
        for (auto& [name, w] : want) {
            auto it = got.find(name);
            ASSERT_NE(it, got.end()) << name;
            EXPECT_EQ(it->second.dir, w.dir) << name;
            EXPECT_EQ(it->second.content, w.content) << name;
            if (name == "/t") continue;   // made on the way, not stored
            EXPECT_EQ(it->second.mode, w.mode) << name;
            EXPECT_EQ(it->second.mtime, w.mtime) << name;
        }
    }
};

// The two blocks the request carries, field by field.
TEST_F(NoQuery, OptionAndRestartBlocks)
{
    prepare(s, RM_REPL_NEVER);
    CuNqrOptions o;
    InitOptionsInfo(obj, &spec, &o);
    EXPECT_EQ(o.byte[0], RM_OBJ_NOQUERY);
    EXPECT_EQ(o.byte[1], 2);
    EXPECT_EQ(o.byte[2], 2);
    EXPECT_EQ(o.byte[3], 1);   // never replace
    EXPECT_EQ(o.byte[4] | o.byte[5], 0);
    uint8_t block[NQR_RESTART_BLOCK_MAX];
    uint16_t len = 0;
    ASSERT_EQ(buildOptionsInfo(&spec, block, &len), 0);
    std::string src = "/home/t/*", dst = dir.path() + "/out/";
    std::string want = std::string{char(RM_PP_COMPLETE), char(RM_REPL_NEVER), 1};
    want += std::string{char(0), char(src.size() + 1)} + src + '\0';
    want += std::string{char((dst.size() + 1) >> 8), char((dst.size() + 1) & 0xff)} + dst + '\0';
    want += '\0';
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), len), want);
}

// 2,000 files and a symbolic link in each of 40 directories; the connection drops when the 1,200th
// object begins: the engine reconnects, resumes (the server starts again
// before the object that was cut), skips what it wrote and ends with the
// tree equal to its source.
TEST_F(NoQuery, ADroppedConnectionIsResumedAndTheTreeEqualsTheSource)
{
    seed(2000, 40, true, true);
    ASSERT_TRUE(server.restart(scenarioConfig() + "[faults 1]\ndropatobject = 1200\n"));
    Sess_o* r = newSession(2);
    prepare(r, RM_REPL_ASK);
    calls.answer = [](int kind, int) { return kind == RM_CB_EXISTS ? RC_REPLACE : RC_CONTINUE; };
    size_t before = server.journal().size();
    EXPECT_EQ(nqrNoQryRestore(obj, &spec), 0);
    expectTreeEqual();
    // The requests as the server received them: the first asks about what
    // exists and starts afresh; the resumed one replaces nothing it wrote
    // (option byte at 25) and asks for the restart (byte 33).
    std::vector<std::pair<std::string, std::string>> requests;
    std::istringstream journal(server.journal().substr(before));
    for (std::string line; std::getline(journal, line);) {
        std::istringstream w(line);
        std::string who, dir, code, name, length, hex;
        w >> who >> dir >> code >> name >> length >> hex;
        if (dir == "IN" && name == "NoQueryRestore" && hex.size() >= 68)
            requests.emplace_back(hex.substr(50, 2), hex.substr(66, 2));
    }
    using Bytes = std::pair<std::string, std::string>;
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0], (Bytes{"00", "00"}));
    for (size_t i = 1; i < requests.size(); ++i) EXPECT_EQ(requests[i], (Bytes{"01", "01"})) << "attempt " << i;
    EXPECT_GE(calls.kinds[RM_CB_REOPEN_1], 1);
    EXPECT_LE(calls.kinds[RM_CB_EXISTS], 1);   // at most the object that was cut
    EXPECT_TRUE(calls.failures.empty()) << (calls.failures.empty() ? 0 : calls.failures[0]);
    EXPECT_TRUE(restartable(newSession(0)).empty());
}

// A server that drops every session at the same object: the engine gives
// up after a few reconnects instead of trying for ever.
TEST_F(NoQuery, ReconnectsAreCapped)
{
    seed(20, 2);
    ASSERT_TRUE(server.restart(scenarioConfig() + "[faults]\ndropatobject = 5\n"));
    prepare(newSession(2));
    EXPECT_LT(nqrNoQryRestore(obj, &spec), 0);
    EXPECT_EQ(calls.kinds[RM_CB_REOPEN_1], NQR_MAX_RECONNECTS);
}

// Without reconnecting the interrupted restore is listed as restartable;
// resuming it from the list completes it; a cancelled one disappears.
TEST_F(NoQuery, AnInterruptedRestoreIsResumedOrCancelled)
{
    seed(300, 6, true, true);
    ASSERT_TRUE(server.restart(scenarioConfig() + "[faults 1]\ndropatobject = 150\n[faults 3]\ndropatobject = 40\n"));
    prepare(newSession(0));
    EXPECT_LT(nqrNoQryRestore(obj, &spec), 0);   // session 1: cut

    Sess_o* second = newSession(0);   // session 2: listed, resumed
    auto kept = restartable(second);
    ASSERT_EQ(kept.size(), 1u);
    prepare(second);   // the settings of the entry: the same restart block
    spec.restart = 1;
    calls.answer = [](int kind, int) { return kind == RM_CB_EXISTS ? RC_REPLACE : RC_CONTINUE; };
    EXPECT_EQ(nqrNoQryRestore(obj, &spec), 0);
    expectTreeEqual();
    EXPECT_TRUE(restartable(second).empty());

    prepare(newSession(0));   // session 3: cut again
    EXPECT_LT(nqrNoQryRestore(obj, &spec), 0);
    Sess_o* fourth = newSession(0);
    kept = restartable(fourth);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(cuCancelRestore(fourth, &kept[0]), 0);
    EXPECT_TRUE(restartable(fourth).empty());

    // Nothing to resume any more: the server refuses the restart, and the
    // answer "try again" runs it as a new restore.
    prepare(fourth);
    spec.restart = 1;
    calls.answer = [](int kind, int) {
        return kind == RM_CB_NO_RESTART ? RC_RETRY : kind == RM_CB_EXISTS ? RC_SKIP : RC_CONTINUE;
    };
    EXPECT_EQ(nqrNoQryRestore(obj, &spec), 0);
    EXPECT_EQ(calls.kinds[RM_CB_NO_RESTART], 1);
    EXPECT_TRUE(restartable(fourth).empty());
    expectTreeEqual();
}

// The server waits for a volume before the third object: the answers of
// the front end become the client's answers to the server; a quiet
// restore answers nothing and asks nothing.
TEST_F(NoQuery, MediaMountAnswers)
{
    seed(6, 1, false);
    struct Case { const char* name; int reply; bool prompt; int result; size_t files; const char* answer; };
    const Case cases[] = {
        {"wait", RC_MEDIA_WAIT_ASK_AGAIN, true, RC_OK, 6, "01"},
        {"wait-no-more", RC_MEDIA_WAIT_ASK_NO_MORE, true, RC_OK, 6, "04"},
        {"skip", RC_MEDIA_SKIP_ASK_AGAIN, true, RC_OK, 5, "03"},
        {"cancel", RC_USER_ABORT, true, RC_USER_ABORT, 0, "02"},
        {"quiet", RC_MEDIA_WAIT_ASK_AGAIN, false, RC_OK, 6, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(server.restart(scenarioConfig() + "[faults]\nmount = 3\n"));
        size_t before = server.journal().size();
        Sess_o* r = newSession(0);
        options(r)->tapePrompt = c.prompt ? 1 : 0;
        options(r)->msgMode = 1;   // VERBOSE
        prepare(r, RM_REPL_ALL);
        spec.waitNotice = 1;
        obj->mediaWaitMode = c.prompt ? RC_MEDIA_WAIT_ASK_AGAIN : RC_MEDIA_WAIT_ASK_NO_MORE;
        calls = Calls{};
        calls.answer = [&](int kind, int) { return kind == RM_CB_MEDIA_WAIT ? c.reply : RC_CONTINUE; };
        std::filesystem::remove_all(dir.file("out"));
        mkdir(dir.file("out").c_str(), 0755);
        EXPECT_EQ(nqrNoQryRestore(obj, &spec), c.result);
        EXPECT_EQ(calls.kinds[RM_CB_MEDIA_WAIT], c.prompt ? 1 : 0);
        size_t files = 0;
        for (auto& [name, st] : walk(dir.file("out"))) files += !st.dir;
        if (c.result == RC_OK) {
            EXPECT_EQ(files, c.files);
        }
        std::string journal = server.journal().substr(before);
        if (c.answer) {
            EXPECT_NE(journal.find(std::string("MediaMountResp 5 000558a5") + c.answer), std::string::npos);
        } else {
            EXPECT_EQ(journal.find("MediaMountResp"), std::string::npos);
        }
        if (c.reply == RC_MEDIA_WAIT_ASK_NO_MORE) {
            EXPECT_FALSE(r->sessGetBool(r, SI_MEDIA_MOUNT));
        }
    }
}

// The destination of an object by PRESERVEPATH, and in place without one.
TEST_F(NoQuery, DestinationsFollowPreservePath)
{
    prepare(s);
    fmSetPathName(spec.source, "/a/t");
    NqrData* nd = new NqrData{};
    snprintf(nd->path, sizeof nd->path, "/a/t/d0");
    snprintf(nd->name, sizeof nd->name, "/f");
    struct Case { uint32_t pp; bool dest; const char* full; };
    const Case cases[] = {
        {RM_PP_NONE, true, "/out/f"},        {RM_PP_SUBTREE, true, "/out/t/d0/f"},
        {RM_PP_COMPLETE, true, "/out/a/t/d0/f"}, {RM_PP_NOBASE, true, "/out/d0/f"},
        {RM_PP_COMPLETE, false, "/a/t/d0/f"},
    };
    fileSpec_t* dest = spec.dest;
    for (const Case& c : cases) {
        spec.preservePath = c.pp;
        spec.dest = c.dest ? dest : nullptr;
        ASSERT_EQ(SetDestination(obj, &spec, nd), 0);
        std::string root = c.dest ? dir.path() : "/home";
        EXPECT_EQ(fmGetFullName(nd->rd.dest), root + c.full) << c.pp;
        EXPECT_EQ(nd->rd.dest->fsID, c.dest ? dest->fsID : fsID);
        EXPECT_EQ(obj->destSet, c.dest ? 1u : 0u);
    }
    spec.dest = dest;
    fmDeleteFileSpec(nd->rd.dest);
    delete nd;
}

// IFNEWER: a local file at least as new as the server's copy stays, an
// older one is replaced, without questions.
TEST_F(NoQuery, IfNewerKeepsNewerLocalFiles)
{
    seed(4, 1, false);
    for (int i = 0; i < 4; ++i) {
        std::string f = dir.file("out/t/d0/f" + std::to_string(i));
        std::filesystem::create_directories(dir.file("out/t/d0"));
        zqtWriteFile(f, "local");
        long when = 1600000000 + i + (i % 2 ? 100 : -100);   // odd ones newer than the server's
        struct timespec t[2] = {{when, 0}, {when, 0}};
        utimensat(AT_FDCWD, f.c_str(), t, 0);
    }
    prepare(s, RM_REPL_ALL);
    spec.ifNewer = 1;
    EXPECT_EQ(nqrNoQryRestore(obj, &spec), 0);
    for (int i = 0; i < 4; ++i) {
        std::string got = zqtReadFile(dir.file("out/t/d0/f" + std::to_string(i)));
        EXPECT_EQ(got == "local", i % 2 == 1) << i;
    }
    EXPECT_EQ(calls.kinds[RM_CB_EXISTS], 2);   // the two kept ones, reported
}

// Files that appear in a directory the restore has just made, before their
// turn comes: each is still found and asked about, and the answer decides
// (skip keeps what stands there, replace puts the server's copy in).
TEST_F(NoQuery, FilesPlantedInADirectoryItMadeAreStillAskedAbout)
{
    seed(6, 1);
    struct Case { int reply; bool planted; };
    for (const Case& c : {Case{RC_SKIP, true}, Case{RC_REPLACE, false}}) {
        std::filesystem::remove_all(dir.file("out/t"));
        prepare(s, RM_REPL_ASK);
        const std::string d0 = dir.file("out/t/d0/");
        int planted = 0;
        calls.answer = [&](int kind, int) -> int {
            if (kind == RM_CB_EXISTS) return c.reply;
            // Once the restore has made the directory, every name it has not
            // reached yet is taken by someone else.
            if (kind == RM_CB_RESTORED && planted == 0 && std::filesystem::is_directory(d0))
                for (int i = 0; i < 6; ++i) {
                    std::string f = d0 + "f" + std::to_string(i);
                    if (std::filesystem::exists(f)) continue;
                    zqtWriteFile(f, "planted");
                    ++planted;
                }
            return RC_CONTINUE;
        };
        EXPECT_EQ(nqrNoQryRestore(obj, &spec), 0);
        ASSERT_GT(planted, 0);
        EXPECT_EQ(calls.kinds[RM_CB_EXISTS], planted);
        int kept = 0;
        for (int i = 0; i < 6; ++i) {
            std::string f = "/t/d0/f" + std::to_string(i);
            std::string got = zqtReadFile(dir.file("out" + f));
            if (got == "planted") ++kept;
            else EXPECT_EQ(got, zqtReadFile(dir.file("src" + f))) << f;
        }
        EXPECT_EQ(kept, c.planted ? planted : 0) << c.reply;
        calls = Calls{};
    }
}

// Further names of a file restored in the same file space become links to
// its first name: the group shares one inode again.
TEST_F(NoQuery, HardLinksKeepTheirGroup)
{
    seed(6, 2, true, false, true);
    prepare(s);
    EXPECT_EQ(nqrNoQryRestore(obj, &spec), 0);
    expectTreeEqual();
    expectOneLinkGroup();
    EXPECT_TRUE(calls.failures.empty());
}

// Without directory objects, every link name but the first lands in a
// directory the stream has not made yet (the server's order is random).
TEST_F(NoQuery, AHardLinkIntoADirectoryNotYetMadeIsLinked)
{
    seed(1, 2, false, false, true);
    prepare(s);
    EXPECT_EQ(nqrNoQryRestore(obj, &spec), 0);
    EXPECT_TRUE(calls.failures.empty()) << (calls.failures.empty() ? 0 : calls.failures[0]);
    expectOneLinkGroup();
}

// A hostile server's names with ".." are refused and reported; nothing is
// written outside the destination.
TEST_F(NoQuery, NamesThatClimbOutAreRefused)
{
    seed(12, 2);
    ASSERT_TRUE(server.restart(scenarioConfig() + "[faults]\ndotdot = yes\n"));
    prepare(newSession(0));
    EXPECT_EQ(nqrNoQryRestore(obj, &spec), 0);
    EXPECT_EQ(calls.failures.size(), stored);
    for (int rc : calls.failures) EXPECT_EQ(rc, RC_UNSAFE_NAME);
    // Each refusal names the object as the server sent it.
    for (const std::string& n : calls.failedNames) EXPECT_NE(n.find("../../"), std::string::npos) << n;
    EXPECT_TRUE(walk(dir.file("out")).empty());
    auto top = walk(dir.path());
    for (auto& [name, st] : top) EXPECT_TRUE(name.rfind("/src", 0) == 0 || name == "/out") << name;
}

// A resumed stream that never meets the object it was to resume from
// restores nothing after it and reports that instead of success.
TEST_F(NoQuery, ARestartItemNeverMetIsNoSuccess)
{
    seed(10, 2);
    prepare(s, RM_REPL_ALL);
    spec.restart = 1;
    CuNqrOptions o;
    InitOptionsInfo(obj, &spec, &o);
    uint8_t block[NQR_RESTART_BLOCK_MAX];
    uint16_t len = 0;
    ASSERT_EQ(buildOptionsInfo(&spec, block, &len), 0);
    fileSpec_t* req = fmCopyFileSpec(spec.source);
    fmSetPathName(req, "/t/*");
    nfDate never{};
    ASSERT_EQ(cuNoQryRestore(s, req, "ALPHA", "", &o, 0, block, len, &never), 0);
    fmDeleteFileSpec(req);
    char restartName[NQR_FULL_MAX + 1] = "/t/d0/none";
    EXPECT_EQ(RestoreFiles(obj, &spec, 0, restartName), RC_FILE_NOT_FOUND);
    EXPECT_TRUE(walk(dir.file("out")).empty());
}

}   // namespace

namespace {

// The regular files below root by their relative names, and every name
// that is a restore's temporary file.
std::map<std::string, std::string> filesBelow(const std::string& root, std::vector<std::string>* temps = nullptr)
{
    std::map<std::string, std::string> out;
    zqtWalkTree(root, [&](const std::string& r, const struct stat& st) {
        if (temps && r.find(".zqrestore.") != std::string::npos) temps->push_back(r);
        if (S_ISREG(st.st_mode)) out[r] = zqtReadFile(root + r);
    });
    return out;
}

} // namespace

// A broken or hostile server, one fault switch at a time (on the first
// session after each start; the sessions of a reconnect are sound): what
// the restore returns, which objects fail with which code, and that every
// file written equals its source with nothing beside it. The callbacks
// read every name they are shown, so that a name left pointing into freed
// state is found by the sanitizer build.
TEST_F(NoQuery, ABrokenStreamFailsWhatItBreaksAndNothingElse)
{
    seed(12, 2, false);
    const int all = 12;
    struct Case {
        const char* name;
        const char* faults;
        bool reconnect;
        int result;
        std::vector<int> failures;   // codes; 0 matches any code
        int files;                   // files restored
    };
    const Case cases[] = {
        // Shorter than the smallest stored object, whichever comes third;
        // a compressed one decodes to nothing at all.
        {"data cut short", "shortdata = 3 5", false, RC_OK, {RC_DATA_INCOMPLETE}, all - 1},
        {"no data at all", "shortdata = 3 0", false, RC_OK, {RC_DATA_INCOMPLETE}, all - 1},
        {"another object's end", "wrongid = yes", false, RC_SYSTEM_ERROR, {}, 0},
        {"an end sent twice", "endtwice = 4", false, RC_SYSTEM_ERROR, {}, 4},
        {"names too long", "longnames = yes", false, RC_OK, std::vector<int>(all, RC_NAME_TOO_LONG), 0},
        {"data unavailable", "unavailable = 5", false, 14, {}, 4},
        {"dropped at an object", "dropatobject = 6", true, RC_OK, {}, all},
        {"a stall past the bound", "stall = 6 2500", true, RC_OK, {}, all},
        {"a verb cut mid-data", "cutdata = 6", true, RC_OK, {}, all},
    };
    const auto source = filesBelow(dir.file("src"));
    ASSERT_EQ(source.size(), size_t(all));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(server.restart(scenarioConfig() + "[faults 1]\n" + c.faults + "\n"));
        std::filesystem::remove_all(dir.file("out"));
        mkdir(dir.file("out").c_str(), 0755);
        Sess_o* r = newSession(c.reconnect ? 2 : 0);
        if (std::string(c.faults).rfind("stall", 0) == 0) commSetRecvBound(r->sessGetCommt(r), 1);
        prepare(r, RM_REPL_ALL);
        calls = Calls{};
        EXPECT_EQ(nqrNoQryRestore(obj, &spec), c.result);
        ASSERT_EQ(calls.failures.size(), c.failures.size());
        for (size_t i = 0; i < c.failures.size(); ++i)
            if (c.failures[i]) {
                EXPECT_EQ(calls.failures[i], c.failures[i]) << i;
            }
        if (c.reconnect) {
            EXPECT_GE(calls.kinds[RM_CB_REOPEN_1], 1);
        }
        if (c.result == 14) {
            EXPECT_EQ(calls.kinds[RM_CB_UNAVAILABLE], 1);
        }
        // A resumed restore writes its restart item again.
        if (c.reconnect) {
            EXPECT_GE(calls.kinds[RM_CB_RESTORED], c.files);
        } else {
            EXPECT_EQ(calls.kinds[RM_CB_RESTORED], c.files);
        }
        EXPECT_GT(calls.touched, 0u);
        std::vector<std::string> temps;
        auto got = filesBelow(dir.file("out"), &temps);
        EXPECT_TRUE(temps.empty()) << temps.front();
        EXPECT_EQ(got.size(), size_t(c.files));
        for (auto& [name, content] : got) {
            auto want = source.find(name);
            ASSERT_NE(want, source.end()) << name;
            EXPECT_EQ(content, want->second) << name;
        }
    }
}

// A resumed restore replaces without a question what it wrote itself
// before it was interrupted: an object of the same kind, size and time,
// changed since the restore began. A file changed since, or a restore
// that began after the file was written, is asked about.
TEST_F(NoQuery, AResumedRestoreReplacesWhatItWroteWithoutAQuestion)
{
    seed(60, 3, true);
    struct Case { const char* name; long began; bool touchOne; int asked; };
    const Case cases[] = {
        {"its own files", -3600, false, 0},
        {"one changed since", -3600, true, 1},
        {"begun after they were written", 3600, false, -1},   // -1: every file there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(server.restart(scenarioConfig() + "[faults 1]\ndropatobject = 30\n"));
        std::filesystem::remove_all(dir.file("out"));
        mkdir(dir.file("out").c_str(), 0755);
        prepare(newSession(0));
        EXPECT_LT(nqrNoQryRestore(obj, &spec), 0);   // cut, kept
        std::vector<std::string> written;
        for (auto& [name, st] : walk(dir.file("out")))
            if (!st.dir) written.push_back(name);
        ASSERT_FALSE(written.empty());
        if (c.touchOne) {
            struct timespec t[2] = {{1234567890, 0}, {1234567890, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, dir.file("out" + written[0]).c_str(), t, 0), 0);
        }
        prepare(newSession(0));
        spec.restart = 1;
        spec.startedAt = (int64_t)time(nullptr) + c.began;
        calls = Calls{};
        calls.answer = [](int kind, int) { return kind == RM_CB_EXISTS ? RC_REPLACE : RC_CONTINUE; };
        EXPECT_EQ(nqrNoQryRestore(obj, &spec), 0);
        EXPECT_EQ(calls.kinds[RM_CB_EXISTS], c.asked < 0 ? int(written.size()) : c.asked);
        expectTreeEqual();
    }
}

// A large file in many data verbs comes back whole, also after a full
// disk in mid-file answered "try again"; after a write error it fails
// alone and is not there at all, no name of its own left; every other
// file comes back as stored.
TEST_F(NoQuery, ALargeFileRefusedInMidFileIsWholeAfterTryAgainOrAbsent)
{
    seed(30, 3);
    std::string big(3 << 20, '\0');
    uint32_t x = 7;
    for (char& c : big) c = char('A' + ((x = x * 1103515245u + 12345u) >> 16) % 26);
    // Alone in its directory, which the rules pick.
    ASSERT_EQ(mkdir(dir.file("src/t/b").c_str(), 0755), 0);
    zqtWriteFile(dir.file("src/t/b/big"), big);
    ASSERT_EQ(cuBeginTxn(s), 0);
    store("/t/b");
    if (stored % 3 == 1) ++stored;   // stored plain
    store("/t/b/big");
    int outcome = -1;
    ASSERT_EQ(cuCommitTxn(s, &outcome), 0);
    ASSERT_EQ(outcome, 0);
    struct Case {
        const char* name;
        ZqtFault    rule;   // on the writes in out/t/b
        bool        whole;
    };
    const Case cases[] = {
        {"a full disk once, tried again", {ZqtCall::Write, "/out/t/b/#", 5, ENOSPC, 1}, true},
        {"short writes", {ZqtCall::Write, "/out/t/b/#", 2, 0, 0, 5000}, true},
        {"write errors from mid-file on", {ZqtCall::Write, "/out/t/b/#", 5, EIO, 0}, false},
    };
    // The same refusals made sparse and written as received.
    ZqtSparseSetting sparseSetting;
    for (int sparse : {1, 0})
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(sparse ? ", made sparse" : ", written as received"));
        sparseSetting.set(sparse);
        std::filesystem::remove_all(dir.file("out"));
        prepare(newSession(0), RM_REPL_ALL);
        calls = Calls{};
        calls.answer = [](int kind, int) { return kind == RM_CB_DISK_FULL ? RC_RETRY : RC_CONTINUE; };
        ZqtFault rule = c.rule;
        rule.file = dir.path() + rule.file;
        {
            ZqtFaultTable t({rule});
            EXPECT_EQ(nqrNoQryRestore(obj, &spec), 0);
            EXPECT_GT(t.taken(0), 0);
        }
        if (c.whole) {
            EXPECT_TRUE(calls.failures.empty());
            expectTreeEqual();
            continue;
        }
        EXPECT_EQ(calls.failedNames, std::vector<std::string>{"/out/t/b/big"});
        EXPECT_FALSE(std::filesystem::exists(dir.file("out/t/b/big")));
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.file("out")))
            EXPECT_EQ(e.path().filename().string().find(".zqrestore."), std::string::npos) << e.path();
        // The source stays as stored (its times too) for the rounds after this one.
        auto want = walk(dir.file("src"));
        EXPECT_EQ(want.erase("/t/b/big"), 1u);
        auto got = walk(dir.file("out"));
        EXPECT_EQ(got.size(), want.size());
        for (auto& [name, w] : want) EXPECT_EQ(got[name].content, w.content) << name;
    }
}

// Small files, each in one data verb, are written on writer threads while
// the stream goes on: still every file is opened and ended in the
// stream's order, each once and its two reports side by side (the order
// of a restore in which nothing goes to the writers: over folders that
// exist, every name looked up first). A full disk or a write error met in
// the middle, by whichever file the threads reach there, is decided as
// ever: tried again, the tree is whole; a write error fails that file
// alone, never named (the classic road then fetches it alone again);
// "abort" ends the restore with every file reported there whole and
// nothing after it. No temporary is left. Both roads, the classic one's
// batches of a restore list as the no-query road's stream.
TEST_F(NoQuery, SmallFilesOnWriterThreadsAreReportedInOrderAndARefusedWriteIsDecidedAsEver)
{
    seed(600, 4);
    auto files = [&](const std::vector<std::pair<int, std::string>>& events, int kind) {
        std::vector<std::string> out;
        for (const auto& [k, name] : events)
            if (k == kind) out.push_back(name);
        return out;
    };
    // Each opening followed by its own end but for unended ones (the file
    // an abort ended at, one skipped): opened and never ended.
    auto expectPaired = [&](int unended) {
        int open = 0;
        for (size_t i = 0; i < calls.events.size(); ++i) {
            ASSERT_EQ(calls.events[i].first, RM_CB_OPENING) << i;
            if (i + 1 < calls.events.size() && calls.events[i + 1].first != RM_CB_OPENING) {
                ASSERT_EQ(calls.events[i + 1].second, calls.events[i].second);
                ++i;
            } else {
                ++open;
            }
        }
        EXPECT_EQ(open, unended);
    };
    auto expectNoTemporary = [&]() {
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.file("out")))
            EXPECT_EQ(e.path().filename().string().find(".zqrestore."), std::string::npos) << e.path();
    };
    struct Case {
        const char* name;
        ZqtFault    rule;     // on the creates or writes of unnamed files in out/t/d2
        int         answer;   // to the full-disk question
        int         code;     // of the restore
        int         failed;   // files reported failed
        int         asked;    // full-disk questions
        int         unended;  // files opened and never reported ended (skipped, or where an abort ended)
        bool        whole;    // every file comes back
    };
    const Case cases[] = {
        {"no fault", {ZqtCall::Write, "/out/t/d2/#", 1 << 30, EIO, 1}, RC_RETRY, 0, 0, 0, 0, true},
        {"a full disk once, tried again", {ZqtCall::Write, "/out/t/d2/#", 40, ENOSPC, 1}, RC_RETRY, 0, 0, 1, 0, true},
        {"a full disk once, skipped", {ZqtCall::Write, "/out/t/d2/#", 40, ENOSPC, 1}, RC_CONTINUE, RC_DISK_FULL, 0, 1, 1, false},
        // A refused create of a file without a name falls back to one under a temporary name.
        {"a create on a full disk once", {ZqtCall::Open, "/out/t/d2/./", 40, ENOSPC, 1}, RC_RETRY, 0, 0, 0, 0, true},
        {"a write error once", {ZqtCall::Write, "/out/t/d2/#", 40, EIO, 1}, RC_RETRY, 0, 1, 0, 0, false},
        {"a full disk, abort", {ZqtCall::Write, "/out/t/d2/#", 40, ENOSPC, 1}, RC_USER_ABORT, RC_USER_ABORT, 0, 1, 1, false},
    };
    // The writer threads make only their system calls: no heap, message or
    // trace call and no callback comes from another thread than this one.
    static std::thread::id self;
    static std::atomic<int> writesElsewhere;
    static decltype(psSys.pwrite) realPwrite;
    self = std::this_thread::get_id();
    struct Counted {
        Counted()
        {
            writesElsewhere = 0;
            realPwrite = psSys.pwrite;
            psSys.pwrite = [](int fd, const void* b, size_t n, off_t at) -> ssize_t {
                if (std::this_thread::get_id() != self) writesElsewhere++;
                return realPwrite(fd, b, n, at);
            };
            zqvGuardArm(true);
        }
        ~Counted()
        {
            zqvGuardArm(false);
            psSys.pwrite = realPwrite;
        }
    };
    for (bool classic : {false, true}) {
        SCOPED_TRACE(classic ? "classic" : "no-query");
        // The reference: the folders there already, replace set.
        std::filesystem::remove_all(dir.file("out"));
        for (int d = 0; d < 4; ++d) std::filesystem::create_directories(dir.file("out/t/d" + std::to_string(d)));
        prepare(s, RM_REPL_ALL);
        calls = Calls{};
        ASSERT_EQ(restoreOn(classic), 0);
        expectTreeEqual();
        const std::vector<std::string> order = files(calls.events, RM_CB_OPENING);
        ASSERT_EQ(order.size(), 604u);

        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The classic road fetches a file that failed in its batch again
            // alone: it comes back, opened once more right after its failure.
            const bool again = classic && c.failed && !c.code;
            const bool whole = c.whole || again;
            std::filesystem::remove_all(dir.file("out"));
            prepare(newSession(0), RM_REPL_ASK);
            calls = Calls{};
            const int answer = c.answer;
            calls.answer = [answer](int kind, int) { return kind == RM_CB_DISK_FULL ? answer : RC_CONTINUE; };
            ZqtFault rule = c.rule;
            rule.file = dir.path() + rule.file;
            {
                ZqtFaultTable t({rule});
                Counted counted;
                EXPECT_EQ(restoreOn(classic), c.code);
                EXPECT_EQ(zqvGuardStrays(), 0);
                EXPECT_EQ(calls.offThread, 0);
                if (whole) {
                    EXPECT_GT(writesElsewhere.load(), 0) << "no file went to the writer threads";
                }
                if (c.rule.nth < 1000) {
                    EXPECT_EQ(t.taken(0), 1);
                }
            }
            expectPaired(c.unended);
            EXPECT_EQ(int(calls.failures.size()), c.failed);
            EXPECT_EQ(calls.kinds[RM_CB_DISK_FULL], c.asked);
            std::vector<std::string> opened = files(calls.events, RM_CB_OPENING);
            if (again) {
                const size_t before = opened.size();
                opened.erase(std::unique(opened.begin(), opened.end()), opened.end());
                EXPECT_EQ(before, opened.size() + size_t(c.failed));
            }
            ASSERT_LE(opened.size(), order.size());
            EXPECT_TRUE(std::equal(opened.begin(), opened.end(), order.begin()));
            expectNoTemporary();
            if (whole) {
                expectTreeEqual();
                continue;
            }
            // Whatever was reported restored is whole; nothing else is there.
            std::set<std::string> restored;
            for (const std::string& n : files(calls.events, RM_CB_RESTORED)) restored.insert(n);
            if (c.code) {
                EXPECT_LT(restored.size(), order.size());
            }
            for (const auto& [name, w] : walk(dir.file("src"))) {
                if (w.dir) continue;
                const std::string at = dir.file("out" + name);
                const bool reported = restored.count("/out" + name) != 0;
                EXPECT_EQ(std::filesystem::exists(at), reported) << name;
                if (reported) {
                    EXPECT_EQ(zqtReadFile(at), w.content) << name;
                }
            }
            for (const std::string& n : calls.failedNames) EXPECT_EQ(n.rfind("/out/t/d2/", 0), 0u) << n;
    }
    }
}

// Names taken by someone else while the files meant for them are on the
// writer threads or still to come: each is asked about in the stream's
// order, and the answer governs every later file as without the threads
// ("replace all" asks once and replaces every one; "skip" asks for each and
// keeps each; "skip all" asks once and keeps every one). Both roads.
TEST_F(NoQuery, NamesTakenWhileFilesAreInFlightAreAskedInOrderAndTheAnswerHoldsForTheRest)
{
    seed(600, 4);
    struct Case {
        const char* name;
        int         reply;
        bool        keep;        // the planted files stay
        bool        askedOnce;
    };
    const Case cases[] = {
        {"replace all", RC_REPLACE_ALL, false, true},
        {"skip", RC_SKIP, true, false},
        {"skip all", RC_SKIP_ALL, true, true},
    };
    for (bool classic : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (classic ? ", classic" : ", no-query"));
            std::filesystem::remove_all(dir.file("out"));
            prepare(newSession(0), RM_REPL_ASK);
            calls = Calls{};
            const std::string d1 = dir.file("out/t/d1/");
            std::set<std::string> planted;
            const int reply = c.reply;
            calls.answer = [reply](int kind, int) { return kind == RM_CB_EXISTS ? reply : RC_CONTINUE; };
            // At the first file of d1 reported, every name of d1 not there yet is taken.
            calls.onEvent = [&](int kind, const std::string& name) {
                if (kind != RM_CB_RESTORED || !planted.empty() || name.rfind("/out/t/d1/", 0) != 0) return;
                for (int i = 1; i < 600; i += 4) {
                    const std::string f = "f" + std::to_string(i);
                    if (std::filesystem::exists(d1 + f)) continue;
                    zqtWriteFile(d1 + f, "planted");
                    planted.insert("/out/t/d1/" + f);
                }
            };
            EXPECT_EQ(restoreOn(classic), 0);
            ASSERT_GT(planted.size(), 60u) << "too few names were taken in flight";
            std::vector<std::string> asked;
            for (const auto& [kind, name] : calls.events)
                if (kind == RM_CB_EXISTS) asked.push_back(name);
            if (c.askedOnce) {
                ASSERT_EQ(asked.size(), 1u);
                EXPECT_EQ(planted.count(asked[0]), 1u) << asked[0];
            } else {
                EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()), planted);
                EXPECT_EQ(asked.size(), planted.size());
            }
            // Asked in the order the files came.
            std::vector<std::string> opened;
            for (const auto& [kind, name] : calls.events)
                if (kind == RM_CB_OPENING && planted.count(name) && (opened.empty() || opened.back() != name)) opened.push_back(name);
            EXPECT_TRUE(std::equal(asked.begin(), asked.end(), opened.begin()));
            for (const auto& [name, w] : walk(dir.file("src"))) {
                if (w.dir) continue;
                const bool taken = planted.count("/out" + name) != 0;
                EXPECT_EQ(zqtReadFile(dir.file("out" + name)), taken && c.keep ? "planted" : w.content) << name;
            }
            for (const auto& e : std::filesystem::recursive_directory_iterator(dir.file("out")))
                EXPECT_EQ(e.path().filename().string().find(".zqrestore."), std::string::npos) << e.path();
        }
    }
}

// A folder removed, with what was written in it, at the report of one of
// its files while the writer threads had named the next there already, or
// were about to: each file named there before its report, or refused its
// name because the folder went, is written again in the folder made anew;
// every file reported restored after the removal is there whole, none
// failed. Both roads.
TEST_F(NoQuery, FilesNamedInAFolderRemovedBeforeTheirReportAreWrittenAgain)
{
    seed(300, 1);
    for (bool classic : {false, true}) {
        SCOPED_TRACE(classic ? "classic" : "no-query");
        std::filesystem::remove_all(dir.file("out"));
        prepare(newSession(0), RM_REPL_ASK);
        calls = Calls{};
        const std::string folder = dir.file("out/t/d0");
        std::set<std::string> before;     // reported restored up to the removal
        std::vector<std::string> after;   // reported restored after it
        size_t ahead = 0;                 // files named there, not yet reported, at the removal
        calls.onEvent = [&](int kind, const std::string& name) {
            if (kind != RM_CB_RESTORED || name.rfind("/out/t/d0/", 0) != 0) return;
            if (ahead) {
                after.push_back(name);
                return;
            }
            before.insert(name);
            for (const auto& e : std::filesystem::directory_iterator(folder))
                if (!before.count("/out/t/d0/" + e.path().filename().string())) ++ahead;
            // The writers may still name files there meanwhile: removed until it is gone.
            std::error_code ec;
            while (ahead && std::filesystem::exists(folder)) std::filesystem::remove_all(folder, ec);
        };
        EXPECT_EQ(restoreOn(classic), 0);
        ASSERT_GT(ahead, 0u) << "no file was named ahead of its report";
        EXPECT_EQ(before.size() + after.size(), 300u);
        EXPECT_TRUE(calls.failures.empty());
        for (const std::string& name : after)
            EXPECT_EQ(zqtReadFile(dir.path() + name), zqtReadFile(dir.file("src" + name.substr(4)))) << name;
    }
}
