// Missing parent directories: with the sparse-tree flag the list sends
// every directory of an object's path that the server lacks before the
// object, asks the server once per directory, and sends nothing for the
// directories the server already holds.
#include "engine/txnlist.h"
#include "runtime/retcodes.h"
#include "tests/engine/txntest.h"

namespace {

struct TxnSparse : TxnServer {
    std::vector<std::unique_ptr<Local>> keep;
    void SetUpSparse()
    {
        bring();
        if (HasFatalFailure()) return;
        PolicyObject* policy = s->sessGetPolicy(s);
        ASSERT_NE(policy, nullptr);
        ASSERT_EQ(policy->psqSendQuery(policy, s, ""), 0);   // directories bind to DIRMC's class
    }
    void backup(const std::string& hl, const std::string& ll)
    {
        keep.push_back(file(hl, ll, 50, &mc.def));
        ASSERT_EQ(tlBackObj(list, TL_KIND_BACK_FILE, keep.back()->spec, &keep.back()->attr), 0) << ll;
    }
    // Names of the stored backup objects in the order the server took them.
    std::vector<std::string> storedOrder() const
    {
        std::vector<std::string> out;
        for (const auto& l : dump()) {
            size_t p = l.find(" name \"");
            if (p == std::string::npos) continue;
            p += 7;
            out.push_back(l.substr(p, l.find('"', p) - p));
        }
        return out;
    }
    size_t queries() const
    {
        size_t n = 0;
        for (const auto& v : clientVerbs()) n += v == "BackQry";
        return n;
    }
};

TEST_F(TxnSparse, MissingParentsGoFirstAndKnownOnesAreNotSentAgain)
{
    SetUpSparse();
    if (HasFatalFailure()) return;
    newList(256, 2097152, 1);
    backup("/p/q", "/f1");
    backup("/p/q", "/f2");
    backup("/p/r", "/f3");
    ASSERT_EQ(tlEnd(list), 0);
    EXPECT_EQ(storedOrder(), (std::vector<std::string>{"p", "q", "f1", "f2", "r", "f3"}));
    EXPECT_EQ(rec.names(TL_STATUS_EXAMINING), (std::vector<std::string>{"/p", "/q", "/r"}));
    EXPECT_EQ(queries(), 3u);   // one per directory, none for the second file of /p/q

    // A new list asks again, finds the directories and sends only the file.
    tlDeleteTransaction(list);
    rec = TxnRecorder{};
    newList(256, 2097152, 1);
    backup("/p/q", "/f4");
    ASSERT_EQ(tlEnd(list), 0);
    EXPECT_TRUE(rec.names(TL_STATUS_EXAMINING).empty());
    EXPECT_EQ(storedOrder().back(), "f4");
    EXPECT_EQ(storedOrder().size(), 7u);
}

TEST_F(TxnSparse, AnArchiveSendsItsMissingDirectoriesWithTheDescription)
{
    SetUpSparse();
    if (HasFatalFailure()) return;
    newList(256, 2097152, 1);
    tlSetTxnType(list, TL_TYPE_ARCHIVE);
    keep.push_back(file("/p/q", "/f1", 50, &mc.def, true));
    ASSERT_EQ(tlArchFile(list, TL_KIND_ARCH_FILE, keep.back()->spec, &keep.back()->attr, "set 1"), 0);
    // A directory item is checked as a parent of itself: sent once.
    keep.push_back(file("/p/s", "", 0, &mc.def, true));
    ASSERT_EQ(fmSetPathName(keep.back()->spec, "/p"), 0);
    ASSERT_EQ(fmSetFileName(keep.back()->spec, "/s"), 0);
    ASSERT_EQ(tlArchFile(list, TL_KIND_ARCH_DIR, keep.back()->spec, &keep.back()->attr, "set 1"), 0);
    ASSERT_EQ(tlEnd(list), 0);
    EXPECT_TRUE(rec.rcs(TL_STATUS_FAILED).empty());
    EXPECT_EQ(storedOrder(), (std::vector<std::string>{"p", "q", "f1", "s"}));
    for (const auto& l : dump()) EXPECT_NE(l.find(" archive "), std::string::npos) << l;
    for (const auto& l : dump()) EXPECT_NE(l.find(" description \"set 1\" "), std::string::npos) << l;
}

TEST_F(TxnSparse, WithoutTheFlagNothingIsAsked)
{
    SetUpSparse();
    if (HasFatalFailure()) return;
    newList(256);
    backup("/p/q", "/f1");
    ASSERT_EQ(tlEnd(list), 0);
    EXPECT_EQ(storedOrder(), std::vector<std::string>{"f1"});
    EXPECT_EQ(queries(), 0u);
}

}  // namespace
