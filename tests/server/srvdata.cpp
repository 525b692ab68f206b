// Object data files: written through a descriptor with a running digest,
// renamed into place at commit.
#include "srvdata.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace zqs {

const char* const kEmptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

DataWriter::~DataWriter()
{
    discard();
    if (md_) EVP_MD_CTX_free(md_);
}

bool DataWriter::open(const std::string& path, std::string& err)
{
    path_ = path;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) { err = "cannot create " + path + ": " + strerror(errno); return false; }
    md_ = EVP_MD_CTX_new();
    if (!md_ || EVP_DigestInit_ex(md_, EVP_sha256(), nullptr) != 1) { err = "no digest"; return false; }
    return true;
}

bool DataWriter::write(const uint8_t* p, size_t n, std::string& err)
{
    if (fd_ < 0) { err = "data file not open"; return false; }
    EVP_DigestUpdate(md_, p, n);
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
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(md_, md, &len);
    digest_ = hexOf(md, len);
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
    for (const std::string& d : dirs)
        if (mkdir(d.c_str(), 0700) != 0 && errno != EEXIST) { err = "cannot create " + d + ": " + strerror(errno); return false; }
    return true;
}

} // namespace zqs
