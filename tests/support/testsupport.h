// Support for the tests: the hooks the test programs register (a yield
// hook with a call counter, the scripted login of scriptlogin.h), and
// temporary trees that remove themselves.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include <sys/stat.h>

// Number of yields since the last reset; a re-entered hook counts in
// zqtSwitchReentries.
extern long zqtSwitchCount;
extern long zqtSwitchReentries;
void zqtResetSwitchCount();

// The tests' hooks, registered before main; a test that starts the client
// library passes them to zqClientInit.
struct zqClientHooks;
const zqClientHooks* zqtHooks();

// A fresh directory under $TMPDIR (or /tmp, or the folder given), removed
// with its contents.
class TempDir {
public:
    TempDir();
    explicit TempDir(const std::string& base);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
private:
    std::string path_;
};

std::string zqtReadFile(const std::string& path);
// How often what stands in text (overlapping finds each count).
size_t zqtCount(const std::string& text, const std::string& what);
// The bytes as lower-case hex, two digits a byte.
std::string zqtHexOf(const std::string& bytes);
// The sources (.cpp and .h) of the libraries and programs: every file below
// the top folders of the checkout but tests/, bench/, tools/ and build
// trees; paths relative to the checkout, in name order.
std::vector<std::string> zqtCodeFiles();
void zqtWriteFile(const std::string& path, const std::string& content);
// Calls visit for every entry below root, depth first, a directory before
// what it holds, with its name relative to root ("/a/b") and its lstat;
// an entry whose status cannot be read is passed over.
void zqtWalkTree(const std::string& root, const std::function<void(const std::string&, const struct stat&)>& visit);
// The descriptors this process has open now.
int zqtOpenDescriptors();

// A listening TCP socket on 127.0.0.1 at a free port (written to *port);
// the socket, or -1.
int zqtListenLoopback(int* port, int backlog = 4);
