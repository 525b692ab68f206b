// Object data files: written through a descriptor, kept at commit.
#include "srvdata.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace zqs {

DataWriter::~DataWriter() { discard(); }

bool DataWriter::open(const std::string& path, std::string& err)
{
    path_ = path;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) { err = "cannot create " + path + ": " + strerror(errno); return false; }
    return true;
}

bool DataWriter::write(const uint8_t* p, size_t n, std::string& err)
{
    if (fd_ < 0) { err = "data file not open"; return false; }
    size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(fd_, p + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) { err = "cannot write " + path_ + ": " + strerror(errno); return false; }
        done += size_t(w);
    }
    bytes_ += n;
    return true;
}

bool DataWriter::finish(std::string& err)
{
    if (fd_ < 0) { err = "data file not open"; return false; }
    if (::close(fd_) != 0) { fd_ = -1; err = "cannot close " + path_ + ": " + strerror(errno); return false; }
    fd_ = -1;
    return true;
}

void DataWriter::discard()
{
    if (fd_ >= 0) { ::close(fd_); fd_ = -1; }
    if (!path_.empty() && !kept_) unlink(path_.c_str());
    kept_ = true;
}

DataReader::~DataReader()
{
    if (fd_ >= 0) ::close(fd_);
}

bool DataReader::open(const std::string& path)
{
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    return fd_ >= 0;
}

long DataReader::read(uint8_t* p, size_t n)
{
    for (;;) {
        ssize_t r = ::read(fd_, p, n);
        if (r < 0 && errno == EINTR) continue;
        return long(r);
    }
}

// 256 directories of objects: a flat directory of many thousands of
// files makes every create and lookup slow. Names are unique over the
// session processes: the process id, a count and the time.
std::string fileDigest(const std::string& path)
{
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    if (!md || EVP_DigestInit_ex(md, EVP_sha256(), nullptr) != 1) { EVP_MD_CTX_free(md); return ""; }
    bool ok = true;
    if (!path.empty()) {
        DataReader in;
        ok = in.open(path);
        Bytes buf(1 << 20);
        long n = 0;
        while (ok && (n = in.read(buf.data(), buf.size())) > 0) EVP_DigestUpdate(md, buf.data(), size_t(n));
        if (ok && n < 0) ok = false;
    }
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(md, out, &len);
    EVP_MD_CTX_free(md);
    return ok ? hexOf(out, len) : "";
}

std::string newObjectFile(int session, int count)
{
    char name[96];
    snprintf(name, sizeof name, "objects/%02x/%d-%d-%d-%lld", unsigned(count) & 0xFFu, int(getpid()), session, count,
             (long long)time(nullptr));
    return name;
}

bool prepareDataDirs(const std::string& dir, std::string& err)
{
    std::vector<std::string> dirs = {dir + "/objects"};
    for (unsigned i = 0; i < 256; ++i) {
        char sub[8];
        snprintf(sub, sizeof sub, "%02x", i);
        dirs.push_back(dir + "/objects/" + sub);
    }
    for (const std::string& d : dirs) {
        if (mkdir(d.c_str(), 0700) != 0 && errno != EEXIST) { err = "cannot create " + d + ": " + strerror(errno); return false; }
        if (&d != &dirs.front()) continue;
        // The 256 directories spread over the file system's inode groups
        // (where it knows the hint), so that creating many small data files
        // does not search one group's inodes over and over.
        int fd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && !(flags & FS_TOPDIR_FL)) {
            flags |= FS_TOPDIR_FL;
            (void)ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0) ::close(fd);
    }
    return true;
}

} // namespace zqs
