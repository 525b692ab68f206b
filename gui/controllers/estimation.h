// Transfer-time estimates of a tree's selection from the rates the last
// runs against the same server measured, and the storing of those rates.
#pragma once
#include "gui/controllers/runstatus.h"
#include "gui/controllers/treetypes.h"
#include "runtime/zqtypes.h"

#include <cstdint>

class DcgFileSystemTree;
class DcgBaseDataServer;

// Walk progress: the objects and bytes found so far; non-zero stops the walk.
typedef int (*cgEstimateCallback_t)(uint32_t count, zqUint64_t bytes, void* data);

class DcgEstimation {
public:
    explicit DcgEstimation(DcgFileSystemTree* tree) : tree(tree) {}

    // 0 with "hh:mm:ss" in text (at least 16 characters), -1 when there is
    // no estimate, or the callback's answer that stopped the walk.
    int cgCalcEstimatedTime(char* text, cgEstimateCallback_t callback, void* data);
    static void cgStoreTransferRate(const DcgBackupStatus& status);
    static void cgStoreTransferRate(const DcgRestoreStatus& status);
    // Times in microseconds; a compression of -999 or less stores none.
    static void StoreTransferRate(uint32_t sent, uint32_t processed, zqUint64_t bytes, double elapsed,
                                  double transfer, int compression);
    static void cgReset();
    int cgTraverseTree(cgLink_t link);
    int cgFoundSelected(cgLink_t link);

    uint32_t   cgGetCount() const { return count; }
    zqUint64_t cgGetBytes() const { return bytes; }

private:
    DcgFileSystemTree*   tree;
    uint32_t             count = 0;
    zqUint64_t           bytes{0, 0};
    cgEstimateCallback_t callback = nullptr;
    void*                callbackData = nullptr;
};
