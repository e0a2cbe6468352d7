// Sources of the device layer: the state machine with the refill run by hand
// as a device period runs it, synchronised starts, parameters and their
// ranges, record reuse and the error word.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "runner/audio/device/al_buffer.h"
#include "runner/audio/device/al_source.h"
#include "tests/audio/audio_test_support.h"

namespace {

// Drives the source calls of the device layer and reads the results back through the getters or
// straight from the source records. The context comes from the base fixture and is shared by every
// helper. A call such as zqalSourcePlay may only leave a source waiting; Period() then runs the
// refill that moves it on, so the order of setup, call, check, Period() and second check matters.
// The error word is shared state too: a read clears it, so the tests read it close to the call
// they judge.
constexpr int32_t kNoFlag = -7;  // a fade flag the call did not write

// The helpers hand out ids and leave what they create in the context, so sources made earlier in a
// test stay in the list that Period() walks.
class AudioSources : public AudioLayerTest {
protected:
    int32_t Gen() {
        // The id starts at 0, so 0 comes back if the call writes nothing.
        int32_t id = 0;
        zqalGenSources(1, &id);
        return id;
    }
    // A mono 16-bit buffer of 200 frames at 100 Hz.
    int32_t StaticBuffer() {
        int32_t id = 0;
        zqalGenBuffers(1, &id);
        // The size is in bytes: 200 frames of 2 bytes are 400. At 100 Hz the buffer lasts 2
        // seconds, which keeps the offset sums simple: frame 150 is 1.5 s.
        zqalBufferData(id, AL_FORMAT_MONO16, frames_, sizeof(frames_), 100);
        return id;
    }
    // The source comes back in its initial state with data attached, so a play followed by one
    // Period() is enough to bring it to AL_PLAYING.
    int32_t SourceWithBuffer() {
        const int32_t id = Gen();
        zqalSourcei(id, AL_BUFFER, StaticBuffer());
        zqalSourcei(id, AL_SOURCE_TYPE, AL_STATIC);
        return id;
    }
    int32_t Int(int32_t id, ALenum param) {
        // The odd start value survives a getter that fails without writing, so a test can tell
        // "nothing written" from a real 0. The test of deleted records relies on it.
        int32_t value = -12345;
        zqalGetSourcei(id, param, &value);
        return value;
    }
    float Float(int32_t id, ALenum param) {
        float value = -12345.0f;
        zqalGetSourcef(id, param, &value);
        return value;
    }
    // Gives the record itself, for fields the tests compare directly and for values they plant,
    // such as a gain the mixer would otherwise have to ramp.
    ALsource* Record(int32_t id) { return ALsource_Find(context, id); }
    // Membership of the playing set is kept apart from the state and has to be checked on its own:
    // a fading source that is paused still reads AL_STOPPING_ZQ but is no longer in the set.
    bool Playing(int32_t id) { return context->playing.count(Record(id)) != 0; }
    // One device period's refill, as the mixer runs it.
    void Period() {
        // The lock is held over the whole pass, so the list and the states stay put between one
        // source and the next.
        ALContextLock lock(context);
        // Waiting, playing, paused and stopping sources are refilled. Initial and stopped ones are
        // passed over, so a source that was never played stays as it is however many periods run.
        for (ALsource* source : context->sources)
            if (source->state != AL_INITIAL && source->state != AL_STOPPED) BufferNewData(context, source);
    }

    // Silence is enough, because these tests look at states, counts and offsets and not at
    // samples.
    int16_t frames_[200] = {};
};

TEST_F(AudioSources, ANewSourceHoldsItsInitialValues) {
    // The first id of a new context is 1, which leaves 0 free to mean no buffer and -1 to mean no
    // leader in the reads further down.
    const int32_t id = Gen();
    EXPECT_EQ(id, 1);
    const ALsource* source = Record(id);
    EXPECT_EQ(source->state, AL_INITIAL);
    EXPECT_EQ(source->type, AL_UNDETERMINED);
    EXPECT_EQ(source->distanceModel, AL_INVERSE_DISTANCE_CLAMPED);
    EXPECT_EQ(source->listenerMask, 1u);
    EXPECT_EQ(source->maxDistance, FLT_MAX);
    EXPECT_EQ(source->pitch, 1.0f);
    EXPECT_EQ(source->targetGain, 1.0f);
    EXPECT_EQ(source->currentGain, 1.0f);
    // The effective ratio and the previous mix values start at 0, unlike the pitch and the gains
    // above, which start at 1.
    EXPECT_EQ(source->effectivePitchRatio, 0.0f);
    for (float gain : source->previousMixParams.gain) EXPECT_EQ(gain, 0.0f);
    EXPECT_EQ(source->previousMixParams.pitchRatio, 0.0f);
    EXPECT_EQ(source->bus, nullptr);
    EXPECT_EQ(source->leader, nullptr);
    EXPECT_TRUE(source->followers.empty());

    EXPECT_EQ(Float(id, AL_CONE_INNER_ANGLE), 360.0f);
    EXPECT_EQ(Float(id, AL_MAX_GAIN), 1.0f);
    EXPECT_EQ(Float(id, AL_DOPPLER_FACTOR), 1.0f);
    EXPECT_EQ(Int(id, AL_SYNC_LEADER_ZQ), -1);
    EXPECT_EQ(Int(id, AL_BUFFER), 0);
    // The largest float holds at the int32 end instead of overflowing.
    EXPECT_EQ(Int(id, AL_MAX_DISTANCE), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(zqalGetError(), AL_NO_ERROR);
}

// Every call of the state machine from every state, then one device period.
TEST_F(AudioSources, StateMachineFromEveryState) {
    enum Op { Play, Pause, Stop, FadeStop, Flush };
    // One row holds the starting state, the call, what must be true straight after it, and what
    // must be true after one more period. A saved state of 0 means that no state is waiting to be
    // restored.
    struct Case {
        ALenum from;
        Op op;
        ALenum state, saved;
        bool playing;
        int32_t flag;
        ALenum afterPeriod;
        bool playingAfter;
    };
    // One-letter names keep the table below readable as a grid, one block for each starting state.
    const ALenum I = AL_INITIAL, P = AL_PLAYING, Z = AL_PAUSED, S = AL_STOPPED, W = AL_WAITING_ZQ,
                 F = AL_STOPPING_ZQ;
    // The first row reads: play from initial gives waiting, with playing saved, outside the
    // playing set and with the flag untouched; one period later the source plays. In the flag
    // column 0 means the fade has begun, 1 that the source stopped at once, and kNoFlag that the
    // call wrote nothing. Flush saves the state it found, except from waiting, where the state
    // already saved is kept.
    const Case cases[] = {
        {I, Play, W, P, false, kNoFlag, P, true},    {I, Pause, I, 0, false, kNoFlag, I, false},
        {I, Stop, I, 0, false, kNoFlag, I, false},   {I, FadeStop, I, 0, false, kNoFlag, I, false},
        {I, Flush, W, I, false, kNoFlag, I, false},

        {P, Play, P, 0, true, kNoFlag, P, true},     {P, Pause, Z, 0, false, kNoFlag, Z, false},
        {P, Stop, S, 0, false, kNoFlag, S, false},   {P, FadeStop, F, 0, true, 0, F, true},
        {P, Flush, W, P, false, kNoFlag, P, true},

        {Z, Play, P, 0, true, kNoFlag, P, true},     {Z, Pause, Z, 0, false, kNoFlag, Z, false},
        {Z, Stop, S, 0, false, kNoFlag, S, false},   {Z, FadeStop, S, 0, false, 1, S, false},
        {Z, Flush, W, Z, false, kNoFlag, Z, false},

        {S, Play, W, P, false, kNoFlag, P, true},    {S, Pause, S, 0, false, kNoFlag, S, false},
        {S, Stop, S, 0, false, kNoFlag, S, false},   {S, FadeStop, S, 0, false, kNoFlag, S, false},
        {S, Flush, W, S, false, kNoFlag, S, false},

        {W, Play, W, P, false, kNoFlag, P, true},    {W, Pause, W, Z, false, kNoFlag, Z, false},
        {W, Stop, S, 0, false, kNoFlag, S, false},   {W, FadeStop, S, 0, false, 1, S, false},
        {W, Flush, W, P, false, kNoFlag, P, true},

        {F, Play, F, 0, true, kNoFlag, F, true},     {F, Pause, F, 0, false, kNoFlag, F, false},
        {F, Stop, S, 0, false, kNoFlag, S, false},   {F, FadeStop, F, 0, true, kNoFlag, F, true},
        {F, Flush, W, F, false, kNoFlag, F, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "from 0x" << test.from << std::dec << " op " << test.op);
        // Each row gets a new source, so nothing carries over from the row before.
        const int32_t id = SourceWithBuffer();
        // A second buffer is kept ready for the rows that have to stop the source and then give it
        // data again.
        const int32_t buffer = StaticBuffer();
        // All states but initial are reached by way of playing, so the source is first played and
        // given the period that starts it.
        if (test.from != I) {
            zqalSourcePlay(id);
            Period();
        }
        if (test.from == Z) zqalSourcePause(id);
        if (test.from == S) {
            zqalSourceStop(id);
            zqalSourcei(id, AL_BUFFER, buffer);  // a stopped static source has let its buffer go
        }
        // Waiting is reached from stopped: the new play is not followed by a Period(), which would
        // already turn it into playing.
        if (test.from == W) {
            zqalSourceStop(id);
            zqalSourcei(id, AL_BUFFER, buffer);
            zqalSourcePlay(id);
        }
        // The gain is still 1 here, so the fade has something to ramp down and the source stays in
        // AL_STOPPING_ZQ. The flag of this setup call goes to its own variable, so the one checked
        // below stays clean.
        if (test.from == F) {
            int32_t fading = kNoFlag;
            zqalSourceFadeStop(id, &fading);
        }
        // An assertion, not an expectation: if the setup missed the starting state, the checks
        // after it would say nothing about the row.
        ASSERT_EQ(Int(id, AL_SOURCE_STATE), test.from);

        // Reset for each row, since only a fade stop can write it and most rows expect it
        // untouched.
        int32_t flag = kNoFlag;
        switch (test.op) {
            case Play: zqalSourcePlay(id); break;
            case Pause: zqalSourcePause(id); break;
            case Stop: zqalSourceStop(id); break;
            case FadeStop: zqalSourceFadeStop(id, &flag); break;
            case Flush: zqalSourceFlush(id); break;
        }
        EXPECT_EQ(Int(id, AL_SOURCE_STATE), test.state);
        EXPECT_EQ(Int(id, AL_SAVED_STATE_ZQ), test.saved);
        EXPECT_EQ(Playing(id), test.playing);
        EXPECT_EQ(flag, test.flag);
        // One refill settles a waiting source that has data: it takes its saved state, so a pause
        // during the wait ends in AL_PAUSED and not in AL_PLAYING.
        Period();
        EXPECT_EQ(Int(id, AL_SOURCE_STATE), test.afterPeriod);
        EXPECT_EQ(Playing(id), test.playingAfter);
        EXPECT_EQ(zqalGetError(), AL_NO_ERROR);
        // Later rows call Period() over the whole list, and a stopped source is passed over there.
        zqalSourceStop(id);
    }
}

TEST_F(AudioSources, APlayStartsInTheNextPeriodAtTheTickTime) {
    // The planted values differ from what the source holds, so a match below shows they were
    // copied: tick 5000, a default mask of 6 against the source's 1, and 77 rendered frames that
    // must go back to 0.
    context->lastTickTime = 5000;
    context->defaultListenerMask = 6;
    const int32_t id = SourceWithBuffer();
    zqalSourceListenerMask(id, 1);
    Record(id)->framesRendered = 77;
    zqalSourcePlay(id);
    EXPECT_EQ(Int(id, AL_SOURCE_STATE), AL_WAITING_ZQ);
    EXPECT_EQ(Int(id, AL_SAVED_STATE_ZQ), AL_PLAYING);
    EXPECT_EQ(Record(id)->startTime, 5000);
    EXPECT_EQ(Record(id)->newStart, 1);
    EXPECT_EQ(Record(id)->framesRendered, 0);
    EXPECT_EQ(Record(id)->listenerMask, 6u);
    Period();
    EXPECT_EQ(Int(id, AL_SOURCE_STATE), AL_PLAYING);
    // The saved state is used up once it has been restored.
    EXPECT_EQ(Int(id, AL_SAVED_STATE_ZQ), 0);

    // A resume plays at once and takes the default mask again.
    zqalSourcePause(id);
    zqalSourceListenerMask(id, 1);
    // A later tick shows that a resume stamps the start time anew: 9000, not the 5000 of the first
    // start.
    context->lastTickTime = 9000;
    zqalSourcePlay(id);
    EXPECT_EQ(Int(id, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_TRUE(Playing(id));
    EXPECT_EQ(Record(id)->listenerMask, 6u);
    EXPECT_EQ(Record(id)->startTime, 9000);
}

TEST_F(AudioSources, WithoutAnyDataASourceWaitsUntilStopped) {
    const int32_t id = Gen();
    zqalSourcePlay(id);
    // Several periods, to show that the wait has no limit and that a source without data is
    // neither started nor stopped by the refill.
    for (int period = 0; period < 5; ++period) Period();
    EXPECT_EQ(Int(id, AL_SOURCE_STATE), AL_WAITING_ZQ);
    // The source is still waiting, so this changes only the saved state from playing to paused.
    zqalSourcePause(id);
    // The temporary vector lives until the end of the whole statement, so the pointer is valid
    // during the call.
    zqalSourceQueueBuffers(id, 1, std::vector<int32_t>{StaticBuffer()}.data());
    Period();
    EXPECT_EQ(Int(id, AL_SOURCE_STATE), AL_PAUSED);  // paused while waiting: data brings the pause
    zqalSourceStop(id);
    EXPECT_EQ(Int(id, AL_SOURCE_STATE), AL_STOPPED);
    // The stop is noted in the context's list exactly once; the pause and the long wait before it
    // added nothing.
    EXPECT_EQ(context->stoppedIds, std::vector<int32_t>{id});
}

TEST_F(AudioSources, AFadeIgnoresNewGainsAndStopsOnlyAtZero) {
    const int32_t id = SourceWithBuffer();
    zqalSourcePlay(id);
    Period();
    int32_t flag = kNoFlag;
    // The gain is 1, so the fade starts with flag 0 and a target of 0. No mixer runs here, so the
    // current gain stays where it was.
    zqalSourceFadeStop(id, &flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(Record(id)->targetGain, 0.0f);
    // The call is accepted without an error but must not move the target, or it would undo the
    // fade in progress.
    zqalSourcef(id, AL_GAIN, 0.5f);
    EXPECT_EQ(zqalGetError(), AL_NO_ERROR);
    EXPECT_EQ(Record(id)->targetGain, 0.0f);
    EXPECT_EQ(Float(id, AL_GAIN), 1.0f);  // the current gain, until the mixer ramps it

    // A playing source whose gain is already exactly 0 stops at once.
    const int32_t silent = SourceWithBuffer();
    zqalSourcePlay(silent);
    Period();
    // Planted by hand, because nothing in this test ramps the gain down to 0.
    Record(silent)->currentGain = 0.0f;
    zqalSourceFadeStop(silent, &flag);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(Int(silent, AL_SOURCE_STATE), AL_STOPPED);
}

TEST_F(AudioSources, BufferAttachmentAndOffsets) {
    const int32_t id = SourceWithBuffer();
    EXPECT_EQ(Int(id, AL_BUFFER), 1);
    zqalSourcePlay(id);
    EXPECT_EQ(Int(id, AL_SAMPLE_OFFSET), 0);  // waiting
    Period();
    // A fraction of a frame is cut off, not rounded: 150.9 becomes 150. The next line turns this
    // into time: 150 / 100 Hz = 1.5 s.
    zqalSourcef(id, AL_SAMPLE_OFFSET, 150.9f);
    EXPECT_EQ(Int(id, AL_SAMPLE_OFFSET), 150);
    EXPECT_FLOAT_EQ(Float(id, AL_SEC_OFFSET), 1.5f);
    // Seconds are turned into frames by the buffer's rate: 0.25 * 100 = 25.
    zqalSourcef(id, AL_SEC_OFFSET, 0.25f);
    EXPECT_EQ(Int(id, AL_SAMPLE_OFFSET), 25);
    // 1e30 does not fit an integer, so it has to be limited before it is converted.
    zqalSourcef(id, AL_SAMPLE_OFFSET, 1e30f);  // held at the buffer's length
    EXPECT_EQ(Int(id, AL_SAMPLE_OFFSET), 200);
    zqalSourcef(id, AL_BYTE_OFFSET, 8.0f);
    EXPECT_EQ(Int(id, AL_BYTE_OFFSET), 0);

    zqalSourcei(id, AL_BUFFER, StaticBuffer());
    EXPECT_EQ(zqalGetError(), AL_INVALID_VALUE);  // not while playing

    // A buffer without a rate has no time (rather than a division by zero).
    Record(id)->currentBuffer->frequency = 0;
    EXPECT_EQ(Float(id, AL_SEC_OFFSET), 0.0f);
    EXPECT_EQ(Int(id, AL_SEC_OFFSET), 0);
    zqalSourceStop(id);
    EXPECT_EQ(Int(id, AL_SAMPLE_OFFSET), 0);
    EXPECT_EQ(Float(id, AL_SEC_OFFSET), 0.0f);
    // A count is planted so that the 0 read at the end shows that setting the buffer cleared it,
    // even though id 999 names none.
    Record(id)->buffersProcessed = 3;
    zqalSourcei(id, AL_BUFFER, 999);  // no such buffer: none, nothing processed, no error
    EXPECT_EQ(zqalGetError(), AL_NO_ERROR);
    EXPECT_EQ(Int(id, AL_BUFFER), 0);
    EXPECT_EQ(Int(id, AL_BUFFERS_PROCESSED), 0);
}

TEST_F(AudioSources, FloatRanges) {
    // A comparison with NaN is false, so a check written as "below the minimum or above the
    // maximum" would let it through. Several rows make sure it is refused.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        ALenum param;
        float value;
        ALenum error;
    };
    // The rows sit on and just beyond the limits: 360 degrees passes and 360.5 fails, a gain limit
    // of 1 passes and 1.01 fails. Pitch has a lower limit of 0 but takes 1e9.
    const Case cases[] = {
        {AL_CONE_INNER_ANGLE, 360.0f, AL_NO_ERROR}, {AL_CONE_OUTER_ANGLE, 360.5f, AL_INVALID_VALUE},
        {AL_CONE_INNER_ANGLE, nan, AL_INVALID_VALUE}, {AL_PITCH, 0.0f, AL_NO_ERROR},
        {AL_PITCH, 1e9f, AL_NO_ERROR},               {AL_PITCH, -0.1f, AL_INVALID_VALUE},
        {AL_GAIN, nan, AL_INVALID_VALUE},            {AL_MIN_GAIN, 1.0f, AL_NO_ERROR},
        {AL_MAX_GAIN, 1.01f, AL_INVALID_VALUE},      {AL_CONE_OUTER_GAIN, -0.01f, AL_INVALID_VALUE},
        {AL_REFERENCE_DISTANCE, nan, AL_INVALID_VALUE}, {AL_ROLLOFF_FACTOR, 0.0f, AL_NO_ERROR},
        {AL_MAX_DISTANCE, -1.0f, AL_INVALID_VALUE},  {AL_SEC_OFFSET, nan, AL_INVALID_VALUE},
        {AL_SAMPLE_OFFSET, -1.0f, AL_INVALID_VALUE}, {AL_BYTE_OFFSET, 0.0f, AL_NO_ERROR},
        {AL_DOPPLER_FACTOR, 1.0f, AL_NO_ERROR},      {AL_DOPPLER_FACTOR, 2.0f, AL_INVALID_VALUE},
        {AL_LOOPING, 1.0f, AL_INVALID_ENUM},         {AL_POSITION, 0.0f, AL_INVALID_ENUM},
    };
    for (const Case& test : cases) {
        const int32_t id = Gen();
        // A copy of the whole record, so a refused call can be compared with the values from
        // before it.
        const ALsource before = *Record(id);
        zqalSourcef(id, test.param, test.value);
        EXPECT_EQ(zqalGetError(), test.error) << std::hex << test.param << " " << test.value;
        // Only refused values are compared, since an accepted one may rightly change the record.
        if (test.error != AL_NO_ERROR) {
            EXPECT_EQ(Float(id, AL_PITCH), before.pitch);
            EXPECT_EQ(Record(id)->coneInnerAngle, before.coneInnerAngle);
            EXPECT_EQ(Record(id)->maxGain, before.maxGain);
            EXPECT_EQ(Record(id)->dopplerFactor, before.dopplerFactor);
        }
    }
    const int32_t id = Gen();
    // 90.75 has an exact float form, so the read can be compared for equality. It also tells
    // cutting off, 90, from rounding, 91.
    zqalSourcef(id, AL_CONE_OUTER_ANGLE, 90.75f);
    zqalSourcef(id, AL_ROLLOFF_FACTOR, 2.5f);
    EXPECT_EQ(Float(id, AL_CONE_OUTER_ANGLE), 90.75f);
    EXPECT_EQ(Int(id, AL_CONE_OUTER_ANGLE), 90);  // integer reads truncate
    EXPECT_EQ(Int(id, AL_ROLLOFF_FACTOR), 2);
}

TEST_F(AudioSources, IntegerVectorPointerAndDoubleParameters) {
    struct Case {
        ALenum param;
        int32_t value;
        ALenum error;
    };
    // All rows act on the same source, so the accepted values stay for the checks after the loop.
    // Looping is set to 1 and then refused 2, and must still read 1.
    const Case cases[] = {
        {AL_LOOPING, 1, AL_NO_ERROR},          {AL_LOOPING, 2, AL_INVALID_VALUE},
        {AL_SOURCE_RELATIVE, -1, AL_INVALID_VALUE}, {AL_BUFFER_NOTIFY_ZQ, 1, AL_NO_ERROR},
        {AL_SOURCE_TYPE, AL_STREAMING, AL_NO_ERROR}, {AL_SOURCE_TYPE, AL_PLAYING, AL_INVALID_VALUE},
        {AL_SYNC_LEADER_ZQ, 4242, AL_INVALID_VALUE}, {AL_DISTANCE_MODEL, 12345, AL_NO_ERROR},
        {AL_DIRECT_ZQ, 7, AL_NO_ERROR},        {AL_PITCH, 1, AL_INVALID_ENUM},
    };
    const int32_t id = Gen();
    for (const Case& test : cases) {
        zqalSourcei(id, test.param, test.value);
        EXPECT_EQ(zqalGetError(), test.error) << std::hex << test.param;
    }
    EXPECT_EQ(Int(id, AL_LOOPING), 1);
    EXPECT_EQ(Int(id, AL_BUFFER_NOTIFY_ZQ), 1);
    EXPECT_EQ(Int(id, AL_SOURCE_TYPE), AL_STREAMING);
    EXPECT_EQ(Int(id, AL_DISTANCE_MODEL), 12345);  // stored without a check
    // The 7 from the table is stored as plain 1.
    EXPECT_EQ(Record(id)->direct, 1);

    zqalSource3f(id, AL_VELOCITY, 1, 2, 3);
    EXPECT_EQ(Record(id)->velocity[2], 3.0f);
    // Gain is a single value, so the three-value form refuses it as an unknown parameter.
    zqalSource3f(id, AL_GAIN, 1, 2, 3);
    EXPECT_EQ(zqalGetError(), AL_INVALID_ENUM);

    // Any address will do: the test only compares the stored pointer and does nothing with what it
    // points to.
    int marker = 0;
    zqalSourcep(id, AL_BUS_ZQ, &marker);
    EXPECT_EQ(static_cast<void*>(Record(id)->bus), &marker);
    zqalSourcep(id, AL_GAIN, &marker);
    EXPECT_EQ(zqalGetError(), AL_INVALID_ENUM);

    zqalSourced(id, AL_LOOP_END_ZQ, 1.0);  // no current buffer: nothing
    EXPECT_EQ(zqalGetError(), AL_NO_ERROR);
    zqalSourced(id, AL_PITCH, 1.0);
    EXPECT_EQ(zqalGetError(), AL_INVALID_ENUM);
    // This source has a current buffer, and the loop points land on the buffer's record, not on
    // the source's. At 100 Hz, 0.5 s is frame 50 and 1.5 s is frame 150.
    const int32_t looped = SourceWithBuffer();
    zqalSourced(looped, AL_LOOP_START_ZQ, 0.5);
    zqalSourced(looped, AL_LOOP_END_ZQ, 1.5);
    EXPECT_EQ(Record(looped)->currentBuffer->loopStart, 50u);
    EXPECT_EQ(Record(looped)->currentBuffer->loopEnd, 150u);

    float value = 0;
    zqalGetSourcef(id, AL_LOOPING, &value);  // integer only
    EXPECT_EQ(zqalGetError(), AL_INVALID_ENUM);
    // A null output is reported as a bad value and is not written through.
    zqalGetSourcei(id, AL_PITCH, nullptr);
    EXPECT_EQ(zqalGetError(), AL_INVALID_VALUE);
}

// Which calls report an unknown id and which pass it by.
TEST_F(AudioSources, UnknownIds) {
    const int32_t missing = 99;
    int32_t flag = kNoFlag;
    int32_t i = 0;
    float f = 0;
    // The outputs are passed as arguments because a lambda without captures converts to a plain
    // function pointer, and one that captures the locals would not. Several setters also carry a
    // second mistake, such as a pitch of -1 or parameter 0x7777. No error from them shows that the
    // unknown id ends the call before its other arguments are judged.
    const struct {
        const char* call;
        void (*run)(int32_t, int32_t*, int32_t*, float*);
        ALenum error;
    } cases[] = {
        {"play", [](int32_t id, int32_t*, int32_t*, float*) { zqalSourcePlay(id); }, AL_NO_ERROR},
        {"pause", [](int32_t id, int32_t*, int32_t*, float*) { zqalSourcePause(id); }, AL_NO_ERROR},
        {"stop", [](int32_t id, int32_t*, int32_t*, float*) { zqalSourceStop(id); }, AL_NO_ERROR},
        {"fade", [](int32_t id, int32_t* out, int32_t*, float*) { zqalSourceFadeStop(id, out); }, AL_NO_ERROR},
        {"setf", [](int32_t id, int32_t*, int32_t*, float*) { zqalSourcef(id, AL_PITCH, -1.0f); }, AL_NO_ERROR},
        {"seti", [](int32_t id, int32_t*, int32_t*, float*) { zqalSourcei(id, 0x7777, 0); }, AL_NO_ERROR},
        {"set3f", [](int32_t id, int32_t*, int32_t*, float*) { zqalSource3f(id, AL_GAIN, 0, 0, 0); }, AL_NO_ERROR},
        {"setd", [](int32_t id, int32_t*, int32_t*, float*) { zqalSourced(id, AL_PITCH, 0); }, AL_NO_ERROR},
        {"mask", [](int32_t id, int32_t*, int32_t*, float*) { zqalSourceListenerMask(id, 2); }, AL_NO_ERROR},
        {"queue", [](int32_t id, int32_t*, int32_t*, float*) { zqalSourceQueueBuffers(id, 0, nullptr); },
         AL_NO_ERROR},
        {"flush", [](int32_t id, int32_t*, int32_t*, float*) { zqalSourceFlush(id); }, AL_INVALID_NAME},
        {"setp", [](int32_t id, int32_t*, int32_t*, float*) { zqalSourcep(id, AL_BUS_ZQ, nullptr); },
         AL_INVALID_NAME},
        {"geti", [](int32_t id, int32_t*, int32_t* out, float*) { zqalGetSourcei(id, AL_PITCH, out); },
         AL_INVALID_NAME},
        {"getf", [](int32_t id, int32_t*, int32_t*, float* out) { zqalGetSourcef(id, AL_PITCH, out); },
         AL_INVALID_NAME},
    };
    for (const auto& test : cases) {
        test.run(missing, &flag, &i, &f);
        // The read also clears the word, so an error from one row cannot show up in the next.
        EXPECT_EQ(zqalGetError(), test.error) << test.call;
    }
    // The fade on the unknown id was given this flag and must not have written it.
    EXPECT_EQ(flag, kNoFlag);

    // The array forms pass unknown ids by and carry on with the rest.
    const int32_t known = SourceWithBuffer();
    // The unknown id comes first, so a loop that gave up there would never reach the real source.
    const int32_t ids[] = {missing, known};
    int32_t flags[] = {kNoFlag, kNoFlag};
    zqalSourcePlayv(2, ids);
    // Without this period the source would still be waiting, and the fade would stop it at once
    // with flag 1 in place of 0.
    Period();
    zqalSourceFadeStopv(2, ids, flags);
    EXPECT_EQ(flags[0], kNoFlag);
    EXPECT_EQ(flags[1], 0);
    zqalSourceStopv(2, ids);
    EXPECT_EQ(Int(known, AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(zqalGetError(), AL_NO_ERROR);
}

TEST_F(AudioSources, ALeaderAndAFollowerStartInTheSamePeriod) {
    const int32_t leader = SourceWithBuffer();
    const int32_t follower = Gen();
    zqalSourcei(follower, AL_SYNC_LEADER_ZQ, leader);
    EXPECT_EQ(Int(follower, AL_SYNC_LEADER_ZQ), leader);
    const int32_t ids[] = {leader, follower};
    zqalSourcePlayv(2, ids);
    // The leader has had data from the start, yet it is held back in every period until the
    // follower has some too.
    for (int period = 0; period < 3; ++period) Period();
    EXPECT_EQ(Int(leader, AL_SOURCE_STATE), AL_WAITING_ZQ);  // the follower has no data
    EXPECT_EQ(Int(follower, AL_SOURCE_STATE), AL_WAITING_ZQ);

    const int32_t buffer = StaticBuffer();
    zqalSourceQueueBuffers(follower, 1, &buffer);
    Period();
    EXPECT_EQ(Int(leader, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(Int(follower, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_TRUE(Playing(leader) && Playing(follower));

    // One member running dry takes the group back to waiting together.
    Record(follower)->buffersProcessed = 1;
    {
        // The unqueue is called directly, so the test takes the lock itself. The inner block
        // releases it before Period() takes it again.
        ALContextLock lock(context);
        Record(follower)->UnqueueProcessed(context);
    }
    // The follower's only buffer is gone, and this refill finds it empty. Playing is saved, so the
    // group can start again once data arrives.
    Period();
    EXPECT_EQ(Int(leader, AL_SOURCE_STATE), AL_WAITING_ZQ);
    EXPECT_EQ(Int(follower, AL_SOURCE_STATE), AL_WAITING_ZQ);
    EXPECT_EQ(Int(follower, AL_SAVED_STATE_ZQ), AL_PLAYING);

    // Stopping the leader dissolves the group; naming itself clears a leader.
    zqalSourceStop(leader);
    EXPECT_EQ(Int(follower, AL_SYNC_LEADER_ZQ), -1);
    // The leader is set once more first, so there is a link to clear. The last check looks at the
    // other end of that link, the leader's list of followers.
    zqalSourcei(follower, AL_SYNC_LEADER_ZQ, leader);
    zqalSourcei(follower, AL_SYNC_LEADER_ZQ, follower);
    EXPECT_EQ(Int(follower, AL_SYNC_LEADER_ZQ), -1);
    EXPECT_TRUE(Record(leader)->followers.empty());
}

TEST_F(AudioSources, DeletedRecordsComeBackLastDeletedFirstAsTheyWere) {
    std::vector<int32_t> ids(8);
    zqalGenSources(8, ids.data());
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // Each pitch is set to its own id, which marks the records so they can be recognised when they
    // come back.
    for (int32_t id : {5, 6, 7}) zqalSourcef(id, AL_PITCH, float(id));
    // Id 42 was never generated; the list must still lose just the three real ones, 8 - 3 = 5.
    const int32_t doomed[] = {5, 6, 7, 42};
    zqalDeleteSources(4, doomed);
    EXPECT_EQ(context->sources.size(), 5u);
    EXPECT_EQ(Int(6, AL_SOURCE_STATE), -12345);  // gone from the list
    EXPECT_EQ(zqalGetError(), AL_INVALID_NAME);

    std::vector<int32_t> again(4);
    zqalGenSources(4, again.data());
    // Deleted in the order 5, 6, 7, the records return as 7, 6, 5. The fourth request finds none
    // left to reuse and takes the next new id, 9.
    EXPECT_EQ(again, (std::vector<int32_t>{7, 6, 5, 9}));
    // A reused record keeps its old parameters, so code that generates a source cannot count on
    // the initial values. Only the new record 9 has pitch 1.
    for (int32_t id : {5, 6, 7}) EXPECT_EQ(Float(id, AL_PITCH), float(id));
    EXPECT_EQ(Float(9, AL_PITCH), 1.0f);
}

TEST_F(AudioSources, TheErrorWordKeepsTheLastFailureUntilRead) {
    const int32_t id = Gen();
    zqalSourcef(id, AL_PITCH, -1.0f);  // AL_INVALID_VALUE
    zqalSourcei(id, AL_PITCH, 0);      // AL_INVALID_ENUM
    // The later failure replaces the earlier one, and the second read shows that reading resets
    // the word.
    EXPECT_EQ(zqalGetError(), AL_INVALID_ENUM);
    EXPECT_EQ(zqalGetError(), AL_NO_ERROR);
}

TEST_F(AudioSources, DistanceModels) {
    const struct {
        ALenum model;
        ALenum error;
    } cases[] = {{0, AL_NO_ERROR}, {0xD001, AL_NO_ERROR}, {0xD008, AL_NO_ERROR}, {0xD009, AL_INVALID_VALUE},
                 {1, AL_INVALID_VALUE}, {0xD000, AL_INVALID_VALUE}};
    for (const auto& test : cases) {
        // A value that no row passes in, so a refused call can be seen to leave the model alone.
        context->distanceModel = 0x55;
        zqalDistanceModel(test.model);
        EXPECT_EQ(zqalGetError(), test.error) << std::hex << test.model;
        EXPECT_EQ(context->distanceModel, test.error == AL_NO_ERROR ? test.model : 0x55);
    }
}

TEST_F(AudioSources, WithoutAContextCallsDoNothing) {
    zqalcMakeContextCurrent(nullptr);
    // Starts at -1, so any id written without a context would show.
    int32_t id = -1;
    zqalGenSources(1, &id);
    zqalSourcep(1, AL_BUS_ZQ, nullptr);
    zqalSourced(1, AL_LOOP_END_ZQ, 1.0);
    // The context is made current again before the error is read, to show that the three calls
    // left nothing behind.
    zqalcMakeContextCurrent(context);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(zqalGetError(), AL_NO_ERROR);
}

}  // namespace
