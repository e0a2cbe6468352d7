// The audio interface in the real runner, with nothing installed by the test:
// start-up registers the game data's sounds and groups, starts the layer on
// the harness's test device and fake clock, and each frame's tick turns what
// the layer queued into asynchronous events that the game's objects receive.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/asset/asset_lookup.h"
#include "runner/audio/audio_asset.h"
#include "runner/audio/audio_group.h"
#include "runner/audio/device/al_context.h"
#include "runner/audio/device/al_output.h"
#include "runner/gamedata/game_file.h"
#include "runner/sound/audio_chunks.h"
#include "runner/sound/audio_interface.h"
#include "runner/sound/audio_state.h"
#include "runner/sound/audio_wrappers.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "tests/support/async_load.h"
#include "tests/support/one_room_game.h"
#include "tests/support/temp_path.h"
#include "tools/databuild/databuild.h"

namespace sound_harness_tests {

namespace {

// One asynchronous event as an object saw it, in the frame it came.
struct Seen {
    int32_t frame;
    int32_t subtype;
    std::string text;  // "type" (72) or "status" (75)
    double a;          // group_id (72), sound_id (80)
    double b;          // asset_id (80)
    double c;          // was_stopped (80)
};

// The event handlers append here in order of arrival, so the tests can check order as well as
// content. SetUp empties it, and so must not be skipped between tests.
std::vector<Seen> g_seen;
// Counted from 1 by the begin step event. The first StepFrames(1) leaves it at 1, and between
// steps it holds the number of the last frame run.
int32_t g_frame = 0;
// Filled by a test between frames and drained by the listener's step event, so these sounds start
// inside a frame, as they would from game code.
std::vector<AudioPlayParams> g_toPlay;
// Results of Audio_SoundPlay in the order of g_toPlay: g_played[i] belongs to the i-th request. A
// refused play would be kept too, as -1.
std::vector<int32_t> g_played;
std::string g_printed;

void GroupLoaded(CInstance* self, CInstance*) {
    g_seen.push_back({g_frame, 72, AsyncLoadText("type", self), AsyncLoadReal("group_id", self), 0, 0});
}
void SystemStatus(CInstance* self, CInstance*) {
    // Both texts are joined with a space, so one comparison such as "audio_system_status
    // available" checks the event type and the status together.
    g_seen.push_back({g_frame, 75, AsyncLoadText("event_type", self) + " " + AsyncLoadText("status", self), 0, 0, 0});
}
void SoundEnded(CInstance* self, CInstance*) {
    g_seen.push_back({g_frame, 80, "", AsyncLoadReal("sound_id", self), AsyncLoadReal("asset_id", self),
                      AsyncLoadReal("was_stopped", self)});
}
// Game code: plays what the test asked for.
void Step(CInstance*, CInstance*) {
    for (const AudioPlayParams& params : g_toPlay) g_played.push_back(Audio_SoundPlay(params));
    // The step event runs again in the next frame. Without this, the same requests would start
    // another instance there.
    g_toPlay.clear();
}
void BeginStep(CInstance*, CInstance*) { ++g_frame; }

// The position in this table is the third number of an event entry in Game(): {7, 80, 2} runs
// SoundEnded, {3, 1, 4} runs BeginStep. Reordering the rows means changing those numbers as well.
ScriptTableRecord g_scripts[] = {
    {"vnl_Event_listener_group", reinterpret_cast<CompiledFunction>(GroupLoaded), nullptr},
    {"vnl_Event_listener_status", reinterpret_cast<CompiledFunction>(SystemStatus), nullptr},
    {"vnl_Event_listener_ended", reinterpret_cast<CompiledFunction>(SoundEnded), nullptr},
    {"vnl_Event_listener_step", reinterpret_cast<CompiledFunction>(Step), nullptr},
    {"vnl_Event_listener_begin_step", reinterpret_cast<CompiledFunction>(BeginStep), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

// Appends, so a message that is printed in several pieces can still be searched for as one string.
void Capture(const char* text) { g_printed += text; }

// Sound indices of the game below.
constexpr int32_t kOneSecond = 0;     // WAV, type 0
constexpr int32_t kHalfA = 1;         // WAV, type 101
constexpr int32_t kAfterGap = 3;      // Ogg, type 102 (slot 2 is empty)
constexpr int32_t kDecodeOnLoad = 4;  // Ogg, type 103
constexpr int32_t kStreamed = 5;      // type 100, "music.ogg" beside the data
constexpr int32_t kMissing = 6;       // type 100, "gone.ogg"
constexpr int32_t kFar = 7;           // group 1
constexpr int32_t kHalfB = 8;         // WAV, type 0

// The order of the push_back calls gives the sounds their indices, and these must match the
// constants above. The groups work the same way: groups[1] is the group that snd_far names in its
// last argument.
databuild::Description Game() {
    databuild::ObjectDescription listener;
    listener.name = "obj_listener";
    listener.events = {{7, 72, 0}, {7, 75, 1}, {7, 80, 2}, {3, 0, 3}, {3, 1, 4}};
    databuild::Description game = OneRoomGame({listener});
    std::vector<databuild::SoundDescription> sounds;
    sounds.push_back(databuild::ToneSound("snd_one_second", 1.0f, 48000, false));
    sounds.push_back(databuild::ToneSound("snd_half_a", 0.5f, 48000, false));
    sounds.back().typeCode = 101;
    // Takes up index 2 without a sound. The sounds after it keep their numbers, so snd_after_gap
    // is 3 and a lookup that closed the gap would show.
    sounds.emplace_back().present = false;
    sounds.push_back(databuild::ToneSound("snd_after_gap", 0.25f, 48000, true));
    sounds.push_back(databuild::ToneSound("snd_decoded", 0.25f, 48000, true));
    sounds.back().typeCode = 103;
    databuild::SoundDescription streamed;
    streamed.name = "snd_music";
    streamed.typeCode = 100;
    streamed.fileName = "music.ogg";
    sounds.push_back(streamed);
    // The same description is reused: push_back has already copied snd_music, and the type code
    // 100 carries over. No test writes gone.ogg, so playing this sound has to fail.
    streamed.name = "snd_gone";
    streamed.fileName = "gone.ogg";
    sounds.push_back(streamed);
    sounds.push_back(databuild::ToneSound("snd_far", 0.25f, 48000, false, 1));
    sounds.push_back(databuild::ToneSound("snd_half_b", 0.5f, 48000, false));
    game.sounds = sounds;
    // Valid group numbers are therefore 0 to 3, and 4 is the first one that does not exist.
    std::vector<databuild::AudioGroupDescription> groups(4);
    groups[0].name = "audiogroup_default";
    groups[1].name = "music";
    groups[1].fileName = "audiogroup1.dat";
    groups[2].name = "broken";
    groups[2].fileName = "broken.dat";
    groups[3].name = "empty";
    groups[3].fileName = "empty.dat";  // a good file, but no sound is in the group
    game.audioGroups = groups;
    return game;
}

class SoundHarness : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = Console_SetStdoutSink(Capture);
        g_seen.clear();
        g_frame = 0;
        g_toPlay.clear();
        g_played.clear();
        g_printed.clear();
        Run_ResetServices();
        GameFile_SetDescriptorInit(Descriptor);
        folder_ = Test_TempPath("sound_game");
        std::filesystem::create_directories(folder_);
        // A fatal failure in SetUp makes googletest skip the test body but still run TearDown, so
        // the sink and the folder are put back even then.
        ASSERT_TRUE(databuild::BuildToFile(Game(), (folder_ + "/game.win").c_str()));
        // Just the encoded image of this description is used, so its name can stay empty. Its 0.5
        // seconds are the length that the stream test reads back.
        const databuild::SoundDescription music = databuild::ToneSound("", 0.5f, 48000, true);
        std::ofstream(folder_ + "/music.ogg", std::ios::binary)
            .write(reinterpret_cast<const char*>(music.image.data()), std::streamsize(music.image.size()));
        // A group file with another tag where "AUDO" belongs.
        std::ofstream(folder_ + "/broken.dat", std::ios::binary).write("FORM\x10\0\0\0XXXX\x08\0\0\0\0\0\0\0", 20);
    }
    // The tests stop the harness themselves to check the exit code, so Stop is called here when a
    // failed assertion left the test early. The sink is restored after the services are reset, so
    // what they print until then still goes to g_printed.
    void TearDown() override {
        if (harness_.Started()) harness_.Stop();
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
        Console_SetStdoutSink(previous_);
        std::filesystem::remove_all(folder_);
    }
    bool Start(const std::string& arguments = "") {
        HarnessOptions options;
        options.gameDataPath = folder_ + "/game.win";
        options.arguments = arguments;
        return harness_.Start(options);
    }
    // Events of a subtype seen so far.
    static std::vector<Seen> Of(int32_t subtype) {
        // The result is a copy of what has arrived up to this call. After stepping more frames it
        // has to be asked for again.
        std::vector<Seen> out;
        for (const Seen& s : g_seen) {
            if (s.subtype == subtype) out.push_back(s);
        }
        return out;
    }
    static AudioPlayParams Play(int32_t sound) {
        AudioPlayParams params;
        params.sound = sound;
        return params;
    }

    RunnerHarness harness_;
    std::string folder_;
    ConsoleTextHook previous_ = nullptr;
};

TEST_F(SoundHarness, GroupZeroAndTheSystemStatusArriveInTheFirstFrame) {
    ASSERT_TRUE(Start()) << g_printed;
    EXPECT_EQ(Audio_LayerState(), kAudioLayerRunning);
    // One frame is enough: neither event was asked for by the test, both come from start-up. The
    // status is expected before the group.
    ASSERT_EQ(harness_.StepFrames(1), 1);
    ASSERT_EQ(g_seen.size(), 2u) << g_printed;
    EXPECT_EQ(g_seen[0].subtype, 75);
    EXPECT_EQ(g_seen[0].text, "audio_system_status available");
    EXPECT_EQ(g_seen[1].subtype, 72);
    EXPECT_EQ(g_seen[1].text, "audiogroup_load");
    EXPECT_EQ(g_seen[1].a, 0);
    EXPECT_EQ(g_seen[1].frame, 1);
    EXPECT_TRUE(Audio_GroupIsLoaded(0));
    EXPECT_EQ(harness_.Stop(), 0);
    EXPECT_EQ(Audio_LayerState(), kAudioLayerShutDown);
}

TEST_F(SoundHarness, ASoundThatPlaysToItsEndIsAnnouncedOnceInTheNextFrame) {
    ASSERT_TRUE(Start()) << g_printed;
    harness_.StepFrames(1);
    // The sound is not played here but in the step event of the next frame, so g_played is still
    // empty until StepFrames has run.
    g_toPlay = {Play(kOneSecond)};
    harness_.StepFrames(1);
    // Frame 2, as one frame was stepped before. The checks below thus fall in frame 61 (still
    // sounding), frame 62 (ends within the render) and frame 63 (announced).
    const int32_t playedIn = g_frame;
    ASSERT_EQ(g_played.size(), 1u);
    ASSERT_GE(g_played[0], 400001);
    // 48,000 frames at 800 a frame: the mix starts it in the render after
    // the next frame, so the render after frame played + 60 reaches its end
    // (sound, then silence), and frame played + 61 announces it.
    auto* device = dynamic_cast<ALCdevice_test*>(zqalcGetCurrentContext()->device);
    ASSERT_NE(device, nullptr);
    harness_.StepFrames(59);
    // Sample 799 is the last of the 800 in a render, so a sound that ended even slightly early
    // would read 0 here.
    EXPECT_NE(device->Sample16(799, 0), 0) << "sounding to the end of the render";
    harness_.StepFrames(1);
    ASSERT_EQ(g_frame, playedIn + 60);
    EXPECT_NE(device->Sample16(0, 0), 0);
    EXPECT_EQ(device->Sample16(799, 0), 0) << "its end lies in this render";
    EXPECT_TRUE(Of(80).empty()) << "not yet announced";
    harness_.StepFrames(1);
    const std::vector<Seen> ended = Of(80);
    ASSERT_EQ(ended.size(), 1u) << g_printed;
    EXPECT_EQ(ended[0].frame, playedIn + 61);
    EXPECT_EQ(ended[0].a, g_played[0]);
    EXPECT_EQ(ended[0].b, kOneSecond);
    EXPECT_EQ(ended[0].c, 0);
    harness_.StepFrames(3);
    EXPECT_EQ(Of(80).size(), 1u) << "frames without an end post nothing";
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(SoundHarness, TwoSoundsEndingInOneFramePostTwoEventsInOrder) {
    ASSERT_TRUE(Start()) << g_printed;
    harness_.StepFrames(1);
    // Both last half a second, 24,000 samples or 30 renders of 800, and start in the first of the
    // 40 frames. That leaves room for the end and its announcement.
    g_toPlay = {Play(kHalfA), Play(kHalfB)};
    harness_.StepFrames(40);
    const std::vector<Seen> ended = Of(80);
    ASSERT_EQ(ended.size(), 2u) << g_printed;
    EXPECT_EQ(ended[0].frame, ended[1].frame);
    EXPECT_EQ(ended[0].a, g_played[0]);
    EXPECT_EQ(ended[1].a, g_played[1]);
    EXPECT_EQ(ended[0].b, kHalfA);
    EXPECT_EQ(ended[1].b, kHalfB);
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(SoundHarness, EveryKindOfSoundPlaysAndAStoppedOneSaysSo) {
    ASSERT_TRUE(Start()) << g_printed;
    harness_.StepFrames(1);
    // Two embedded Ogg sounds of different type codes and one streamed from music.ogg. The first
    // two need 15 renders and run out within the 40 frames, while the third is stopped below.
    g_toPlay = {Play(kAfterGap), Play(kDecodeOnLoad), Play(kStreamed)};
    harness_.StepFrames(1);
    ASSERT_EQ(g_played.size(), 3u);
    for (int32_t id : g_played) EXPECT_GE(id, 400001) << g_printed;
    Audio_SoundStop(g_played[2]);
    harness_.StepFrames(40);
    const std::vector<Seen> ended = Of(80);
    ASSERT_EQ(ended.size(), 3u) << g_printed;
    // The id tells the instances apart: the one passed to Audio_SoundStop must report 1, and the
    // two that ran to their end must report 0. The order of the three events is left open.
    for (const Seen& s : ended) EXPECT_EQ(s.c, s.a == g_played[2] ? 1 : 0) << s.a;
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(SoundHarness, AMissingStreamedFileIsReportedOnEveryPlay) {
    ASSERT_TRUE(Start()) << g_printed;
    // With throwing off, a failed call prints its error and returns -1. Left on, the error could
    // raise out of the test before the return value is checked.
    Audio_SetThrowOnError(false);
    g_printed.clear();
    EXPECT_EQ(Audio_SoundPlay(Play(kMissing)), -1);
    EXPECT_EQ(Audio_SoundPlay(Play(kMissing)), -1);
    // Ends after the folder, so the check does not depend on how the runner joins the folder and
    // the file name. The name is looked for separately below.
    const std::string message = "Error: Failed to find streamed sound with path '" + folder_;
    const size_t first = g_printed.find(message);
    ASSERT_NE(first, std::string::npos) << g_printed;
    // Starting one past the first match finds a second copy of the message, which shows that the
    // second play was not silently refused.
    EXPECT_NE(g_printed.find(message, first + 1), std::string::npos) << "reported again";
    EXPECT_NE(g_printed.find("gone.ogg'"), std::string::npos);
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(SoundHarness, AGroupLoadsFromItsFileAndIsAnnouncedInTheNextFrame) {
    ASSERT_TRUE(Start()) << g_printed;
    harness_.StepFrames(1);
    EXPECT_FALSE(Audio_GroupIsLoaded(1));
    EXPECT_EQ(Audio_SoundPlay(Play(kFar)), -1) << "its group is not loaded";
    g_printed.clear();
    // True means that loading has begun. The group is still pending when the second call comes, so
    // that one is refused with a message. The loaded state and the event are checked after the
    // next frame.
    EXPECT_TRUE(Audio_GroupLoad(1)) << g_printed;
    EXPECT_FALSE(Audio_GroupLoad(1));
    EXPECT_NE(g_printed.find("audio_group_load() -> Group 'music' is currently loading\n"), std::string::npos)
        << g_printed;
    const int32_t frame = g_frame;
    harness_.StepFrames(1);
    const std::vector<Seen> loaded = Of(72);
    // The first entry is group 0's event from frame 1, so the event for group 1 is at index 1.
    ASSERT_EQ(loaded.size(), 2u) << g_printed;
    EXPECT_EQ(loaded[1].a, 1);
    EXPECT_EQ(loaded[1].frame, frame + 1);
    EXPECT_TRUE(Audio_GroupIsLoaded(1));
    EXPECT_GE(Audio_SoundPlay(Play(kFar)), 400001);
    EXPECT_FALSE(Audio_GroupLoad(0)) << "group 0 is loaded at start";
    EXPECT_FALSE(Audio_GroupLoad(4)) << "no such group";
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(SoundHarness, AGroupFileOfAnotherFormatIsAFormatErrorAndLoadsNothing) {
    ASSERT_TRUE(Start()) << g_printed;
    harness_.StepFrames(1);
    // The second round shows that a failed load does not leave the group marked as loading: the
    // same format error must come again, not the "currently loading" refusal.
    for (int round = 0; round < 2; ++round) {
        g_printed.clear();
        EXPECT_FALSE(Audio_GroupLoad(2));
        // The id is the tag "XXXX" in hexadecimal, X being 0x58, and the size is the 8 stored
        // after it in broken.dat.
        EXPECT_NE(g_printed.find("Format error loading broken.dat, id=58585858, size=00000008\n"), std::string::npos)
            << g_printed;
        EXPECT_FALSE(Audio_GroupIsLoaded(2));
    }
    harness_.StepFrames(1);
    EXPECT_EQ(Of(72).size(), 1u) << "only group 0's event";

    // A group file that cannot be read.
    std::filesystem::remove(folder_ + "/audiogroup1.dat");
    g_printed.clear();
    EXPECT_FALSE(Audio_GroupLoad(1));
    EXPECT_NE(g_printed.find("Failed to load audiogroup1.dat\n"), std::string::npos) << g_printed;
    EXPECT_EQ(harness_.Stop(), 0);
}

// The layer refuses a group without sounds: the load is false, reported,
// and the image it did not take is freed (the leak check would see it).
TEST_F(SoundHarness, AGroupTheLayerRefusesIsNotLoading) {
    ASSERT_TRUE(Start()) << g_printed;
    Audio_SetThrowOnError(false);
    g_printed.clear();
    EXPECT_FALSE(Audio_GroupLoad(3));
    EXPECT_NE(g_printed.find("Error: Failed to load audio group\n"), std::string::npos) << g_printed;
    // This is the first frame of the run, so group 0's event arrives in it. An event for the
    // refused group would make the count 2.
    harness_.StepFrames(1);
    EXPECT_EQ(Of(72).size(), 1u) << "only group 0's event";
    EXPECT_EQ(harness_.Stop(), 0);
}

// A hand-over that raises (throw on error is on) leaves no record in the
// pending list and no sound pointing into the freed image: the refused empty
// group, and a group file with an image for a slot the group lacks, whose
// raise comes after the first sound got its pointer. Loads go on as before.
TEST_F(SoundHarness, AGroupLoadThatRaisesLeavesNothingHalfDone) {
    // 44 bytes: 20 for the two chunk headers and the count, 8 for two offsets, and 8 for each
    // image, a length and four bytes of data. The sizes in the headers leave out what precedes
    // their chunk's body, giving 36 and 28.
    std::string extra(20 + 8 + 2 * 8, '\0');
    // The words are copied in the host's byte order, so this relies on a little-endian machine,
    // where 0x4D524F46 is stored as "FORM". The offsets 28 and 36 count from the start of the file
    // and point at the two length words. Group 1 has one sound, snd_far, so the second image has
    // no slot.
    const uint32_t words[] = {0x4D524F46u, uint32_t(extra.size() - 8), 0x4F445541u, uint32_t(extra.size() - 16), 2,
                              28, 36, 4, 0x46464952u, 4, 0x46464952u};
    std::memcpy(extra.data(), words, sizeof words);
    ASSERT_TRUE(Start()) << g_printed;
    // The file that was built is set aside, not overwritten, because the end of the test loads it
    // to show that the group is still usable.
    std::filesystem::rename(folder_ + "/audiogroup1.dat", folder_ + "/audiogroup1.good");
    std::ofstream(folder_ + "/audiogroup1.dat", std::ios::binary).write(extra.data(), std::streamsize(extra.size()));
    for (const int32_t group : {3, 1}) {
        SCOPED_TRACE(group);
        g_printed.clear();
        bool raised = false;
        try {
            // Throwing on error is left on in this test, unlike in the one before. The type of
            // what is raised does not matter here, just that the call does not return.
            Audio_GroupLoad(group);
        } catch (...) {
            raised = true;
        }
        EXPECT_TRUE(raised) << g_printed;
        EXPECT_EQ(Audio_State().pendingGroups, nullptr);
        // snd_far is the sound that gets a pointer before the load of group 1 raises, so that
        // pointer must have been taken back.
        EXPECT_EQ(Audio_GetAsset(kFar)->data, nullptr) << "no pointer into the freed image";
        EXPECT_FALSE(Audio_GroupIsLoaded(group));
    }
    std::filesystem::rename(folder_ + "/audiogroup1.good", folder_ + "/audiogroup1.dat");
    EXPECT_TRUE(Audio_GroupLoad(1)) << g_printed;
    harness_.StepFrames(1);
    EXPECT_TRUE(Audio_GroupIsLoaded(1));
    EXPECT_GE(Audio_SoundPlay(Play(kFar)), 400001);
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(SoundHarness, StreamsLookInTheSaveAreaThenBesideTheGame) {
    ASSERT_TRUE(Start()) << g_printed;
    Audio_SetThrowOnError(false);
    g_printed.clear();
    EXPECT_EQ(Audio_StreamCreate("nothing.ogg"), -1);
    EXPECT_NE(g_printed.find("Error: audio_create_stream: could not find file 'nothing.ogg'\n"), std::string::npos)
        << g_printed;
    g_printed.clear();
    // music.ogg lies beside game.win. The id is the first one for streams, so the failed attempt
    // above did not use up a number.
    EXPECT_EQ(Audio_StreamCreate("music.ogg"), 300000) << g_printed;
    EXPECT_NEAR(Audio_SoundGetDuration(300000), 0.5, 1e-3);
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(SoundHarness, ATruncatedSoundChunkFailsTheLoadWithExitCodeOne) {
    std::vector<uint8_t> bytes = databuild::Build(Game());
    // Skips the 8 bytes of the outer header. From there each chunk is a four-byte tag, a four-byte
    // size and its body, so the loop moves on by 8 plus the size until it reaches the sounds.
    size_t at = 8;
    while (std::string(reinterpret_cast<const char*>(&bytes[at]), 4) != "SOND") {
        // The size is read from its three low bytes, lowest first, which is enough for chunks
        // below 16 MiB, far more than this small game needs.
        at += 8 + (uint32_t(bytes[at + 4]) | uint32_t(bytes[at + 5]) << 8 | uint32_t(bytes[at + 6]) << 16);
    }
    // A count of 1000 entries in a chunk that holds 9: the list runs past it.
    bytes[at + 8] = 0xE8;
    // Together with the byte before, this gives 0x03E8, which is 1000. The two upper bytes of the
    // count are already zero, since the real count is 9.
    bytes[at + 9] = 0x03;
    HarnessOptions options;
    options.gameData = bytes;
    EXPECT_FALSE(harness_.Start(options));
    // Stop is called although the start failed, because it hands back the exit code of the run.
    EXPECT_EQ(harness_.Stop(), 1);
    EXPECT_NE(g_printed.find("Failed to load the game data: SOND chunk"), std::string::npos) << g_printed;
}

TEST_F(SoundHarness, SoundsAreAssetsByName) {
    ASSERT_TRUE(Start()) << g_printed;
    // Starts at a value that is not ASSET_SOUND, so the check below passes only if the lookup
    // wrote the kind. It is set back before the second lookup for the same reason.
    AssetKind kind = -1;
    EXPECT_EQ(Asset_FindByName("snd_after_gap", &kind), kAfterGap);
    EXPECT_EQ(kind, ASSET_SOUND);
    RValue ref{};
    // Goes from name to reference and back to index, so both directions have to agree on the
    // sound.
    Asset_RefFromName("snd_one_second", &ref);
    kind = -1;
    EXPECT_EQ(Asset_FromRef(&ref, &kind), kOneSecond);
    EXPECT_EQ(kind, ASSET_SOUND);
    EXPECT_STREQ(Asset_GetName(kHalfB, ASSET_SOUND), "snd_half_b");
    EXPECT_STREQ(Asset_GetName(2, ASSET_SOUND), "unused") << "the empty slot's placeholder, never listed";
    const std::vector<int32_t> ids = Asset_CollectIds(ASSET_SOUND);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(SoundHarness, NoAudioRunsSilently) {
    ASSERT_TRUE(Start("-noaudio")) << g_printed;
    harness_.StepFrames(2);
    // Drops the start-up output, so the comparison with an empty string below covers just the four
    // calls in between.
    g_printed.clear();
    EXPECT_EQ(Audio_SoundPlay(Play(kOneSecond)), -1);
    EXPECT_FALSE(Audio_SoundIsPlaying(kOneSecond));
    EXPECT_EQ(Audio_SoundGetPitch(kOneSecond), 1.0);
    EXPECT_STREQ(Audio_SoundGetName(kOneSecond), "<undefined>");
    EXPECT_EQ(g_printed, "");
    const std::vector<Seen> status = Of(75);
    // The game is still told about the audio system once, so it can react to "unavailable". No
    // group event follows, not even for group 0.
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].text, "audio_system_status unavailable");
    EXPECT_TRUE(Of(72).empty());
    EXPECT_EQ(harness_.Stop(), 0);
    // Searched after Stop, so output from shutting down is covered as well.
    EXPECT_EQ(g_printed.find("zqal"), std::string::npos) << g_printed;
}

}  // namespace

}  // namespace sound_harness_tests
