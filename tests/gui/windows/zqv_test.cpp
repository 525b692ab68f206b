// zqv as a user meets it: the program under an Xvfb of the test's own
// against the loopback server, driven with xdotool and read back through
// its widget probe: sign-on, the hub, its close, signals, geometry across
// two screen sizes, the expired password, an options-file error, help.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "tests/support/signontest.h"   // the session's headers before X's Success
#include "tests/support/childrun.h"
#include "tests/support/loopserver.h"
#include "tests/support/msgfixture.h"
#include "tests/gui/support/xharness.h"
#include "tests/gui/windows/zqvdrive.h"

#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Zqv : public ::testing::Test {
protected:
    TempDir work;
    LoopbackServer server;
    std::string install, home, probe;

    // The installation (repository, options files, help files) and HOME.
    void install_(const std::string& sysExtra = "", const std::string& optLines = "",
                  const std::string& serverMore = "")
    {
        ASSERT_TRUE(server.startOnClientPort(scenarioConfig("", serverMore))) << server.error();
        install = work.file("oryx");
        home = work.file("home");
        probe = work.file("probe.txt");
        mkdir(install.c_str(), 0755);
        mkdir(home.c_str(), 0755);
        mkdir((install + "/en_US").c_str(), 0755);
        zqtWriteFile(install + "/zqcameng.txt", zqtReadFile(zqtBuiltRepository()));
        for (const char* f : {"/zqvhelp.key", "/zqvhelp.text"})
            zqtWriteFile(install + "/en_US" + f, zqtReadFile(std::string(ZQ_HELP_DIR) + f));
        zqtWriteFile(install + "/zqv.sys", "SERVERNAME local\n  COMMMETHOD TCPIP\n  TCPSERVERADDRESS 127.0.0.1\n"
                                           "  TCPPORT " + std::to_string(server.port()) +
                                           "\n  NODENAME ALPHA\n  PASSWORDACCESS prompt\n  ERRORLOGNAME " +
                                           work.file("error.log") + "\n" + sysExtra);
        zqtWriteFile(install + "/zqv.opt", optLines);
    }
    ZqtChild zqv(const XvfbServer& x, std::vector<std::string> args = {})
    {
        unlink(probe.c_str());
        ZqtChild c;
        c.argv = {ZQ_ZQV};
        c.argv.insert(c.argv.end(), args.begin(), args.end());
        c.env = {"DISPLAY=" + x.name(), "HOME=" + home, "ZQV_DIR=" + install, "ZQV_CONFIG=" + install + "/zqv.opt",
                 "ZQV_PROBE=" + probe, "LANG=en_US.UTF-8", "TZ=UTC"};
        c.dir = work.path();
        c.seconds = 90;
        return c;
    }
    ZqvDriver driver(const XvfbServer& x) { return ZqvDriver(x.name(), probe); }
    std::string settings() const { return zqtReadFile(home + "/.oryxrc"); }
    // Waits for the normal hub: its Backup button on the screen.
    bool hubShown(const ZqvDriver& d) { return d.waitWidget("res30001", nullptr, 30, "XmForm"); }
};

XvfbServer* screen()
{
    XvfbServer* x = zqxServer(24);
    return x && x->ok() ? x : nullptr;
}

int settingInt(const std::string& text, const std::string& key)
{
    size_t at = text.find(key + "=");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size() + 1);
}

TEST_F(Zqv, StartUpBoxLoginWindowHubAndCloseThroughTheWindowManager)
{
    XvfbServer* x = screen();
    ASSERT_TRUE(x) << zqxServer(24)->failure();
    install_();
    ZqtLiveChild c(zqv(*x));
    ZqvDriver d = driver(*x);

    // The start-up box stays while the login window asks.
    ProbeWidget node, password, status;
    ASSERT_TRUE(d.waitWidget("res2002", &node, 30, "XmTextField")) << c.output() << d.dump();
    EXPECT_TRUE(d.find("statusline", &status)) << d.dump();
    EXPECT_NE(status.text.find("Connecting"), std::string::npos) << status.text;
    EXPECT_TRUE(d.waitText("Enter your node name and password")) << d.dump();
    ASSERT_TRUE(d.find("res2004", &password, "XmTextField"));
    EXPECT_TRUE(password.sensitive);

    // The node typed anew, then the password; Return is the Sign On button.
    ASSERT_TRUE(d.click(node));
    ASSERT_TRUE(d.key("End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace"));
    ASSERT_TRUE(d.type("ALPHA"));
    ASSERT_TRUE(d.waitFor([&](const std::vector<ProbeWidget>&) {
        return d.find("res2002", &node, "XmTextField") && node.text == "ALPHA";
    }, 5)) << node.text;
    ASSERT_TRUE(d.click(password));
    ASSERT_TRUE(d.type("secret1"));
    ASSERT_TRUE(d.waitText("*******")) << "the field shows asterisks only: " << d.dump();
    EXPECT_EQ(d.dump().find("secret1"), std::string::npos);
    ASSERT_TRUE(d.key("Return"));

    ASSERT_TRUE(hubShown(d)) << c.output() << server.journal();
    EXPECT_TRUE(d.gone("statusline")) << "the start-up box closes: " << d.dump();
    EXPECT_TRUE(d.gone("res2000")) << d.dump();
    for (const char* text : {"Backup", "Restore", "Archive", "Retrieve", "Getting Started"})
        EXPECT_TRUE(d.waitText(text, nullptr, 2)) << text;
    EXPECT_EQ(d.dump().find("??"), std::string::npos) << "every text has its message: " << d.dump();

    ProbeWidget shell;
    ASSERT_TRUE(d.shellOf("res30000", &shell)) << d.dump();
    ASSERT_TRUE(d.closeWindow(shell));
    ZqtChildResult r = c.finish();
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.output;
    std::string rc = settings();
    for (const char* key : {"HubWindow.Width", "HubWindow.Height", "HubWindow.PositionX", "HubWindow.PositionY"})
        EXPECT_GE(settingInt(rc, key), 0) << key << " in\n" << rc;
    EXPECT_TRUE(server.waitJournal("SignOff")) << server.journal();
}

TEST_F(Zqv, TheEndingSignalsEndWith255OtherSignalsAreIgnored)
{
    XvfbServer* x = screen();
    ASSERT_TRUE(x);
    install_();
    struct Case { const char* what; std::vector<std::string> args; const char* waitFor; };
    const Case cases[] = {
        {"at the hub", {"-PASSWORD=secret1"}, "res30001"},
        {"inside the login window's wait", {}, "res2002"},
    };
    for (const Case& k : cases) {
        for (int sig : {SIGTERM, SIGINT, SIGQUIT}) {
            ZqtLiveChild c(zqv(*x, k.args));
            ZqvDriver d = driver(*x);
            ASSERT_TRUE(d.waitWidget(k.waitFor, nullptr, 30)) << k.what << c.output() << d.dump();
            kill(c.pid(), SIGUSR1);
            kill(c.pid(), SIGPIPE);
            usleep(400 * 1000);
            ASSERT_EQ(kill(c.pid(), 0), 0) << k.what << ": SIGUSR1 and SIGPIPE leave it running";
            kill(c.pid(), sig);
            ZqtChildResult r = c.finish();
            EXPECT_FALSE(r.timedOut) << k.what;
            EXPECT_EQ(r.status, 255) << k.what << " signal " << sig << r.output;
        }
    }
}

TEST_F(Zqv, HubPlaceIsKeptInThousandthsAcrossScreenSizes)
{
    XvfbServer* big = screen();
    ASSERT_TRUE(big);
    XvfbServer small(24, 1024, 768);
    ASSERT_TRUE(small.ok()) << small.failure();
    install_();
    zqtWriteFile(home + "/.oryxrc", "HubWindow.PositionX=100\nHubWindow.PositionY=100\n");

    struct Step { XvfbServer* x; int wantX, wantY; };
    const Step steps[] = {{big, 128, 102}, {&small, 102, 77}};
    for (const Step& s : steps) {
        ZqtLiveChild c(zqv(*s.x, {"-PASSWORD=secret1"}));
        ZqvDriver d = driver(*s.x);
        ASSERT_TRUE(hubShown(d)) << c.output() << d.dump();
        ProbeWidget shell;
        ASSERT_TRUE(d.waitFor([&](const std::vector<ProbeWidget>&) {
            return d.shellOf("res30000", &shell) && shell.x == s.wantX && shell.y == s.wantY;
        }, 10)) << s.x->name() << ": " << d.dump();
        ASSERT_TRUE(d.closeWindow(shell));
        ZqtChildResult r = c.finish();
        EXPECT_EQ(r.status, 0) << r.output;
        std::string rc = settings();
        EXPECT_EQ(settingInt(rc, "HubWindow.PositionX"), 100) << rc;
        EXPECT_EQ(settingInt(rc, "HubWindow.PositionY"), 100) << rc;
        int screenWidth = s.x == big ? 1280 : 1024;
        EXPECT_EQ(settingInt(rc, "HubWindow.Width"), int(shell.width * 1000.0 / screenWidth + 0.5)) << rc;
    }
}

}   // namespace
