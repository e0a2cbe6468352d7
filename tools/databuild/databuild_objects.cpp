// The OBJT chunk writer and the "objects" member of the JSON description:
//
//   "objects": [
//     {"name": "obj_player", "sprite": 3, "visible": true, "solid": false,
//      "persistent": false, "managed": false, "depth": 0, "parent": -1,
//      "mask": -1, "physics": {"uses": false, "sensor": false, "shape": 0,
//      "density": 0.5, "restitution": 0.1, "group": 0, "linearDamping": 0.1,
//      "angularDamping": 0.1, "friction": 0.2, "awake": true,
//      "kinematic": false, "points": [0, 0, 16, 0]},
//      "events": [{"type": 3, "sub": 0, "code": 12}, {"type": 0, "code": -1}]},
//     null
//   ]
//
// null leaves the index empty; "sprite" may be a text such as "0x80000005"
// to write a raw sprite word.
#include "tools/databuild/databuild_objects.h"

#include <json-c/json.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tools/databuild/databuild.h"

namespace databuild {

namespace {

// Event types the table always lists.
constexpr uint32_t kEventTypes = 15;
// Size of an action record; the code index sits at byte 32.
constexpr uint32_t kActionWords = 9;

// A flag takes a whole 32-bit word in the file.
void WriteFlag(ChunkBuilder& c, bool value) {
    c.U32(value ? 1 : 0);
}

// An action list of one action whose record runs the code index.
void WriteActionList(ChunkBuilder& c, int32_t code) {
    // The count, one pointer slot, then the record the slot points at. The loop writes eight zero
    // words, which puts the code index at byte 32 of the record.
    c.U32(1);
    const uint32_t actionSlot = c.Placeholder();
    c.PointAt(actionSlot, c.Size());
    for (uint32_t w = 0; w + 1 < kActionWords; ++w) c.U32(0);
    c.S32(code);
}

// Appends one object at the chunk's current end. The order of these calls is the file layout, so a
// field moved or left out shifts what follows it.
void WriteEntry(ChunkBuilder& c, const ObjectDescription& o, uint8_t version) {
    c.String(o.name);
    c.U32(o.spriteWord);
    WriteFlag(c, o.visible);
    WriteFlag(c, o.managed);
    WriteFlag(c, o.solid);
    c.S32(o.depth);
    WriteFlag(c, o.persistent);
    c.S32(o.parent);
    c.S32(o.mask);
    // For an older version the physics members are dropped without notice, even when the
    // description sets them.
    if (version >= 6) {
        WriteFlag(c, o.usesPhysics);
        WriteFlag(c, o.sensor);
        c.S32(o.shape);
        c.F32(o.density);
        c.F32(o.restitution);
        c.S32(o.collisionGroup);
        c.F32(o.linearDamping);
        c.F32(o.angularDamping);
        // The count of pairs stands before the friction group, but the pairs themselves come after
        // it. Points of 0, 0, 16, 0 give a count of 2 and then four floats.
        c.S32(int32_t(o.points.size() / 2));
        if (version >= 9) {
            c.F32(o.friction);
            WriteFlag(c, o.awake);
            WriteFlag(c, o.kinematic);
        }
        // Steps by whole pairs, so a leftover single value is not written, in agreement with the
        // halved count above.
        for (size_t i = 0; i + 1 < o.points.size(); i += 2) {
            c.F32(o.points[i]);
            c.F32(o.points[i + 1]);
        }
    }
    // The event table: one list per type, then the lists, entries and actions.
    c.U32(kEventTypes);
    // The pointers must lie side by side, so all slots are reserved first and each is filled in
    // once the position of its list is known.
    std::vector<uint32_t> typeSlots;
    for (uint32_t t = 0; t < kEventTypes; ++t) typeSlots.push_back(c.Placeholder());
    for (uint32_t t = 0; t < kEventTypes; ++t) {
        std::vector<const ObjectEvent*> ofType;
        // Events of one type keep the order they have in the description. One whose type is
        // outside 0 to 14 would match no list and not be written; the JSON reader refuses such
        // types.
        for (const ObjectEvent& e : o.events) {
            if (e.type == int32_t(t)) ofType.push_back(&e);
        }
        // A type without events still gets a list, with a count of 0, so no slot of the table
        // stays unset.
        c.PointAt(typeSlots[t], c.Size());
        c.U32(uint32_t(ofType.size()));
        std::vector<uint32_t> entrySlots;
        // The same pattern one level down: first the slots of this list, then the entries they
        // point at.
        for (size_t i = 0; i < ofType.size(); ++i) entrySlots.push_back(c.Placeholder());
        for (size_t i = 0; i < ofType.size(); ++i) {
            const ObjectEvent& e = *ofType[i];
            c.PointAt(entrySlots[i], c.Size());
            c.U32(e.subEvent);
            // The entry ends with an action count of 0 and its code index is ignored. An event
            // whose code is -1 but which lacks this flag still gets one action, holding -1.
            if (e.withoutAction) {
                c.U32(0);
                continue;
            }
            WriteActionList(c, e.code);
        }
    }
}

// Reads members into a description that already holds its defaults. In the typed readers an absent
// key counts as success and leaves the target alone; a value of the wrong type gives false and a
// message.
struct JsonReader {
    std::string* error;

    bool Fail(const std::string& text) {
        // Only the first message is kept. The fixed result lets callers report and leave in one
        // return statement.
        if (error && error->empty()) *error = text;
        return false;
    }

    // Takes a JSON integer or a text, with both limits inclusive.
    bool Int(json_object* object, const char* key, int64_t low, int64_t high, int64_t* out) {
        json_object* value = nullptr;
        if (!json_object_object_get_ex(object, key, &value)) return true;
        if (json_object_is_type(value, json_type_string)) {
            const char* text = json_object_get_string(value);
            char* end = nullptr;
            errno = 0;
            // Base 0 lets the text choose its notation: "0x80000005" is read as hexadecimal and
            // gives 2147483653, while a leading 0 alone means octal.
            const long long n = std::strtoll(text, &end, 0);
            // end == text catches a text without digits, and *end catches trailing characters, so
            // "12px" is refused rather than read as 12.
            if (errno != 0 || end == text || *end != '\0' || n < low || n > high) {
                return Fail(std::string("object ") + key + " is not a number in range");
            }
            *out = n;
            return true;
        }
        if (!json_object_is_type(value, json_type_int))
            return Fail(std::string("object ") + key + " must be a number");
        const int64_t n = json_object_get_int64(value);
        if (n < low || n > high) return Fail(std::string("object ") + key + " is out of range");
        *out = n;
        return true;
    }
    template <typename T>
    bool Number(json_object* object, const char* key, T* out) {
        // Starts from the current value, so that when the key is absent the assignment below puts
        // the default back unchanged.
        int64_t n = int64_t(*out);
        if (!Int(object, key, INT32_MIN, INT32_MAX, &n)) return false;
        *out = T(n);
        return true;
    }
    bool Real(json_object* object, const char* key, float* out) {
        json_object* value = nullptr;
        if (!json_object_object_get_ex(object, key, &value)) return true;
        // json-c types 1 as an integer and 1.0 as a double; both are accepted. Unlike Int, a text
        // is not.
        if (!json_object_is_type(value, json_type_double) &&
            !json_object_is_type(value, json_type_int)) {
            return Fail(std::string("object ") + key + " must be a number");
        }
        *out = float(json_object_get_double(value));
        return true;
    }
    bool Flag(json_object* object, const char* key, bool* out) {
        json_object* value = nullptr;
        if (!json_object_object_get_ex(object, key, &value)) return true;
        if (!json_object_is_type(value, json_type_boolean))
            return Fail(std::string("object ") + key + " must be a boolean");
        *out = json_object_get_boolean(value);
        return true;
    }

    bool Physics(json_object* p, ObjectDescription* o) {
        json_object* points = nullptr;
        // The chain stops at the first bad member, whose message is the one reported. Friction,
        // awake and kinematic are read whatever the format version, which is known only to the
        // writer.
        if (!Flag(p, "uses", &o->usesPhysics) || !Flag(p, "sensor", &o->sensor) ||
            !Number(p, "shape", &o->shape) || !Real(p, "density", &o->density) ||
            !Real(p, "restitution", &o->restitution) || !Number(p, "group", &o->collisionGroup) ||
            !Real(p, "linearDamping", &o->linearDamping) ||
            !Real(p, "angularDamping", &o->angularDamping) || !Real(p, "friction", &o->friction) ||
            !Flag(p, "awake", &o->awake) || !Flag(p, "kinematic", &o->kinematic)) {
            return false;
        }
        if (json_object_object_get_ex(p, "points", &points)) {
            // An odd count would leave an x without its y. The length is asked for only once the
            // value is known to be an array.
            if (!json_object_is_type(points, json_type_array) ||
                json_object_array_length(points) % 2 != 0) {
                return Fail("object physics points must be an array of x, y pairs");
            }
            for (size_t i = 0; i < json_object_array_length(points); ++i) {
                json_object* n = json_object_array_get_idx(points, i);
                if (!json_object_is_type(n, json_type_double) &&
                    !json_object_is_type(n, json_type_int)) {
                    return Fail("object physics points must be numbers");
                }
                o->points.push_back(float(json_object_get_double(n)));
            }
        }
        return true;
    }

    bool Event(json_object* e, ObjectEvent* out) {
        if (!e || !json_object_is_type(e, json_type_object))
            return Fail("each object event must be an object");
        // -1 lies outside the accepted range and so marks a type that was not given. A missing
        // sub-event is simply 0.
        int64_t type = -1;
        int64_t sub = 0;
        // The upper limit 14 goes with kEventTypes: an event type accepted here must have a list
        // in WriteEntry. Both numbers are read as 64 bits because a sub-event may exceed the
        // signed 32-bit range.
        if (!Int(e, "type", 0, 14, &type) || !Int(e, "sub", 0, UINT32_MAX, &sub) ||
            !Number(e, "code", &out->code) || !Flag(e, "withoutAction", &out->withoutAction)) {
            return false;
        }
        if (type < 0) return Fail("each object event needs a \"type\" from 0 to 14");
        out->type = int32_t(type);
        out->subEvent = uint32_t(sub);
        return true;
    }

    bool Object(json_object* entry, ObjectDescription* o) {
        // json-c hands a JSON null over as a null pointer, so this test has to come before the
        // type check, which would refuse it.
        if (!entry) {
            o->present = false;
            return true;
        }
        if (!json_object_is_type(entry, json_type_object))
            return Fail("each object must be null or an object");
        json_object* value = nullptr;
        // A null name is treated like an absent one and leaves the optional empty.
        if (json_object_object_get_ex(entry, "name", &value)) {
            if (value && !json_object_is_type(value, json_type_string))
                return Fail("object name must be a text");
            if (value) o->name = json_object_get_string(value);
        }
        // The default word 0xFFFFFFFF becomes -1 here and turns back into the same word below. The
        // range covers both notations, so -1 and 4294967295 write the same bits.
        int64_t sprite = int32_t(o->spriteWord);
        if (!Int(entry, "sprite", INT32_MIN, UINT32_MAX, &sprite)) return false;
        o->spriteWord = uint32_t(sprite);
        if (!Flag(entry, "visible", &o->visible) || !Flag(entry, "solid", &o->solid) ||
            !Flag(entry, "persistent", &o->persistent) || !Flag(entry, "managed", &o->managed) ||
            !Number(entry, "depth", &o->depth) || !Number(entry, "parent", &o->parent) ||
            !Number(entry, "mask", &o->mask)) {
            return false;
        }
        // Physics and events may also be null, which counts as not given.
        if (json_object_object_get_ex(entry, "physics", &value) && value && !Physics(value, o))
            return false;
        if (json_object_object_get_ex(entry, "events", &value) && value) {
            if (!json_object_is_type(value, json_type_array))
                return Fail("object events must be an array");
            for (size_t i = 0; i < json_object_array_length(value); ++i) {
                ObjectEvent event;
                if (!Event(json_object_array_get_idx(value, i), &event)) return false;
                o->events.push_back(event);
            }
        }
        return true;
    }
};

}  // namespace

// Writes the count, one slot per time line, then the entries. An absent one keeps its place in the
// slots, so those after it keep their index.
void WriteTimelines(ChunkBuilder& c, const std::vector<TimelineDescription>& timelines) {
    c.U32(uint32_t(timelines.size()));
    std::vector<uint32_t> slots;
    for (size_t i = 0; i < timelines.size(); ++i) slots.push_back(c.Placeholder());
    for (size_t i = 0; i < timelines.size(); ++i) {
        const TimelineDescription& t = timelines[i];
        if (!t.present) continue;
        c.PointAt(slots[i], c.Size());
        c.String(t.name);
        c.U32(uint32_t(t.moments.size()));
        std::vector<uint32_t> listSlots;
        // Times and list pointers alternate in one table. The action lists follow after the whole
        // table, as writing one in between would break it up.
        for (const TimelineMoment& m : t.moments) {
            c.S32(m.time);
            listSlots.push_back(c.Placeholder());
        }
        for (size_t k = 0; k < t.moments.size(); ++k) {
            c.PointAt(listSlots[k], c.Size());
            WriteActionList(c, t.moments[k].code);
        }
    }
}

// The slot of an absent object is left unfilled but still counted, so an object's index in the
// file is its place in the vector.
void WriteObjects(ChunkBuilder& c, const std::vector<ObjectDescription>& objects, uint8_t version) {
    c.U32(uint32_t(objects.size()));
    std::vector<uint32_t> slots;
    for (size_t i = 0; i < objects.size(); ++i) slots.push_back(c.Placeholder());
    for (size_t i = 0; i < objects.size(); ++i) {
        if (!objects[i].present) continue;
        c.PointAt(slots[i], c.Size());
        WriteEntry(c, objects[i], version);
    }
}

// Appends to out. When an entry is refused, those read before it remain there, so the list is of
// use only on success.
bool ObjectsFromJson(json_object* array, std::vector<ObjectDescription>* out, std::string* error) {
    JsonReader reader{error};
    if (!json_object_is_type(array, json_type_array))
        return reader.Fail("objects must be an array");
    for (size_t i = 0; i < json_object_array_length(array); ++i) {
        ObjectDescription object;
        if (!reader.Object(json_object_array_get_idx(array, i), &object)) return false;
        out->push_back(object);
    }
    return true;
}

}  // namespace databuild
