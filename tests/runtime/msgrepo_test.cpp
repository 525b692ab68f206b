// The message repository reader: nlinit's checks of real files, GetMsg with
// its identifiers and move-to-front cache, the fixed self-reports, the bound
// on a message's assembly and the refusal of texts whose conversions do
// not fit their catalogue form.
#include "runtime/msgrepo.h"
#include "runtime/nlsinfo.h"
#include "runtime/retcodes.h"
#include "tests/support/msgfixture.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>
#include <cstring>

namespace {

class Repo : public ::testing::Test {
protected:
    TempDir dir;
    clientOptions rec{};
    void SetUp() override
    {
        ZqtHooks::clear();
        optStubSetRecord(&rec);
        ASSERT_EQ(newNlsGlobalObject(ZqtHooks::table()), 0);
    }
    void TearDown() override
    {
        destroyNlsGlobalObject();
        optStubSetRecord(nullptr);
    }
    std::string write(const std::string& name, const std::string& bytes)
    {
        std::string path = dir.file(name);
        zqtWriteFile(path, bytes);
        return path;
    }
    std::string text(unsigned n)
    {
        NlsMessage* m = GetMsg(n);
        return m ? std::string(m->text, m->textLen) : "<none>";
    }
};

TEST_F(Repo, InitFailuresReturnTheirCodesAndFixedTexts)
{
    std::string good = zqtRepository({zqtMsg(64001, 4, "hello\n")});
    std::string badCtl = good;
    badCtl[0] = 'X';
    std::string badNum = zqtRepository({zqtMsg(64001, 4, "hello\n")}, 3, 4, 7, 8);
    std::string goodPath = write("good.txt", good);
    ASSERT_EQ(mkfifo(dir.file("fifo.txt").c_str(), 0600), 0);
    struct Case { const char* name; std::string bytes; bool create; int rc; const char* text; };
    const Case cases[] = {
        {"missing.txt", "", false, RC_NLS_CANT_OPEN_REPOSITORY,
         "QEL0101E NLInit: Unable to open message repository '%s'.\n"},
        {"fifo.txt", "", false, RC_NLS_CANT_OPEN_REPOSITORY,   // refused at once, never blocks
         "QEL0101E NLInit: Unable to open message repository '%s'.\n"},
        {"short.txt", std::string("1R3V", 4) + std::string(20, '\0'), true, RC_NLS_BAD_HEADER,
         "QEL0103E NLInit: Error trying to read header record from message repository '%s'.\n"},
        {"control.txt", badCtl, true, RC_NLS_BAD_CONTROL_RECORD,
         "QEL0113E NLInit: Message repository '%s' has an invalid control record.\n"},
        {"number.txt", badNum, true, RC_NLS_BAD_NUMBER_FORMAT,
         "QEL0112E NLInit: Invalid default number format.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(nlinit(goodPath.c_str(), 10, nullptr), 0);
        ASSERT_EQ(text(64001), "QEL4001I hello\n");
        FlushNLSCache();
        ZqtHooks::clear();
        std::string path = c.create ? write(c.name, c.bytes) : dir.file(c.name);
        EXPECT_EQ(nlinit(path.c_str(), 10, nullptr), c.rc);
        char want[512];
        snprintf(want, sizeof want, c.text, path.c_str());
        EXPECT_EQ(ZqtHooks::all(6), want);
        ZqtHooks::clear();
        EXPECT_EQ(text(64001), "<none>");            // nothing is served from a refused repository
    }
    // The bad number format came after the date and time formats were applied.
    EXPECT_EQ(rec.date_format, 3);
    EXPECT_STREQ(nls.dateFmt, "%Y-%m-%d");
    EXPECT_STREQ(nls.timeFmt, "%I:%M:%S%p");
    // With NUMBERFORMAT given in the options the byte is not looked at.
    nlsGlobalObject.numberFmtFixed = 1;
    EXPECT_EQ(nlinit(dir.file("number.txt").c_str(), 10, nullptr), 0);
}

TEST_F(Repo, DefaultsOfAGoodRepositoryReachTheStringTable)
{
    std::string path = write("r.txt", zqtRepository({}, 4, 2, 5, 4));
    ASSERT_EQ(nlinit(path.c_str(), 10, nullptr), 0);
    EXPECT_STREQ(nls.dateFmt, "%d.%m.%Y");
    EXPECT_EQ(nls.dateSep, '.');
    EXPECT_EQ(nls.timeSep, ',');
    EXPECT_EQ(nls.thousandsSep, '.');
    EXPECT_EQ(nls.decimalSep, ',');
    EXPECT_EQ(rec.number_format, 5);
    EXPECT_TRUE(ZqtHooks::all(6).empty());
}

TEST_F(Repo, IdentifiersSeverityAndResponse)
{
    ZqtMessage split{64002, {ZqtSegment{2, "", "first "}, ZqtSegment{6, "", "second"}}};
    std::string path = write("r.txt", zqtRepository({
        zqtMsg(62345, 6, "broken\n", "yn"),
        zqtMsg(64003, 2, "no id here"),
        zqtMsg(64004, 3, "kind K"),
        split,
    }));
    ASSERT_EQ(nlinit(path.c_str(), 10, nullptr), 0);
    EXPECT_EQ(text(62345), "QEL2345E broken\n");
    EXPECT_STREQ(GetMsg(62345)->response, "yn");
    EXPECT_EQ(text(64003), "no id here");
    EXPECT_STREQ(GetMsg(64003)->response, "");
    EXPECT_EQ(text(64004), "QEL4004K kind K");
    EXPECT_EQ(text(64002), "first QEL4002E second");
    EXPECT_EQ(GetMsg(64002)->severity, 6);
}

TEST_F(Repo, MissingIndexEntryIsReportedAndNeverCached)
{
    std::string path = write("r.txt", zqtRepository({zqtMsg(10, 4, "ten")}, 1, 1, 1, 100));
    ASSERT_EQ(nlinit(path.c_str(), 10, nullptr), 0);
    EXPECT_EQ(GetMsg(11), nullptr);
    EXPECT_EQ(ZqtHooks::all(6), "QEL0106E ReadIndex: Message index not found for message 11.\n");
    // Past the end of a short index: the read fails.
    ZqtHooks::clear();
    std::string tiny = write("tiny.txt", zqtRepository({}, 1, 1, 1, 0));
    ASSERT_EQ(nlinit(tiny.c_str(), 10, nullptr), 0);
    EXPECT_EQ(GetMsg(5000), nullptr);
    EXPECT_NE(ZqtHooks::all(6).find("QEL0105E ReadIndex: Error trying to read index for message 5000"),
              std::string::npos);
}

TEST_F(Repo, DamagedRecordsAreReported)
{
    // Record numbers past the file's end, a response and a text cut short.
    std::string f = zqtRepository({zqtMsg(20, 4, "resp", "abc"), zqtMsg(21, 4, "text that is cut")}, 1, 1, 1, 32);
    std::string cutResp = f;
    cutResp[64 + 2 * 21] = (char)0xF0;   // message 22 points far past the end
    struct Case { std::string bytes; unsigned n; const char* want; };
    const Case cases[] = {
        {cutResp, 22, "QEL0107E ReadMsg: Error trying to read header for message 22"},
        {f.substr(0, 128 + 2 + 2), 20, "QEL0119E ReadMsg: Error trying to read response string for message 20"},
        {f.substr(0, 192 + 2 + 5), 21, "QEL0108E ReadMsg: Error trying to read text for message 21"},
    };
    for (const Case& c : cases) {
        ZqtHooks::clear();
        std::string path = write("d.txt", c.bytes);
        ASSERT_EQ(nlinit(path.c_str(), 10, nullptr), 0);
        EXPECT_EQ(GetMsg(c.n), nullptr);
        EXPECT_EQ(ZqtHooks::all(6).rfind(c.want, 0), 0u) << ZqtHooks::all(6);
    }
}

TEST_F(Repo, AssemblyIsBoundedByTheMessageBuffer)
{
    // Eight chained segments of 511 bytes: more than the 3584-byte buffer.
    ZqtMessage big{30, {}};
    for (int i = 0; i < 8; ++i) big.segments.push_back(ZqtSegment{6, "", std::string(511, 'a' + i)});
    ZqtMessage fits{31, {}};
    for (int i = 0; i < 7; ++i) fits.segments.push_back(ZqtSegment{6, "", std::string(510, 'a' + i)});
    std::string path = write("r.txt", zqtRepository({big, fits}, 1, 1, 1, 40));
    ASSERT_EQ(nlinit(path.c_str(), 10, nullptr), 0);
    EXPECT_EQ(GetMsg(30), nullptr);
    EXPECT_EQ(ZqtHooks::all(6).rfind("QEL0108E ReadMsg: Error trying to read text for message 30", 0), 0u);
    NlsMessage* m = GetMsg(31);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->textLen, 9u + 7 * 510);
}

TEST_F(Repo, ConversionsMustFitTheCatalogueForm)
{
    // 1826 is catalogued with one string insert; 64010.. are not catalogued.
    std::string badOrder = zqtOrdered({0, 0}, {{0, 0, "%s"}, {0, 0, "%s"}}, {"a", "b", "c"});
    std::string wrongKind = zqtOrdered({0}, {{0, 1, "%s"}}, {"a", "b"});
    std::string goodOrdered = zqtOrdered({1, 0}, {{0, 0, "%s"}, {0, 1, "%d"}}, {"<", "|", ">"});
    std::string path = write("r.txt", zqtRepository({
        zqtMsg(1826, 6, "trace file %d is bad\n"),
        zqtMsg(1825, 6, "trace file '%s' still open\n"),
        zqtMsg(64010, 4, "count%n"),
        zqtMsg(64011, 4, badOrder),
        zqtMsg(64012, 4, wrongKind),
        zqtMsg(64013, 4, goodOrdered),
        zqtMsg(64014, 4, "%1$s positional in plain"),
        zqtMsg(64015, 4, "%2147483647s"),          // would cost seconds to format
        zqtMsg(64016, 4, "%.2147483647d"),
        zqtMsg(64017, 4, "%-4096s|%.4096d"),       // as wide as a field may be
    }));
    ASSERT_EQ(nlinit(path.c_str(), 10, nullptr), 0);
    for (unsigned n : {1826u, 64010u, 64011u, 64012u, 64014u, 64015u, 64016u}) {
        SCOPED_TRACE(n);
        ZqtHooks::clear();
        EXPECT_EQ(GetMsg(n), nullptr);
        EXPECT_NE(ZqtHooks::all(6).find("QEL0120E ReadMsg: The text of message"), std::string::npos);
    }
    EXPECT_NE(GetMsg(1825), nullptr);   // a translation keeps its conversions
    EXPECT_NE(GetMsg(64013), nullptr);
    EXPECT_NE(GetMsg(64017), nullptr);
}

TEST_F(Repo, CacheDropsTheLeastRecentlyUsedMessage)
{
    // Eleven messages with a cache of ten; the texts are then changed in the
    // file in place, so a message read again shows the new text.
    std::vector<ZqtMessage> msgs;
    for (unsigned n = 1; n <= 11; ++n) msgs.push_back(zqtMsg(n, 4, "old" + std::to_string(n % 10)));
    std::string bytes = zqtRepository(msgs, 1, 1, 1, 16);
    std::string path = write("r.txt", bytes);
    ASSERT_EQ(nlinit(path.c_str(), 10, nullptr), 0);
    for (unsigned n = 1; n <= 10; ++n) ASSERT_NE(GetMsg(n), nullptr);
    ASSERT_NE(GetMsg(2), nullptr);       // 2 moves to the front: 1 and then 3 are the oldest
    ASSERT_NE(GetMsg(11), nullptr);      // evicts 1

    size_t from = 0;
    while ((from = bytes.find("old", from)) != std::string::npos) bytes.replace(from, 3, "new");
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), (ssize_t)bytes.size());
    close(fd);

    int reread = 0;
    for (unsigned n = 2; n <= 11; ++n) reread += text(n).find("new") != std::string::npos;
    EXPECT_EQ(reread, 0);                    // 2 to 11 are all cached; 2 is now the oldest
    EXPECT_EQ(text(1).substr(9), "new1");    // 1 was dropped: read again, it evicts 2
    EXPECT_EQ(text(2).substr(9), "new2");    // read again, it evicts 3
    EXPECT_EQ(text(11).substr(9), "old1");   // still cached
}

TEST_F(Repo, SecondInitEmptiesTheCache)
{
    std::string a = write("a.txt", zqtRepository({zqtMsg(40, 2, "from a")}, 1, 1, 1, 64));
    std::string b = write("b.txt", zqtRepository({zqtMsg(40, 2, "from b")}, 1, 1, 1, 64));
    ASSERT_EQ(nlinit(a.c_str(), 10, nullptr), 0);
    EXPECT_EQ(text(40), "from a");
    ASSERT_EQ(nlinit(b.c_str(), 10, nullptr), 0);
    EXPECT_EQ(text(40), "from b");
    nlterm();
    EXPECT_EQ(text(40), "from b");       // cached records outlive the closed file
    FlushNLSCache();
    EXPECT_EQ(GetMsg(40), nullptr);      // no repository open: unavailable, no crash
}

TEST_F(Repo, ErrorLogNameIsOwnedAndReplaced)
{
    std::string path = write("r.txt", zqtRepository({}, 1, 1, 1, 4));
    std::string name = dir.file("first.log");
    ASSERT_EQ(nlinit(path.c_str(), 10, name.c_str()), 0);
    name.assign(name.size(), 'x');
    EXPECT_STREQ(nlsGlobalObject.privP->errorLogName, dir.file("first.log").c_str());
    nlResetErrorLogName(nullptr);
    EXPECT_STREQ(nlsGlobalObject.privP->errorLogName, dir.file("first.log").c_str());
    nlResetErrorLogName("second.log");
    EXPECT_STREQ(nlsGlobalObject.privP->errorLogName, "second.log");
}

TEST_F(Repo, TheBuiltRepositoryOpens)
{
    ASSERT_EQ(nlinit(zqtBuiltRepository().c_str(), 10, nullptr), 0) << ZqtHooks::all(6);
    NlsMessage* m = GetMsg(1826);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::string(m->text, 9), "QEL1826E ");
    EXPECT_EQ(m->severity, 6);
}

}   // namespace
