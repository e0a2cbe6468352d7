// Parameter tracks: the bake of each channel's keyframes (constants and
// curves) into a row of (position, value) samples, and the evaluation of a
// channel by a search of its row, rebaking only after the keyframe store
// reported a change. Main thread.
#include <algorithm>
#include <cmath>

#include "runner/core/log.h"
#include "runner/core/value_convert.h"
#include "runner/sequence/anim_curve.h"
#include "runner/sequence/sequence_track.h"
#include "runner/sound/audio_bus_struct.h"
#include "runner/sound/audio_effect_struct.h"

namespace {

// Compared with the track's subType in CSequenceAudioEffectTrack::EvaluateChannel: a match takes
// the parameter table of the bus, not that of an effect object.
constexpr int32_t kBusSubType = 34;  // "audioEffect_bus"

// What the bake reads of one key: its curve reference and, without a curve,
// its constant for the channel. A key of another class than the track's
// (a link to a track of another type, or a key stored by script code into
// a keyframe of another track) reads as no key.
struct BakeKey {
    const CurveReference* curve = nullptr;
    float constant = 0;
};

// The track's type picks the class to cast to, and anything that is neither a colour nor a real
// track is read as an audio effect track. The dynamic_cast turns a key of the wrong class into
// false, and out is written only on success, so BakeChannel can try a second key with the same
// out.
bool ReadKey(int32_t type, const CTrackKeyBase* key, int32_t channel, BakeKey& out) {
    if (key == nullptr) return false;
    if (type == CSequenceColorTrack::kTypeCode) {
        const auto* colour = dynamic_cast<const CColorTrackKey*>(key);
        if (colour == nullptr) return false;
        out = BakeKey{colour, Colour_Component(colour->colour, channel)};
        return true;
    }
    if (type == CSequenceRealTrack::kTypeCode) {
        const auto* real = dynamic_cast<const CRealTrackKey*>(key);
        if (real == nullptr) return false;
        out = BakeKey{real, real->value};
        return true;
    }
    const auto* effect = dynamic_cast<const CAudioEffectTrackKey*>(key);
    if (effect == nullptr) return false;
    out = BakeKey{effect, effect->value};
    return true;
}

// True says only that a curve is referred to, by index or embedded. GetCurve may still return
// null, which BakeChannel checks for itself.
bool HasCurve(const CurveReference& reference) {
    return reference.curveIndex != -1 || reference.embeddedCurve != nullptr;
}

// Between (10, 2) and (14, 4), position 11 gives t = 0.25 and 0.75 * 2 + 0.25 * 4 = 2.5. Samples
// at the same x give a.y instead of a division by zero. The position is not clamped, so callers
// pass one that lies between the two samples.
float Lerp(const CurveSample& a, const CurveSample& b, float position) {
    const float width = b.x - a.x;
    const float t = width > 0 ? (position - a.x) / width : 0.0f;
    return (1.0f - t) * a.y + t * b.y;
}

}  // namespace

// -1 stands for no row or a row never baked, 0 for a bake that gave no samples. PrepareRow relies
// on the difference when it picks the rows to bake.
int32_t CSequenceParameterTrack::RowSampleCount(int32_t channel) const {
    if (channel < 0 || channel >= RowCount()) return -1;
    return bakeRows[size_t(channel)].sampleCount;
}

// Counts the allocated samples, not the baked ones: entries from RowSampleCount on are spare or
// left from an earlier bake.
int32_t CSequenceParameterTrack::RowCapacity(int32_t channel) const {
    if (channel < 0 || channel >= RowCount()) return 0;
    return int32_t(bakeRows[size_t(channel)].samples.size());
}

const CurveSample* CSequenceParameterTrack::RowSamples(int32_t channel) const {
    if (channel < 0 || channel >= RowCount()) return nullptr;
    return bakeRows[size_t(channel)].samples.data();
}

// The returned pointer holds only until the next sample is added to the row, since growing may
// move the storage. Null means a bad channel or a full row.
CurveSample* CSequenceParameterTrack::AddBakeSample(int32_t channel) {
    if (channel < 0 || channel >= RowCount()) return nullptr;
    ParameterBakeRow& row = bakeRows[size_t(channel)];
    if (row.sampleCount < 0) row.sampleCount = 0;
    // A row holds no more samples than one curve channel may have.
    if (row.sampleCount >= ANIMCURVE_MAX_SAMPLES) return nullptr;
    // Storage doubles when full, so a row of 4 samples grows to 8 for the fifth. A rebake resets
    // only the count and fills the same storage again.
    if (size_t(row.sampleCount) == row.samples.size()) {
        row.samples.resize(row.samples.empty() ? 1 : row.samples.size() * 2);
    }
    CurveSample& sample = row.samples[size_t(row.sampleCount++)];
    sample = CurveSample{0.0f, 0.0f};
    return &sample;
}

// Asking for channel 3 when one row exists makes four rows; the ones between stay unbaked. Setting
// the count to 0 drops the old samples but keeps their memory.
bool CSequenceParameterTrack::StartRow(int32_t channel) {
    if (channel < 0 || channel >= PARAMETER_TRACK_MAX_CHANNELS) return false;
    if (channel >= RowCount()) bakeRows.resize(size_t(channel) + 1);
    bakeRows[size_t(channel)].sampleCount = 0;
    return true;
}

// Walks the keyframes in store order and appends each one's samples, so the row ascends in x, as
// the search needs, only if the store is in key order. A constant gives one or two samples, a
// curve as many as it appends itself.
void CSequenceParameterTrack::BakeChannel(int32_t channel, float length) {
    if (!StartRow(channel)) return;
    const bool colour = type == CSequenceColorTrack::kTypeCode;
    const float end = length + 1;
    // A linked track bakes the keys of the track its links end at. With no such track, or one of
    // another type, n stays 0 and the row ends up empty.
    CSequenceBaseTrack* source = SequenceTrack_ResolveLinkEnd(this);
    // Only a track of this track's type has keys this bake can read.
    const auto* store = source != nullptr && source->type == type
                            ? static_cast<const KeyFrameStoreBase*>(source->GetKeyframeStore())
                            : nullptr;
    const int32_t n = store != nullptr ? store->GetKeyframeCount() : 0;
    // Once the row is full, further samples are dropped here without stopping the bake; the
    // message after the loop reports it.
    auto append = [this, channel](float x, float y) {
        if (CurveSample* sample = AddBakeSample(channel)) *sample = CurveSample{x, y};
    };
    for (int32_t k = 0; k < n; ++k) {
        const KeyframeBase* keyframe = store->GetKeyframe(k);
        const KeyframeBase* next = store->GetKeyframe(k + 1);
        const bool last = next == nullptr;
        const float key = keyframe->key;
        const float duration = keyframe->length;

        BakeKey read;
        if (!ReadKey(type, keyframe->channels->Get(channel), channel, read)) {
            // Without a key of its own the channel takes the first key of
            // the map: a colour track for any key, the others only for a
            // curve (a curve's further channels drive the further channels).
            if (!ReadKey(type, keyframe->GetFirstKey(), channel, read)) continue;
            if (!colour && !HasCurve(*read.curve)) continue;
        }

        // A constant is held by a second sample with the same value at the end of its span, so
        // interpolation stays flat across it. With key 10 and duration 5 that sample lies at 14
        // for a colour track and at 15 for the others; a duration of 1 or less needs none.
        if (!HasCurve(*read.curve)) {
            append(key, read.constant);
            if (!keyframe->stretch) {
                if (duration > 1)
                    append(colour ? key + duration - 1 : key + duration, read.constant);
            } else if (last) {
                // The last stretched key holds to one past the sequence length: with length 60 and
                // key 50, end is 61 and the second sample lies at 61.
                if (end - key > 1) append((end - key) + key, read.constant);
            } else if (next->key > key + 1) {
                // With keys at 10 and 20, a colour track holds to 19 and then blends into the next
                // key over one unit, while the others hold up to 20 itself.
                append(colour ? next->key - 1 : next->key, read.constant);
            }
            continue;
        }

        // The span handed to a curve is a whole number, fractions cut off. A stretched key
        // replaces its own duration by the distance to the next key, or to end for the last one;
        // if the next key is not later, the duration stays.
        float span = std::trunc(duration);
        if (keyframe->stretch) {
            if (last) {
                if (end <= 0) continue;
                span = std::trunc(end - key);
            } else if (next->key > key) {
                span = std::trunc(next->key - key);
            }
        }
        CAnimCurve* curve = read.curve->GetCurve();
        if (curve == nullptr) {
            Core_DebugPrintf("Could not find anim curve.\n");
            continue;
        }
        if (curve->channels.empty()) continue;
        const int32_t curveChannels = int32_t(curve->channels.size());
        // Channels beyond the curve's last one share that last one: a curve with 2 channels drives
        // track channel 3 with its channel 1.
        const int32_t curveChannel = channel < curveChannels ? channel : curveChannels - 1;
        // Colour rows hold components as fractions that CSequenceColorTrack::Evaluate multiplies
        // by 255, hence the 1/255 here.
        curve->AppendChannelSamples(this, curveChannel, channel, key, span,
                                    colour ? 1.0f / 255.0f : 1.0f);
    }
    if (RowSampleCount(channel) >= ANIMCURVE_MAX_SAMPLES) {
        Core_DebugPrintf(
            "Sequence track %d (%s) bakes more than %lld samples for channel %d: the rest are "
            "dropped\n",
            serial, name ? name->c_str() : "", static_cast<long long>(ANIMCURVE_MAX_SAMPLES),
            channel);
    }
}

// Returns the number of samples ready for the channel, 0 when there is nothing to evaluate. It may
// rebuild rows, so sample pointers taken before the call must not be used after it.
int32_t CSequenceParameterTrack::PrepareRow(int32_t channel, float length) {
    if (channel < 0 || channel >= PARAMETER_TRACK_MAX_CHANNELS) return 0;
    // A row without samples, be it missing, unbaked or empty, asks for a bake whatever the stamps
    // say.
    bool rebake = channel >= RowCount() || RowSampleCount(channel) <= 0;
    const int32_t now = Sequence_CurrentChangeStamp();
    // The store is asked at most once per value of the stamp counter, so a
    // playing sequence does not walk its keyframes every step.
    if (storeCheckedStamp < now) {
        storeCheckedStamp = now;
        if (IsStoreChangedSince(changeStamp)) rebake = true;
    }
    if (rebake) {
        // One changeStamp covers the whole track, so the other baked rows are redone together with
        // the requested one. Baking just one row and then raising the stamp would leave the others
        // stale but looking current.
        const int32_t last = std::max(RowCount() - 1, channel);
        for (int32_t row = 0; row <= last; ++row) {
            // A row that exists but was never baked stays so, unless it is
            // the one asked for.
            if (row != channel && row < RowCount() && RowSampleCount(row) == -1) continue;
            BakeChannel(row, length);
        }
        // Taken after the bake, so the next store check reports only later changes; the max keeps
        // the stamp from going back.
        changeStamp = std::max(changeStamp, GetStoreChangeStamp());
    }
    return std::max(RowSampleCount(channel), 0);
}

// Expects PrepareRow to have run for the channel. Positions outside the row hold its first or last
// value, and out is left alone when there are no samples.
bool CSequenceParameterTrack::EvaluateRow(int32_t channel, float position, float* out) const {
    const int32_t n = RowSampleCount(channel);
    if (n <= 0) return false;
    const CurveSample* samples = RowSamples(channel);
    if (position < samples[0].x) {
        *out = samples[0].y;
        return true;
    }
    if (position > samples[n - 1].x) {
        *out = samples[n - 1].y;
        return true;
    }
    // The test on mid keeps mid + 1 inside the row. Without interpolation the value steps: for
    // samples (0, 1) and (10, 3), position 5 gives 1, where interpolation gives 2.
    const int32_t mid = CurveSample_Search(samples, n, position);
    *out = interpolation != 0 && mid < n - 1 ? Lerp(samples[mid], samples[mid + 1], position)
                                             : samples[mid].y;
    return true;
}

bool CSequenceParameterTrack::EvaluateChannel(int32_t channel, float position, float length,
                                              float* out) {
    if (out == nullptr) return false;
    if (PrepareRow(channel, length) == 0) return false;
    return EvaluateRow(channel, position, out);
}

bool CSequenceParameterTrack::Evaluate(int32_t channel, float position, float length,
                                       ParameterValue* out) {
    if (out == nullptr || !IsEnabled()) return false;
    IKeyframeStore* own = GetKeyframeStore();
    if (own == nullptr || own->GetKeyframeCount() == 0) return false;
    float value = 0;
    if (!EvaluateChannel(channel, position, length, &value)) return false;
    out->real = value;
    return true;
}

// Ignores the channel and evaluates all four, writing out only if each has a value. Channel 0 goes
// to the top byte, then 3, 2 and 1: values 1, 0.2, 0 and 0.4 become bytes 255, 51, 0 and 102,
// packed as 0xFF660033.
bool CSequenceColorTrack::Evaluate(int32_t /*channel*/, float position, float length,
                                   ParameterValue* out) {
    if (out == nullptr || !IsEnabled()) return false;
    if (store == nullptr || store->GetKeyframeCount() == 0) return false;
    uint32_t bytes[4];
    for (int32_t c = 0; c < 4; ++c) {
        float value = 1;
        if (!EvaluateChannel(c, position, length, &value)) return false;
        const int32_t scaled = Real_TruncateToInt32(double(value * 255.0f));
        // Curve values may leave the range 0 to 1; unclamped, 1.2 would become 306 and spill into
        // the neighbouring byte.
        bytes[c] = uint32_t(std::clamp(scaled, 0, 255));
    }
    out->colour = (bytes[0] << 24) | (bytes[3] << 16) | (bytes[2] << 8) | bytes[1];
    return true;
}

// Differs from EvaluateRow before the first sample, where the parameter's default value counts
// instead of the first sample's, and in how channel 0 and integer parameters are treated.
bool CSequenceAudioEffectTrack::EvaluateChannel(int32_t channel, float position, float length,
                                                float* out) {
    if (out == nullptr) return false;
    const int32_t n = PrepareRow(channel, length);
    if (n == 0) return false;
    const AudioEffectParamTable table = subType == kBusSubType ? AudioBus_GetParameterTable()
                                        : effect != nullptr    ? effect->ParameterTable()
                                                               : AudioEffectParamTable{nullptr, 0};
    // Only the upper bound needs a test, as PrepareRow returned 0 for a negative channel.
    if (table.rows == nullptr || channel >= table.count) return false;
    const AudioEffectParamDesc& parameter = table.rows[channel];

    const CurveSample* samples = RowSamples(channel);
    if (position > samples[n - 1].x) {
        *out = samples[n - 1].y;
        return true;
    }
    const int32_t mid = CurveSample_Search(samples, n, position);
    const bool beforeFirst = position < samples[0].x;
    if (interpolation != 0 && mid < n - 1) {
        CurveSample a = samples[mid];
        CurveSample b = samples[mid + 1];
        // Ahead of the first sample the value ramps from the default at position 0: with default 2
        // and a first sample (10, 4), position 5 gives 3.
        if (beforeFirst) {
            a = CurveSample{0.0f, float(parameter.defaultValue)};
            b = samples[0];
        }
        // Channel 0 never blends but keeps the earlier value. The second test covers a first
        // sample at or before 0, which leaves no width for a ramp.
        if (channel == 0 || !(b.x > a.x)) {
            *out = a.y;
        } else {
            const float value = Lerp(a, b, position);
            *out = parameter.integer ? std::floor(value) : value;
        }
        return true;
    }
    *out = beforeFirst ? float(parameter.defaultValue) : samples[mid].y;
    return true;
}
