// The text of a symbolic link.
#pragma once
#include <cstddef>
#include <sys/types.h>

// Reads the link's text into buf (no zero added): the number of bytes, which
// is size when the text filled the buffer and may have been cut, or -1 with
// errno.
ssize_t psReadLink(const char* path, char* buf, size_t size);
