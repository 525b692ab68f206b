// Test support: the yield hook of the test programs and temporary trees.
#include "tests/support/testsupport.h"
#include "runtime/switchproc.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

long zqtSwitchCount = 0;
long zqtSwitchReentries = 0;
static bool inSwitch = false;

void SwitchProcess(int)
{
    if (inSwitch) ++zqtSwitchReentries;
    inSwitch = true;
    ++zqtSwitchCount;
    inSwitch = false;
}

void zqtResetSwitchCount() { zqtSwitchCount = 0; zqtSwitchReentries = 0; }

TempDir::TempDir()
{
    const char* base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/zqtest.XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string zqtReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void zqtWriteFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}
