// The mount table zqvc reads, taken from the environment in test builds
// only, so that tests can make a folder of their own a file space.
#pragma once

constexpr const char* TEST_MOUNT_TABLE_ENV = "ZQ_TEST_MOUNT_TABLE";

// In a test build with the variable set: the mount table is that file.
void clTestMountTable();
