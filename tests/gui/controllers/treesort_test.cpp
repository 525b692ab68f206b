// Sorting file lists by every key in both directions, checked against an
// order that Python computes from the same records; the comparator's
// order in mixed lists and for keys out of range; the sorter's growth;
// the column headers.
#include "gui/controllers/colheader.h"
#include "gui/controllers/fstree.h"
#include "gui/controllers/sortnode.h"
#include "runtime/dates.h"
#include "runtime/int64.h"
#include "runtime/retcodes.h"
#include "tests/support/childrun.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Sorts nodes in small trees and checks the order in which the sibling chain, or the sorter's own
// list, then gives them back. For the main test command() describes a Python run that sorts the
// same records independently, and order() and joined() turn a chain into a line comparable with
// its output. Further tests call the comparator directly, fill a sorter by hand to watch its array
// grow, and check column widths and sort marks.
ZqtChild command(std::vector<std::string> argv)
{
    ZqtChild c;
    c.argv = std::move(argv);
    return c;
}

// Reading a node adds nothing, so a tree holds just the nodes that a test inserts.
class PlainTree : public DcgFileSystemTree {
public:
    PlainTree() : DcgFileSystemTree(FUNC_RESTORE) {}
    int cgGetNodeEntries(cgLink_t, int) override { return RC_OK; }
};

// The reference: the records as "name size ctime mtime atime uid gid insdate"
// lines; for each key and direction the names in sorted order. Keys 1 to 7
// order by (key, name); 0 and 8 by name; descending reverses both.
const char* kReference = R"(
import sys
rows = [l.split() for l in open(sys.argv[1]) if l.strip()]
for key in range(9):
    for desc in (0, 1):
        if key in (0, 8):
            k = lambda r: r[0].encode()
        else:
            k = lambda r: (int(r[key]), r[0].encode())
        print(key, desc, ' '.join(r[0] for r in sorted(rows, key=k, reverse=bool(desc))))
)";

std::vector<std::string> order(DcgBaseTree& t, cgLink_t first)
{
    std::vector<std::string> out;
    for (cgLink_t l = first; l; l = t.cgGetSibling(l)) out.push_back(t.cgGetNodeName(l));
    return out;
}

std::string joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : " ") + x;
    return s;
}

} // namespace

TEST(Sort, EveryKeyInBothDirectionsMatchesTheReference)
{
    PlainTree t;
    cgLink_t v = t.cgInsChild(nullptr, t.cgCreateVolNode("/v", SEL_NONE));
    cgLink_t d = t.cgInsChild(v, t.cgCreateDirNode("/d", nullptr, nullptr, 1, SEL_NONE));
    // The fixed seed gives the same sequence of numbers on every run, so a failure can be
    // repeated.
    std::mt19937 rng(7);
    std::ostringstream rows;
    // Few distinct values, so that ties on the key are common and the names decide.
    for (int i = 0; i < 300; i++) {
        Attrib a{};
        // The shifted part lies above 32 bits, so both halves must count: 1 << 33 has a low half
        // of 0 but must sort after 4.
        a.size = pkFrom64((uint64_t)(rng() % 4) << 33 | (rng() % 5));
        int64_t ct = 1600000000 + rng() % 6, mt = 1500000000 + rng() % 6, at = 1700000000 + rng() % 6;
        // The times go in as modified, accessed, changed, while the row below lists them as
        // changed, modified, accessed.
        attrSetTimes(&a, mt, at, ct);
        a.uid = (int32_t)(rng() % 4);
        a.gid = (int32_t)(rng() % 3) * 1000;
        ServerAttrib s{};
        struct tm tm{};
        tm.tm_year = 100 + (int)(rng() % 3);
        tm.tm_mon = (int)(rng() % 2);
        tm.tm_mday = 1 + (int)(rng() % 2);
        tm.tm_hour = (int)(rng() % 2);
        dateConvert(&tm, &s.insDate);
        char name[32];
        // The suffixes tell byte order from alphabetical order: B (66) comes before _ (95) and a
        // (97). A name may occur twice, which does no harm because equal names print alike.
        snprintf(name, sizeof name, "f%03u%c", (unsigned)(rng() % 1000), "aB_"[i % 3]);
        t.cgInsPet(d, t.cgCreateFileNode(name, &a, &s, SEL_NONE));
        // Two digits for each part make number order equal date order: year 101, month 1, day 2,
        // hour 0 gives 101010200.
        long ins = ((tm.tm_year * 100L + tm.tm_mon) * 100 + tm.tm_mday) * 100 + tm.tm_hour;
        // The position in the row is the key number, since the script sorts by r[key]; moving a
        // column would compare the wrong values.
        rows << name << ' ' << pkTo64(a.size) << ' ' << ct << ' ' << mt << ' ' << at << ' ' << a.uid << ' '
             << a.gid << ' ' << ins << '\n';
    }
    TempDir tmp;
    zqtWriteFile(tmp.file("rows"), rows.str());
    zqtWriteFile(tmp.file("ref.py"), kReference);
    ZqtChildResult ref = zqtRunChild(command({"python3", tmp.file("ref.py"), tmp.file("rows")}));
    ASSERT_EQ(ref.status, 0) << ref.output;

    std::istringstream lines(ref.output);
    std::string line;
    int checked = 0;
    // One sorter serves all the runs, so anything left over from one sort would spoil the next.
    DSortNodeClass sorter;
    while (std::getline(lines, line)) {
        // Key and direction are one digit each, as in "3 1 f012a", so the names start at position
        // 4.
        int key = line[0] - '0', desc = line[2] - '0';
        SortBaseMode mode{desc, (DSortNodeSortingItem)key};
        // Each sort starts from the order the last one left, and the first file may change, so the
        // head of the chain is fetched again every time.
        sorter.Sort(&t, &mode, t.cgGetPet(d), 0);
        if (key == SORT_PATH) {
            // One directory: every file has the same path, so only the count is kept.
            EXPECT_EQ(order(t, t.cgGetPet(d)).size(), 300u);
        } else {
            EXPECT_EQ(joined(order(t, t.cgGetPet(d))), line.substr(4)) << "key " << key << " descending " << desc;
        }
        checked++;
    }
    // Nine keys in two directions; without this count, empty reference output would pass.
    EXPECT_EQ(checked, 18) << "the reference printed " << ref.output;
}

TEST(Sort, PathKeyOrdersByTheHoldingDirectory)
{
    PlainTree t;
    cgLink_t root = t.cgInsChild(nullptr, t.cgCreateVolNode("/", SEL_NONE));
    std::vector<cgLink_t> files;
    // This order is neither ascending nor descending, so a sort that did nothing would fail in
    // both directions.
    for (const char* dir : {"/b", "/a", "/c"}) {
        cgLink_t dl = t.cgInsChild(root, t.cgCreateDirNode(dir, nullptr, nullptr, 1, SEL_NONE));
        // The directory is part of the file's name, as in "x/b", so the joined names below reveal
        // the order of the directories.
        files.push_back(t.cgInsPet(dl, t.cgCreateFileNode((std::string("x") + dir).c_str(), nullptr, nullptr, SEL_NONE)));
    }
    for (int desc : {0, 1}) {
        DSortNodeClass s;
        s.setItemCompare(1);
        for (cgLink_t f : files) s.cgAddNode(f);
        SortBaseMode mode{desc, SORT_PATH};
        s.cgSortCustomList(&t, &mode);
        std::string got;
        while (void* p = s.cgGetNextNode()) got += t.cgGetNodeName(static_cast<cgLink_t>(p));
        EXPECT_EQ(got, desc ? "x/cx/bx/a" : "x/ax/bx/c");
        EXPECT_EQ(s.count(), 0);   // emptied after the last one
    }
}

// In a list of directories and files, and with a key the sorter does not
// know, the comparison is still an order: antisymmetric and transitive.
TEST(Sort, TheComparisonIsAnOrderOnEveryKey)
{
    PlainTree t;
    cgLink_t v = t.cgInsChild(nullptr, t.cgCreateVolNode("/v", SEL_NONE));
    std::vector<DcgBaseNode*> nodes;
    for (int i = 0; i < 12; i++) {
        Attrib a{};
        // Sizes repeat after four nodes and names after seven, which yields ties on either one and
        // some files named like a directory.
        a.size = pkFrom64((uint64_t)(11 - i) % 4);
        std::string name = "n" + std::to_string(i % 7);
        DcgBaseNode* n = i % 3 == 0 ? t.cgCreateDirNode(("/" + name).c_str(), &a, nullptr, 1, SEL_NONE)
                                    : t.cgCreateFileNode(name.c_str(), &a, nullptr, SEL_NONE);
        (i % 3 == 0 ? t.cgInsChild(v, n) : t.cgInsPet(v, n));
        nodes.push_back(n);
    }
    // The last three values lie outside the keys 0 to 8 that the reference test covers.
    for (int key : {0, 1, 3, 5, 7, 8, 9, -1, 0x12345}) {
        for (int desc : {0, 1}) {
            struct Open : DSortNodeClass {
                SortBaseMode m;
                // The comparator is called without a sort around it, so the mode has to be set
                // here first.
                int16_t cmp(DcgBaseNode* a, DcgBaseNode* b) { mode_ = &m; return CompareElements(a, b); }
            } s;
            s.m = SortBaseMode{desc, (DSortNodeSortingItem)key};
            for (DcgBaseNode* a : nodes)
                for (DcgBaseNode* b : nodes) {
                    int ab = s.cmp(a, b), ba = s.cmp(b, a);
                    // Only the signs are compared, as -1, 0 or 1, because the size of the result
                    // carries no meaning. A node compared with itself must give 0.
                    ASSERT_EQ((ab > 0) - (ab < 0), -((ba > 0) - (ba < 0))) << key << a->name << b->name;
                    for (DcgBaseNode* c : nodes)
                        if (ab < 0 && s.cmp(b, c) < 0) {
                            // If a comes before b and b before c, then a must come before c.
                            ASSERT_LT(s.cmp(a, c), 0) << key;
                        }
                }
        }
    }
    // Directories sort by name whatever the key.
    DSortNodeClass s;
    SortBaseMode bySize{0, SORT_SIZE};
    s.Sort(&t, &bySize, t.cgGetChild(v), 0);
    // By size the order would be /n3 /n6 /n2 /n0 (sizes 0, 1, 2, 3), so the result shows that the
    // key was ignored.
    EXPECT_EQ(joined(order(t, t.cgGetChild(v))), "/n0 /n2 /n3 /n6");
}

TEST(Sort, TheArrayGrowsThreefoldWhenFull)
{
    DSortNodeClass s;
    EXPECT_EQ(s.capacity(), 1000);
    int dummy[1000];
    for (int i = 0; i < 999; i++) s.cgAddNode(&dummy[i]);
    EXPECT_EQ(s.capacity(), 1000);
    // The array grows as soon as the 1000th entry fills it, not when the 1001st finds no room.
    s.cgAddNode(&dummy[999]);
    EXPECT_EQ(s.capacity(), 3000);
    EXPECT_EQ(s.count(), 1000);
    SortBaseClass tiny(0);
    // A requested size of 0 is raised, as three times nothing would never grow.
    EXPECT_EQ(tiny.capacity(), 2);
}

TEST(ColumnHeaders, WidthsAndTheSortColumn)
{
    DcgColumnHeaderList list;
    EXPECT_EQ(list.cgGetNextColumn(), nullptr);
    list.setSortedItem(COL_NAME);   // nothing without a list
    struct { const char* title; int width, type; } cols[] = {
        {"Name", 30, COL_NAME}, {"Size", 10, COL_SIZE}, {"Changed", 12, COL_MOD_DATE}, {"Size again", 8, COL_SIZE},
    };
    for (const auto& c : cols) ASSERT_EQ(list.cgAddColumn(new DcgColHeadItem(c.title, c.width, 1, c.type, 1)), RC_OK);
    EXPECT_EQ(list.cgGetTotalWidth(), 60);
    // Only the first size column changes, from 10 to 15, so the total goes from 60 to 65.
    list.cgSetColumnWidth(COL_SIZE, 15);   // the first of that type
    EXPECT_EQ(list.cgGetTotalWidth(), 65);
    EXPECT_EQ(list.cgGetColumnWidth(COL_SIZE), 15);
    list.cgSetColumnWidth(COL_PATH, 99);   // no such column
    EXPECT_EQ(list.cgGetTotalWidth(), 65);
    EXPECT_EQ(list.cgGetColumnWidth(COL_PATH), 0);

    // Unlike the width, the sort mark goes to every column of the type, hence both size columns in
    // "0101".
    list.setSortedItem(COL_SIZE);
    std::string marks, titles;
    // Puts the walk back at the first column before the loop.
    list.cgPrimeIterator();
    while (DcgColHeadItem* h = list.cgGetNextColumn()) {
        marks += h->sortColumn ? '1' : '0';
        titles += std::string(h->title) + ",";
        EXPECT_TRUE(h->visible);
    }
    EXPECT_EQ(marks, "0101");
    EXPECT_EQ(titles, "Name,Size,Changed,Size again,");
    DcgColHeadItem empty;
    EXPECT_STREQ(empty.title, "");
    EXPECT_EQ(empty.justification, 1);
    EXPECT_EQ(empty.sortType, 0);
}
