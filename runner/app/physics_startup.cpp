// Connecting the collision and physics areas to the objects, the rooms, the
// update and the game end.
#include "runner/app/physics_startup.h"

#include "runner/app/frame_timer.h"
#include "runner/app/run_services.h"
#include "runner/core/instance.h"
#include "runner/core/value_convert.h"
#include "runner/debug/profiler.h"
#include "runner/gamedata/game_file.h"
#include "runner/input/input_events.h"
#include "runner/object/object_services.h"
#include "runner/physics/collision_event_pass.h"
#include "runner/physics/motion_pass.h"
#include "runner/physics/physics_body.h"
#include "runner/physics/physics_variables.h"
#include "runner/physics/physics_world.h"
#include "runner/room/room.h"
#include "runner/room/room_elements.h"
#include "runner/physics/spatial_index.h"

namespace {

// Whether an instance of the room follows a path.
bool AnyPathActive(const CRoom* room) {
    for (const CInstance* instance = room->activeInstances.first; instance; instance = instance->roomNext) {
        if (instance->pathTimeline != nullptr && instance->pathTimeline->pathIndex >= 0) return true;
    }
    return false;
}

// The motion phase: the current room's world steps in place of the
// built-in motion.
void MotionPhase() {
    CPhysicsWorld* world = PhysicsWorld_Of(Room_Current);
    if (world == nullptr) {
        Motion_Pass();
        return;
    }
    ProfilerScope sample(PROFILE_CATEGORY_STAGE, PROFILE_STAGE_PHYSICS_WORLD_UPDATE);
    world->Update(Real_ClampToInt32(g_FrameTimer.GetFPS()), AnyPathActive(Room_Current));
}

// A room asset's world steps at the game's configured speed.
CPhysicsWorldBase* MakeRoomWorld(const CRoom& asset) {
    const GameHeader& header = GameFile_Header();
    const double speed = header.hasGameSpeed ? double(header.gameSpeed) : g_FrameTimer.GetFPS();
    return PhysicsWorld_MakeForRoom(asset, Real_ClampToInt32(speed));
}

CPhysicsWorldBase* CopyRoomWorld(const CPhysicsWorldBase& source) {
    const auto* world = dynamic_cast<const CPhysicsWorld*>(&source);
    return world != nullptr ? new CPhysicsWorld(*world) : nullptr;
}

}  // namespace

void Runner_ConnectPhysics() {
    Physics_InstallSpatialIndex();
    Physics_InstallBodyMaker();
    RunServices& s = Run_Services();
    const RunServices standIns = Run_StandInServices();
    Run_InstallService(s.clearSpatialTrees, standIns.clearSpatialTrees, SpatialTree_ResetAll);
    Run_InstallService(s.updatePhases[RUN_PHASE_MOTION], standIns.updatePhases[RUN_PHASE_MOTION], MotionPhase);
    Run_InstallService(s.updatePhases[RUN_PHASE_COLLISION], standIns.updatePhases[RUN_PHASE_COLLISION],
                       Collision_EventPass);
    // Bodies of instances whose object type uses physics; a body object
    // destroys its body in its own world.
    ObjectServices objects = Object_Services();
    objects.createPhysicsBody = [](CInstance* instance, CRoom* room) { instance->CreatePhysicsBody(room); };
    objects.destroyPhysicsBody = [](CInstance* instance) {
        delete instance->physicsObject;
        instance->physicsObject = nullptr;
    };
    // The phy_* variables; the speeds are per frame at the room speed.
    objects.physicsGet = [](CInstance* instance, int32_t variable, int32_t index, RValue* result) {
        return PhysicsVariables_Get(instance, variable, index, g_FrameTimer.GetFPS(), result);
    };
    objects.physicsSet = [](CInstance* instance, int32_t variable, const RValue* value) {
        return PhysicsVariables_Set(instance, variable, value, g_FrameTimer.GetFPS());
    };
    Object_SetServices(&objects);
    // Rooms make, copy and (through their own record) free their worlds.
    RoomElementServices rooms = Room_ElementServices();
    rooms.makePhysicsWorld = MakeRoomWorld;
    rooms.copyPhysicsWorld = CopyRoomWorld;
    Room_SetElementServices(&rooms);
    // The mouse events test the point against the instance's precise mask.
    InputEventHooks hooks = IO_GetEventHooks();
    hooks.collisionPoint = [](CInstance* instance, float x, float y, bool precise) {
        return instance->CollisionPoint(x, y, precise);
    };
    IO_SetEventHooks(hooks);
}
