// The no-query restore: the server selects the objects itself and streams
// them, keeping the restore as restartable until it ends cleanly; the list
// of restartable restores and their cancelling.
#include "srvsession.h"
#include "srvstmt.h"
#include "srvverbs.h"

#include <algorithm>
#include <cstring>

namespace zqs {

namespace {

// The request of a no-query restore as NoQueryRestore carries it.
struct NoQueryRequest {
    Bytes node, owner, date, hlPat, llPat, block;
    uint32_t fsid = 0;
    uint8_t opt[7] = {};       // option bytes 1 to 6
    uint32_t val1 = 0, val2 = 0;
    uint8_t restart = 0;
    uint16_t count = 0;
};

// Reads the fields; the file specification is a layout of its own inside
// the data area (two runs of a 16-bit length and a pattern).
void readRequest(VerbView& v, NoQueryRequest& q)
{
    q.node = v.vchar(4);
    q.fsid = v.u32(8);
    q.opt[1] = v.u8(12);
    q.owner = v.vchar(13);
    q.date = v.raw(17, 7);
    q.opt[5] = v.u8(24);
    q.opt[4] = v.u8(25);
    q.opt[6] = v.u8(26);
    q.opt[2] = v.u8(27);
    q.count = v.u16(28);
    size_t at = v.u16(30);
    q.opt[3] = v.u8(32);
    q.restart = v.u8(33);
    q.val1 = v.u32(34);
    q.val2 = v.u32(38);
    q.block = v.vchar(42);
    Bytes n = v.claim(at, 2);
    if (n.size() == 2) q.hlPat = v.claim(at + 2, getU16(n.data()));
    at += 2 + q.hlPat.size();
    n = v.claim(at, 2);
    if (n.size() == 2) q.llPat = v.claim(at + 2, getU16(n.data()));
}

bool sameRestore(const NoQueryRequest& a, const NoQueryRequest& b)
{
    return a.node == b.node && a.fsid == b.fsid && a.owner == b.owner && a.hlPat == b.hlPat && a.llPat == b.llPat
           && a.block == b.block;
}

struct KeptRestore { int64_t key = 0; std::string node; Bytes owner, started, request; int64_t resume = 0; };

bool keptRestores(Catalog& cat, const std::string& node, std::vector<KeptRestore>& out)
{
    Stmt s(cat.handle(), "SELECT key, node, owner, started, request, resume FROM restores WHERE node = ? ORDER BY key",
           cat.errorRef());
    s.bind(node);
    int rc;
    while ((rc = s.step()) == 1) out.push_back({s.i(0), s.t(1), s.b(2), s.b(3), s.b(4), s.i(5)});
    return rc == 0;
}

NoQueryRequest requestOf(const KeptRestore& k)
{
    VerbView v(k.request, vNoQueryRestore, fixedLength(vNoQueryRestore));
    NoQueryRequest q;
    readRequest(v, q);
    return q;
}

bool minusInfinity(const Bytes& d) { return d.size() != 7 || getU16(d.data()) == 0; }

// An object's restore-order words, its place in the listing and its id.
struct OrderKey {
    static constexpr size_t kWords = 20;
    uint8_t key[kWords] = {};
    uint8_t length = 0;   // a shorter key sorts before every longer one with its head
    size_t at = 0;
    int64_t id = 0;
    OrderKey(const Bytes& order, size_t place, int64_t object)
        : length(uint8_t(std::min(order.size(), kWords))), at(place), id(object)
    {
        if (length) memcpy(key, order.data(), length);
    }
    bool operator<(const OrderKey& b) const
    {
        int c = memcmp(key, b.key, std::min(length, b.length));
        if (c) return c < 0;
        if (length != b.length) return length < b.length;
        return at < b.at;
    }
};

// The ids of the node's backup versions in restore order: the order words
// as a record read back carries them (its id in the last word), ties in
// the listing's (path, name) order. Only the two columns are read, so that
// the stream begins without every record read first.
bool restoreOrder(Catalog& cat, const std::string& node, uint32_t fsid, std::vector<int64_t>& ids)
{
    std::string sql = std::string("SELECT id, ord FROM objects WHERE node = ? AND repo = ?") + (fsid ? " AND fsid = ?" : "")
                      + " ORDER BY hl, ll, id";
    Stmt s(cat.handle(), sql.c_str(), cat.errorRef());
    s.bind(node).bind(int64_t(kRepoBackup));
    if (fsid) s.bind(int64_t(fsid));
    std::vector<OrderKey> keys;
    Bytes ord;
    int rc;
    while ((rc = s.step()) == 1) {
        int64_t id = s.i(0);
        s.b(1, ord);
        if (ord.size() == 20) putU32(&ord[16], uint32_t(id));
        keys.emplace_back(ord, keys.size(), id);
    }
    if (rc != 0) return false;
    std::sort(keys.begin(), keys.end());
    ids.reserve(keys.size());
    for (const OrderKey& k : keys) ids.push_back(k.id);
    return true;
}

// The resume point of one stream: the objects the client has written,
// as its answer to a Confirm tells (it answers only once everything before
// the Confirm is done), written to the catalogue at each such answer.
class ResumePoint {
public:
    ResumePoint(Catalog& cat, int64_t key) : cat_(cat), key_(key) {}
    void confirmed(int64_t n)
    {
        Stmt u(cat_.handle(), "UPDATE restores SET resume = ? WHERE key = ?", cat_.errorRef());
        u.bind(n).bind(key_);
        u.step();
    }

private:
    Catalog& cat_;
    int64_t key_;
};

// Objects between two Confirms of a stream when no switch sets another count.
constexpr size_t kConfirmEvery = 256;

} // namespace

bool Session::answer(uint32_t want, Received& r)
{
    // The client may send the events it kept before it answers (a restore
    // flushes them at the end of the transaction).
    for (;;) {
        if (!next(r)) return false;
        if (r.code != vEventLog) break;
        VerbView v(r.verb, r.code, 30);
        if (!eventLog(v)) return false;
    }
    if (r.code != want) {
        fault("sequence", std::string(verbName(r.code)) + " where " + verbName(want) + " was expected");
        return false;
    }
    return true;
}

void Session::endNoQuery(uint8_t status)
{
    send(VerbBuilder(vEndNoQueryRestore, 5).u8(4, status).finish());
}

bool Session::noQueryRestore(VerbView& v)
{
    NoQueryRequest q;
    readRequest(v, q);
    if (!checked(v)) return false;
    if (q.count != 1) { fault("badfield", "NoQueryRestore: " + std::to_string(q.count) + " file specifications"); return false; }
    if (kind_ == kAdmin || sessionType_ == 2 || nodeExpired_) {
        journal_.line(number_, "NOTE", "NoQueryRestore refused in this session");
        endNoQuery(kReasonNotAllowed);
        return true;
    }
    std::string node = queriedNode(q.node);
    std::string& err = cat_.errorRef();

    // A restart names the newest kept restore of the same request.
    int64_t key = 0, start = 0;
    if (q.restart == 1) {
        std::vector<KeptRestore> kept;
        if (!keptRestores(cat_, node_, kept)) { endNoQuery(kReasonCatalog); return true; }
        for (const auto& k : kept) {
            NoQueryRequest old = requestOf(k);
            if (sameRestore(old, q)) { key = k.key; start = k.resume; }
        }
        if (!key) {
            journal_.line(number_, "NOTE", "no restartable restore matches the restart");
            endNoQuery(kReasonNoRestart);
            return true;
        }
        // A little before the resume point, so that the client skips what
        // it already has.
        start = std::max<int64_t>(0, start - 2);
        journal_.line(number_, "NOTE", "restore " + std::to_string(key) + " resumes at object " + std::to_string(start));
    } else {
        NfDate now = serverDate();
        Stmt s(cat_.handle(), "INSERT INTO restores(node, owner, started, request, block, resume) VALUES(?, ?, ?, ?, ?, 0)", err);
        s.bind(node_).bind(q.owner).bind(Bytes(now.begin(), now.end())).bind(v.bytes()).bind(q.block);
        if (s.step() != 0) { journal_.line(number_, "NOTE", "catalogue: " + err); endNoQuery(kReasonCatalog); return true; }
        key = sqlite3_last_insert_rowid(cat_.handle());
        journal_.line(number_, "NOTE", "restartable restore " + std::to_string(key) + " begun");
    }
    // The resume point moves only with the client's answers: what is in
    // flight when the stream stops is sent again, and the client skips up
    // to its restart item or replaces what it wrote itself.
    ResumePoint resume(cat_, key);
    auto forget = [&]() {
        Stmt d(cat_.handle(), "DELETE FROM restores WHERE key = ?", err);
        d.bind(key);
        d.step();
    };

    // Selection as the backup query makes it, type filter 5 for both, in
    // the order of the restore-order keys; each record is read when the
    // stream reaches it.
    bool atPoint = !minusInfinity(q.date);
    auto wanted = [&](const StoredObject& o) {
        if ((q.opt[1] == 1 || q.opt[1] == 2) && o.type != q.opt[1]) return false;
        if (!q.owner.empty() && !matchPattern(o.owner, q.owner)) return false;
        if (!matchPattern(o.hl, q.hlPat) || !matchPattern(o.ll, q.llPat)) return false;
        if (atPoint) {
            if (!(o.insDate <= q.date) || !(o.deactDate.empty() || q.date < o.deactDate)) return false;
        } else if (o.state != kActive) {
            return false;
        }
        return granted(o);
    };
    std::vector<int64_t> order;
    if (!restoreOrder(cat_, node, q.fsid, order)) { endNoQuery(kReasonCatalog); return true; }
    StoredObject o;
    size_t next = 0;
    // 1 with the next selected object in o, 0 at the end, -1 when the
    // catalogue fails (one removed since the listing is passed over).
    auto advance = [&]() {
        while (next < order.size()) {
            if (!store_.byId(order[next++], o)) {
                if (!cat_.error().empty()) return -1;
                continue;
            }
            if (wanted(o)) return 1;
        }
        return 0;
    };
    int more = advance();
    if (more < 0) { endNoQuery(kReasonCatalog); return true; }
    if (more == 0) {
        forget();
        endNoQuery(kReasonNoMatch);
        return true;
    }

    const size_t confirmEvery = faults_.confirmEvery > 0 ? size_t(faults_.confirmEvery) : kConfirmEvery;
    bool answersMounts = q.opt[2] == 1;
    bool askMounts = answersMounts;
    if (!send(VerbBuilder(vBeginTxn, 4).finish())) return false;
    Received r;
    DataReader in;             // the pack file of the last object, closed at the end
    size_t sentObjects = 0;
    for (size_t i = 0; more > 0; ++i, more = advance()) {
        if (i < size_t(start)) continue;   // sent before the restart
        ++streamed_;
        if (faults_.dropAtObject > 0 && streamed_ == faults_.dropAtObject) {
            journal_.line(number_, "SWITCH", "dropatobject " + std::to_string(streamed_));
            end("dropped at an object");
            return false;
        }
        ObjectFaults of = objectFaults(o.dataLen);
        Bytes hl = o.hl, attr = o.attr;
        shapeForClient(hl, attr);
        if (faults_.mountAt > 0 && streamed_ == faults_.mountAt) {
            journal_.line(number_, "SWITCH", "mount " + std::to_string(streamed_));
            VerbBuilder m(vMediaMount, 24);
            m.vchar(4, serverText("VOL001")).vchar(8, serverText("TAPEDEV1")).vchar(12, hl).vchar(16, o.ll).u32(20, 30);
            if (!send(m.finish())) return false;
            if (askMounts) {
                if (!answer(vMediaMountResp, r)) return false;
                uint8_t a = r.verb.size() >= 5 ? r.verb[4] : 0;
                journal_.line(number_, "NOTE", "mount answered " + std::to_string(a));
                if (a == 2 || a == 3) continue;      // the object is not sent
                if (a == 4) askMounts = false;
            }
        }
        uint32_t idHi = uint32_t(uint64_t(o.id) >> 32), idLo = uint32_t(o.id);
        std::string cls;
        const PrincipalCfg* p = settingsOf(kNode, o.node);
        auto pit = p && !p->policy.empty() ? cfg_.policies.find(p->policy) : cfg_.policies.end();
        if (pit != cfg_.policies.end())
            for (const auto& c : pit->second.classes)
                if (c.number == o.mc) cls = c.name;
        VerbBuilder h(vBackInsNorm, 52);
        h.u32(4, o.fsid).u8(8, o.type).vchar(9, hl).vchar(13, o.ll).u32(17, o.cg).u32(21, o.mc)
            .vchar(25, serverText(cls)).vchar(29, o.owner).vchar(33, attr).u32(37, idHi).u32(41, idLo)
            .raw(45, o.insDate.data(), 7);
        Reply sent = reply(h);
        if (sent == Reply::Gone) return false;
        if (sent == Reply::TooBig) continue;
        uint8_t status = 0;
        if (faults_.unavailableAt > 0 && streamed_ == faults_.unavailableAt) {
            journal_.line(number_, "SWITCH", "unavailable " + std::to_string(streamed_));
            status = kReasonUnavailable;
        } else if (o.dataLen == 0) {
            status = 5;
        } else if (!sendData(o, in, of)) {
            return false;
        }
        uint32_t endLo = idLo;
        if (faults_.wrongId > 0) { ++endLo; journal_.line(number_, "SWITCH", "wrongid"); }
        Bytes endVerb = VerbBuilder(vEndObjData, 13).u32(4, idHi).u32(8, endLo).u8(12, status).finish();
        if (!send(endVerb) || (of.endTwice && !send(endVerb))) return false;
        if (++sentObjects % confirmEvery == 0) {
            if (!send(VerbBuilder(vConfirm, 4).finish())) return false;
            if (!answer(vConfirmRespNum, r)) return false;
            uint8_t a = r.verb.size() >= 7 ? r.verb[4] : 0;
            if (a == 2) {
                journal_.line(number_, "NOTE", "the client stopped restore " + std::to_string(key));
                endNoQuery(kReasonClientAbort);
                return true;
            }
            resume.confirmed(int64_t(i) + 1);
        }
    }
    if (more < 0) { endNoQuery(kReasonCatalog); return true; }
    if (!send(VerbBuilder(vEndTxn, 6).u8(4, 1).u8(5, 0).finish())) return false;
    if (!answer(vEndTxnResp, r)) return false;
    if (r.verb.size() < 6 || r.verb[4] != 1) {
        journal_.line(number_, "NOTE", "the client voted abort in restore " + std::to_string(key));
        endNoQuery(kReasonClientAbort);
        return true;
    }
    forget();
    journal_.line(number_, "NOTE", "restore " + std::to_string(key) + " complete");
    endNoQuery(0);
    return true;
}

bool Session::restoreQry(VerbView& v)
{
    Bytes nodeField = v.vchar(4), owner = v.vchar(8);
    if (!checked(v)) return false;
    std::string node = queriedNode(nodeField);
    std::vector<KeptRestore> kept;
    if (node != node_ || !keptRestores(cat_, node_, kept)) kept.clear();
    size_t sent = 0;
    for (const auto& k : kept) {
        if (!owner.empty() && !(k.owner.size() && k.owner[0] == kWildAny) && !matchPattern(k.owner, owner)) continue;
        NoQueryRequest q = requestOf(k);
        VerbBuilder b(vRestoreQryResp, 65);
        b.vchar(4, serverText(k.node)).u8(12, q.opt[1]).vchar(13, k.owner.empty() ? Bytes{kWildAny} : k.owner)
            .raw(17, k.started.data(), 7).raw(24, q.date.data(), 7)
            .u8(39, q.opt[3]).u8(32, q.opt[4]).u8(31, q.opt[5]).u8(33, q.opt[6]).u8(34, q.opt[2])
            .u32(41, q.val1).u32(45, q.val2).vchar(49, q.block).u32(53, uint32_t(k.key));
        Reply r = reply(b);
        if (r == Reply::Gone) return false;
        if (r == Reply::TooBig) { endTxn(2, kReasonUnsupported); return true; }
        ++sent;
    }
    endTxn(sent ? 1 : 2, sent ? 0 : kReasonNoMatch);
    return true;
}

bool Session::cancelRestore(VerbView& v)
{
    uint32_t key = v.u32(4);
    Bytes started = v.raw(8, 7);
    if (!checked(v)) return false;
    Stmt d(cat_.handle(), "DELETE FROM restores WHERE key = ? AND node = ? AND started = ?", cat_.errorRef());
    d.bind(int64_t(key)).bind(node_).bind(started);
    bool done = d.step() == 0 && sqlite3_changes(cat_.handle()) == 1;
    journal_.line(number_, "NOTE", "restore " + std::to_string(key) + (done ? " cancelled" : " not found to cancel"));
    endTxn(done ? 1 : 2, done ? 0 : kReasonNoMatch);
    return true;
}

} // namespace zqs
