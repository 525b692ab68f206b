// Writing a large restored file behind its receive: the bytes of each write
// are copied (or received) into a few large buffers, in file order, and a
// worker thread writes the full ones through the writer it was given while
// the next data arrives. A failed write stops the worker with its buffer
// and all after it kept: the next put or settle says so once, and the one
// after it writes them again before going on.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t FIO_BEHIND_BUFFER = 1024 * 1024;   // bytes of one buffer
constexpr int      FIO_BEHIND_BUFFERS = 4;

// Writes n bytes that go at offset off: 0, or the errno. Runs on the worker.
typedef int fioBehindWriter(void* ctx, const unsigned char* p, size_t n, uint64_t off);

struct fioBehind {
    // Takes up to n bytes that follow the ones taken before (the first go
    // at the offset new_fioBehind was given): 0 with *took bytes taken
    // (fewer than n only when a failure came meanwhile), or the errno of
    // a write that failed, with none taken.
    int (*put)(fioBehind* b, const unsigned char* p, size_t n, size_t* took);
    // For bytes received straight into a buffer instead of put: the place
    // of the next byte taken, with *room (1 to n) bytes free there; null,
    // with nothing done, while a failure waits to be said (put says it).
    unsigned char* (*room)(fioBehind* b, size_t n, size_t* room);
    // The first n bytes of the room given are taken, as put takes them.
    void (*took)(fioBehind* b, size_t n);
    // Waits until every byte taken is written: 0, or the errno as put.
    int (*settle)(fioBehind* b);
    struct fioBehindPriv* priv;
};

// A worker for the bytes from offset off on, or null (write them yourself).
fioBehind* new_fioBehind(fioBehindWriter* writer, void* ctx, uint64_t off);
// Ends the worker once it is done with its current buffer; bytes not
// written yet are dropped.
void delete_fioBehind(fioBehind* b);
