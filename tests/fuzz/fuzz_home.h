// For fuzz targets that start the runner: HOME, XDG_DATA_HOME and TMPDIR
// pointed into a new folder under /tmp, so that the run's save area and
// temporary files live there.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Makes /tmp/<prefix>_XXXXXX with its data and tmp folders and points the
// environment at it; aborts when the folder cannot be made.
inline void FuzzHome_PointAtTempFolder(const char* prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    const std::string& root = pattern;
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    std::filesystem::create_directories(root + "/data");
    std::filesystem::create_directories(root + "/tmp");
}
