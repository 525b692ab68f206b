// The loopback test server alone, driven by the tests' scripted client:
// 100,000 small objects stored and streamed back, and one object of 1 GB,
// each against writing the same bytes as plain files in the same run
// (reading them back is printed too). Prints objects per second, MB/s and
// the ratio to the files.
//   server_bench [objects [megabytes]]
#include "tests/server/objverbs.h"
#include "tests/support/loopserver.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tsc;

namespace {

// The node that run signs on as. maxtxnobjects equals kBatch, so a full batch of inserts goes into
// one transaction; change the two together.
const char* kConfig = R"([server]
functions = 3 5 6 9 12
maxtxnobjects = 1000
[node BENCH]
password = bench1
)";

constexpr size_t kSmall = 512;
constexpr size_t kBatch = 1000;
// Together with the 12 bytes that the receive loop in run takes off a verb of code 256, a full
// chunk comes to exactly 1048576 bytes.
constexpr size_t kChunk = 1048576 - 12;

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Writes the whole buffer in one call and counts a short write as a failure. The close comes first
// in the return expression, so the descriptor is released even when the write failed, and an error
// that only close reports still counts.
bool writeFile(const std::string& path, const uint8_t* p, size_t n)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    bool ok = write(fd, p, n) == ssize_t(n);
    return close(fd) == 0 && ok;
}

// Only the byte count matters here: each read overwrites the start of buf. A file that cannot be
// opened gives 0, and a read error ends the loop with what was counted so far.
size_t readFile(const std::string& path, std::vector<uint8_t>& buf)
{
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return 0;
    size_t total = 0;
    ssize_t r;
    while ((r = read(fd, buf.data(), buf.size())) > 0) total += size_t(r);
    close(fd);
    return total;
}

// The first two figures are rates, but the ratio divides the times the other way round, which
// equals server rate over file rate. With 100000 units, 2 s for the server and 1 s for the files,
// it prints 50000, 100000 and 0.50.
void report(const char* what, double server, double files, double units, const char* unit)
{
    printf("%-28s server %10.0f %s  files %10.0f %s  ratio %.2f\n", what, units / server, unit, units / files, unit,
           files / server);
}

// The result is false in every case, so that run can report and leave in one statement.
bool fail(const char* what)
{
    fprintf(stderr, "server_bench: %s\n", what);
    return false;
}

// Each phase checks what it got (votes, object counts, byte totals) before its time is reported,
// so a fast but incomplete transfer ends the run instead of giving a good ratio.
bool run(size_t objects, size_t megabytes)
{
    LoopbackServer server;
    if (!server.start(kConfig)) return fail(server.error().c_str());
    Client c;
    if (!c.connect(server.port()) || !c.logon("BENCH", "BENCH1")) return fail("no sign-on");
    uint32_t fsid = addFileSpace(c, "/bench");
    if (!fsid) return fail("no file space");

    char tmpl[] = "/tmp/zqbenchXXXXXX";
    if (!mkdtemp(tmpl)) return fail("no temporary directory");
    std::string ref = tmpl;
    Bytes small = pattern(kSmall, 7);

    // Small objects: stored in transactions of 1000, then streamed back in
    // batches of 1000.
    auto t0 = std::chrono::steady_clock::now();
    Obj o;
    o.fsid = fsid;
    // The last transaction takes what is left: 2500 objects go as 1000, 1000 and 500. The time
    // includes waiting for the vote on each transaction, and any vote but 1 ends the run.
    for (size_t i = 0; i < objects; i += kBatch) {
        if (!c.send(Out(18, 4).done())) return fail("send");
        for (size_t k = i; k < std::min(objects, i + kBatch); ++k) {
            o.ll = "f" + std::to_string(k);
            if (!sendInsert(c, backIns(o, kSmall), small)) return fail("send");
        }
        uint8_t vote, reason;
        if (!endTxn(c, vote, reason) || vote != 1) return fail("transaction refused");
    }
    double storeSmall = seconds(t0);
    t0 = std::chrono::steady_clock::now();
    for (size_t k = 0; k < objects; ++k)
        if (!writeFile(ref + "/f" + std::to_string(k), small.data(), small.size())) return fail("write");
    double writeSmall = seconds(t0);

    BackQuery q;
    q.fsid = fsid;
    // This query names no object and must run before "large" is stored in the same file space,
    // because the number of replies has to equal the number of small objects.
    QueryResult listed = c.query(backQry(q));
    if (listed.replies.size() != objects) return fail("query");
    std::vector<uint64_t> ids;
    // The 64-bit id is put together from two 32-bit halves, the high one first. The ull factor
    // makes the arithmetic 64 bits wide: halves 1 and 5 give 4294967301.
    for (const auto& v : listed.replies) ids.push_back(be32(v.bytes, 29) * 0x100000000ull + be32(v.bytes, 33));
    // The clock starts after the query and the collecting of ids, so only the retrieval is timed.
    t0 = std::chrono::steady_clock::now();
    size_t got = 0;
    for (size_t i = 0; i < ids.size(); i += kBatch) {
        std::vector<uint64_t> batch(ids.begin() + long(i), ids.begin() + long(std::min(ids.size(), i + kBatch)));
        Retrieval r = retrieve(c, objRtrv(11, batch));
        if (!r.ended || r.vote != 1) return fail("retrieval");
        for (const auto& x : r.objects) got += x.data.size();
    }
    double readSmall = seconds(t0);
    if (got != objects * kSmall) return fail("short retrieval");
    // One buffer serves all the file reads. It is larger than a small object, so such a file takes
    // one read for its data and a second that returns 0.
    std::vector<uint8_t> buf(kChunk);
    t0 = std::chrono::steady_clock::now();
    for (size_t k = 0; k < objects; ++k) readFile(ref + "/f" + std::to_string(k), buf);
    double readSmallFiles = seconds(t0);

    // One large object.
    Bytes chunk = pattern(kChunk, 9);
    uint64_t total = uint64_t(megabytes) * 1048576;
    o.ll = "large";
    t0 = std::chrono::steady_clock::now();
    if (!c.send(Out(18, 4).done()) || !c.send(backIns(o, total))) return fail("send");
    // One verb, built once, sent again and again: the client must not be
    // what this measures.
    Bytes full = extDataVerb(chunk);
    // The default 1024 MB makes 1024 full chunks and a last one of 12288 bytes. Only that shorter
    // verb is built inside the timed loop.
    for (uint64_t at = 0; at < total; at += kChunk) {
        uint64_t n = std::min<uint64_t>(kChunk, total - at);
        if (!c.send(n == kChunk ? full : extDataVerb(Bytes(chunk.begin(), chunk.begin() + long(n))))) return fail("send");
    }
    uint8_t vote, reason;
    if (!endTxn(c, vote, reason) || vote != 1) return fail("large object refused");
    double storeLarge = seconds(t0);
    t0 = std::chrono::steady_clock::now();
    {
        // The file is written in the same piece sizes as the object was sent. A failed open shows
        // up as a failed first write, and the close falls within the measured time.
        int fd = open((ref + "/large").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        for (uint64_t at = 0; at < total; at += kChunk)
            if (write(fd, chunk.data(), size_t(std::min<uint64_t>(kChunk, total - at))) < 0) return fail("write");
        close(fd);
    }
    double writeLarge = seconds(t0);
    // Narrows the earlier query, which still holds the file space, to the one large object.
    q.ll = bytes("large");
    QueryResult one = c.query(backQry(q));
    if (one.replies.size() != 1) return fail("query");
    uint64_t id = be32(one.replies[0].bytes, 29) * 0x100000000ull + be32(one.replies[0].bytes, 33);
    t0 = std::chrono::steady_clock::now();
    // Read verb by verb: the data is counted, not kept.
    if (!c.send(Out(18, 4).done()) || !c.send(objRtrv(11, {id}))) return fail("send");
    uint64_t back = 0;
    Verb v;
    // The loop ends at code 19 or when a receive fails or times out; the comparison with total
    // afterwards tells a full transfer from a broken one. What precedes the data in a verb, 12
    // bytes for code 256 and 4 for code 7, is not counted.
    while (c.recv(v, 60000) && v.code != 19)
        if (v.code == 256 || v.code == 7) back += v.bytes.size() - (v.code == 256 ? 12 : 4);
    double readLarge = seconds(t0);
    if (back != total) return fail("short large retrieval");
    t0 = std::chrono::steady_clock::now();
    readFile(ref + "/large", buf);
    double readLargeFile = seconds(t0);

    std::string clean = "rm -rf '" + ref + "'";
    if (system(clean.c_str()) != 0) fprintf(stderr, "server_bench: %s left behind\n", ref.c_str());

    // The goal's reference is writing the same bytes to files; reading them
    // back from the page cache is printed beside it for information.
    printf("%zu objects of %zu bytes, one object of %zu MB; ratio = server speed / speed of writing the same "
           "files (goal >= 0.5)\n",
           objects, kSmall, megabytes);
    report("store small objects", storeSmall, writeSmall, double(objects), "obj/s");
    report("stream back small objects", readSmall, writeSmall, double(objects), "obj/s");
    report("store the large object", storeLarge, writeLarge, double(megabytes), "MB/s ");
    report("stream back the large object", readLarge, writeLarge, double(megabytes), "MB/s ");
    printf("for information, against reading the files back from the page cache:\n");
    report("stream back small objects", readSmall, readSmallFiles, double(objects), "obj/s");
    report("stream back the large object", readLarge, readLargeFile, double(megabytes), "MB/s ");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // The arguments go by position, so a size for the large object can be given only after an
    // object count.
    size_t objects = argc > 1 ? size_t(atol(argv[1])) : 100000;
    size_t megabytes = argc > 2 ? size_t(atol(argv[2])) : 1024;
    return run(objects, megabytes) ? 0 : 1;
}
