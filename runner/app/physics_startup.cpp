// Connecting the collision area to the objects, the rooms and the game end.
#include "runner/app/physics_startup.h"

#include "runner/app/run_services.h"
#include "runner/core/instance.h"
#include "runner/input/input_events.h"
#include "runner/object/object_services.h"
#include "runner/physics/collision_event_pass.h"
#include "runner/physics/motion_pass.h"
#include "runner/room/room.h"
#include "runner/physics/spatial_index.h"

void Runner_ConnectPhysics() {
    Physics_InstallSpatialIndex();
    RunServices& s = Run_Services();
    const RunServices standIns = Run_StandInServices();
    Run_InstallService(s.clearSpatialTrees, standIns.clearSpatialTrees, SpatialTree_ResetAll);
    Run_InstallService(s.updatePhases[RUN_PHASE_MOTION], standIns.updatePhases[RUN_PHASE_MOTION], Motion_Pass);
    Run_InstallService(s.updatePhases[RUN_PHASE_COLLISION], standIns.updatePhases[RUN_PHASE_COLLISION],
                       Collision_EventPass);
    // Bodies of instances whose object type uses physics.
    ObjectServices objects = Object_Services();
    objects.createPhysicsBody = [](CInstance* instance) { instance->CreatePhysicsBody(Room_Current); };
    Object_SetServices(&objects);
    // The mouse events test the point against the instance's precise mask.
    InputEventHooks hooks = IO_GetEventHooks();
    hooks.collisionPoint = [](CInstance* instance, float x, float y, bool precise) {
        return instance->CollisionPoint(x, y, precise);
    };
    IO_SetEventHooks(hooks);
}
