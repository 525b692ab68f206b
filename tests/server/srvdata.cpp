// Pack files of object data: appended through a buffer, kept at commit,
// read by range.
#include "srvdata.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <ctime>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace zqs {

namespace {
// Writes of small objects are gathered to this size before they reach the
// file: a system call per data verb would cost more than the copy. A full
// buffer is written on the writer's thread while the next one fills; what
// is gathered at the end of a transaction is written while the client
// waits for its answer, so the buffer is kept small: the end of a
// transaction waits for at most this much. A piece of kTakenBytes or more (a full Data verb
// and larger) is not copied: the thread writes it from its verb.
constexpr size_t kBufferBytes = 64 << 10;
constexpr size_t kTakenBytes = 16 << 10;
// The thread is given at most this much memory ahead of what it wrote (the
// receive waits beyond it), writes at most this many pieces in a call, and
// keeps this many buffers it is done with for the next verbs.
constexpr size_t kQueueBytes = 8 << 20;
constexpr size_t kRunPieces = 64;
constexpr size_t kSpareBuffers = 8;
// The pipes that data moved from the connection waits in for the thread;
// the receive goes on to the next one after this much.
constexpr int kPipeBytes = 1 << 20;
constexpr size_t kRotateBytes = 256 << 10;
} // namespace

PackWriter::~PackWriter()
{
    discard();
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mu_);
            quit_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    for (Pipe& p : pipes_)
        for (int fd : p.fd)
            if (fd >= 0) ::close(fd);
}

void PackWriter::run()
{
    std::unique_lock<std::mutex> lock(mu_);
    std::vector<Piece> taken;
    for (;;) {
        cv_.wait(lock, [this] { return quit_ || !queue_.empty(); });
        if (queue_.empty()) return;
        // The front pieces of one file and one kind, at most a system call's worth.
        size_t k = 0;
        while (k < queue_.size() && k < kRunPieces && queue_[k].fd == queue_.front().fd &&
               queue_[k].pipe == queue_.front().pipe)
            ++k;
        for (size_t i = 0; i < k; ++i) taken.push_back(std::move(queue_[i]));
        queue_.erase(queue_.begin(), queue_.begin() + long(k));
        busy_ = true;
        lock.unlock();
        std::string err;
        bool ok = taken.front().pipe >= 0 ? writePiped(taken, err) : writeRun(taken, err);
        lock.lock();
        if (!ok && outErr_.empty()) outErr_ = err;
        for (Piece& p : taken) {
            if (p.pipe >= 0) pipes_[p.pipe].given--;
            queued_ -= p.b.capacity();
            if (spare_.size() < kSpareBuffers) spare_.push_back(std::move(p.b));
        }
        taken.clear();
        busy_ = false;
        cv_.notify_all();
    }
}

bool PackWriter::writeRun(std::vector<Piece>& run, std::string& err)
{
    struct iovec iov[kRunPieces];
    size_t count = run.size(), first = 0;
    for (size_t i = 0; i < count; ++i) iov[i] = {run[i].b.data() + run[i].from, run[i].n};
    while (first < count) {
        ssize_t w = ::writev(run[first].fd, iov + first, int(count - first));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) { err = "cannot write " + dir_ + "/" + run[first].name + ": " + strerror(errno); return false; }
        size_t done = size_t(w);
        while (first < count && done >= iov[first].iov_len) done -= iov[first++].iov_len;
        if (first < count) {
            iov[first].iov_base = static_cast<uint8_t*>(iov[first].iov_base) + done;
            iov[first].iov_len -= done;
        }
    }
    return true;
}

bool PackWriter::writePiped(std::vector<Piece>& run, std::string& err)
{
    size_t left = 0;
    for (const Piece& p : run) left += p.n;
    const int from = pipes_[run.front().pipe].fd[0];
    bool ok = true;
    while (ok && left) {
        ssize_t w = ::splice(from, nullptr, run.front().fd, nullptr, left, SPLICE_F_MOVE);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) { err = "cannot write " + dir_ + "/" + run.front().name + ": " + strerror(w < 0 ? errno : EIO); ok = false; break; }
        left -= size_t(w);
    }
    // The receive goes on filling the pipe: what is not written is dropped.
    uint8_t scrap[65536];
    while (left) {
        ssize_t r = ::read(from, scrap, std::min(left, sizeof scrap));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        left -= size_t(r);
    }
    return ok;
}

bool PackWriter::settle(std::string& err)
{
    if (!thread_.joinable()) return true;
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return queue_.empty() && !busy_; });
    if (outErr_.empty()) return true;
    err = outErr_;
    outErr_.clear();
    return false;
}

void PackWriter::enqueue(Piece p, Bytes* b)
{
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [this] { return queued_ < kQueueBytes; });
        p.fd = fd_;
        p.name = current_;
        if (p.pipe >= 0) pipes_[p.pipe].given++;
        queued_ += p.b.capacity();
        queue_.push_back(std::move(p));
        if (b && !spare_.empty()) {
            b->swap(spare_.back());
            spare_.pop_back();
        }
    }
    cv_.notify_all();
}

void PackWriter::give(Bytes& b, size_t from, size_t n)
{
    Piece p;
    p.b.swap(b);
    p.from = from;
    p.n = n;
    enqueue(std::move(p), &b);
}

bool PackWriter::spliceReady()
{
    // The other writers make theirs when a stripe first reaches them.
    if (pipes_[kPipes - 1].fd[0] >= 0) return true;
    for (Pipe& p : pipes_) {
        if (p.fd[0] >= 0) continue;
        if (::pipe2(p.fd, O_CLOEXEC) != 0) {
            p.fd[0] = p.fd[1] = -1;
            return false;
        }
        ::fcntl(p.fd[1], F_SETPIPE_SZ, kPipeBytes);
        ::fcntl(p.fd[1], F_SETFL, O_NONBLOCK);
    }
    return true;
}

void PackWriter::handPipe()
{
    if (!filled_) return;
    Piece p;
    p.n = filled_;
    p.pipe = filling_;
    enqueue(std::move(p), nullptr);
    filling_ = (filling_ + 1) % kPipes;
    filled_ = 0;
}

bool PackWriter::fill(const std::function<long(int, size_t)>& from, size_t most, size_t& got)
{
    for (;;) {
        if (filled_ >= kRotateBytes) handPipe();
        if (!filled_) {
            std::unique_lock<std::mutex> lock(mu_);
            cv_.wait(lock, [this] { return pipes_[filling_].given == 0; });
        }
        long n = from(pipes_[filling_].fd[1], std::min(most, kRotateBytes - filled_));
        if (n > 0) {
            got = size_t(n);
            filled_ += got;
            return true;
        }
        if (n != -2) return false;
        // A full pipe: its bytes go to the thread, or, when it holds only
        // bytes the thread has, the thread makes room.
        if (filled_) {
            handPipe();
            continue;
        }
        struct pollfd room = {pipes_[filling_].fd[1], POLLOUT, 0};
        while (::poll(&room, 1, -1) < 0 && errno == EINTR) {}
    }
}

bool PackWriter::putSpliced(const uint8_t* lead, size_t leadLen, size_t n, const std::function<long(int, size_t)>& from)
{
    size_ += leadLen + n;
    hand();   // what was gathered goes first
    // The few bytes read with the header go ahead of the rest in its pipe.
    if (leadLen) {
        size_t got = 0;
        auto copy = [&](int pipe, size_t) {
            ssize_t w;
            do w = ::write(pipe, lead, leadLen);
            while (w < 0 && errno == EINTR);
            return w < 0 && errno == EAGAIN ? -2L : long(w);
        };
        if (!fill(copy, leadLen, got) || got != leadLen) return false;
    }
    while (n > 0) {
        size_t got = 0;
        if (!fill(from, n, got)) return false;
        n -= got;
    }
    return true;
}

void PackWriter::hand()
{
    if (!used_) return;
    give(buf_, 0, used_);
    used_ = 0;
}

PackWriter::PackWriter(std::string dir, int session, Striping stripe, std::string tag)
    : dir_(std::move(dir)), session_(session), tag_(std::move(tag)), stripe_(stripe)
{
    if (stripe_.files < 2 || stripe_.bytes == 0) stripe_.files = 0;
    for (unsigned k = 1; k < stripe_.files; ++k)
        lanes_.push_back(std::make_unique<PackWriter>(dir_, session_, Striping{0, 0, 0}, tag_ + "-" + std::to_string(k)));
}

bool PackWriter::beginHere(std::string& file, uint64_t& offset, bool mayRoll, std::string& err)
{
    if (fd_ >= 0 && mayRoll && size_ >= kRollBytes && !closeCurrent(err)) return false;
    if (fd_ < 0) {
        std::string name = newObjectFile(session_, ++count_) + tag_;
        std::string path = dir_ + "/" + name;
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) { err = "cannot create " + path + ": " + strerror(errno); return false; }
        current_ = name;
        size_ = 0;
        files_.push_back(name);
    }
    file = current_;
    offset = size_;
    return true;
}

bool PackWriter::beginObject(std::string& file, uint64_t& offset, std::string& err)
{
    if (!beginHere(file, offset, true, err)) return false;
    // The object's first bytes go to this writer's file, behind what it
    // gathered; what the last object left gathered in another goes to
    // that one's thread.
    if (lane_) lane(lane_).handHere();
    lane_ = 0;
    objOffset_ = offset;
    objBytes_ = stripeNo_ = 0;
    stripeLeft_ = stripe_.files ? stripe_.from : UINT64_MAX;
    extents_.clear();
    return true;
}

void PackWriter::takeExtents(std::vector<Extent>& out)
{
    out.clear();
    if (extents_.size() > 1) out.swap(extents_);
    extents_.clear();
    stripeLeft_ = UINT64_MAX;
}

bool PackWriter::route(size_t n, PackWriter*& w, size_t& k, std::string& err)
{
    if (stripeLeft_ == 0) {
        // The next stripe, in the next file; what the last one left
        // gathered goes to its thread.
        if (extents_.empty()) extents_.push_back(Extent{current_, objOffset_, objBytes_});
        lane(lane_).handHere();
        lane_ = unsigned(++stripeNo_ % stripe_.files);
        PackWriter& l = lane(lane_);
        if (pipes_[0].fd[0] >= 0 && !l.spliceReady()) { err = "cannot make a pipe: " + std::string(strerror(errno)); return false; }
        // A file of another writer may roll when the object first reaches it.
        std::string file;
        uint64_t off = 0;
        if (!l.beginHere(file, off, lane_ != 0 && stripeNo_ < stripe_.files, err)) return false;
        Extent& last = extents_.back();
        if (last.len == 0) last = Extent{file, off, 0};
        else if (last.file != file || last.off + last.len != off) extents_.push_back(Extent{file, off, 0});
        stripeLeft_ = stripe_.bytes;
    }
    w = &lane(lane_);
    k = size_t(std::min<uint64_t>(n, stripeLeft_));
    return true;
}

void PackWriter::took(size_t k)
{
    if (stripeLeft_ != UINT64_MAX) stripeLeft_ -= k;
    objBytes_ += k;
    if (!extents_.empty()) extents_.back().len += k;
}

bool PackWriter::spread(const uint8_t* p, size_t n, std::string& err)
{
    while (n) {
        PackWriter* w = nullptr;
        size_t k = 0;
        if (!route(n, w, k, err)) return false;
        took(k);
        if (!w->putCopy(p, k, err)) return false;
        p += k;
        n -= k;
    }
    return true;
}

bool PackWriter::putCopy(const uint8_t* p, size_t n, std::string& err)
{
    Bytes part(p, p + n);
    return put(part, 0, err);
}

bool PackWriter::write(Bytes& verb, size_t from, std::string& err)
{
    const size_t n = verb.size() - from;
    PackWriter* w = nullptr;
    size_t k = 0;
    if (!route(n, w, k, err)) return false;
    if (k == n) {
        took(k);
        return w->put(verb, from, err);
    }
    return spread(verb.data() + from, n, err);   // a verb across stripes
}

bool PackWriter::writeRead(const uint8_t* lead, size_t leadLen, size_t n, const std::function<bool(uint8_t*, size_t)>& from)
{
    const size_t total = leadLen + n;
    PackWriter* w = nullptr;
    size_t k = 0;
    std::string err;
    if (!route(total, w, k, err)) return false;
    if (k == total) {
        took(k);
        return w->putRead(lead, leadLen, n, from);
    }
    // A body across stripes is read whole first.
    Bytes whole(total);
    if (leadLen) memcpy(whole.data(), lead, leadLen);
    if (!from(whole.data() + leadLen, n)) return false;
    return spread(whole.data(), total, err);
}

bool PackWriter::writeSpliced(const uint8_t* lead, size_t leadLen, size_t n, const std::function<long(int, size_t)>& from)
{
    std::string err;
    PackWriter* w = nullptr;
    size_t k = 0;
    // The lead goes with the first bytes of the body, unless its stripe ends inside it.
    while (leadLen) {
        if (!route(leadLen + n, w, k, err)) return false;
        if (k < leadLen) {
            took(k);
            if (!w->putCopy(lead, k, err)) return false;
            lead += k;
            leadLen -= k;
            continue;
        }
        took(k);
        if (!w->putSpliced(lead, leadLen, k - leadLen, from)) return false;
        n -= k - leadLen;
        leadLen = 0;
    }
    while (n) {
        if (!route(n, w, k, err)) return false;
        took(k);
        if (!w->putSpliced(nullptr, 0, k, from)) return false;
        n -= k;
    }
    return true;
}

bool PackWriter::put(Bytes& verb, size_t from, std::string& err)
{
    if (fd_ < 0) { err = "data file not open"; return false; }
    handPipe();   // what came through the pipe goes first
    const size_t n = verb.size() - from;
    size_ += n;
    // A large piece goes from its verb, after what was gathered before it.
    if (n >= kTakenBytes) {
        hand();
        give(verb, from, n);
        return true;
    }
    if (used_ + n > kBufferBytes) hand();
    if (buf_.size() < kBufferBytes) buf_.resize(kBufferBytes);
    memcpy(buf_.data() + used_, verb.data() + from, n);
    used_ += n;
    return true;
}

bool PackWriter::putRead(const uint8_t* lead, size_t leadLen, size_t n, const std::function<bool(uint8_t*, size_t)>& from)
{
    handPipe();   // what came through the pipe goes first
    const size_t total = leadLen + n;
    size_ += total;
    if (used_ + total > kBufferBytes) hand();
    if (buf_.size() < kBufferBytes) buf_.resize(kBufferBytes);
    if (leadLen) memcpy(buf_.data() + used_, lead, leadLen);
    if (!from(buf_.data() + used_ + leadLen, n)) return false;
    used_ += total;
    return true;
}

void PackWriter::handHere()
{
    handPipe();
    hand();
}

void PackWriter::handAll()
{
    handHere();
    for (auto& l : lanes_) l->handHere();
}

bool PackWriter::flush(std::string& err)
{
    handAll();
    bool ok = settle(err);
    for (auto& l : lanes_) {
        std::string e;
        if (!l->settle(e) && ok) { err = e; ok = false; }
    }
    return ok;
}

bool PackWriter::closeCurrent(std::string& err)
{
    handHere();
    bool ok = settle(err);
    if (::close(fd_) != 0 && ok) { err = "cannot close " + dir_ + "/" + current_ + ": " + strerror(errno); ok = false; }
    fd_ = -1;
    return ok;
}

void PackWriter::keep()
{
    std::string err;
    handPipe();
    settle(err);         // flushed before the commit: nothing is left to write
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    used_ = 0;
    files_.clear();
    extents_.clear();
    stripeLeft_ = UINT64_MAX;
    lane_ = 0;
    for (auto& l : lanes_) l->keep();
}

void PackWriter::discard()
{
    std::string err;
    handPipe();          // nothing of it may stay in the pipe
    settle(err);         // whatever it failed on goes with the files
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    used_ = 0;
    for (const std::string& f : files_) unlink((dir_ + "/" + f).c_str());
    files_.clear();
    extents_.clear();
    stripeLeft_ = UINT64_MAX;
    lane_ = 0;
    for (auto& l : lanes_) l->discard();
}

DataReader::~DataReader() { close(); }

void DataReader::close()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    path_.clear();
}

bool DataReader::open(const std::string& path)
{
    if (fd_ >= 0 && path == path_) return true;
    close();
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ >= 0) path_ = path;
    return fd_ >= 0;
}

long DataReader::readAt(uint8_t* p, size_t n, uint64_t offset)
{
    for (;;) {
        ssize_t r = ::pread(fd_, p, n, off_t(offset));
        if (r < 0 && errno == EINTR) continue;
        return long(r);
    }
}

uint64_t DataReader::size() const
{
    struct stat st;
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 ? uint64_t(st.st_size) : 0;
}

std::string rangeDigest(const std::string& dir, const std::vector<Extent>& pieces)
{
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    if (!md || EVP_DigestInit_ex(md, EVP_sha256(), nullptr) != 1) { EVP_MD_CTX_free(md); return ""; }
    bool ok = true;
    uint64_t total = 0;
    for (const Extent& x : pieces) total += x.len;
    Bytes buf(size_t(std::min<uint64_t>(total, 1 << 20)));
    DataReader in;
    for (const Extent& x : pieces) {
        if (!ok || !x.len) continue;
        ok = in.open(dir + "/" + x.file);
        for (uint64_t offset = x.off, length = x.len; ok && length;) {
            long n = in.readAt(buf.data(), size_t(std::min<uint64_t>(length, buf.size())), offset);
            if (n <= 0) { ok = false; break; }     // a file shorter than its objects say
            EVP_DigestUpdate(md, buf.data(), size_t(n));
            offset += uint64_t(n);
            length -= uint64_t(n);
        }
    }
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(md, out, &len);
    EVP_MD_CTX_free(md);
    return ok ? hexOf(out, len) : "";
}

// Pack files are few (one or some per transaction): one directory holds
// them. Names are unique over the session processes: the process id, the
// session, a count and the time.
std::string newObjectFile(int session, int count)
{
    char name[96];
    snprintf(name, sizeof name, "objects/%d-%d-%d-%lld", int(getpid()), session, count, (long long)time(nullptr));
    return name;
}

bool prepareDataDirs(const std::string& dir, std::string& err)
{
    std::string d = dir + "/objects";
    if (mkdir(d.c_str(), 0700) != 0 && errno != EEXIST) { err = "cannot create " + d + ": " + strerror(errno); return false; }
    return true;
}

} // namespace zqs
