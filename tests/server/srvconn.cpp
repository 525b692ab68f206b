// Framing of the test server: the 4-byte and the 12-byte header, length and
// magic checks, and the output faults that tests switch on.
#include "srvconn.h"
#include "srvverbs.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/time.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace zqs {

namespace {
// Where the first variable-field descriptor of a sent verb sits.
size_t firstVchar(uint32_t code)
{
    switch (code) {
    case vIdentifyResp: return 13;
    case vSignOnEResp: return 5;
    case vAuthQryResp: return 9;
    case vSignOnResp: case vSignOnAuth: case vOptQryResp: case vPSQryResp: case vFSQryResp: return 4;
    case vBackQryResp: case vBackQryRespEnhanced2: case vArchQryResp: case vArchQryRespEnhanced2: return 9;
    default: return 0;
    }
}
} // namespace

Conn::Conn(int fd, Journal& journal, int session, const Faults& faults, unsigned idleTimeout)
    : fd_(fd), journal_(journal), session_(session), faults_(faults), idleTimeout_(idleTimeout)
{
    // Output goes out in whole answers already (gathered until the server
    // reads again): waiting for acknowledgements would only add delay.
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A receive waits at most the idle time-out (none: it waits not at all).
    if (idleTimeout_) {
        struct timeval tv = {time_t(idleTimeout_), 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
}

Conn::~Conn() { close(); }

void Conn::close(bool reset)
{
    if (fd_ < 0) return;
    // What the session journalled is there before the client sees the close.
    journal_.flush();
    if (!reset) flush();
    if (reset) {
        struct linger l = {1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    ::close(fd_);
    fd_ = -1;
}

int Conn::readExact(uint8_t* p, size_t n, bool& timedOut, size_t aheadMost)
{
    timedOut = false;
    size_t got = 0;
    // Bytes read ahead come first.
    size_t ahead = std::min(n, inEnd_ - inAt_);
    if (ahead) {
        memcpy(p, in_.data() + inAt_, ahead);
        inAt_ += ahead;
        got = ahead;
    }
    if (inAt_ == inEnd_) inAt_ = inEnd_ = 0;
    if (got < n) {
        journal_.flush();
        if (!flush()) return -1;
    }
    if (in_.size() < kReadAhead) in_.resize(kReadAhead);
    while (got < n) {
        // The rest goes straight into the verb, and what the peer sent
        // beyond it into the read-ahead, in one receive. Behind a large rest
        // only a little is read ahead (the next header and a small verb):
        // the next large verb is read into its own place, not copied there.
        size_t ahead = std::min(n - got >= kReadAhead / 4 ? kSmallAhead : kReadAhead, aheadMost);
        struct iovec iov[2] = {{p + got, n - got}, {in_.data(), ahead}};
        struct msghdr m = {};
        m.msg_iov = iov;
        m.msg_iovlen = 2;
        // The receive waits itself, bounded by the idle time-out set on the
        // socket: no poll before every read.
        ssize_t r = ::recvmsg(fd_, &m, idleTimeout_ ? 0 : MSG_DONTWAIT);
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) { timedOut = true; return -1; }
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) return got == 0 ? 0 : -1;
        if (r < 0) return -1;
        size_t use = std::min(size_t(r), n - got);
        got += use;
        if (use < size_t(r)) { inAt_ = 0; inEnd_ = size_t(r) - use; }
    }
    return 1;
}

void Conn::recv(size_t maxLen, Received& out, bool deferData)
{
    out.status = RecvStatus::Closed;
    out.code = 0;
    out.headerLen = kHeaderLen;
    out.pending = 0;
    // A body to be left on the connection is not read ahead: a header is
    // read alone, so that none of the body has to be copied to its pipe.
    deferData = deferData && idleTimeout_ && faults_.closeAfter <= 0 && faults_.halfCloseAfter <= 0;
    const size_t headAhead = deferData ? 0 : kReadAhead;
    out.faultClass.clear();
    out.detail.clear();
    if (fd_ < 0) { out.verb.clear(); return; }
    uint8_t hdr[kExtHeaderLen];
    bool timedOut;
    int r = readExact(hdr, kHeaderLen, timedOut, headAhead);
    if (r <= 0) {
        out.verb.clear();
        out.status = timedOut ? RecvStatus::Timeout : RecvStatus::Closed;
        return;
    }
    auto malformed = [&](const char* cls, const std::string& detail, size_t n) {
        out.verb.clear();
        journal_.line(session_, "FAULT", std::string(cls) + ": " + detail + " (header " + hexOf(hdr, n) + ")");
        out.status = RecvStatus::Malformed;
        out.faultClass = cls;
        out.detail = detail;
    };
    if (hdr[3] != kMagic)
        return malformed("badmagic", "magic byte 0x" + hexOf(&hdr[3], 1) + " instead of 0xa5", kHeaderLen);
    size_t len = getU16(hdr);
    uint32_t code = hdr[2];
    size_t headerLen = kHeaderLen;
    if (code == kExtendedMarker) {
        r = readExact(hdr + kHeaderLen, kExtHeaderLen - kHeaderLen, timedOut, headAhead);
        if (r <= 0) return malformed("truncated", "connection ended inside an extended header", kHeaderLen);
        code = getU32(hdr + 4);
        len = getU32(hdr + 8);
        headerLen = kExtHeaderLen;
        // Only codes that do not fit the byte use the extended header.
        if (code <= 0xFF)
            return malformed("badlayout", "extended header on code " + std::to_string(code), kExtHeaderLen);
    }
    if (len < headerLen)
        return malformed("shortlength", "length " + std::to_string(len) + " below the header of " + std::to_string(headerLen), headerLen);
    if (len > maxLen)
        return malformed("longlength", "length " + std::to_string(len) + " over the buffer of " + std::to_string(maxLen), headerLen);
    // The body of a data verb stays on the connection, but for the first
    // bytes the journal shows and, of a large one, what was read ahead.
    size_t body = len - headerLen, read = body;
    const bool large = body >= kSpliceBytes;
    if (deferData && (code == vData || code == vExtendedData)) {
        size_t shown = journal_.enabled() ? kJournalShows : 0;
        read = std::min(body, large ? std::max(shown, inEnd_ - inAt_) : shown);
    }
    // Resized, not refilled: verbs of one size follow each other.
    out.verb.resize(headerLen + read);
    memcpy(out.verb.data(), hdr, headerLen);
    // Nothing is read ahead of a body to be spliced.
    r = readExact(out.verb.data() + headerLen, read, timedOut, read < body && large ? 0 : kReadAhead);
    if (read > 0 && r <= 0) {
        out.verb.clear();
        journal_.line(session_, "FAULT", "truncated: connection ended inside a verb of " + std::to_string(len) + " bytes");
        out.status = RecvStatus::Malformed;
        out.faultClass = "truncated";
        return;
    }
    out.code = code;
    out.headerLen = headerLen;
    out.pending = body - read;
    out.status = RecvStatus::Ok;
    journal_.verb(session_, true, code, out.verb.data(), len);
    ++received_;
    if (faults_.closeAfter > 0 && received_ == faults_.closeAfter) {
        journal_.line(session_, "SWITCH", "closeafter " + std::to_string(received_));
        close();
        out.status = RecvStatus::Closed;
    } else if (faults_.halfCloseAfter > 0 && received_ == faults_.halfCloseAfter) {
        journal_.line(session_, "SWITCH", "halfcloseafter " + std::to_string(received_));
        flush();
        shutdown(fd_, SHUT_WR);
        writeShut_ = true;
    }
}

long Conn::spliceTo(int pipeFd, size_t n)
{
    if (fd_ < 0) return -1;
    // Whatever waits to go out goes before this waits for the peer.
    journal_.flush();
    if (!flush()) return -1;
    for (;;) {
        // The socket's wait is bounded by the idle time-out set on it, as a
        // receive's is; the pipe's is none.
        ssize_t r = ::splice(fd_, nullptr, pipeFd, nullptr, n, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && errno == EAGAIN) {
            struct pollfd room = {pipeFd, POLLOUT, 0};
            if (::poll(&room, 1, 0) == 0) return -2;
        }
        return long(r);
    }
}

bool Conn::readBody(uint8_t* p, size_t n)
{
    bool timedOut;
    return fd_ >= 0 && (n == 0 || readExact(p, n, timedOut) > 0);
}

bool Conn::skip(size_t n)
{
    uint8_t scrap[65536];
    bool timedOut;
    while (n > 0) {
        size_t k = std::min(n, sizeof scrap);
        if (readExact(scrap, k, timedOut, 0) <= 0) return false;
        n -= k;
    }
    return true;
}

bool Conn::queue(const uint8_t* p, size_t n)
{
    constexpr size_t kGather = 262144;
    // A verb this large goes out from where it lies, in one send with what
    // was gathered before it: no copy into the gathered output.
    constexpr size_t kDirect = 16384;
    if (outFailed_) return false;
    if (n >= kDirect) {
        bool ok = writeAll(out_.data(), out_.size(), p, n);
        out_.clear();
        if (!ok) outFailed_ = true;
        return ok;
    }
    if (out_.size() + n > kGather && !flush()) return false;
    out_.insert(out_.end(), p, p + n);
    return true;
}

bool Conn::flush()
{
    if (outFailed_) return false;
    if (out_.empty() || fd_ < 0) return true;
    bool ok = writeAll(out_.data(), out_.size(), nullptr, 0);
    out_.clear();
    if (!ok) outFailed_ = true;
    return ok;
}

bool Conn::writeAll(const uint8_t* a, size_t an, const uint8_t* b, size_t bn, bool more)
{
    while (an + bn > 0) {
        struct iovec iov[2] = {{const_cast<uint8_t*>(a), an}, {const_cast<uint8_t*>(b), bn}};
        struct msghdr m = {};
        m.msg_iov = an ? iov : iov + 1;
        m.msg_iovlen = an ? 2 : 1;
        ssize_t w = ::sendmsg(fd_, &m, MSG_NOSIGNAL | (more ? MSG_MORE : 0));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        size_t done = size_t(w);
        size_t fromA = std::min(done, an);
        a += fromA;
        an -= fromA;
        b += done - fromA;
        bn -= done - fromA;
    }
    return true;
}

bool Conn::mangles(uint32_t code) const
{
    return faults_.unexpectedAt == code || faults_.badVchar == code || faults_.badMagic == code
        || faults_.shortLength == code || faults_.longLength == code || faults_.extLength == code;
}

Bytes Conn::mangle(const Bytes& verb, uint32_t code)
{
    Bytes v = verb;
    auto note = [&](const std::string& what) { journal_.line(session_, "SWITCH", what + " " + verbName(code)); };
    if (faults_.unexpectedAt == code) {
        VerbBuilder b(faults_.unexpectedCode, std::max<size_t>(fixedLength(faults_.unexpectedCode), kHeaderLen));
        if (faults_.unexpectedCode == vConfirmResp || faults_.unexpectedCode == vEndTxn) b.u8(4, 1);
        v = b.finish();
        note("unexpected " + std::to_string(faults_.unexpectedCode) + " in place of");
    }
    if (faults_.badVchar == code && firstVchar(code) && v.size() >= firstVchar(code) + 4) {
        putU16(&v[firstVchar(code)], 0xFFF0);
        note("badvchar");
    }
    if (faults_.badMagic == code) { v[3] = 0x00; note("badmagic"); }
    if (faults_.shortLength == code) { putU16(&v[0], 2); note("shortlength"); }
    if (faults_.longLength == code) {
        putU16(&v[0], 0xFFFF);
        v.resize(0xFFFF, 0);
        note("longlength");
    }
    if (faults_.extLength == code) {
        Bytes e = {0, 0, kExtendedMarker, kMagic, 0, 0, 0, 0, 0, 0, 0, 0};
        putU32(&e[4], code);
        putU32(&e[8], uint32_t(kLargeBuffer * 2));
        e.insert(e.end(), v.begin() + kHeaderLen, v.end());
        v = e;
        note("extlength");
    }
    return v;
}

bool Conn::sendRaw(const uint8_t* verb, size_t n)
{
    if (fd_ < 0) return false;
    if (faults_.delayMs > 0) usleep(useconds_t(faults_.delayMs) * 1000);
    uint32_t code = verb[2] == kExtendedMarker ? getU32(verb + 4) : verb[2];
    journal_.verb(session_, false, code, verb, n);
    if (writeShut_) return true;
    return queue(verb, n);
}

bool Conn::sendFromFile(const uint8_t* head, size_t headLen, int fd, uint64_t at, size_t n)
{
    if (fd_ < 0) return false;
    if (faults_.delayMs > 0) usleep(useconds_t(faults_.delayMs) * 1000);
    uint32_t code = head[2] == kExtendedMarker ? getU32(head + 4) : head[2];
    if (journal_.enabled()) {
        // The journal shows a data verb's first bytes: those are read.
        uint8_t shown[64];
        memcpy(shown, head, headLen);
        size_t first = std::min(n, sizeof shown - headLen);
        if (::pread(fd, shown + headLen, first, off_t(at)) != ssize_t(first)) return false;
        journal_.verb(session_, false, code, shown, headLen + n);
    }
    if (writeShut_) return true;
    if (outFailed_) return false;
    // The header goes with what was gathered, held back until the data follows.
    out_.insert(out_.end(), head, head + headLen);
    bool ok = writeAll(out_.data(), out_.size(), nullptr, 0, true);
    out_.clear();
    off_t from = off_t(at);
    while (ok && n > 0) {
        ssize_t w = ::sendfile(fd_, fd, &from, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) ok = false;
        else n -= size_t(w);
    }
    if (!ok) outFailed_ = true;
    return ok;
}

bool Conn::send(const Bytes& verb)
{
    if (fd_ < 0) return false;
    if (faults_.delayMs > 0) usleep(useconds_t(faults_.delayMs) * 1000);
    uint32_t code = verb[2] == kExtendedMarker ? getU32(&verb[4]) : verb[2];
    if (!mangles(code)) {
        // Nothing to change: the verb goes out from where it was built.
        journal_.verb(session_, false, code, verb.data(), verb.size());
        if (writeShut_) return true;
        return queue(verb.data(), verb.size());
    }
    Bytes v = mangle(verb, code);
    uint32_t sent = v[2] == kExtendedMarker ? getU32(&v[4]) : v[2];
    journal_.verb(session_, false, sent, v.data(), v.size());
    if (writeShut_) return true;   // the half-closed side swallows what is sent
    return queue(v.data(), v.size());
}

} // namespace zqs
