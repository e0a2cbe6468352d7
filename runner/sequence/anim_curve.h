// Animation curves: a curve maps a position in 0..1 to a value once per
// named channel. Channels bake their points into a polyline of samples
// (linear, centripetal catmull-rom or cubic bezier) when first needed and
// after any change, and evaluate by a binary search and one interpolation.
// Curves live in one table (AnimCurveManager) and, while there, in the
// collector's object container; channels and points are collected objects
// kept alive by whatever refers to them. Each class is also a script struct
// of a native class. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runner/sequence/sequence_base.h"

class CSequenceParameterTrack;
class GameDataFile;

// Channel types; any other value bakes as linear.
constexpr int32_t ANIMCURVE_LINEAR = 0;
constexpr int32_t ANIMCURVE_CATMULL_ROM = 1;
constexpr int32_t ANIMCURVE_BEZIER = 2;

// The most samples one bake makes; a channel asking for more gets none.
constexpr int64_t ANIMCURVE_MAX_SAMPLES = int64_t(1) << 24;

struct CurveSample {
    float x;
    float y;
};

// The halving search of a sample table: low bound 0, high bound `high`, the
// first probe high / 2, a probe whose x is at most the position raising the
// low bound, until the probe equals the low bound; answers that probe. The
// probes stay below `high`, so a table need not be sorted to be searched
// safely. The curves search with high = count - 1, parameter tracks with
// high = count.
int32_t CurveSample_Search(const CurveSample* samples, int32_t high, float position);

class CCurvePoint : public CSequenceBaseClass {
public:
    // Kind 13, struct "CurvePoint", every field 0.
    CCurvePoint();

    float posx = 0;
    float value = 0;
    float inHandleX = 0;   // bezier control of the segment ending here, relative
    float inHandleY = 0;
    float outHandleX = 0;  // bezier control of the segment starting here, relative
    float outHandleY = 0;
};

class CAnimCurveChannel : public CSequenceBaseClass {
public:
    // Kind 12, struct "AnimationCurveChannel", linear, 16 iterations.
    CAnimCurveChannel();

    bool Mark(uint32_t* liveBits, int32_t bitCount) override;
    // Bakes when a point changed, and takes the newest point stamp.
    void RefreshChangeStamp() override;

    // The value at position (clamped to 0..1); rebakes first when needed.
    // No samples answer 0, one sample its y.
    float Evaluate(float position);
    // True when there are no samples or a point changed since the channel's
    // stamp (points asked at most once per counter value).
    bool NeedsRebake();
    // Refills the samples by type, then takes the newest of its own and the
    // points' stamps.
    void Bake();
    void BakeBezier();
    void BakeCatmullRom();
    // Appends a zeroed sample and answers it for filling.
    CurveSample& AddSample();

    // Stores a point (null leaves an empty entry) with the write barrier.
    void SetPoint(size_t index, CCurvePoint* point);
    void AppendPoint(CCurvePoint* point);

    std::optional<std::string> name;
    int32_t type = ANIMCURVE_LINEAR;
    int32_t iterations = 16;
    std::vector<CCurvePoint*> points;
    std::vector<CurveSample> samples;  // empty: still to be baked
};

class CAnimCurve : public CSequenceBaseClass {
public:
    // Kind 11, struct "AnimationCurve", index -1, no channels.
    CAnimCurve();

    bool Mark(uint32_t* liveBits, int32_t bitCount) override;
    // Leave the curve table and the object container first.
    void Free(bool keepSmallMap) override;
    void ClearWeakRefs() override;
    // Takes the newest stamp of the channels changed since its own.
    void RefreshChangeStamp() override;

    // Appends the samples of one channel to a parameter track's bake row as
    // (xScale * x + xOffset, yScale * y), baking the channel first when it
    // needs it (it then takes a new stamp). An empty entry appends nothing;
    // so does a full row.
    void AppendChannelSamples(CSequenceParameterTrack* track, int32_t channel, int32_t row, float xOffset,
                              float xScale, float yScale);
    // Stores a channel (null leaves an empty entry) with the write barrier.
    void SetChannel(size_t index, CAnimCurveChannel* channel);
    void AppendChannel(CAnimCurveChannel* channel);

    int32_t index = -1;
    std::optional<std::string> name;
    std::vector<CAnimCurveChannel*> channels;
    bool loadedFromGameData = false;
};

// The table of curves. A curve's index is its slot; a curve in the table is
// also in the collector's object container.
namespace AnimCurveManager {
// The curve of a slot; null outside the table or for an empty slot.
CAnimCurve* GetCurve(int32_t index);
// A new curve in the lowest empty slot (the slots double when every one is
// counted as used), entered in the object container.
CAnimCurve* CreateCurve();
// Empties the curve's slot and lets the collector have it; null or a curve
// not in the table: nothing.
void DestroyCurve(CAnimCurve* curve);
bool Contains(const CAnimCurve* curve);
bool IsValid(int32_t index);
// The first curve in slot order whose name equals the text exactly; -1.
int32_t FindByName(const char* name);
// The curve's name ("" for an unnamed curve); null for an invalid index.
const char* GetName(int32_t index);
// The occupied slots, ascending.
std::vector<int32_t> ListIds();
// Number of slots, and the count of slots taken as used.
int32_t SlotCount();
int32_t LiveCount();
}  // namespace AnimCurveManager

// A struct value: the curve it holds, or null for another kind. Any other
// value: a reference index of type "animcurve" checked against the table
// (the standard reference errors are raised), then its curve.
CAnimCurve* AnimCurve_FromValue(const RValue* args, int32_t argc, int32_t index);

// Start-up: an empty table, and the table's view for the asset lookup.
void AnimCurve_Init();
// Reads the ACRV chunk (its data after the chunk head) into the table,
// replacing it. Every record, count and string is checked against the file
// first; a bad chunk fails the file's load naming the curve, and leaves the
// table empty.
bool AnimCurve_LoadChunk(const uint8_t* chunk, uint32_t size, GameDataFile& file);
// Shutdown: every curve leaves the object container, the table is freed.
void AnimCurve_FreeAll();

// The animcurve_* rows of the resource table get their bodies.
void Builtins_AnimCurve_Install();
