/*
 * Reads JSON arrays of particle emitters and particle systems into descriptions, and writes such
 * descriptions as two binary chunks. When reading, a view over one JSON object overwrites just the
 * members that are given, so the defaults are those of the description types. When writing, a
 * shared head reserves an offset slot per entry, and each present entry is then appended and its
 * slot pointed at it. A null entry stays in the list as absent, which keeps positions equal in the
 * JSON, the vector and the chunk. The order of the write calls is the file layout, while JSON
 * members may come in any order.
 */
#include "tools/databuild/databuild_particles.h"

#include <json-c/json.h>

#include <cmath>

#include "tools/databuild/databuild.h"

namespace databuild {

namespace {

// The entry count and one offset placeholder per entry.
std::vector<uint32_t> Head(ChunkBuilder& c, size_t count) {
    // A zero word comes before the count here, unlike in the OBJT and TMLN writers, which begin
    // with the count.
    c.U32(0);
    c.S32(int32_t(count));
    // Slot i belongs to entry i. The caller must point it at the entry once the entry's position
    // is known.
    std::vector<uint32_t> slots;
    for (size_t i = 0; i < count; ++i) slots.push_back(c.Placeholder());
    return slots;
}

void Bool(ChunkBuilder& c, bool flag) { c.U32(flag ? 1 : 0); }

}  // namespace

// Appends the fields in file order with no version switch. A new field has to be placed here and
// also in the tables of ReadEmitter, or it can't be set from JSON.
void WriteParticleEmitters(ChunkBuilder& c, const std::vector<ParticleEmitterDescription>& emitters) {
    const std::vector<uint32_t> slots = Head(c, emitters.size());
    for (size_t i = 0; i < emitters.size(); ++i) {
        const ParticleEmitterDescription& e = emitters[i];
        // The head has already counted this entry; its slot simply stays as reserved.
        if (!e.present) continue;
        // Has to come before the first field, as the chunk's size at this moment is where the
        // entry starts.
        c.PointAt(slots[i], c.Size());
        c.String(e.name);
        Bool(c, e.enabled);
        c.S32(e.mode);
        c.F32(e.number);
        Bool(c, e.relative);
        c.F32(e.delayMin);
        c.F32(e.delayMax);
        c.S32(e.delayUnit);
        c.F32(e.intervalMin);
        c.F32(e.intervalMax);
        c.S32(e.intervalUnit);
        c.S32(e.distribution);
        c.S32(e.regionShape);
        // The region goes out as centre first, then size.
        for (float f : {e.centreX, e.centreY, e.width, e.height}) c.F32(f);
        // The word must stay all the same: without it the sprite and all that follows would move
        // up by four bytes.
        c.U32(0);  // not read
        c.S32(e.sprite);
        c.S32(e.shape);
        c.F32(e.frame);
        Bool(c, e.animate);
        Bool(c, e.stretch);
        Bool(c, e.randomFrame);
        for (uint32_t colour : e.colours) c.U32(colour);
        Bool(c, e.additive);
        // The order in this list is the layout. The sizes go pairwise by axis, with both
        // increments before both wiggles, whereas speed, direction and angle each run minimum,
        // maximum, increment, wiggle. Gravity sits between speed and direction.
        for (float f : {e.lifeMin, e.lifeMax, e.xscale, e.yscale, e.sizeXMin, e.sizeXMax, e.sizeYMin, e.sizeYMax,
                        e.sizeXIncr, e.sizeYIncr, e.sizeXWiggle, e.sizeYWiggle, e.speedMin, e.speedMax, e.speedIncr,
                        e.speedWiggle, e.gravAmount, e.gravDir, e.dirMin, e.dirMax, e.dirIncr, e.dirWiggle, e.angMin,
                        e.angMax, e.angIncr, e.angWiggle}) {
            c.F32(f);
        }
        // Stands apart from the other flags because its place in the file is after the angle's
        // floats.
        Bool(c, e.angRelative);
        for (int32_t v : {e.deathType, e.deathNumber, e.stepType, e.stepNumber}) c.S32(v);
    }
}

// Same head and slots as for the emitters, but these entries vary in length with their emitter
// lists.
void WriteParticleSystems(ChunkBuilder& c, const std::vector<ParticleSystemDescription>& systems) {
    const std::vector<uint32_t> slots = Head(c, systems.size());
    for (size_t i = 0; i < systems.size(); ++i) {
        const ParticleSystemDescription& s = systems[i];
        if (!s.present) continue;
        c.PointAt(slots[i], c.Size());
        c.String(s.name);
        c.S32(s.xorigin);
        c.S32(s.yorigin);
        c.S32(s.drawOrder);
        Bool(c, s.globalSpace);
        // The indices follow their count directly inside the entry, without a pointer, and are
        // written in the order given.
        c.S32(int32_t(s.emitters.size()));
        for (int32_t index : s.emitters) c.S32(index);
    }
}

namespace {

// Keeps the first message, does without one when error is null, and returns false so that callers
// can report and leave in one statement.
bool Fail(std::string* error, const std::string& text) {
    if (error != nullptr && error->empty()) *error = text;
    return false;
}

// json-c types 1 as an integer and 1.0 as a double, and a float member may be written either way.
bool IsNumber(json_object* v) { return json_object_is_type(v, json_type_int) || json_object_is_type(v, json_type_double); }

// The members of one entry by kind; each absent member keeps its default.
struct Fields {
    // Borrowed from the parsed document, never released here, so the document must outlive this
    // view.
    json_object* object;
    // Put in front of the messages, for example "particle emitter 2".
    std::string where;
    std::string* error;

    bool Float(const char* key, float* out) const {
        json_object* v = nullptr;
        // An absent key is a success that leaves the default, and the other readers do the same. A
        // key given as null does reach the type check and is refused.
        if (!json_object_object_get_ex(object, key, &v)) return true;
        if (!IsNumber(v)) return Fail(error, where + ": " + key + " must be a number");
        *out = float(json_object_get_double(v));
        return true;
    }
    bool Int(const char* key, int32_t* out) const {
        json_object* v = nullptr;
        if (!json_object_object_get_ex(object, key, &v)) return true;
        const int64_t n = json_object_get_int64(v);
        // The type test refuses 3.0 as well, since it is a double. The range is checked on 64
        // bits, before the cast could cut anything off.
        if (!json_object_is_type(v, json_type_int) || n < INT32_MIN || n > INT32_MAX) {
            return Fail(error, where + ": " + key + " must be a whole number");
        }
        *out = int32_t(n);
        return true;
    }
    bool Flag(const char* key, bool* out) const {
        json_object* v = nullptr;
        if (!json_object_object_get_ex(object, key, &v)) return true;
        if (!json_object_is_type(v, json_type_boolean)) return Fail(error, where + ": " + key + " must be true or false");
        *out = json_object_get_boolean(v) != 0;
        return true;
    }
    bool Name(std::optional<std::string>* out) const {
        json_object* v = nullptr;
        // Here null counts as absent and leaves the name unset.
        if (!json_object_object_get_ex(object, "name", &v) || v == nullptr) return true;
        if (!json_object_is_type(v, json_type_string)) return Fail(error, where + ": name must be a text");
        *out = json_object_get_string(v);
        return true;
    }
    // A list of whole numbers of the given count (0: any count).
    bool Numbers(const char* key, size_t count, std::vector<int64_t>* out, bool* given) const {
        // Appends to out. A missing or null key is a success with given false; otherwise given is
        // true even when the value is then refused.
        json_object* v = nullptr;
        *given = json_object_object_get_ex(object, key, &v) && v != nullptr;
        if (!*given) return true;
        const bool array = json_object_is_type(v, json_type_array);
        // The length is compared only for a real array, and a count of 0 switches the comparison
        // off.
        if (!array || (count != 0 && json_object_array_length(v) != count)) {
            return Fail(error, where + ": " + key + " must be an array" +
                                   (count != 0 ? " of " + std::to_string(count) + " numbers" : ""));
        }
        for (size_t i = 0; i < json_object_array_length(v); ++i) {
            json_object* n = json_object_array_get_idx(v, i);
            if (!json_object_is_type(n, json_type_int)) return Fail(error, where + ": " + key + " must hold whole numbers");
            out->push_back(json_object_get_int64(n));
        }
        return true;
    }
};

bool ReadEmitter(const Fields& f, ParticleEmitterDescription* e) {
    // The tables tie a JSON key to the member it fills, so one loop can read all of a kind. Their
    // order only decides which of several bad members is reported.
    const std::pair<const char*, float*> floats[] = {
        {"number", &e->number},       {"delayMin", &e->delayMin},       {"delayMax", &e->delayMax},
        {"intervalMin", &e->intervalMin}, {"intervalMax", &e->intervalMax}, {"centreX", &e->centreX},
        {"centreY", &e->centreY},     {"width", &e->width},             {"height", &e->height},
        {"frame", &e->frame},         {"lifeMin", &e->lifeMin},         {"lifeMax", &e->lifeMax},
        {"xscale", &e->xscale},       {"yscale", &e->yscale},           {"sizeXMin", &e->sizeXMin},
        {"sizeXMax", &e->sizeXMax},   {"sizeYMin", &e->sizeYMin},       {"sizeYMax", &e->sizeYMax},
        {"sizeXIncr", &e->sizeXIncr}, {"sizeYIncr", &e->sizeYIncr},     {"sizeXWiggle", &e->sizeXWiggle},
        {"sizeYWiggle", &e->sizeYWiggle}, {"speedMin", &e->speedMin},   {"speedMax", &e->speedMax},
        {"speedIncr", &e->speedIncr}, {"speedWiggle", &e->speedWiggle}, {"gravAmount", &e->gravAmount},
        {"gravDir", &e->gravDir},     {"dirMin", &e->dirMin},           {"dirMax", &e->dirMax},
        {"dirIncr", &e->dirIncr},     {"dirWiggle", &e->dirWiggle},     {"angMin", &e->angMin},
        {"angMax", &e->angMax},       {"angIncr", &e->angIncr},         {"angWiggle", &e->angWiggle}};
    for (const auto& [key, field] : floats) {
        if (!f.Float(key, field)) return false;
    }
    const std::pair<const char*, int32_t*> ints[] = {
        {"mode", &e->mode},           {"delayUnit", &e->delayUnit},     {"intervalUnit", &e->intervalUnit},
        {"distribution", &e->distribution}, {"regionShape", &e->regionShape}, {"sprite", &e->sprite},
        {"shape", &e->shape},         {"deathType", &e->deathType},     {"deathNumber", &e->deathNumber},
        {"stepType", &e->stepType},   {"stepNumber", &e->stepNumber}};
    for (const auto& [key, field] : ints) {
        if (!f.Int(key, field)) return false;
    }
    const std::pair<const char*, bool*> flags[] = {
        {"enabled", &e->enabled}, {"relative", &e->relative}, {"animate", &e->animate}, {"stretch", &e->stretch},
        {"randomFrame", &e->randomFrame}, {"additive", &e->additive}, {"angRelative", &e->angRelative}};
    for (const auto& [key, field] : flags) {
        if (!f.Flag(key, field)) return false;
    }
    // Read as 64 bits because a colour word such as 4294967295 does not fit the signed 32-bit
    // range of Int.
    std::vector<int64_t> colours;
    bool given = false;
    if (!f.Numbers("colours", 3, &colours, &given)) return false;
    // A given list has exactly three values. When the key is absent the vector is empty, so the
    // loop does nothing and the default colours stay.
    for (size_t i = 0; i < colours.size(); ++i) {
        if (colours[i] < 0 || colours[i] > int64_t(UINT32_MAX)) return Fail(f.error, f.where + ": colours must be 32-bit words");
        e->colours[i] = uint32_t(colours[i]);
    }
    return f.Name(&e->name);
}

bool ReadSystem(const Fields& f, ParticleSystemDescription* s) {
    if (!f.Int("xorigin", &s->xorigin) || !f.Int("yorigin", &s->yorigin) || !f.Int("drawOrder", &s->drawOrder) ||
        !f.Flag("globalSpace", &s->globalSpace) || !f.Name(&s->name)) {
        return false;
    }
    std::vector<int64_t> emitters;
    bool given = false;
    // The 0 admits a list of any length, an empty one included.
    if (!f.Numbers("emitters", 0, &emitters, &given)) return false;
    for (int64_t index : emitters) {
        // Checked before the cast, which would otherwise turn a large index into a different one.
        if (index < INT32_MIN || index > INT32_MAX) return Fail(f.error, f.where + ": emitters must be 32-bit indices");
        s->emitters.push_back(int32_t(index));
    }
    return true;
}

// Each element: an object read by `read`, or null for an absent entry.
template <typename T, typename Read>
bool ReadEntries(json_object* array, const char* what, std::vector<T>* out, std::string* error, Read read) {
    // what is the singular, used here with an "s" and below with the entry's number, counted from
    // 0.
    if (!json_object_is_type(array, json_type_array)) return Fail(error, std::string(what) + "s must be an array");
    for (size_t i = 0; i < json_object_array_length(array); ++i) {
        json_object* o = json_object_array_get_idx(array, i);
        const std::string where = std::string(what) + " " + std::to_string(i);
        // A fresh entry per element, so nothing given for one carries over to the next.
        T entry;
        // Must be tested before the type, because json-c gives a JSON null as a null pointer,
        // which is not of the object type.
        if (o == nullptr) {
            entry.present = false;
        } else if (!json_object_is_type(o, json_type_object)) {
            return Fail(error, where + " must be an object or null");
        } else if (!read(Fields{o, where, error}, &entry)) {
            return false;
        }
        out->push_back(std::move(entry));
    }
    return true;
}

}  // namespace

bool ParticleEmittersFromJson(json_object* array, std::vector<ParticleEmitterDescription>* out, std::string* error) {
    return ReadEntries(array, "particle emitter", out, error, ReadEmitter);
}

bool ParticleSystemsFromJson(json_object* array, std::vector<ParticleSystemDescription>* out, std::string* error) {
    return ReadEntries(array, "particle system", out, error, ReadSystem);
}

}  // namespace databuild
