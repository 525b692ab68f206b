// The administrative client's response loop over canned response streams:
// every stream is run whole, split at every byte boundary into two verbs,
// and one byte per verb; each run must give the golden output.
#include "admin/admcell.h"
#include "tests/admin/admstreams.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

// Tests build a byte stream with RespBytes, cut it into verbs with splitAt and compare what
// runResponse collects. Running the same bytes under many cuts shows that no record or field has
// to arrive within one verb.
class AdmResponse : public ::testing::Test {
protected:
    void SetUp() override { admTestMessages(); }

    // Runs the stream whole and split every way; the whole run's result.
    RespRun runAllSplits(const std::string& bytes, const AdmRespConfig& cfg)
    {
        // With no cut positions the whole stream is one verb. This run is the reference for the
        // others, and next must reach the number of verbs for the answer to count as fully read.
        CannedVerbs whole = splitAt(bytes, {});
        RespRun first = runResponse(whole, cfg);
        EXPECT_EQ(whole.next, whole.verbs.size()) << "the whole answer is read, no more";
        // Cuts run from 1 to size - 1, so neither verb is empty. The first cut that differs ends
        // the loop, which keeps one fault from being reported for each later position.
        for (size_t k = 1; k < bytes.size(); ++k) {
            CannedVerbs v = splitAt(bytes, {k});
            RespRun r = runResponse(v, cfg);
            if (r.all != first.all || r.rc != first.rc) {
                ADD_FAILURE() << "split at byte " << k << " gives\n" << r.all;
                break;
            }
        }
        std::vector<size_t> every;
        for (size_t k = 1; k < bytes.size(); ++k) every.push_back(k);
        CannedVerbs bytewise = splitAt(bytes, every);
        RespRun r = runResponse(bytewise, cfg);
        EXPECT_EQ(r.all, first.all) << "one byte per verb";
        return first;
    }
};

// Three columns of 10 take 30 positions, which the width tests build on. "BETA-NODE-01" has 12
// characters, so one cell is longer than its column.
std::string nodeTable()
{
    RespBytes t;
    t.table("Registered nodes", {{10, 1, "Node Name"}, {10, 1, "Platform"}, {10, 2, "Days"}});
    t.cell(CELL_STRING, "ALPHA").cell(CELL_STRING, "Jur").cellU32(CELL_UNSIGNED, 12);
    t.cell(CELL_STRING, "BETA-NODE-01").cell(CELL_STRING, "Jur").cellU32(CELL_UNSIGNED, 1234567);
    t.endTable().end(0);
    return t.b;
}

// 36 is the exact fit: 30 for the columns and two gaps of 3.
TEST_F(AdmResponse, TableFitsWithGapThreeAtWidth36)
{
    RespRun r = runAllSplits(nodeTable(), respConfig(36));
    EXPECT_EQ(r.rc, 0);
    expectGolden("table_w36.txt", r.all);
}

// At 31 one position is left over for two gaps, so the columns cannot be kept apart even by a
// single blank each.
TEST_F(AdmResponse, TableTooWideBecomesAListAtWidth31)
{
    RespRun r = runAllSplits(nodeTable(), respConfig(31));
    EXPECT_EQ(r.rc, 0);
    expectGolden("table_w31_list.txt", r.all);
}

// Mode 1 keeps the table at the width that otherwise turns it into a list. Mode 2 runs at 80,
// where the 30 positions of the columns fit easily, so lack of room plays no part in its layout.
TEST_F(AdmResponse, DisplayModeTableKeepsColumnsTouching)
{
    AdmRespConfig cfg = respConfig(31);
    cfg.displayMode = 1;
    expectGolden("table_w31_mode1.txt", runAllSplits(nodeTable(), cfg).all);
    cfg = respConfig(80);
    cfg.displayMode = 2;
    expectGolden("table_w80_mode2.txt", runAllSplits(nodeTable(), cfg).all);
}

TEST_F(AdmResponse, HeadingsWrapInTheirColumnAndNumbersContinue)
{
    // The heading's longest word raises the width from 5 to 6; a number of
    // 13 characters in a column of 8 continues on the next line.
    RespBytes t;
    t.table("", {{5, 1, "Abcd Efghij Klmn"}, {8, 2, "Bytes"}, {6, 1, "Text"}});
    // 4000000000 is 10 digits and 3 separators, which makes the 13 characters that overflow the
    // column of 8.
    t.cell(CELL_STRING, "x").cellU32(CELL_UNSIGNED, 4000000000u).cell(CELL_STRING, "A~B");
    // The value travels as 32 raw bits and the cell type gives it its sign: as CELL_UNSIGNED the
    // same bits would be 4294967254. The \~ here stands against the plain ~ in the row above.
    t.cell(CELL_STRING, "y").cellU32(CELL_INTEGER, (uint32_t)-42).cell(CELL_STRING, "A\\~B");
    t.cell(CELL_EMPTY, "").cell(CELL_EMPTY, "").cell(CELL_STRING, "longerword here");
    t.endTable().end(0);
    expectGolden("table_wrap.txt", runAllSplits(t.b, respConfig(40)).all);
}

// One stream serves both delimiters: "one, two" holds the comma and "B\tC" the tab, so a different
// cell needs quoting in each run. The width of 20 is less than the 30 the columns ask for.
TEST_F(AdmResponse, DelimitedRowsQuoteCellsHoldingTheDelimiter)
{
    RespBytes t;
    t.table("Ignored title", {{10, 1, "Name"}, {10, 1, "Note"}, {10, 2, "Count"}});
    t.cell(CELL_STRING, "A").cell(CELL_STRING, "one, two").cellU32(CELL_UNSIGNED, 1000);
    t.cell(CELL_STRING, "B\tC").cell(CELL_STRING, "say \"hi\"").cellU32(CELL_INTEGER, (uint32_t)-5);
    t.endTable().end(0);
    AdmRespConfig cfg = respConfig(20);
    cfg.commaDelim = true;
    expectGolden("delim_comma.txt", runAllSplits(t.b, cfg).all);
    // The comma setting is cleared first, so that only one delimiter is in force.
    cfg.commaDelim = false;
    cfg.tabDelim = true;
    expectGolden("delim_tab.txt", runAllSplits(t.b, cfg).all);
}

TEST_F(AdmResponse, CellFormatters)
{
    std::string date("\x07\xEA\x03\x09\x0D\x05\x3B", 7);   // 2026-03-09 13:05:59
    RespBytes t;
    t.table("", {{12, 2, "Decimal"}, {10, 1, "Date"}, {8, 1, "Time"}, {12, 1, "Both"}, {30, 1, "Aggregate"}});
    // The same bytes go into three cells, so only the cell type decides which part of them is
    // shown.
    t.cell(CELL_DECIMAL, "1.25", 1).cell(CELL_DATE, date).cell(CELL_TIME, date).cell(CELL_DATETIME, date);
    // The cells from here to CELL_AGGR_END all belong to the fifth column. The two markers are
    // written by hand, as a type byte followed by zeros.
    t.u8(CELL_AGGREGATE).u8(0).u8(0).u8(0).u16(0);
    t.cellU32(CELL_UNSIGNED, 5000).cell(CELL_STRING, "files").cell(CELL_DECIMAL, "-0.04", 1);
    t.u8(CELL_AGGR_END).u8(0).u8(0).u8(0).u16(0);
    t.endTable().end(0);
    expectGolden("cells.txt", runAllSplits(t.b, respConfig(100)).all);
}

// No cell arrives between the table record and its end, so showing the headings cannot depend on a
// first cell.
TEST_F(AdmResponse, TitleWithoutRowsShowsTitleHeadingsAndUnderline)
{
    RespBytes t;
    t.table("Nothing matched", {{6, 1, "One"}, {6, 1, "Two"}});
    t.endTable().end(0);
    expectGolden("table_empty.txt", runAllSplits(t.b, respConfig(40)).all);
}

TEST_F(AdmResponse, TextRecordsBlocksConsoleAndEnd)
{
    RespBytes t;
    t.text("Session established ").text("with server ALPHA.~");   // one line across two records
    t.u8(0x77);                                                    // unknown type byte: skipped
    // The last word has 36 characters against a line of 30, so it fits on no line even by itself.
    t.text("A word that is far too long for the line: abcdefghijklmnopqrstuvwxyz0123456789~");
    t.text("Terminal only.~", REC_TERMINAL_TEXT);
    t.block("Line one~Line two~");
    t.console(17, "SERVER1", "QEW1234I Disk pool is 90 percent full.");
    t.console(-3, "NODE", "No id here");
    t.end(0, 5);
    AdmRespConfig cfg = respConfig(30);
    RespRun r = runAllSplits(t.b, cfg);
    EXPECT_EQ(r.rc, 0);
    expectGolden("records.txt", r.all);
    // Terminal text must stay out of the redirected copy, while the lines of a block must reach
    // it.
    EXPECT_EQ(r.redirected.find("Terminal only"), std::string::npos);
    EXPECT_NE(r.redirected.find("Line two"), std::string::npos);
}

// The row count is shown only when the code is 0 and the count is not 0. The code 65535 must come
// back as that positive number and not as -1.
TEST_F(AdmResponse, EndRecordGivesTheServersCode)
{
    struct Case { int code; uint32_t count; bool countShown; } cases[] = {
        {0, 0, false}, {0, 5, true}, {11, 5, false}, {1, 0, false}, {65535, 0, false},
    };
    for (const auto& c : cases) {
        RespBytes t;
        t.end(c.code, c.count);
        CannedVerbs v = splitAt(t.b, {});
        RespRun r = runResponse(v, respConfig(80));
        EXPECT_EQ(r.rc, c.code);
        EXPECT_EQ(r.all.find("5 rows") != std::string::npos, c.countShown) << c.code << " " << c.count;
    }
}

// The stream is driven directly here, without runResponse, so that its recvError can be checked
// too. The end record breaks off after its type and one more byte; the next verb asked for fails
// with -50, and that code is the result in place of a server code.
TEST_F(AdmResponse, ALostConnectionEndsTheLoopWithTheReceiveCode)
{
    RespBytes t;
    t.text("partial").u8(REC_END).u8(0);   // the end record is cut off
    CannedVerbs v = splitAt(t.b, {});
    AdmRespConfig cfg = respConfig(80);
    AdmStream s;
    admStreamInit(&s, CannedVerbs::nextVerb, &v);
    AdmOutput out{[](void*, const char*, bool) {}, nullptr, nullptr};
    EXPECT_EQ(admProcessResponse(&s, &cfg, &out), -50);
    EXPECT_EQ(s.recvError, -50);
}

TEST_F(AdmResponse, PagingOnA24RowTerminalAsksAfter22LinesAndCancelSuppressesTheRest)
{
    RespBytes t;
    for (int i = 1; i <= 40; ++i) t.text("line " + std::to_string(i) + "~");
    t.table("", {{8, 1, "Col"}});
    for (int i = 0; i < 5; ++i) t.cell(CELL_STRING, "row");
    t.endTable();
    t.end(0);
    // 23 rows leave 22 lines before each question. The last argument of runResponse is the answer
    // given: 1 cancels, 0 goes on.
    AdmRespConfig cfg = respConfig(80, 23);   // what the screen size gives for 24 rows
    CannedVerbs v = splitAt(t.b, {});
    RespRun cancelled = runResponse(v, cfg, 1);
    EXPECT_EQ(cancelled.rc, 0);
    EXPECT_EQ(cancelled.pageQuestions, 1);
    EXPECT_EQ(v.next, v.verbs.size()) << "the answer is still read to its end";
    expectGolden("paging_cancel.txt", cancelled.all);
    EXPECT_NE(cancelled.all.find("line 22\n<page?>"), std::string::npos);

    CannedVerbs again = splitAt(t.b, {});
    RespRun goOn = runResponse(again, cfg, 0);
    // That makes 48 lines: questions come after 22 and 44, and the 4 left over do not fill a page.
    EXPECT_EQ(goOn.pageQuestions, 2);   // 40 lines, blank, heading, underline, 5 rows
    EXPECT_NE(goOn.all.find("line 40\n"), std::string::npos);

    cfg.redirected = true;   // redirected output is never paged
    CannedVerbs quiet = splitAt(t.b, {});
    EXPECT_EQ(runResponse(quiet, cfg, 1).pageQuestions, 0);
}

TEST_F(AdmResponse, ServerOffsetsOutsideTheirRecordAreRefusedOrClipped)
{
    // A console record whose name descriptor points past its data area, a
    // 4-byte cell sent with 2 bytes, an over-long decimal text and a column
    // wider than any line: none reads outside what was received, and the
    // stream stays on its records.
    RespBytes t;
    t.u8(REC_CONSOLE).u32(0).u32(1).raw(std::string(7, '\0'));
    // Each descriptor is an offset and a length. The second points to 60000 in a data area of 6
    // bytes; the last, offset 0 and length 2, picks out "hi".
    t.u16(0).u16(0).u16(60000).u16(4);
    for (int i = 2; i < 8; ++i) t.u16(0).u16(0);
    t.u16(0).u16(2).raw("hi").raw("NAME");
    t.table("", {{65535, 1, "Wide"}, {4, 1, "N"}, {4, 1, "D"}});
    t.cell(CELL_STRING, "w").cell(CELL_UNSIGNED, "ab").cell(CELL_DECIMAL, std::string(40, '9'), 2);
    t.endTable().end(0);
    AdmRespConfig cfg = respConfig(40);
    // Mode 1 keeps this a table, so the 65535 wide column goes through the table layout and not
    // the list.
    cfg.displayMode = 1;
    RespRun r = runAllSplits(t.b, cfg);
    EXPECT_EQ(r.rc, 0);
    // The refused name must not take the message text down with it.
    EXPECT_NE(r.all.find("hi"), std::string::npos);
}

// A formatting error replaces the server's code: both streams carry an end record with 0, yet the
// caller gets the formatter's own code. The second stream opens ten aggregates inside each other
// and closes none.
TEST_F(AdmResponse, UnknownCellTypesAndDeepAggregatesEndTheAnswer)
{
    RespBytes bad;
    bad.table("", {{4, 1, "X"}}).cell(99, "zz").endTable().end(0);
    CannedVerbs v = splitAt(bad.b, {});
    EXPECT_EQ(runResponse(v, respConfig(40)).rc, ADM_FMT_BAD_CELL);

    RespBytes deep;
    deep.table("", {{4, 1, "X"}});
    for (int i = 0; i < 10; ++i) deep.u8(CELL_AGGREGATE).u8(0).u8(0).u8(0).u16(0);
    deep.end(0);
    CannedVerbs d = splitAt(deep.b, {});
    EXPECT_EQ(runResponse(d, respConfig(40)).rc, ADM_FMT_NO_FIT);
}

// The fixed seed makes each run repeat the same streams, so a failure can be reproduced.
TEST_F(AdmResponse, RandomStreamsEndWithoutReadingPastWhatArrived)
{
    // A bounded random run over mangled answers: every run ends (at the end
    // record, an error, or the stream's end) and, under the sanitizers,
    // never touches memory outside what was received.
    std::mt19937 rnd(20261227);
    std::string base = nodeTable();
    for (int i = 0; i < 3000; ++i) {
        std::string b;
        if (i % 2 == 0) {
            // Even turns change up to four bytes of a real answer and then cut it anywhere from
            // empty to full length. The + 1 allows the full length.
            b = base;
            for (int k = 0; k < 4; ++k) b[rnd() % b.size()] = (char)rnd();
            b.resize(rnd() % (b.size() + 1));
        } else {
            // Odd turns make 1 to 200 bytes, about one in eight 0xFF and the others 0 to 5, so
            // that very large and very small field values mix.
            b.resize(1 + rnd() % 200);
            for (char& c : b) c = (char)(rnd() % 8 == 0 ? 0xFF : rnd() % 6);
        }
        std::vector<size_t> cuts;
        // Steps of 1 to 17 give uneven verbs; an empty stream gets no cuts.
        for (size_t k = 1; k < b.size(); k += 1 + rnd() % 17) cuts.push_back(k);
        CannedVerbs v = splitAt(b, cuts);
        AdmRespConfig cfg = respConfig(1 + (int)(rnd() % 100));
        cfg.displayMode = (int)(rnd() % 3);
        cfg.commaDelim = rnd() % 4 == 0;
        // The code returned is ignored, since any ending is acceptable here.
        runResponse(v, cfg);
        EXPECT_LE(v.next, v.verbs.size());
    }
}

}   // namespace
