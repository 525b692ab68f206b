// Running a program, or a copy of the test program, as a child of a test:
// as another user if asked, bounded in time, with its status and output
// returned; and a folder that such a user can reach, whatever the modes of
// the checkout the tests run from.
#pragma once
#include "tests/support/testsupport.h"

#include <chrono>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

struct ZqtChild {
    std::vector<std::string> argv;   // the program and its arguments
    // Changes to the environment: "NAME=value" sets, "NAME" removes.
    std::vector<std::string> env;
    std::string user;                // run with this user's ids and group only; empty: as the test
    std::string dir;                 // working directory; empty: the test's
    std::string input;               // standard input; empty: /dev/null
    int seconds = 60;                // after this the child's process group is killed
};

struct ZqtChildResult {
    int status = -1;          // exit status; 128 + signal when a signal ended it; -1 not started
    bool timedOut = false;    // killed at the time bound
    std::string output;       // standard output and standard error, interleaved
    std::string error;        // why it could not be started
};

// Runs the child and waits for it (and for its output to end), at most
// c.seconds. Never adds a test failure by itself.
ZqtChildResult zqtRunChild(const ZqtChild& c);

// A child to talk to while it runs: started at once (c.input is sent
// first), its output collected as the calls below wait. Every wait ends at
// the child's time bound, after which its process group is killed.
class ZqtLiveChild {
public:
    explicit ZqtLiveChild(const ZqtChild& c);
    ~ZqtLiveChild();   // kills what still runs
    ZqtLiveChild(const ZqtLiveChild&) = delete;
    ZqtLiveChild& operator=(const ZqtLiveChild&) = delete;
    pid_t pid() const { return pid_; }
    const std::string& output() const { return result_.output; }
    // Queues text for its standard input.
    void send(const std::string& text) { pending_ += text; }
    // Ends its standard input once the queued text is written.
    void closeInput() { closeWhenSent_ = true; }
    // Reads on until the output from offset from on holds text (true), or
    // the child ends or the bound (or seconds, when sooner) passes.
    bool waitFor(const std::string& text, int seconds, size_t from = 0);
    // Waits for its end and for its output; the result.
    ZqtChildResult finish();

private:
    bool step(int millis);   // one round of writing and reading; false once nothing more can come
    pid_t pid_ = -1;
    int out_ = -1, in_ = -1;
    std::string pending_;
    bool closeWhenSent_ = false, reaped_ = false;
    int status_ = 0;
    std::chrono::steady_clock::time_point deadline_, endedAt_;
    ZqtChildResult result_;
};

// Runs one test of a test program as a child: program (empty: this
// program) with --gtest_filter=test. A child whose test fails, is skipped,
// ends by a signal or overruns its time fails the calling test, with the
// child's output (indented) in the message. The output is returned.
std::string zqtRunChildTest(const std::string& program, const std::string& test, ZqtChild c = {});

// The path of the running program.
std::string zqtSelfPath();

// The output's lines "ZQT key value" as a map (the children's reports).
std::map<std::string, std::string> zqtChildReports(const std::string& output);

// A fresh folder that every user can traverse (mode 0755, under a temporary
// folder all of whose parents are searchable by all), removed with what it
// holds. What a test user must reach goes here, never into the checkout.
class ZqtUserDir : public TempDir {
public:
    ZqtUserDir();
    // Copies from into the folder as name with mode; its path ("" on failure).
    std::string copyIn(const std::string& from, const std::string& name, mode_t mode) const;
};

// The uid and gid of a user; false when it does not exist.
bool zqtUserIds(const std::string& user, uid_t* uid, gid_t* gid);
