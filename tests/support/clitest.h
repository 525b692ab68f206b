// Shared pieces of the command-line client's tests: the built message
// repository for the message family, standard input from a text, and the
// paths of the built program and of the pseudo-terminal harness.
#pragma once
#include "tests/support/msgfixture.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// Messages from the built repository, the error log in a fresh folder.
class CliMessages : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override { zqtReportsTo(dir.path()); }
    // Standard input reads this text from now on.
    void feedStdin(const std::string& text)
    {
        std::string f = dir.file("stdin.txt");
        zqtWriteFile(f, text);
        ASSERT_NE(std::freopen(f.c_str(), "r", stdin), nullptr);
    }
};

inline std::string cliProgram() { return std::string(ZQ_BINARY_DIR) + "/cli/zqvc"; }
inline std::string ptyHarness() { return std::string(ZQ_SOURCE_DIR) + "/tests/cli/ptyrun.py"; }

#include <map>

#include <vector>

// A JSON string literal of a text (bytes above 127 as \u00XX: the harness
// sends them back as single bytes).
inline std::string jsonText(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') { out += '\\'; out += (char)c; }
        else if (c < 0x20 || c >= 0x7f) {
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04x", c);
            out += u;
        } else out += (char)c;
    }
    return out + "\"";
}

inline std::string unhex(const std::string& h)
{
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2) out += (char)std::stoi(h.substr(i, 2), nullptr, 16);
    return out;
}

// Runs argv on a fresh pseudo-terminal through the harness with a script
// (JSON text, see ptyrun.py); the harness's results by key ("screen",
// "status", "stty.start", "stty.end", ...).
inline std::map<std::string, std::string> runOnPty(const std::string& scriptJson,
                                                   const std::vector<std::string>& argv,
                                                   const std::string& scratchDir)
{
    std::string scriptFile = scratchDir + "/pty-script.json";
    zqtWriteFile(scriptFile, scriptJson);
    std::string cmd = "python3 " + ptyHarness() + " " + scriptFile + " --";
    for (const std::string& a : argv) cmd += " '" + a + "'";
    std::map<std::string, std::string> out;
    std::string text = zqtCommandOutput(cmd);
    size_t p = 0;
    while (p < text.size()) {
        size_t e = text.find('\n', p);
        if (e == std::string::npos) e = text.size();
        std::string line = text.substr(p, e - p);
        size_t sp = line.find(' ');
        if (sp != std::string::npos) out[line.substr(0, sp)] = unhex(line.substr(sp + 1));
        p = e + 1;
    }
    return out;
}
