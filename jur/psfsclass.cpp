// The file-system type names of this system, by class; a type not named
// here is no file space of any class.
#include "jur/psfsclass.h"

#include <cstring>

namespace {

struct TypeClass {
    const char* type;
    int         cls;
};

constexpr TypeClass kTypes[] = {
    {"ext2", PS_FS_LOCAL},  {"ext3", PS_FS_LOCAL},    {"ext4", PS_FS_LOCAL},     {"xfs", PS_FS_LOCAL},
    {"btrfs", PS_FS_LOCAL}, {"overlay", PS_FS_LOCAL}, {"ufs", PS_FS_LOCAL},      {"bfs", PS_FS_LOCAL},
    {"s5", PS_FS_LOCAL},    {"XENIX", PS_FS_LOCAL},   {"vxfs", PS_FS_LOCAL},
    {"nfs", PS_FS_NETWORK}, {"nfs4", PS_FS_NETWORK},  {"cifs", PS_FS_NETWORK},   {"smb3", PS_FS_NETWORK},
    {"iso9660", PS_FS_REMOVABLE}, {"udf", PS_FS_REMOVABLE}, {"cdfs", PS_FS_REMOVABLE},
};

} // namespace

int psFsClass(const char* type)
{
    if (!type) return PS_FS_OTHER;
    for (const TypeClass& t : kTypes)
        if (strcmp(t.type, type) == 0) return t.cls;
    return PS_FS_OTHER;
}
