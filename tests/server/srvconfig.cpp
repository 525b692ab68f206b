// Reads the test server's configuration file (format in README.md).
#include "srvconfig.h"
#include "srvverbs.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zqs {

// Turns the configuration text into a Config, line by line. The loader sets defaults, then hands
// section headers and key lines to a parser that remembers the current section and writes most
// values straight into the Config. Classes, their groups and references to policies or option sets
// may come in any order, so they are joined and checked in a last pass once the file is read. The
// first error ends the load with a message. Fault settings exist for the whole server and per
// session, and are merged when a session asks for its own.
const DesKey kBuiltinDeriveKey = {0x3c, 0x7a, 0x9e, 0x52, 0xd4, 0xb8, 0xf0, 0x16};
const DesKey kBuiltinVector = {'h', 'Q', 'h', 'Q', 'h', 'Q', 'h', 'Q'};

// Lays the settings of o over these. Whether o sets a field is told by its value, so the test
// differs with the kind of field.
void Faults::mergeFrom(const Faults& o)
{
    // A negative number counts as unset, so 0 is a real setting: "drop = no" for one session turns
    // off a general "drop = yes".
    auto i = [](int& a, int b) { if (b >= 0) a = b; };
    // Here 0 counts as unset, so an override can replace a verb code but not clear it.
    auto u = [](uint32_t& a, uint32_t b) { if (b) a = b; };
    i(drop, o.drop); i(reset, o.reset); i(closeAfter, o.closeAfter); i(halfCloseAfter, o.halfCloseAfter);
    u(badMagic, o.badMagic); u(shortLength, o.shortLength); u(longLength, o.longLength);
    u(extLength, o.extLength); u(badVchar, o.badVchar);
    // The two codes form a pair and are taken together, or a reply could be mixed from two
    // sections.
    if (o.unexpectedAt) { unexpectedAt = o.unexpectedAt; unexpectedCode = o.unexpectedCode; }
    i(signOnResult, o.signOnResult); i(signOnEResult, o.signOnEResult); i(authByte, o.authByte);
    i(badProof, o.badProof); i(authResult, o.authResult); i(confirm, o.confirm);
    i(abortReason, o.abortReason); i(abortTxn, o.abortTxn);
    if (!o.policyItems.empty()) policyItems = o.policyItems;
    if (!o.optionItems.empty()) optionItems = o.optionItems;
    if (!o.fsInfo.empty()) fsInfo = o.fsInfo;
    i(eventVectorLength, o.eventVectorLength);
    i(unsorted, o.unsorted); i(delayMs, o.delayMs); i(dropAtObject, o.dropAtObject);
    i(unavailableAt, o.unavailableAt); i(mountAt, o.mountAt); i(badAttr, o.badAttr);
    i(longNames, o.longNames); i(dotDot, o.dotDot); i(wrongId, o.wrongId); i(confirmEvery, o.confirmEvery);
    i(shortDataAt, o.shortDataAt); i(shortDataBytes, o.shortDataBytes); i(endTwiceAt, o.endTwiceAt);
    i(cutDataAt, o.cutDataAt); i(stallAt, o.stallAt); i(stallMs, o.stallMs);
    i(startOp, o.startOp); i(results, o.results); i(refusePing, o.refusePing);
    if (!o.pingName.empty()) pingName = o.pingName;
    if (!o.admSplit.empty()) admSplit = o.admSplit;
    i(admChunk, o.admChunk); i(admDrop, o.admDrop); i(unknownRecord, o.unknownRecord);
    // The clock has a flag of its own because no clock value is set aside to mean unset.
    if (o.hasClock) { hasClock = true; clock = o.clock; }
}

// Works on a copy, so the general settings stay as loaded. A session without a section of its own
// gets them unchanged.
Faults Config::faultsFor(int session) const
{
    Faults f = faults;
    auto it = sessionFaults.find(session);
    if (it != sessionFaults.end()) f.mergeFrom(it->second);
    return f;
}

namespace {

std::string trim(const std::string& s)
{
    // The carriage return is among the trimmed characters, so files with CRLF line ends read the
    // same.
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::vector<std::string> words(const std::string& s)
{
    std::istringstream in(s);
    std::vector<std::string> w;
    for (std::string x; in >> x;) w.push_back(x);
    return w;
}

// State of one pass over the file. The methods return false after setting err through fail(),
// which lets callers write "test || fail(...)" and pass the result straight up.
struct Parser {
    Config& cfg;
    std::string err;
    int line = 0;
    // Set by header() and used by entry() for the key lines that follow, until the next header.
    std::vector<std::string> section;     // the words of the current header
    struct PendingClass { std::string policy; ClassCfg cls; };
    // Classes wait here because their policy or groups may come later in the file; link() moves
    // them into their policies.
    std::vector<PendingClass> classes;
    // The words of a header hold no blanks, so joining the two names with one gives an unambiguous
    // key.
    std::map<std::string, GroupCfg> backups, archives;   // "POLICY CLASS"

    // Returns false in every case, so that it can end a chain of tests.
    bool fail(const std::string& what)
    {
        err = "line " + std::to_string(line) + ": " + what;
        return false;
    }

    bool number(const std::string& v, unsigned long max, unsigned long& out)
    {
        char* end = nullptr;
        // Base 0 takes the C prefixes: 0x10 is 16 and 010 is 8.
        out = strtoul(v.c_str(), &end, 0);
        // A nonzero *end means trailing characters, as in "12x". The minus sign is tested by hand
        // because strtoul accepts it and returns the negated value as a large unsigned number.
        if (v.empty() || *end || out > max || v[0] == '-') return fail("bad number \"" + v + "\"");
        return true;
    }
    template <typename T> bool num(const std::string& v, T& out)
    {
        unsigned long n;
        // For an unsigned T this is its largest value: with uint8_t the limit is 255 and 256 is
        // refused. The inner cast back to T is needed because ~ promotes small types to int.
        if (!number(v, static_cast<unsigned long>(T(~T(0))), n)) return false;
        out = T(n);
        return true;
    }
    bool flag(const std::string& v, bool& out)
    {
        if (v == "yes" || v == "on" || v == "open" || v == "1") { out = true; return true; }
        if (v == "no" || v == "off" || v == "closed" || v == "0") { out = false; return true; }
        return fail("expected yes or no, got \"" + v + "\"");
    }
    bool flagInt(const std::string& v, int& out)
    {
        bool b;
        if (!flag(v, b)) return false;
        out = b ? 1 : 0;
        return true;
    }
    bool key8(const std::string& v, DesKey& out)
    {
        // The prefix decides the form, so an 8-character key cannot itself begin with "hex:":
        // "hex:abcd" is refused for its digit count.
        if (v.rfind("hex:", 0) == 0) {
            std::string h = v.substr(4);
            if (h.size() != 16) return fail("a hex key has 16 digits");
            for (size_t i = 0; i < 8; ++i) {
                unsigned long b;
                // The digits go in pairs through number(), which refuses a pair that is not
                // hexadecimal.
                if (!number("0x" + h.substr(2 * i, 2), 255, b)) return false;
                out[i] = uint8_t(b);
            }
            return true;
        }
        if (v.size() != 8) return fail("a key or vector is 8 characters or hex:16 digits");
        for (size_t i = 0; i < 8; ++i) out[i] = uint8_t(v[i]);
        return true;
    }
    bool verb(const std::string& v, uint32_t& out)
    {
        out = verbByNameOrFail(v);
        // A code of 0 stands for a name that was not found.
        return out != 0 || fail("unknown verb \"" + v + "\"");
    }
    static uint32_t verbByNameOrFail(const std::string& v);
    bool functions(const std::string& v, uint8_t map[16])
    {
        // Cleared first, so a functions line replaces the default set instead of adding to it.
        for (int i = 0; i < 16; ++i) map[i] = 0;
        for (const auto& w : words(v)) {
            unsigned long bit;
            if (!number(w, 127, bit)) return false;
            // Bit 0 is the top bit of the first byte: number 9 sets 0x40 in byte 1.
            map[bit / 8] |= uint8_t(0x80 >> (bit % 8));
        }
        return true;
    }
    bool eventVector(const std::string& v, Bytes& out)
    {
        // 125 bytes hold 1000 bits, one for each event number from 14000 to 14999.
        out.assign(125, 0);
        if (v == "none") return true;
        if (v == "all") { out.assign(125, 0xFF); return true; }
        for (const auto& w : words(v)) {
            // A word is a single number or a range written without blanks, since words() has
            // already split at them.
            size_t dash = w.find('-');
            unsigned long a, b;
            if (!number(w.substr(0, dash), 14999, a)) return false;
            // A single number is a range of one.
            b = a;
            if (dash != std::string::npos && !number(w.substr(dash + 1), 14999, b)) return false;
            // The upper limit was applied by number(); what is left to refuse is a start below
            // 14000 or a range that runs backwards.
            if (a < 14000 || b < a) return fail("event numbers run from 14000 to 14999");
            // The bits count from the top as in functions(): 14010-14012 gives bits 10 to 12,
            // which is 0x38 in byte 1.
            for (unsigned long n = a; n <= b; ++n) out[(n - 14000) / 8] |= uint8_t(0x80 >> ((n - 14000) % 8));
        }
        return true;
    }

    // A key given twice takes the later value, since each line simply overwrites its field.
    bool serverKey(const std::string& k, const std::string& v)
    {
        ServerCfg& s = cfg.server;
        if (k == "name") { s.name = v; return true; }
        if (k == "type") { s.type = v; return true; }
        if (k == "signonname") { s.signOnName = v; return true; }
        if (k == "version") return num(v, s.version);
        if (k == "release") return num(v, s.release);
        if (k == "level") return num(v, s.level);
        if (k == "sublevel") return num(v, s.subLevel);
        if (k == "codepage") {
            if (!num(v, s.codePage)) return false;
            // The value is stored before it is tested; that does no harm here, because a failure
            // ends the whole load.
            return s.codePage == kCodePageAscii || s.codePage == kCodePageEbcdic || fail("code page is 21 or 22");
        }
        if (k == "serverbyte") return num(v, s.serverByte);
        if (k == "functions") return functions(v, s.functions);
        if (k == "date") return parseClock(v, s.clock) || fail("date is now, now+N, now-N or YYYY-MM-DD HH:MM:SS");
        // The words map to the numbers 0 to 2 kept in the configuration; other words are refused,
        // numbers included.
        if (k == "responseform") {
            if (v == "level") s.responseForm = 0;
            else if (v == "plain") s.responseForm = 1;
            else if (v == "enhanced2") s.responseForm = 2;
            else return fail("responseform is level, plain or enhanced2");
            return true;
        }
        if (k == "registration") return flag(v, s.registrationOpen);
        if (k == "authentication") return flag(v, s.authentication);
        if (k == "maxtxnobjects") return num(v, s.maxTxnObjects);
        if (k == "commtimeout") return num(v, s.commTimeout);
        if (k == "eventvector") return eventVector(v, s.eventVector);
        if (k == "optionsperverb") return num(v, s.optionsPerVerb);
        if (k == "idletimeout") return num(v, s.idleTimeout);
        if (k == "confirmabortreason") return num(v, s.confirmAbortReason);
        if (k == "stripefrom") return num(v, s.stripe.from);
        if (k == "stripebytes") return num(v, s.stripe.bytes);
        if (k == "stripefiles") return num(v, s.stripe.files);
        if (k == "tapedestinations") { s.tapeDestinations = words(v); return true; }
        if (k == "storagelimit") return num(v, s.storageLimit);
        if (k == "derivekey") return key8(v, s.deriveKey);
        if (k == "cryptvector") return key8(v, s.cryptVector);
        if (k == "authvector") return key8(v, s.authVector);
        return fail("unknown key \"" + k + "\" in [server]");
    }

    // Shared by [node], [admin] and [registration]. The last passes false for withPassword, so
    // there "password" and "expired" end up as unknown keys.
    bool principalKey(PrincipalCfg& p, const std::string& k, const std::string& v, bool withPassword)
    {
        if (withPassword && k == "password") { p.password = v; return true; }
        if (withPassword && k == "expired") return flag(v, p.expired);
        if (k == "authentication") return flagInt(v, p.authentication);
        if (k == "compression") return num(v, p.compression);
        if (k == "setting11") return num(v, p.setting11);
        if (k == "setting13") return num(v, p.setting13);
        if (k == "setting14") return num(v, p.setting14);
        if (k == "setting15") return num(v, p.setting15);
        if (k == "maxtxnobjects") return num(v, p.maxTxnObjects);
        if (k == "policy") { p.policy = v; return true; }
        if (k == "options") { p.options = v; return true; }
        // The message names the section from the header, as several kinds of section come through
        // here.
        return fail("unknown key \"" + k + "\" in [" + section[0] + "]");
    }

    bool policyKey(PolicyCfg& p, const std::string& k, const std::string& v)
    {
        if (k == "domain") { p.domain = v; return true; }
        if (k == "set") { p.set = v; return true; }
        if (k == "default") { p.defaultClass = v; return true; }
        if (k == "defaultnumber") return num(v, p.defaultNumber);
        if (k == "gracenumber") return num(v, p.graceNumber);
        if (k == "value2070") return num(v, p.value2070);
        if (k == "value2080") return num(v, p.value2080);
        // parseDate() gives no message of its own, so the expected form is spelled out here.
        if (k == "activation") return parseDate(v, p.activation) || fail("activation is YYYY-MM-DD HH:MM:SS");
        return fail("unknown key \"" + k + "\" in [policy]");
    }

    bool classKey(ClassCfg& c, const std::string& k, const std::string& v)
    {
        if (k == "number") return num(v, c.number);
        if (k == "description") { c.description = v; return true; }
        if (k == "technique") return num(v, c.technique);
        if (k == "value3050") return num(v, c.value3050);
        if (k == "flag3060") return num(v, c.flag3060);
        if (k == "text3070") { c.text3070 = v; return true; }
        return fail("unknown key \"" + k + "\" in [class]");
    }

    bool groupKey(GroupCfg& g, const std::string& k, const std::string& v)
    {
        if (k == "name") { g.name = v; return true; }
        if (k == "number") return num(v, g.number);
        if (k == "serialization") return num(v, g.serialization);
        if (k == "mode") return num(v, g.mode);
        if (k == "destination") { g.destination = v; return true; }
        // The position in this table is the index into g.values, so value4060 goes to values[3];
        // reordering the names would move the settings.
        static const char* values[6] = {"value4030", "value4040", "value4050", "value4060", "value4070", "value4080"};
        for (int i = 0; i < 6; ++i)
            if (k == values[i]) return num(v, g.values[i]);
        return fail("unknown key \"" + k + "\" in [" + section[0] + "]");
    }

    // Fills either the general faults or those of one session; entry() chooses which.
    bool faultKey(Faults& f, const std::string& k, const std::string& v)
    {
        if (k == "drop") return flagInt(v, f.drop);
        if (k == "reset") return flagInt(v, f.reset);
        if (k == "closeafter") return num(v, f.closeAfter);
        if (k == "halfcloseafter") return num(v, f.halfCloseAfter);
        if (k == "badmagic") return verb(v, f.badMagic);
        if (k == "shortlength") return verb(v, f.shortLength);
        if (k == "longlength") return verb(v, f.longLength);
        if (k == "extlength") return verb(v, f.extLength);
        if (k == "badvchar") return verb(v, f.badVchar);
        // Takes the code replied to first, then the one to send; both must be known verbs.
        if (k == "unexpected") {
            auto w = words(v);
            if (w.size() != 2) return fail("unexpected takes the verb replied to and the code sent instead");
            return verb(w[0], f.unexpectedAt) && verb(w[1], f.unexpectedCode);
        }
        if (k == "signonresult") return num(v, f.signOnResult);
        if (k == "signoneresult") return num(v, f.signOnEResult);
        if (k == "authbyte") return num(v, f.authByte);
        if (k == "badproof") return flagInt(v, f.badProof);
        if (k == "authresult") return num(v, f.authResult);
        if (k == "confirm") return num(v, f.confirm);
        if (k == "abort") return num(v, f.abortReason);
        if (k == "aborttxn") return num(v, f.abortTxn);
        if (k == "policyitems") {
            static const char* ok[] = {"len0", "len3", "overlong", "twobackup", "twoarchive", "nodefault", "shortnumber"};
            // Checked against a fixed list, so that a misspelt fault is an error at load and not a
            // fault that quietly does nothing.
            for (auto* o : ok) if (v == o) { f.policyItems = v; return true; }
            return fail("unknown policyitems fault \"" + v + "\"");
        }
        if (k == "optionitems") {
            static const char* ok[] = {"len0", "len4", "overlong"};
            for (auto* o : ok) if (v == o) { f.optionItems = v; return true; }
            return fail("unknown optionitems fault \"" + v + "\"");
        }
        if (k == "fsinfo") {
            static const char* ok[] = {"short", "zeros", "long"};
            for (auto* o : ok) if (v == o) { f.fsInfo = v; return true; }
            return fail("unknown fsinfo fault \"" + v + "\"");
        }
        if (k == "eventvectorlength") return num(v, f.eventVectorLength);
        if (k == "unsorted") return flagInt(v, f.unsorted);
        if (k == "delay") return num(v, f.delayMs);
        if (k == "dropatobject") return num(v, f.dropAtObject);
        if (k == "unavailable") return num(v, f.unavailableAt);
        if (k == "mount") return num(v, f.mountAt);
        if (k == "badattr") return flagInt(v, f.badAttr);
        if (k == "longnames") return flagInt(v, f.longNames);
        if (k == "dotdot") return flagInt(v, f.dotDot);
        if (k == "wrongid") return flagInt(v, f.wrongId);
        if (k == "confirmevery") return num(v, f.confirmEvery);
        // Both keys have the same shape: "stall = 3 500" sets stallAt to 3 and stallMs to 500.
        if (k == "shortdata" || k == "stall") {
            auto w = words(v);
            if (w.size() != 2) return fail(k + " takes the object number and a count");
            int& at = k == "shortdata" ? f.shortDataAt : f.stallAt;
            int& n = k == "shortdata" ? f.shortDataBytes : f.stallMs;
            return num(w[0], at) && num(w[1], n);
        }
        if (k == "endtwice") return num(v, f.endTwiceAt);
        if (k == "cutdata") return num(v, f.cutDataAt);
        if (k == "startop") return num(v, f.startOp);
        if (k == "results") return num(v, f.results);
        if (k == "pingname") { f.pingName = upper(v); return !v.empty() || fail("pingname needs a name"); }
        if (k == "refuseping") return flagInt(v, f.refusePing);
        // The range is tested after the store because num() knows just the limits of the type.
        if (k == "admchunk") return num(v, f.admChunk) && (f.admChunk > 0 || fail("admchunk is at least 1"));
        if (k == "admdrop") return num(v, f.admDrop);
        if (k == "unknownrecord") return num(v, f.unknownRecord) && (f.unknownRecord < 256 || fail("a record type is a byte"));
        if (k == "admsplit") {
            // A second admsplit line replaces the list of the first.
            f.admSplit.clear();
            for (const auto& w : words(v)) {
                size_t at = 0;
                if (!num(w, at)) return false;
                f.admSplit.push_back(at);
            }
            return true;
        }
        if (k == "date") {
            // Without this flag mergeFrom() would leave out the clock of a session's section.
            f.hasClock = true;
            return parseClock(v, f.clock) || fail("date is now, now+N, now-N or YYYY-MM-DD HH:MM:SS");
        }
        return fail("unknown key \"" + k + "\" in [faults]");
    }

    // Checks the section name and its word count, and creates what the section's keys will fill. A
    // section name with the wrong number of words falls through to the error at the end.
    bool header(const std::string& text)
    {
        section = words(text);
        if (section.empty()) return fail("empty section name");
        const std::string& s = section[0];
        size_t n = section.size();
        if ((s == "server" || s == "registration") && n == 1) return true;
        if (s == "faults" && n == 1) return true;
        if (s == "faults" && n == 2) {
            unsigned long k;
            if (!number(section[1], 1000000, k) || k == 0) return fail("session numbers start at 1");
            // The lookup alone creates the entry, so the section counts even without keys.
            // Repeating a [faults N] header is allowed and goes on filling the same entry.
            cfg.sessionFaults[int(k)];
            return true;
        }
        if ((s == "node" || s == "admin") && n == 2) {
            auto& m = s == "node" ? cfg.nodes : cfg.admins;
            // The name goes through upper() here and again in entry(), so both reach the same map
            // entry, and spellings that upper() makes equal are duplicates.
            std::string name = upper(section[1]);
            if (m.count(name)) return fail("duplicate " + s + " " + name);
            PrincipalCfg& p = m[name];
            p.kind = s == "node" ? kNode : kAdmin;
            p.name = name;
            return true;
        }
        if (s == "policy" && n == 2) {
            if (cfg.policies.count(section[1])) return fail("duplicate policy " + section[1]);
            cfg.policies[section[1]].name = section[1];
            return true;
        }
        if (s == "class" && n == 3) {
            // The policy name is not looked up yet, as its section may still follow.
            classes.push_back({section[1], {}});
            classes.back().cls.name = section[2];
            return true;
        }
        if ((s == "backup" || s == "archive") && n == 3) {
            auto& m = s == "backup" ? backups : archives;
            std::string key = section[1] + " " + section[2];
            if (m.count(key)) return fail("duplicate " + s + " group for " + key);
            // Creating the entry now makes a group without keys count, so link() still marks the
            // class as having it.
            m[key];
            return true;
        }
        if (s == "optionset" && n == 2) { cfg.optionSets[section[1]]; return true; }
        if (s == "schedule" && n == 3) {
            closeStream();
            cfg.schedules.push_back({});
            cfg.schedules.back().node = upper(section[1]);
            cfg.schedules.back().name = upper(section[2]);
            return true;
        }
        if (s == "answer" && n >= 1) {
            // Must come before push_back: the open stream may point into the last answer, and
            // growing the list can move its elements. Further words in the header are accepted and
            // not used.
            closeStream();
            cfg.answers.push_back({});
            stream.out = &cfg.answers.back().stream;
            return true;
        }
        if ((s == "console" || s == "mount") && n == 1) {
            closeStream();
            stream.out = s == "console" ? &cfg.consoleStream : &cfg.mountStream;
            return true;
        }
        return fail("unknown section [" + text + "]");
    }

    // Sends a key line to the handler of the current section. The map lookups find entries that
    // header() made, since a refused header ends the load.
    bool entry(const std::string& k, const std::string& v)
    {
        if (section.empty()) return fail("key outside a section");
        const std::string& s = section[0];
        if (s == "server") return serverKey(k, v);
        if (s == "registration") return principalKey(cfg.registration, k, v, false);
        if (s == "node") return principalKey(cfg.nodes[upper(section[1])], k, v, true);
        if (s == "admin") return principalKey(cfg.admins[upper(section[1])], k, v, true);
        if (s == "policy") return policyKey(cfg.policies[section[1]], k, v);
        // The pending class at the back is the one whose header came last.
        if (s == "class") return classKey(classes.back().cls, k, v);
        if (s == "backup") return groupKey(backups[section[1] + " " + section[2]], k, v);
        if (s == "archive") return groupKey(archives[section[1] + " " + section[2]], k, v);
        if (s == "optionset") {
            if (k != "option") return fail("an option set holds option lines");
            auto w = words(v);
            OptionItem item;
            if (w.size() < 2) return fail("option takes an id, a force flag and a value");
            if (!num(w[0], item.id) || !num(w[1], item.force)) return false;
            // The value is the rest of the line, taken from v so that inner blanks survive. The
            // search for the second word starts behind the first: in "12 1 a  b" the "1" must be
            // found at 3 and not inside "12"; the rest from 4 on trims to "a  b".
            size_t at = v.find(w[1], v.find(w[0]) + w[0].size()) + w[1].size();
            item.value = trim(v.substr(at));
            cfg.optionSets[section[1]].push_back(item);
            return true;
        }
        // The helper leaves a bare message in err and fail() puts the line number before it.
        // Passing err to fail() works because the new text is built before it is assigned.
        if (s == "schedule") return scheduleKey(cfg.schedules.back(), k, v, err) || fail(err);
        if (s == "answer") return answerKey(cfg.answers.back(), stream, k, v, err) || fail(err);
        if (s == "console" || s == "mount") return recordKey(stream, k, v, err) || fail(err);
        if (s == "faults")
            return faultKey(section.size() == 1 ? cfg.faults : cfg.sessionFaults[std::stoi(section[1])], k, v);
        return fail("key in an unknown section");
    }

    // The open response stream of [answer], [console] or [mount].
    StreamBuilder stream;
    // Finishes the open stream, if there is one, and starts with an empty builder. It runs before
    // another stream or a schedule begins and once more from link(); the other sections leave the
    // stream open.
    void closeStream()
    {
        // An answer ends with an end record of code 0 unless it gives its own.
        if (stream.out) {
            // An open table has to be closed before the end record is added behind it.
            stream.closeTable();
            if (!stream.ended) { std::string e; recordKey(stream, "end", "0 0", e); }
        }
        stream = StreamBuilder{};
    }

    // Runs once after the last line, when the whole file is known, and resolves what could not be
    // checked while reading.
    bool link()
    {
        // The last stream in the file has no later header to close it.
        closeStream();
        for (const auto& a : cfg.answers)
            if (a.pattern.empty()) { line = 0; return fail("an [answer] needs a pattern"); }
        for (auto& pc : classes) {
            auto pit = cfg.policies.find(pc.policy);
            if (pit == cfg.policies.end()) { line = 0; return fail("class " + pc.cls.name + " of unknown policy " + pc.policy); }
            std::string key = pc.policy + " " + pc.cls.name;
            // Groups are removed as they are matched, so whatever remains after the loop belongs
            // to no class.
            if (backups.count(key)) { pc.cls.hasBackup = true; pc.cls.backup = backups[key]; backups.erase(key); }
            if (archives.count(key)) { pc.cls.hasArchive = true; pc.cls.archive = archives[key]; archives.erase(key); }
            // Copied after its groups are attached, as later changes to the pending class would
            // not reach the policy. Classes keep the order of the file.
            pit->second.classes.push_back(pc.cls);
        }
        if (!backups.empty()) return fail("backup group of unknown class " + backups.begin()->first);
        if (!archives.empty()) return fail("archive group of unknown class " + archives.begin()->first);
        // Nodes and admins get the same checks. An empty policy or option set means none was
        // named; a password is required.
        for (auto* m : {&cfg.nodes, &cfg.admins})
            for (auto& [name, p] : *m) {
                if (!p.policy.empty() && !cfg.policies.count(p.policy)) return fail(name + " names unknown policy " + p.policy);
                if (!p.options.empty() && !cfg.optionSets.count(p.options)) return fail(name + " names unknown option set " + p.options);
                if (p.password.empty() || p.password.size() > 64) return fail(name + " needs a password of 1 to 64 characters");
            }
        return true;
    }
};

uint32_t Parser::verbByNameOrFail(const std::string& v) { return verbByName(v); }

} // namespace

// Returns false with a message in err. An unreadable path leaves cfg as it was; after a later
// error it holds whatever had been read by then.
bool loadConfig(const std::string& path, Config& cfg, std::string& err)
{
    std::ifstream in(path);
    if (!in) { err = "cannot read " + path; return false; }
    // Starts afresh, so nothing from an earlier load remains. The defaults must be set before
    // parsing, which then overwrites them.
    cfg = Config{};
    cfg.server.deriveKey = kBuiltinDeriveKey;
    cfg.server.cryptVector = kBuiltinVector;
    cfg.server.authVector = kBuiltinVector;
    cfg.server.eventVector.assign(125, 0);
    uint8_t defaults[16] = {};
    // Uses the bit order of functions(): 3, 5 and 6 give 0x16 in byte 0, and 9 and 12 give 0x48 in
    // byte 1.
    for (unsigned bit : {3u, 5u, 6u, 9u, 12u}) defaults[bit / 8] |= uint8_t(0x80 >> (bit % 8));
    std::copy(defaults, defaults + 16, cfg.server.functions);

    // The values go by the order of the members, so a member added to Parser must be matched here.
    Parser p{cfg, {}, 0, {}, {}, {}, {}, {}};
    for (std::string raw; std::getline(in, raw);) {
        // Counted before blank lines and comments are skipped, so that messages give the line as
        // an editor shows it.
        ++p.line;
        std::string l = trim(raw);
        // A # starts a comment just at the beginning of a line; further on it belongs to the
        // value.
        if (l.empty() || l[0] == '#') continue;
        if (l[0] == '[') {
            if (l.back() != ']') { p.fail("section header without ]"); err = p.err; return false; }
            // The length is at least 2 here, since a lone "[" fails the test above. "[]" passes an
            // empty text, which header() refuses.
            if (!p.header(l.substr(1, l.size() - 2))) { err = p.err; return false; }
            continue;
        }
        // Splits at the first "=", so a value may contain more: "password = a=b" gives "a=b".
        size_t eq = l.find('=');
        if (eq == std::string::npos) { p.fail("expected key = value"); err = p.err; return false; }
        if (!p.entry(trim(l.substr(0, eq)), trim(l.substr(eq + 1)))) { err = p.err; return false; }
    }
    if (!p.link()) { err = p.err; return false; }
    return true;
}

} // namespace zqs
