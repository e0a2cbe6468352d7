// AudioBuffer, the format table and the device layer's buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "runner/audio/audio_buffer.h"
#include "runner/audio/device/al_buffer.h"
#include "tests/audio/audio_test_support.h"

namespace {

// Checks sample storage in AudioBuffer, the channel and byte counts of the formats, and the buffer
// functions of the device layer. The device tests take one path: zqalGenBuffers gives an id,
// zqalBufferData ties data to it, ALbuffer_Find returns the record whose fields are compared, and
// zqalGetError tells whether the call was refused. Tests that expect exact ids count on the
// numbering starting at 1 for the test's context.
class AudioBuffers : public AudioLayerTest {};

TEST_F(AudioBuffers, ResizeRaisesCountsGrowsOnlyWhenTooSmallAndZeroes) {
    AudioBuffer buffer;
    EXPECT_EQ(buffer.GetData(), nullptr);
    // Zero counts are raised to 1, so the read of sample (0, 0) below is inside the buffer.
    buffer.Resize(0, 0);
    EXPECT_EQ(buffer.GetChannels(), 1);
    EXPECT_EQ(buffer.GetFrames(), 1);
    EXPECT_EQ(buffer.GetSample(0, 0), 0.0f);

    buffer.Resize(2, 1024);
    float* first = buffer.GetData();
    buffer.SetSample(1, 1023, 0.5f);
    buffer.Resize(1, 512);  // fits: the block stays, the used part is zeroed
    EXPECT_EQ(buffer.GetData(), first);
    EXPECT_EQ(buffer.GetSample(0, 511), 0.0f);
    // Sample (1, 1023) lies at index 2047, past the 512 samples the smaller Resize used, so this
    // Resize has to zero its whole range itself or the old 0.5 would come back.
    buffer.Resize(2, 1024);
    EXPECT_EQ(buffer.GetSample(1, 1023), 0.0f);

    // 4,096 samples do not fit the block of 2 x 1,024. The capacity then takes the new shape, 1 x
    // 4,096, and not the larger of each count.
    buffer.Resize(1, 4096);  // fewer channels but more frames than the block was made for
    EXPECT_EQ(buffer.GetCapacityChannels(), 1);
    EXPECT_EQ(buffer.GetCapacityFrames(), 4096);
    EXPECT_EQ(buffer.GetChannels(), 1);
    EXPECT_EQ(buffer.GetFrames(), 4096);
}

TEST_F(AudioBuffers, SamplesOutsideTheBufferReadZeroAndAreNotWritten) {
    AudioBuffer buffer;
    buffer.Resize(2, 4);
    buffer.SetSample(1, 3, 0.25f);
    EXPECT_EQ(buffer.GetData()[1 + 3 * 2], 0.25f);  // interleaved by frame
    // Channel 2 of frame 0 would land on index 2, inside the 8 samples, so channel and frame must
    // be checked separately. The others would give -1, 8 and -2.
    const struct {
        int32_t channel, frame;
    } outside[] = {{2, 0}, {-1, 0}, {0, 4}, {0, -1}};
    for (const auto& at : outside) {
        buffer.SetSample(at.channel, at.frame, 9.0f);
        EXPECT_EQ(buffer.GetSample(at.channel, at.frame), 0.0f);
    }
    // A refused read gives 0 even if the write went through, so the raw samples are searched for
    // the 9.
    for (int32_t i = 0; i < 8; ++i) EXPECT_NE(buffer.GetData()[i], 9.0f);
}

TEST_F(AudioBuffers, FormatTable) {
    // Bytes are per sample of one channel: a STEREO16 frame takes 2 x 2 = 4. A format without an
    // entry gives 0 for both.
    const struct {
        ALenum format;
        int32_t channels, bytes;
    } cases[] = {
        {AL_FORMAT_MONO8, 1, 1},          {AL_FORMAT_STEREO16, 2, 2},
        {AL_FORMAT_QUAD32, 4, 4},         {AL_FORMAT_51CHN16, 6, 2},
        {AL_FORMAT_61CHN8, 7, 1},         {AL_FORMAT_71CHN32, 8, 4},
        {AL_FORMAT_QUAD16_LOKI, 4, 2},    {AL_FORMAT_MONO_FLOAT32, 1, 4},
        {AL_FORMAT_STEREO_DOUBLE_EXT, 2, 8}, {0x1234, 0, 0},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(zqalFormatChannels(test.format), test.channels) << test.format;
        EXPECT_EQ(zqalFormatBytes(test.format), test.bytes) << test.format;
    }
}

TEST_F(AudioBuffers, BufferDataChecksIdSizeFramesAndFormat) {
    int32_t ids[2] = {};
    zqalGenBuffers(2, ids);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 2);
    std::vector<uint8_t> bytes(1001);

    // 1,000 bytes at 4 per frame make 250 frames, and the loop starts out as the whole buffer.
    zqalBufferData(ids[0], AL_FORMAT_STEREO16, bytes.data(), 1000, 44100);
    EXPECT_EQ(zqalGetError(), AL_NO_ERROR);
    const ALbuffer* buffer = ALbuffer_Find(ids[0]);
    EXPECT_EQ(buffer->length, 250u);
    EXPECT_EQ(buffer->loopStart, 0u);
    EXPECT_EQ(buffer->loopEnd, 250u);
    EXPECT_EQ(buffer->data, bytes.data());  // referenced, not copied

    // The 5.1 and quad rows hold exactly one frame (6 x 2 = 12 and 4 x 1 = 4 bytes), so it is the
    // format that is refused, though the format table knows the 5.1 one.
    const struct {
        int32_t id;
        ALenum format;
        int32_t size;
        ALenum error;
    } refused[] = {
        {ids[0], AL_FORMAT_STEREO16, 1001, AL_INVALID_VALUE},  // not whole frames
        {0, AL_FORMAT_MONO8, 10, AL_INVALID_VALUE},
        {99, AL_FORMAT_MONO8, 10, AL_INVALID_VALUE},
        {ids[0], AL_FORMAT_MONO8, 0, AL_INVALID_VALUE},
        {ids[0], AL_FORMAT_51CHN16, 12, AL_INVALID_ENUM},
        {ids[0], AL_FORMAT_QUAD8, 4, AL_INVALID_ENUM},
        {ids[0], 0x1234, 4, AL_INVALID_ENUM},
    };
    for (const auto& test : refused) {
        // The pointer and the rate differ from those accepted above, so a refused call that stored
        // part of its arguments would show.
        zqalBufferData(test.id, test.format, bytes.data() + 1, test.size, 22050);
        EXPECT_EQ(zqalGetError(), test.error) << test.id << " " << test.format << " " << test.size;
        EXPECT_EQ(buffer->length, 250u);
        EXPECT_EQ(buffer->data, bytes.data());
        EXPECT_EQ(buffer->frequency, 44100);
    }
    zqalBufferData(ids[1], AL_FORMAT_MONO_DOUBLE_EXT, bytes.data(), 16, 8000);
    EXPECT_EQ(zqalGetError(), AL_NO_ERROR);
    EXPECT_EQ(ALbuffer_Find(ids[1])->length, 2u);
    zqalDeleteBuffers(2, ids);
}

TEST_F(AudioBuffers, RegistryGivesNewIdsAndDeletesOwnedData) {
    int32_t ids[3] = {};
    zqalGenBuffers(3, ids);
    EXPECT_TRUE(zqalIsBuffer(ids[1]));
    EXPECT_FALSE(zqalIsBuffer(0));
    EXPECT_FALSE(zqalIsBuffer(42));

    // The block comes from the layer's allocator because the buffer takes it over and releases it
    // when deleted.
    auto* owned = static_cast<uint8_t*>(ZQAL_Allocator().allocate(8));
    zqalBufferData(ids[1], AL_FORMAT_MONO16, owned, 8, 1000);
    zqalBufferOwnData(ids[1]);
    zqalBufferName(ids[1], "snd_step");
    zqalBufferName(ids[1], "snd_jump");
    zqalBufferName(77, "nothing");
    zqalBufferOwnData(77);
    EXPECT_STREQ(ALbuffer_Find(ids[1])->name, "snd_jump");

    const int32_t doomed[] = {ids[1], 555};
    zqalDeleteBuffers(2, doomed);  // the owned block goes with it (the leak checker sees it)
    EXPECT_FALSE(zqalIsBuffer(ids[1]));
    EXPECT_TRUE(zqalIsBuffer(ids[0]));
    EXPECT_TRUE(zqalIsBuffer(ids[2]));
    // The deleted buffer was the middle one of three, so the first must now link straight to the
    // last.
    EXPECT_EQ(context->bufferHead->next, context->bufferTail);

    int32_t fresh = 0;
    zqalGenBuffers(1, &fresh);
    EXPECT_EQ(fresh, 4);  // ids are never reused
    // The rest go with the context at tear-down.

    zqalcMakeContextCurrent(nullptr);
    // Ids are looked up in the current context: without one the buffer is not found, although it
    // still exists.
    EXPECT_FALSE(zqalIsBuffer(ids[0]));
    zqalcMakeContextCurrent(context);
}

TEST_F(AudioBuffers, LoopPointsFromSeconds) {
    std::vector<int16_t> frames(1000);
    int32_t id = 0;
    zqalGenBuffers(1, &id);
    zqalBufferData(id, AL_FORMAT_MONO16, frames.data(), 2000, 100);  // 1000 frames at 100 Hz
    ALbuffer* buffer = ALbuffer_Find(id);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double start, end;
        uint32_t loopStart, loopEnd;
    } cases[] = {
        {1.0, 0.0, 100, 1000},     // end 0: the whole buffer
        {2.555, 5.009, 255, 500},  // truncation against the frequency
        {50.0, 3.0, 999, 1000},    // start past the end: end - 1, and the end keeps one frame
        {-1.0, -1.0, 999, 1000},   // negative times count as large
        {0.5, 0.2, 50, 51},        // an end before the start keeps one frame
        {nan, 1e300, 0, 1000},
    };
    // Setting the data again puts the loop back to 0..1000, so the cases do not affect one
    // another. For {50.0, 3.0} the start, 5000, is held to 999 first; the end, 300, is then not
    // past it and becomes 1000.
    for (const auto& test : cases) {
        zqalBufferData(id, AL_FORMAT_MONO16, frames.data(), 2000, 100);
        buffer->SetLoopStartSeconds(test.start);
        buffer->SetLoopEndSeconds(test.end);
        EXPECT_EQ(buffer->loopStart, test.loopStart) << test.start << " " << test.end;
        EXPECT_EQ(buffer->loopEnd, test.loopEnd) << test.start << " " << test.end;
        EXPECT_EQ(buffer->GetLoopLength(), test.loopEnd - test.loopStart);
    }
    // The start is limited by the end the buffer still has from before.
    buffer->SetLoopEndSeconds(3.0);
    // 5 seconds is frame 500, past the end of 300 just set, so the start becomes 299.
    buffer->SetLoopStartSeconds(5.0);
    EXPECT_EQ(buffer->loopStart, 299u);

    zqalBufferData(id, AL_FORMAT_MONO16, frames.data(), 2, 100);  // one frame
    // With one frame, 0..1 is the one loop that is not empty, whatever the time.
    for (double seconds : {0.0, 0.5, 7.0, -2.0}) {
        buffer->SetLoopStartSeconds(seconds);
        buffer->SetLoopEndSeconds(seconds);
        EXPECT_EQ(buffer->loopStart, 0u);
        EXPECT_EQ(buffer->loopEnd, 1u);
    }
}

}  // namespace
