// Test support for the message modules: an independent writer of binary
// message repositories (written by hand from the file layout, not through
// the repository compiler), capture of the message output hooks, and a
// message object over such a repository for a test.
#pragma once
#include "runtime/msgrepo.h"
#include "runtime/options/optrecord.h"

#include <string>
#include <vector>

#include "runtime/options/optobject.h"   // optStubSetRecord, optStubSetClientType

// One segment of a stored message.
struct ZqtSegment {
    int         severity;
    std::string response;
    std::string text;
};
struct ZqtMessage {
    unsigned                number;
    std::vector<ZqtSegment> segments;
};
// A one-segment message.
ZqtMessage zqtMsg(unsigned number, int severity, const std::string& text,
                  const std::string& response = "");

// Repository bytes: header with the three default formats, an index that
// covers message numbers 1 to indexCount, then the messages.
std::string zqtRepository(const std::vector<ZqtMessage>& messages, int dateFmt = 1,
                          int timeFmt = 1, int numberFmt = 1, unsigned indexCount = 65535);

// The ordered-insert layout: order[k] is the position argument k fills;
// inserts give (stars, kind, format) by position; pieces are n + 1 texts.
struct ZqtInsert { int stars; int kind; std::string format; };
std::string zqtOrdered(const std::vector<int>& order, const std::vector<ZqtInsert>& inserts,
                       const std::vector<std::string>& pieces);

// Where the build put the compiled repository.
std::string zqtBuiltRepository();

// Captures what reaches the nine output hooks, by severity.
struct ZqtHooks {
    static std::vector<std::string> seen[9];
    static void clear();
    static std::string all(int severity);    // texts of one hook joined
    static const nlOutputHook_t* table();    // hooks to give newNlsGlobalObject
};

#include "tests/support/testsupport.h"
#include <gtest/gtest.h>

// A message object over a repository written into a fresh folder, with the
// error log "zqverror.log" and the schedule log "zqvsched.log" there. The
// option record starts with no pruning.
class ZqtMessageTest : public ::testing::Test {
protected:
    TempDir       dir;
    clientOptions rec{};
    void SetUp() override;
    void TearDown() override;
    // Writes the repository with these messages and opens it (cache of 10).
    void openRepository(const std::vector<ZqtMessage>& messages);
    std::string errorLogPath() const { return dir.file("zqverror.log"); }
    std::string schedLogPath() const { return dir.file("zqvsched.log"); }
};

// The output of a shell command (for independent references such as date).
std::string zqtCommandOutput(const std::string& command);

// Whether log holds exactly these lines, each "date time " (the date as
// MM/DD/YYYY) followed by text matching its fnmatch pattern.
bool zqtLogMatches(const std::string& log, const std::vector<std::string>& patterns);

// Routes the library's reports through the real modules for tests that
// watch them: a message object (with the built repository) whose error log
// is <dir>/zqverror.log, an option record when none was handed in, and an
// active trace object on standard error. Idempotent; nothing is torn down.
void zqtReportsTo(const std::string& dir);
