// The X test harness: Xvfb per process and depth, trapped X errors and Xt
// warnings, the shared application object and screenshots.
#include "tests/gui/support/xharness.h"

#include <X11/Intrinsic.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// Runs Xvfb servers and toolkit applications for the tests, one of each per depth, made on first
// use and kept in maps. SetUp asks for the server, then for the application, whose making installs
// the error traps before the toolkit starts. The traps append to one shared list, which is turned
// into test failures at both ends of a test, so that a problem is charged to the test that caused
// it. An exit handler stops the servers.
constexpr int START_TIMEOUT_MS = 30000;

std::vector<std::string> problems;

// Takes the place of Xlib's default handler, which would end the process; the error is kept and
// the program goes on.
int recordXError(Display* d, XErrorEvent* e)
{
    char text[256];
    XGetErrorText(d, e->error_code, text, sizeof text);
    problems.push_back("X error: " + std::string(text) + " (request " + std::to_string(e->request_code) + ")");
    return 0;
}

void recordXtWarningMsg(String name, String type, String cls, String defaultText, String* params, Cardinal* n)
{
    char text[1024];
    snprintf(text, sizeof text, "%s", defaultText ? defaultText : "");
    std::string s = std::string("Xt warning ") + (name ? name : "") + "/" + (type ? type : "") + "/"
                  + (cls ? cls : "") + ": " + text;
    for (Cardinal i = 0; params && n && i < *n; ++i) s += std::string(" [") + params[i] + "]";
    problems.push_back(s);
}

void recordXtWarning(String message) { problems.push_back(std::string("Xt warning: ") + (message ? message : "")); }

// Toolkit errors cannot be returned from; report and end the test program.
void fatalXtErrorMsg(String name, String type, String, String defaultText, String*, Cardinal*)
{
    fprintf(stderr, "Xt error %s/%s: %s\n", name ? name : "", type ? type : "", defaultText ? defaultText : "");
    _exit(3);
}

void fatalXtError(String message)
{
    fprintf(stderr, "Xt error: %s\n", message ? message : "");
    _exit(3);
}

std::map<int, std::unique_ptr<XvfbServer>>& servers()
{
    // Allocated and not deleted, so no static destructor can take the map away before the exit
    // handler clears it.
    static auto* all = new std::map<int, std::unique_ptr<XvfbServer>>;
    return *all;
}

void stopServers() { servers().clear(); }

long elapsedMs(const timespec& since)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative and still adds up: from 1.9 s to 2.1 s it is 1 * 1000 -
    // 800 = 200 ms.
    return (now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000;
}

}  // namespace

// Starts Xvfb and learns its display number through a pipe: with -displayfd the server picks a
// free display and writes the number and a newline. On failure number_ stays -1, so ok() is false,
// and failure_ says why.
XvfbServer::XvfbServer(int depth, int width, int height) : depth_(depth)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        failure_ = "pipe failed";
        return;
    }
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    pid_ = fork();
    if (pid_ == 0) {
        // Both pipe ends close on exec; this copy does not, and its number is the one Xvfb is told
        // to write to.
        int keep = dup(fds[1]);   // without close-on-exec
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::string fd = std::to_string(keep);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               "-noreset", (char*)nullptr);
        // Reached when exec fails. _exit keeps the child from running the parent's exit handlers,
        // which would stop servers the parent still uses.
        _exit(127);
    }
    // The parent must drop its write end, or a server that dies would give no end of file and the
    // read loop would sit out the full timeout.
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        failure_ = "fork failed";
        return;
    }
    std::string got;
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (got.find('\n') == std::string::npos) {
        long left = START_TIMEOUT_MS - elapsedMs(start);
        pollfd p{fds[0], POLLIN, 0};
        if (left <= 0 || poll(&p, 1, (int)left) <= 0) break;
        char buf[32];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got.append(buf, (size_t)n);
    }
    close(fds[0]);
    if (got.find('\n') == std::string::npos) {
        failure_ = "Xvfb did not report a display within " + std::to_string(START_TIMEOUT_MS / 1000) + " s";
        return;
    }
    number_ = atoi(got.c_str());
}

XvfbServer::~XvfbServer()
{
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Allows 100 x 20 ms = 2 s for a normal end before the kill. Either way waitpid collects the
    // child, so no zombie is left.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        usleep(20000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

XvfbServer* zqxServer(int depth)
{
    auto& all = servers();
    auto it = all.find(depth);
    if (it != all.end()) return it->second.get();
    // Registered by the first server. A server that failed to start is kept in the map as well, so
    // later calls get the same failure instead of a new attempt.
    if (all.empty()) atexit(stopServers);
    auto* s = new XvfbServer(depth, 1280, 1024);
    all[depth].reset(s);
    return s;
}

void zqxInstallTraps()
{
    static bool done = false;
    if (done) return;
    done = true;
    XSetErrorHandler(recordXError);
    XtSetWarningMsgHandler(recordXtWarningMsg);
    XtSetWarningHandler(recordXtWarning);
    XtSetErrorMsgHandler(fatalXtErrorMsg);
    XtSetErrorHandler(fatalXtError);
}

std::vector<std::string> zqxTakeProblems()
{
    std::vector<std::string> out;
    out.swap(problems);
    return out;
}

void zqxCheckClean()
{
    for (const std::string& p : zqxTakeProblems()) ADD_FAILURE() << p;
}

MotifApplication* zqxApplication(int depth)
{
    static auto& apps = *new std::map<int, MotifApplication*>;   // kept for the life of the process
    auto it = apps.find(depth);
    if (it != apps.end()) return it->second;
    XvfbServer* server = zqxServer(depth);
    if (!server->ok()) return nullptr;
    zqxInstallTraps();
    setenv("LC_ALL", "C", 1);
    std::string opt = server->name();
    static char arg0[] = "zqvtest", arg1[] = "-display";
    static auto& names = *new std::vector<std::string>;
    names.push_back(opt);
    char* argv[] = {arg0, arg1, names.back().data(), nullptr};
    int argc = 3;
    MotifApplication* app = new MotifApplication(&argc, argv, "zqvtest");
    apps[depth] = app;
    return app;
}

void zqxPump(MotifApplication* app)
{
    // Handling an event can send requests that bring new events, so the round repeats until
    // nothing is pending, at most 50 times.
    for (int round = 0; round < 50; ++round) {
        XSync(app->display, False);
        if (!XtAppPending(app->appContext)) return;
        while (XtAppPending(app->appContext)) XtAppProcessEvent(app->appContext, XtIMAll);
    }
}

std::string zqxScreenshot(Display* display, Window window, const std::string& name)
{
    std::string dir = std::string(ZQ_BINARY_DIR) + "/screenshots";
    mkdir(dir.c_str(), 0755);
    std::string path = dir + "/" + name + ".png";
    XSync(display, False);
    char cmd[1024];
    snprintf(cmd, sizeof cmd, "timeout 60 import -display '%s' -window 0x%lx '%s' >/dev/null 2>&1",
             DisplayString(display), (unsigned long)window, path.c_str());
    return system(cmd) == 0 ? path : "";
}

void XTestBase::SetUp()
{
    XvfbServer* server = zqxServer(depth());
    ASSERT_TRUE(server->ok()) << "Xvfb at depth " << depth() << ": " << server->failure();
    app = zqxApplication(depth());
    ASSERT_NE(app, nullptr);
    display = app->display;
    zqxPump(app);
    zqxCheckClean();
}

void XTestBase::TearDown()
{
    // X errors arrive late; this round trip brings in those of the test before the check. display
    // is null when SetUp stopped early.
    if (display) XSync(display, False);
    zqxCheckClean();
}
