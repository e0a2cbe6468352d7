// Script built-ins of particle types (part_type_*), systems (part_system_*,
// part_particles_clear and _count) and emitters (part_emitter_*): the
// arguments are read and checked here, the operations do the work.
#include "runner/particle/builtins_particle.h"

#include <cmath>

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

#define PART_BUILTIN [](RValue & result, CInstance*, CInstance*, int argc, RValue* args)

// Setters of a type with four reals after it.
template <void (*Set)(int32_t, float, float, float, float)>
void TypeFour(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const Args a{args, argc};
    const int32_t t = a.Type(0);
    Set(t, a.F(1), a.F(2), a.F(3), a.F(4));
}

// The built-ins registered under both spellings.
void F_TypeColourMix(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const Args a{args, argc};
    const int32_t t = a.Type(0);
    ParticleType_SetColourMix(t, a.I(1), a.I(2));
}

void F_TypeColourRGB(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const Args a{args, argc};
    const int32_t t = a.Type(0);
    ParticleType_SetColourRGB(t, a.I(1), a.I(2), a.I(3), a.I(4), a.I(5), a.I(6));
}

void F_TypeColourHSV(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const Args a{args, argc};
    const int32_t t = a.Type(0);
    ParticleType_SetColourHSV(t, a.I(1), a.I(2), a.I(3), a.I(4), a.I(5), a.I(6));
}

void F_TypeColour1(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const Args a{args, argc};
    const int32_t t = a.Type(0);
    ParticleType_SetColour1(t, a.I(1));
}

void F_TypeColour2(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const Args a{args, argc};
    const int32_t t = a.Type(0);
    ParticleType_SetColour2(t, a.I(1), a.I(2));
}

void F_TypeColour3(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const Args a{args, argc};
    const int32_t t = a.Type(0);
    ParticleType_SetColour3(t, a.I(1), a.I(2), a.I(3));
}

void F_SystemColour(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const Args a{args, argc};
    const int32_t ps = a.System(0);
    ParticleSystem_SetColour(ps, a.I(1), a.F(2));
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

// Emitter built-ins of the form (ps, em, ...).
struct EmitterArgs {
    Args a;
    int32_t ps, em;
    EmitterArgs(RValue* args, int argc) : a{args, argc}, ps(a.System(0)), em(a.Emitter(1, ps)) {}
};

const BuiltinRow kRows[] = {
    {"part_type_create", 0, PART_BUILTIN { SetRef(result, kRefType, ParticleType_Create()); }},
    {"part_type_destroy", 1, PART_BUILTIN { ParticleType_Destroy(Args{args, argc}.Type(0)); }},
    {"part_type_exists", 1,
     PART_BUILTIN {
         const int32_t t = Arg_GetRefIndexChecked(args, argc, 0, int32_t(kRefType), 0, nullptr, true, true);
         RValue_AssignReal(&result, ParticleType_Exists(t) ? 1 : 0);
     }},
    {"part_type_clear", 1, PART_BUILTIN { ParticleType_Reset(Args{args, argc}.Type(0)); }},
    {"part_type_shape", 2,
     PART_BUILTIN {
         const Args a{args, argc};
         const int32_t t = a.Type(0);
         ParticleType_SetShape(t, a.I(1));
     }},
    {"part_type_sprite", 5,
     PART_BUILTIN {
         const Args a{args, argc};
         const int32_t t = a.Type(0);
         const int32_t sprite = Arg_GetRefIndexChecked(args, argc, 1, int32_t(kRefSprite), Sprite_Count(), nullptr,
                                                       false, false);
         ParticleType_SetSprite(t, sprite, a.B(2), a.B(3), a.B(4));
     }},
    {"part_type_subimage", 2,
     PART_BUILTIN {
         const Args a{args, argc};
         const int32_t t = a.Type(0);
         ParticleType_SetSubimage(t, a.I(1));
     }},
    {"part_type_size", 5, TypeFour<ParticleType_SetSize>},
    {"part_type_size_x", 5, TypeFour<ParticleType_SetSizeX>},
    {"part_type_size_y", 5, TypeFour<ParticleType_SetSizeY>},
    {"part_type_scale", 3,
     PART_BUILTIN {
         const Args a{args, argc};
         const int32_t t = a.Type(0);
         ParticleType_SetScale(t, a.F(1), a.F(2));
     }},
    {"part_type_life", 3,
     PART_BUILTIN {
         const Args a{args, argc};
         const int32_t t = a.Type(0);
         ParticleType_SetLife(t, a.I(1), a.I(2));
     }},
    {"part_type_step", 3,
     PART_BUILTIN {
         const Args a{args, argc};
         const int32_t t = a.Type(0);
         ParticleType_SetStep(t, a.I(1), a.AnyType(2));
     }},
    {"part_type_death", 3,
     PART_BUILTIN {
         const Args a{args, argc};
         const int32_t t = a.Type(0);
         ParticleType_SetDeath(t, a.I(1), a.AnyType(2));
     }},
    {"part_type_speed", 5, TypeFour<ParticleType_SetSpeed>},
    {"part_type_direction", 5, TypeFour<ParticleType_SetDirection>},
    {"part_type_orientation", 6,
     PART_BUILTIN {
         const Args a{args, argc};
         const int32_t t = a.Type(0);
         ParticleType_SetOrientation(t, a.F(1), a.F(2), a.F(3), a.F(4), a.B(5));
     }},
    {"part_type_gravity", 3,
     PART_BUILTIN {
         const Args a{args, argc};
         const int32_t t = a.Type(0);
         ParticleType_SetGravity(t, a.F(1), a.F(2));
     }},
    {"part_type_color_mix", 3, F_TypeColourMix},
    {"part_type_colour_mix", 3, F_TypeColourMix},
    {"part_type_color_rgb", 7, F_TypeColourRGB},
    {"part_type_colour_rgb", 7, F_TypeColourRGB},
    {"part_type_color_hsv", 7, F_TypeColourHSV},
    {"part_type_colour_hsv", 7, F_TypeColourHSV},
    {"part_type_color1", 2, F_TypeColour1},
    {"part_type_colour1", 2, F_TypeColour1},
    {"part_type_color2", 3, F_TypeColour2},
    {"part_type_colour2", 3, F_TypeColour2},
    {"part_type_color3", 4, F_TypeColour3},
    {"part_type_colour3", 4, F_TypeColour3},
    {"part_type_alpha1", 2,
     PART_BUILTIN {
         const Args a{args, argc};
         const int32_t t = a.Type(0);
         ParticleType_SetAlpha1(t, a.F(1));
     }},
    {"part_type_alpha2", 3,
     PART_BUILTIN {
         const Args a{args, argc};
         const int32_t t = a.Type(0);
         ParticleType_SetAlpha2(t, a.F(1), a.F(2));
     }},
    {"part_type_alpha3", 4,
     PART_BUILTIN {
         const Args a{args, argc};
         const int32_t t = a.Type(0);
         ParticleType_SetAlpha3(t, a.F(1), a.F(2), a.F(3));
     }},
    {"part_type_blend", 2,
     PART_BUILTIN {
         const Args a{args, argc};
         const int32_t t = a.Type(0);
         ParticleType_SetBlend(t, a.B(1));
     }},

    {"part_system_create", -1, F_SystemCreate},
    {"part_system_create_layer", -1, F_SystemCreateLayer},
    {"part_system_destroy", 1, PART_BUILTIN { ParticleSystem_Destroy(Args{args, argc}.System(0, false)); }},
    {"part_system_exists", 1,
     PART_BUILTIN { RValue_AssignReal(&result, ParticleSystem_Exists(Args{args, argc}.System(0, false, true)) ? 1 : 0); }},
    {"part_system_clear", 1, PART_BUILTIN { ParticleSystem_Reset(Args{args, argc}.System(0), true); }},
    {"part_system_draw_order", 2,
     PART_BUILTIN {
         const Args a{args, argc};
         const int32_t ps = a.System(0);
         ParticleSystem_SetDrawOrder(ps, a.B(1));
     }},
    {"part_system_depth", 2,
     PART_BUILTIN {
         const Args a{args, argc};
         const int32_t ps = a.System(0);
         ParticleSystem_SetDepth(ps, a.F(1));
     }},
    {"part_system_color", 3, F_SystemColour},
    {"part_system_colour", 3, F_SystemColour},
    {"part_system_position", 3,
     PART_BUILTIN {
         const Args a{args, argc};
         const int32_t ps = a.System(0);
         ParticleSystem_SetPosition(ps, a.F(1), a.F(2));
     }},
    {"part_system_angle", 2,
     PART_BUILTIN {
         const Args a{args, argc};
         const int32_t ps = a.System(0);
         ParticleSystem_SetAngle(ps, a.F(1));
     }},
    {"part_system_automatic_update", 2,
     PART_BUILTIN {
         const Args a{args, argc};
         const int32_t ps = a.System(0);
         ParticleSystem_SetAutomaticUpdate(ps, a.B(1));
     }},
    {"part_system_automatic_draw", 2,
     PART_BUILTIN {
         const Args a{args, argc};
         const int32_t ps = a.System(0);
         ParticleSystem_SetAutomaticDraw(ps, a.B(1));
     }},
    {"part_system_layer", 2,
     PART_BUILTIN {
         const Args a{args, argc};
         const int32_t ps = a.System(0);
         const int32_t layer = LayerArg(a, 1);
         if (layer != -1) ParticleSystem_MoveToLayer(ps, layer);
     }},
    {"part_system_get_layer", 1,
     PART_BUILTIN { RValue_AssignReal(&result, ParticleSystem_GetLayer(Args{args, argc}.System(0))); }},
    {"part_system_global_space", 2,
     PART_BUILTIN {
         const Args a{args, argc};
         const int32_t ps = a.System(0);
         ParticleSystem_SetGlobalSpace(ps, a.B(1));
     }},
    {"part_particles_clear", 1, PART_BUILTIN { ParticleSystem_ClearParticles(Args{args, argc}.System(0)); }},
    {"part_particles_count", 1,
     PART_BUILTIN { RValue_AssignReal(&result, ParticleSystem_CountParticles(Args{args, argc}.System(0))); }},

    {"part_emitter_create", 1,
     PART_BUILTIN { SetRef(result, kRefEmitter, ParticleEmitter_Create(Args{args, argc}.System(0))); }},
    {"part_emitter_destroy", 2,
     PART_BUILTIN {
         const Args a{args, argc};
         const int32_t ps = a.System(0, false);
         ParticleEmitter_Destroy(ps, Arg_GetRefIndexChecked(args, argc, 1, int32_t(kRefEmitter), 0, nullptr, true, false));
     }},
    {"part_emitter_destroy_all", 1, PART_BUILTIN { ParticleEmitter_DestroyAll(Args{args, argc}.System(0)); }},
    {"part_emitter_enable", 3,
     PART_BUILTIN {
         const EmitterArgs e(args, argc);
         ParticleEmitter_Enable(e.ps, e.em, e.a.B(2));
     }},
    {"part_emitter_exists", 2,
     PART_BUILTIN {
         const int32_t ps = Args{args, argc}.System(0, false, true);
         const int32_t em = Arg_GetRefIndexChecked(args, argc, 1, int32_t(kRefEmitter), 0, nullptr, true, true);
         RValue_AssignReal(&result, ParticleEmitter_Exists(ps, em) ? 1 : 0);
     }},
    {"part_emitter_clear", 2,
     PART_BUILTIN {
         const EmitterArgs e(args, argc);
         ParticleEmitter_Clear(e.ps, e.em);
     }},
    {"part_emitter_region", 8,
     PART_BUILTIN {
         const EmitterArgs e(args, argc);
         const Args& a = e.a;
         ParticleEmitter_SetRegion(e.ps, e.em, a.F(2), a.F(3), a.F(4), a.F(5), a.I(6), a.I(7));
     }},
    {"part_emitter_burst", 4,
     PART_BUILTIN {
         const EmitterArgs e(args, argc);
         const int32_t t = e.a.Type(2);
         ParticleEmitter_Burst(e.ps, e.em, t, std::trunc(e.a.F(3)));
     }},
    {"part_emitter_stream", 4,
     PART_BUILTIN {
         const EmitterArgs e(args, argc);
         const int32_t t = e.a.Type(2);
         ParticleEmitter_SetStream(e.ps, e.em, t, std::trunc(e.a.F(3)));
     }},
    {"part_emitter_delay", 5,
     PART_BUILTIN {
         const EmitterArgs e(args, argc);
         const float min = e.a.F(2), max = e.a.F(3);
         ParticleEmitter_SetDelay(e.ps, e.em, min, max, UnitArg(e.a, 4));
     }},
    {"part_emitter_interval", 5,
     PART_BUILTIN {
         const EmitterArgs e(args, argc);
         const float min = e.a.F(2), max = e.a.F(3);
         ParticleEmitter_SetInterval(e.ps, e.em, min, max, UnitArg(e.a, 4));
     }},
    {"part_emitter_relative", 3,
     PART_BUILTIN {
         const EmitterArgs e(args, argc);
         ParticleEmitter_SetRelative(e.ps, e.em, e.a.B(2));
     }},
};

#undef PART_BUILTIN

}  // namespace

std::span<const BuiltinRow> Builtins_ParticleRows() { return kRows; }
