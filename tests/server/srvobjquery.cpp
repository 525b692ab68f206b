// Queries of the object store: backup versions by pattern, owner, state
// and point in time, the active versions of a file space, archive copies
// by dates and description, and the distinct archive descriptions.
#include "srvsession.h"
#include "srvverbs.h"

#include <map>

namespace zqs {

namespace {

// The size test comes first so that the year is not read from a field that is too short; such a
// field counts as an open bound.
bool minusInfinity(const Bytes& d) { return d.size() != 7 || getU16(d.data()) == 0; }
// Year 65535 makes this date sort after any real one, which lets it go through the same range
// checks as an insert date.
const Bytes kNever = {0xFF, 0xFF, 0, 0, 0, 0, 0};
// Fills the date field of an answer when a version has no deactivation date, since the field has a
// fixed size.
const uint8_t kNoDate[7] = {};

// A bound of a date range: year 0 is minus infinity, 65535 plus infinity.
bool notBefore(const Bytes& date, const Bytes& lower) { return minusInfinity(lower) || date >= lower; }
// Both bounds are inclusive. Dates are compared byte by byte from the front, which starts with the
// year.
bool notAfter(const Bytes& date, const Bytes& upper) { return upper.size() != 7 || getU16(upper.data()) == 0xFFFF || date <= upper; }

// Only 1 and 2 select a type; with any other filter value objects of each type pass.
bool typeMatches(uint8_t filter, uint8_t type) { return (filter != 1 && filter != 2) || filter == type; }
bool ownerMatches(const Bytes& pattern, const Bytes& owner) { return pattern.empty() || matchPattern(owner, pattern); }

} // namespace

std::string Session::queriedNode(const Bytes& field) const
{
    // The asked name is put in upper case before the lookup, so "beta" finds BETA. An empty field
    // means the session's own node.
    std::string asked = upper(clientText(field));
    return asked.empty() ? node_ : asked;
}

bool Session::enhancedForm() const
{
    // A configured form wins over the version: 2 is enhanced, any other nonzero value plain.
    // Otherwise the level is folded into one number, so version 4, release 2, level 1, sublevel 3
    // gives 4213 and stays plain, while version 5 reaches 5000.
    if (cfg_.server.responseForm) return cfg_.server.responseForm == 2;
    const ServerCfg& s = cfg_.server;
    return s.version * 1000 + s.release * 100 + s.level * 10 + s.subLevel >= 5000;
}

bool Session::granted(const StoredObject& o)
{
    // A session signed on with an owner other than root sees its own
    // objects of its node; anything else needs a rule.
    if (o.node == node_ && (owner_.empty() || o.owner == serverText(owner_))) return true;
    std::vector<AuthRule> rules;
    // The rules belong to the node that owns the object, not to the one asking. If they cannot be
    // read, access is denied.
    if (!cat_.listRules(o.node, rules)) return false;
    // Rule type 10 opens archive copies and 11 backup versions. A rule with file space 0 covers
    // all file spaces, and its path and name are then not looked at.
    uint8_t want = o.repo == kRepoArchive ? 10 : 11;
    for (const auto& r : rules)
        if (r.type == want && matchPattern(serverText(node_), r.toNode)
            && (r.owner.empty() || matchPattern(serverText(owner_), r.owner))
            && (r.fsId == 0 || (r.fsId == o.fsid && matchPattern(o.hl, r.path) && matchPattern(o.ll, r.name))))
            return true;
    return false;
}

void Session::shapeForClient(Bytes& hl, Bytes& attr)
{
    // These switches change only what is sent. The call must come after the pattern and rule
    // checks, which need the stored names.
    if (faults_.dotDot > 0) {
        static const uint8_t up[] = {'.', '.', '/', '.', '.', '/'};
        hl.insert(hl.end(), up, up + sizeof up);
    }
    // The filler goes in before the last byte, so the path still ends with its delimiter: "/home/"
    // becomes "/home", 5000 times x, then "/".
    if (faults_.longNames > 0) hl.insert(hl.end() - (hl.empty() ? 0 : 1), 5000, 'x');
    if (faults_.badAttr > 0 && !attr.empty()) attr[0] = 3;
}

bool Session::backQry(VerbView& v)
{
    Bytes nodeField = v.vchar(4);
    uint32_t fsid = v.u32(8);
    uint8_t type = v.u8(12);
    Bytes hlPat = v.vchar(13), llPat = v.vchar(17), owner = v.vchar(29);
    uint8_t state = v.u8(33);
    Bytes pit = v.raw(36, 7);
    if (!checked(v)) return false;
    std::string node = queriedNode(nodeField);
    bool atPoint = !minusInfinity(pit);
    bool enhanced = enhancedForm();
    Narrow narrow;
    if (type == 1 || type == 2) narrow.type = type;
    // With a point in time the state filter is ignored, because a version that is inactive now may
    // have been the active one then.
    if (!atPoint && (state == kActive || state == kInactive)) narrow.state = state;
    // When this is true for a pattern, the rows are not matched against it again, so the bounds
    // used by the listing must fully express it.
    const bool hlDecided = boundsDecide(hlPat), llDecided = boundsDecide(llPat);
    Answers answers;
    // Returning true for a row that does not fit skips it and lets the listing go on.
    bool ok = store_.listNamed(node, kRepoBackup, fsid, faults_.unsorted > 0, hlPat, llPat, [&](StoredObject& o) {
        if (!ownerMatches(owner, o.owner)) return true;
        if ((!hlDecided && !matchPattern(o.hl, hlPat)) || (!llDecided && !matchPattern(o.ll, llPat))) return true;
        // The version that was active at that date.
        if (atPoint && (!(o.insDate <= pit) || !(o.deactDate.empty() || pit < o.deactDate))) return true;
        // This check may read rules from the catalogue for a row, so it comes after the cheaper
        // filters.
        if (!granted(o)) return true;
        // The record is the listing's own, refilled for the next row: the
        // answer is shaped in it rather than in copies.
        shapeForClient(o.hl, o.attr);
        const uint8_t* second = o.deactDate.size() == 7 ? o.deactDate.data() : kNoDate;
        VerbBuilder b(enhanced ? vBackQryRespEnhanced2 : vBackQryResp, enhanced ? 94 : 66);
        // The 64-bit id travels as two halves, high first: 0x100000002 is sent as 1 and 2.
        b.u32(4, o.fsid).u8(8, o.type).vchar(9, o.hl).vchar(13, o.ll).u32(17, o.cg).u32(21, o.mc)
            .u32(29, uint32_t(uint64_t(o.id) >> 32)).u32(33, uint32_t(o.id));
        if (enhanced) {
            b.raw(37, o.order.data(), 20).u8(57, o.media).u8(58, o.state).raw(59, o.insDate.data(), 7)
                .raw(66, second, 7).u8(73, 1).vchar(74, o.attr);
        } else {
            // The plain form carries only the last 8 of the 20 order bytes. The fields after them
            // therefore sit 12 bytes earlier than in the enhanced form: media at 45 instead of 57,
            // state at 46 instead of 58.
            b.raw(37, o.order.data() + 12, 8).u8(45, o.media).u8(46, o.state).raw(47, o.insDate.data(), 7)
                .raw(54, second, 7).u8(61, 1).vchar(62, o.attr);
        }
        return answerOne(answers, b);
    }, Fields::Answer, narrow);
    return endAnswers(answers, ok);
}

bool Session::backActiveQry(VerbView& v)
{
    uint32_t fsid = v.u32(4);
    uint8_t type = v.u8(8);
    if (!checked(v)) return false;
    // File space, type and state are all handed to the listing, so the callback has nothing left
    // to filter. A type other than 1 or 2 becomes 0, which asks for no narrowing by type.
    Narrow narrow{uint8_t(type == 1 || type == 2 ? type : 0), kActive};
    Answers answers;
    bool ok = store_.list(node_, kRepoBackup, fsid, faults_.unsorted > 0, [&](StoredObject& o) {
        shapeForClient(o.hl, o.attr);
        VerbBuilder b(vBackActiveQryResp, 36);
        b.vchar(4, o.hl).vchar(8, o.ll).u32(12, o.cg).u32(16, o.mc).raw(24, o.insDate.data(), 7).u8(31, 1).vchar(32, o.attr);
        return answerOne(answers, b);
    }, Fields::Answer, narrow);
    return endAnswers(answers, ok);
}

bool Session::archQry(VerbView& v)
{
    Bytes nodeField = v.vchar(4);
    uint32_t fsid = v.u32(8);
    uint8_t type = v.u8(12);
    Bytes hlPat = v.vchar(13), llPat = v.vchar(17), owner = v.vchar(29);
    // The expiry bounds are tested against kNever. An upper expiry bound in the year 2030 thus
    // drops every copy, while one with year 65535 lets them through.
    Bytes insLo = v.raw(34, 7), insHi = v.raw(41, 7), expLo = v.raw(48, 7), expHi = v.raw(55, 7);
    Bytes descPat = v.vchar(62);
    if (!checked(v)) return false;
    std::string node = queriedNode(nodeField);
    bool enhanced = enhancedForm();
    Answers answers;
    bool ok = store_.listNamed(node, kRepoArchive, fsid, faults_.unsorted > 0, hlPat, llPat, [&](StoredObject& o) {
        if (!typeMatches(type, o.type) || !ownerMatches(owner, o.owner)) return true;
        if (!matchPattern(o.hl, hlPat) || !matchPattern(o.ll, llPat)) return true;
        if (!descPat.empty() && !matchPattern(o.descr, descPat)) return true;
        if (!notBefore(o.insDate, insLo) || !notAfter(o.insDate, insHi)) return true;
        // Archive copies here never expire.
        if (!notBefore(kNever, expLo) || !notAfter(kNever, expHi)) return true;
        if (!granted(o)) return true;
        shapeForClient(o.hl, o.attr);
        VerbBuilder b(enhanced ? vArchQryRespEnhanced2 : vArchQryResp, enhanced ? 97 : 69);
        b.u32(4, o.fsid).u8(8, o.type).vchar(9, o.hl).vchar(13, o.ll).u32(17, o.cg).u32(21, o.mc);
        // The owner is filled in for the enhanced form only; the plain form leaves the field at 25
        // unset.
        if (enhanced) b.vchar(25, o.owner);
        b.u32(29, uint32_t(uint64_t(o.id) >> 32)).u32(33, uint32_t(o.id));
        if (enhanced) {
            b.raw(37, o.order.data(), 20).u8(57, o.media).raw(58, o.insDate.data(), 7).raw(65, kNever.data(), 7)
                .vchar(72, o.descr).u8(76, 1).vchar(77, o.attr);
        } else {
            // As with backup versions, the last 8 order bytes are sent and the later fields move
            // down by 12: the insert date from 58 to 46, the description from 72 to 60.
            b.raw(37, o.order.data() + 12, 8).raw(46, o.insDate.data(), 7).raw(53, kNever.data(), 7)
                .vchar(60, o.descr).u8(64, 1).vchar(65, o.attr);
        }
        return answerOne(answers, b);
    }, Fields::Answer);
    return endAnswers(answers, ok);
}

bool Session::archDescQry(VerbView& v)
{
    Bytes nodeField = v.vchar(4), descPat = v.vchar(8), owner = v.vchar(12);
    Bytes insLo = v.raw(16, 7), insHi = v.raw(23, 7);
    if (!checked(v)) return false;
    std::string node = queriedNode(nodeField);
    // One answer per distinct description: how many copies carry it and
    // the newest insert date among them.
    struct Seen { uint32_t count = 0; Bytes newest; Bytes owner; };
    // Everything is collected before the first answer goes out, so a catalogue failure can still
    // be reported cleanly. The map also puts the answers in byte order of the descriptions.
    std::map<Bytes, Seen> seen;
    bool ok = store_.list(node, kRepoArchive, 0, false, [&](StoredObject& o) {
        if (!ownerMatches(owner, o.owner) || (!descPat.empty() && !matchPattern(o.descr, descPat))) return true;
        if (!notBefore(o.insDate, insLo) || !notAfter(o.insDate, insHi) || !granted(o)) return true;
        // The first copy with a description creates its entry with count 0. Two copies described
        // "a" end as one entry with count 2 and the later of their dates.
        Seen& s = seen[o.descr];
        ++s.count;
        if (s.newest.empty() || o.insDate > s.newest) s.newest = o.insDate;
        // If copies of several owners share a description, the answer names the owner of the copy
        // listed last.
        s.owner = o.owner;
        return true;
    });
    if (!ok) { endTxn(2, kReasonCatalog); return true; }
    if (seen.empty()) { endTxn(2, kReasonNoMatch); return true; }
    size_t sent = 0;
    for (const auto& [descr, s] : seen) {
        VerbBuilder b(vArchDescQryResp, 44);
        b.vchar(4, serverText(node)).vchar(8, s.owner).u32(12, s.count).vchar(16, descr).raw(20, s.newest.data(), 7);
        Reply r = reply(b);
        if (r == Reply::Gone) return false;
        if (r == Reply::TooBig) { endTxn(2, kReasonUnsupported); return true; }
        // The server may ask whether the client still wants more; a no ends
        // the answers as if complete.
        if (faults_.confirmEvery > 0 && ++sent % size_t(faults_.confirmEvery) == 0) {
            // With confirmEvery 2 the question follows the second answer, the fourth and so on.
            // The counter moves only while the switch is on.
            Received a;
            if (!send(VerbBuilder(vConfirm, 4).finish()) || !answer(vConfirmResp, a)) return false;
            // A reply too short to hold its answer byte counts as a no.
            if (a.verb.size() < 5 || a.verb[4] != 1) break;
        }
    }
    endTxn(1, 0);
    return true;
}

} // namespace zqs
