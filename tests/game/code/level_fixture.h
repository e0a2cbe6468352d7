// Shared by the tests of the level controller, its pooled blocks and its
// resource chunks: the game's data with every room keeping only the
// instances of the objects asked for (the level controller and the music
// controller by default; the player, when kept, as a plain instance of its
// object with no events, standing still where the test puts it), the real
// start-up on it with the game's own code (no service faked), and the calls
// and reads the cave's code makes.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "runner/vm/function_registry.h"
#include "tests/game/code/game_code_fixture.h"

namespace level_fixture {

VNL_FUNC(ds_grid_create);
VNL_FUNC(tilemap_get);
VNL_FUNC(tilemap_set);
VNL_FUNC(array_length);
VNL_FUNC(instance_create_layer);
VNL_FUNC(random_set_seed);
VNL_GLOBAL(map_id);
VNL_GLOBAL(object_pool);
VNL_GLOBAL(particle_pool);
VNL_GLOBAL(get_block_from_pool);
VNL_GLOBAL(spawn_particle);
VNL_GLOBAL(destroy_tile);
VNL_VAR(hp);
VNL_VAR(in_use);

// Rooms by their index: runs start in the boot room.
inline const std::vector<uint32_t> kOrder = {3, 0, 1, 2, 4, 5, 6, 7, 8, 9};

struct Keep {
    bool music = true;
    bool player = false;
};

inline const std::vector<uint8_t>& MakeBytes(const Keep& keep) {
    static std::map<std::pair<bool, bool>, std::vector<uint8_t>> made;
    const std::pair<bool, bool> key(keep.music, keep.player);
    const auto found = made.find(key);
    if (found != made.end()) return found->second;
    databuild::Description d = GameAssetsData().description;
    d.header->roomOrder = kOrder;
    std::set<int32_t> objects = {game::obj_biom_control};
    if (keep.music) objects.insert(game::obj_music_controller);
    if (keep.player) objects.insert(game::obj_player);
    (*d.objects)[size_t(game::obj_player)].events.clear();
    game_code_fixture::KeepInstances(d, [&objects](size_t, int32_t object) { return objects.count(object) != 0; });
    return made[key] = databuild::Build(d);
}

// Calls of the sound built-ins as the game's code made them, recorded by
// wrappers that call the built-in itself, so that every call counts.
struct SoundCall {
    std::string name;
    std::vector<vnl::Value> args;
    vnl::Value result;
};
inline std::vector<SoundCall>& Recorded() {
    static std::vector<SoundCall> calls;
    return calls;
}
inline constexpr const char* kRecordedNames[] = {"audio_play_sound", "audio_sound_pitch"};
inline BuiltinFunction g_originals[std::size(kRecordedNames)] = {};
template <size_t N>
void RecordCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    g_originals[N](result, self, other, argc, args);
    SoundCall call{kRecordedNames[N], {}, vnl::Value::Copy(&result)};
    for (int i = 0; i < argc; ++i) call.args.push_back(vnl::Value::Copy(&args[i]));
    Recorded().push_back(std::move(call));
}
template <size_t N>
void Install() {
    int32_t id = -1, argc = 0;
    const char* name = nullptr;
    if (Function_FindByName(kRecordedNames[N], &id) && Function_GetInfo(id, &name, &g_originals[N], &argc)) {
        Function_Replace(kRecordedNames[N], RecordCall<N>);
    }
}
inline std::vector<SoundCall> CallsOf(const std::string& name) {
    std::vector<SoundCall> out;
    for (const SoundCall& call : Recorded()) {
        if (call.name == name) out.push_back(call);
    }
    return out;
}
// The asset index an asset reference names.
inline int32_t AssetIndex(const vnl::Value& ref) { return int32_t(ref.Raw()->v64 & 0xFFFFFFFF); }

class LevelRun : public game_code_fixture::GameRun {
protected:
    // Starts in the boot room (the music controller's, when kept) with the
    // sound calls recorded.
    void StartLevel(const Keep& keep = Keep()) {
        HarnessOptions options;
        options.gameData = MakeBytes(keep);
        options.nullGraphics = true;
        ASSERT_TRUE(harness_.Start(options)) << AllText();
        Install<0>();
        Install<1>();
        ASSERT_EQ(Room(), game::rm_boot);
        Step();
    }
    void TearDown() override {
        Recorded().clear();
        game_code_fixture::GameRun::TearDown();
    }
    void EnterBiome(int32_t room = game::rm_biome_1) {
        Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, room)});
        Step();
        ASSERT_EQ(Room(), room);
    }
    void Step(int32_t frames = 1) { ASSERT_EQ(harness_.StepFrames(frames), frames); }

    static vnl::Value ObjectRef(int32_t object) { return game::AssetRef(game::AssetType::Object, object); }
    vnl::Value G(const LinkRecord& global) { return vnl::GetGlobal(global); }
    double Get(const vnl::Value& instance, const LinkRecord& variable) { return Variable(instance, variable).Real(); }
    void Put(const vnl::Value& instance, const LinkRecord& variable, const vnl::Value& value) {
        vnl::Frame f("level_test", nullptr, nullptr);
        vnl::SetOn(f, instance, variable, value);
    }
    vnl::Value Method(const LinkRecord& global, std::initializer_list<vnl::Value> args) {
        vnl::Frame f("level_test", nullptr, nullptr);
        return vnl::CallMethodArgs(f, vnl::GetGlobal(global), args);
    }
    vnl::Value Block(double gx, double gy) { return Method(vnl_global_get_block_from_pool, {gx, gy}); }
    double Tile(double gx, double gy) {
        return Call(vnl_fn_tilemap_get, {G(vnl_global_map_id), gx, gy}).Real();
    }
    void SetTile(double gx, double gy, double tile) {
        Call(vnl_fn_tilemap_set, {G(vnl_global_map_id), tile, gx, gy});
    }
    int32_t Length(const LinkRecord& pool) { return Call(vnl_fn_array_length, {G(pool)}).Int(); }
    vnl::Value At(const LinkRecord& pool, int32_t i) { return vnl::Index(G(pool), i); }
    int32_t InUse(const LinkRecord& pool) {
        int32_t n = 0;
        for (int32_t i = 0; i < Length(pool); ++i) n += Variable(At(pool, i), vnl_var_in_use).Bool() ? 1 : 0;
        return n;
    }
    static bool Same(const vnl::Value& a, const vnl::Value& b) { return RValue_Equal(a.Raw(), b.Raw()); }
};

}  // namespace level_fixture
