// Pack files of object data: appended through a buffer, kept at commit,
// read by range.
#include "srvdata.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace zqs {

namespace {
// Writes of small objects are gathered to this size before they reach the
// file: a system call per data verb would cost more than the copy. A full
// buffer is written on the writer's thread while the next one fills; what
// is gathered at the end of a transaction is written while the client
// waits for its answer.
constexpr size_t kBufferBytes = 256 << 10;
constexpr size_t kDirectBytes = 128 << 10;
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
}

void PackWriter::run()
{
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
        cv_.wait(lock, [this] { return quit_ || outUsed_ > 0; });
        if (outUsed_ == 0) return;
        const size_t n = outUsed_;
        const int fd = outFd_;
        const std::string name = outName_;
        lock.unlock();
        std::string err;
        bool ok = writeAll(fd, name, out_.data(), n, err);
        lock.lock();
        if (!ok && outErr_.empty()) outErr_ = err;
        outUsed_ = 0;
        cv_.notify_all();
    }
}

bool PackWriter::settle(std::string& err)
{
    if (!thread_.joinable()) return true;
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return outUsed_ == 0; });
    if (outErr_.empty()) return true;
    err = outErr_;
    outErr_.clear();
    return false;
}

bool PackWriter::hand(std::string& err)
{
    if (!used_) return true;
    if (!settle(err)) return false;
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    {
        std::lock_guard<std::mutex> lock(mu_);
        out_.swap(buf_);
        outUsed_ = used_;
        outFd_ = fd_;
        outName_ = current_;
    }
    used_ = 0;
    cv_.notify_all();
    return true;
}

bool PackWriter::beginObject(std::string& file, uint64_t& offset, std::string& err)
{
    if (fd_ >= 0 && size_ >= kRollBytes && !closeCurrent(err)) return false;
    if (fd_ < 0) {
        std::string name = newObjectFile(session_, ++count_);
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

bool PackWriter::write(const uint8_t* p, size_t n, std::string& err)
{
    if (fd_ < 0) { err = "data file not open"; return false; }
    size_ += n;
    // A large piece (ExtendedData) goes straight to the file, uncopied,
    // after what was gathered before it.
    if (n >= kDirectBytes) return flush(err) && writeAll(fd_, current_, p, n, err);
    if (used_ + n > kBufferBytes && !hand(err)) return false;
    if (buf_.size() < kBufferBytes) buf_.resize(kBufferBytes);
    memcpy(buf_.data() + used_, p, n);
    used_ += n;
    return true;
}

bool PackWriter::flush(std::string& err)
{
    return hand(err) && settle(err);
}

bool PackWriter::writeAll(int fd, const std::string& name, const uint8_t* p, size_t n, std::string& err)
{
    size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(fd, p + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) { err = "cannot write " + dir_ + "/" + name + ": " + strerror(errno); return false; }
        done += size_t(w);
    }
    return true;
}

bool PackWriter::closeCurrent(std::string& err)
{
    bool ok = flush(err);
    if (::close(fd_) != 0 && ok) { err = "cannot close " + dir_ + "/" + current_ + ": " + strerror(errno); ok = false; }
    fd_ = -1;
    return ok;
}

void PackWriter::keep()
{
    std::string err;
    settle(err);         // flushed before the commit: nothing is left to write
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    used_ = 0;
    files_.clear();
}

void PackWriter::discard()
{
    std::string err;
    settle(err);         // whatever it failed on goes with the files
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    used_ = 0;
    for (const std::string& f : files_) unlink((dir_ + "/" + f).c_str());
    files_.clear();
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

std::string rangeDigest(const std::string& path, uint64_t offset, uint64_t length)
{
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    if (!md || EVP_DigestInit_ex(md, EVP_sha256(), nullptr) != 1) { EVP_MD_CTX_free(md); return ""; }
    bool ok = true;
    if (length) {
        DataReader in;
        ok = in.open(path);
        Bytes buf(size_t(std::min<uint64_t>(length, 1 << 20)));
        while (ok && length) {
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
