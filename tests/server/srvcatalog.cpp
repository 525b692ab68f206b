// The SQLite catalogue of the test server; every statement is prepared with
// its values bound as parameters.
#include "srvcatalog.h"
#include "srvstmt.h"

#include <sqlite3.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace zqs {

namespace {

const char* kLayout = "3";

// Pages the log may hold before a checkpoint copies them (SQLite's own
// bound for its automatic checkpoint: about 4 MB), and at most while
// checkpoints run beside the commits (about 16 MB).
constexpr int kCheckpointFrames = 1000;
constexpr int kLogFramesAtMost = 4 * kCheckpointFrames;
constexpr int kBusyMs = 10000;      // how long a write waits for another session

// Settings of the connection and the layout mark, checked before any table
// is made, so that a catalogue of another layout is left as it was.
const char* kPrologue =
    "PRAGMA journal_mode=WAL;"
    // A commit reaches the log without waiting for the disk: what a session
    // committed survives the end of any process, which is what the tests
    // restart from; only a crash of the machine could lose the last ones.
    "PRAGMA synchronous=NORMAL;"
    // Each session is a fresh process with a cold page cache; mapped, the
    // file is read from the system's cache without a call per page (an
    // incremental's queries read every row of its file space).
    "PRAGMA mmap_size=1073741824;"
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT);"
    "INSERT OR IGNORE INTO meta VALUES('schema', '3');";

const char* kSchema =
    "CREATE TABLE IF NOT EXISTS principals("
    " kind INTEGER NOT NULL, name TEXT NOT NULL, verifier21 BLOB NOT NULL, verifier22 BLOB NOT NULL,"
    " expired INTEGER NOT NULL DEFAULT 0, contact BLOB, PRIMARY KEY(kind, name));"
    "CREATE TABLE IF NOT EXISTS filespaces("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, node TEXT NOT NULL, name BLOB NOT NULL, type BLOB,"
    " info BLOB, delimiter INTEGER, value INTEGER, occ_hi INTEGER, occ_lo INTEGER,"
    " cap_hi INTEGER, cap_lo INTEGER, incr_start BLOB, incr_end BLOB, UNIQUE(node, name));"
    "CREATE TABLE IF NOT EXISTS authrules("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, node TEXT NOT NULL, type INTEGER, tonode BLOB,"
    " owner BLOB, fsid INTEGER, path BLOB, name BLOB);"
    "CREATE TABLE IF NOT EXISTS events("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, node TEXT, session INTEGER, at TEXT DEFAULT CURRENT_TIMESTAMP,"
    " number INTEGER, severity INTEGER, inserts INTEGER, codepage INTEGER, insertbytes BLOB,"
    " text BLOB, decoded TEXT);"
    // Backup versions (repo 11) and archive copies (repo 10); the data of
    // each is datalen bytes at off in the pack file objects/<name>
    // under the data directory, which the index finds the objects of.
    // The store gives the ids itself, above the highest it ever gave
    // (counters), so that an id is never given again.
    "CREATE TABLE IF NOT EXISTS counters(name TEXT PRIMARY KEY, value INTEGER NOT NULL);"
    "INSERT OR IGNORE INTO counters VALUES('objects', 0);"
    "CREATE TABLE IF NOT EXISTS objects("
    " id INTEGER PRIMARY KEY, repo INTEGER NOT NULL, node TEXT NOT NULL,"
    " fsid INTEGER NOT NULL, type INTEGER NOT NULL, hl BLOB NOT NULL, ll BLOB NOT NULL, owner BLOB NOT NULL,"
    " state INTEGER NOT NULL, mc INTEGER, cg INTEGER, ins_date BLOB, deact_date BLOB, descr BLOB,"
    " attr BLOB, est INTEGER, lastbyte INTEGER, datalen INTEGER, ord BLOB, media INTEGER, file TEXT,"
    " off INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX IF NOT EXISTS objects_key ON objects(node, repo, fsid, hl, ll);"
    // The directories alone: a query of a tree's directories reads these
    // rather than every object below it.
    "CREATE INDEX IF NOT EXISTS objects_dirs ON objects(node, repo, fsid, hl, ll) WHERE type = 2;"
    // The ids a pack file's objects were given (those of the commit that
    // wrote it): whether any still names it is read from those rows alone,
    // without an index of every row's file.
    "CREATE TABLE IF NOT EXISTS packs(file TEXT PRIMARY KEY, first INTEGER NOT NULL, last INTEGER NOT NULL);"
    // The pieces, in order, of the data of an object that spans pack files
    // (its row names the first); other objects have none.
    "CREATE TABLE IF NOT EXISTS extents(id INTEGER NOT NULL, seq INTEGER NOT NULL, file TEXT NOT NULL,"
    " off INTEGER NOT NULL, len INTEGER NOT NULL, PRIMARY KEY(id, seq)) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS extents_file ON extents(file);"
    // Restartable no-query restores.
    "CREATE TABLE IF NOT EXISTS restores("
    " key INTEGER PRIMARY KEY, node TEXT NOT NULL, owner BLOB, started BLOB, request BLOB,"
    " block BLOB, resume INTEGER NOT NULL DEFAULT 0);"
    // The start of the last window of each schedule that ran (its result
    // agreed to): that window is not announced again.
    "CREATE TABLE IF NOT EXISTS schedruns(node TEXT NOT NULL, name TEXT NOT NULL, start BLOB,"
    " PRIMARY KEY(node, name));";

void readFileSpace(Stmt& s, FileSpace& fs)
{
    fs.id = s.i(0); fs.node = s.t(1); fs.name = s.b(2); fs.type = s.b(3); fs.info = s.b(4);
    fs.delimiter = uint8_t(s.i(5)); fs.value = uint16_t(s.i(6));
    fs.occHi = uint32_t(s.i(7)); fs.occLo = uint32_t(s.i(8)); fs.capHi = uint32_t(s.i(9)); fs.capLo = uint32_t(s.i(10));
    fs.incrStart = s.b(11); fs.incrEnd = s.b(12);
}

const char* kFsColumns =
    "SELECT id, node, name, type, info, delimiter, value, occ_hi, occ_lo, cap_hi, cap_lo, incr_start, incr_end FROM filespaces ";

} // namespace

// The checkpoint thread: one passive checkpoint at a time, each asked
// for once the log passed its bound. A passive checkpoint waits for no
// writer and no reader (what a reader still needs is copied at a later
// one), so the session's next commits go on beside it. Each session is a
// process that starts no other thread, and none runs when the server forks.
class Catalog::Copier {
public:
    explicit Copier(const std::string& path)
    {
        bool opened = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
                                      nullptr) == SQLITE_OK;
        if (opened) sqlite3_busy_timeout(db_, kBusyMs);
        // A connection learns that the catalogue keeps a log when it first reads it.
        if (!opened || sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
            return;
        }
        thread_ = std::thread([this] { run(); });
    }
    ~Copier()
    {
        {
            std::lock_guard<std::mutex> l(m_);
            stop_ = true;
        }
        cv_.notify_one();
        if (thread_.joinable()) thread_.join();
        if (db_) sqlite3_close(db_);
    }
    bool ok() const { return db_ != nullptr; }
    // Until the checkpoint asked for is done.
    void wait()
    {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [this] { return !wanted_ && !running_; });
    }
    void ask()
    {
        {
            std::lock_guard<std::mutex> l(m_);
            wanted_ = true;
        }
        cv_.notify_all();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> l(m_);
        for (;;) {
            cv_.wait(l, [this] { return wanted_ || stop_; });
            if (stop_) return;
            wanted_ = false;
            running_ = true;
            l.unlock();
            // The log begins again at the next commit once everything was copied.
            sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            l.lock();
            running_ = false;
            cv_.notify_all();
        }
    }
    sqlite3* db_ = nullptr;
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    bool wanted_ = false, running_ = false, stop_ = false;
};

Catalog::Catalog() = default;
Catalog::~Catalog() { close(); }

void Catalog::close()
{
    copier_.reset();
    dataVersion_.reset();
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

bool Catalog::exec(const char* sql)
{
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
        err_ = msg ? msg : "sqlite failure";
        sqlite3_free(msg);
        return false;
    }
    return true;
}

bool Catalog::open(const std::string& dir, std::string& err)
{
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) { err = "cannot create " + dir + ": " + strerror(errno); return false; }
    dir_ = dir;
    std::string path = dir + "/catalog.db";
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW
                                         // one thread per process: no lock around every column read
                                         | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        err = "cannot open " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "no memory");
        close();
        return false;
    }
    sqlite3_busy_timeout(db_, kBusyMs);   // session processes share the catalogue
    if (!exec(kPrologue)) { err = "catalogue " + path + ": " + err_; close(); return false; }
    // A catalogue of an earlier layout (data file per object, ids drawn by
    // SQLite) is not converted.
    bool current;
    {
        Stmt v(db_, "SELECT value FROM meta WHERE key = 'schema'", err_);
        current = v.step() == 1 && v.t(0) == kLayout;
    }
    if (!current) {
        err = "catalogue " + path + " is of another layout; start on a new data directory";
        close();
        return false;
    }
    if (!exec(kSchema)) { err = "catalogue " + path + ": " + err_; close(); return false; }
    // In place of the automatic checkpoint, which runs inside the commit
    // that crosses the bound and makes the client wait for it.
    sqlite3_wal_hook(db_, &Catalog::logged, this);
    return true;
}

int Catalog::logged(void* self, sqlite3*, const char*, int frames)
{
    static_cast<Catalog*>(self)->logFrames_ = frames;
    static_cast<Catalog*>(self)->lastFrames_ = frames;
    return SQLITE_OK;
}

void Catalog::checkpoint()
{
    if (!db_ || logFrames_ < kCheckpointFrames) return;
    logFrames_ = 0;        // the next commit tells again what the log holds
    if (!copier_) copier_ = std::make_unique<Copier>(dir_ + "/catalog.db");
    if (copier_->ok()) copier_->ask();
    else sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

bool Catalog::begin()
{
    // The log begins again from its start at the first write transaction
    // after a checkpoint copied all of it. Commits that keep coming while
    // the thread copies can put that off; far past its bound, the next
    // write transaction waits for the checkpoint under way to end.
    if (copier_ && lastFrames_ >= kLogFramesAtMost) copier_->wait();
    if (!exec("BEGIN IMMEDIATE")) return false;
    // Inside the write transaction nobody else commits until it ends.
    if (!dataVersion_ || !dataVersion_->ok()) dataVersion_ = std::make_unique<Stmt>(db_, "PRAGMA data_version", err_);
    int64_t now = dataVersion_->reset().step() == 1 ? dataVersion_->i(0) : -1;
    dataVersion_->reset();
    othersCommitted_ = now < 0 || now != lastDataVersion_;
    lastDataVersion_ = now;
    return true;
}
bool Catalog::tryBegin()
{
    sqlite3_busy_timeout(db_, 0);
    bool ok = begin();
    sqlite3_busy_timeout(db_, kBusyMs);
    if (!ok && sqlite3_errcode(db_) == SQLITE_BUSY) err_.clear();
    return ok;
}

bool Catalog::commit() { return exec("COMMIT"); }
void Catalog::rollback() { exec("ROLLBACK"); }

bool Catalog::findPrincipal(int kind, const std::string& name, Principal& out)
{
    err_.clear();
    Stmt s(db_, "SELECT kind, name, verifier21, verifier22, expired, contact FROM principals WHERE kind = ? AND name = ?", err_);
    s.bind(int64_t(kind)).bind(name);
    if (s.step() != 1) return false;
    out.kind = int(s.i(0)); out.name = s.t(1); out.verifier21 = s.k(2); out.verifier22 = s.k(3);
    out.expired = s.i(4) != 0; out.contact = s.b(5);
    return true;
}

bool Catalog::seedPrincipal(const Principal& p)
{
    Stmt s(db_, "INSERT OR IGNORE INTO principals(kind, name, verifier21, verifier22, expired, contact) VALUES(?, ?, ?, ?, ?, ?)", err_);
    s.bind(int64_t(p.kind)).bind(p.name).bind(p.verifier21).bind(p.verifier22).bind(int64_t(p.expired)).bind(p.contact);
    return s.step() == 0;
}

bool Catalog::addPrincipal(const Principal& p)
{
    err_.clear();
    Principal existing;
    if (findPrincipal(p.kind, p.name, existing)) return false;
    if (!err_.empty()) return false;
    return seedPrincipal(p);
}

bool Catalog::setVerifier(int kind, const std::string& name, const DesKey& v21, const DesKey& v22)
{
    Stmt s(db_, "UPDATE principals SET verifier21 = ?, verifier22 = ?, expired = 0 WHERE kind = ? AND name = ?", err_);
    s.bind(v21).bind(v22).bind(int64_t(kind)).bind(name);
    return s.step() == 0 && sqlite3_changes(db_) == 1;
}

bool Catalog::listFileSpaces(const std::string& node, std::vector<FileSpace>& out)
{
    Stmt s(db_, (std::string(kFsColumns) + "WHERE node = ? ORDER BY id").c_str(), err_);
    s.bind(node);
    int rc;
    while ((rc = s.step()) == 1) { out.emplace_back(); readFileSpace(s, out.back()); }
    return rc == 0;
}

bool Catalog::findFileSpace(const std::string& node, int64_t id, FileSpace& out)
{
    err_.clear();
    Stmt s(db_, (std::string(kFsColumns) + "WHERE node = ? AND id = ?").c_str(), err_);
    s.bind(node).bind(id);
    if (s.step() != 1) return false;
    readFileSpace(s, out);
    return true;
}

bool Catalog::fileSpaceNamed(const std::string& node, const Bytes& name, FileSpace& out)
{
    err_.clear();
    Stmt s(db_, (std::string(kFsColumns) + "WHERE node = ? AND name = ?").c_str(), err_);
    s.bind(node).bind(name);
    if (s.step() != 1) return false;
    readFileSpace(s, out);
    return true;
}

bool Catalog::addFileSpace(FileSpace& fs)
{
    Stmt s(db_, "INSERT INTO filespaces(node, name, type, info, delimiter, value, occ_hi, occ_lo, cap_hi, cap_lo,"
                " incr_start, incr_end) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", err_);
    s.bind(fs.node).bind(fs.name).bind(fs.type).bind(fs.info).bind(int64_t(fs.delimiter)).bind(int64_t(fs.value))
        .bind(int64_t(fs.occHi)).bind(int64_t(fs.occLo)).bind(int64_t(fs.capHi)).bind(int64_t(fs.capLo))
        .bind(fs.incrStart).bind(fs.incrEnd);
    if (s.step() != 0) return false;
    fs.id = sqlite3_last_insert_rowid(db_);
    return true;
}

bool Catalog::updateFileSpace(const FileSpace& fs)
{
    Stmt s(db_, "UPDATE filespaces SET name = ?, type = ?, info = ?, delimiter = ?, value = ?, occ_hi = ?, occ_lo = ?,"
                " cap_hi = ?, cap_lo = ?, incr_start = ?, incr_end = ? WHERE node = ? AND id = ?", err_);
    s.bind(fs.name).bind(fs.type).bind(fs.info).bind(int64_t(fs.delimiter)).bind(int64_t(fs.value))
        .bind(int64_t(fs.occHi)).bind(int64_t(fs.occLo)).bind(int64_t(fs.capHi)).bind(int64_t(fs.capLo))
        .bind(fs.incrStart).bind(fs.incrEnd).bind(fs.node).bind(fs.id);
    return s.step() == 0;
}

bool Catalog::deleteFileSpace(const std::string& node, int64_t id)
{
    Stmt s(db_, "DELETE FROM filespaces WHERE node = ? AND id = ?", err_);
    s.bind(node).bind(id);
    if (s.step() != 0) return false;
    // Rules that named the file space go with it.
    Stmt r(db_, "DELETE FROM authrules WHERE node = ? AND fsid = ?", err_);
    r.bind(node).bind(id);
    return r.step() == 0;
}

bool Catalog::listRules(const std::string& node, std::vector<AuthRule>& out)
{
    Stmt s(db_, "SELECT id, node, type, tonode, owner, fsid, path, name FROM authrules WHERE node = ? ORDER BY id", err_);
    s.bind(node);
    int rc;
    while ((rc = s.step()) == 1) {
        AuthRule r;
        r.id = s.i(0); r.node = s.t(1); r.type = uint8_t(s.i(2)); r.toNode = s.b(3); r.owner = s.b(4);
        r.fsId = uint32_t(s.i(5)); r.path = s.b(6); r.name = s.b(7);
        out.push_back(r);
    }
    return rc == 0;
}

bool Catalog::addRule(AuthRule& r)
{
    Stmt f(db_, "SELECT id FROM authrules WHERE node = ? AND type = ? AND tonode = ? AND owner = ? AND fsid = ?"
                " AND path = ? AND name = ?", err_);
    f.bind(r.node).bind(int64_t(r.type)).bind(r.toNode).bind(r.owner).bind(int64_t(r.fsId)).bind(r.path).bind(r.name);
    int rc = f.step();
    if (rc == 1) { r.id = f.i(0); return true; }
    if (rc < 0) return false;
    Stmt s(db_, "INSERT INTO authrules(node, type, tonode, owner, fsid, path, name) VALUES(?, ?, ?, ?, ?, ?, ?)", err_);
    s.bind(r.node).bind(int64_t(r.type)).bind(r.toNode).bind(r.owner).bind(int64_t(r.fsId)).bind(r.path).bind(r.name);
    if (s.step() != 0) return false;
    r.id = sqlite3_last_insert_rowid(db_);
    return true;
}

bool Catalog::deleteRule(const std::string& node, int64_t id)
{
    err_.clear();
    Stmt s(db_, "DELETE FROM authrules WHERE node = ? AND id = ?", err_);
    s.bind(node).bind(id);
    return s.step() == 0 && sqlite3_changes(db_) == 1;
}

bool Catalog::addEvent(const EventRecord& e)
{
    Stmt s(db_, "INSERT INTO events(node, session, number, severity, inserts, codepage, insertbytes, text, decoded)"
                " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)", err_);
    s.bind(e.node).bind(int64_t(e.session)).bind(int64_t(e.number)).bind(int64_t(e.severity))
        .bind(int64_t(e.inserts)).bind(int64_t(e.codePage)).bind(e.insertBytes).bind(e.text).bind(e.decoded);
    return s.step() == 0;
}

} // namespace zqs
