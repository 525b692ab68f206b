// Object data files of the test server: written while the data verbs
// arrive (never held whole in memory), kept when the transaction commits,
// read back in pieces for restores and digested for the dump.
#pragma once
#include "srvcodec.h"

#include <cstdint>
#include <string>

namespace zqs {

class DataWriter {
public:
    DataWriter() = default;
    ~DataWriter();
    DataWriter(const DataWriter&) = delete;
    DataWriter& operator=(const DataWriter&) = delete;

    // Creates a new file at path (it must not exist).
    bool open(const std::string& path, std::string& err);
    bool write(const uint8_t* p, size_t n, std::string& err);
    // Ends writing.
    bool finish(std::string& err);
    // The transaction committed: the file stays where it is.
    void keep() { kept_ = true; }
    // Removes the file unless it was kept.
    void discard();

    uint64_t bytes() const { return bytes_; }
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
    uint64_t bytes_ = 0;
    bool kept_ = false;
};

// The SHA-256 of a file in hex (of no bytes when path is empty); empty
// when it cannot be read.
std::string fileDigest(const std::string& path);

class DataReader {
public:
    DataReader() = default;
    ~DataReader();
    DataReader(const DataReader&) = delete;
    DataReader& operator=(const DataReader&) = delete;
    bool open(const std::string& path);
    // Up to n bytes; 0 at the end, -1 on failure.
    long read(uint8_t* p, size_t n);

private:
    int fd_ = -1;
};

// Files of the store: DIR/objects/<xx>/<name>, written where they stay; a
// file no object names (its transaction never committed) is removed when
// the server starts.
std::string newObjectFile(int session, int count);   // relative to DIR
bool prepareDataDirs(const std::string& dir, std::string& err);

} // namespace zqs
