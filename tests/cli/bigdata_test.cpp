// File data through zqvc and the loopback server both ways, as processes:
// files around the data verbs' boundaries and larger than a pipe's worth
// are backed up (their bytes moved from the file to the connection) and
// restored on both roads (sent from the server's pack file), and each
// restored file compares equal with cmp, in short and in large verbs.
#include "tests/cli/zqvcrun.h"
#include "tests/support/fatest.h"
#include "tests/support/reftools.h"

#include <random>

namespace {

struct BigData : ZqvcServer {
    std::string src, dest;
    void prepare(bool large)
    {
        startServer(scenarioConfig(), large ? "  LARGECOMMBUFFERS YES\n" : "");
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

TEST_F(BigData, EveryFileComesBackByteForByteOnBothRoadsInShortAndLargeVerbs)
{
    for (bool large : {false, true}) {
        SCOPED_TRACE(large ? "LARGECOMMBUFFERS YES" : "defaults");
        if (large) startOver();
        prepare(large);
        for (size_t size : kSizes) zqtWriteFile(src + "/f" + std::to_string(size), randomBytes(size, unsigned(size)));
        ZqvcResult b = zqvc({"i", src + "/", "-subdir=yes"}, "", 120);
        ASSERT_EQ(b.status, 0) << b.out << b.err;
        for (const RestoreRoad& road : restoreRoads()) {
            SCOPED_TRACE(road.what);
            std::vector<std::string> args{"rest", src + "/*", dest + "/", "-subdir=yes"};
            args.insert(args.end(), road.options.begin(), road.options.end());
            ZqvcResult r = zqvc(args, "", 120);
            ASSERT_EQ(r.status, 0) << r.out << r.err;
            for (size_t size : kSizes) {
                std::string name = "/f" + std::to_string(size);
                int status = -1;
                // The default PRESERVEPATH keeps the operand's folder under the destination.
                zqtRun("cmp " + zqtQuote(src + name) + " " + zqtQuote(dest + "/src" + name), &status);
                EXPECT_EQ(status, 0) << name;
            }
            std::filesystem::remove_all(dest);
        }
    }
}
