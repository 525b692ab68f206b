// One accepted connection of the test server: verbs read with their framing
// checked, verbs written with the configured output faults applied.
#pragma once
#include "srvcodec.h"
#include "srvconfig.h"
#include "srvjournal.h"

#include <string>

namespace zqs {

constexpr size_t kSmallBuffer = 32776;      // 32 KB plus 8
constexpr size_t kLargeBuffer = 1048584;    // 1 MB plus 8

enum class RecvStatus { Ok, Closed, Timeout, Malformed };

struct Received {
    RecvStatus status = RecvStatus::Closed;
    Bytes verb;
    uint32_t code = 0;
    size_t headerLen = kHeaderLen;
    // Bytes of the verb still on the connection, behind those in verb (a
    // data verb whose body was left there: see Conn::recv).
    size_t pending = 0;
    std::string faultClass, detail;
};

class Conn {
public:
    Conn(int fd, Journal& journal, int session, const Faults& faults, unsigned idleTimeout);
    ~Conn();
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;

    // Data verbs with a body this large may leave it for spliceTo.
    static constexpr size_t kSpliceBytes = 16384;
    // Reads one verb of at most maxLen bytes. A malformed frame is not read
    // further: the caller reports it and ends the session.
    // The verb goes into out, whose buffer is reused. With deferData the
    // body of a data verb is left on the connection (out.pending), but for
    // its first bytes when the journal shows them (and, of a body of
    // kSpliceBytes or more, what was read ahead): the caller moves a large
    // one with spliceTo, reads a smaller one with readBody where it is to
    // go, or drops it with skip.
    void recv(size_t maxLen, Received& out, bool deferData = false);
    // Reads n bytes of a body left on the connection into p, reading ahead
    // behind them as a received verb does; false when they do not come.
    bool readBody(uint8_t* p, size_t n);
    // Moves at most n bytes of the connection into the pipe fd without a
    // copy; the bytes moved, 0 when the peer closed, -1 on failure or
    // time-out, -2 when the pipe is full.
    long spliceTo(int pipeFd, size_t n);
    // Reads and drops n bytes; false when they do not come.
    bool skip(size_t n);
    // Sends a verb (journalled as sent, faults applied); false when the
    // connection is gone.
    bool send(const Bytes& verb);
    // Sends a verb of object data without a copy; the journal shows its
    // header and length only.
    bool sendRaw(const uint8_t* verb, size_t n);
    // Sends a Data or ExtendedData verb whose header (headLen bytes at head)
    // counts n bytes that lie in file fd at offset at: they go from the
    // file to the socket without passing through memory.
    bool sendFromFile(const uint8_t* head, size_t headLen, int fd, uint64_t at, size_t n);
    // Sends what waits gathered now (false when the connection is gone).
    bool push() { return flush(); }
    void close(bool reset = false);
    bool open() const { return fd_ >= 0; }
    int verbsReceived() const { return received_; }

private:
    // 1 done, 0 peer closed, -1 failure or time-out (timedOut set).
    // Reads beyond n at most aheadMost bytes ahead.
    int readExact(uint8_t* p, size_t n, bool& timedOut, size_t aheadMost = kReadAhead);
    // Output waits in out_ until the server reads again, closes, or has
    // gathered enough: one write for many small verbs.
    bool queue(const uint8_t* p, size_t n);
    bool flush();
    // Sends a's bytes, then b's (either may be empty).
    // more: further bytes follow at once (no segment is pushed for these).
    bool writeAll(const uint8_t* a, size_t an, const uint8_t* b, size_t bn, bool more = false);
    // Whether an output fault changes verbs of this code.
    bool mangles(uint32_t code) const;
    Bytes mangle(const Bytes& verb, uint32_t code);

    int fd_;
    Journal& journal_;
    int session_;
    Faults faults_;
    unsigned idleTimeout_;
    int received_ = 0;
    bool writeShut_ = false;
    Bytes out_;
    bool outFailed_ = false;
    // Input read ahead: in_[inAt_, inEnd_) is what the peer sent beyond the
    // verb being read.
    static constexpr size_t kReadAhead = 65536;
    static constexpr size_t kSmallAhead = 4096;
    // The journal shows this many bytes of a data verb.
    static constexpr size_t kJournalShows = 44;
    Bytes in_;
    size_t inAt_ = 0, inEnd_ = 0;
};

} // namespace zqs
