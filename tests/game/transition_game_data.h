// The game's data with two rooms emptied of their instances (the intro
// room, where runs start, and the skill-tree room): the small game on which
// the transition tests run the game's own code.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_manifest.h"
#include "tests/game/game_assets_data.h"

namespace transition_game_data {

constexpr int32_t kStartRoom = game::rm_intro;
constexpr int32_t kOtherRoom = game::rm_skill_tree;

// The data, the run starting in the intro room. With `cameraStandIn` the
// camera object keeps no events: an instance of it is a stand-in whose view
// surface a test sets. With `smallWindow` the window is 64 by 48, for runs
// whose every frame goes through a program on the software renderer.
inline const std::vector<uint8_t>& TwoRoomBytes(bool cameraStandIn = false, bool smallWindow = false) {
    static std::vector<uint8_t> made[4];
    std::vector<uint8_t>& bytes = made[(cameraStandIn ? 1 : 0) + (smallWindow ? 2 : 0)];
    if (!bytes.empty()) return bytes;
    databuild::Description d = GameAssetsData().description;
    if (d.header) d.header->roomOrder = {4, 9, 3, 7, 8, 5, 6, 0, 1, 2};
    if (d.header && smallWindow) {
        d.header->windowWidth = 64;
        d.header->windowHeight = 48;
    }
    if (d.rooms) {
        for (int32_t index : {kStartRoom, kOtherRoom}) {
            databuild::RoomDescription& room = (*d.rooms)[size_t(index)];
            room.instances.clear();
            room.creationOrder.clear();
            room.creationCode = -1;
            for (databuild::LayerRecord& layer : room.layers) layer.instances.clear();
        }
    }
    if (cameraStandIn && d.objects && size_t(game::obj_camera) < d.objects->size()) {
        (*d.objects)[size_t(game::obj_camera)].events.clear();
    }
    bytes = databuild::Build(d);
    return bytes;
}

}  // namespace transition_game_data
