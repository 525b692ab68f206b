// Test support for the graphical client: an Xvfb server of the test's own
// (found by -displayfd, at the depth a test asks for), X errors and Xt or
// Motif warnings recorded and failing the test that caused them, the one
// application object of the process, and screenshots into the build tree.
#pragma once
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/motif/application.h"

#include <string>
#include <sys/types.h>
#include <vector>

class XvfbServer {
public:
    XvfbServer(int depth, int width, int height);
    ~XvfbServer();
    bool ok() const { return number_ >= 0; }
    std::string name() const { return ":" + std::to_string(number_); }
    int depth() const { return depth_; }
    const std::string& failure() const { return failure_; }

    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

private:
    pid_t pid_ = -1;
    int number_ = -1;
    int depth_;
    std::string failure_;
};

// The process's server of that depth (1280 x 1024), started on first use.
XvfbServer* zqxServer(int depth);
// X error and Xt warning traps, installed once before any toolkit start.
void zqxInstallTraps();
// What the traps recorded since the last take, and clears it.
std::vector<std::string> zqxTakeProblems();
// Fails the current test once for every recorded problem.
void zqxCheckClean();
// The application object on the server of that depth (one per depth and
// process; "zqvtest" as its argv).
MotifApplication* zqxApplication(int depth);
// Screenshot of a window into <build>/screenshots/<name>.png; the path, or
// "" when import failed. For people to look at, never compared.
std::string zqxScreenshot(Display* display, Window window, const std::string& name);
// Dispatches events until none is queued and the server has answered.
void zqxPump(MotifApplication* app);

// Fixture: the application on a server of depth(); at the end of every
// test, recorded X errors and toolkit warnings fail it.
class XTestBase : public ::testing::Test {
protected:
    virtual int depth() const { return 24; }
    void SetUp() override;
    void TearDown() override;
    MotifApplication* app = nullptr;
    Display* display = nullptr;
};
