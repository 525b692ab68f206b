// The national-language object: the slot table's single-byte behaviours
// and the date, time and number formats with their separators.
#include "runtime/nlsinfo.h"
#include "runtime/memheap.h"
#include "runtime/options/optrecord.h"

#include <gtest/gtest.h>
#include <cstring>

namespace {

// Fixture for the tests below. They work on the one global nls object, so SetUp rebuilds it before
// each test; a format left behind by one test therefore can't reach the next.
class Nls : public testing::Test {
protected:
    void SetUp() override
    {
        // The call hands back the address of the global itself, not a heap object, which is why
        // the tests may read nls directly. The order matters: the first call empties the object,
        // the second fills its slots and starting formats.
        ASSERT_EQ(newNlsInfoObject(), &nls);
        ASSERT_EQ(initNlsInfoObject(&nls), 0);
    }
};

// Reduces a comparison result to -1, 0 or 1, because StriCmp returns the difference of the two
// characters and its size is not fixed.
int sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

TEST_F(Nls, EverySlotIsFilledAndTheEnvironmentIsSingleByte)
{
    EXPECT_EQ(nls.envKind, 1);
    // The slots run from StrLen to ToUpper without a gap.
    const char* first = reinterpret_cast<const char*>(&nls.StrLen);
    // One past the last slot. The walk treats everything from StrLen up to here as adjacent
    // function pointers of equal size, so a data member placed between them would be read as a
    // slot.
    const char* end = reinterpret_cast<const char*>(&nls.ToUpper) + sizeof nls.ToUpper;
    for (const char* p = first; p < end; p += sizeof(void (*)())) {
        void (*slot)();
        // The slots have different function types; copying the bytes into a plain function pointer
        // tests them for null without reading them through the wrong type.
        memcpy(&slot, p, sizeof slot);
        EXPECT_NE(slot, nullptr) << "slot " << (p - first) / sizeof slot;
    }
    EXPECT_EQ(nls.CharSize("x"), 1);
    EXPECT_EQ(nls.IsSBCSStr("x"), 1);
    EXPECT_EQ(nls.InitCS(), 0);
    EXPECT_EQ(nls.CSSpace(), -1);
    EXPECT_EQ(nls.GetcType("x"), 0);
    EXPECT_EQ(nls.StrLen("abc"), 3u);
    EXPECT_EQ(nls.StrLen2("abc"), 3u);
    EXPECT_EQ(nls.StrLen3("abc"), 3u);
}

TEST_F(Nls, StriCmpOrdersNullsAndIgnoresCase)
{
    // A null sorts before an empty text, and two nulls are equal. The last row also shows that
    // case is folded to upper: 'Z' is 0x5A, below '[' at 0x5B, while a fold to lower would give
    // 'z', 0x7A, and turn the sign around.
    struct { const char* a; const char* b; int sign; } cases[] = {
        {"abc", "ABD", -1}, {"ABC", "abc", 0}, {"abd", "ABC", 1}, {"ab", "abc", -1},
        {"abc", "ab", 1}, {nullptr, "", -1}, {"", nullptr, 1}, {nullptr, nullptr, 0},
        {"", "", 0}, {"a\xe9", "A\xe9", 0}, {"a[", "AZ", 1},   // '[' sorts after 'Z'
    };
    for (auto& c : cases) {
        EXPECT_EQ(sign(nls.StriCmp(c.a, c.b)), c.sign)
            << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)");
    }
    EXPECT_EQ(nls.StriCmp(nullptr, ""), -1);
    EXPECT_EQ(nls.StriCmp("", nullptr), 1);
    EXPECT_EQ(nls.StriCmp("abc", "ABD"), 'C' - 'D');
}

TEST_F(Nls, CharacterSearchesRefuseEmptyTexts)
{
    const char* t = "a/b/c";
    EXPECT_EQ(nls.StrChr(t, '/'), t + 1);
    EXPECT_EQ(nls.StrrChr(t, '/'), t + 3);
    EXPECT_EQ(nls.StrChr(t, '\0'), t + 5);     // the terminating zero is found
    EXPECT_EQ(nls.StrrChr(t, '\0'), t + 5);
    EXPECT_EQ(nls.StrChr(t, 'x'), nullptr);
    EXPECT_EQ(nls.StrChr("", 'a'), nullptr);
    // Here the slot departs from strchr, which would return the address of the terminating zero.
    // An empty text gives null whatever is searched for, while a text with characters does give
    // its end.
    EXPECT_EQ(nls.StrChr("", '\0'), nullptr);
    EXPECT_EQ(nls.StrrChr("", '\0'), nullptr);
    EXPECT_EQ(nls.StrChr(nullptr, 'a'), nullptr);
    EXPECT_EQ(nls.StrrChr(nullptr, 'a'), nullptr);
    EXPECT_TRUE(nls.StrIsEmpty(nullptr));
    EXPECT_TRUE(nls.StrIsEmpty(""));
    EXPECT_FALSE(nls.StrIsEmpty(" "));
    // The result is the earliest place in the text that matches either character: 'b' at index 2
    // wins over 'c' at 4, although 'c' comes first in the set.
    EXPECT_EQ(nls.StrPBrk(t, "cb"), t + 2);
    EXPECT_EQ(nls.StrStr(t, "b/"), t + 2);
}

TEST_F(Nls, CharacterStepsStopAtTheEnds)
{
    const char* t = "ab";
    EXPECT_EQ(nls.CharAdv(t), t + 1);
    EXPECT_EQ(nls.CharAdv(t + 2), t + 2);      // stays on the terminating zero
    EXPECT_EQ(nls.CharAdv(nullptr), nullptr);
    EXPECT_EQ(nls.CharBack(t, t + 2), t + 1);
    EXPECT_EQ(nls.CharBack(t, t), t);          // never before the start
    EXPECT_EQ(nls.CharBack(nullptr, t), nullptr);
    EXPECT_EQ(nls.CharBack(t, nullptr), nullptr);

    const char* spaces = " \t\nx\xa0";
    EXPECT_TRUE(nls.IsSpace(spaces));
    EXPECT_TRUE(nls.IsSpace(spaces + 1));
    EXPECT_TRUE(nls.IsSpace(spaces + 2));
    EXPECT_FALSE(nls.IsSpace(spaces + 3));
    EXPECT_FALSE(nls.IsSpace(spaces + 4));     // a high byte, read unsigned
    EXPECT_FALSE(nls.IsSpace(nullptr));
}

TEST_F(Nls, CaseChangesInPlaceAndCopies)
{
    // An array and not a pointer to a literal, since the text is changed in place. The byte 0xE9
    // at its end must come through both changes as it was.
    char text[] = "Mixed Case 1\xe9";
    EXPECT_EQ(nls.StrUpper(text), text);
    EXPECT_STREQ(text, "MIXED CASE 1\xe9");
    EXPECT_EQ(nls.StrLower(text), text);
    EXPECT_STREQ(text, "mixed case 1\xe9");
    EXPECT_EQ(nls.StrUpper(nullptr), nullptr);
    EXPECT_EQ(nls.StrLower(nullptr), nullptr);

    // Covers arguments outside plain ASCII. A negative value is reduced to its low byte, so -1
    // comes back from the conversions as 0xFF, and 1000, which is no byte at all, comes back
    // unchanged. Neither counts as a letter.
    struct { int c; int alpha, lower, upper, toLower, toUpper; } cases[] = {
        {'a', 1, 1, 0, 'a', 'A'}, {'Z', 1, 0, 1, 'z', 'Z'}, {'5', 0, 0, 0, '5', '5'},
        {(char)0xE9, 0, 0, 0, 0xE9, 0xE9}, {-1, 0, 0, 0, 0xFF, 0xFF}, {1000, 0, 0, 0, 1000, 1000},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.c);
        EXPECT_EQ(nls.IsAlpha(c.c), c.alpha);
        EXPECT_EQ(nls.IsLower(c.c), c.lower);
        EXPECT_EQ(nls.IsUpper(c.c), c.upper);
        EXPECT_EQ(nls.ToLower(c.c), c.toLower);
        EXPECT_EQ(nls.ToUpper(c.c), c.toUpper);
    }

    char* copy = nls.StrDup("copy me");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "copy me");
    // The copy belongs to the caller and is released through the heap's own macro.
    ZQ_FREE(copy);
    EXPECT_EQ(nls.StrDup(nullptr), nullptr);
}

TEST_F(Nls, DateFormatsAndTheirSeparator)
{
    // The rows run in order on one object. The two refused values expect the format of value 5
    // because that row came just before them, so moving rows changes what they must show.
    struct { int value; const char* fmt; char sep; int rc; } cases[] = {
        {0, "%m/%d/%Y", '/', 0}, {1, "%m/%d/%Y", '/', 0}, {2, "%d-%m-%Y", '-', 0},
        {3, "%Y-%m-%d", '-', 0}, {4, "%d.%m.%Y", '.', 0}, {5, "%Y.%m.%d", '.', 0},
        {6, "%Y.%m.%d", '.', -1}, {-1, "%Y.%m.%d", '.', -1},   // others leave the last one
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(nlsApplyDateFormat(&nls, c.value), c.rc);
        EXPECT_STREQ(nls.dateFmt, c.fmt);
        EXPECT_EQ(nls.dateSep, c.sep);
    }
}

TEST_F(Nls, TimeFormatsSwitchAmPm)
{
    // Order matters here too: value 4 comes before rows that must clear the AM and PM texts again.
    // The last row shows that a refused value still has an effect: format and separator stay those
    // of value 4, but both texts are emptied.
    struct { int value; const char* fmt; char sep; const char* am; const char* pm; int rc; } cases[] = {
        {4, "%I:%M:%S%p", ':', "AM", "PM", 0}, {1, "%H:%M:%S", ':', "", "", 0},
        {2, "%H,%M,%S", ',', "", "", 0}, {4, "%I:%M:%S%p", ':', "AM", "PM", 0},
        {3, "%H.%M.%S", '.', "", "", 0}, {0, "%H:%M:%S", ':', "", "", 0},
        {4, "%I:%M:%S%p", ':', "AM", "PM", 0}, {5, "%I:%M:%S%p", ':', "", "", -1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(nlsApplyTimeFormat(&nls, c.value), c.rc);
        EXPECT_STREQ(nls.timeFmt, c.fmt);
        EXPECT_EQ(nls.timeSep, c.sep);
        EXPECT_STREQ(nls.amText, c.am);
        EXPECT_STREQ(nls.pmText, c.pm);
    }
}

TEST_F(Nls, NumberFormatsSetBothSeparators)
{
    struct { int value; char thousands; char decimal; } cases[] = {
        {1, ',', '.'}, {2, ',', ','}, {3, ' ', ','}, {4, ' ', '.'}, {5, '.', ','}, {6, '\'', ','},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(nlsApplyNumberFormat(&nls, c.value), 0);
        EXPECT_EQ(nls.thousandsSep, c.thousands);
        EXPECT_EQ(nls.decimalSep, c.decimal);
        // The second copy of the decimal separator has to follow the first on every change.
        EXPECT_EQ(nls.decimalSepCopy, c.decimal);
    }
    // Unlike dates and times, number formats have no value 0. The separators expected here are
    // those of format 6, the last one the loop above applied.
    for (int bad : {0, 7, -1}) {
        EXPECT_EQ(nlsApplyNumberFormat(&nls, bad), -1);
        EXPECT_EQ(nls.thousandsSep, '\'');
        EXPECT_EQ(nls.decimalSep, ',');
    }
}

TEST_F(Nls, InitialFormatsAndTheOptionSlots)
{
    // A fresh object starts from the option record's formats (the first
    // of each table without a record) and number format 1.
    const clientOptions* opt = optGetThreadOptionP();
    // The expected formats are built in a second, zeroed object with the same apply functions, so
    // the test holds with or without an option record.
    NlsInfoObject want{};
    nlsApplyDateFormat(&want, opt ? opt->date_format : 0);
    nlsApplyTimeFormat(&want, opt ? opt->time_format : 0);
    EXPECT_STREQ(nls.dateFmt, want.dateFmt);
    EXPECT_STREQ(nls.timeFmt, want.timeFmt);
    EXPECT_EQ(nls.thousandsSep, ',');
    EXPECT_EQ(nls.decimalSep, '.');

    // Both formats are first moved to value 4, so that the two option slots have something to put
    // back.
    nlsApplyDateFormat(&nls, 4);
    nlsApplyTimeFormat(&nls, 4);
    EXPECT_EQ(nls.setDateFmt(&nls), 0);
    EXPECT_EQ(nls.setTimeFmt(&nls), 0);
    EXPECT_STREQ(nls.dateFmt, want.dateFmt);
    EXPECT_STREQ(nls.timeFmt, want.timeFmt);
    EXPECT_STREQ(nls.amText, want.amText);

    // nlsInit fills the slots and leaves the formats alone.
    newNlsInfoObject();
    EXPECT_EQ(nlsInit(), 0);
    EXPECT_NE(nls.StriCmp, nullptr);
    EXPECT_STREQ(nls.dateFmt, "");
    EXPECT_EQ(nls.thousandsSep, '\0');
    destroyNlsInfoObject(&nls);
    // Ending the environment succeeds even when the object has already been destroyed.
    EXPECT_EQ(nlsTerm(), 0);
}
