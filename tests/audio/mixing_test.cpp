// The mixing functions on buffers filled by hand: the function table, the
// step, sample decoding, interpolation against a plain fixed-point walk,
// loops, buffer ends and queues; and the channel mix with its routing and
// gain ramps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "runner/audio/device/al_mix.h"

namespace mixing_tests {

namespace {

// Checks mixing in two stages: the mix functions that turn a buffer's samples into float frames at
// the device rate, and MixIntoOutput, which adds such frames to the output channels through
// routing weights and ramped gains. The first stage walks a position kept as a frame number and a
// 14-bit fraction, where 16384 is one whole frame; MixStep gives the advance per output frame. The
// tests build buffers by hand, render, and compare with values worked out by Sample16, Mean16 or a
// walk repeated in the test. Many comparisons are exact, so the expected arithmetic has to round
// as the mixer's does.
constexpr float kHalfPower = 0.70710677f;

// A buffer record over the test's own frames.
template <typename T>
ALbuffer BufferOver(const std::vector<T>& frames, ALenum format, int32_t hz) {
    ALbuffer buffer;
    // SetData takes a size in bytes, so the element count is scaled by sizeof(T); for stereo the
    // vector holds two elements per frame. The check is an EXPECT because ASSERT macros cannot be
    // used in a function that returns a value.
    EXPECT_EQ(buffer.SetData(frames.data(), int32_t(frames.size() * sizeof(T)), hz, format), AL_NO_ERROR);
    return buffer;
}

// 16-bit frames with a distinct value each.
std::vector<int16_t> Ramp16(int32_t count, int32_t scale = 100, int32_t offset = 0) {
    std::vector<int16_t> frames(static_cast<size_t>(count));
    // The narrowing to 16 bits is not checked, so count, scale and offset must keep the last value
    // in range: 300 frames at the default scale end at 29900, while 329 would pass 32767.
    for (int32_t i = 0; i < count; ++i) frames[size_t(i)] = int16_t(offset + i * scale);
    return frames;
}

// The factor is 1/32768 as a float, so -32768 gives exactly -1 and 32767 gives 0.999969482421875.
float Sample16(int16_t value) { return float(value) * 0.000030517578f; }
// Both products and their sum fit a float without rounding, which is why callers can compare with
// EXPECT_EQ: -4000 and -3000 give exactly -3500/32768.
float Mean16(int16_t a, int16_t b) { return Sample16(a) * 0.5f + Sample16(b) * 0.5f; }

class Mixing : public ::testing::Test {
protected:
    Mixing() {
        // With this rate and a pitch ratio of 1, a 48,000 Hz buffer advances one whole frame per
        // output frame, so the tests can name the expected source frames directly.
        device->sampleRate = 48000;
        source.effectivePitchRatio = 1.0f;
    }
    std::unique_ptr<ALCdevice_struct> device = std::make_unique<ALCdevice_struct>();
    ALsource source;
    std::vector<float> out = std::vector<float>(1024, 7.0f);  // 7: never written
};

TEST(MixFunctionTable, HoldsMonoAndStereoFor8And16BitAndFloat) {
    // Besides the six valid pairs, the table tries zero, negative and neighbouring values; these
    // must give a null function, which a caller has to test for before calling.
    const struct {
        int32_t channels, bytes;
        MixFunction function;
    } cases[] = {
        {1, 1, MixMono8},   {1, 2, MixMono16},   {1, 4, MixMonoFloat},  {2, 1, MixStereo8},
        {2, 2, MixStereo16}, {2, 4, MixStereoFloat}, {0, 2, nullptr},     {1, 0, nullptr},
        {1, 3, nullptr},    {2, 8, nullptr},     {3, 2, nullptr},       {-1, 2, nullptr},
        {1, 5, nullptr},    {4, 4, nullptr},
    };
    for (const auto& test : cases)
        EXPECT_EQ(GetMixFunction(test.channels, test.bytes), test.function) << test.channels << "x" << test.bytes;
}

TEST_F(Mixing, TheStepComesFromPitchAndRatesInSinglePrecision) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The step is ratio * pitch * bufferHz / deviceHz * 16384, cut to an integer: 44100 / 48000 *
    // 16384 = 15052.8 becomes 15052. NaN and negative ratios give 0, a source that stands still,
    // while a huge ratio or a device rate of 0 ends at the cap of 2147483648.
    const struct {
        float ratio, pitch;
        int32_t bufferHz, deviceHz;
        uint32_t step;
    } cases[] = {
        {1, 1, 44100, 48000, 15052}, {1, 2, 48000, 48000, 32768}, {1, 1, 48000, 48000, 16384},
        {1, 1, 22050, 44100, 8192},  {1.5f, 1, 48000, 48000, 24576}, {0, 1, 48000, 48000, 0},
        {nan, 1, 48000, 48000, 0},   {-1, 1, 48000, 48000, 0},    {1e30f, 1, 48000, 48000, 2147483648u},
        {1, 1, 48000, 0, 2147483648u},
    };
    for (const auto& test : cases) {
        source.effectivePitchRatio = test.ratio;
        source.pitch = test.pitch;
        device->sampleRate = test.deviceHz;
        ALbuffer buffer;
        // Only the rate is set: the step does not depend on the buffer having any samples.
        buffer.frequency = test.bufferHz;
        EXPECT_EQ(MixStep(&source, &buffer, device.get()), test.step) << test.ratio << " " << test.bufferHz;
    }
}

TEST_F(Mixing, SamplesDecodeByFormat) {
    // 8-bit samples are unsigned with 128 as zero, so 255 becomes 127/128 = 0.9921875 and 64
    // becomes -0.5. Each data set here holds one frame more than is rendered, which gives the last
    // rendered frame a partner inside the data.
    const std::vector<uint8_t> mono8 = {128, 255, 0, 64, 128};
    const std::vector<int16_t> mono16 = {0, 32767, -32768, 16384, 0};
    // Values beyond 1 are expected back unchanged: float data is not clipped at this stage.
    const std::vector<float> monoFloat = {0.25f, -1.5f, 2.0f, 0.0f, 0.0f};
    const std::vector<uint8_t> stereo8 = {0, 255, 128, 192, 0, 0};
    const std::vector<int16_t> stereo16 = {-16384, 8192, 32767, -1, 0, 0};
    const std::vector<float> stereoFloat = {0.5f, -0.5f, 3.0f, -3.0f, 0.0f, 0.0f};
    // Equal to the buffers' rate, so the fraction stays 0 and each output frame is one decoded
    // source frame with nothing blended in.
    device->sampleRate = 100;
    const struct {
        ALbuffer buffer;
        MixFunction function;
        int32_t frames;
        std::vector<float> expected;
    } cases[] = {
        {BufferOver(mono8, AL_FORMAT_MONO8, 100), MixMono8, 4, {0.0f, 0.9921875f, -1.0f, -0.5f}},
        {BufferOver(mono16, AL_FORMAT_MONO16, 100), MixMono16, 4, {0.0f, 0.999969482421875f, -1.0f, 0.5f}},
        {BufferOver(monoFloat, AL_FORMAT_MONO_FLOAT32, 100), MixMonoFloat, 4, {0.25f, -1.5f, 2.0f, 0.0f}},
        {BufferOver(stereo8, AL_FORMAT_STEREO8, 100), MixStereo8, 2, {-1.0f, 0.9921875f, 0.0f, 0.5f}},
        {BufferOver(stereo16, AL_FORMAT_STEREO16, 100), MixStereo16, 2, {-0.5f, 0.25f, 0.999969482421875f,
                                                                          -0.000030517578f}},
        {BufferOver(stereoFloat, AL_FORMAT_STEREO_FLOAT32, 100), MixStereoFloat, 2, {0.5f, -0.5f, 3.0f, -3.0f}},
    };
    for (const auto& test : cases) {
        // One source serves all the cases and each expects to start at frame 0, which holds
        // because a mix function reads the source's position without moving it. The result counts
        // frames, not floats.
        EXPECT_EQ(test.function(out.data(), test.frames, &test.buffer, &source, device.get()), test.frames);
        // Stereo output is interleaved, so 2 frames fill four floats: left and right of frame 0,
        // then left and right of frame 1.
        for (size_t i = 0; i < test.expected.size(); ++i) EXPECT_EQ(out[i], test.expected[i]) << i;
    }
}

TEST_F(Mixing, InterpolatesWithTheFourteenBitFraction) {
    const std::vector<int16_t> frames = Ramp16(16, 1000, -7000);
    const ALbuffer buffer = BufferOver(frames, AL_FORMAT_MONO16, 48000);

    // Pitch 2 at equal rates: every other frame, the fraction staying 0.
    source.pitch = 2.0f;
    // The step is 32768, two whole frames, so frames 0, 2, 4 and 6 come out: -7000, -5000, -3000
    // and -1000 before scaling.
    ASSERT_EQ(MixMono16(out.data(), 4, &buffer, &source, device.get()), 4);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(out[size_t(i)], Sample16(frames[size_t(2 * i)])) << i;

    // Half way between two frames is their exact mean.
    source.pitch = 1.0f;
    source.offset = 3;
    // 8192 of 16384 is half a frame, so the walk starts at 3.5 and its second output lies at 4.5.
    source.offsetFraction = 8192;
    ASSERT_EQ(MixMono16(out.data(), 2, &buffer, &source, device.get()), 2);
    EXPECT_EQ(out[0], Mean16(frames[3], frames[4]));
    EXPECT_EQ(out[1], Mean16(frames[4], frames[5]));
}

TEST_F(Mixing, ResamplingFollowsAPlainFixedPointWalk) {
    std::vector<int16_t> frames(4000);
    // A fixed seed gives the same noise in each run. The sample is taken from the upper 16 bits
    // because the low bits of such a generator repeat after short periods.
    uint32_t seed = 12345;
    for (int16_t& frame : frames) {
        seed = seed * 1664525u + 1013904223u;
        frame = int16_t(seed >> 16);
    }
    const ALbuffer buffer = BufferOver(frames, AL_FORMAT_MONO16, 44100);
    source.offset = 17;
    source.offsetFraction = 5000;
    const uint32_t step = MixStep(&source, &buffer, device.get());
    // The walk below uses this same step, so a wrong value would go unnoticed there; pinning it
    // first keeps the comparison independent.
    ASSERT_EQ(step, 15052u);
    std::vector<float> rendered(3000);
    // 3000 steps of 15052 cover about 2756 frames, so from frame 17 the walk ends near 2773, well
    // inside the 4000, and neither side meets the end of the data.
    ASSERT_EQ(MixMono16(rendered.data(), 3000, &buffer, &source, device.get()), 3000);
    // Frame and fraction share one integer, 17 * 16384 + 5000 = 283528, so adding the step carries
    // from the fraction into the frame by itself.
    uint64_t position = (uint64_t(17) << 14) + 5000;
    for (size_t i = 0; i < rendered.size(); ++i, position += step) {
        const size_t frame = size_t(position >> 14);
        // The low 14 bits divided by 16384 give the weight of the following frame: 5000 becomes
        // about 0.305.
        const float u = float(position & 0x3FFF) * 0.000061035156f;
        // Keep this form of the blend. A rearrangement such as a + (b - a) * u can round
        // differently and break the exact comparison below.
        const float expected = Sample16(frames[frame]) * (1.0f - u) + Sample16(frames[frame + 1]) * u;
        ASSERT_EQ(rendered[i], expected) << i;
    }
}

TEST_F(Mixing, ALoopingSourceInterpolatesAcrossItsLoopEndAndWrapsThere) {
    const std::vector<int16_t> frames = Ramp16(300);
    ALbuffer buffer = BufferOver(frames, AL_FORMAT_MONO16, 48000);
    buffer.loopStart = 100;
    // The loop end is exclusive: frame 199 is the last one played and its partner is frame 100.
    // From 199.5 the next position, 200.5, wraps to 100.5.
    buffer.loopEnd = 200;
    source.offset = 199;
    source.offsetFraction = 8192;

    source.looping = 1;
    ASSERT_EQ(MixMono16(out.data(), 3, &buffer, &source, device.get()), 3);
    EXPECT_EQ(out[0], Mean16(frames[199], frames[100]));
    EXPECT_EQ(out[1], Mean16(frames[100], frames[101]));
    EXPECT_EQ(out[2], Mean16(frames[101], frames[102]));

    // Not looping, the loop points are only frames.
    source.looping = 0;
    // The second render starts at 199.5 again, as the first left the source's offset alone.
    ASSERT_EQ(MixMono16(out.data(), 2, &buffer, &source, device.get()), 2);
    EXPECT_EQ(out[0], Mean16(frames[199], frames[200]));
    EXPECT_EQ(out[1], Mean16(frames[200], frames[201]));
}

TEST_F(Mixing, AStepLongerThanTheLoopGoesRoundItAndStaysInTheData) {
    const std::vector<int16_t> frames = Ramp16(4);
    const ALbuffer buffer = BufferOver(frames, AL_FORMAT_MONO16, 48000);
    source.looping = 1;
    source.pitch = 6.0f;  // 6 frames a step round a loop of 4
    ASSERT_EQ(MixMono16(out.data(), 6, &buffer, &source, device.get()), 6);
    // The loop points are not set, and the loop spans the whole data. Position 0 goes to 6, which
    // wraps to 2; 2 goes to 8, which is two loop lengths and wraps to 0. Taking the length off
    // once would leave 4, just past the data.
    const int16_t expected[] = {0, 200, 0, 200, 0, 200};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(out[i], Sample16(expected[i])) << i;
}

TEST_F(Mixing, TheLastFrameOfTheDataIsCountedAndNothingAfterIt) {
    const std::vector<int16_t> frames = Ramp16(50);
    const ALbuffer buffer = BufferOver(frames, AL_FORMAT_MONO16, 48000);
    source.offset = 40;
    // Frames 40 to 49 are left of the 50, so a request for 256 returns 10, and the marker in
    // out[10] shows that the rest was not filled with silence.
    EXPECT_EQ(MixMono16(out.data(), 256, &buffer, &source, device.get()), 10);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(out[i], Sample16(frames[40 + i])) << i;
    EXPECT_EQ(out[10], 7.0f);

    // A position at or past the end of the data, with nothing queued,
    // produces nothing and reads nothing.
    source.offset = 50;
    EXPECT_EQ(MixMono16(out.data(), 256, &buffer, &source, device.get()), 0);
    // A record that was never given data has no frames to play, so it must also return 0 without a
    // sample being read.
    ALbuffer empty;
    EXPECT_EQ(MixMono16(out.data(), 256, &empty, &source, device.get()), 0);
}

TEST_F(Mixing, AQueuedBufferGoesOnInTheSamePeriodWithoutAGap) {
    const std::vector<int16_t> first = Ramp16(100, 10);
    const std::vector<int16_t> second = Ramp16(50, 10, 5000);
    const std::vector<int16_t> third = Ramp16(3, 10, 9000);
    ALbuffer a = BufferOver(first, AL_FORMAT_MONO16, 48000);
    ALbuffer b = BufferOver(second, AL_FORMAT_MONO16, 48000);
    ALbuffer c = BufferOver(third, AL_FORMAT_MONO16, 48000);
    a.queueNext = &b;
    b.queueNext = &c;
    source.offset = 90;
    source.offsetFraction = 8192;
    ASSERT_EQ(MixMono16(out.data(), 30, &a, &source, device.get()), 30);
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(out[i], Mean16(first[90 + i], first[91 + i])) << i;
    // Position 99.5 lies between the last frame of one buffer and the first of the next, so the
    // partner has to come through queueNext. The following position, 100.5, becomes 0.5 in the
    // second buffer.
    EXPECT_EQ(out[9], Mean16(first[99], second[0]));
    for (size_t i = 10; i < 30; ++i) EXPECT_EQ(out[i], Mean16(second[i - 10], second[i - 9])) << i;

    // A step that passes over a whole short buffer lands in the one after.
    const std::vector<int16_t> fourth = Ramp16(20, 10, 12000);
    ALbuffer d = BufferOver(fourth, AL_FORMAT_MONO16, 48000);
    c.queueNext = &d;
    source.offset = 45;
    source.offsetFraction = 0;
    source.pitch = 10.0f;
    // From 45, a step of 10 gives 55. Taking off the 50 frames of b leaves 5, and the 3 of c leave
    // 2, so the second output is frame 2 of d.
    ASSERT_EQ(MixMono16(out.data(), 2, &b, &source, device.get()), 2);
    EXPECT_EQ(out[0], Sample16(second[45]));
    EXPECT_EQ(out[1], Sample16(fourth[2]));

    // A queued buffer of another sample format is not read: the data ends.
    const std::vector<int16_t> stereo = Ramp16(20);
    ALbuffer other = BufferOver(stereo, AL_FORMAT_STEREO16, 48000);
    // This replaces the link to c, so c and d are no longer reachable from b.
    b.queueNext = &other;
    source.pitch = 1.0f;
    source.offset = 48;
    source.offsetFraction = 8192;
    // Earlier renders have written over these places, so the marker must be put back before out[2]
    // can show that nothing was written.
    std::fill(out.begin(), out.end(), 7.0f);
    EXPECT_EQ(MixMono16(out.data(), 8, &b, &source, device.get()), 2);
    EXPECT_EQ(out[1], Sample16(second[49]));  // its own frame as the partner
    EXPECT_EQ(out[2], 7.0f);
}

// N known frames, in one buffer or queued in three, at the device rate and
// at others, come out as exactly the output frames whose positions fall
// inside the data (N at the device rate), each as the plain fixed-point walk
// gives it, the last frame of the data included; looping, every pass round
// the buffer plays its last frame too and the source never runs out.
TEST_F(Mixing, NFramesOfDataComeOutAsExactlyTheFramesInsideIt) {
    // Without looping, the expected count is frames * 16384 / step rounded up: 101 frames at
    // 44,100 Hz give 1654784 / 15052 = 109.9, so 110, and at 96,000 Hz 50.5, so 51.
    const struct {
        int32_t bufferHz, frames, pieces;
        bool looping;
        int32_t expected;  // output frames; looping: all asked for
    } cases[] = {
        {48000, 1, 1, false, 1},    {48000, 2, 1, false, 2},     {48000, 101, 1, false, 101},
        {48000, 300, 3, false, 300}, {44100, 101, 1, false, 110}, {44100, 300, 3, false, 327},
        {22050, 101, 1, false, 220}, {96000, 101, 1, false, 51},  {96000, 100, 1, false, 50},
        {48000, 101, 1, true, 700},  {44100, 101, 1, true, 700},  {96000, 101, 1, true, 700},
        {48000, 1, 1, true, 700},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(::testing::Message() << test.bufferHz << " Hz, " << test.frames << " frames in " << test.pieces
                                          << (test.looping ? ", looping" : ""));
        const std::vector<int16_t> data = Ramp16(test.frames, 7, 1);  // no frame is 0
        std::vector<std::vector<int16_t>> parts(size_t(test.pieces));
        // The integer division spreads the frames evenly and in order: 300 frames in 3 pieces put
        // 0 to 99 in the first, 100 to 199 in the second and the rest in the third.
        for (size_t i = 0; i < data.size(); ++i) parts[i * parts.size() / data.size()].push_back(data[i]);
        std::vector<ALbuffer> buffers;
        buffers.reserve(parts.size());
        for (const std::vector<int16_t>& part : parts)
            buffers.push_back(BufferOver(part, AL_FORMAT_MONO16, test.bufferHz));
        // The links are made only once the vector has its final size, because growing it could
        // move the records and leave queueNext pointing at old storage.
        for (size_t i = 0; i + 1 < buffers.size(); ++i) buffers[i].queueNext = &buffers[i + 1];
        ALsource played;
        played.effectivePitchRatio = 1.0f;
        played.looping = test.looping ? 1 : 0;
        const uint32_t step = MixStep(&played, &buffers[0], device.get());
        std::vector<float> rendered(800, 7.0f);
        // 700 is more than any case without looping can give (at most 327), so there the return
        // value shows where the data ran out.
        ASSERT_EQ(MixMono16(rendered.data(), 700, buffers.data(), &played, device.get()), test.expected);

        const uint64_t end = uint64_t(test.frames) << 14;
        uint64_t position = 0;
        int32_t lastFrameHeard = 0;
        for (int32_t i = 0; i < test.expected; ++i, position += step) {
            // The wrap keeps the overshoot, fraction included, instead of going back to 0. With
            // 101 frames at 96,000 Hz, frame 100 is followed by 102, which becomes 1, so the
            // second pass plays the odd frames.
            if (test.looping) position %= end;
            ASSERT_LT(position, end) << i;
            const size_t frame = size_t(position >> 14);
            // The last frame has no successor: looping, it blends with frame 0, otherwise with
            // itself, which holds its value to the end.
            const size_t partner = frame + 1 < data.size() ? frame + 1 : (test.looping ? 0 : frame);
            const float u = float(position & 0x3FFF) * 0.000061035156f;
            ASSERT_EQ(rendered[size_t(i)], Sample16(data[frame]) * (1.0f - u) + Sample16(data[partner]) * u) << i;
            if (frame + 1 == data.size()) ++lastFrameHeard;
        }
        // A step of more than a frame may pass over it (96 kHz, 100 frames).
        if (step <= 16384) {
            // A step of at most one frame cannot jump over the last one, but may land in it more
            // than once: at 22,050 Hz output frames 218 and 219 both fall in frame 100.
            EXPECT_GE(lastFrameHeard, 1);
        }
        if (!test.looping) {
            // The loop has shown that each counted position lies inside the data; this shows that
            // one more would not, so together they prove the count exact.
            EXPECT_GE(position, end) << "the next position is past the data";
            EXPECT_EQ(rendered[size_t(test.expected)], 7.0f) << "nothing written after the data";
        }
    }
}

TEST(StereoRouting, SendsEachSourceChannelToItsSideBySpeakerLayout) {
    // The weight's square is about one half. Routing weights are compared exactly, so this
    // constant must be the same float as the mixer's.
    const float h = kHalfPower;
    // One weight for each output channel: left is what source channel 0 sends there, right what
    // source channel 1 sends. Channel 3 gets nothing from a stereo source in the layouts of six or
    // more channels.
    const struct {
        ALenum format;
        std::vector<float> left, right;
    } cases[] = {
        {AL_FORMAT_MONO16, {h}, {h}},
        {AL_FORMAT_STEREO16, {1, 0}, {0, 1}},
        {AL_FORMAT_QUAD16, {1, 0, 1, 0}, {0, 1, 0, 1}},
        {AL_FORMAT_51CHN16, {1, 0, h, 0, 1, 0}, {0, 1, h, 0, 0, 1}},
        {AL_FORMAT_61CHN16, {1, 0, h, 0, h, 0, 0}, {0, 1, h, 0, h, 0, 0}},
        {AL_FORMAT_71CHN16, {1, 0, h, 0, 1, 0, 0.5f, 0}, {0, 1, h, 0, 0, 1, 0, 0.5f}},
    };
    for (const auto& test : cases) {
        ALCdevice_struct device;
        device.format = test.format;
        // The format must be set before this call, since the channel count read below is derived
        // from it.
        SetSpeakerLayout(&device);
        const int32_t b = device.channelCount;
        for (int32_t k = 0; k < b; ++k) {
            EXPECT_EQ(StereoRouting(&device, 2, b, 0, k), test.left[size_t(k)]) << test.format << " " << k;
            EXPECT_EQ(StereoRouting(&device, 2, b, 1, k), test.right[size_t(k)]) << test.format << " " << k;
            // A mono source goes to each channel at full weight, even to those a stereo source
            // leaves silent.
            EXPECT_EQ(StereoRouting(&device, 1, b, 0, k), 1.0f);
        }
        // Other channel counts route a stereo source nowhere.
        for (int32_t other : {0, 3, 5, 9}) EXPECT_EQ(StereoRouting(&device, 2, other, 0, 0), 0.0f);
        EXPECT_EQ(StereoRouting(&device, 3, b, 0, 0), 0.0f);
    }
}

TEST(MixIntoOutput, AStereoSourceOnSixChannelsReachesFrontBackAndCentre) {
    ALCdevice_struct device;
    device.format = AL_FORMAT_51CHN16;
    SetSpeakerLayout(&device);
    SourceMixParams gains;
    std::fill_n(gains.gain, 9, 1.0f);
    const float input[] = {0.5f, 0.25f, -0.5f, 1.0f};
    float output[12] = {};
    // The same gains serve as previous and next, so the ramp length of 2 changes nothing and only
    // the routing shapes the result.
    MixIntoOutput(&device, 2, input, 6, output, gains, gains, 2, 0, 2);
    // The third channel blends both sides: 0.7071 * (0.5 + 0.25) = 0.530 in the first frame and
    // 0.7071 * (-0.5 + 1) = 0.354 in the second.
    const float expected[12] = {0.5f, 0.25f, kHalfPower * 0.5f + kHalfPower * 0.25f, 0.0f, 0.5f, 0.25f,
                                -0.5f, 1.0f, kHalfPower * -0.5f + kHalfPower * 1.0f, 0.0f, -0.5f, 1.0f};
    for (size_t i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(output[i], expected[i]) << i;
}

TEST(MixIntoOutput, GainsRampOverThePeriodPerChannel) {
    ALCdevice_struct device;
    device.format = AL_FORMAT_MONO16;
    SetSpeakerLayout(&device);
    // Input of constant 1 on a mono device, where the routing weight is 1, makes each added value
    // equal to the gain itself.
    const std::vector<float> ones(600, 1.0f);
    // The test relies on a fresh record holding a gain of 0, since silent is never assigned.
    SourceMixParams loud, silent, almost;
    loud.gain[0] = 1.0f;
    almost.gain[0] = 1.0f + 1e-5f;  // 2e-8 a frame over 480: no ramp
    const struct {
        const char* name;
        const SourceMixParams* previous;
        const SourceMixParams* next;
        int32_t ramp, first, count;
        // Rendered frame n has gain previous + (next - previous) * n / ramp, so frame 0 still has
        // the previous gain and the new one is reached only at frame ramp: from 1 to 0 over 100,
        // frame 50 has 0.5.
        float (*gain)(int32_t n);  // of rendered frame n
    } cases[] = {
        {"1 to 0 over 480", &loud, &silent, 480, 0, 480, [](int32_t n) { return 1.0f - float(n) / 480.0f; }},
        {"ramp shorter than the frames", &loud, &silent, 100, 0, 300,
         [](int32_t n) { return n < 100 ? 1.0f - float(n) / 100.0f : 0.0f; }},
        {"ramp longer than the frames", &silent, &loud, 480, 0, 240, [](int32_t n) { return float(n) / 480.0f; }},
        {"from an output frame on", &loud, &silent, 200, 100, 200,
         [](int32_t n) { return 1.0f - float(n) / 200.0f; }},
        {"a ramp length of 0 keeps the previous gains", &silent, &loud, 0, 0, 300, [](int32_t) { return 0.0f; }},
        {"a step too small to hear", &loud, &almost, 480, 0, 480, [](int32_t) { return 1.0f; }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<float> output(600, 0.25f);  // the bus already holds something
        MixIntoOutput(&device, 1, ones.data(), 1, output.data(), *test.previous, *test.next, test.ramp, test.first,
                      test.count);
        for (int32_t n = 0; n < 600; ++n) {
            // The ramp counts from the first rendered frame, not from the start of the output;
            // outside the rendered span the bus must keep its 0.25.
            const int32_t rendered = n - test.first;
            const float added = rendered >= 0 && rendered < test.count ? test.gain(rendered) : 0.0f;
            // The tolerance is tight enough to catch the smallest case: a ramp to 1.00001 that did
            // run would end about 1e-5 off, five times the limit.
            ASSERT_NEAR(output[size_t(n)], 0.25f + added, 2e-6f) << n;
        }
    }
}

TEST_F(Mixing, AResampledSineKeepsItsFrequency) {
    // One second of a 1 kHz sine at 44.1 kHz, played on a 48 kHz device.
    std::vector<int16_t> sine(44100);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = int16_t(std::lround(30000.0 * std::sin(2.0 * std::numbers::pi * 1000.0 * double(i) / 44100.0)));
    const ALbuffer buffer = BufferOver(sine, AL_FORMAT_MONO16, 44100);
    std::vector<float> rendered(48000);
    const int32_t produced = MixMono16(rendered.data(), 48000, &buffer, &source, device.get());
    ASSERT_GT(produced, 47900);

    // Upward zero crossings, placed between samples by interpolation.
    std::vector<double> crossings;
    for (int32_t i = 1; i < produced; ++i) {
        const double before = rendered[size_t(i - 1)], after = rendered[size_t(i)];
        // The crossing is placed where a straight line between the two samples meets zero: -0.01
        // and 0.03 put it 0.25 of the way. The strict test on before counts a sample of exactly 0
        // once and keeps the divisor from being 0.
        if (before < 0.0 && after >= 0.0) crossings.push_back(double(i - 1) + before / (before - after));
    }
    ASSERT_GT(crossings.size(), 900u);
    // N crossings enclose N - 1 periods; dividing by their span in samples and multiplying by the
    // rate gives Hz. The count check above also ensures that front and back exist.
    const double frequency = double(crossings.size() - 1) / (crossings.back() - crossings.front()) * 48000.0;
    // The truncated step plays 15052 / 15052.8 of the speed: 999.95 Hz.
    EXPECT_NEAR(frequency, 1000.0, 0.2);
    // This bound is narrower than the 0.05 Hz between the truncated and the exact step, so it
    // fails if the step's rounding changes, which the wider check above would let pass.
    EXPECT_NEAR(frequency, 1000.0 * 15052.0 / (44100.0 / 48000.0 * 16384.0), 0.01);
}

}  // namespace

}  // namespace mixing_tests
