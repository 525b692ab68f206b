// The file-subsystem record and its cluster queries. This platform knows
// no clusters: the record stays zero after FileSubsystemInit.
#pragma once
#include <cstdint>

constexpr int FS_CLUSTER_NAME_LEN = 16;

struct FileSubsystemInfo {
    int32_t clusterEnabled;
    int32_t reserved1;
    char    clusterName[FS_CLUSTER_NAME_LEN];
    int32_t clusterServerRunning;
    int32_t reserved2;
};

extern FileSubsystemInfo gfileSubsystemInfo;

int  FileSubsystemInit();             // clears the record; the platform hook's result
int  FileSubsystemTerm();             // 0
// The cluster name, lower-cased, into buf (FS_CLUSTER_NAME_LEN bytes); 0.
int  GetClusterName(char* buf);
int  IsClusterEnabled();
void SetClusterEnabledFlag(int flag);
int  IsClusterServerRunning();
int  IsClusterDisk(const char* name);
