// The position queries of keyframe stores: the keyframes the play head met
// during a step, the keyframe active at a position and a keyframe's length.
// They run every step for every timed track: no allocation, no copying.
#include <cfloat>

#include "runner/sequence/keyframe_store.h"

namespace {

// The largest index whose key passes the test (0 when none does), by the
// halving search whose first probe is count / 2 and which stops when the
// probe equals the low bound: which keyframe reaches into a segment depends
// on exactly this answer.
template <typename Passes>
int32_t LastKeyPassing(const KeyFrameStoreBase& store, int32_t count, Passes passes) {
    int32_t low = 0;
    int32_t high = count;
    int32_t probe = count / 2;
    while (probe != low) {
        // Probes stay below count, so every keyframe probed exists.
        const KeyframeBase* keyframe = store.GetKeyframe(probe);
        if (keyframe == nullptr) break;
        if (passes(keyframe->key)) {
            low = probe;
        } else {
            high = probe;
        }
        probe = (low + high) / 2;
    }
    return low;
}

}  // namespace

bool KeyFrameStoreBase::GetKeyframeIndexRange(float a, float b, int32_t& start, int32_t& end, float direction,
                                              bool closeEnds, float length) const {
    if (count == 0) return false;
    const float lo = a < b ? a : b;
    const float hi = a < b ? b : a;
    const bool backward = a > b;
    bool loIncluded = true;
    bool hiIncluded = true;
    if (direction > 0) {
        hiIncluded = closeEnds && hi == length;
    } else {
        loIncluded = closeEnds && lo == 0;
    }

    const float firstKey = keyframes[0]->key;
    if (firstKey > hi || (firstKey == hi && !hiIncluded)) return false;

    int32_t i = LastKeyPassing(*this, count, [lo](float key) { return key <= lo; });
    const KeyframeBase* reaching = keyframes[size_t(i)];
    const float reachEnd = reaching->key + reaching->length;
    if (reachEnd < lo || (reachEnd == lo && !loIncluded)) ++i;

    const int32_t j = hiIncluded ? LastKeyPassing(*this, count, [hi](float key) { return key <= hi; })
                                 : LastKeyPassing(*this, count, [hi](float key) { return key < hi; });
    if (j < i) return false;
    start = backward ? j : i;
    end = backward ? i : j;
    return true;
}

bool KeyFrameStoreBase::FindKeyframesInRange(int32_t loopMode, float stepFactor, float length, float from, float to,
                                             float direction, int32_t starts[2], int32_t ends[2], bool closeEnds,
                                             bool wrapped) const {
    starts[0] = starts[1] = ends[0] = ends[1] = -1;
    const bool forward = direction > 0;
    bool found = false;
    // Segment 0 and segment 1 of the step, each searched only when asked.
    auto segment = [&](int32_t s, float a, float b, float d, bool close, float len) {
        if (GetKeyframeIndexRange(a, b, starts[s], ends[s], d, close, len)) found = true;
    };
    switch (loopMode) {
    case 0:
        segment(0, from, to, direction, closeEnds, length);
        break;
    case 1:
        if (forward) {
            if (!wrapped && from <= to) {
                segment(0, from, to, direction, closeEnds, length);
            } else {
                if (!(closeEnds && from == length)) segment(0, from, length, direction, closeEnds, length);
                segment(1, 0, to, direction, closeEnds, length);
            }
        } else {
            if (!wrapped && to <= from) {
                segment(0, from, to, direction, closeEnds, length);
            } else {
                if (!(closeEnds && from == 0)) segment(0, from, 0, direction, closeEnds, length);
                segment(1, length, to, direction, closeEnds, length);
            }
        }
        break;
    case 2: {
        // A move shorter than this counts as a turn at an end.
        const float turnBelow = 0.99f * (stepFactor > 0 ? 1.0f / stepFactor : 0.0f);
        if (forward) {
            if (!wrapped && from <= to && !(turnBelow > to - from)) {
                segment(0, from, to, direction, false, -1);
            } else {
                if (!(closeEnds && from <= 0)) segment(0, from, 0, -direction, false, -1);
                segment(1, 0, to, direction, closeEnds, length);
            }
        } else {
            if (!wrapped && to <= from && !(turnBelow > from - to)) {
                segment(0, from, to, direction, false, -1);
            } else {
                if (!(closeEnds && length <= from)) segment(0, from, length, -direction, false, -1);
                segment(1, length, to, direction, closeEnds, length);
            }
        }
        break;
    }
    default:
        break;
    }
    return found;
}

namespace {

// How far keyframe k reaches from its key: its length, or for a stretched
// one the distance to the next key, without bound for the last.
float Extent(const KeyFrameStoreBase& store, int32_t k) {
    const KeyframeBase* keyframe = store.GetKeyframe(k);
    if (keyframe == nullptr) return 0.0f;
    if (!keyframe->stretch) return keyframe->length;
    const KeyframeBase* next = store.GetKeyframe(k + 1);
    return next != nullptr ? next->key - keyframe->key : FLT_MAX;
}

bool Covers(const KeyFrameStoreBase& store, int32_t k, float position) {
    const KeyframeBase* keyframe = store.GetKeyframe(k);
    if (keyframe == nullptr) return false;
    const float key = keyframe->key;
    return key <= position && position < key + Extent(store, k);
}

// The halving search of the active keyframe; the index it stops at, or the
// covering index as soon as it probes one.
int32_t ActiveProbe(const KeyFrameStoreBase& store, int32_t n, float position) {
    int32_t lo = 0;
    int32_t hi = n;
    int32_t mid = n / 2;
    while (mid != lo) {
        if (Covers(store, mid, position)) return mid;
        const KeyframeBase* keyframe = store.GetKeyframe(mid);
        if (keyframe == nullptr) break;
        if (keyframe->key <= position) {
            lo = mid;
        } else {
            hi = mid;
        }
        mid = (lo + hi) / 2;
    }
    return mid;
}

}  // namespace

int32_t KeyFrameStoreBase::FindKeyframeAt(float position) const {
    if (count == 0) return -1;
    const int32_t mid = ActiveProbe(*this, count, position);
    return Covers(*this, mid, position) ? mid : -1;
}

int32_t KeyFrameStoreBase::FindKeyframeAt(float position, float endPosition) const {
    if (count == 0) return -1;
    const int32_t mid = ActiveProbe(*this, count, position);
    if (Covers(*this, mid, position)) return mid;
    // The last keyframe includes the sequence's end.
    if (mid == count - 1 && position == endPosition && keyframes[size_t(mid)]->key + Extent(*this, mid) == endPosition) {
        return mid;
    }
    return -1;
}

float KeyFrameStoreBase::GetKeyframeLength(int32_t index, float endPosition) const {
    const KeyframeBase* keyframe = GetKeyframe(index);
    if (keyframe == nullptr) return 0;
    if (!keyframe->stretch) return keyframe->length;
    const KeyframeBase* next = GetKeyframe(index + 1);
    return (next != nullptr ? next->key : endPosition) - keyframe->key - 1;
}
