// The password field's hidden text as edits change it: replacement,
// deletion, growth, and the bytes a shorter text or a clear leaves behind.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/motif/password.h"

#include <cstring>
#include <string>

TEST(HiddenText, EditsGrowthAndWipes)
{
    struct Case {
        const char* what;
        const char* start;
        int from, to;
        const char* inserted;
        const char* result;
        int capacity;
    };
    const Case cases[] = {
        {"insert into empty", "", 0, 0, "abc", "abc", 20},
        {"replace the middle", "abc", 1, 2, "X", "aXc", 20},
        {"delete the end", "abcdef", 3, 6, "", "abc", 20},
        {"positions past the end are held to it", "ab", 5, 9, "c", "abc", 20},
        {"18 characters grow it to 28", "abcdefghijklmnopq", 17, 17, "r", "abcdefghijklmnopqr", 28},
        {"a long paste grows it at once", "", 0, 0, "0123456789012345678901234567890123456789",
         "0123456789012345678901234567890123456789", 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MotifHiddenText h;
        ASSERT_EQ(MotifHiddenInit(&h, 20), 1);
        ASSERT_EQ(MotifHiddenReplace(&h, 0, 0, c.start, (int)strlen(c.start)), 1);
        ASSERT_EQ(MotifHiddenReplace(&h, c.from, c.to, c.inserted, (int)strlen(c.inserted)), 1);
        EXPECT_STREQ(h.text, c.result);
        EXPECT_EQ(h.length, (int)strlen(c.result));
        EXPECT_EQ(h.capacity, c.capacity);
        // Nothing of an older, longer text stays behind the terminator.
        EXPECT_EQ(std::string(h.text + h.length, (size_t)(h.capacity - h.length)),
                  std::string((size_t)(h.capacity - h.length), '\0'));
        MotifHiddenClear(&h);
        EXPECT_EQ(std::string(h.text, (size_t)h.capacity), std::string((size_t)h.capacity, '\0'));
        MotifHiddenFree(&h);
        EXPECT_EQ(h.text, nullptr);
    }
}
