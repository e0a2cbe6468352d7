// Shared by the OpenGL tests of the game's data: the data made from a fixture
// folder, with the game's code replaced by the test's own.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/game_assets.h"
#include "game/game_manifest.h"
#include "game/game_code.h"
#include "runner/app/test_harness.h"
#include "runner/vm/authoring.h"
#include "tests/game/game_assets_data.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tools/databuild/databuild.h"

// The description with no scripts of the game's, starting in room 0 on a
// 64 x 48 window; that room, 64 x 48, holds one instance at (0, 0) of an
// added test object (its draw event the test's compiled event 0, its mask
// sprite given) over a black background.
inline databuild::Description GameGl_WithTestObject(const databuild::Description& data, const char* objectName,
                                                    int32_t mask = -1) {
    databuild::Description game = data;
    game.scripts.emplace();
    game.globalScripts.emplace();
    game.header->roomOrder = {0};
    game.header->windowWidth = 64;
    game.header->windowHeight = 48;
    databuild::ObjectDescription tester;
    tester.name = objectName;
    tester.mask = mask;
    tester.events = {{8, 0, 0}};
    const int32_t object = int32_t(game.objects->size());
    game.objects->push_back(tester);
    databuild::RoomDescription room;
    room.name = (*game.rooms)[0].name;
    room.width = 64;
    room.height = 48;
    room.instances = {RoomGl_Instance(100001, object, 0, 0)};
    RoomGl_InstancesOverBackground(room, 0xFF000000u);
    (*game.rooms)[0] = room;
    return game;
}

// The game's data from a copy of assets/ (GAME_ASSETS_DIR, GAME_FONT_DIR)
// with the given files (paths within the folder) holding the given texts;
// the description has no header when the data cannot be made (the failure
// is reported).
inline databuild::Description GameGl_AssetsWithFiles(const std::vector<std::pair<std::string, std::string>>& files) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("vandrel_gl_test_assets_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::copy(GAME_ASSETS_DIR, folder, fs::copy_options::recursive);
    for (const auto& [path, text] : files) std::ofstream(folder / path) << text;
    game::AssetFolder assets;
    game::GameData data;
    std::vector<std::string> errors;
    EXPECT_TRUE(game::ReadAssetFolder(folder.string(), &assets, &errors)) << (errors.empty() ? "" : errors[0]);
    EXPECT_TRUE(game::MakeGameData(assets, game::kManifest, GAME_FONT_DIR, &data, &errors, GameTestSwitches()))
        << (errors.empty() ? "" : errors[0]);
    fs::remove_all(folder);
    return std::move(data.description);
}

// The game's data from assets/ as they are, but for a test room, given as
// the text of its room file, in rm_biome_1's place: started first and drawn
// on a window of the given size, without views unless asked to keep the
// room's. Empty when the data cannot be made (the failure is reported).
inline std::vector<uint8_t> GameGl_AssetsWithTestRoom(const std::string& roomText, int32_t windowWidth,
                                                      int32_t windowHeight, bool keepViews = false) {
    databuild::Description game = GameGl_AssetsWithFiles({{"rooms/rm_biome_1.json", roomText}});
    if (!game.header || !game.rooms) return {};
    game.header->roomOrder = {0, 5, 9, 1, 2, 3, 4, 6, 7, 8};
    game.header->windowWidth = windowWidth;
    game.header->windowHeight = windowHeight;
    databuild::RoomDescription& room = (*game.rooms)[game::rm_biome_1];
    if (!keepViews) {
        room.flags = 0;
        for (databuild::RoomViewRecord& view : room.views) view.visible = false;
    }
    return databuild::Build(game);
}

// A room start sizes the window to the room's visible view ports, clamped to
// the display (the game's rooms have 1280 x 720): every room's ports are set
// to the description's window here, so that a test's small window keeps its
// size from room to room and each view's room pixels cover the whole window.
inline void GameGl_PortsToWindow(databuild::Description& d) {
    if (!d.header || !d.rooms) return;
    for (databuild::RoomDescription& room : *d.rooms) {
        for (databuild::RoomViewRecord& view : room.views) {
            view.xport = 0;
            view.yport = 0;
            view.wport = int32_t(d.header->windowWidth);
            view.hport = int32_t(d.header->windowHeight);
        }
    }
}

// The game's own data (code and all) started in the room order's rooms on a
// window of the given size that every room start keeps.
inline databuild::Description GameGl_StartingIn(std::vector<uint32_t> roomOrder, int32_t windowWidth,
                                                int32_t windowHeight) {
    databuild::Description d = GameAssetsData().description;
    d.header->roomOrder = std::move(roomOrder);
    d.header->windowWidth = uint32_t(windowWidth);
    d.header->windowHeight = uint32_t(windowHeight);
    GameGl_PortsToWindow(d);
    return d;
}

namespace game_gl_fixture {
VNL_VAR(room);
VNL_FUNC(instance_exists);
}  // namespace game_gl_fixture

// The room order that starts the game in the cave's generation room, which
// goes on by itself into a generated rm_biome_1.
inline std::vector<uint32_t> GameGl_CaveFirst() { return {6, 0, 1, 2, 3, 7, 4, 5, 9, 8}; }

// Steps the started game until rm_biome_1 runs with an instance of `object`
// in it, at most 3000 steps, `eachStep` before each; true once it does.
inline bool GameGl_StepIntoCave(RunnerHarness& harness, int32_t object, const std::function<void()>& eachStep = {}) {
    const auto inCave = [object] {
        vnl::Frame f("game_gl_fixture", nullptr, nullptr);
        return vnl::Get(f, game_gl_fixture::vnl_var_room).Int() == game::rm_biome_1 &&
               vnl::Call(f, game_gl_fixture::vnl_fn_instance_exists, game::AssetRef(game::AssetType::Object, object))
                   .Bool();
    };
    for (int32_t i = 0; i < 3000 && !inCave(); ++i) {
        if (eachStep) eachStep();
        if (harness.StepFrames(1) != 1) return false;
    }
    return inCave();
}
