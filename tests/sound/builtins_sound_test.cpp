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
#include "runner/vm/vm_init.h"
#include "tests/sound/sound_test_support.h"
#include "tests/support/call_registered.h"
#include "tests/support/raised_message.h"

namespace builtins_sound_tests {

namespace {

// Used in both directions: SoundRef builds arguments with it and results are compared against it,
// so it must equal the type number that the runtime puts into sound references.
constexpr uint32_t kRefSound = 0x1000002;
// Stands for a reference of the wrong kind where a sound is expected, and for the expected kind of
// the recorder info result.
constexpr uint32_t kRefDsMap = 0x2000002;

// Sound indices of the game below.
constexpr int32_t kTone = 0;   // two seconds, WAV
constexpr int32_t kShort = 1;  // a tenth of a second, WAV

struct Row {
    const char* name;
    // The play forms registered with -1 count their arguments themselves and raise when there are
    // too few. A fixed count does not describe optional extras: audio_sound_gain is registered
    // with 2, yet takes a fade time as a third argument.
    int32_t argc;
};

// The order is part of the test: row i must be the i-th built-in that the family registers, so a
// new built-in needs its row at the same place. The first and last names are also used to find the
// family's two ends in the full table, so they have to stay the first and last rows.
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
// The empty braces only give the value a defined start; the Init call is what makes it undefined.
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
// Takes any index, existing or not, since building a reference looks nothing up.
RValue SoundRef(int32_t index) {
    RValue v{};
    RValue_InitRef(&v, kRefSound, index);
    return v;
}

// A struct value under construction; the struct is released with it.
class Struct {
public:
    Struct() { Value_NewScriptStruct(&value_); }
    // Releases only this object's own hold. Values handed out by Value() are counted copies and
    // have to be released by whoever receives them.
    ~Struct() { RValue_Free(&value_); }
    // A member-wise copy would leave two destructors releasing the same struct, so copying is
    // ruled out and Value() is the way to pass it on.
    Struct(const Struct&) = delete;
    Struct& operator=(const Struct&) = delete;
    // Inside the class this name hides the free function Real, which is why RValue_MakeReal is
    // called directly. Returning the struct lets members be chained, as in s.Real("x",
    // 10).Real("falloff_ref", 1).
    Struct& Real(const char* name, double v) { return Set(name, RValue_MakeReal(v)); }
    Struct& Object(const char* name, const Struct& s) { return Set(name, s.value_); }
    // A copy of the struct value (the struct is shared, not owned).
    RValue Value() const {
        RValue copy{};
        RValue_CopyConstruct(&copy, &value_);
        return copy;
    }

private:
    // Relies on the constructor having made the struct, since it goes straight through value_.obj.
    // Both public setters end here.
    Struct& Set(const char* name, const RValue& v) {
        value_.obj->AddRValueByName(name, &v, 0);
        return *this;
    }
    RValue value_{};
};

databuild::Description Game() {
    databuild::Description game;
    // The position in this list is the sound's index, so the order must agree with kTone = 0 and
    // kShort = 1. The lengths matter as well: the tests read positions of 0.25 and 0.5 seconds in
    // the long tone and expect 0.1 as the length of the short one.
    game.sounds = std::vector<databuild::SoundDescription>{databuild::ToneSound("snd_tone", 2.0f, 48000, false),
                                                           databuild::ToneSound("snd_short", 0.1f, 48000, false)};
    // A single group, which gets index 0. The tests expect it to be loaded from the start and to
    // hold both sounds.
    game.audioGroups = std::vector<databuild::AudioGroupDescription>(1);
    (*game.audioGroups)[0].name = "audiogroup_default";
    return game;
}

class SoundBuiltins : public SoundTest {
protected:
    // Loads the game (which registers every family), installs the script
    // runtime's hooks (struct member names, raised argument errors) and starts
    // the layer.
    void Start() {
        // An ASSERT leaves only the function it stands in, so after a failed load the calling test
        // still goes on; the first failure reported is the one to look at.
        ASSERT_TRUE(Load(Game())) << GameFile_LastError();
        VM_Init();
        Audio_Init();
        // A test that wants "-noaudio" sets the flag before calling Start; the layer then stays
        // not started, and that counts as a correct start.
        ASSERT_EQ(Audio_LayerState(), Audio_NoAudio() ? kAudioLayerNotStarted : kAudioLayerRunning);
        // Drops what loading and starting printed, so that a test can go on to expect empty
        // output.
        output.text.clear();
    }
    void TearDown() override {
        // The script runtime is taken down before the base class does its own cleaning up, the
        // reverse of the order in which Start brought things up.
        VM_Shutdown();
        // The flag is global; left on, it would make the recording built-ins refuse in the tests
        // that run afterwards.
        g_CommandLineOptions.wallpaper = false;
        SoundTest::TearDown();
    }
    // Forgets what was printed and that an error was shown (a shown error
    // ends the game, after which nothing more is shown).
    void Clear() {
        output.text.clear();
        debug.text.clear();
        raised.clear();
        g_VMErrorState = VMErrorState{};
    }
    // The message was raised as a runtime error (shown, not only warned).
    bool Raised(const std::string& message) const {
        // The message has to follow the error header. The same text printed as a mere warning, or
        // before the header, does not count. Output piles up between calls, so use Clear() before
        // each case or an older error may match.
        const size_t at = output.text.find("ERROR!!! :: ");
        return at != std::string::npos && output.text.find(message, at) != std::string::npos;
    }
    // The number a call answers (real, bool or int32); NaN for other kinds.
    static double Call(const char* name, std::vector<RValue> args) {
        RValue result = CallReleasing(name, args);
        // NaN compares unequal to everything, itself included, so a result of an unexpected kind
        // fails the caller's EXPECT_EQ or ASSERT_GE. References give NaN too, which is why tests
        // of built-ins that return one use CallReleasing directly.
        double number = std::numeric_limits<double>::quiet_NaN();
        if (RValue_Kind(&result) == VALUE_REAL || RValue_Kind(&result) == VALUE_BOOL) number = result.real;
        if (RValue_Kind(&result) == VALUE_INT32) number = result.v32;
        RValue_Free(&result);
        return number;
    }
};

// The family's rows follow the data-structure family's and precede the
// buffer family's, in the table's order with its counts.
TEST_F(SoundBuiltins, TheFamilyRegistersItsRowsInOrderWithTheirCounts) {
    Function_DS_Register();
    // Taken after the data-structure family is registered, so the rows below are addressed
    // relative to it and do not depend on how many built-ins that family has.
    const int32_t first = Function_Count();
    Function_Sound_Register();
    // Stops the test on a wrong count, because the loop would otherwise compare rows that are
    // shifted or do not exist.
    ASSERT_EQ(Function_Count() - first, int32_t(std::size(kRows)));
    for (int32_t i = 0; i < int32_t(std::size(kRows)); ++i) {
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        // No row uses -99, so a count that was never filled in cannot pass for a real one.
        int32_t argc = -99;
        ASSERT_TRUE(Function_GetInfo(first + i, &name, &function, &argc));
        EXPECT_STREQ(name, kRows[i].name) << i;
        EXPECT_EQ(argc, kRows[i].argc) << kRows[i].name;
        EXPECT_NE(function, nullptr) << kRows[i].name;
    }

    // Throws away the rows registered by hand. Loading registers every family itself, and the
    // order of the complete table is what the rest of the test looks at.
    Function_FreeAll();
    // An empty game is enough, since registering the built-ins does not need any sounds.
    ASSERT_TRUE(Load(databuild::Description{}));
    int32_t ds = -1, sound = -1, last = -1, buffer = -1;
    ASSERT_TRUE(Function_FindByName("ds_map_create", &ds));
    ASSERT_TRUE(Function_FindByName("audio_play_sound", &sound));
    ASSERT_TRUE(Function_FindByName("audio_music_is_playing", &last));
    ASSERT_TRUE(Function_FindByName("buffer_create", &buffer));
    EXPECT_LT(ds, sound);
    // The distance between the first and last name equals the number of rows less one, so no other
    // family's rows lie in between.
    EXPECT_EQ(last - sound, int32_t(std::size(kRows)) - 1);
    EXPECT_LT(last, buffer);
    EXPECT_NE(startup.text.find("DS..Sound..Physics.."), std::string::npos) << startup.text;
}

// What the layer made of the play record, read back from the instance.
struct Played {
    // The id is what the play call answered, -1 for a failed one. The other fields mean something
    // only for a started instance, so check the id first.
    double id, gain, pitch, position;
    int32_t mask;
};

Played Read(double id) {
    const int32_t instance = int32_t(id);
    // Asks the layer's wrappers and not the matching built-ins, so a mistake in a getter built-in
    // cannot hide one in the play built-in.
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
    // With the three fixed arguments in front, the mask row passes seven, the largest count that
    // is still read. The next step up is the "eight arguments" row: 3 + 5 = 8, so its gain of 0.5
    // and pitch of 2 are ignored and the defaults 1, 1, 0 and 1 remain. An undefined gain is
    // skipped without ending the reading, so the offset of 0.25 behind it still applies.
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
        // The fixed part is sound, priority and loop, in that order. The two-second tone is long
        // enough for the offsets used here.
        std::vector<RValue> args = {Real(kTone), Real(10), Bool(false)};
        args.insert(args.end(), c.optional.begin(), c.optional.end());
        const Played played = Read(Call("audio_play_sound", args));
        // Instance ids begin at 400001, well away from asset indices, so a lower number means that
        // nothing was started.
        ASSERT_GE(played.id, 400001) << c.what << output.text;
        EXPECT_FLOAT_EQ(played.gain, c.gain) << c.what;
        EXPECT_FLOAT_EQ(played.pitch, c.pitch) << c.what;
        // The position passes through the layer's own units and comes back, so it is compared
        // within a millisecond and not exactly.
        EXPECT_NEAR(played.position, c.position, 0.001) << c.what;
        EXPECT_EQ(played.mask, c.mask) << c.what;
        // Ends this instance so that playing sounds do not pile up from case to case.
        Audio_SoundStop(int32_t(played.id));
    }

    // A pitch at or below zero, or NaN, plays at the smallest normal double,
    // which the layer's single precision holds as 0.
    for (double pitch : {0.0, -3.0, nan}) {
        // The smallest normal double is about 2.2e-308, while the smallest positive float is about
        // 1.4e-45, so the conversion to single precision leaves exactly 0. That is why the
        // comparison can be exact.
        const Played played = Read(Call("audio_play_sound", {Real(kTone), Real(10), Bool(false), Real(1), Real(0),
                                                             Real(pitch)}));
        ASSERT_GE(played.id, 400001) << pitch;
        EXPECT_EQ(played.pitch, 0.0) << pitch;
    }
    // Clamping and skipping are silent: none of the odd values above may print anything.
    EXPECT_EQ(output.text, "");
}

TEST_F(SoundBuiltins, PlayFormsRaiseForTooFewArgumentsWhateverTheFlag) {
    Start();
    // A wrong argument count is a script error and not a result of the layer, so turning the flag
    // off must not soften it into a warning.
    Audio_SetThrowOnError(false);
    struct Case {
        const char* name;
        int32_t given;
        const char* message;
    };
    // Each row passes one argument fewer than its form needs: 2 of 3, 3 of 4 and 8 of 9.
    const Case cases[] = {
        {"audio_play_sound", 2, "audio_play_sound requires at least 3 arguments"},
        {"audio_play_sound_on", 3, "audio_play_sound_on requires at least 4 arguments"},
        {"audio_play_sound_at", 8, "audio_play_sound_at requires at least 9 arguments"},
    };
    for (const Case& c : cases) {
        Clear();
        // The arguments are plain zeros, which are readable numbers, so only their count can be at
        // fault.
        EXPECT_EQ(Call(c.name, std::vector<RValue>(size_t(c.given), Real(0))), -1);
        EXPECT_TRUE(Raised(c.message)) << c.name << ": " << output.text;
    }
    // Here the count is right and the kind is wrong; neither a number nor undefined is taken for a
    // struct.
    for (RValue bad : {Real(5), Undefined()}) {
        Clear();
        EXPECT_EQ(Call("audio_play_sound_ext", {bad}), -1);
        EXPECT_TRUE(Raised("Error: audio_play_sound_ext -> argument must be a struct")) << output.text;
    }
}

// Emitters lend their listener mask when no mask argument is given; the ext
// form plays on its "emitter" without looking at "position", and reads a
// "position" only when it is a struct.
TEST_F(SoundBuiltins, EmittersLendTheirMaskAndTheExtStructChoosesOneWay) {
    Start();
    const double emitter = Call("audio_emitter_create", {});
    ASSERT_GE(emitter, 0);
    // Mask 6 differs from the default of 1, so a 6 read back later can only have come from this
    // emitter.
    Call("audio_emitter_set_listener_mask", {Real(emitter), Real(6)});

    // This form takes emitter, sound, loop and priority, so loop comes before priority, the other
    // way round from audio_play_sound.
    EXPECT_EQ(Read(Call("audio_play_sound_on", {Real(emitter), Real(kTone), Bool(false), Real(1)})).mask, 6);
    // Four optional arguments follow the four fixed ones: gain 1, offset 0, pitch 1 and mask 3.
    EXPECT_EQ(Read(Call("audio_play_sound_on", {Real(emitter), Real(kTone), Bool(false), Real(1), Real(1), Real(0),
                                                Real(1), Real(3)}))
                  .mask,
              3)
        << "a mask argument overrides the emitter's";
    EXPECT_EQ(Call("audio_play_sound_on", {Real(99), Real(kTone), Bool(false), Real(1)}), -1) << "no such emitter";

    // An array where a number belongs would raise if the position were read.
    Struct unreadable;
    // The member x holds the struct itself, so it cannot be read as a number. The play call below
    // succeeds without printing anything, which shows that "position" was not read.
    unreadable.Object("x", unreadable);
    Struct onEmitter;
    // Names both an emitter and a position, and the emitter wins.
    onEmitter.Real("sound", kTone).Real("emitter", emitter).Real("gain", 0.25).Object("position", unreadable);
    // The call with emitter 99 may have been reported, and the check for empty output below must
    // not see that.
    Clear();
    const Played played = Read(Call("audio_play_sound_ext", {onEmitter.Value()}));
    ASSERT_GE(played.id, 400001) << output.text;
    EXPECT_EQ(played.mask, 6) << "the emitter's";
    EXPECT_FLOAT_EQ(played.gain, 0.25);
    EXPECT_EQ(output.text, "");

    Struct position;
    // Only two members are given. The rest are left out on purpose: a missing member must fall
    // back to its default without an error, as the last check of this test confirms.
    position.Real("x", 10).Real("falloff_ref", 1);
    Struct atPoint;
    atPoint.Real("sound", kTone).Object("position", position).Real("listener_mask", 2).Real("pitch", 2);
    const Played there = Read(Call("audio_play_sound_ext", {atPoint.Value()}));
    ASSERT_GE(there.id, 400001) << output.text;
    EXPECT_EQ(there.mask, 2);
    EXPECT_FLOAT_EQ(there.pitch, 2);

    Struct numberAsPosition;
    // A "position" that is not a struct is passed over, and the sound plays as if none had been
    // given.
    numberAsPosition.Real("sound", kTone).Real("position", 5);
    EXPECT_GE(Call("audio_play_sound_ext", {numberAsPosition.Value()}), 400001) << "a number is no position";
    EXPECT_EQ(output.text, "");
}

// Sound arguments take numbers and "sound" references; other values raise
// the sound-type error, except for audio_exists, which answers 0. A sound
// that does not exist is the layer's error, raised or warned by the flag.
TEST_F(SoundBuiltins, SoundArgumentsAndTheLayersAnswers) {
    Start();
    EXPECT_GE(Call("audio_play_sound", {SoundRef(kShort), Real(1), Bool(false)}), 400001);
    EXPECT_EQ(Call("audio_exists", {SoundRef(kTone)}), 1);

    Clear();
    EXPECT_EQ(Call("audio_play_sound", {Undefined(), Real(1), Bool(false)}), -1);
    EXPECT_TRUE(Raised("argument 1 incorrect type (undefined) expecting a sound")) << output.text;
    Clear();
    RValue map{};
    // Index 0 is also a valid sound index, so only the type inside the reference can tell that
    // this is not a sound.
    RValue_InitRef(&map, kRefDsMap, 0);
    Call("audio_stop_sound", {map});
    EXPECT_TRUE(Raised("argument 1 incorrect type (ds_map) expecting a sound")) << output.text;

    Clear();
    // Asking whether something exists is a question that "no" answers, so wrong kinds and unknown
    // indices give 0 without an error.
    EXPECT_EQ(Call("audio_exists", {Undefined()}), 0);
    EXPECT_EQ(Call("audio_exists", {map}), 0);
    EXPECT_EQ(Call("audio_exists", {Real(50)}), 0);
    EXPECT_EQ(output.text, "") << "quiet";

    Clear();
    // A plain number is the right kind of argument, so 50 gets past the argument reader and it is
    // the layer that finds no such asset; the game has only indices 0 and 1.
    EXPECT_EQ(Call("audio_play_sound", {Real(50), Real(1), Bool(false)}), -1);
    EXPECT_TRUE(Raised("Index did not map to an existing audio asset\n")) << output.text;
    Clear();
    // The flag decides only how the layer's error is delivered. The same call still answers -1 and
    // carries the same text, now after "Error: " and without the error header.
    Call("audio_throw_on_error", {Bool(false)});
    EXPECT_EQ(Call("audio_play_sound", {Real(50), Real(1), Bool(false)}), -1);
    EXPECT_EQ(output.text.find("ERROR!!!"), std::string::npos) << output.text;
    EXPECT_NE(output.text.find("Error: Index did not map to an existing audio asset\n"), std::string::npos)
        << output.text;
}

TEST_F(SoundBuiltins, TheAssetOfAnInstanceIsASoundReferenceUntilItEnds) {
    Start();
    const double instance = Call("audio_play_sound", {Real(kTone), Real(1), Bool(false)});
    RValue asset = CallReleasing("audio_sound_get_asset", {Real(instance)});
    ASSERT_EQ(RValue_Kind(&asset), uint32_t(VALUE_REF));
    EXPECT_EQ(RValue_RefType(&asset), kRefSound);
    EXPECT_EQ(RValue_RefIndex(&asset), kTone);

    Call("audio_stop_sound", {Real(instance)});
    // Gives the layer a chance to retire the stopped instance before its id is looked up again.
    ZQAL_Tick();
    Clear();
    asset = CallReleasing("audio_sound_get_asset", {Real(instance)});
    // Once the instance is gone the answer changes kind: undefined, and not a sound reference with
    // index -1.
    EXPECT_EQ(RValue_Kind(&asset), uint32_t(VALUE_UNDEFINED));
    EXPECT_NE(output.text.find("Error: Index did not map to an existing sound instance\n"), std::string::npos)
        << output.text;
    EXPECT_EQ(output.text.find("ERROR!!!"), std::string::npos) << "a warning only";
}

// The result kinds of a few rows of each table.
TEST_F(SoundBuiltins, ResultsHaveTheirKinds) {
    Start();
    struct Case {
        const char* name;
        std::vector<RValue> args;
        uint32_t kind;
        double real;  // the number, where the kind has one
    };
    // The rows run in this order and build on one another. audio_emitter_create makes emitter 0,
    // which the rows for exists, pitch and bus then use, and audio_create_sync_group makes group 0
    // for audio_sync_group_debug. Keep a creating row ahead of the rows that need its result.
    const Case cases[] = {
        {"audio_is_playing", {Real(kTone)}, VALUE_REAL, 0},
        {"audio_sound_length", {Real(kShort)}, VALUE_REAL, 0.1},
        {"audio_get_type", {Real(kTone)}, VALUE_REAL, 0},
        {"audio_sound_get_loop", {Real(kTone)}, VALUE_BOOL, 0},
        {"audio_sound_get_listener_mask", {Real(kTone)}, VALUE_INT32, 0},
        {"audio_emitter_create", {}, VALUE_INT32, 0},
        {"audio_emitter_exists", {Real(0)}, VALUE_BOOL, 1},
        {"audio_emitter_get_pitch", {Real(0)}, VALUE_REAL, 1},
        {"audio_get_listener_count", {}, VALUE_REAL, 1},
        {"audio_get_listener_mask", {}, VALUE_INT32, 1},
        {"audio_sound_get_audio_group", {Real(kShort)}, VALUE_INT32, 0},
        {"audio_group_is_loaded", {Real(0)}, VALUE_BOOL, 1},
        {"audio_create_play_queue", {Real(4), Real(44100), Real(0)}, VALUE_INT32, 200000},
        {"audio_destroy_stream", {Real(300000)}, VALUE_REAL, -1},
        {"audio_get_recorder_count", {}, VALUE_INT32, 0},
        {"audio_create_sync_group", {Real(1)}, VALUE_INT32, 0},
        {"audio_system", {}, VALUE_INT32, 1},
        {"audio_system_is_available", {}, VALUE_BOOL, 1},
        {"audio_system_is_initialised", {}, VALUE_BOOL, 1},
        {"db_to_lin", {Real(0)}, VALUE_REAL, 1},
        {"audio_sync_group_debug", {Real(0)}, VALUE_UNDEFINED, 0},
        {"audio_bus_create", {}, VALUE_OBJECT, 0},
        {"audio_emitter_get_bus", {Real(0)}, VALUE_OBJECT, 0},
    };
    // Some rows fail on purpose, such as destroying stream 300000, which was never made. As
    // warnings they leave no error state behind for the rows that follow.
    Audio_SetThrowOnError(false);
    for (const Case& c : cases) {
        RValue result = CallReleasing(c.name, c.args);
        // The kind decides which field holds the number, real for reals and bools and v32 for
        // int32, so a wrong kind has to stop the test before either is read.
        ASSERT_EQ(RValue_Kind(&result), c.kind) << c.name;
        if (c.kind == VALUE_REAL || c.kind == VALUE_BOOL) {
            EXPECT_NEAR(result.real, c.real, 1e-6) << c.name;
        } else if (c.kind == VALUE_INT32) {
            EXPECT_EQ(result.v32, int32_t(c.real)) << c.name;
        }
        RValue_Free(&result);
    }

    RValue name = CallReleasing("audio_get_name", {Real(kShort)});
    EXPECT_STREQ(RValue_GetStringOrEmpty(&name), "snd_short");
    RValue_Free(&name);
    RValue assets = CallReleasing("audio_group_get_assets", {Real(0)});
    // Both sounds belong to group 0. The elements are plain int32 indices and not sound
    // references.
    ASSERT_EQ(Array_Length(&assets), 2);
    EXPECT_EQ(RValue_Kind(Array_GetElement(&assets, 1)), uint32_t(VALUE_INT32));
    EXPECT_EQ(Array_GetElement(&assets, 1)->v32, kShort);
    RValue_Free(&assets);
    RValue info = CallReleasing("audio_get_recorder_info", {Real(0)});
    EXPECT_EQ(RValue_Kind(&info), uint32_t(VALUE_REF));
    EXPECT_EQ(RValue_RefType(&info), kRefDsMap);
    // Even a failure keeps the reference kind and shows only in the index.
    EXPECT_EQ(RValue_RefIndex(&info), -1) << "no recorder without a capture back end";
    // Call turns a reference into NaN, which would fail the next check, so this also pins the
    // answer as a plain number, unlike the recorder info above.
    const double data = Call("audio_listener_get_data", {Real(0)});
    ASSERT_GE(data, 0);
    EXPECT_EQ(DsMap_FromIndex(int32_t(data))->Size(), 12);
    DestroyDsMap(int32_t(data), true);
}

// The setters with an optional fade time: none or undefined is at once.
TEST_F(SoundBuiltins, GainSettersFadeOverTheirOptionalTime) {
    Start();
    // Looped, so the two-second tone cannot end while its gain is being read.
    const double instance = Call("audio_play_sound", {Real(kTone), Real(1), Bool(true)});
    Call("audio_sound_gain", {Real(instance), Real(0.5)});
    EXPECT_FLOAT_EQ(Call("audio_sound_get_gain", {Real(instance)}), 0.5);
    Call("audio_sound_gain", {Real(instance), Real(0.25), Undefined()});
    EXPECT_FLOAT_EQ(Call("audio_sound_get_gain", {Real(instance)}), 0.25);
    // The time is in milliseconds. With an even fade from 0.25 to 1 over 10000 of them, the gain
    // would leave the 0.01 tolerance only after about 133 ms, long after the next line has run.
    Call("audio_sound_gain", {Real(instance), Real(1), Real(10000)});
    EXPECT_NEAR(Call("audio_sound_get_gain", {Real(instance)}), 0.25, 0.01) << "fading, not there yet";

    const double emitter = Call("audio_emitter_create", {});
    Call("audio_emitter_gain", {Real(emitter), Real(0.5)});
    EXPECT_FLOAT_EQ(Call("audio_emitter_get_gain", {Real(emitter)}), 0.5);
    Call("audio_emitter_gain", {Real(emitter), Real(0), Real(10000)});
    // Fading from 0.5 to 0 over the same time, the gain would need about 200 ms to move by 0.01.
    EXPECT_NEAR(Call("audio_emitter_get_gain", {Real(emitter)}), 0.5, 0.01);

    Call("audio_group_set_gain", {Real(0), Real(0.5)});
    EXPECT_FLOAT_EQ(Call("audio_group_get_gain", {Real(0)}), 0.5);
    Call("audio_group_set_gain", {Real(0), Real(1), Real(10000)});
    EXPECT_NEAR(Call("audio_group_get_gain", {Real(0)}), 0.5, 0.01);
    EXPECT_EQ(output.text, "");
}

// Buffer sounds: the checks in their order with their texts (raised or
// warned by the flag), the sum of offset and length formed in 64 bits, and
// the buffer's in-use count raised once per sound.
TEST_F(SoundBuiltins, BufferSoundsAndQueuedBuffersCheckTheirArguments) {
    Start();
    const std::vector<uint8_t> bytes(400, 0x40);
    const int32_t buffer = Buffer_Create(400, 0, 1);
    Buffer_WriteBytes(buffer, bytes.data(), 400);
    const int32_t grow = Buffer_Create(16, 1, 1);
    struct Case {
        int32_t buffer, format, rate, offset, length, channels;
        const char* message;  // null: made
    };
    // The rate limits are tried on both sides: 7999 and 48001 are refused, 8000 and 48000
    // accepted. In the last row 16 + 2147483647 = 2147483663 does not fit into 32 bits; wrapped it
    // would be -2147483633, which is below the 400 bytes written and would slip through the check.
    const Case cases[] = {
        {grow, 4, 44100, 0, 100, 0, "audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n"},
        {buffer, 4, 7999, 0, 100, 0,
         "audio_create_buffer_sound: unsupported sample rate (use a value between 8kHz and 48kHz)\n"},
        {buffer, 4, 48001, 0, 100, 0,
         "audio_create_buffer_sound: unsupported sample rate (use a value between 8kHz and 48kHz)\n"},
        {buffer, 4, 8000, 0, 100, 0, nullptr},
        {buffer, 1, 48000, 0, 100, 2, nullptr},
        {buffer, 4, 44100, 16, 2147483647, 0,
         "audio_create_buffer_sound: not enough data in buffer to create sound with offset 16 length 2147483647\n"},
    };
    int32_t made = 0;
    for (const Case& c : cases) {
        Clear();
        RValue sound = CallReleasing("audio_create_buffer_sound", {Real(c.buffer), Real(c.format), Real(c.rate),
                                                                   Real(c.offset), Real(c.length), Real(c.channels)});
        // Success and refusal both answer with a sound reference, so a script has to look at the
        // index, -1 for a refusal, and not at the kind.
        ASSERT_EQ(RValue_Kind(&sound), uint32_t(VALUE_REF));
        EXPECT_EQ(RValue_RefType(&sound), kRefSound);
        if (c.message == nullptr) {
            EXPECT_GE(RValue_RefIndex(&sound), 100000) << c.rate << output.text;
            // The sounds are kept and not freed, so the buffer's count must have grown to the
            // number made, two for this table.
            ++made;
        } else {
            EXPECT_EQ(RValue_RefIndex(&sound), -1) << c.message;
            EXPECT_TRUE(Raised(c.message)) << c.message << output.text;
        }
    }
    EXPECT_EQ(Buffer_FromIndex(buffer)->inUseCount, made) << "once per sound";

    Clear();
    Call("audio_throw_on_error", {Bool(false)});
    // No play queue exists in this test, yet the expected text is about the data, so the range is
    // checked before the queue is looked up. The sum is the same one that overflows 32 bits above.
    EXPECT_EQ(Call("audio_queue_sound", {Real(200000), Real(buffer), Real(16), Real(2147483647)}), -1);
    EXPECT_NE(output.text.find("Error: audio_queue_sound: not enough data in buffer to queue sound with offset 16 "
                               "and length 2147483647\n"),
              std::string::npos)
        << output.text;
    EXPECT_EQ(output.text.find("ERROR!!!"), std::string::npos) << "warned, by the flag";
    Buffer_FreeAll();
}

TEST_F(SoundBuiltins, RecordingIsRefusedInALiveWallpaper) {
    Start();
    // Set after Start, so the layer is running and the refusal can only come from the built-ins
    // themselves.
    g_CommandLineOptions.wallpaper = true;
    for (const char* name : {"audio_start_recording", "audio_stop_recording", "audio_get_recorder_info"}) {
        // A shown error keeps later ones from being shown, so without this only the first name in
        // the list could pass.
        Clear();
        RValue result = CallReleasing(name, {Real(0)});
        EXPECT_EQ(RValue_Kind(&result), uint32_t(VALUE_UNDEFINED)) << name;
        EXPECT_TRUE(Raised(std::string("Error :: ") + name + " invalid in a Live Wallpaper\n")) << output.text;
    }
    Clear();
    // Counting recorders is not refused: it answers 0 as usual and prints nothing.
    RValue count = CallReleasing("audio_get_recorder_count", {});
    EXPECT_EQ(RValue_Kind(&count), uint32_t(VALUE_INT32));
    EXPECT_EQ(count.v32, 0);
    EXPECT_EQ(output.text, "");
}

TEST_F(SoundBuiltins, DeprecatedMusicBuiltInsOnlySaySo) {
    Start();
    for (const char* name :
         {"audio_play_music", "audio_stop_music", "audio_pause_music", "audio_resume_music", "audio_music_gain"}) {
        debug.text.clear();
        // The same two arguments go to each of them, including those registered with none, since
        // these functions do not look at their arguments.
        RValue result = CallReleasing(name, {Real(kTone), Real(1)});
        EXPECT_EQ(RValue_Kind(&result), uint32_t(VALUE_UNDEFINED)) << name;
        // Compared as a whole, so one line and nothing more may be printed per call.
        EXPECT_EQ(debug.text, std::string(name) + " :: deprecated function\n");
    }
    debug.text.clear();
    // Called twice because the line has to appear each time and not only on first use.
    for (int call = 0; call < 2; ++call) {
        RValue playing = CallReleasing("audio_music_is_playing", {});
        EXPECT_EQ(RValue_Kind(&playing), uint32_t(VALUE_BOOL));
        EXPECT_EQ(playing.real, 0);
    }
    EXPECT_EQ(debug.text, "audio_music_is_playing :: deprecated function\naudio_music_is_playing :: deprecated function\n");
    // kTone was handed to audio_play_music above, so it would be playing if that built-in still
    // did anything.
    EXPECT_FALSE(Audio_SoundIsPlaying(kTone)) << "nothing played";
}

TEST_F(SoundBuiltins, NoAudioAnswersNeutralResultsSilently) {
    // Comes before Start because Audio_Init reads the flag, and Start then expects the layer to
    // stay not started.
    g_CommandLineOptions.noAudio = true;
    Start();
    // Start empties only the main output; the debug text and the raised message, which the last
    // check includes, are emptied here.
    Clear();
    EXPECT_EQ(Call("audio_play_sound", {Real(kTone), Real(1), Bool(false)}), -1);
    EXPECT_EQ(Call("audio_is_playing", {Real(kTone)}), 0);
    EXPECT_EQ(Call("audio_sound_get_pitch", {Real(kTone)}), 1);
    RValue name = CallReleasing("audio_get_name", {Real(kTone)});
    EXPECT_STREQ(RValue_GetStringOrEmpty(&name), "<undefined>");
    RValue_Free(&name);
    Struct onEmitter;
    // Emitter 0 was never created, and with audio off that is not an error either: the call
    // answers -1 without a word.
    onEmitter.Real("sound", kTone).Real("emitter", 0);
    EXPECT_EQ(Call("audio_play_sound_ext", {onEmitter.Value()}), -1);
    // Joining the three texts checks in one go that nothing was printed, logged or raised.
    EXPECT_EQ(output.text + debug.text + raised, "");
}

// Bus arguments must be bus structs: a number or a struct of another kind
// raises the argument type error instead of being read as a bus.
TEST_F(SoundBuiltins, BusArgumentsMustBeBusStructs) {
    Start();
    const double emitter = Call("audio_emitter_create", {});
    // A real bus is a struct too, so this one passes a check of the value's kind alone and must be
    // caught by a closer look at what the struct is.
    Struct plain;
    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* message;
    };
    // The expected texts count arguments from 1, so the bus is argument 2 for audio_emitter_bus
    // and argument 1 for the other two.
    const Case cases[] = {
        {"audio_emitter_bus", {Real(emitter), Real(5)}, "audio_emitter_bus argument 2 incorrect type (number)"},
        {"audio_emitter_bus", {Real(emitter), plain.Value()}, "audio_emitter_bus argument 2 incorrect type (struct)"},
        {"audio_bus_get_emitters", {Real(5)}, "audio_bus_get_emitters argument 1 incorrect type (number)"},
        {"audio_bus_clear_emitters", {Undefined()}, "audio_bus_clear_emitters argument 1 incorrect type (undefined)"},
    };
    for (const Case& c : cases) {
        Clear();
        RValue result = CallReleasing(c.name, c.args);
        EXPECT_TRUE(Raised(c.message)) << c.name << ": " << output.text;
        RValue_Free(&result);
    }
}

}  // namespace

}  // namespace builtins_sound_tests
