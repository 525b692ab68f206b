// The tests' scripted client: verbs laid out by hand from the layouts, the
// sign-on exchange, transactions and queries, with bounded waits.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "scriptclient.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/des.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tsc {

// Builds, frames and reads the verbs of a client session over one socket. Out collects a fixed
// part and a data area and writes the header last, and the readers here take the same big-endian
// layout apart, giving zero for a number beyond the end. Client cuts the incoming stream into
// verbs through a read-ahead buffer. A sign-on runs in a set order, because the identify step
// yields the code page and function map that the next steps use, and authentication yields the
// session key for later password changes.
uint16_t be16(const Bytes& b, size_t off) { return off + 2 <= b.size() ? uint16_t(b[off] << 8 | b[off + 1]) : 0; }
uint32_t be32(const Bytes& b, size_t off)
{
    return off + 4 <= b.size() ? uint32_t(b[off]) << 24 | uint32_t(b[off + 1]) << 16 | uint32_t(b[off + 2]) << 8 | b[off + 3] : 0;
}

Bytes field(const Bytes& verb, size_t fixed, size_t off)
{
    // A descriptor is two 16-bit numbers, an offset counted from the end of the fixed part and a
    // length. With fixed 49, an offset of 0 and a length of 7 select bytes 49 to 55. A range
    // beyond the verb gives an empty field.
    size_t o = be16(verb, off), n = be16(verb, off + 2);
    if (fixed + o + n > verb.size()) return {};
    return Bytes(verb.begin() + long(fixed + o), verb.begin() + long(fixed + o + n));
}

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

namespace {
// glibc's IBM1047 converter: a reference of its own for the EBCDIC texts.
std::string convert(const char* to, const char* from, const std::string& in)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) return "";
    // iconv lowers ol by what it writes, so the buffer starts larger than needed and is cut to the
    // written length afterwards.
    std::string out(in.size() * 2 + 4, '\0');
    char* ip = const_cast<char*>(in.data());
    size_t il = in.size();
    char* op = out.data();
    size_t ol = out.size();
    iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}
} // namespace

Bytes ebcdic(const std::string& s) { return bytes(convert("IBM1047", "ISO-8859-1", s)); }
std::string fromEbcdic(const Bytes& b) { return convert("ISO-8859-1", "IBM1047", text(b)); }

Out::Out(uint8_t code, size_t fixedLen) : code_(code), fixed_(fixedLen, 0) {}
// The at() call makes an offset outside the fixed part throw, so a wrong layout in a test shows at
// once.
Out& Out::b(size_t off, uint8_t v) { fixed_.at(off) = v; return *this; }
Out& Out::w(size_t off, uint16_t v) { fixed_.at(off) = uint8_t(v >> 8); fixed_.at(off + 1) = uint8_t(v); return *this; }
Out& Out::l(size_t off, uint32_t v) { w(off, uint16_t(v >> 16)); return w(off + 2, uint16_t(v)); }
Out& Out::raw(size_t off, const Bytes& v) { for (size_t i = 0; i < v.size(); ++i) fixed_.at(off + i) = v[i]; return *this; }
Out& Out::v(size_t off, const Bytes& v)
{
    // The offset is the data size before this field is appended, so fields lie in the order of the
    // calls. Appending first would make each descriptor point behind its own bytes.
    w(off, uint16_t(data_.size()));
    w(off + 2, uint16_t(v.size()));
    data_.insert(data_.end(), v.begin(), v.end());
    return *this;
}
Bytes Out::done() const
{
    // The header goes in last because its length counts the data area too. It fills the first four
    // bytes, so a fixed part includes them: Out(20, 4) gives 00 04 14 A5.
    Bytes r = fixed_;
    r.insert(r.end(), data_.begin(), data_.end());
    r[0] = uint8_t(r.size() >> 8);
    r[1] = uint8_t(r.size());
    r[2] = code_;
    r[3] = 0xA5;
    return r;
}

// Works in place and keeps the length. Whole 8-byte blocks are chained from iv, and a shorter rest
// is XORed with the encryption of the last cipher block, or of iv when there is no whole block.
// For 13 bytes, 8 are chained and 5 go through the residual.
void cbc(bool encrypt, const Key& key, const Key& iv, uint8_t* data, size_t len)
{
    DES_cblock k;
    memcpy(k, key.data(), 8);
    DES_key_schedule ks;
    // Derived and random keys carry no adjusted parity bits, which the checked variant would
    // reject.
    DES_set_key_unchecked(&k, &ks);
    uint8_t chain[8];
    memcpy(chain, iv.data(), 8);
    size_t whole = len / 8 * 8;
    auto residual = [&](const uint8_t* last) {
        DES_cblock in, out;
        memcpy(in, last, 8);
        // Encryption serves both directions here: XOR with the same bytes undoes itself, so
        // decrypting needs the same mask.
        DES_ecb_encrypt(&in, &out, &ks, DES_ENCRYPT);
        for (size_t i = whole; i < len; ++i) data[i] ^= out[i - whole];
    };
    // Decrypting handles the rest first, while the last block is still cipher text. The loop below
    // overwrites that block with plain text, and the mask would come out different.
    if (!encrypt && len > whole) residual(whole ? data + whole - 8 : iv.data());
    for (size_t at = 0; at < whole; at += 8) {
        DES_cblock in, out;
        memcpy(in, data + at, 8);
        if (encrypt) {
            for (int i = 0; i < 8; ++i) in[i] ^= chain[i];
            DES_ecb_encrypt(&in, &out, &ks, DES_ENCRYPT);
            memcpy(chain, out, 8);
        } else {
            DES_ecb_encrypt(&in, &out, &ks, DES_DECRYPT);
            for (int i = 0; i < 8; ++i) out[i] ^= chain[i];
            // The cipher block is saved for the next round before the memcpy below replaces it
            // with plain text.
            memcpy(chain, data + at, 8);
        }
        memcpy(data + at, out, 8);
    }
    if (encrypt && len > whole) residual(whole ? data + whole - 8 : iv.data());
}

Key derive(const Bytes& password)
{
    // The password is padded with zeros to whole blocks, and the last cipher block becomes the
    // key. Seven bytes make one block, nine make two, and through the chaining the first block
    // still affects the result.
    Bytes work((password.size() + 7) / 8 * 8, 0);
    memcpy(work.data(), password.data(), password.size());
    cbc(true, kDeriveKey, kVector, work.data(), work.size());
    Key k;
    memcpy(k.data(), work.data() + work.size() - 8, 8);
    return k;
}

Key randomKey()
{
    Key k;
    RAND_bytes(k.data(), 8);
    return k;
}

Client::~Client() { close(); }

Client::Client(Client&& o) noexcept
    : codePage(o.codePage), largeBuffers(o.largeBuffers), identifyResp(std::move(o.identifyResp)), haveKey(o.haveKey),
      sessionKey(o.sessionKey), proofOk(o.proofOk), lastAuthResult(std::move(o.lastAuthResult)), fd_(o.fd_),
      ahead_(std::move(o.ahead_)), aheadAt_(o.aheadAt_)
{
    memcpy(functions, o.functions, sizeof functions);
    // The source gives up the descriptor, so its destructor does not close the connection that now
    // belongs here. The bytes read ahead move along, so no part of the stream is lost.
    o.fd_ = -1;
}

void Client::close()
{
    if (fd_ >= 0) ::close(fd_);
    // The reset makes a second close, such as the destructor's, do nothing.
    fd_ = -1;
}

bool Client::connect(int port)
{
    close();
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) { close(); return false; }
    // Verbs go out one by one: none may wait for the acknowledgement of the last.
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

void Client::adopt(int fd)
{
    close();
    fd_ = fd;
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

bool Client::sendRaw(const Bytes& b)
{
    size_t done = 0;
    while (fd_ >= 0 && done < b.size()) {
        // One send may take just a part, so the loop goes on from done. MSG_NOSIGNAL makes a
        // closed connection return an error instead of raising SIGPIPE, which would end the test
        // program.
        ssize_t n = ::send(fd_, b.data() + done, b.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return fd_ >= 0;
}

bool Client::readExact(uint8_t* p, size_t n, int timeoutMs)
{
    // Bytes left from an earlier read come first in the stream and are used up first. The socket
    // is read only when they did not suffice, so the buffer is empty whenever the loop runs.
    size_t got = std::min(n, ahead_.size() - aheadAt_);
    if (got) memcpy(p, ahead_.data() + aheadAt_, got);
    aheadAt_ += got;
    if (aheadAt_ == ahead_.size()) { ahead_.clear(); aheadAt_ = 0; }
    constexpr size_t kAhead = 65536;
    while (got < n) {
        struct pollfd pfd = {fd_, POLLIN, 0};
        // The time limit holds for each wait, not for the whole read: data that keeps trickling in
        // extends it.
        int pr = poll(&pfd, 1, timeoutMs);
        if (pr < 0 && errno == EINTR) continue;
        if (pr <= 0) return false;
        // A large rest is read straight into the caller's memory, and asking for no more than the
        // rest leaves nothing to keep.
        if (n - got >= kAhead) {
            ssize_t r = ::recv(fd_, p + got, n - got, 0);
            if (r <= 0) return false;
            got += size_t(r);
            continue;
        }
        // A short rest: read what is there and keep the bytes beyond it.
        ahead_.resize(kAhead);
        ssize_t r = ::recv(fd_, ahead_.data(), kAhead, 0);
        if (r <= 0) { ahead_.clear(); return false; }
        size_t use = std::min(size_t(r), n - got);
        memcpy(p + got, ahead_.data(), use);
        got += use;
        // If 4 bytes are wanted and 20 arrive, 4 are copied and aheadAt_ points at the other 16,
        // which the next call takes without touching the socket.
        ahead_.resize(size_t(r));
        aheadAt_ = use;
        if (aheadAt_ == ahead_.size()) { ahead_.clear(); aheadAt_ = 0; }
    }
    return true;
}

bool Client::recv(Verb& out, int timeoutMs)
{
    if (fd_ < 0) return false;
    uint8_t h[12];
    if (!readExact(h, 4, timeoutMs) || h[3] != 0xA5) return false;
    size_t len = size_t(h[0] << 8 | h[1]);
    uint32_t code = h[2];
    size_t hl = 4;
    // Code 8 announces the long header: the real code stands at 4 and a 32-bit length at 8, for
    // verbs the 16-bit length cannot hold.
    if (code == 8) {
        if (!readExact(h + 4, 8, timeoutMs)) return false;
        Bytes x(h, h + 12);
        code = be32(x, 4);
        len = be32(x, 8);
        hl = 12;
    }
    // Both lengths count the header. A smaller one would wrap around in the subtraction below, and
    // the upper bound keeps a broken header from causing a huge allocation.
    if (len < hl || len > 1048584) return false;
    // The header stays in the bytes, so offsets in the tests count from the start of the verb.
    out.bytes.assign(h, h + hl);
    out.bytes.resize(len);
    if (len > hl && !readExact(out.bytes.data() + hl, len - hl, timeoutMs)) return false;
    out.code = code;
    return true;
}

bool Client::recvBytes(Bytes& out, size_t n, int timeoutMs)
{
    out.assign(n, 0);
    return fd_ >= 0 && readExact(out.data(), n, timeoutMs);
}

bool Client::closedByPeer(int timeoutMs)
{
    if (fd_ < 0) return true;
    for (;;) {
        // Data still arriving is read and dropped, as the end of the stream comes behind it. Each
        // piece starts the time limit anew.
        struct pollfd pfd = {fd_, POLLIN, 0};
        int pr = poll(&pfd, 1, timeoutMs);
        if (pr <= 0) return false;
        uint8_t buf[4096];
        ssize_t r = ::recv(fd_, buf, sizeof buf, 0);
        if (r <= 0) return true;   // end of stream or reset
    }
}

bool Client::identify()
{
    // This goes before the sign-on, which needs the code page for its texts and the map to decide
    // on a further exchange.
    if (!send(Out(29, 4).done()) || !recv(identifyResp) || identifyResp.code != 30) return false;
    codePage = identifyResp.bytes.at(5);
    memcpy(functions, identifyResp.bytes.data() + 29, 16);
    return true;
}

SignOnResult Client::signOn(const std::string& node, uint8_t type, uint8_t kind, const std::string& owner)
{
    SignOnResult r;
    Out s(26, 42);
    s.b(4, kind == 1 ? 0x67 : 0x66).v(5, serverText("Linux")).b(9, type).b(10, kind)
        .v(11, serverText(node)).v(15, serverText(owner)).v(20, serverText("AMENG"))
        .b(24, '*').b(25, '?');
    Bytes map(16, 0);
    map[0] = largeBuffers ? 0xDB : 0xDA;   // bits 0 1 3 4 6, and 7 for large buffers
    s.raw(26, map);
    if (!send(s.done())) return r;
    Verb v;
    // The extra exchange takes place for kind 2 when the server's map has bit 6, the mask 0x02 in
    // its first byte. Its answer is read before the sign-on's own response.
    if (kind == 2 && hasFunction(6)) {
        Out e(27, 33);
        e.w(4, 3).w(6, 1).w(8, 0).w(10, 8).v(12, serverText("#1 SMP")).b(16, 1);
        if (!send(e.done()) || !recv(v) || v.code != 31) return r;
        r.gotEResp = true;
        r.eResult = v.bytes[4];
        r.eventVector = field(v.bytes, 29, 5);
        r.commTimeout = be32(v.bytes, 9);
        // The result is still 0xFF here, so the caller sees a failed sign-on and finds the cause
        // in eResult.
        if (r.eResult != 0) return r;
    }
    if (!recv(v) || v.code != 28) return r;
    r.result = v.bytes[8];
    r.registration = v.bytes[9];
    r.compression = v.bytes[10];
    r.auth = v.bytes[15];
    r.maxObjects = be16(v.bytes, 16);
    return r;
}

uint8_t Client::authenticate(const std::string& password)
{
    Key pk = derive(serverText(password));
    Key k1 = randomKey(), k2 = randomKey();
    uint8_t keys[16];
    memcpy(keys, k1.data(), 8);
    memcpy(keys + 8, k2.data(), 8);
    // Both random keys go out as one 16-byte chain under the password key, so a server that knows
    // the password can recover them.
    cbc(true, pk, kVector, keys, 16);
    if (!send(Out(22, 8).v(4, Bytes(keys, keys + 16)).done())) return 0xFF;
    Verb v;
    if (!recv(v) || v.code != 22) return 0xFF;
    Bytes proof = field(v.bytes, 8, 4);
    if (proof.size() != 16) return 0xFF;
    cbc(false, k1, kVector, proof.data(), 16);
    // The first half of the decrypted proof must be k2, which shows that the server could read it.
    // The second half is the server's own value, which goes back encrypted under k1 from a fresh
    // chain.
    proofOk = memcmp(proof.data(), k2.data(), 8) == 0;
    Bytes r2(proof.begin() + 8, proof.end());
    cbc(true, k1, kVector, r2.data(), 8);
    if (!send(Out(22, 8).v(4, r2).done())) return 0xFF;
    if (!recv(lastAuthResult) || lastAuthResult.code != 17) return 0xFF;
    uint8_t result = lastAuthResult.bytes[11];
    // The key is kept only when both sides are satisfied. A server that agrees without having
    // proved itself leaves haveKey as it was.
    if (result == 1 && proofOk) { haveKey = true; sessionKey = k1; }
    return result;
}

bool Client::logon(const std::string& node, const std::string& password, uint8_t type)
{
    if (!identify()) return false;
    SignOnResult s = signOn(node, type);
    // Results 0 and 19 both let the sign-on continue. After that, auth 1 asks for the proof
    // exchange, and with other values the server's code 17 verb is awaited directly.
    if (s.result != 0 && s.result != 19) return false;
    if (s.auth == 1) return authenticate(password) == 1 && proofOk;
    Verb v;
    return recv(v) && v.code == 17 && v.bytes[11] == 1;
}

bool Client::change(const std::vector<Bytes>& verbs, uint8_t& vote, uint8_t& reason, uint8_t myVote)
{
    if (!send(Out(18, 4).done())) return false;
    // The verbs go out without a read in between, and the first verb back has to be the closing
    // one. A verb that draws a reply belongs in query instead.
    for (const auto& b : verbs)
        if (!send(b)) return false;
    if (!send(Out(19, 6).b(4, myVote).b(5, myVote == 1 ? 0 : 3).done())) return false;
    Verb v;
    if (!recv(v) || v.code != 19) return false;
    vote = v.bytes[4];
    reason = v.bytes[5];
    return true;
}

QueryResult Client::query(const Bytes& verb)
{
    QueryResult q;
    if (!send(Out(18, 4).done()) || !send(verb)) return q;
    Verb v;
    // The server closes the transaction here, so no EndTxn is sent. When the wait fails first,
    // ended stays false and the replies so far are kept.
    while (recv(v)) {
        if (v.code == 19) { q.vote = v.bytes[4]; q.reason = v.bytes[5]; q.ended = true; break; }
        q.replies.push_back(v);
    }
    return q;
}

Bytes verUpd(const Client& c, const std::string& oldPw, const std::string& newPw)
{
    Bytes o = c.serverText(oldPw), n = c.serverText(newPw);
    // With a session key both passwords are encrypted, each from a fresh chain. The residual step
    // keeps their lengths, so neither needs padding.
    if (c.haveKey) {
        cbc(true, c.sessionKey, kVector, o.data(), o.size());
        cbc(true, c.sessionKey, kVector, n.data(), n.size());
    }
    return Out(218, 12).v(4, o).v(8, n).done();
}

Bytes openReg(const Client& c, const std::string& password, const std::string& contact)
{
    return Out(221, 12).v(4, c.serverText(password)).v(8, c.serverText(contact)).done();
}

Bytes fsAdd(const Client& c, const std::string& name, const std::string& type, const Bytes& info, uint8_t delim,
            uint16_t value, uint64_t occupancy, uint64_t capacity)
{
    // The 64-bit sizes are split into halves, the high one first: occupancy at 19 and 23, capacity
    // at 27 and 31, which ends the fixed part at 35.
    return Out(176, 35).v(4, c.serverText(name)).v(8, c.serverText(type)).v(12, info).b(16, delim).w(17, value)
        .l(19, uint32_t(occupancy >> 32)).l(23, uint32_t(occupancy)).l(27, uint32_t(capacity >> 32))
        .l(31, uint32_t(capacity)).done();
}

Bytes fsQry(const Client& c, const std::string& node, const Bytes& pattern)
{
    return Out(179, 12).v(4, c.serverText(node)).v(8, pattern).done();
}

Bytes dataVerb(const Bytes& body)
{
    Bytes v(body.size() + 4);
    // The 16-bit length counts the header, so a body may have up to 65531 bytes; larger ones go
    // through extDataVerb.
    v[0] = uint8_t((body.size() + 4) >> 8);
    v[1] = uint8_t(body.size() + 4);
    v[2] = 7;
    v[3] = 0xA5;
    std::copy(body.begin(), body.end(), v.begin() + 4);
    return v;
}

Bytes extDataVerb(const Bytes& body)
{
    size_t n = body.size() + 12;
    // The short length stays zero, and the bytes 0 0 1 0 hold the code 256. A body of 4 bytes
    // gives a length of 16.
    const uint8_t head[12] = {0, 0, 8, 0xA5, 0, 0, 1, 0, uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
    Bytes v(n);
    std::copy(head, head + 12, v.begin());
    std::copy(body.begin(), body.end(), v.begin() + 12);
    return v;
}

Bytes dataOf(const Verb& v)
{
    size_t hl = v.code == 256 ? 12 : 4;
    return v.bytes.size() > hl ? Bytes(v.bytes.begin() + long(hl), v.bytes.end()) : Bytes();
}

Bytes eventLog(uint16_t number, uint8_t severity, uint16_t count, const Bytes& inserts, const std::string& text)
{
    Out e(224, 30);
    Bytes all = inserts;
    all.insert(all.end(), text.begin(), text.end());
    e.w(4, number).b(6, severity).w(7, count).b(9, 21);
    // Two descriptors over one record: the inserts, then the text behind them.
    e.w(10, 0).w(12, uint16_t(inserts.size())).w(14, uint16_t(inserts.size())).w(16, uint16_t(text.size()));
    // The data is appended by hand because the v method would write one descriptor per block, and
    // here two share one. The length from done() counts the fixed part alone and is set again: 6
    // bytes of inserts and 10 of text give 30 + 16 = 46.
    Bytes v = e.done();
    v.insert(v.end(), all.begin(), all.end());
    v[0] = uint8_t(v.size() >> 8);
    v[1] = uint8_t(v.size());
    return v;
}

} // namespace tsc
