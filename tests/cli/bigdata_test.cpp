// File data through zqvc and the loopback server both ways, as processes:
// files around the data verbs' boundaries and larger than a pipe's worth
// are backed up (their bytes moved from the file to the connection) and
// restored on both roads (sent from the server's pack file; written as
// received, they go from the connection into the file unseen), and each
// restored file compares equal with cmp, in short and in large verbs, made
// sparse (the default) or not: a file's holes stay holes, where they were,
// only when made sparse.
#include "tests/cli/zqvcrun.h"
#include "tests/support/fatest.h"
#include "tests/support/reftools.h"

#include <algorithm>
#include <random>

namespace {

struct BigData : ZqvcServer {
    std::string src, dest;
    void prepare(bool large, bool sparse)
    {
        startServer(scenarioConfig(),
                    std::string(large ? "  LARGECOMMBUFFERS YES\n" : "") + (sparse ? "" : "  MAKESPARSEFILE NO\n"));
        src = work.file("src");
        dest = work.file("dest");
        ASSERT_EQ(mkdir(src.c_str(), 0755), 0);
    }
};

std::string randomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = char(rng());
    return s;
}

const size_t kSizes[] = {0, 1, 32767, 32768, 32769, 65536 + 7, 1 << 20, (3 << 20) + 5};

}   // namespace

// A file of 1 MB of data, a hole of 2 MB and 1 MB of data.
void writeHoled(const std::string& path)
{
    std::string data = randomBytes(1 << 20, 99);
    zqtWriteFile(path, data + std::string(2 << 20, '\0') + data);
}

// 13 MB: 3 MB of data, a hole of 5 MB, 3 MB of data, a hole of 2 MB at the
// end; large enough to be written behind its receive.
constexpr off_t kMB = 1 << 20;
void writeLargeHoled(const std::string& path)
{
    std::string data = randomBytes(3 * kMB, 98);
    zqtWriteFile(path, data + std::string(5 * kMB, '\0') + data + std::string(2 * kMB, '\0'));
}

using Runs = std::vector<std::pair<off_t, off_t>>;

// 24 MB of stretches of data and of zeros in a seeded order, of lengths
// that fall across the blocks, the verbs and the buffers a large file is
// written behind from.
std::string patchwork()
{
    std::mt19937 rng(97);
    std::string s;
    while (s.size() < size_t(24 * kMB)) {
        size_t n = 1 + rng() % (300 << 10);
        s += rng() % 2 ? randomBytes(n, unsigned(rng())) : std::string(n, '\0');
    }
    return s;
}

// The data runs of content made sparse in a file system of blocks of
// block bytes: every block that holds a byte other than zero, and the last.
Runs sparseRunsOf(const std::string& s, size_t block)
{
    Runs runs;
    for (size_t at = 0; at < s.size(); at += block) {
        size_t end = std::min(s.size(), at + block);
        if (end < s.size() && s.find_first_not_of('\0', at) >= end) continue;
        if (!runs.empty() && runs.back().second == off_t(at)) runs.back().second = off_t(end);
        else runs.emplace_back(off_t(at), off_t(end));
    }
    return runs;
}

blkcnt_t blocksOf(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_blocks : -1;
}

TEST_F(BigData, EveryFileComesBackByteForByteOnBothRoadsInShortAndLargeVerbs)
{
    bool first = true;
    for (bool large : {false, true})
    for (bool sparse : {true, false}) {
        SCOPED_TRACE(std::string(large ? "LARGECOMMBUFFERS YES" : "short verbs") + (sparse ? "" : ", MAKESPARSEFILE NO"));
        if (!first) startOver();
        first = false;
        prepare(large, sparse);
        for (size_t size : kSizes) zqtWriteFile(src + "/f" + std::to_string(size), randomBytes(size, unsigned(size)));
        writeHoled(src + "/holed");
        writeLargeHoled(src + "/largeholed");
        const std::string patches = patchwork();
        zqtWriteFile(src + "/patchwork", patches);
        ZqvcResult b = zqvc({"i", src + "/", "-subdir=yes"}, "", 120);
        ASSERT_EQ(b.status, 0) << b.out << b.err;
        for (const RestoreRoad& road : restoreRoads()) {
            SCOPED_TRACE(road.what);
            std::vector<std::string> args{"rest", src + "/*", dest + "/", "-subdir=yes"};
            args.insert(args.end(), road.options.begin(), road.options.end());
            ZqvcResult r = zqvc(args, "", 120);
            ASSERT_EQ(r.status, 0) << r.out << r.err;
            // 4 MB long, 2 MB of data: the hole is kept only when made sparse.
            const blkcnt_t holed = blocksOf(dest + "/src/holed") * 512;
            if (sparse) {
                EXPECT_LT(holed, 3 << 20);
            } else {
                EXPECT_GE(holed, 4 << 20);
            }
            // Made sparse, the data is where it was and the last block holds
            // the last byte; else all of it is data.
            const Runs runs = sparse ? Runs{{0, 3 * kMB}, {8 * kMB, 11 * kMB}, {13 * kMB - 4096, 13 * kMB}}
                                     : Runs{{0, 13 * kMB}};
            EXPECT_EQ(zqtDataRuns(dest + "/src/largeholed"), runs);
            struct stat st {};
            ASSERT_EQ(stat((dest + "/src/patchwork").c_str(), &st), 0);
            const Runs patchRuns = sparse ? sparseRunsOf(patches, size_t(st.st_blksize)) : Runs{{0, off_t(patches.size())}};
            EXPECT_EQ(zqtDataRuns(dest + "/src/patchwork"), patchRuns);
            std::vector<std::string> names{"/holed", "/largeholed", "/patchwork"};
            for (size_t size : kSizes) names.push_back("/f" + std::to_string(size));
            for (const std::string& name : names) {
                int status = -1;
                // The default PRESERVEPATH keeps the operand's folder under the destination.
                zqtRun("cmp " + zqtQuote(src + name) + " " + zqtQuote(dest + "/src" + name), &status);
                EXPECT_EQ(status, 0) << name;
            }
            std::filesystem::remove_all(dest);
        }
    }
}
