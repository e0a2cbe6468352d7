// The game's own data for the benchmarks that run the game in process, made
// from the repository's assets (BENCH_ASSETS_DIR, BENCH_FONT_DIR) with the
// room order and window the benchmark needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_manifest.h"
#include "tools/databuild/databuild.h"

struct BenchGameShape {
    std::vector<uint32_t> roomOrder;  // empty: the game's own order
    int32_t windowWidth = 0, windowHeight = 0;
    bool sizeable = false;  // the back buffer follows the window
};

// False, with `bytes` left empty, when the assets do not make a game.
inline bool BenchGameData(const BenchGameShape& shape, std::vector<uint8_t>* bytes) {
    game::AssetFolder folder;
    std::vector<std::string> errors;
    game::GameData data;
    if (!game::ReadAssetFolder(BENCH_ASSETS_DIR, &folder, &errors) ||
        !game::MakeGameData(folder, game::kManifest, BENCH_FONT_DIR, &data, &errors) || !data.description.header) {
        bytes->clear();
        return false;
    }
    databuild::Header& header = *data.description.header;
    if (!shape.roomOrder.empty()) header.roomOrder = shape.roomOrder;
    header.windowWidth = shape.windowWidth;
    header.windowHeight = shape.windowHeight;
    if (shape.sizeable) header.optionWord |= 0x40;
    *bytes = databuild::Build(data.description);
    return true;
}
