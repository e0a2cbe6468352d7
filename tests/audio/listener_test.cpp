// The listener: the layer's record, its tick update, and the device layer's
// listener calls.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "runner/audio/audio_listener.h"
#include "tests/audio/audio_test_support.h"

namespace listener_tests {

namespace {

// Values set on an AudioListener travel to the context's listener fields by two routes: position,
// velocity and orientation wait in the object until Update, while gain goes down within SetGain.
// The tests read the context's fields directly to see what has arrived. Calls made straight on the
// device layer are judged by zqalGetError, and errors met by AudioListener itself by the captured
// log lines, each stored as level:text.
std::vector<std::string> g_lines;
void Capture(int32_t level, const char* text) { g_lines.push_back(std::to_string(level) + ":" + text); }

class Listener : public AudioLayerTest {
protected:
    void SetUp() override {
        // The base set-up comes first, so that clearing the lines drops anything it logged and the
        // capturing logger is the one left installed.
        AudioLayerTest::SetUp();
        g_lines.clear();
        ZQAL_SetLogger(&kCapture);
    }
    static constexpr ZQALLoggerFuncs kCapture = {Capture};

    static std::vector<float> Vector(const float* v) { return {v[0], v[1], v[2]}; }
};

TEST_F(Listener, TheFirstTickPassesTheStartValuesDown) {
    AudioListener listener;
    // As the layer's start-up places it.
    listener.SetPosition(0, 0, 0);
    // The first three numbers are the at vector and the last three the up vector.
    listener.SetOrientation(0, 0, 1, 0, 1, 0);
    listener.Update();
    EXPECT_EQ(Vector(context->listenerAt), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(Vector(context->listenerUp), (std::vector<float>{0, 1, 0}));
    EXPECT_EQ(Vector(context->listenerPosition), (std::vector<float>{0, 0, 0}));
    EXPECT_TRUE(g_lines.empty());

    // Without a context the update does nothing.
    zqalcMakeContextCurrent(nullptr);
    listener.SetPosition(5, 5, 5);
    listener.Update();
    zqalcMakeContextCurrent(context);
    // The context still holds the values of the first Update. Making it current again does not
    // send the waiting position down.
    EXPECT_EQ(Vector(context->listenerPosition), (std::vector<float>{0, 0, 0}));
}

TEST_F(Listener, VectorsWaitForTheTickAndOnlyTheLastValueGoesDown) {
    AudioListener listener;
    listener.SetPosition(1, 2, 3);
    listener.SetPosition(4, 5, 6);
    listener.SetVelocity(-1, 0, 1);
    listener.SetOrientation(0, 0, 1, 0, 0, 1);  // up parallel to at: stored as given
    EXPECT_EQ(Vector(context->listenerPosition), (std::vector<float>{0, 0, 0}));
    listener.Update();
    EXPECT_EQ(Vector(context->listenerPosition), (std::vector<float>{4, 5, 6}));
    EXPECT_EQ(Vector(context->listenerVelocity), (std::vector<float>{-1, 0, 1}));
    EXPECT_EQ(Vector(context->listenerUp), (std::vector<float>{0, 0, 1}));
}

TEST_F(Listener, GainGoesDownAtOnceAndBadGainsAreRefused) {
    AudioListener listener;
    listener.SetGain(0.5f);
    EXPECT_EQ(context->listenerGain, 0.5f);
    EXPECT_EQ(listener.GetGain(), 0.5f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN compares false with everything, so a check for gain < 0 alone would let it through.
    for (float bad : {-0.1f, nan}) {
        zqalListenerf(AL_GAIN, bad);
        EXPECT_EQ(zqalGetError(), AL_INVALID_VALUE);
        const float values[1] = {bad};
        zqalListenerfv(AL_GAIN, values);
        // Reading the error clears it, so this one must come from the zqalListenerfv call and not
        // from the one before.
        EXPECT_EQ(zqalGetError(), AL_INVALID_VALUE);
        EXPECT_EQ(context->listenerGain, 0.5f);
    }
    // Zero is the lowest valid gain and must not be refused along with the negatives.
    zqalListenerf(AL_GAIN, 0.0f);
    EXPECT_EQ(context->listenerGain, 0.0f);

    // A refused gain is logged by the check after the call.
    listener.SetGain(-1.0f);
    // One line only: the accepted SetGain logged nothing, and the direct device calls above leave
    // their errors to zqalGetError.
    ASSERT_EQ(g_lines.size(), 1u);
    // The leading 2 is the log level, and 40963 is AL_INVALID_VALUE, 0xA003, in decimal. The whole
    // report arrives as one log call with line breaks inside.
    EXPECT_NE(g_lines[0].find("2:OpenAL Error: 40963 (Invalid value)\n    After: Setting listener gain\n"),
              std::string::npos)
        << g_lines[0];
    EXPECT_NE(g_lines[0].find("    In function: SetGain\n"), std::string::npos);
}

TEST_F(Listener, UnknownParametersAreInvalidEnums) {
    const float values[6] = {1, 2, 3, 4, 5, 6};
    zqalListener3f(AL_GAIN, 7, 7, 7);
    EXPECT_EQ(zqalGetError(), AL_INVALID_ENUM);
    // Orientation needs six floats, so the three-value call refuses it even though the parameter
    // itself is known.
    zqalListener3f(AL_ORIENTATION, 7, 7, 7);
    EXPECT_EQ(zqalGetError(), AL_INVALID_ENUM);
    zqalListenerf(AL_POSITION, 7);
    EXPECT_EQ(zqalGetError(), AL_INVALID_ENUM);
    zqalListenerfv(0x1234, values);
    EXPECT_EQ(zqalGetError(), AL_INVALID_ENUM);
    EXPECT_EQ(context->listenerGain, 1.0f);
    EXPECT_EQ(Vector(context->listenerPosition), (std::vector<float>{0, 0, 0}));

    zqalListenerfv(AL_ORIENTATION, values);
    // Starts at the fourth element, so velocity becomes 4, 5, 6, the same numbers as the up
    // vector.
    zqalListenerfv(AL_VELOCITY, values + 3);
    EXPECT_EQ(zqalGetError(), AL_NO_ERROR);
    EXPECT_EQ(Vector(context->listenerAt), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(Vector(context->listenerUp), (std::vector<float>{4, 5, 6}));
    EXPECT_EQ(Vector(context->listenerVelocity), (std::vector<float>{4, 5, 6}));
}

}  // namespace

}  // namespace listener_tests
