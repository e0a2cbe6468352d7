// Shared by the tests of the game's code: the game's data made once from
// assets/ with a chosen room order, the real start-up on it with the game's
// own descriptor (no service faked), and reads of globals, instance
// variables and grids as the game's code makes them.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_code.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/vm/authoring_ds.h"
#include "tests/app/app_test_util.h"
#include "tests/game/game_assets_data.h"

VNL_VAR(room);
VNL_FUNC(audio_is_playing);
VNL_FUNC(ds_grid_destroy);
VNL_FUNC(struct_exists);
VNL_FUNC(struct_get);
VNL_FUNC(struct_get_names);
VNL_FUNC(struct_set);
VNL_VAR(biome_id);
VNL_VAR(butterfly);
VNL_VAR(enemies);
VNL_VAR(fill_density);
VNL_VAR(fish);
VNL_VAR(macro_pass_count);
VNL_VAR(macro_scale);
VNL_VAR(macro_smooth);
VNL_VAR(micro_smooth);
VNL_VAR(r1_cluster_size);
VNL_VAR(r1_clusters);
VNL_VAR(r1_start_depth);
VNL_VAR(r1_tile_index);
VNL_VAR(r1_type);
VNL_VAR(r2_count);
VNL_VAR(r2_start_depth);
VNL_VAR(r2_tile_index);
VNL_VAR(temp_micro_grid);
VNL_VAR(tile_drops);
VNL_VAR(tile_hp);
VNL_VAR(gen_state);
VNL_FUNC(instance_find);
VNL_FUNC(instance_exists);
VNL_FUNC(instance_number);
VNL_FUNC(room_goto);
VNL_FUNC(ds_grid_width);
VNL_FUNC(ds_grid_height);
VNL_FUNC(ds_exists);
VNL_FUNC(variable_global_get);
VNL_FUNC(variable_global_set);
VNL_VAR(_system);
VNL_VAR(__protection_grid);
VNL_VAR(__state);
VNL_VAR(__frames);
VNL_VAR(__default_font);

namespace game_code_fixture {

// The game's data from assets/, its rooms in the given order (the first is
// where the game starts); made once per order.
inline const std::vector<uint8_t>& GameBytes(const std::vector<uint32_t>& order) {
    static std::map<std::vector<uint32_t>, std::vector<uint8_t>> made;
    auto found = made.find(order);
    if (found != made.end()) return found->second;
    databuild::Description d = GameAssetsData().description;
    if (d.header) d.header->roomOrder = order;
    return made[order] = databuild::Build(d);
}

// Keeps in every room only the instances for which keep(room index, object)
// holds, without their creation codes, and drops the rooms' creation codes.
template <typename Keep>
void KeepInstances(databuild::Description& d, Keep keep) {
    for (size_t r = 0; r < d.rooms->size(); ++r) {
        databuild::RoomDescription& room = (*d.rooms)[r];
        room.creationCode = -1;
        std::vector<databuild::RoomInstance> kept;
        std::set<int32_t> keptIds;
        for (const databuild::RoomInstance& instance : room.instances) {
            if (!keep(r, instance.objectIndex)) continue;
            databuild::RoomInstance copy = instance;
            copy.creationCode = -1;
            copy.preCreationCode = -1;
            kept.push_back(copy);
            keptIds.insert(instance.id);
        }
        room.instances = kept;
        std::vector<int32_t> order;
        for (int32_t id : room.creationOrder) {
            if (keptIds.count(id)) order.push_back(id);
        }
        room.creationOrder = order;
        for (databuild::LayerRecord& layer : room.layers) {
            std::vector<int32_t> ids;
            for (int32_t id : layer.instances) {
                if (keptIds.count(id)) ids.push_back(id);
            }
            layer.instances = ids;
        }
    }
}

// The game starting in the generation room, then the biomes.
inline const std::vector<uint32_t> kGenerationFirst = {6, 0, 1, 2, 3, 7, 4, 5, 9, 8};
// The game's own room order, starting in the boot room, whose objects have
// no code yet: the file the build writes.
inline const std::vector<uint32_t> kBootFirst = {};

class GameRun : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        Run_ResetServices();
        GameFile_SetDescriptorInit(Game_DescriptorInit);
    }
    void TearDown() override {
        if (harness_.Started()) harness_.Stop();
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
        AppTest::TearDown();
    }
    // On the null graphics device by default, as the runner always has a
    // device (the null one where OpenGL cannot start): the game's text
    // library starts only where its shader compiles, and the rooms' camera
    // draws the world through its post shader.
    bool Start(const std::vector<uint32_t>& order, bool nullGraphics = true) {
        HarnessOptions options;
        if (order.empty()) {
            options.gameDataPath = GAME_DATA_FILE;
        } else {
            options.gameData = GameBytes(order);
        }
        options.nullGraphics = nullGraphics;
        return harness_.Start(options);
    }

    vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
        vnl::Frame f("game_code_test", nullptr, nullptr);
        return vnl::CallArgs(f, function, args);
    }
    // The text library's state as its own static holds it (no call builds
    // it), or undefined.
    vnl::Value TextLibrary() {
        return vnl::Member(vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_system), vnl_var__system);
    }
    vnl::Value Global(const char* name) { return Call(vnl_fn_variable_global_get, {name}); }
    void SetGlobal(const char* name, const vnl::Value& value) { Call(vnl_fn_variable_global_set, {name, value}); }
    int32_t Room() {
        vnl::Frame f("game_code_test", nullptr, nullptr);
        return vnl::Get(f, vnl_var_room).Int();
    }
    // The first instance of an object, or noone (-4).
    vnl::Value First(int32_t object) {
        return Call(vnl_fn_instance_find, {game::AssetRef(game::AssetType::Object, object), 0});
    }
    vnl::Value Variable(const vnl::Value& instance, const LinkRecord& variable) {
        vnl::Frame f("game_code_test", nullptr, nullptr);
        return vnl::GetOn(f, instance, variable);
    }
    // Every cell of a grid, column-major.
    std::vector<double> Cells(int32_t grid, int32_t width, int32_t height) {
        std::vector<double> cells(size_t(width) * size_t(height));
        for (int32_t x = 0; x < width; ++x) {
            for (int32_t y = 0; y < height; ++y) {
                RValue cell = RValue_MakeReal(-1);
                DsGrid_Get(&cell, grid, x, y);
                cells[size_t(x) * size_t(height) + size_t(y)] = RValue_AsReal(&cell);
                RValue_Free(&cell);
            }
        }
        return cells;
    }
    // Runs frames one at a time until done() holds; the frames run, or -1
    // when limit passed first.
    template <typename Done>
    int32_t StepUntil(int32_t limit, Done done) {
        for (int32_t frame = 1; frame <= limit; ++frame) {
            if (harness_.StepFrames(1) != 1) return -1;
            if (done()) return frame;
        }
        return -1;
    }

    RunnerHarness harness_;
};

}  // namespace game_code_fixture
