// The scheduler verbs byte for byte against an independent encoder written
// with Python's struct module: what the client builds must equal what the
// encoder writes, and what the encoder writes as the server must parse to
// the expected record, or be refused when a length does not fit.
#include "cli/clschedverbs.h"
#include "runtime/retcodes.h"
#include "tests/support/signontest.h"

#include <array>
#include <cstdio>
#include <functional>

namespace {

// The encoder: every layout as a Python function returning bytes.
const char* kEncoder = R"PY(
import struct, sys
D = bytes([0x07, 0xe8, 3, 5, 10, 20, 30])
def vchars(fixed, texts):
    descs, off = [], 0
    for t in texts:
        descs.append((off, len(t))); off += len(t)
    return descs, b''.join(texts)
def qrypending(node, addr=None, port=None):
    if addr is None:
        return struct.pack('>HBBHHIHHHH', 20 + len(node), 0x20, 0xa5, 0, len(node), 0, 0, 0, 0, 0) + node
    (a, b, c), data = vchars(20, [node, addr, port])
    return struct.pack('>HBBHHIHHHH', 20 + len(data), 0x20, 0xa5, a[0], a[1], 1, b[0], b[1], c[0], c[1]) + data
def startop(name, node):
    return struct.pack('>HBBHHHH7s', 19 + len(name) + len(node), 0x22, 0xa5, len(name), len(node), 0, len(name), D) + name + node
def results(name, node, code):
    return struct.pack('>HBBHHHH7sHi', 25 + len(name) + len(node), 0x23, 0xa5, len(name), len(node), 0, len(name), D,
                       1 if code == 0 else 0, code) + name + node
def qryscheds(node):
    return struct.pack('>HBBHH', 8 + len(node), 0x24, 0xa5, 0, len(node)) + node
def pendresp(name, action, opts, objs, rc, rp, qp, mode, namelen=None, extra=0):
    (n, o, b), data = vchars(49, [name, opts, objs])
    if namelen is not None: n = (n[0], namelen)
    return struct.pack('>HBBIHH7siiiHHHHhhhi', 49 + len(data) - extra, 0x21, 0xa5, 0, n[0], n[1], D, 15, 60, action,
                       o[0], o[1], b[0], b[1], rc, rp, qp, mode) + data[:len(data) - extra]
def schedresp(name, desc, action, opts=b'', objs=b''):
    (n, d, o, b), data = vchars(61, [name, desc, opts, objs])
    return struct.pack('>HBBIHHHHiiHHHHHiiiii7s', 61 + len(data), 0x25, 0xa5, 0, n[0], n[1], d[0], d[1], 90, action,
                       o[0], o[1], b[0], b[1], 5, 1, 2, 0, 0, 3, D) + data
def endtxn(vote, reason):
    return struct.pack('>HBBBB', 6, 0x13, 0xa5, vote, reason)
def ping(node):
    return struct.pack('>HBBHH', 8 + len(node), 0x26, 0xa5, 0, len(node)) + node
def confirm(answer):
    return struct.pack('>HBBB', 5, 0x0a, 0xa5, answer)
sys.stdout.write((EXPR).hex())
)PY";

// The encoder's bytes for a Python expression, as hex text.
std::string py(const std::string& expr)
{
    // The encoder holds EXPR once, inside parentheses, so an expression that joins several verbs
    // with + is turned to hex as a whole.
    std::string prog = kEncoder;
    prog.replace(prog.find("EXPR"), 4, expr);
    // mkstemp writes the file's real name over the X's, so this has to be a writable array and not
    // a pointer to a literal.
    char path[] = "/tmp/zqschedenc.XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    // The stream takes over fd, so the fclose below both flushes the script and closes the
    // descriptor. It has to come before popen, or Python could read an empty or partial file.
    FILE* f = fdopen(fd, "w");
    fputs(prog.c_str(), f);
    fclose(f);
    std::string out;
    FILE* p = popen(("python3 " + std::string(path)).c_str(), "r");
    EXPECT_NE(p, nullptr);
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    // pclose waits for Python and returns its status, so a mistake in an expression is reported
    // here with its text instead of showing up later as a puzzling byte difference. The script can
    // be removed only after this.
    EXPECT_EQ(pclose(p), 0) << expr;
    unlink(path);
    return out;
}

// The name is in lower case on purpose, as the cases expect NIGHTLY on the wire. The date bytes
// equal the encoder's D, which startop and results write; change one and the other must follow.
schedRecord nightly()
{
    schedRecord r{};
    strcpy(r.name, "nightly");
    r.nameLen = 7;
    const uint8_t d[NFDATE_LEN] = {0x07, 0xe8, 3, 5, 10, 20, 30};
    memcpy(r.startDate.b, d, NFDATE_LEN);
    return r;
}

// One exchange: build is run on a session whose peer answers with reply, then its return code is
// checked against rc and the bytes it sent against sent.
struct Built {
    const char* what;
    std::function<int(Sess_o*)> build;
    std::string reply;   // Python expression of the server's answer, "" for none
    int rc;
    std::string sent;    // Python expression of what the client must send
};

} // namespace

TEST(SchedVerbs, BuiltVerbsMatchTheEncoder)
{
    // The lambdas below hold r by reference, so it must outlive the loop that calls them.
    schedRecord r = nightly();
    // Both queries get the same port and address, but mode 1 must leave them out: 20 + 5 = 25
    // bytes. Mode 2 appends them to the node name, with the address at offset 5, length 9, and the
    // port at offset 14, length 4, making 38 bytes. For the reports, an answer of 1 confirms,
    // while 0 and 2 are refusals. A result of 0 sets the success field to 1, and any other code
    // sets it to 0 and travels as a signed number.
    const std::vector<Built> cases = {
        {"polling query: 20 bytes and the node name", [](Sess_o* s) { return SendSchedQuery(s, 1, "1501", "127.0.0.1"); },
         "", 0, "qrypending(b'ALPHA')"},
        {"prompted query: address then port after the node",
         [](Sess_o* s) { return SendSchedQuery(s, 2, "1501", "127.0.0.1"); }, "", 0,
         "qrypending(b'ALPHA', b'127.0.0.1', b'1501')"},
        {"start report, name upper-cased, confirmed", [&](Sess_o* s) { return cuSendStartOp(s, &r); }, "confirm(1)", 0,
         "startop(b'NIGHTLY', b'ALPHA')"},
        {"start report refused", [&](Sess_o* s) { return cuSendStartOp(s, &r); }, "confirm(0)", RC_SCHED_NOT_CONFIRMED,
         "startop(b'NIGHTLY', b'ALPHA')"},
        {"start report answered by another verb", [&](Sess_o* s) { return cuSendStartOp(s, &r); }, "endtxn(1, 0)",
         RC_INVALID_VERB, "startop(b'NIGHTLY', b'ALPHA')"},
        {"result 0 is a success", [&](Sess_o* s) { return cuSendSchedResult(s, &r, 0); }, "confirm(1)", 0,
         "results(b'NIGHTLY', b'ALPHA', 0)"},
        {"result 3 is a failure with its code", [&](Sess_o* s) { return cuSendSchedResult(s, &r, 3); }, "confirm(1)", 0,
         "results(b'NIGHTLY', b'ALPHA', 3)"},
        {"negative result keeps its sign", [&](Sess_o* s) { return cuSendSchedResult(s, &r, -1); }, "confirm(1)", 0,
         "results(b'NIGHTLY', b'ALPHA', -1)"},
        {"result refused", [&](Sess_o* s) { return cuSendSchedResult(s, &r, 0); }, "confirm(2)", RC_SCHED_NOT_CONFIRMED,
         "results(b'NIGHTLY', b'ALPHA', 0)"},
        {"schedule list request", [](Sess_o* s) { return cuRequestScheds(s); }, "", 0, "qryscheds(b'ALPHA')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty reply skips Python, since an empty expression has no bytes to turn to hex.
        PeerSession ps(c.reply.empty() ? "" : py(c.reply));
        ps.s->sessSetUint8(ps.s, SI_SERVER_CODEPAGE, 21);
        EXPECT_EQ(c.build(ps.s), c.rc);
        // The whole stream is compared, the verb and then the sign-off, so a stray extra verb or
        // byte fails as well as a wrong one.
        EXPECT_EQ(toHex(ps.sent()), toHex(hx(py(c.sent)) + hx(kSignOffBytes)));
    }
}

TEST(SchedVerbs, PendingScheduleParsed)
{
    // The three texts follow the 49 fixed bytes without terminators: the name at offset 0, length
    // 7, the options at 7, length 6, and the objects at 13, length 12, so the verb is 74 bytes
    // long.
    PeerSession ps(py("pendresp(b'NIGHTLY', 6, b'-quiet', b'touch /tmp/x', 3, 5, 12, 1)"));
    ps.s->sessSetUint8(ps.s, SI_SERVER_CODEPAGE, 21);
    schedRecord r;
    // Filling the record with 0x55 shows up a field the parser leaves unset or a text it does not
    // terminate; zeroed memory would hide both.
    memset(&r, 0x55, sizeof r);
    ASSERT_EQ(RecvSchedResp(ps.s, &r), 0);
    EXPECT_STREQ(r.name, "NIGHTLY");
    EXPECT_EQ(r.nameLen, 7);
    EXPECT_STREQ(r.action, "Command");
    EXPECT_EQ(r.actionCode, 6);
    EXPECT_STREQ(r.options, "-quiet");
    EXPECT_STREQ(r.objects, "touch /tmp/x");
    // 15 and 60 are constants in the encoder's pendresp, as is the date; the retry, period and
    // mode values come from the call above.
    EXPECT_EQ(r.minutesToStart, 15);
    EXPECT_EQ(r.secondTime, 60);
    EXPECT_EQ(r.startDate.b[0], 0x07);
    EXPECT_EQ(r.startDate.b[6], 30);
    EXPECT_EQ(r.retryCount, 3);
    EXPECT_EQ(r.retryPeriod, 5);
    EXPECT_EQ(r.queryPeriod, 12);
    EXPECT_EQ(r.mode, 1);
}

TEST(SchedVerbs, PendingScheduleChecksAndRefusals)
{
    // Each text is one byte over its limit: a name holds at most 30 characters, options and
    // objects 511 each. The cases of 30 and 511 show that the limit itself is accepted.
    const std::string longName = "b'N' * 31", longText = "b'x' * 512";
    struct Case {
        const char* what;
        std::string reply;
        int rc;
    } cases[] = {
        {"no schedule: the parameters still count", "pendresp(b'', 0, b'', b'', 2, 7, 0, 2)", 0},
        {"action 7 is unknown", "pendresp(b'N', 7, b'', b'', 1, 1, 1, 1)", RC_SCHED_BAD_ACTION},
        {"a name of 30 fits", "pendresp(b'N' * 30, 0, b'', b'', 1, 1, 1, 1)", 0},
        {"a name of 31 does not", "pendresp(" + longName + ", 0, b'', b'', 1, 1, 1, 1)", RC_INVALID_VERB},
        {"options of 511 fit", "pendresp(b'N', 0, b'x' * 511, b'', 1, 1, 1, 1)", 0},
        {"options of 512 do not", "pendresp(b'N', 0, " + longText + ", b'', 1, 1, 1, 1)", RC_INVALID_VERB},
        {"objects of 512 do not", "pendresp(b'N', 0, b'', " + longText + ", 1, 1, 1, 1)", RC_INVALID_VERB},
        {"a text beyond the verb's end", "pendresp(b'N', 0, b'abc', b'defg', 1, 1, 1, 1, extra=2)", RC_INVALID_VERB},
        {"a name length beyond the verb", "pendresp(b'N', 0, b'', b'', 1, 1, 1, 1, namelen=400)", RC_INVALID_VERB},
        {"a verb shorter than the fixed part", "pendresp(b'', 0, b'', b'', 1, 1, 1, 1)[:40]", RC_INVALID_VERB},
        {"another verb", "endtxn(1, 0)", RC_INVALID_VERB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // pendresp with empty texts is 49 bytes and its header says so. For the cut case the
        // "[:40]" is taken off, a new length of 40 is packed in 2 bytes and bytes 2 to 39 follow.
        // With the old length the client would look for 9 bytes that do not come.
        std::string reply = c.reply;
        // A cut verb carries its cut length in its header.
        if (reply.find("[:40]") != std::string::npos)
            reply = "struct.pack('>H', 40) + " + reply.substr(0, reply.size() - 5) + "[2:40]";
        PeerSession ps(py(reply));
        ps.s->sessSetUint8(ps.s, SI_SERVER_CODEPAGE, 21);
        schedRecord r;
        memset(&r, 0x55, sizeof r);
        EXPECT_EQ(RecvSchedResp(ps.s, &r), c.rc);
        // A refused text leaves no part of the schedule behind.
        if (c.rc == RC_INVALID_VERB && c.reply.find("pendresp") == 0 && c.reply.find("[:40]") == std::string::npos) {
            // The name was 0x55 before the call, so a zero here was written by RecvSchedResp, even
            // where the name fitted and a later text was the one refused.
            EXPECT_EQ(r.name[0], 0);
        }
        if (std::string(c.what).rfind("no schedule", 0) == 0) {
            EXPECT_STREQ(r.name, "");
            // The retry and query settings are delivered though no schedule is pending, and a
            // query period of 0 comes through as 0.
            EXPECT_EQ(r.retryCount, 2);
            EXPECT_EQ(r.retryPeriod, 7);
            EXPECT_EQ(r.queryPeriod, 0);
            EXPECT_EQ(r.mode, 2);
        }
    }
}

TEST(SchedVerbs, ScheduleListEndsAsTheServerSays)
{
    // rcs holds the result of each successive call on one session. In the first case call one
    // passes over the nameless entry and returns DAILY with 0, and call two meets EndTxn and
    // returns 121, the end of the list.
    struct Case {
        const char* what;
        std::string reply;
        std::vector<int> rcs;
    } cases[] = {
        {"an empty entry is skipped; EndTxn ends the list",
         "schedresp(b'', b'', 0) + schedresp(b'DAILY', b'every day', 6, b'-x', b'ls') + endtxn(1, 0)", {0, 121}},
        {"abort with reason 2 is the normal end", "endtxn(2, 2)", {121}},
        {"abort with another reason returns it", "endtxn(2, 5)", {5}},
        {"an unknown action", "schedresp(b'DAILY', b'', 9)", {-1}},
        {"a description of 262 does not fit", "schedresp(b'DAILY', b'd' * 262, 0)", {RC_INVALID_VERB}},
        {"another verb", "confirm(1)", {RC_INVALID_VERB}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PeerSession ps(py(c.reply));
        ps.s->sessSetUint8(ps.s, SI_SERVER_CODEPAGE, 21);
        for (int want : c.rcs) {
            schedListRecord r{};
            // Each call reads on from where the last one stopped, so after a wrong result the
            // later ones would mean nothing and the test ends.
            ASSERT_EQ(cuReceiveScheds(ps.s, &r), want);
            if (want == 0) {
                EXPECT_STREQ(r.name, "DAILY");
                EXPECT_STREQ(r.description, "every day");
                EXPECT_STREQ(r.options, "-x");
                EXPECT_STREQ(r.objects, "ls");
                EXPECT_EQ(r.actionCode, 6);
                // From here on the values are constants in the encoder's schedresp, apart from the
                // action code; only the DAILY entry returns 0, so they can be written out.
                EXPECT_EQ(r.minutes, 90u);
                EXPECT_EQ(r.priority, 5);
                EXPECT_EQ(r.interval1, 1u);
                EXPECT_EQ(r.unit1, 2u);
                EXPECT_EQ(r.dayCode, 3u);
                EXPECT_EQ(r.date.b[1], 0xe8);
            }
        }
    }
}

TEST(SchedVerbs, InboundPingMustNameThisNode)
{
    // ALPHAX catches a comparison that stops after this node's 5 characters, and the empty name
    // one that uses the received length. The length of 200 points past a 13-byte verb, whereas the
    // 100 characters are really there, yet they too are an invalid verb and not a wrong node.
    struct Case {
        const char* what;
        std::string reply;
        int rc;
    } cases[] = {
        {"this node", "ping(b'ALPHA')", 0},
        {"another node", "ping(b'BETA')", RC_SCHED_WRONG_NODE},
        {"a node that begins like this one", "ping(b'ALPHAX')", RC_SCHED_WRONG_NODE},
        {"an empty name", "ping(b'')", RC_SCHED_WRONG_NODE},
        {"a name longer than the verb", "struct.pack('>HBBHH', 13, 0x26, 0xa5, 0, 200) + b'ALPHA'", RC_INVALID_VERB},
        {"a name too long for any node", "ping(b'A' * 100)", RC_INVALID_VERB},
        {"a plain ping", "struct.pack('>HBB', 4, 0x18, 0xa5)", RC_INVALID_VERB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PeerSession ps(py(c.reply));
        ps.s->sessSetUint8(ps.s, SI_SERVER_CODEPAGE, 21);
        EXPECT_EQ(cuRecvSchedPing(ps.s), c.rc);
    }
}
