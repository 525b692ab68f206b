// The build itself: shared headers compile together and the heap answers.
#include "runtime/memheap.h"
#include "runtime/retcodes.h"
#include "runtime/zqtypes.h"
#include "buildstamp.h"

#include <gtest/gtest.h>
#include <cstring>

TEST(Skeleton, HeapRoundTripAndStamp)
{
    char* s = ZQ_STRDUP("oryx");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "oryx");
    ZQ_FREE(s);
    EXPECT_EQ(RC_NO_MEMORY, 102);
    EXPECT_GT(strlen(ZQ_BUILD_DATE), 0u);
}
