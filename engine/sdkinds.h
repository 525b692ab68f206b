// The item kinds of the transaction list that the sender tells apart, and
// what each of them means for the insert verb and the copy group.
#pragma once

enum : int {
    SD_KIND_FILE = 1, SD_KIND_DIR = 2, SD_KIND_LINK = 4, SD_KIND_ARCH_FILE = 6, SD_KIND_REBIND = 8,
    SD_KIND_UPDATE = 9, SD_KIND_MIGRATE = 21, SD_KIND_DATA = 23, SD_KIND_MIGR_COPY = 24,
    SD_KIND_ARCH_DELETE = 25, SD_KIND_MIGR_26 = 26, SD_KIND_MIGR_COPY_DEL = 28, SD_KIND_ARCH_DIR = 29,
    SD_KIND_MOUNT = 30, SD_KIND_ARCH_LINK = 31, SD_KIND_ARCH_LINK_DEL = 32,
};

// Kinds whose serialization comes from the bound backup copy group.
inline bool sdBackupCopyGroup(int k)
{
    return k == SD_KIND_FILE || k == SD_KIND_DIR || k == SD_KIND_LINK || k == SD_KIND_REBIND ||
           k == SD_KIND_UPDATE || k == SD_KIND_DATA || k == SD_KIND_MOUNT;
}
// Kinds whose serialization comes from the archive copy group, and whose
// owner is the session's.
inline bool sdArchiveCopyGroup(int k)
{
    return k == SD_KIND_ARCH_FILE || k == SD_KIND_MIGR_COPY || k == SD_KIND_ARCH_DELETE ||
           k == SD_KIND_MIGR_COPY_DEL || k == SD_KIND_ARCH_DIR || k == SD_KIND_ARCH_LINK ||
           k == SD_KIND_ARCH_LINK_DEL;
}
