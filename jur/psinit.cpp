// Program identity at start-up: the argument vector, the program's path
// and the privilege object built from it.
#include "jur/psinit.h"
#include "jur/psprivilege.h"
#include "runtime/memheap.h"
#include "runtime/sysinfo.h"

int psInitialization(char** argv)
{
    gosSystemInfo_t* info = zqGetSystemInfo();
    info->argv = argv;
    char* path = nullptr;
    int rc = psWhoAmI(argv && argv[0] ? argv[0] : "", &path);
    if (rc != 0) return rc;
    if (info->programPath) ZQ_FREE(info->programPath);   // a second call replaces the first
    info->programPath = path;
    char none[1] = "";
    ExtP* extP = psExtPConstructor(path ? path : none);
    if (extP) {
        if (info->extP) ZQ_FREE(info->extP);
        info->extP = extP;
    }
    return 0;
}

int psUnInitialization()
{
    gosSystemInfo_t* info = zqGetSystemInfo();
    if (info->programPath) ZQ_FREE(info->programPath);
    info->programPath = nullptr;
    if (info->extP) ZQ_FREE(info->extP);
    info->extP = nullptr;
    return 0;
}
