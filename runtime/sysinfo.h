// The process's system information record: platform text sent at sign-on,
// the argument vector, the privilege object and the program path, and
// platform flags that stay 0 here. Filled once, on the first call of
// zqGetSystemInfo.
#pragma once
#include <cstdint>

struct ExtP;

constexpr int SYSINFO_PLATFORM_LEN = 12;
constexpr int SYSINFO_PLATFORM_MAX = 9;   // characters of "Jur <version>" kept

struct gosSystemInfo_t {
    int32_t  filled;                          // 1 once zqGetSystemInfo has filled it
    int32_t  platformFlags[2];                // file-space expansion and exclude lists; 0 here
    char     platform[SYSINFO_PLATFORM_LEN];  // "Jur %s" with the system version
    char**   argv;                            // stored by psInitialization
    ExtP*    extP;                            // privilege object; null until psInitialization
    int32_t  reserved[4];
    int32_t  statHelperFlag;                  // 0 here
    char*    programPath;                     // owned; found by psWhoAmI
    int32_t  rootFlag;                        // read by root-directory processing; 0 here
};

gosSystemInfo_t* zqGetSystemInfo();

// At heap clean-up: the owned blocks die with the heap, so the record
// forgets them instead of keeping dangling pointers.
void zqSysInfoForgetHeapBlocks();
