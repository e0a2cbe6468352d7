// Shared by the tests of saving, loading and resetting: the game started by
// the real start-up with its home (and so its save area) in a folder of the
// test's own, the save functions called through the method values their
// global script bound, and the save file read and written on disk.
#pragma once

#include <gtest/gtest.h>
#include <json-c/json.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>

#include "runner/data/file_support.h"
#include "runner/gamedata/save_area.h"
#include "runner/data/save_paths.h"
#include "tests/game/code/game_code_fixture.h"
#include "tests/game/code/skill_tree_stand_in.h"
#include "tests/support/home_environment.h"

namespace save_load_fixture {

inline std::string FileText(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return "<missing>";
    std::string text;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
    std::fclose(file);
    return text;
}

inline void WriteFileText(const std::string& path, const std::string& text) {
    Support_CreateDirectoriesForFile(path.c_str());
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

// A parsed JSON document, released with its owner.
using Json = std::unique_ptr<json_object, decltype(&json_object_put)>;
inline Json ParseJson(const std::string& text) { return Json(json_tokener_parse(text.c_str()), json_object_put); }

// The member's JSON text, or "<none>".
inline std::string MemberText(json_object* object, const char* name) {
    json_object* member = nullptr;
    if (!json_object_object_get_ex(object, name, &member)) return "<none>";
    return json_object_to_json_string_ext(member, JSON_C_TO_STRING_PLAIN);
}

// True when both texts parse to equal JSON values, members in any order.
inline bool SameJson(const std::string& a, const std::string& b) {
    Json x = ParseJson(a), y = ParseJson(b);
    return x && y && json_object_equal(x.get(), y.get()) != 0;
}

class SaveRun : public game_code_fixture::GameRun {
protected:
    void SetUp() override {
        GameRun::SetUp();
        char pattern[] = "/tmp/vandrel_save_load_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        for (const char* folder : {"/tmp", "/data"}) ASSERT_EQ(mkdir((root_ + folder).c_str(), 0700), 0);
        home_ = std::make_unique<HomeEnvironment>(root_);
    }
    void TearDown() override {
        GameRun::TearDown();
        home_.reset();
        Directory_DeleteRecursive(root_.c_str());
    }

    // The game in its own room order (from the boot room), its data written
    // to a folder of the run's own, which is the program folder it sees.
    bool StartGame() {
        if (!Start({3, 7, 4, 5, 9, 6, 0, 1, 2, 8})) return false;
        saveArea_ = Platform_GetSaveDirectory();
        if (!saveArea_.empty() && saveArea_.back() != '/') saveArea_ += '/';
        bundle_ = Platform_GetBundleDirectory();
        // What start-up printed is no business of the save functions.
        debug.text.clear();
        return true;
    }
    // Stops the runner and starts it again on the same save area, as a new
    // session of the game would.
    bool Restart() {
        harness_.Stop();
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
        ResetState();
        Startup_InstallGameFileHooks();
        GameFile_SetDescriptorInit(Game_DescriptorInit);
        return StartGame();
    }

    // Calls the method value held in the global, with self as given.
    vnl::Value CallSave(const char* function, std::initializer_list<vnl::Value> args, CInstance* self = nullptr) {
        vnl::Frame f("save_load_test", self, nullptr);
        return vnl::CallMethodArgs(f, Global(function), args);
    }

    std::string SavePath() const { return saveArea_ + "savegame.json"; }
    std::string SaveText() const { return FileText(SavePath()); }
    void WriteSave(const std::string& text) { WriteFileText(SavePath(), text); }
    // The debug console's lines so far, and forgetting them.
    std::string TakeDebug() {
        std::string text = debug.text;
        debug.text.clear();
        return text;
    }

    std::string root_;
    std::string saveArea_;
    std::string bundle_;
    std::unique_ptr<HomeEnvironment> home_;
};

}  // namespace save_load_fixture
