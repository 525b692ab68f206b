// A front end's table of return-code messages: runs mapped forwards,
// backwards or onto one message, the first range that holds a code wins,
// and a code no range holds gets the table's fallback.
#include "runtime/rcmessage.h"

#include <gtest/gtest.h>

namespace {

const rcMsgRange kRanges[] = {
    {137, 137, 0, 0},       // prints nothing; listed first, so it wins over the run below
    {101, 101, 1074, 1},
    {104, 106, 14005, 1},   // 104 -> 14005, 105 -> 14006, 106 -> 14007
    {-304, -300, 1404, -1}, // -304 -> 1404, ..., -300 -> 1400
    {-418, -417, 8063, 0},  // both onto one message
    {130, 140, 2000, 1},
    {168, 168, -1, 0},      // a program's own meaning below 1
};
const rcMsgTable kTable = {kRanges, sizeof kRanges / sizeof kRanges[0], 14014};

TEST(RcMessage, RangesStepsFirstMatchAndFallback)
{
    const struct { int rc, msg; } cases[] = {
        {101, 1074}, {104, 14005}, {105, 14006}, {106, 14007}, {-304, 1404}, {-302, 1402}, {-300, 1400},
        {-418, 8063}, {-417, 8063}, {137, 0}, {136, 2006}, {138, 2008}, {168, -1},
        {0, 14014}, {103, 14014}, {107, 14014}, {-305, 14014}, {99999, 14014},
    };
    for (const auto& c : cases) EXPECT_EQ(rcMessageOf(kTable, c.rc), c.msg) << c.rc;
    const rcMsgTable empty = {nullptr, 0, 7};
    EXPECT_EQ(rcMessageOf(empty, 101), 7);
}

}   // namespace
