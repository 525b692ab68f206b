// The walk over local subdirectories of a real temporary tree: pre-order
// with depths, files left out, and a path beyond 1023 characters refused.
#include "engine/highlev.h"
#include "runtime/retcodes.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

struct Entry {
    std::string path, name;
    int depth;
    bool operator==(const Entry&) const = default;
};

TEST(LocalWalk, ListsTheDirectoriesBelowThePathInPreOrder)
{
    TempDir tmp;
    for (const char* d : {"d", "a", "a/c", "a/b", "a/b/x"}) ASSERT_EQ(mkdir(tmp.file(d).c_str(), 0755), 0);
    zqtWriteFile(tmp.file("a/file"), "not a directory");
    int count = 0;
    hlSubDir s;
    std::vector<Entry> known;
    int base = -1;
    int rc = hlGetFirstClntSubDir("/", tmp.path().c_str(), &s, &count);
    for (; rc == 0; rc = hlGetNextClntSubDir(&s)) {
        if (std::string(s.path) + "/" + s.name == tmp.path()) base = s.depth;
        else if (base >= 0) known.push_back({std::string(s.path).substr(tmp.path().size()), s.name, s.depth - base});
    }
    EXPECT_EQ(rc, RC_NO_MORE_DATA);
    std::vector<Entry> want = {{"", "a", 1}, {"/a", "b", 2}, {"/a/b", "x", 3}, {"/a", "c", 2}, {"", "d", 1}};
    EXPECT_EQ(known, want);
    EXPECT_EQ(count, base + 1 + 5);   // the nodes of the path itself, the root included, and the five
    EXPECT_EQ(hlGetNextClntSubDir(&s), RC_NO_MORE_DATA);
}

TEST(LocalWalk, APathBeyond1023CharactersEndsTheWalk)
{
    TempDir tmp;
    std::string p = tmp.path();
    while (p.size() <= 1023) {
        p += "/" + std::string(200, 'n');
        ASSERT_EQ(mkdir(p.c_str(), 0755), 0);
    }
    hlSubDir s;
    int count = 0;
    EXPECT_EQ(hlGetFirstClntSubDir("/", tmp.path().c_str(), &s, &count), RC_PATH_TOO_LONG);
    EXPECT_EQ(hlGetNextClntSubDir(&s), RC_NO_MORE_DATA);
}

} // namespace
