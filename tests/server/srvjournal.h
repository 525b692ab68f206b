// The journal of the test server: one line per verb received or sent and one
// per event of note, appended by every session process.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zqs {

class Journal {
public:
    Journal() = default;
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    bool open(const std::string& path, std::string& err);
    bool enabled() const { return fd_ >= 0; }
    // A session gathers its lines and writes them before it waits for the
    // client, and at its end.
    void setBuffered(bool on) { buffered_ = on; }
    void flush();
    // "S<n> IN|OUT <code> <name> <length> <hex>"
    void verb(int session, bool in, uint32_t code, const uint8_t* p, size_t n);
    // "S<n> <TAG> <text>"
    void line(int session, const char* tag, const std::string& text);

private:
    void writeOut(const std::string& s);
    int fd_ = -1;
    bool buffered_ = false;
    std::string buf_;
};

} // namespace zqs
