// Dialog placement under a reparenting window manager (mwm on the test's
// own server): the first shell measures the frame offsets and stores them in
// the settings store, and the next one lands exactly where it was asked.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/motif/dialogshell.h"
#include "gui/motif/settings.h"
#include "tests/gui/support/xharness.h"
#include "tests/gui/support/xhost.h"

#include <csignal>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Store = std::map<std::string, int>;

// Looks the key up with find, since operator[] would add a missing key and spoil the exact
// comparison of the store below. A missing key gives 0 and leaves *value as it was.
int storeGet(void* store, const char* key, int* value)
{
    auto* s = static_cast<Store*>(store);
    auto it = s->find(key);
    if (it == s->end()) return 0;
    *value = it->second;
    return 1;
}

void storeSet(void* store, const char* key, int value) { (*static_cast<Store*>(store))[key] = value; }

class Placement : public XTestBase {
protected:
    pid_t wm = -1;
    Store store;

    void SetUp() override
    {
        XTestBase::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so it has to be
        // checked here before display is used.
        if (HasFatalFailure()) return;
        std::string name = DisplayString(display);
        wm = fork();
        ASSERT_GE(wm, 0);
        if (wm == 0) {
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
            execlp("mwm", "mwm", "-display", name.c_str(), (char*)nullptr);
            // Reached only if exec fails: _exit skips the parent's exit handlers and buffered
            // output, of which the child holds copies.
            _exit(127);
        }
        // Running once it reparents a window mapped after its start.
        Window root = RootWindowOfScreen(app->screen);
        Window probe = XCreateSimpleWindow(display, root, 10, 10, 50, 50, 0, 0, 0);
        XMapWindow(display, probe);
        bool running = zqxWaitFor(app, 10000, [&] {
            Window r = 0, parent = 0, *children = nullptr;
            unsigned int n = 0;
            // A failed query counts as not yet, or the zero in parent would pass for a frame.
            if (!XQueryTree(display, probe, &r, &parent, &children, &n)) return false;
            if (children) XFree(children);
            return parent != root;
        });
        XDestroyWindow(display, probe);
        zqxPump(app);
        ASSERT_TRUE(running) << "mwm did not start on " << name;
        MotifSettingsSetFunctions(storeGet, storeSet);
        app->setBaseDataServer(&store);
        // Static members outlive a test: left at state 1, they would satisfy the waits at once
        // with the previous test's measurement.
        MotifDialogShell::resizableOffset = {0, 0, 0};
        MotifDialogShell::fixedOffset = {0, 0, 0};
    }
    void TearDown() override
    {
        app->setBaseDataServer(nullptr);
        MotifSettingsSetFunctions(nullptr, nullptr);
        // TearDown also runs after a failed SetUp, and kill with -1 would signal every process the
        // user may reach.
        if (wm > 0) {
            kill(wm, SIGTERM);
            int status = 0;
            for (int i = 0; i < 500 && waitpid(wm, &status, WNOHANG) == 0; ++i) usleep(10000);
            // Once the loop has reaped mwm this call returns -1, so only one still running after
            // about 5 seconds (500 waits of 10 ms) is killed outright.
            if (waitpid(wm, &status, WNOHANG) == 0) {
                kill(wm, SIGKILL);
                waitpid(wm, &status, 0);
            }
        }
        XTestBase::TearDown();
    }

    MotifDialogShell* shellAt(const char* name, int x, int y)
    {
        auto* d = new MotifDialogShell(nullptr, name, app, 'C');
        d->getForm()->addSpace(60);
        d->getForm()->Arrange(-2);
        d->manageAt(x, y, 400, 300);
        return d;
    }
    // The shell window's place on the screen, once it is shown.
    std::pair<int, int> placeOf(MotifDialogShell* d)
    {
        int x = 0, y = 0;
        // This is the window inside mwm's frame, so an uncorrected shell reads as the requested
        // point plus the frame offset.
        zqxRootGeometry(d->shell(), &x, &y, nullptr, nullptr);
        return {x, y};
    }
};

}  // namespace

TEST_F(Placement, FrameOffsetsAreMeasuredStoredAndUsed)
{
    // With no stored offset, the first shell is placed uncorrected. Were the offsets 6 and 25, it
    // would land at 106,125.
    MotifDialogShell* first = shellAt("first", 100, 100);
    ASSERT_TRUE(zqxWaitFor(app, 5000, [&] { return MotifDialogShell::resizableOffset.state == 1; }))
        << "no offset measured; the shell is at " << placeOf(first).first << "," << placeOf(first).second;
    const MotifFrameOffset& o = MotifDialogShell::resizableOffset;
    EXPECT_GE(o.x, 0);
    EXPECT_GT(o.y, 0) << "mwm's title bar is above the window";
    EXPECT_LT(o.x, MotifDialogShell::OFFSET_LIMIT);
    EXPECT_LT(o.y, MotifDialogShell::OFFSET_LIMIT);
    EXPECT_EQ(placeOf(first), std::make_pair(100 + o.x, 100 + o.y));
    // Comparing the whole map also shows that a resizable shell writes no MotifDialog key.
    EXPECT_EQ(store, (Store{{"MotifShell.OffsetX", o.x}, {"MotifShell.OffsetY", o.y}}));
    EXPECT_FALSE(first->mapHandlerInstalled);

    MotifDialogShell* second = shellAt("second", 300, 200);
    EXPECT_TRUE(zqxWaitFor(app, 5000, [&] { return placeOf(second) == std::make_pair(300, 200); }))
        << "the second shell is at " << placeOf(second).first << "," << placeOf(second).second;
    zqxScreenshot(display, RootWindowOfScreen(app->screen), "motif-dialogs-under-mwm");
    delete second;
    delete first;
    zqxPump(app);
}

// A later run reads the offsets from the store; a fixed-size dialog uses
// its own keys.
TEST_F(Placement, StoredOffsetsCorrectTheFirstPlacement)
{
    MotifDialogShell* probe = shellAt("probe", 100, 100);
    ASSERT_TRUE(zqxWaitFor(app, 5000, [&] { return MotifDialogShell::resizableOffset.state == 1; }));
    // A copy, because the static it comes from is cleared next.
    MotifFrameOffset measured = MotifDialogShell::resizableOffset;
    delete probe;
    zqxPump(app);

    // Clearing the state stands in for a new process, which has only the store to go by.
    MotifDialogShell::resizableOffset = {0, 0, 0};
    store = {{"MotifShell.OffsetX", measured.x}, {"MotifShell.OffsetY", measured.y}};
    MotifDialogShell* d = shellAt("stored", 250, 180);
    EXPECT_TRUE(zqxWaitFor(app, 5000, [&] { return placeOf(d) == std::make_pair(250, 180); }))
        << "at " << placeOf(d).first << "," << placeOf(d).second;
    delete d;

    auto* fixed = new MotifDialogShell(nullptr, "fixed", app, 'C');
    fixed->getForm()->addSpace(60);
    fixed->getForm()->Arrange(-2);
    // The style is set before the shell is managed; its measurement then goes to fixedOffset, not
    // resizableOffset.
    fixed->setWMStyle(0, -1, -1, -1);
    fixed->manageAt(120, 110, 300, 200);
    EXPECT_TRUE(zqxWaitFor(app, 5000, [&] { return MotifDialogShell::fixedOffset.state == 1; }));
    // The store was refilled above with MotifShell keys alone, so these two can only come from the
    // fixed dialog.
    EXPECT_EQ(store.count("MotifDialog.OffsetX"), 1u);
    EXPECT_EQ(store.count("MotifDialog.OffsetY"), 1u);
    delete fixed;
    zqxPump(app);
}
