// Object data files of the test server: written while the data verbs
// arrive (never held whole in memory), digested on the way, moved into
// place when the transaction commits, read back in pieces for restores.
#pragma once
#include "srvcodec.h"

#include <cstdint>
#include <string>

typedef struct evp_md_ctx_st EVP_MD_CTX;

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
    // Ends writing; digest() then holds the SHA-256 of the bytes in hex.
    bool finish(std::string& err);
    // The transaction committed: the file stays where it is.
    void keep() { kept_ = true; }
    // Removes the file unless it was kept.
    void discard();

    uint64_t bytes() const { return bytes_; }
    const std::string& digest() const { return digest_; }
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
    EVP_MD_CTX* md_ = nullptr;
    uint64_t bytes_ = 0;
    std::string digest_;
    bool kept_ = false;
};

// The SHA-256 of no bytes, the digest of an object without data.
extern const char* const kEmptyDigest;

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
