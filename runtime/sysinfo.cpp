// The system information record, filled once per process.
#include "runtime/sysinfo.h"
#include "jur/psplatform.h"

#include <cstring>

static gosSystemInfo_t gosSystemInfo;

gosSystemInfo_t* zqGetSystemInfo()
{
    gosSystemInfo_t* info = &gosSystemInfo;
    if (info->filled) return info;

    char version[257];   // a text field of the system name record
    psSystemVersion(version, sizeof version);
    info->filled = 1;
    info->platformFlags[0] = 0;
    info->platformFlags[1] = 0;
    memset(info->reserved, 0, sizeof info->reserved);
    info->statHelperFlag = 0;
    // "Jur %s" with the version, cut to SYSINFO_PLATFORM_MAX characters.
    static const char prefix[] = "Jur ";
    constexpr size_t PREFIX_LEN = sizeof prefix - 1;
    memset(info->platform, 0, sizeof info->platform);
    memcpy(info->platform, prefix, PREFIX_LEN);
    size_t n = strnlen(version, SYSINFO_PLATFORM_MAX - PREFIX_LEN);
    memcpy(info->platform + PREFIX_LEN, version, n);
    info->programPath = nullptr;
    // No placeholder privilege block: nothing reads it before psInitialization.
    info->extP = nullptr;
    return info;
}

void zqSysInfoForgetHeapBlocks()
{
    gosSystemInfo.programPath = nullptr;
    gosSystemInfo.extP = nullptr;
}
