// Making a table's tree and comparing two trees by walking both.
#include "tests/support/treetable.h"
#include "tests/support/testsupport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds a directory tree on disk from a table of entries and reports how two trees differ.
// Building goes in two passes: entries are first created in table order with provisional modes,
// then given owner, mode and time, directories last. Failures are gathered as text from errno and
// do not stop the remaining entries. Comparing takes one snapshot of each tree, keyed by name, and
// checks the two name by name, then checks hard-link groups in both directions. File contents are
// not in the snapshots, so both trees must stay in place until the comparison returns.
std::string why(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + strerror(errno) + "\n";
}

// Counts slashes, so "a" has depth 0 and "a/b/c" depth 2.
int64_t depthOf(const std::string& p) { return std::count(p.begin(), p.end(), '/'); }

std::string makeFile(const std::string& full, const ZqtEntry& e)
{
    // O_EXCL makes a name that already exists an error, so a path listed twice is reported. Mode
    // 0600 is provisional; finish sets the table's mode with chmod, which the umask does not
    // touch.
    int fd = open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0) return why("create", full);
    std::string err;
    if (!e.content.empty() && write(fd, e.content.data(), e.content.size()) != (ssize_t)e.content.size())
        err = why("write", full);
    // Writing past the end leaves the gap unallocated where the file system supports holes. With 5
    // bytes of content and holeTo 1048576, the size becomes 1048579 and the gap reads as zeros.
    if (err.empty() && e.holeTo && pwrite(fd, "end", 3, (off_t)e.holeTo) != 3) err = why("write", full);
    close(fd);
    return err;
}

// Owner, mode and times of one made entry, by its name without following.
std::string finish(const std::string& full, const ZqtEntry& e)
{
    std::string err;
    // The owner is set before the mode because changing the owner can clear set-id bits, which the
    // chmod below then puts back. An id left at -1 stays unchanged.
    if ((e.uid != (uid_t)-1 || e.gid != (gid_t)-1) && lchown(full.c_str(), e.uid, e.gid) != 0)
        err += why("chown", full);
    // chmod follows symbolic links and would change the target instead, so links are left out.
    if (e.kind != ZqtKind::Symlink && chmod(full.c_str(), e.mode) != 0) err += why("chmod", full);
    if (e.mtime) {
        struct timespec t[2] = {{(time_t)e.mtime, 0}, {(time_t)e.mtime, 0}};
        if (utimensat(AT_FDCWD, full.c_str(), t, AT_SYMLINK_NOFOLLOW) != 0) err += why("utimensat", full);
    }
    return err;
}

struct Seen {
    struct stat st;
    std::string target;
};

std::map<std::string, Seen> walk(const std::string& root)
{
    std::map<std::string, Seen> out;
    // rel is appended to root with nothing between them, so the separator has to come from one of
    // the two.
    zqtWalkTree(root, [&](const std::string& rel, const struct stat& st) {
        Seen s{st, ""};
        if (S_ISLNK(st.st_mode)) {
            char buf[4096];
            ssize_t n = readlink((root + rel).c_str(), buf, sizeof buf);
            // readlink adds no terminating zero; the length comes from n alone.
            s.target = n >= 0 ? std::string(buf, (size_t)n) : "<unreadable>";
        }
        out[rel] = s;
    });
    return out;
}

const char* kindName(mode_t m)
{
    return S_ISDIR(m) ? "directory" : S_ISREG(m) ? "file" : S_ISLNK(m) ? "link" : S_ISFIFO(m) ? "fifo" : "other";
}

void attrs(std::vector<std::string>& bad, const std::string& name, const struct stat& a, const struct stat& b,
           const ZqtCompare& how)
{
    char line[512];
    // The mask covers set-id and sticky bits as well as permissions, so 04755 against 0755 is
    // reported as "4755 755".
    if (!S_ISLNK(a.st_mode) && (a.st_mode & 07777) != (b.st_mode & 07777)) {
        snprintf(line, sizeof line, "mode differs: %s %o %o", name.c_str(), a.st_mode & 07777, b.st_mode & 07777);
        bad.push_back(line);
    }
    if (how.owners && (a.st_uid != b.st_uid || a.st_gid != b.st_gid)) {
        snprintf(line, sizeof line, "owner differs: %s %u:%u %u:%u", name.c_str(), (unsigned)a.st_uid,
                 (unsigned)a.st_gid, (unsigned)b.st_uid, (unsigned)b.st_gid);
        bad.push_back(line);
    }
    if (how.times && !S_ISLNK(a.st_mode) && a.st_mtime != b.st_mtime) {
        snprintf(line, sizeof line, "modification time differs: %s %lld %lld", name.c_str(), (long long)a.st_mtime,
                 (long long)b.st_mtime);
        bad.push_back(line);
    }
}

}   // namespace

std::string zqtMakeTree(const std::string& root, const std::vector<ZqtEntry>& entries)
{
    std::string err;
    std::map<std::string, const ZqtEntry*> byPath;
    for (const ZqtEntry& e : entries) {
        const std::string full = root + "/" + e.path;
        byPath[e.path] = &e;
        switch (e.kind) {
        case ZqtKind::Dir:
            // A parent must stand before its children in the table. Mode 0700 lets the maker fill
            // a directory whose final mode forbids writing.
            if (mkdir(full.c_str(), 0700) != 0) err += why("mkdir", full);
            break;
        case ZqtKind::File:
            // The named entry must come earlier, since link needs an existing file. Both names
            // share one inode, so the attributes given in this entry are not applied.
            if (!e.linkOf.empty()) {
                if (link((root + "/" + e.linkOf).c_str(), full.c_str()) != 0) err += why("link", full);
            } else {
                err += makeFile(full, e);
            }
            break;
        case ZqtKind::Symlink:
            if (symlink(e.target.c_str(), full.c_str()) != 0) err += why("symlink", full);
            break;
        case ZqtKind::Fifo:
            if (mkfifo(full.c_str(), 0600) != 0) err += why("mkfifo", full);
            break;
        }
    }
    // Everything but directories, then directories from the deepest up, so
    // that nothing made later changes a directory's time.
    for (const ZqtEntry& e : entries)
        if (e.kind != ZqtKind::Dir && e.linkOf.empty()) err += finish(root + "/" + e.path, e);
    std::vector<const ZqtEntry*> dirs;
    for (const ZqtEntry& e : entries)
        if (e.kind == ZqtKind::Dir) dirs.push_back(&e);
    // Deepest first also keeps paths reachable: "a/b" is finished before "a" receives a mode that
    // may deny search.
    std::stable_sort(dirs.begin(), dirs.end(),
                     [](const ZqtEntry* a, const ZqtEntry* b) { return depthOf(a->path) > depthOf(b->path); });
    for (const ZqtEntry* e : dirs) err += finish(root + "/" + e->path, *e);
    return err;
}

std::vector<std::string> zqtCompareTrees(const std::string& aTop, const std::string& bTop, ZqtCompare how)
{
    std::vector<std::string> bad;
    std::map<std::string, Seen> a = walk(aTop), b = walk(bTop);
    std::set<std::string> names;
    for (auto& [n, s] : a) names.insert(n);
    for (auto& [n, s] : b) names.insert(n);
    if (how.rootAttrs) {
        struct stat ra, rb;
        if (lstat(aTop.c_str(), &ra) == 0 && lstat(bTop.c_str(), &rb) == 0) attrs(bad, "<root>", ra, rb, how);
    }
    // The names are the union of both snapshots, so each is visited once, in sorted order.
    for (const std::string& n : names) {
        auto ia = a.find(n), ib = b.find(n);
        if (ib == b.end()) {
            bad.push_back("missing in the copy: " + n);
            continue;
        }
        if (ia == a.end()) {
            bad.push_back("only in the copy: " + n);
            continue;
        }
        const struct stat &sa = ia->second.st, &sb = ib->second.st;
        // Entries of different kinds get this one line, as comparing their attributes or contents
        // would say nothing more.
        if ((sa.st_mode & S_IFMT) != (sb.st_mode & S_IFMT)) {
            bad.push_back(std::string("kind differs: ") + n + " " + kindName(sa.st_mode) + " " + kindName(sb.st_mode));
            continue;
        }
        attrs(bad, n, sa, sb, how);
        if (S_ISLNK(sa.st_mode) && ia->second.target != ib->second.target)
            bad.push_back("link target differs: " + n + " " + ia->second.target + " " + ib->second.target);
        // Only regular files are opened; reading a fifo could block. Differing sizes settle the
        // matter without reading. For the sparse check below, st_blocks counts 512-byte units: a
        // source of 1048579 bytes with 16 blocks holds 8192 bytes, so it is sparse, and its copy
        // may use up to 80 blocks.
        if (S_ISREG(sa.st_mode)) {
            if (sa.st_size != sb.st_size || zqtReadFile(aTop + n) != zqtReadFile(bTop + n))
                bad.push_back("contents differ: " + n);
            // A sparse source stays sparse: the copy allocates no more than
            // the source and a little slack.
            if ((int64_t)sa.st_blocks * 512 < (int64_t)sa.st_size && sb.st_blocks > sa.st_blocks + 64)
                bad.push_back("sparse file filled in: " + n);
        }
    }
    // Names that share a file in one tree share one in the other.
    std::map<std::pair<dev_t, ino_t>, std::vector<std::string>> ga;
    // Inode numbers are unique only within a device, hence the pair as key. Directories have link
    // counts above 1 without being hard-linked by name.
    for (auto& [n, s] : a)
        if (!S_ISDIR(s.st.st_mode) && s.st.st_nlink > 1) ga[{s.st.st_dev, s.st.st_ino}].push_back(n);
    for (auto& [key, group] : ga) {
        // Collects the distinct files that the group's names reach in b; more than one means the
        // group was split. If x, y and z are one file in a but z stands alone in b, the set has
        // two members. Names absent from b were reported above.
        std::set<std::pair<dev_t, ino_t>> inB;
        for (const std::string& n : group)
            if (b.count(n)) inB.insert({b[n].st.st_dev, b[n].st.st_ino});
        if (inB.size() > 1) bad.push_back("hard links not kept: " + group.front() + " and " + group.back());
    }
    // The reverse check: gb keeps the first name seen for each linked file of b, and every later
    // name of that file is compared with it in a. If x and y are separate files in a but one in b,
    // y finds x here and their differing inodes are reported.
    std::map<std::pair<dev_t, ino_t>, std::string> gb;
    for (auto& [n, s] : b) {
        if (S_ISDIR(s.st.st_mode) || s.st.st_nlink < 2) continue;
        auto [it, fresh] = gb.insert({{s.st.st_dev, s.st.st_ino}, n});
        if (!fresh && a.count(n) && a.count(it->second) &&
            (a[n].st.st_dev != a[it->second].st.st_dev || a[n].st.st_ino != a[it->second].st.st_ino))
            bad.push_back("linked in the copy only: " + it->second + " and " + n);
    }
    return bad;
}

std::vector<std::string> zqtTreeNames(const std::string& root)
{
    std::vector<std::string> out;
    for (auto& [n, s] : walk(root)) out.push_back(n);
    return out;
}
