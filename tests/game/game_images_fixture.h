// Shared by the image tests of the game's data: a copy of assets/ in a
// temporary folder with the sprite and tile-set tables replaced and small
// pixel maps added, and the game's data made from it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_manifest.h"
#include "tests/game/game_assets_data.h"
#include "tests/support/temp_path.h"

// The fixture's sprites by index.
constexpr int32_t kSprA = 0, kSprMask = 1, kSprOwn = 2, kSprPot = 3, kSprPanel = 4, kSprTilesCol = 5,
                  kSprNone = 6;

// Every kind of row: a precise animated sprite with derived frames and an
// enlargement, a rect mask-only one, own and own-pot ones, a nine-slice
// panel, the collision sprite of tile set 0, a row without a source and a
// gap (7).
inline const char* const kFixtureSprites =
    "0 spr_a sprites/spr_a.px precise\n"
    "1 spr_mask sprites/spr_mask.px mask-only\n"
    "2 spr_own sprites/spr_own.px own\n"
    "3 spr_pot sprites/spr_pot.px own-pot\n"
    "4 spr_panel sprites/spr_panel.px nine-slice=2:1:2:3\n"
    "5 spr_tiles_col tilesets/ts_a.px precise\n"
    "6 spr_none - -\n"
    "8 spr_after_gap - -\n";

inline const char* const kFixtureTilesets =
    "0 ts_a tilesets/ts_a.px -\n"
    "2 ts_none - -\n";

inline std::map<std::string, std::string> FixtureMaps() {
    return {
        {"sprites/spr_a.px",
         "size 4 3\norigin 1 2\nfps 10\nscale 2\na aqua\nf foam\n"
         "frame\n.aa.\naffa\n.a..\n"
         "frame\n....\naffa\n.aa.\n"
         "frame mirror 0\n"},
        {"sprites/spr_mask.px", "size 3 4\norigin 1 4\ni ink\nframe\niii\niii\niii\niii\n"},
        {"sprites/spr_own.px", "size 5 3\norigin 0 0\nw white\nframe\nwwwww\nw...w\nwwwww\n"},
        {"sprites/spr_pot.px", "size 5 3\norigin 0 0\nr red\nb #1020ff\noffpalette\nframe\nrbrbr\nbrbrb\nrbrbr\n"},
        // Corners red, edges gold, centre night: a stretched copy keeps the
        // corners and edges' widths.
        {"sprites/spr_panel.px",
         "size 6 6\norigin 0 0\nr red\ng gold\nn night\nframe\n"
         "rrggrr\nggnngg\nggnngg\nrrggrr\nrrggrr\nrrggrr\n"},
        // Tile 0 empty, tile 1 solid, tile 2 solid in its left half.
        {"tilesets/ts_a.px",
         "size 4 4\norigin 0 0\nscale 4\ns stone\n"
         "frame\n....\n....\n....\n....\n"
         "frame\nssss\nssss\nssss\nssss\n"
         "frame\nss..\nss..\nss..\nss..\n"},
    };
}

// A copy of assets/ named name in the temporary folder, its sprite and
// tile-set tables replaced (empty: no rows) and files written into it.
inline std::string FixtureFolder(const std::string& name, const char* sprites = kFixtureSprites,
                                 const char* tilesets = kFixtureTilesets,
                                 const std::map<std::string, std::string>& files = FixtureMaps()) {
    namespace fs = std::filesystem;
    const std::string dir = Test_TempPath(name.c_str());
    fs::remove_all(dir);
    fs::copy(GAME_ASSETS_DIR, dir, fs::copy_options::recursive);
    // The objects, particle systems and rooms of the copy are their
    // placeholders: their sources name sprites the fixture does not have.
    // So are its sounds, which no image test hears and which would take
    // most of each build of the fixture's data.
    for (const char* table :
         {"/index/objects.txt", "/index/particles.txt", "/index/rooms.txt", "/index/sounds.txt"}) {
        std::ifstream in(dir + table);
        std::string placeholders, line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string index, rowName, source, flags;
            words >> index >> rowName >> source >> flags;
            placeholders += index.empty() || index[0] == '#' ? "" : index + " " + rowName + " - " + flags + "\n";
        }
        in.close();
        std::ofstream(dir + table, std::ios::trunc) << placeholders;
    }
    std::ofstream(dir + "/index/sprites.txt", std::ios::trunc) << sprites;
    std::ofstream(dir + "/index/tilesets.txt", std::ios::trunc) << tilesets;
    for (const auto& [path, text] : files) {
        fs::create_directories(fs::path(dir + "/" + path).parent_path());
        std::ofstream(dir + "/" + path, std::ios::binary | std::ios::trunc) << text;
    }
    return dir;
}

// The game's data made from a fixture folder.
inline game::GameData MakeFixtureData(const std::string& folder) {
    game::AssetFolder assets;
    std::vector<std::string> errors;
    EXPECT_TRUE(game::ReadAssetFolder(folder, &assets, &errors)) << (errors.empty() ? "" : errors[0]);
    game::GameData data;
    EXPECT_TRUE(game::MakeGameData(assets, game::kManifest, GAME_FONT_DIR, &data, &errors, GameTestSwitches()))
        << (errors.empty() ? "" : errors[0]);
    return data;
}
