// System V shared memory for the pools that the client shares with the
// trusted agent: private segments owned by the real user.
#pragma once
#include <cstddef>

// A new private segment of size bytes (mode 0600, owner the real user id),
// attached where the system chooses; its id in *id. Null on failure.
void* pkShmMalloc(size_t size, int* id);

// Detaches addr and removes segment id; nothing for id -1. 0, or
// RC_SYSTEM_ERROR when either step failed.
int   pkReleaseShrMem(int id, void* addr);
