// Test support: children run as a user with a time bound, their failures
// made the calling test's, and folders test users can reach.
#include "tests/support/childrun.h"
#include "tests/support/main/testmain.h"
#include "tests/support/privtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// After the child has ended, output may still come from what it left
// running with the same descriptors; this long without any ends the read.
constexpr int kDrainMs = 500;

std::vector<std::string> childEnvironment(const std::vector<std::string>& changes)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const std::string& c : changes) {
        std::string name = c.substr(0, c.find('='));
        std::erase_if(env, [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
        if (c.find('=') != std::string::npos) env.push_back(c);
    }
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> p;
    for (std::string& t : texts) p.push_back(t.data());
    p.push_back(nullptr);
    return p;
}

// In the child, between fork and exec: only async-signal-safe calls. The
// ids are set by system calls so that no library bookkeeping runs here.
[[noreturn]] void becomeChild(char* const* argv, char* const* envp, bool asUser, uid_t uid, gid_t gid,
                              const char* dir, int out, int in)
{
    setpgid(0, 0);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    const char* step = "";
    if (asUser && (syscall(SYS_setgroups, 0, nullptr) != 0 || syscall(SYS_setresgid, gid, gid, gid) != 0 ||
                   syscall(SYS_setresuid, uid, uid, uid) != 0))
        step = "cannot take the user's ids";
    else if (*dir && chdir(dir) != 0)
        step = "cannot enter the working directory";
    else {
        execvpe(argv[0], argv, envp);
        step = "cannot run the program";
    }
    int err = errno;
    const char* text = strerror(err);
    (void)!write(2, "zqtRunChild: ", 13);
    (void)!write(2, step, strlen(step));
    (void)!write(2, ": ", 2);
    (void)!write(2, text, strlen(text));
    (void)!write(2, "\n", 1);
    _exit(127);
}

} // namespace

bool zqtUserIds(const std::string& user, uid_t* uid, gid_t* gid)
{
    struct passwd pw, *found = nullptr;
    char buf[4096];
    if (getpwnam_r(user.c_str(), &pw, buf, sizeof buf, &found) != 0 || !found) return false;
    *uid = found->pw_uid;
    *gid = found->pw_gid;
    return true;
}

ZqtChildResult zqtRunChild(const ZqtChild& c)
{
    ZqtChildResult r;
    if (c.argv.empty()) {
        r.error = "no program given";
        return r;
    }
    uid_t uid = 0;
    gid_t gid = 0;
    if (!c.user.empty() && !zqtUserIds(c.user, &uid, &gid)) {
        r.error = "no user " + c.user;
        return r;
    }
    std::vector<std::string> args = c.argv, env = childEnvironment(c.env);
    std::vector<char*> argv = pointers(args), envp = pointers(env);
    int out[2], in[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        r.error = std::string("pipe: ") + strerror(errno);
        return r;
    }
    if (pipe2(in, O_CLOEXEC) != 0) {
        r.error = std::string("pipe: ") + strerror(errno);
        close(out[0]);
        close(out[1]);
        return r;
    }
    pid_t pid = fork();
    if (pid == 0) becomeChild(argv.data(), envp.data(), !c.user.empty(), uid, gid, c.dir.c_str(), out[1], in[0]);
    close(out[1]);
    close(in[0]);
    if (pid < 0) {
        r.error = std::string("fork: ") + strerror(errno);
        close(out[0]);
        close(in[1]);
        return r;
    }
    setpgid(pid, pid);   // also here, so that the group exists before any kill
    signal(SIGPIPE, SIG_IGN);
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    size_t written = 0;
    int inFd = in[1];
    if (c.input.empty()) {
        close(inFd);
        inFd = -1;
    }
    const auto deadline = Clock::now() + std::chrono::seconds(c.seconds);
    int status = 0;
    bool reaped = false, outOpen = true;
    auto lastData = Clock::now();
    while (outOpen) {
        auto now = Clock::now();
        if (now >= deadline) {
            r.timedOut = true;
            break;
        }
        if (!reaped && waitpid(pid, &status, WNOHANG) == pid) {
            reaped = true;
            lastData = now;
        }
        if (reaped && now - lastData > std::chrono::milliseconds(kDrainMs)) break;
        pollfd p[2] = {{out[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
        int wait = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
        if (poll(p, inFd >= 0 ? 2 : 1, std::min(wait, 50)) < 0 && errno != EINTR) break;
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[8192];
            ssize_t n = read(out[0], buf, sizeof buf);
            if (n > 0) {
                r.output.append(buf, size_t(n));
                lastData = Clock::now();
            } else if (n == 0 || errno != EINTR) {
                outOpen = false;
            }
        }
        if (inFd >= 0 && (p[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = write(inFd, c.input.data() + written, c.input.size() - written);
            if (n > 0) written += size_t(n);
            if (n < 0 && errno != EAGAIN && errno != EINTR) written = c.input.size();
            if (written >= c.input.size()) {
                close(inFd);
                inFd = -1;
            }
        }
    }
    if (inFd >= 0) close(inFd);
    close(out[0]);
    if (r.timedOut) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
    }
    // The child itself must have ended: wait for it, within what is left of the bound.
    while (!reaped) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            reaped = true;
            break;
        }
        if (Clock::now() >= deadline) {
            r.timedOut = true;
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            reaped = waitpid(pid, &status, 0) == pid;
            break;
        }
        usleep(10000);
    }
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) r.status = 128 + WTERMSIG(status);
    return r;
}

std::string zqtSelfPath()
{
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

std::string zqtRunChildTest(const std::string& program, const std::string& test, ZqtChild c)
{
    std::vector<std::string> extra = c.argv;
    c.argv = {program.empty() ? zqtSelfPath() : program, "--gtest_filter=" + test};
    c.argv.insert(c.argv.end(), extra.begin(), extra.end());
    ZqtChildResult r = zqtRunChild(c);
    std::string indented;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) indented += "    | " + line + "\n";
    const std::string who = "child test " + test + (c.user.empty() ? "" : " as " + c.user);
    if (!r.error.empty()) ADD_FAILURE() << who << " not started: " << r.error;
    else if (r.timedOut) ADD_FAILURE() << who << " overran its " << c.seconds << " s:\n" << indented;
    else if (r.status == ZQT_SKIP_STATUS) ADD_FAILURE() << who << " was skipped:\n" << indented;
    else if (r.status != 0) ADD_FAILURE() << who << " failed with status " << r.status << ":\n" << indented;
    else if (r.output.find("[       OK ] " + test) == std::string::npos)
        ADD_FAILURE() << who << " did not run:\n" << indented;
    return r.output;
}

std::map<std::string, std::string> zqtChildReports(const std::string& output)
{
    std::map<std::string, std::string> m;
    std::istringstream s(output);
    for (std::string line; std::getline(s, line);)
        if (line.rfind("ZQT ", 0) == 0) {
            size_t sp = line.find(' ', 4);
            m[line.substr(4, sp - 4)] = sp == std::string::npos ? "" : line.substr(sp + 1);
        }
    return m;
}

namespace {

// True when every folder from the root down to dir may be searched by all.
bool searchableByAll(const std::string& dir)
{
    std::filesystem::path p = std::filesystem::absolute(dir);
    for (std::filesystem::path at = p;; at = at.parent_path()) {
        struct stat st;
        if (stat(at.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
        if (at == at.root_path() || at.parent_path() == at) return true;
    }
}

} // namespace

ZqtUserDir::ZqtUserDir()
{
    const char* tmp = getenv("TMPDIR");
    std::string base = tmp && *tmp && searchableByAll(tmp) ? tmp : "/tmp";
    std::string tmpl = base + "/zqtuser.XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed in " + base);
    path_ = tmpl;
    chmod(path_.c_str(), 0755);
}

ZqtUserDir::~ZqtUserDir()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string ZqtUserDir::copyIn(const std::string& from, const std::string& name, mode_t mode) const
{
    std::error_code ec;
    std::string to = file(name);
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec || chmod(to.c_str(), mode) != 0) return "";
    return to;
}

bool zqtTestUsersPresent()
{
    uid_t u;
    gid_t g;
    return zqtUserIds(ZQT_RUN_USER, &u, &g) && zqtUserIds(ZQT_OWN_USER, &u, &g);
}
