// Changing verbs of the object store: inserts and their data, delete,
// update, rebind and rename of backup versions, archive delete and update.
// Each is held as a change of the open transaction and applied at commit.
#include "srvsession.h"
#include "srvverbs.h"

#include <unistd.h>

namespace zqs {

namespace {
// The cast comes before the shift, since a 32-bit value cannot be shifted by 32. With hi 1 and lo
// 5 the result is 4294967296 + 5 = 4294967301.
uint64_t wide(uint32_t hi, uint32_t lo) { return uint64_t(hi) << 32 | lo; }
// Path and name are joined as they stand with no delimiter put between them, because a split path
// already ends with its own.
std::string nameOf(const Bytes& hl, const Bytes& ll)
{
    Bytes b = hl;
    b.insert(b.end(), ll.begin(), ll.end());
    return "\"" + printable(b) + "\"";
}
} // namespace

// Checks how a name is split before backIns records an insert. The empty path is settled first, so
// the last line can call hl.back() without testing for it.
bool Session::soundName(uint8_t type, const Bytes& hl, const Bytes& ll) const
{
    // A directory with neither path nor name is the file space's root.
    if (hl.empty()) return type == 2 && ll.empty();
    // Files, directories and both travel split: the path ends with the
    // delimiter, the name follows it.
    if (type != 1 && type != 2 && type != 255) return true;
    // With '/' as the delimiter, "/home/" and "a" pass, while "/home" with "a", "/home/" with "/a"
    // and "/home/" with an empty name fail.
    return hl.back() == delimiter_ && !ll.empty() && ll.front() != delimiter_;
}

// Resolves a class name through the policy of the session's own node. A false return leaves number
// untouched and covers a node without settings, one without a policy, an unknown policy and an
// unknown class alike.
bool Session::classNumber(const Bytes& name, uint32_t& number) const
{
    const PrincipalCfg* p = settingsOf(kind_, node_);
    auto pit = p && !p->policy.empty() ? cfg_.policies.find(p->policy) : cfg_.policies.end();
    if (pit == cfg_.policies.end()) return false;
    std::string want = clientText(name);
    for (const auto& c : pit->second.classes)
        if (c.name == want) { number = c.number; return true; }
    return false;
}

// Follows node to policy to class to destination, taking the archive or the backup destination by
// repo, and looks for it among the configured tape destinations. A class number the policy lacks
// counts as not on tape.
bool Session::onTape(const std::string& node, uint8_t repo, uint32_t mc) const
{
    if (cfg_.server.tapeDestinations.empty()) return false;
    const PrincipalCfg* p = settingsOf(kNode, node);
    auto pit = p && !p->policy.empty() ? cfg_.policies.find(p->policy) : cfg_.policies.end();
    if (pit == cfg_.policies.end()) return false;
    for (const auto& c : pit->second.classes) {
        if (c.number != mc) continue;
        const std::string& dest = repo == kRepoArchive ? c.archive.destination : c.backup.destination;
        for (const auto& t : cfg_.server.tapeDestinations)
            if (t == dest) return true;
    }
    return false;
}

// Keeps the pairs found so far in knownFs_, so that many inserts into one file space cost one
// catalogue lookup. A miss is not kept, so a file space added later is still found. The reason is
// written to why only on a false return.
bool Session::fileSpaceKnown(const std::string& node, uint32_t fsid, uint8_t& why)
{
    if (knownFs_.count({node, fsid})) return true;
    FileSpace fs;
    if (!cat_.findFileSpace(node, fsid, fs)) {
        // The lookup returns false both for a missing row and for a failure; only the error text
        // tells them apart.
        why = cat_.error().empty() ? kReasonNoMatch : kReasonCatalog;
        return false;
    }
    knownFs_.insert({node, fsid});
    return true;
}

// A refusal here only marks the transaction through txnAbort_ and returns true. False is left for
// a malformed verb or a code the switch does not handle.
bool Session::objectChange(VerbView& v)
{
    if (kind_ == kAdmin || sessionType_ == 2 || nodeExpired_) {
        journal_.line(number_, "NOTE", std::string(verbName(v.code())) + " refused in this session");
        txnAbort_ = kReasonNotAllowed;
        return true;
    }
    switch (v.code()) {
    case vBackIns: return backIns(v, false);
    case vArchIns: return backIns(v, true);
    case vBackDel: return backDel(v);
    case vBackUpd: return backUpd(v);
    case vBackRebind: return backRebind(v);
    case vBackRename: return backRename(v);
    case vArchDel: return archDel(v);
    case vArchUpd: return archUpd(v);
    default: return false;
    }
}

// Hands out the next record, reusing those of earlier transactions, so each field an insert relies
// on has to be reset here. The vector holds pointers: when it grows the records stay where they
// are, and current_ and the pointers held by queued changes remain valid.
Session::Insert& Session::newInsert()
{
    // With 3 records all in use a fourth is made and returned from index 3; after dropPendingData
    // the count is 0 and index 0 is handed out again.
    if (insertsUsed_ == inserts_.size()) inserts_.push_back(std::make_unique<Insert>());
    Insert& in = *inserts_[insertsUsed_++];
    in.o.reset();
    PendingData& d = in.data;
    d.estimate = d.bytes = d.offset = 0;
    d.opened = d.over = false;
    d.file.clear();
    d.extents.clear();
    d.what.clear();
    in.noted = false;
    return in;
}

// Reads the verb straight into a pooled record, makes it the target of the data verbs that follow,
// and queues the change that stores it at commit.
bool Session::backIns(VerbView& v, bool archive)
{
    Insert& in = newInsert();
    StoredObject& o = in.o;
    o.repo = archive ? kRepoArchive : kRepoBackup;
    o.node = node_;
    o.fsid = v.u32(4);
    o.type = v.u8(8);
    v.vchar(9, o.hl);
    v.vchar(13, o.ll);
    o.cg = v.u32(17);
    o.mc = v.u32(21);
    v.vchar(25, o.owner);
    // The archive layout has a description at 29, which moves the later fields by four bytes:
    // attributes from 29 to 33, estimate from 33 to 37, last byte from 42 to 46.
    if (archive) {
        v.vchar(29, o.descr);
        v.vchar(33, o.attr);
        o.estimate = wide(v.u32(37), v.u32(41));
        o.lastByte = v.u8(46);
    } else {
        v.vchar(29, o.attr);
        o.estimate = wide(v.u32(33), v.u32(37));
        o.lastByte = v.u8(42);
    }
    if (!checked(v)) return false;
    if (o.fsid == 0) { fault("badfield", std::string(verbName(v.code())) + ": file space id 0"); return false; }
    if (!soundName(o.type, o.hl, o.ll)) {
        fault("badfield", std::string(verbName(v.code())) + ": the name " + nameOf(o.hl, o.ll) + " has no path or is not split");
        return false;
    }
    // The last byte is the mount wait: 1 do not wait, 2 wait.
    if (o.lastByte == 1 && onTape(node_, o.repo, o.mc)) {
        journal_.line(number_, "NOTE", std::string(verbName(v.code())) + ": the destination needs a mount and the client will not wait");
        // The insert is still queued and made current below; otherwise the data verbs the client
        // sends next would end in a sequence fault.
        txnAbort_ = kReasonMount;
    }
    PendingData* data = &in.data;
    data->estimate = o.estimate;
    // The texts are for the journal alone: a transaction has hundreds of inserts.
    in.noted = journal_.enabled();
    if (in.noted) data->what = std::string(archive ? "archive copy " : "backup version ") + nameOf(o.hl, o.ll);
    current_ = data;
    Insert* rec = &in;
    // The change holds a pointer to the record and not a copy, because byte count, file and
    // extents are filled in only after this point. The record must therefore stay alive and
    // unreused until the change has run.
    changes_.push_back({in.noted ? data->what + " stored" : std::string(), [this, rec](std::string& note) -> uint8_t {
        StoredObject& o = rec->o;
        const PendingData* data = &rec->data;
        uint8_t why = 0;
        if (!fileSpaceKnown(o.node, o.fsid, why)) return why;
        o.insDate.assign(commitDate_.begin(), commitDate_.end());
        if (o.repo == kRepoBackup) {
            StoredObject prev;
            // The old version ends at the very date the new one begins. A point-in-time restore
            // takes insDate <= date < deactDate, so a date equal to the commit date selects only
            // the new version.
            if (store_.active(o.node, o.fsid, o.type, o.hl, o.ll, prev)) {
                prev.state = kInactive;
                prev.deactDate = o.insDate;
                if (!store_.update(prev)) return kReasonCatalog;
            } else if (!store_.error().empty()) {
                return kReasonCatalog;
            }
        }
        // The length is what arrived, not the estimate. An object without data keeps an empty file
        // name, and a restore sends no data for it.
        o.dataLen = data->bytes;
        if (data->opened) { o.file = data->file; o.offset = data->offset; }
        if (!store_.insert(o)) return kReasonCatalog;
        // The extents are filed under the object's id, so the object has to be inserted first.
        if (!data->extents.empty() && !store_.addExtents(o.id, data->extents)) return kReasonCatalog;
        if (rec->noted) note = ", id " + std::to_string(o.id) + ", " + std::to_string(o.dataLen) + " bytes";
        return 0;
    }});
    return true;
}

// Adds one data verb to the current insert. Exceeded limits and storage errors mark the
// transaction and return true, so the session goes on; a verb without an insert or a broken
// connection returns false.
bool Session::dataVerb(Received& r)
{
    size_t hl = r.code == vExtendedData ? kExtHeaderLen : kHeaderLen;
    if (!current_) {
        fault("sequence", std::string(verbName(r.code)) + " without an insert before it");
        return false;
    }
    PendingData& d = *current_;
    // The body may be partly in memory and partly still on the connection. With hl 4, a verb of
    // 104 bytes and 900 pending, n is 1000.
    size_t n = r.verb.size() - hl + r.pending;
    // A body left on the connection is dropped with the verb.
    auto drop = [&] {
        if (r.pending && !conn_.skip(r.pending)) { end("connection ended inside a data verb"); return false; }
        return true;
    };
    // Once an object is refused its later data is still taken off the connection, or the next verb
    // would be read from the middle of a body.
    if (d.over) return drop();
    // Reaching the estimate exactly is allowed. With an estimate of 1000 and 900 bytes stored, 100
    // more pass, while 200 more are dropped whole.
    if (d.bytes + n > d.estimate) {
        journal_.line(number_, "NOTE", d.what + ": data beyond the estimate of " + std::to_string(d.estimate) + " bytes");
        d.over = true;
        txnAbort_ = kReasonOverEstimate;
        return drop();
    }
    if (n > room_) {
        journal_.line(number_, "NOTE", d.what + ": the storage is full");
        d.over = true;
        txnAbort_ = kReasonNoSpace;
        return drop();
    }
    room_ -= n;
    std::string err;
    // The place in the pack file is taken at the first data verb, so an insert without data never
    // begins an object there.
    if (!d.opened) {
        d.opened = true;
        if (!pack_.beginObject(d.file, d.offset, err)) {
            journal_.line(number_, "NOTE", err);
            txnAbort_ = kReasonCatalog;
            d.over = true;
            return drop();
        }
    }
    d.bytes += n;
    // A large remainder goes through a pipe instead of a buffer here. The part already in r.verb
    // is handed over along with it, as it precedes the pending bytes.
    if (r.pending && n >= Conn::kSpliceBytes) {
        auto from = [this](int pipe, size_t most) { return conn_.spliceTo(pipe, most); };
        if (!pack_.writeSpliced(r.verb.data() + hl, r.verb.size() - hl, r.pending, from)) {
            end("connection ended inside a data verb");
            return false;
        }
        return true;
    }
    if (r.pending) {
        // A small body goes from the connection straight into the gathered data.
        auto from = [this](uint8_t* p, size_t k) { return conn_.readBody(p, k); };
        if (!pack_.writeRead(r.verb.data() + hl, r.verb.size() - hl, r.pending, from)) {
            end("connection ended inside a data verb");
            return false;
        }
        return true;
    }
    // The verb may be taken for the write: r.verb is not used after this.
    if (!pack_.write(r.verb, hl, err)) {
        journal_.line(number_, "NOTE", err);
        txnAbort_ = kReasonCatalog;
        d.over = true;
    }
    return true;
}

// Closes the current insert and moves its extents into the record, which the queued change reads
// at commit. Until the next insert a data verb is then a sequence fault.
void Session::endObjectData()
{
    if (current_ && current_->opened) pack_.takeExtents(current_->extents);
    current_ = nullptr;
}

void Session::dropPendingData()
{
    // Records beyond those of a usual transaction are not kept for the next.
    constexpr size_t kKeptInserts = 1024;
    // Cleared before the resize, which may destroy the record it points to. Queued insert changes
    // must not run after this either, as their records are now free for reuse.
    current_ = nullptr;
    insertsUsed_ = 0;
    if (inserts_.size() > kKeptInserts) inserts_.resize(kKeptInserts);
    pack_.discard();          // removes the pack files unless they were kept
}

// The version is not removed but made inactive with the commit date, so a restore to an earlier
// point in time can still select it.
bool Session::backDel(VerbView& v)
{
    uint32_t fsid = v.u32(4);
    uint8_t type = v.u8(8);
    Bytes hl = v.vchar(9), ll = v.vchar(13);
    uint32_t cg = v.u32(17);
    if (!checked(v)) return false;
    std::string node = node_;
    // The fields are captured by value because the change runs at commit, after this method has
    // returned. An object with no active version then gives kReasonNoMatch.
    changes_.push_back({"backup version " + nameOf(hl, ll) + " deactivated", [=, this](std::string&) -> uint8_t {
        StoredObject o;
        if (!store_.active(node, fsid, type, hl, ll, o)) return store_.error().empty() ? kReasonNoMatch : kReasonCatalog;
        (void)cg;
        o.state = kInactive;
        o.deactDate.assign(commitDate_.begin(), commitDate_.end());
        return store_.update(o) ? 0 : kReasonCatalog;
    }});
    return true;
}

// Changes the active version only, unlike backRebind. An empty class or attribute field means
// "leave as it is"; kind serves the journal text alone.
bool Session::backUpd(VerbView& v)
{
    uint32_t fsid = v.u32(4);
    uint8_t type = v.u8(8);
    Bytes hl = v.vchar(9), ll = v.vchar(13);
    uint16_t kind = v.u16(21);
    Bytes cls = v.vchar(23), attr = v.vchar(27);
    if (!checked(v)) return false;
    uint32_t mc = 0;
    bool newClass = !cls.empty();
    // The name is resolved when the verb arrives, so an unknown class marks the transaction at
    // once and queues nothing.
    if (newClass && !classNumber(cls, mc)) {
        journal_.line(number_, "NOTE", "BackUpd names the unknown class \"" + shown(cls) + "\"");
        txnAbort_ = kReasonNoMatch;
        return true;
    }
    std::string node = node_;
    changes_.push_back({"backup version " + nameOf(hl, ll) + " updated (kind " + std::to_string(kind) + ")",
                        [=, this](std::string&) -> uint8_t {
        StoredObject o;
        if (!store_.active(node, fsid, type, hl, ll, o)) return store_.error().empty() ? kReasonNoMatch : kReasonCatalog;
        if (!attr.empty()) o.attr = attr;
        if (newClass) o.mc = mc;
        return store_.update(o) ? 0 : kReasonCatalog;
    }});
    return true;
}

bool Session::backRebind(VerbView& v)
{
    uint32_t fsid = v.u32(4);
    uint8_t type = v.u8(8);
    Bytes hl = v.vchar(9), ll = v.vchar(13);
    uint32_t mc = v.u32(21);
    if (!checked(v)) return false;
    std::string node = node_;
    changes_.push_back({"backup object " + nameOf(hl, ll) + " bound to class " + std::to_string(mc),
                        [=, this](std::string&) -> uint8_t {
        // Every version of the object follows its new class.
        std::vector<StoredObject> found;
        if (!store_.versions(node, fsid, type, hl, ll, found)) return kReasonCatalog;
        if (found.empty()) return kReasonNoMatch;
        for (auto& o : found) {
            o.mc = mc;
            if (!store_.update(o)) return kReasonCatalog;
        }
        return 0;
    }});
    return true;
}

// Moves all versions of an object, active and inactive, to the new name when the transaction
// commits.
bool Session::backRename(VerbView& v)
{
    uint32_t fsid = v.u32(4);
    uint8_t type = v.u8(8);
    Bytes oldHl = v.vchar(9), oldLl = v.vchar(13), newHl = v.vchar(17), newLl = v.vchar(21);
    if (!checked(v)) return false;
    std::string node = node_;
    changes_.push_back({"backup object " + nameOf(oldHl, oldLl) + " renamed to " + nameOf(newHl, newLl),
                        [=, this](std::string&) -> uint8_t {
        std::vector<StoredObject> found, taken;
        if (!store_.versions(node, fsid, type, oldHl, oldLl, found) || !store_.versions(node, fsid, type, newHl, newLl, taken))
            return kReasonCatalog;
        if (found.empty()) return kReasonNoMatch;
        // Even one inactive version under the new name blocks the rename, as the two histories
        // would merge. Renaming an object to its own name is refused the same way. Nothing has
        // been changed at this point.
        if (!taken.empty()) return kReasonExists;
        for (auto& o : found) {
            o.hl = newHl;
            o.ll = newLl;
            if (!store_.update(o)) return kReasonCatalog;
        }
        return 0;
    }});
    return true;
}

// Whether the node may delete at all is settled on arrival; whether the copy exists and belongs to
// it is settled at commit.
bool Session::archDel(VerbView& v)
{
    int64_t id = int64_t(wide(v.u32(4), v.u32(8)));
    if (!checked(v)) return false;
    // Byte 12 of SignOnResp: 2 means the node may not delete archive copies.
    const PrincipalCfg* p = settingsOf(kind_, node_);
    if (p && p->setting13 == 2) {
        journal_.line(number_, "NOTE", "archive delete refused: " + shown(node_) + " may not delete archive copies");
        txnAbort_ = kReasonNotAllowed;
        return true;
    }
    std::string node = node_;
    changes_.push_back({"archive copy " + std::to_string(id) + " deleted", [=, this](std::string&) -> uint8_t {
        StoredObject o;
        if (!store_.byId(id, o)) return store_.error().empty() ? kReasonNoMatch : kReasonCatalog;
        // An id can name any object in the store, so another node's object or a backup version is
        // answered just like a missing one.
        if (o.node != node || o.repo != kRepoArchive) return kReasonNoMatch;
        if (!store_.remove(id) || !store_.dropExtents(id, removedData_)) return kReasonCatalog;
        // The file is only noted in removedData_, and only once the catalogue rows are gone.
        if (!o.file.empty()) removedData_.push_back(o.file);
        return 0;
    }});
    return true;
}

// Finds the copy by id at commit. Empty description and attributes leave the stored values, and
// kind is only journalled.
bool Session::archUpd(VerbView& v)
{
    int64_t id = int64_t(wide(v.u32(4), v.u32(8)));
    uint16_t kind = v.u16(12);
    Bytes descr = v.vchar(14), attr = v.vchar(18), pattern = v.vchar(22);
    if (!checked(v)) return false;
    std::string node = node_;
    changes_.push_back({"archive copy " + std::to_string(id) + " updated (kind " + std::to_string(kind) + ")",
                        [=, this](std::string&) -> uint8_t {
        StoredObject o;
        if (!store_.byId(id, o)) return store_.error().empty() ? kReasonNoMatch : kReasonCatalog;
        if (o.node != node || o.repo != kRepoArchive) return kReasonNoMatch;
        // The pattern is an extra condition on the name part alone; when it is empty the id
        // decides by itself.
        if (!pattern.empty() && !matchPattern(o.ll, pattern)) return kReasonNoMatch;
        if (!descr.empty()) o.descr = descr;
        if (!attr.empty()) o.attr = attr;
        return store_.update(o) ? 0 : kReasonCatalog;
    }});
    return true;
}

} // namespace zqs
