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

#include "runtime/retcodes.h"

#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fixture for driving one zqv process at a time. A test gets a display from screen(), calls
// install_() to start the server and write the files, passes zqv() to a ZqtLiveChild to run the
// program, and uses driver() to send input and read the widget probe back. install_() has to come
// first, since zqv(), driver() and settings() build on the paths it sets.
class Zqv : public ::testing::Test {
protected:
    TempDir work;
    LoopbackServer server;
    // Empty until install_() fills them in. All three paths lie under work, so a second install_()
    // in the same test names the same places again.
    std::string install, home, probe;

    // The installation (repository, options files, help files) and HOME.
    void install_(const std::string& sysExtra = "", const std::string& optLines = "",
                  const std::string& serverMore = "")
    {
        // The server starts before any file is written because zqv.sys below needs its port.
        // ASSERT macros return from the function they stand in, so install_() must stay void.
        ASSERT_TRUE(server.startOnClientPort(scenarioConfig("", serverMore))) << server.error();
        install = work.file("oryx");
        home = work.file("home");
        probe = work.file("probe.txt");
        // The mkdir results are not looked at: a test that installs twice finds the directories
        // already there, and the files below are simply written over. The parent comes before its
        // en_US subdirectory.
        mkdir(install.c_str(), 0755);
        mkdir(home.c_str(), 0755);
        // The name must agree with LANG in zqv(): the help locale is LANG without its codeset, so
        // en_US.UTF-8 leads to en_US.
        mkdir((install + "/en_US").c_str(), 0755);
        zqtWriteFile(install + "/zqcameng.txt", zqtReadFile(zqtBuiltRepository()));
        for (const char* f : {"/zqvhelp.key", "/zqvhelp.text"})
            zqtWriteFile(install + "/en_US" + f, zqtReadFile(std::string(ZQ_HELP_DIR) + f));
        // One server stanza with node ALPHA and prompted passwords. sysExtra goes last, so its
        // lines follow the stanza's own. The expired-password test searches this text for
        // "NODENAME ALPHA", so the spelling and the single blank matter.
        zqtWriteFile(install + "/zqv.sys", zqtServerStanza("local", server.port()) +
                                               "  NODENAME ALPHA\n  PASSWORDACCESS prompt\n  ERRORLOGNAME " +
                                               work.file("error.log") + "\n" + sysExtra);
        zqtWriteFile(install + "/zqv.opt", optLines);
    }
    ZqtChild zqv(const XvfbServer& x, std::vector<std::string> args = {})
    {
        // Removes the probe file of an earlier run, so that a driver cannot take the old process's
        // widgets for those of the new one. This happens when the description is built, thus
        // before the child starts.
        unlink(probe.c_str());
        ZqtChild c;
        c.argv = {ZQ_ZQV};
        c.argv.insert(c.argv.end(), args.begin(), args.end());
        // HOME is the test's own directory, so settings are read from and saved to a .oryxrc
        // there, which settings() reads back. A fresh test has no such file unless it writes one.
        c.env = {"DISPLAY=" + x.name(), "HOME=" + home, "ZQV_DIR=" + install, "ZQV_CONFIG=" + install + "/zqv.opt",
                 "ZQV_PROBE=" + probe, "LANG=en_US.UTF-8", "TZ=UTC",
                 // The sanitizer build: what the X libraries keep is no leak of zqv's.
                 std::string("LSAN_OPTIONS=suppressions=") + ZQ_SOURCE_DIR + "/tests/gui/windows/zqv.lsan"};
        c.dir = work.path();
        // Sets the limit that the tests check through timedOut, so a zqv that hangs gives a failed
        // test and not an endless one.
        c.seconds = 90;
        return c;
    }
    ZqvDriver driver(const XvfbServer& x) { return ZqvDriver(x.name(), probe); }
    std::string settings() const { return zqtReadFile(home + "/.oryxrc"); }
    // Waits for the normal hub: its Backup button on the screen.
    bool hubShown(const ZqvDriver& d) { return d.waitWidget("res30001", nullptr, 30, "XmForm"); }
};

// The shared display, or null when it did not come up. Callers must assert on the result before
// they use it.
XvfbServer* screen()
{
    XvfbServer* x = zqxServer(24);
    return x && x->ok() ? x : nullptr;
}

// Reads one number from the settings text, or -1 when the key is absent. With
// "HubWindow.PositionX=100" the search finds the key, the extra 1 steps over the equals sign, and
// atoi stops at the line end, giving 100. A value that is no number reads as 0, so a result of 0
// or more shows only that the key is there.
int settingInt(const std::string& text, const std::string& key)
{
    size_t at = text.find(key + "=");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size() + 1);
}

// The whole normal session: sign-on by hand, the hub, then a close through the window manager,
// which has to end with status 0, saved geometry and a sign-off at the server.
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
    // End puts the cursor behind the text so that BackSpace clears it from the right. ALPHA has
    // five letters, so six strokes empty the field with one to spare.
    ASSERT_TRUE(d.key("End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace"));
    ASSERT_TRUE(d.type("ALPHA"));
    // The typed keys reach the field some time after type() returns, so the test polls. The lambda
    // ignores the list it is handed and calls find() to refresh node, which also gives the failure
    // message the latest text.
    ASSERT_TRUE(d.waitFor([&](const std::vector<ProbeWidget>&) {
        return d.find("res2002", &node, "XmTextField") && node.text == "ALPHA";
    }, 5)) << node.text;
    ASSERT_TRUE(d.click(password));
    ASSERT_TRUE(d.type("secret1"));
    // Seven asterisks for the seven characters of secret1. Waiting for all of them also ensures
    // that the whole password has arrived before Return is sent.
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
    // The close request goes to the top-level window, not to the form inside it, so the hub's
    // shell is looked up first.
    ASSERT_TRUE(d.shellOf("res30000", &shell)) << d.dump();
    ASSERT_TRUE(d.closeWindow(shell));
    // The settings are read only after the process has ended, so that whatever it writes on its
    // way out is in the file.
    ZqtChildResult r = c.finish();
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.output;
    std::string rc = settings();
    for (const char* key : {"HubWindow.Width", "HubWindow.Height", "HubWindow.PositionX", "HubWindow.PositionY"})
        EXPECT_GE(settingInt(rc, key), 0) << key << " in\n" << rc;
    EXPECT_TRUE(server.waitJournal("SignOff")) << server.journal();
}

// Runs zqv six times: three ending signals, each at the hub and while the login window waits for
// input. Status 255 tells an end by signal from the 0 of a normal close.
TEST_F(Zqv, TheEndingSignalsEndWith255OtherSignalsAreIgnored)
{
    XvfbServer* x = screen();
    ASSERT_TRUE(x);
    install_();
    struct Case { const char* what; std::vector<std::string> args; const char* waitFor; };
    // A password on the command line leads straight to the hub; without one the login window stays
    // open, and the signal arrives during its wait.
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
            // Gives the two signals time to take effect, so that the check below would see a
            // process they had ended.
            usleep(400 * 1000);
            // Signal 0 delivers nothing; kill only reports whether the process exists.
            ASSERT_EQ(kill(c.pid(), 0), 0) << k.what << ": SIGUSR1 and SIGPIPE leave it running";
            kill(c.pid(), sig);
            ZqtChildResult r = c.finish();
            EXPECT_FALSE(r.timedOut) << k.what;
            EXPECT_EQ(r.status, 255) << k.what << " signal " << sig << r.output;
        }
    }
}

// The second run starts from the file the first one saved, on a smaller screen. The stored
// thousandths must come through both runs unchanged while the pixel position differs.
TEST_F(Zqv, HubPlaceIsKeptInThousandthsAcrossScreenSizes)
{
    XvfbServer* big = screen();
    ASSERT_TRUE(big);
    XvfbServer small(24, 1024, 768);
    ASSERT_TRUE(small.ok()) << small.failure();
    install_();
    // Only the position is given, so the size is zqv's own choice and is checked against the
    // shell's measured width below.
    zqtWriteFile(home + "/.oryxrc", "HubWindow.PositionX=100\nHubWindow.PositionY=100\n");

    struct Step { XvfbServer* x; int wantX, wantY; };
    // 100 thousandths of 1280 x 1024 are 128 and 102.4, rounded to 102; of 1024 x 768 they are
    // 102.4 and 76.8, rounded to 102 and 77.
    const Step steps[] = {{big, 128, 102}, {&small, 102, 77}};
    for (const Step& s : steps) {
        ZqtLiveChild c(zqv(*s.x, {"-PASSWORD=secret1"}));
        ZqvDriver d = driver(*s.x);
        ASSERT_TRUE(hubShown(d)) << c.output() << d.dump();
        ProbeWidget shell;
        // The window may be on the screen before it has reached its final place, so the position
        // is polled. The last look leaves in shell the width that is compared after the close.
        ASSERT_TRUE(d.waitFor([&](const std::vector<ProbeWidget>&) {
            return d.shellOf("res30000", &shell) && shell.x == s.wantX && shell.y == s.wantY;
        }, 10)) << s.x->name() << ": " << d.dump();
        ASSERT_TRUE(d.closeWindow(shell));
        ZqtChildResult r = c.finish();
        EXPECT_EQ(r.status, 0) << r.output;
        std::string rc = settings();
        // Rounding to the nearest brings the pixels back to 100: 102 of 1024 is 99.6 thousandths
        // and 77 of 768 is 100.3. Cutting off the fraction would lose one thousandth with the
        // first.
        EXPECT_EQ(settingInt(rc, "HubWindow.PositionX"), 100) << rc;
        EXPECT_EQ(settingInt(rc, "HubWindow.PositionY"), 100) << rc;
        int screenWidth = s.x == big ? 1280 : 1024;
        // Adding 0.5 before the cut to int rounds to the nearest, as the saved value must be. A
        // shell 640 wide on the 1280 screen gives 500.
        EXPECT_EQ(settingInt(rc, "HubWindow.Width"), int(shell.width * 1000.0 / screenWidth + 0.5)) << rc;
    }
}

// Clicks the viewable button showing text of the newest window (a message
// box's OK rather than its dialog's).
bool pressButton(const ZqvDriver& d, const std::string& text)
{
    const ProbeWidget* last = nullptr;
    // The list needs a name of its own because last points into it and is still used after the
    // loop. There is a single look and no waiting, so callers first wait for the box's text;
    // without a matching button the result is false.
    std::vector<ProbeWidget> all = d.widgets();
    for (const ProbeWidget& w : all)
        if (w.viewable && w.cls == "XmPushButton" && w.text == text) last = &w;
    return last && d.click(*last);
}

// Takes one dialog through three tries: empty fields, fields that differ, and a match in other
// letter case. A second run then proves that the server took the change.
TEST_F(Zqv, AnExpiredPasswordIsChangedOnlyToAConfirmedNonEmptyOne)
{
    XvfbServer* x = screen();
    ASSERT_TRUE(x);
    install_();
    std::string sys = zqtReadFile(install + "/zqv.sys");
    // Puts the node with the expired password into the installed file. 14 is the length of
    // "NODENAME ALPHA"; replace() changes sys in place and returns it for writing.
    zqtWriteFile(install + "/zqv.sys", sys.replace(sys.find("NODENAME ALPHA"), 14, "NODENAME BETA"));
    {
        ZqtLiveChild c(zqv(*x, {"-PASSWORD=beta2"}));
        ZqvDriver d = driver(*x);
        ProbeWidget old, fresh, confirm;
        ASSERT_TRUE(d.waitWidget("res2201", &old, 30, "XmTextField")) << c.output() << d.dump();
        EXPECT_TRUE(d.waitText("has expired")) << d.dump();
        EXPECT_TRUE(d.waitText("BETA")) << "the node is named: " << d.dump();
        ASSERT_TRUE(d.find("res2202", &fresh, "XmTextField"));
        ASSERT_TRUE(d.find("res2203", &confirm, "XmTextField"));
        ASSERT_TRUE(d.click(old));
        ASSERT_TRUE(d.type("beta2"));

        // Empty new fields: the empty-password message, and the dialog stays.
        ASSERT_TRUE(d.key("Return"));
        ASSERT_TRUE(d.waitText("may not be empty")) << d.dump();
        ASSERT_TRUE(pressButton(d, "OK"));
        ASSERT_TRUE(d.gone("only_one")) << "the box closes, the dialog stays";

        // Different new fields: the mismatch message.
        ASSERT_TRUE(d.waitWidget("res2202", &fresh, 10, "XmTextField"));
        ASSERT_TRUE(d.click(fresh));
        ASSERT_TRUE(d.type("newpw9"));
        ASSERT_TRUE(d.click(confirm));
        ASSERT_TRUE(d.type("newpw8"));
        ASSERT_TRUE(d.key("Return"));
        ASSERT_TRUE(d.waitText("differ")) << d.dump();
        // The text is expected to be absent, so this wait runs to its limit each time; hence the
        // short limit of 1.
        EXPECT_FALSE(d.waitText("may not be empty", nullptr, 1));
        ASSERT_TRUE(pressButton(d, "OK"));
        ASSERT_TRUE(d.gone("only_one"));

        // Letter case does not count: the confirmation typed in capitals.
        ASSERT_TRUE(d.waitWidget("res2203", &confirm, 10, "XmTextField"));
        ASSERT_TRUE(d.click(confirm));
        // Six strokes clear the six characters of newpw8. The first new field is not touched, so
        // the match relies on its still holding newpw9 from the try before.
        ASSERT_TRUE(d.key("End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace"));
        ASSERT_TRUE(d.type("NEWPW9"));
        ASSERT_TRUE(d.key("Return"));
        ASSERT_TRUE(d.waitText("password was changed")) << d.dump() << server.journal();
        ASSERT_TRUE(pressButton(d, "OK"));
        ASSERT_TRUE(hubShown(d)) << c.output() << d.dump() << server.journal();
        kill(c.pid(), SIGTERM);
        EXPECT_EQ(c.finish().status, 255);
    }
    // The server holds the new password, upper-cased: it signs on at once.
    ZqtLiveChild again(zqv(*x, {"-PASSWORD=NEWPW9"}));
    ZqvDriver d = driver(*x);
    ASSERT_TRUE(hubShown(d)) << again.output() << d.dump();
    EXPECT_FALSE(d.find("res2201", nullptr));
    kill(again.pid(), SIGTERM);
    EXPECT_EQ(again.finish().status, 255);
}

// The options error must come up before the hub, and OK in its window must end the program with
// the option code.
TEST_F(Zqv, ABadOptionsLineShowsFileKeywordAndLineThenEndsWithTheOptionCode)
{
    XvfbServer* x = screen();
    ASSERT_TRUE(x);
    install_("", "* a comment\nCOMPRESSION maybe\n");
    ZqtLiveChild c(zqv(*x, {"-PASSWORD=secret1"}));
    ZqvDriver d = driver(*x);
    ASSERT_TRUE(d.waitWidget("res3900", nullptr, 30, "XmForm")) << c.output() << d.dump();
    std::vector<std::string> values;
    for (const ProbeWidget& w : d.widgets())
        if (w.name == "value" && w.viewable) values.push_back(w.text);
    // Stops the test here when fewer than eight values are shown, since the checks below index up
    // to values[7]. They also rely on the order in which the probe lists the widgets.
    ASSERT_GE(values.size(), 8u) << d.dump();
    EXPECT_EQ(values[0], install + "/zqv.opt");
    EXPECT_EQ(values[2], "COMPRESSION");
    EXPECT_EQ(values[3], "2");
    EXPECT_EQ(values[4], "COMPRESSION maybe");
    EXPECT_NE(values[7].find("COMPRESSION"), std::string::npos) << values[7];
    EXPECT_FALSE(d.find("res30001", nullptr)) << "no hub before the options are right";
    ASSERT_TRUE(pressButton(d, "OK"));
    ZqtChildResult r = c.finish();
    EXPECT_FALSE(r.timedOut);
    // A process hands only the low eight bits of its exit code to its parent, so the constant is
    // masked the same way before comparing.
    EXPECT_EQ(r.status, RC_INVALID_OPTION & 255) << r.output;
}

// The viewable cascade button of a menu bar showing text.
bool menuButton(const ZqvDriver& d, const std::string& text, ProbeWidget* out)
{
    // Polls because the menu bar may not be drawn yet. The comma expression copies the match into
    // out and then returns true; out is left alone when nothing matches and must not be null.
    return d.waitFor([&](const std::vector<ProbeWidget>& all) {
        for (const ProbeWidget& w : all)
            if (w.viewable && w.cls == "XmCascadeButton" && w.text == text) return *out = w, true;
        return false;
    }, 10);
}

// The text area's top line, as the probe gives it ("top=N ...").
int topLine(const ProbeWidget& w)
{
    // "top=12 ..." gives 12, read from behind the four characters of the prefix. Any other text
    // gives -1, which equals no line a test asks for.
    return w.text.rfind("top=", 0) == 0 ? std::atoi(w.text.c_str() + 4) : -1;
}

// The text line at which a help section starts, read from the built key file, or 0 for an unknown
// section. For a key line "12:RES24103:3: Deep topic" and section 24103 it finds ":RES24103:",
// goes back to the start of that line and reads 12. The colons on both sides keep 2004 from
// matching 20041.
unsigned keyLine(const std::string& section)
{
    std::string keys = zqtReadFile(std::string(ZQ_HELP_DIR) + "/zqvhelp.key");
    size_t at = keys.find(":RES" + section + ":");
    if (at == std::string::npos) return 0;
    size_t begin = keys.rfind('\n', at);
    return unsigned(std::atoi(keys.c_str() + (begin == std::string::npos ? 0 : begin + 1)));
}

TEST_F(Zqv, HelpMenuGettingStartedShowsItsSection)
{
    XvfbServer* x = screen();
    ASSERT_TRUE(x);
    install_();
    ZqtLiveChild c(zqv(*x, {"-PASSWORD=secret1"}));
    ZqvDriver d = driver(*x);
    ASSERT_TRUE(hubShown(d)) << c.output() << d.dump();

    ProbeWidget help, entry, text;
    ASSERT_TRUE(menuButton(d, "Help", &help)) << d.dump();
    ASSERT_TRUE(d.click(help));
    ASSERT_TRUE(d.waitWidget("res1049", &entry, 10)) << d.dump();
    ASSERT_TRUE(d.click(entry));
    ASSERT_TRUE(d.waitWidget("HelpDialogText", &text, 20, "XmText")) << d.dump();
    unsigned want = keyLine("30011");
    ASSERT_GT(want, 1u);
    // The text widget can appear before it has scrolled to the section, so its top line is polled
    // until it fits.
    EXPECT_TRUE(d.waitFor([&](const std::vector<ProbeWidget>&) {
        return d.find("HelpDialogText", &text, "XmText") && topLine(text) == int(want);
    }, 10)) << text.text.substr(0, 40) << " want top line " << want;

    kill(c.pid(), SIGTERM);
    EXPECT_EQ(c.finish().status, 255);
}

// Sets the same kind of command once in zqv.opt and once in the server's options. Only the first
// may make the menu entry sensitive and run; the command leaves a marker file as its trace.
TEST_F(Zqv, OnlineBooksRunOnlyALocallySetCommand)
{
    XvfbServer* x = screen();
    ASSERT_TRUE(x);
    struct Case { const char* what; bool local; };
    for (Case k : {Case{"from the options file", true}, Case{"from the server", false}}) {
        // Each case has its own marker name, so the file made by the first run cannot count for
        // the second.
        std::string marker = work.file(k.local ? "local.ran" : "server.ran");
        std::string command = "touch " + marker;
        if (k.local) install_("", "BOOKS \"" + command + "\"\n");
        else install_("", "", "option = 133 1 " + command + "\n");
        ZqtLiveChild c(zqv(*x, {"-PASSWORD=secret1"}));
        ZqvDriver d = driver(*x);
        ASSERT_TRUE(hubShown(d)) << k.what << c.output() << d.dump();
        ProbeWidget help, books;
        ASSERT_TRUE(menuButton(d, "Help", &help)) << d.dump();
        ASSERT_TRUE(d.click(help));
        ASSERT_TRUE(d.waitWidget("res1048", &books, 10)) << d.dump();
        EXPECT_EQ(books.sensitive, k.local) << k.what;
        ASSERT_TRUE(d.click(books));
        bool ran = false;
        // Looks up to 30 times, 100 ms apart. The local case stops as soon as the marker exists;
        // the server case has to wait out the full three seconds to show that nothing ran.
        for (int i = 0; i < 30 && !ran; i++, usleep(100 * 1000)) ran = access(marker.c_str(), F_OK) == 0;
        EXPECT_EQ(ran, k.local) << k.what;
        // The hub still answers while the command runs or after it.
        ASSERT_TRUE(d.key("Escape"));
        EXPECT_TRUE(hubShown(d));
        kill(c.pid(), SIGTERM);
        EXPECT_EQ(c.finish().status, 255) << k.what;
        // install_() starts the server again in the next round with other options, so this one has
        // to be stopped first.
        server.stop();
    }
}

TEST_F(Zqv, APasswordLongerThanTheSessionTakesIsRefusedNotCut)
{
    XvfbServer* x = screen();
    ASSERT_TRUE(x);
    install_();
    // The wrong password on the command line is what brings up the login window, with the prompt
    // for the password alone.
    ZqtLiveChild c(zqv(*x, {"-PASSWORD=wrong1"}));
    ZqvDriver d = driver(*x);
    ProbeWidget field;
    ASSERT_TRUE(d.waitWidget("res2004", &field, 30, "XmTextField")) << c.output() << d.dump();
    ASSERT_TRUE(d.waitText("asks for the password")) << d.dump();
    ASSERT_TRUE(d.click(field));
    // 70 characters, six over the limit of 64 that the message names. After the refusal the field
    // must still be there for another try.
    ASSERT_TRUE(d.type(std::string(70, 'x')));
    ASSERT_TRUE(d.key("Return"));
    EXPECT_TRUE(d.waitText("at most 64 characters")) << d.dump();
    ASSERT_TRUE(pressButton(d, "OK"));
    ASSERT_TRUE(d.gone("only_one"));
    // Still asking. The help key in the field: the section of its own name.
    ASSERT_TRUE(d.waitWidget("res2004", &field, 10, "XmTextField"));
    ASSERT_TRUE(d.click(field));
    ASSERT_TRUE(d.key("F1"));
    ProbeWidget text;
    unsigned want = keyLine("2004");
    ASSERT_GT(want, 1u);
    EXPECT_TRUE(d.waitFor([&](const std::vector<ProbeWidget>&) {
        return d.find("HelpDialogText", &text, "XmText") && topLine(text) == int(want);
    }, 10)) << topLine(text) << " want " << want << d.dump();
    kill(c.pid(), SIGTERM);
    ZqtChildResult r = c.finish();
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 255) << r.output;
    EXPECT_EQ(server.journal().find(std::string(65, 'X')), std::string::npos);
}

// One session through the hub's main paths: a function button, connection information, the compact
// view and back, and Exit. Each step has to leave the hub usable for the next.
TEST_F(Zqv, HubButtonsMenusAndTheCompactHub)
{
    XvfbServer* x = screen();
    ASSERT_TRUE(x);
    install_();
    ZqtLiveChild c(zqv(*x, {"-PASSWORD=secret1"}));
    ZqvDriver d = driver(*x);
    ASSERT_TRUE(hubShown(d)) << c.output() << d.dump();

    // A function without a window yet: a notice, then the hub again.
    ProbeWidget backup;
    ASSERT_TRUE(d.find("res30001", &backup, "XmForm"));
    // Changes only the test's copy of the widget, so that the click lands within the left 52
    // pixels and not in the middle of the whole form.
    backup.width = 52;   // the picture button at the left of the form
    ASSERT_TRUE(d.click(backup));
    ASSERT_TRUE(d.waitText("has no window in this version")) << d.dump();
    ASSERT_TRUE(pressButton(d, "OK"));
    ASSERT_TRUE(d.gone("only_one"));
    EXPECT_TRUE(hubShown(d)) << "the hub comes back: " << d.dump();

    // Connection information: the server, the node and root as the owner.
    ProbeWidget file, entry;
    ASSERT_TRUE(menuButton(d, "File", &file));
    ASSERT_TRUE(d.click(file));
    ASSERT_TRUE(d.waitWidget("res1045", &entry, 10)) << d.dump();
    ASSERT_TRUE(d.click(entry));
    ASSERT_TRUE(d.waitWidget("res3700", nullptr, 20, "XmForm")) << d.dump();
    std::vector<std::string> values;
    for (const ProbeWidget& w : d.widgets())
        if (w.name == "value" && w.viewable) values.push_back(w.text);
    // The exact count guards the fixed indexes below: one field more or less could shift the
    // values without an obvious sign.
    ASSERT_EQ(values.size(), 10u) << d.dump();
    EXPECT_EQ(values[0], "LOOPBACK1");
    EXPECT_EQ(values[6], "ALPHA");
    // The owner shown depends on who runs the tests, so it is compared only when that is root.
    if (geteuid() == 0) {
        EXPECT_EQ(values[7], "root") << "an empty owner is the superuser";
    }
    ASSERT_TRUE(pressButton(d, "OK"));
    ASSERT_TRUE(d.gone("res3700"));

    // Compact View and back.
    ProbeWidget compact, full;
    ASSERT_TRUE(d.waitText("Compact View", &compact));
    ASSERT_TRUE(d.click(compact));
    ASSERT_TRUE(d.waitText("Full View", &full)) << d.dump();
    // Both hubs have a widget named res30001: a form in the normal hub, a push button in the
    // compact one. The class given here, and the one in hubShown(), tells them apart.
    ASSERT_TRUE(d.waitWidget("res30001", nullptr, 10, "XmPushButton")) << "the compact hub's icon buttons";
    EXPECT_FALSE(d.find("res30005", nullptr)) << "the normal hub is hidden";
    ASSERT_TRUE(d.click(full));
    ASSERT_TRUE(hubShown(d));
    ASSERT_TRUE(d.waitWidget("res30005", nullptr, 10));

    // Exit from the File menu ends normally.
    ASSERT_TRUE(d.click(file));
    ASSERT_TRUE(d.waitWidget("res1001", &entry, 10)) << d.dump();
    ASSERT_TRUE(d.click(entry));
    ZqtChildResult r = c.finish();
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.output;
}

}   // namespace
