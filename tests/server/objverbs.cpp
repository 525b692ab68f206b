// Object-store verbs of the server tests.
#include "objverbs.h"

#include <cstdio>
#include <openssl/evp.h>

namespace tsc {

namespace {
// Verbs carry 64-bit numbers as two 32-bit words, the high one first. The id 0x100000005 goes out
// as 1 and then 5, and the readers below join the words again with a shift by 32.
uint32_t hi(uint64_t v) { return uint32_t(v >> 32); }
uint32_t lo(uint64_t v) { return uint32_t(v); }
std::string hex(const unsigned char* p, size_t n)
{
    static const char d[] = "0123456789abcdef";
    std::string s;
    // The high half of each byte comes first, so 0xA7 becomes "a7".
    for (size_t i = 0; i < n; ++i) { s += d[p[i] >> 4]; s += d[p[i] & 15]; }
    return s;
}
} // namespace

// The first number in each call is a byte position in the verb. A v entry takes four bytes there,
// an offset and a length, and its data goes behind the fixed part, here 43 bytes long.
Bytes backIns(const Obj& o, uint64_t estimate)
{
    return Out(141, 43).l(4, o.fsid).b(8, o.type).v(9, o.hl).v(13, o.ll).l(17, o.cg).l(21, o.mc).v(25, o.owner)
        .v(29, o.attr).l(33, hi(estimate)).l(37, lo(estimate)).b(42, o.mountWait).done();
}

// Like backIns up to position 25. The description then takes the slot at 29 and moves the
// attributes, the estimate and the last byte four or more places on.
Bytes archIns(const Obj& o, uint64_t estimate)
{
    return Out(137, 47).l(4, o.fsid).b(8, o.type).v(9, o.hl).v(13, o.ll).l(17, o.cg).l(21, o.mc).v(25, o.owner)
        .v(29, o.descr).v(33, o.attr).l(37, hi(estimate)).l(41, lo(estimate)).b(46, o.mountWait).done();
}

Bytes backDel(const Obj& o) { return Out(140, 21).l(4, o.fsid).b(8, o.type).v(9, o.hl).v(13, o.ll).l(17, o.cg).done(); }

Bytes backUpd(const Obj& o, const std::string& cls, const Bytes& attr)
{
    Out v(145, 31);
    v.l(4, o.fsid).b(8, o.type).v(9, o.hl).v(13, o.ll).l(17, o.cg).w(21, 2);
    // An empty class or attribute is sent as offset 0 and length 0, so that slot refers to no
    // data.
    if (cls.empty()) v.w(23, 0).w(25, 0); else v.v(23, cls);
    if (attr.empty()) v.w(27, 0).w(29, 0); else v.v(27, attr);
    return v.done();
}

Bytes backRebind(const Obj& o, uint32_t mc)
{
    // The class at 21 is the mc argument; the one inside o is not sent.
    return Out(144, 25).l(4, o.fsid).b(8, o.type).v(9, o.hl).v(13, o.ll).l(17, o.cg).l(21, mc).done();
}

Bytes backRename(const Obj& o, const std::string& hl, const std::string& ll)
{
    // The old name is at 9 and 13 and the new one at 17 and 21, so there is no room for the copy
    // group that the neighbouring verbs carry at 17.
    return Out(150, 25).l(4, o.fsid).b(8, o.type).v(9, o.hl).v(13, o.ll).v(17, hl).v(21, ll).done();
}

Bytes archDel(uint64_t id) { return Out(136, 12).l(4, hi(id)).l(8, lo(id)).done(); }

// The list has no count. Each id takes eight bytes, high byte first, so three ids make 24 bytes,
// and 258 ends in the bytes 1, 2.
Bytes objRtrv(uint8_t repo, const std::vector<uint64_t>& ids, uint8_t flag)
{
    Bytes list;
    for (uint64_t id : ids)
        for (int s = 56; s >= 0; s -= 8) list.push_back(uint8_t(id >> s));
    return Out(72, 10).b(4, repo).b(5, flag).v(6, list).done();
}

// Each part takes 24 bytes: id, offset and length, in that order.
Bytes objRtrvPartial(uint8_t repo, const std::vector<PartWanted>& parts, uint8_t flag)
{
    Bytes list;
    for (const auto& p : parts)
        for (uint64_t field : {p.id, p.offset, p.length})
            for (int s = 56; s >= 0; s -= 8) list.push_back(uint8_t(field >> s));
    return Out(73, 10).b(4, repo).b(5, flag).v(6, list).done();
}

Bytes backQry(const BackQuery& q)
{
    // The date is written in place with no slot, and its seven bytes from 36 on end exactly at the
    // fixed size of 43.
    return Out(71, 43).v(4, q.node).l(8, q.fsid).b(12, q.type).v(13, q.hl).v(17, q.ll).v(29, q.owner)
        .b(33, q.state).raw(36, q.date).done();
}

Bytes archQry(const ArchQuery& q)
{
    // Four dates of seven bytes stand side by side from 34 to 61. The second pair is fixed from
    // zero to the highest year, so only the insertion dates narrow the result.
    return Out(70, 67).v(4, q.node).l(8, q.fsid).b(12, q.type).v(13, q.hl).v(17, q.ll).v(29, q.owner).b(33, 1)
        .raw(34, q.insLo).raw(41, q.insHi).raw(48, Bytes(7, 0)).raw(55, Bytes{0xFF, 0xFF, 0, 0, 0, 0, 0})
        .v(62, q.descr).done();
}

// The year takes two bytes, high byte first: 2024 becomes 0x07, 0xE8. With the largest unit in
// front, comparing the bytes compares the times. Ranges are not checked.
Bytes wireDate(unsigned y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s)
{
    return {uint8_t(y >> 8), uint8_t(y), uint8_t(mo), uint8_t(d), uint8_t(h), uint8_t(mi), uint8_t(s)};
}

// The same seed gives the same bytes each time, and a longer pattern begins with the shorter one.
Bytes pattern(size_t n, uint32_t seed)
{
    Bytes b(n);
    // The + 1 lets seed 0 start at state 1, since the shifts and xors would keep a state of 0 at 0
    // for ever. From state 1 the first step gives 0x42021, so the first byte is 0x21.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) { x ^= x << 13; x ^= x >> 17; x ^= x << 5; b[i] = uint8_t(x); }
    return b;
}

std::string sha256(const Bytes& b)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(b.data(), b.size(), md, &n, EVP_sha256(), nullptr);
    // The buffer has room for the largest digest; only the n bytes filled in are turned into text.
    return hex(md, n);
}

// Runs the test server's own program in its dump mode and returns what it prints. Failures come
// back as text beginning with "dump failed", so a comparison of two dumps shows the cause.
std::string dumpStore(const std::string& dataDir)
{
    std::string out;
    FILE* p = popen((std::string(ZQ_TESTSERVER_PATH) + " --dump '" + dataDir + "'").c_str(), "r");
    if (!p) return "dump failed: no process";
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // The exit status is known only after the output has been read to its end, and what was
    // printed before a failure is kept.
    return pclose(p) == 0 ? out : "dump failed: " + out;
}

// The id is not taken from the answer to the add but looked up by name afterwards. Anything but
// exactly one match gives 0.
uint32_t addFileSpace(Client& c, const std::string& name)
{
    uint8_t vote, reason;
    if (!c.change({fsAdd(c, name, "EXT4", {}, '/', 0, 0, 0)}, vote, reason) || vote != 1) return 0;
    QueryResult q = c.query(fsQry(c, "", bytes(name)));
    return q.replies.size() == 1 ? be32(q.replies[0].bytes, 8) : 0;
}

// The caller must have opened the transaction and must end it; no answer is read here, so a
// refusal only shows in the vote from endTxn. Ten bytes with a chunk of 4 go out as 4, 4 and 2,
// and empty data sends the insert alone. The chunk must not be 0, or the loop would not advance.
bool sendInsert(Client& c, const Bytes& insert, const Bytes& data, size_t chunk, bool extended)
{
    if (!c.send(insert)) return false;
    for (size_t at = 0; at < data.size(); at += chunk) {
        Bytes part(data.begin() + long(at), data.begin() + long(std::min(data.size(), at + chunk)));
        if (!c.send(extended ? extDataVerb(part) : dataVerb(part))) return false;
    }
    return true;
}

// True means only that the server's end arrived; whether it committed is in vote. On false, vote
// and reason are left as they were.
bool endTxn(Client& c, uint8_t& vote, uint8_t& reason, uint8_t myVote)
{
    if (!c.send(Out(19, 6).b(4, myVote).b(5, myVote == 1 ? 0 : 3).done())) return false;
    Verb v;
    if (!c.recv(v) || v.code != 19) return false;
    vote = v.bytes[4];
    reason = v.bytes[5];
    return true;
}

Found parseFound(const Verb& v)
{
    Found f;
    const Bytes& b = v.bytes;
    // The id and mc stand at the same positions in all four layouts, so they are read before the
    // switch. For any other code they are all that gets filled in.
    f.id = uint64_t(be32(b, 29)) << 32 | be32(b, 33);
    f.mc = be32(b, 21);
    auto date = [&](size_t off) { return Bytes(b.begin() + long(off), b.begin() + long(off + 7)); };
    auto range = [&](size_t off, size_t n) { return Bytes(b.begin() + long(off), b.begin() + long(off + n)); };
    switch (v.code) {
    case 14:
        f.hl = text(field(b, 66, 9)); f.ll = text(field(b, 66, 13)); f.state = b[46];
        f.ins = date(47); f.second = date(54); f.attr = field(b, 66, 62); f.order = range(37, 8);
        break;
    // The order key is 20 bytes here instead of 8, which moves the state and the dates 12 places
    // on from the plain form. The first argument of field grows with the fixed part, from 66 to
    // 94.
    case 89:
        f.hl = text(field(b, 94, 9)); f.ll = text(field(b, 94, 13)); f.state = b[58];
        f.ins = date(59); f.second = date(66); f.attr = field(b, 94, 74); f.order = range(37, 20);
        break;
    case 13:
        f.hl = text(field(b, 69, 9)); f.ll = text(field(b, 69, 13)); f.ins = date(46); f.second = date(53);
        f.descr = text(field(b, 69, 60)); f.attr = field(b, 69, 65); f.order = range(37, 8);
        break;
    // The long form of 13, with the same shift of 12. Both archive forms have a description and
    // leave the state unset.
    case 195:
        f.hl = text(field(b, 97, 9)); f.ll = text(field(b, 97, 13)); f.ins = date(58); f.second = date(65);
        f.descr = text(field(b, 97, 72)); f.attr = field(b, 97, 77); f.order = range(37, 20);
        break;
    default:
        break;
    }
    return f;
}

// Opens a transaction, sends the request and reads until the server ends it. Verbs out of place
// clear ok but do not stop the loop, so the final vote is still collected. If the connection fails
// first, ended is not set.
Retrieval retrieve(Client& c, const Bytes& objRtrvVerb)
{
    Retrieval r;
    if (!c.send(Out(18, 4).done()) || !c.send(objRtrvVerb)) { r.ok = false; return r; }
    Verb v;
    bool inObject = false;
    while (c.recv(v)) {
        r.largestVerb = std::max(r.largestVerb, v.bytes.size());
        if (v.code == 19) { r.vote = v.bytes[4]; r.reason = v.bytes[5]; r.ended = true; break; }
        if (v.code == 80) {
            if (inObject) r.ok = false;
            inObject = true;
            // The status stays 0xFF until the closing verb brings the real one.
            r.objects.push_back({uint64_t(be32(v.bytes, 4)) << 32 | be32(v.bytes, 8), {}, 0xFF});
        } else if (v.code == 7 || v.code == 256 || v.code == 82) {
            if (!inObject) { r.ok = false; continue; }
            if (v.code == 82) ++r.objects.back().partVerbs;
            Bytes d = dataOf(v);
            r.objects.back().data.insert(r.objects.back().data.end(), d.begin(), d.end());
            ++r.dataVerbs;
        } else if (v.code == 81) {
            uint64_t id = uint64_t(be32(v.bytes, 4)) << 32 | be32(v.bytes, 8);
            // inObject is tested first because back() may not be called on an empty list. The
            // status is byte 12, hence the minimum of 13 bytes.
            if (!inObject || id != r.objects.back().id || v.bytes.size() < 13) r.ok = false;
            if (inObject && v.bytes.size() >= 13) r.objects.back().status = v.bytes[12];
            inObject = false;
        } else if (v.code == 9) {
            c.send(Out(10, 5).b(4, 1).done());
        } else {
            r.ok = false;
        }
    }
    return r;
}

Bytes noQueryRestore(const NoQuery& q)
{
    // Each pattern is preceded by its length in two bytes, so "/a/" becomes 0, 3 and its three
    // characters.
    Bytes spec = {uint8_t(q.hlPat.size() >> 8), uint8_t(q.hlPat.size())};
    spec.insert(spec.end(), q.hlPat.begin(), q.hlPat.end());
    spec.push_back(uint8_t(q.llPat.size() >> 8));
    spec.push_back(uint8_t(q.llPat.size()));
    spec.insert(spec.end(), q.llPat.begin(), q.llPat.end());
    // In the order of the layout: node, owner, the file specification
    // (whose offset +30 gives), the data block.
    Out v(83, 58);
    // The options are not sent in index order: position 12 takes opt[1], while 24 to 27 take 5, 4,
    // 6 and 2. The offset at 30 counts from the end of the fixed part, so node "ALPHA" and owner
    // "bob" put the specification at 8.
    v.v(4, bytes(q.node)).l(8, q.fsid).b(12, q.opt[1]).v(13, q.owner).raw(17, q.date).b(24, q.opt[5])
        .b(25, q.opt[4]).b(26, q.opt[6]).b(27, q.opt[2]).w(28, 1).w(30, uint16_t(q.node.size() + q.owner.size()))
        .b(32, q.opt[3]).b(33, q.restart).l(34, q.val1).l(38, q.val2);
    Bytes b = v.done();
    b.insert(b.end(), spec.begin(), spec.end());
    // Taken before the block is appended, and without the 58 fixed bytes, as offsets count from
    // behind them.
    size_t blockAt = b.size() - 58;
    b.insert(b.end(), q.block.begin(), q.block.end());
    b[42] = uint8_t(blockAt >> 8); b[43] = uint8_t(blockAt);
    b[44] = uint8_t(q.block.size() >> 8); b[45] = uint8_t(q.block.size());
    // The total length must be written last, since the specification and the block were added to
    // the finished verb.
    b[0] = uint8_t(b.size() >> 8);
    b[1] = uint8_t(b.size());
    return b;
}

// Follows a restore the server drives itself: it may open and end several transactions, and only
// verb 85 finishes the stream. If the connection fails before that, what was gathered is returned
// without ended.
Stream readStream(Client& c, uint8_t mountAnswer)
{
    Stream s;
    Verb v;
    bool inObject = false;
    while (c.recv(v)) {
        switch (v.code) {
        case 85:
            s.status = v.bytes.size() >= 5 ? v.bytes[4] : 0xFF;
            s.ended = true;
            return s;
        case 18: ++s.beginTxns; break;
        case 143: {
            if (inObject) s.ok = false;
            inObject = true;
            Streamed o;
            o.id = uint64_t(be32(v.bytes, 37)) << 32 | be32(v.bytes, 41);
            o.name = text(field(v.bytes, 52, 9)) + text(field(v.bytes, 52, 13));
            s.objects.push_back(o);
            break;
        }
        case 7: case 256: {
            if (!inObject) { s.ok = false; break; }
            Bytes d = dataOf(v);
            s.objects.back().data.insert(s.objects.back().data.end(), d.begin(), d.end());
            break;
        }
        case 81: {
            uint64_t id = uint64_t(be32(v.bytes, 4)) << 32 | be32(v.bytes, 8);
            if (!inObject || id != s.objects.back().id) s.ok = false;
            if (inObject) s.objects.back().status = v.bytes.size() >= 13 ? v.bytes[12] : 0xFF;
            inObject = false;
            break;
        }
        case 9:
            ++s.confirms;
            // The answer depends on where the question falls: 1 within an object, 3 between
            // objects.
            c.send(Out(86, 7).b(4, inObject ? 1 : 3).w(5, 0).done());
            break;
        case 87:
            ++s.mounts;
            // With a mountAnswer of 0 nothing is sent and reading goes on, so a test can leave the
            // server without its answer.
            if (mountAnswer) c.send(Out(88, 5).b(4, mountAnswer).done());
            break;
        case 19:
            ++s.endTxns;
            // Each transaction end is answered with a vote of 1 and reason 0, and the loop stays
            // ready for the next transaction.
            c.send(Out(84, 6).b(4, 1).b(5, 0).done());
            break;
        default:
            s.ok = false;
            break;
        }
    }
    return s;
}

} // namespace tsc
