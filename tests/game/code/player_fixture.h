// Shared by the player's tests: the game's data made from a copy of assets/
// in which room 0 is a small tiled room (a floor with a pit to the room's
// bottom, hub tiles, a ceiling block, a ledge and a wall on the three tile
// layers, the keeper on "Instances") and the posture sprites are solid
// fixture frames that advance one frame a step (the wings a frame every four
// steps); and the player's state read
// and written as the game's code sees it.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "runner/input/input_messages.h"
#include "runner/vm/function_registry.h"
#include "tests/game/code/game_code_fixture.h"

// Under a prefix of their own, so that other tests' links of the same
// names do not clash in one translation unit.
VNL_LINK_DECLARE_(player_var_, x, "x", Variable);
VNL_LINK_DECLARE_(player_var_, y, "y", Variable);
VNL_LINK_DECLARE_(player_var_, vsp, "vsp", Variable);
VNL_LINK_DECLARE_(player_var_, hsp, "hsp", Variable);
VNL_LINK_DECLARE_(player_var_, facing, "facing", Variable);
VNL_LINK_DECLARE_(player_var_, state, "state", Variable);
VNL_LINK_DECLARE_(player_var_, sprite_index, "sprite_index", Variable);
VNL_LINK_DECLARE_(player_var_, image_index, "image_index", Variable);
VNL_LINK_DECLARE_(player_var_, coyote_timer, "coyote_timer", Variable);
VNL_LINK_DECLARE_(player_var_, jump_buffer_timer, "jump_buffer_timer", Variable);
VNL_LINK_DECLARE_(player_var_, fall_timer, "fall_timer", Variable);
VNL_LINK_DECLARE_(player_var_, fly_energy, "fly_energy", Variable);
VNL_LINK_DECLARE_(player_var_, flap_cooldown_timer, "flap_cooldown_timer", Variable);
VNL_LINK_DECLARE_(player_var_, wing_pool, "wing_pool", Variable);
VNL_LINK_DECLARE_(player_var_, active, "active", Variable);
VNL_LINK_DECLARE_(player_var_, visible, "visible", Variable);
VNL_LINK_DECLARE_(player_var_, image_xscale, "image_xscale", Variable);
VNL_LINK_DECLARE_(player_var_, image_speed, "image_speed", Variable);
VNL_LINK_DECLARE_(player_var_, bloom_radius, "bloom_radius", Variable);
VNL_LINK_DECLARE_(player_var_, target_player, "target_player", Variable);
VNL_LINK_DECLARE_(player_var_, depth, "depth", Variable);
VNL_LINK_DECLARE_(player_var_, last_dir_sign, "last_dir_sign", Variable);
VNL_LINK_DECLARE_(player_var_, draw_xscale, "draw_xscale", Variable);
VNL_LINK_DECLARE_(player_var_, fly_bar_alpha, "fly_bar_alpha", Variable);
VNL_LINK_DECLARE_(player_var_, light_color, "light_color", Variable);
VNL_LINK_DECLARE_(player_var_, cutout_radius, "cutout_radius", Variable);
VNL_LINK_DECLARE_(player_var_, cutout_softness, "cutout_softness", Variable);
VNL_LINK_DECLARE_(player_var_, bloom_intensity, "bloom_intensity", Variable);
VNL_LINK_DECLARE_(player_var_, bloom_softness, "bloom_softness", Variable);
VNL_LINK_DECLARE_(player_var_, light_fov, "light_fov", Variable);
VNL_LINK_DECLARE_(player_var_, light_angle, "light_angle", Variable);
VNL_LINK_DECLARE_(player_var_, light_origin_x, "light_origin_x", Variable);
VNL_LINK_DECLARE_(player_var_, light_origin_y, "light_origin_y", Variable);
VNL_LINK_DECLARE_(player_var_, tilemap_id, "tilemap_id", Variable);
VNL_LINK_DECLARE_(player_var_, tilemap_id_hub, "tilemap_id_hub", Variable);
VNL_LINK_DECLARE_(player_var_, tilemap_id_hub_1, "tilemap_id_hub_1", Variable);
VNL_LINK_DECLARE_(player_var_, collision_targets, "collision_targets", Variable);
VNL_LINK_DECLARE_(player_var_, featherpart, "featherpart", Variable);
VNL_LINK_DECLARE_(player_var_, footstep_timer, "footstep_timer", Variable);
VNL_LINK_DECLARE_(player_var_, visual_y_offset, "visual_y_offset", Variable);
VNL_LINK_DECLARE_(player_var_, spawn_wing_from_pool, "spawn_wing_from_pool", Variable);
VNL_LINK_DECLARE_(player_var_, room_height, "room_height", Variable);
VNL_LINK_DECLARE_(player_fn_, part_system_exists, "part_system_exists", Function);
VNL_LINK_DECLARE_(player_fn_, audio_sound_get_pitch, "audio_sound_get_pitch", Function);
VNL_LINK_DECLARE_(player_fn_, array_length, "array_length", Function);
VNL_LINK_DECLARE_(player_fn_, instance_create_layer, "instance_create_layer", Function);
VNL_LINK_DECLARE_(player_fn_, room_goto, "room_goto", Function);

namespace player_fixture {

// 20 x 15 cells of 16 pixels. The keeper starts on the floor at (168, 192).
inline const char* kWorldRows[15] = {
    "....................", "....................", "....................", "....................",
    "..####..............", "....................", "....................", "....................",
    "....................", ".............#######", "....................", "....................",
    "..####...###########", "..####...###########", "..####...###########"};
inline const char* kHubRows[15] = {
    "....................", "....................", "....................", "....................",
    "....................", "....................", "....................", "....................",
    "....................", "....................", "....................", "....................",
    "......###...........", "......###...........", "......###..........."};
inline const char* kHubColRows[15] = {
    "....................", "....................", "....................", "....................",
    "....................", "....................", "....................", "....................",
    "....................", "....................", "...................#", "...................#",
    "....................", "....................", "...................."};

inline std::string Rows(const char* const* rows) {
    std::string out;
    for (int i = 0; i < 15; ++i) out += std::string(i ? ", " : "") + "\"" + rows[i] + "\"";
    return "[" + out + "]";
}

inline std::string TileLayer(const char* name, const char* tileSet, int depth, const char* const* rows) {
    return std::string("{\"name\": \"") + name + "\", \"kind\": \"tile map\", \"depth\": " + std::to_string(depth) +
           ", \"tileSet\": \"" + tileSet + "\", \"legend\": {\".\": 0, \"#\": 1}, \"rows\": " + Rows(rows) + "}";
}

inline std::string RoomJson() {
    return "{\"size\": [320, 240], \"layers\": [\n"
           "{\"name\": \"Instances\", \"kind\": \"instances\", \"depth\": 0, \"instances\": "
           "[{\"object\": \"obj_player\", \"x\": 168, \"y\": 192}]},\n" +
           TileLayer("Tiles_World", "ts_world", 4000, kWorldRows) + ",\n" +
           TileLayer("Tiles_hub", "ts_hub", 4100, kHubRows) + ",\n" +
           TileLayer("Tiles_hub_col", "ts_hub", 4200, kHubColRows) + ",\n" +
           "{\"name\": \"Background\", \"kind\": \"background\", \"depth\": 9000, \"colour\": \"night\"}]}\n";
}

struct PostureSprite {
    int32_t index;
    const char* name;
    int32_t frames;
    const char* colour;
};
// Each posture's sprite in a colour of its own that no tile set uses, its
// frame count the manifest's.
inline constexpr PostureSprite kPostureSprites[] = {
    {164, "spr_player_standup", 4, "grass"}, {165, "spr_player_seated", 2, "moss"},
    {166, "spr_player_sitdown", 4, "ember"}, {167, "spr_player_fall", 2, "sea"},
    {169, "spr_player_stand", 4, "red"},     {171, "spr_player_walk", 6, "leaf"},
    {175, "spr_player_rise", 2, "plum"}};
// The wing sprite: 6 frames of 48 x 32 at 15 frames a second, so one run
// plays 24 steps.
inline constexpr PostureSprite kWingSprite = {8, "spr_wing_effect", 6, "cream"};

inline std::string WingMap() {
    std::string out = "size 48 32\norigin 24 20\nfps 15\nb " + std::string(kWingSprite.colour) + "\n";
    for (int32_t frame = 0; frame < kWingSprite.frames; ++frame) {
        out += "frame\n";
        for (int32_t row = 0; row < 32; ++row) out += std::string(48, 'b') + "\n";
    }
    return out;
}

// A 24 x 32 sprite standing on its origin: a 12 x 28 body of the colour.
inline std::string PostureMap(const PostureSprite& sprite) {
    std::string out = "size 24 32\norigin 12 32\nfps 60\nb " + std::string(sprite.colour) + "\n";
    for (int32_t frame = 0; frame < sprite.frames; ++frame) {
        out += "frame\n";
        for (int32_t row = 0; row < 32; ++row) out += row < 4 ? std::string(24, '.') + "\n" : "......bbbbbbbbbbbb......\n";
    }
    return out;
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The fixture folder: a copy of assets/ with the fixture room and sprites.
inline std::string MakeFixtureFolder() {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("vandrel_player_fixture_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::copy(GAME_ASSETS_DIR, folder, fs::copy_options::recursive);
    WriteText(folder / "rooms" / "rm_biome_1.json", RoomJson());
    std::ifstream in(folder / "index" / "sprites.txt");
    std::stringstream table;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        int32_t index = -1;
        std::string name;
        if (!(words >> index >> name)) index = -1;
        for (const PostureSprite& sprite : kPostureSprites) {
            if (index == sprite.index && name == sprite.name) {
                line = std::to_string(index) + " " + name + " sprites/fixture_" + name + ".px -";
                WriteText(folder / "sprites" / ("fixture_" + name + ".px"), PostureMap(sprite));
            }
        }
        if (index == kWingSprite.index && name == kWingSprite.name) {
            line = std::to_string(index) + " " + name + " sprites/fixture_" + name + ".px -";
            WriteText(folder / "sprites" / ("fixture_" + name + ".px"), WingMap());
        }
        table << line << "\n";
    }
    in.close();
    WriteText(folder / "index" / "sprites.txt", table.str());
    return folder.string();
}

// The fixture's game description, room 0 first; made once per program.
inline const databuild::Description& FixtureDescription() {
    static game::GameData data;
    static bool made = false;
    if (made) return data.description;
    made = true;
    const std::string folderPath = MakeFixtureFolder();
    game::AssetFolder folder;
    std::vector<std::string> errors;
    EXPECT_TRUE(game::ReadAssetFolder(folderPath, &folder, &errors)) << (errors.empty() ? "" : errors[0]);
    EXPECT_TRUE(game::MakeGameData(folder, game::kManifest, GAME_FONT_DIR, &data, &errors, GameTestSwitches()))
        << (errors.empty() ? "" : errors[0]);
    std::filesystem::remove_all(folderPath);
    if (data.description.header) data.description.header->roomOrder = {0, 5, 9, 1, 2, 3, 4, 6, 7, 8};
    return data.description;
}

// The fixture's game data; made once per program.
inline const std::vector<uint8_t>& FixtureBytes() {
    static const std::vector<uint8_t> bytes = databuild::Build(FixtureDescription());
    return bytes;
}

// Calls of a few built-ins as the game's code made them, recorded by
// wrappers that call the built-in itself: where a test must see every call
// (a new sit voice each step, the arguments of a draw).
struct RecordedCall {
    std::string name;
    std::vector<vnl::Value> args;
    vnl::Value result;
    double Arg(size_t i) const { return i < args.size() ? args[i].Real() : -1; }
};
inline std::vector<RecordedCall>& Recorded() {
    static std::vector<RecordedCall> calls;
    return calls;
}
inline constexpr const char* kRecordedNames[] = {"audio_play_sound", "audio_sound_pitch", "draw_sprite_ext",
                                                 "draw_healthbar",   "draw_set_alpha",    "shader_get_uniform",
                                                 "shader_set_uniform_f"};
inline BuiltinFunction g_recordedOriginals[std::size(kRecordedNames)] = {};
template <size_t N>
void RecordCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    g_recordedOriginals[N](result, self, other, argc, args);
    // The net hand the keeper makes draws beside him; its calls are not his.
    if (self != nullptr && self->objectIndex == game::obj_hand_net) return;
    RecordedCall call{kRecordedNames[N], {}, vnl::Value::Copy(&result)};
    for (int i = 0; i < argc; ++i) call.args.push_back(vnl::Value::Copy(&args[i]));
    Recorded().push_back(std::move(call));
}
template <size_t... N>
void InstallRecorders(std::index_sequence<N...>) {
    const auto install = [](size_t n, BuiltinFunction recorder) {
        int32_t id = -1, argc = 0;
        const char* name = nullptr;
        if (Function_FindByName(kRecordedNames[n], &id) &&
            Function_GetInfo(id, &name, &g_recordedOriginals[n], &argc)) {
            Function_Replace(kRecordedNames[n], recorder);
        }
    };
    (install(N, RecordCall<N>), ...);
}
// The recorded calls of one built-in.
inline std::vector<RecordedCall> CallsOf(const std::string& name) {
    std::vector<RecordedCall> out;
    for (const RecordedCall& call : Recorded()) {
        if (call.name == name) out.push_back(call);
    }
    return out;
}
// The asset index an asset reference names.
inline int32_t AssetIndex(const vnl::Value& ref) { return int32_t(ref.Raw()->v64 & 0xFFFFFFFF); }

// Key codes the keeper reads.
constexpr int32_t kLeft = 65, kRight = 68, kJump = 87, kDown = 83, kSpace = 32;

class PlayerRun : public game_code_fixture::GameRun {
protected:
    bool StartFixture(bool nullGraphics = true) {

        HarnessOptions options;
        options.gameData = FixtureBytes();
        options.nullGraphics = nullGraphics;
        if (!harness_.Start(options)) return false;
        InstallRecorders(std::make_index_sequence<std::size(kRecordedNames)>());
        return true;
    }
    void TearDown() override {
        Recorded().clear();
        game_code_fixture::GameRun::TearDown();
    }
    vnl::Value Player() { return First(game::obj_player); }
    double Get(const LinkRecord& variable) { return Variable(Player(), variable).Real(); }
    void Put(const LinkRecord& variable, const vnl::Value& value) { PutOn(Player(), variable, value); }
    void PutOn(const vnl::Value& target, const LinkRecord& variable, const vnl::Value& value) {
        vnl::Frame f("player_test", nullptr, nullptr);
        vnl::SetOn(f, target, variable, value);
    }
    int32_t Count(int32_t object) {
        return Call(vnl_fn_instance_number, {game::AssetRef(game::AssetType::Object, object)}).Int();
    }
    // Keys as the window hands them over between frames.
    static void Press(int32_t key) { IO_OnKeyDown(key, 0, false); }
    static void Release(int32_t key) { IO_OnKeyUp(key, 0); }
    void Step(int32_t frames = 1) { ASSERT_EQ(harness_.StepFrames(frames), frames); }
};

}  // namespace player_fixture
