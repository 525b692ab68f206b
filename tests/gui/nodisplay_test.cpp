// Start-up without a display: the boxed message on standard output and
// exit status 1, whatever display is named.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

// A display number no server listens on.
std::string absentDisplay()
{
    for (int n = 7391; n < 7491; ++n) {
        struct stat st;
        std::string sock = "/tmp/.X11-unix/X" + std::to_string(n), lock = "/tmp/.X" + std::to_string(n) + "-lock";
        if (stat(sock.c_str(), &st) != 0 && stat(lock.c_str(), &st) != 0) return ":" + std::to_string(n);
    }
    return ":7391";
}

}  // namespace

TEST(MotifApplication, NoDisplayPrintsTheBoxAndExitsOne)
{
    const std::string box = "+-----------------------------+\n"
                            "| Oryx: Can't open display !! |\n"
                            "+-----------------------------+\n";
    const std::string ways[] = {"DISPLAY=" + absentDisplay() + " " ZQ_MOTIF_PROBE,
                                "DISPLAY=:0 " ZQ_MOTIF_PROBE " -display " + absentDisplay(),
                                "-u DISPLAY " ZQ_MOTIF_PROBE};
    for (const std::string& how : ways) {
        FILE* p = popen(("exec 2>/dev/null; timeout 60 env " + how).c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[256];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        int status = pclose(p);
        EXPECT_EQ(out, box) << how;
        ASSERT_TRUE(WIFEXITED(status)) << how;
        EXPECT_EQ(WEXITSTATUS(status), 1) << how;
    }
}
