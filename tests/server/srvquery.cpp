// Queries of the test server: option sets, policy sets, file spaces and
// access rules, each answered with its responses and the closing EndTxn.
#include "srvsession.h"
#include "srvverbs.h"

namespace zqs {

namespace {

// One item of a policy or option run: 16-bit length (header included),
// 16-bit id, value.
void item(Bytes& out, uint16_t id, const Bytes& value)
{
    // The position is kept as an index because growing the vector may move its memory. The length
    // counts the 4 header bytes, so a value of 3 bytes is stored with length 7.
    size_t at = out.size();
    out.resize(at + 4);
    putU16(&out[at], uint16_t(value.size() + 4));
    putU16(&out[at + 2], id);
    out.insert(out.end(), value.begin(), value.end());
}
void itemU32(Bytes& out, uint16_t id, uint32_t v) { Bytes b(4); putU32(b.data(), v); item(out, id, b); }
void itemU16(Bytes& out, uint16_t id, uint16_t v) { Bytes b(2); putU16(b.data(), v); item(out, id, b); }
void itemU8(Bytes& out, uint16_t id, uint8_t v) { item(out, id, Bytes{v}); }

// Applies a malformed-run switch to the first item of a run.
void breakFirstItem(Bytes& run, const std::string& how, size_t headerLen)
{
    // Only the 16-bit length at the front is overwritten; the bytes of the run stay as they are.
    // An empty run has no length to break, and switch words not listed here change nothing.
    if (run.size() < 2) return;
    // The short length is one less than the item's header: 3 for policy items with their 4-byte
    // header, 4 for option items with 5. The overlong one claims 10 bytes more than the whole run
    // holds.
    if (how == "len0") putU16(run.data(), 0);
    else if (how == "len3" || how == "len4") putU16(run.data(), uint16_t(headerLen - 1));
    else if (how == "overlong") putU16(run.data(), uint16_t(std::min<size_t>(run.size() + 10, 0xFFFF)));
}

} // namespace

bool Session::query(VerbView& v)
{
    // False means either that the verb is not a query known here or that its handler could not go
    // on. A query that finds nothing still returns true, after its closing EndTxn.
    switch (v.code()) {
    case vOptQry: return optQry(v);
    case vPSQry: return psQry(v);
    case vFSQry: return fsQry(v);
    case vAuthQry: return authQry(v);
    case vBackQry: return backQry(v);
    case vBackActiveQry: return backActiveQry(v);
    case vArchQry: return archQry(v);
    case vArchDescQry: return archDescQry(v);
    case vObjRtrv: return objRtrv(v, false);
    case vObjRtrvPartial: return objRtrv(v, true);
    case vRestoreQry: return restoreQry(v);
    case vCancelRestore: return cancelRestore(v);
    default: return false;
    }
}

bool Session::optQry(VerbView& v)
{
    if (!checked(v)) return false;
    const PrincipalCfg* p = settingsOf(kind_, node_);
    auto set = p && !p->options.empty() ? cfg_.optionSets.find(p->options) : cfg_.optionSets.end();
    // No settings, no option set named and an unknown set all end here, with a refusal in place of
    // an empty list.
    if (set == cfg_.optionSets.end()) {
        endTxn(2, kReasonNoMatch);
        return true;
    }
    // Items go out in as many OptQryResp verbs as the setting or the buffer asks.
    constexpr size_t kRoom = kSmallBuffer - 20;
    // One run exists from the start, so back() and front() are valid even for an empty option set.
    std::vector<Bytes> runs(1);
    unsigned inRun = 0;
    for (const auto& o : set->second) {
        Bytes value = serverText(o.value);
        // The 5 bytes are the item's header: 2 for the length, 2 for the id and 1 for the force
        // flag.
        size_t len = value.size() + 5;
        // A limit of 0 means no limit by count. With a limit of 2, five options go out in runs of
        // 2, 2 and 1. The size is tested before the item is added, so an item is never split over
        // two verbs.
        if ((cfg_.server.optionsPerVerb && inRun == cfg_.server.optionsPerVerb) || runs.back().size() + len > kRoom) {
            runs.emplace_back();
            inRun = 0;
        }
        Bytes& run = runs.back();
        size_t at = run.size();
        run.resize(at + 5);
        putU16(&run[at], uint16_t(len));
        putU16(&run[at + 2], o.id);
        run[at + 4] = o.force;
        run.insert(run.end(), value.begin(), value.end());
        ++inRun;
    }
    // The break is made after the items were divided, so it damages one length in the first verb
    // and does not affect how the others are built.
    if (!faults_.optionItems.empty()) {
        breakFirstItem(runs.front(), faults_.optionItems, 5);
        journal_.line(number_, "SWITCH", "optionitems " + faults_.optionItems);
    }
    // Empty runs are skipped: the first stays empty when there are no options, or when the very
    // first item is larger than the room.
    for (const auto& run : runs)
        if (!run.empty() && !send(VerbBuilder(vOptQryResp, 20).vchar(4, run).finish())) return false;
    endTxn(1, 0);
    return true;
}

bool Session::psQry(VerbView& v)
{
    std::string asked = upper(clientText(v.vchar(4)));
    if (!checked(v)) return false;
    std::string node = asked.empty() ? node_ : asked;
    const PrincipalCfg* p = nullptr;
    Principal known;
    // The session's own node uses the settings for its kind. Another node must first be found in
    // the catalogue, and if it is not, p stays null and the query ends as no match.
    if (node == node_) p = settingsOf(kind_, node_);
    else if (cat_.findPrincipal(kNode, node, known)) p = settingsOf(kNode, node);
    auto pit = p && !p->policy.empty() ? cfg_.policies.find(p->policy) : cfg_.policies.end();
    if (pit == cfg_.policies.end()) {
        endTxn(2, kReasonNoMatch);
        return true;
    }
    const PolicyCfg& pol = pit->second;
    const std::string& how = faults_.policyItems;
    Bytes run;
    item(run, 2010, serverText(pol.domain));
    item(run, 2020, serverText(pol.set));
    item(run, 2030, Bytes(pol.activation.begin(), pol.activation.end()));
    if (how != "nodefault") item(run, 2040, serverText(pol.defaultClass));
    // The switch stores the number in 2 bytes, so the item has length 6 where the regular one has
    // 8.
    if (how == "shortnumber") itemU16(run, 2050, uint16_t(pol.defaultNumber));
    else itemU32(run, 2050, pol.defaultNumber);
    itemU32(run, 2060, pol.graceNumber);
    itemU16(run, 2070, pol.value2070);
    itemU16(run, 2080, pol.value2080);
    bool doubledBackup = false, doubledArchive = false;
    for (const auto& c : pol.classes) {
        // The policy is built from the inside out: groups become values of class items, and each
        // class becomes the value of a 3000 item. An inner part must be complete before it is
        // added, as its length is written at that moment.
        Bytes cls;
        item(cls, 3010, serverText(c.name));
        itemU32(cls, 3020, c.number);
        item(cls, 3030, serverText(c.description));
        itemU8(cls, 3040, c.technique);
        itemU16(cls, 3050, c.value3050);
        itemU8(cls, 3060, c.flag3060);
        item(cls, 3070, serverText(c.text3070));
        auto group = [&](const GroupCfg& g, bool backup) {
            Bytes gr;
            item(gr, 4010, serverText(g.name));
            itemU32(gr, 4020, g.number);
            if (backup) {
                // The five backup values get the ids 4030, 4040, 4050, 4060 and 4070.
                for (int i = 0; i < 5; ++i) itemU16(gr, uint16_t(4030 + 10 * i), g.values[i]);
            } else {
                // An archive group has only two of the values: the first under 4030 and the sixth
                // under 4080, an id the backup group does not use.
                itemU16(gr, 4030, g.values[0]);
                itemU16(gr, 4080, g.values[5]);
            }
            itemU8(gr, 4090, g.serialization);
            itemU8(gr, 4100, g.mode);
            item(gr, 4110, serverText(g.destination));
            return gr;
        };
        if (c.hasBackup) {
            Bytes g = group(c.backup, true);
            item(cls, 4000, g);
            // The flag limits the repetition to the first class that has a backup group, so
            // exactly one class is malformed.
            if (how == "twobackup" && !doubledBackup) { item(cls, 4000, g); doubledBackup = true; }
        }
        if (c.hasArchive) {
            Bytes g = group(c.archive, false);
            item(cls, 4001, g);
            if (how == "twoarchive" && !doubledArchive) { item(cls, 4001, g); doubledArchive = true; }
        }
        item(run, 3000, cls);
    }
    if (!how.empty()) {
        // The length switches hit the first item, the policy domain. Words that were already acted
        // on above pass through without effect, but each switch is noted in the journal.
        breakFirstItem(run, how, 4);
        journal_.line(number_, "SWITCH", "policyitems " + how);
    }
    Reply sent = reply(VerbBuilder(vPSQryResp, 8).vchar(4, run));
    if (sent == Reply::Gone) return false;
    // The whole policy travels in a single verb, so no part of it has gone out before this
    // refusal.
    if (sent == Reply::TooBig) {
        journal_.line(number_, "NOTE", "policy set " + pol.name + " does not fit one verb");
        endTxn(2, kReasonUnsupported);
        return true;
    }
    endTxn(1, 0);
    return true;
}

Bytes Session::faultyInfo(const Bytes& info) const
{
    // Only the info field of the answer is replaced; the stored file space is not changed. Without
    // one of the three switch words the real info is returned.
    const std::string& how = faults_.fsInfo;
    if (how == "short") return Bytes(7, 0x33);     // the interface's mark, its header cut short
    if (how == "zeros") return Bytes(7, 0);
    if (how == "long") {
        Bytes b = {0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x00, 0x03, 0x0C, 0xFF, 0x02};
        // The 12 leading bytes stay and 600 filler bytes follow, which makes 612 in all.
        b.resize(12 + 600, 'L');
        return b;
    }
    return info;
}

bool Session::fsQry(VerbView& v)
{
    std::string asked = clientText(v.vchar(4));
    Bytes pattern = v.vchar(8);
    if (!checked(v)) return false;
    std::string node = asked.empty() ? node_ : upper(asked);
    if (node != node_) {
        // Another node's file spaces are shown only when it granted us a rule.
        std::vector<AuthRule> rules;
        bool granted = false;
        // One rule naming this node is enough, whatever its type or file space. If the rules
        // cannot be read, nothing is granted.
        if (cat_.listRules(node, rules))
            for (const auto& r : rules)
                if (matchPattern(serverText(node_), r.toNode)) granted = true;
        if (!granted) {
            journal_.line(number_, "NOTE", "file spaces of " + node + " not granted to " + node_);
            // A node without a grant gets a successful end with no entries, so the client sees an
            // empty list and no error.
            endTxn(1, 0);
            return true;
        }
    }
    std::vector<FileSpace> list;
    if (!cat_.listFileSpaces(node, list)) {
        journal_.line(number_, "NOTE", "catalogue: " + cat_.error());
        endTxn(2, kReasonCatalog);
        return true;
    }
    for (const auto& fs : list) {
        if (!matchPattern(fs.name, pattern)) continue;
        VerbBuilder b(vFSQryResp, 53);
        b.vchar(4, fs.name).u32(8, uint32_t(fs.id)).vchar(12, fs.type).vchar(16, faultyInfo(fs.info))
            .u8(20, fs.delimiter).u16(21, fs.value);
        // Exactly 7 bytes are copied, so a date of any other size must not get here; its field in
        // the answer is then left unset.
        if (fs.incrStart.size() == 7) b.raw(23, fs.incrStart.data(), 7);
        if (fs.incrEnd.size() == 7) b.raw(30, fs.incrEnd.data(), 7);
        b.u32(37, fs.occHi).u32(41, fs.occLo).u32(45, fs.capHi).u32(49, fs.capLo);
        Reply r = reply(b);
        if (r == Reply::Gone) return false;
        // Earlier file spaces may already have been sent. The failing EndTxn tells the client that
        // the list is not complete.
        if (r == Reply::TooBig) { endTxn(2, kReasonUnsupported); return true; }
    }
    endTxn(1, 0);
    return true;
}

bool Session::authQry(VerbView& v)
{
    if (!checked(v)) return false;
    std::vector<AuthRule> rules;
    // Only rules given by the session's own node are listed, not those other nodes have granted to
    // it. Having no rules is a success with no entries, while a failed read is reported as a
    // catalogue error.
    if (!cat_.listRules(node_, rules)) {
        journal_.line(number_, "NOTE", "catalogue: " + cat_.error());
        endTxn(2, kReasonCatalog);
        return true;
    }
    for (const auto& r : rules) {
        VerbBuilder b(vAuthQryResp, 29);
        b.u32(4, uint32_t(r.id)).u8(8, r.type).vchar(9, r.toNode).vchar(13, r.owner).u32(17, r.fsId)
            .vchar(21, r.path).vchar(25, r.name);
        Reply sent = reply(b);
        if (sent == Reply::Gone) return false;
        if (sent == Reply::TooBig) { endTxn(2, kReasonUnsupported); return true; }
    }
    endTxn(1, 0);
    return true;
}

} // namespace zqs
