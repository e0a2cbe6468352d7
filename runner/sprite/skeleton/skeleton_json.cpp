// The skeleton JSON reader: the checked access to json-c values, the top
// level, bones, slots and event data. Skins are read in json_skins.cpp,
// animations in json_animation.cpp.
#include "runner/sprite/skeleton/skeleton_json.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>

#include "runner/sprite/skeleton/attachment_loader.h"
#include "runner/sprite/skeleton/json_reader.h"

namespace skel {
namespace {

// Nesting deeper than any skeleton needs is refused by the parser.
constexpr int kMaxDepth = 32;

// The numbers keys store may take this many units per byte of text, beyond
// a floor for small texts: more than the shortest key can need.
constexpr uint64_t kUnitsPerByte = 64;
constexpr uint64_t kUnitsFloor = 1 << 16;

// A JSON null arrives as a null pointer, whose type is json_type_null, so it is no number. Strings
// of digits are refused too, though json-c would convert them.
bool IsNumber(json_object* v) {
    const json_type t = json_object_get_type(v);
    return t == json_type_int || t == json_type_double;
}

struct TransformRow {
    const char* name;
    TransformMode mode;
};
// Lists the modes ReadBones refuses as well, so that it can tell an unsupported mode from an
// unknown word.
constexpr TransformRow kTransformModes[] = {
    {"normal", TransformMode::Normal},
    {"onlyTranslation", TransformMode::OnlyTranslation},
    {"noRotationOrReflection", TransformMode::NoRotationOrReflection},
    {"noScale", TransformMode::NoScale},
    {"noScaleOrReflection", TransformMode::NoScaleOrReflection},
};

struct BlendRow {
    const char* name;
    BlendMode mode;
};
constexpr BlendRow kBlendModes[] = {
    {"normal", BlendMode::Normal},
    {"additive", BlendMode::Additive},
    {"multiply", BlendMode::Multiply},
    {"screen", BlendMode::Screen},
};

}  // namespace

// Does not return: it writes the message to error_ and throws ReadFailure, which ReadSkeletonData
// catches. Callers therefore go on without a return after a failed check, and records still held
// by a unique_ptr are freed as the stack unwinds.
void JsonReader::Fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatInto(error_, format, args);
    va_end(args);
    throw ReadFailure{};
}

float JsonReader::Number(json_object* map, const char* key, float fallback, std::string_view item) {
    json_object* v = nullptr;
    // A missing key gives the fallback. A key with the value null is present and fails the kind
    // check below.
    if (!json_object_object_get_ex(map, key, &v)) return fallback;
    if (!IsNumber(v)) Fail("Wrong value kind: %s of %.*s", key, Len(item), item.data());
    const double d = json_object_get_double(v);
    // The limit lies just under the largest float, about 3.4e38, so the narrowing below stays
    // finite.
    if (!std::isfinite(d) || std::fabs(d) > 3.0e38) Fail("Bad number: %s of %.*s", key, Len(item), item.data());
    return float(d);
}

int32_t JsonReader::Int(json_object* map, const char* key, int32_t fallback, std::string_view item) {
    json_object* v = nullptr;
    if (!json_object_object_get_ex(map, key, &v)) return fallback;
    if (!IsNumber(v)) Fail("Wrong value kind: %s of %.*s", key, Len(item), item.data());
    const double d = json_object_get_double(v);
    // Written as a negated range so that NaN, which fails every comparison, is refused too. A
    // whole number written as 2.0 passes, 2.5 does not. The range makes the cast below well
    // defined.
    if (!(d >= -2147483648.0 && d <= 2147483647.0) || d != std::floor(d)) {
        Fail("Bad number: %s of %.*s", key, Len(item), item.data());
    }
    return int32_t(d);
}

// The returned view points into the json-c value, not a copy, and holds only while the root object
// lives; whatever is kept must be copied. present tells a missing key from a text equal to the
// fallback. With nullable, null counts as missing; without it, null fails as the wrong kind.
std::string_view JsonReader::Text(json_object* map, const char* key, std::string_view fallback, std::string_view item,
                                  bool* present, bool nullable) {
    json_object* v = nullptr;
    if (present != nullptr) *present = false;
    if (!json_object_object_get_ex(map, key, &v) || (v == nullptr && nullable)) return fallback;
    if (json_object_get_type(v) != json_type_string) Fail("Wrong value kind: %s of %.*s", key, Len(item), item.data());
    if (present != nullptr) *present = true;
    return std::string_view(json_object_get_string(v), size_t(json_object_get_string_len(v)));
}

// For a value already fetched, such as an array element: null fails here, as does any other kind.
json_object* JsonReader::AsObject(json_object* value, std::string_view item) {
    if (json_object_get_type(value) != json_type_object) Fail("Wrong value kind: %.*s", Len(item), item.data());
    return value;
}

json_object* JsonReader::AsArray(json_object* value, std::string_view item) {
    if (json_object_get_type(value) != json_type_array) Fail("Wrong value kind: %.*s", Len(item), item.data());
    return value;
}

// A missing key gives null, so callers can skip an optional section; a present value of another
// kind, null included, fails.
json_object* JsonReader::Array(json_object* map, const char* key, std::string_view item) {
    json_object* v = nullptr;
    if (!json_object_object_get_ex(map, key, &v)) return nullptr;
    if (json_object_get_type(v) != json_type_array) Fail("Wrong value kind: %s of %.*s", key, Len(item), item.data());
    return v;
}

json_object* JsonReader::Object(json_object* map, const char* key, std::string_view item) {
    json_object* v = nullptr;
    if (!json_object_object_get_ex(map, key, &v)) return nullptr;
    if (json_object_get_type(v) != json_type_object) Fail("Wrong value kind: %s of %.*s", key, Len(item), item.data());
    return v;
}

float JsonReader::NumberAt(json_object* array, size_t i, std::string_view item) {
    // An index past the end gives null, which the kind check then refuses.
    json_object* v = json_object_array_get_idx(array, i);
    if (!IsNumber(v)) Fail("Wrong value kind: element %zu of %.*s", i, Len(item), item.data());
    const double d = json_object_get_double(v);
    if (!std::isfinite(d) || std::fabs(d) > 3.0e38) Fail("Bad number: element %zu of %.*s", i, Len(item), item.data());
    return float(d);
}

int32_t JsonReader::IntAt(json_object* array, size_t i, std::string_view item) {
    json_object* v = json_object_array_get_idx(array, i);
    if (!IsNumber(v)) Fail("Wrong value kind: element %zu of %.*s", i, Len(item), item.data());
    const double d = json_object_get_double(v);
    // The same rule as in Int: whole numbers within the 32-bit range, with NaN refused.
    if (!(d >= -2147483648.0 && d <= 2147483647.0) || d != std::floor(d)) {
        Fail("Bad number: element %zu of %.*s", i, Len(item), item.data());
    }
    return int32_t(d);
}

Color JsonReader::ColorOf(json_object* map, const char* key, Color fallback, bool withAlpha, std::string_view item) {
    bool present = false;
    const std::string_view text = Text(map, key, "", item, &present);
    // The fallback stands in for a missing key only; a null or malformed colour fails.
    if (!present) return fallback;
    Color c = fallback;
    if (!Color::FromHex(text, withAlpha, &c)) Fail("Bad colour: %s of %.*s", key, Len(item), item.data());
    return c;
}

void JsonReader::Charge(uint64_t count, std::string_view item) {
    // The budget is set from the length of the text in ReadSkeletonData. Charging a count before
    // making room for it stops a short text from asking for a huge amount of memory.
    if (!budget_.Take(count)) Fail("Skeleton data larger than its text allows: %.*s", Len(item), item.data());
}

int32_t JsonReader::BoneIndex(std::string_view name) const {
    const auto it = boneIndex_.find(name);
    // -1 leaves the reaction to the caller; NeedBone turns it into a failure.
    return it == boneIndex_.end() ? -1 : it->second;
}

int32_t JsonReader::SlotIndex(std::string_view name) const {
    const auto it = slotIndex_.find(name);
    return it == slotIndex_.end() ? -1 : it->second;
}

int32_t JsonReader::NeedBone(std::string_view name) {
    const int32_t i = BoneIndex(name);
    if (i < 0) Fail("Unknown bone: %.*s", Len(name), name.data());
    return i;
}

int32_t JsonReader::NeedSlot(std::string_view name) {
    const int32_t i = SlotIndex(name);
    if (i < 0) Fail("Unknown slot: %.*s", Len(name), name.data());
    return i;
}

Skin* JsonReader::NeedSkin(std::string_view name) {
    const auto it = skinIndex_.find(name);
    if (it == skinIndex_.end()) Fail("Unknown skin: %.*s", Len(name), name.data());
    // The map holds positions in data_->skins, so entries there must not be moved once indexed.
    return data_->skins[size_t(it->second)];
}

EventData* JsonReader::NeedEvent(std::string_view name) {
    const auto it = eventIndex_.find(name);
    if (it == eventIndex_.end()) Fail("Unknown event: %.*s", Len(name), name.data());
    return data_->events[size_t(it->second)];
}

void JsonReader::RefuseConstraints(json_object* map, std::string_view where) {
    for (const char* kind : {"ik", "transform", "path", "physics"}) {
        json_object* v = nullptr;
        if (!json_object_object_get_ex(map, kind, &v) || v == nullptr) continue;
        const json_type t = json_object_get_type(v);
        // An empty list or object holds no constraints and passes, as do null and a missing key.
        // Anything else is refused, a plain number or false included.
        const bool empty = (t == json_type_array && json_object_array_length(v) == 0) ||
                           (t == json_type_object && json_object_object_length(v) == 0);
        if (!empty) Fail("Unsupported: %s constraints in %.*s", kind, Len(where), where.data());
    }
}

void JsonReader::ReadBones(json_object* bones) {
    const size_t n = json_object_array_length(bones);
    // With room for all n, the push_back below need not allocate, so a bone just released from its
    // unique_ptr cannot be lost to a bad_alloc.
    data_->bones.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        json_object* map = AsObject(json_object_array_get_idx(bones, i), "bone");
        bool named = false;
        const std::string_view name = Text(map, "name", "", "bone", &named);
        if (!named) Fail("Bone %zu has no name", i);
        auto bone = std::make_unique<BoneData>();
        bone->index = int32_t(i);
        bone->name.assign(name);
        bool hasParent = false;
        const std::string_view parent = Text(map, "parent", "", name, &hasParent, true);
        if (hasParent) {
            // Only bones already read are in the map, so a parent must stand before its children.
            // A bone naming itself or a later one fails here, which rules out cycles.
            const int32_t p = BoneIndex(parent);
            if (p < 0) Fail("Unknown parent bone: %.*s", Len(parent), parent.data());
            bone->parent = data_->bones[size_t(p)];
        } else if (i > 0) {
            // The first bone is the one root: it has no earlier bone to name, and every later bone
            // must name one.
            Fail("Bone has no parent: %.*s", Len(name), name.data());
        }
        bone->length = Number(map, "length", 0, name);
        bone->x = Number(map, "x", 0, name);
        bone->y = Number(map, "y", 0, name);
        bone->rotation = Number(map, "rotation", 0, name);
        // Scales default to 1, the other numbers to 0, so a bone with just a name adds no change
        // to its parent's transform.
        bone->scaleX = Number(map, "scaleX", 1, name);
        bone->scaleY = Number(map, "scaleY", 1, name);
        bone->shearX = Number(map, "shearX", 0, name);
        bone->shearY = Number(map, "shearY", 0, name);
        const std::string_view mode = Text(map, "transform", "normal", name);
        const TransformRow* row = nullptr;
        for (const TransformRow& r : kTransformModes) {
            if (mode == r.name) row = &r;
        }
        if (row == nullptr) Fail("Unknown transform of bone %.*s: %.*s", Len(name), name.data(), Len(mode), mode.data());
        // The mode is known but not handled: of the table's five, normal and onlyTranslation pass.
        if (row->mode != TransformMode::Normal && row->mode != TransformMode::OnlyTranslation) {
            Fail("Unsupported: transform %s of bone %.*s", row->name, Len(name), name.data());
        }
        bone->transformMode = row->mode;
        data_->bones.push_back(bone.release());
        // The key is a view of the name inside the bone on the heap, which stays put when the
        // vector grows. try_emplace keeps the first of equal names, as FindBone does: with "arm"
        // at 2 and 5, the map gives 2.
        boneIndex_.try_emplace(std::string_view(data_->bones.back()->name), int32_t(i));
    }
}

void JsonReader::ReadSlots(json_object* slots) {
    const size_t n = json_object_array_length(slots);
    data_->slots.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        json_object* map = AsObject(json_object_array_get_idx(slots, i), "slot");
        bool named = false;
        const std::string_view name = Text(map, "name", "", "slot", &named);
        if (!named) Fail("Slot %zu has no name", i);
        auto slot = std::make_unique<SlotData>();
        slot->index = int32_t(i);
        slot->name.assign(name);
        bool hasBone = false;
        const std::string_view bone = Text(map, "bone", "", name, &hasBone);
        if (!hasBone) Fail("Slot has no bone: %.*s", Len(name), name.data());
        // NeedBone fails on an unknown name, so the index is in range. The bones must have been
        // read already.
        slot->boneData = data_->bones[size_t(NeedBone(bone))];
        slot->color = ColorOf(map, "color", Color{}, true, name);
        json_object* dark = nullptr;
        // Looked up here first because a null "dark" means no dark colour, while ColorOf would
        // refuse the null.
        if (json_object_object_get_ex(map, "dark", &dark) && dark != nullptr) {
            slot->hasDarkColor = true;
            slot->darkColor = ColorOf(map, "dark", Color{0, 0, 0, 1}, false, name);
        }
        // The flag goes straight into the slot, and null counts as no attachment. The name is only
        // stored here, not checked against the skins.
        const std::string_view attachment = Text(map, "attachment", "", name, &slot->hasAttachmentName, true);
        slot->attachmentName.assign(attachment);
        const std::string_view blend = Text(map, "blend", "normal", name);
        const BlendRow* row = nullptr;
        for (const BlendRow& r : kBlendModes) {
            if (blend == r.name) row = &r;
        }
        if (row == nullptr) Fail("Unsupported: blend %.*s of slot %.*s", Len(blend), blend.data(), Len(name), name.data());
        slot->blendMode = row->mode;
        data_->slots.push_back(slot.release());
        // As with bones, the key views the slot's own copy of the name, and the first of equal
        // names wins.
        slotIndex_.try_emplace(std::string_view(data_->slots.back()->name), int32_t(i));
    }
}

void JsonReader::ReadEvents(json_object* events) {
    data_->events.reserve(size_t(json_object_object_length(events)));
    // The key of each entry is the event's name, so no name check is needed. The macro walks the
    // entries in the order they were added.
    json_object_object_foreach(events, name, value) {
        json_object* map = AsObject(value, name);
        auto event = std::make_unique<EventData>();
        event->name.assign(name);
        event->intValue = Int(map, "int", 0, name);
        event->floatValue = Number(map, "float", 0, name);
        // A null string counts as missing and leaves the text empty.
        event->stringValue.assign(Text(map, "string", "", name, nullptr, true));
        data_->events.push_back(event.release());
        // The position is taken after the push_back, hence the - 1.
        eventIndex_.try_emplace(std::string_view(data_->events.back()->name), int32_t(data_->events.size() - 1));
    }
}

// The order matters: slots look up bones, and skins and animations come after everything they may
// name. A missing section is skipped, but a slot without any bones read fails on its bone's name.
void JsonReader::Read(json_object* root) {
    if (json_object* skeleton = Object(root, "skeleton", "skeleton JSON")) {
        data_->version.assign(Text(skeleton, "spine", "", "skeleton"));
    }
    // Refused before any bone is built, as a skeleton posed without its constraints would look
    // wrong.
    RefuseConstraints(root, "the skeleton");
    if (json_object* bones = Array(root, "bones", "skeleton JSON")) ReadBones(bones);
    if (json_object* slots = Array(root, "slots", "skeleton JSON")) ReadSlots(slots);
    // Events before skins and animations: event keys name them.
    if (json_object* events = Object(root, "events", "skeleton JSON")) ReadEvents(events);
    if (json_object* skins = Array(root, "skins", "skeleton JSON")) ReadSkins(skins);
    if (json_object* animations = Object(root, "animations", "skeleton JSON")) ReadAnimations(animations);
}

// Makes its own loader and so must delete it; the other constructor borrows one, which must
// outlive this reader.
SkeletonJson::SkeletonJson(Atlas* atlas) : loader_(new AtlasAttachmentLoader(atlas)), ownsLoader_(true) {}

SkeletonJson::SkeletonJson(AttachmentLoader* loader) : loader_(loader), ownsLoader_(false) {}

SkeletonJson::~SkeletonJson() {
    if (ownsLoader_) delete loader_;
}

SkeletonData* SkeletonJson::ReadSkeletonData(const char* json, size_t length) {
    // Drops the message of an earlier read, so that after a success the error is empty.
    error_.clear();
    // The parser takes the length as an int, so a longer text would not survive the cast below.
    if (json == nullptr || length > size_t(INT32_MAX)) {
        error_.assign("No skeleton JSON text");
        return nullptr;
    }
    json_tokener* tokener = json_tokener_new_ex(kMaxDepth);
    if (tokener == nullptr) {
        error_.assign("Out of memory reading the skeleton JSON");
        return nullptr;
    }
    json_object* root = json_tokener_parse_ex(tokener, json, int(length));
    // A text that may go on (a bare number) ends at its terminator.
    size_t end = size_t(json_tokener_get_parse_end(tokener));
    // The parser stopped at the end of the text still wanting more. Feeding it the terminating
    // zero of "" lets a bare number such as 12 finish, which is then refused for not being an
    // object. The parse position now refers to that second call, so end is set to the text's
    // length.
    if (root == nullptr && json_tokener_get_error(tokener) == json_tokener_continue) {
        root = json_tokener_parse_ex(tokener, "", 1);
        end = length;
    }
    const json_tokener_error status = json_tokener_get_error(tokener);
    if (root == nullptr || status != json_tokener_success) {
        // Text that breaks off inside a value gets its own wording in place of json-c's for this
        // status.
        const char* why = status == json_tokener_continue ? "unexpected end of text" : json_tokener_error_desc(status);
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, "Bad skeleton JSON at byte %zu: %s", end, why);
        error_.assign(buffer);
        // json-c accepts null here, so this serves whether or not a root came out.
        json_object_put(root);
        json_tokener_free(tokener);
        return nullptr;
    }
    json_tokener_free(tokener);
    if (json_object_get_type(root) != json_type_object) {
        error_.assign("Skeleton JSON is not an object");
        json_object_put(root);
        return nullptr;
    }
    // Declared outside the try so that the handlers can free what was built so far.
    SkeletonData* data = nullptr;
    try {
        data = new SkeletonData();
        // The budget grows with the text: 1000 bytes allow 65536 + 64 * 1000 = 129536 units.
        JsonReader reader(loader_, data, &error_, kUnitsFloor + kUnitsPerByte * uint64_t(length));
        reader.Read(root);
    } catch (const ReadFailure&) {
        // The reader, whose maps view names inside data, is already gone when a handler runs. The
        // destructor frees the records added so far.
        delete data;
        data = nullptr;
    } catch (const std::bad_alloc&) {
        error_.assign("Out of memory reading the skeleton JSON");
        // data is still null if its own allocation failed, and deleting null does nothing.
        delete data;
        data = nullptr;
    }
    // Released only now, since the reader works with views into the JSON strings; the names kept
    // in data are copies.
    json_object_put(root);
    // The caller owns the result; null means failure, with the reason in error_.
    return data;
}

}  // namespace skel
