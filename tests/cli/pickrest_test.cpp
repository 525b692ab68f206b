// The pick list over a real restore object: the pick array in the engine's
// order with the further names of a hard link behind their first, the
// entry texts per mode, and what the engine keeps of a hard link once
// the user's marks are applied.
#include "cli/clpick.h"
#include "cli/clpickrest.h"
#include "engine/restlist.h"
#include "engine/rpexclude.h"
#include "runtime/dates.h"
#include "tests/support/clitest.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

struct PickList : CliMessages {
    RestoreObj* obj = nullptr;
    void SetUp() override
    {
        CliMessages::SetUp();
        obj = new_RestoreObj(nullptr, RM_RESTORE, nullptr, nullptr);
        ASSERT_NE(obj, nullptr);
    }
    void TearDown() override { delete_RestoreObj(obj); }
    // Adds an object; linked names share inode 77.
    void add(const char* hl, const char* ll, uint64_t size, bool linked = false, bool api = false, int state = 1,
             const char* day = "03/05/2024")
    {
        Attrib a{};
        a.objType = uint16_t(ATTR_KIND_FILE | (linked ? ATTR_MARK_LINKED : 0));
        a.inode = linked ? 77 : uint32_t(obj->count + obj->linkedNames + 1);
        a.size = zqUint64_t{uint32_t(size >> 32), uint32_t(size)};
        a.attrVersion = api ? 2 : 1;
        ServerAttrib sa{};
        sa.state = uint8_t(state);
        sa.objId = zqUint64_t{0, uint32_t(obj->count + obj->linkedNames + 1)};
        ASSERT_EQ(dateParse(day, &sa.insDate), 0);
        ASSERT_EQ(rpAdd(obj, nullptr, 1, hl, ll, 0, 0, 0, "/fs", hl, ll, &a, &sa), 0);
    }
    std::string text(int mode, int number, int* chosen = nullptr)
    {
        char out[PK_ENTRY_TEXT_LEN + 1];
        int c = pkFormatEntry(obj, nullptr, mode, out, "/fs", number);
        if (chosen) *chosen = c;
        return out;
    }
    std::vector<std::string> names()
    {
        std::vector<std::string> n;
        for (uint32_t i = 0; i < obj->pickCount; i++) n.push_back(std::string(obj->pick[i]->place->hl) + obj->pick[i]->ll);
        return n;
    }
};

} // namespace

TEST_F(PickList, EntriesInTheEngineOrderAllDeselected)
{
    add("/d", "/z", 10);
    add("/d", "/h1", 5, true);
    add("/d", "/a", 1000000000000ULL, false, true);
    add("/d", "/h2", 5, true);
    add("/d", "/a", 4294967295ULL, false, true, 2, "01/05/2024");
    const std::string longName = "/x" + std::string(1100, 'n');
    add("/d", longName.c_str(), 1);
    ASSERT_EQ(pkInitEntries(obj), 6);
    std::vector<std::string> n = names();
    EXPECT_EQ(n[0], "/d/a");
    EXPECT_EQ(n[2], "/d/h1");
    EXPECT_EQ(n[3], "/d/h2");   // the further name right behind its first
    EXPECT_EQ(n[5], "/d/z");
    for (uint32_t i = 0; i < obj->pickCount; i++) EXPECT_EQ(obj->pick[i]->excluded, 1u);

    auto dateOf = [&](int k) {
        char date[DATE_TEXT_LEN], time[DATE_TEXT_LEN];
        dateFmt(&obj->pick[k]->insDate, date, time);
        return std::string(date) + " " + time + " ";
    };
    const std::string when = dateOf(0), older = dateOf(1);
    EXPECT_NE(when, older);
    struct {
        int         mode, number;
        std::string text;
    } cases[] = {
        {0, 1, when + "AP1000000000K  A   /fs/d/a"},
        {0, 2, older + "API  UNKNOWN   I   /fs/d/a"},
        {1, 3, when + "            5   /fs/d/h1"},
        {2, 6, when + "           10   /fs/d/z"},
        {0, 7, ""},
        {0, 0, ""},
    };
    for (auto& c : cases) EXPECT_EQ(text(c.mode, c.number), c.text) << c.number;
    EXPECT_EQ(text(1, 5).size(), size_t(PK_ENTRY_TEXT_LEN));   // a long name is cut

    int chosen = -1;
    text(0, 3, &chosen);
    EXPECT_EQ(chosen, 0);
    obj->pick[2]->excluded = 0;
    text(0, 3, &chosen);
    EXPECT_EQ(chosen, 1);

    // The handler with a list the user leaves at once.
    feedStdin("3:4+\nq\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(pkPickHandler(obj, nullptr, "/fs", 0), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("x    3. | " + when), std::string::npos) << out;
    EXPECT_EQ(obj->pick[2]->excluded + obj->pick[3]->excluded + obj->pick[0]->excluded, 1u);

    rpAbort(obj);   // the pick array goes with the list
    EXPECT_EQ(obj->pick, nullptr);
    EXPECT_EQ(obj->pickCount, 0u);
    EXPECT_EQ(pkInitEntries(obj), 0);
}

TEST_F(PickList, ExcludedNamesOfAHardLinkLeaveTheRun)
{
    // Marks of the three names h1, h2, h3 (1 chosen) and what the run keeps:
    // the name in the list's slot, then the names linked to it.
    struct {
        int                      marks[3];
        std::vector<std::string> kept;
    } cases[] = {
        {{1, 1, 1}, {"/h1", "/h3", "/h2"}},
        {{0, 1, 1}, {"/h3", "/h2"}},
        {{0, 0, 1}, {"/h3"}},
        {{1, 0, 0}, {"/h1"}},
        {{0, 0, 0}, {}},
    };
    for (auto& c : cases) {
        add("/d", "/h1", 5, true);
        add("/d", "/h2", 5, true);
        add("/d", "/h3", 5, true);
        ASSERT_EQ(pkInitEntries(obj), 3);
        for (int i = 0; i < 3; i++)
            for (uint32_t k = 0; k < obj->pickCount; k++)
                if (std::string(obj->pick[k]->ll) == "/h" + std::to_string(i + 1)) obj->pick[k]->excluded = !c.marks[i];
        rpDropExcluded(obj);
        std::vector<std::string> kept;
        ASSERT_EQ(obj->count, 1u);
        if (!obj->list[0]->done)
            for (RestoreEntry* e = obj->list[0]; e; e = rpNextLink(e)) kept.push_back(e->ll);
        EXPECT_EQ(kept, c.kept) << c.marks[0] << c.marks[1] << c.marks[2];
        EXPECT_EQ(obj->linkedNames, kept.empty() ? 0u : uint32_t(kept.size() - 1));
        if (!kept.empty()) {
            EXPECT_EQ(obj->linkGroups->first, obj->list[0]);
        }
        rpAbort(obj);
    }
}
