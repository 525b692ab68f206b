// Platform hooks that have nothing to do here, and the system name.
#include "jur/psplatform.h"

#include <cstdio>
#include <sys/utsname.h>

int  psFileSubsystemInit() { return 0; }
int  psFileSubsystemTerm() { return 0; }
int  psIsClusterDisk() { return 0; }
int  psPrepareSystemDriveForBackup() { return 0; }
void psbmMutexInit() {}
void psbmMutexDestroy() {}

int psSystemVersion(char* out, size_t size)
{
    if (size == 0) return -1;
    struct utsname name;
    if (uname(&name) != 0) {
        out[0] = '\0';
        return -1;
    }
    snprintf(out, size, "%s", name.version);
    return 0;
}
