// The game's data made from the repository's assets, once per test program:
// most game tests read it unchanged. Tests that change the folder, or check that two builds agree,
// make their own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_manifest.h"

// How the tests make the game's data from an assets folder: each sound whose
// recipe the build's tool rendered is taken from the build's rendered sounds
// (GAME_SOUND_CACHE) instead of rendered again; the tests only read them.
inline game::BuildSwitches GameTestSwitches() {
    game::BuildSwitches switches;
    switches.soundCache = GAME_SOUND_CACHE;
    return switches;
}

inline const game::GameData& GameAssetsData() {
    static const game::GameData data = [] {
        game::AssetFolder folder;
        game::GameData made;
        std::vector<std::string> errors;
        EXPECT_TRUE(game::ReadAssetFolder(GAME_ASSETS_DIR, &folder, &errors)) << (errors.empty() ? "" : errors[0]);
        EXPECT_TRUE(game::MakeGameData(folder, game::kManifest, GAME_FONT_DIR, &made, &errors, GameTestSwitches()))
            << (errors.empty() ? "" : errors[0]);
        return made;
    }();
    return data;
}
