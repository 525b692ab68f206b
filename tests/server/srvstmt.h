// One prepared SQLite statement of the test server, its values bound as
// parameters, never spliced into the text.
#pragma once
#include "srvcodec.h"
#include "srvcrypt.h"

#include <cstring>
#include <sqlite3.h>
#include <string>

namespace zqs {

// One prepared statement; bind() counts its parameters from 1.
class Stmt {
public:
    Stmt(sqlite3* db, const char* sql, std::string& err) : err_(err)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) {
            err_ = sqlite3_errmsg(db);
            s_ = nullptr;
        }
    }
    ~Stmt() { sqlite3_finalize(s_); }
    bool ok() const { return s_ != nullptr; }
    // Ready for new values: a statement kept for reuse.
    Stmt& reset()
    {
        if (s_) { sqlite3_reset(s_); sqlite3_clear_bindings(s_); }
        n_ = 0;
        return *this;
    }
    // Ready for new values where every parameter is bound again before the
    // next step: the old ones are left, unread, rather than cleared.
    Stmt& rewind()
    {
        if (s_) sqlite3_reset(s_);
        n_ = 0;
        return *this;
    }
    Stmt& bind(int64_t v) { if (s_) sqlite3_bind_int64(s_, ++n_, v); return *this; }
    Stmt& bind(const std::string& v) { if (s_) sqlite3_bind_text(s_, ++n_, v.data(), int(v.size()), SQLITE_TRANSIENT); return *this; }
    Stmt& bind(const Bytes& v)
    {
        if (s_) sqlite3_bind_blob(s_, ++n_, v.empty() ? "" : static_cast<const void*>(v.data()), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // Bound in place: the caller keeps v unchanged until the step is done.
    Stmt& bindKept(const std::string& v) { if (s_) sqlite3_bind_text(s_, ++n_, v.data(), int(v.size()), SQLITE_STATIC); return *this; }
    Stmt& bindKept(const Bytes& v)
    {
        if (s_) sqlite3_bind_blob(s_, ++n_, v.empty() ? "" : static_cast<const void*>(v.data()), int(v.size()), SQLITE_STATIC);
        return *this;
    }
    Stmt& bindKept(const uint8_t* p, size_t n) { if (s_) sqlite3_bind_blob(s_, ++n_, p, int(n), SQLITE_STATIC); return *this; }
    Stmt& bind(const DesKey& v) { return bind(Bytes(v.begin(), v.end())); }
    // 1 a row, 0 done, -1 failure (err set).
    int step()
    {
        if (!s_) return -1;
        int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return 1;
        if (rc == SQLITE_DONE) return 0;
        err_ = sqlite3_errmsg(sqlite3_db_handle(s_));
        return -1;
    }
    int64_t i(int c) { return sqlite3_column_int64(s_, c); }
    std::string t(int c)
    {
        const unsigned char* p = sqlite3_column_text(s_, c);
        return p ? std::string(reinterpret_cast<const char*>(p), size_t(sqlite3_column_bytes(s_, c))) : std::string();
    }
    Bytes b(int c)
    {
        const uint8_t* p = static_cast<const uint8_t*>(sqlite3_column_blob(s_, c));
        int n = sqlite3_column_bytes(s_, c);
        return p ? Bytes(p, p + n) : Bytes();
    }
    // Into the caller's buffer, which keeps its capacity from row to row.
    void b(int c, Bytes& into)
    {
        const uint8_t* p = static_cast<const uint8_t*>(sqlite3_column_blob(s_, c));
        if (!p) { into.clear(); return; }
        into.assign(p, p + sqlite3_column_bytes(s_, c));
    }
    void t(int c, std::string& into)
    {
        const unsigned char* p = sqlite3_column_text(s_, c);
        if (!p) { into.clear(); return; }
        into.assign(reinterpret_cast<const char*>(p), size_t(sqlite3_column_bytes(s_, c)));
    }
    // Still between its first step and its end (a listing in progress).
    bool busy() const { return s_ && sqlite3_stmt_busy(s_); }
    DesKey k(int c)
    {
        Bytes x = b(c);
        DesKey out{};
        if (x.size() == 8) memcpy(out.data(), x.data(), 8);
        return out;
    }

private:
    sqlite3_stmt* s_ = nullptr;
    int n_ = 0;
    std::string& err_;
};

} // namespace zqs
