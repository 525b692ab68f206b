// Starting a program with its standard streams in files, and the bounded
// wait for it.
#include "tests/support/progrun.h"
#include "tests/support/testsupport.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Forks and executes a program with its standard streams on files, then polls for its end and
// returns its status and output. The caller passes the returned process id and the same out and
// err paths to zqtWaitProgram, which reaps the child. A failed exec shows up only there, as exit
// status 127, and a refused change of ids as 126.
pid_t zqtStartProgram(const ZqtProgram& p)
{
    // Built before the fork: the child only calls what is safe there.
    std::vector<std::string> args = p.args, env = p.env;
    std::string path = p.path;
    std::vector<char*> argv{path.data()}, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        int i = open(p.in.c_str(), O_RDONLY);
        int o = open(p.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = open(p.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(i, 0);
        dup2(o, 1);
        dup2(e, 2);
        if (p.detach) setsid();
        // Groups and gid change before the uid, since a process that has given up root may no
        // longer change them. The streams are already open, so the new user needs no right to open
        // those files.
        if (p.uid >= 0 && (setgroups(0, nullptr) != 0 || setgid(gid_t(p.gid)) != 0 || setuid(uid_t(p.uid)) != 0))
            _exit(126);
        execve(path.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

ZqtProgramResult zqtWaitProgram(pid_t pid, double seconds, const std::string& out, const std::string& err)
{
    int st = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
    bool killed = false;
    while (waitpid(pid, &st, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            killed = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // An exit with 3 gives 3, death by signal 11 gives -11.
    int status = killed ? -99 : WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
    return {status, zqtReadFile(out), zqtReadFile(err)};
}
