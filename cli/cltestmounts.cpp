// The mount table of test builds.
#include "cli/cltestmounts.h"
#include "jur/psmount.h"

#include <cstdlib>

void clTestMountTable()
{
#ifdef ZQ_TEST_MOUNTS
    if (const char* v = std::getenv(TEST_MOUNT_TABLE_ENV)) {
        if (*v) psSetMountTablePath(v);
    }
#endif
}
