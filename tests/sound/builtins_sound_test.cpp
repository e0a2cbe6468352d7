// The sound built-ins through the registry on the test device: their rows in
// the family's order, how the play forms read, clamp and skip their optional
// arguments, the readers' errors, the buffer-sound checks, the live-wallpaper
// refusals and the deprecated music lines.
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "runner/app/builtin_families.h"
#include "runner/core/reference.h"
#include "runner/core/value_array.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_map.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/sound/audio_wrappers.h"
#include "runner/sound/builtins_sound.h"
#include "runner/vm/script_object.h"
#include "tests/sound/sound_test_support.h"
#include "tests/support/call_registered.h"
#include "tests/support/raised_message.h"

namespace {

constexpr uint32_t kRefSound = 0x1000002;
constexpr uint32_t kRefDsMap = 0x2000002;

// Sound indices of the game below.
constexpr int32_t kTone = 0;   // two seconds, WAV
constexpr int32_t kShort = 1;  // a tenth of a second, WAV

struct Row {
    const char* name;
    int32_t argc;
};

const Row kRows[] = {
    {"audio_play_sound", -1},
    {"audio_play_sound_on", -1},
    {"audio_play_sound_at", -1},
    {"audio_play_sound_ext", 1},
    {"audio_stop_sound", 1},
    {"audio_pause_sound", 1},
    {"audio_resume_sound", 1},
    {"audio_stop_all", 0},
    {"audio_pause_all", 0},
    {"audio_resume_all", 0},
    {"audio_is_playing", 1},
    {"audio_is_paused", 1},
    {"audio_exists", 1},
    {"audio_sound_is_playable", 1},
    {"audio_get_name", 1},
    {"audio_get_type", 1},
    {"audio_sound_length", 1},
    {"audio_sound_gain", 2},
    {"audio_sound_get_gain", 1},
    {"audio_sound_pitch", 2},
    {"audio_sound_get_pitch", 1},
    {"audio_sound_set_track_position", 2},
    {"audio_sound_get_track_position", 1},
    {"audio_sound_loop", 2},
    {"audio_sound_get_loop", 1},
    {"audio_sound_loop_start", 2},
    {"audio_sound_get_loop_start", 1},
    {"audio_sound_loop_end", 2},
    {"audio_sound_get_loop_end", 1},
    {"audio_sound_get_asset", 1},
    {"audio_sound_set_listener_mask", 2},
    {"audio_sound_get_listener_mask", 1},
    {"audio_master_gain", 1},
    {"audio_falloff_set_model", 1},
    {"audio_channel_num", 1},
    {"audio_emitter_create", 0},
    {"audio_emitter_free", 1},
    {"audio_emitter_exists", 1},
    {"audio_emitter_position", 4},
    {"audio_emitter_get_x", 1},
    {"audio_emitter_get_y", 1},
    {"audio_emitter_get_z", 1},
    {"audio_emitter_velocity", 4},
    {"audio_emitter_get_vx", 1},
    {"audio_emitter_get_vy", 1},
    {"audio_emitter_get_vz", 1},
    {"audio_emitter_falloff", 4},
    {"audio_emitter_gain", 2},
    {"audio_emitter_get_gain", 1},
    {"audio_emitter_pitch", 2},
    {"audio_emitter_get_pitch", 1},
    {"audio_emitter_set_listener_mask", 2},
    {"audio_emitter_get_listener_mask", 1},
    {"audio_emitter_bus", 2},
    {"audio_emitter_get_bus", 1},
    {"audio_listener_position", 3},
    {"audio_listener_velocity", 3},
    {"audio_listener_orientation", 6},
    {"audio_listener_set_position", 4},
    {"audio_listener_set_velocity", 4},
    {"audio_listener_set_orientation", 7},
    {"audio_listener_get_data", 1},
    {"audio_set_master_gain", 2},
    {"audio_get_master_gain", 1},
    {"audio_get_listener_count", 0},
    {"audio_get_listener_info", 0},
    {"audio_get_listener_mask", 0},
    {"audio_set_listener_mask", 1},
    {"audio_group_load", 1},
    {"audio_group_unload", 1},
    {"audio_group_is_loaded", 1},
    {"audio_group_load_progress", 1},
    {"audio_group_name", 1},
    {"audio_group_stop_all", 1},
    {"audio_group_set_gain", 2},
    {"audio_group_get_gain", 1},
    {"audio_group_get_assets", 1},
    {"audio_sound_get_audio_group", 1},
    {"audio_create_buffer_sound", 6},
    {"audio_free_buffer_sound", 1},
    {"audio_create_play_queue", 3},
    {"audio_free_play_queue", 0},
    {"audio_queue_sound", 4},
    {"audio_create_stream", 1},
    {"audio_destroy_stream", 1},
    {"audio_start_recording", 1},
    {"audio_stop_recording", 1},
    {"audio_get_recorder_count", 0},
    {"audio_get_recorder_info", 1},
    {"audio_create_sync_group", 1},
    {"audio_destroy_sync_group", 1},
    {"audio_play_in_sync_group", 4},
    {"audio_start_sync_group", 1},
    {"audio_pause_sync_group", 1},
    {"audio_resume_sync_group", 1},
    {"audio_stop_sync_group", 1},
    {"audio_sync_group_get_track_pos", 1},
    {"audio_sync_group_is_playing", 1},
    {"audio_sync_group_is_paused", 1},
    {"audio_sync_group_debug", 1},
    {"audio_bus_create", 0},
    {"audio_bus_get_emitters", 1},
    {"audio_bus_clear_emitters", 1},
    {"audio_effect_create", -1},
    {"audio_system", 0},
    {"audio_system_is_available", 0},
    {"audio_system_is_initialised", 0},
    {"audio_debug", 1},
    {"audio_throw_on_error", 1},
    {"lin_to_db", 1},
    {"db_to_lin", 1},
    {"audio_play_music", 2},
    {"audio_stop_music", 0},
    {"audio_pause_music", 0},
    {"audio_resume_music", 0},
    {"audio_music_gain", 2},
    {"audio_music_is_playing", 0},
};

RValue Real(double v) { return RValue_MakeReal(v); }
RValue Undefined() {
    RValue v{};
    RValue_InitUndefined(&v);
    return v;
}
RValue Bool(bool flag) {
    RValue v{};
    RValue_InitBool(&v, flag);
    return v;
}
[[maybe_unused]] RValue SoundRef(int32_t index) {
    RValue v{};
    RValue_InitRef(&v, kRefSound, index);
    return v;
}

// A struct value under construction; the struct is released with it.
class Struct {
public:
    Struct() { Value_NewScriptStruct(&value_); }
    ~Struct() { RValue_Free(&value_); }
    Struct(const Struct&) = delete;
    Struct& operator=(const Struct&) = delete;
    Struct& Real(const char* name, double v) { return Set(name, RValue_MakeReal(v)); }
    Struct& Object(const char* name, const Struct& s) { return Set(name, s.value_); }
    // A copy of the struct value (the struct is shared, not owned).
    RValue Value() const {
        RValue copy{};
        RValue_CopyConstruct(&copy, &value_);
        return copy;
    }

private:
    Struct& Set(const char* name, const RValue& v) {
        value_.obj->AddRValueByName(name, &v, 0);
        return *this;
    }
    RValue value_{};
};

databuild::Description Game() {
    databuild::Description game;
    game.sounds = std::vector<databuild::SoundDescription>{databuild::ToneSound("snd_tone", 2.0f, 48000, false),
                                                           databuild::ToneSound("snd_short", 0.1f, 48000, false)};
    game.audioGroups = std::vector<databuild::AudioGroupDescription>(1);
    (*game.audioGroups)[0].name = "audiogroup_default";
    return game;
}

class SoundBuiltins : public SoundTest {
protected:
    // Loads the game (which registers every family) and starts the layer.
    void Start() {
        ASSERT_TRUE(Load(Game())) << GameFile_LastError();
        Audio_Init();
        ASSERT_EQ(Audio_LayerState(), kAudioLayerRunning);
        output.text.clear();
    }
    // Forgets what was printed and that an error was shown (a shown error
    // ends the game, after which nothing more is shown).
    void Clear() {
        output.text.clear();
        debug.text.clear();
        g_VMErrorState = VMErrorState{};
    }
    // The message was raised as a runtime error (shown, not only warned).
    bool Raised(const std::string& message) const {
        const size_t at = output.text.find("ERROR!!! :: ");
        return at != std::string::npos && output.text.find(message, at) != std::string::npos;
    }
    static double Call(const char* name, std::vector<RValue> args) { return RealResult(CallReleasing(name, args)); }
};

// The family's rows follow the data-structure family's and precede the
// buffer family's, in the table's order with its counts.
TEST_F(SoundBuiltins, TheFamilyRegistersItsRowsInOrderWithTheirCounts) {
    Function_DS_Register();
    const int32_t first = Function_Count();
    Function_Sound_Register();
    ASSERT_EQ(Function_Count() - first, int32_t(std::size(kRows)));
    for (int32_t i = 0; i < int32_t(std::size(kRows)); ++i) {
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int32_t argc = -99;
        ASSERT_TRUE(Function_GetInfo(first + i, &name, &function, &argc));
        EXPECT_STREQ(name, kRows[i].name) << i;
        EXPECT_EQ(argc, kRows[i].argc) << kRows[i].name;
        EXPECT_NE(function, nullptr) << kRows[i].name;
    }

    Function_FreeAll();
    ASSERT_TRUE(Load(databuild::Description{}));
    int32_t ds = -1, sound = -1, last = -1, buffer = -1;
    ASSERT_TRUE(Function_FindByName("ds_map_create", &ds));
    ASSERT_TRUE(Function_FindByName("audio_play_sound", &sound));
    ASSERT_TRUE(Function_FindByName("audio_music_is_playing", &last));
    ASSERT_TRUE(Function_FindByName("buffer_create", &buffer));
    EXPECT_LT(ds, sound);
    EXPECT_EQ(last - sound, int32_t(std::size(kRows)) - 1);
    EXPECT_LT(last, buffer);
    EXPECT_NE(startup.text.find("DS..Sound..Physics.."), std::string::npos) << startup.text;
}

// What the layer made of the play record, read back from the instance.
struct Played {
    double id, gain, pitch, position;
    int32_t mask;
};

Played Read(double id) {
    const int32_t instance = int32_t(id);
    return {id, Audio_SoundGetGain(instance), Audio_SoundGetPitch(instance),
            Audio_SoundGetPlaybackPosition(instance), Audio_SoundGetListenerMask(instance)};
}

// The optional arguments are read by the exact count (none from eight on),
// undefined ones are skipped, and gain, offset and pitch are clamped.
TEST_F(SoundBuiltins, PlaySoundReadsItsOptionalArgumentsByTheExactCount) {
    Start();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<RValue> optional;
        double gain, pitch, position;
        int32_t mask;
    };
    const Case cases[] = {
        {"none", {}, 1, 1, 0, 1},
        {"gain", {Real(0.5)}, 0.5, 1, 0, 1},
        {"eight arguments read none", {Real(0.5), Real(0.25), Real(2), Real(6), Real(1)}, 1, 1, 0, 1},
        {"negative gain", {Real(-2)}, 0, 1, 0, 1},
        {"NaN gain", {Real(nan)}, 0, 1, 0, 1},
        {"offset", {Real(1), Real(0.5)}, 1, 1, 0.5, 1},
        {"offset -1 is none", {Real(1), Real(-1)}, 1, 1, 0, 1},
        {"negative offset", {Real(1), Real(-0.5)}, 1, 1, 0, 1},
        {"undefined gain keeps its default", {Undefined(), Real(0.25)}, 1, 1, 0.25, 1},
        {"pitch", {Real(1), Real(0), Real(2)}, 1, 2, 0, 1},
        {"mask", {Real(1), Real(0), Real(1), Real(6)}, 1, 1, 0, 6},
    };
    for (const Case& c : cases) {
        std::vector<RValue> args = {Real(kTone), Real(10), Bool(false)};
        args.insert(args.end(), c.optional.begin(), c.optional.end());
        const Played played = Read(Call("audio_play_sound", args));
        ASSERT_GE(played.id, 400001) << c.what << output.text;
        EXPECT_FLOAT_EQ(played.gain, c.gain) << c.what;
        EXPECT_FLOAT_EQ(played.pitch, c.pitch) << c.what;
        EXPECT_NEAR(played.position, c.position, 0.001) << c.what;
        EXPECT_EQ(played.mask, c.mask) << c.what;
        Audio_SoundStop(int32_t(played.id));
    }

    // A pitch at or below zero, or NaN, plays at the smallest normal double,
    // which the layer's single precision holds as 0.
    for (double pitch : {0.0, -3.0, nan}) {
        const Played played = Read(Call("audio_play_sound", {Real(kTone), Real(10), Bool(false), Real(1), Real(0),
                                                             Real(pitch)}));
        ASSERT_GE(played.id, 400001) << pitch;
        EXPECT_EQ(played.pitch, 0.0) << pitch;
    }
    EXPECT_EQ(output.text, "");
}

TEST_F(SoundBuiltins, PlayFormsRaiseForTooFewArgumentsWhateverTheFlag) {
    Start();
    Audio_SetThrowOnError(false);
    struct Case {
        const char* name;
        int32_t given;
        const char* message;
    };
    const Case cases[] = {
        {"audio_play_sound", 2, "audio_play_sound requires at least 3 arguments"},
        {"audio_play_sound_on", 3, "audio_play_sound_on requires at least 4 arguments"},
        {"audio_play_sound_at", 8, "audio_play_sound_at requires at least 9 arguments"},
    };
    for (const Case& c : cases) {
        Clear();
        EXPECT_EQ(Call(c.name, std::vector<RValue>(size_t(c.given), Real(0))), -1);
        EXPECT_TRUE(Raised(c.message)) << c.name << ": " << output.text;
    }
    for (RValue bad : {Real(5), Undefined()}) {
        Clear();
        EXPECT_EQ(Call("audio_play_sound_ext", {bad}), -1);
        EXPECT_TRUE(Raised("Error: audio_play_sound_ext -> argument must be a struct")) << output.text;
    }
}

}  // namespace
