// Shared by the tests of the inventory, the creatures and their spawner:
// the game's data with every room emptied but rm_biome_1, which keeps only
// the player and the interface as plain instances of their objects (no
// events: the player stands still where the test puts it, the interface
// keeps the values written to it); the game starts in rm_biome_1 with its
// empty "Tiles_World" map, and the test makes the creatures or the spawner.
// Calls of the built-ins whose effects the tests count are recorded by
// wrappers that call the built-in itself.
#pragma once

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "runner/vm/function_registry.h"
#include "tests/game/code/game_code_fixture.h"

namespace creatures_fixture {

VNL_FUNC(instance_create_layer);
VNL_FUNC(instance_destroy);
VNL_FUNC(array_length);
VNL_FUNC(layer_get_id);
VNL_FUNC(layer_tilemap_get_id);
VNL_FUNC(tilemap_set);
VNL_FUNC(random_set_seed);
VNL_FUNC(camera_set_view_pos);
VNL_FUNC(camera_set_view_size);
VNL_FUNC(ds_list_size);
VNL_FUNC(ds_list_find_value);
VNL_GLOBAL(inventory);
VNL_VAR(view_camera);

inline const std::vector<uint32_t> kOrder = {0, 3, 1, 2, 4, 5, 6, 7, 8, 9};

// Until the creatures' sprites are drawn, their entries in the game data
// are one clear pixel, which no collision test meets: such a placeholder is
// replaced with solid frames of the manifest's size about its origin.
inline void SolidCreatureSprites(databuild::Description& d) {
    for (const vnl::SpriteUse& use : game::kSprites) {
        if (use.index != game::spr_butterfly && use.index != game::spr_fish) continue;
        databuild::Sprite& sprite = (*d.sprites)[size_t(use.index)];
        if (sprite.frames.size() != 1 || sprite.frames[0].width != 1 || sprite.frames[0].height != 1) continue;
        const databuild::Image solid{use.width, use.height,
                                     std::vector<uint8_t>(size_t(use.width) * size_t(use.height) * 4, 255)};
        sprite.frames.assign(size_t(use.frames), solid);
        sprite.originX = use.originX;
        sprite.originY = use.originY;
        sprite.rectMask = true;
    }
}

// The game's description from assets/ with the creatures' sprites made
// solid; made once per program.
inline const databuild::Description& SolidDescription() {
    static const databuild::Description solid = [] {
        databuild::Description d = GameAssetsData().description;
        SolidCreatureSprites(d);
        return d;
    }();
    return solid;
}

inline const std::vector<uint8_t>& MakeBytes() {
    static std::vector<uint8_t> made;
    if (!made.empty()) return made;
    databuild::Description d = SolidDescription();
    d.header->roomOrder = kOrder;
    (*d.objects)[size_t(game::obj_player)].events.clear();
    (*d.objects)[size_t(game::obj_ui)].events.clear();
    game_code_fixture::KeepInstances(d, [](size_t room, int32_t object) {
        return room == size_t(game::rm_biome_1) && (object == game::obj_player || object == game::obj_ui);
    });
    return made = databuild::Build(d);
}

// The whole game's data, starting in the generation room, with the
// creatures' placeholder sprites made solid.
inline const std::vector<uint8_t>& GameBytesWithSolidCreatures() {
    static std::vector<uint8_t> made;
    if (!made.empty()) return made;
    databuild::Description d = SolidDescription();
    d.header->roomOrder = game_code_fixture::kGenerationFirst;
    return made = databuild::Build(d);
}

// One recorded call of a counted built-in.
struct Recorded {
    std::string name;
    std::vector<vnl::Value> args;
};
inline std::vector<Recorded>& Calls() {
    static std::vector<Recorded> calls;
    return calls;
}
inline constexpr const char* kCounted[] = {"audio_play_sound", "effect_create_depth", "show_debug_message",
                                           "part_particles_create", "draw_line_width"};
inline BuiltinFunction g_counted[std::size(kCounted)] = {};
template <size_t N>
void Record(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    g_counted[N](result, self, other, argc, args);
    Recorded call{kCounted[N], {}};
    for (int i = 0; i < argc; ++i) call.args.push_back(vnl::Value::Copy(&args[i]));
    Calls().push_back(std::move(call));
}
template <size_t N>
void Wrap() {
    int32_t id = -1, argc = 0;
    const char* name = nullptr;
    if (Function_FindByName(kCounted[N], &id) && Function_GetInfo(id, &name, &g_counted[N], &argc)) {
        Function_Replace(kCounted[N], Record<N>);
    }
}
template <size_t... N>
void WrapAll(std::index_sequence<N...>) {
    (Wrap<N>(), ...);
}
inline std::vector<Recorded> CallsOf(const std::string& name) {
    std::vector<Recorded> out;
    for (const Recorded& call : Calls()) {
        if (call.name == name) out.push_back(call);
    }
    return out;
}
// The asset index an asset reference names.
inline int32_t AssetIndex(const vnl::Value& ref) { return int32_t(ref.Raw()->v64 & 0xFFFFFFFF); }
// The sounds started, by asset index.
inline std::vector<int32_t> SoundsPlayed() {
    std::vector<int32_t> sounds;
    for (const Recorded& call : CallsOf("audio_play_sound")) sounds.push_back(AssetIndex(call.args[0]));
    return sounds;
}

class CreatureRun : public game_code_fixture::GameRun {
protected:
    void StartCave() {
        HarnessOptions options;
        options.gameData = MakeBytes();
        options.nullGraphics = true;
        ASSERT_TRUE(harness_.Start(options)) << AllText();
        WrapAll(std::make_index_sequence<std::size(kCounted)>());
        ASSERT_EQ(Room(), game::rm_biome_1);
        Call(vnl_fn_random_set_seed, {150});
    }
    void TearDown() override {
        Calls().clear();
        game_code_fixture::GameRun::TearDown();
    }
    void Step(int32_t frames = 1) { ASSERT_EQ(harness_.StepFrames(frames), frames); }

    static vnl::Value ObjectRef(int32_t object) { return game::AssetRef(game::AssetType::Object, object); }
    vnl::Value Create(int32_t object, double x, double y) {
        return Call(vnl_fn_instance_create_layer, {x, y, "Instances", ObjectRef(object)});
    }
    double Get(const vnl::Value& instance, const LinkRecord& variable) { return Variable(instance, variable).Real(); }
    void Put(const vnl::Value& target, const LinkRecord& variable, const vnl::Value& value) {
        vnl::Frame f("creatures_test", nullptr, nullptr);
        vnl::SetOn(f, target, variable, value);
    }
    vnl::Value Inventory() { return vnl::GetGlobal(vnl_global_inventory); }
    int32_t Slots() { return Call(vnl_fn_array_length, {Inventory()}).Int(); }
    vnl::Value Slot(int32_t i) { return vnl::Index(Inventory(), i); }
    vnl::Value TileMap() {
        return Call(vnl_fn_layer_tilemap_get_id, {Call(vnl_fn_layer_get_id, {"Tiles_World"})});
    }
    void SetCell(double cx, double cy, double tile) { Call(vnl_fn_tilemap_set, {TileMap(), tile, cx, cy}); }
    vnl::Value Camera() {
        vnl::Frame f("creatures_test", nullptr, nullptr);
        return vnl::GetElement(f, vnl_var_view_camera, 0);
    }
    void ViewAt(double x, double y) { Call(vnl_fn_camera_set_view_pos, {Camera(), x, y}); }
    // The entries of a pool list.
    std::vector<vnl::Value> Pool(const char* global) {
        const vnl::Value list = Global(global);
        std::vector<vnl::Value> entries;
        const int32_t size = Call(vnl_fn_ds_list_size, {list}).Int();
        for (int32_t i = 0; i < size; ++i) entries.push_back(Call(vnl_fn_ds_list_find_value, {list, i}));
        return entries;
    }
};

}  // namespace creatures_fixture
