// Platform hooks of start-up, clean-up and the file subsystem: most do
// nothing on this platform (no clusters, no system-drive preparation, one
// thread), and the system name that stands in for the extended name call.
#pragma once
#include <cstddef>

int  psFileSubsystemInit();
int  psFileSubsystemTerm();
int  psIsClusterDisk();
int  psPrepareSystemDriveForBackup();
void psbmMutexInit();
void psbmMutexDestroy();

// The version field of the system name record (uname(2)) into out, cut to
// size; 0, or -1 with out empty.
int  psSystemVersion(char* out, size_t size);
