// The layer checker on small trees with planted breaches: each breach is
// reported with the include that makes it, and a clean tree passes.
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utility>
#include <vector>

namespace {

// Writes small source trees to disk, runs scripts/checkdeps on each and compares its output and
// exit status with what the case expects. The table in cases() feeds a parameterized suite; for
// each entry the test body lays out the files, check() runs the script and returns its lines, and
// both lists are compared in sorted order. A missing, extra or reworded line therefore fails the
// case, while the order of reporting does not matter. An entry without breaches demands no output
// and exit status 0.
struct File {
    // Relative to the top of the tree, with '/' between folders; makeParents creates those
    // folders.
    const char* path;
    const char* text;
};

struct Case {
    // Becomes part of the gtest name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char*              name;
    std::vector<File>        files;
    // An include breach reads "file:line: includes header: reason". A transitive one names the
    // direct include first and then the header it leads to. Breaches of a source list name the
    // sources.cmake file without a line number.
    std::vector<std::string> breaches;   // the checker's lines, in any order
};

// Creates the folders above path, outermost first, by cutting it at each '/':
// "runtime/options/opt.h" gives runtime, then runtime/options. The last component is the file and
// is left to the caller; top must already exist.
void makeParents(const std::string& top, const std::string& path)
{
    // The result of mkdir is not looked at, because files of one case share folders and the second
    // file finds them already there.
    for (size_t at = path.find('/'); at != std::string::npos; at = path.find('/', at + 1))
        mkdir((top + "/" + path.substr(0, at)).c_str(), 0755);
}

// Runs the checker on top: its exit status and its lines, sorted.
std::pair<int, std::vector<std::string>> check(const std::string& top)
{
    // ZQ_SOURCE_DIR is a string literal joined to its neighbours at compile time. A checker that
    // hangs is ended after 60 seconds with status 124, which no case expects. Standard error is
    // merged in, so a Python traceback appears among the compared lines.
    std::string cmd = "timeout 60 python3 " ZQ_SOURCE_DIR "/scripts/checkdeps " + top + " 2>&1";
    std::vector<std::string> lines;
    FILE* p = popen(cmd.c_str(), "r");
    // No case expects -1, so a failed start cannot pass as a clean tree.
    if (!p) return {-1, lines};
    std::string out;
    // The size is no limit on a line: fgets hands over a longer one in pieces, and out joins them
    // before the text is split.
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    // Called only after the output was read to its end, so the checker cannot block on a full
    // pipe. The value is a wait status, not yet an exit code.
    int status = pclose(p);
    std::istringstream in(out);
    // getline drops the newline, so the lines compare directly with the expected ones; a last line
    // without a newline still counts.
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::sort(lines.begin(), lines.end());
    // An end by a signal gives -1, which cannot be mistaken for an exit code of 0 to 255.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, lines};
}

// The table is built on the first call, so it is ready whenever gtest asks for the parameters,
// whatever the order of static initialization. A new rule of the checker needs a tree here that
// breaks it and, where it has an allowed form, a file in CleanTree that uses it.
const std::vector<Case>& cases()
{
    // Each case lists every line the checker prints, so files that are absent from the list matter
    // too. In ToolkitHeadersOnlyWhereAllowed only gui/xlook.h is reported for its X header, not
    // gui/controllers/view.cpp, which includes it. In TransitiveThroughAFolderOutsideTheLayers it
    // is the other way round: third/helper.h belongs to no layer, so the breach is charged to
    // runtime/list.h, which reaches engine/backup.h through it.
    static const std::vector<Case> table = {
        {"CleanTree",
         {{"jur/ps.h", "#include \"runtime/trace.h\"\n"},
          {"runtime/trace.h", "#include \"runtime/zqtypes.h\"\n#include <cstdio>\n"},
          {"runtime/list.h", "#include \"runtime/options/opt.h\"\n"},
          {"runtime/options/opt.h", "#include \"runtime/zqtypes.h\"\n"},
          {"runtime/zqtypes.h", ""},
          {"filedesc/spec.h", "#include \"runtime/zqtypes.h\"\n"},
          {"session/verb.h", "#include \"filedesc/spec.h\"\n"},
          {"fileaccess/scan.h", "#include \"filedesc/spec.h\"\n"},
          {"filespace/reg.h", "#include \"session/verb.h\"\n#include \"fileaccess/scan.h\"\n"},
          {"engine/backup.h", "#include \"filespace/reg.h\"\n"},
          {"console/term.h", "#include \"engine/backup.h\"\n"},
          {"cli/cmd.h", "#include \"console/term.h\"\n#include \"cli/other.h\"\n"},
          {"cli/other.h", ""},
          {"admin/adm.h", "#include \"console/term.h\"\n"},
          {"api/include/zqapi.h", "#include <cstdint>\n"},
          {"openbsa/bsa.h", "#include \"api/include/zqapi.h\"\n#include <string.h>\n"},
          {"gui/controllers/ctl.h", "#include \"engine/backup.h\"\n"},
          {"gui/motif/widget.h", "#include <Xm/Xm.h>\n#include <X11/Intrinsic.h>\n"},
          {"gui/windows/main.h",
           "#include \"gui/controllers/ctl.h\"\n#include \"gui/motif/widget.h\"\n#include <X11/Xlib.h>\n"},
          {"tests/support/fixture.h", "#include \"session/verb.h\"\n"},
          {"tests/cli/cmd_test.cpp",
           "#include \"cli/cmd.h\"\n#include \"tests/support/fixture.h\"\n#include \"tests/cli/local.h\"\n"},
          {"tests/cli/local.h", ""},
          {"tests/gui/motif/widget_test.cpp", "#include <Xm/Xm.h>\n"},
          {"tests/gui/x11/app_test.cpp", "#include <Xm/Label.h>\n#include <X11/Xlib.h>\n"},
          {"engine/sources.cmake", "list(APPEND ZQCLIENT_SOURCES\n    ${CMAKE_CURRENT_LIST_DIR}/walk.cpp\n)\n"},
          {"engine/walk.cpp", "#include \"engine/backup.h\"\n"}},
         {}},
        {"SideBySideLayersDoNotMeet",
         {{"session/verb.h", "#include \"fileaccess/scan.h\"\n"},
          {"fileaccess/scan.h", "\n#include \"session/sess.h\"\n"},
          {"session/sess.h", ""}},
         {"fileaccess/scan.h:2: includes session/sess.h: against the layer order",
          "session/verb.h:1: includes fileaccess/scan.h: against the layer order"}},
        {"ALowerHeaderIncludesAHigherOne",
         {{"filedesc/spec.h", "#include \"session/verb.h\"\n"},
          {"session/verb.h", "#include \"engine/backup.h\"\n"},
          {"engine/backup.h", ""},
          {"fileaccess/scan.h", "#include \"filespace/reg.h\"\n"},
          {"filespace/reg.h", "#include \"engine/backup.h\"\n"}},
         {"fileaccess/scan.h:1: includes filespace/reg.h: against the layer order",
          "filedesc/spec.h:1: includes session/verb.h: against the layer order",
          "filespace/reg.h:1: includes engine/backup.h: against the layer order",
          "session/verb.h:1: includes engine/backup.h: against the layer order"}},
        {"TransitiveThroughWhatThePlatformMayUse",
         {{"jur/ps.h", "#include \"runtime/trace.h\"\n"},
          {"runtime/trace.h", "#include \"runtime/options/opt.h\"\n"},
          {"runtime/options/opt.h", ""}},
         {"jur/ps.h:1: includes runtime/trace.h, which includes runtime/options/opt.h: against the layer order"}},
        {"TransitiveThroughAFolderOutsideTheLayers",
         {{"runtime/list.h", "#include \"third/helper.h\"\n"},
          {"third/helper.h", "#include \"engine/backup.h\"\n"},
          {"engine/backup.h", ""}},
         {"runtime/list.h:1: includes third/helper.h, which includes engine/backup.h: against the layer order"}},
        {"ProgramsDoNotIncludeEachOther",
         {{"admin/adm.cpp", "#include \"cli/cmd.h\"\n"},
          {"cli/cmd.h", ""},
          {"console/term.h", "#include \"cli/cmd.h\"\n"},
          {"helpers/agent.cpp", "#include \"admin/adm.h\"\n"},
          {"admin/adm.h", ""},
          {"engine/backup.h", "#include \"console/term.h\"\n"}},
         {"admin/adm.cpp:1: includes cli/cmd.h: against the layer order",
          "console/term.h:1: includes cli/cmd.h: against the layer order",
          "engine/backup.h:1: includes console/term.h: against the layer order",
          "helpers/agent.cpp:1: includes admin/adm.h: against the layer order"}},
        // Of the runtime only the trace and the big-endian fields.
        {"OpenBsaUsesOnlyTheInterfaceHeaders",
         {{"openbsa/bsa.cpp", "#include \"api/include/zqapi.h\"\n#include \"runtime/memheap.h\"\n"
                              "#include \"runtime/trace.h\"\n#include \"runtime/bigendian.h\"\n"},
          {"openbsa/bsaobj.cpp", "#include \"api/apiimpl.h\"\n"},
          {"openbsa/bsaglue.cpp", "#include \"api/include/zqglue.h\"\n"},
          {"api/include/zqapi.h", ""},
          {"api/include/zqglue.h", "#include \"runtime/memheap.h\"\n"},
          {"api/apiimpl.h", ""},
          {"runtime/memheap.h", ""},
          {"runtime/trace.h", ""},
          {"runtime/bigendian.h", ""}},
         {"openbsa/bsa.cpp:2: includes runtime/memheap.h: against the layer order",
          "openbsa/bsaglue.cpp:1: includes api/include/zqglue.h, which includes runtime/memheap.h: against the layer order",
          "openbsa/bsaobj.cpp:1: includes api/apiimpl.h: against the layer order"}},
        {"GraphicalFoldersInOneDirection",
         {{"gui/controllers/ctl.cpp", "#include \"gui/motif/widget.h\"\n#include \"gui/windows/main.h\"\n"},
          {"gui/motif/widget.h", ""},
          {"gui/motif/dialog.cpp", "#include \"gui/windows/main.h\"\n"},
          {"gui/windows/main.h", ""},
          {"gui/controllers/model.cpp", "#include \"gui/shared.h\"\n"},
          {"gui/shared.h", "#include \"gui/motif/widget.h\"\n"}},
         {"gui/controllers/ctl.cpp:1: includes gui/motif/widget.h: against the layer order",
          "gui/controllers/ctl.cpp:2: includes gui/windows/main.h: against the layer order",
          "gui/controllers/model.cpp:1: includes gui/shared.h, which includes gui/motif/widget.h: against the layer order",
          "gui/motif/dialog.cpp:1: includes gui/windows/main.h: against the layer order"}},
        {"ToolkitHeadersOnlyWhereAllowed",
         {{"gui/controllers/ctl.cpp", "#include <Xm/Xm.h>\n#include <X11/Intrinsic.h>\n"},
          {"gui/windows/main.cpp", "#include <Xm/PushB.h>\n#include <X11/Xlib.h>\n"},
          {"gui/controllers/view.cpp", "#include \"gui/xlook.h\"\n"},
          {"gui/xlook.h", "#include <X11/Xlib.h>\n"},
          {"cli/cmd.cpp", "#include <Xt/Shell.h>\n"},
          {"tests/gui/controllers/ctl_test.cpp", "#include <Xm/Xm.h>\n"},
          {"tests/cli/cmd_test.cpp", "#include <X11/Xlib.h>\n"}},
         {"cli/cmd.cpp:1: includes Xt/Shell.h: an X or Xt header, outside the folders that may use it",
          "gui/controllers/ctl.cpp:1: includes Xm/Xm.h: a Motif header, outside the folders that may use it",
          "gui/controllers/ctl.cpp:2: includes X11/Intrinsic.h: an X or Xt header, outside the folders that may use it",
          "gui/windows/main.cpp:1: includes Xm/PushB.h: a Motif header, outside the folders that may use it",
          "tests/cli/cmd_test.cpp:1: includes X11/Xlib.h: an X or Xt header, outside the folders that may use it",
          "gui/xlook.h:1: includes X11/Xlib.h: an X or Xt header, outside the folders that may use it",
          "tests/gui/controllers/ctl_test.cpp:1: includes Xm/Xm.h: a Motif header, outside the folders that may use it"}},
        {"TestFoldersShareOnlyTheSupportFolder",
         {{"tests/cli/cmd_test.cpp", "#include \"tests/session/signon.h\"\n"},
          {"tests/session/signon.h", ""},
          {"tests/support/fixture.h", "#include \"tests/cli/clitest.h\"\n"},
          {"tests/cli/clitest.h", ""},
          {"tests/engine/walk_test.cpp", "#include \"tests/engine/local.h\"\n"},
          {"tests/engine/local.h", "#include \"tests/runtime/heap.h\"\n"},
          {"tests/runtime/heap.h", ""},
          {"runtime/list.h", "#include \"tests/support/fixture.h\"\n"}},
         {"runtime/list.h:1: includes tests/support/fixture.h: against the layer order",
          "tests/cli/cmd_test.cpp:1: includes tests/session/signon.h: another test folder's header",
          "tests/engine/local.h:1: includes tests/runtime/heap.h: another test folder's header",
          "tests/support/fixture.h:1: includes tests/cli/clitest.h: another test folder's header"}},
        {"SourceListsMatchTheFolders",
         {{"engine/sources.cmake", "list(APPEND ZQCLIENT_SOURCES\n    ${CMAKE_CURRENT_LIST_DIR}/gone.cpp\n)\n"},
          {"engine/walk.cpp", ""}},
         {"engine/sources.cmake: does not list walk.cpp", "engine/sources.cmake: lists gone.cpp, which does not exist"}},
    };
    // The reference stays valid for the whole run because the table is static.
    return table;
}

// gtest finds this through the namespace of Case and prints the name in its messages; without it a
// failure would show the raw bytes of the object.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Holds no state of its own; the tree is made inside the test body, once per case.
class CheckDeps : public ::testing::TestWithParam<Case> {};

TEST_P(CheckDeps, ReportsEachPlantedBreach)
{
    const Case& c = GetParam();
    TempDir dir;
    for (const File& f : c.files) {
        // The folders must come first, since opening a file for writing does not create them.
        makeParents(dir.path(), f.path);
        zqtWriteFile(dir.file(f.path), f.text);
    }
    auto [status, lines] = check(dir.path());
    // A copy, because the parameter is const and the list has to be sorted.
    std::vector<std::string> want = c.breaches;
    // Needed even though the table looks ordered: ToolkitHeadersOnlyWhereAllowed lists a tests/cli
    // line before a gui/xlook.h line.
    std::sort(want.begin(), want.end());
    // EXPECT rather than ASSERT, so that a wrong list still lets the exit status be reported.
    EXPECT_EQ(lines, want);
    // One breach or many give 1. An uncaught Python exception also exits with 1, so it is the
    // comparison of the lines that tells a crash from a report.
    EXPECT_EQ(status, want.empty() ? 0 : 1);
}

// The lambda replaces gtest's running index with the name of the case, giving
// Trees/CheckDeps.ReportsEachPlantedBreach/CleanTree, which can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Trees, CheckDeps, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

} // namespace
