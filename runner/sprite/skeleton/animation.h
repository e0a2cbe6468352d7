// Animations as data: each is a list of timelines, each timeline a list of
// keys (frames) in time order for one bone, slot or attachment. Curve
// timelines hold per key the time and the channel values, and how the
// values move on to the next key: linearly, stepped, or along a Bezier
// curve per channel given by its two handles (cx1, cy1, cx2, cy2, in
// seconds and in the channel's unit). Posing reads these.
#pragma once

#include <cstdint>

#include "runner/sprite/skeleton/kit_memory.h"

namespace skel {

class EventData;
class VertexAttachment;

enum class TimelineKind : int32_t {
    Rotate, Translate, TranslateX, TranslateY, Scale, ScaleX, ScaleY, Shear, ShearX, ShearY,
    Attachment, Rgba, Rgb, Alpha, Rgba2, Rgb2, Deform, DrawOrder, Event,
};

enum class CurveType : uint8_t { Linear, Stepped, Bezier };

class Timeline : public KitObject {
public:
    virtual ~Timeline() = default;
    TimelineKind Kind() const { return kind_; }
    int32_t FrameCount() const { return int32_t(times.size()); }

    KitVector<float> times;

protected:
    explicit Timeline(TimelineKind kind) : kind_(kind) {}

private:
    TimelineKind kind_;
};

// Channels per key of a curve timeline kind (0 for the others).
int32_t Timeline_Channels(TimelineKind kind);
// The kind's name as in the dump texts ("rotate", "rgba2", ...).
const char* Timeline_KindName(TimelineKind kind);

// Bone transforms, slot colours and deforms: per key its channel values and
// the curve to the next key.
class CurveTimeline : public Timeline {
public:
    CurveTimeline(TimelineKind kind, int32_t target) : Timeline(kind), target(target), channels(Timeline_Channels(kind)) {}
    // The bone (bone kinds) or slot (colour and deform kinds) index.
    int32_t target;
    int32_t channels;
    // channels values per key (empty for deform, which keeps vertices).
    KitVector<float> values;
    KitVector<CurveType> curves;
    // 4 per channel per key (zero unless that key's curve is Bezier).
    KitVector<float> handles;
};

// A slot's attachment by name per key; a key without a name clears it.
class AttachmentTimeline : public Timeline {
public:
    explicit AttachmentTimeline(int32_t slot) : Timeline(TimelineKind::Attachment), slot(slot) {}
    int32_t slot;
    KitVector<KitString> names;
    KitVector<uint8_t> hasName;
};

// Offsets of a vertex attachment's vertices per key, as read: a key gives
// values for DeformLength entries from its offset on (zero elsewhere; not
// added to the setup vertices). Keys keep only what the text gives.
class DeformTimeline : public CurveTimeline {
public:
    DeformTimeline(int32_t slot, VertexAttachment* attachment)
        : CurveTimeline(TimelineKind::Deform, slot), attachment(attachment) {}
    VertexAttachment* attachment;  // held by a skin of the same skeleton data
    int32_t deformLength = 0;
    // Per key: where its values start in values, how many, and the entry
    // the first one is for.
    KitVector<int32_t> keyStart, keyCount, keyOffset;

    // Writes key's whole array (deformLength entries) to out.
    void KeyVertices(int32_t key, float* out) const;
};

// The draw order per key as read: the slots that move, each with its
// offset from its setup place (slots in setup order, places checked), or
// none for a key that gives back the setup order.
class DrawOrderTimeline : public Timeline {
public:
    DrawOrderTimeline(int32_t slotCount) : Timeline(TimelineKind::DrawOrder), slotCount(slotCount) {}
    int32_t slotCount;
    KitVector<uint8_t> hasOrder;
    // Per key: where its (slot, offset) pairs start in moves, and how many.
    KitVector<int32_t> keyStart, keyCount;
    KitVector<int32_t> moves;  // slot, offset, slot, offset, ...

    // Writes key's order (slotCount slot indices, the slot drawn at each
    // place) to out; the setup order for a key without offsets.
    void OrderAt(int32_t key, int32_t* out) const;
};

struct Event {
    float time = 0;
    EventData* data = nullptr;
    int32_t intValue = 0;
    float floatValue = 0;
    KitString stringValue;
};

class EventTimeline : public Timeline {
public:
    EventTimeline() : Timeline(TimelineKind::Event) {}
    KitVector<Event> events;
};

class Animation : public KitObject {
public:
    explicit Animation(std::string_view name) : name(name) {}
    ~Animation();
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    KitString name;
    KitVector<Timeline*> timelines;  // owned
    // The largest key time.
    float duration = 0;
};

}  // namespace skel
