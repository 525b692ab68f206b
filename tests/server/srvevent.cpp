// EventLog: the client's message in its event form, decoded into its insert
// items and recorded in the catalogue and the journal.
#include "srvsession.h"
#include "srvverbs.h"

namespace zqs {

// Walks the packed insert items of one client event into a readable list, then records the event
// as a journal line and a catalogue entry. Malformed input goes to fault and returns false before
// the event is recorded. A restore waiting in Session::answer also comes through here for events
// that arrive ahead of the reply, and gives up on false.
bool Session::eventLog(VerbView& v)
{
    EventRecord e;
    e.node = node_;
    e.session = number_;
    e.number = v.u16(4);
    e.severity = v.u8(6);
    e.inserts = v.u16(7);
    e.codePage = v.u8(9);
    e.insertBytes = v.vchar(10);
    e.text = v.vchar(14);
    if (!checked(v)) return false;
    if (e.codePage != kCodePageAscii) {
        fault("badfield", "EventLog: code page " + std::to_string(e.codePage) + " instead of 21");
        return false;
    }
    // Insert items: 16-bit length (value width + 4), 16-bit type, value.
    std::string decoded = "[";
    const Bytes& in = e.insertBytes;
    size_t at = 0;
    unsigned items = 0;
    while (at < in.size()) {
        if (in.size() - at < 4) { fault("baditems", "EventLog: " + std::to_string(in.size() - at) + " stray bytes after the insert items"); return false; }
        uint16_t len = getU16(&in[at]);
        uint16_t type = getU16(&in[at + 2]);
        // The length counts its own 4-byte header: below 4, w would wrap around and 0 would never
        // advance the loop; beyond the remainder, the value would be read past the buffer.
        if (len < 4 || len > in.size() - at) { fault("baditems", "EventLog: insert item of length " + std::to_string(len)); return false; }
        const uint8_t* val = &in[at + 4];
        size_t w = len - 4u;
        if (items) decoded += ", ";
        switch (type) {
        case 1:
            if (w != 1) { fault("baditems", "EventLog: character insert of " + std::to_string(w) + " bytes"); return false; }
            decoded += "c:" + printable(Bytes(val, val + 1));
            break;
        case 2:
            if (w != 2) { fault("baditems", "EventLog: short insert of " + std::to_string(w) + " bytes"); return false; }
            decoded += "h:" + std::to_string(getU16(val));
            break;
        case 3:
            if (w != 4) { fault("baditems", "EventLog: integer insert of " + std::to_string(w) + " bytes"); return false; }
            // The cast keeps the sign: FFFFFFFF prints as -1.
            decoded += "i:" + std::to_string(int32_t(getU32(val)));
            break;
        case 5:
            decoded += "s:\"" + printable(Bytes(val, val + w)) + "\"";
            break;
        default:
            fault("baditems", "EventLog: insert item of type " + std::to_string(type));
            return false;
        }
        at += len;
        ++items;
    }
    decoded += "]";
    // Fewer items than the count are accepted.
    if (items > e.inserts) {
        fault("baditems", "EventLog: " + std::to_string(items) + " insert items for an insert count of " + std::to_string(e.inserts));
        return false;
    }
    e.decoded = "msg=" + std::to_string(e.number) + " sev=" + std::to_string(e.severity) + " count="
                + std::to_string(e.inserts) + " inserts=" + decoded + " text=\"" + printable(e.text) + "\"";
    // One bit per number from 14000, high bit first: 14010 is offset 10, so byte 1, mask 0x20. The
    // range test must precede the indexing.
    bool asked = cfg_.hasFunction(6) && e.number >= 14000 && e.number < 15000
                 && (cfg_.server.eventVector[(e.number - 14000) / 8] & (0x80 >> ((e.number - 14000) % 8)));
    journal_.line(number_, "EVENT", e.decoded + (asked ? "" : " (not asked for)"));
    // A failed insert is only noted, so the session carries on.
    if (!cat_.addEvent(e)) journal_.line(number_, "NOTE", "catalogue: " + cat_.error());
    return true;
}

} // namespace zqs
