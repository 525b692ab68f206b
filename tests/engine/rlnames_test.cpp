// The check that a local name made from the server's names stays below the
// restore's base, alone and with the base and folder worked out once.
#include "engine/rlnames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(RlNames, WithinFollowsTheCanonicalForm)
{
    struct Case { const char* full; const char* base; bool within; };
    const Case cases[] = {
        {"/r/a/b", "/r", true},        {"/r", "/r//", true},           {"/ra/b", "/r", false},
        {"/r/a/../b", "/r", true},     {"/r/a/../../x", "/r", false},  {"/r/./a", "/r", true},
        {"/r/..", "/r", false},        {"//r/a", "/r", false},         {"/x/../r/a", "/r", true},
        {"/a", "", true},              {"/a", "/", true},              {"a/b", "/", false},
        {"", "/r", false},             {"/r/a", "/r/a/b", false},      {"/r/a/b/", "/r/a/b", true},
    };
    for (const Case& c : cases) EXPECT_EQ(rlWithin(c.full, c.base, '/'), c.within) << c.full << " in " << c.base;
}

// Every path of up to five characters of '/', '.' and 'a' as a folder,
// under file spaces and bases that make every rule of the canonical form
// count, with names of one component and of others: the answer is
// rlWithin's, the folder changing and met again.
TEST(RlNames, WithinOneBaseAnswersAsTheWholeCheck)
{
    std::vector<std::string> paths{""};
    for (size_t from = 0; from < paths.size(); ++from)
        if (paths[from].size() < 5)
            for (char ch : {'/', '.', 'a'}) paths.push_back(paths[from] + ch);
    const char* fss[] = {"", "/", "/a", "//", "/fs"};
    const char* bases[] = {"", "/", "/a", "/a/", "/a/a", "//a", "/fs", "/fs/a", "a", "/."};
    const char* names[] = {"/a", "/aa", "/.a", "/..", "/.", "", "/", "//a", "/a/", "/a/a", "a"};
    for (const char* base : bases) {
        RlWithinBase w;
        rlWithinSetBase(&w, base, '/');
        for (const char* fs : fss)
            for (const std::string& hl : paths)
                for (int again = 0; again < 2; ++again)
                    for (const char* ll : names) {
                        const std::string full = std::string(fs) + hl + ll;
                        ASSERT_EQ(rlWithinBase(&w, fs, hl, ll), rlWithin(full.c_str(), base, '/'))
                            << "'" << fs << "' '" << hl << "' '" << ll << "' in '" << base << "'";
                    }
    }
}

// Another delimiter, the letter the folder's form is worked out with among them.
TEST(RlNames, WithinOneBaseHoldsForOtherDelimiters)
{
    for (char d : {'\\', 'x'}) {
        const std::string D(1, d);
        RlWithinBase w;
        rlWithinSetBase(&w, (D + "r").c_str(), d);
        for (const std::string& hl : {D + "r", D + "r" + D + "..", D + "rx", D + "r" + D + "." + D + "y"})
            for (const std::string& ll : {D + "y", D + "..", D + "x"}) {
                const std::string full = hl + ll;
                EXPECT_EQ(rlWithinBase(&w, "", hl, ll), rlWithin(full.c_str(), (D + "r").c_str(), d)) << full;
            }
    }
}

} // namespace
