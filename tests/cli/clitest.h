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
