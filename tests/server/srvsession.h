// One session of the test server: identification, sign-on and
// authentication, then the verbs of a signed-on node or administrator.
#pragma once
#include "srvcatalog.h"
#include "srvconfig.h"
#include "srvconn.h"
#include "srvdata.h"
#include "srvjournal.h"
#include "srvstore.h"

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zqs {

// Abort reasons this server gives (the meanings are its own; see the
// project's protocol notes).
enum AbortReason : uint8_t {
    kReasonUnsupported = 1,   // a verb this server does not carry out
    kReasonNoMatch = 2,       // nothing matched
    kReasonClientAbort = 3,   // the client voted abort
    kReasonNotAllowed = 4,    // not allowed in this session, or a wrong old password
    kReasonExists = 7,        // the name is taken
    kReasonCatalog = 9,       // the catalogue could not be changed
    kReasonMount = 9,         // a volume mount is needed (a stream the client did not let wait)
    kReasonNoSpaceAnnounced = 11, // the total BeginTxnEnhanced announced does not fit the storage left
    kReasonNoSpace = 12,      // the data received does not fit the storage left
    kReasonOverEstimate = 13, // an object's data exceeded its size estimate
    kReasonUnavailable = 14,  // an object's data is unavailable
    kReasonNoRestart = 37,    // the restore cannot be restarted
};

// What the fault switches do to one object a stream sends.
struct ObjectFaults {
    uint64_t limit = UINT64_MAX;   // bytes of its data sent at most
    bool     cut = false;          // the connection closes in its first data verb
    bool     endTwice = false;     // its EndObjData goes out twice
    uint64_t from = 0;             // a part: its first byte and length (UINT64_MAX: the whole)
    uint64_t part = UINT64_MAX;
};

class Session {
public:
    Session(int fd, const Config& cfg, Catalog& cat, Journal& journal, int number);
    void run();

private:
    // Reads the next verb; false when the session is over (reason journalled).
    // deferData: the body of a large data verb may stay on the connection
    // (r.pending), for dataVerb to move.
    bool next(Received& r, bool deferData = false);
    bool send(const Bytes& verb) { return conn_.send(verb); }
    // A reply built within the session's buffer: TooBig (journalled, nothing
    // sent) when it would not fit it or its header.
    enum class Reply { Sent, TooBig, Gone };
    Reply reply(const VerbBuilder& b);
    // The answers of a query: each sent while it fits; the end says why.
    struct Answers { size_t sent = 0; bool gone = false, tooBig = false; };
    bool answerOne(Answers& a, const VerbBuilder& b);        // false: stop
    bool endAnswers(const Answers& a, bool listed);          // false: the session is over
    void fault(const char* cls, const std::string& detail);
    void end(const std::string& why);
    // After a refused sign-on: serve nothing but SignOff until the client goes.
    void waitForClose();

    bool identify();
    bool signOn();
    bool authenticate();
    void sendAuthResult(uint8_t result);
    void serve();

    // Transactions (srvtxn.cpp).
    bool transaction(const Received& begin);
    void endTxn(uint8_t vote, uint8_t reason);
    bool addChange(VerbView& v);
    bool verUpd(VerbView& v);
    bool openReg(VerbView& v);
    bool fsAdd(VerbView& v);
    bool fsUpd(VerbView& v);
    bool fsDel(VerbView& v);
    bool authDef(VerbView& v);
    bool authDel(VerbView& v);

    // Objects (srvobjects.cpp): inserts with their data, updates, deletes.
    bool objectChange(VerbView& v);
    bool backIns(VerbView& v, bool archive);
    bool backDel(VerbView& v);
    bool backUpd(VerbView& v);
    bool backRebind(VerbView& v);
    bool backRename(VerbView& v);
    bool archDel(VerbView& v);
    bool archUpd(VerbView& v);
    bool dataVerb(Received& r);
    void endObjectData();         // the data of the current insert is complete
    void dropPendingData();
    bool classNumber(const Bytes& name, uint32_t& number) const;
    // Whether an insert's names are sound: a path, split as the type wants.
    bool soundName(uint8_t type, const Bytes& hl, const Bytes& ll) const;
    // Whether the object's copy group keeps it where a mount is needed.
    bool onTape(const std::string& node, uint8_t repo, uint32_t mc) const;

    // Object queries (srvobjquery.cpp) and retrieval (srvretrieve.cpp).
    bool backQry(VerbView& v);
    bool backActiveQry(VerbView& v);
    bool archQry(VerbView& v);
    bool archDescQry(VerbView& v);
    bool objRtrv(VerbView& v, bool partial);   // ObjRtrv or ObjRtrvPartial
    // Whether the session may see this object of another node (its rules).
    bool granted(const StoredObject& o);
    bool enhancedForm() const;
    // The switches of the object of a stream that begins now (streamed_,
    // and withData_ among those with data): a wait before it, its data cut
    // short or in the middle of a verb, its end sent twice.
    ObjectFaults objectFaults(uint64_t dataLen);
    // Sends the object's data re-chunked, read through in (which keeps its
    // pack file open for the next object), as the switches allow; false
    // when the connection went (or was cut).
    bool sendData(const StoredObject& o, DataReader& in, const ObjectFaults& f = ObjectFaults());
    std::vector<Extent> pieces_;          // of the object sendData sends
    // Applies the response faults to a name and an attribute block.
    void shapeForClient(Bytes& hl, Bytes& attr);
    // The node a query names: empty or the own for the own one.
    std::string queriedNode(const Bytes& field) const;

    // No-query restore and the restartable restores (srvnoquery.cpp).
    bool noQueryRestore(VerbView& v);
    bool restoreQry(VerbView& v);
    bool cancelRestore(VerbView& v);
    void endNoQuery(uint8_t status);
    // Reads the client's answer of code want; false when it is not that.
    bool answer(uint32_t want, Received& r);

    // Queries (srvquery.cpp): each answers and ends the transaction.
    bool query(VerbView& v);
    bool optQry(VerbView& v);
    bool psQry(VerbView& v);
    bool fsQry(VerbView& v);
    bool authQry(VerbView& v);

    // Schedules (srvsched.cpp) and the connection the server opens for a
    // prompted client once this session is over.
    bool csQryPending(VerbView& v);
    bool csStartOrResult(const Received& r);
    bool csQrySchedules(VerbView& v);
    const ScheduleCfg* pendingFor(const std::string& node) const;
    // The start of the window of a schedule that last ran, and noting one.
    bool lastRun(const std::string& node, const std::string& name, NfDate& start);
    void noteRun(const std::string& node, const std::string& name, const Bytes& start);
    void prompt();
    struct Prompt { bool wanted = false; std::string address, port, node; time_t due = 0; } prompt_;

    // Administrative commands (srvadmin.cpp) and the console and mount streams.
    bool admCmd(VerbView& v);
    bool sendStream(const Bytes& stream);
    Bytes liveAnswer(const std::string& command, bool& known);
    void streamConsole();
    bool confirmPending_ = false;    // the last command was answered with "confirm"
    std::string confirmText_;
    size_t streamSent_ = 0;          // stream bytes of this session's answers

    // A file space's information block as the fsinfo fault switch makes it.
    Bytes faultyInfo(const Bytes& info) const;

    // EventLog (srvevent.cpp).
    bool eventLog(VerbView& v);

    // Helpers.
    const PrincipalCfg* settingsOf(int kind, const std::string& name) const;
    Bytes serverText(const std::string& s) const { return toServerCP(cfg_.server.codePage, s); }
    std::string clientText(const Bytes& b) const { return fromServerCP(cfg_.server.codePage, b); }
    // A client text as the journal shows it, quotes and backslashes escaped.
    std::string shown(const Bytes& b) const { std::string t = clientText(b); return printable(Bytes(t.begin(), t.end())); }
    std::string shown(const std::string& t) const { return printable(Bytes(t.begin(), t.end())); }
    bool checked(VerbView& v);     // false (fault journalled) when a field read failed
    NfDate serverDate() const { return faults_.hasClock ? faults_.clock.now() : cfg_.server.clock.now(); }
    bool deriveBoth(const Bytes& serverCpPassword, DesKey& v21, DesKey& v22) const;

    const Config& cfg_;
    Catalog& cat_;
    Journal& journal_;
    int number_;
    Faults faults_;
    Conn conn_;

    size_t maxVerb_ = kSmallBuffer;
    int sessionType_ = 0;
    int kind_ = 0;
    std::string node_;              // the signed-on node or administrator, upper case
    std::string owner_;
    bool haveKey_ = false;
    DesKey key_{};                  // the session key K1
    bool nodeExpired_ = false;

    // The open transaction.
    // apply() returns 0 or the abort reason; what it adds to note is journalled
    // once the transaction is committed.
    struct Change { std::string what; std::function<uint8_t(std::string& note)> apply; };
    // A deque: a change applied early may have left its row waiting in the
    // store, read from the change's own record, while more are added.
    std::deque<Change> changes_;
    Received txnIn_;                     // the verb a transaction reads
    uint8_t txnAbort_ = 0;
    bool confirmRefused_ = false;
    bool pendingPasswordChange_ = false;
    int txnCount_ = 0;
    // The date of the commit being applied: every change of it carries it.
    NfDate commitDate_{};
    // A transaction of many changes applies them inside the catalogue's
    // write transaction while the rest still comes, when that is free at
    // once; its end then only commits. Those applied so far, the first
    // refusal, and the notes journalled once it commits.
    bool writing_ = false;
    bool triedEarly_ = false;
    size_t applied_ = 0;
    uint8_t applyWhy_ = 0;
    std::vector<std::string> notes_;
    uint8_t beginWrites(bool wait);
    void applyChanges();
    void applyEarly();
    void abandonWrites();

    ObjectStore store_;
    // Data of the open transaction's inserts, in its pack files until it
    // commits.
    struct PendingData {
        uint64_t estimate = 0, bytes = 0;
        bool opened = false, over = false;
        std::string file;                // relative to the data directory
        uint64_t offset = 0;             // of the first byte in file
        std::vector<Extent> extents;     // its pieces, when it spans files
        std::string what;
    };
    PackWriter pack_{cat_.dir(), number_, cfg_.server.stripe};
    // One insert of the open transaction: the row it stores and its data.
    // The records stay from one transaction to the next (up to a bound),
    // their buffers reused, so that an insert allocates nothing of its own.
    struct Insert {
        StoredObject o;
        PendingData data;
        bool noted = false;
    };
    std::vector<std::unique_ptr<Insert>> inserts_;
    size_t insertsUsed_ = 0;             // those of the open transaction
    Insert& newInsert();
    PendingData* current_ = nullptr;     // the insert the data verbs belong to
    uint64_t room_ = UINT64_MAX;         // bytes the open transaction may still store
    // File spaces found while commits apply their changes, kept while no
    // other session commits (a delete or a rollback forgets them): inserts
    // of one file space look it up once.
    std::set<std::pair<std::string, uint32_t>> knownFs_;
    bool fileSpaceKnown(const std::string& node, uint32_t fsid, uint8_t& why);
    std::vector<std::string> removedData_;   // pack files of removed objects, to remove once nothing names them
    uint8_t delimiter_ = '/';            // the path delimiter in the server's code page
    int streamed_ = 0;                   // objects this session began to send
    int withData_ = 0;                   // of them, those with data
    Bytes dataBuf_;                      // object data on its way out
};

} // namespace zqs
