// Connecting the collision area to the objects, the rooms and the game end.
#include "runner/app/physics_startup.h"

#include "runner/app/run_services.h"
#include "runner/physics/spatial_index.h"

void Runner_ConnectPhysics() {
    Physics_InstallSpatialIndex();
    RunServices& s = Run_Services();
    Run_InstallService(s.clearSpatialTrees, Run_StandInServices().clearSpatialTrees,
                       SpatialTree_ResetAll);
}
