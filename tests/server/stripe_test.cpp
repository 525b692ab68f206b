// Large objects whose data the server spreads over several pack files:
// every road that reads the data brings it back whole, what was committed
// survives the server's death, and what was not leaves no file behind.
#include "objverbs.h"
#include "servertest.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace tsc;

namespace {

// Small stripes, so that objects of a few hundred kilobytes span files.
const char kStriped[] = "[server]\nstripefrom = 40000\nstripebytes = 30000\nstripefiles = 3\n";

struct Sent {
    std::string ll;
    size_t size;
    size_t chunk;          // bytes per data verb
    bool extended;
};
// Spliced bodies, bodies received into the gathered data (their verbs
// across stripe ends), extended verbs, and objects that lie in one file.
const Sent kObjects[] = {
    {"big", 250001, 32764, false},
    {"gathered", 130000, 5000, false},
    {"ext", 300000, 100000, true},
    {"small", 1000, 32764, false},
    {"empty", 0, 32764, false},
};

class StripeTest : public ServerTest {
protected:
    void startStore(const std::string& extra = kStriped)
    {
        startWith(std::string(kBaseConfig) + extra);
        ASSERT_TRUE(c.connect(server.port()));
        ASSERT_TRUE(c.logon("ALPHA", "SECRET1"));
        fsid = addFileSpace(c, "/home");
        ASSERT_NE(fsid, 0u);
    }
    Obj obj(const std::string& ll) const
    {
        Obj o;
        o.fsid = fsid;
        o.ll = ll;
        return o;
    }
    // The objects of kObjects in one transaction (archive copies when
    // archive); the server's vote.
    uint8_t storeAll(Client& s, bool archive = false, uint8_t myVote = 1)
    {
        EXPECT_TRUE(s.send(Out(18, 4).done()));
        for (size_t i = 0; i < std::size(kObjects); ++i) {
            const Sent& k = kObjects[i];
            Bytes d = pattern(k.size, uint32_t(i + 1));
            data[k.ll] = d;
            Obj o = obj(k.ll);
            EXPECT_TRUE(sendInsert(s, archive ? archIns(o, d.size()) : backIns(o, d.size()), d, k.chunk, k.extended));
        }
        uint8_t vote = 0, reason = 0;
        EXPECT_TRUE(endTxn(s, vote, reason, myVote));
        return vote;
    }
    // The objects a query found: name to id.
    static std::map<std::string, uint64_t> idsByName(const QueryResult& r)
    {
        std::map<std::string, uint64_t> out;
        for (const auto& v : r.replies) {
            Found f = parseFound(v);
            out[f.ll] = f.id;
        }
        return out;
    }
    // The active backup versions: name to id.
    std::map<std::string, uint64_t> ids()
    {
        BackQuery q;
        q.fsid = fsid;
        return idsByName(c.query(backQry(q)));
    }
    // Every object retrieved in one request is the data sent.
    void expectRetrieved(Client& s, bool large)
    {
        std::map<std::string, uint64_t> byName = ids();
        ASSERT_EQ(byName.size(), std::size(kObjects));
        std::vector<uint64_t> wanted;
        std::vector<std::string> names;
        for (const auto& [name, id] : byName) {
            wanted.push_back(id);
            names.push_back(name);
        }
        s.largeBuffers = large;
        Retrieval got = retrieve(s, objRtrv(11, wanted));
        ASSERT_TRUE(got.ended);
        EXPECT_TRUE(got.ok);
        ASSERT_EQ(got.objects.size(), wanted.size());
        for (size_t i = 0; i < wanted.size(); ++i) {
            EXPECT_EQ(got.objects[i].id, wanted[i]);
            EXPECT_TRUE(got.objects[i].data == data[names[i]]) << names[i] << ": " << got.objects[i].data.size() << " bytes";
        }
    }

    Client c;
    uint32_t fsid = 0;
    std::map<std::string, Bytes> data;
};

pid_t sessionPid(const std::string& journal, int session)
{
    std::string tag = "S" + std::to_string(session) + " OPEN session " + std::to_string(session) + " pid ";
    size_t at = journal.find(tag);
    return at == std::string::npos ? -1 : pid_t(atol(journal.c_str() + at + tag.size()));
}

pid_t parentOf(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t close = all.rfind(')');
    char state;
    int ppid = -1;
    return close != std::string::npos && sscanf(all.c_str() + close + 1, " %c %d", &state, &ppid) == 2 ? pid_t(ppid) : -1;
}

// Waits (at most 5 s) until pid has ended.
bool gone(pid_t pid)
{
    for (int i = 0; i < 500; ++i) {
        if (kill(pid, 0) != 0 && errno == ESRCH) return true;
        usleep(10000);
    }
    return false;
}

// The dump without the hex word after each " order ".
std::string withoutOrder(std::string dump)
{
    const std::string key = " order ";
    for (size_t at = dump.find(key); at != std::string::npos; at = dump.find(key, at)) {
        size_t end = at + key.size();
        while (end < dump.size() && isxdigit(static_cast<unsigned char>(dump[end]))) end++;
        dump.erase(at, end - at);
    }
    return dump;
}

std::string readAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace

TEST_F(StripeTest, ObjectsOverSeveralFilesComeBackWholeByEveryRoad)
{
    startStore();
    ASSERT_EQ(storeAll(c), 1);
    // The transaction's file and one for each other stripe writer.
    EXPECT_EQ(dataFiles(), 3);
    for (bool large : {false, true}) {
        SCOPED_TRACE(large ? "large buffers" : "plain buffers");
        Client r = session();
        expectRetrieved(r, large);
    }

    // Parts that begin in the first piece and end two stripes later, or
    // lie inside one stripe.
    std::map<std::string, uint64_t> byName = ids();
    const PartWanted parts[] = {{byName["big"], 35000, 70000}, {byName["ext"], 100001, 9999}, {byName["gathered"], 129990, 10}};
    Retrieval got = retrieve(c, objRtrvPartial(11, {std::begin(parts), std::end(parts)}));
    ASSERT_TRUE(got.ended);
    ASSERT_EQ(got.objects.size(), std::size(parts));
    const char* partOf[] = {"big", "ext", "gathered"};
    for (size_t i = 0; i < std::size(parts); ++i) {
        const Bytes& all = data[partOf[i]];
        Bytes want(all.begin() + long(parts[i].offset), all.begin() + long(parts[i].offset + parts[i].length));
        EXPECT_TRUE(got.objects[i].data == want) << partOf[i];
    }

    // The no-query stream.
    NoQuery q;
    q.fsid = fsid;
    ASSERT_TRUE(c.send(noQueryRestore(q)));
    Stream st = readStream(c);
    ASSERT_TRUE(st.ended);
    ASSERT_EQ(st.objects.size(), std::size(kObjects));
    for (const Streamed& s : st.objects) EXPECT_TRUE(s.data == data[s.name.substr(3)]) << s.name;

    // The dump's digests are those of the data, and its text is that of a
    // server that keeps each object in one file.
    std::string dump = dumpStore(server.dataDir());
    for (const Sent& k : kObjects)
        EXPECT_NE(dump.find("name \"" + k.ll + "\"" ), std::string::npos) << dump;
    for (const auto& [name, d] : data)
        EXPECT_NE(dump.find("bytes " + std::to_string(d.size()) + " sha256 " + sha256(d)), std::string::npos) << name;
    {
        LoopbackServer plain;
        ASSERT_TRUE(plain.start(std::string(kBaseConfig) + "[server]\nstripefiles = 1\n")) << plain.error();
        Client p;
        ASSERT_TRUE(p.connect(plain.port()));
        ASSERT_TRUE(p.logon("ALPHA", "SECRET1"));
        ASSERT_EQ(addFileSpace(p, "/home"), fsid);
        ASSERT_EQ(storeAll(p), 1);
        // The restore order's volume words are drawn at random.
        EXPECT_EQ(withoutOrder(dumpStore(plain.dataDir())), withoutOrder(dump));
        plain.stop();
    }

    // The extracted data.
    std::string out = server.dataDir() + "/../extracted";
    ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
    ASSERT_TRUE(server.extract(out));
    for (const auto& [name, id] : byName) {
        const Bytes& d = data[name];
        if (d.empty()) continue;
        EXPECT_TRUE(readAll(out + "/" + std::to_string(id)) == std::string(d.begin(), d.end())) << name;
    }
    std::filesystem::remove_all(out);
}

TEST_F(StripeTest, CommittedPiecesSurviveTheServerKilled)
{
    startStore();
    ASSERT_EQ(storeAll(c), 1);
    const std::string before = dumpStore(server.dataDir());
    const pid_t one = sessionPid(server.journal(), 1);
    ASSERT_GT(one, 0);
    const pid_t srv = parentOf(one);
    ASSERT_GT(srv, 1);
    ASSERT_EQ(kill(srv, SIGKILL), 0);
    ASSERT_EQ(kill(one, SIGKILL), 0);
    ASSERT_TRUE(gone(one));
    c.close();

    // Started again, the server keeps every file that a piece names.
    ASSERT_TRUE(server.restart()) << server.error();
    EXPECT_EQ(dumpStore(server.dataDir()), before);
    EXPECT_EQ(dataFiles(), 3);
    ASSERT_TRUE(c.connect(server.port()));
    ASSERT_TRUE(c.logon("ALPHA", "SECRET1"));
    expectRetrieved(c, true);
}

TEST_F(StripeTest, ATransactionThatDoesNotCommitLeavesNoFile)
{
    // A session killed before its EndTxn: the next start removes its files.
    startStore();
    Client k = session();
    ASSERT_TRUE(k.send(Out(18, 4).done()));
    Bytes d = pattern(200000, 7);
    ASSERT_TRUE(sendInsert(k, backIns(obj("lost"), d.size()), d));
    ASSERT_TRUE(k.send(Out(24, 4).done()));   // a Ping: the server has read every verb
    Verb pong;
    ASSERT_TRUE(k.recv(pong));
    const pid_t two = sessionPid(server.journal(), 2);
    ASSERT_GT(two, 0);
    ASSERT_EQ(kill(two, SIGKILL), 0);
    ASSERT_TRUE(gone(two));
    EXPECT_EQ(dataFiles(), 3);

    struct Case { const char* what; const char* extra; uint8_t myVote; };
    const Case cases[] = {
        {"the client aborts", "", 2},
        {"the storage is full", "storagelimit = 400000\n", 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c.close();
        ASSERT_TRUE(server.restart(std::string(kBaseConfig) + kStriped + k.extra)) << server.error();
        EXPECT_EQ(dataFiles(), 0);
        ASSERT_TRUE(c.connect(server.port()));
        ASSERT_TRUE(c.logon("ALPHA", "SECRET1"));
        EXPECT_EQ(storeAll(c, false, k.myVote), 2);
        EXPECT_EQ(dataFiles(), 0);
    }
}

TEST_F(StripeTest, ThePackFilesGoWithTheLastObjectWhosePiecesTheyHold)
{
    startStore();
    ASSERT_EQ(storeAll(c, true), 1);
    ArchQuery aq;
    aq.fsid = fsid;
    std::map<std::string, uint64_t> copies = idsByName(c.query(archQry(aq)));
    ASSERT_EQ(copies.size(), std::size(kObjects));
    uint8_t vote, reason;
    // Each file holds pieces of big and ext, the first also the others.
    for (const char* name : {"big", "gathered", "small", "empty"}) {
        ASSERT_TRUE(c.change({archDel(copies[name])}, vote, reason));
        ASSERT_EQ(vote, 1) << name;
        EXPECT_EQ(dataFiles(), 3) << name;
    }
    ASSERT_TRUE(c.change({archDel(copies["ext"])}, vote, reason));
    ASSERT_EQ(vote, 1);
    EXPECT_EQ(dataFiles(), 0);

    // The file space's objects taken with it.
    ASSERT_EQ(storeAll(c), 1);
    EXPECT_EQ(dataFiles(), 3);
    ASSERT_TRUE(c.change({Out(178, 9).l(4, fsid).b(8, 1).done()}, vote, reason));
    ASSERT_EQ(vote, 1);
    EXPECT_EQ(dataFiles(), 0);
    EXPECT_EQ(dumpStore(server.dataDir()).find("OBJECT "), std::string::npos);
}

TEST_F(StripeTest, ASessionThatReadDataBeforeFindsThePiecesStoredSince)
{
    startStore();
    Client early = session();
    uint32_t other = addFileSpace(early, "/other");
    ASSERT_NE(other, 0u);
    Obj o;
    o.fsid = other;
    o.ll = "first";
    ASSERT_TRUE(early.send(Out(18, 4).done()));
    ASSERT_TRUE(sendInsert(early, backIns(o, 5), bytes("first")));
    uint8_t vote, reason;
    ASSERT_TRUE(endTxn(early, vote, reason));
    ASSERT_EQ(vote, 1);
    BackQuery q;
    q.fsid = other;
    QueryResult r = early.query(backQry(q));
    ASSERT_EQ(r.replies.size(), 1u);
    Retrieval got = retrieve(early, objRtrv(11, {parseFound(r.replies[0]).id}));
    ASSERT_EQ(got.objects.size(), 1u);
    EXPECT_EQ(text(got.objects[0].data), "first");

    // Another session stores objects over several files.
    ASSERT_EQ(storeAll(c), 1);
    expectRetrieved(early, false);
}
