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

// Starts a child with fork and exec, one pipe feeding its input and one collecting both its output
// streams, and pumps those pipes from the calling thread. The ZqtLiveChild constructor launches
// the child and sets the deadline; after that, bytes move only while waitFor or finish calls step.
// A failed start leaves pid_ at -1 and a text in result_.error, which both calls check first.
// zqtRunChild is construction followed by finish, and zqtRunChildTest turns its result into test
// failures.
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
        // The "=" is part of the comparison, so changing PATH leaves PATHEXT alone. Erasing before
        // adding keeps one entry per changed name, and the last change to a name wins.
        std::erase_if(env, [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
        if (c.find('=') != std::string::npos) env.push_back(c);
    }
    return env;
}

// The pointers lead into the strings' own buffers, so texts must stay alive and unchanged until
// exec. The closing null is the end mark execvpe looks for.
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
    // A process group of its own lets the parent's kill(-pid) reach the child's descendants too.
    setpgid(0, 0);
    // Copies made by dup2 lack close-on-exec, so descriptors 0 to 2 survive the exec while the
    // original pipe ends close.
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    const char* step = "";
    // Groups go first, then the gid, and the uid last: once the uid is given up, the right to
    // change the others is gone with it. The working directory is entered afterwards, so the user
    // itself must be able to reach it.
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
    // _exit skips the exit handlers and stdio buffers inherited from the test process, which would
    // otherwise run or be flushed twice. A failure here shows as status 127 with the message in
    // output, not in error.
    _exit(127);
}

} // namespace

bool zqtUserIds(const std::string& user, uid_t* uid, gid_t* gid)
{
    struct passwd pw, *found = nullptr;
    char buf[4096];
    // An unknown user can come back as return value 0 with found null, hence both checks.
    if (getpwnam_r(user.c_str(), &pw, buf, sizeof buf, &found) != 0 || !found) return false;
    *uid = found->pw_uid;
    *gid = found->pw_gid;
    return true;
}

ZqtLiveChild::ZqtLiveChild(const ZqtChild& c)
{
    deadline_ = Clock::now() + std::chrono::seconds(c.seconds);
    pending_ = c.input;
    if (c.argv.empty()) {
        result_.error = "no program given";
        return;
    }
    uid_t uid = 0;
    gid_t gid = 0;
    if (!c.user.empty() && !zqtUserIds(c.user, &uid, &gid)) {
        result_.error = "no user " + c.user;
        return;
    }
    // Built before the fork, because allocating memory is not async-signal-safe in the child.
    std::vector<std::string> args = c.argv, env = childEnvironment(c.env);
    std::vector<char*> argv = pointers(args), envp = pointers(env);
    int out[2], in[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        result_.error = std::string("pipe: ") + strerror(errno);
        return;
    }
    if (pipe2(in, O_CLOEXEC) != 0) {
        result_.error = std::string("pipe: ") + strerror(errno);
        close(out[0]);
        close(out[1]);
        return;
    }
    pid_t pid = fork();
    if (pid == 0) becomeChild(argv.data(), envp.data(), !c.user.empty(), uid, gid, c.dir.c_str(), out[1], in[0]);
    // The parent must drop its copy of the write end, or reading the output would never reach end
    // of file.
    close(out[1]);
    close(in[0]);
    out_ = out[0];
    in_ = in[1];
    if (pid < 0) {
        result_.error = std::string("fork: ") + strerror(errno);
        return;
    }
    pid_ = pid;
    setpgid(pid, pid);   // also here, so that the group exists before any kill
    // Writing to a child that has closed its input then fails with EPIPE, which step handles,
    // instead of ending the test process.
    signal(SIGPIPE, SIG_IGN);
    // With a blocking pipe, a large input could stall the parent in write while the child stalls
    // on output nobody reads.
    fcntl(in_, F_SETFL, O_NONBLOCK);
}

ZqtLiveChild::~ZqtLiveChild()
{
    // A reaped pid may already belong to another process, so only an unreaped child is killed
    // here.
    if (pid_ > 0 && !reaped_) {
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
    }
    if (out_ >= 0) close(out_);
    if (in_ >= 0) close(in_);
}

bool ZqtLiveChild::step(int millis)
{
    auto now = Clock::now();
    if (now >= deadline_) {
        result_.timedOut = true;
        return false;
    }
    if (!reaped_ && waitpid(pid_, &status_, WNOHANG) == pid_) {
        reaped_ = true;
        endedAt_ = now;
    }
    // What the child left running may keep the output open after its end.
    if (reaped_ && now - endedAt_ > std::chrono::milliseconds(kDrainMs)) return false;
    if (in_ >= 0 && pending_.empty() && closeWhenSent_) {
        close(in_);
        in_ = -1;
    }
    if (out_ < 0) {
        if (!reaped_) usleep(10000);
        return !reaped_;
    }
    pollfd p[2] = {{out_, POLLIN, 0}, {in_, POLLOUT, 0}};
    // The poll never outlasts the deadline: with 20 ms left and millis at 50, it waits 20.
    int wait = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - now).count());
    // The input pipe is polled only with text queued; an idle writable pipe would make poll return
    // at once and the loop spin.
    bool writing = in_ >= 0 && !pending_.empty();
    if (poll(p, writing ? 2 : 1, std::min(wait, millis)) < 0 && errno != EINTR) return false;
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        char buf[8192];
        ssize_t n = read(out_, buf, sizeof buf);
        if (n > 0) {
            result_.output.append(buf, size_t(n));
            // Each late arrival restarts the drain period.
            if (reaped_) endedAt_ = Clock::now();
        } else if (n == 0 || errno != EINTR) {
            close(out_);
            out_ = -1;
        }
    }
    if (writing && (p[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
        ssize_t n = write(in_, pending_.data(), pending_.size());
        if (n > 0) pending_.erase(0, size_t(n));
        // The child no longer takes input, so the rest is dropped; an empty queue also lets
        // closeInput take effect.
        if (n < 0 && errno != EAGAIN && errno != EINTR) pending_.clear();
    }
    return out_ >= 0 || !reaped_;
}

bool ZqtLiveChild::waitFor(const std::string& text, int seconds, size_t from)
{
    if (pid_ < 0) return false;
    auto until = Clock::now() + std::chrono::seconds(seconds);
    while (result_.output.find(text, from) == std::string::npos) {
        // The last step may have brought the text just as the child ended or time ran out, so the
        // output is searched once more.
        if (Clock::now() >= until || !step(50)) return result_.output.find(text, from) != std::string::npos;
    }
    return true;
}

ZqtChildResult ZqtLiveChild::finish()
{
    if (pid_ < 0) return result_;
    closeInput();
    while (step(50)) {
    }
    if (result_.timedOut || !reaped_) {
        // Overrun, or the output ended before the child: wait for it within the bound.
        while (!reaped_ && !result_.timedOut) {
            if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
            else if (Clock::now() >= deadline_) result_.timedOut = true;
            else usleep(10000);
        }
        if (!reaped_) {
            kill(-pid_, SIGKILL);
            kill(pid_, SIGKILL);
            reaped_ = waitpid(pid_, &status_, 0) == pid_;
        }
    }
    if (result_.timedOut) kill(-pid_, SIGKILL);   // and what it left running
    // A child killed by SIGKILL at the bound reports 128 + 9 = 137. One that had already exited
    // keeps its own status, even with timedOut set by lingering output.
    if (WIFEXITED(status_)) result_.status = WEXITSTATUS(status_);
    else if (WIFSIGNALED(status_)) result_.status = 128 + WTERMSIG(status_);
    return result_;
}

ZqtChildResult zqtRunChild(const ZqtChild& c)
{
    ZqtLiveChild child(c);
    return child.finish();
}

std::string zqtSelfPath()
{
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

std::string zqtRunChildTest(const std::string& program, const std::string& test, ZqtChild c)
{
    std::vector<std::string> extra = c.argv;
    // Arguments passed in c.argv are kept and follow the filter.
    c.argv = {program.empty() ? zqtSelfPath() : program, "--gtest_filter=" + test};
    c.argv.insert(c.argv.end(), extra.begin(), extra.end());
    ZqtChildResult r = zqtRunChild(c);
    std::string indented;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) indented += "    | " + line + "\n";
    const std::string who = "child test " + test + (c.user.empty() ? "" : " as " + c.user);
    // The order matters: an overrun or a skip also has a nonzero status and would be reported as a
    // plain failure. The search for the OK line catches a filter that matches no test, since such
    // a run exits with 0.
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
            // For "ZQT uid 1001", sp is 7, giving key "uid" and value "1001". A line without a
            // value maps to an empty string, and a repeated key keeps its last value.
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
        // One folder without the search bit for others blocks everything below it; a folder that
        // cannot be examined counts as blocked.
        if (stat(at.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
        if (at == at.root_path() || at.parent_path() == at) return true;
    }
}

} // namespace

// The first of TMPDIR and /tmp from which every user can go on down.
static std::string userBase()
{
    const char* tmp = getenv("TMPDIR");
    return tmp && *tmp && searchableByAll(tmp) ? tmp : "/tmp";
}

ZqtUserDir::ZqtUserDir() : TempDir(userBase()) { chmod(path().c_str(), 0755); }

std::string ZqtUserDir::copyIn(const std::string& from, const std::string& name, mode_t mode) const
{
    std::error_code ec;
    std::string to = file(name);
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    // chmod sets the exact mode whatever the umask.
    if (ec || chmod(to.c_str(), mode) != 0) return "";
    return to;
}

bool zqtTestUsersPresent()
{
    uid_t u;
    gid_t g;
    return zqtUserIds(ZQT_RUN_USER, &u, &g) && zqtUserIds(ZQT_OWN_USER, &u, &g) && zqtUserIds(ZQT_INSTALL_USER, &u, &g);
}
