// The file-system type names of this system, by class.
#include "jur/psfsclass.h"
#include "jur/psmount.h"

#include <cstring>

int psFsClass(const char* type)
{
    static const char* const network[]   = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "afs", "ceph"};
    static const char* const removable[] = {"iso9660", "udf"};
    if (!type || !*type || psIsPseudoFs(type)) return PS_FS_OTHER;
    for (const char* t : network)   if (strcmp(t, type) == 0) return PS_FS_NETWORK;
    for (const char* t : removable) if (strcmp(t, type) == 0) return PS_FS_REMOVABLE;
    return PS_FS_LOCAL;
}
