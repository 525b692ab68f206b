// Journal lines, each written with one append so that session processes
// do not interleave within a line.
#include "srvjournal.h"
#include "srvcodec.h"
#include "srvverbs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zqs {

Journal::~Journal()
{
    flush();
    if (fd_ >= 0) close(fd_);
}

bool Journal::open(const std::string& path, std::string& err)
{
    // The journal holds verbs in hex, passwords of unauthenticated sessions
    // among them: only the owner may read it.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) { err = "cannot open journal " + path + ": " + strerror(errno); return false; }
    return true;
}

void Journal::flush()
{
    if (buf_.empty()) return;
    writeOut(buf_);
    buf_.clear();
}

void Journal::writeOut(const std::string& s)
{
    if (fd_ < 0) return;
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = ::write(fd_, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

void Journal::verb(int session, bool in, uint32_t code, const uint8_t* p, size_t n)
{
    if (fd_ < 0) return;
    // Object data is shown by its header and first bytes: a stream of
    // gigabytes must not become gigabytes of journal.
    bool data = code == vData || code == vExtendedData;
    size_t shown = data && n > 44 ? 44 : n;
    // Formatted in place: a session journals every verb it answers with.
    char head[128];
    int h = snprintf(head, sizeof head, "S%d %s %u %s %zu ", session, in ? "IN" : "OUT", unsigned(code), verbName(code), n);
    if (h < 0) return;
    size_t headLen = size_t(h) < sizeof head ? size_t(h) : sizeof head - 1;
    std::string one;
    std::string& s = buffered_ ? buf_ : one;
    size_t at = s.size();
    s.resize(at + headLen + 2 * shown + (shown < n ? 3 : 0) + 1);
    char* w = &s[at];
    memcpy(w, head, headLen);
    w += headLen;
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < shown; ++i) {
        *w++ = digits[p[i] >> 4];
        *w++ = digits[p[i] & 15];
    }
    if (shown < n) { memcpy(w, "...", 3); w += 3; }
    *w = '\n';
    if (!buffered_) writeOut(one);
    else if (buf_.size() > 65536) flush();
}

void Journal::line(int session, const char* tag, const std::string& text)
{
    if (fd_ < 0) return;
    // Built in place in the buffer: a transaction notes every object it stores.
    std::string one;
    std::string& s = buffered_ ? buf_ : one;
    char head[64];
    int h = snprintf(head, sizeof head, "S%d ", session);
    if (h > 0) s.append(head, size_t(h) < sizeof head ? size_t(h) : sizeof head - 1);
    s.append(tag).append(1, ' ');
    // One event is one line: bytes a client sent may hold line ends or
    // control bytes, which would forge lines of their own.
    static const char hex[] = "0123456789abcdef";
    size_t from = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        uint8_t u = uint8_t(text[i]);
        if (u >= 0x20 && u < 0x7F) continue;
        s.append(text, from, i - from);
        const char esc[4] = {'\\', 'x', hex[u >> 4], hex[u & 15]};
        s.append(esc, 4);
        from = i + 1;
    }
    s.append(text, from, std::string::npos).append(1, '\n');
    if (!buffered_) writeOut(one);
    else if (buf_.size() > 65536) flush();
}

} // namespace zqs
