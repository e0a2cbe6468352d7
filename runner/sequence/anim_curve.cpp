// The three curve classes, their baking and evaluation, and the curve table.
#include "runner/sequence/anim_curve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <unordered_set>

#include "runner/asset/asset_lookup.h"
#include "runner/core/arguments.h"
#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/sequence/anim_curve_internal.h"
#include "runner/sequence/sequence_track.h"

namespace {

// The curve table. The live count is the number of slots in use, except
// after the chunk reader, which counts every entry of the chunk.
// `members` holds the curves in the slots, so that asking whether a curve
// is in the table costs the same for any table size: a file's sequences can
// hold many curves each asked about when it goes.
struct CurveTable {
    // A curve's position here is its id, so curves are never moved to close a gap; null marks an
    // empty slot.
    std::vector<CAnimCurve*> slots;
    std::unordered_set<const CAnimCurve*> members;
    int32_t liveCount = 0;
    // Only a lower bound: the slot it names may itself be in use.
    size_t lowestFree = 0;  // no slot below it is empty
};
CurveTable g_table;

// Takes the curve out of its slot and out of the object container when it
// is still there.
void LeaveTable(CAnimCurve* curve) {
    // Free, ClearWeakRefs and DestroyCurve can all reach this for the same curve. The erase tells
    // whether it was still a member, so the count drops and the container is told only once.
    if (g_table.members.erase(curve) == 0) return;
    std::vector<CAnimCurve*>& slots = g_table.slots;
    auto at = slots.end();
    // The index is a shortcut, believed only if that slot really holds this curve; otherwise the
    // whole table is searched.
    if (curve->index >= 0 && size_t(curve->index) < slots.size() && slots[size_t(curve->index)] == curve) {
        at = slots.begin() + curve->index;
    } else {
        at = std::find(slots.begin(), slots.end(), curve);
    }
    if (at == slots.end()) return;
    *at = nullptr;
    // Keeps the bound true: with lowestFree at 5, emptying slot 2 brings it down to 2, and
    // CreateCurve will reuse that slot.
    g_table.lowestFree = std::min(g_table.lowestFree, size_t(at - slots.begin()));
    --g_table.liveCount;
    ObjectContainer_Remove(curve);
}

// The catmull-rom baker's scratch list of normalised, padded points; grown
// only when a channel has more points than any before.
std::vector<CurveSample> g_catmullScratch;

// The knot spacing of centripetal catmull-rom between two points: the
// square root of their distance, with coincident points 0.1 apart.
double KnotStep(const CurveSample& a, const CurveSample& b) {
    // Points a distance of 4 apart give a step of 2. Coincident points must not give 0, because
    // Blend divides by differences of these steps, and the padded ends of the catmull-rom bake are
    // always coincident.
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    float squared = dx * dx + dy * dy;
    if (squared == 0.0f) squared = 0.0001f;
    return std::pow(std::sqrt(double(squared)), 0.5);
}

// ((tb - t) p + (t - ta) q) / (tb - ta), per coordinate in double precision,
// rounded to float.
CurveSample Blend(const CurveSample& p, const CurveSample& q, double ta, double tb, double t) {
    // The weights add up to 1: for ta 0, tb 2 and t 0.5 they are 0.75 and 0.25. A t outside ta to
    // tb extends the line, which the catmull-rom bake relies on. The caller ensures that ta and tb
    // differ.
    const double wp = (tb - t) / (tb - ta);
    const double wq = (t - ta) / (tb - ta);
    return CurveSample{float(wp * double(p.x) + wq * double(q.x)), float(wp * double(p.y) + wq * double(q.y))};
}

// The number of samples a bake of this shape makes, counted in 64 bits.
int64_t SampleCount(int32_t type, size_t pointCount, int32_t iterations) {
    // Four points with 8 iterations make 3 * 16 + 1 = 49 samples as bezier and 25 as catmull-rom;
    // the 1 is the closing point. Counting in 64 bits lets Bake compare the product with its limit
    // before anything is reserved.
    const int64_t n = int64_t(pointCount);
    if (type == ANIMCURVE_BEZIER || type == ANIMCURVE_CATMULL_ROM) {
        if (n < 2) return 0;
        const int64_t perSegment = iterations <= 0 ? 0 : int64_t(iterations) * (type == ANIMCURVE_BEZIER ? 2 : 1);
        return (n - 1) * perSegment + 1;
    }
    return n;
}

}  // namespace

CCurvePoint::CCurvePoint() {
    objectKind = OBJECT_KIND_CURVE_POINT;
    AnimCurve_SetupPointStruct(this);
}

CAnimCurveChannel::CAnimCurveChannel() {
    objectKind = OBJECT_KIND_ANIMCURVE_CHANNEL;
    AnimCurve_SetupChannelStruct(this);
}

bool CAnimCurveChannel::Mark(uint32_t* liveBits, int32_t bitCount) {
    // If the base mark returns false the points are not visited and the caller gets false as well.
    if (!CSequenceBaseClass::Mark(liveBits, bitCount)) return false;
    for (CCurvePoint* point : points) {
        if (point != nullptr) GC_MarkObject(point, false, this);
    }
    return true;
}

// The index must already exist; it is not checked. The barrier tells the collector about the new
// reference, so points should be stored through here and not written into the vector directly. The
// baked samples are left as they are.
void CAnimCurveChannel::SetPoint(size_t at, CCurvePoint* point) {
    points[at] = point;
    if (point != nullptr) GC_WriteBarrier(this, point);
}

void CAnimCurveChannel::AppendPoint(CCurvePoint* point) {
    // The slot is made empty first so that the point itself goes in through SetPoint and its
    // barrier.
    points.push_back(nullptr);
    SetPoint(points.size() - 1, point);
}

// The reference holds only until the next sample is added, since the vector may move its storage.
CurveSample& CAnimCurveChannel::AddSample() {
    samples.push_back(CurveSample{0.0f, 0.0f});
    return samples.back();
}

// Asking has a side effect: the points are examined at most once per value of the global change
// stamp. A caller that gets true must bake at once, because a second call at the same stamp
// returns false if there are still old samples.
bool CAnimCurveChannel::NeedsRebake() {
    if (samples.empty()) return true;
    const int32_t now = Sequence_CurrentChangeStamp();
    if (!(refreshedStamp < now)) return false;
    refreshedStamp = now;
    for (CCurvePoint* point : points) {
        if (point != nullptr && point->IsChangedSince(changeStamp)) return true;
    }
    return false;
}

void CAnimCurveChannel::Bake() {
    // Cleared before any check, so a bake that is refused leaves no samples and Evaluate then
    // returns 0.
    samples.clear();
    const int64_t count = SampleCount(type, points.size(), iterations);
    if (count > ANIMCURVE_MAX_SAMPLES) {
        Core_DebugPrintf("Animation curve channel asks for %lld samples, more than the %lld a channel can have: "
                         "it has none\n",
                         static_cast<long long>(count), static_cast<long long>(ANIMCURVE_MAX_SAMPLES));
    } else if (type == ANIMCURVE_CATMULL_ROM) {
        BakeCatmullRom();
    } else if (type == ANIMCURVE_BEZIER) {
        BakeBezier();
    } else {
        // Any other type uses the points themselves as samples, joined by straight lines in
        // Evaluate.
        samples.reserve(points.size());
        for (const CCurvePoint* point : points) {
            if (point != nullptr) AddSample() = CurveSample{point->posx, point->value};
        }
    }
    // The stamp rises to that of the newest point and never falls: 5 with points at 3, 9 and 7
    // becomes 9. This happens even if no samples were made.
    int32_t newest = changeStamp;
    for (const CCurvePoint* point : points) {
        if (point != nullptr) newest = std::max(newest, point->changeStamp);
    }
    changeStamp = newest;
}

void CAnimCurveChannel::BakeBezier() {
    const size_t n = points.size();
    // A missing point anywhere gives up the whole bake without a message; only too few points are
    // logged.
    if (n < 2 || std::find(points.begin(), points.end(), nullptr) != points.end()) {
        if (n < 2) Core_DebugPrintf("Cannot evaluate bezier animation curve, a minimum of 2 points is required\n");
        return;
    }
    const int32_t steps = iterations > 0 ? 2 * iterations : 0;
    // With 8 iterations there are 16 steps of 0.0625. Without iterations no segment is sampled and
    // only the last point is added.
    const float dt = steps > 0 ? 1.0f / float(steps) : 0.0f;
    samples.reserve(size_t(SampleCount(ANIMCURVE_BEZIER, n, iterations)));
    for (size_t i = 0; i + 1 < n; ++i) {
        const CCurvePoint& a = *points[i];
        const CCurvePoint& b = *points[i + 1];
        const float p0x = a.posx, p0y = a.value;
        // Handles are offsets from their own point, so a point at x 0.2 with an out handle of 0.1
        // has its control point at 0.3.
        const float p1x = p0x + a.outHandleX, p1y = p0y + a.outHandleY;
        const float p3x = b.posx, p3y = b.value;
        const float p2x = p3x + b.inHandleX, p2y = p3y + b.inHandleY;
        for (int32_t j = 0; j < steps; ++j) {
            // t stops one step short of 1, because the next segment starts with that very point;
            // the line after the loops adds the final one.
            const float t = float(j) * dt;
            const float u = 1.0f - t;
            // The cubic Bernstein weights, at t 0.5 equal to 0.125, 0.375, 0.375 and 0.125. Steps
            // are even in t, not in x, which is why Evaluate searches for its segment.
            const float w0 = u * u * u;
            const float w1 = 3.0f * u * u * t;
            const float w2 = 3.0f * u * t * t;
            const float w3 = t * t * t;
            AddSample() = CurveSample{w0 * p0x + w1 * p1x + w2 * p2x + w3 * p3x,
                                      w0 * p0y + w1 * p1y + w2 * p2y + w3 * p3y};
        }
    }
    AddSample() = CurveSample{points[n - 1]->posx, points[n - 1]->value};
}

void CAnimCurveChannel::BakeCatmullRom() {
    const size_t n = points.size();
    if (n < 2 || std::find(points.begin(), points.end(), nullptr) != points.end()) {
        if (n < 2) Core_DebugPrintf("Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required\n");
        return;
    }
    // Values are normalised to 0..1 while sampling when their range is
    // wider than 1, and scaled back afterwards.
    float low = points[0]->value;
    float high = low;
    for (const CCurvePoint* point : points) {
        low = std::min(low, point->value);
        high = std::max(high, point->value);
    }
    // The knot spacing mixes x and value in one distance, so a wide value range would drown x. For
    // values 10 to 60 the scale is 50 and 30 becomes 0.4; the samples are turned back by 0.4 * 50
    // + 10.
    const float range = high - low;
    const float scale = range > 1.0f ? range : 1.0f;
    if (g_catmullScratch.size() < n + 2) g_catmullScratch.resize(n + 2);
    CurveSample* padded = g_catmullScratch.data();
    // Shifted by one to leave room for a copy of each end point. Three points fill five entries,
    // and the two segments read entries 0 to 3 and 1 to 4.
    for (size_t i = 0; i < n; ++i) padded[i + 1] = CurveSample{points[i]->posx, (points[i]->value - low) / scale};
    padded[0] = padded[1];
    padded[n + 1] = padded[n];

    samples.reserve(size_t(SampleCount(ANIMCURVE_CATMULL_ROM, n, iterations)));
    for (size_t k = 0; k + 1 < n; ++k) {
        const CurveSample& q0 = padded[k];
        const CurveSample& q1 = padded[k + 1];
        const CurveSample& q2 = padded[k + 2];
        const CurveSample& q3 = padded[k + 3];
        const double t0 = 0.0;
        // Knots add up from 0, and since KnotStep is above 0 they strictly increase, as the
        // divisions in Blend need.
        const double t1 = t0 + KnotStep(q0, q1);
        const double t2 = t1 + KnotStep(q1, q2);
        const double t3 = t2 + KnotStep(q2, q3);
        float previousX = q1.x;
        for (int32_t j = 0; j < iterations; ++j) {
            const double t = t1 + double(j) * (t2 - t1) / double(iterations);
            // Three blends are narrowed to two and then one. At t equal to t1 both a1 and a2 are
            // q1, so b1 and c are too: the curve passes through its points.
            const CurveSample a1 = Blend(q0, q1, t0, t1, t);
            const CurveSample a2 = Blend(q1, q2, t1, t2, t);
            const CurveSample a3 = Blend(q2, q3, t2, t3, t);
            const CurveSample b1 = Blend(a1, a2, t0, t2, t);
            const CurveSample b2 = Blend(a2, a3, t1, t3, t);
            const CurveSample c = Blend(b1, b2, t1, t2, t);
            // Evaluate's search needs x in ascending order, but the spline can swing back. After
            // 0.40 a computed 0.38 is held at 0.40, and no sample passes the segment's end.
            float x = std::max(c.x, previousX);
            x = std::min(x, q2.x);
            previousX = x;
            // Only the value was normalised, so x is stored unchanged.
            AddSample() = CurveSample{x, c.y * scale + low};
        }
    }
    AddSample() = CurveSample{points[n - 1]->posx, points[n - 1]->value};
}

float CAnimCurveChannel::Evaluate(float position) {
    // Baking is left until a value is asked for, so edits to several points between two
    // evaluations cost one bake.
    if (NeedsRebake()) {
        Bake();
        MarkChanged();
    }
    const size_t n = samples.size();
    if (n == 0) return 0.0f;
    if (n == 1) return samples[0].y;
    const float p = std::clamp(position, 0.0f, 1.0f);
    // Passing the last index as the upper end keeps the result at n - 2 or below, so mid + 1 is
    // always a sample.
    const size_t mid = size_t(CurveSample_Search(samples.data(), int32_t(n - 1), p));
    const CurveSample& a = samples[mid];
    const CurveSample& b = samples[mid + 1];
    // Two samples at the same x would divide by zero below.
    if (a.x == b.x) return a.y;
    // Between (0.25, 10) and (0.5, 20) position 0.3 gives 10 + 0.05 / 0.25 * 10 = 12. Positions
    // before the first sample or after the last extend the line of the end segment.
    return a.y + (p - a.x) / (b.x - a.x) * (b.y - a.y);
}

// One changed point is enough to stop the loop, since Bake reads all points and takes the newest
// stamp among them.
void CAnimCurveChannel::RefreshChangeStamp() {
    for (CCurvePoint* point : points) {
        if (point != nullptr && point->IsChangedSince(changeStamp)) {
            Bake();
            return;
        }
    }
}

CAnimCurve::CAnimCurve() {
    // AnimCurve_FromValue tests this kind before it casts an object to a curve.
    objectKind = OBJECT_KIND_ANIMCURVE;
    AnimCurve_SetupCurveStruct(this);
}

bool CAnimCurve::Mark(uint32_t* liveBits, int32_t bitCount) {
    if (!CSequenceBaseClass::Mark(liveBits, bitCount)) return false;
    for (CAnimCurveChannel* channel : channels) {
        if (channel != nullptr) GC_MarkObject(channel, false, this);
    }
    return true;
}

void CAnimCurve::Free(bool keepSmallMap) {
    // Taken out before the base class frees the object, so no slot is left pointing at it.
    LeaveTable(this);
    CSequenceBaseClass::Free(keepSmallMap);
}

void CAnimCurve::ClearWeakRefs() {
    LeaveTable(this);
    CSequenceBaseClass::ClearWeakRefs();
}

void CAnimCurve::RefreshChangeStamp() {
    // All channels are compared with the stamp held on entry, not the one being raised: channels
    // at 9 and 7 against 5 leave 9.
    const int32_t entry = changeStamp;
    for (CAnimCurveChannel* channel : channels) {
        if (channel != nullptr && channel->IsChangedSince(entry)) changeStamp = std::max(changeStamp, channel->changeStamp);
    }
}

int32_t CurveSample_Search(const CurveSample* samples, int32_t high, float position) {
    int32_t lo = 0;
    int32_t hi = high;
    int32_t mid = high / 2;
    // The answer stays from lo up to but not including hi, and the loop ends when they are
    // neighbours. For x values 0, 0.25, 0.5, 1 with high 3 and position 0.6, mid goes from 1 to 2
    // and 2 is returned. Among equal x values the search moves to the later one.
    while (mid != lo) {
        if (samples[mid].x <= position) {
            lo = mid;
        } else {
            hi = mid;
        }
        mid = (lo + hi) / 2;
    }
    return mid;
}

void CAnimCurve::AppendChannelSamples(CSequenceParameterTrack* track, int32_t channel, int32_t row, float xOffset,
                                      float xScale, float yScale) {
    if (track == nullptr || channel < 0 || size_t(channel) >= channels.size()) return;
    CAnimCurveChannel* source = channels[size_t(channel)];
    if (source == nullptr) return;
    // The samples are read directly here, without Evaluate, so the same refresh has to come first.
    if (source->NeedsRebake()) {
        source->Bake();
        source->MarkChanged();
    }
    for (const CurveSample& sample : source->samples) {
        CurveSample* out = track->AddBakeSample(row);
        // Stops at the first sample the track does not give; those already added remain. The
        // offset applies to x alone: with offset 30 and scale 60, x 0.5 lands at 60.
        if (out == nullptr) return;
        *out = CurveSample{xScale * sample.x + xOffset, yScale * sample.y};
    }
}

// Same contract as the channel's SetPoint: an existing index, and the barrier for the collector.
void CAnimCurve::SetChannel(size_t at, CAnimCurveChannel* channel) {
    channels[at] = channel;
    if (channel != nullptr) GC_WriteBarrier(this, channel);
}

void CAnimCurve::AppendChannel(CAnimCurveChannel* channel) {
    channels.push_back(nullptr);
    SetChannel(channels.size() - 1, channel);
}

namespace AnimCurveManager {

// Null stands both for an index outside the table and for an empty slot, so callers need one test
// only.
CAnimCurve* GetCurve(int32_t index) {
    if (index < 0 || size_t(index) >= g_table.slots.size()) return nullptr;
    return g_table.slots[size_t(index)];
}

CAnimCurve* CreateCurve() {
    std::vector<CAnimCurve*>& slots = g_table.slots;
    // The table doubles once the count reaches its size. After loading, the count includes empty
    // entries: three entries with one gap grow to 6 on the next create, yet the new curve still
    // goes into the gap, as the search starts from 0.
    if (size_t(g_table.liveCount) >= slots.size()) slots.resize(slots.empty() ? 1 : slots.size() * 2, nullptr);
    // The search starts where the last one ended, so filling the table
    // one curve at a time costs as much as its slots.
    auto free = std::find(slots.begin() + std::ptrdiff_t(std::min(g_table.lowestFree, slots.size())), slots.end(),
                          nullptr);
    if (free == slots.end()) {
        // Only when the live count undercounts the slots in use.
        slots.resize(slots.size() * 2, nullptr);
        free = std::find(slots.begin(), slots.end(), nullptr);
    }
    // Everything up to the found slot is now in use, so the bound moves just past it; it may equal
    // the table's size, meaning no known gap.
    g_table.lowestFree = size_t(free - slots.begin()) + 1;
    auto* curve = new CAnimCurve();
    *free = curve;
    g_table.members.insert(curve);
    curve->index = int32_t(free - slots.begin());
    ++g_table.liveCount;
    ObjectContainer_Add(curve);
    return curve;
}

// Only takes the curve out of the table and the object container; the object is not deleted here.
void DestroyCurve(CAnimCurve* curve) {
    if (curve != nullptr) LeaveTable(curve);
}

bool Contains(const CAnimCurve* curve) {
    // The pointer is looked up by value and not read through.
    return curve != nullptr && g_table.members.count(curve) != 0;
}

bool IsValid(int32_t index) { return GetCurve(index) != nullptr; }

int32_t FindByName(const char* name) {
    if (name == nullptr) return -1;
    for (size_t i = 0; i < g_table.slots.size(); ++i) {
        const CAnimCurve* curve = g_table.slots[i];
        // The match is exact and the lowest index wins; curves without a name are passed over.
        if (curve != nullptr && curve->name && *curve->name == name) return int32_t(i);
    }
    return -1;
}

const char* GetName(int32_t index) {
    const CAnimCurve* curve = GetCurve(index);
    if (curve == nullptr) return nullptr;
    // An unnamed curve gives an empty string, so null always means that there is no curve. The
    // text belongs to the curve and lasts no longer than its name.
    return curve->name ? curve->name->c_str() : "";
}

std::vector<int32_t> ListIds() {
    std::vector<int32_t> ids;
    for (size_t i = 0; i < g_table.slots.size(); ++i) {
        if (g_table.slots[i] != nullptr) ids.push_back(int32_t(i));
    }
    return ids;
}

// Empty slots are included, which makes this the bound for indices, not the number of curves.
int32_t SlotCount() { return int32_t(g_table.slots.size()); }
int32_t LiveCount() { return g_table.liveCount; }

}  // namespace AnimCurveManager

namespace {

int32_t AssetCount() { return AnimCurveManager::SlotCount(); }

}  // namespace

// Entered once the table exists: the lookup's count, names and search.
void AnimCurve_Init() {
    AnimCurve_FreeAll();
    // Static because the lookup is handed its address, which must outlive this call.
    static const AssetTable kCurves{AssetCount, AnimCurveManager::GetName, AnimCurveManager::FindByName};
    Asset_SetTable(ASSET_ANIMCURVE, &kCurves);
}

void AnimCurve_FreeAll() {
    for (CAnimCurve* curve : g_table.slots) {
        if (curve == nullptr) continue;
        // The curves are detached, not deleted, so one still held elsewhere must not keep an index
        // into the table.
        curve->index = -1;
        ObjectContainer_Remove(curve);
    }
    g_table.slots.clear();
    g_table.slots.shrink_to_fit();
    g_table.members.clear();
    g_table.liveCount = 0;
    g_table.lowestFree = 0;
}

// Loaded-table entry used by the chunk reader: the slots become the given
// curves (null: empty), each entered in the object container, and the live
// count the number of entries.
void AnimCurve_EnterLoaded(std::vector<CAnimCurve*> curves) {
    // Runs first so that the previous curves leave the object container; it also puts lowestFree
    // back to 0, the right bound for a list that may have gaps.
    AnimCurve_FreeAll();
    g_table.slots = std::move(curves);
    g_table.liveCount = int32_t(g_table.slots.size());
    for (size_t i = 0; i < g_table.slots.size(); ++i) {
        CAnimCurve* curve = g_table.slots[i];
        if (curve == nullptr) continue;
        curve->index = int32_t(i);
        curve->loadedFromGameData = true;
        g_table.members.insert(curve);
        ObjectContainer_Add(curve);
    }
}

CAnimCurve* AnimCurve_FromValue(const RValue* args, int32_t argc, int32_t at) {
    if (at < argc && RValue_Kind(&args[at]) == VALUE_OBJECT) {
        ZQObjectBase* object = args[at].obj;
        // An object of another kind gives null; it is not tried as an index.
        return object != nullptr && object->objectKind == OBJECT_KIND_ANIMCURVE ? static_cast<CAnimCurve*>(object)
                                                                                : nullptr;
    }
    const int32_t index = Arg_GetRefIndexChecked(args, argc, at, int32_t(Asset_RefType(ASSET_ANIMCURVE)),
                                                 AnimCurveManager::SlotCount(), nullptr, false, false);
    // The index may name an empty slot, so the result can be null on this path too.
    return AnimCurveManager::GetCurve(index);
}
