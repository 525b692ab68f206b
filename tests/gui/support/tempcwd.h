// A test's working directory moved into a fresh temporary directory (where
// the icon library is icons.ncc) and moved back at the end.
#pragma once
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

class TempCwd {
public:
    TempCwd()
    {
        if (!getcwd(old_, sizeof old_)) ADD_FAILURE() << "getcwd";
        if (chdir(dir_.path().c_str()) != 0) ADD_FAILURE() << "chdir " << dir_.path();
    }
    ~TempCwd()
    {
        if (chdir(old_) != 0) ADD_FAILURE() << "chdir back";
    }
    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
    char old_[4096];
};
