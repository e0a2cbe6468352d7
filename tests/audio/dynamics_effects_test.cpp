// The compressor, the bitcrusher and the tremolo over constant signals and
// known values: settled reduction, envelope coefficients, bypass,
// quantisation steps, sample-and-hold, LFO ramps, offsets and shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runner/audio/dynamics_effects.h"
#include "tests/audio/audio_test_support.h"

namespace dynamics_effects_tests {

namespace {

// Feeds blocks of known samples to three audio effects and compares the output with figures worked
// out beforehand. Each test builds its effect from an array of doubles, whose positions are also
// the indices UpdateParameters takes, and then calls Process, which overwrites the block in place.
// Samples are interleaved, so frame n of a stereo block starts at 2n. Envelope and phase carry
// over from one Process call to the next, so the order of calls within a test matters.
constexpr OutputFormat kStereo48{48000, 2};

class Dynamics : public ::testing::Test {
protected:
    void SetUp() override { InstallDefaultHostTables(); }
};

double ToDb(double linear) { return 20.0 * std::log10(linear); }

TEST_F(Dynamics, TheCompressorSettlesAtItsRatioAboveTheThreshold) {
    const double values[7] = {0.0, 1.0, 0.125, 4.0, 0.05, 0.25, 1.0};
    // At 0.5 the level is 20*log10(0.5/0.125) = 12.04 dB over the threshold; a ratio of 4 lets a
    // quarter of that through, so 9.03 dB goes. A level of exactly 0.125 is not reduced.
    const struct {
        float level;
        double reductionDb;
    } cases[] = {{0.5f, 9.0309}, {0.1f, 0.0}, {0.125f, 0.0}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.level);
        CompressorEffect compressor(values, &kStereo48);
        // Two seconds are 40 times the 2400-frame attack, so the last sample shows the settled
        // state.
        std::vector<float> block(2 * 96000, test.level);
        compressor.Process(block.data(), 2, 96000);
        EXPECT_NEAR(ToDb(test.level) - ToDb(block.back()), test.reductionDb, 0.01);
    }
}

TEST_F(Dynamics, CompressorEnvelopeCoefficientsAndBypass) {
    const double values[7] = {0.0, 1.0, 0.125, 4.0, 0.05, 0.25, 1.0};
    CompressorEffect compressor(values, &kStereo48);
    // exp(-1/2400): 0.05 s is 2400 frames at 48000 Hz, and the release of 0.25 s is 12000.
    EXPECT_NEAR(compressor.Follower().AttackCoefficient(), 0.9995834201, 1e-10);
    EXPECT_NEAR(compressor.Follower().ReleaseCoefficient(), std::exp(-1.0 / 12000.0), 1e-12);
    compressor.UpdateParameters(4, 0.01);
    std::vector<float> one(2, 0.0f);
    compressor.Process(one.data(), 2, 1);
    EXPECT_NEAR(compressor.Follower().AttackCoefficient(), std::exp(-1.0 / 480.0), 1e-12);
    compressor.UpdateParameters(4, 0.05);

    // Bypassed, the block passes but the envelope follows it.
    compressor.UpdateParameters(0, 1.0);
    std::vector<float> loud(2 * 96000, 0.5f);
    compressor.Process(loud.data(), 2, 96000);
    EXPECT_EQ(loud.back(), 0.5f);
    EXPECT_NEAR(compressor.GetEnvelope(), ToDb(0.5 / 0.125), 0.01);
    // ... so the reduction is there from the first frame after.
    compressor.UpdateParameters(0, 0.0);
    // From an envelope at rest, one frame of a 2400-frame attack would reduce almost nothing, so
    // the full 9.03 dB shows the level was kept through the bypass.
    std::vector<float> next(2, 0.5f);
    compressor.Process(next.data(), 2, 1);
    EXPECT_NEAR(ToDb(0.5) - ToDb(next[0]), 9.0309, 0.01);
}

TEST_F(Dynamics, TheBitcrusherQuantisesHoldsAndClips) {
    // With resolution 2 the expected values lie 0.5 apart below zero and 1.0 apart above: -0.3 * 2
    // = -0.6 rounds to -1 and gives -0.5, while 0.6 rounds to 1.
    const struct {
        const char* name;
        double gain, factor, resolution;
        std::vector<float> input, output;
    } cases[] = {
        {"resolution 2", 1.0, 1.0, 2.0, {0.4f, 0.6f, -0.3f, -1.0f, 1.0f}, {0.0f, 1.0f, -0.5f, -1.0f, 1.0f}},
        {"gain 2 clips", 2.0, 1.0, 16.0, {0.75f, -0.75f}, {1.0f, -1.0f}},
        {"factor 4 holds", 1.0, 4.0, 16.0,
         {0.5f, 0.1f, 0.2f, 0.3f, -0.25f, 0.9f, 0.9f, 0.9f, 0.125f},
         {0.5f, 0.5f, 0.5f, 0.5f, -0.25f, -0.25f, -0.25f, -0.25f, 0.125f}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Each row gets its own crusher, so no held sample reaches the next row.
        const double values[5] = {0.0, test.gain, test.factor, test.resolution, 1.0};
        BitcrusherEffect crusher(values);
        std::vector<float> block = test.input;
        crusher.Process(block.data(), 1, int32_t(block.size()));
        ASSERT_EQ(block.size(), test.output.size());
        for (size_t i = 0; i < block.size(); ++i) EXPECT_NEAR(block[i], test.output[i], 1e-4) << i;
    }
    // Gain, factor and resolution would each alter this block, so an exact match proves the
    // bypass.
    const double bypassed[5] = {1.0, 2.0, 4.0, 2.0, 1.0};
    BitcrusherEffect crusher(bypassed);
    std::vector<float> block = {0.4f, 0.6f};
    crusher.Process(block.data(), 1, 2);
    EXPECT_EQ(block, (std::vector<float>{0.4f, 0.6f}));
}

TEST_F(Dynamics, TremoloRampsEachChannelWithItsOffset) {
    const double values[5] = {0.0, 5.0, 1.0, 0.5, 0.0};
    TremoloEffect tremolo(values, &kStereo48);
    // At 5 Hz a cycle is 9600 frames, so this is two cycles. Shape 0 falls from 1 to 0: frame 2400
    // gives 1 - 0.25 = 0.75, and the odd channel, half a cycle ahead, 0.25.
    std::vector<float> block(2 * 19200, 1.0f);
    tremolo.Process(block.data(), 2, 19200);
    const struct {
        int32_t frame;
        float even, odd;
    } cases[] = {{0, 1.0f, 0.5f}, {2400, 0.75f, 0.25f}, {4800, 0.5f, 1.0f}, {9500, 0.0104167f, 0.5104167f}, {9600, 1.0f, 0.5f},
                 {14400, 0.5f, 1.0f}};
    for (const auto& test : cases) {
        EXPECT_NEAR(block[size_t(test.frame) * 2], test.even, 1e-3) << test.frame;
        EXPECT_NEAR(block[size_t(test.frame) * 2 + 1], test.odd, 1e-3) << test.frame;
    }
}

TEST_F(Dynamics, TremoloIntensityZeroIsTheIdentityAndShapesClamp) {
    for (double shape : {0.0, 2.0, 3.0}) {
        const double values[5] = {0.0, 7.0, 0.0, 0.3, shape};
        TremoloEffect tremolo(values, &kStereo48);
        std::vector<float> block(2 * 4800, 0.6f);
        tremolo.Process(block.data(), 2, 4800);
        for (float sample : block) ASSERT_EQ(sample, 0.6f) << shape;
    }
    const double values[5] = {0.0, 5.0, 1.0, 0.0, 0.0};
    TremoloEffect tremolo(values, &kStereo48);
    // Values are cut to whole numbers and kept within 0 to 4. NAN follows a 2, so its 0 cannot be
    // a shape left over.
    const struct {
        double value;
        int32_t shape;
    } shapes[] = {{7.0, 4}, {-1.0, 0}, {2.9, 2}, {NAN, 0}};
    for (const auto& test : shapes) {
        tremolo.UpdateParameters(4, test.value);
        EXPECT_EQ(tremolo.Oscillator(0).GetShape(), test.shape) << test.value;
        EXPECT_EQ(tremolo.Oscillator(5).GetShape(), test.shape) << test.value;
    }
}

TEST_F(Dynamics, TremoloResetRealignsOddChannelsAndARateOfZeroStandsStill) {
    const double values[5] = {0.0, 3.0, 1.0, 0.25, 1.0};
    TremoloEffect tremolo(values, &kStereo48);
    std::vector<float> block(2 * 1000, 1.0f);
    tremolo.Process(block.data(), 2, 1000);
    const OutputFormat other{44100, 2};
    tremolo.Reset(&other);
    const double lead = tremolo.Oscillator(0).GetPhase();
    // The wrap by fmod matters once the lead passes 0.75. Even channels share the phase of channel
    // 0.
    EXPECT_NEAR(tremolo.Oscillator(1).GetPhase(), std::fmod(lead + 0.25, 1.0), 1e-12);
    EXPECT_NEAR(tremolo.Oscillator(2).GetPhase(), lead, 1e-12);

    // A device that is not open: the oscillators keep their phase.
    const OutputFormat closed{0, 0};
    tremolo.Reset(&closed);
    std::vector<float> more(2 * 100, 1.0f);
    tremolo.Process(more.data(), 2, 100);
    EXPECT_EQ(tremolo.Oscillator(0).GetPhase(), lead);
}

TEST_F(Dynamics, ATremoloWhoseTablesCouldNotBeMadeLeavesTheLevelUntilTheyAre) {
    // Both allocating functions fail, but free stays the real one, so memory obtained earlier can
    // still be released.
    const ZQALAllocatorFuncs failing = {[](size_t) -> void* { return nullptr; },
                                        [](size_t, size_t) -> void* { return nullptr; },
                                        ZQAL_DefaultAllocator().free};
    ZQAL_SetAllocator(&failing);
    const double values[5] = {0.0, 5.0, 1.0, 0.0, 0.0};
    TremoloEffect without(values, &kStereo48);
    ZQAL_SetAllocator(nullptr);
    std::vector<float> block(2 * 4800, 1.0f);
    without.Process(block.data(), 2, 4800);
    // The tables outlive the effect that built them. If they exist already, frame 2400 reads 0.75
    // here and the failure cannot be staged.
    if (block[2 * 2400] != 1.0f) GTEST_SKIP() << "an earlier test of this process built the tables";
    for (float sample : block) ASSERT_EQ(sample, 1.0f);

    TremoloEffect with(values, &kStereo48);  // builds them now
    std::vector<float> again(2 * 4800, 1.0f);
    with.Process(again.data(), 2, 4800);
    EXPECT_NEAR(again[2 * 2400], 0.75f, 1e-3);
}

}  // namespace

}  // namespace dynamics_effects_tests
