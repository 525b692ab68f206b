// The restore's sparse making set for a test and put back however it ends.
// Data made sparse is looked at; data written as received goes from the
// connection into the file unseen, so the restore tests run both ways.
#pragma once
#include "runtime/options/optrecord.h"

struct ZqtSparseSetting {
    int was = optGetThreadOptionP()->doSparseFile;
    ~ZqtSparseSetting() { optGetThreadOptionP()->doSparseFile = was; }
    void set(int sparse) { optGetThreadOptionP()->doSparseFile = sparse; }
};
