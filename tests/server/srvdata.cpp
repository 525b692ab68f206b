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
#include <unistd.h>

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

bool DataWriter::moveTo(const std::string& path, std::string& err)
{
    if (rename(path_.c_str(), path.c_str()) != 0) { err = "cannot move data to " + path + ": " + strerror(errno); return false; }
    moved_ = true;
    return true;
}

void DataWriter::discard()
{
    if (fd_ >= 0) { ::close(fd_); fd_ = -1; }
    if (!path_.empty() && !moved_) unlink(path_.c_str());
    moved_ = true;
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

std::string objectPath(const std::string& dir, int64_t id) { return dir + "/objects/" + std::to_string(id); }
std::string tmpDir(const std::string& dir) { return dir + "/tmp"; }

bool prepareDataDirs(const std::string& dir, std::string& err)
{
    for (const std::string& d : {dir + "/objects", tmpDir(dir)})
        if (mkdir(d.c_str(), 0700) != 0 && errno != EEXIST) { err = "cannot create " + d + ": " + strerror(errno); return false; }
    // Data of transactions that never committed (a killed session).
    DIR* td = opendir(tmpDir(dir).c_str());
    if (!td) { err = "cannot read " + tmpDir(dir) + ": " + strerror(errno); return false; }
    while (struct dirent* e = readdir(td))
        if (e->d_name[0] != '.') unlinkat(dirfd(td), e->d_name, 0);
    closedir(td);
    return true;
}

} // namespace zqs
