// The skeleton JSON reader's animations: bone, slot, deform, draw-order and
// event timelines with their keys and curves.
#include <cstring>
#include <memory>

#include "runner/sprite/skeleton/json_reader.h"

namespace skel {
namespace {

// A bone timeline: its name in the JSON, kind, the members of its channels
// and their neutral value.
struct BoneTimelineRow {
    const char* name;
    TimelineKind kind;
    // One member per channel: ReadBoneTimelines reads members[c] for c below the timeline's
    // channels, so a kind with two channels needs both names, and a null second entry belongs to a
    // kind with one.
    const char* members[2];
    // The value of a member a key leaves out: 1 for scales, 0 for the rest.
    float neutral;
};
constexpr BoneTimelineRow kBoneTimelines[] = {
    {"rotate", TimelineKind::Rotate, {"value", nullptr}, 0},
    {"translate", TimelineKind::Translate, {"x", "y"}, 0},
    {"translatex", TimelineKind::TranslateX, {"value", nullptr}, 0},
    {"translatey", TimelineKind::TranslateY, {"value", nullptr}, 0},
    {"scale", TimelineKind::Scale, {"x", "y"}, 1},
    {"scalex", TimelineKind::ScaleX, {"value", nullptr}, 1},
    {"scaley", TimelineKind::ScaleY, {"value", nullptr}, 1},
    {"shear", TimelineKind::Shear, {"x", "y"}, 0},
    {"shearx", TimelineKind::ShearX, {"value", nullptr}, 0},
    {"sheary", TimelineKind::ShearY, {"value", nullptr}, 0},
};

// A colour timeline: kind and the colour members of a key (the light one
// with alpha when withAlpha; the dark one, when named, without).
struct ColorTimelineRow {
    const char* name;
    TimelineKind kind;
    const char* light;
    bool withAlpha;
    const char* dark;
};
// Each key adds its light r, g, b, then a when withAlpha, then the dark r, g, b if there is one: 4
// floats for rgba, 3 for rgb, 7 for rgba2 and 6 for rgb2.
constexpr ColorTimelineRow kColorTimelines[] = {
    {"rgba", TimelineKind::Rgba, "color", true, nullptr},
    {"rgb", TimelineKind::Rgb, "color", false, nullptr},
    {"rgba2", TimelineKind::Rgba2, "light", true, "dark"},
    {"rgb2", TimelineKind::Rgb2, "light", false, "dark"},
};

}  // namespace

// Adds one entry to curves and 4 handles per channel for every key, whatever its curve, so the
// handles of key k start at k x 4 x channels. Call it once per key, in key order, or the curves
// drift out of step with times.
void JsonReader::ReadCurve(json_object* key, CurveTimeline* timeline, std::string_view item) {
    const size_t handleCount = 4 * size_t(timeline->channels);
    Charge(1 + 5 * uint64_t(timeline->channels), item);
    const size_t at = timeline->handles.size();
    timeline->handles.resize(at + handleCount, 0.0f);
    json_object* curve = nullptr;
    // json-c hands a JSON null back as a null pointer, so a null curve counts as linear, like a
    // missing one.
    if (!json_object_object_get_ex(key, "curve", &curve) || curve == nullptr) {
        timeline->curves.push_back(CurveType::Linear);
        return;
    }
    if (json_object_get_type(curve) == json_type_string) {
        if (std::strcmp(json_object_get_string(curve), "stepped") != 0) Fail("Bad curve of %.*s", Len(item), item.data());
        timeline->curves.push_back(CurveType::Stepped);
        return;
    }
    AsArray(curve, item);
    if (json_object_array_length(curve) != handleCount) Fail("Bad curve of %.*s", Len(item), item.data());
    for (size_t i = 0; i < handleCount; ++i) timeline->handles[at + i] = NumberAt(curve, i, item);
    timeline->curves.push_back(CurveType::Bezier);
}

// Takes over the timeline: hold frees it if push_back throws, and lets go once the animation lists
// it. Every time is compared, not just the last, so the duration does not depend on the order of
// the keys.
void JsonReader::AddTimeline(Animation* animation, Timeline* timeline) {
    std::unique_ptr<Timeline> hold(timeline);
    for (float t : timeline->times) {
        if (t > animation->duration) animation->duration = t;
    }
    animation->timelines.push_back(timeline);
    hold.release();
}

void JsonReader::ReadBoneTimelines(Animation* animation, json_object* bones) {
    json_object_object_foreach(bones, boneName, timelines) {
        const int32_t bone = NeedBone(boneName);
        AsObject(timelines, boneName);
        json_object_object_foreach(timelines, kindName, keys) {
            const BoneTimelineRow* row = nullptr;
            for (const BoneTimelineRow& r : kBoneTimelines) {
                if (std::strcmp(kindName, r.name) == 0) row = &r;
            }
            // Unknown kinds are skipped before AsArray, so their value may have any type. In
            // ReadSlotTimelines the array check comes first and applies to unknown kinds too.
            if (row == nullptr) continue;
            AsArray(keys, kindName);
            auto timeline = std::make_unique<CurveTimeline>(row->kind, bone);
            const size_t n = json_object_array_length(keys);
            timeline->times.reserve(n);
            for (size_t i = 0; i < n; ++i) {
                json_object* key = AsObject(json_object_array_get_idx(keys, i), kindName);
                timeline->times.push_back(Number(key, "time", 0, boneName));
                for (int32_t c = 0; c < timeline->channels; ++c) {
                    // Values are stored flat, key after key: with two channels, key 3 (counted
                    // from 0) has its x at values[6] and its y at values[7].
                    timeline->values.push_back(Number(key, row->members[c], row->neutral, boneName));
                }
                ReadCurve(key, timeline.get(), boneName);
            }
            AddTimeline(animation, timeline.release());
        }
    }
}

void JsonReader::ReadSlotTimelines(Animation* animation, json_object* slots) {
    json_object_object_foreach(slots, slotName, timelines) {
        const int32_t slot = NeedSlot(slotName);
        AsObject(timelines, slotName);
        json_object_object_foreach(timelines, kindName, keys) {
            AsArray(keys, kindName);
            const size_t n = json_object_array_length(keys);
            // Attachment keys have no curve, so this kind is read apart and never reaches
            // ReadCurve.
            if (std::strcmp(kindName, "attachment") == 0) {
                auto timeline = std::make_unique<AttachmentTimeline>(slot);
                for (size_t i = 0; i < n; ++i) {
                    json_object* key = AsObject(json_object_array_get_idx(keys, i), kindName);
                    timeline->times.push_back(Number(key, "time", 0, slotName));
                    bool named = false;
                    timeline->names.emplace_back(Text(key, "name", "", slotName, &named, true));
                    // names gets an entry for every key, so hasName is what tells a key without a
                    // name from one that gave it.
                    timeline->hasName.push_back(named ? 1 : 0);
                }
                AddTimeline(animation, timeline.release());
                continue;
            }
            const bool alpha = std::strcmp(kindName, "alpha") == 0;
            const ColorTimelineRow* row = nullptr;
            for (const ColorTimelineRow& r : kColorTimelines) {
                if (std::strcmp(kindName, r.name) == 0) row = &r;
            }
            if (row == nullptr && !alpha) continue;
            // row is null for alpha, so alpha has to be tested before row->kind is read.
            auto timeline = std::make_unique<CurveTimeline>(alpha ? TimelineKind::Alpha : row->kind, slot);
            for (size_t i = 0; i < n; ++i) {
                json_object* key = AsObject(json_object_array_get_idx(keys, i), kindName);
                timeline->times.push_back(Number(key, "time", 0, slotName));
                if (alpha) {
                    timeline->values.push_back(Number(key, "value", 1, slotName));
                } else {
                    // The default passed for a missing light colour is opaque white; for the dark
                    // one below it is black, and the dark alpha is not stored.
                    const Color light = ColorOf(key, row->light, Color{}, row->withAlpha, slotName);
                    timeline->values.insert(timeline->values.end(), {light.r, light.g, light.b});
                    if (row->withAlpha) timeline->values.push_back(light.a);
                    if (row->dark != nullptr) {
                        const Color dark = ColorOf(key, row->dark, Color{0, 0, 0, 1}, false, slotName);
                        timeline->values.insert(timeline->values.end(), {dark.r, dark.g, dark.b});
                    }
                }
                ReadCurve(key, timeline.get(), slotName);
            }
            AddTimeline(animation, timeline.release());
        }
    }
}

// Reads both layouts of deform keys: nested, where each attachment is an object with the keys in
// its "deform" member, and flat, where the attachment's value is the key array itself. Each
// attachment with a key array gets a timeline of its own. The skins must be loaded first, as the
// attachments are looked up in them.
void JsonReader::ReadDeformTimelines(Animation* animation, json_object* skins, bool nested) {
    json_object_object_foreach(skins, skinName, slots) {
        Skin* skin = NeedSkin(skinName);
        AsObject(slots, skinName);
        json_object_object_foreach(slots, slotName, attachments) {
            const int32_t slot = NeedSlot(slotName);
            AsObject(attachments, slotName);
            json_object_object_foreach(attachments, attachmentName, value) {
                json_object* keys = value;
                if (nested) {
                    AsObject(value, attachmentName);
                    json_object* sequence = nullptr;
                    if (json_object_object_get_ex(value, "sequence", &sequence) && sequence != nullptr) {
                        Fail("Unsupported: sequence of attachment %s", attachmentName);
                    }
                    keys = Array(value, "deform", attachmentName);
                    if (keys == nullptr) continue;
                }
                AsArray(keys, attachmentName);
                Attachment* found = skin->GetAttachment(slot, attachmentName);
                // The next line reads found, so this relies on Fail not returning.
                if (found == nullptr) Fail("Unknown attachment: %s", attachmentName);
                const AttachmentType type = found->Type();
                // These three types derive from VertexAttachment, which is what makes the
                // static_cast below valid.
                if (type != AttachmentType::Mesh && type != AttachmentType::BoundingBox &&
                    type != AttachmentType::Clipping) {
                    Fail("Unsupported: deform of %s", attachmentName);
                }
                auto* vertexAttachment = static_cast<VertexAttachment*>(found);
                auto timeline = std::make_unique<DeformTimeline>(slot, vertexAttachment);
                // An unweighted mesh of 4 vertices has length 8; a weighted one with 6 influences
                // stores 18 floats and has length 18 / 3 x 2 = 12.
                const int32_t length = vertexAttachment->DeformLength();
                timeline->deformLength = length;
                const size_t n = json_object_array_length(keys);
                for (size_t i = 0; i < n; ++i) {
                    json_object* key = AsObject(json_object_array_get_idx(keys, i), attachmentName);
                    timeline->times.push_back(Number(key, "time", 0, attachmentName));
                    // Keys store only the values they list, so each needs its start in values, its
                    // count and its offset within the deform array. A key without vertices gets
                    // count 0 and offset 0.
                    timeline->keyStart.push_back(int32_t(timeline->values.size()));
                    int32_t offset = 0, count = 0;
                    if (json_object* vertices = Array(key, "vertices", attachmentName)) {
                        offset = Int(key, "offset", 0, attachmentName);
                        const size_t given = json_object_array_length(vertices);
                        // given is compared with length first so that length - given cannot wrap.
                        // With length 8, offset 4 and 4 values fit exactly, while offset 6 with 4
                        // values fails, as 6 > 8 - 4.
                        if (offset < 0 || given > size_t(length) || size_t(offset) > size_t(length) - given) {
                            Fail("Index out of range: deform offset of %s", attachmentName);
                        }
                        count = int32_t(given);
                        for (size_t k = 0; k < given; ++k) {
                            timeline->values.push_back(NumberAt(vertices, k, attachmentName));
                        }
                    }
                    timeline->keyCount.push_back(count);
                    timeline->keyOffset.push_back(offset);
                    ReadCurve(key, timeline.get(), attachmentName);
                }
                AddTimeline(animation, timeline.release());
            }
        }
    }
}

// Stores each key as the slots it moves and by how much, not as a full order. The slots must be
// loaded first, since their count bounds every place.
void JsonReader::ReadDrawOrder(Animation* animation, json_object* keys) {
    const int32_t slotCount = int32_t(Data()->slots.size());
    auto timeline = std::make_unique<DrawOrderTimeline>(slotCount);
    // The key that last took each place: one array for the whole read, so
    // that checking a key costs what the key lists.
    if (placeTakenBy_.size() != size_t(slotCount)) placeTakenBy_.assign(size_t(slotCount), -1);
    const size_t n = json_object_array_length(keys);
    for (size_t i = 0; i < n; ++i) {
        json_object* key = AsObject(json_object_array_get_idx(keys, i), "drawOrder");
        timeline->times.push_back(Number(key, "time", 0, "drawOrder"));
        json_object* offsets = Array(key, "offsets", "drawOrder");
        // A key without offsets has count 0, like one with an empty list; hasOrder tells the two
        // apart.
        timeline->hasOrder.push_back(offsets != nullptr ? 1 : 0);
        timeline->keyStart.push_back(int32_t(timeline->moves.size() / 2));
        const size_t m = offsets ? json_object_array_length(offsets) : 0;
        timeline->keyCount.push_back(int32_t(m));
        // A new stamp for each key makes the marks of earlier keys stale, so placeTakenBy_ needs
        // no clearing between keys.
        const int32_t stamp = ++placeStamp_;
        int32_t next = 0;  // the lowest slot a later offset may name
        for (size_t k = 0; k < m; ++k) {
            json_object* entry = AsObject(json_object_array_get_idx(offsets, k), "drawOrder offset");
            bool named = false;
            const std::string_view slotName = Text(entry, "slot", "", "drawOrder", &named);
            if (!named) Fail("Draw order offset without a slot");
            const int32_t slot = NeedSlot(slotName);
            // Slots must be listed in rising order, which also refuses the same slot twice.
            if (slot < next) Fail("Index out of range: draw order slot %.*s", Len(slotName), slotName.data());
            next = slot + 1;
            const int32_t offset = Int(entry, "offset", 0, slotName);
            const int64_t place = int64_t(slot) + offset;
            // With 5 slots, slot 3 moved by -2 takes place 1; slot 4 moved by -3 would also land
            // on 1 and is refused, as is slot 4 moved by 1, which gives place 5.
            if (place < 0 || place >= slotCount || placeTakenBy_[size_t(place)] == stamp) {
                Fail("Index out of range: draw order offset of %.*s", Len(slotName), slotName.data());
            }
            placeTakenBy_[size_t(place)] = stamp;
            timeline->moves.push_back(slot);
            timeline->moves.push_back(offset);
        }
    }
    AddTimeline(animation, timeline.release());
}

void JsonReader::ReadEventTimeline(Animation* animation, json_object* keys) {
    auto timeline = std::make_unique<EventTimeline>();
    const size_t n = json_object_array_length(keys);
    for (size_t i = 0; i < n; ++i) {
        json_object* key = AsObject(json_object_array_get_idx(keys, i), "events");
        bool named = false;
        const std::string_view name = Text(key, "name", "", "event key", &named);
        if (!named) Fail("Event key without a name");
        EventData* data = NeedEvent(name);
        Event event;
        event.time = Number(key, "time", 0, name);
        event.data = data;
        // The event's own data supplies what a key leaves out, so the stored event is complete.
        event.intValue = Int(key, "int", data->intValue, name);
        event.floatValue = Number(key, "float", data->floatValue, name);
        event.stringValue.assign(Text(key, "string", data->stringValue, name, nullptr, true));
        timeline->times.push_back(event.time);
        timeline->events.push_back(std::move(event));
    }
    AddTimeline(animation, timeline.release());
}

// Reads each group of timelines the map has, so they are listed in the order bones, slots,
// deforms, draw order, events. Both deform layouts are tried, and a map holding both gets the
// timelines of both.
void JsonReader::ReadAnimation(std::string_view name, json_object* map) {
    RefuseConstraints(map, name);
    auto animation = std::make_unique<Animation>(name);
    if (json_object* bones = Object(map, "bones", name)) ReadBoneTimelines(animation.get(), bones);
    if (json_object* slots = Object(map, "slots", name)) ReadSlotTimelines(animation.get(), slots);
    if (json_object* skins = Object(map, "attachments", name)) ReadDeformTimelines(animation.get(), skins, true);
    if (json_object* skins = Object(map, "deform", name)) ReadDeformTimelines(animation.get(), skins, false);
    if (json_object* keys = Array(map, "drawOrder", name)) ReadDrawOrder(animation.get(), keys);
    if (json_object* keys = Array(map, "events", name)) ReadEventTimeline(animation.get(), keys);
    Data()->animations.push_back(animation.get());
    // Released only after push_back succeeded, so a throw while reading or adding frees the
    // animation.
    animation.release();
}

void JsonReader::ReadAnimations(json_object* animations) {
    Data()->animations.reserve(size_t(json_object_object_length(animations)));
    json_object_object_foreach(animations, name, map) ReadAnimation(name, AsObject(map, name));
}

}  // namespace skel
