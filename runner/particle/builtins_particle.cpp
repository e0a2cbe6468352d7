// Script built-ins of particle types (part_type_*), systems (part_system_*,
// part_particles_clear and _count) and emitters (part_emitter_*): the
// arguments are read and checked here, the operations do the work.
#include "runner/particle/builtins_particle.h"

#include <cmath>
#include <cstddef>
#include <tuple>
#include <utility>

#include "runner/core/arguments.h"
#include "runner/core/reference.h"
#include "runner/core/room.h"
#include "runner/particle/particle_system.h"
#include "runner/particle/particle_type.h"
#include "runner/room/layer.h"
#include "runner/room/room_elements.h"
#include "runner/sprite/sprite.h"
#include "runner/core/value_hooks.h"
#include "runner/core/log.h"

namespace {

constexpr uint32_t kRefSprite = 0x1000001, kRefEmitter = 0x4000008, kRefType = 0x4000010, kRefLayer = 0x8000006;

// The argument readers of these built-ins.
struct Args {
    RValue* v;
    int n;
    float F(int i) const { return Arg_GetFloat(v, n, i); }
    int32_t I(int i) const { return Arg_GetInt32(v, n, i); }
    bool B(int i) const { return Arg_GetBool(v, n, i); }
    // A system that must exist (unless unchecked; lenient: a wrong kind is -1).
    int32_t System(int i, bool checked = true, bool lenient = false) const {
        return Arg_GetRefIndexValidated(v, n, i, int32_t(REF_PARTICLE_SYSTEM_INSTANCE), ParticleSystem_Exists, !checked,
                                        lenient);
    }
    // An emitter slot below the emitter count of the system.
    int32_t Emitter(int i, int32_t system) const {
        const ParticleSystem* s = ParticleSystem_Find(system);
        return Arg_GetRefIndexChecked(v, n, i, int32_t(kRefEmitter), s != nullptr ? s->emitterCount : 0, nullptr,
                                      false, false);
    }
    // A type that exists.
    int32_t Type(int i) const {
        return Arg_GetRefIndexChecked(v, n, i, int32_t(kRefType), ParticleType_Count(), ParticleType_Slots(), false,
                                      false);
    }
    // Any type index, unchecked.
    int32_t AnyType(int i) const { return Arg_GetRefIndexChecked(v, n, i, int32_t(kRefType), 0, nullptr, true, false); }
};

void SetRef(RValue& result, uint32_t typeCode, int32_t index) {
    RValue_Free(&result);
    result.v64 = RValue_MakeRef(typeCode, uint32_t(index));
    result.flags = 0;
    result.kind = VALUE_REF;
}

// The layer of the target room named by the argument (a name, or an id or
// layer reference); a missing layer raises.
int32_t LayerArg(const Args& a, int i) {
    CRoom* room = Room_GetTargetRoom();
    if (RValue_Kind(&a.v[i]) == VALUE_STRING) {
        const char* name = Arg_GetString(a.v, a.n, i);
        RoomLayer* layer = room != nullptr ? room->FindLayerByName(name) : nullptr;
        if (layer == nullptr) Core_RaiseError("%s invalid argument %d layer name (%s) does not exist", Value_CurrentFunctionName(), i + 1, name);
        return layer != nullptr ? layer->id : -1;
    }
    const int32_t id = Arg_GetRefIndexChecked(a.v, a.n, i, int32_t(kRefLayer), 0, nullptr, true, false);
    if (room == nullptr || room->FindLayerById(id) == nullptr) {
        Core_RaiseError("%s invalid argument %d layer ID (%d) does not exist", Value_CurrentFunctionName(), i + 1, id);
        return -1;
    }
    return id;
}

// Delays and intervals take a time-source unit: 0 seconds or 1 steps.
int32_t UnitArg(const Args& a, int i) {
    const int32_t unit = a.I(i);
    if (unit != PARTICLE_UNIT_SECONDS && unit != PARTICLE_UNIT_STEPS) {
        Core_RaiseError("%s invalid argument %d expecting a time source unit", Value_CurrentFunctionName(), i + 1);
    }
    return unit;
}

// One argument read as the operation's parameter type.
template <typename T>
T Read(const Args& a, int i);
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
    std::apply([&](P... v) { operation(id, v...); }, ReadAll<P...>(a, 1, std::index_sequence_for<P...>{}));
}
template <typename... P>
void CallWith(void (*operation)(int32_t, int32_t, P...), const Args& a, int32_t ps, int32_t em) {
    std::apply([&](P... v) { operation(ps, em, v...); }, ReadAll<P...>(a, 2, std::index_sequence_for<P...>{}));
}

// Built-ins of the form (pt, ...), (ps, ...) and (ps, em, ...).
template <auto Operation>
void F_Type(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const Args a{args, argc};
    CallWith(Operation, a, a.Type(0));
}

template <auto Operation>
void F_System(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const Args a{args, argc};
    CallWith(Operation, a, a.System(0));
}

template <auto Operation>
void F_Emitter(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const Args a{args, argc};
    const int32_t ps = a.System(0);
    CallWith(Operation, a, ps, a.Emitter(1, ps));
}

#define PART_BUILTIN [](RValue & result, CInstance*, CInstance*, int argc, RValue* args)

// part_type_step and part_type_death: the spawned type is not checked.
template <void (*Set)(int32_t, int32_t, int32_t)>
void F_TypeSpawn(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const Args a{args, argc};
    const int32_t t = a.Type(0);
    const int32_t number = a.I(1);
    Set(t, number, a.AnyType(2));
}

// part_emitter_stream and part_emitter_burst: a type and a whole number.
template <void (*Emit)(int32_t, int32_t, int32_t, float)>
void F_EmitterTypeNumber(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const Args a{args, argc};
    const int32_t ps = a.System(0);
    const int32_t em = a.Emitter(1, ps);
    const int32_t t = a.Type(2);
    Emit(ps, em, t, std::trunc(a.F(3)));
}

// part_emitter_delay and part_emitter_interval: a range and a time unit.
template <void (*Set)(int32_t, int32_t, double, double, int32_t)>
void F_EmitterTimer(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const Args a{args, argc};
    const int32_t ps = a.System(0);
    const int32_t em = a.Emitter(1, ps);
    const float min = a.F(2), max = a.F(3);
    Set(ps, em, min, max, UnitArg(a, 4));
}

// part_system_create() and part_system_create_layer(layer, [persistent]);
// systems made from assets come with the particle-system assets.
void F_SystemCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc != 0) {
        Core_RaiseError("%s() - particle system assets are not available", Value_CurrentFunctionName());
        return;
    }
    SetRef(result, REF_PARTICLE_SYSTEM_INSTANCE, ParticleSystem_CreateOnLayer(-1, true, -1));
}

void F_SystemCreateLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const Args a{args, argc};
    if (argc < 1 || argc > 2) {
        Core_RaiseError("%s() - %s", Value_CurrentFunctionName(),
                        argc > 2 ? "particle system assets are not available" : "wrong number of arguments");
        return;
    }
    const int32_t layer = LayerArg(a, 0);
    const bool persistent = argc > 1 && a.B(1);
    SetRef(result, REF_PARTICLE_SYSTEM_INSTANCE, layer == -1 ? -1 : ParticleSystem_CreateOnLayer(layer, persistent, -1));
}

void F_TypeSprite(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const Args a{args, argc};
    const int32_t t = a.Type(0);
    const int32_t sprite =
        Arg_GetRefIndexChecked(args, argc, 1, int32_t(kRefSprite), Sprite_Count(), nullptr, false, false);
    const bool animate = a.B(2), stretch = a.B(3);
    ParticleType_SetSprite(t, sprite, animate, stretch, a.B(4));
}

void F_SystemLayer(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const Args a{args, argc};
    const int32_t ps = a.System(0);
    const int32_t layer = LayerArg(a, 1);
    if (layer != -1) ParticleSystem_MoveToLayer(ps, layer);
}

// part_system_clear re-layers the system.
void SystemClear(int32_t ps) { ParticleSystem_Reset(ps, true); }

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
    {"part_system_layer", 2, F_SystemLayer},
    {"part_system_get_layer", 1,
     PART_BUILTIN { RValue_AssignReal(&result, ParticleSystem_GetLayer(Args{args, argc}.System(0))); }},
    {"part_system_global_space", 2, F_System<ParticleSystem_SetGlobalSpace>},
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

std::span<const BuiltinRow> Builtins_ParticleRows() { return kRows; }
