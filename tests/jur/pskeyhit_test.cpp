// Key-hit test and key wait on a real pseudo-terminal: the child runs in the
// terminal's foreground, the test types into the master side.
#include "jur/psdelay.h"
#include "jur/pskeyhit.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// Child steps; the exit status names the first step that failed (0 all passed).
static int childChecks(int toParent)
{
    char key = 0;
    if (psKeyhit(&key) != 0) return 1;   // nothing typed yet
    if (write(toParent, "r", 1) != 1) return 2;
    int got = 0;
    for (int i = 0; i < 500 && !(got = psKeyhit(&key)); ++i) psDelay(10000);
    if (!got) return 3;
    if (key != 'q') return 4;
    struct termios now;
    if (tcgetattr(STDIN_FILENO, &now) != 0) return 5;
    if (!(now.c_lflag & ICANON) || !(now.c_lflag & ECHO)) return 6;   // settings restored
    if (write(toParent, "g", 1) != 1) return 7;
    if (psGetkey() != 'Z') return 8;
    return 0;
}

TEST(PsKeyhit, ReadsKeysOnAPseudoTerminal)
{
    int sync[2];
    ASSERT_EQ(pipe(sync), 0);
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(sync[0]);
        _exit(childChecks(sync[1]));
    }
    close(sync[1]);
    char c;
    ASSERT_EQ(read(sync[0], &c, 1), 1);
    ASSERT_EQ(write(master, "q", 1), 1);
    ASSERT_EQ(read(sync[0], &c, 1), 1);
    ASSERT_EQ(write(master, "Z", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(master);
    close(sync[0]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "child step that failed";
}

TEST(PsKeyhit, NoTerminalNoKey)
{
    // The test's own standard input is no terminal of ours in the harness;
    // run a child with /dev/null as standard input to be sure.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        freopen("/dev/null", "r", stdin);
        char key;
        _exit(psKeyhit(&key));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
