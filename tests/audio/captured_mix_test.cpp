// Sounds played through the layer's interface, heard in the mix the test
// device captures: an emitter beside the listener pans to that side, a
// bus's gain and bypass act on what its emitters play, and a sound's end is
// reported once its length of frames has been rendered.
#include <gtest/gtest.h>

#include "runner/audio/audio_bus.h"
#include "runner/audio/audio_emitter.h"
#include "runner/audio/audio_listener.h"
#include "tests/audio/audio_layer_support.h"

namespace {

class CapturedMix : public AudioLayer {
protected:
    // Left and right of one captured frame after two periods of a constant
    // sound on an emitter at the position.
    std::pair<float, float> HeardFrom(const float* position) {
        int32_t emitter = -1;
        EXPECT_EQ(ZQAL_EmitterCreate(&emitter), ZQAL_OK);
        EXPECT_EQ(ZQAL_EmitterSetPosition(emitter, position[0], position[1], position[2]), ZQAL_OK);
        EXPECT_GE(PlaySound(BufferSound(2.0, 0.5f), emitter), 400001);
        Frame();
        Frame();
        const std::pair<float, float> heard = {Device()->Sample(400, 0), Device()->Sample(400, 1)};
        ZQAL_AudioStopAll(true);
        ZQAL_EmitterFree(emitter);
        return heard;
    }
};

TEST_F(CapturedMix, AnEmitterOnTheListenersRightPlaysInTheRightChannel) {
    float data[12];
    ASSERT_EQ(ZQAL_ListenerGetData(0, data), ZQAL_OK);
    const float* at = data + 6;
    const float* up = data + 9;
    const float right[3] = {at[1] * up[2] - at[2] * up[1], at[2] * up[0] - at[0] * up[2],
                            at[0] * up[1] - at[1] * up[0]};
    // Beyond the reference distance (100), so nothing spreads to the other
    // side.
    const float onRight[3] = {right[0] * 400.0f, right[1] * 400.0f, right[2] * 400.0f};
    const float onLeft[3] = {-onRight[0], -onRight[1], -onRight[2]};

    const auto [leftOfRight, rightOfRight] = HeardFrom(onRight);
    EXPECT_GT(rightOfRight, 0.05f);
    EXPECT_LT(leftOfRight, rightOfRight * 0.01f);
    const auto [leftOfLeft, rightOfLeft] = HeardFrom(onLeft);
    EXPECT_GT(leftOfLeft, 0.05f);
    EXPECT_LT(rightOfLeft, leftOfLeft * 0.01f);
}

TEST_F(CapturedMix, ABusActsOnTheSoundsOfItsEmittersOnly) {
    int32_t bus = -1, emitter = -1;
    ASSERT_EQ(ZQAL_BusCreate(&bus), ZQAL_OK);
    ASSERT_EQ(ZQAL_EmitterCreate(&emitter), ZQAL_OK);
    ASSERT_EQ(ZQAL_EmitterSetBus(emitter, bus), ZQAL_OK);
    ASSERT_EQ(ZQAL_BusSetParameter(bus, 1, 0.25), ZQAL_OK);
    PlaySound(BufferSound(2.0, 0.5f), emitter);
    Frame();
    Frame();
    const float quieter = Device()->Sample(400, 0) + Device()->Sample(400, 1);
    ASSERT_EQ(ZQAL_BusSetParameter(bus, 0, 1.0), ZQAL_OK);
    Frame();
    const float bypassed = Device()->Sample(400, 0) + Device()->Sample(400, 1);
    EXPECT_GT(bypassed, 0.05f);
    EXPECT_NEAR(quieter, bypassed * 0.25f, 1e-5f);
    // Back on the main bus the bus's gain no longer applies.
    ASSERT_EQ(ZQAL_BusSetParameter(bus, 0, 0.0), ZQAL_OK);
    ASSERT_EQ(ZQAL_BusDestroy(bus), ZQAL_OK);
    Frame();
    EXPECT_NEAR(Device()->Sample(400, 0) + Device()->Sample(400, 1), bypassed, 1e-5f);
}

TEST_F(CapturedMix, AOneSecondSoundEndsAfterOneSecondOfRenderedFrames) {
    const int32_t sound = BufferSound(1.0);
    const int32_t id = PlaySound(sound);
    PlaybackEndEntry entry;
    for (int32_t period = 0; period < 59; ++period) Frame();  // 59 x 800 frames
    ZQAL_Tick();
    EXPECT_EQ(ZQAL_PollPlaybackEnded(&entry), ZQAL_NOTHING_TO_REPORT);
    Frame();  // 48,000 frames rendered
    ZQAL_Tick();
    ASSERT_EQ(ZQAL_PollPlaybackEnded(&entry), ZQAL_OK);
    EXPECT_EQ(entry.instanceId, id);
    EXPECT_EQ(entry.soundIndex, sound);
    EXPECT_EQ(entry.stoppedByRequest, 0);
    bool playing = true;
    ASSERT_EQ(ZQAL_AudioIsPlaying(id, &playing), ZQAL_OK);
    EXPECT_FALSE(playing);
}

}  // namespace
