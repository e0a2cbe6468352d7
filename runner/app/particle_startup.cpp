// Connecting the particle area to the update and to the rooms' layers.
#include "runner/app/particle_startup.h"

#include "runner/app/run_services.h"
#include "runner/particle/particle_asset.h"
#include "runner/particle/particle_draw.h"
#include "runner/particle/particle_effects.h"
#include "runner/particle/particle_simulation.h"
#include "runner/particle/particle_system.h"
#include "runner/room/room_elements.h"

namespace {

// A room-data element's system: not persistent, with the element's id.
void InstantiateForElement(int32_t asset, int32_t layerId, LayerParticleElement* element, int32_t systemId) {
    ParticleSystemAsset_Instantiate(asset, layerId, false, element, systemId);
}

}  // namespace

void Runner_ConnectParticles() {
    RunServices& s = Run_Services();
    const RunServices standIns = Run_StandInServices();
    Run_InstallService(s.updatePhases[RUN_PHASE_PARTICLES], standIns.updatePhases[RUN_PHASE_PARTICLES],
                       ParticleSystem_UpdateAll);
    // Particle systems whose depth changed move to a layer at that depth.
    Run_InstallService(s.applyParticleSystemDepths, standIns.applyParticleSystemDepths,
                       ParticleSystem_ApplyPendingDepths);
    // Every room starts with the classic effects' shared systems empty.
    Run_InstallService(s.resetClassicEffects, standIns.resetClassicEffects, Effects_Clear);
    RoomElementServices elements = Room_ElementServices();
    elements.particleSystemFind = ParticleSystem_FindInfo;
    elements.particleSystemStep = ParticleSystem_Place;
    elements.particleSystemDraw = ParticleSystem_Draw;
    // Particle-system elements of room data become systems of their assets;
    // systems leave with their room or, when persistent, move to the next.
    elements.particleAssetExists = ParticleSystemAsset_Exists;
    elements.particleAssetInstantiate = InstantiateForElement;
    elements.particlesRoomEnd = Particles_RoomEnd;
    elements.particlesRoomStart = Particles_RoomStart;
    Room_SetElementServices(&elements);
}
