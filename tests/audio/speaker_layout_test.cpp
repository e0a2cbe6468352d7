// Speaker layouts: channel counts and output orders of every format family,
// the pan table's rows and their power, the direction index and its inverse,
// and the configuration lookup.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "runner/audio/device/al_device.h"

namespace speaker_layout_tests {

namespace {

// The square root of one half: two speakers at this gain give 0.5 + 0.5, a power of one.
constexpr float kHalfPower = 0.70710677f;

// Each call lays out a fresh device, so no test sees another's table. The caller owns it and must
// keep it alive while using pointers or references into it.
std::unique_ptr<ALCdevice_struct> LaidOut(ALenum format) {
    auto device = std::make_unique<ALCdevice_struct>();
    device->format = format;
    SetSpeakerLayout(device.get());
    return device;
}

TEST(SpeakerLayout, EveryFormatFamilyGetsItsChannelsInOutputOrder) {
    // The position in order is the output channel and the value there is the speaker it feeds, so
    // the same speakers in another sequence fail.
    const struct {
        std::vector<ALenum> formats;
        std::vector<int32_t> order;
    } cases[] = {
        {{AL_FORMAT_MONO8, AL_FORMAT_MONO16, AL_FORMAT_MONO_FLOAT32}, {kSpeakerFrontCentre}},
        {{AL_FORMAT_STEREO8, AL_FORMAT_STEREO16, AL_FORMAT_STEREO_FLOAT32}, {kSpeakerFrontLeft, kSpeakerFrontRight}},
        {{AL_FORMAT_QUAD8, AL_FORMAT_QUAD16, AL_FORMAT_QUAD32},
         {kSpeakerFrontLeft, kSpeakerFrontRight, kSpeakerBackLeft, kSpeakerBackRight}},
        {{AL_FORMAT_51CHN8, AL_FORMAT_51CHN16, AL_FORMAT_51CHN32},
         {kSpeakerFrontLeft, kSpeakerFrontRight, kSpeakerFrontCentre, kSpeakerLowFrequency, kSpeakerBackLeft,
          kSpeakerBackRight}},
        {{AL_FORMAT_61CHN8, AL_FORMAT_61CHN16, AL_FORMAT_61CHN32},
         {kSpeakerFrontLeft, kSpeakerFrontRight, kSpeakerFrontCentre, kSpeakerLowFrequency, kSpeakerBackCentre,
          kSpeakerSideLeft, kSpeakerSideRight}},
        {{AL_FORMAT_71CHN8, AL_FORMAT_71CHN16, AL_FORMAT_71CHN32},
         {kSpeakerFrontLeft, kSpeakerFrontRight, kSpeakerFrontCentre, kSpeakerLowFrequency, kSpeakerBackLeft,
          kSpeakerBackRight, kSpeakerSideLeft, kSpeakerSideRight}},
    };
    for (const auto& test : cases) {
        for (ALenum format : test.formats) {
            SCOPED_TRACE(format);
            const auto device = LaidOut(format);
            // Fatal, because the loop below reads the map by the expected size and means little if
            // the counts differ.
            ASSERT_EQ(device->channelCount, int32_t(test.order.size()));
            for (size_t j = 0; j < test.order.size(); ++j) EXPECT_EQ(device->channelMap[j], test.order[j]) << j;
        }
    }
}

TEST(SpeakerLayout, AnOtherFormatKeepsItsChannelsAndPansNothing) {
    for (ALenum format : {ALenum(0), AL_FORMAT_QUAD16_LOKI, AL_FORMAT_MONO_DOUBLE_EXT}) {
        ALCdevice_struct device;
        device.format = format;
        // None of the families above has five channels or starts with the back centre, so a layout
        // written by mistake would show in either value.
        device.channelCount = 5;
        device.channelMap[0] = kSpeakerBackCentre;
        device.panTable[7][1] = 0.5f;  // left over from an earlier layout
        SetSpeakerLayout(&device);
        EXPECT_EQ(device.channelCount, 5);
        EXPECT_EQ(device.channelMap[0], kSpeakerBackCentre);
        // The whole table is searched, not just the cell set above, so a partial clear fails too.
        for (const auto& row : device.panTable)
            for (float gain : row) ASSERT_EQ(gain, 0.0f) << format;
    }
}

TEST(SpeakerLayout, PanRowsOfStereoAndQuad) {
    const auto stereo = LaidOut(AL_FORMAT_STEREO16);
    const auto quad = LaidOut(AL_FORMAT_QUAD16);
    // A quarter turn is 128 rows: 0 is ahead, 128 right, 256 behind and 384 left. Stereo has
    // nothing at the back, so row 256 splits evenly like row 0, while quad hands over to its back
    // pair.
    const struct {
        const ALCdevice_struct* device;
        int32_t row;
        int32_t speaker;
        float gain;
    } cases[] = {
        {stereo.get(), 0, kSpeakerFrontLeft, kHalfPower},  {stereo.get(), 0, kSpeakerFrontRight, kHalfPower},
        {stereo.get(), 128, kSpeakerFrontRight, 1.0f},     {stereo.get(), 128, kSpeakerFrontLeft, 0.0f},
        {stereo.get(), 384, kSpeakerFrontLeft, 1.0f},      {stereo.get(), 384, kSpeakerFrontRight, 0.0f},
        {stereo.get(), 256, kSpeakerFrontLeft, kHalfPower}, {stereo.get(), 256, kSpeakerFrontRight, kHalfPower},
        {quad.get(), 0, kSpeakerFrontLeft, kHalfPower},    {quad.get(), 0, kSpeakerFrontRight, kHalfPower},
        {quad.get(), 0, kSpeakerBackLeft, 0.0f},           {quad.get(), 0, kSpeakerBackRight, 0.0f},
        {quad.get(), 256, kSpeakerBackLeft, kHalfPower},   {quad.get(), 256, kSpeakerBackRight, kHalfPower},
        {quad.get(), 256, kSpeakerFrontLeft, 0.0f},        {quad.get(), 256, kSpeakerFrontRight, 0.0f},
    };
    for (const auto& test : cases)
        EXPECT_NEAR(test.device->panTable[test.row][test.speaker], test.gain, 1e-6f)
            << "row " << test.row << " speaker " << test.speaker;
}

TEST(SpeakerLayout, EveryRowKeepsPowerOneAndTheLowFrequencySpeakerIsNeverPanned) {
    for (ALenum format : {AL_FORMAT_STEREO16, AL_FORMAT_QUAD16, AL_FORMAT_51CHN16, AL_FORMAT_61CHN16,
                          AL_FORMAT_71CHN16}) {
        const auto device = LaidOut(format);
        for (int32_t k = 0; k < kPanRows; ++k) {
            float power = 0.0f;
            int32_t speakers = 0;
            // This runs over every speaker column, including those the format does not use, so a
            // stray gain there upsets the power or the count.
            for (float gain : device->panTable[k]) {
                power += gain * gain;
                // Adds one for each gain that is not exactly zero; even a tiny rounding residue
                // counts as a speaker.
                speakers += gain != 0.0f;
            }
            // The tolerance is wider than for single gains because squaring and summing add
            // rounding.
            ASSERT_NEAR(power, 1.0f, 1e-5f) << format << " row " << k;
            ASSERT_LE(speakers, 2) << format << " row " << k;
            ASSERT_EQ(device->panTable[k][kSpeakerLowFrequency], 0.0f) << format << " row " << k;
        }
    }
    // One speaker takes every direction whole.
    const auto mono = LaidOut(AL_FORMAT_MONO16);
    for (const auto& row : mono->panTable) ASSERT_EQ(row[kSpeakerFrontCentre], 1.0f);
}

TEST(SpeakerLayout, SurroundRowsPanBetweenNeighbours) {
    const auto surround = LaidOut(AL_FORMAT_71CHN16);
    const auto& ahead = surround->panTable[0];
    EXPECT_EQ(ahead[kSpeakerFrontCentre], 1.0f);
    const auto& right = surround->panTable[128];
    EXPECT_NEAR(right[kSpeakerSideRight], 1.0f, 1e-6f);
    // Straight behind lies midway between the 7.1 back pair, so each takes half the power.
    const auto& behind = surround->panTable[256];
    EXPECT_NEAR(behind[kSpeakerBackLeft], kHalfPower, 1e-6f);
    EXPECT_NEAR(behind[kSpeakerBackRight], kHalfPower, 1e-6f);
    // 6.1 has its back centre at +180: straight behind is all of it.
    const auto sixOne = LaidOut(AL_FORMAT_61CHN16);
    EXPECT_NEAR(sixOne->panTable[256][kSpeakerBackCentre], 1.0f, 1e-6f);
}

TEST(PanAngleIndex, FindsEveryRowFromItsDirection) {
    for (int32_t k = 0; k < kPanRows; ++k) {
        // Cosine is the forward part and sine the sideways part, in the order PanAngleIndex takes
        // them. Both are rounded, so the index must still land on exactly k.
        const float theta = PanRowAngle(k);
        ASSERT_EQ(PanAngleIndex(std::cos(theta), std::sin(theta)), k) << theta;
    }
}

// Within a quarter turn the index grows with |b| / (|a| + |b|), not with the angle: (3, 1) gives
// 1/4 of 128, row 32, where the true angle of about 18.4 degrees would give about 26. Rows are
// therefore not evenly spaced in degrees.
TEST(PanAngleIndex, FollowsTheShareOfTheSidewaysComponent) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The last cases have signed zeros, tiny values or no usable share. Negative zero must stay at
    // row 0 instead of wrapping past the end, and (1, inf) yields inf / inf, which falls back to
    // row 0 and not 128.
    const struct {
        float a, b;
        int32_t index;
    } cases[] = {
        {1, 0, 0},       {0, 1, 128},     {-1, 0, 256},    {0, -1, 384},  {0, 0, 0},
        {1, 1, 64},      {-1, 1, 192},    {-1, -1, 320},   {1, -1, 448},  {3, 1, 32},
        {1, -0.0f, 0},   {-1e-30f, 0, 256}, {nan, nan, 0}, {inf, 1, 0},  {1, inf, 0},
    };
    for (const auto& test : cases) EXPECT_EQ(PanAngleIndex(test.a, test.b), test.index) << test.a << "," << test.b;
}

TEST(SpeakerLayout, TheConfigurationLookupAnswersItsDefaults) {
    EXPECT_STREQ(ALConfig_GetString("layout", ""), "");
    EXPECT_STREQ(ALConfig_GetString("layout", "fl=-30"), "fl=-30");
    EXPECT_FALSE(ALConfig_GetBool("stereodup", false));
    EXPECT_FALSE(ALConfig_GetBool("scalemix", false));
    // The same key with the opposite default, which shows that the answer comes from the argument
    // and is not a fixed false.
    EXPECT_TRUE(ALConfig_GetBool("scalemix", true));
}

}  // namespace

}  // namespace speaker_layout_tests
