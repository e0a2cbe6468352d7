// The game's sounds as the build makes them: every compiled sound decodes
// through the runner's Vorbis path to what was rendered, loops without a
// seam, and the real start-up on the built file (and on one built with WAV
// images) plays every sound index with its position advancing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_manifest.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/audio/audio_main.h"
#include "runner/audio/buffer_queue.h"
#include "runner/audio/vorbis_stream.h"
#include "tests/app/app_test_util.h"
#include "tests/game/game_assets_data.h"
#include "tests/game/sound_seam.h"
#include "tests/support/call_registered.h"
#include "tests/support/temp_path.h"
#include "tools/databuild/databuild_audio.h"
#include "tools/databuild/databuild_synth.h"

namespace game_sounds_tests {

namespace {

using vnl::AssetKind;

game::GameData Made(const game::BuildSwitches& switches = {}) {
    game::AssetFolder folder;
    std::vector<std::string> errors;
    EXPECT_TRUE(game::ReadAssetFolder(GAME_ASSETS_DIR, &folder, &errors)) << errors[0];
    game::GameData data;
    EXPECT_TRUE(game::MakeGameData(folder, game::kManifest, GAME_FONT_DIR, &data, &errors, switches))
        << errors[0];
    return data;
}

// The data made once as the game tests make it, for the tests that only
// read it: its sounds as the build's tool rendered them.
const game::GameData& Default() {
    static const game::GameData data = Made(GameTestSwitches());
    return data;
}

// The same switches with sounds as WAV images, made from the rendered
// sounds' samples.
game::BuildSwitches WavSwitches() {
    game::BuildSwitches wav = GameTestSwitches();
    wav.wavSounds = true;
    return wav;
}

// Signal-to-error ratio in dB of decoded against rendered.
double SignalToError(const std::vector<int16_t>& rendered, const int16_t* decoded, size_t n) {
    double signal = 0.0, error = 0.0;
    for (size_t i = 0; i < n; ++i) {
        signal += double(rendered[i]) * rendered[i];
        error += (double(rendered[i]) - decoded[i]) * (double(rendered[i]) - decoded[i]);
    }
    return 10.0 * std::log10(signal / std::max(error, 1.0));
}

// How far the decoded samples' RMS lies from the rendered ones', in dB.
double LoudnessChangeDb(const std::vector<int16_t>& rendered, const int16_t* decoded, size_t n) {
    double before = 0.0, after = 0.0;
    for (size_t i = 0; i < n; ++i) {
        before += double(rendered[i]) * rendered[i];
        after += double(decoded[i]) * decoded[i];
    }
    return 10.0 * std::log10(std::max(after, 1.0) / std::max(before, 1.0));
}

// Every sound is in group 0 at its own index with gain 1: effects mono and
// decoded whole on load (103), music stereo and decoded while playing (102);
// rows without a recipe and the gaps are 50 ms of silence. Each compiled
// one decodes through the runner's decoder to the length it was rendered
// at, peaks at -1 dBFS, keeps its loudness within 1 dB and stays within
// 6 dB signal-to-error of its samples. Vorbis keeps tones close (the tonal
// sounds measure 12 dB and more) but codes bright noise by its spectrum, not
// its waveform: the sizzles and paper sounds measure 7 to 12 dB, while a
// decode that went wrong (misaligned, another sound, garbage) measures 0 dB
// or less.
TEST(GameSounds, CompiledSoundsDecodeToWhatWasRendered) {
    const game::GameData& data = Default();
    ASSERT_TRUE(data.description.sounds && data.description.audioGroups);
    const std::vector<databuild::SoundDescription>& sounds = *data.description.sounds;
    ASSERT_EQ(sounds.size(), data.checked[AssetKind::Sound].size());
    ASSERT_EQ(data.sounds.size(), sounds.size());
    ASSERT_EQ(data.description.audioGroups->size(), 1u);
    EXPECT_EQ((*data.description.audioGroups)[0].name, "audiogroup_default");
    EXPECT_EQ(databuild::SoundIndicesInGroups(sounds)[40], 40) << "a gap keeps its slot";

    ZQAL_SetAllocator(nullptr);
    int32_t compiled = 0;
    for (size_t i = 0; i < sounds.size(); ++i) {
        const databuild::SoundDescription& s = sounds[i];
        const game::RenderedSound& r = data.sounds[i];
        SCOPED_TRACE(*s.name);
        EXPECT_EQ(s.group, 0);
        EXPECT_EQ(s.gain, 1.0f);
        EXPECT_EQ(s.typeCode, r.channels == 2 ? 102 : 103);
        const size_t frames = r.samples.size() / size_t(r.channels);
        EXPECT_FLOAT_EQ(s.duration, float(double(frames) / databuild::kSynthRate));
        EXPECT_EQ(data.checked[AssetKind::Sound][i].placeholder, r.source.empty());
        std::unique_ptr<DecodedBlock> block = Vorbis_DecodeMemoryBlock(s.image.data(), s.image.size());
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->chunk.GetFrequency(), databuild::kSynthRate);
        const size_t decoded = block->chunk.GetFilled() / 2;
        EXPECT_EQ(decoded, r.samples.size()) << "the length the recipe gives";
        const int16_t* pcm = reinterpret_cast<const int16_t*>(block->chunk.GetData());
        if (r.source.empty()) {
            EXPECT_EQ(frames, size_t(databuild::kSynthRate / 20));
            continue;
        }
        ++compiled;
        int32_t peak = 0;
        for (int16_t v : r.samples) peak = std::max(peak, std::abs(int32_t(v)));
        EXPECT_EQ(peak, int32_t(std::lround(databuild::kSynthPeak * 32767)));
        const double ratio = SignalToError(r.samples, pcm, std::min(decoded, r.samples.size()));
        EXPECT_GT(ratio, 6.0);
        EXPECT_LT(std::fabs(LoudnessChangeDb(r.samples, pcm, std::min(decoded, r.samples.size()))), 1.0);
    }
    EXPECT_EQ(compiled, 63);
}

// The looping ones (the beam's loop, the well's, the lift motor's and every
// track): the seam's step is no larger than the largest step inside, and a
// looped effect's first and last 50 ms are within 3 dB of each other. A
// track is rendered twice with the second pass kept, so its end runs on into
// its start by construction; its first 50 ms hold the song's downbeat and its
// last the end of a bar, which differ as any two phrases do.
TEST(GameSounds, LoopingSoundsHaveNoSeam) {
    const game::GameData& data = Default();
    int32_t loops = 0;
    for (const game::RenderedSound& r : data.sounds) {
        if (!r.loops) continue;
        SCOPED_TRACE(r.name);
        ++loops;
        const SoundSeam seam = SeamOf(r.samples, size_t(r.channels));
        EXPECT_LE(seam.step, seam.largestInside);
        if (r.channels == 1) {
            EXPECT_LT(seam.loudnessGapDb, 3.0);
        }
    }
    EXPECT_EQ(loops, 11);
}

// The same assets give the same bytes again: the sounds rendered here match
// the ones the build's tool rendered in its own process (the build's own
// rebuild test compares whole files); the WAV switch writes canonical
// 44-byte-header PCM16 images of the same samples.
TEST(GameSounds, BuildsRepeatAndTheWavSwitchWritesTheSameSamples) {
    const game::GameData& a = Default();
    const game::GameData b = Made();
    const game::GameData w = Made(WavSwitches());
    for (size_t i = 0; i < a.description.sounds->size(); ++i) {
        const databuild::SoundDescription& s = (*w.description.sounds)[i];
        EXPECT_EQ((*a.description.sounds)[i].image, (*b.description.sounds)[i].image) << i;
        EXPECT_EQ(s.typeCode, 101);
        const std::vector<uint8_t> pcm = databuild::PcmBytes(w.sounds[i].samples);
        ASSERT_EQ(s.image.size(), 44 + pcm.size());
        EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), s.image.begin() + 44)) << i;
    }
}

class GameSoundsRun : public AppTest {
protected:
    void TearDown() override {
        if (harness_.Started()) harness_.Stop();
        Run_ResetServices();
        std::filesystem::remove_all(folder_);
        AppTest::TearDown();
    }
    RunnerHarness harness_;
    std::string folder_ = Test_TempPath("game_sounds_wav");
};

// The real start-up on the built file and on one built with WAV images:
// audio_play_sound starts every index, and after two frames each playing
// sound's track position has moved.
TEST_F(GameSoundsRun, EverySoundPlaysFromTheBuiltFile) {
    std::filesystem::create_directories(folder_);
    ASSERT_TRUE(databuild::BuildToFile(Made(WavSwitches()).description, (folder_ + "/game.win").c_str()));
    const size_t count = Default().description.sounds->size();
    for (const std::string& file : {std::string(GAME_DATA_FILE), folder_ + "/game.win"}) {
        SCOPED_TRACE(file);
        HarnessOptions options;
        options.gameDataPath = file;
        options.nullGraphics = true;  // the text library needs its shader compiled
        ASSERT_TRUE(harness_.Start(options)) << AllText();
        harness_.StepFrames(1);
        std::vector<double> ids;
        for (size_t i = 0; i < count; ++i) {
            ids.push_back(CallRegisteredReal("audio_play_sound", {double(i), 0, 0}));
            EXPECT_GE(ids.back(), 400001) << i << AllText();
        }
        harness_.StepFrames(2);
        for (size_t i = 0; i < count; ++i)
            EXPECT_GT(CallRegisteredReal("audio_sound_get_track_position", {ids[i]}), 0.0) << i;
        EXPECT_EQ(harness_.Stop(), 0);
    }
}

}  // namespace

}  // namespace game_sounds_tests
