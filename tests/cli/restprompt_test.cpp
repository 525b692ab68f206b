// A restore over existing files with REPLACE PROMPT, answered at a
// pseudo-terminal question by question: the question names the file on the
// terminal, and exactly the files the answers replace get the backed-up
// content back. The server sends the objects in an order of its own, so the
// expected outcome follows the order of the questions on the screen.
#include "tests/cli/zqvcrun.h"

#include <sys/stat.h>

namespace {

constexpr int kFiles = 4;
const char* const kQuestion = "Select an action (1 to 4; 5 stops the operation):";

struct RestorePrompt : ZqvcSource {
    void SetUp() override
    {
        ZqvcSource::SetUp();
        if (HasFatalFailure()) return;
        mkdir((src + "/d").c_str(), 0755);
        for (int i = 0; i < kFiles; i++) zqtWriteFile(file(i), "backed up " + std::to_string(i) + "\n");
        ZqvcResult b = zqvc({"i", src + "/", "-subdir=yes"});
        ASSERT_EQ(b.status, 0) << b.out << b.err;
    }
    std::string file(int i) { return src + "/d/f" + std::to_string(i) + ".txt"; }
    std::string changed(int i) { return "changed since the backup, file " + std::to_string(i) + "\n"; }
    // The files named by the file-exists questions, in the order asked.
    static std::vector<std::string> asked(const std::string& screen)
    {
        std::vector<std::string> names;
        const std::string head = "The file ", tail = " exists.";
        for (size_t p = screen.find(head); p != std::string::npos; p = screen.find(head, p + 1)) {
            size_t e = screen.find(tail, p);
            if (e == std::string::npos) break;
            names.push_back(screen.substr(p + head.size(), e - p - head.size()));
        }
        return names;
    }
};

} // namespace

TEST_F(RestorePrompt, EachAnswerActsOnTheFileItWasAskedAbout)
{
    // What becomes of a file: replaced by the backed-up copy or kept.
    enum Fate { Replaced, Kept };
    struct Case {
        const char* what;
        const char* road;                  // an option choosing the road, or ""
        std::vector<const char*> answers;  // one per question, in order
        std::vector<Fate> asked;           // the fate of each file asked about
        Fate rest;                         // the fate of the files never asked about
        int status;
    } cases[] = {
        {"replace one, skip one, replace all the others", "", {"1", "3", "2"}, {Replaced, Kept, Replaced}, Replaced, 0},
        {"skip one, skip all the others", "", {"3", "4"}, {Kept, Kept}, Kept, 0},
        {"replace one, then stop", "", {"1", "5"}, {Replaced, Kept}, Kept, 101},
        {"classic road: replace one, skip one, replace all", "-latest", {"1", "3", "2"}, {Replaced, Kept, Replaced},
         Replaced, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < kFiles; i++) zqtWriteFile(file(i), changed(i));
        std::string steps;
        for (size_t q = 0; q < c.answers.size(); q++)
            steps += ", [\"expect\", " + jsonText(kQuestion) + ", " + std::to_string(q + 1) +
                     "], [\"send\", \"" + c.answers[q] + "\\r\"]";
        std::string script = "{\"timeout\": 60, \"env\": " + ptyEnvironment() + ", \"steps\": [" + steps.substr(2) +
                             "]}";
        std::vector<std::string> argv{cliProgram(), "rest", src + "/d/*", "-replace=prompt", "-password=secret1"};
        if (c.road[0]) argv.push_back(c.road);
        auto r = runOnPty(script, argv, work.path());
        const std::string& screen = r["screen"];
        ASSERT_EQ(r["ok"], "True") << r["missing"] << "\n" << screen;
        EXPECT_EQ(r["status"], std::to_string(c.status)) << screen;

        std::vector<std::string> names = asked(screen);
        ASSERT_EQ(names.size(), c.asked.size()) << screen;
        EXPECT_EQ(zqvcCount(screen, kQuestion), int(c.asked.size())) << screen;
        for (int i = 0; i < kFiles; i++) {
            Fate want = c.rest;
            for (size_t q = 0; q < names.size(); q++)
                if (names[q] == file(i)) want = c.asked[q];
            SCOPED_TRACE(file(i));
            EXPECT_EQ(zqtReadFile(file(i)), want == Replaced ? "backed up " + std::to_string(i) + "\n" : changed(i))
                << screen;
        }
    }
}

TEST_F(RestorePrompt, TimeSpentAnsweringIsNoTransferTime)
{
    zqtWriteFile(file(0), changed(0));
    std::string script = "{\"timeout\": 60, \"env\": " + ptyEnvironment() + ", \"steps\": [[\"expect\", " +
                         jsonText(kQuestion) + "], [\"sleep\", 2.5], [\"send\", \"1\\r\"], [\"expect\", \"Elapsed\"]]}";
    auto r = runOnPty(script, {cliProgram(), "rest", file(0), "-replace=prompt", "-password=secret1"}, work.path());
    const std::string& screen = r["screen"];
    ASSERT_EQ(r["status"], "0") << screen;
    EXPECT_EQ(zqtReadFile(file(0)), "backed up 0\n");
    size_t at = screen.find("Data transfer time: ");
    ASSERT_NE(at, std::string::npos) << screen;
    double seconds = std::stod(screen.substr(at + 20));
    EXPECT_LT(seconds, 1.0) << screen;
}
