// Source spatialisation on devices filled by hand: the listener's frame,
// the distance models, the cone, the base gain, direct sources, doppler and
// panning with the even spread of the non-directional share.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "runner/audio/device/al_context.h"
#include "runner/audio/device/al_device.h"
#include "runner/audio/device/al_source.h"

namespace spatialise_tests {

namespace {

// Checks the gains and the pitch ratio that CalcMixParams works out for one source; no audio is
// rendered. The listener comes from a context, the speakers from a device and the rest from the
// source, all plain objects that the tests fill in directly. Each test first calls LayOut(),
// because the gains depend on the speaker layout, then places the source and calls Calc() or
// BaseGain(). Within a test the fields keep their values from one table row to the next, so each
// row sets what it varies.
constexpr float kHalfPower = 0.70710677f;

// The fixture is built anew for each test, so every test starts from the default listener and
// source.
class Spatialise : public ::testing::Test {
protected:
    void LayOut(ALenum format) {
        // The format has to be in place first, since SetSpeakerLayout is handed nothing but the
        // device.
        device->format = format;
        SetSpeakerLayout(device.get());
    }
    void Place(float x, float y, float z) {
        source.position[0] = x;
        source.position[1] = y;
        source.position[2] = z;
    }
    SourceMixParams Calc(float gain = 1.0f) {
        SourceMixParams params;
        // Slot 8 lies beyond the channels of even the eight-channel layout, so it shows whether
        // unused slots are cleared.
        params.gain[8] = -1.0f;  // a value the call must overwrite
        source.CalcMixParams(&context, device.get(), gain, &params);
        return params;
    }
    // The gain that reaches the direct output: the base gain alone.
    float BaseGain(float gain = 1.0f) {
        // Direct mode leaves out panning, so channel 0 holds the base gain. It is switched off
        // again afterwards, so that a Calc() on the same source pans as usual.
        source.direct = 1;
        const float base = Calc(gain).gain[0];
        source.direct = 0;
        return base;
    }

    std::unique_ptr<ALCdevice_struct> device = std::make_unique<ALCdevice_struct>();
    ALCcontext_struct context;
    ALsource source;
};

TEST_F(Spatialise, ASourceAtTheListenerSpreadsEvenlyAndTheLowFrequencyTakesTheBaseGain) {
    LayOut(AL_FORMAT_51CHN16);
    context.listenerGain = 0.5f;
    context.listenerPosition[0] = 3.0f;
    Place(3.0f, 0.0f, 0.0f);
    const SourceMixParams params = Calc(0.8f);
    // 0.8 * 0.5 = 0.4. The even share divides by the root of all six channels, low frequency
    // included: 0.4 / sqrt(6) is about 0.163, while the low-frequency channel takes the full 0.4.
    const float g = 0.8f * 0.5f;
    for (int32_t j = 0; j < 6; ++j) {
        const float expected = device->channelMap[j] == kSpeakerLowFrequency ? g : g / std::sqrt(6.0f);
        EXPECT_NEAR(params.gain[j], expected, 1e-6f) << j;
    }
    for (int32_t j = 6; j < 9; ++j) EXPECT_EQ(params.gain[j], 0.0f) << j;
    EXPECT_EQ(params.pitchRatio, 1.0f);
}

TEST_F(Spatialise, SourcesPanByTheListenersOrientation) {
    LayOut(AL_FORMAT_STEREO16);
    source.maxDistance = 100.0f;
    // A source 10 away has a base gain of 1 / 10 = 0.1, and at distance 1 it has the full 1. Right
    // is the at-vector crossed with the up-vector: facing +x with +y up gives +z, so the source at
    // z = 10 is heard on the right. The row with lengths 5 and 3 must pan as if both vectors had
    // length 1.
    const struct {
        const char* name;
        float at[3], up[3], position[3];
        uint8_t relative;
        float left, right;
    } cases[] = {
        {"right of the default listener", {0, 0, -1}, {0, 1, 0}, {10, 0, 0}, 0, 0.0f, 0.1f},
        {"at-vector turned round", {0, 0, 1}, {0, 1, 0}, {10, 0, 0}, 0, 0.1f, 0.0f},
        {"listener facing +x", {1, 0, 0}, {0, 1, 0}, {0, 0, 10}, 0, 0.0f, 0.1f},
        {"unnormalised orientation", {0, 0, -5}, {0, 3, 0}, {-10, 0, 0}, 0, 0.1f, 0.0f},
        {"straight ahead", {0, 0, -1}, {0, 1, 0}, {0, 0, -10}, 0, 0.1f * kHalfPower, 0.1f * kHalfPower},
        // Relative: the listener's frame plays no part.
        {"relative ahead", {1, 0, 0}, {0, 0, 1}, {0, 0, -1}, 1, kHalfPower, kHalfPower},
        {"relative left", {1, 0, 0}, {0, 0, 1}, {-10, 0, 0}, 1, 0.1f, 0.0f},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::copy_n(test.at, 3, context.listenerAt);
        std::copy_n(test.up, 3, context.listenerUp);
        Place(test.position[0], test.position[1], test.position[2]);
        source.relative = test.relative;
        const SourceMixParams params = Calc();
        EXPECT_NEAR(params.gain[0], test.left, 1e-6f);
        EXPECT_NEAR(params.gain[1], test.right, 1e-6f);
    }
}

TEST_F(Spatialise, HeightAndClosenessShareTheSoundOverEverySpeaker) {
    LayOut(AL_FORMAT_QUAD16);
    source.referenceDistance = 4.0f;
    // The directional share is the distance over the reference distance, at most 1: 2 / 4 = 0.5
    // and 3 / 4 = 0.75, while 8 is past it. The overhead source has no horizontal direction, so
    // its share is 0 and its row carries no weight. A quarter turn is 128 rows: right 128, behind
    // 256, left 384.
    const struct {
        float position[3];
        float directional;  // s
        int32_t row;
    } cases[] = {
        {{0, 10, 0}, 0.0f, 0},     // overhead
        {{2, 0, 0}, 0.5f, 128},    // right, half the reference distance
        {{0, 0, 8}, 1.0f, 256},    // behind, past it
        {{-3, 0, 0}, 0.75f, 384},  // left
    };
    for (const auto& test : cases) {
        Place(test.position[0], test.position[1], test.position[2]);
        // Measured at the same place, so the expected gains below are free of the distance model's
        // own result.
        const float g = BaseGain();
        const SourceMixParams params = Calc();
        for (int32_t j = 0; j < 4; ++j) {
            // Gains are ordered by channel but the pan table by speaker, so the channel map has to
            // translate between them.
            const int32_t speaker = device->channelMap[j];
            // The rest is spread evenly over four speakers, 1 / sqrt(4) = 1/2 each. With a share
            // of 0.5, each gain is half the table value plus 0.25, times the base gain.
            const float expected =
                (test.directional * device->panTable[test.row][speaker] + (1.0f - test.directional) / 2.0f) * g;
            EXPECT_NEAR(params.gain[j], expected, 1e-6f) << test.position[0] << "," << test.position[2] << " " << j;
        }
    }
}

TEST_F(Spatialise, DistanceModelsAttenuateByTheirFormulas) {
    LayOut(AL_FORMAT_MONO16);
    // The fade is sqrt((10 - 5) / (10 - 1)), about 0.745, times the plain 1 / 5, which gives about
    // 0.149.
    const double fade = std::sqrt(5.0 / 9.0) * 0.2;  // half way to max 10 from ref 1
    // Inverse is ref / (ref + rolloff * (dist - ref)): 1 / (1 + 3) = 0.25. With ref 2, rolloff 3
    // and distance 1 the denominator is 2 - 3 = -1, so the result falls back to 1. Linear is 1 -
    // rolloff * (dist - ref) / (max - ref): distance 6 gives 1 - 5 / 10 = 0.5, and 20 is held at
    // 0. Exponent is (dist / ref) to the power -rolloff: 4 to the power -2 = 0.0625. Limits that
    // would divide by zero or are the wrong way round give 1.
    const struct {
        ALenum model;
        float ref, max, rolloff, dist;
        double a;
    } cases[] = {
        {AL_NONE, 1, 10, 1, 5, 1},
        {0x1234, 1, 10, 1, 5, 1},
        {AL_INVERSE_DISTANCE, 1, 10, 1, 4, 0.25},
        {AL_INVERSE_DISTANCE, 1, 10, 1, 0.5, 2},      // not clamped: louder than 1
        {AL_INVERSE_DISTANCE, 1, 10, 1, 40, 0.025},   // nor at max
        {AL_INVERSE_DISTANCE, 0, 10, 1, 4, 1},        // ref <= 0
        {AL_INVERSE_DISTANCE, 2, 10, 3, 1, 1},        // denominator <= 0
        {AL_INVERSE_DISTANCE_CLAMPED, 1, 100, 1, 10, 0.1},
        {AL_INVERSE_DISTANCE_CLAMPED, 1, 100, 1, 1000, 0.01},
        {AL_INVERSE_DISTANCE_CLAMPED, 1, 100, 1, 0.5, 1},
        {AL_INVERSE_DISTANCE_CLAMPED, 5, 2, 1, 10, 1},  // ref > max
        {AL_LINEAR_DISTANCE, 1, 11, 1, 0.5, 1.05},
        {AL_LINEAR_DISTANCE, 1, 11, 1, 6, 0.5},
        {AL_LINEAR_DISTANCE, 1, 11, 1, 20, 0},
        {AL_LINEAR_DISTANCE, 3, 3, 1, 20, 1},  // max = ref
        {AL_LINEAR_DISTANCE_CLAMPED, 1, 11, 1, 0.5, 1},
        {AL_LINEAR_DISTANCE_CLAMPED, 1, 11, 0.5, 6, 0.75},
        {AL_LINEAR_DISTANCE_CLAMPED, 5, 2, 1, 10, 1},
        {AL_EXPONENT_DISTANCE, 1, 10, 2, 4, 0.0625},
        {AL_EXPONENT_DISTANCE, 1, 10, 1, 40, 0.025},
        {AL_EXPONENT_DISTANCE, 0, 10, 1, 4, 1},
        {AL_EXPONENT_DISTANCE_CLAMPED, 1, 2, 1, 4, 0.5},
        {AL_EXPONENT_DISTANCE_CLAMPED, 2, 10, 1, 1, 1},
        {AL_EXPONENT_DISTANCE_CLAMPED, 0, 10, 1, 4, 1},
        {AL_INVERSE_DISTANCE_FADED_ZQ, 1, 10, 1, 5, fade},
        {AL_INVERSE_DISTANCE_FADED_ZQ, 1, 10, 1, 10, 0},
        {AL_INVERSE_DISTANCE_FADED_ZQ, 10, 10, 1, 5, 1},  // ref >= max
        {AL_EXPONENT_DISTANCE_FADED_ZQ, 1, 10, 1, 5, fade},
        {AL_EXPONENT_DISTANCE_FADED_ZQ, 1, 10, 1, 10, 0},
        {AL_EXPONENT_DISTANCE_FADED_ZQ, 1, 10, 1, 30, 0},
        {AL_EXPONENT_DISTANCE_FADED_ZQ, 0, 10, 1, 5, 1},
    };
    for (const auto& test : cases) {
        source.distanceModel = test.model;
        source.referenceDistance = test.ref;
        source.maxDistance = test.max;
        source.rolloffFactor = test.rolloff;
        Place(0.0f, 0.0f, -test.dist);
        // The tolerance grows with expected values above 1, such as the 2 of the unclamped inverse
        // row.
        EXPECT_NEAR(BaseGain(), test.a, 1e-6 * std::max(1.0, test.a))
            << std::hex << test.model << std::dec << " ref " << test.ref << " dist " << test.dist;
    }
}

TEST_F(Spatialise, TheConeAndTheMinimumShapeTheBaseGain) {
    LayOut(AL_FORMAT_MONO16);
    // Without distance attenuation the base gain is the cone's factor alone.
    source.distanceModel = AL_NONE;
    Place(0.0f, 0.0f, -10.0f);
    source.coneOuterGain = 0.25f;
    // On a hard edge theta lands exactly on both angles.
    const float edge = std::acos(0.0f) * 180.0f / 3.1415927f;
    // The source is at z = -10, so +z points at the listener. The angle off the axis is compared
    // with the cone angles as they stand, not halved. At 135 degrees, half way from 90 to 180, the
    // factor is 1 + 0.5 * (0.25 - 1) = 0.625. A hard edge has no span to divide by, so inner equal
    // to outer needs its own path.
    const struct {
        float direction[3];
        float inner, outer;
        float c;
    } cases[] = {
        {{0, 0, 1}, 90, 180, 1.0f},       // facing the listener
        {{0, 0, -1}, 90, 180, 0.25f},     // facing away: the outer gain
        {{1, 0, -1}, 90, 180, 0.625f},    // 135 degrees: half way
        {{0, 0, -1}, 90, 90, 0.25f},      // beyond a hard edge
        {{1, 0, 0}, edge, edge, 1.0f},    // on a hard edge: full gain, not NaN
        {{0, 0, 0}, edge, edge, 1.0f},    // no direction is 90 degrees off
        {{0, 0, -1}, 360, 360, 1.0f},     // the defaults
        {{0, 0, -1}, 200, 100, 0.25f},    // inner beyond outer
    };
    for (const auto& test : cases) {
        std::copy_n(test.direction, 3, source.direction);
        source.coneInnerAngle = test.inner;
        source.coneOuterAngle = test.outer;
        EXPECT_NEAR(BaseGain(), test.c, 1e-5f) << test.inner << "/" << test.outer;
    }

    // Opens the cone fully, so its factor is 1 and only the distance, the minimum and the
    // listener's gain remain.
    source.coneInnerAngle = source.coneOuterAngle = 360.0f;
    context.listenerGain = 0.5f;
    source.minGain = 0.3f;
    source.distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
    EXPECT_NEAR(BaseGain(), 0.3f * 0.5f, 1e-6f);  // a = 0.1 raised to the minimum
    // The passed gain is applied before the minimum: 5 * 0.1 = 0.5 is already above 0.3 and stays.
    // The listener's gain comes last, so the result may lie below the minimum, as the 0.15 above
    // does.
    EXPECT_NEAR(BaseGain(5.0f), 0.5f * 0.5f, 1e-6f);
}

TEST_F(Spatialise, ADirectSourceGetsTheBaseGainOnEveryChannelAndNoDoppler) {
    LayOut(AL_FORMAT_71CHN16);
    Place(5.0f, 0.0f, 0.0f);
    // The source moves toward the listener, which would raise the pitch if it were not direct. The
    // gain is 0.5 * 1 / 5 = 0.1, on the low-frequency channel as well.
    source.velocity[0] = -100.0f;
    source.direct = 1;
    const SourceMixParams params = Calc(0.5f);
    for (int32_t j = 0; j < 8; ++j) EXPECT_NEAR(params.gain[j], 0.1f, 1e-6f) << j;
    EXPECT_EQ(params.gain[8], 0.0f);
    EXPECT_EQ(params.pitchRatio, 1.0f);
}

TEST_F(Spatialise, DopplerFollowsTheSpeedsTowardEachOther) {
    LayOut(AL_FORMAT_STEREO16);
    Place(0.0f, 0.0f, -10.0f);
    // The source is at -z, so a positive source speed and a negative listener speed both close the
    // gap. 34.33 is a tenth of the speed of sound: 343.3 / (343.3 - 34.33) = 1.111. Speeds are
    // held at 342.3, one below it, so the divisor does not fall under 1 and the highest source
    // ratio is 343.3.
    const struct {
        const char* name;
        float sourceZ, listenerZ, sourceFactor, contextFactor;
        double ratio;
    } cases[] = {
        {"still", 0, 0, 1, 1, 1.0},
        {"source approaching", 34.33f, 0, 1, 1, 343.3 / (343.3 - 34.33)},
        {"source leaving", -34.33f, 0, 1, 1, 343.3 / (343.3 + 34.33)},
        {"listener approaching", 0, -34.33f, 1, 1, (343.3 + 34.33) / 343.3},
        {"source past the speed of sound", 400, 0, 1, 1, 343.3},
        {"source leaving past it", -400, 0, 1, 1, 343.3 / (343.3 + 342.3)},
        {"listener past it", 0, -400, 1, 1, (343.3 + 342.3) / 343.3},
        {"source factor 0", 100, 0, 0, 1, 1.0},
        {"context factor 0", 100, 0, 1, 0, 1.0},
        {"half factor", 34.33f, 0, 0.5f, 1, 343.3 / (343.3 - 0.5 * 34.33)},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        source.velocity[2] = test.sourceZ;
        context.listenerVelocity[2] = test.listenerZ;
        source.dopplerFactor = test.sourceFactor;
        context.dopplerFactor = test.contextFactor;
        // The tolerance scales with the ratio, because the rows run from about 0.5 to 343.3.
        EXPECT_NEAR(Calc().pitchRatio, test.ratio, 1e-4 * test.ratio);
    }
    // The last table row left a half factor behind, so every input is set again before this single
    // check.
    source.velocity[2] = 34.33f;
    source.dopplerFactor = context.dopplerFactor = 1.0f;
    context.listenerVelocity[2] = 0.0f;
    EXPECT_NEAR(Calc().pitchRatio, 1.111f, 0.0005f);
}

TEST_F(Spatialise, ANonFiniteSourceIsSilentAtItsOwnPitch) {
    LayOut(AL_FORMAT_STEREO16);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Position and velocity both take the bad value, so neither the gains nor the doppler ratio
    // may pass it on. A NaN result would fail these comparisons too, since NaN equals nothing.
    for (float value : {inf, -inf, nan}) {
        Place(value, 0.0f, -1.0f);
        source.velocity[0] = value;
        const SourceMixParams params = Calc();
        for (float gain : params.gain) EXPECT_EQ(gain, 0.0f) << value;
        EXPECT_EQ(params.pitchRatio, 1.0f) << value;
    }
}

}  // namespace

}  // namespace spatialise_tests
