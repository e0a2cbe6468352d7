// Shared by the tests of the lantern, its raycast and the orbital beam: the
// game's data with the boot room emptied and first and the biome rooms
// keeping their level controller, light controller and keeper (a plain
// instance of obj_player without events, standing where the test puts it),
// the real start-up on it with the game's own code (null device, seeded
// generator, the fake clock), a lantern made by the test, and the calls of
// tilemap_get recorded beside the sound calls.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "runner/gfx/gfx_device.h"
#include "runner/input/input_messages.h"
#include "tests/game/code/level_fixture.h"
#include "tests/game/code/shader_record.h"

namespace lantern_fixture {

VNL_GLOBAL(net_energy_current);
VNL_GLOBAL(scr_laser_raycast);
VNL_GLOBAL(laser_attack_speed);
VNL_GLOBAL(laser_cooldown_reduce_pct);
VNL_VAR(light_origin_x);
VNL_VAR(light_origin_y);
VNL_VAR(light_angle);
VNL_VAR(attack_cooldown);
VNL_VAR(laser_length);
VNL_VAR(laser_has_hit);
VNL_VAR(p_system);
VNL_VAR(damage_list);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(room_width);
VNL_VAR(room_height);
VNL_VAR(view_camera);
VNL_FUNC(instance_create_layer);
VNL_FUNC(instance_destroy);
VNL_FUNC(part_particles_count);
VNL_FUNC(part_particles_clear);
VNL_FUNC(random_set_seed);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);
VNL_FUNC(camera_set_view_pos);

using Cell = std::pair<int32_t, int32_t>;

inline const std::vector<uint8_t>& Bytes() {
    static const std::vector<uint8_t> bytes = [] {
        databuild::Description d = GameAssetsData().description;
        d.header->roomOrder = level_fixture::kOrder;
        (*d.objects)[size_t(game::obj_player)].events.clear();
        game_code_fixture::KeepInstances(d, [](size_t, int32_t object) {
            return object == game::obj_biom_control || object == game::obj_light_controller ||
                   object == game::obj_player;
        });
        return databuild::Build(d);
    }();
    return bytes;
}

// The cells tilemap_get was asked about, in order, while recording is on.
// Where part_particles_create put particles, always recorded.
struct Probe {
    bool on = false;
    std::vector<Cell> cells;
    std::vector<std::pair<double, double>> particles;
};
inline Probe& Probed() {
    static Probe probe;
    return probe;
}
inline BuiltinFunction g_tilemapGet = nullptr;
inline void RecordTilemapGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    g_tilemapGet(result, self, other, argc, args);
    if (Probed().on && argc >= 3) {
        Probed().cells.emplace_back(int32_t(RValue_AsReal(&args[1])), int32_t(RValue_AsReal(&args[2])));
    }
}

inline BuiltinFunction g_particlesCreate = nullptr;
inline void RecordParticles(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    g_particlesCreate(result, self, other, argc, args);
    if (argc >= 3) Probed().particles.emplace_back(RValue_AsReal(&args[1]), RValue_AsReal(&args[2]));
}

struct View {
    double x, y, w, h;
};

class LanternRun : public level_fixture::LevelRun {
protected:
    // Starts in the emptied boot room; the sound calls and tilemap_get
    // recorded.
    void StartBoot() {
        HarnessOptions options;
        options.gameData = Bytes();
        options.nullGraphics = true;
        ASSERT_TRUE(harness_.Start(options)) << AllText();
        level_fixture::Install<0>();
        level_fixture::Install<1>();
        int32_t id = -1, argc = 0;
        const char* name = nullptr;
        if (Function_FindByName("tilemap_get", &id) && Function_GetInfo(id, &name, &g_tilemapGet, &argc)) {
            Function_Replace("tilemap_get", RecordTilemapGet);
        }
        if (Function_FindByName("part_particles_create", &id) &&
            Function_GetInfo(id, &name, &g_particlesCreate, &argc)) {
            Function_Replace("part_particles_create", RecordParticles);
        }
        Step();
    }
    // Then into rm_biome_1 with the cells of the box cleared.
    void StartCave(int32_t columns = 24, int32_t rows = 16) {
        StartBoot();
        EnterBiome();
        for (int32_t cx = 0; cx < columns; ++cx) {
            for (int32_t cy = 0; cy < rows; ++cy) SetTile(cx, cy, 0);
        }
        vnl::SetGlobal(vnl_global_net_energy_current, 100);
        Call(vnl_fn_random_set_seed, {1});
    }
    void TearDown() override {
        Probed() = Probe();
        LevelRun::TearDown();
    }
    static NullGfxDevice& Device() { return *dynamic_cast<NullGfxDevice*>(g_pDevice); }

    vnl::Value MakeLantern(double x = 0, double y = 0) {
        return Call(vnl_fn_instance_create_layer, {x, y, "Instances", ObjectRef(game::obj_hand_laser)});
    }
    // scr_laser_raycast through the unit's global, with the lantern as self,
    // from the origin along the angle given.
    void Cast(const vnl::Value& lantern, double ox, double oy, double angle, double maxLength, bool shooting) {
        Put(lantern, vnl_var_light_origin_x, ox);
        Put(lantern, vnl_var_light_origin_y, oy);
        Put(lantern, vnl_var_light_angle, angle);
        Shoot(lantern, maxLength, shooting);
    }
    void Shoot(const vnl::Value& lantern, double maxLength, bool shooting) {
        vnl::Frame f("lantern_test", nullptr, nullptr);
        vnl::With(f, lantern, [&] {
            vnl::CallMethod(f, vnl::GetGlobal(vnl_global_scr_laser_raycast), maxLength, shooting);
        });
    }
    int32_t Sparks(const vnl::Value& lantern) {
        return Call(vnl_fn_part_particles_count, {Variable(lantern, vnl_var_p_system)}).Int();
    }
    void ClearSparks(const vnl::Value& lantern) {
        Call(vnl_fn_part_particles_clear, {Variable(lantern, vnl_var_p_system)});
    }
    // The damage numbers shown so far, as the cells they stand over.
    std::vector<Cell> Shown() {
        std::vector<Cell> cells;
        if (!Call(vnl_fn_instance_exists, {ObjectRef(game::obj_damage_popups)}).Bool()) return cells;
        const vnl::Value list = Variable(First(game::obj_damage_popups), vnl_var_damage_list);
        for (int32_t i = 0; i < Call(level_fixture::vnl_fn_array_length, {list}).Int(); ++i) {
            const vnl::Value number = vnl::Index(list, i);
            cells.emplace_back((int32_t(vnl::Member(number, vnl_var_x).Real()) - 8) / 16,
                               int32_t(vnl::Member(number, vnl_var_y).Real()) / 16);
        }
        return cells;
    }
    double Hp(const Cell& cell) { return Get(Block(cell.first, cell.second), level_fixture::vnl_var_hp); }
    std::vector<int32_t> SoundsPlayed() {
        std::vector<int32_t> sounds;
        for (const level_fixture::SoundCall& call : level_fixture::CallsOf("audio_play_sound")) {
            sounds.push_back(level_fixture::AssetIndex(call.args[0]));
        }
        return sounds;
    }
    View ViewOf() {
        vnl::Frame f("lantern_test", nullptr, nullptr);
        const vnl::Value camera = vnl::GetElement(f, vnl_var_view_camera, 0);
        return {Call(vnl_fn_camera_get_view_x, {camera}).Real(), Call(vnl_fn_camera_get_view_y, {camera}).Real(),
                Call(vnl_fn_camera_get_view_width, {camera}).Real(),
                Call(vnl_fn_camera_get_view_height, {camera}).Real()};
    }
    void SetRoomWidth(double width) {
        vnl::Frame f("lantern_test", nullptr, nullptr);
        vnl::Set(f, vnl_var_room_width, width);
    }
    double RoomWidth() {
        vnl::Frame f("lantern_test", nullptr, nullptr);
        return vnl::Get(f, vnl_var_room_width).Real();
    }
};

}  // namespace lantern_fixture
