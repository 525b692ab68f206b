// What the tree needs of a drawing engine: that it can be deleted through
// its base. The windows derive their engines from it.
#pragma once

class DListDrawingEngineBase {
public:
    virtual ~DListDrawingEngineBase() = default;
};
