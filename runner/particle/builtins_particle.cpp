// Script built-ins of particle types (part_type_*), systems (part_system_*),
// particles (part_particles_*) and emitters (part_emitter_*): the arguments
// are read and checked here, the operations do the work.
#include "runner/particle/builtins_particle.h"

#include <cmath>
#include <cstddef>
#include <iterator>
#include <tuple>
#include <utility>
#include <vector>

#include "runner/gfx/matrix.h"
#include "runner/particle/builtins_particle_args.h"
#include "runner/particle/particle_draw.h"
#include "runner/particle/particle_simulation.h"
#include "runner/sprite/sprite.h"

namespace {

using namespace particle_args;

// Delays and intervals take a time-source unit: 0 seconds or 1 steps.
int32_t UnitArg(const Args& a, int i) {
    const int32_t unit = a.I(i);
    // Just the two unit constants pass; any other number raises the error below. In this file the
    // unit is the fifth argument of the delay and interval built-ins.
    if (unit != PARTICLE_UNIT_SECONDS && unit != PARTICLE_UNIT_STEPS) {
        // The message counts arguments from 1, so the unit at index 4 is reported as argument 5.
        Core_RaiseError("%s invalid argument %d expecting a time source unit", Value_CurrentFunctionName(), i + 1);
    }
    return unit;
}

// One argument read as the operation's parameter type.
template <typename T>
T Read(const Args& a, int i);
// The primary template has no body, so an operation can go through CallWith only if its further
// parameters are float, int32_t or bool. A double parameter, as the emitter timers have, needs a
// built-in of its own.
template <>
float Read<float>(const Args& a, int i) { return a.F(i); }
template <>
int32_t Read<int32_t>(const Args& a, int i) { return a.I(i); }
template <>
bool Read<bool>(const Args& a, int i) { return a.B(i); }

// The arguments from `first` on, read in order (a braced list reads left
// to right).
template <typename... P, size_t... I>
std::tuple<P...> ReadAll(const Args& a, int first, std::index_sequence<I...>) {
    return std::tuple<P...>{Read<P>(a, first + int(I))...};
}

// Calls an operation on a type or system id, or on a system and emitter
// slot, with the further arguments mapped one to one onto its parameters.
template <typename... P>
void CallWith(void (*operation)(int32_t, P...), const Args& a, int32_t id) {
    // P is deduced from the operation's own signature, so that signature decides how many
    // arguments are read and how each is converted. Changing a parameter from int32_t to float
    // there changes how the script value is read, with no edit here. An operation with no further
    // parameters gets an empty tuple and is called with the id alone.
    std::apply([&](P... v) { operation(id, v...); }, ReadAll<P...>(a, 1, std::index_sequence_for<P...>{}));
}
template <typename... P>
void CallWith(void (*operation)(int32_t, int32_t, P...), const Args& a, int32_t ps, int32_t em) {
    // Chosen over the overload above when the caller passes two ids. The system and emitter take
    // arguments 0 and 1, so reading starts at index 2: part_emitter_region, with 8 arguments,
    // reads 2 to 7 into six parameters.
    std::apply([&](P... v) { operation(ps, em, v...); }, ReadAll<P...>(a, 2, std::index_sequence_for<P...>{}));
}

// Built-ins of the form (pt, ...), (ps, ...) and (ps, em, ...).
template <auto Operation>
void F_Type(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const Args a{args, argc};
    // The type is checked before CallWith starts, so a bad type is reported ahead of any bad later
    // argument. The further arguments are read as plain numbers or booleans; a built-in that takes
    // another reference, such as a sprite or a second type, needs its own function.
    CallWith(Operation, a, a.Type(0));
}

template <auto Operation>
void F_System(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const Args a{args, argc};
    // Same order as in F_Type: the system is resolved first, then the rest is read by the
    // operation's signature.
    CallWith(Operation, a, a.System(0));
}

template <auto Operation>
void F_Emitter(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const Args a{args, argc};
    // The system has to be read first, because the valid emitter slots run from 0 to that system's
    // emitterCount. When no system is found the bound handed on is 0.
    const int32_t ps = a.System(0);
    CallWith(Operation, a, ps, a.Emitter(1, ps));
}

// Opens a lambda whose body can use result, argc and args; the two instance parameters stay
// unnamed. It captures nothing, so it can sit in the table beside ordinary functions.
#define PART_BUILTIN [](RValue & result, CInstance*, CInstance*, int argc, RValue* args)

// part_type_step and part_type_death: the spawned type is not checked.
template <void (*Set)(int32_t, int32_t, int32_t)>
void F_TypeSpawn(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const Args a{args, argc};
    // Each argument goes into a local in script order, because C++ does not fix the order in which
    // the arguments of one call are evaluated and each read may raise. The other handwritten
    // built-ins here keep the same pattern.
    const int32_t t = a.Type(0);
    const int32_t number = a.I(1);
    // AnyType still expects a type reference but applies no count or slot check, so the index
    // reaches the setter even if no such type exists. F_Type would read this argument as a plain
    // integer instead.
    Set(t, number, a.AnyType(2));
}

// part_emitter_stream and part_emitter_burst: a type and a whole number.
template <void (*Emit)(int32_t, int32_t, int32_t, float)>
void F_EmitterTypeNumber(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const Args a{args, argc};
    const int32_t ps = a.System(0);
    const int32_t em = a.Emitter(1, ps);
    const int32_t t = a.Type(2);
    // Truncation goes toward zero, so 2.7 becomes 2 and -2.7 becomes -2. The value stays a float
    // because the operations take one.
    Emit(ps, em, t, std::trunc(a.F(3)));
}

// part_emitter_delay and part_emitter_interval: a range and a time unit.
template <void (*Set)(int32_t, int32_t, double, double, int32_t)>
void F_EmitterTimer(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const Args a{args, argc};
    const int32_t ps = a.System(0);
    const int32_t em = a.Emitter(1, ps);
    // The range is read in float precision and widened to double in the call, so 0.1 arrives as
    // about 0.1000000015. ParticleSystemAsset::Instantiate rounds its stored delays and intervals
    // the same way, which keeps both routes equal.
    const float min = a.F(2), max = a.F(3);
    Set(ps, em, min, max, UnitArg(a, 4));
}

// part_system_create([asset]): a persistent system on a depth-0 layer of
// the current room, made from the asset when one is given.
void F_SystemCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The row is registered with a count of -1, so the function itself tells the form without an
    // asset from the one with it. The last -1 asks for no particular system id.
    if (argc == 0) {
        SetRef(result, REF_PARTICLE_SYSTEM_INSTANCE, ParticleSystem_CreateOnLayer(-1, true, -1));
        return;
    }
    // Read unchecked so that a missing asset gets the resource message below rather than the
    // general argument message.
    const int32_t asset = Args{args, argc}.Asset(0, false);
    if (!ParticleSystemAsset_Exists(asset)) {
        Core_RaiseError("%s particle system resource %d does not exist", Value_CurrentFunctionName(), asset);
        return;
    }
    // The null element makes Instantiate create the system through ParticleSystem_CreateOnLayer,
    // as the branch without an asset does.
    SetRef(result, REF_PARTICLE_SYSTEM_INSTANCE, ParticleSystemAsset_Instantiate(asset, -1, true, nullptr, -1));
}

// part_system_create_layer(layer, [persistent], [asset]): room-bound unless
// persistent is given true.
void F_SystemCreateLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const Args a{args, argc};
    // A count of -1 in the table leaves the limits to this test; the layer is required and the
    // other two arguments are optional.
    if (argc < 1 || argc > 3) {
        Core_RaiseError("%s() - wrong number of arguments", Value_CurrentFunctionName());
        return;
    }
    // A missing layer has already raised its error inside Layer and comes back as null, so every
    // later use has to allow for null.
    const RoomLayer* layer = a.Layer(0);
    const int32_t layerId = layer != nullptr ? layer->id : -1;
    // The count is tested first, so argument 1 is not read when the script left it out.
    const bool persistent = argc > 1 && a.B(1);
    if (argc < 3) {
        // A null layer gives a reference with index -1. Without this test layerId would be passed
        // on as -1, the value part_system_create uses for its default layer, and a system would be
        // made after all.
        SetRef(result, REF_PARTICLE_SYSTEM_INSTANCE, layer == nullptr ? -1 : ParticleSystem_CreateOnLayer(layerId, persistent, -1));
        return;
    }
    // The asset is checked even when the layer was missing, so one call can report both problems.
    const int32_t asset = a.Asset(2, false);
    if (!ParticleSystemAsset_Exists(asset)) {
        Core_RaiseError("%s particle system resource %d does not exist", Value_CurrentFunctionName(), asset);
        return;
    }
    SetRef(result, REF_PARTICLE_SYSTEM_INSTANCE,
           layer == nullptr ? -1 : ParticleSystemAsset_Instantiate(asset, layerId, persistent, nullptr, -1));
}

void F_TypeSprite(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const Args a{args, argc};
    const int32_t t = a.Type(0);
    // The sprite is a reference with its own type code, bounded by Sprite_Count, which is why this
    // built-in cannot use F_Type.
    const int32_t sprite =
        Arg_GetRefIndexChecked(args, argc, 1, int32_t(kRefSprite), Sprite_Count(), nullptr, false, false);
    const bool animate = a.B(2), stretch = a.B(3);
    // One read may stay inside the call, since the other values are already in locals and the
    // order is settled.
    ParticleType_SetSprite(t, sprite, animate, stretch, a.B(4));
}

void F_SystemLayer(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const Args a{args, argc};
    const int32_t ps = a.System(0);
    const RoomLayer* layer = a.Layer(1);
    // With no layer found the system stays where it is.
    if (layer != nullptr) ParticleSystem_MoveToLayer(ps, layer->id);
}

// part_system_drawit: the system drawn now, placed by its own matrix on top
// of the world matrix in force.
void F_SystemDrawIt(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t ps = Args{args, argc}.System(0);
    const ParticleSystem* system = ParticleSystem_Find(ps);
    // Leaves before the world matrix is touched, so there is nothing to restore on this path.
    if (system == nullptr) return;
    Matrix4 saved, placed;
    GR_GetMatrix(MATRIX_WORLD, &saved);
    // The system's matrix is the first factor and the world matrix the second. Matrix products do
    // not commute, so swapping them would place the system differently whenever the world matrix
    // is not the identity.
    Matrix_Product(&placed, system->matrix, saved);
    GR_SetMatrix(MATRIX_WORLD, placed);
    ParticleSystem_Draw(ps, 0xFFFFFF, 1);
    // Without this, whatever is drawn next would inherit the system's placement.
    GR_SetMatrix(MATRIX_WORLD, saved);
}

void F_ParticlesCreate(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const Args a{args, argc};
    const int32_t ps = a.System(0);
    const float x = a.F(1), y = a.F(2);
    // The particle type sits at index 3, behind the position, and must be an existing type.
    // F_System would take it as a bare integer without that check.
    const int32_t pt = a.Type(3);
    ParticleSystem_CreateParticles(ps, x, y, pt, a.I(4));
}

void F_ParticlesCreateColour(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const Args a{args, argc};
    const int32_t ps = a.System(0);
    const float x = a.F(1), y = a.F(2);
    const int32_t pt = a.Type(3);
    // The colour comes before the number of particles in the script call, so the number moves from
    // index 4 to index 5 compared with part_particles_create.
    const int32_t colour = a.I(4);
    ParticleSystem_CreateParticlesColour(ps, x, y, pt, colour, a.I(5));
}

void F_ParticlesBurst(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const Args a{args, argc};
    const int32_t ps = a.System(0);
    const float x = a.F(1), y = a.F(2);
    // The asset is checked here by the reader, and ParticleSystem_BurstAsset looks up both system
    // and asset again, because it reports a missing one on the console itself.
    ParticleSystem_BurstAsset(ps, x, y, a.Asset(3));
}

// part_system_clear re-layers the system.
void SystemClear(int32_t ps) { ParticleSystem_Reset(ps, true); }

// The number in a row counts the leading ids too: part_type_life has 3, the type and two values,
// and has to agree with the signature of its operation. The value -1 marks built-ins that test
// argc themselves. The exists rows read their references unchecked and leniently, so that a
// missing object can be answered with 0 instead of an error.
const BuiltinRow kRows[] = {
    {"part_type_create", 0, PART_BUILTIN { SetRef(result, kRefType, ParticleType_Create()); }},
    {"part_type_destroy", 1, F_Type<ParticleType_Destroy>},
    {"part_type_exists", 1,
     PART_BUILTIN {
         const int32_t t = Arg_GetRefIndexChecked(args, argc, 0, int32_t(kRefType), 0, nullptr, true, true);
         RValue_AssignReal(&result, ParticleType_Exists(t) ? 1 : 0);
     }},
    {"part_type_clear", 1, F_Type<ParticleType_Reset>},
    {"part_type_shape", 2, F_Type<ParticleType_SetShape>},
    {"part_type_sprite", 5, F_TypeSprite},
    {"part_type_subimage", 2, F_Type<ParticleType_SetSubimage>},
    {"part_type_size", 5, F_Type<ParticleType_SetSize>},
    {"part_type_size_x", 5, F_Type<ParticleType_SetSizeX>},
    {"part_type_size_y", 5, F_Type<ParticleType_SetSizeY>},
    {"part_type_scale", 3, F_Type<ParticleType_SetScale>},
    {"part_type_life", 3, F_Type<ParticleType_SetLife>},
    {"part_type_step", 3, F_TypeSpawn<ParticleType_SetStep>},
    {"part_type_death", 3, F_TypeSpawn<ParticleType_SetDeath>},
    {"part_type_speed", 5, F_Type<ParticleType_SetSpeed>},
    {"part_type_direction", 5, F_Type<ParticleType_SetDirection>},
    {"part_type_orientation", 6, F_Type<ParticleType_SetOrientation>},
    {"part_type_gravity", 3, F_Type<ParticleType_SetGravity>},
    {"part_type_color_mix", 3, F_Type<ParticleType_SetColourMix>},
    {"part_type_colour_mix", 3, F_Type<ParticleType_SetColourMix>},
    {"part_type_color_rgb", 7, F_Type<ParticleType_SetColourRGB>},
    {"part_type_colour_rgb", 7, F_Type<ParticleType_SetColourRGB>},
    {"part_type_color_hsv", 7, F_Type<ParticleType_SetColourHSV>},
    {"part_type_colour_hsv", 7, F_Type<ParticleType_SetColourHSV>},
    {"part_type_color1", 2, F_Type<ParticleType_SetColour1>},
    {"part_type_colour1", 2, F_Type<ParticleType_SetColour1>},
    {"part_type_color2", 3, F_Type<ParticleType_SetColour2>},
    {"part_type_colour2", 3, F_Type<ParticleType_SetColour2>},
    {"part_type_color3", 4, F_Type<ParticleType_SetColour3>},
    {"part_type_colour3", 4, F_Type<ParticleType_SetColour3>},
    {"part_type_alpha1", 2, F_Type<ParticleType_SetAlpha1>},
    {"part_type_alpha2", 3, F_Type<ParticleType_SetAlpha2>},
    {"part_type_alpha3", 4, F_Type<ParticleType_SetAlpha3>},
    {"part_type_blend", 2, F_Type<ParticleType_SetBlend>},

    {"part_system_create", -1, F_SystemCreate},
    {"part_system_create_layer", -1, F_SystemCreateLayer},
    {"part_system_destroy", 1, PART_BUILTIN { ParticleSystem_Destroy(Args{args, argc}.System(0, false)); }},
    {"part_system_exists", 1,
     PART_BUILTIN { RValue_AssignReal(&result, ParticleSystem_Exists(Args{args, argc}.System(0, false, true)) ? 1 : 0); }},
    {"part_system_clear", 1, F_System<SystemClear>},
    {"part_system_draw_order", 2, F_System<ParticleSystem_SetDrawOrder>},
    {"part_system_depth", 2, F_System<ParticleSystem_SetDepth>},
    {"part_system_color", 3, F_System<ParticleSystem_SetColour>},
    {"part_system_colour", 3, F_System<ParticleSystem_SetColour>},
    {"part_system_position", 3, F_System<ParticleSystem_SetPosition>},
    {"part_system_angle", 2, F_System<ParticleSystem_SetAngle>},
    {"part_system_automatic_update", 2, F_System<ParticleSystem_SetAutomaticUpdate>},
    {"part_system_automatic_draw", 2, F_System<ParticleSystem_SetAutomaticDraw>},
    {"part_system_update", 1, F_System<ParticleSystem_Step>},
    {"part_system_drawit", 1, F_SystemDrawIt},
    {"part_system_layer", 2, F_SystemLayer},
    {"part_system_get_layer", 1,
     PART_BUILTIN { RValue_AssignReal(&result, ParticleSystem_GetLayer(Args{args, argc}.System(0))); }},
    {"part_system_global_space", 2, F_System<ParticleSystem_SetGlobalSpace>},
    {"part_system_get_info", 1,
     PART_BUILTIN {
         const int32_t ps = Args{args, argc}.System(0);
         if (ParticleSystem_Exists(ps)) Particles_GetInfo(&result, ps, true);
     }},

    {"part_particles_create", 5, F_ParticlesCreate},
    {"part_particles_create_color", 6, F_ParticlesCreateColour},
    {"part_particles_create_colour", 6, F_ParticlesCreateColour},
    {"part_particles_burst", 4, F_ParticlesBurst},
    {"part_particles_clear", 1, F_System<ParticleSystem_ClearParticles>},
    {"part_particles_count", 1,
     PART_BUILTIN { RValue_AssignReal(&result, ParticleSystem_CountParticles(Args{args, argc}.System(0))); }},

    {"part_emitter_create", 1,
     PART_BUILTIN { SetRef(result, kRefEmitter, ParticleEmitter_Create(Args{args, argc}.System(0))); }},
    {"part_emitter_destroy", 2,
     PART_BUILTIN {
         const int32_t ps = Args{args, argc}.System(0, false);
         ParticleEmitter_Destroy(ps, Arg_GetRefIndexChecked(args, argc, 1, int32_t(kRefEmitter), 0, nullptr, true, false));
     }},
    {"part_emitter_destroy_all", 1, F_System<ParticleEmitter_DestroyAll>},
    {"part_emitter_enable", 3, F_Emitter<ParticleEmitter_Enable>},
    {"part_emitter_exists", 2,
     PART_BUILTIN {
         const int32_t ps = Args{args, argc}.System(0, false, true);
         const int32_t em = Arg_GetRefIndexChecked(args, argc, 1, int32_t(kRefEmitter), 0, nullptr, true, true);
         RValue_AssignReal(&result, ParticleEmitter_Exists(ps, em) ? 1 : 0);
     }},
    {"part_emitter_clear", 2, F_Emitter<ParticleEmitter_Clear>},
    {"part_emitter_region", 8, F_Emitter<ParticleEmitter_SetRegion>},
    {"part_emitter_burst", 4, F_EmitterTypeNumber<ParticleEmitter_Burst>},
    {"part_emitter_stream", 4, F_EmitterTypeNumber<ParticleEmitter_SetStream>},
    {"part_emitter_delay", 5, F_EmitterTimer<ParticleEmitter_SetDelay>},
    {"part_emitter_interval", 5, F_EmitterTimer<ParticleEmitter_SetInterval>},
    {"part_emitter_relative", 3, F_Emitter<ParticleEmitter_SetRelative>},
};

#undef PART_BUILTIN

}  // namespace

// The rows live in two separate arrays but a span needs one contiguous block, so they are copied
// into a single vector.
std::span<const BuiltinRow> Builtins_ParticleRows() {
    // Both tables in registration order: types, systems, particles and
    // emitters, then assets and the classic effects.
    static const std::vector<BuiltinRow> rows = [] {
        // Runs once, on the first call; later calls reuse the finished vector.
        std::vector<BuiltinRow> all(std::begin(kRows), std::end(kRows));
        // Appending after kRows keeps the asset and effect rows last, the order the header
        // promises.
        for (const BuiltinRow& row : Builtins_ParticleAssetEffectRows()) all.push_back(row);
        return all;
    }();
    // The span only points into the static vector. That is sound because the vector is const and
    // so cannot reallocate under a caller that keeps the span.
    return rows;
}
