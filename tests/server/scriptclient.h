// A small scripted client for the tests of the loopback test server: its own
// verb bytes, written from the layouts, its own DES steps (OpenSSL), and
// every wait bounded in time.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tsc {

using Bytes = std::vector<uint8_t>;
using Key = std::array<uint8_t, 8>;

uint16_t be16(const Bytes& b, size_t off);
uint32_t be32(const Bytes& b, size_t off);
// The variable field whose descriptor is at off, the data area starting at fixed.
Bytes field(const Bytes& verb, size_t fixed, size_t off);
std::string text(const Bytes& b);
Bytes bytes(const std::string& s);
Bytes ebcdic(const std::string& s);          // client text to code page 22
std::string fromEbcdic(const Bytes& b);

// Lays out one verb: fixed part (header included) zero-filled, then the data area.
class Out {
public:
    Out(uint8_t code, size_t fixedLen);
    Out& b(size_t off, uint8_t v);
    Out& w(size_t off, uint16_t v);
    Out& l(size_t off, uint32_t v);
    Out& raw(size_t off, const Bytes& v);
    Out& v(size_t off, const Bytes& v);
    Out& v(size_t off, const std::string& s) { return v(off, bytes(s)); }
    Bytes done() const;
private:
    uint8_t code_;
    Bytes fixed_, data_;
};

struct Verb {
    uint32_t code = 0;
    Bytes bytes;
};

// The DES steps of the sign-on exchange.
constexpr Key kDeriveKey = {0x3c, 0x7a, 0x9e, 0x52, 0xd4, 0xb8, 0xf0, 0x16};
constexpr Key kVector = {'h', 'Q', 'h', 'Q', 'h', 'Q', 'h', 'Q'};
void cbc(bool encrypt, const Key& key, const Key& iv, uint8_t* data, size_t len);   // len % 8 == 0, or a residual
Key derive(const Bytes& password);
Key randomKey();

struct SignOnResult {
    uint8_t result = 0xFF;
    uint8_t registration = 0, compression = 0, auth = 0;
    uint16_t maxObjects = 0;
    uint8_t eResult = 0;
    Bytes eventVector;
    uint32_t commTimeout = 0;
    bool gotEResp = false;
};

struct QueryResult {
    std::vector<Verb> replies;   // everything before the closing EndTxn
    uint8_t vote = 0, reason = 0;
    bool ended = false;          // an EndTxn closed the stream
};

class Client {
public:
    Client() = default;
    ~Client();
    // One connection has one owner.
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    Client(Client&& o) noexcept;
    bool connect(int port);
    // Takes over a connection accepted elsewhere (one the server opened).
    void adopt(int fd);
    void close();
    bool sendRaw(const Bytes& b);
    bool send(const Bytes& verb) { return sendRaw(verb); }
    // One verb, or false on close, time-out or a broken frame.
    bool recv(Verb& out, int timeoutMs = 10000);
    // Exactly n bytes as they come, frame or not.
    bool recvBytes(Bytes& out, size_t n, int timeoutMs = 10000);
    // True when the server closes the connection within the time.
    bool closedByPeer(int timeoutMs = 10000);

    // Identify; keeps the code page and the function map.
    bool identify();
    SignOnResult signOn(const std::string& node, uint8_t type = 4, uint8_t kind = 2, const std::string& owner = "");
    // The mutual proof; returns the AuthResult byte (0xFF when none came)
    // and sets proofOk when the server's R1 equalled our K2.
    uint8_t authenticate(const std::string& password);
    // Identify, sign-on, authentication; true when signed on.
    bool logon(const std::string& node, const std::string& password, uint8_t type = 4);

    // BeginTxn, the verbs, EndTxn with the vote; the server's vote and reason.
    bool change(const std::vector<Bytes>& verbs, uint8_t& vote, uint8_t& reason, uint8_t myVote = 1);
    QueryResult query(const Bytes& verb);

    Bytes serverText(const std::string& s) const { return codePage == 22 ? ebcdic(s) : bytes(s); }
    bool hasFunction(unsigned bit) const { return functions[bit / 8] & (0x80 >> (bit % 8)); }

    uint8_t codePage = 21;
    bool largeBuffers = true;    // bit 7 of the client's function map at sign-on
    uint8_t functions[16] = {};
    Verb identifyResp;
    bool haveKey = false;
    Key sessionKey{};
    bool proofOk = false;
    Verb lastAuthResult;

private:
    bool readExact(uint8_t* p, size_t n, int timeoutMs);
    int fd_ = -1;
    Bytes ahead_;            // bytes read beyond the verb asked for
    size_t aheadAt_ = 0;
};

// Verbs the tests send often.
Bytes verUpd(const Client& c, const std::string& oldPw, const std::string& newPw);
Bytes openReg(const Client& c, const std::string& password, const std::string& contact);
Bytes fsAdd(const Client& c, const std::string& name, const std::string& type, const Bytes& info, uint8_t delim,
            uint16_t value, uint64_t occupancy, uint64_t capacity);
Bytes fsQry(const Client& c, const std::string& node, const Bytes& pattern);
// Object data: a Data verb, or ExtendedData in the 12-byte header.
Bytes dataVerb(const Bytes& body);
Bytes extDataVerb(const Bytes& body);
// The body of a received Data or ExtendedData verb.
Bytes dataOf(const Verb& v);
Bytes eventLog(uint16_t number, uint8_t severity, uint16_t count, const Bytes& inserts, const std::string& text);

} // namespace tsc
