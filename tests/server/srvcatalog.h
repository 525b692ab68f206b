// The test server's catalogue: an SQLite database in the data directory
// holding nodes and their verifiers, file spaces, access rules and events.
#pragma once
#include "srvcodec.h"
#include "srvcrypt.h"

#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace zqs {

class Stmt;

struct Principal {
    int kind = 0;
    std::string name;
    DesKey verifier21{}, verifier22{};   // password keys under each server code page
    bool expired = false;
    Bytes contact;
};

struct FileSpace {
    int64_t id = 0;
    std::string node;
    Bytes name, type, info;
    uint8_t delimiter = 0;
    uint16_t value = 0;
    uint32_t occHi = 0, occLo = 0, capHi = 0, capLo = 0;
    Bytes incrStart, incrEnd;            // 7-byte dates, zero when never set
};

struct AuthRule {
    int64_t id = 0;
    std::string node;                    // the node that grants
    uint8_t type = 0;
    Bytes toNode, owner;
    uint32_t fsId = 0;
    Bytes path, name;
};

struct EventRecord {
    std::string node;
    int session = 0;
    uint16_t number = 0;
    uint8_t severity = 0;
    uint16_t inserts = 0;
    uint8_t codePage = 0;
    Bytes insertBytes, text;
    std::string decoded;
};

class Catalog {
public:
    Catalog();
    ~Catalog();
    Catalog(const Catalog&) = delete;
    Catalog& operator=(const Catalog&) = delete;

    // Opens (creating on first start) DIR/catalog.db.
    bool open(const std::string& dir, std::string& err);
    void close();
    const std::string& error() const { return err_; }

    bool begin();
    // Whether another connection committed between this connection's last
    // write transaction and the one begin() opened (its first: true).
    bool othersCommitted() const { return othersCommitted_; }
    // begin() only when no other connection writes: false with error()
    // empty when one does.
    bool tryBegin();
    bool commit();
    void rollback();
    // Commits leave the log's pages for checkpoint() to copy into the
    // database, so that no commit waits for that copy and its syncs. Called
    // once the client has its answer: when the log has grown past its
    // bound, a thread of the session with a connection of its own copies
    // what no reader still needs, while the session serves on.
    void checkpoint();

    // Principals: false with error() empty when not found.
    bool findPrincipal(int kind, const std::string& name, Principal& out);
    // Adds a principal unless one of that kind and name exists.
    bool seedPrincipal(const Principal& p);
    bool setVerifier(int kind, const std::string& name, const DesKey& v21, const DesKey& v22);
    bool addPrincipal(const Principal& p);   // false when it exists (error() empty)

    bool listFileSpaces(const std::string& node, std::vector<FileSpace>& out);
    bool findFileSpace(const std::string& node, int64_t id, FileSpace& out);
    bool fileSpaceNamed(const std::string& node, const Bytes& name, FileSpace& out);
    bool addFileSpace(FileSpace& fs);        // assigns fs.id
    bool updateFileSpace(const FileSpace& fs);
    bool deleteFileSpace(const std::string& node, int64_t id);

    bool listRules(const std::string& node, std::vector<AuthRule>& out);
    bool addRule(AuthRule& r);               // assigns r.id; an equal rule keeps its id
    bool deleteRule(const std::string& node, int64_t id);   // false when not found

    bool addEvent(const EventRecord& e);
    // Writes a page to the log, so that it begins here: its header is then
    // on the disk, and the next commits only add to it until a checkpoint
    // has copied all of it.
    // (An update to the same value writes nothing: the row changes and back.)
    bool beginLog()
    {
        return exec("BEGIN IMMEDIATE; UPDATE meta SET value = value || '.' WHERE key = 'schema';"
                    " UPDATE meta SET value = substr(value, 1, length(value) - 1) WHERE key = 'schema'; COMMIT");
    }
    // Forgets the schedule windows that ran (at the server's start).
    bool forgetScheduleRuns() { return exec("DELETE FROM schedruns"); }

    // For the object store, which keeps its tables in the same database.
    sqlite3* handle() const { return db_; }
    std::string& errorRef() { return err_; }
    const std::string& dir() const { return dir_; }

private:
    bool exec(const char* sql);
    static int logged(void* self, sqlite3*, const char*, int frames);
    sqlite3* db_ = nullptr;
    int logFrames_ = 0;                      // pages in the log after this connection's last commit, 0 once asked to copy
    int lastFrames_ = 0;                     // the same, kept
    class Copier;
    std::unique_ptr<Copier> copier_;         // begun at the first checkpoint
    std::unique_ptr<Stmt> dataVersion_;
    int64_t lastDataVersion_ = -1;
    bool othersCommitted_ = true;
    std::string dir_;
    std::string err_;
};

} // namespace zqs
