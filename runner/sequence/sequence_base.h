// The base of every collected object of the sequence system: registration
// with the collector, the object kind, and the change stamps through which
// derived data (baked curve samples, parameter tables, evaluation results)
// is rebuilt only after its source changed. Main thread, except the final
// release on the collector's thread.
#pragma once

#include <cstdint>

#include "runner/core/object.h"

// Object kinds of the sequence objects.
constexpr int32_t OBJECT_KIND_SEQUENCE = 8;
constexpr int32_t OBJECT_KIND_SEQUENCE_INSTANCE = 9;
constexpr int32_t OBJECT_KIND_SEQUENCE_TRACK = 10;
constexpr int32_t OBJECT_KIND_ANIMCURVE = 11;
constexpr int32_t OBJECT_KIND_ANIMCURVE_CHANNEL = 12;
constexpr int32_t OBJECT_KIND_CURVE_POINT = 13;
constexpr int32_t OBJECT_KIND_KEYFRAME_STORE = 14;
constexpr int32_t OBJECT_KIND_KEYFRAME = 15;
constexpr int32_t OBJECT_KIND_TRACK_KEY = 16;
constexpr int32_t OBJECT_KIND_EVAL_NODE = 18;

// The change-stamp counter: one process-wide 32-bit value starting at 1.
// Stamps compare as signed 32-bit numbers; the counter wraps without
// overflowing.
int32_t Sequence_CurrentChangeStamp();
// Answers the counter's value, then advances it by one.
int32_t Sequence_NextChangeStamp();
// Puts the counter back to 1 (tests, runner reset).
void Sequence_ResetChangeStamp();

class CSequenceBaseClass : public ZQObjectBase {
public:
    // Registered with the collector in the current allocation generation,
    // object kind 0, both stamps the counter's value (which then advances).
    CSequenceBaseClass();

    // The collector's release: the base release, then the object is deleted.
    void Free(bool keepSmallMap) override;
    void FreeDeferred(bool keepSmallMap, DecrefQueue* queue) override;

    // Raises a container's stamp to the newest of its children; nothing here.
    virtual void RefreshChangeStamp();
    // Runs RefreshChangeStamp once per counter value, then answers whether
    // the object changed after the given stamp.
    virtual bool IsChangedSince(int32_t stamp);
    // The object changed: it takes the counter's value, which advances.
    virtual void MarkChanged();

    int32_t changeStamp;
    int32_t refreshedStamp;
};
