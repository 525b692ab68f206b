// The object store's statements: one row per backup version or archive copy.
#include "srvstore.h"
#include "srvdata.h"
#include "srvstmt.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <set>
#include <string_view>
#include <openssl/rand.h>
#include <unistd.h>

namespace zqs {

namespace {

const char* kColumns =
    "SELECT id, repo, node, fsid, type, hl, ll, owner, state, mc, cg, ins_date, deact_date, descr, attr, est,"
    " lastbyte, datalen, ord, media, file, off FROM objects ";
// The same places, without what no answer shows.
const char* kAnswerColumns =
    "SELECT id, repo, node, fsid, type, hl, ll, owner, state, mc, cg, ins_date, deact_date, descr, attr, 0,"
    " 0, 0, ord, media, NULL, 0 FROM objects ";

const char* columns(Fields f) { return f == Fields::Answer ? kAnswerColumns : kColumns; }

// A digest of an object's type and split name; two names of one digest only
// cost a look-up.
uint64_t nameDigest(uint8_t type, const Bytes& hl, const Bytes& ll)
{
    std::hash<std::string_view> h;
    uint64_t a = h(std::string_view(reinterpret_cast<const char*>(hl.data()), hl.size()));
    uint64_t b = h(std::string_view(reinterpret_cast<const char*>(ll.data()), ll.size()));
    return (a * 0x9E3779B97F4A7C15ull) ^ b ^ (uint64_t(type) << 56);
}

// Every field of o is set from the row; its buffers are reused, so a record
// kept across the rows of a listing costs no allocation per column.
void readObject(Stmt& s, StoredObject& o)
{
    o.id = s.i(0); o.repo = uint8_t(s.i(1)); s.t(2, o.node); o.fsid = uint32_t(s.i(3)); o.type = uint8_t(s.i(4));
    s.b(5, o.hl); s.b(6, o.ll); s.b(7, o.owner); o.state = uint8_t(s.i(8));
    o.mc = uint32_t(s.i(9)); o.cg = uint32_t(s.i(10)); s.b(11, o.insDate); s.b(12, o.deactDate);
    s.b(13, o.descr); s.b(14, o.attr); o.estimate = uint64_t(s.i(15)); o.lastByte = uint8_t(s.i(16));
    o.dataLen = uint64_t(s.i(17)); s.b(18, o.order); o.media = uint8_t(s.i(19));
    if (o.order.size() == 20) putU32(&o.order[16], uint32_t(o.id));
    s.t(20, o.file);
    o.offset = uint64_t(s.i(21));
}

// The bounds a pattern's literal head puts on the names it can match, as
// SQL on column col: equality for a pattern without wildcards, else the
// range of names that begin with the head (blobs compare bytewise).
struct NameBounds {
    std::string sql;
    std::vector<Bytes> values;
};

void addBounds(NameBounds& nb, const char* col, const Bytes& pattern)
{
    size_t head = 0;
    while (head < pattern.size() && pattern[head] != kWildAny && pattern[head] != kWildOne) ++head;
    if (head == pattern.size()) {
        nb.sql += std::string(" AND ") + col + " = ?";
        nb.values.push_back(pattern);
        return;
    }
    if (head == 0) return;
    Bytes low(pattern.begin(), pattern.begin() + long(head));
    nb.sql += std::string(" AND ") + col + " >= ?";
    nb.values.push_back(low);
    // The first name past every name that begins with the head.
    Bytes high = low;
    while (!high.empty() && high.back() == 0xFF) high.pop_back();
    if (high.empty()) return;
    ++high.back();
    nb.sql += std::string(" AND ") + col + " < ?";
    nb.values.push_back(high);
}

// The terms of a listing's narrowing, in the text rather than bound: a
// handful of shapes, and the index of directories serves a listing of them.
std::string narrowed(Narrow n)
{
    std::string sql;
    if (n.type) sql += " AND type = " + std::to_string(n.type);
    if (n.state) sql += " AND state = " + std::to_string(n.state);
    return sql;
}

// One record for every row: the callback sees it filled afresh each time
// and copies what it keeps. The statement is reset at the end, so that a
// listing stopped early holds no read transaction open.
bool walk(Stmt& s, const std::function<bool(StoredObject&)>& each)
{
    StoredObject o;
    int rc;
    while ((rc = s.step()) == 1) {
        readObject(s, o);
        if (!each(o)) break;
    }
    s.reset();
    return rc >= 0;
}

} // namespace

bool boundsDecide(const Bytes& pattern)
{
    size_t head = 0;
    while (head < pattern.size() && pattern[head] != kWildAny && pattern[head] != kWildOne) ++head;
    while (head < pattern.size() && pattern[head] == kWildAny) ++head;
    return head == pattern.size();
}

ObjectStore::ObjectStore(Catalog& cat) : cat_(cat) {}
ObjectStore::~ObjectStore() = default;

Stmt& ObjectStore::kept(std::unique_ptr<Stmt>& slot, const char* sql)
{
    if (!slot || !slot->ok()) slot = std::make_unique<Stmt>(cat_.handle(), sql, cat_.errorRef());
    return slot->reset();
}

Stmt& ObjectStore::listing(const std::string& sql, std::unique_ptr<Stmt>& spare)
{
    std::unique_ptr<Stmt>& slot = listings_[sql];
    if (slot && slot->busy()) {
        // A listing from inside a listing of the same shape.
        spare = std::make_unique<Stmt>(cat_.handle(), sql.c_str(), cat_.errorRef());
        return *spare;
    }
    return kept(slot, sql.c_str());
}

ObjectStore::Fresh* ObjectStore::freshOf(const std::string& node, uint32_t fsid, bool lookUp)
{
    if (!checked_) {
        // Inside the write transaction nobody else commits; a commit since
        // this store last looked may have added any name.
        Stmt& v = kept(dataVersion_q_, "PRAGMA data_version");
        if (v.step() != 1) {
            // Nothing is known until the catalogue is looked up again.
            fresh_.clear();
            dataVersion_ = -1;
            return nullptr;
        }
        int64_t now = v.i(0);
        v.reset();
        if (now != dataVersion_) fresh_.clear();
        dataVersion_ = now;
        checked_ = true;
    }
    for (Fresh& f : fresh_)
        if (f.fsid == fsid && f.node == node) return &f;
    if (!lookUp) return nullptr;
    Stmt& q = kept(anyBackup_q_, "SELECT 1 FROM objects WHERE node = ? AND repo = 11 AND fsid = ? LIMIT 1");
    q.bindKept(node).bind(int64_t(fsid));
    int rc = q.step();
    q.reset();
    if (rc < 0) return nullptr;
    fresh_.push_back(Fresh{node, fsid, rc == 0, {}});
    return &fresh_.back();
}

bool ObjectStore::Digests::has(uint64_t d) const
{
    if (slots_.empty()) return false;
    d += !d;
    size_t mask = slots_.size() - 1;
    for (size_t i = size_t(d * 0x9E3779B97F4A7C15ull >> 20) & mask;; i = (i + 1) & mask) {
        if (slots_[i] == d) return true;
        if (!slots_[i]) return false;
    }
}

void ObjectStore::Digests::add(uint64_t d)
{
    if (2 * (used_ + 1) > slots_.size()) {
        // Half full at most, so that a probe ends soon at a free slot.
        std::vector<uint64_t> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 1024 : 2 * old.size(), 0);
        used_ = 0;
        for (uint64_t o : old)
            if (o) add(o);
    }
    d += !d;
    size_t mask = slots_.size() - 1;
    for (size_t i = size_t(d * 0x9E3779B97F4A7C15ull >> 20) & mask;; i = (i + 1) & mask) {
        if (slots_[i] == d) return;
        if (!slots_[i]) { slots_[i] = d; ++used_; return; }
    }
}

void ObjectStore::forgetNames()
{
    for (Fresh& f : fresh_) {
        f.empty = false;
        f.names.clear();
    }
}

bool ObjectStore::active(const std::string& node, uint32_t fsid, uint8_t type, const Bytes& hl, const Bytes& ll,
                         StoredObject& out)
{
    cat_.errorRef().clear();
    if (sqlite3_get_autocommit(cat_.handle()) == 0) {
        Fresh* f = freshOf(node, fsid, true);
        if (!f && !cat_.error().empty()) return false;
        if (f && f->empty && !f->names.has(nameDigest(type, hl, ll))) return false;
    }
    if (!writeWaiting()) return false;
    static const std::string sql = std::string(kColumns) + "WHERE node = ? AND repo = 11 AND fsid = ? AND type = ?"
                                                           " AND hl = ? AND ll = ? AND state = 1";
    Stmt& s = kept(active_, sql.c_str());
    s.bindKept(node).bind(int64_t(fsid)).bind(int64_t(type)).bindKept(hl).bindKept(ll);
    if (s.step() != 1) return false;
    readObject(s, out);
    // Left stepping, it would hold the session's read snapshot past the
    // commit, and its next write transaction would fail ("database is
    // locked") once another session has committed.
    s.reset();
    return true;
}

bool ObjectStore::versions(const std::string& node, uint32_t fsid, uint8_t type, const Bytes& hl, const Bytes& ll,
                           std::vector<StoredObject>& out)
{
    if (!writeWaiting()) return false;
    Stmt s(cat_.handle(), (std::string(kColumns) + "WHERE node = ? AND repo = 11 AND fsid = ? AND type = ? AND hl = ?"
                                                   " AND ll = ? ORDER BY id").c_str(), cat_.errorRef());
    s.bind(node).bind(int64_t(fsid)).bind(int64_t(type)).bind(hl).bind(ll);
    return walk(s, [&](StoredObject& o) { out.push_back(o); return true; });
}

bool ObjectStore::byId(int64_t id, StoredObject& out)
{
    cat_.errorRef().clear();
    if (!writeWaiting()) return false;
    static const std::string sql = std::string(kColumns) + "WHERE id = ?";
    Stmt& s = kept(byId_, sql.c_str());
    s.bind(id);
    if (s.step() != 1) return false;
    readObject(s, out);
    s.reset();           // as in active()
    return true;
}

bool ObjectStore::insert(StoredObject& o)
{
    // The restore order follows a volume number drawn at random and the id
    // (set when the row is read), so that it owes nothing to the names.
    // Drawn a block at a time: one call per object costs more than the row.
    if (volAt_ == sizeof vols_) {
        if (RAND_bytes(vols_, int(sizeof vols_)) != 1) memset(vols_, 0, sizeof vols_);
        volAt_ = 0;
    }
    uint8_t vol = vols_[volAt_++];
    o.order.assign(20, 0);
    putU32(&o.order[12], 1u + (vol & 15u));
    if (!nextId_) {
        // Above the highest id ever given and any row (a store that kept
        // rows beyond its mark).
        Stmt& q = kept(nextId_q_, "SELECT MAX((SELECT value FROM counters WHERE name = 'objects'),"
                                  " COALESCE((SELECT MAX(id) FROM objects), 0)) + 1");
        if (q.step() != 1) return false;
        nextId_ = firstId_ = q.i(0);
        q.reset();
    }
    waiting_.push_back(Waiting{&o, nextId_, {}});
    std::copy(o.order.begin(), o.order.end(), waiting_.back().order.begin());
    if (o.repo == kRepoBackup)
        if (Fresh* f = freshOf(o.node, o.fsid, false); f && f->empty) f->names.add(nameDigest(o.type, o.hl, o.ll));
    if (!o.file.empty() && std::find(packFiles_.begin(), packFiles_.end(), o.file) == packFiles_.end())
        packFiles_.push_back(o.file);
    o.id = nextId_++;
    idsGiven_ = true;
    putU32(&o.order[16], uint32_t(o.id));
    // Outside a write transaction nothing would write the row later.
    if (waiting_.size() == kBatch || sqlite3_get_autocommit(cat_.handle())) return writeWaiting();
    return true;
}

namespace {
// A refused row refuses the whole transaction, so a run need not undo its
// own rows: without that, each run copies aside every page it touches.
const char kInsertHead[] = "INSERT OR FAIL INTO objects(id, repo, node, fsid, type, hl, ll, owner, state, mc, cg, ins_date,"
                           " deact_date, descr, attr, est, lastbyte, datalen, ord, media, file, off) VALUES";
const char kInsertRow[] = "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
} // namespace

void ObjectStore::bindRow(Stmt& s, const Waiting& w)
{
    // Bound in place: the caller of insert() keeps the record as it was.
    const StoredObject& o = *w.o;
    s.bind(w.id).bind(int64_t(o.repo)).bindKept(o.node).bind(int64_t(o.fsid)).bind(int64_t(o.type)).bindKept(o.hl)
        .bindKept(o.ll).bindKept(o.owner).bind(int64_t(o.state)).bind(int64_t(o.mc)).bind(int64_t(o.cg))
        .bindKept(o.insDate).bindKept(o.deactDate).bindKept(o.descr).bindKept(o.attr).bind(int64_t(o.estimate))
        .bind(int64_t(o.lastByte)).bind(int64_t(o.dataLen)).bindKept(w.order.data(), w.order.size()).bind(int64_t(o.media))
        .bindKept(o.file).bind(int64_t(o.offset));
}

bool ObjectStore::writeWaiting()
{
    if (waiting_.empty()) return true;
    // One statement for a run costs less than a statement per row: the rows
    // go in runs of kBatch, then of the halves of it that the rest holds.
    bool ok = true;
    size_t at = 0;
    for (size_t shape = 0, rows = kBatch; ok && at < waiting_.size(); ++shape, rows /= 2) {
        if (waiting_.size() - at < rows) continue;
        static const std::vector<std::string> sql = [] {
            std::vector<std::string> all;
            for (size_t n = kBatch; n; n /= 2) {
                std::string t = kInsertHead;
                for (size_t i = 0; i < n; ++i) t += (i ? ", " : " ") + std::string(kInsertRow);
                all.push_back(t);
            }
            return all;
        }();
        // Every parameter is bound for each run: none is cleared between.
        std::unique_ptr<Stmt>& slot = insertRuns_[shape];
        if (!slot || !slot->ok()) slot = std::make_unique<Stmt>(cat_.handle(), sql[shape].c_str(), cat_.errorRef());
        Stmt& s = slot->rewind();
        for (size_t i = 0; i < rows; ++i) bindRow(s, waiting_[at + i]);
        ok = s.step() == 0;
        s.rewind();
        at += rows;
    }
    waiting_.clear();
    return ok;
}

bool ObjectStore::settle()
{
    bool ok = writeWaiting();
    if (ok && idsGiven_) {
        Stmt& s = kept(settle_, "UPDATE counters SET value = ? WHERE name = 'objects'");
        s.bind(nextId_ - 1);
        ok = s.step() == 0 && sqlite3_changes(cat_.handle()) == 1;
        for (size_t i = 0; ok && i < packFiles_.size(); ++i) {
            Stmt& p = kept(pack_, "INSERT OR REPLACE INTO packs(file, first, last) VALUES(?, ?, ?)");
            p.bindKept(packFiles_[i]).bind(firstId_).bind(nextId_ - 1);
            ok = p.step() == 0;
        }
    }
    packFiles_.clear();
    nextId_ = 0;
    idsGiven_ = false;
    checked_ = false;
    return ok;
}

bool ObjectStore::update(const StoredObject& o)
{
    forgetNames();       // a rename gives names the digests do not hold
    if (!writeWaiting()) return false;
    Stmt& s = kept(update_, "UPDATE objects SET hl = ?, ll = ?, owner = ?, state = ?, mc = ?, cg = ?, deact_date = ?,"
                            " descr = ?, attr = ? WHERE id = ?");
    s.bindKept(o.hl).bindKept(o.ll).bindKept(o.owner).bind(int64_t(o.state)).bind(int64_t(o.mc)).bind(int64_t(o.cg))
        .bindKept(o.deactDate).bindKept(o.descr).bindKept(o.attr).bind(o.id);
    return s.step() == 0;
}

bool ObjectStore::remove(int64_t id)
{
    forgetNames();
    cat_.errorRef().clear();
    if (!writeWaiting()) return false;
    Stmt s(cat_.handle(), "DELETE FROM objects WHERE id = ?", cat_.errorRef());
    s.bind(id);
    return s.step() == 0 && sqlite3_changes(cat_.handle()) == 1;
}

bool ObjectStore::list(const std::string& node, uint8_t repo, uint32_t fsid, bool descending,
                       const std::function<bool(StoredObject&)>& each, Fields fields, Narrow narrow)
{
    if (!writeWaiting()) return false;
    std::string sql = std::string(columns(fields)) + "WHERE node = ? AND repo = ?" + (fsid ? " AND fsid = ?" : "")
                      + narrowed(narrow) + (descending ? " ORDER BY hl DESC, ll DESC, id DESC" : " ORDER BY hl, ll, id");
    std::unique_ptr<Stmt> spare;
    Stmt& s = listing(sql, spare);
    s.bind(node).bind(int64_t(repo));
    if (fsid) s.bind(int64_t(fsid));
    return walk(s, each);
}

bool ObjectStore::listNamed(const std::string& node, uint8_t repo, uint32_t fsid, bool descending, const Bytes& hlPat,
                            const Bytes& llPat, const std::function<bool(StoredObject&)>& each, Fields fields,
                            Narrow narrow)
{
    if (!writeWaiting()) return false;
    NameBounds nb;
    addBounds(nb, "hl", hlPat);
    addBounds(nb, "ll", llPat);
    std::string sql = std::string(columns(fields)) + "WHERE node = ? AND repo = ?" + (fsid ? " AND fsid = ?" : "") + nb.sql
                      + narrowed(narrow)
                      + (descending ? " ORDER BY hl DESC, ll DESC, id DESC" : " ORDER BY hl, ll, id");
    std::unique_ptr<Stmt> spare;
    Stmt& s = listing(sql, spare);
    s.bind(node).bind(int64_t(repo));
    if (fsid) s.bind(int64_t(fsid));
    for (const Bytes& v : nb.values) s.bind(v);
    return walk(s, each);
}

bool ObjectStore::dataBytes(uint64_t& out)
{
    if (!writeWaiting()) return false;
    Stmt s(cat_.handle(), "SELECT COALESCE(SUM(datalen), 0) FROM objects", cat_.errorRef());
    if (s.step() != 1) return false;
    out = uint64_t(s.i(0));
    return true;
}

bool ObjectStore::all(const std::function<bool(StoredObject&)>& each)
{
    if (!writeWaiting()) return false;
    Stmt s(cat_.handle(), (std::string(kColumns) + "ORDER BY id").c_str(), cat_.errorRef());
    return walk(s, each);
}

bool ObjectStore::removeFileSpace(const std::string& node, uint32_t fsid, int repo, std::vector<std::string>& files)
{
    forgetNames();
    if (!writeWaiting()) return false;
    std::string where = " FROM objects WHERE node = ? AND fsid = ?";
    if (repo) where += " AND repo = ?";
    Stmt q(cat_.handle(), ("SELECT DISTINCT file" + where + " AND file != ''").c_str(), cat_.errorRef());
    q.bind(node).bind(int64_t(fsid));
    if (repo) q.bind(int64_t(repo));
    int rc;
    while ((rc = q.step()) == 1) files.push_back(q.t(0));
    if (rc < 0) return false;
    // The pieces of those that span pack files go with them.
    Stmt x(cat_.handle(), ("SELECT DISTINCT file FROM extents WHERE id IN (SELECT id" + where + ")").c_str(), cat_.errorRef());
    Stmt dx(cat_.handle(), ("DELETE FROM extents WHERE id IN (SELECT id" + where + ")").c_str(), cat_.errorRef());
    for (Stmt* t : {&x, &dx}) {
        t->bind(node).bind(int64_t(fsid));
        if (repo) t->bind(int64_t(repo));
    }
    while ((rc = x.step()) == 1) files.push_back(x.t(0));
    if (rc < 0 || dx.step() != 0) return false;
    Stmt s(cat_.handle(), ("DELETE" + where).c_str(), cat_.errorRef());
    s.bind(node).bind(int64_t(fsid));
    if (repo) s.bind(int64_t(repo));
    return s.step() == 0;
}

bool ObjectStore::unreferenced(std::vector<std::string>& files)
{
    if (!writeWaiting()) return false;
    std::set<std::string> seen;
    std::vector<std::string> out;
    for (const std::string& f : files) {
        if (f.empty() || !seen.insert(f).second) continue;
        // Only the ids of the commit that wrote the file can name it; a file
        // of this very transaction (not yet in packs) is looked for in every row.
        Stmt& r = kept(packRange_, "SELECT first, last FROM packs WHERE file = ?");
        r.bindKept(f);
        int rc = r.step();
        if (rc < 0) return false;
        int64_t first = rc == 1 ? r.i(0) : 0, last = rc == 1 ? r.i(1) : 0;
        r.reset();
        Stmt& s = rc == 1 ? kept(namedIn_, "SELECT 1 FROM objects WHERE id BETWEEN ? AND ? AND file = ? LIMIT 1")
                          : kept(named_, "SELECT 1 FROM objects WHERE file = ? LIMIT 1");
        if (rc == 1) s.bind(first).bind(last);
        s.bindKept(f);
        rc = s.step();
        s.reset();
        if (rc < 0) return false;
        if (rc == 1) continue;
        Stmt& x = kept(pieceNamed_, "SELECT 1 FROM extents WHERE file = ? LIMIT 1");
        x.bindKept(f);
        rc = x.step();
        x.reset();
        if (rc < 0) return false;
        if (rc == 1) continue;
        Stmt& d = kept(unpack_, "DELETE FROM packs WHERE file = ?");
        d.bindKept(f);
        if (d.step() != 0) return false;
        out.push_back(f);
    }
    files.swap(out);
    return true;
}

void ObjectStore::pruneOrphans()
{
    std::set<std::string> named;
    Stmt s(cat_.handle(), "SELECT DISTINCT file FROM objects WHERE file != ''", cat_.errorRef());
    int rc;
    while ((rc = s.step()) == 1) named.insert(s.t(0));
    if (rc < 0) return;      // better keep a stray file than lose a named one
    Stmt x(cat_.handle(), "SELECT DISTINCT file FROM extents", cat_.errorRef());
    while ((rc = x.step()) == 1) named.insert(x.t(0));
    if (rc < 0) return;
    DIR* d = opendir((cat_.dir() + "/objects").c_str());
    if (!d) return;
    while (struct dirent* e = readdir(d))
        if (e->d_name[0] != '.' && !named.count(std::string("objects/") + e->d_name)) unlinkat(dirfd(d), e->d_name, 0);
    closedir(d);
}

} // namespace zqs
