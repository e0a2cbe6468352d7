// Script built-ins of particle-system assets (particle_add, particle_delete,
// particle_exists, particle_get_info) and of the classic effects
// (effect_create_below, _above, _depth, _layer and effect_clear).
#include "runner/particle/builtins_particle.h"

#include "runner/particle/builtins_particle_args.h"
#include "runner/particle/particle_effects.h"

namespace {

using namespace particle_args;

#define PART_BUILTIN [](RValue & result, CInstance*, CInstance*, int argc, RValue* args)

// The effect's arguments from `first` on: kind, x, y, size, colour.
void CreateEffect(const Args& a, int first, int32_t system) {
    const int32_t kind = a.I(first);
    const float x = a.F(first + 1), y = a.F(first + 2);
    const int32_t size = a.I(first + 3);
    Effect_Create(system, kind, x, y, size, a.I(first + 4));
}

// effect_create_below and effect_create_above.
template <bool Above>
void F_EffectShared(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    Effects_Init();
    CreateEffect(Args{args, argc}, 0, Above ? Effects_AboveSystem() : Effects_BelowSystem());
}

// effect_create_depth: the first dynamic layer at the depth of the target
// room, made when missing.
void F_EffectDepth(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const Args a{args, argc};
    const int32_t depth = a.I(0);
    CRoom* room = Room_GetTargetRoom();
    RoomLayer* layer = nullptr;
    if (room != nullptr) {
        layer = room->FindLayerAtDepth(depth, true);
        if (layer == nullptr) layer = room->CreateDynamicLayer(depth);
    }
    CreateEffect(a, 1, Effects_LayerSystem(room, layer));
}

void F_EffectLayer(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const Args a{args, argc};
    RoomLayer* layer = a.Layer(0);
    if (layer == nullptr) {
        Core_RaiseError("Specified layer does not exist");
        return;
    }
    CreateEffect(a, 1, Effects_LayerSystem(Room_GetTargetRoom(), layer));
}

// particle_get_info: a live system's info for a system reference, else
// the asset's.
void F_ParticleGetInfo(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const Args a{args, argc};
    const RValue* value = Arg_GetValue(args, argc, 0);
    if (RValue_Kind(value) == VALUE_REF && RValue_RefType(value) == REF_PARTICLE_SYSTEM_INSTANCE) {
        const int32_t ps = a.System(0);
        if (ParticleSystem_Exists(ps)) Particles_GetInfo(&result, ps, true);
        return;
    }
    const int32_t asset = a.Asset(0);
    if (ParticleSystemAsset_Exists(asset)) Particles_GetInfo(&result, asset, false);
}

const BuiltinRow kRows[] = {
    {"particle_add", 1, PART_BUILTIN { ParticleSystemAsset_FromStruct(&result, argc, args); }},
    {"particle_delete", 1,
     PART_BUILTIN {
         if (ParticleSystemAsset* asset = ParticleSystemAsset_Get(Args{args, argc}.Asset(0))) {
             ParticleSystemAsset::Destroy(asset);
         }
     }},
    {"particle_exists", 1,
     PART_BUILTIN { RValue_AssignBool(&result, ParticleSystemAsset_Exists(Args{args, argc}.Asset(0, false, true))); }},
    {"particle_get_info", 1, F_ParticleGetInfo},

    {"effect_create_below", 5, F_EffectShared<false>},
    {"effect_create_above", 5, F_EffectShared<true>},
    {"effect_create_depth", 6, F_EffectDepth},
    {"effect_create_layer", 6, F_EffectLayer},
    {"effect_clear", 0, PART_BUILTIN { Effects_Clear(); }},
};

#undef PART_BUILTIN

}  // namespace

std::span<const BuiltinRow> Builtins_ParticleAssetEffectRows() { return kRows; }
