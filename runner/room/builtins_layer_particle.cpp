// Script built-ins of particle-system elements: the placement a layer
// element gives its particle system (position, scales, angle), the blend
// colour and alpha it is drawn with, finding the element by name, and the
// system and asset it stands for.
#include "runner/core/arguments.h"
#include "runner/core/reference.h"
#include "runner/core/room.h"
#include "runner/room/builtins_layer_support.h"
#include "runner/room/builtins_layers.h"
#include "runner/room/layer.h"
#include "runner/room/room_elements.h"
#include "runner/vm/function_registry.h"

namespace {

using namespace layerbuiltins;

// Tags the result of layer_particle_get_system as an asset reference, apart from the instance tag
// that layer_particle_get_instance uses.
constexpr uint32_t kRefParticleSystemResource = 0x100000B;

using P = LayerParticleElement;
// P and K go together into the shared templates: K is the kind looked for and P the class a match
// is used as, so they must describe the same element.
constexpr int32_t K = LAYER_ELEMENT_PARTICLE_SYSTEM;

// Named arrays because a string literal cannot be a template argument, while an array with static
// storage can. The rows below pass them to the shared templates.
constexpr char kGetId[] = "layer_particle_get_id", kX[] = "layer_particle_x", kY[] = "layer_particle_y", kXScale[] = "layer_particle_xscale",
               kYScale[] = "layer_particle_yscale", kAngle[] = "layer_particle_angle",
               kBlend[] = "layer_particle_blend", kAlpha[] = "layer_particle_alpha",
               kGetX[] = "layer_particle_get_x", kGetY[] = "layer_particle_get_y",
               kGetXScale[] = "layer_particle_get_xscale", kGetYScale[] = "layer_particle_get_yscale",
               kGetAngle[] = "layer_particle_get_angle", kGetBlend[] = "layer_particle_get_blend",
               kGetAlpha[] = "layer_particle_get_alpha";

void F_LayerParticleGetInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // A wrong count or a missing element leaves this reference to -1, so the result is a reference
    // in each case.
    Ref(result, REF_PARTICLE_SYSTEM_INSTANCE, -1);
    if (!CountIsNamed(argc, 1, "layer_particle_get_instance")) return;
    if (P* e = FindElementAs<P>(args, argc, K)) Ref(result, REF_PARTICLE_SYSTEM_INSTANCE, e->systemId);
}

// The asset the element's live system was made from.
void F_LayerParticleGetSystem(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Ref(result, kRefParticleSystemResource, -1);
    if (!CountIsNamed(argc, 1, "layer_particle_get_system")) return;
    P* e = FindElementAs<P>(args, argc, K);
    const RoomElementServices& services = Room_ElementServices();
    // Three cases keep the -1 reference: no such element, an element whose systemId is -1 and so
    // has no system, and no lookup function installed in the services.
    if (e == nullptr || e->systemId == -1 || services.particleSystemFind == nullptr) return;
    ParticleSystemInfo system;
    // The asset is read only when the lookup reports success, since the local record is not
    // initialised here.
    if (services.particleSystemFind(e->systemId, &system)) Ref(result, kRefParticleSystemResource, system.asset);
}

// The member pointer selects the field that a shared setter or getter works on. The last argument
// of the float getters is their default: 1 for the scales, 0 for position, angle and alpha. A
// wrong pairing of member and name would still compile, so check both when adding a row.
const BuiltinRow kLayerParticleBuiltins[] = {
    {"layer_particle_x", 2, F_SetElementFloat<P, K, &P::x, kX>},
    {"layer_particle_y", 2, F_SetElementFloat<P, K, &P::y, kY>},
    {"layer_particle_xscale", 2, F_SetElementFloat<P, K, &P::xscale, kXScale>},
    {"layer_particle_yscale", 2, F_SetElementFloat<P, K, &P::yscale, kYScale>},
    {"layer_particle_angle", 2, F_SetElementFloat<P, K, &P::angle, kAngle>},
    {"layer_particle_blend", 2, F_SetElementBlend<P, K, kBlend>},
    {"layer_particle_alpha", 2, F_SetElementFloat<P, K, &P::alpha, kAlpha>},
    {"layer_particle_get_x", 1, F_GetElementFloat<P, K, &P::x, kGetX, 0>},
    {"layer_particle_get_y", 1, F_GetElementFloat<P, K, &P::y, kGetY, 0>},
    {"layer_particle_get_xscale", 1, F_GetElementFloat<P, K, &P::xscale, kGetXScale, 1>},
    {"layer_particle_get_yscale", 1, F_GetElementFloat<P, K, &P::yscale, kGetYScale, 1>},
    {"layer_particle_get_angle", 1, F_GetElementFloat<P, K, &P::angle, kGetAngle, 0>},
    {"layer_particle_get_blend", 1, F_GetElementBlend<P, K, kGetBlend>},
    {"layer_particle_get_alpha", 1, F_GetElementFloat<P, K, &P::alpha, kGetAlpha, 0>},
    {"layer_particle_get_id", 2, F_ElementIdByName<K, kGetId>},
    {"layer_particle_get_instance", 1, F_LayerParticleGetInstance},
    {"layer_particle_get_system", 1, F_LayerParticleGetSystem},
};

}  // namespace

void Builtins_LayerParticle_Register() {
    // The names are string literals and the table is static, so the pointers handed over stay
    // valid after this function returns.
    for (const BuiltinRow& e : kLayerParticleBuiltins) Function_Add(e.name, e.function, e.argc);
}
