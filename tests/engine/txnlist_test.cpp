// The transaction list against the loopback server: how items are grouped
// into transactions (item limit, byte limit, storage destination), the
// owner and class checks that refuse an item, and the end of the list.
#include "engine/txnlist.h"
#include "jur/psids.h"
#include "runtime/retcodes.h"
#include "tests/engine/txntest.h"

namespace {

struct TxnList_ : TxnServer {};

struct ItemLimitCase {
    const char*      name;
    const char*      server;
    uint16_t         limit;   // what the list is sized with
    std::vector<int> sizes;   // objects per transaction
    // Found by GoogleTest through argument lookup; a failure then prints the case's name instead
    // of the raw bytes of the struct.
    friend void PrintTo(const ItemLimitCase& c, std::ostream* os) { *os << c.name; }
};

struct ItemLimit : TxnServer, ::testing::WithParamInterface<ItemLimitCase> {};

// Runs the same three files under each limit. With two slots /f1 and /f2 fill a transaction and
// /f3 is left for the next, hence {2, 1}.
TEST_P(ItemLimit, GroupsObjectsIntoTransactions)
{
    const ItemLimitCase& c = GetParam();
    bring(c.server);
    // A failed ASSERT inside bring() leaves just bring(), so the test has to look for it before it
    // uses the session.
    if (HasFatalFailure()) return;
    // Checked apart from the grouping, so that a limit lost between server and session is not
    // taken for a fault of the list.
    EXPECT_EQ(s->sessGetUint16(s, SI_MAX_TXN_OBJECTS), c.limit);
    newList(s->sessGetUint16(s, SI_MAX_TXN_OBJECTS));
    // The list is handed pointers into each Local, so the vector keeps them alive until tlEnd has
    // sent the last transaction.
    std::vector<std::unique_ptr<Local>> files;
    for (const char* n : {"/f1", "/f2", "/f3"}) {
        files.push_back(file("/d", n, 100, &mc.def));
        ASSERT_EQ(tlBackObj(list, TL_KIND_BACK_FILE, files.back()->spec, &files.back()->attr), 0);
    }
    ASSERT_EQ(tlEnd(list), 0);
    EXPECT_EQ(txnSizes(), c.sizes);
    for (const char* n : {"f1", "f2", "f3"}) EXPECT_EQ(stored(n), 1u) << n;
    EXPECT_EQ(rec.names(TL_STATUS_COMMITTED), (std::vector<std::string>{"/f1", "/f2", "/f3"}));
}

// The lambda turns the case name into the test's suffix; GoogleTest wants these unique within the
// suite and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(TxnList, ItemLimit,
                         ::testing::Values(ItemLimitCase{"One", "maxtxnobjects = 1\n", 1, {1, 1, 1}},
                                           // no slot at all is taken as one
                                           ItemLimitCase{"Zero", "maxtxnobjects = 0\n", 0, {1, 1, 1}},
                                           ItemLimitCase{"Two", "maxtxnobjects = 2\n", 2, {2, 1}},
                                           ItemLimitCase{"Default", "", 256, {3}}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(TxnList_, ByteLimitAndDestinationStartNewTransactions)
{
    bring();
    if (HasFatalFailure()) return;
    // Eight objects never reach 256 items, so the item limit cannot cause any of the splits seen
    // here.
    newList(256, 3000);
    struct Obj {
        const char* name;
        size_t      bytes;    // 0: a directory
        pmMgmtClass* cls;
    };
    // 1000-byte files fit twice into 3000 bytes; a 5000-byte file goes
    // alone; a directory of another pool never splits; a file of another
    // pool does.
    const Obj objs[] = {
        {"/a", 1000, &mc.def}, {"/b", 1000, &mc.def}, {"/c", 1000, &mc.def},
        {"/big", 5000, &mc.def},
        {"/e", 1000, &mc.def}, {"/dir", 0, &mc.two}, {"/f", 1000, &mc.def},
        {"/g", 1000, &mc.two},
    };
    std::vector<std::unique_ptr<Local>> keep;
    for (const Obj& o : objs) {
        keep.push_back(o.bytes ? file("/x", o.name, o.bytes, o.cls) : file(std::string("/x") + o.name, "", 0, o.cls));
        Local& l = *keep.back();
        // file() was given the directory as a path with an empty name. Path and name are now set
        // apart, so that the object is /dir within /x, like its neighbours.
        if (!o.bytes) {
            ASSERT_EQ(fmSetPathName(l.spec, "/x"), 0);
            ASSERT_EQ(fmSetFileName(l.spec, o.name), 0);
        }
        ASSERT_EQ(tlBackObj(list, o.bytes ? TL_KIND_BACK_FILE : TL_KIND_BACK_DIR, l.spec, &l.attr), 0) << o.name;
    }
    ASSERT_EQ(tlEnd(list), 0);
    // The groups are /a /b, then /c, then /big, then /e /dir /f, and last /g. /c stays alone
    // because the 5000 bytes of /big do not fit beside it, and /dir joins /e although its class is
    // mc.two.
    EXPECT_EQ(txnSizes(), (std::vector<int>{2, 1, 1, 3, 1}));
    EXPECT_EQ(rec.names(TL_STATUS_COMMITTED).size(), std::size(objs));
}

TEST_F(TxnList_, ALongNameWithOneFreeSlotFlushesFirst)
{
    bring("maxtxnobjects = 3\n");
    if (HasFatalFailure()) return;
    newList(3);
    std::vector<std::unique_ptr<Local>> keep;
    for (const char* n : {"/l1", "/l2", "/l3"}) {
        keep.push_back(file("/d", n, 10, &mc.def));
        // n[2] is the digit, so this marks /l3. Two of three slots are taken by then; an ordinary
        // name would fill the third and give {3}, but this one may need a second slot, so the
        // queue is sent first.
        if (n[2] == '3') keep.back()->spec->longNameInfo = 2;   // a rename may follow it
        ASSERT_EQ(tlBackObj(list, TL_KIND_BACK_FILE, keep.back()->spec, &keep.back()->attr), 0);
    }
    ASSERT_EQ(tlEnd(list), 0);
    EXPECT_EQ(txnSizes(), (std::vector<int>{2, 1}));
}

TEST_F(TxnList_, RebindAndArchiveDeleteTravelAsTheirOwnVerbs)
{
    bring();
    if (HasFatalFailure()) return;
    newList(256);
    auto f = file("/d", "/kept", 10, &mc.def);
    auto a = file("/d", "/copy", 10, &mc.def, true);
    // The first round stores one backup and one archive copy, which gives the second round
    // something to rebind and something to delete.
    ASSERT_EQ(tlBackObj(list, TL_KIND_BACK_FILE, f->spec, &f->attr), 0);
    ASSERT_EQ(tlArchFile(list, TL_KIND_ARCH_FILE, a->spec, &a->attr, "old"), 0);
    ASSERT_EQ(tlEnd(list), 0);
    long long archId = 0;
    for (const auto& l : dump())
        if (l.find(" archive ") != std::string::npos) archId = atoll(l.c_str() + 7);
    // archId is still 0 if no dump line matched, and atoll gives 0 when no number stands at that
    // place; both end here rather than in a delete for object 0.
    ASSERT_GT(archId, 0);

    tlSetTxnType(list, TL_TYPE_ARCHDEL);
    ASSERT_EQ(tlBackRebind(list, f->spec, &f->attr, int(mc.two.number)), 0);
    // The 64-bit id goes as its upper and lower half: 5 becomes 0 and 5, 4294967301 becomes 1 and
    // 5.
    ASSERT_EQ(tlArchDel(list, a->spec, 0, uint32_t(archId >> 32), uint32_t(archId)), 0);
    ASSERT_EQ(tlEnd(list), 0);
    const std::vector<std::string> objects = dump();
    ASSERT_EQ(objects.size(), 1u);   // the archive copy is gone
    // The spaces around the number keep class 3 from matching class 30 or 13.
    EXPECT_NE(objects[0].find(" class 3 "), std::string::npos) << objects[0];
    // Rebind and delete share the last transaction, since neither verb forces a new one.
    EXPECT_EQ(txnSizes().back(), 2);
}

TEST_F(TxnList_, RefusedItemsAreReportedAndTheOperationGoesOn)
{
    bring();
    if (HasFatalFailure()) return;
    s->sessSetString(s, SI_OWNER, "zq_not_a_user");
    struct Case {
        int  type;
        int  kind;
        int  bind;       // 0 excluded, 1 the default class, 2 archive-only class, 3 forged owner
        int  want;       // return code of status 66, 0 when accepted
    };
    // Row numbers become object names, so the accepted rows 4, 6 and 7 are /o4, /o6 and /o7 in the
    // final check. The first goes to the backup pool and the other two to the archive pool, which
    // gives {1, 2}.
    const Case cases[] = {
        {TL_TYPE_SELECTIVE, TL_KIND_BACK_FILE, 0, RC_OBJECT_EXCLUDED},
        {TL_TYPE_SELECTIVE, TL_KIND_BACK_FILE, 2, RC_NO_BACKUP_GROUP},
        {TL_TYPE_SELECTIVE, TL_KIND_BACK_FILE, 3, RC_NOT_AUTHORIZED},
        {TL_TYPE_SELECTIVE, TL_KIND_BACK_DIR, 0, RC_OBJECT_EXCLUDED},
        {TL_TYPE_SELECTIVE, TL_KIND_BACK_FILE, 1, 0},
        {TL_TYPE_INCR, TL_KIND_BACK_FILE, 2, RC_NO_BACKUP_GROUP},
        {TL_TYPE_ARCHIVE, TL_KIND_ARCH_FILE, 2, 0},
        {TL_TYPE_ARCHIVE, TL_KIND_ARCH_FILE, 3, 0},   // owners are not checked for archives
    };
    newList(256);
    int n = 0;
    std::vector<std::unique_ptr<Local>> keep;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        tlSetTxnType(list, c.type);
        const std::string name = "/o" + std::to_string(n++);
        const bool dir = c.kind == TL_KIND_BACK_DIR;
        // No class is passed, so the attributes stay unbound. Rows with bind 0 use them as they
        // are and count as excluded; the other rows bind them below.
        keep.push_back(file(dir ? "/r" + name : "/r", dir ? "" : name, 10, nullptr));
        Local& l = *keep.back();
        l.attr.uid = int32_t(psRealUid());
        if (c.bind == 1) txnBind(&l.attr, &mc.def);
        if (c.bind == 2) {
            txnBind(&l.attr, &mc.arch, c.kind == TL_KIND_ARCH_FILE);
            // Clears the old state bits before setting the new one and keeps the other flags. The
            // item must count as included, or the refusal could be RC_OBJECT_EXCLUDED instead of
            // the missing group that the row is about.
            l.attr.flags = uint8_t((l.attr.flags & ~BIND_STATE_MASK) | BIND_INCLUDED);
        }
        if (c.bind == 3) {
            txnBind(&l.attr, c.kind == TL_KIND_ARCH_FILE ? &mc.arch : &mc.def, c.kind == TL_KIND_ARCH_FILE);
            l.attr.uid = 54321;   // a user the session's owner is not
        }
        // The recorder keeps the events of earlier rows, so the search starts where this row
        // begins.
        const size_t before = rec.events.size();
        int rc = c.kind == TL_KIND_ARCH_FILE ? tlArchFile(list, c.kind, l.spec, &l.attr, "d1")
                                             : tlBackObj(list, c.kind, l.spec, &l.attr);
        // A refusal is no error of the call: it returns 0 and the reason arrives through the
        // status callback.
        EXPECT_EQ(rc, 0);
        std::vector<int> failed;
        for (size_t i = before; i < rec.events.size(); ++i)
            if (rec.events[i].code == TL_STATUS_FAILED) failed.push_back(rec.events[i].rc);
        EXPECT_EQ(failed, c.want ? std::vector<int>{c.want} : std::vector<int>{});
    }
    ASSERT_EQ(tlEnd(list), 0);
    EXPECT_EQ(txnSizes(), (std::vector<int>{1, 2}));   // the archive pool is another destination
    EXPECT_EQ(rec.names(TL_STATUS_COMMITTED), (std::vector<std::string>{"/o4", "/o6", "/o7"}));
}

TEST_F(TxnList_, ArchiveWithoutArchiveGroupAndAStopReply)
{
    bring();
    if (HasFatalFailure()) return;
    newList(256);
    tlSetTxnType(list, TL_TYPE_ARCHIVE);
    auto ok = file("/r", "/kept", 10, &mc.def, true);
    auto none = file("/r", "/none", 10, &mc.two, true);   // MC_TWO has no archive copy group
    ASSERT_EQ(tlArchFile(list, TL_KIND_ARCH_FILE, ok->spec, &ok->attr, "d"), 0);
    ASSERT_EQ(tlArchFile(list, TL_KIND_ARCH_FILE, none->spec, &none->attr, "d"), 0);
    // This refusal got no stop reply, so the call returned 0 and /kept is still queued when the
    // next one arrives.
    EXPECT_EQ(rec.rcs(TL_STATUS_FAILED), (std::vector<int>{RC_NO_ARCHIVE_GROUP}));
    // The operator stops at the next refusal: the list is aborted, nothing is sent.
    rec.replies[TL_STATUS_FAILED] = RC_USER_ABORT;
    EXPECT_EQ(tlArchFile(list, TL_KIND_ARCH_FILE, none->spec, &none->attr, "d"), RC_USER_ABORT);
    // Ending an aborted list gives 0 and drops the queued /kept without sending it.
    EXPECT_EQ(tlEnd(list), 0);
    EXPECT_TRUE(txnSizes().empty());
    EXPECT_EQ(tlArchFile(list, TL_KIND_ARCH_FILE, ok->spec, &ok->attr, "d"), RC_NO_MEMORY);   // aborted: no items
    // Makes the aborted list usable again; until then it takes no items. The earlier /kept does
    // not come back, so the last transaction holds one object, not two.
    ASSERT_EQ(tlInit(list), 0);
    ASSERT_EQ(tlArchFile(list, TL_KIND_ARCH_FILE, ok->spec, &ok->attr, "d"), 0);
    ASSERT_EQ(tlEnd(list), 0);
    EXPECT_EQ(txnSizes(), (std::vector<int>{1}));
}

TEST_F(TxnList_, EndWithNothingQueuedReportsNothing)
{
    bring();
    if (HasFatalFailure()) return;
    LogCapture log;   // nor writes anything to the error log
    newList(256);
    // bring() has already sent verbs of its own, so the count is taken here and compared
    // afterwards instead of being expected to be 0.
    const size_t verbs = clientVerbs().size();
    EXPECT_EQ(tlEnd(list), 0);
    EXPECT_EQ(tlFlush(list), 0);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(clientVerbs().size(), verbs);
    EXPECT_EQ(log.text(), "");
}

}  // namespace
