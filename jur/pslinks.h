// Links for the restore: symbolic links made under a chosen file mask,
// hard links, the owner of a link itself, and whether the process runs as
// the superuser. Each returns 0 or -1 with errno.
#pragma once
#include <cstdint>

// symlink(target, path) with the process mask set to mask for the call;
// the mask and errno of the call are kept as they were around it.
int  psSymlinkMasked(const char* target, const char* path, uint32_t mask);
int  psHardLink(const char* existing, const char* path);
int  psLchown(const char* path, uint32_t uid, uint32_t gid);
// Reads a link's text into buffer (size bytes, NUL-terminated): its length or -1.
long psReadLink(const char* path, char* buffer, unsigned long size);
bool psIsSuperuser();
