// The help object's paths: the options' installation directory, ZQV_DIR or
// the default, each joined to the volume pattern with one slash.
#include "gui/controllers/help.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optrecord.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Checks how DcgHelp builds its two paths while a test controls both the environment and the
// process options object. Env sets or clears ZQV_DIR for a scope, and its destructor restores the
// earlier state, so one case does not leak into the next. The options object is deleted before a
// help object is made, which leaves the directory to the environment or the default; one test then
// installs a record and calls cgReInitialize to see the paths rebuilt.
struct Env {
    explicit Env(const char* value)
    {
        if (const char* old = getenv("ZQV_DIR")) saved = old, had = true;
        if (value) setenv("ZQV_DIR", value, 1);
        else unsetenv("ZQV_DIR");
    }
    ~Env()
    {
        if (had) setenv("ZQV_DIR", saved.c_str(), 1);
        else unsetenv("ZQV_DIR");
    }
    std::string saved;
    bool had = false;
};

TEST(Help, WithoutOptionsTheDirectoryComesFromTheEnvironmentOrTheDefault)
{
    optDeleteProcessObject();
    struct Case { const char* env; const char* want; };
    for (const Case& c : {Case{nullptr, "/usr/oryx/%s/zqvhelp"}, Case{"/opt/z", "/opt/z/%s/zqvhelp"},
                          Case{"/opt/z/", "/opt/z/%s/zqvhelp"}, Case{"", "%s/zqvhelp"}}) {
        Env env(c.env);
        DcgHelp help("%s/zqvhelp", nullptr);
        EXPECT_STREQ(help.cgGetHelpPath(), c.want) << (c.env ? c.env : "unset");
        // With no second name the path is the directory part alone: "/opt/z/%s/zqvhelp" cut at its
        // '%' gives "/opt/z/", and an empty ZQV_DIR gives an empty string.
        EXPECT_STREQ(help.cgGetSecondPath(), std::string(c.want).substr(0, std::string(c.want).find('%')).c_str());
    }
}

TEST(Help, ReInitialiseTakesTheOptionsDirectory)
{
    Env env("/from/env");
    optDeleteProcessObject();
    DcgHelp help("%s/zqvhelp", "second");
    EXPECT_STREQ(help.cgGetHelpPath(), "/from/env/%s/zqvhelp");
    clientOptions rec{};
    optStubSetRecord(&rec);
    help.cgReInitialize();
    EXPECT_STREQ(help.cgGetHelpPath(), "%s/zqvhelp") << "an empty installation directory is used as it is";
    snprintf(rec.zq_dir, sizeof rec.zq_dir, "/inst");
    help.cgReInitialize();
    EXPECT_STREQ(help.cgGetHelpPath(), "/inst/%s/zqvhelp");
    EXPECT_STREQ(help.cgGetSecondPath(), "/inst/second");
    // The record is a local of this test, so the stub has to drop it before it goes out of scope.
    optStubSetRecord(nullptr);
}

TEST(Help, LongNamesAreCutToTheirFields)
{
    optDeleteProcessObject();
    std::string dir(2000, 'd');
    Env env(dir.c_str());
    std::string volume(600, 'v');
    DcgHelp help(volume.c_str(), volume.c_str());
    EXPECT_EQ(std::string(help.cgGetHelpPath()).size(), size_t(HELP_PATH_LEN - 1));
    EXPECT_EQ(std::string(help.cgGetHelpPath()).substr(0, 5), "ddddd");
}

}   // namespace
