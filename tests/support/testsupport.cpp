// Test support: the hooks of the test programs and temporary trees.
#include "tests/support/testsupport.h"
#include "tests/support/scriptlogin.h"
#include "engine/clientinit.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Registers the yield counter and the scripted login as the client library's hooks during static
// initialisation, and gives the tests helpers for temporary folders, files, directory trees,
// descriptors and loopback sockets. The yield counters are plain globals that run on until
// zqtResetSwitchCount clears them. Failure shows differently by helper: TempDir throws,
// zqtListenLoopback returns -1, and zqtReadFile gives an empty string for a file it cannot open.
long zqtSwitchCount = 0;
long zqtSwitchReentries = 0;
static bool inSwitch = false;

namespace {

void countYield(int)
{
    // A call that finds inSwitch set adds to both counters, so zqtSwitchCount includes the
    // re-entered calls.
    if (inSwitch) ++zqtSwitchReentries;
    inSwitch = true;
    ++zqtSwitchCount;
    inSwitch = false;
}

// Has static storage because its address is handed out, both at registration and by zqtHooks().
const zqClientHooks testHooks = {countYield, zqtScriptedLogin};

// Every test program starts with its hooks registered, also where it never
// starts the client library.
[[maybe_unused]] const bool hooksRegistered = (zqClientSetHooks(&testHooks), true);

}   // namespace

const zqClientHooks* zqtHooks() { return &testHooks; }

void zqtResetSwitchCount() { zqtSwitchCount = 0; zqtSwitchReentries = 0; }

static std::string tmpBase()
{
    const char* base = getenv("TMPDIR");
    // An empty TMPDIR counts as unset; otherwise the folders would be made in the root directory.
    return base && *base ? base : "/tmp";
}

TempDir::TempDir() : TempDir(tmpBase()) {}

TempDir::TempDir(const std::string& base)
{
    std::string tmpl = base + "/zqtest.XXXXXX";
    // mkdtemp writes the final name over the X's in tmpl, so path_ can be set only after it
    // succeeds.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed in " + base);
    path_ = tmpl;
}

TempDir::~TempDir()
{
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do; what cannot be removed stays behind.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> zqtCodeFiles()
{
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    for (const auto& top : fs::directory_iterator(ZQ_SOURCE_DIR)) {
        std::string name = top.path().filename().string();
        // Files directly in the top folder are passed over too, and the "build" test is on the
        // prefix, so "build-debug" is left out as well.
        if (!top.is_directory() || name[0] == '.' || name == "tests" || name == "bench" || name == "tools" ||
            name.rfind("build", 0) == 0)
            continue;
        for (const auto& e : fs::recursive_directory_iterator(top.path())) {
            std::string ext = e.path().extension().string();
            if (ext == ".cpp" || ext == ".h") files.push_back(fs::relative(e.path(), ZQ_SOURCE_DIR).string());
        }
    }
    // Directory iteration has no defined order; sorting makes the list the same on each run.
    std::sort(files.begin(), files.end());
    return files;
}

size_t zqtCount(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // Moving on by one character finds overlaps: "aa" in "aaa" counts 2.
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

std::string zqtHexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Unsigned, so that bytes from 0x80 up give a valid index: 0xa5 becomes "a5".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string zqtReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int zqtOpenDescriptors()
{
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (dirent* e = d ? readdir(d) : nullptr) n += e->d_name[0] != '.';
    if (d) closedir(d);
    // The listing includes the descriptor opendir itself holds. If the folder cannot be opened,
    // the result is -1.
    return n - 1;   // the directory's own
}

void zqtWriteFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

int zqtListenLoopback(int* port, int backlog)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // The zeroed port asks the system for a free one; getsockname then puts the chosen port into
    // the same structure. *port is written only on success.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 || listen(fd, backlog) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

// rel is empty for the root and otherwise starts with a slash, so root + rel is the path to open.
// A directory that cannot be opened is visited but adds nothing below it.
static void walkBelow(const std::string& root, const std::string& rel,
                      const std::function<void(const std::string&, const struct stat&)>& visit)
{
    DIR* d = opendir((root + rel).c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        std::string r = rel + "/" + n;
        struct stat st;
        // lstat describes a symbolic link itself, so a link to a directory is visited but not
        // entered, and a link back up the tree cannot cause an endless walk.
        if (lstat((root + r).c_str(), &st) != 0) continue;
        visit(r, st);
        if (S_ISDIR(st.st_mode)) walkBelow(root, r, visit);
    }
    closedir(d);
}

void zqtWalkTree(const std::string& root, const std::function<void(const std::string&, const struct stat&)>& visit)
{
    walkBelow(root, "", visit);
}
