// The physics world built-ins (creating the current room's world, gravity,
// step rate and iterations, pausing, the debug views, the check reporting)
// and the fixture-definition built-ins with the binding of a definition to
// a target.
#include <algorithm>

#include "runner/core/value_convert.h"
#include "runner/physics/builtins_physics.h"
#include "runner/physics/builtins_physics_support.h"
#include "runner/physics/physics_assert.h"
#include "runner/physics/physics_fixture.h"
#include "runner/vm/runtime_variable_hooks.h"

namespace physics_builtins {
namespace {

// The game speed of the frame timer, truncated.
int32_t GameSpeed() {
    // The hook is optional. With none installed the speed reads as 0, and a world created then
    // starts with an update speed of 0 until physics_world_update_speed sets another.
    const RuntimeVariableHooks& hooks = RuntimeVariables_Hooks();
    return hooks.gameSpeed != nullptr ? Real_ClampToInt32(hooks.gameSpeed()) : 0;
}

// The world of a room that must exist: no room and no world each have
// their message.
CPhysicsWorld* RoomWorld() {
    // The room is tested first so that its message wins when both are missing. Callers test the
    // null answer and skip their write, so a failed lookup changes nothing.
    if (Room_Current == nullptr) {
        VM_RaiseError("%s", kNoRoom);
        return nullptr;
    }
    return RequireWorld();
}

// Doesn't go through RoomWorld, because a room without a world is the normal case here and must
// not raise. The scale is the factor by which the shape built-ins multiply their lengths: at 0.1 a
// circle radius of 20 is handed to the definition as 2.
void F_WorldCreate(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const float scale = F(args, argc, 0);
    CRoom* room = Room_Current;
    if (room == nullptr) {
        VM_RaiseError("%s", kNoRoom);
        return;
    }
    // An existing world keeps its bodies: only its units and rate change.
    if (CPhysicsWorld* world = PhysicsWorld_Of(room)) {
        // Lengths are multiplied when a shape is set, so definitions shaped earlier keep the old
        // factor: a radius of 32 set at scale 0.5 stays 16 after a change to 0.25. A rate set by
        // physics_world_update_speed is replaced here by the game speed.
        world->scale = scale;
        world->updateSpeed = GameSpeed();
        return;
    }
    // The room owns the world. From here on Collision_EventPass returns early for this room, so
    // its ordinary collision events stop.
    room->physicsWorld = std::make_unique<CPhysicsWorld>(scale, GameSpeed());
}

void F_WorldGravity(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // The components go to the world as given; no scale is applied here, unlike the lengths of the
    // shape built-ins.
    if (CPhysicsWorld* world = RoomWorld()) world->SetGravity(F(args, argc, 0), F(args, argc, 1));
}

void F_WorldUpdateSpeed(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CPhysicsWorld* world = RoomWorld()) world->updateSpeed = I(args, argc, 0);
}

void F_WorldUpdateIterations(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CPhysicsWorld* world = RoomWorld()) world->iterations = I(args, argc, 0);
}

void F_WorldDrawDebug(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CPhysicsWorld* world = RequireWorld()) world->DrawDebug(U(args, argc, 0));
}

void F_PauseEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CPhysicsWorld* world =
        RequireWorld("physics_pause_enable() The current room does not have a physics world representation");
    // The flag lives on the world, so pausing affects the current room alone.
    if (world != nullptr) world->paused = B(args, argc, 0);
}

void F_DrawDebug(RValue&, CInstance* self, CInstance*, int, RValue*) {
    CPhysicsWorld* world = RequireWorld();
    if (world == nullptr) return;
    // The inverse scale leads from world units back to room units: a scale of 0.1 gives a factor
    // of 10. A caller for which BodyOf answers null draws nothing.
    if (const CPhysicsObject* object = BodyOf(Caller(self))) object->DrawDebug(1.0f / world->scale);
}

void F_Debug(RValue&, CInstance*, CInstance*, int argc, RValue* args) { PhysicsAssert_SetReporting(B(args, argc, 0)); }

// Each row holds the script name, the argument count and the handler. The count must cover the
// highest index the handler reads: F_WorldGravity reads arguments 0 and 1, hence 2.
const BuiltinRow kWorldRows[] = {
    {"physics_world_create", 1, F_WorldCreate},
    {"physics_world_gravity", 2, F_WorldGravity},
    {"physics_world_update_speed", 1, F_WorldUpdateSpeed},
    {"physics_world_update_iterations", 1, F_WorldUpdateIterations},
    {"physics_world_draw_debug", 1, F_WorldDrawDebug},
    {"physics_pause_enable", 1, F_PauseEnable},
    {"physics_draw_debug", 0, F_DrawDebug},
    {"physics_debug", 1, F_Debug},
};

// The definition argument 0 names; raises f and answers null without one.
CPhysicsFixture* Definition(int argc, RValue* args) {
    CPhysicsFixture* fixture = PhysicsFixture_Find(I(args, argc, 0));
    if (fixture == nullptr) VM_RaiseError("%s", kNoFixture);
    return fixture;
}

// A fixture built-in over the definition: the body runs once it is found.
template <void (*Body)(CPhysicsFixture&, int, RValue*)>
void OnDefinition(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // The body is a template argument, so each instantiation is a plain function with the built-in
    // signature and fits a row. It receives the whole argument array, so its own values start at
    // index 1.
    if (CPhysicsFixture* fixture = Definition(argc, args)) Body(*fixture, argc, args);
}

// A shape built-in: the definition, then the world whose scale it takes.
template <void (*Body)(CPhysicsFixture&, float scale, int, RValue*)>
void OnDefinitionScaled(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // The definition is looked up before the world, so a bad id is the error reported when both
    // are missing. The scale is the one in force at this call.
    CPhysicsFixture* fixture = Definition(argc, args);
    if (fixture == nullptr) return;
    if (CPhysicsWorld* world = RequireWorld()) Body(*fixture, world->scale, argc, args);
}

// One-way: no row in the table below sets the flag back to false.
void Kinematic(CPhysicsFixture& f, int, RValue*) { f.kinematic = true; }
void Awake(CPhysicsFixture& f, int argc, RValue* args) { f.awake = B(args, argc, 1); }
void Density(CPhysicsFixture& f, int argc, RValue* args) { f.material.density = F(args, argc, 1); }
void Restitution(CPhysicsFixture& f, int argc, RValue* args) { f.material.restitution = F(args, argc, 1); }
void Friction(CPhysicsFixture& f, int argc, RValue* args) {
    const float friction = F(args, argc, 1);
    // Negative friction is stored as 0, so -0.5 becomes 0 while 0.3 is kept. Density and
    // restitution are stored without such a limit.
    f.material.friction = friction < 0.0f ? 0.0f : friction;
}
// The group is held in 16 bits, so values from -32768 to 32767 survive the cast unchanged and
// 32768 becomes -32768.
void Group(CPhysicsFixture& f, int argc, RValue* args) { f.group = static_cast<int16_t>(I(args, argc, 1)); }
void Sensor(CPhysicsFixture& f, int argc, RValue* args) { f.material.sensor = B(args, argc, 1); }
void LinearDamping(CPhysicsFixture& f, int argc, RValue* args) { f.linearDamping = F(args, argc, 1); }
void AngularDamping(CPhysicsFixture& f, int argc, RValue* args) { f.angularDamping = F(args, argc, 1); }
void Circle(CPhysicsFixture& f, float s, int argc, RValue* args) { f.SetCircleShape(F(args, argc, 1) * s); }
void Box(CPhysicsFixture& f, float s, int argc, RValue* args) {
    f.SetBoxShape(F(args, argc, 1) * s, F(args, argc, 2) * s);
}
void Edge(CPhysicsFixture& f, float s, int argc, RValue* args) {
    f.SetEdgeShape(F(args, argc, 1) * s, F(args, argc, 2) * s, F(args, argc, 3) * s, F(args, argc, 4) * s);
}
// Takes no lengths and therefore needs no world. The corners follow through
// physics_fixture_add_point, which does need one for its scale.
void Polygon(CPhysicsFixture& f, int, RValue*) { f.SetPolygonShape(); }
void Chain(CPhysicsFixture& f, int argc, RValue* args) { f.SetChainShape(B(args, argc, 1)); }
void AddPoint(CPhysicsFixture& f, float s, int argc, RValue* args) {
    // The text names 8 points although a polygon holds 32: it is the one
    // scripts have always been shown.
    if (!f.AddPoint(F(args, argc, 1) * s, F(args, argc, 2) * s)) {
        VM_RaiseError("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
    }
}

void F_FixtureCreate(RValue& result, CInstance*, CInstance*, int, RValue*) {
    Real(result, PhysicsFixture_Create()->id);
}

void F_FixtureBind(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    // The number returned is the id from Physics_BindFixtureToTarget, or -1 when nothing was
    // bound.
    Real(result, Physics_BindFixtureToTarget(I(args, argc, 0), I(args, argc, 1), self, other, 0.0f, 0.0f));
}

void F_FixtureBindExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    Real(result, Physics_BindFixtureToTarget(I(args, argc, 0), I(args, argc, 1), self, other, F(args, argc, 2),
                                             F(args, argc, 3)));
}

void F_FixtureDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // The id goes straight to the delete call without the lookup in Definition, so this built-in
    // raises no error of its own for an unknown one.
    PhysicsFixture_Delete(I(args, argc, 0));
}

// Counts include the definition at argument 0, so the box with its two sizes has 3. Rows whose
// arguments are lengths use OnDefinitionScaled and fail without a world.
const BuiltinRow kFixtureRows[] = {
    {"physics_fixture_create", 0, F_FixtureCreate},
    {"physics_fixture_set_kinematic", 1, OnDefinition<Kinematic>},
    {"physics_fixture_set_awake", 2, OnDefinition<Awake>},
    {"physics_fixture_set_density", 2, OnDefinition<Density>},
    {"physics_fixture_set_restitution", 2, OnDefinition<Restitution>},
    {"physics_fixture_set_friction", 2, OnDefinition<Friction>},
    {"physics_fixture_set_collision_group", 2, OnDefinition<Group>},
    {"physics_fixture_set_sensor", 2, OnDefinition<Sensor>},
    {"physics_fixture_set_linear_damping", 2, OnDefinition<LinearDamping>},
    {"physics_fixture_set_angular_damping", 2, OnDefinition<AngularDamping>},
    {"physics_fixture_set_circle_shape", 2, OnDefinitionScaled<Circle>},
    {"physics_fixture_set_box_shape", 3, OnDefinitionScaled<Box>},
    {"physics_fixture_set_edge_shape", 5, OnDefinitionScaled<Edge>},
    {"physics_fixture_set_polygon_shape", 1, OnDefinition<Polygon>},
    {"physics_fixture_set_chain_shape", 2, OnDefinition<Chain>},
    {"physics_fixture_add_point", 3, OnDefinitionScaled<AddPoint>},
    {"physics_fixture_bind", 2, F_FixtureBind},
    {"physics_fixture_bind_ext", 4, F_FixtureBindExt},
    {"physics_fixture_delete", 1, F_FixtureDelete},
};

}  // namespace

// Both spans view constant arrays of static lifetime, so they stay valid for the whole run.
std::span<const BuiltinRow> WorldRows() { return kWorldRows; }
std::span<const BuiltinRow> FixtureRows() { return kFixtureRows; }

}  // namespace physics_builtins

int32_t Physics_BindFixtureToTarget(int32_t fixtureId, int32_t target, CInstance* self, CInstance* other,
                                    float offsetX, float offsetY) {
    using namespace physics_builtins;
    CPhysicsFixture* fixture = PhysicsFixture_Find(fixtureId);
    if (fixture == nullptr) {
        VM_RaiseError("%s", kNoFixture);
        return -1;
    }
    CPhysicsWorld* world = RequireWorld(kBindNoWorld);
    if (world == nullptr) return -1;
    // Every matching instance is bound, but the id of the last one alone is returned: a target
    // with three instances makes three bindings and answers the third. It stays -1 when no
    // instance matches.
    int32_t id = -1;
    ForEachInstance(target, self, other, Skipped, [&](CInstance* instance) {
        id = world->BindFixture(fixture, instance, offsetX, offsetY, false);
        return true;
    });
    return id;
}

std::span<const BuiltinRow> Builtins_PhysicsRows() {
    using namespace physics_builtins;
    // Built on the first call and never changed afterwards, so the returned span stays valid.
    // Building it inside the function also avoids depending on the initialization order of the
    // tables in other source files.
    static const std::vector<BuiltinRow> rows = [] {
        std::vector<BuiltinRow> all;
        for (std::span<const BuiltinRow> part : {WorldRows(), FixtureRows(), BodyRows(), JointRows(), ParticleRows()}) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    }();
    return rows;
}
