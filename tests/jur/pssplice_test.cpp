// The pipes that move a file's bytes to a socket: headers and staged bytes
// reach the peer in order across many verbs and moves, bytes staged for a
// verb never sent are dropped, and verbs beyond the pipes' room are refused.
#include "jur/pssplice.h"
#include "tests/support/testsupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

std::string pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char('a' + i * 7 % 26);
    return s;
}

// A file, the pipes, and a peer that reads everything sent until the end.
struct Pipes : ::testing::Test {
    TempDir dir;
    psSplicePipes p;
    int sock[2] = {-1, -1};
    int fd = -1;
    std::string content = pattern(3000000), received;
    std::thread peer;
    void SetUp() override
    {
        zqtWriteFile(dir.file("f"), content);
        fd = open(dir.file("f").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sock), 0);
        ASSERT_EQ(psSpliceOpen(&p), 0);
        peer = std::thread([this] {
            char buf[65536];
            for (ssize_t r; (r = read(sock[1], buf, sizeof buf)) > 0;) received.append(buf, size_t(r));
        });
    }
    void TearDown() override
    {
        psSpliceClose(&p);
        if (sock[0] >= 0) close(sock[0]);
        if (peer.joinable()) peer.join();
        close(sock[1]);
        close(fd);
    }
    void send()
    {
        while (p.held > 0) ASSERT_GT(psSpliceSend(&p, sock[0]), 0);
    }
    // The end of the connection: what the peer received.
    std::string end()
    {
        close(sock[0]);
        sock[0] = -1;
        peer.join();
        return received;
    }
};

}   // namespace

TEST_F(Pipes, HeadersAndStagedBytesArriveInOrder)
{
    std::string want;
    int verbs = 0;
    // Verbs of 32764 bytes to the end of the file; the out pipe goes to the
    // socket whenever the next verb would not fit.
    for (size_t at = 0; at < content.size(); at += 32764, ++verbs) {
        ssize_t n = psSpliceStage(&p, fd, 32764);
        ASSERT_EQ(size_t(n), std::min<size_t>(32764, content.size() - at));
        std::string head = "H" + std::to_string(verbs);
        if (!psSpliceFits(&p, uint32_t(head.size()))) send();
        ASSERT_TRUE(psSpliceFits(&p, uint32_t(head.size())));
        ASSERT_EQ(psSpliceGather(&p, head.data(), uint32_t(head.size())), 0);
        want += head + content.substr(at, size_t(n));
    }
    EXPECT_EQ(psSpliceStage(&p, fd, 32764), 0);   // the end of the file
    send();
    EXPECT_TRUE(end() == want);
    EXPECT_GT(verbs, 40);   // more than one out pipe's worth
}

TEST_F(Pipes, StagedBytesNeverSentAreDroppedAndOversizedVerbsRefused)
{
    ASSERT_EQ(psSpliceStage(&p, fd, 10), 10);
    ASSERT_EQ(psSpliceStage(&p, fd, 5), 5);   // the first ten are dropped
    ASSERT_EQ(psSpliceGather(&p, "HD", 2), 0);
    send();
    EXPECT_EQ(end(), "HD" + content.substr(10, 5));
    EXPECT_TRUE(psSpliceTakes(&p, 16, 65536));
    EXPECT_FALSE(psSpliceTakes(&p, 16, 0xffff4));
}
