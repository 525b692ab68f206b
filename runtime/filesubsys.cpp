// The file-subsystem record: cluster flags and name, cleared at start.
#include "runtime/filesubsys.h"
#include "jur/psplatform.h"
#include "runtime/nlsinfo.h"

#include <cstring>

FileSubsystemInfo gfileSubsystemInfo;

int FileSubsystemInit()
{
    memset(&gfileSubsystemInfo, 0, sizeof gfileSubsystemInfo);
    return psFileSubsystemInit();
}

int FileSubsystemTerm()
{
    psFileSubsystemTerm();
    return 0;
}

int GetClusterName(char* buf)
{
    // The field need not end in a zero; the copy always does.
    size_t n = strnlen(gfileSubsystemInfo.clusterName, FS_CLUSTER_NAME_LEN - 1);
    memcpy(buf, gfileSubsystemInfo.clusterName, n);
    buf[n] = '\0';
    nls.StrLower(buf);
    return 0;
}

int  IsClusterEnabled() { return gfileSubsystemInfo.clusterEnabled; }
void SetClusterEnabledFlag(int flag) { gfileSubsystemInfo.clusterEnabled = flag; }
int  IsClusterServerRunning() { return gfileSubsystemInfo.clusterServerRunning; }
int  IsClusterDisk(const char*) { return psIsClusterDisk(); }
