// zqvc HELP on a pseudo-terminal with the help file built from the
// repository's help source: the page sizes follow the window, a long topic
// runs on through its continuation, and the terminal is left as it was.
#include "tests/support/clitest.h"

#include <sys/stat.h>
#include <unistd.h>

TEST(HelpOnTerminal, IndexAndTopicPagesFollowTheWindow)
{
    TempDir dir;
    std::string install = dir.file("oryx");
    ASSERT_EQ(mkdir(install.c_str(), 0755), 0);
    ASSERT_EQ(symlink(zqtBuiltRepository().c_str(), (install + "/zqcameng.txt").c_str()), 0);
    ASSERT_EQ(symlink((std::string(ZQ_BINARY_DIR) + "/en_US").c_str(), (install + "/en_US").c_str()), 0);
    zqtWriteFile(install + "/zqv.sys", "SERVERNAME local\n  COMMMETHOD TCPIP\n  TCPSERVERADDRESS 127.0.0.1\n");
    zqtWriteFile(install + "/zqv.opt", "* user options\n");
    // 12 rows: the screen is 11 rows, an index page 6 entries, a text page 9 lines.
    std::string script = "{\"rows\": 12, \"cols\": 80, \"timeout\": 20, \"env\": {\"ZQV_DIR\": " + jsonText(install) +
                         ", \"ZQV_CONFIG\": " + jsonText(install + "/zqv.opt") + ", \"ZQV_LOG\": " +
                         jsonText(dir.path()) + ", \"TERM\": \"xterm\", \"LANG\": \"xx_YY.UTF-8\"}, \"steps\": ["
                         "[\"stty\", \"start\"], [\"expect\", \"Help topics\"], [\"send\", \"n\\r\"],"
                         "[\"expect\", \"11 - QUIT\"], [\"send\", \"9\\r\"], [\"expect\", \"read on\"],"
                         "[\"send\", \"n\\r\"], [\"sleep\", 0.3], [\"send\", \"n\\r\"], [\"sleep\", 0.3], [\"send\", \"n\\r\"],"
                         "[\"expect\", \"End of the topic\"], [\"send\", \"\\r\"], [\"expect\", \"Help topics\"],"
                         "[\"send\", \"q\\r\"], [\"sleep\", 0.5], [\"stty\", \"end\"]]}";
    auto r = runOnPty(script, { cliProgram(), "help" }, dir.path());
    const std::string& screen = r["screen"];
    EXPECT_EQ(r["status"], "0") << screen;
    EXPECT_NE(screen.find("QEL1110W"), std::string::npos);   // no xx_YY help: English instead
    EXPECT_NE(screen.find(" 5 - ARCHIVE command"), std::string::npos);
    EXPECT_NE(screen.find("11 - QUIT command"), std::string::npos);
    EXPECT_EQ(screen.find("12 - LOOP command"), std::string::npos) << screen;   // only 6 of the second page
    // The QUERY text runs on from its first part into its continuation.
    EXPECT_NE(screen.find("QUERY DEVELOPERS"), std::string::npos);
    EXPECT_NE(screen.find("SCROLLPROMPT options say how"), std::string::npos);
    EXPECT_EQ(r["stty.start"], r["stty.end"]);
}
