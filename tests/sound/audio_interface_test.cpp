// The interface's guards, neutral results and error reports: "-noaudio"
// silences everything, calls outside the layer's run warn with the wrapper's
// name, and the layer's codes become warnings or runtime errors by the
// throw-on-error flag.
#include <cmath>
#include <functional>
#include <string>

#include "runner/audio/audio_group.h"
#include "runner/data/ds_map.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/sound/audio_wrappers.h"
#include "tests/sound/sound_test_support.h"

namespace {

using AudioInterface = SoundTest;

// A wrapper with the text of its result.
struct GuardedCall {
    const char* name;
    std::function<std::string()> call;
    const char* neutral;
};

std::string Text(double value) {
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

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

std::string Warning(const char* name) {
    return std::string("Prevented call into an uninitialised zqal from ") + name;
}

TEST_F(AudioInterface, NoAudioAnswersNeutralResultsAndSaysNothing) {
    g_CommandLineOptions.noAudio = true;
    Audio_Init();
    EXPECT_EQ(Audio_LayerState(), kAudioLayerNotStarted);
    for (const GuardedCall& c : kCalls) EXPECT_EQ(c.call(), c.neutral) << c.name;
    Audio_Tick();
    Audio_SubTick();
    Audio_Quit();
    Audio_Quit();
    EXPECT_EQ(AllText(), "");
    EXPECT_EQ(AudioBus_GetMain(), nullptr);
}

TEST_F(AudioInterface, CallsBeforeTheStartAndAfterTheEndWarnWithTheirName) {
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            Audio_Init();
            ASSERT_EQ(Audio_LayerState(), kAudioLayerRunning);
            Audio_Quit();
            ASSERT_EQ(Audio_LayerState(), kAudioLayerShutDown);
        }
        for (const GuardedCall& c : kCalls) {
            output.text.clear();
            EXPECT_EQ(c.call(), c.neutral) << c.name;
            EXPECT_NE(output.text.find(Warning(c.name)), std::string::npos) << c.name << ": " << output.text;
        }
    }
    // A second Audio_Quit (and a bus freed late) stay silent; the tick warns.
    output.text.clear();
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
    Audio_SoundSetGain(400999, 0.5f, 0);
    EXPECT_NE(output.text.find("Error: Index did not map to an existing sound instance\n"), std::string::npos)
        << output.text;
    EXPECT_EQ(output.text.find("ERROR!!!"), std::string::npos) << "a warning only";

    output.text.clear();
    Audio_EmitterSetGain(99, 0.5, 0);
    EXPECT_NE(output.text.find("ERROR!!! :: "), std::string::npos) << output.text;
    EXPECT_NE(output.text.find("Index did not map to an existing audio emitter\n"), std::string::npos);
    EXPECT_TRUE(g_VMErrorState.occurred);

    g_VMErrorState = VMErrorState{};
    output.text.clear();
    Audio_SetThrowOnError(false);
    Audio_EmitterSetGain(99, 0.5, 0);
    EXPECT_EQ(output.text.find("ERROR!!!"), std::string::npos) << output.text;
    EXPECT_NE(output.text.find("Error: Index did not map to an existing audio emitter\n"), std::string::npos);
    EXPECT_FALSE(g_VMErrorState.occurred);
}

TEST_F(AudioInterface, ResultCodesAreReportedByTheirTableAndTheTextIsNeverAFormat) {
    Audio_SetThrowOnError(false);
    struct Case {
        int32_t code;
        const char* expected;  // null: nothing printed
    };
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
    EXPECT_EQ(Audio_DebugOverlayFlags(), 0x40000010u);
    Audio_EngineSetDebugMode(false);
    EXPECT_EQ(Audio_DebugOverlayFlags(), 0u);

    int32_t count = -1;
    std::unique_ptr<ZQALSourceDebugInfo[]> records = Audio_EngineGetDebugInfo(&count);
    EXPECT_GT(count, 0);
    EXPECT_NE(records, nullptr);

    const int32_t data = Audio_ListenerGetData(0);
    ASSERT_GE(data, 0);
    EXPECT_EQ(DsMap_FromIndex(data)->Size(), 12);
    const int32_t info = Audio_ListenerGetInfo(0);
    ASSERT_GE(info, 0);
    EXPECT_EQ(DsMap_FromIndex(info)->Size(), 3);
    DestroyDsMap(data, true);
    DestroyDsMap(info, true);

    // What this build has not got answers 1: a warning and the neutral result.
    EXPECT_EQ(Audio_QueueCreate(4, 44100, 0), -1);
    EXPECT_EQ(Audio_SyncGroupCreate(false), -1);
    EXPECT_EQ(Audio_InputStart(0), -1);
    EXPECT_NE(output.text.find("Error: Audio play queues are not available in this build\n"), std::string::npos);
    EXPECT_NE(output.text.find("Error: Audio sync groups are not available in this build\n"), std::string::npos);
}

}  // namespace
