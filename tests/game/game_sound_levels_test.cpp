// The game's sounds as a player hears them: the real start-up on the built
// game file (nothing faked but the test audio device and the clock) plays
// every effect and every track at gain 0.5 and reads the device's capture.
// No effect is louder than the block break, the tracks sit within 2 dB of
// each other, and the sounds that loop (or restart) run across their seam
// without a gap or a click. The run prints the loudness table it measured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game/game_manifest.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/audio/device/al_context.h"
#include "runner/audio/device/al_output.h"
#include "tests/app/app_test_util.h"
#include "tests/support/call_registered.h"

namespace game_sound_levels_test {

// The harness's test device: 48 kHz stereo, one render of rate / game speed
// frames a step. The game runs at 20 steps a second here, so that a step
// mixes 2,400 frames (a period as long as many devices ask for) and playing
// every track across its seam takes a third of the steps it would at 60.
constexpr double kDeviceRate = 48000.0;
constexpr double kStepsPerSecond = 20.0;
constexpr double kPlayGain = 0.5;
// Below this a captured sample counts as silence (about -84 dBFS).
constexpr double kSilent = 2.0 / 32768.0;

double Db(double v) { return v > 0.0 ? 20.0 * std::log10(v) : -200.0; }

// What the device rendered while one sound played: interleaved stereo from
// the sound's first audible frame on.
struct Heard {
    std::vector<float> samples;
    size_t Frames() const { return samples.size() / 2; }
    double Peak(size_t from, size_t to) const {
        double peak = 0.0;
        for (size_t i = from * 2; i < std::min(to, Frames()) * 2; ++i) peak = std::max(peak, double(std::fabs(samples[i])));
        return peak;
    }
    double Rms(size_t from, size_t to) const {
        to = std::min(to, Frames());
        double sum = 0.0;
        for (size_t i = from * 2; i < to * 2; ++i) sum += double(samples[i]) * samples[i];
        return to > from ? std::sqrt(sum / double((to - from) * 2)) : 0.0;
    }
    // The largest step between neighbouring frames of one channel, over
    // frames from .. to, leaving out skip's range.
    double LargestStep(size_t from, size_t to, size_t skipFrom = 0, size_t skipTo = 0) const {
        double step = 0.0;
        for (size_t f = std::max<size_t>(from, 1); f < std::min(to, Frames()); ++f) {
            if (f >= skipFrom && f < skipTo) continue;
            for (size_t c = 0; c < 2; ++c)
                step = std::max(step, double(std::fabs(samples[f * 2 + c] - samples[(f - 1) * 2 + c])));
        }
        return step;
    }
    // The longest run of silent frames (both channels) within from .. to.
    size_t LongestSilence(size_t from, size_t to) const {
        size_t run = 0, longest = 0;
        for (size_t f = from; f < std::min(to, Frames()); ++f) {
            const bool silent = std::fabs(samples[f * 2]) < kSilent && std::fabs(samples[f * 2 + 1]) < kSilent;
            run = silent ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        return longest;
    }
};

class GameSoundLevels : public AppTest {
protected:
    void TearDown() override {
        if (harness_.Started()) harness_.Stop();
        Run_ResetServices();
        AppTest::TearDown();
    }
    void Start() {
        HarnessOptions options;
        options.gameDataPath = GAME_DATA_FILE;
        options.nullGraphics = true;  // the text library needs its shader compiled
        ASSERT_TRUE(harness_.Start(options)) << AllText();
        harness_.StepFrames(1);  // group 0 loads in the first frame
        CallRegisteredReal("game_set_speed", {kStepsPerSecond, 0});  // frames a second
        device_ = dynamic_cast<ALCdevice_test*>(zqalcGetCurrentContext()->device);
        ASSERT_NE(device_, nullptr) << "the harness plays on the test device";
    }
    // Plays sound at gain 0.5 (looped when asked) and keeps the device's
    // renders for seconds of sound from its first audible frame.
    Heard Play(int32_t sound, bool loop, double seconds) {
        // As the game's code plays it: audio_play_sound(index, priority, loop, gain).
        const double id = CallRegisteredReal("audio_play_sound", {double(sound), 0, loop ? 1.0 : 0.0, kPlayGain});
        EXPECT_GE(id, 400001) << sound << AllText();
        Heard heard;
        const size_t wanted = size_t(std::ceil(seconds * kDeviceRate));
        bool started = false;
        // A bound on the frames stepped: a sound that never starts ends the
        // wait after a second.
        const int32_t steps = int32_t(kStepsPerSecond * (1.0 + seconds)) + 2;
        for (int32_t step = 0; step < steps && heard.Frames() < wanted; ++step) {
            harness_.StepFrames(1);
            const int32_t frames = int32_t(device_->Capture().size() / 4);  // stereo 16-bit
            EXPECT_EQ(frames, int32_t(kDeviceRate / kStepsPerSecond)) << "the game runs at its test speed";
            for (int32_t f = 0; f < frames && heard.Frames() < wanted; ++f) {
                const float l = device_->Sample(f, 0), r = device_->Sample(f, 1);
                started = started || std::fabs(l) >= kSilent || std::fabs(r) >= kSilent;
                if (!started) continue;
                heard.samples.push_back(l);
                heard.samples.push_back(r);
            }
        }
        CallRegisteredReal("audio_stop_sound", {id});
        harness_.StepFrames(2);  // the stopped voice leaves the mix
        return heard;
    }

    RunnerHarness harness_;
    ALCdevice_test* device_ = nullptr;
};

struct Level {
    const char* name;
    double seconds, peak, rms;
};

void PrintTable(const std::vector<Level>& levels) {
    std::printf("sound levels at gain %.1f (dBFS of the capture):\n", kPlayGain);
    for (const Level& l : levels) std::printf("  %-22s %6.2f s  peak %6.1f  rms %6.1f\n", l.name, l.seconds, Db(l.peak), Db(l.rms));
}

bool IsMusic(int32_t index) {
    for (int32_t m : {game::mus_biome_2, game::mus_biome_3, game::mus_biome_1_a, game::mus_biome_1_b, game::mus_biome_1_c, game::mus_biome_1_d, game::mus_hub,
                      game::mus_menu}) {
        if (index == m) return true;
    }
    return false;
}

const char* NameOf(int32_t index) {
    for (const vnl::AssetUse& entry : game::kSounds) {
        if (entry.index == index) return entry.name;
    }
    return "?";
}

// Each effect, played once at gain 0.5, is heard for its whole length; none
// has a larger RMS over its length than the block break, which may fire
// every few steps while mining.
TEST_F(GameSoundLevels, NoEffectIsLouderThanTheBlockBreak) {
    Start();
    std::vector<Level> levels;
    double blockBreak = 0.0;
    for (const vnl::AssetUse& entry : game::kSounds) {
        if (IsMusic(entry.index) || std::string(entry.name).rfind("snd_unused_", 0) == 0) continue;
        SCOPED_TRACE(entry.name);
        const double seconds = CallRegisteredReal("audio_sound_length", {double(entry.index)});
        ASSERT_GT(seconds, 0.0);
        const Heard heard = Play(entry.index, false, seconds);
        const size_t frames = size_t(seconds * kDeviceRate);
        EXPECT_GE(heard.Frames(), frames * 9 / 10) << "heard for its length";
        levels.push_back({entry.name, seconds, heard.Peak(0, frames), heard.Rms(0, frames)});
        if (entry.index == game::snd_block_break) blockBreak = levels.back().rms;
    }
    PrintTable(levels);
    ASSERT_GT(blockBreak, 0.0);
    for (const Level& l : levels) EXPECT_LE(Db(l.rms), Db(blockBreak) + 0.1) << l.name;
    EXPECT_EQ(levels.size(), 55u);
}

// Each track, played looped at gain 0.5 for one and a half of its lengths:
// its RMS over one length lies within 2 dB of every other track's, and the
// seam where its end meets its start has no silent run and no step larger
// than the largest elsewhere in what was heard. The looped effects and the
// lift motor (restarted whenever it ends) are held to the same seam.
TEST_F(GameSoundLevels, TracksMatchInLoudnessAndLoopsRunAcrossTheirSeams) {
    Start();
    std::vector<Level> tracks;
    std::vector<int32_t> loops = {game::snd_beam_loop, game::snd_well_loop, game::snd_elevator_motor};
    for (const vnl::AssetUse& entry : game::kSounds) {
        if (IsMusic(entry.index)) loops.push_back(entry.index);
    }
    for (int32_t index : loops) {
        const char* name = NameOf(index);
        SCOPED_TRACE(name);
        const double seconds = CallRegisteredReal("audio_sound_length", {double(index)});
        ASSERT_GT(seconds, 0.0);
        const Heard heard = Play(index, true, seconds * 1.5);
        const size_t length = size_t(std::lround(seconds * kDeviceRate));
        ASSERT_GE(heard.Frames(), length + length / 4) << "heard past the seam";
        if (IsMusic(index)) tracks.push_back({name, seconds, heard.Peak(0, length), heard.Rms(0, length)});
        // The resampled seam lies within a few frames of one length in.
        const size_t seamFrom = length - 48, seamTo = length + 48;
        EXPECT_LT(heard.LongestSilence(length - 2400, length + 2400), size_t(24)) << "a gap at the seam";
        const double inside = heard.LargestStep(1, heard.Frames(), seamFrom, seamTo);
        EXPECT_LE(heard.LargestStep(seamFrom, seamTo), inside) << "a click at the seam";
    }
    PrintTable(tracks);
    ASSERT_EQ(tracks.size(), 8u);
    double quietest = 1.0, loudest = 0.0;
    for (const Level& t : tracks) {
        quietest = std::min(quietest, t.rms);
        loudest = std::max(loudest, t.rms);
    }
    EXPECT_LE(Db(loudest) - Db(quietest), 2.0);
}

}  // namespace game_sound_levels_test
