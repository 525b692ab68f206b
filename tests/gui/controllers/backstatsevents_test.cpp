// The final statistics of a backup run reach the loopback server as events,
// in order and with their formatted inserts; a run that processed nothing
// sends none.
#include "tests/gui/controllers/support/runfixture.h"
#include "gui/controllers/rcmap.h"
#include "runtime/retcodes.h"
#include "tests/support/signontest.h"

#include <cctype>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// A signed-on session carries the run's final statistics to the server, and the tests read them
// back from its journal. Each run sits in an inner block, so its fixture is gone before the
// session is ended, and the journal is examined only after that. One helper picks the statistics
// events out of the journal lines, the other checks the shape of figures that depend on the clock.
struct Event {
    unsigned    msg;
    std::string inserts;
};

// The statistics events (14952 to 14968) of the journal, in order.
std::vector<Event> statisticsEvents(const std::string& journal)
{
    std::vector<Event> out;
    std::istringstream lines(journal);
    std::string l;
    while (std::getline(lines, l)) {
        size_t at = l.find("EVENT msg=");
        size_t ins = l.find("inserts=[");
        if (at == std::string::npos || ins == std::string::npos) continue;
        // 10 is the length of "EVENT msg="; strtoul stops at the first character after the number.
        unsigned msg = unsigned(std::strtoul(l.c_str() + at + 10, nullptr, 10));
        size_t end = l.find(']', ins);
        if (end == std::string::npos) continue;
        // The insert text ends at the first closing bracket, so an insert containing one would be
        // cut short there.
        if (msg >= 14952 && msg <= 14968) out.push_back({msg, l.substr(ins + 9, end - ins - 9)});
    }
    return out;
}

// Whether text is s:"..." with a body of the form: '9' a digit, ',' a
// digit or comma (one or more), any other character itself.
bool quotedForm(const std::string& text, const std::string& form)
{
    // s:"" with its four characters is the shortest text accepted; anything shorter would make
    // size() - 4 wrap around.
    if (text.size() < 4 || text.compare(0, 3, "s:\"") != 0 || text.back() != '"') return false;
    const std::string body = text.substr(3, text.size() - 4);
    size_t i = 0;
    for (char f : form) {
        if (f == ',') {
            // Takes as many digits and commas as it can. With the form ",.99" the body 1,234.50
            // splits into 1,234, the point and two digits.
            size_t from = i;
            while (i < body.size() && (std::isdigit((unsigned char)body[i]) || body[i] == ',')) ++i;
            if (i == from) return false;
        } else if (f == '9') {
            if (i >= body.size() || !std::isdigit((unsigned char)body[i])) return false;
            ++i;
        } else {
            if (i >= body.size() || body[i] != f) return false;
            ++i;
        }
    }
    // Characters left over after the form is used up are a mismatch as well.
    return i == body.size();
}

class FinalStats : public Scenario {
protected:
    Sess_o* signedOn()
    {
        start(scenarioConfig());
        Sess_o* s = session(0);
        ZqtLogin::passwords = {"secret1"};
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(Logon(s), 0);
        return s;
    }
};

TEST_F(FinalStats, EventsInOrderWithFormattedInserts)
{
    Sess_o* s = signedOn();
    {
        RunFixture run(s);
        // More than a thousand objects, so that the comma in "1,234" is put to the test.
        for (int i = 0; i < 1234; i++) run.cb(68, run.rec.item(1));
        TxnBlock* t = run.rec.item(TL_KIND_BACK_FILE);
        t->bytesSent = {0, 1000};
        t->bytesWire = {0, 400};
        run.cb(64, t);
        // 1,048,576 bytes in 2 seconds give the 1.00 MB, the 2.00 and the rate 1024 / 2 = 512.00
        // expected below.
        run.cb(67, run.rec.timer(TL_TP_DATA_VERB, 1048576, 2.0));
        run.cb(65, t);
        run.cb(65, run.rec.item(TL_KIND_BACK_UPDATTR));
        run.stats.cgFinalStats();
        EXPECT_EQ(run.last().mask, 0x109e1u);
    }
    end(s);
    ASSERT_TRUE(journalHas("EVENT msg=14964")) << server.journal();
    std::vector<Event> events = statisticsEvents(server.journal());
    // The order is that of sending, not of the numbers: 14957 follows 14960, and 14964 comes last.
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
            EXPECT_TRUE(quotedForm(events[i].inserts, ",.99")) << events[i].inserts;
        else if (want[i].first == 14964)
            EXPECT_TRUE(quotedForm(events[i].inserts, "99:99:99")) << events[i].inserts;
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
    // In an archive run 14953 takes the second place, where a backup run has 14954.
    EXPECT_EQ(events[1].msg, 14953u);
}

TEST_F(FinalStats, NothingProcessedSendsNoEvents)
{
    Sess_o* s = signedOn();
    {
        RunFixture run(s);
        // A start alone does not count as processed; only callback 68 does, and it is left out
        // here.
        run.cb(64, run.rec.item(1));
        run.stats.cgFinalStats();
        EXPECT_EQ(std::string(run.last().status.statusText).empty(), false);
    }
    // A marker event after the run shows the journal is complete.
    DcgRCLog::cgLog(5064, s, 0, "a", "b", "c", false);
    end(s);
    // The marker arrives as 14014, outside the range the helper collects, so the list below can be
    // empty although the marker is there.
    ASSERT_TRUE(journalHas("EVENT msg=14014")) << server.journal();
    EXPECT_TRUE(statisticsEvents(server.journal()).empty()) << server.journal();
}

}   // namespace
