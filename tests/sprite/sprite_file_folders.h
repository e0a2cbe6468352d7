// The folders of the sprite tests that load files: a save area and a game
// folder under a temporary root, installed as the file layer's path sources
// (Make) and removed again with the mappings forgotten (Remove).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "runner/data/save_paths.h"

class SpriteFileFolders {
public:
    // The current folders (with their closing "/"), "" outside Make and Remove.
    static std::string& SaveArea() {
        static std::string folder;
        return folder;
    }
    static std::string& GameFolder() {
        static std::string folder;
        return folder;
    }

    // Makes the folders under a new root named after prefix.
    void Make(const char* prefix) {
        std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        SaveArea() = root_ + "/save/";
        GameFolder() = root_ + "/game/";
        std::filesystem::create_directories(SaveArea());
        std::filesystem::create_directories(GameFolder());
        SavePathSources sources;
        sources.saveArea = [] { return SaveArea().c_str(); };
        sources.workingFolder = [] { return GameFolder().c_str(); };
        LoadSave_SetPathSources(sources);
    }

    void Remove() {
        LoadSave_SetPathSources(SavePathSources{});
        SavePath_FreeCachedPaths();
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
        root_.clear();
        SaveArea().clear();
        GameFolder().clear();
    }

private:
    std::string root_;
};
