// The user check against USERS and GROUPS, run in child processes with real
// user and group ids (the tests run as root to set them up).
#include "runtime/options/optobject.h"
#include "runtime/options/optuser.h"
#include "runtime/options/optvalidate.h"
#include "runtime/retcodes.h"
#include "tests/support/opttest.h"
#include "tests/support/privtest.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Checks which users the option object admits under given USERS and GROUPS lines. For each table
// row a forked child stores the lines, takes on the identity held here and reports the check's
// answer through its exit code, so the test process keeps its own ids. A second test looks at the
// stored form of the USERS value directly.
struct Who {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};

// optCheckUser in a child that runs as who; the child's exit code is the result.
int checkAs(const Who& who, cliType_t type, const std::vector<std::string>& lines)
{
    pid_t pid = fork();
    // The child leaves only through _exit, so it never returns into the test run or runs the
    // parent's exit handlers.
    if (pid == 0) {
        optionObject* o = new_optionObject(type, nullptr);
        if (!o) _exit(1);
        o->optSetValidMode(o, VALID_SYSTEM);
        for (const auto& l : lines)
            if (o->optValidateOptionStr(o, l.c_str(), OPT_STORE, SRC_FILE) != 0) _exit(2);
        // Groups go first, then the group id, and the user id last: once setuid has given up root,
        // the other two calls would be refused. An empty list drops the supplementary groups
        // inherited from the parent.
        if (setgroups(who.groups.size(), who.groups.data()) != 0) _exit(3);
        if (setgid(who.gid) != 0 || setuid(who.uid) != 0) _exit(4);
        int rc = o->optCheckUser(o);
        _exit(rc == 403 ? 30 : rc == 404 ? 40 : 50);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    if (!WIFEXITED(st)) return -1;
    int code = WEXITSTATUS(st);
    // Codes 1 to 4 and 50 pass through unchanged, so a failed expectation shows which step of the
    // child went wrong.
    return code == 30 ? 403 : code == 40 ? 404 : code;
}

TEST(OptUser, UsersAndGroupsTable)
{
    ZQT_REQUIRE_ROOT("to run as other users");
    const gid_t nogroup = 65534;
    std::vector<gid_t> twenty;
    for (gid_t g = 1; g <= 19; g++) twenty.push_back(g);
    twenty.push_back(50);   // staff, the twentieth supplementary group
    Who root{0, 0, {}};
    Who nobody{65534, nogroup, {}};
    Who nobodyMany{65534, nogroup, twenty};
    struct { const char* what; Who who; cliType_t type; std::vector<std::string> lines; int rc; } cases[] = {
        {"superuser always", root, ctCLBackup, {"USERS alice bob"}, 403},
        {"no USERS or GROUPS", nobody, ctCLBackup, {}, 403},
        {"listed user", nobody, ctCLBackup, {"USERS alice nobody"}, 403},
        {"listed on a second line, tabs", nobody, ctCLBackup, {"USERS alice", "USERS bob\tnobody"}, 403},
        {"not listed", nobody, ctCLBackup, {"USERS alice bob"}, 404},
        {"only a prefix of a listed name", nobody, ctCLBackup, {"USERS nobodyx"}, 404},
        {"listed name a prefix of the user's", nobody, ctCLBackup, {"USERS nob"}, 404},
        {"primary group", nobody, ctCLBackup, {"GROUPS nogroup"}, 403},
        {"twentieth supplementary group", nobodyMany, ctCLBackup, {"GROUPS staff"}, 403},
        {"no group listed", nobodyMany, ctCLBackup, {"GROUPS floppyx audiox"}, 404},
        {"GUI client checked too", nobody, ctGUIBackup, {"USERS alice"}, 404},
        {"agent checked too", nobody, ctDIAGENT, {"USERS alice"}, 404},
        {"administrative client not checked", nobody, ctCLAdmin, {"USERS alice"}, 403},
        {"programming interface not checked", nobody, ctCLAPI, {"USERS alice"}, 403},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(checkAs(c.who, c.type, c.lines), c.rc);
    }
}

TEST(OptUser, ValueForm)
{
    optionObject* o = new_optionObject(ctCLBackup, nullptr);
    o->optSetValidMode(o, VALID_SYSTEM);
    EXPECT_EQ(o->optValidateOptionStr(o, "USERS", OPT_STORE, SRC_FILE), 0);
    EXPECT_EQ(o->options->users, nullptr);           // an empty value changes nothing
    EXPECT_EQ(o->optValidateOptionStr(o, "USERS a\tb", OPT_STORE, SRC_FILE), 0);
    EXPECT_EQ(o->optValidateOptionStr(o, "USERS c", OPT_STORE, SRC_FILE), 0);
    // Each stored value gets a blank on both sides and its tab becomes a blank: " a b " followed
    // by " c " gives the two blanks in the middle.
    EXPECT_STREQ(o->options->users, " a b  c ");
    delete_optionObject(o);
}

}  // namespace
