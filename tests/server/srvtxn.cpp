// Transactions of the test server: changes are collected and applied to the
// catalogue only when the client votes commit and the server agrees.
#include "srvsession.h"
#include "srvverbs.h"

#include <openssl/crypto.h>
#include <unistd.h>

namespace zqs {

// Reads the verbs of one client transaction in transaction(), queues catalogue changes as closures
// in changes_, and answers EndTxn with a vote and a reason. addChange() and the handlers below it
// check a verb's fields on arrival, while their closures look at the catalogue later, when
// applyChanges() runs them inside the write transaction opened by beginWrites(). A long
// transaction may reach that point early through applyEarly(), so abandonWrites() has to undo rows
// written before the vote. In these handlers false means a malformed verb and leaves
// transaction(), while a refusal is kept in txnAbort_ or applyWhy_ and reported at EndTxn.
void Session::endTxn(uint8_t vote, uint8_t reason)
{
    VerbBuilder b(vEndTxn, 6);
    b.u8(4, vote).u8(5, reason);
    send(b.finish());
}

// Opens the catalogue's write transaction of this client transaction;
// without wait only when no other session writes (false then, nothing
// reported). 0 or the abort reason.
uint8_t Session::beginWrites(bool wait)
{
    // A transaction opened early stays open until its end, so a second call changes nothing,
    // commitDate_ included: the changes of one transaction share one date.
    if (writing_) return 0;
    commitDate_ = serverDate();
    // Without wait, 0 also covers a catalogue that was busy, so such a caller must look at
    // writing_ to learn whether the transaction is open.
    if (!(wait ? cat_.begin() : cat_.tryBegin())) return cat_.error().empty() && !wait ? 0 : kReasonCatalog;
    writing_ = true;
    // The file spaces found stay so while only this session changes the catalogue.
    if (cat_.othersCommitted()) knownFs_.clear();
    return 0;
}

// The changes not applied yet, in their order, up to the first refused.
void Session::applyChanges()
{
    // applied_ outlives the call, so a later call goes on where the last one stopped. A refusal
    // stays in applyWhy_ and ends the loop, and later calls then apply nothing more.
    for (; !applyWhy_ && applied_ < changes_.size(); ++applied_) {
        std::string note;
        applyWhy_ = changes_[applied_].apply(note);
        // A refusal is journalled at once, but the notes of applied changes wait in notes_ until
        // the commit, since a rollback would make them untrue.
        if (applyWhy_) journal_.line(number_, "NOTE", changes_[applied_].what + " refused with reason " + std::to_string(applyWhy_));
        else if (journal_.enabled()) notes_.push_back(changes_[applied_].what + note);
    }
}

// Before the next change of the transaction is added: those before it are
// complete (their data ended). Small transactions, and any while another
// session writes, apply everything at their end, as the others may wait
// for this one's end meanwhile.
void Session::applyEarly()
{
    constexpr size_t kEarlyChanges = 32;
    // With 32 changes queued, the verb that brings the 33rd makes the first attempt. Once writing_
    // is set the size no longer matters, and each later change verb first applies what was queued
    // before it.
    if (txnAbort_ || applyWhy_ || (!writing_ && (triedEarly_ || changes_.size() < kEarlyChanges))) return;
    if (!writing_) {
        // Set before the attempt, so a busy catalogue is asked once per transaction and not again
        // at each following verb. The commit then opens the write transaction with waiting.
        triedEarly_ = true;
        // A failure here is not kept as the abort reason: nothing was applied yet, and the commit
        // calls beginWrites() again.
        if (beginWrites(false) || !writing_) return;
    }
    applyChanges();
}

// Whatever the transaction wrote to the catalogue is undone.
void Session::abandonWrites()
{
    // Makes the call harmless when nothing was opened or the commit has cleared writing_, so the
    // ways out may call it without checking.
    if (!writing_) return;
    cat_.rollback();
    // The store holds rows waiting to be inserted and the next id it read in the transaction; both
    // are void after the rollback and must not reach the next one.
    store_.forget();
    knownFs_.clear();       // one this transaction added is gone
    writing_ = false;
}

bool Session::transaction(const Received& begin)
{
    ++txnCount_;
    changes_.clear();
    writing_ = triedEarly_ = false;
    applied_ = 0;
    applyWhy_ = 0;
    notes_.clear();
    // Every way out of the transaction but its commit undoes what it wrote.
    struct Undo {
        Session* s;
        // Runs on each return below, also when the connection ends in the middle. After a commit
        // writing_ is false and nothing is undone.
        ~Undo() { s->abandonWrites(); }
    } undo{this};
    removedData_.clear();
    dropPendingData();
    txnAbort_ = 0;
    confirmRefused_ = false;
    pendingPasswordChange_ = false;
    // Stands for no limit, so that no announced total can exceed it.
    room_ = UINT64_MAX;
    if (cfg_.server.storageLimit) {
        uint64_t held = 0;
        store_.dataBytes(held);
        // The comparison keeps the unsigned subtraction from wrapping: with a limit of 100 and 120
        // held the room is 0, with 70 held it is 30.
        room_ = held < cfg_.server.storageLimit ? cfg_.server.storageLimit - held : 0;
    }
    if (begin.code == vBeginTxnEnhanced) {
        VerbView v(begin.verb, begin.code, 20);
        uint32_t hi = v.u32(4), lo = v.u32(8);
        if (!checked(v)) return false;
        // The announced size comes as two 32-bit words, so hi 1 and lo 5 make 4294967301. The cast
        // comes before the shift, as shifting a 32-bit value by 32 is undefined.
        uint64_t total = (uint64_t(hi) << 32) | lo;
        journal_.line(number_, "NOTE", "transaction " + std::to_string(txnCount_) + " announces " + std::to_string(total) + " bytes");
        // A total that cannot fit is refused at the end, whatever comes.
        if (total > room_) {
            journal_.line(number_, "NOTE", "transaction " + std::to_string(txnCount_) + " would not fit the storage left");
            // The loop still reads the client's verbs up to its EndTxn, so that the refusal is the
            // answer to the vote and not a reply out of turn.
            txnAbort_ = kReasonNoSpaceAnnounced;
        }
    }
    bool anyItem = false;
    // The verbs of every transaction go through one buffer.
    Received& r = txnIn_;
    while (next(r, pack_.spliceReady())) {
        VerbView v(r.verb, r.code, fixedLength(r.code));
        switch (r.code) {
        case vPing:
            send(VerbBuilder(vPing, 4).finish());
            continue;
        case vSignOff:
            end("signed off inside a transaction; nothing applied");
            return false;
        case vEventLog:
            if (!eventLog(v)) return false;
            continue;
        case vConfirm: {
            // A negative setting means none was made, and the answer is then 1. Any other answer
            // also turns a later commit vote into an abort with confirmAbortReason.
            uint8_t answer = faults_.confirm >= 0 ? uint8_t(faults_.confirm) : 1;
            if (answer != 1) confirmRefused_ = true;
            send(VerbBuilder(vConfirmResp, 5).u8(4, answer).finish());
            continue;
        }
        case vData: case vExtendedData:
            if (!dataVerb(r)) return false;
            continue;
        case vEndTxn: {
            // The vote also ends the data of the last object, whose change must be complete before
            // it is applied below.
            endObjectData();
            uint8_t vote = v.u8(4), reason = v.u8(5);
            if (!checked(v)) return false;
            if (vote != 1 && vote != 2) { fault("badfield", "EndTxn: vote " + std::to_string(vote)); return false; }
            // The tests run in order of precedence: the client's own abort, a refused confirm, a
            // reason found while reading, the abort switch, and last the attempt to commit.
            if (vote == 2) {
                journal_.line(number_, "NOTE", "transaction " + std::to_string(txnCount_) + " aborted by the client, reason " + std::to_string(reason));
                abandonWrites();
                endTxn(2, kReasonClientAbort);
            } else if (confirmRefused_) {
                abandonWrites();
                endTxn(2, cfg_.server.confirmAbortReason);
            } else if (txnAbort_) {
                abandonWrites();
                // The catalogue is rolled back before the answer goes out, so the client does not
                // hear of the abort while this session still holds the write transaction.
                endTxn(2, txnAbort_);
            } else if (faults_.abortReason >= 0 && (faults_.abortTxn <= 0 || faults_.abortTxn == txnCount_)) {
                journal_.line(number_, "SWITCH", "abort " + std::to_string(faults_.abortReason));
                abandonWrites();
                endTxn(2, uint8_t(faults_.abortReason));
            } else {
                uint8_t why = 0;
                // The rows are written while the writer's thread ends the
                // pack files; the data is in its files before the commit
                // lets any row name it.
                pack_.handAll();
                // A transaction without changes leaves the catalogue alone and, unless the flush
                // fails, is answered with vote 1.
                const bool rows = !changes_.empty();
                if (rows) {
                    // Returns 0 at once when applyEarly() has opened the write transaction
                    // already.
                    why = beginWrites(true);
                    if (!why) {
                        applyChanges();
                        // Read even if nothing was left to apply, as a change applied early may
                        // have been refused.
                        why = applyWhy_;
                    }
                    // Has to follow the last change, since one pack file can hold several objects:
                    // what remains in removedData_ are the files that no row names after this
                    // transaction.
                    if (!why && !removedData_.empty() && !store_.unreferenced(removedData_)) why = kReasonCatalog;
                    // Writes the rows insert() kept back and the highest id given, so it must come
                    // after the changes and before the commit.
                    if (!why && !store_.settle()) why = kReasonCatalog;
                    if (why == kReasonCatalog) journal_.line(number_, "NOTE", "catalogue: " + cat_.error());
                }
                std::string err;
                // Runs even after a refusal, and an earlier reason is kept over a failure here.
                if (!pack_.flush(err)) {
                    journal_.line(number_, "NOTE", err);
                    if (!why) why = kReasonCatalog;
                }
                if (rows && !why) {
                    // Clearing writing_ turns the abandonWrites() below into a no-op; after a
                    // failed commit it stays set and the rows are rolled back.
                    if (cat_.commit()) writing_ = false;
                    else {
                        why = kReasonCatalog;
                        journal_.line(number_, "NOTE", "catalogue: " + cat_.error());
                    }
                }
                // The failure was journalled before the rollback could add to it.
                abandonWrites();
                if (!why) {
                    for (const auto& n : notes_) journal_.line(number_, "NOTE", n);
                    // Lifts the refusals of addChange() for an expired password, which may happen
                    // only once the new verifier is committed.
                    if (pendingPasswordChange_) nodeExpired_ = false;
                    // The files go after the commit. Removed earlier, a failed commit would bring
                    // back rows whose data is gone.
                    for (const auto& f : removedData_) unlink((cat_.dir() + "/" + f).c_str());
                    pack_.keep();
                }
                pendingPasswordChange_ = false;
                // Success is vote 1 with reason 0; a nonzero why gives vote 2 and goes out as the
                // reason.
                endTxn(why ? 2 : 1, why);
            }
            // The answer goes out before the transaction's leftovers are
            // cleared, and what was journalled before it.
            journal_.flush();
            conn_.push();
            changes_.clear();
            removedData_.clear();
            dropPendingData();
            return true;
        }
        case vCSQrySchedules:
            // Queries are served only before the first change. Here the transaction ends at once,
            // and Undo rolls back what was applied early.
            if (anyItem) {
                journal_.line(number_, "NOTE", "CSQrySchedules after changes in one transaction; nothing applied");
                endTxn(2, kReasonUnsupported);
                return true;
            }
            return csQrySchedules(v);
        case vOptQry: case vPSQry: case vFSQry: case vAuthQry:
        case vBackQry: case vBackActiveQry: case vArchQry: case vArchDescQry: case vObjRtrv: case vObjRtrvPartial:
        case vRestoreQry: case vCancelRestore:
            if (anyItem) {
                journal_.line(number_, "NOTE", std::string(verbName(r.code)) + " after changes in one transaction; nothing applied");
                endTxn(2, kReasonUnsupported);
                return true;
            }
            return query(v);
        case vVerUpd: case vOpenReg: case vFSAdd: case vFSUpd: case vFSDel: case vAuthDef: case vAuthDel:
            // The order matters: the last object's data is ended first, then the queued changes
            // may be applied, and only then is the new one added. applyEarly() thus meets complete
            // changes.
            endObjectData();
            applyEarly();
            anyItem = true;
            if (!addChange(v)) return false;
            continue;
        case vBackIns: case vArchIns: case vBackDel: case vBackUpd: case vBackRebind: case vBackRename:
        case vArchDel: case vArchUpd:
            endObjectData();
            applyEarly();
            // Set before the verb is looked at, so a refused change also bars later queries.
            anyItem = true;
            if (!objectChange(v)) return false;
            continue;
        default:
            if (isLaterQueryVerb(r.code)) {
                journal_.line(number_, "UNSUPPORTED", verbName(r.code));
                endTxn(2, kReasonUnsupported);
                return true;
            }
            if (isLaterChangingVerb(r.code)) {
                journal_.line(number_, "UNSUPPORTED", verbName(r.code));
                anyItem = true;
                // Unlike the query above, a changing verb does not end the transaction: the client
                // goes on sending, and gets the reason at its EndTxn.
                txnAbort_ = kReasonUnsupported;
                continue;
            }
            fault("sequence", std::string(verbName(r.code)) + " (" + std::to_string(r.code) + ") inside a transaction");
            return false;
        }
    }
    // Reached when next() yields no further verb before an EndTxn; Undo then drops what was
    // written.
    return false;
}

bool Session::addChange(VerbView& v)
{
    // The three gates below set the abort reason and return true, so reading goes on. A
    // registration session may send OpenReg alone; an expired password or an administrator session
    // leaves VerUpd alone.
    if (sessionType_ == 2 && v.code() != vOpenReg) {
        journal_.line(number_, "NOTE", std::string(verbName(v.code())) + " refused in a registration session");
        txnAbort_ = kReasonNotAllowed;
        return true;
    }
    if (nodeExpired_ && v.code() != vVerUpd) {
        journal_.line(number_, "NOTE", std::string(verbName(v.code())) + " refused while the password is expired");
        txnAbort_ = kReasonNotAllowed;
        return true;
    }
    if (kind_ == kAdmin && v.code() != vVerUpd) {
        journal_.line(number_, "NOTE", std::string(verbName(v.code())) + " refused in an administrator session");
        txnAbort_ = kReasonNotAllowed;
        return true;
    }
    switch (v.code()) {
    case vVerUpd: return verUpd(v);
    case vOpenReg: return openReg(v);
    case vFSAdd: return fsAdd(v);
    case vFSUpd: return fsUpd(v);
    case vFSDel: return fsDel(v);
    case vAuthDef: return authDef(v);
    case vAuthDel: return authDel(v);
    default: return false;
    }
}

namespace {
bool isUpperText(const std::string& s) { return s == upper(s); }
} // namespace

// Checks and derives both passwords now, but compares the old one with the stored verifier when
// the change is applied, so a password changed meanwhile by another session is noticed.
bool Session::verUpd(VerbView& v)
{
    Bytes oldPw = v.vchar(4), newPw = v.vchar(8);
    if (!checked(v)) return false;
    if (sessionType_ == 2) { txnAbort_ = kReasonNotAllowed; return true; }
    for (Bytes* pw : {&oldPw, &newPw}) {
        if (pw->empty() || pw->size() > 64) { fault("badfield", "VerUpd: a password of " + std::to_string(pw->size()) + " bytes"); return false; }
        // Works in place, so the upper-case test and the key derivation below see the result. The
        // length was checked just before: 1 to 64 bytes.
        if (haveKey_) desChain(false, key_, cfg_.server.cryptVector, pw->data(), pw->size());
    }
    if (!isUpperText(clientText(newPw)) || !isUpperText(clientText(oldPw))) {
        fault("badfield", "VerUpd: a password not in upper case");
        return false;
    }
    DesKey oldKey, new21, new22;
    const bool ebcdic = cfg_.server.codePage == kCodePageEbcdic;
    // The old password gives the one key to compare, the new one a verifier for each code page, as
    // the stored principal keeps both.
    if (!deriveKey(oldPw, cfg_.server.deriveKey, cfg_.server.cryptVector, oldKey) || !deriveBoth(newPw, new21, new22)) {
        fault("badfield", "VerUpd: empty password");
        return false;
    }
    // The closure carries just the derived keys, so the password buffers can be wiped here;
    // OPENSSL_cleanse is not optimized away as a plain memset could be.
    OPENSSL_cleanse(oldPw.data(), oldPw.size());
    OPENSSL_cleanse(newPw.data(), newPw.size());
    int kind = kind_;
    std::string name = node_;
    pendingPasswordChange_ = true;
    changes_.push_back({"password of " + name + " changed", [this, kind, name, oldKey, new21, new22, ebcdic](std::string&) -> uint8_t {
        Principal p;
        // A false result with an empty error() means there is no such principal; with a text it
        // means the catalogue failed. The other closures tell the two apart in the same way.
        if (!cat_.findPrincipal(kind, name, p)) return cat_.error().empty() ? kReasonNotAllowed : kReasonCatalog;
        const DesKey& stored = ebcdic ? p.verifier22 : p.verifier21;
        // Compares the 8 bytes in a time that does not depend on where they differ. A mismatch
        // gives the same reason as an unknown principal.
        if (CRYPTO_memcmp(stored.data(), oldKey.data(), 8) != 0) return kReasonNotAllowed;
        if (!cat_.setVerifier(kind, name, new21, new22)) return kReasonCatalog;
        return 0;
    }});
    return true;
}

// Registers the node under the name the session already has in node_; the verb itself brings a
// password and a contact.
bool Session::openReg(VerbView& v)
{
    Bytes pw = v.vchar(4), contact = v.vchar(8);
    if (!checked(v)) return false;
    if (sessionType_ != 2) {
        journal_.line(number_, "NOTE", "OpenReg refused outside a registration session");
        txnAbort_ = kReasonNotAllowed;
        return true;
    }
    if (pw.empty() || pw.size() > 64 || contact.size() > 255) {
        fault("badfield", "OpenReg: password of " + std::to_string(pw.size()) + " or contact of " + std::to_string(contact.size()) + " bytes");
        return false;
    }
    if (!isUpperText(clientText(pw))) { fault("badfield", "OpenReg: password not in upper case"); return false; }
    Principal p;
    p.kind = kNode;
    p.name = node_;
    p.contact = contact;
    deriveBoth(pw, p.verifier21, p.verifier22);
    OPENSSL_cleanse(pw.data(), pw.size());
    changes_.push_back({"node " + shown(node_) + " registered, contact \"" + shown(contact) + "\"", [this, p](std::string&) -> uint8_t {
        if (cat_.addPrincipal(p)) return 0;
        // Without a catalogue error the refusal means the name is taken. This is found out here
        // and not on arrival, as another session may have registered it in between.
        return cat_.error().empty() ? kReasonExists : kReasonCatalog;
    }});
    return true;
}

bool Session::fsAdd(VerbView& v)
{
    FileSpace fs;
    fs.node = node_;
    fs.name = v.vchar(4);
    fs.type = v.vchar(8);
    fs.info = v.vchar(12);
    fs.delimiter = v.u8(16);
    fs.value = v.u16(17);
    // Occupancy and capacity are 64-bit values carried as two words and stored that way.
    fs.occHi = v.u32(19); fs.occLo = v.u32(23);
    fs.capHi = v.u32(27); fs.capLo = v.u32(31);
    if (!checked(v)) return false;
    if (fs.name.empty()) { fault("badfield", "FSAdd: empty file-space name"); return false; }
    fs.incrStart.assign(7, 0);
    fs.incrEnd.assign(7, 0);
    // The closure owns its copy of fs and is mutable because addFileSpace() works on that copy,
    // whose id is then read for the note.
    changes_.push_back({"file space \"" + shown(fs.name) + "\" added", [this, fs](std::string& note) mutable -> uint8_t {
        FileSpace existing;
        // Looked up inside the write transaction, so no other session can add the name between
        // this test and the insert.
        if (cat_.fileSpaceNamed(fs.node, fs.name, existing)) return kReasonExists;
        if (!cat_.error().empty()) return kReasonCatalog;
        if (!cat_.addFileSpace(fs)) return kReasonCatalog;
        note = ", id " + std::to_string(fs.id);
        return 0;
    }});
    return true;
}

// The selector says which fields of the verb count, so the closure reads the stored record,
// replaces the chosen fields and writes it back whole.
bool Session::fsUpd(VerbView& v)
{
    uint32_t id = v.u32(4);
    uint16_t selector = v.u16(8);
    Bytes name = v.vchar(10), type = v.vchar(14), info = v.vchar(18);
    uint8_t delimiter = v.u8(22);
    uint32_t occHi = v.u32(23), occLo = v.u32(27), capHi = v.u32(31), capLo = v.u32(35);
    if (!checked(v)) return false;
    if (id == 0) { fault("badfield", "FSUpd: file space id 0"); return false; }
    if ((selector & 1) && name.empty()) { fault("badfield", "FSUpd: rename without a name"); return false; }
    std::string node = node_;
    changes_.push_back({"file space " + std::to_string(id) + " updated (selector 0x" + hexOf(v.bytes().data() + 8, 2) + ")",
                        [=, this](std::string&) -> uint8_t {
        FileSpace fs;
        if (!cat_.findFileSpace(node, id, fs)) return cat_.error().empty() ? kReasonNoMatch : kReasonCatalog;
        if (selector & 0x01) {
            FileSpace other;
            // Comparing ids lets a file space be renamed to the name it already has.
            if (cat_.fileSpaceNamed(node, name, other) && other.id != fs.id) return kReasonExists;
            fs.name = name;
        }
        if (selector & 0x02) fs.type = type;
        // The dates are the server's commitDate_, not the client's. A selector of 0x18 sets start
        // and end to the same value.
        if (selector & 0x08) fs.incrStart.assign(commitDate_.begin(), commitDate_.end());
        if (selector & 0x10) fs.incrEnd.assign(commitDate_.begin(), commitDate_.end());
        if (selector & 0x20) { fs.capHi = capHi; fs.capLo = capLo; }
        if (selector & 0x40) { fs.occHi = occHi; fs.occLo = occLo; }
        if (selector & 0x80) fs.info = info;
        // The delimiter has no selector bit here: zero keeps the stored one.
        if (delimiter) fs.delimiter = delimiter;
        return cat_.updateFileSpace(fs) ? 0 : kReasonCatalog;
    }});
    return true;
}

bool Session::fsDel(VerbView& v)
{
    uint32_t id = v.u32(4);
    uint8_t kind = v.u8(8);
    if (!checked(v)) return false;
    if (id == 0) { fault("badfield", "FSDel: file space id 0"); return false; }
    if (kind != 1 && kind != 10 && kind != 11 && kind != 12 && kind != 13) {
        fault("badfield", "FSDel: repository kind " + std::to_string(kind));
        return false;
    }
    std::string node = node_;
    changes_.push_back({"file space " + std::to_string(id) + " deleted (kind " + std::to_string(kind) + ")", [=, this](std::string&) -> uint8_t {
        FileSpace fs;
        if (!cat_.findFileSpace(node, id, fs)) return cat_.error().empty() ? kReasonNoMatch : kReasonCatalog;
        // The registration goes with "all" and "any match", with every object
        // under it; the other kinds remove only the objects of their kind.
        knownFs_.clear();
        // Kind 10 gives the archive repository, 11 and 13 the backup one, and 1 and 12 give 0,
        // which stands for both.
        int repo = kind == 10 ? kRepoArchive : kind == 11 || kind == 13 ? kRepoBackup : 0;
        // Collects the pack files of the removed objects as candidates; transaction() drops those
        // still named and unlinks the rest after the commit.
        if (!store_.removeFileSpace(node, uint32_t(id), repo, removedData_)) return kReasonCatalog;
        if (kind == 1 || kind == 12) return cat_.deleteFileSpace(node, id) ? 0 : kReasonCatalog;
        return 0;
    }});
    return true;
}

bool Session::authDef(VerbView& v)
{
    AuthRule rule;
    rule.node = node_;
    rule.type = v.u8(4);
    rule.toNode = v.vchar(5);
    rule.owner = v.vchar(9);
    rule.fsId = v.u32(13);
    rule.path = v.vchar(17);
    rule.name = v.vchar(21);
    if (!checked(v)) return false;
    if (rule.type != 10 && rule.type != 11) { fault("badfield", "AuthDef: rule type " + std::to_string(rule.type)); return false; }
    if (rule.toNode.empty()) { fault("badfield", "AuthDef: empty node name"); return false; }
    // Without a file space only the rule for everything: path "*" and the
    // delimiter, file name "*".
    const bool everything = rule.fsId == 0 && rule.path == Bytes{0x18, '/'} && rule.name == Bytes{0x18};
    changes_.push_back({"access rule for \"" + shown(rule.toNode) + "\" defined", [this, rule, everything](std::string& note) mutable -> uint8_t {
        FileSpace fs;
        // A rule for one file space needs it to exist when the change is applied, so one deleted
        // earlier in the same transaction no longer counts.
        if (!everything && !cat_.findFileSpace(rule.node, rule.fsId, fs))
            return cat_.error().empty() ? kReasonNoMatch : kReasonCatalog;
        if (!cat_.addRule(rule)) return kReasonCatalog;
        note = ", id " + std::to_string(rule.id);
        return 0;
    }});
    return true;
}

bool Session::authDel(VerbView& v)
{
    uint32_t id = v.u32(4);
    if (!checked(v)) return false;
    std::string node = node_;
    changes_.push_back({"access rule " + std::to_string(id) + " deleted", [=, this](std::string&) -> uint8_t {
        // The node goes with the id, so that a session addresses the rules of its own node. False
        // without an error means nothing matched.
        if (cat_.deleteRule(node, id)) return 0;
        return cat_.error().empty() ? kReasonNoMatch : kReasonCatalog;
    }});
    return true;
}

} // namespace zqs
