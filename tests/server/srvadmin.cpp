// Administrative commands of the test server: AdmCmd answered from the
// scripted table of the configuration, or from the server's own state for
// a few queries, as a response stream cut into AdmCmdResp verbs; the
// console and mount streams.
#include "srvsession.h"
#include "srvverbs.h"

#include <algorithm>
#include <sstream>

namespace zqs {

namespace {
std::vector<std::string> wordsOf(const std::string& s)
{
    std::istringstream in(s);
    std::vector<std::string> w;
    for (std::string x; in >> x;) w.push_back(x);
    return w;
}

// Whether word abbreviates keyword to at least least characters.
bool abbreviates(const std::string& word, const std::string& keyword, size_t least)
{
    // compare() is case-sensitive, so word has to be in capitals already; admCmd passes the
    // upper-cased key down for this. With NODE and least 2, "NO" and "NODE" match, while "N" and
    // "NODES" do not.
    return word.size() >= least && word.size() <= keyword.size() && keyword.compare(0, word.size(), word) == 0;
}

// The record that closes an answer: 255, the code with its high byte first, then four zero bytes.
// Code 3 gives 255 0 3 0 0 0 0.
Bytes endRecord(uint16_t code)
{
    return {255, uint8_t(code >> 8), uint8_t(code), 0, 0, 0, 0};
}
} // namespace

// Returns false once the session is over, by a failed send or a scripted drop, and admCmd hands
// that on to its caller. An empty stream sends no verb and still returns true.
bool Session::sendStream(const Bytes& body)
{
    Bytes stream;
    // The extra byte goes in front of the body, so the offsets in admSplit and admDrop count it as
    // well.
    if (faults_.unknownRecord >= 0) {
        stream.push_back(uint8_t(faults_.unknownRecord));
        journal_.line(number_, "SWITCH", "unknownrecord " + std::to_string(faults_.unknownRecord));
    }
    stream.insert(stream.end(), body.begin(), body.end());
    // The verb's length field has 16 bits and covers the header too, so a larger maxVerb_ is held
    // to 0xFFFF.
    size_t most = std::min<size_t>(maxVerb_, 0xFFFF) - kHeaderLen;
    if (faults_.admChunk > 0) most = std::min<size_t>(most, size_t(faults_.admChunk));
    std::vector<size_t> cuts = faults_.admSplit;
    // Sorted, the first cut found inside a chunk is the nearest one. With cuts 5 and 12, most 10
    // and a stream of 20 bytes, the verbs carry 5, 7 and 8 bytes.
    std::sort(cuts.begin(), cuts.end());
    size_t at = 0;
    while (at < stream.size()) {
        size_t n = std::min(most, stream.size() - at);
        for (size_t c : cuts)
            if (c > at && c < at + n) { n = c - at; break; }
        // The first chunk that reaches admDrop is shortened to end exactly there, so at never
        // passes it and the subtraction cannot wrap. A drop point beyond the stream's end never
        // takes effect.
        bool drop = faults_.admDrop >= 0 && at + n >= size_t(faults_.admDrop);
        if (drop) n = size_t(faults_.admDrop) - at;
        // n is 0 only for admDrop 0, where the session ends before a byte of the answer was sent.
        if (n > 0) {
            Bytes verb(kHeaderLen);
            putU16(verb.data(), uint16_t(kHeaderLen + n));
            verb[2] = uint8_t(vAdmCmdResp);
            verb[3] = kMagic;
            verb.insert(verb.end(), stream.begin() + long(at), stream.begin() + long(at + n));
            if (!send(verb)) return false;
        }
        at += n;
        if (drop) {
            journal_.line(number_, "SWITCH", "admdrop after " + std::to_string(at) + " bytes of the answer");
            end("dropped inside an answer");
            return false;
        }
    }
    return true;
}

Bytes Session::liveAnswer(const std::string& command, bool& known)
{
    auto w = wordsOf(command);
    // Exactly two words: "Q NO" is answered here, "QUERY NODE X" is not. known is cleared again
    // below when the second word fits no table.
    known = w.size() == 2 && abbreviates(w[0], "QUERY", 1);
    Bytes out;
    if (!known) return out;
    StreamBuilder sb;
    sb.out = &out;
    std::string err;
    auto cellText = [](const std::string& s) {
        std::string t;
        for (char c : s) if (c != '|') t += c;   // a bar would end the cell
        return t;
    };
    if (abbreviates(w[1], "NODE", 2)) {
        recordKey(sb, "table", "Nodes", err);
        recordKey(sb, "column", "20 1 Node Name", err);
        recordKey(sb, "column", "10 2 File Spaces", err);
        for (const auto& [name, p] : cfg_.nodes) {
            std::vector<FileSpace> fs;
            cat_.listFileSpaces(name, fs);
            recordKey(sb, "row", "s:" + cellText(name) + " | u:" + std::to_string(fs.size()), err);
        }
    } else if (abbreviates(w[1], "FILESPACE", 2)) {
        recordKey(sb, "table", "File spaces", err);
        recordKey(sb, "column", "20 1 Node Name", err);
        recordKey(sb, "column", "30 1 File Space Name", err);
        recordKey(sb, "column", "8 2 FSID", err);
        for (const auto& [name, p] : cfg_.nodes) {
            std::vector<FileSpace> fs;
            cat_.listFileSpaces(name, fs);
            for (const auto& f : fs)
                recordKey(sb, "row", "s:" + cellText(name) + " | s:" + cellText(clientText(f.name)) + " | u:" + std::to_string(f.id), err);
        }
    } else if (abbreviates(w[1], "SESSION", 2)) {
        // Sessions are processes of their own: the asking one is the one known here.
        recordKey(sb, "table", "Sessions", err);
        recordKey(sb, "column", "8 2 Sess Number", err);
        recordKey(sb, "column", "20 1 Client Name", err);
        recordKey(sb, "row", "u:" + std::to_string(number_) + " | s:" + cellText(node_), err);
    } else {
        known = false;
        return {};
    }
    recordKey(sb, "end", "0 0", err);
    return out;
}

bool Session::admCmd(VerbView& v)
{
    // All fields are read before checked() passes judgement on the verb, and none is used until it
    // has.
    Bytes text = v.vchar(4);
    uint8_t commit = v.u8(8), confirm = v.u8(9);
    if (!checked(v)) return false;
    if (kind_ != kAdmin) { fault("sequence", "AdmCmd in a node session"); return false; }
    bool enciphered = haveKey_;
    // Deciphered in place, and before clientText, which has to convert the plain bytes.
    if (enciphered) desChain(false, key_, cfg_.server.cryptVector, text.data(), text.size());
    std::string command = clientText(text);
    while (!command.empty() && command.back() == ' ') command.pop_back();
    // key is only for matching: upper case, without blanks at either end. command keeps its case
    // and leading blanks for the journal and the error text.
    std::string key = upper(command);
    size_t lead = key.find_first_not_of(' ');
    key = lead == std::string::npos ? "" : key.substr(lead);
    journal_.line(number_, "ADMIN", "command \"" + shown(command) + "\" commit " + std::to_string(commit) + " confirm "
                  + std::to_string(confirm) + (enciphered ? " enciphered" : " plain"));
    // Taken before the flag is cleared, so a confirmation round lasts for the very next command
    // only. It alters just the journal's wording: a repeat with confirm 1 is asked again, another
    // value gets the answer.
    bool wasPending = confirmPending_ && confirmText_ == key;
    confirmPending_ = false;

    // Handled ahead of the scripted table, so no pattern can replace these two.
    if (key == "COMMIT" || key == "ROLLBACK") {
        journal_.line(number_, "ADMIN", key == "COMMIT" ? "commit" : "rollback");
        return sendStream(endRecord(0));
    }
    // The first matching pattern wins, so the table's order counts. It also comes before HALT and
    // the live queries, which a pattern can therefore override.
    for (const auto& a : cfg_.answers) {
        if (!patternMatches(a.pattern, key)) continue;
        if (a.confirm && confirm == 1) {
            journal_.line(number_, "ADMIN", "asks confirmation for \"" + shown(command) + "\"");
            confirmPending_ = true;
            confirmText_ = key;
            return sendStream(endRecord(1));
        }
        if (a.confirm) journal_.line(number_, "ADMIN", wasPending ? "confirmed" : "run without a confirmation round");
        journal_.line(number_, "ADMIN", "answer of pattern \"" + shown(a.pattern) + "\"");
        // Sent as configured; no end record is added here.
        return sendStream(a.stream);
    }
    // The blank in "HALT " keeps a word such as HALTED out. With confirm other than 0 the command
    // goes on to the steps below.
    if (key == "HALT" || key.compare(0, 5, "HALT ") == 0) {
        if (confirm == 0) {
            // A command that gets no answer: the server goes away.
            journal_.line(number_, "ADMIN", "halt");
            end("halted");
            return false;
        }
    }
    bool known = false;
    Bytes live = liveAnswer(key, known);
    if (known) {
        journal_.line(number_, "ADMIN", "answer from the server's state");
        return sendStream(live);
    }
    journal_.line(number_, "ADMIN", "no answer for \"" + shown(command) + "\"");
    // A text record: 1, two length bytes with the high one first, then the text. The length is
    // taken after serverText, since it must count the bytes really sent.
    Bytes s = {1};
    std::string line = "Command not known: " + command;
    if (line.size() > 1000) line.resize(1000);
    Bytes t = serverText(line);
    s.push_back(uint8_t(t.size() >> 8));
    s.push_back(uint8_t(t.size()));
    s.insert(s.end(), t.begin(), t.end());
    Bytes e = endRecord(3);
    s.insert(s.end(), e.begin(), e.end());
    return sendStream(s);
}

void Session::streamConsole()
{
    // Type 10 selects the mount stream, any other type the console stream.
    bool mount = sessionType_ == 10;
    journal_.line(number_, "ADMIN", std::string(mount ? "mount" : "console") + " stream");
    const Bytes& stream = mount ? cfg_.mountStream : cfg_.consoleStream;
    // Without records of its own the stream is only its end.
    sendStream(stream.empty() ? endRecord(0) : stream);
}

} // namespace zqs
