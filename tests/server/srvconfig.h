// The test server's configuration: identity, nodes and administrators,
// policy and option sets, and the fault switches, read from a text file.
#pragma once
#include "srvcrypt.h"
#include "srvdata.h"
#include "srvtext.h"

#include <map>
#include <string>
#include <vector>

namespace zqs {

struct GroupCfg {
    std::string name;
    uint32_t number = 0;
    uint16_t values[6] = {};        // items 4030 4040 4050 4060 4070 4080
    uint8_t serialization = 0;
    uint8_t mode = 0;
    std::string destination;
};

struct ClassCfg {
    std::string name;
    uint32_t number = 0;
    std::string description;
    uint8_t technique = 3;
    uint16_t value3050 = 0;
    uint8_t flag3060 = 0;
    std::string text3070;
    bool hasBackup = false, hasArchive = false;
    GroupCfg backup, archive;
};

struct PolicyCfg {
    std::string name, domain, set, defaultClass;
    uint32_t defaultNumber = 0, graceNumber = 0;
    uint16_t value2070 = 0, value2080 = 0;
    NfDate activation{};
    std::vector<ClassCfg> classes;
};

struct OptionItem { uint16_t id = 0; uint8_t force = 0; std::string value; };

enum PrincipalKind { kNode = 2, kAdmin = 1 };   // the sign-on kind byte

struct PrincipalCfg {
    int kind = kNode;
    std::string name;                // upper case
    std::string password;            // as configured; upper-cased before use
    bool expired = false;
    int authentication = -1;         // -1: the server's setting
    uint8_t compression = 0;         // 1 yes, 2 no, other: the client's choice
    uint8_t setting11 = 0, setting13 = 0, setting14 = 0, setting15 = 0;
    uint16_t maxTxnObjects = 0;      // 0: the server's setting
    std::string policy, options;
};

// Unset switches are -1 (or 0 for verb codes); a per-session section
// overrides the general one field by field.
struct Faults {
    int drop = -1, reset = -1, closeAfter = -1, halfCloseAfter = -1;
    uint32_t badMagic = 0, shortLength = 0, longLength = 0, extLength = 0, badVchar = 0;
    uint32_t unexpectedAt = 0, unexpectedCode = 0;
    int signOnResult = -1, signOnEResult = -1, authByte = -1, badProof = -1, authResult = -1;
    int confirm = -1, abortReason = -1, abortTxn = -1;
    std::string policyItems, optionItems;
    std::string fsInfo;          // FSQryResp information blocks: short, zeros, long
    int eventVectorLength = -1;
    // The object store and the restore streams.
    int unsorted = -1;           // query responses in descending name order
    int delayMs = -1;            // wait before each answer to the client
    int dropAtObject = -1;       // close the connection when the K-th object of a stream begins
    int unavailableAt = -1;      // the K-th object of a stream has its data unavailable
    int mountAt = -1;            // the K-th object of a stream needs a volume mount
    int badAttr = -1;            // attribute blocks of an unknown form (first byte 3)
    int longNames = -1;          // response paths made longer than any client buffer
    int dotDot = -1;             // response paths holding ".."
    int wrongId = -1;            // EndObjData with an id one above the object's
    int confirmEvery = -1;       // a no-query stream asks Confirm after every N objects
    int shortDataAt = -1;        // the K-th object of a stream: its data stops after shortDataBytes
    int shortDataBytes = -1;
    int endTwiceAt = -1;         // the K-th object of a stream: its EndObjData goes out twice
    int cutDataAt = -1;          // the connection closes half-way through the K-th object's first data verb
    int stallAt = -1;            // the server waits stallMs before the K-th object of a stream
    int stallMs = -1;
    // Scheduling and administrative sessions.
    int startOp = -1, results = -1;  // byte 4 of the ConfirmResp of CSStartOp and CSResults
    std::string pingName;            // the inbound ping names this node instead
    int refusePing = -1;             // a Ping closes the connection unanswered
    std::vector<size_t> admSplit;    // response stream offsets where a new AdmCmdResp begins
    int admChunk = -1;               // AdmCmdResp verbs of at most this many stream bytes
    int admDrop = -1;                // close after this many stream bytes of an answer
    int unknownRecord = -1;          // a record of this type byte before each answer
    bool hasClock = false;       // a clock for this session
    Clock clock;
    void mergeFrom(const Faults& o);
};

// One schedule of a node, as CSQrySchedResp lists it and CSQryPendResp
// names it when it is the pending one.
struct ScheduleCfg {
    std::string node, name, description, options, objects;
    uint32_t action = 0;             // 0 to 6; other values are sent as they are
    uint16_t priority = 5;
    uint32_t duration = 60;          // minutes of the start-up window
    uint32_t windowValue = 1, windowUnit = 1, periodValue = 1, periodUnit = 2, days = 0;
    NfDate expiration{};
    bool pending = false;            // answered to CSQryPending
    long long startIn = 0;           // seconds from the server clock to the window start
    long long startAt = -1;          // seconds from the server's start to the window start (-1: startIn)
    long long startBase = 0;         // the server's start (when the configuration was read)
    int16_t retry = -1, retryPeriod = -1, queryPeriod = -1;
    uint32_t mode = 0;
};

// A scripted answer of an administrative command: the response stream as
// it is sent, records already laid out.
struct AnswerCfg {
    std::string pattern;             // upper case; * any run, ? one character
    bool confirm = false;            // first asks for confirmation (end code 1)
    Bytes stream;
};

struct ServerCfg {
    std::string name = "LOOPBACK", type = "ZQTEST", signOnName = "LOOPBACK";
    uint16_t version = 3, release = 1, level = 2, subLevel = 1;
    uint8_t codePage = kCodePageAscii;
    uint8_t serverByte = 0;
    uint8_t functions[16] = {};
    Clock clock;                     // stamps every date the server sends or stores
    int responseForm = 0;            // 0 by the server level, 1 plain, 2 Enhanced2
    bool registrationOpen = false;
    bool authentication = true;
    uint16_t maxTxnObjects = 256;
    std::vector<std::string> tapeDestinations;   // copy-group destinations that need a mount
    uint64_t storageLimit = 0;       // bytes of object data the store may hold; 0 no limit
    uint32_t commTimeout = 60;
    Bytes eventVector;               // 125 bytes, bit n for event 14000 + n
    unsigned optionsPerVerb = 0;     // 0: as many as fit one verb
    unsigned idleTimeout = 300;      // seconds without a verb before a session is ended
    uint8_t confirmAbortReason = 1;
    Striping stripe;                 // of a large object's data over pack files
    DesKey deriveKey{}, cryptVector{}, authVector{};
};

struct Config {
    ServerCfg server;
    std::map<std::string, PrincipalCfg> nodes, admins;
    PrincipalCfg registration;       // settings of nodes that register themselves
    std::map<std::string, PolicyCfg> policies;
    std::map<std::string, std::vector<OptionItem>> optionSets;
    Faults faults;
    std::map<int, Faults> sessionFaults;
    std::vector<ScheduleCfg> schedules;      // in the order of the file
    std::vector<AnswerCfg> answers;          // the first matching pattern answers
    Bytes consoleStream, mountStream;        // streamed to console and mount sessions

    Faults faultsFor(int session) const;
    bool hasFunction(unsigned bit) const
    {
        return bit < 128 && (server.functions[bit / 8] & (0x80 >> (bit % 8)));
    }
};

// The built-in constants of the sign-on exchange (each a setting of [server]).
extern const DesKey kBuiltinDeriveKey;   // 3c7a9e52d4b8f016
extern const DesKey kBuiltinVector;      // "hQhQhQhQ"

// The keys of [schedule NODE NAME], [answer ...], [console] and [mount]
// (srvscriptcfg.cpp); false with err set for a bad one.
bool scheduleKey(ScheduleCfg& s, const std::string& k, const std::string& v, std::string& err);
// Record keys append to the stream; a table is open until a key of another record.
struct StreamBuilder {
    Bytes* out = nullptr;
    bool inTable = false;
    bool ended = false;              // the last record was an end record
    std::string title;
    struct Column { uint16_t width; uint8_t align; std::string heading; };
    std::vector<Column> columns;
    Bytes rows;
    void closeTable();
};
bool recordKey(StreamBuilder& b, const std::string& k, const std::string& v, std::string& err);
bool answerKey(AnswerCfg& a, StreamBuilder& b, const std::string& k, const std::string& v, std::string& err);
// Whether a command text matches an answer's pattern.
bool patternMatches(const std::string& pattern, const std::string& text);

// Reads the file; on failure err names the line and the problem.
bool loadConfig(const std::string& path, Config& cfg, std::string& err);

} // namespace zqs
