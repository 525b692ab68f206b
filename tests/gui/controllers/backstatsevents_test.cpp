// The final statistics of a backup run reach the loopback server as events,
// in order and with their formatted inserts; a run that processed nothing
// sends none.
#include "tests/gui/controllers/support/runfixture.h"
#include "gui/controllers/rcmap.h"
#include "runtime/retcodes.h"
#include "tests/support/signontest.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

struct Event {
    unsigned    msg;
    std::string inserts;
};

// The statistics events (14952 to 14968) of the journal, in order.
std::vector<Event> statisticsEvents(const std::string& journal)
{
    std::vector<Event> out;
    std::regex line("EVENT msg=(\\d+) [^\\n]*inserts=\\[([^\\]]*)\\]");
    for (auto it = std::sregex_iterator(journal.begin(), journal.end(), line); it != std::sregex_iterator(); ++it) {
        unsigned msg = unsigned(std::stoul((*it)[1]));
        if (msg >= 14952 && msg <= 14968) out.push_back({msg, (*it)[2]});
    }
    return out;
}

class FinalStats : public Scenario {
protected:
    Sess_o* signedOn()
    {
        start(scenarioConfig());
        Sess_o* s = session(0);
        ZqtLogin::passwords = {"secret1"};
        EXPECT_EQ(Logon(s), 0);
        return s;
    }
};

TEST_F(FinalStats, EventsInOrderWithFormattedInserts)
{
    Sess_o* s = signedOn();
    {
        RunFixture run(s);
        for (int i = 0; i < 1234; i++) run.cb(68, run.rec.item(1));
        TxnBlock* t = run.rec.item(TL_KIND_BACK_FILE);
        t->bytesSent = {0, 1000};
        t->bytesWire = {0, 400};
        run.cb(64, t);
        run.cb(67, run.rec.timer(TL_TP_DATA_VERB, 1048576, 2.0));
        run.cb(65, t);
        run.cb(65, run.rec.item(TL_KIND_BACK_UPDATTR));
        run.stats.cgFinalStats();
        EXPECT_EQ(run.last().mask, 0x109e1u);
    }
    end(s);
    ASSERT_TRUE(journalHas("EVENT msg=14964")) << server.journal();
    std::vector<Event> events = statisticsEvents(server.journal());
    const std::vector<std::pair<unsigned, std::string>> want = {
        {14952, "s:\"1,234\""},   {14954, "s:\"1\""},   {14958, "s:\"1\""},   {14960, "s:\"0\""},
        {14957, "s:\"0\""},       {14959, "s:\"0\""},   {14961, "s:\"    1.00 MB\""},
        {14963, "s:\"2.00\""},    {14966, "s:\"512.00\""}, {14967, ""},
        {14968, "s:\"60\""},      {14964, ""},
    };
    ASSERT_EQ(events.size(), want.size()) << server.journal();
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(events[i].msg, want[i].first) << i;
        // The aggregate rate and the elapsed time depend on the run's own
        // time: only their form is checked.
        if (want[i].first == 14967)
            EXPECT_TRUE(std::regex_match(events[i].inserts, std::regex("s:\"[0-9,]+\\.[0-9]{2}\""))) << events[i].inserts;
        else if (want[i].first == 14964)
            EXPECT_TRUE(std::regex_match(events[i].inserts, std::regex("s:\"[0-9]{2}:[0-9]{2}:[0-9]{2}\""))) << events[i].inserts;
        else EXPECT_EQ(events[i].inserts, want[i].second) << want[i].first;
    }
}

TEST_F(FinalStats, ArchiveRunsCountArchivedObjects)
{
    Sess_o* s = signedOn();
    {
        RunFixture run(s, FUNC_ARCHIVE);
        run.cb(68, run.rec.item(1));
        run.cb(65, run.rec.item(TL_KIND_ARCH_FILE));
        run.stats.cgFinalStats();
    }
    end(s);
    ASSERT_TRUE(journalHas("EVENT msg=14964")) << server.journal();
    std::vector<Event> events = statisticsEvents(server.journal());
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[1].msg, 14953u);
}

TEST_F(FinalStats, NothingProcessedSendsNoEvents)
{
    Sess_o* s = signedOn();
    {
        RunFixture run(s);
        run.cb(64, run.rec.item(1));
        run.stats.cgFinalStats();
        EXPECT_EQ(std::string(run.last().status.statusText).empty(), false);
    }
    // A marker event after the run shows the journal is complete.
    DcgRCLog::cgLog(5064, s, 0, "a", "b", "c", false);
    end(s);
    ASSERT_TRUE(journalHas("EVENT msg=14014")) << server.journal();
    EXPECT_TRUE(statisticsEvents(server.journal()).empty()) << server.journal();
}

}   // namespace
