// A session of the test server: identification, sign-on, the mutual
// authentication and the loop that serves a signed-on client.
#include "srvsession.h"
#include "srvverbs.h"

#include <cstring>
#include <openssl/crypto.h>
#include <unistd.h>

namespace zqs {

namespace {
// Runs a session from its first verb to its close, strictly in the order identify, signOn (which
// may call authenticate), serve. Verbs are read through next, which closes the connection itself
// when it fails, so a false result passes straight up the call chain and the callers only return.
// fault and end are the other ways out, and whichever closes first leaves the journalled reason.
// signOn settles the state the later steps rely on: kind_, sessionType_, node_, the verb size
// limit maxVerb_ and, through authenticate, the session key.
const char* sessionTypeName(int t)
{
    switch (t) {
    case 2: return "open-registration";
    case 3: return "node-update-verifier";
    case 4: return "backup-client";
    case 5: return "scheduled";
    case 6: return "admin-console";
    case 7: return "admin";
    case 8: return "admin-update-verifier";
    case 10: return "admin-mount";
    default: return "unknown";
    }
}
} // namespace

// The initializers follow the declaration order in the class: faults_ must stay declared before
// conn_, which is built from it, and cat_ before store_.
Session::Session(int fd, const Config& cfg, Catalog& cat, Journal& journal, int number)
    : cfg_(cfg), cat_(cat), journal_(journal), number_(number), faults_(cfg.faultsFor(number)),
      conn_(fd, journal, number, faults_, cfg.server.idleTimeout), store_(cat)
{
    // Kept as a server code page byte, because names arrive in that code page: in EBCDIC a slash
    // is 0x61, not 0x2F.
    delimiter_ = serverText("/")[0];
}

// Does not return a verdict: the caller must still return false so that the session unwinds.
void Session::fault(const char* cls, const std::string& detail)
{
    journal_.line(number_, "FAULT", std::string(cls) + ": " + detail);
    end("after a fault");
}

// Only the first call has an effect. The open test makes later calls silent, so run can finish
// with "session over" without adding a second CLOSE line after a sign-off or a fault.
void Session::end(const std::string& why)
{
    if (!conn_.open()) return;
    journal_.line(number_, "CLOSE", why);
    conn_.close();
}

// Call it once after reading the fields and before using them: the view remembers a failed read,
// so one test covers them together. When several things are wrong, a bad vchar names the fault
// first, then a bad layout; what remains counts as a short verb.
bool Session::checked(VerbView& v)
{
    if (!v.bad() && v.layoutSound()) return true;
    fault(v.badVchar() ? "badvchar" : v.badLayout() ? "badlayout" : "shortverb", std::string(verbName(v.code())) + ": " + v.fault());
    return false;
}

// TooBig leaves the connection usable, so the caller can still end the transaction with a reason;
// Gone means nothing more can be sent.
Session::Reply Session::reply(const VerbBuilder& b)
{
    if (!b.fits(maxVerb_)) {
        journal_.line(number_, "NOTE", "reply of " + std::to_string(b.length()) + " bytes does not fit the buffer of "
                      + std::to_string(maxVerb_) + (b.overflow() ? " or its field descriptors" : ""));
        return Reply::TooBig;
    }
    return send(b.sealed()) ? Reply::Sent : Reply::Gone;
}

// gone and tooBig describe the latest reply only, so a caller has to stop at the first false or
// the reason is overwritten before endAnswers sees it.
bool Session::answerOne(Answers& a, const VerbBuilder& b)
{
    Reply r = reply(b);
    a.gone = r == Reply::Gone;
    a.tooBig = r == Reply::TooBig;
    if (r == Reply::Sent) ++a.sent;
    return r == Reply::Sent;
}

// The order of the tests is the order of precedence. With 3 answers sent and no trouble the
// transaction ends with vote 1, reason 0; with none sent, vote 2 and kReasonNoMatch. If the fourth
// answer was too big, the vote is 2 with kReasonUnsupported although 3 went out.
bool Session::endAnswers(const Answers& a, bool listed)
{
    if (a.gone) return false;
    if (!listed) {
        journal_.line(number_, "NOTE", "catalogue: " + cat_.error());
        endTxn(2, kReasonCatalog);
    } else if (a.tooBig) {
        endTxn(2, kReasonUnsupported);
    } else {
        endTxn(a.sent ? 1 : 2, a.sent ? 0 : kReasonNoMatch);
    }
    return true;
}

bool Session::next(Received& r, bool deferData)
{
    // The client has every answer by now: the log's pages are copied while
    // it is busy with what it sends next.
    cat_.checkpoint();
    // The limit is the session's current one, so a larger buffer agreed in signOn applies from the
    // next verb on.
    conn_.recv(maxVerb_, r, deferData);
    switch (r.status) {
    case RecvStatus::Ok:
        // Verbs of a header only carry nothing more.
        switch (r.code) {
        case vIdentify: case vSignOff: case vPing: case vBeginTxn: case vConfirm: case vAuthQry:
            if (r.verb.size() != kHeaderLen) {
                fault("badlayout", std::string(verbName(r.code)) + " of " + std::to_string(r.verb.size()) + " bytes");
                return false;
            }
            break;
        default:
            break;
        }
        return true;
    case RecvStatus::Closed:
        // A connection already closed on this side has its CLOSE line; only a close by the peer is
        // still to be journalled.
        if (conn_.open()) journal_.line(number_, "CLOSE", "peer closed the connection");
        conn_.close();
        return false;
    case RecvStatus::Timeout: end("idle for " + std::to_string(cfg_.server.idleTimeout) + " s"); return false;
    case RecvStatus::Malformed: end("after a malformed verb"); return false;
    }
    return false;
}

// Even a Ping counts as a sequence fault here, unlike in identify and signOn. When next fails it
// has already closed the connection, so nothing is left to do after the loop.
void Session::waitForClose()
{
    Received r;
    while (next(r)) {
        if (r.code == vSignOff) { end("signed off"); return; }
        fault("sequence", std::string(verbName(r.code)) + " after a refused sign-on");
        return;
    }
}

// A node without settings of its own falls back to the registration defaults, whereas an unlisted
// administrator gets null, which signOn turns into result 3.
const PrincipalCfg* Session::settingsOf(int kind, const std::string& name) const
{
    const auto& m = kind == kAdmin ? cfg_.admins : cfg_.nodes;
    auto it = m.find(name);
    if (it != m.end()) return &it->second;
    return kind == kNode ? &cfg_.registration : nullptr;
}

// The verifier depends on the bytes of the password, so the same text is derived once in ASCII and
// once in EBCDIC; authenticate later picks the one for the server's code page. If the first
// derivation fails, v22 is left untouched.
bool Session::deriveBoth(const Bytes& serverCpPassword, DesKey& v21, DesKey& v22) const
{
    std::string ascii = fromServerCP(cfg_.server.codePage, serverCpPassword);
    return deriveKey(toServerCP(kCodePageAscii, ascii), cfg_.server.deriveKey, cfg_.server.cryptVector, v21)
        && deriveKey(toServerCP(kCodePageEbcdic, ascii), cfg_.server.deriveKey, cfg_.server.cryptVector, v22);
}

void Session::run()
{
    journal_.line(number_, "OPEN", "session " + std::to_string(number_) + " pid " + std::to_string(getpid()));
    // Reset wins when both switches are set, and the connection closes before any verb is read.
    if (faults_.drop > 0 || faults_.reset > 0) {
        journal_.line(number_, "SWITCH", faults_.reset > 0 ? "reset" : "drop");
        journal_.line(number_, "CLOSE", "dropped at once");
        conn_.close(faults_.reset > 0);
        return;
    }
    if (identify() && signOn()) {
        // These two session types get their stream before the first verb is served.
        if (kind_ == kAdmin && (sessionType_ == 6 || sessionType_ == 10)) streamConsole();
        serve();
    }
    end("session over");
    // Has to come after end: the server opens its own connection to the client only once this one
    // is closed.
    if (prompt_.wanted) prompt();
}

// Pings are answered for as long as the client sends them; any verb but Identify or SignOff then
// ends the session.
bool Session::identify()
{
    Received r;
    for (;;) {
        if (!next(r)) return false;
        if (r.code == vPing) { send(VerbBuilder(vPing, 4).finish()); continue; }
        if (r.code == vSignOff) { end("signed off"); return false; }
        if (r.code != vIdentify) { fault("sequence", std::string(verbName(r.code)) + " where Identify was expected"); return false; }
        break;
    }
    const ServerCfg& s = cfg_.server;
    // The fixed part is 45 bytes: the 16 function bytes start at 29, and 29 + 16 = 45. The two
    // names go behind it, with their descriptors at 13 and 17.
    VerbBuilder b(vIdentifyResp, 45);
    NfDate d = serverDate();
    b.u8(4, s.serverByte).u8(5, s.codePage).raw(6, d.data(), 7)
        .vchar(13, serverText(s.name)).vchar(17, serverText(s.type))
        .u16(21, s.version).u16(23, s.release).u16(25, s.level).u16(27, s.subLevel)
        .raw(29, s.functions, 16);
    return send(b.finish());
}

// Sends its refusals as result codes and then waits for the client to leave, while a malformed
// field closes the connection at once. True means that serve may start.
bool Session::signOn()
{
    Received r;
    for (;;) {
        if (!next(r)) return false;
        if (r.code == vPing) { send(VerbBuilder(vPing, 4).finish()); continue; }
        if (r.code == vSignOff) { end("signed off"); return false; }
        if (r.code != vSignOn) { fault("sequence", std::string(verbName(r.code)) + " where SignOn was expected"); return false; }
        break;
    }
    // 42 is the end of the last fixed field, the 16-byte map at 26.
    VerbView v(r.verb, r.code, 42);
    uint8_t marker = v.u8(4);
    Bytes platform = v.vchar(5);
    sessionType_ = v.u8(9);
    kind_ = v.u8(10);
    Bytes nodeBytes = v.vchar(11);
    Bytes ownerBytes = v.vchar(15);
    Bytes language = v.vchar(20);
    Bytes clientMap = v.raw(26, 16);
    if (!checked(v)) return false;
    node_ = clientText(nodeBytes);
    owner_ = clientText(ownerBytes);

    bool admin = kind_ == kAdmin;
    bool adminType = sessionType_ == 6 || sessionType_ == 7 || sessionType_ == 8 || sessionType_ == 10;
    bool nodeType = sessionType_ >= 2 && sessionType_ <= 5;
    if (kind_ != kAdmin && kind_ != kNode) { fault("badfield", "SignOn: sign-on kind " + std::to_string(kind_)); return false; }
    if (marker != (admin ? 0x67 : 0x66)) { fault("badfield", "SignOn: byte 4 is 0x" + hexOf(&marker, 1) + " for sign-on kind " + std::to_string(kind_)); return false; }
    if (admin ? !adminType : !nodeType) { fault("badfield", "SignOn: session type " + std::to_string(sessionType_) + " for sign-on kind " + std::to_string(kind_)); return false; }
    if (node_.empty() || node_.size() > 64) { fault("badfield", "SignOn: node name of " + std::to_string(node_.size()) + " characters"); return false; }
    if (node_ != upper(node_)) { fault("badfield", "SignOn: node name \"" + node_ + "\" not in upper case"); return false; }
    journal_.line(number_, "NOTE", std::string("sign-on ") + (admin ? "admin " : "node ") + shown(node_) + " type "
                  + sessionTypeName(sessionType_) + " owner \"" + shown(owner_) + "\" platform \"" + shown(platform)
                  + "\" language \"" + shown(language) + "\"");
    // Both sides must offer large buffers. clientMap[0] may be read because checked has confirmed
    // the 16 bytes.
    if (cfg_.hasFunction(5) && (clientMap[0] & 0x01)) maxVerb_ = kLargeBuffer;

    uint8_t eresult = 0;
    // This exchange comes before SignOnResp and only for nodes. A nonzero result ends the sign-on
    // here, so the client then gets no SignOnResp.
    if (kind_ == kNode && cfg_.hasFunction(6)) {
        if (!next(r)) return false;
        if (r.code != vSignOnEnhanced) { fault("sequence", std::string(verbName(r.code)) + " where SignOnEnhanced was expected"); return false; }
        VerbView e(r.verb, r.code, 33);
        uint16_t cv = e.u16(4), cr = e.u16(6), cl = e.u16(8), cs = e.u16(10);
        Bytes ptext = e.vchar(12);
        uint8_t ckind = e.u8(16);
        if (!checked(e)) return false;
        journal_.line(number_, "NOTE", "client " + std::to_string(cv) + "." + std::to_string(cr) + "." + std::to_string(cl)
                      + "." + std::to_string(cs) + " kind " + std::to_string(ckind) + " platform text \"" + shown(ptext) + "\"");
        if (faults_.signOnEResult >= 0) eresult = uint8_t(faults_.signOnEResult);
        Bytes vec = cfg_.server.eventVector;
        // Cuts the vector or pads it with zeros to the length the switch asks for.
        if (faults_.eventVectorLength >= 0) vec.resize(size_t(faults_.eventVectorLength), 0);
        VerbBuilder b(vSignOnEResp, 29);
        b.u8(4, eresult).vchar(5, vec).u32(9, cfg_.server.commTimeout);
        if (!send(b.finish())) return false;
        if (eresult != 0) { waitForClose(); return false; }
    }

    const PrincipalCfg* settings = settingsOf(kind_, node_);
    Principal known;
    bool found = cat_.findPrincipal(kind_, node_, known);
    // A look-up that failed also reports not found; the catalogue's error text tells it from a
    // name that does not exist.
    if (!found && !cat_.error().empty()) journal_.line(number_, "NOTE", "catalogue: " + cat_.error());
    uint8_t result = 0;
    // A registration session is judged only by whether registration is open, since its node may
    // not exist yet. Otherwise an unknown name gives 3 and an expired one 2, except for the two
    // update-verifier types, which an expired principal may still use.
    if (sessionType_ == 2)
        result = cfg_.server.registrationOpen ? 0 : 3;
    else if (!found || !settings)
        result = 3;
    else if (known.expired && sessionType_ != 3 && sessionType_ != 8)
        result = 2;
    nodeExpired_ = found && known.expired;
    // Replaces the computed result, so it can force a refusal as well as lift one.
    if (faults_.signOnResult >= 0) result = uint8_t(faults_.signOnResult);

    // A refused name may have no settings, yet the response still needs values for its fields.
    const PrincipalCfg& p = settings ? *settings : cfg_.registration;
    // A negative setting means the principal has none and the server's applies; 1 turns
    // authentication on and other values turn it off.
    uint8_t authByte = (p.authentication >= 0 ? p.authentication == 1 : cfg_.server.authentication) ? 1 : 0;
    if (faults_.authByte >= 0) authByte = uint8_t(faults_.authByte);
    VerbBuilder b(vSignOnResp, 18);
    b.vchar(4, serverText(cfg_.server.signOnName)).u8(8, result).u8(9, cfg_.server.registrationOpen ? 1 : 2)
        .u8(10, p.compression).u8(11, p.setting11).u8(12, p.setting13).u8(13, p.setting14).u8(14, p.setting15)
        .u8(15, authByte).u16(16, p.maxTxnObjects ? p.maxTxnObjects : cfg_.server.maxTxnObjects);
    if (!send(b.finish())) return false;
    // 19 goes on like 0; other results stop the sign-on.
    if (result != 0 && result != 19) {
        journal_.line(number_, "NOTE", "sign-on refused with result " + std::to_string(result));
        waitForClose();
        return false;
    }
    // Returns before authByte is looked at, so a registration session has no key and haveKey_
    // stays false.
    if (sessionType_ == 2) {
        journal_.line(number_, "NOTE", "registration session for " + node_);
        return true;
    }
    if (authByte == 1) return authenticate();
    if (authByte == 0) {
        sendAuthResult(1);
        journal_.line(number_, "NOTE", "signed on without authentication");
        return true;
    }
    // Reached only when the authByte switch has set a value other than 0 or 1.
    waitForClose();   // an authentication setting the client cannot serve
    return false;
}

// The switch changes only the byte the client is told; authenticate goes on by its own comparison.
void Session::sendAuthResult(uint8_t result)
{
    if (faults_.authResult >= 0) result = uint8_t(faults_.authResult);
    NfDate d = serverDate();
    VerbBuilder b(vAuthResult, 12);
    b.raw(4, d.data(), 7).u8(11, result);
    send(b.finish());
}

// Both sides prove that they know the verifier without sending it. The client sends K1 and K2
// encrypted under it; the server returns K2 and a random R2 under K1; the client must then send
// back R2 alone under K1.
bool Session::authenticate()
{
    Received r;
    if (!next(r)) return false;
    if (r.code != vSignOnAuth) { fault("sequence", std::string(verbName(r.code)) + " where SignOnAuth was expected"); return false; }
    VerbView v(r.verb, r.code, 8);
    Bytes keys = v.vchar(4);
    if (!checked(v)) return false;
    // The copies below take exactly two 8-byte keys.
    if (keys.size() != 16) { fault("badfield", "SignOnAuth: " + std::to_string(keys.size()) + " bytes of keys instead of 16"); return false; }

    Principal known;
    cat_.findPrincipal(kind_, node_, known);
    // Must match the code page the client derived its key from, or the decryption yields wrong
    // keys.
    const DesKey& pk = cfg_.server.codePage == kCodePageEbcdic ? known.verifier22 : known.verifier21;
    // Works in place: afterwards keys holds K1 and K2 in the clear.
    desChain(false, pk, cfg_.server.cryptVector, keys.data(), keys.size());
    DesKey k1, k2;
    memcpy(k1.data(), keys.data(), 8);
    memcpy(k2.data(), keys.data() + 8, 8);

    // The proof: R1 is the client's K2, R2 a challenge of our own.
    DesKey r2 = randomKey();
    uint8_t proof[16];
    memcpy(proof, k2.data(), 8);
    memcpy(proof + 8, r2.data(), 8);
    // Flipping the first byte spoils the K2 the client expects to find, so it can test its own
    // check of the server.
    if (faults_.badProof > 0) { proof[0] ^= 0xFF; journal_.line(number_, "SWITCH", "badproof"); }
    desChain(true, k1, cfg_.server.authVector, proof, 16);
    VerbBuilder b(vSignOnAuth, 8);
    b.vchar(4, proof, 16);
    if (!send(b.finish())) return false;

    if (!next(r)) return false;
    if (r.code != vSignOnAuth) { fault("sequence", std::string(verbName(r.code)) + " where SignOnAuth was expected"); return false; }
    VerbView a(r.verb, r.code, 8);
    Bytes answer = a.vchar(4);
    if (!checked(a)) return false;
    uint8_t expect[8];
    // Encrypting R2 afresh as a single block differs from its second-block form in the proof, so
    // echoing those bytes does not pass.
    memcpy(expect, r2.data(), 8);
    desChain(true, k1, cfg_.server.authVector, expect, 8);
    // The length is tested first so that the comparison never reads past a short answer;
    // CRYPTO_memcmp takes the same time wherever the bytes differ.
    bool ok = answer.size() == 8 && CRYPTO_memcmp(answer.data(), expect, 8) == 0;
    // Wipes the decrypted keys before the outcome is acted on, so the refusal path is covered too.
    OPENSSL_cleanse(keys.data(), keys.size());
    sendAuthResult(ok ? 1 : 0);
    if (!ok) {
        journal_.line(number_, "NOTE", "authentication refused for " + node_);
        waitForClose();
        return false;
    }
    // Set only after the client's answer has matched, so haveKey_ implies a completed exchange.
    key_ = k1;
    haveKey_ = true;
    journal_.line(number_, "NOTE", "authenticated " + node_);
    return true;
}

// Handlers return false when the session is over, and true to go on with the next verb. Verbs that
// belong inside a transaction are not listed, so one that arrives here ends the session as a
// sequence fault.
void Session::serve()
{
    Received r;
    while (next(r)) {
        switch (r.code) {
        case vPing:
            if (faults_.refusePing > 0) {
                journal_.line(number_, "SWITCH", "refuseping");
                end("ping refused");
                return;
            }
            send(VerbBuilder(vPing, 4).finish());
            break;
        case vSignOff:
            end("signed off");
            return;
        case vCSQryPending: {
            VerbView v(r.verb, r.code, 20);
            if (!csQryPending(v)) return;
            break;
        }
        case vCSStartOp:
        case vCSResults:
            if (!csStartOrResult(r)) return;
            break;
        case vAdmCmd: {
            VerbView v(r.verb, r.code, 10);
            if (!admCmd(v)) return;
            break;
        }
        case vEventLog: {
            VerbView v(r.verb, r.code, 30);
            if (!eventLog(v)) return;
            break;
        }
        case vBeginTxn:
        case vBeginTxnEnhanced:
            if (!transaction(r)) return;
            break;
        case vNoQueryRestore: {
            VerbView v(r.verb, r.code, fixedLength(r.code));
            if (!noQueryRestore(v)) return;
            break;
        }
        default:
            fault("sequence", std::string(verbName(r.code)) + " (" + std::to_string(r.code) + ") outside a transaction");
            return;
        }
    }
}

} // namespace zqs
