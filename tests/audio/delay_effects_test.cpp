// The delay and the reverb over impulses and constant signals: echo timing
// and interpolation, the time glide, bypass, Reset, the filter sizes and
// feedbacks, the tail under mix 0 and bypass, and blocks whose channel
// count differs from the last format's.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runner/audio/delay_effects.h"
#include "tests/audio/audio_test_support.h"

namespace delay_effects_tests {

namespace {

// Builds a delay or a reverb from four parameter values and a format, runs blocks through it in
// place, and compares the result with samples or filter sizes worked out beforehand. What is
// tested lives inside the effect between Process calls: the delay line, or the comb and all-pass
// buffers. Several tests therefore load that state with one block, change a parameter by its index
// or Reset to a new format, then process a second block to hear what was kept or cleared. Delay
// echoes are checked frame by frame, while reverb tails are only measured as energy, present or
// absent.
constexpr OutputFormat kStereo48{48000, 2};

class DelayAndReverb : public ::testing::Test {
protected:
    // Runs before each test body, so the host tables are in place before an effect is constructed.
    void SetUp() override { InstallDefaultHostTables(); }
};

// A mono block of frames with 1 at the first frame.
std::vector<float> Impulse(int32_t frames) {
    std::vector<float> block(size_t(frames), 0.0f);
    block[0] = 1.0f;
    return block;
}

TEST_F(DelayAndReverb, TheEchoArrivesDelayPlusOneFramesLater) {
    const OutputFormat mono{48000, 1};
    const struct {
        double time;
        int32_t frame;      // first frame of the echo
        float first, second;  // the echo at frame and frame + 1
    } cases[] = {
        {0.5, 24001, 0.5f, 0.0f},
        {0.50001, 24001, 0.5f * (1.0f - 0.48065f), 0.5f * 0.48065f},
        {0.0, 1, 0.5f, 0.0f},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.time);
        // The order is bypass, time in seconds, feedback, mix; UpdateParameters takes the same
        // positions as its index.
        const double values[4] = {0.0, test.time, 0.0, 0.5};
        DelayEffect delay(values, &mono);
        std::vector<float> block = Impulse(24100);
        delay.Process(block.data(), 1, 24100);
        EXPECT_FLOAT_EQ(block[0], 0.5f);  // the dry half
        // The echo comes at 1 + time * 48000. For 0.5 s that is frame 24001 exactly. For 0.50001 s
        // the delay is about 24000.48 frames, so the impulse is split over two frames: about 0.26
        // at 24001 and 0.24 at 24002, together still the wet half.
        for (int32_t frame = 1; frame < 24100; ++frame) {
            if (frame == test.frame) {
                EXPECT_NEAR(block[size_t(frame)], test.first, 1e-3);
            } else if (frame == test.frame + 1) {
                EXPECT_NEAR(block[size_t(frame)], test.second, 1e-3);
            } else if (block[size_t(frame)] != 0.0f) {
                ADD_FAILURE() << "sound at frame " << frame;
                // One stray sound is enough to report; going on could log thousands of failures
                // for the same case.
                break;
            }
        }
    }
}

TEST_F(DelayAndReverb, TimeZeroRepeatsEachSampleOneFrameLater) {
    const OutputFormat mono{48000, 1};
    const double values[4] = {0.0, 0.0, 0.0, 1.0};
    DelayEffect delay(values, &mono);
    std::vector<float> block = {0.1f, 0.2f, 0.3f, 0.4f};
    delay.Process(block.data(), 1, 4);
    // With mix 1 the dry signal is absent, so the first output is the silence the line started
    // with.
    EXPECT_EQ(block, (std::vector<float>{0.0f, 0.1f, 0.2f, 0.3f}));
}

TEST_F(DelayAndReverb, ATimeChangeGlidesOver720Frames) {
    const OutputFormat mono{48000, 1};
    const double values[4] = {0.0, 0.2, 0.0, 1.0};
    DelayEffect delay(values, &mono);
    // A ramp input shows the delay in use: output = input - 1 - delay frames.
    std::vector<float> block(40000);
    for (size_t i = 0; i < block.size(); ++i) block[i] = float(i);
    // Fills the line at the steady 9600-frame delay. By frame 20000 the read position is well past
    // the start of the ramp, and it stays so at 19200 frames.
    delay.Process(block.data(), 1, 20000);
    delay.UpdateParameters(1, 0.4);
    delay.Process(block.data() + 20000, 1, 20000);
    const struct {
        int32_t frame;
        double delayFrames;
    } cases[] = {{20000, 9600.0 + 13.3333}, {20359, 9600.0 + 4800.0}, {20719, 19200.0}, {30000, 19200.0}};
    for (const auto& test : cases) {
        const double expected = double(test.frame) - 1.0 - test.delayFrames;
        EXPECT_NEAR(block[size_t(test.frame)], expected, 2.0) << test.frame;
    }
}

TEST_F(DelayAndReverb, ABypassedDelayPassesItsInputAndKeepsItsEchoes) {
    const OutputFormat mono{48000, 1};
    const double values[4] = {1.0, 0.001, 0.0, 1.0};  // 48 frames
    DelayEffect delay(values, &mono);
    std::vector<float> block = Impulse(16);
    // Process overwrites its block, so the input has to be copied first.
    const std::vector<float> input = block;
    delay.Process(block.data(), 1, 16);
    EXPECT_EQ(block, input);
    delay.UpdateParameters(0, 0.0);
    std::vector<float> later(64, 0.0f);
    delay.Process(later.data(), 1, 64);
    // The impulse entered 16 frames before this block, so its echo at overall frame 49 falls at
    // index 33 here. That needs the line to be written and advanced during bypass.
    EXPECT_NEAR(later[49 - 16], 1.0f, 1e-4);  // the impulse played under bypass, 0.001 s = 47.99999 frames
}

TEST_F(DelayAndReverb, AResetToAnotherRateClearsTheLine) {
    const OutputFormat mono{48000, 1};
    const OutputFormat other{44100, 1};
    const double values[4] = {0.0, 0.001, 0.5, 1.0};
    DelayEffect delay(values, &mono);
    std::vector<float> block = Impulse(20);
    delay.Process(block.data(), 1, 20);
    delay.Reset(&other);
    EXPECT_EQ(delay.Line().GetFrames(), 1 + 5 * 44100);
    std::vector<float> after(200, 0.0f);
    delay.Process(after.data(), 1, 200);
    // At 44,100 Hz the delay is about 44 frames, so an impulse left over from before the Reset
    // would show well within these 200 frames.
    for (float sample : after) EXPECT_EQ(sample, 0.0f);

    // A position far into a long line goes on, wrapped, in a shorter one;
    // what the longer line held is not heard.
    std::vector<float> loud(100000, 0.5f);
    delay.Process(loud.data(), 1, 100000);
    const OutputFormat low{8000, 1};
    delay.Reset(&low);
    std::vector<float> echo = Impulse(100);
    delay.Process(echo.data(), 1, 100);
    // Frame 0 is silent too, because mix 1 drops the dry impulse.
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(echo[i], 0.0f) << i;
    EXPECT_NEAR(echo[9], 1.0f, 1e-4);  // 0.001 s at 8,000 Hz: 8 frames, then one more
    EXPECT_NEAR(echo[18], 0.5f, 1e-4);  // fed back once
}

TEST_F(DelayAndReverb, ReverbFilterSizesFollowTheRate) {
    const double values[4] = {0.0, 0.5, 0.5, 0.5};
    Reverb1Effect reverb(values, &kStereo48);
    // The second channel's filters are each 25 frames longer than the first's at this rate, for
    // the combs and the all-passes alike.
    const int32_t combs[2][8] = {{1215, 1293, 1390, 1476, 1548, 1623, 1695, 1760},
                                 {1240, 1318, 1415, 1501, 1573, 1648, 1720, 1785}};
    const int32_t allPasses[2][4] = {{605, 480, 371, 245}, {630, 505, 396, 270}};
    for (int32_t channel = 0; channel < 2; ++channel) {
        for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(reverb.Comb(channel, i).size, combs[channel][i]);
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(reverb.AllPass(channel, i).size, allPasses[channel][i]);
            EXPECT_EQ(reverb.AllPass(channel, i).feedback, 0.5f);
        }
    }
    // A stereo reverb has no filters for a third channel, and asking for one gives a null buffer.
    EXPECT_EQ(reverb.Comb(2, 0).buffer, nullptr);
}

TEST_F(DelayAndReverb, RoomSizeAndDampSetTheCombs) {
    const struct {
        double size, damp;
        float feedback, damp1;
    } cases[] = {{1.0, 1.0, 0.9800000190734863f, 0.4000000059604645f},
                 {0.0, 0.0, 0.699999988079071f, 0.0f},
                 {7.0, -3.0, 0.9800000190734863f, 0.0f}};
    for (const auto& test : cases) {
        const double values[4] = {0.0, test.size, test.damp, 0.5};
        Reverb1Effect reverb(values, &kStereo48);
        EXPECT_EQ(float(reverb.Comb(1, 7).feedback), test.feedback);
        EXPECT_EQ(float(reverb.Comb(0, 3).damp1), test.damp1);
        EXPECT_EQ(float(reverb.Comb(0, 3).damp2), 1.0f - test.damp1);
        reverb.UpdateParameters(1, 0.0);
        EXPECT_EQ(float(reverb.Comb(1, 7).feedback), 0.699999988079071f);
    }
}

// The stereo output of a reverb given an impulse and then silence.
std::vector<float> Ring(Reverb1Effect& reverb, int32_t channels, int32_t frames) {
    std::vector<float> block(size_t(channels) * size_t(frames), 0.0f);
    // Samples are interleaved, so the first channels entries are the first frame: one impulse in
    // every channel.
    for (int32_t k = 0; k < channels; ++k) block[size_t(k)] = 1.0f;
    reverb.Process(block.data(), channels, frames);
    return block;
}

// Sums the squares of one channel of an interleaved block. Squares cannot cancel, so a result of
// exactly 0 means every sample of that channel was zero.
double Energy(const std::vector<float>& block, int32_t channels, int32_t channel) {
    double sum = 0.0;
    for (size_t i = size_t(channel); i < block.size(); i += size_t(channels)) sum += double(block[i]) * block[i];
    return sum;
}

TEST_F(DelayAndReverb, MixZeroOrBypassPassesTheInputWhileTheTailBuilds) {
    const double cases[2][4] = {{0.0, 0.8, 0.2, 0.0}, {1.0, 0.8, 0.2, 1.0}};  // mix 0; bypassed
    for (const auto& values : cases) {
        Reverb1Effect reverb(values, &kStereo48);
        const std::vector<float> block = Ring(reverb, 2, 4800);
        EXPECT_EQ(block[0], 1.0f);
        // Indexes 0 and 1 are the impulse frame itself; everything after it must be silent
        // although the combs are filling.
        for (size_t i = 2; i < block.size(); ++i) ASSERT_EQ(block[i], 0.0f) << i;
        // The tail that built is heard once the mix is up.
        reverb.UpdateParameters(0, 0.0);
        // Each case needs only one of these two updates, the first the mix and the second the
        // bypass; making both leaves the two in the same audible state.
        reverb.UpdateParameters(3, 1.0);
        std::vector<float> later(2 * 4800, 0.0f);
        reverb.Process(later.data(), 2, 4800);
        EXPECT_GT(Energy(later, 2, 0), 1e-6);
    }
}

TEST_F(DelayAndReverb, AResetToMoreChannelsAtTheSameRateKeepsTheTail) {
    const double values[4] = {0.0, 0.9, 0.1, 1.0};
    Reverb1Effect reverb(values, &kStereo48);
    Ring(reverb, 2, 2400);
    const OutputFormat wide{48000, 8};
    const float* comb0 = reverb.Comb(0, 0).buffer;
    reverb.Reset(&wide);
    // The same buffer pointer shows that the existing channels were kept, not rebuilt, when six
    // more were added.
    EXPECT_EQ(reverb.Comb(0, 0).buffer, comb0);
    EXPECT_EQ(reverb.GetChannels(), 8);
    // Channel 7 has the longer size that channel 1 has at 48 kHz.
    EXPECT_EQ(reverb.Comb(7, 7).size, 1785);
    std::vector<float> silence(8 * 2400, 0.0f);
    // The input is silence, so any energy in channels 0 and 1 can only come from the tail rung
    // before the Reset.
    reverb.Process(silence.data(), 8, 2400);
    EXPECT_GT(Energy(silence, 8, 0), 1e-6);
    EXPECT_GT(Energy(silence, 8, 1), 1e-6);
    EXPECT_EQ(Energy(silence, 8, 5), 0.0);  // built silent

    // A rate change clears every tail.
    const OutputFormat other{44100, 8};
    reverb.Reset(&other);
    // The same comb was 1215 frames at 48 kHz; its length changes with the rate.
    EXPECT_EQ(reverb.Comb(0, 0).size, 1116);
    std::vector<float> cleared(8 * 2400, 0.0f);
    reverb.Process(cleared.data(), 8, 2400);
    EXPECT_EQ(Energy(cleared, 8, 0), 0.0);
}

TEST_F(DelayAndReverb, BlocksOfAnotherChannelCountTouchOnlySharedChannels) {
    const double delayValues[4] = {0.0, 0.0, 0.0, 1.0};
    const double reverbValues[4] = {0.0, 0.5, 0.5, 1.0};
    std::vector<float> wide(8 * 64, 0.25f);
    DelayEffect delay(delayValues, &kStereo48);
    delay.Process(wide.data(), 8, 64);
    // Time 0 and mix 1 give a pure one-frame delay. A constant input therefore shows it only at
    // frame 0, which is silent, while frame 10 already reads 0.25 again.
    EXPECT_EQ(wide[8 * 10 + 0], 0.25f);  // delayed by one frame: steady
    EXPECT_EQ(wide[0], 0.0f);
    EXPECT_EQ(wide[2], 0.25f);           // channels the line lacks pass
    EXPECT_EQ(wide[7], 0.25f);

    std::vector<float> wideReverb(8 * 64, 0.25f);
    Reverb1Effect stereo(reverbValues, &kStereo48);
    stereo.Process(wideReverb.data(), 8, 64);
    for (int32_t frame = 0; frame < 64; ++frame)
        for (int32_t k = 2; k < 8; ++k) ASSERT_EQ(wideReverb[size_t(frame) * 8 + size_t(k)], 0.25f);

    const OutputFormat eight{48000, 8};
    Reverb1Effect surround(reverbValues, &eight);
    std::vector<float> narrow(2 * 64, 0.25f);
    // The opposite mismatch, an eight-channel reverb given stereo blocks; only finite output is
    // required, not particular values.
    surround.Process(narrow.data(), 2, 64);
    for (float sample : narrow) EXPECT_TRUE(std::isfinite(sample));
}

}  // namespace

}  // namespace delay_effects_tests
