// The dump of a data directory: one line per file space, object and
// restartable restore, in id order, every byte run in hex or escaped.
#include "srvdump.h"
#include "srvcatalog.h"
#include "srvdata.h"
#include "srvstmt.h"
#include "srvstore.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zqs {

namespace {
std::string q(const Bytes& b) { return "\"" + printable(b) + "\""; }
// A stored date is exactly 7 bytes. Any other length, an empty one included, prints as a bare
// dash, which the quotes keep apart from a real date.
std::string date(const Bytes& d) { return d.size() == 7 ? "\"" + dateText(d.data()) + "\"" : "-"; }
} // namespace

// Lines go to out as rows are read, so after a failure out may already hold part of a dump; only
// the return value tells whether it is whole.
bool dumpStore(const std::string& dir, FILE* out, std::string& err)
{
    struct stat st;
    if (stat((dir + "/catalog.db").c_str(), &st) != 0) { err = "no catalogue in " + dir; return false; }
    Catalog cat;
    if (!cat.open(dir, err)) return false;
    {
        // Columns are fetched by position below, so this list, the format string and the indexes 0
        // to 12 must change together. High and low halves stay separate: occ_hi 1 and occ_lo 5
        // print as 1:5.
        Stmt s(cat.handle(), "SELECT id, node, name, type, info, delimiter, value, occ_hi, occ_lo, cap_hi, cap_lo,"
                             " incr_start, incr_end FROM filespaces ORDER BY id", cat.errorRef());
        int rc;
        while ((rc = s.step()) == 1)
            fprintf(out, "FILESPACE %lld node %s name %s type %s info %s delimiter %lld value %lld occupancy %lld:%lld"
                         " capacity %lld:%lld start %s end %s\n",
                    (long long)s.i(0), s.t(1).c_str(), q(s.b(2)).c_str(), q(s.b(3)).c_str(), hexOf(s.b(4)).c_str(),
                    (long long)s.i(5), (long long)s.i(6), (long long)s.i(7), (long long)s.i(8), (long long)s.i(9),
                    (long long)s.i(10), date(s.b(11)).c_str(), date(s.b(12)).c_str());
        // The loop ends both after the last row and on a failure; only a negative rc tells the
        // second.
        if (rc < 0) { err = cat.error(); return false; }
    }
    ObjectStore store(cat);
    // Kept outside the callback so that extentsOf() can refill the same records for each object.
    std::vector<Extent> pieces;
    bool ok = store.all([&](StoredObject& o) {
        if (!store.extentsOf(o, pieces)) return false;
        // Data that cannot be read does not stop the dump: rangeDigest() then returns an empty
        // string and the sha256 field stays blank.
        fprintf(out, "OBJECT %lld %s node %s fs %u type %u path %s name %s owner %s state %u class %u group %u"
                     " inserted %s deactivated %s description %s estimate %llu lastbyte %u bytes %llu sha256 %s"
                     " order %s attributes %s\n",
                (long long)o.id, o.repo == kRepoArchive ? "archive" : "backup", o.node.c_str(), o.fsid, o.type,
                q(o.hl).c_str(), q(o.ll).c_str(), q(o.owner).c_str(), o.state, o.mc, o.cg, date(o.insDate).c_str(),
                date(o.deactDate).c_str(), q(o.descr).c_str(), (unsigned long long)o.estimate, o.lastByte,
                (unsigned long long)o.dataLen,
                rangeDigest(dir, pieces).c_str(), hexOf(o.order).c_str(), hexOf(o.attr).c_str());
        return true;
    });
    if (!ok) { err = store.error(); return false; }
    Stmt r(cat.handle(), "SELECT key, node, owner, started, request, block, resume FROM restores ORDER BY key", cat.errorRef());
    int rc;
    while ((rc = r.step()) == 1)
        fprintf(out, "RESTORE %lld node %s owner %s started %s request %s block %s resume %lld\n", (long long)r.i(0),
                r.t(1).c_str(), q(r.b(2)).c_str(), date(r.b(3)).c_str(), hexOf(r.b(4)).c_str(), hexOf(r.b(5)).c_str(),
                (long long)r.i(6));
    if (rc < 0) { err = cat.error(); return false; }
    return true;
}

// The first failure ends the extraction, and files written up to then stay in toDir, the
// unfinished one included.
bool extractData(const std::string& dir, const std::string& toDir, std::string& err)
{
    struct stat st;
    if (stat((dir + "/catalog.db").c_str(), &st) != 0) { err = "no catalogue in " + dir; return false; }
    Catalog cat;
    if (!cat.open(dir, err)) return false;
    ObjectStore store(cat);
    DataReader in;
    Bytes buf(1 << 20);
    std::vector<Extent> pieces;
    bool ok = store.all([&](StoredObject& o) {
        if (!o.dataLen) return true;
        std::string to = toDir + "/" + std::to_string(o.id);
        // O_EXCL refuses a name that already exists, so extracting the same store twice into one
        // directory fails at the first object with data.
        int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) { err = "cannot create " + to + ": " + strerror(errno); return false; }
        // From here a failure is only noted in err, not returned, so that fd still reaches the
        // close below. The loops run while err is empty, hence it must be empty when the walk
        // begins.
        if (!store.extentsOf(o, pieces)) err = "cannot read the pieces of object " + std::to_string(o.id);
        for (size_t i = 0; err.empty() && i < pieces.size(); ++i) {
            const Extent& x = pieces[i];
            if (!x.len) continue;
            if (!in.open(dir + "/" + x.file)) err = "cannot open the data of object " + std::to_string(o.id);
            // A piece of 2.5 MiB is asked for as 1 MiB, 1 MiB and 512 KiB; a shorter read just
            // moves at and left by what came.
            for (uint64_t at = x.off, left = x.len; err.empty() && left;) {
                long n = in.readAt(buf.data(), size_t(std::min<uint64_t>(left, buf.size())), at);
                // Bytes are still due here, so the end of the file (0) is as much a failure as -1.
                if (n <= 0) { err = "cannot read the data of object " + std::to_string(o.id); break; }
                if (::write(fd, buf.data(), size_t(n)) != n) err = "cannot write " + to + ": " + strerror(errno);
                at += uint64_t(n);
                left -= uint64_t(n);
            }
        }
        // Closing can report a write error that came late; an earlier message is kept over it.
        if (::close(fd) != 0 && err.empty()) err = "cannot close " + to + ": " + strerror(errno);
        return err.empty();
    });
    // The callback sets err for its own failures, so an empty one means that the walk over the
    // objects failed.
    if (!ok && err.empty()) err = store.error();
    return ok && err.empty();
}

} // namespace zqs
