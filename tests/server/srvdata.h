// Object data of the test server: the data of one transaction's objects is
// appended to pack files as the data verbs arrive (never held whole in
// memory), kept when the transaction commits, and read back by range for
// restores and digested for the dump.
#pragma once
#include "srvcodec.h"

#include <condition_variable>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zqs {

// A piece of an object's data: len bytes at off of a pack file.
struct Extent {
    std::string file;     // relative to the data directory
    uint64_t off = 0, len = 0;
};

// How the data of a large object is spread over several pack files, each
// written by a thread of its own (one file is written by one thread at a
// time): its bytes past the first `from` go in stripes of `bytes` to
// `files` files in turn. Fewer than 2 files: never.
struct Striping {
    uint64_t from = 32ull << 20;
    uint64_t bytes = 1ull << 20;
    unsigned files = 4;
};

// The pack files of one open transaction. Objects lie in a file one after
// another; a new file begins once the current one holds kRollBytes. An
// object larger than its striping's from lies in several files, as the
// pieces takeExtents() gives. Small pieces are gathered in a buffer; a
// full buffer, or a large piece in the verb it came in, is queued for a
// thread of the writer's own, which writes runs of them in one call while
// the next verbs are received; everything has reached the files when
// flush() returns.
class PackWriter {
public:
    static constexpr uint64_t kRollBytes = 64ull << 20;
    // dir: the data directory; session: the number the new files' names carry.
    // tag: what the names of its files end with (the other files of a
    // striped object are written by writers of their own).
    PackWriter(std::string dir, int session, Striping stripe = {}, std::string tag = "");
    ~PackWriter();
    PackWriter(const PackWriter&) = delete;
    PackWriter& operator=(const PackWriter&) = delete;

    // An object's data begins: file (relative to the data directory) and
    // offset say where its first byte goes.
    bool beginObject(std::string& file, uint64_t& offset, std::string& err);
    // The bytes of verb from offset from on. A large piece is written from
    // the verb's own memory: verb is swapped for a buffer the writer is done
    // with (of any size and content).
    bool write(Bytes& verb, size_t from, std::string& err);
    // Whether writeSpliced can be used (its pipe is made on the first ask).
    bool spliceReady();
    // The lead bytes, then n bytes that from moves into a pipe (from(pipe,
    // most), one attempt: the bytes it moved, -2 when the pipe is full, 0 or
    // -1 when the peer is gone or silent), go to the
    // file from there, behind what was written before, without a copy
    // through memory. False when from failed; a failed write of the file
    // shows at flush().
    bool writeSpliced(const uint8_t* lead, size_t leadLen, size_t n, const std::function<long(int, size_t)>& from);
    // The lead bytes, then n bytes (together less than 16 KB) that from
    // reads into place (from(p, n): false when they did not come), without
    // passing through another buffer. False when from failed.
    bool writeRead(const uint8_t* lead, size_t leadLen, size_t n, const std::function<bool(uint8_t*, size_t)>& from);
    // The pieces of the object begun last, when it spans files (else
    // none); the next object begins without them.
    void takeExtents(std::vector<Extent>& out);
    // Everything written so far goes to the thread, without waiting for it.
    void handAll();
    // Everything written so far is in the files.
    bool flush(std::string& err);
    // The transaction committed: the files stay (flush() first).
    void keep();
    // Removes every file unless kept; the writer can begin again.
    void discard();

private:
    // What the public calls do in this writer's own file; they route the
    // object's bytes to the writer of each stripe.
    bool beginHere(std::string& file, uint64_t& offset, bool mayRoll, std::string& err);
    bool put(Bytes& verb, size_t from, std::string& err);
    bool putSpliced(const uint8_t* lead, size_t leadLen, size_t n, const std::function<long(int, size_t)>& from);
    bool putRead(const uint8_t* lead, size_t leadLen, size_t n, const std::function<bool(uint8_t*, size_t)>& from);
    bool putCopy(const uint8_t* p, size_t n, std::string& err);
    void handHere();
    // The writer the object's next bytes go to (a stripe begins there when
    // the last one is full) and how many of n fit the stripe; took(k)
    // counts k of them as written.
    bool route(size_t n, PackWriter*& w, size_t& k, std::string& err);
    void took(size_t k);
    // Writes n bytes of memory, stripe by stripe.
    bool spread(const uint8_t* p, size_t n, std::string& err);
    PackWriter& lane(unsigned k) { return k ? *lanes_[k - 1] : *this; }
    bool closeCurrent(std::string& err);
    // A piece queued for the thread: n bytes of b from offset from, for
    // the file fd (name: relative to the data directory).
    struct Piece {
        Bytes b;
        size_t from = 0, n = 0;
        int fd = -1;
        std::string name;
        int pipe = -1;        // the n bytes wait in this pipe, not in b
    };
    // The pipes that the thread drains while the receive fills the next
    // one (a pipe is locked through each move): read and write ends (the
    // write end does not block), and the bytes put into the one being
    // filled, which goes to the thread once it is full enough or anything
    // else is written.
    static constexpr int kPipes = 4;
    struct Pipe {
        int fd[2] = {-1, -1};
        int given = 0;        // pieces of it the thread has yet to write (under mu_)
    };
    Pipe pipes_[kPipes];
    int filling_ = 0;
    size_t filled_ = 0;
    // Moves at most most bytes into pipe filling_ (a pipe begins once the
    // thread is done with it: a move into a pipe it drains would wait on
    // the pipe's lock): false when from failed.
    bool fill(const std::function<long(int, size_t)>& from, size_t most, size_t& got);
    // The bytes of pipe filling_ go to the thread; the next pipe is filled.
    void handPipe();
    // The gathered bytes go to the thread.
    void hand();
    // n bytes of b from offset from are queued (once the queue has room):
    // b is swapped with a buffer the thread is done with, or an empty one.
    void give(Bytes& b, size_t from, size_t n);
    // The thread wrote everything it was given: false with its failure.
    bool settle(std::string& err);
    // Writes the pieces of one file in one call; false with the failure.
    bool writeRun(std::vector<Piece>& run, std::string& err);
    // Moves the pipe's bytes of a run of piped pieces to their file; after
    // a failure the rest of them is read off the pipe and dropped.
    bool writePiped(std::vector<Piece>& run, std::string& err);
    // Queues a piece (once the queue has room); b is swapped as give() says.
    void enqueue(Piece p, Bytes* b);
    void run();
    std::thread thread_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool quit_ = false;
    std::vector<Piece> queue_;       // in order; the thread takes from the front
    size_t queued_ = 0;              // the memory their buffers hold
    bool busy_ = false;              // the thread writes pieces it took
    std::vector<Bytes> spare_;       // buffers the thread is done with
    std::string outErr_;             // the thread's first failure
    std::string dir_;
    int session_ = 0;
    int count_ = 0;                  // files begun by this session
    int fd_ = -1;
    std::string current_;            // relative to dir_
    uint64_t size_ = 0;              // bytes of the current file, buffered ones included
    std::vector<std::string> files_; // every file of the transaction
    Bytes buf_;
    size_t used_ = 0;
    std::string tag_;
    // The striping, the writers of the other files, and the object being
    // received: where it began, its bytes so far, its stripe (the lane
    // writing it, 0 this one, and the bytes left in it) and its pieces once
    // it spans files.
    Striping stripe_;
    std::vector<std::unique_ptr<PackWriter>> lanes_;
    uint64_t objOffset_ = 0, objBytes_ = 0, stripeLeft_ = UINT64_MAX, stripeNo_ = 0;
    unsigned lane_ = 0;
    std::vector<Extent> extents_;
};

// Reads ranges of data files; keeps the last file open, so that the objects
// of one pack file cost one open between them.
class DataReader {
public:
    DataReader() = default;
    ~DataReader();
    DataReader(const DataReader&) = delete;
    DataReader& operator=(const DataReader&) = delete;
    // path: the file; false when it cannot be opened.
    bool open(const std::string& path);
    // Up to n bytes at offset; 0 at the end of the file, -1 on failure.
    long readAt(uint8_t* p, size_t n, uint64_t offset);
    int fd() const { return fd_; }
    uint64_t size() const;   // of the open file (0 when unknown)
    void close();

private:
    int fd_ = -1;
    std::string path_;
};

// The SHA-256 in hex of the pieces one after another (files relative to
// dir; of no bytes when they hold none); empty when they cannot all be read.
std::string rangeDigest(const std::string& dir, const std::vector<Extent>& pieces);

// Files of the store: DIR/objects/<name>; a file no object names (its
// transaction never committed) is removed when the server starts.
std::string newObjectFile(int session, int count);   // relative to DIR
bool prepareDataDirs(const std::string& dir, std::string& err);

} // namespace zqs
