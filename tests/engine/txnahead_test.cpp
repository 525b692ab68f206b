// Files read ahead of their send: the store holds the same bytes as
// without it, a file changed after its head was read is seen changed, an
// open that fails on the worker fails on the send as it always did, and
// no descriptor outlives the transaction.
#include "engine/txnlist.h"
#include "fileaccess/fioahead.h"
#include "fileaccess/fioattrlocal.h"
#include "runtime/retcodes.h"
#include "tests/engine/txntest.h"

#include <chrono>
#include <grp.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

fioAheadCounts counts(TxnList* list)
{
    fioAheadCounts c{};
    fioAheadGetCounts(list->ahead, &c);
    return c;
}

struct TxnAhead : TxnServer {
    std::vector<std::unique_ptr<Local>> keep;
    void add(const std::string& hl, const std::string& name, const std::string& data)
    {
        keep.push_back(file(hl, name, 0, &mc.def));
        Local& l = *keep.back();
        zqtWriteFile(tree.path() + hl + name, data);
        EXPECT_EQ(fioGetAttrib(l.spec, &l.attr, 0), 0);
        txnBind(&l.attr, &mc.def);
        EXPECT_EQ(tlBackObj(list, TL_KIND_BACK_FILE, l.spec, &l.attr), 0) << name;
    }
    // Holds the first send of first until the worker holds n files, so
    // that every later file is sent from what was read ahead.
    void waitAtFirst(const std::string& first, int n)
    {
        rec.hook = [this, first, n](int code, void* record) {
            if (code != TL_STATUS_SENDING || static_cast<TxnBlock*>(record)->spec->ll != first) return;
            for (int i = 0; i < 5000 && (!list->ahead || counts(list).held < n); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }
    // "bytes N sha256 X" of the active object name below hl.
    std::string storedData(const std::string& hl, const std::string& name) const
    {
        for (const auto& l : dump())
            if (l.find(" path \"" + hl + "/\" name \"" + name.substr(1) + "\" ") != std::string::npos &&
                l.find(" state 1 ") != std::string::npos) {
                size_t at = l.find(" bytes ");
                return at == std::string::npos ? "" : l.substr(at, l.find(" order ", at) - at);
            }
        return "";
    }
};

std::string content(size_t n, bool random, unsigned seed)
{
    std::string s(n, '\0');
    std::mt19937 g(seed);
    for (size_t i = 0; i < n; ++i) s[i] = random ? char(g()) : char('a' + (i / 7) % 26);
    return s;
}

const size_t kSizes[] = {1, 6600, FIO_AHEAD_HEAD - 1, FIO_AHEAD_HEAD, FIO_AHEAD_HEAD + 1, 3 * FIO_AHEAD_HEAD + 17};

struct AheadBytes : TxnAhead, ::testing::WithParamInterface<bool> {};

// The same files, once one per transaction (nothing is read ahead for a
// transaction of one) and once all in one transaction, every one of them
// but the first taken from the worker; compressed, random data grows and
// goes again plain from the start.
TEST_P(AheadBytes, StoreTheSameDataAsTheSendAlone)
{
    const bool compressed = GetParam();
    bring();
    if (HasFatalFailure()) return;
    const int n = int(std::size(kSizes));
    const int before = zqtOpenDescriptors();
    for (const char* dir : {"/alone", "/ahead"}) {
        newList(std::string(dir) == "/alone" ? 1 : 256);
        if (compressed) tlSetCompressStates(list, 2, 0);
        for (int i = 0; i < n; ++i) add(dir, "/f" + std::to_string(i), content(kSizes[i], i % 2 == 1, unsigned(i)));
        if (std::string(dir) == "/ahead") waitAtFirst("/f0", n);
        ASSERT_EQ(tlEnd(list), 0);
        EXPECT_EQ(list->ahead ? counts(list).taken : 0, std::string(dir) == "/alone" ? 0 : n);
        EXPECT_EQ(zqtOpenDescriptors(), before) << "after the last pass";
        tlDeleteTransaction(list);
        list = nullptr;
    }
    for (int i = 0; i < n; ++i) {
        const std::string name = "/f" + std::to_string(i);
        EXPECT_NE(storedData("/alone", name), "") << name;
        EXPECT_EQ(storedData("/ahead", name), storedData("/alone", name)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(TxnAhead, AheadBytes, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? "Compressed" : "Plain"; });

// The worker opens a directory's files below the directory it holds open:
// files of the same last names in three directories, sent in an order that
// goes back and forth between them, store each its own bytes, as sent
// alone.
TEST_F(TxnAhead, FilesOfOneNameInSeveralDirectoriesStoreTheirOwnData)
{
    bring();
    if (HasFatalFailure()) return;
    const char* order[][2] = {{"/a", "/f"}, {"/a", "/g"}, {"/b", "/f"}, {"/c", "/f"}, {"/b", "/g"},
                              {"/a", "/h"}, {"/a", "/i"}, {"/c", "/g"}, {"/c", "/h"}, {"/b", "/h"}};
    const int before = zqtOpenDescriptors();
    bool first = true;
    for (const char* top : {"/alone", "/ahead"}) {
        newList(std::string(top) == "/alone" ? 1 : 256);
        unsigned seed = 0;
        for (const auto& f : order) add(std::string(top) + f[0], f[1], content(3000 + 700 * seed, true, seed)), ++seed;
        // The first send waits until the worker holds them all.
        if (std::string(top) == "/ahead")
            rec.hook = [&](int code, void*) {
                if (code != TL_STATUS_SENDING || !first) return;
                first = false;
                for (int i = 0; i < 5000 && (!list->ahead || counts(list).held < int(std::size(order))); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            };
        ASSERT_EQ(tlEnd(list), 0);
        EXPECT_EQ(list->ahead ? counts(list).taken : 0, std::string(top) == "/alone" ? 0 : long(std::size(order)));
        EXPECT_EQ(zqtOpenDescriptors(), before) << "after the last pass";
        tlDeleteTransaction(list);
        list = nullptr;
    }
    for (const auto& f : order) {
        const std::string where = std::string(f[0]) + f[1];
        EXPECT_NE(storedData(std::string("/alone") + f[0], f[1]), "") << where;
        EXPECT_EQ(storedData(std::string("/ahead") + f[0], f[1]), storedData(std::string("/alone") + f[0], f[1])) << where;
    }
}

// The second file grows after the worker read it and before it is sent:
// the send sees the change, the transaction goes again and stores the
// file as it is now.
TEST_F(TxnAhead, AFileChangedAfterItsHeadWasReadIsSeenChanged)
{
    bring();
    if (HasFatalFailure()) return;
    options(s)->maxRetries = 2;   // CHANGINGRETRIES
    newList(256);
    for (const char* name : {"/f1", "/f2", "/f3"}) add("/s", name, std::string(2000, 'x'));
    bool grown = false;
    rec.hook = [&](int code, void* record) {
        if (grown || code != TL_STATUS_SENDING || std::string(static_cast<TxnBlock*>(record)->spec->ll) != "/f1") return;
        for (int i = 0; i < 5000 && (!list->ahead || counts(list).held < 3); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(counts(list).held, 3);
        FILE* f = fopen((tree.path() + "/s/f2").c_str(), "a");
        fputs("more", f);
        fclose(f);
        grown = true;
    };
    ASSERT_EQ(tlEnd(list), 0);
    std::vector<int> f2;
    for (const auto& e : rec.events)
        if (e.code == TL_STATUS_SENT && e.name == "/f2") f2.push_back(e.rc);
    ASSERT_FALSE(f2.empty());
    EXPECT_EQ(f2.front(), RC_FILE_CHANGED);
    EXPECT_EQ(rec.names(TL_STATUS_COMMITTED).size(), 3u);
    // The stored stream of f2 is that of f1 and the four bytes more.
    auto bytes = [&](const char* name) { return atol(storedData("/s", name).c_str() + strlen(" bytes ")); };
    EXPECT_EQ(bytes("/f2"), bytes("/f1") + 4) << storedData("/s", "/f2") << " beside " << storedData("/s", "/f1");
}

// The second file is replaced by another one after the scan and before
// the worker opens it: the descriptor read ahead is of another object
// than the scan saw: the send sees it changed and it fails as changed, as
// without the worker; the others are stored.
TEST_F(TxnAhead, AFileReplacedBeforeTheWorkerOpenedItIsSeenChanged)
{
    bring();
    if (HasFatalFailure()) return;
    options(s)->maxRetries = 2;   // CHANGINGRETRIES
    newList(256);
    for (const char* name : {"/f1", "/f2", "/f3"}) add("/s", name, std::string(2000, 'x'));
    zqtWriteFile(tree.path() + "/s/new", std::string(3000, 'y'));
    ASSERT_EQ(rename((tree.path() + "/s/new").c_str(), (tree.path() + "/s/f2").c_str()), 0);
    waitAtFirst("/f1", 3);
    ASSERT_EQ(tlEnd(list), 0);
    EXPECT_GE(counts(list).taken, 2) << "the files were not read ahead";
    std::vector<int> f2;
    for (const auto& e : rec.events)
        if (e.code == TL_STATUS_SENT && e.name == "/f2") f2.push_back(e.rc);
    ASSERT_FALSE(f2.empty());
    for (int rc : f2) EXPECT_EQ(rc, RC_FILE_CHANGED);
    EXPECT_EQ(rec.names(TL_STATUS_COMMITTED), (std::vector<std::string>{"/f1", "/f3"}));
    EXPECT_EQ(storedData("/s", "/f2"), "");
}

// A file the worker cannot open: the send's own open fails with the code
// it always had (106 for one the user may not read), the others go.
// The files are the superuser's: the send runs as another user, in a child.
TEST_F(TxnAhead, AnOpenThatFailsOnTheWorkerFailsTheSameOnTheSend)
{
    bring();
    if (HasFatalFailure()) return;
    newList(256);
    for (const char* name : {"/f1", "/f2", "/f3"}) add("/s", name, std::string(3000, 'y'));
    ASSERT_EQ(system(("chmod -R a+rX '" + tree.path() + "'").c_str()), 0);
    ASSERT_EQ(chmod((tree.path() + "/s/f2").c_str(), geteuid() == 0 ? 0600 : 0), 0);
    waitAtFirst("/f1", 2);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                               setresuid(65534, 65534, 65534) != 0))
            _exit(90);
        int rc = tlEnd(list);
        std::vector<int> failed = rec.rcs(TL_STATUS_FAILED);
        size_t committed = rec.names(TL_STATUS_COMMITTED).size();
        long taken = counts(list).taken;
        _exit(rc != 0 ? 91 : failed != std::vector<int>{RC_ACCESS_DENIED} ? 92 : committed != 2 ? 93
                                                                            : taken != 2 ? 94 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "90 ids, 91 flush, 92 failure code, 93 commits, 94 read ahead";
}

// The user stops in the middle of a transaction whose files were all read
// ahead: every descriptor the worker held, and those the send handed back
// to it to close, is closed at once, and the worker is gone with the list.
TEST_F(TxnAhead, NoDescriptorOutlivesAnAbortedTransaction)
{
    bring();
    if (HasFatalFailure()) return;
    const int before = zqtOpenDescriptors();
    newList(256);
    for (int i = 0; i < 8; ++i) add("/s", "/f" + std::to_string(i), std::string(100 + i, 'z'));
    waitAtFirst("/f0", 8);
    int sending = 0, handed = -1;
    auto hold = rec.hook;
    rec.hook = [&](int code, void* record) {
        hold(code, record);
        if (code != TL_STATUS_SENDING || ++sending != 3) return;
        // The two files sent wait, fewer than a batch, for the worker.
        handed = counts(list).handed;
        rec.replies[TL_STATUS_SENDING] = RC_USER_ABORT;
    };
    rec.replies.clear();
    // The third send is answered with a stop (the reply is read after the hook).
    EXPECT_EQ(tlEnd(list), RC_USER_ABORT);
    EXPECT_EQ(handed, 2);
    EXPECT_EQ(counts(list).held, 0);
    EXPECT_EQ(counts(list).handed, 0);
    EXPECT_EQ(zqtOpenDescriptors(), before);
    tlDeleteTransaction(list);
    list = nullptr;
    EXPECT_EQ(zqtOpenDescriptors(), before);
}

}   // namespace
