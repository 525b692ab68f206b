// The pieces of objects whose data spans pack files.
#include "srvstore.h"
#include "srvstmt.h"

#include <algorithm>
#include <sqlite3.h>

namespace zqs {

bool ObjectStore::addExtents(int64_t id, const std::vector<Extent>& pieces)
{
    Stmt& s = kept(addExtent_, "INSERT INTO extents(id, seq, file, off, len) VALUES(?, ?, ?, ?, ?)");
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Extent& x = pieces[i];
        s.reset().bind(id).bind(int64_t(i)).bindKept(x.file).bind(int64_t(x.off)).bind(int64_t(x.len));
        if (s.step() != 0) return false;
        spanMax_ = std::max(spanMax_, id);
        // The pack files it names are the commit's as those of its rows are.
        if (std::find(packFiles_.begin(), packFiles_.end(), x.file) == packFiles_.end()) packFiles_.push_back(x.file);
    }
    s.reset();
    return true;
}

bool ObjectStore::extentsOf(const StoredObject& o, std::vector<Extent>& out)
{
    if (!writeWaiting()) return false;
    // The records of out are filled again, their names' memory kept.
    size_t n = 0;
    auto add = [&](const std::string& file, uint64_t off, uint64_t len) {
        if (n == out.size()) out.emplace_back();
        out[n].file.assign(file);
        out[n].off = off;
        out[n++].len = len;
    };
    // The pieces are looked up only for ids up to the highest that has
    // any, read again once the catalogue changed (the counter reflects the
    // read that gave o).
    unsigned version = 0;
    if (sqlite3_file_control(cat_.handle(), "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK || version != spanVersion_
        || !spanKnown_) {
        Stmt& m = kept(spanMax_q_, "SELECT COALESCE(MAX(id), 0) FROM extents");
        if (m.step() != 1) return false;
        spanMax_ = m.i(0);
        m.reset();
        spanVersion_ = version;
        spanKnown_ = true;
    }
    if (o.id <= spanMax_) {
        Stmt& s = kept(extents_, "SELECT file, off, len FROM extents WHERE id = ? ORDER BY seq");
        s.bind(o.id);
        int rc;
        while ((rc = s.step()) == 1) add(s.t(0), uint64_t(s.i(1)), uint64_t(s.i(2)));
        s.reset();
        if (rc < 0) return false;
    }
    if (!n) add(o.file, o.offset, o.dataLen);
    out.resize(n);
    return true;
}

bool ObjectStore::dropExtents(int64_t id, std::vector<std::string>& files)
{
    Stmt& q = kept(extentFiles_, "SELECT DISTINCT file FROM extents WHERE id = ?");
    q.bind(id);
    int rc;
    while ((rc = q.step()) == 1) files.push_back(q.t(0));
    q.reset();
    if (rc < 0) return false;
    Stmt& d = kept(dropExtents_, "DELETE FROM extents WHERE id = ?");
    d.bind(id);
    rc = d.step();
    d.reset();
    return rc == 0;
}

} // namespace zqs
