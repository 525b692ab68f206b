// The installed-library fixture: install, compile and run outside
// programs, read what the installed objects say of themselves.
#include "tests/support/installedlib.h"

#include <sstream>
#include <sys/stat.h>

#ifndef ZQ_API_CFLAGS
// An empty default, so that the compile command in build can add the flags whether or not the
// build defines them.
#define ZQ_API_CFLAGS ""
#endif

// Without components one cmake run installs everything; otherwise each component gets its own run,
// with the time limit applying to each run and not to the sum.
ZqtChildResult zqtInstallBuild(const std::string& prefix, const std::vector<std::string>& components, int seconds)
{
    ZqtChild install;
    install.argv = {ZQ_CMAKE_COMMAND, "--install", ZQ_BINARY_DIR, "--prefix", prefix};
    install.seconds = seconds;
    if (components.empty()) return zqtRunChild(install);
    ZqtChildResult r;
    for (const std::string& component : components) {
        // Keeps the five common arguments and drops the --component pair of the round before, so
        // each run names one component.
        install.argv.resize(5);
        install.argv.insert(install.argv.end(), {"--component", component});
        r = zqtRunChild(install);
        if (r.status != 0) break;
    }
    return r;
}

std::map<std::string, std::string> zqtNameValues(const std::string& text)
{
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) {
        // Splits at the first space, so "a b c" gives name "a" and value "b c"; a line without a
        // space is skipped.
        size_t sp = l.find(' ');
        if (sp != std::string::npos) out.emplace(l.substr(0, sp), l.substr(sp + 1));
    }
    return out;
}

std::vector<std::string> zqtNeededLibraries(const std::string& readelf)
{
    std::vector<std::string> out;
    std::istringstream in(readelf);
    std::string l;
    while (std::getline(in, l)) {
        if (l.find("(NEEDED)") == std::string::npos) continue;
        // Takes the text between the brackets: a line ending in [libc.so.6] gives libc.so.6.
        out.push_back(l.substr(l.find('[') + 1, l.find(']') - l.find('[') - 1));
    }
    return out;
}

bool zqtSystemLibrary(const std::string& lib)
{
    for (const char* system : {"libc.so", "libm.so", "libstdc++", "libgcc_s", "libasan", "libubsan", "ld-linux"})
        if (lib.rfind(system, 0) == 0) return true;
    return false;
}

void ZqtInstalledLibs::installComponents(const std::vector<std::string>& components)
{
    // mkdir fails if the folder already exists, so this can run only once per test.
    ASSERT_EQ(mkdir(logDir.c_str(), 0700), 0);
    ZqtChildResult r = zqtInstallBuild(prefix, components);
    ASSERT_EQ(r.status, 0) << r.output;
}

ZqtChildResult ZqtInstalledLibs::sh(const std::string& command, int seconds) const
{
    ZqtChild c;
    c.argv = {"/bin/sh", "-c", command};
    c.env = {"PKG_CONFIG_PATH=" + prefix + "/lib/pkgconfig"};
    c.seconds = seconds;
    return zqtRunChild(c);
}

std::string ZqtInstalledLibs::build(const std::string& source, const std::string& name,
                                    const std::string& packages) const
{
    std::string exe = top.file(name);
    // The source comes before the libraries because the linker may resolve symbols from left to
    // right. With -Werror a warning, also one from an included header, fails the build.
    ZqtChildResult r = sh("gcc -std=c99 -Wall -Werror " + std::string(ZQ_API_CFLAGS) + " -o " + exe + " " + source +
                          " $(pkg-config --cflags --libs " + packages + ")");
    EXPECT_EQ(r.status, 0) << r.output;
    return exe;
}

bool ZqtInstalledLibs::startServer(const std::string& config)
{
    // The server has to run first, since the stanza needs the port it got. The file goes into the
    // installation folder, so the components must be installed before.
    if (!server.startOnClientPort(config)) return false;
    zqtWriteFile(oryx + "/zqv.sys", zqtServerStanza("loop", server.port()));
    return true;
}

ZqtChildResult ZqtInstalledLibs::run(const std::vector<std::string>& argv) const
{
    ZqtChild c;
    c.argv = argv;
    c.env = {"ZQVI_DIR=" + oryx, "ZQVI_LOG=" + logDir, "ZQVI_CONFIG", "LD_LIBRARY_PATH=" + prefix + "/lib",
             "ASAN_OPTIONS=detect_leaks=1"};
    c.seconds = 60;
    return zqtRunChild(c);
}

void ZqtInstalledLibs::expectExportsExactly(const std::string& library, const std::set<std::string>& calls) const
{
    ZqtChildResult nm = sh("nm -D --defined-only " + library);
    ASSERT_EQ(nm.status, 0) << nm.output;
    std::set<std::string> seen;
    std::istringstream in(nm.output);
    std::string addr, type, name;
    // Each line of nm for a defined symbol has three fields: address, type and name.
    while (in >> addr >> type >> name) {
        if (type == "A") continue;   // the version node itself
        // Cuts off a symbol version, so name@@VERS_1 is compared as name.
        std::string bare = name.substr(0, name.find('@'));
        EXPECT_TRUE(calls.count(bare)) << "exported: " << name << " (" << type << ")";
        seen.insert(bare);
    }
    // The loop reports each export that is not expected; this comparison also catches expected
    // calls that are missing.
    EXPECT_EQ(seen, calls);
}
