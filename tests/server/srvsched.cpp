// Schedules of the test server: the pending schedule, the start and result
// of a schedule, the list of a node's schedules, and the connection the
// server opens to a client that waits to be prompted.
#include "srvsession.h"
#include "srvstmt.h"
#include "srvverbs.h"

#include <algorithm>
#include <arpa/inet.h>
#include <ctime>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zqs {

namespace {
// The seconds of a date (local time, as the server clock gives dates).
long long secondsOf(const NfDate& d)
{
    // The first two bytes are the year, high byte first, then come month, day, hour, minute and
    // second: 7, 232, 3, 5 is 7 * 256 + 232 = 2024, 5 March. struct tm counts years from 1900 and
    // months from 0, so this gives tm_year 124 and tm_mon 2.
    struct tm tmv = {};
    tmv.tm_year = ((d[0] << 8) | d[1]) - 1900;
    tmv.tm_mon = d[2] - 1;
    tmv.tm_mday = d[3];
    tmv.tm_hour = d[4];
    tmv.tm_min = d[5];
    tmv.tm_sec = d[6];
    // With -1 mktime decides itself whether summer time is in force; 0 would put dates in summer
    // an hour off.
    tmv.tm_isdst = -1;
    return (long long)mktime(&tmv);
}

// The date t seconds after d.
NfDate addSeconds(const NfDate& d, long long t) { return nfDateOf(time_t(secondsOf(d) + t)); }

// The longest wait for a prompted connection, so that no session lingers.
constexpr long long kLongestPromptWait = 600;

// Seconds between two windows of a schedule by its period (value and unit
// code: minutes, hours, days, weeks, months, quarters, years); 0 when it
// has no next window (indefinite, on demand, unknown, a value of 0).
long long periodSeconds(const ScheduleCfg& s)
{
    // Indexed by the unit code, 0 to 6. Months, quarters and years are fixed lengths of 30, 91 and
    // 365 days, so such windows drift against the calendar.
    static const long long unit[] = {60, 3600, 86400, 7 * 86400, 30 * 86400, 91 * 86400, 365 * 86400};
    // The configuration takes any 32-bit unit code, so the bound is tested before the table is
    // read.
    if (s.periodUnit >= sizeof unit / sizeof unit[0]) return 0;
    // Widened before the multiplication: the largest 32-bit value times a year still fits in 64
    // bits.
    return (long long)s.periodValue * unit[s.periodUnit];
}
} // namespace

// Fetches the start that noteRun stored for this node and schedule. False means that no usable
// start was found, and start is then left as it was.
bool Session::lastRun(const std::string& node, const std::string& name, NfDate& start)
{
    Stmt s(cat_.handle(), "SELECT start FROM schedruns WHERE node = ? AND name = ?", cat_.errorRef());
    s.bind(node).bind(name);
    if (s.step() != 1) return false;
    Bytes b = s.b(0);
    // The stored bytes must be exactly as long as a date, or the copy would overrun start or leave
    // a part of it unset.
    if (b.size() != start.size()) return false;
    std::copy(b.begin(), b.end(), start.begin());
    return true;
}

// Remembers a finished window, from which csQryPending works out the next one. A catalogue error
// is only journalled, and the client still gets its answer.
void Session::noteRun(const std::string& node, const std::string& name, const Bytes& start)
{
    Stmt s(cat_.handle(), "INSERT OR REPLACE INTO schedruns(node, name, start) VALUES(?, ?, ?)", cat_.errorRef());
    s.bind(node).bind(name).bind(start);
    if (s.step() != 0) journal_.line(number_, "NOTE", "catalogue: " + cat_.error());
}

// The first match in configuration order wins. The comparison is exact, so node must already be in
// upper case; the pointer goes into the configuration and is not the caller's to free.
const ScheduleCfg* Session::pendingFor(const std::string& node) const
{
    for (const auto& s : cfg_.schedules)
        if (s.node == node && s.pending) return &s;
    return nullptr;
}

// Takes the pending schedule, moves its start past a window that has already run, and answers with
// one verb in either case. False is returned only when the session is over; a reply too big for
// the buffer is journalled and the session goes on.
bool Session::csQryPending(VerbView& v)
{
    Bytes node = v.vchar(4);
    uint32_t prompted = v.u32(8);
    Bytes address = v.vchar(12), port = v.vchar(16);
    if (!checked(v)) return false;
    std::string name = upper(clientText(node));
    if (name.empty()) name = node_;
    journal_.line(number_, "SCHED", "query node " + shown(name) + (prompted == 1 ? " prompted address \"" + shown(address)
                  + "\" port \"" + shown(port) + "\"" : " polling"));
    const ScheduleCfg* s = pendingFor(name);
    VerbBuilder b(vCSQryPendResp, 49);
    // These values go out unchanged when nothing is pending; -1 is sent as 0xFFFF.
    int16_t retry = -1, retryPeriod = -1, queryPeriod = -1;
    uint32_t mode = 0;
    // A window fixed from the server's start comes nearer with each query;
    // once a window has run, the next is a period after it.
    long long startIn = 0;
    if (s) {
        // With startBase 1000 and startAt 300, a query at 1100 gives 200 seconds and one at 1400
        // gives -100, a window already open. Without startAt, startIn counts from each query anew.
        startIn = s->startAt >= 0 ? s->startBase + s->startAt - (long long)time(nullptr) : s->startIn;
        NfDate ran;
        if (lastRun(name, s->name, ran)) {
            long long period = periodSeconds(*s);
            // Both dates come from the server clock, so their difference holds. A run at 12:00
            // with an hourly period, asked about at 12:20, gives 2400 seconds.
            long long next = secondsOf(ran) + period - secondsOf(serverDate());
            if (period <= 0) {
                journal_.line(number_, "SCHED", "window of " + s->name + " at " + dateText(ran.data()) + " has run; none follows");
                // Clearing s leads to the "nothing pending" answer below.
                s = nullptr;
            } else if (startIn < next) {
                // The start is only ever moved later: one configured beyond the next period stays.
                startIn = next;
            }
        }
    }
    if (s) {
        NfDate now = serverDate();
        NfDate start = addSeconds(now, startIn);
        // Rounded up to whole minutes: 60 seconds are 1, 61 are 2, and a window already open is 0.
        uint32_t minutes = startIn > 0 ? uint32_t((startIn + 59) / 60) : 0;
        b.vchar(8, serverText(s->name)).raw(12, start.data(), 7).u32(19, minutes).u32(23, s->duration).u32(27, s->action)
            .vchar(31, serverText(s->options)).vchar(35, serverText(s->objects));
        retry = s->retry; retryPeriod = s->retryPeriod; queryPeriod = s->queryPeriod; mode = s->mode;
        journal_.line(number_, "SCHED", "pending " + s->name + " start " + dateText(start.data()) + " in " + std::to_string(minutes) + " minutes");
        // The wish is only noted here; run() acts on it once this session's connection is closed.
        // A later prompted query replaces it.
        if (prompted == 1) {
            prompt_.wanted = true;
            prompt_.address = clientText(address);
            prompt_.port = clientText(port);
            prompt_.node = faults_.pingName.empty() ? name : faults_.pingName;
            // An absolute time, so that whatever this session still takes is part of the wait.
            prompt_.due = time(nullptr) + time_t(startIn > 0 ? startIn : 0);
        }
    } else {
        journal_.line(number_, "SCHED", "nothing pending for " + shown(name));
    }
    b.u16(39, uint16_t(retry)).u16(41, uint16_t(retryPeriod)).u16(43, uint16_t(queryPeriod)).u32(45, mode);
    return reply(b) != Reply::Gone;
}

// Serves both verbs, which share their first 19 bytes; a result adds a 16-bit success field and a
// 32-bit code, which makes 25.
bool Session::csStartOrResult(const Received& r)
{
    bool result = r.code == vCSResults;
    size_t fixed = result ? 25 : 19;
    VerbView v(r.verb, r.code, fixed);
    uint16_t nodeOff = v.u16(4), nodeLen = v.u16(6), nameOff = v.u16(8), nameLen = v.u16(10);
    Bytes start = v.raw(12, 7);
    uint16_t success = result ? v.u16(19) : 0;
    uint32_t code = result ? v.u32(21) : 0;
    // This comes before the subtraction below, which would wrap round for a verb shorter than its
    // fixed part.
    if (v.bad()) { fault("shortverb", std::string(verbName(r.code)) + ": " + v.fault()); return false; }
    // The schedule name comes first in the data, the node name after it.
    size_t dataLen = r.verb.size() - fixed;
    // A name of 7 bytes and a node of 5 need offsets 0 and 7 and a data area of 12. The two copies
    // below rely on this to stay inside the verb.
    if (nameOff != 0 || nodeOff != nameLen || size_t(nameLen) + nodeLen != dataLen) {
        fault("badlayout", std::string(verbName(r.code)) + ": name at " + std::to_string(nameOff) + "+" + std::to_string(nameLen)
              + ", node at " + std::to_string(nodeOff) + "+" + std::to_string(nodeLen) + " in a data area of " + std::to_string(dataLen));
        return false;
    }
    const uint8_t* data = r.verb.data() + fixed;
    std::string name = clientText(Bytes(data, data + nameLen));
    std::string node = clientText(Bytes(data + nameLen, data + nameLen + nodeLen));
    // A negative switch value leaves the normal answer, 1.
    int answer = result ? faults_.results : faults_.startOp;
    uint8_t agree = answer >= 0 ? uint8_t(answer) : 1;
    if (result) {
        journal_.line(number_, "SCHED", "result " + shown(name) + " node " + shown(node) + " start " + dateText(start.data())
                      + " success " + std::to_string(success) + " code " + std::to_string(int32_t(code)) + " answer " + std::to_string(agree));
        // A result that is refused is not recorded, so its window stays pending. The node is put
        // in upper case because csQryPending looks it up that way.
        if (agree == 1 && start.size() == 7) noteRun(upper(node.empty() ? node_ : node), name, start);
    }
    else
        journal_.line(number_, "SCHED", "start " + shown(name) + " node " + shown(node) + " start " + dateText(start.data())
                      + " answer " + std::to_string(agree));
    VerbBuilder b(vConfirmResp, 5);
    b.u8(4, agree);
    return send(b.finish());
}

// Lists every schedule of the node, pending or not, as one verb each.
bool Session::csQrySchedules(VerbView& v)
{
    Bytes node = v.vchar(4);
    if (!checked(v)) return false;
    std::string name = upper(clientText(node));
    if (name.empty()) name = node_;
    journal_.line(number_, "SCHED", "list for " + shown(name));
    Answers a;
    for (const auto& s : cfg_.schedules) {
        if (s.node != name) continue;
        VerbBuilder b(vCSQrySchedResp, 61);
        b.vchar(8, serverText(s.name)).vchar(12, serverText(s.description)).u32(16, s.duration).u32(20, s.action)
            .vchar(24, serverText(s.options)).vchar(28, serverText(s.objects)).u16(32, s.priority)
            .u32(34, s.windowValue).u32(38, s.windowUnit).u32(42, s.periodValue).u32(46, s.periodUnit).u32(50, s.days)
            .raw(54, s.expiration.data(), 7);
        // Stops at the first answer that fails; a then tells whether it was too big or the
        // connection is gone.
        if (!answerOne(a, b)) break;
    }
    if (a.gone) return false;
    // The list ends with EndTxn; an empty list is "nothing matched".
    endTxn(a.tooBig ? 2 : a.sent ? 1 : 2, a.tooBig ? kReasonUnsupported : a.sent ? 0 : kReasonNoMatch);
    return true;
}

// Called by run() after the first session has ended. It waits, connects, sends the ping and serves
// the client in a second Session, all before it returns.
void Session::prompt()
{
    // Only the loopback interface: a test server calls no other host.
    struct sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    char* end = nullptr;
    unsigned long port = strtoul(prompt_.port.c_str(), &end, 10);
    if (inet_pton(AF_INET, prompt_.address.c_str(), &sa.sin_addr) != 1 || (ntohl(sa.sin_addr.s_addr) >> 24) != 127
        || prompt_.port.empty() || *end || port == 0 || port > 65535) {
        journal_.line(number_, "PROMPT", "not a loopback address and port: \"" + shown(prompt_.address) + "\" \"" + shown(prompt_.port) + "\"");
        return;
    }
    sa.sin_port = htons(uint16_t(port));
    long long wait = (long long)(prompt_.due - time(nullptr));
    if (wait > kLongestPromptWait) wait = kLongestPromptWait;
    journal_.line(number_, "PROMPT", "connecting to " + prompt_.address + ":" + prompt_.port + " in " + std::to_string(wait > 0 ? wait : 0) + " s");
    // Written out before the sleep, or the line could appear only after the wait.
    journal_.flush();
    if (wait > 0) sleep(unsigned(wait));
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa) != 0) {
        journal_.line(number_, "PROMPT", "connection refused");
        if (fd >= 0) ::close(fd);
        return;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The same number keeps the journal lines together and selects the same fault switches. The
    // new session has the descriptor from here on.
    Session s(fd, cfg_, cat_, journal_, number_);
    s.prompt_.wanted = false;
    VerbBuilder b(vInboundPing, 8);
    b.vchar(4, s.serverText(prompt_.node));
    s.journal_.line(number_, "PROMPT", "inbound ping names " + prompt_.node);
    if (!s.send(b.finish())) return;
    // The client signs on over the connection it accepted.
    if (s.identify() && s.signOn()) s.serve();
    s.end("prompted session over");
}

} // namespace zqs
