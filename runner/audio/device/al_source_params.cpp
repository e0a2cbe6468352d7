// Source parameters: the float, vector, integer, double and pointer setters
// with their range rules, the listener mask, the two getters, and the
// context's distance model.
#include <cmath>
#include <cstdint>
#include <limits>

#include "runner/audio/device/al_buffer.h"
#include "runner/audio/device/al_source.h"
#include "runner/audio/device/al_source_call.h"

namespace {

// A NaN fails every range.
bool InRange(float value, float low, float high) { return value >= low && value <= high; }

// An infinite upper bound leaves only the lower one in force: +infinity itself passes InRange,
// while NaN still fails.
constexpr float kNoLimit = std::numeric_limits<float>::infinity();
// The highest code, itself included, that zqalDistanceModel accepts.
constexpr ALenum kLastDistanceModel = 0xD008;

// A frame position from a float count, truncated and held within the buffer.
uint32_t FramesWithin(double frames, const ALbuffer* buffer) {
    // The comparison must come before the cast, since converting a double too large for uint32_t
    // is undefined. An infinite count ends here as the buffer's length; with a length of 1000,
    // 1500.0 gives 1000 and 999.9 gives 999.
    if (frames >= double(buffer->length)) return buffer->length;
    return uint32_t(frames);
}

// Integer reads of float fields truncate toward zero; values beyond int32
// (the largest-float max distance among them) hold at its ends.
int32_t Truncate(float value) {
    // NaN would fail both comparisons below and reach the cast, whose result is then undefined.
    if (std::isnan(value)) return 0;
    // 2147483648 is 2^31, which a float holds exactly, while the int32 maximum is not a float
    // value. The next float below it, 2147483520, fits the cast.
    if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// The float fields that both getters read and the setter stores without a
// rule of its own, or null for other parameters.
template <class Source>
auto FloatField(Source* source, ALenum param) -> decltype(&source->pitch) {
    // With a const source the return type becomes const float*, so the getters share this table
    // with the setter but cannot write through it.
    switch (param) {
        case AL_CONE_INNER_ANGLE: return &source->coneInnerAngle;
        case AL_CONE_OUTER_ANGLE: return &source->coneOuterAngle;
        case AL_REFERENCE_DISTANCE: return &source->referenceDistance;
        case AL_ROLLOFF_FACTOR: return &source->rolloffFactor;
        case AL_MAX_DISTANCE: return &source->maxDistance;
        case AL_DOPPLER_FACTOR: return &source->dopplerFactor;
        default: return nullptr;
    }
}

// AL_SAMPLE_OFFSET: the frame while sounding or paused, else 0.
uint32_t SampleOffset(const ALsource* source) {
    // The setter stores an offset in any state, so the field may be nonzero on a source that is
    // neither playing nor paused; such a source still reads 0.
    return source->state == AL_PLAYING || source->state == AL_PAUSED ? source->offset : 0;
}

// Looks up the parameter's rule, checks the value against it, and only then stores, so a refused
// call changes nothing but the error. Runs under the context lock that ALsource_Call holds.
void SetFloat(ALCcontext_struct* context, ALsource* source, ALenum param, float value) {
    struct Rule {
        ALenum param;
        float low, high;
    };
    // This table decides which parameters are accepted at all as well as their ranges, both ends
    // included. A new parameter needs a row here and also a case in the switch below or in
    // FloatField; with the row alone its value would be accepted and dropped.
    static constexpr Rule kRules[] = {
        {AL_CONE_INNER_ANGLE, 0.0f, 360.0f}, {AL_CONE_OUTER_ANGLE, 0.0f, 360.0f},
        {AL_PITCH, 0.0f, kNoLimit},          {AL_GAIN, 0.0f, kNoLimit},
        {AL_MIN_GAIN, 0.0f, 1.0f},           {AL_MAX_GAIN, 0.0f, 1.0f},
        {AL_CONE_OUTER_GAIN, 0.0f, 1.0f},    {AL_REFERENCE_DISTANCE, 0.0f, kNoLimit},
        {AL_ROLLOFF_FACTOR, 0.0f, kNoLimit}, {AL_MAX_DISTANCE, 0.0f, kNoLimit},
        {AL_SEC_OFFSET, 0.0f, kNoLimit},     {AL_SAMPLE_OFFSET, 0.0f, kNoLimit},
        {AL_BYTE_OFFSET, 0.0f, kNoLimit},    {AL_DOPPLER_FACTOR, 0.0f, 1.0f},
    };
    const Rule* rule = nullptr;
    for (const Rule& candidate : kRules)
        if (candidate.param == param) rule = &candidate;
    if (rule == nullptr) {
        zqal_SetError(context, AL_INVALID_ENUM);
        return;
    }
    if (!InRange(value, rule->low, rule->high)) {
        zqal_SetError(context, AL_INVALID_VALUE);
        return;
    }
    // Null while no buffer is attached; the offset cases then accept the value but leave the
    // offset as it is.
    ALbuffer* buffer = source->currentBuffer;
    switch (param) {
        case AL_PITCH: source->pitch = value; break;
        // Only the target is set. AL_GAIN reads back currentGain, which nothing here moves, so a
        // read straight after a set can still give the old gain.
        case AL_GAIN:
            // A fade-out runs to its end.
            if (source->state != AL_STOPPING_ZQ) source->targetGain = value;
            break;
        case AL_MIN_GAIN: source->minGain = value; break;
        case AL_MAX_GAIN: source->maxGain = value; break;
        case AL_CONE_OUTER_GAIN: source->coneOuterGain = value; break;
        case AL_SEC_OFFSET:
            // Seconds become frames in double, since a float counts whole frames exactly only up
            // to 16777216. At 44100 Hz, 1.5 seconds is frame 66150, or the buffer's length if that
            // is smaller.
            if (buffer) source->offset = FramesWithin(double(buffer->frequency) * double(value), buffer);
            break;
        case AL_SAMPLE_OFFSET:
            if (buffer) source->offset = FramesWithin(double(value), buffer);
            break;
        case AL_BYTE_OFFSET: break;
        default:
            if (float* field = FloatField(source, param)) *field = value;
            break;
    }
}

// Keeps the link two-way: a source's leader pointer and its entry in that leader's followers
// change together. The new leader is looked up first, so an unknown id leaves the existing link
// alone.
void SetSyncLeader(ALCcontext_struct* context, ALsource* source, int32_t leaderId) {
    ALsource* leader = ALsource_Find(context, leaderId);
    if (leader == nullptr) {
        zqal_SetError(context, AL_INVALID_VALUE);
        return;
    }
    // Leaving the old leader before joining the new one keeps a source in one followers list at
    // most. Setting the same leader twice moves the source to the end of the list instead of
    // entering it twice.
    if (source->leader != nullptr) std::erase(source->leader->followers, source);
    source->leader = nullptr;
    // A source named as its own leader just leaves its group; the link is already cleared at this
    // point.
    if (leader == source) return;
    source->leader = leader;
    leader->followers.push_back(source);
}

// The state is checked before anything is touched, so a refused call keeps both the buffer and the
// offset.
void SetBuffer(ALCcontext_struct* context, ALsource* source, int32_t bufferId) {
    if (source->state != AL_INITIAL && source->state != AL_STOPPED) {
        zqal_SetError(context, AL_INVALID_VALUE);
        return;
    }
    source->offset = 0;
    // Id 0 detaches the buffer without a lookup.
    source->currentBuffer = bufferId == 0 ? nullptr : ALbuffer_Find(bufferId);
    if (source->currentBuffer == nullptr) source->buffersProcessed = 0;
}

void SetInteger(ALCcontext_struct* context, ALsource* source, ALenum param, int32_t value) {
    // Flags take exactly 0 or 1; another value is an error and leaves the flag unchanged.
    auto setFlag = [&](uint8_t& flag) {
        if (value == 0 || value == 1)
            flag = uint8_t(value);
        else
            zqal_SetError(context, AL_INVALID_VALUE);
    };
    switch (param) {
        case AL_SOURCE_RELATIVE: setFlag(source->relative); break;
        case AL_LOOPING: setFlag(source->looping); break;
        case AL_BUFFER_NOTIFY_ZQ: setFlag(source->notify); break;
        case AL_BUFFER: SetBuffer(context, source, value); break;
        case AL_SOURCE_TYPE:
            if (value == AL_STATIC || value == AL_STREAMING || value == AL_UNDETERMINED)
                source->type = value;
            else
                zqal_SetError(context, AL_INVALID_VALUE);
            break;
        case AL_SYNC_LEADER_ZQ: SetSyncLeader(context, source, value); break;
        // Stored without a range check, unlike the context's model. DistanceAttenuation answers 1,
        // no attenuation, for a code it has no case for.
        case AL_DISTANCE_MODEL: source->distanceModel = value; break;
        // Any nonzero value counts as on, so 5 stores 1 here where setFlag would refuse it.
        case AL_DIRECT_ZQ: source->direct = value != 0 ? 1 : 0; break;
        default: zqal_SetError(context, AL_INVALID_ENUM); break;
    }
}

// The float read of a parameter; false when the float getter has none.
bool ReadFloat(const ALsource* source, ALenum param, float* value) {
    if (const float* field = FloatField(source, param)) {
        *value = *field;
        return true;
    }
    switch (param) {
        case AL_PITCH: *value = source->pitch; return true;
        case AL_GAIN: *value = source->currentGain; return true;
        case AL_MIN_GAIN: *value = source->minGain; return true;
        case AL_MAX_GAIN: *value = source->maxGain; return true;
        case AL_CONE_OUTER_GAIN: *value = source->coneOuterGain; return true;
        case AL_SEC_OFFSET: *value = source->GetSecOffset(); return true;
        case AL_SAMPLE_OFFSET: *value = float(SampleOffset(source)); return true;
        case AL_BYTE_OFFSET: *value = 0.0f; return true;
        default: return false;
    }
}

// The integer read of a parameter; false when the integer getter has none.
bool ReadInteger(const ALsource* source, ALenum param, int32_t* value) {
    // The shared fields go through Truncate, so a cone angle of 359.9 reads as 359.
    if (const float* field = FloatField(source, param)) {
        *value = Truncate(*field);
        return true;
    }
    switch (param) {
        case AL_SOURCE_RELATIVE: *value = source->relative; return true;
        case AL_LOOPING: *value = source->looping; return true;
        // Tells only whether a buffer is attached, not which: with buffer 7 attached this reads 1.
        case AL_BUFFER: *value = source->currentBuffer != nullptr ? 1 : 0; return true;
        case AL_SOURCE_STATE: *value = source->state; return true;
        case AL_BUFFERS_QUEUED: *value = source->buffersQueued; return true;
        case AL_BUFFERS_PROCESSED: *value = source->buffersProcessed; return true;
        case AL_SAVED_STATE_ZQ: *value = source->savedState; return true;
        case AL_SEC_OFFSET: *value = Truncate(source->GetSecOffset()); return true;
        case AL_SAMPLE_OFFSET: *value = int32_t(SampleOffset(source)); return true;
        case AL_BYTE_OFFSET: *value = 0; return true;
        case AL_SOURCE_TYPE: *value = source->type; return true;
        // The answer is -1 without a leader, which is also what a source reads after being made
        // its own leader.
        case AL_SYNC_LEADER_ZQ: *value = source->leader != nullptr ? source->leader->id : -1; return true;
        case AL_BUFFER_NOTIFY_ZQ: *value = source->notify; return true;
        case AL_DISTANCE_MODEL: *value = source->distanceModel; return true;
        default: return false;
    }
}

// The shared frame of the two getters: a null out pointer is
// AL_INVALID_VALUE, an unknown id AL_INVALID_NAME, an unknown parameter
// AL_INVALID_ENUM.
template <class T>
void Read(int32_t id, ALenum param, T* value, bool (*read)(const ALsource*, ALenum, T*)) {
    // The id is checked before the pointer, so an unknown id with a null pointer reports
    // AL_INVALID_NAME. On each of the errors, and without a current context, the caller's variable
    // is not written.
    ALsource_Call(id, UnknownSource::Report, [&](ALCcontext_struct* context, ALsource* source) {
        if (value == nullptr)
            zqal_SetError(context, AL_INVALID_VALUE);
        else if (!read(source, param, value))
            zqal_SetError(context, AL_INVALID_ENUM);
    });
}

}  // namespace

void zqalSourcef(int32_t id, ALenum param, float value) {
    ALsource_Call(id, UnknownSource::Ignore,
                  [&](ALCcontext_struct* context, ALsource* source) { SetFloat(context, source, param, value); });
}

void zqalSource3f(int32_t id, ALenum param, float x, float y, float z) {
    ALsource_Call(id, UnknownSource::Ignore, [&](ALCcontext_struct* context, ALsource* source) {
        float* vector = nullptr;
        switch (param) {
            case AL_POSITION: vector = source->position; break;
            case AL_DIRECTION: vector = source->direction; break;
            case AL_VELOCITY: vector = source->velocity; break;
            // This return leaves only the lambda, but it must be here: vector is still null and
            // the writes below would go through it.
            default: zqal_SetError(context, AL_INVALID_ENUM); return;
        }
        // Components are stored unchecked, even infinite or NaN ones.
        vector[0] = x;
        vector[1] = y;
        vector[2] = z;
    });
}

void zqalSourcei(int32_t id, ALenum param, int32_t value) {
    ALsource_Call(id, UnknownSource::Ignore,
                  [&](ALCcontext_struct* context, ALsource* source) { SetInteger(context, source, param, value); });
}

void zqalSourced(int32_t id, ALenum param, double seconds) {
    ALsource_Call(id, UnknownSource::Ignore, [&](ALCcontext_struct* context, ALsource* source) {
        // The parameter is checked before the buffer, so a wrong one is reported even on a source
        // without a buffer.
        if (param != AL_LOOP_START_ZQ && param != AL_LOOP_END_ZQ) {
            zqal_SetError(context, AL_INVALID_ENUM);
            return;
        }
        ALbuffer* buffer = source->currentBuffer;
        if (buffer == nullptr) return;
        // Loop points are set on the buffer, not on the source, so they are shared by other
        // sources that have the same buffer attached.
        if (param == AL_LOOP_START_ZQ)
            buffer->SetLoopStartSeconds(seconds);
        else
            buffer->SetLoopEndSeconds(seconds);
    });
}

// Unlike the other setters, this one reports an unknown id. The pointer's real type cannot be
// checked: the caller must pass a MixBus for AL_BUS_ZQ and a BufferQueue for AL_BUFFER_QUEUE_ZQ.
// Null is stored like any other pointer.
void zqalSourcep(int32_t id, ALenum param, void* pointer) {
    ALsource_Call(id, UnknownSource::Report, [&](ALCcontext_struct* context, ALsource* source) {
        if (param == AL_BUS_ZQ)
            source->bus = static_cast<MixBus*>(pointer);
        else if (param == AL_BUFFER_QUEUE_ZQ)
            source->bufferQueue = static_cast<BufferQueue*>(pointer);
        else
            zqal_SetError(context, AL_INVALID_ENUM);
    });
}

void zqalSourceListenerMask(int32_t id, uint32_t mask) {
    ALsource_Call(id, UnknownSource::Ignore, [&](ALCcontext_struct*, ALsource* source) { source->listenerMask = mask; });
}

void zqalGetSourcef(int32_t id, ALenum param, float* value) { Read(id, param, value, ReadFloat); }

void zqalGetSourcei(int32_t id, ALenum param, int32_t* value) { Read(id, param, value, ReadInteger); }

// Sets the context's model only; CalcMixParams attenuates by each source's own distanceModel.
void zqalDistanceModel(ALenum model) {
    ALCcontext_struct* context = zqalcGetCurrentContext();
    if (context == nullptr) return;
    // The lock is taken directly because there is no source to look up, which ALsource_Call would
    // require.
    ALContextLock lock(context);
    // AL_NONE needs its own test because it lies outside the range of model codes.
    if (model == AL_NONE || (model >= AL_INVERSE_DISTANCE && model <= kLastDistanceModel))
        context->distanceModel = model;
    else
        zqal_SetError(context, AL_INVALID_VALUE);
}
