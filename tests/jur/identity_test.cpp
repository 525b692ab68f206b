// User and group names: direct look-ups, decimal fall-back, the
// most-recently-used cache and its eviction.
#include "jur/psidentity.h"
#include "runtime/retcodes.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <string>

namespace {
// The look-ups fall back to decimal digits for an id without a name, so the expected "3999999"
// holds only while this id stays unassigned.
constexpr uint32_t kNoSuchId = 3999999;   // no user or group has it here
}

TEST(Identity, DirectLookUps)
{
    char buf[PS_ID_NAME_LEN];
    EXPECT_STREQ(GetIDFromOS(0, ID_KIND_USER, buf), "root");
    EXPECT_STREQ(GetIDFromOS(0, ID_KIND_GROUP, buf), "root");
    EXPECT_STREQ(GetIDFromOS(kNoSuchId, ID_KIND_USER, buf), "3999999");
    EXPECT_STREQ(GetIDFromOS(kNoSuchId, ID_KIND_GROUP, buf), "3999999");
    // Kind 2 is neither user nor group. This call still answers with the digits, even for id 0,
    // while GetSingleIDName below refuses the same kind with a return code.
    EXPECT_STREQ(GetIDFromOS(0, 2, buf), "0");

    EXPECT_EQ(GetSingleIDName(0, nullptr, ID_KIND_USER), RC_INVALID_KEYWORD);
    EXPECT_EQ(GetSingleIDName(0, buf, 2), RC_INVALID_KEYWORD);
    ASSERT_EQ(GetSingleIDName(0, buf, ID_KIND_GROUP), RC_OK);
    EXPECT_STREQ(buf, "root");

    // The expected name comes from the real user id, so the account running the test needs a
    // passwd entry.
    ASSERT_EQ(psGetOwner(buf), RC_OK);
    struct passwd* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(std::string(buf), pw->pw_name);
}

TEST(Identity, CacheAnswersAndRefusesBadArguments)
{
    idObject* ids = new_idObject();
    ASSERT_NE(ids, nullptr);
    char buf[PS_ID_NAME_LEN];
    EXPECT_EQ(ids->idObjGetName(ids, 0, buf, 2), RC_INVALID_KEYWORD);
    EXPECT_EQ(ids->idObjGetName(ids, 0, nullptr, ID_KIND_USER), RC_INVALID_KEYWORD);
    ASSERT_EQ(ids->idObjGetName(ids, 0, buf, ID_KIND_USER), RC_OK);
    EXPECT_STREQ(buf, "root");
    ASSERT_EQ(ids->idObjGetName(ids, kNoSuchId, buf, ID_KIND_GROUP), RC_OK);
    EXPECT_STREQ(buf, "3999999");
    // The same id of the other kind is a separate entry.
    EXPECT_TRUE(idObjHasEntry(ids, 0, ID_KIND_USER));
    EXPECT_FALSE(idObjHasEntry(ids, 0, ID_KIND_GROUP));
    ASSERT_EQ(ids->idObjGetName(ids, 0, buf, ID_KIND_USER), RC_OK);   // from the cache
    EXPECT_STREQ(buf, "root");
    // Still one: the repeated look-up of id 0 added no duplicate, and the group entry for
    // kNoSuchId is not counted among the users.
    EXPECT_EQ(idObjCount(ids, ID_KIND_USER), 1u);
    delete_idObject(ids);
    delete_idObject(nullptr);
}

TEST(Identity, TheLeastRecentlyUsedEntryIsEvicted)
{
    idObject* ids = new_idObject();
    char buf[PS_ID_NAME_LEN];
    const uint32_t base = 3000000;
    // Fills the user entries exactly to the limit, with base the oldest and base + ID_CACHE_MAX -
    // 1 the newest. Ids without a user count too, cached under their digits.
    for (uint32_t i = 0; i < ID_CACHE_MAX; ++i) ASSERT_EQ(idObjGetName(ids, base + i, buf, ID_KIND_USER), 0);
    EXPECT_EQ(idObjCount(ids, ID_KIND_USER), uint32_t(ID_CACHE_MAX));

    // Touch the oldest: the second oldest becomes the least recently used.
    ASSERT_EQ(idObjGetName(ids, base, buf, ID_KIND_USER), 0);
    // One id more than fits: the count must stay at the limit, so base + 1 goes. Eviction by order
    // of insertion alone would drop base instead.
    ASSERT_EQ(idObjGetName(ids, base + ID_CACHE_MAX, buf, ID_KIND_USER), 0);
    EXPECT_STREQ(buf, std::to_string(base + ID_CACHE_MAX).c_str());
    EXPECT_EQ(idObjCount(ids, ID_KIND_USER), uint32_t(ID_CACHE_MAX));
    EXPECT_TRUE(idObjHasEntry(ids, base, ID_KIND_USER));
    EXPECT_FALSE(idObjHasEntry(ids, base + 1, ID_KIND_USER));
    EXPECT_TRUE(idObjHasEntry(ids, base + ID_CACHE_MAX, ID_KIND_USER));

    // The next new id evicts the next oldest.
    ASSERT_EQ(idObjGetName(ids, base + ID_CACHE_MAX + 1, buf, ID_KIND_USER), 0);
    // With base refreshed and base + 1 gone, base + 2 is next in line, and base + 3 shows that
    // just one entry made room.
    EXPECT_FALSE(idObjHasEntry(ids, base + 2, ID_KIND_USER));
    EXPECT_TRUE(idObjHasEntry(ids, base + 3, ID_KIND_USER));
    delete_idObject(ids);
}
