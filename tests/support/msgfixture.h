// Test support for the message modules: an independent writer of binary
// message repositories (written by hand from the file layout, not through
// the repository compiler), capture of the message output hooks, and the
// stand-ins for the option object that the tests hand a record through.
#pragma once
#include "runtime/msgrepo.h"
#include "runtime/optrecord.h"

#include <string>
#include <vector>

// Until the option object lands (stand-ins in runtime/pending_stubs.cpp).
void optStubSetRecord(clientOptions* record);
void optStubSetClientType(cliType_t type);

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
