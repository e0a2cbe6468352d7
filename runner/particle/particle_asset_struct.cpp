// Particle-system assets in struct form: particle_add reads an asset (with
// its emitters and particle types) from a struct, and the info structs of
// particle_get_info and part_system_get_info describe an asset or a live
// system.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/core/object.h"
#include "runner/core/reference.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_hooks.h"
#include "runner/particle/particle_asset.h"
#include "runner/particle/particle_asset_tables.h"
#include "runner/particle/particle_type.h"
#include "runner/vm/script_object.h"

namespace {

// Reads and writes particle assets as script structs. For particle_add,
// ParticleSystemAsset_FromStruct puts a fresh asset in the table, and ReadAsset, ReadEmitter and
// ReadType fill it member by member through one shared StructReader. A refused member sends false
// back up through the readers to the entry point, which destroys the asset and raises the message
// the reader kept. That undo works from the asset's own lists, so whatever a read makes has to be
// listed there. In the other direction Particles_GetInfo builds new structs, with AddEmitter and
// FillType filling in the nested ones.
constexpr const char* kAdd = "particle_add";
// The same codes check incoming references and build outgoing ones, so a type or sprite reference
// taken from an info struct passes the check in Ref.
constexpr uint32_t kRefEmitter = 0x4000008, kRefType = 0x4000010, kRefSprite = 0x1000001;
// Shapes run from 0 to kShapeCount - 1, so 13 is the highest that ReadType accepts.
constexpr int32_t kShapeCount = 14;

// Instances are objects too, so the kind alone is not enough: an instance, or an object value with
// a null pointer, does not count as a struct.
bool IsStruct(const RValue* v) {
    return RValue_Kind(v) == VALUE_OBJECT && v->obj != nullptr && !Value_IsInstance(v->obj);
}

// A member of the struct, or null when it is absent.
const RValue* Member(ZQObjectBase* object, const char* name) {
    // An unset member counts as absent. The readers below take null as "keep the default" and
    // report success, so every member of the struct is optional.
    const RValue* v = object->FindMemberByName(name);
    return v != nullptr && RValue_Kind(v) != VALUE_UNSET ? v : nullptr;
}

int32_t WholeNumber(double value) { return Real_TruncateToInt32(value); }

// Reads the members of one particle_add call; the first refused member
// leaves its message and stops the reading.
class StructReader {
public:
    const std::string& Message() const { return message_; }

    // Returns false so that callers can refuse and leave in one statement. The format attribute
    // counts the implicit this as argument 1, hence 2 and 3.
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        // vsnprintf cuts a longer message at 511 characters and still ends it with a zero, so a
        // long prefix or member name cannot overrun the buffer.
        char text[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        message_ = text;
        return false;
    }

    // The prefix of a member's messages: "particle_add emitters[2].parttype."
    // and the like (the member name follows).
    void SetPrefix(std::string prefix) { prefix_ = std::move(prefix); }

    // A number member (reals only: integers are refused too).
    template <typename T>
    bool Number(ZQObjectBase* o, const char* name, T* out) {
        // T is the type of the target field: emitter delays and intervals are doubles, while most
        // other settings are floats. The value is narrowed here, so 0.1 read into a float comes
        // back from the info struct as about 0.1000000015.
        const RValue* v = Member(o, name);
        if (v == nullptr) return true;
        if (RValue_Kind(v) != VALUE_REAL) return Refuse(name, v, "a number");
        *out = T(v->real);
        return true;
    }
    // A number member truncated to a whole number.
    bool Whole(ZQObjectBase* o, const char* name, int32_t* out) {
        double value = 0;
        // Absence is tested before calling Number, because Number also reports success for an
        // absent member; value would then still be 0 and would overwrite the default.
        const RValue* v = Member(o, name);
        if (v == nullptr) return true;
        if (!Number(o, name, &value)) return false;
        *out = WholeNumber(value);
        return true;
    }
    // A whole number in [low, high]; out of range is a value error.
    bool Choice(ZQObjectBase* o, const char* name, int32_t low, int32_t high, const char* constant, int32_t* out) {
        // Starts from the current value, so an absent member leaves the default in place, though
        // the default goes through the range check as well. Truncation comes before the check:
        // with a range of 0 to 2, 2.9 becomes 2 and is accepted, while 3 is refused. The target is
        // written only after the check has passed.
        int32_t value = *out;
        if (!Whole(o, name, &value)) return false;
        if (value < low || value > high) {
            return Fail("%s%s invalid value (%d) needs to be a valid %s constant", prefix_.c_str(), name, value,
                        constant);
        }
        *out = value;
        return true;
    }
    // A bool member: a bool, or a real (true when not 0).
    bool Flag(ZQObjectBase* o, const char* name, bool* out) {
        // Numbers are accepted along with bools, and any nonzero one is true: 0.25 and -1 both set
        // the flag.
        const RValue* v = Member(o, name);
        if (v == nullptr) return true;
        const uint32_t kind = RValue_Kind(v);
        if (kind != VALUE_BOOL && kind != VALUE_REAL) return Refuse(name, v, "a bool");
        *out = v->real != 0;
        return true;
    }
    // A reference member of one type code.
    bool Ref(ZQObjectBase* o, const char* name, uint32_t type, const char* what, int32_t* out) {
        const RValue* v = Member(o, name);
        if (v == nullptr) return true;
        // Both the kind and the type code must match, so a sprite reference given for death_type
        // is refused even though its index might also be a valid type id. Only the index is kept.
        if (RValue_Kind(v) != VALUE_REF || RValue_RefType(v) != type) return Refuse(name, v, what);
        *out = RValue_RefIndex(v);
        return true;
    }
    // The message joins the current prefix and the member name, so SetPrefix has to be called
    // before the members of each nested struct are read.
    bool Refuse(const char* name, const RValue* v, const char* what) {
        return Fail("%s%s invalid type (%s) needs to be %s", prefix_.c_str(), name, RValue_KindName(v), what);
    }

private:
    std::string message_;
    std::string prefix_;
};

// Fills a type that already holds its defaults; absent members leave them alone. Members are read
// in a fixed order and the first bad one ends the reading, so when both frame and shape are wrong
// the message names frame. Fields read before that point stay changed, which does no harm because
// the caller then destroys the whole asset.
bool ReadType(StructReader& r, ZQObjectBase* o, ParticleType* t) {
    if (!r.Ref(o, "sprite", kRefSprite, "a sprite ref", &t->sprite)) return false;
    if (!r.Whole(o, "frame", &t->subimage)) return false;
    if (!r.Flag(o, "animate", &t->animate) || !r.Flag(o, "stretch", &t->stretch) ||
        !r.Flag(o, "random", &t->randomSubimage)) {
        return false;
    }
    if (!r.Choice(o, "shape", 0, kShapeCount - 1, "particle shape", &t->shape)) return false;
    // The table holds pointers into this particular type, so it is built anew on each call and
    // cannot be static.
    const struct {
        const char* name;
        float* field;
    } floats1[] = {{"size_xmin", &t->sizeXMin},     {"size_xmax", &t->sizeXMax},    {"size_ymin", &t->sizeYMin},
                   {"size_ymax", &t->sizeYMax},     {"size_xincr", &t->sizeXIncr},  {"size_yincr", &t->sizeYIncr},
                   {"size_xwiggle", &t->sizeXWiggle}, {"size_ywiggle", &t->sizeYWiggle}, {"xscale", &t->xscale},
                   {"yscale", &t->yscale}};
    for (const auto& f : floats1) {
        if (!r.Number(o, f.name, f.field)) return false;
    }
    if (!r.Whole(o, "life_min", &t->lifeMin) || !r.Whole(o, "life_max", &t->lifeMax)) return false;
    if (!r.Ref(o, "death_type", kRefType, "a particle type ref", &t->deathType)) return false;
    if (!r.Whole(o, "death_number", &t->deathNumber)) return false;
    if (!r.Ref(o, "step_type", kRefType, "a particle type ref", &t->stepType)) return false;
    if (!r.Whole(o, "step_number", &t->stepNumber)) return false;
    const struct {
        const char* name;
        float* field;
    } floats2[] = {{"speed_min", &t->speedMin}, {"speed_max", &t->speedMax}, {"speed_incr", &t->speedIncr},
                   {"speed_wiggle", &t->speedWiggle}, {"dir_min", &t->dirMin}, {"dir_max", &t->dirMax},
                   {"dir_incr", &t->dirIncr}, {"dir_wiggle", &t->dirWiggle}, {"grav_amount", &t->gravAmount},
                   {"grav_dir", &t->gravDir}, {"ang_min", &t->angMin}, {"ang_max", &t->angMax},
                   {"ang_incr", &t->angIncr}, {"ang_wiggle", &t->angWiggle}};
    for (const auto& f : floats2) {
        if (!r.Number(o, f.name, f.field)) return false;
    }
    if (!r.Flag(o, "ang_relative", &t->angRelative)) return false;
    if (!r.Whole(o, "color1", &t->colour[0]) || !r.Whole(o, "color2", &t->colour[1]) ||
        !r.Whole(o, "color3", &t->colour[2])) {
        return false;
    }
    if (!r.Number(o, "alpha1", &t->alpha1) || !r.Number(o, "alpha2", &t->alpha2) ||
        !r.Number(o, "alpha3", &t->alpha3)) {
        return false;
    }
    if (!r.Flag(o, "additive", &t->additive)) return false;
    // The mode is set whatever colours were given: a struct with only color1 still gets the
    // three-colour mode, with the other two colours at their defaults.
    t->colourMode = PARTICLE_COLOUR_THREE;
    return true;
}

// One element of "emitters" into a new emitter asset; a particle type made
// for it is listed in the asset's ownedTypes at once, so that destroying
// the asset frees it.
bool ReadEmitter(StructReader& r, ParticleSystemAsset& asset, int32_t index, const RValue* v,
                 ParticleEmitterAsset* e) {
    // The message is written out in full because the reader's prefix still belongs to whatever was
    // read before, for example "emitters[0].parttype." when element 1 is the wrong kind.
    if (!IsStruct(v)) {
        return r.Fail("%s emitters[%d] invalid type (%s) needs to be a struct", kAdd, index, RValue_KindName(v));
    }
    ZQObjectBase* o = v->obj;
    r.SetPrefix(std::string(kAdd) + " emitters[" + std::to_string(index) + "].");
    if (const RValue* name = Member(o, "name")) {
        if (RValue_Kind(name) != VALUE_STRING) return r.Refuse("name", name, "a string");
        e->name = RValue_GetStringOrEmpty(name);
    }
    // The range includes -1, unlike the other choices of an emitter, which start at 0.
    if (!r.Choice(o, "mode", -1, 1, "particle emitter mode", &e->mode)) return false;
    if (!r.Number(o, "number", &e->number) || !r.Flag(o, "relative", &e->relative)) return false;
    if (!r.Number(o, "delay_min", &e->delayMin) || !r.Number(o, "delay_max", &e->delayMax)) return false;
    if (!r.Choice(o, "delay_unit", 0, 1, "time source unit", &e->delayUnit)) return false;
    if (!r.Number(o, "interval_min", &e->intervalMin) || !r.Number(o, "interval_max", &e->intervalMax)) return false;
    if (!r.Choice(o, "interval_unit", 0, 1, "time source unit", &e->intervalUnit)) return false;
    if (!r.Number(o, "xmin", &e->xmin) || !r.Number(o, "xmax", &e->xmax) || !r.Number(o, "ymin", &e->ymin) ||
        !r.Number(o, "ymax", &e->ymax)) {
        return false;
    }
    if (!r.Choice(o, "distribution", 0, 2, "particle emitter distribution", &e->distribution)) return false;
    if (!r.Choice(o, "shape", 0, 3, "particle emitter shape", &e->shape)) return false;
    if (!r.Flag(o, "enabled", &e->enabled)) return false;
    const RValue* parttype = Member(o, "parttype");
    // Without a parttype the emitter keeps the type it was given by ParticleEmitterAsset_Reset.
    if (parttype == nullptr) return true;
    if (RValue_Kind(parttype) == VALUE_REF) {
        if (RValue_RefType(parttype) != kRefType) return r.Refuse("parttype", parttype, "a particle type ref");
        // A referenced type is shared, not owned: it is left out of ownedTypes, so destroying this
        // asset does not free a type that the script made itself.
        e->type = RValue_RefIndex(parttype);
        return true;
    }
    if (!IsStruct(parttype)) return r.Refuse("parttype", parttype, "a particle type ref or a struct");
    const int32_t type = ParticleType_Create();
    // Listed before ReadType runs, because a refused member inside the type makes the call fail,
    // and the type is then freed through this list.
    asset.ownedTypes.push_back(type);
    e->type = type;
    r.SetPrefix(std::string(kAdd) + " emitters[" + std::to_string(index) + "].parttype.");
    return ReadType(r, parttype->obj, ParticleType_Get(type));
}

bool ReadAsset(StructReader& r, ZQObjectBase* o, ParticleSystemAsset& asset) {
    r.SetPrefix(std::string(kAdd) + " ");
    if (!r.Whole(o, "xorigin", &asset.xorigin) || !r.Whole(o, "yorigin", &asset.yorigin)) return false;
    // The flag starts from the asset's own order, so an absent oldtonew changes nothing. drawOrder
    // 0 means oldest first: true stores 0 and false stores 1, the reverse of the flag's numeric
    // value.
    bool oldToNew = asset.drawOrder == 0;
    if (!r.Flag(o, "oldtonew", &oldToNew)) return false;
    asset.drawOrder = oldToNew ? 0 : 1;
    if (!r.Flag(o, "global_space", &asset.globalSpace)) return false;
    const RValue* emitters = Member(o, "emitters");
    if (emitters == nullptr) return true;
    if (RValue_Kind(emitters) != VALUE_ARRAY) return r.Refuse("emitters", emitters, "an array");
    const int32_t count = Array_Length(emitters);
    for (int32_t i = 0; i < count; ++i) {
        auto emitter = std::make_unique<ParticleEmitterAsset>();
        ParticleEmitterAsset_Reset(*emitter);
        // If the element is refused, the unique_ptr frees the emitter, which is not in the table
        // yet. Elements before it are already stored and are removed through ownedEmitterAssets.
        if (!ReadEmitter(r, asset, i, Array_GetElement(emitters, i), emitter.get())) return false;
        const int32_t at = ParticleAssets_StoreEmitter(std::move(emitter));
        // The table index goes into two lists with different jobs: emitters gives the asset its
        // order, and ownedEmitterAssets says what to free when the asset is destroyed.
        asset.emitters.push_back(at);
        asset.ownedEmitterAssets.push_back(at);
    }
    return true;
}

}  // namespace

// Argument errors are raised before anything is made, so they leave no table entry behind. A
// refused member is found later, when the entry exists and has to be emptied.
void ParticleSystemAsset_FromStruct(RValue* result, int32_t argc, RValue* args) {
    if (argc != 1) {
        Core_RaiseError("%s: Illegal argument count expected 1 got %d", kAdd, argc);
        return;
    }
    if (!IsStruct(&args[0])) {
        Core_RaiseError("%s argument 0 invalid type (%s) needs to be a struct", kAdd, RValue_KindName(&args[0]));
        return;
    }
    auto made = std::make_unique<ParticleSystemAsset>();
    // The pointer is taken before ownership moves to the table; moving a unique_ptr does not move
    // the object, so it still names the same asset while the members are read.
    ParticleSystemAsset* asset = made.get();
    const int32_t index = ParticleAssets_Append(std::move(made));
    StructReader reader;
    if (!ReadAsset(reader, args[0].obj, *asset)) {
        // Cleared before the error is raised: raising may not return.
        const std::string message = reader.Message();
        ParticleSystemAsset::Destroy(asset);
        Core_RaiseError("%s", message.c_str());
        return;
    }
    // The result is written only once the whole struct has been accepted; the error paths above
    // leave it untouched.
    RValue_Free(result);
    RValue_InitRef(result, kParticleSystemAssetRef, index);
}

namespace {

// An integer member (an int32 value; the object's own AddInt stores a real).
void AddInteger(ZQObjectBase* o, const char* name, int32_t value) {
    const RValue v = RValue_MakeInt32(value);
    o->AddRValueByName(name, &v, 0);
}

// Adds the member with an undefined value instead of leaving it out, so scripts find the name in
// the struct either way.
void AddUndefinedByName(ZQObjectBase* o, const char* name) {
    RValue undefined;
    RValue_InitUndefined(&undefined);
    o->AddRValueByName(name, &undefined, 0);
}

// The cast keeps the bits, so an id of -1 is passed on as 0xFFFFFFFF.
void AddTypeRef(ZQObjectBase* o, const char* name, int32_t type) {
    o->AddRefByName(name, RValue_MakeRef(kRefType, uint32_t(type)), 0);
}

// Copies the settings as they are now; later changes to the type do not show in the struct. The id
// is passed separately and becomes the ind member.
void FillType(ZQObjectBase* o, int32_t id, const ParticleType& t) {
    AddTypeRef(o, "ind", id);
    // Every negative sprite is reported as -1, so -5 and -1 look the same to a script.
    o->AddRefByName("sprite", RValue_MakeRef(kRefSprite, uint32_t(t.sprite < 0 ? -1 : t.sprite)), 0);
    AddInteger(o, "frame", t.subimage);
    o->AddBoolByName("animate", t.animate, 0);
    o->AddBoolByName("stretch", t.stretch, 0);
    o->AddBoolByName("random", t.randomSubimage, 0);
    AddInteger(o, "shape", t.shape);
    const std::pair<const char*, float> sizes[] = {
        {"size_xmin", t.sizeXMin},   {"size_xmax", t.sizeXMax},    {"size_ymin", t.sizeYMin},
        {"size_ymax", t.sizeYMax},   {"size_xincr", t.sizeXIncr},  {"size_yincr", t.sizeYIncr},
        {"size_xwiggle", t.sizeXWiggle}, {"size_ywiggle", t.sizeYWiggle}, {"xscale", t.xscale},
        {"yscale", t.yscale}};
    for (const auto& [name, value] : sizes) o->AddRealByName(name, double(value), 0);
    AddInteger(o, "life_min", t.lifeMin);
    AddInteger(o, "life_max", t.lifeMax);
    AddTypeRef(o, "death_type", t.deathType);
    AddInteger(o, "death_number", t.deathNumber);
    AddTypeRef(o, "step_type", t.stepType);
    AddInteger(o, "step_number", t.stepNumber);
    const std::pair<const char*, float> motion[] = {
        {"speed_min", t.speedMin}, {"speed_max", t.speedMax}, {"speed_incr", t.speedIncr},
        {"speed_wiggle", t.speedWiggle}, {"dir_min", t.dirMin}, {"dir_max", t.dirMax},
        {"dir_incr", t.dirIncr}, {"dir_wiggle", t.dirWiggle}, {"grav_amount", t.gravAmount},
        {"grav_dir", t.gravDir}, {"ang_min", t.angMin}, {"ang_max", t.angMax},
        {"ang_incr", t.angIncr}, {"ang_wiggle", t.angWiggle}};
    for (const auto& [name, value] : motion) o->AddRealByName(name, double(value), 0);
    o->AddBoolByName("ang_relative", t.angRelative, 0);
    AddInteger(o, "color_mode", t.colourMode);
    static const char* const kColours[6] = {"color1", "color2", "color3", "color4", "color5", "color6"};
    // All six colours are written whatever the colour mode is, while ReadType reads only the first
    // three.
    for (int i = 0; i < 6; ++i) o->AddRealByName(kColours[i], double(t.colour[i]), 0);
    o->AddRealByName("alpha1", double(t.alpha1), 0);
    o->AddRealByName("alpha2", double(t.alpha2), 0);
    o->AddRealByName("alpha3", double(t.alpha3), 0);
    o->AddBoolByName("additive", t.additive, 0);
}

// The struct of one emitter, appended to the array value first so that it
// is held while it is filled.
void AddEmitter(RValue* array, int32_t position, const ParticleEmitter& e, bool instanceMode) {
    RValue value;
    Value_NewScriptStruct(&value);
    Array_PushValue(array, &value);
    // The pointer is read before the local value is freed. After that the array's hold alone keeps
    // the struct alive, so the push has to come first.
    ZQObjectBase* o = value.obj;
    RValue_Free(&value);
    // This is the position in the described list, not an index into the emitter-asset table.
    o->AddRefByName("ind", RValue_MakeRef(kRefEmitter, uint32_t(position)), 0);
    o->AddStringByName("name", e.name.c_str(), 0);
    AddInteger(o, "mode", e.mode);
    o->AddRealByName("number", double(e.number), 0);
    o->AddBoolByName("relative", e.relative, 0);
    o->AddRealByName("delay_min", e.delayMin, 0);
    o->AddRealByName("delay_max", e.delayMax, 0);
    AddInteger(o, "delay_unit", e.delayUnit);
    o->AddRealByName("interval_min", e.intervalMin, 0);
    o->AddRealByName("interval_max", e.intervalMax, 0);
    AddInteger(o, "interval_unit", e.intervalUnit);
    o->AddRealByName("xmin", double(e.xmin), 0);
    o->AddRealByName("xmax", double(e.xmax), 0);
    o->AddRealByName("ymin", double(e.ymin), 0);
    o->AddRealByName("ymax", double(e.ymax), 0);
    AddInteger(o, "distribution", e.distribution);
    AddInteger(o, "shape", e.shape);
    o->AddBoolByName("enabled", e.enabled, 0);
    const ParticleType* type = ParticleType_Get(e.type);
    // A live emitter with number 0 shows no type even if it has one, while an asset's emitter with
    // number 0 still does. An id that no longer names a type gives undefined in both modes.
    if ((instanceMode && e.number == 0) || type == nullptr) {
        AddUndefinedByName(o, "parttype");
        return;
    }
    RValue typeValue;
    Value_NewScriptStruct(&typeValue);
    // Same order as for the emitter struct: attach it to its holder, take the pointer, free the
    // local value, and only then fill it in.
    o->AddRValueByName("parttype", &typeValue, 0);
    ZQObjectBase* t = typeValue.obj;
    RValue_Free(&typeValue);
    FillType(t, e.type, *type);
}

}  // namespace

void Particles_GetInfo(RValue* result, int32_t index, bool instanceMode) {
    // Exactly one of the two lookups is made, so at most one pointer is set and the branches below
    // cannot both apply.
    const ParticleSystem* system = instanceMode ? ParticleSystem_Find(index) : nullptr;
    const ParticleSystemAsset* asset = instanceMode ? nullptr : ParticleSystemAsset_Get(index);
    RValue_Free(result);
    RValue_InitUndefined(result);
    if (system == nullptr && asset == nullptr) return;
    Value_NewScriptStruct(result);
    ZQObjectBase* info = result->obj;
    // Paired with the OwnerStack_Pop at the end; a return added between the two would leave info
    // on the stack.
    OwnerStack_Push(info);
    RValue array;
    Array_FromReals(&array, nullptr, 0);
    if (system != nullptr) {
        const ParticleSystemAsset* from = ParticleSystemAsset_Get(system->assetIndex);
        // The name comes from the asset the system was made from. It is empty when that asset has
        // been destroyed or has no name.
        info->AddStringByName("name", from != nullptr && from->name ? from->name->c_str() : "", 0);
        info->AddRealByName("xorigin", double(system->xorigin), 0);
        info->AddRealByName("yorigin", double(system->yorigin), 0);
        info->AddRealByName("xdraw", double(system->x), 0);
        info->AddRealByName("ydraw", double(system->y), 0);
        info->AddBoolByName("oldtonew", system->oldToNew, 0);
        info->AddBoolByName("global_space", system->globalSpace, 0);
        info->AddRealByName("angle", double(system->angle), 0);
        info->AddRealByName("color", double(system->colour), 0);
        // The emitters are pushed through the struct's own cell, since the local array value is
        // freed on the next line. This is the last member added to info, so nothing more is added
        // to it while the cell pointer is in use.
        RValue* cell = info->AddRValueByName("emitters", &array, 0);
        RValue_Free(&array);
        for (size_t slot = 0; slot < system->emitters.size(); ++slot) {
            AddEmitter(cell, int32_t(slot), *system->emitters[slot], true);
        }
    } else if (asset != nullptr) {
        info->AddStringByName("name", asset->name ? asset->name->c_str() : "", 0);
        AddInteger(info, "xorigin", asset->xorigin);
        AddInteger(info, "yorigin", asset->yorigin);
        // An asset has no position in a room, so both draw coordinates are 0; angle and color are
        // given for live systems only.
        AddInteger(info, "xdraw", 0);
        AddInteger(info, "ydraw", 0);
        info->AddBoolByName("oldtonew", asset->drawOrder == 0, 0);
        info->AddBoolByName("global_space", asset->globalSpace, 0);
        RValue* cell = info->AddRValueByName("emitters", &array, 0);
        RValue_Free(&array);
        int32_t position = 0;
        // Walks from last to first, the same order in which Instantiate fills the slots. Empty
        // entries are skipped without using up a position: for indices 5, 7 and 9 with 7 empty, 9
        // gets position 0 and 5 gets position 1.
        for (size_t i = asset->emitters.size(); i-- > 0;) {
            const ParticleEmitterAsset* e = ParticleEmitterAsset_Get(asset->emitters[i]);
            if (e != nullptr) AddEmitter(cell, position++, *e, false);
        }
    }
    OwnerStack_Pop(1);
}
