// The particle built-ins: single particles, deletion by index and region,
// flags, drawing, the exports into buffers, the group definition and the
// groups with their queries, and the particle layer's settings, all on the
// current room's world. Each names itself (or an older form of its name) in
// the message for a room without a world.
#include <algorithm>

#include "runner/data/buffer_table.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_table.h"
#include "runner/physics/builtins_physics_support.h"

namespace physics_builtins {
namespace {

// The world of the current room; raises "<name>() ..." and answers null
// without one.
CPhysicsWorld* ParticleWorld(const char* name) {
    // Does the work of RequireWorld, but puts the built-in's name before the message. In a room
    // without a world, physics_particle_count raises "physics_particle_count() The current room
    // does not have a physics world representation".
    CPhysicsWorld* world = CurrentWorld();
    if (world == nullptr) VM_RaiseError("%s() %s", name, kNoWorld);
    return world;
}

// The buffer argument i names; raises and answers null for none.
IBuffer* RequireBuffer(const RValue* args, int argc, int i) {
    // Callers ask for the world first, so when both are missing only the world's message is
    // raised.
    IBuffer* buffer = Buffer_FromIndex(I(args, argc, i));
    if (buffer == nullptr) VM_RaiseError("Illegal Buffer Index");
    return buffer;
}

// Positions 0 and 5 are read as unsigned, 7 as a signed integer and the rest as floats.
void F_Create(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Stored before anything can fail, so the early return below leaves -1 in the result.
    Real(result, -1);
    CPhysicsWorld* world = ParticleWorld("physics_particle_create");
    if (world == nullptr) return;
    Real(result, world->CreateParticle(U(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3),
                                       F(args, argc, 4), U(args, argc, 5), F(args, argc, 6), I(args, argc, 7)));
}

// The index goes to the world as given; this function tests only that a world exists.
void F_Delete(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_delete")) world->DeleteParticle(I(args, argc, 0));
}

void F_DeleteCircle(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_delete_region_circle")) {
        world->DeleteParticlesInCircle(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2));
    }
}

// The four floats are passed on in script order, with no sorting or swapping of corners here.
void F_DeleteBox(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_delete_region_box")) {
        world->DeleteParticlesInBox(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3));
    }
}

// The list's items in pairs, size / 2 points of which the world takes the
// first 32: only those are read, never past the list's end.
void F_DeletePolygon(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CPhysicsWorld* world = ParticleWorld("physics_particle_delete_region_poly");
    if (world == nullptr) return;
    CDS_List* list = DsList_FromIndex(I(args, argc, 0));
    // An unknown list ends the call without a message, unlike a missing world.
    if (list == nullptr) return;
    // The division drops an odd last item: 7 items give 3 points, so 6 are read. A list of 100
    // items gives 50 points, cut to 32, so 64 are read.
    const int32_t count = std::min(list->Size() / 2, PHYSICS_MAX_POLYGON_POINTS);
    // A list of no items or just one gives 0 points, and the world is not called.
    if (count <= 0) return;
    // Sized for the capped count, two floats a point, so the loop below cannot run past it.
    // Raising the cap in one place only would break that.
    float points[2 * PHYSICS_MAX_POLYGON_POINTS];
    // Items are copied in list order, so the two coordinates of point n lie at 2n and 2n + 1. Each
    // is converted to a real and then narrowed to float.
    for (int32_t k = 0; k < 2 * count; ++k) points[k] = float(RValue_AsReal(list->GetItem(k)));
    world->DeleteParticlesInPolygon(points, count);
}

// The particle index is read as signed and the flags as unsigned, which keeps the top flag bit
// from being taken as a sign.
void F_SetFlags(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_set_flags")) {
        world->SetParticleFlags(I(args, argc, 0), U(args, argc, 1));
    }
}

// Takes the same arguments as F_SetFlags, but through a separate setter of the world.
void F_SetCategoryFlags(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_set_category_flags")) {
        world->SetParticleCategoryFlags(I(args, argc, 0), U(args, argc, 1));
    }
}

void F_Draw(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CPhysicsWorld* world = ParticleWorld("physics_particles_draw")) {
        world->DrawParticles(U(args, argc, 0), I(args, argc, 1), I(args, argc, 2), I(args, argc, 3));
    }
}

// The first four arguments match those of F_Draw, and so does the name in the message; the other
// five exist only here.
void F_DrawExt(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CPhysicsWorld* world = ParticleWorld("physics_particles_draw")) {
        // Scripts give the angle at position 6 in degrees and the world receives radians: 90
        // becomes about 1.5708. The other values are passed unconverted.
        world->DrawParticlesExt(U(args, argc, 0), I(args, argc, 1), I(args, argc, 2), I(args, argc, 3),
                                F(args, argc, 4), F(args, argc, 5), Radians(F(args, argc, 6)), U(args, argc, 7),
                                F(args, argc, 8));
    }
}

// Takes no arguments. A -1 tells a room without a world from a world holding no particles,
// provided the world counts those as 0.
void F_Count(RValue& result, CInstance*, CInstance*, int, RValue*) {
    Real(result, -1);
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_count")) Real(result, world->GetParticleCount());
}

void F_GetData(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    CPhysicsWorld* world = ParticleWorld("physics_particle_data");
    if (world == nullptr) return;
    // The data goes into the buffer and the result keeps its preset -1 even after a write, so it
    // cannot be used to detect success.
    if (IBuffer* buffer = RequireBuffer(args, argc, 0)) world->WriteParticleData(buffer, U(args, argc, 1));
}

// Registered with two arguments; reads three (index, buffer, flags).
void F_GetDataParticle(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    CPhysicsWorld* world = ParticleWorld("physics_particle_get_data_particle");
    if (world == nullptr) return;
    // The script's order is index, buffer, flags, while the world takes buffer, flags, index;
    // hence the positions 1, 2, 0.
    if (IBuffer* buffer = RequireBuffer(args, argc, 1)) {
        world->WriteParticleDataOf(buffer, U(args, argc, 2), I(args, argc, 0));
    }
}

// Starts a definition from twelve values. The calls for shape, points and end pass no group id, so
// they act on whatever definition the current room's world holds; a change of room between them
// would reach another world.
void F_GroupBegin(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_group_begin")) {
        world->BeginParticleGroup(U(args, argc, 0), U(args, argc, 1), F(args, argc, 2), F(args, argc, 3),
                                  F(args, argc, 4), F(args, argc, 5), F(args, argc, 6), F(args, argc, 7),
                                  U(args, argc, 8), F(args, argc, 9), F(args, argc, 10), I(args, argc, 11));
    }
}

void F_GroupCircle(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_group_circle")) {
        world->SetParticleGroupCircle(F(args, argc, 0));
    }
}

void F_GroupBox(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_group_box")) {
        world->SetParticleGroupBox(F(args, argc, 0), F(args, argc, 1));
    }
}

// Takes no coordinates itself; points are handed to the world one at a time by F_GroupAddPoint.
void F_GroupPolygon(RValue&, CInstance*, CInstance*, int, RValue*) {
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_group_polygon")) world->SetParticleGroupPolygon();
}

void F_GroupAddPoint(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_group_add_point")) {
        world->AddParticleGroupPoint(F(args, argc, 0), F(args, argc, 1));
    }
}

// The world's answer replaces the preset, so a script gets the value of EndParticleGroup, or -1
// when the room has no world.
void F_GroupEnd(RValue& result, CInstance*, CInstance*, int, RValue*) {
    Real(result, -1);
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_group_end")) Real(result, world->EndParticleGroup());
}

// The two group ids keep their order on the way to the world, and nothing here tests that they
// differ.
void F_GroupJoin(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_group_join")) {
        world->JoinParticleGroups(I(args, argc, 0), I(args, argc, 1));
    }
}

void F_GroupDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_group_delete")) {
        world->DeleteParticleGroup(I(args, argc, 0));
    }
}

void F_GroupGetData(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    CPhysicsWorld* world = ParticleWorld("physics_particle_group_get_data");
    if (world == nullptr) return;
    // Like F_GetDataParticle, this moves the id from the script's first position to the world's
    // last, and the result stays -1 after a write.
    if (IBuffer* buffer = RequireBuffer(args, argc, 1)) {
        world->WriteParticleGroupData(buffer, U(args, argc, 2), I(args, argc, 0));
    }
}

void F_SetGroupFlags(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_set_group_flags")) {
        world->SetParticleGroupFlags(I(args, argc, 0), U(args, argc, 1));
    }
}

// A query of the group argument 0 names: the result preset to -1, which
// stays without a world.
template <const char* Name, auto Query>
void F_GroupQuery(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    // Query is a member pointer fixed at compile time, so each row's instantiation calls its own
    // getter. The cast brings integer and float answers to the double that Real takes; a 32-bit
    // integer survives it exactly.
    if (CPhysicsWorld* world = ParticleWorld(Name)) Real(result, double((world->*Query)(I(args, argc, 0))));
}

// A setting read, likewise preset to -1.
template <const char* Name, auto Get>
void F_Setting(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // Written before the world is looked up, as the getter is not called without one.
    Real(result, -1);
    if (CPhysicsWorld* world = ParticleWorld(Name)) Real(result, double((world->*Get)()));
}

// Set is typed as a setter of one float, so only such members fit; a setter with another signature
// needs its own function.
template <const char* Name, void (CPhysicsWorld::*Set)(float)>
void F_SetSetting(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CPhysicsWorld* world = ParticleWorld(Name)) (world->*Set)(F(args, argc, 0));
}

// Kept apart from F_SetSetting because its argument is read as an integer rather than a float.
void F_SetMaxCount(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_set_max_count")) {
        world->SetParticleMaxCount(I(args, argc, 0));
    }
}

// These are named arrays because a string literal cannot be a template argument, whereas the
// address of a static array can. Each is used only for the message of a missing world; the
// registered names are written out again in kParticleRows.
constexpr char kGroupCount[] = "physics_particle_group_count";
constexpr char kMass[] = "physics_particle_group_get_mass";
constexpr char kInertia[] = "physics_particle_group_get_inertia";
constexpr char kCentreX[] = "physics_particle_group_get_centre_x";
constexpr char kCentreY[] = "physics_particle_group_get_centre_y";
constexpr char kVelX[] = "physics_particle_group_get_vel_x";
constexpr char kVelY[] = "physics_particle_group_get_vel_y";
constexpr char kAngVel[] = "physics_particle_group_get_ang_vel";
constexpr char kX[] = "physics_particle_group_get_x";
constexpr char kY[] = "physics_particle_group_get_y";
constexpr char kAngle[] = "physics_particle_group_get_angle";
constexpr char kGroupFlags[] = "physics_particle_get_group_flags";
// The setting reads name the older forms in their messages.
constexpr char kMaxCount[] = "physics_particle_max_count";
constexpr char kRadius[] = "physics_particle_radius";
constexpr char kDensity[] = "physics_particle_density";
constexpr char kDamping[] = "physics_particle_damping";
constexpr char kGravityScale[] = "physics_particle_gravity_scale";
// Unlike the reads above, the setters' messages carry the same names as their rows.
constexpr char kSetRadius[] = "physics_particle_set_radius";
constexpr char kSetDensity[] = "physics_particle_set_density";
constexpr char kSetDamping[] = "physics_particle_set_damping";
constexpr char kSetGravityScale[] = "physics_particle_set_gravity_scale";

using W = CPhysicsWorld;

// Each row pairs a registered name and argument count with its function. For the templates the
// message name and the world's member are chosen here, so a pair that does not match would still
// compile and answer with the wrong quantity.
const BuiltinRow kParticleRows[] = {
    {"physics_particle_create", 8, F_Create},
    {"physics_particle_delete", 1, F_Delete},
    {"physics_particle_delete_region_circle", 3, F_DeleteCircle},
    {"physics_particle_delete_region_box", 4, F_DeleteBox},
    {"physics_particle_delete_region_poly", 1, F_DeletePolygon},
    {"physics_particle_set_flags", 2, F_SetFlags},
    {"physics_particle_set_category_flags", 2, F_SetCategoryFlags},
    {"physics_particle_draw", 4, F_Draw},
    {"physics_particle_draw_ext", 9, F_DrawExt},
    {"physics_particle_count", 0, F_Count},
    {"physics_particle_get_data", 2, F_GetData},
    {"physics_particle_get_data_particle", 2, F_GetDataParticle},
    {"physics_particle_group_begin", 12, F_GroupBegin},
    {"physics_particle_group_circle", 2, F_GroupCircle},
    {"physics_particle_group_box", 3, F_GroupBox},
    {"physics_particle_group_polygon", 1, F_GroupPolygon},
    {"physics_particle_group_add_point", 3, F_GroupAddPoint},
    {"physics_particle_group_end", 0, F_GroupEnd},
    {"physics_particle_group_join", 2, F_GroupJoin},
    {"physics_particle_group_delete", 1, F_GroupDelete},
    {"physics_particle_group_count", 1, F_GroupQuery<kGroupCount, &W::GetParticleGroupCount>},
    {"physics_particle_group_get_data", 3, F_GroupGetData},
    {"physics_particle_group_get_mass", 1, F_GroupQuery<kMass, &W::GetParticleGroupMass>},
    {"physics_particle_group_get_inertia", 1, F_GroupQuery<kInertia, &W::GetParticleGroupInertia>},
    {"physics_particle_group_get_centre_x", 1, F_GroupQuery<kCentreX, &W::GetParticleGroupCentreX>},
    {"physics_particle_group_get_centre_y", 1, F_GroupQuery<kCentreY, &W::GetParticleGroupCentreY>},
    {"physics_particle_group_get_vel_x", 1, F_GroupQuery<kVelX, &W::GetParticleGroupVelocityX>},
    {"physics_particle_group_get_vel_y", 1, F_GroupQuery<kVelY, &W::GetParticleGroupVelocityY>},
    {"physics_particle_group_get_ang_vel", 1, F_GroupQuery<kAngVel, &W::GetParticleGroupAngularVelocity>},
    {"physics_particle_group_get_x", 1, F_GroupQuery<kX, &W::GetParticleGroupX>},
    {"physics_particle_group_get_y", 1, F_GroupQuery<kY, &W::GetParticleGroupY>},
    {"physics_particle_group_get_angle", 1, F_GroupQuery<kAngle, &W::GetParticleGroupAngle>},
    {"physics_particle_set_group_flags", 2, F_SetGroupFlags},
    {"physics_particle_get_group_flags", 1, F_GroupQuery<kGroupFlags, &W::GetParticleGroupFlags>},
    {"physics_particle_get_max_count", 0, F_Setting<kMaxCount, &W::GetParticleMaxCount>},
    {"physics_particle_get_radius", 0, F_Setting<kRadius, &W::GetParticleRadius>},
    {"physics_particle_get_density", 0, F_Setting<kDensity, &W::GetParticleDensity>},
    {"physics_particle_get_damping", 0, F_Setting<kDamping, &W::GetParticleDamping>},
    {"physics_particle_get_gravity_scale", 0, F_Setting<kGravityScale, &W::GetParticleGravityScale>},
    {"physics_particle_set_max_count", 1, F_SetMaxCount},
    {"physics_particle_set_radius", 1, F_SetSetting<kSetRadius, &W::SetParticleRadius>},
    {"physics_particle_set_density", 1, F_SetSetting<kSetDensity, &W::SetParticleDensity>},
    {"physics_particle_set_damping", 1, F_SetSetting<kSetDamping, &W::SetParticleDamping>},
    {"physics_particle_set_gravity_scale", 1, F_SetSetting<kSetGravityScale, &W::SetParticleGravityScale>},
};

}  // namespace

// F_Create and F_Delete also exist among the joint built-ins; the unnamed namespaces keep them
// apart, and these spans are the way each table leaves its file.
std::span<const BuiltinRow> ParticleRows() { return kParticleRows; }

}  // namespace physics_builtins
