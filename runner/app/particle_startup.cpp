// Connecting the particle area to the update and to the rooms' layers.
#include "runner/app/particle_startup.h"

#include "runner/app/run_services.h"
#include "runner/particle/particle_draw.h"
#include "runner/particle/particle_simulation.h"
#include "runner/particle/particle_system.h"
#include "runner/room/room_elements.h"

void Runner_ConnectParticles() {
    RunServices& s = Run_Services();
    const RunServices standIns = Run_StandInServices();
    Run_InstallService(s.updatePhases[RUN_PHASE_PARTICLES], standIns.updatePhases[RUN_PHASE_PARTICLES],
                       ParticleSystem_UpdateAll);
    // Particle systems whose depth changed move to a layer at that depth.
    Run_InstallService(s.applyParticleSystemDepths, standIns.applyParticleSystemDepths,
                       ParticleSystem_ApplyPendingDepths);
    RoomElementServices elements = Room_ElementServices();
    elements.particleSystemFind = ParticleSystem_FindInfo;
    elements.particleSystemStep = ParticleSystem_Place;
    elements.particleSystemDraw = ParticleSystem_Draw;
    Room_SetElementServices(&elements);
}
