// The interface's guards, neutral results and error reports: "-noaudio"
// silences everything, calls outside the layer's run warn with the wrapper's
// name, and the layer's codes become warnings or runtime errors by the
// throw-on-error flag.
#include <cmath>
#include <functional>
#include <string>

#include "runner/audio/audio_group.h"
#include "runner/audio/device/al_context.h"
#include "runner/audio/device/al_output.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_map.h"
#include "runner/debug/debug_overlay_state.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/sound/audio_wrappers.h"
#include "tests/sound/sound_test_support.h"

namespace {

using AudioInterface = SoundTest;

// A wrapper with the text of its result.
struct GuardedCall {
    // Serves both as the label of a failed check and as the name that the warning must end with,
    // so it has to be spelled exactly as the wrapper reports itself.
    const char* name;
    // Wrapping each call in a function that returns text lets results of different types share one
    // table, and lets the same row run again in each layer state.
    std::function<std::string()> call;
    // Compared as text, so numbers must be written the way Text prints them: "1" and not "1.0".
    const char* neutral;
};

// Infinities are spelled out by hand because the C library may print them as "inf" or "infinity".
// Other values go through "%g", so -1.0 becomes "-1", and a bool arrives as 0 or 1.
std::string Text(double value) {
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The ids passed here need not exist, because the guard is expected to answer before anything is
// looked up. Audio_LinToDb(1.0) shows the difference: the conversion proper would give 0 dB, while
// the neutral answer is "-inf". Audio_SoundStopAll has no result, so its row returns a fixed word
// and is really there for its warning.
const GuardedCall kCalls[] = {
    {"Audio_SoundPlay", [] { return Text(Audio_SoundPlay(AudioPlayParams{})); }, "-1"},
    {"Audio_SoundIsPlaying", [] { return Text(Audio_SoundIsPlaying(0)); }, "0"},
    {"Audio_SoundGetPitch", [] { return Text(Audio_SoundGetPitch(0)); }, "1"},
    {"Audio_SoundGetName", [] { return std::string(Audio_SoundGetName(0)); }, "<undefined>"},
    {"Audio_SoundGetDuration", [] { return Text(Audio_SoundGetDuration(0)); }, "-1"},
    {"Audio_Find", [] { return Text(Audio_Find("snd")); }, "-1"},
    {"Audio_EmitterGetPitch", [] { return Text(Audio_EmitterGetPitch(0)); }, "1"},
    {"Audio_EmitterGetPosition", [] { return Text(Audio_EmitterGetPosition(0).x); }, "0"},
    {"Audio_ListenerGetData", [] { return Text(Audio_ListenerGetData(0)); }, "-1"},
    {"Audio_GroupGetName", [] { return std::string(Audio_GroupGetName(0)); }, "<undefined>"},
    {"Audio_GroupLoad", [] { return Text(Audio_GroupLoad(1)); }, "0"},
    {"Audio_GroupGetAssetIds", [] { return Text(double(Audio_GroupGetAssetIds(0).size())); }, "0"},
    {"Audio_StreamCreate", [] { return Text(Audio_StreamCreate("music.ogg")); }, "-1"},
    {"Audio_LinToDb", [] { return Text(Audio_LinToDb(1.0)); }, "-inf"},
    {"Audio_EngineIsAvailable", [] { return Text(Audio_EngineIsAvailable()); }, "0"},
    {"Audio_SoundStopAll", [] { Audio_SoundStopAll(false); return std::string("none"); }, "none"},
};

// Builds the text to search for. It ends with the wrapper's name, so a search for it fails when
// the warning names another wrapper.
std::string Warning(const char* name) {
    return std::string("Prevented call into an uninitialised zqal from ") + name;
}

TEST_F(AudioInterface, NoAudioAnswersNeutralResultsAndSaysNothing) {
    // Has to be set before Audio_Init, which then leaves the layer in its not-started state.
    g_CommandLineOptions.noAudio = true;
    Audio_Init();
    EXPECT_EQ(Audio_LayerState(), kAudioLayerNotStarted);
    for (const GuardedCall& c : kCalls) EXPECT_EQ(c.call(), c.neutral) << c.name;
    Audio_Tick();
    Audio_SubTick();
    Audio_Quit();
    Audio_Quit();
    // Checked after both Audio_Quit calls too. In this same not-started state Audio_Quit does warn
    // when the flag is off, so the silence here comes from "-noaudio".
    EXPECT_EQ(AllText(), "");
    EXPECT_EQ(AudioBus_GetMain(), nullptr);
}

TEST_F(AudioInterface, CallsBeforeTheStartAndAfterTheEndWarnWithTheirName) {
    // Round 0 meets a layer that was never started, round 1 one that was started and shut down.
    // Both must give the same answers and warnings.
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            Audio_Init();
            // Without this check a failed start would go unnoticed, and round 1 would merely
            // repeat round 0.
            ASSERT_EQ(Audio_LayerState(), kAudioLayerRunning);
            Audio_Quit();
            ASSERT_EQ(Audio_LayerState(), kAudioLayerShutDown);
        }
        for (const GuardedCall& c : kCalls) {
            // Cleared for each row, so that a warning found below was printed by this very call
            // and not by an earlier one.
            output.text.clear();
            EXPECT_EQ(c.call(), c.neutral) << c.name;
            EXPECT_NE(output.text.find(Warning(c.name)), std::string::npos) << c.name << ": " << output.text;
        }
    }
    // A second Audio_Quit (and a bus freed late) stay silent; the tick warns.
    output.text.clear();
    // The layer is in its shut-down state here, where quitting again is quiet. Quitting from the
    // not-started state warns instead.
    Audio_Quit();
    Audio_BusDestroy(nullptr);
    EXPECT_EQ(output.text, "");
    Audio_Tick();
    EXPECT_NE(output.text.find(Warning("Audio_Tick")), std::string::npos);
}

TEST_F(AudioInterface, QuitBeforeTheStartWarns) {
    Audio_Quit();
    EXPECT_NE(output.text.find(Warning("Audio_Quit")), std::string::npos);
    EXPECT_EQ(Audio_LayerState(), kAudioLayerNotStarted);
}

TEST_F(AudioInterface, AnEndedInstanceWarnsAndAMissingEmitterRaisesOrWarnsByTheFlag) {
    Audio_Init();
    // Nothing has been played, so 400999 names no live instance. The throw-on-error flag has not
    // been touched, yet a missing instance is reported without raising.
    Audio_SoundSetGain(400999, 0.5f, 0);
    EXPECT_NE(output.text.find("Error: Index did not map to an existing sound instance\n"), std::string::npos)
        << output.text;
    EXPECT_EQ(output.text.find("ERROR!!!"), std::string::npos) << "a warning only";

    output.text.clear();
    // No emitter was created, so 99 maps to nothing. Unlike the missing instance above, this
    // raises while the flag is on.
    Audio_EmitterSetGain(99, 0.5, 0);
    EXPECT_NE(output.text.find("ERROR!!! :: "), std::string::npos) << output.text;
    EXPECT_NE(output.text.find("Index did not map to an existing audio emitter\n"), std::string::npos);
    EXPECT_TRUE(g_VMErrorState.occurred);

    // The error state is global and stays set after the raise; without the reset the last check of
    // this test would see the old error.
    g_VMErrorState = VMErrorState{};
    output.text.clear();
    Audio_SetThrowOnError(false);
    Audio_EmitterSetGain(99, 0.5, 0);
    EXPECT_EQ(output.text.find("ERROR!!!"), std::string::npos) << output.text;
    EXPECT_NE(output.text.find("Error: Index did not map to an existing audio emitter\n"), std::string::npos);
    EXPECT_FALSE(g_VMErrorState.occurred);
}

TEST_F(AudioInterface, ResultCodesAreReportedByTheirTableAndTheTextIsNeverAFormat) {
    // With the flag off, failures come out as plain "Error: " lines, which is the form the table
    // expects.
    Audio_SetThrowOnError(false);
    struct Case {
        int32_t code;
        const char* expected;  // null: nothing printed
    };
    // The two quiet codes print nothing although a text was stored for them. The four known
    // failures print the stored text, and 42, which the layer does not know, gets a fixed text in
    // its place.
    const Case cases[] = {
        {ZQAL_OK, nullptr},
        {ZQAL_NOTHING_TO_REPORT, nullptr},
        {ZQAL_FAILED, "Error: 100%s of %d\n"},
        {ZQAL_NO_SUCH_INSTANCE, "Error: 100%s of %d\n"},
        {ZQAL_NO_SUCH_INDEX, "Error: 100%s of %d\n"},
        {ZQAL_OUT_OF_DOMAIN, "Error: 100%s of %d\n"},
        {42, "Error: Unknown zqal error - please report this as a bug!\n"},
    };
    for (const Case& c : cases) {
        output.text.clear();
        // The message goes in as an argument of "%s", so the stored text still contains "%s" and
        // "%d". If reporting used that text as a format it would read arguments that are not
        // there, so it has to come out character for character.
        ZQAL_SetLastError(c.code, "%s", "100%s of %d\n");
        EXPECT_EQ(Audio_CheckResult(c.code), c.code);
        if (c.expected == nullptr) {
            EXPECT_EQ(output.text, "") << c.code;
        } else {
            EXPECT_NE(output.text.find(c.expected), std::string::npos) << c.code << ": " << output.text;
        }
    }
}

TEST_F(AudioInterface, TheEngineWrappersThatDoMore) {
    Audio_Init();
    Audio_EngineSetDebugMode(true);
    // Debug mode turns on two overlay bits together, 0x40000000 and 0x10, and turning it off has
    // to clear both.
    EXPECT_EQ(g_DebugOverlayFlags, 0x40000010u);
    Audio_EngineSetDebugMode(false);
    EXPECT_EQ(g_DebugOverlayFlags, 0u);

    // Starts at -1 so that a positive count can only have been written by the call.
    int32_t count = -1;
    std::unique_ptr<ZQALSourceDebugInfo[]> records = Audio_EngineGetDebugInfo(&count);
    EXPECT_GT(count, 0);
    EXPECT_NE(records, nullptr);

    // The answer is the index of a newly made map that belongs to the caller, hence the
    // DestroyDsMap calls below.
    const int32_t data = Audio_ListenerGetData(0);
    ASSERT_GE(data, 0);
    EXPECT_EQ(DsMap_FromIndex(data)->Size(), 12);
    const int32_t info = Audio_ListenerGetInfo(0);
    ASSERT_GE(info, 0);
    EXPECT_EQ(DsMap_FromIndex(info)->Size(), 3);
    DestroyDsMap(data, true);
    DestroyDsMap(info, true);

    // A sync group is made; with no capture back end there is no recorder.
    EXPECT_EQ(Audio_SyncGroupCreate(false), 0);
    EXPECT_EQ(Audio_InputStart(0), -1);
}

// Buffer sounds hold their script buffer's audio reference while they live;
// bad arguments are refused in a fixed order, each with its own text.
TEST_F(AudioInterface, BufferSoundsCheckTheirArgumentsAndHoldTheirBuffer) {
    Audio_Init();
    Audio_SetThrowOnError(false);
    const std::vector<uint8_t> bytes(1000, 0x40);
    const int32_t buffer = Buffer_Create(1000, 0, 1);
    Buffer_WriteBytes(buffer, bytes.data(), 1000);
    // The range checks go by the bytes written, so the valid rows below depend on this being the
    // full 1000.
    ASSERT_EQ(Buffer_FromIndex(buffer)->usedSize, 1000u);
    const int32_t grow = Buffer_Create(16, 1, 1);
    // Has room for 16 bytes but none written, which counts as empty. It is the third buffer made,
    // and the expected text names index 2, so the order of these three creations matters.
    const int32_t empty = Buffer_Create(16, 0, 1);
    struct Case {
        int32_t buffer, format, rate, offset, length, channels;
        const char* message;
    };
    // The grow buffer is empty as well and shorter than the 100 bytes asked for, so its row pins
    // the buffer type check ahead of those two. In the offset row 900 + 200 = 1100 exceeds the
    // 1000 bytes written.
    const Case cases[] = {
        {99, 4, 44100, 0, 100, 0, "invalid buffer id: 99\n"},
        {grow, 4, 44100, 0, 100, 0, "unsupported buffer type (buffer_grow)\n"},
        {empty, 4, 44100, 0, 100, 0, "buffer with index 2 is empty\n"},
        {buffer, 2, 44100, 0, 100, 0, "unsupported format (use buffer_u8 or buffer_s16)\n"},
        {buffer, 4, 4000, 0, 100, 0, "unsupported sample rate (use a value between 8kHz and 48kHz)\n"},
        {buffer, 4, 44100, -1, 100, 0, "offset cannot be a negative value\n"},
        {buffer, 4, 44100, 900, 200, 0, "not enough data in buffer to create sound with offset 900 length 200\n"},
        {buffer, 4, 44100, 0, 100, 3, "channels should be audio_mono, audio_stereo, or audio_3d\n"},
        {buffer, 4, 44100, 0, 0, 0, "length must be greater than zero\n"},
    };
    for (const Case& c : cases) {
        output.text.clear();
        EXPECT_EQ(Audio_BufferSoundCreate(c.buffer, c.format, c.rate, c.offset, c.length, c.channels), -1);
        EXPECT_NE(output.text.find(std::string("Error: audio_create_buffer_sound: ") + c.message), std::string::npos)
            << c.message << output.text;
    }
    IBuffer* held = Buffer_FromIndex(buffer);
    const int32_t sound = Audio_BufferSoundCreate(buffer, 4, 44100, 0, 1000, 0);
    EXPECT_GE(sound, 100000);
    EXPECT_EQ(held->inUseCount, 1);
    EXPECT_TRUE(Audio_SoundExists(sound));
    EXPECT_TRUE(Audio_BufferSoundFree(sound));
    EXPECT_EQ(held->inUseCount, 0);
    EXPECT_FALSE(Audio_SoundExists(sound));

    // While a buffer sound plays from it the buffer keeps its block: a resize
    // is refused (it freed the samples under the mixer before).
    const int32_t playing = Audio_BufferSoundCreate(buffer, 4, 44100, 0, 1000, 0);
    AudioPlayParams params;
    params.sound = playing;
    // The sound is at most 1000 samples long; looping keeps it alive however many frames are
    // rendered, so the resize meets a sound that is still playing.
    params.loop = true;
    ASSERT_GE(Audio_SoundPlay(params), 0);
    auto* device = dynamic_cast<ALCdevice_test*>(zqalcGetCurrentContext()->device);
    ASSERT_NE(device, nullptr);
    // Gets the mixer reading from the buffer before the resize is tried.
    device->Render(256);
    BuiltinFunction resize = nullptr;
    // Taken from the registered rows, so the function under test is the one scripts would call.
    for (const BuiltinRow& row : Builtins_BufferRows())
        if (std::string(row.name) == "buffer_resize") resize = row.function;
    ASSERT_NE(resize, nullptr);
    std::vector<RValue> args(2);
    args[0] = RValue_MakeReal(buffer);
    args[1] = RValue_MakeReal(16);
    RValue none{};
    resize(none, nullptr, nullptr, 2, args.data());
    EXPECT_NE(AllText().find("Cannot resize buffer, it's in use by 1 others"), std::string::npos) << AllText();
    EXPECT_EQ(held->size, 1000u);
    device->Render(256);
    // The bytes are all 0x40, so a sample of zero would mean that the mixer no longer reads this
    // block.
    EXPECT_NE(device->Sample(10, 0), 0.0f) << "still the buffer's samples";
    // Freeing the sound while it plays also gives back its hold on the buffer, which is why the
    // same resize succeeds next.
    EXPECT_TRUE(Audio_BufferSoundFree(playing));
    resize(none, nullptr, nullptr, 2, args.data());
    EXPECT_EQ(held->size, 16u) << "free again once the sound is gone";

    // Ten bytes fit into the 16 that the resize left, and 8000 is the lowest rate accepted.
    const int32_t again = Audio_BufferSoundCreate(buffer, 1, 8000, 0, 10, 1);
    // The free below then finds nothing left to give back: it must say so on the debug output and
    // still remove the sound.
    held->inUseCount = 0;  // as if something else had released it
    debug.text.clear();
    EXPECT_TRUE(Audio_BufferSoundFree(again));
    EXPECT_EQ(debug.text, "Decrementing buffer ref count to less than zero\n");
    EXPECT_FALSE(Audio_BufferSoundFree(again)) << "freed already";
    Buffer_FreeAll();
}

}  // namespace
