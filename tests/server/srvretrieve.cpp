// Retrieval: the data of a batch of objects, each as BeginObjData, its
// data re-chunked into Data or ExtendedData verbs (a part of it into
// PartialObjData verbs), and EndObjData.
#include "srvsession.h"
#include "srvverbs.h"

#include <algorithm>
#include <sqlite3.h>
#include <unistd.h>

namespace zqs {

namespace {
// Data bodies: 32764 bytes in a Data verb of 32768, or 1 MB less the
// extended header in ExtendedData when the session has large buffers.
constexpr size_t kPlainChunk = 32764;
constexpr size_t kExtendedChunk = 1048576 - kExtHeaderLen;

// One read transaction for a batch of look-ups, so that they share one
// snapshot and one lock instead of taking one each; none when a
// transaction is already open.
class ReadTxn {
public:
    explicit ReadTxn(sqlite3* db) : db_(db)
    {
        began_ = sqlite3_get_autocommit(db_) && sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~ReadTxn()
    {
        if (began_) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    }
    ReadTxn(const ReadTxn&) = delete;
    ReadTxn& operator=(const ReadTxn&) = delete;

private:
    sqlite3* db_;
    bool began_ = false;
};
// The first objects of a batch go out as they are done, after 1, 2, 4 ...
// of them: the client begins writing at once instead of waiting for a
// whole gathered write, and the server stays ahead of it from then on.
bool startsPipe(size_t objectsDone)
{
    constexpr size_t kLastEarly = 32;
    return objectsDone <= kLastEarly && (objectsDone & (objectsDone - 1)) == 0;
}
} // namespace

ObjectFaults Session::objectFaults(uint64_t dataLen)
{
    ObjectFaults f;
    if (dataLen) ++withData_;
    if (faults_.stallAt > 0 && streamed_ == faults_.stallAt && faults_.stallMs > 0) {
        journal_.line(number_, "SWITCH", "stall " + std::to_string(faults_.stallMs) + " ms");
        conn_.push();
        journal_.flush();
        usleep(useconds_t(faults_.stallMs) * 1000);
    }
    if (faults_.shortDataAt > 0 && dataLen && withData_ == faults_.shortDataAt) {
        f.limit = uint64_t(std::max(faults_.shortDataBytes, 0));
        journal_.line(number_, "SWITCH", "shortdata " + std::to_string(f.limit) + " bytes");
    }
    if (faults_.cutDataAt > 0 && dataLen && withData_ == faults_.cutDataAt) f.cut = true;
    if (faults_.endTwiceAt > 0 && streamed_ == faults_.endTwiceAt) {
        f.endTwice = true;
        journal_.line(number_, "SWITCH", "endtwice");
    }
    return f;
}

bool Session::sendData(const StoredObject& o, DataReader& in, const ObjectFaults& f)
{
    if (o.dataLen == 0) return true;
    auto unreadable = [&] {
        journal_.line(number_, "NOTE", "data of object " + std::to_string(o.id) + " cannot be read");
        return true;
    };
    if (o.file.empty() || !store_.extentsOf(o, pieces_)) return unreadable();
    // A part goes in PartialObjData verbs of the short form.
    const bool partial = f.part != UINT64_MAX;
    const uint64_t from = std::min(f.from, o.dataLen);
    const uint64_t length = std::min(o.dataLen - from, f.part);
    if (partial && length == 0) return true;
    bool extended = !partial && maxVerb_ == kLargeBuffer;
    size_t chunk = extended ? kExtendedChunk : kPlainChunk;
    size_t head = extended ? kExtHeaderLen : kHeaderLen;
    // One buffer for the session, as large as the largest piece so far.
    size_t want = head + size_t(std::min<uint64_t>(chunk, length));
    if (dataBuf_.size() < want) dataBuf_.resize(want);
    Bytes& v = dataBuf_;
    chunk = want - head;
    // Exactly the object's ranges of its pack files: pos in the object, at
    // in the file of the piece that holds it.
    uint64_t pos = from, left = std::min(length, f.limit);
    size_t piece = 0;
    uint64_t pieceStart = 0;
    bool opened = false, fromFile = false;
    while (left) {
        while (piece < pieces_.size() && pos >= pieceStart + pieces_[piece].len) {
            pieceStart += pieces_[piece++].len;
            opened = false;
        }
        if (piece == pieces_.size()) return unreadable();
        const Extent& x = pieces_[piece];
        const uint64_t at = x.off + (pos - pieceStart), inPiece = std::min(left, x.len - (pos - pieceStart));
        if (!opened) {
            if (!in.open(cat_.dir() + "/" + x.file)) return unreadable();
            // The data goes from the file to the socket, unless a verb is to
            // be cut, a part is sent (the journal shows such verbs whole) or
            // the file is shorter than its objects say (what it holds is read).
            fromFile = !f.cut && !partial && in.size() >= at + inPiece;
            opened = true;
        }
        long n = long(std::min<uint64_t>(chunk, inPiece));
        if (!fromFile) n = in.readAt(v.data() + head, size_t(n), at);
        if (n <= 0) return unreadable();
        pos += uint64_t(n);
        left -= uint64_t(n);
        size_t len = head + size_t(n);
        v[3] = kMagic;
        if (extended) {
            putU16(&v[0], 0);
            v[2] = kExtendedMarker;
            putU32(&v[4], vExtendedData);
            putU32(&v[8], uint32_t(len));
        } else {
            putU16(&v[0], uint16_t(len));
            v[2] = uint8_t(partial ? vPartialObjData : vData);
        }
        if (f.cut) {
            journal_.line(number_, "SWITCH", "cutdata after " + std::to_string(len / 2) + " of " + std::to_string(len) + " bytes");
            conn_.sendRaw(v.data(), len / 2);
            end("cut in the middle of a data verb");
            return false;
        }
        if (fromFile ? !conn_.sendFromFile(v.data(), head, in.fd(), at, size_t(n)) : !conn_.sendRaw(v.data(), len))
            return false;
    }
    return true;
}

bool Session::objRtrv(VerbView& v, bool partial)
{
    const char* name = partial ? "ObjRtrvPartial" : "ObjRtrv";
    const size_t entry = partial ? 24 : 8;
    uint8_t repo = v.u8(4);
    uint8_t flag = v.u8(5);
    Bytes ids = v.vchar(6);
    if (!checked(v)) return false;
    if (ids.empty() || ids.size() % entry != 0) {
        fault("badfield", std::string(name) + ": " + std::to_string(ids.size()) + " bytes of object ids");
        return false;
    }
    if (repo != 1 && repo != 10 && repo != 11 && repo != 12 && repo != 13) {
        fault("badfield", std::string(name) + ": repository kind " + std::to_string(repo));
        return false;
    }
    bool mountWait = flag == 2;
    ReadTxn snapshot(cat_.handle());
    DataReader in;             // the pack file of the last object, closed at the end
    for (size_t at = 0; at < ids.size(); at += entry) {
        uint32_t hi = getU32(&ids[at]), lo = getU32(&ids[at + 4]);
        // A part: offset and length into the stored stream; both 0 the whole.
        uint64_t from = 0, part = UINT64_MAX;
        if (partial) {
            from = uint64_t(getU32(&ids[at + 8])) << 32 | getU32(&ids[at + 12]);
            uint64_t length = uint64_t(getU32(&ids[at + 16])) << 32 | getU32(&ids[at + 20]);
            if (from || length) part = length;
        }
        int64_t id = int64_t(uint64_t(hi) << 32 | lo);
        StoredObject o;
        bool found = store_.byId(id, o) && (repo == 1 || repo == 12 || o.repo == (repo == 10 ? kRepoArchive : kRepoBackup))
                     && granted(o);
        ++streamed_;
        if (faults_.dropAtObject > 0 && streamed_ == faults_.dropAtObject) {
            journal_.line(number_, "SWITCH", "dropatobject " + std::to_string(streamed_));
            end("dropped at an object");
            return false;
        }
        if (!mountWait && ((faults_.mountAt > 0 && streamed_ == faults_.mountAt) || (found && onTape(o.node, o.repo, o.mc)))) {
            journal_.line(number_, "SWITCH", "mount " + std::to_string(streamed_));
            endTxn(2, kReasonMount);
            return true;
        }
        if (!send(VerbBuilder(vBeginObjData, 12).u32(4, hi).u32(8, lo).finish())) return false;
        if (faults_.unavailableAt > 0 && streamed_ == faults_.unavailableAt) {
            journal_.line(number_, "SWITCH", "unavailable " + std::to_string(streamed_));
            endTxn(2, kReasonUnavailable);
            return true;
        }
        ObjectFaults of = objectFaults(found ? o.dataLen : 0);
        of.from = from;
        of.part = part;
        uint8_t status = 0;
        if (!found) status = kReasonNoMatch;
        else if (o.dataLen == 0) status = 5;           // no data: the client creates the object empty
        else if (!sendData(o, in, of)) return false;
        uint32_t endLo = lo;
        if (faults_.wrongId > 0) { ++endLo; journal_.line(number_, "SWITCH", "wrongid"); }
        Bytes endVerb = VerbBuilder(vEndObjData, 13).u32(4, hi).u32(8, endLo).u8(12, status).finish();
        if (!send(endVerb) || (of.endTwice && !send(endVerb))) return false;
        if (startsPipe(at / entry + 1) && !conn_.push()) return false;
        if (faults_.confirmEvery > 0 && (at / entry + 1) % size_t(faults_.confirmEvery) == 0) {
            Received a;
            if (!send(VerbBuilder(vConfirm, 4).finish()) || !answer(vConfirmResp, a)) return false;
            if (a.verb.size() < 5 || a.verb[4] != 1) {
                journal_.line(number_, "NOTE", "the client stopped the retrieval");
                endTxn(2, kReasonClientAbort);
                return true;
            }
        }
    }
    endTxn(1, 0);
    return true;
}

} // namespace zqs
