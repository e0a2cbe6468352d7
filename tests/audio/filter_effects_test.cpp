// The factory, the gain stage on wide blocks and the filter family: cutoff
// limits and Reset, bypass without transients, the identity peak, and the
// equaliser's bands.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runner/audio/filter_effects.h"
#include "tests/audio/audio_test_support.h"

namespace {

// Each test builds an effect, through the factory or directly, from an array of doubles and an
// OutputFormat, then runs Process in place over an interleaved float block and judges what is left
// in it. Slot 0 of a filter's array is its bypass switch, which UpdateParameters(0, x) can flip
// later. Sine makes the tones at full scale, and Peak measures them from a late frame so that a
// filter's start-up does not count.
class Effects : public ::testing::Test {
protected:
    void SetUp() override { InstallDefaultHostTables(); }
};

// frames of a sine at hz, on every one of channels channels.
std::vector<float> Sine(double hz, int32_t rate, int32_t channels, int32_t frames) {
    std::vector<float> block(size_t(channels) * size_t(frames));
    for (int32_t frame = 0; frame < frames; ++frame)
        for (int32_t k = 0; k < channels; ++k)
            block[size_t(frame) * size_t(channels) + size_t(k)] = float(std::sin(2.0 * M_PI * hz * frame / rate));
    return block;
}

// Walks one channel by stepping a whole frame at a time. Peak(block, 2, 1, 4800) starts at index
// 9601 and reads every second sample. A start past the end of the block gives 0.
double Peak(const std::vector<float>& block, int32_t channels, int32_t channel, int32_t fromFrame) {
    double peak = 0.0;
    for (size_t i = size_t(fromFrame) * size_t(channels) + size_t(channel); i < block.size(); i += size_t(channels))
        peak = std::max(peak, std::fabs(double(block[i])));
    return peak;
}

TEST_F(Effects, TheFactoryMakesEveryCodeWithConsecutiveIds) {
    const double values[8] = {0.0, 1000.0, 1.0, 1.0, 0.5, 0.5, 1.0, 0.0};
    const OutputFormat format{48000, 2};
    // -1 means no effect has been made yet. The first id is left unchecked, and each later one
    // must be exactly one higher, so nothing else in the loop may create an effect.
    int32_t last = -1;
    for (int32_t code = 0; code <= 11; ++code) {
        SCOPED_TRACE(code);
        std::shared_ptr<AudioEffect> effect = AudioEffect_Create(code, values, &format);
        ASSERT_NE(effect, nullptr);
        if (last >= 0) {
            EXPECT_EQ(effect->GetId(), last + 1);
        }
        last = effect->GetId();
        std::vector<float> block = Sine(440.0, 48000, 2, 256);
        effect->Process(block.data(), 2, 256);
        for (float sample : block) EXPECT_TRUE(std::isfinite(sample));
    }
    EXPECT_EQ(AudioEffect_Create(12, values, &format), nullptr);
    EXPECT_EQ(AudioEffect_Create(-1, values, &format), nullptr);
    // The temporary shared_ptr lives until the end of the full expression, so the raw pointer is
    // still valid when it is compared.
    EXPECT_NE(dynamic_cast<LPF2Effect*>(AudioEffect_Create(4, values, &format).get()), nullptr);
}

TEST_F(Effects, AGainOfAHalfHalvesSixAndEightChannelBlocks) {
    const double values[2] = {0.0, 0.5};
    for (int32_t channels : {6, 8}) {
        GainEffect gain(values);
        // Four frames give 24 samples for six channels and 32 for eight, and every one must
        // change, so a channel or tail the gain loop leaves out shows up as 0.8.
        std::vector<float> block(size_t(channels) * 4, 0.8f);
        gain.Process(block.data(), channels, 4);
        for (float sample : block) EXPECT_FLOAT_EQ(sample, 0.4f) << channels;
    }
}

TEST_F(Effects, LowPassCutoffIsLimitedByTheRateAndKeptOnReset) {
    const double values[3] = {0.0, 30000.0, 1.0};
    const OutputFormat at44{44100, 2};
    const OutputFormat at48{48000, 2};
    LPF2Effect low44(values, &at44);
    // The limit is 0.45 of the sample rate: 44,100 gives 19,845 and 48,000 gives 21,600, both
    // below the 30,000 asked for.
    EXPECT_DOUBLE_EQ(low44.GetFrequency(), 19845.0);
    LPF2Effect low48(values, &at48);
    EXPECT_DOUBLE_EQ(low48.GetFrequency(), 21600.0);
    // Reset takes the new rate but does not limit the cutoff again: 21,600 stays, although a
    // filter constructed at 44,100 Hz would get 19,845.
    low48.Reset(&at44);
    EXPECT_DOUBLE_EQ(low48.GetFrequency(), 21600.0);
    EXPECT_EQ(low48.GetSampleRate(), 44100);
    // The same coefficients as a filter made at 44,100 Hz for 21,600 Hz.
    const double direct[3] = {0.0, 21600.0, 1.0};
    // At 100,000 Hz the limit is 45,000, so 21,600 passes the constructor untouched. Constructing
    // at 44,100 Hz would cut it to 19,845 and spoil the comparison.
    const OutputFormat wide{100000, 2};
    LPF2Effect reference(direct, &wide);
    reference.Reset(&at44);
    EXPECT_EQ(low48.GetCoefficients(), reference.GetCoefficients());

    const double low[3] = {0.0, -5.0, 0.0};
    LPF2Effect floor(low, &at48);
    EXPECT_DOUBLE_EQ(floor.GetFrequency(), 10.0);
}

TEST_F(Effects, LowAndHighPassSeparateToneAboveAndBelowTheCutoff) {
    const OutputFormat format{48000, 2};
    // A Q of about 1/sqrt(2) gives a passband without a bump, so the passed tones can be held to
    // 0.95 to 1.05. The cut tones lie a decade from the cutoff, where a second-order filter leaves
    // about 1/100, under the 0.02 allowed.
    const double values[3] = {0.0, 1000.0, 0.7071};
    const struct {
        const char* name;
        bool lowPass;
        double hz;
        double minPeak, maxPeak;
    } cases[] = {
        {"low-pass passes 100 Hz", true, 100.0, 0.95, 1.05},
        {"low-pass cuts 10 kHz", true, 10000.0, 0.0, 0.02},
        {"high-pass cuts 100 Hz", false, 100.0, 0.0, 0.02},
        {"high-pass passes 10 kHz", false, 10000.0, 0.95, 1.05},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::shared_ptr<AudioEffect> filter = AudioEffect_Create(test.lowPass ? 4 : 3, values, &format);
        std::vector<float> block = Sine(test.hz, 48000, 2, 9600);
        filter->Process(block.data(), 2, 9600);
        // Skips the first 4800 frames, 100 ms, to let the filter settle, and reads the second
        // channel.
        const double peak = Peak(block, 2, 1, 4800);
        EXPECT_GE(peak, test.minPeak);
        EXPECT_LE(peak, test.maxPeak);
    }
}

TEST_F(Effects, ABypassedBiquadFollowsItsInputSoClearingBypassHasNoTransient) {
    const OutputFormat format{48000, 1};
    const double bypassed[3] = {1.0, 500.0, 1.0};
    const double active[3] = {0.0, 500.0, 1.0};
    LPF2Effect warm(bypassed, &format);
    LPF2Effect reference(active, &format);
    std::vector<float> first = Sine(100.0, 48000, 1, 4800);
    const std::vector<float> input = first;
    std::vector<float> referenceFirst = first;
    warm.Process(first.data(), 1, 4800);
    EXPECT_EQ(first, input);
    // Gives the reference the same history as the bypassed filter, which has to keep its state
    // moving while it leaves the block alone.
    reference.Process(referenceFirst.data(), 1, 4800);

    warm.UpdateParameters(0, 0.0);
    std::vector<float> next(4800), referenceNext;
    // Carries on the phase from frame 4800, so both filters see one unbroken tone across the two
    // blocks.
    for (int32_t i = 0; i < 4800; ++i) next[size_t(i)] = float(std::sin(2.0 * M_PI * 100.0 * (i + 4800) / 48000));
    referenceNext = next;
    warm.Process(next.data(), 1, 4800);
    reference.Process(referenceNext.data(), 1, 4800);
    // Exact equality needs identical filter state. A filter that did no work during bypass would
    // start here from empty history and differ.
    EXPECT_EQ(next, referenceNext);
}

TEST_F(Effects, PeakWithUnitGainAndShelvesAtUnitGainAreTheIdentity) {
    const OutputFormat format{48000, 2};
    const double values[4] = {0.0, 1000.0, 2.0, 1.0};
    for (int32_t code : {7, 8, 9}) {
        SCOPED_TRACE(code);
        std::shared_ptr<AudioEffect> filter = AudioEffect_Create(code, values, &format);
        const std::vector<float> input = Sine(3000.0, 48000, 2, 512);
        std::vector<float> block = input;
        filter->Process(block.data(), 2, 512);
        // The comparison has a tolerance because the filter still computes its output, and
        // rounding may leave tiny differences.
        for (size_t i = 0; i < block.size(); ++i) EXPECT_NEAR(block[i], input[i], 1e-6) << i;
    }
    // A peak of gain 4 raises a tone at its centre by about that much.
    const double boost[4] = {0.0, 1000.0, 2.0, 4.0};
    PeakEQEffect peak(boost, &format);
    std::vector<float> block = Sine(1000.0, 48000, 2, 9600);
    peak.Process(block.data(), 2, 9600);
    // The gain is linear, not in decibels: a tone of peak 1.0 comes out near 4.0, and the filter
    // does not clip it at full scale.
    EXPECT_NEAR(Peak(block, 2, 0, 4800), 4.0, 0.1);
}

TEST_F(Effects, TheEqualiserRunsLiveBandsAndWritesItsInputBackWhenBypassed) {
    const OutputFormat format{48000, 2};
    const double none[1] = {0.0};
    const double cut[3] = {0.0, 200.0, 1.0};
    EQEffect eq(none);
    // The test holds the only owning pointer. The equaliser must not keep the band alive, or the
    // reset further down would not remove it.
    auto band = std::make_shared<LPF2Effect>(cut, &format);
    eq.SetBand(7, band);
    // 8000 Hz is 40 times the band's 200 Hz cutoff, so a band that runs leaves almost nothing of
    // the tone.
    const std::vector<float> input = Sine(8000.0, 48000, 2, 4800);

    std::vector<float> block = input;
    eq.Process(block.data(), 2, 4800);
    EXPECT_LT(Peak(block, 2, 0, 2400), 0.01);  // the band ran

    eq.UpdateParameters(0, 1.0);
    block = input;
    eq.Process(block.data(), 2, 4800);
    EXPECT_EQ(block, input);  // exactly, although the band ran

    eq.UpdateParameters(0, 0.0);
    band.reset();  // the band is gone: skipped
    block = input;
    eq.Process(block.data(), 2, 4800);
    EXPECT_EQ(block, input);
}

}  // namespace
