// The game's data made from the repository's assets, once per test program:
// most game tests read it unchanged, and making it renders every sound of
// the game. Tests that change the folder, or check that two builds agree,
// make their own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_manifest.h"

inline const game::GameData& GameAssetsData() {
    static const game::GameData data = [] {
        game::AssetFolder folder;
        game::GameData made;
        std::vector<std::string> errors;
        EXPECT_TRUE(game::ReadAssetFolder(GAME_ASSETS_DIR, &folder, &errors)) << (errors.empty() ? "" : errors[0]);
        EXPECT_TRUE(game::MakeGameData(folder, game::kManifest, GAME_FONT_DIR, &made, &errors))
            << (errors.empty() ? "" : errors[0]);
        return made;
    }();
    return data;
}
