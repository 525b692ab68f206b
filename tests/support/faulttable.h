// A fault table over the platform layer's call table: rules, written as a
// table, that make chosen system calls fail, come back short or be
// interrupted, at a chosen file and at a chosen count of its calls.
#pragma once
#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

// The calls a rule can pick; each stands for every slot of that kind (Open:
// open, openat, openat2, opendir; Read: read and a splice out of a regular
// file; Write: write, pwrite and a splice into a regular file; Send: send
// and a splice into a socket; Recv: recv, recvmsg and a splice out of a
// socket; Stat:
// stat, lstat, fstatat, statvfs; Rename: rename, renameat, renameat2; and so
// on).
enum class ZqtCall {
    Open, Read, Write, Close, Fsync, Ftruncate, Fstat, Stat, Rename, Unlink, Mkdir,
    Chmod, Chown, Utimens, Symlink, Link, Readlink, Readdir, Getrandom,
    Socket, Connect, Send, Recv, Poll,
};

struct ZqtFault {
    ZqtCall     call;
    // A part of the path the call names, or of the path its descriptor was
    // opened by (either name of a rename); "" picks every file.
    std::string file;
    int         nth   = 1;     // the first matching call the rule takes (1: the first)
    int         err   = EIO;   // the errno it fails with
    int         times = 1;     // matching calls in a row it takes; 0: every one from nth on
    // Zero or more: no failure; a read, write, send or receive the rule
    // takes moves at most this many bytes.
    long        most  = -1;
};

// Installs its rules in the call table for its lifetime; the real calls are
// back once it is destroyed. One table at a time; safe across threads.
class ZqtFaultTable {
public:
    explicit ZqtFaultTable(std::vector<ZqtFault> rules);
    ~ZqtFaultTable();
    ZqtFaultTable(const ZqtFaultTable&) = delete;
    ZqtFaultTable& operator=(const ZqtFaultTable&) = delete;

    int seen(size_t rule) const;    // matching calls so far
    int taken(size_t rule) const;   // calls the rule failed or cut short
};
