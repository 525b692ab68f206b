// Program identity at start-up: the argument vector, the program's path
// and the privilege object built from it.
#include "jur/psinit.h"
#include "jur/psprivilege.h"
#include "runtime/memheap.h"
#include "runtime/sysinfo.h"

#include <csignal>

// Past a file-size limit the kernel's default for SIGXFSZ ends the process
// in the middle of a write, leaving torn entries and temporary files behind;
// ignored, the write fails with EFBIG and the error paths clean up. A
// handler the host program installed is left alone.
static void ignoreFileSizeSignal()
{
    struct sigaction now;
    if (sigaction(SIGXFSZ, nullptr, &now) == 0 && now.sa_handler == SIG_DFL && !(now.sa_flags & SA_SIGINFO))
        signal(SIGXFSZ, SIG_IGN);
}

int psInitialization(char** argv)
{
    ignoreFileSizeSignal();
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
