// Paths in the system's temporary folder for the files and folders tests
// write, named also by the process: ctest runs tests side by side, and
// several builds of the project may run the same tests at the same time.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

inline std::string Test_TempPath(const std::string& name) {
    return ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
}
