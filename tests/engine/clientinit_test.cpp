// The hooks a program registers at start-up: the library calls the ones
// registered, falls back to defaults that never prompt, and leaves no
// symbol of its own undefined for a program to supply.
#include "engine/clientinit.h"
#include "runtime/retcodes.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Restores the tests' own hooks after each case.
class Hooks : public ::testing::Test {
protected:
    // The registration is not tied to one test object, so hooks left in place here would also
    // answer for the tests that run later.
    void TearDown() override { zqClientSetHooks(zqtHooks()); }
};

// The hooks are plain functions without a data pointer, so they log to this shared list; a test
// clears it before the calls it wants to compare.
std::vector<std::string> seen;
void recordYield(int) { seen.push_back("yield"); }
// Refuses password requests and accepts the rest, so that a test can see the hook's own return
// value come back through gsLoginAsk.
int recordLogin(const loginRequest* r)
{
    seen.push_back("login " + std::to_string(int(r->kind)));
    return r->kind == LoginKind::Password ? RC_USER_ABORT : RC_OK;
}

TEST_F(Hooks, RegisteredHooksAreCalledAndTheLibraryYieldsAfterEachAnswer)
{
    const zqClientHooks mine = {recordYield, recordLogin};
    zqClientSetHooks(&mine);
    seen.clear();
    zqYield(0);
    char pw[LOGIN_PASSWORD_SIZE + 1] = "";
    loginPassword ask{"NODE", pw, LOGIN_PASSWORD_SIZE, nullptr};
    EXPECT_EQ(gsLoginAsk(&ask), RC_USER_ABORT);
    loginMessage note{"NODE", LMSG_CHANGED, nullptr};
    EXPECT_EQ(gsLoginAsk(&note), RC_OK);
    // The first "yield" is the direct zqYield call. Each gsLoginAsk then logs its request, kind 3
    // and kind 6, followed by a yield, and the refused password request yields just like the
    // accepted message.
    EXPECT_EQ(seen, (std::vector<std::string>{"yield", "login 3", "yield", "login 6", "yield"}));

    // A record with an empty slot keeps the default of that slot only.
    const zqClientHooks yieldOnly = {recordYield, nullptr};
    zqClientSetHooks(&yieldOnly);
    seen.clear();
    // The empty login slot gives the default refusal instead of a call through null, and the
    // registered yield still runs after it.
    EXPECT_EQ(gsLoginAsk(&ask), RC_AUTH_FAILURE);
    EXPECT_EQ(seen, (std::vector<std::string>{"yield"}));
}

TEST_F(Hooks, DefaultsNeverPromptAndRefuseWhatTheyWouldHaveToAsk)
{
    zqClientSetHooks(nullptr);
    zqtResetSwitchCount();
    zqYield(0);
    EXPECT_EQ(zqtSwitchCount, 0);

    // The buffers start empty so that the checks at the end can tell whether a default wrote into
    // one of them.
    char node[LOGIN_NODE_SIZE + 1] = "", pw[LOGIN_PASSWORD_SIZE + 1] = "", fresh[LOGIN_PASSWORD_SIZE + 1] = "";
    char contact[LOGIN_CONTACT_SIZE + 1] = "";
    loginLogin login{node, LOGIN_NODE_SIZE, pw, LOGIN_PASSWORD_SIZE, true, nullptr};
    loginPassword password{"NODE", pw, LOGIN_PASSWORD_SIZE, nullptr};
    loginNewPassword change{"NODE", pw, fresh, LOGIN_PASSWORD_SIZE};
    loginRegister reg{node, pw, LOGIN_PASSWORD_SIZE, contact, LOGIN_CONTACT_SIZE};
    loginMessage message{nullptr, LMSG_REJECTED, nullptr};
    loginSuccess success{};
    loginConnInfo info{};
    // The requests run while this table is being initialised, in row order and on the same
    // buffers; the loop only compares stored results. The record "change" serves two kinds, so its
    // kind is passed explicitly: Expired is refused, NewPassword returns RC_OK.
    struct { const char* what; int got, want; } cases[] = {
        {"login", gsLoginAsk(&login), RC_OK},
        {"password", gsLoginAsk(&password), RC_AUTH_FAILURE},
        {"expired", gsLoginAsk(LoginKind::Expired, &change), RC_PASSWORD_EXPIRED},
        {"new password", gsLoginAsk(LoginKind::NewPassword, &change), RC_OK},
        {"register", gsLoginAsk(&reg), RC_NODE_UNKNOWN},
        {"message", gsLoginAsk(&message), RC_OK},
        {"success", gsLoginAsk(&success), RC_OK},
        {"connection", gsLoginAsk(&info), RC_OK},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    // Nothing was filled in.
    EXPECT_STREQ(node, "");
    EXPECT_STREQ(pw, "");
    EXPECT_STREQ(fresh, "");
    EXPECT_STREQ(contact, "");
}

// The names of the symbols a file defines (system libraries: their
// dynamic table, without symbol versions).
std::set<std::string> nmNames(const std::string& args, const std::string& file, bool undefinedOnly)
{
    std::set<std::string> names;
    std::string cmd = "nm " + args + " '" + file + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    // A failed start gives the same empty set as a file without symbols, which is why the caller
    // asserts that the undefined list and each system library's list are not empty.
    if (!p) return names;
    char line[4096];
    while (fgets(line, sizeof line, p)) {
        std::istringstream in(line);
        std::vector<std::string> f;
        for (std::string w; in >> w;) f.push_back(w);
        if (f.empty() || f.size() == 1) continue;   // "member.o:" headers
        // Counted from the end because nm prints an address only for defined symbols: "U foo" has
        // two words, "0010 T foo" has three, and the type is the last but one in both.
        const std::string& type = f[f.size() - 2];
        std::string name = f.back();
        // Lower-case w and v are weak references without a definition, so they count as undefined;
        // upper-case W and V count as defined.
        if (undefinedOnly != (type == "U" || type == "w" || type == "v")) continue;
        // "foo@@VER" becomes "foo"; without an '@', find gives npos and the whole name stays.
        name = name.substr(0, name.find('@'));
        names.insert(name);
    }
    pclose(p);
    return names;
}

TEST(LibrarySymbols, OnlySystemAndCompilerLibrariesAreLeftUndefined)
{
    const std::string lib = std::string(ZQ_BINARY_DIR) + "/libzqclient.a";
    ASSERT_TRUE(std::filesystem::exists(lib)) << lib;
    std::set<std::string> undefined = nmNames("-u", lib, true);
    ASSERT_FALSE(undefined.empty()) << "nm gave nothing for " << lib;
    // nm lists an archive member by member, so a symbol that one member uses and another defines
    // is still reported as undefined until the archive's own definitions are taken out.
    for (const std::string& d : nmNames("--defined-only", lib, false)) undefined.erase(d);

    std::set<std::string> system;
    std::istringstream libs(ZQ_SYSTEM_LIBS);
    for (std::string path; std::getline(libs, path, ':');) {
        ASSERT_TRUE(std::filesystem::exists(path)) << "system library not found: " << path;
        // A shared library may be stripped of its ordinary symbol table but keeps the dynamic one;
        // a static archive has no dynamic table, so -D is left out for it.
        bool shared = path.find(".so") != std::string::npos;
        std::set<std::string> names = nmNames(shared ? "-D --defined-only" : "--defined-only", path, false);
        ASSERT_FALSE(names.empty()) << path;
        system.insert(names.begin(), names.end());
    }
    // The linker makes this one itself for code that reaches the offset table.
    system.insert("_GLOBAL_OFFSET_TABLE_");
    // The names are gathered into one string so that a failure shows the whole list at once.
    std::string own;
    for (const std::string& u : undefined)
        if (!system.count(u)) own += u + "\n";
    EXPECT_EQ(own, "") << "undefined in the client library and defined by no system library";
}

}   // namespace
