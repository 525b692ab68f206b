// The trace console controller against the fake trace window: the window
// opens on the first request, pieces of text become lines, and saving
// writes them.
#include "gui/controllers/fake/fakewindows.h"
#include "gui/controllers/tracectl.h"
#include "runtime/retcodes.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Feeds the trace controller through its static callback and compares the lines it holds, the
// window calls it makes and the file it saves with fixed expectations. send() delivers one console
// message, and lines() copies out the held text. The record of fake calls is shared by the tests,
// so those that count calls begin with fakeReset().
std::vector<std::string> lines(const DcgTraceController& t)
{
    std::vector<std::string> out;
    for (int i = 0; i < t.cgLines().getNumberOfLines(); i++) out.push_back(t.cgLines().getLine(i));
    return out;
}

int send(DcgTraceController& t, trConsoleMsg_t kind, const char* text)
{
    // The callback wants a writable buffer and the pieces are literals. The copy is gone on
    // return, so the controller cannot keep the pointer.
    std::string copy = text ? text : "";
    return DcgTraceController::cgTraceCallbackInterface(kind, text ? copy.data() : nullptr, &t);
}

TEST(TraceController, PiecesBecomeLinesWithNewlinesAsBlanks)
{
    struct Case { std::vector<const char*> pieces; std::vector<std::string> want; };
    // A newline becomes a blank at the end of its line and opens a new one, so "two\n" leaves an
    // empty last line.
    const Case cases[] = {
        {{"abc", "def\n", "ghi"}, {"abcdef ", "ghi"}},
        {{"a\nb"}, {"a b", ""}},
        {{"one\n", "two\n"}, {"one ", "two ", ""}},
    };
    for (const Case& c : cases) {
        fakeReset();
        DcgTraceController t;
        EXPECT_EQ(send(t, trConsoleOpen, nullptr), 0);
        for (const char* p : c.pieces) EXPECT_EQ(send(t, trConsoleText, p), 0);
        EXPECT_EQ(lines(t), c.want);
        // Output is counted per piece, not per line: "a\nb" makes two lines but one call.
        EXPECT_EQ(fakeCallsOf("trace.output").size(), c.pieces.size());
    }
}

TEST(TraceController, TheWindowOpensOnceAndTextBeforeItIsDropped)
{
    fakeReset();
    DcgTraceController t;
    EXPECT_EQ(send(t, trConsoleText, "early\n"), 0);
    // A controller without text still has one empty line.
    EXPECT_EQ(lines(t), std::vector<std::string>{""});
    EXPECT_EQ(send(t, trConsoleOpen, nullptr), 0);
    EXPECT_EQ(send(t, trConsoleOpen, nullptr), 0);
    EXPECT_EQ(fakeCallsOf("trace.create").size(), 1u);
    EXPECT_EQ(fakeCallsOf("trace.init").size(), 1u);
    EXPECT_EQ(send(t, trConsoleClose, nullptr), 0);

    fakeReset();
    fakeAnswer("trace.create", 1);   // the window cannot be made
    DcgTraceController broken;
    EXPECT_EQ(send(broken, trConsoleOpen, nullptr), RC_NO_MEMORY);
    // Text after a failed opening is dropped without an error.
    EXPECT_EQ(send(broken, trConsoleText, "x"), 0);
    EXPECT_EQ(fakeCallsOf("trace.output").size(), 0u);
}

TEST(TraceController, SavingWritesEveryLineOnlyOnceTheWindowIsOpen)
{
    TempDir dir;
    std::string file = dir.file("trace.txt");
    fakeReset();
    DcgTraceController t;
    EXPECT_EQ(t.cgSaveTraceMessages(file.c_str()), 0);
    EXPECT_NE(access(file.c_str(), F_OK), 0) << "nothing is written without a window";
    send(t, trConsoleOpen, nullptr);
    send(t, trConsoleText, "first\n");
    send(t, trConsoleText, "second");
    EXPECT_EQ(t.cgSaveTraceMessages(file.c_str()), 0);
    // The blank is the replaced newline; saving adds a newline of its own after each line.
    EXPECT_EQ(zqtReadFile(file), "first \nsecond\n");
    EXPECT_EQ(t.cgSaveTraceMessages(dir.file("no/such/dir").c_str()), -1);
}

TEST(TraceController, StartStopSwitchesTracing)
{
    ASSERT_EQ(new_TraceObject(), 0);
    trStartTracing();
    DcgTraceController t;
    EXPECT_TRUE(t.cgIsTracing());
    t.cgStartStopTracing();
    EXPECT_FALSE(t.cgIsTracing());
    // The runtime's state is checked too, so the switch must reach beyond the controller's own
    // flag.
    EXPECT_EQ(trGetTraceState(), 0);
    t.cgStartStopTracing();
    EXPECT_TRUE(t.cgIsTracing());
    EXPECT_NE(trGetTraceState(), 0);
    delete_TraceObject();
}

}   // namespace
