// Test flags from TESTFLAGS lists.
#include "runtime/nlsinfo.h"
#include "runtime/testflags.h"
#include "runtime/trace.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

// Checks the table of flag names and the parser that turns a blank-separated list of NAME or
// NAME:number items into entries of the shared trTestVec. The first test looks at the table alone.
// The second is one long sequence: flags set by an earlier list stay set for the later checks, so
// its blocks cannot be reordered.
TEST(TestFlags, NameTable)
{
    std::set<int> codes;
    int returnRc = 0;
    for (const auto& row : TestClassTable) {
        codes.insert(row.code);
        returnRc += std::string(row.name) == "RETURNRC";
    }
    // The name RETURNRC stands in two rows, so a name is not a unique key of the table.
    EXPECT_EQ(returnRc, 2);
    EXPECT_EQ(codes.size(), 47u);                 // 0 to 47 without 36
    EXPECT_EQ(codes.count(36), 0u);
    EXPECT_EQ(*codes.rbegin(), TF_LONGNAME);
    EXPECT_EQ(sizeof(trTestFlag), 8u);            // one 8-byte entry per flag
}

TEST(TestFlags, ListsSetFlagsWithTheirNumbersAndOnlyAdd)
{
    nlsInit();
    ASSERT_EQ(new_TraceObject(), 0);     // the sequence number is the trace object's
    uint16_t seq = trGetSeqNum();
    const char list[] = "BUMPDAYS:3 NODETACH";
    ASSERT_EQ(trProcTestFlags(list), 0);
    EXPECT_STREQ(list, "BUMPDAYS:3 NODETACH");
    EXPECT_EQ(trTestVec[TF_BUMPDAYS].set, 1);
    EXPECT_EQ(trTestVec[TF_BUMPDAYS].value, 3u);
    EXPECT_EQ(trTestVec[TF_NODETACH].set, 1);
    EXPECT_EQ(trTestVec[TF_NODETACH].value, 0u);
    EXPECT_EQ(trTestVec[TF_PERFMON].set, 0);
    // One list moves the number by one, however many flags it names. The cast keeps the comparison
    // right at the wrap, where 65535 is followed by 0.
    EXPECT_EQ(trGetSeqNum(), (uint16_t)(seq + 1));

    ASSERT_EQ(trProcTestFlags("  confirminit:25\tperfmon  "), 0);   // any case, any blanks
    EXPECT_EQ(trTestVec[TF_CONFIRMINIT].value, 25u);
    EXPECT_EQ(trTestVec[TF_PERFMON].set, 1);
    EXPECT_EQ(trTestVec[TF_BUMPDAYS].value, 3u);                     // still there

    // Through the message layer: standard output while no program installed its hooks.
    testing::internal::CaptureStdout();
    EXPECT_EQ(trProcTestFlags("RETURNRC:9 NOSUCHFLAG LONGNAME"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Trace flag: 'NOSUCHFLAG' not a valid trace flag\n");
    EXPECT_EQ(trTestVec[TF_RETURNRC].value, 9u);                     // before the bad name
    EXPECT_EQ(trTestVec[TF_LONGNAME].set, 0);                        // after it: not read
    // Two lists were accepted so far. The refused one did not move the number, although its first
    // item took effect.
    EXPECT_EQ(trGetSeqNum(), (uint16_t)(seq + 2));

    testing::internal::CaptureStdout();
    EXPECT_EQ(trProcTestFlags("BUMPDAYS:x"), -1);
    EXPECT_EQ(trProcTestFlags("BUMPDAYS:"), -1);
    // Eleven digits are more than 32 bits can hold. Like a missing number or a letter, this
    // refuses the item and leaves the old value 3 in place.
    EXPECT_EQ(trProcTestFlags("BUMPDAYS:99999999999"), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(trTestVec[TF_BUMPDAYS].value, 3u);

    ASSERT_EQ(trProcTestFlags(""), 0);
    // ALL hands its number to the flags from 1 up and passes over TF_NONE.
    ASSERT_EQ(trProcTestFlags("ALL:5"), 0);
    EXPECT_EQ(trTestVec[TF_NONE].set, 0);
    for (int c = 1; c < TF_COUNT; c++) {
        EXPECT_EQ(trTestVec[c].set, 1) << c;
        EXPECT_EQ(trTestVec[c].value, 5u) << c;
    }
    ASSERT_EQ(trProcTestFlags("NONE"), 0);
    EXPECT_EQ(trTestVec[TF_NONE].set, 1);
}

}  // namespace
