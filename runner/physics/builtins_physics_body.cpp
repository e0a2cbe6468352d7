// The physics built-ins over the calling instance's body (forces, impulses,
// torques, mass, the materials of its fixtures, removing fixtures, the
// overlap test) and the ray cast against the bodies of targets.
#include <vector>

#include "runner/core/value_array.h"
#include "runner/physics/builtins_physics_support.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_call.h"

namespace physics_builtins {
namespace {

// The caller's body, reporting i without one.
CPhysicsObject* RequireBody(CInstance* self) {
    CPhysicsObject* object = BodyOf(Caller(self));
    // The message goes through %s so that it is never read as a format string itself.
    if (object == nullptr) VM_RaiseError("%s", kNoBody);
    return object;
}

// A body built-in that also needs the world (for its scale): the body is
// checked first, then the world.
template <void (*Body)(CPhysicsObject&, float scale, int, RValue*)>
void OnBodyScaled(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    CPhysicsObject* object = RequireBody(self);
    if (object == nullptr) return;
    // The scale is read from the world on each call, so a changed scale applies to the next force
    // or impulse.
    if (CPhysicsWorld* world = RequireWorld()) Body(*object, world->scale, argc, args);
}

// The first two arguments are a place in room units and are scaled; the last two are the force
// itself and pass unchanged. With a scale of 0.1, a force at (320, 160) acts at (32, 16).
void Force(CPhysicsObject& o, float s, int argc, RValue* args) {
    o.ApplyForce(F(args, argc, 0) * s, F(args, argc, 1) * s, F(args, argc, 2), F(args, argc, 3));
}
void Impulse(CPhysicsObject& o, float s, int argc, RValue* args) {
    o.ApplyImpulse(F(args, argc, 0) * s, F(args, argc, 1) * s, F(args, argc, 2), F(args, argc, 3));
}
// Involves no lengths, so the scale stays unused; the parameter is there to fit OnBodyScaled,
// which still requires a world.
void AngularImpulse(CPhysicsObject& o, float, int argc, RValue* args) { o.ApplyAngularImpulse(F(args, argc, 0)); }
void LocalForce(CPhysicsObject& o, float s, int argc, RValue* args) {
    o.ApplyLocalForce(F(args, argc, 0) * s, F(args, argc, 1) * s, F(args, argc, 2), F(args, argc, 3));
}
void LocalImpulse(CPhysicsObject& o, float s, int argc, RValue* args) {
    o.ApplyLocalImpulse(F(args, argc, 0) * s, F(args, argc, 1) * s, F(args, argc, 2), F(args, argc, 3));
}
// Only the middle two arguments are lengths and get scaled; the first and last go through as
// given.
void MassProperties(CPhysicsObject& o, float s, int argc, RValue* args) {
    o.SetMassProperties(F(args, argc, 0), F(args, argc, 1) * s, F(args, argc, 2) * s, F(args, argc, 3));
}

// Needs no scale and so asks for the body alone, without the world check OnBodyScaled makes.
void F_ApplyTorque(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    if (CPhysicsObject* object = RequireBody(self)) object->ApplyTorque(F(args, argc, 0));
}

// A material getter: -1 without a body, 0 for a fixture id not on it.
template <float (CPhysicsObject::*Get)(int32_t)>
void F_GetMaterial(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    // Set before the body check, so the error path already holds its answer.
    Real(result, -1);
    if (CPhysicsObject* object = RequireBody(self)) Real(result, (object->*Get)(I(args, argc, 0)));
}

// A material setter; result 0.
template <void (CPhysicsObject::*Set)(int32_t, float), bool kNonNegative>
void F_SetMaterial(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    CPhysicsObject* object = RequireBody(self);
    if (object == nullptr) return;
    float value = F(args, argc, 1);
    // Switched on for friction alone, where -0.5 becomes 0; density and restitution go through
    // with their sign.
    if (kNonNegative && value < 0.0f) value = 0.0f;
    (object->*Set)(I(args, argc, 0), value);
    // Written after the setter has run; without a body the handler has already returned and result
    // is not written.
    Real(result, 0);
}

void F_RemoveFixture(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    // The world itself is not used, only its presence, and the argument replaces the default error
    // text.
    if (RequireWorld(kBindNoWorld) == nullptr) return;
    const int32_t id = I(args, argc, 1);
    int32_t removed = -1;
    ForEachInstance(I(args, argc, 0), self, other, Skipped, [&](CInstance* instance) {
        // The last instance with a body decides the answer: if the first loses the fixture and the
        // second never had it, the result is 0. Instances without a body are passed over, and -1
        // remains when none has one.
        if (CPhysicsObject* object = BodyOf(instance)) removed = object->RemoveFixture(id) ? 1 : 0;
        return true;
    });
    Real(result, removed);
}

void F_TestOverlap(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    CInstance* caller = Caller(self);
    // The overlap test moves the caller's own body, so having one is a precondition even though
    // the pointer is not kept.
    if (RequireBody(self) == nullptr) return;
    CPhysicsWorld* world = RequireWorld();
    if (world == nullptr) return;
    const float x = F(args, argc, 0) * world->scale, y = F(args, argc, 1) * world->scale;
    // The angle turns the body as given: it is not negated as image angles are.
    const float angle = Radians(F(args, argc, 2));
    int32_t target = I(args, argc, 3);
    // -1 stands for the caller and is replaced by its instance id before the targets are walked.
    if (target == -1) target = caller->id;
    bool overlaps = false;
    ForEachInstance(target, self, other, Skipped, [&](CInstance* instance) {
        // Tests the caller, placed at the scaled x and y with the given angle, against one target
        // at a time.
        overlaps = CPhysicsWorld::TestOverlap(caller, instance, x, y, angle);
        // Returning false stops the walk, so the first overlap ends it. With no targets at all
        // overlaps stays false and the result is 0.
        return !overlaps;
    });
    Real(result, overlaps ? 1 : 0);
}

// One hit of a ray cast, for its record.
struct RayHit {
    // The physics part carries the normal and the fraction; the instance id is kept beside it
    // because the record reports both.
    PhysicsRayHit hit;
    int32_t instance;
};

// Kept as doubles so that hit points are worked out in full precision, although the cast itself
// takes floats.
struct Ray {
    double x1, y1, x2, y2;
};

// Appends a hit record to the result, which the first one makes an array.
void AppendRecord(RValue& result, const Ray& ray, const RayHit& hit) {
    // Runs on the first hit only, so a ray that hits nothing leaves result as it came in rather
    // than as an empty array. The old value is released before its storage is reused.
    if (RValue_Kind(&result) != VALUE_ARRAY) {
        RValue_Free(&result);
        result.arr = ValueArray_Create();
        result.flags = 0;
        result.kind = VALUE_ARRAY;
    }
    RValue record{};
    Value_NewStruct(&record);
    ZQObjectBase* object = record.obj;
    object->className = "Object";
    const double fraction = hit.hit.fraction;
    object->AddRealByName("normalX", hit.hit.normal.x, PROPERTY_ALL);
    object->AddRealByName("normalY", hit.hit.normal.y, PROPERTY_ALL);
    // Walks the fraction along the ray: from x1 100 to x2 300, a fraction of 0.25 gives 150.
    object->AddRealByName("hitpointX", ray.x1 + (ray.x2 - ray.x1) * fraction, PROPERTY_ALL);
    object->AddRealByName("hitpointY", ray.y1 + (ray.y2 - ray.y1) * fraction, PROPERTY_ALL);
    object->AddRealByName("fraction", fraction, PROPERTY_ALL);
    object->AddIntByName("instance", hit.instance, PROPERTY_ALL);
    Array_PushValueTo(result.arr, &record);
}

// The targets argument 4 names: the elements of an array, or itself.
std::vector<int32_t> RayTargets(RValue* args) {
    // Reads args[4] directly and relies on F_Raycast having checked for at least five arguments.
    const RValue* value = &args[4];
    std::vector<int32_t> targets;
    if (RValue_Kind(value) != VALUE_ARRAY) {
        // Passes 5 as the count because argc is not known here; that is just enough for index 4 to
        // be read.
        targets.push_back(I(args, 5, 4));
        return targets;
    }
    const int32_t n = Array_Length(value);
    for (int32_t i = 0; i < n && value->arr != nullptr; ++i) {
        // Treats the element as a one-argument list, so it gets the same int32 conversion as a
        // single target.
        targets.push_back(Arg_GetInt32(ValueArray::ItemAt(value->arr, i), 1, 0));
    }
    return targets;
}

void F_Raycast(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    if (RequireWorld("physics_raycast() The current room does not have a physics world representation") == nullptr) {
        return;
    }
    // Has to come before RayTargets, which indexes the fifth argument without a check.
    if (argc < 5) {
        VM_RaiseError("physics_raycast() :: must have at least 5 parameters");
        return;
    }
    const Ray ray{Arg_GetReal(args, argc, 0), Arg_GetReal(args, argc, 1), Arg_GetReal(args, argc, 2),
                  Arg_GetReal(args, argc, 3)};
    const bool allHits = argc > 5 && B(args, argc, 5);
    // A fraction of 1 is the far end of the ray, as the hit point formula in AppendRecord shows.
    const float maxFraction = argc > 6 ? F(args, argc, 6) : 1.0f;
    // Only an instance on its way out twice over (destroyed, its
    // destruction delayed) is passed by.
    const auto gone = [](uint32_t flags) {
        return (flags & INSTANCE_FLAG_DESTROYED) != 0 && (flags & INSTANCE_FLAG_DELAYED_DESTROY) != 0;
    };
    // Guards nearest, whose zeroed fraction would otherwise beat every real hit.
    bool found = false;
    RayHit nearest{};
    for (int32_t target : RayTargets(args)) {
        ForEachInstance(target, self, other, gone, [&](CInstance* instance) {
            const CPhysicsObject* object = BodyOf(instance);
            RayHit hit{{}, instance->id};
            // The body is tested first, so RayCast is not called through null. A target without a
            // body, or one the ray misses, returns true and the walk goes on.
            if (object == nullptr ||
                !object->RayCast(float(ray.x1), float(ray.y1), float(ray.x2), float(ray.y2), maxFraction, &hit.hit)) {
                return true;
            }
            if (allHits) {
                // Records follow the order in which targets are visited, not their distance, and
                // an instance named by two targets gets two. found stays false in this mode, so
                // nothing is added after the loop.
                AppendRecord(result, ray, hit);
            } else if (!found || hit.hit.fraction < nearest.hit.fraction) {
                // The strict comparison keeps the earlier instance when two fractions are equal.
                nearest = hit;
                found = true;
            }
            // The walk does not stop at a hit, since a later instance may be nearer or may need a
            // record of its own.
            return true;
        });
    }
    // Nearest mode therefore answers with an array of exactly one record, or leaves result
    // unwritten.
    if (found) AppendRecord(result, ray, nearest);
}

// physics_raycast is listed with 5, the least it accepts; its handler finds the optional sixth and
// seventh arguments through argc.
const BuiltinRow kBodyRows[] = {
    {"physics_apply_force", 4, OnBodyScaled<Force>},
    {"physics_apply_impulse", 4, OnBodyScaled<Impulse>},
    {"physics_apply_angular_impulse", 1, OnBodyScaled<AngularImpulse>},
    {"physics_apply_local_force", 4, OnBodyScaled<LocalForce>},
    {"physics_apply_local_impulse", 4, OnBodyScaled<LocalImpulse>},
    {"physics_apply_torque", 1, F_ApplyTorque},
    {"physics_mass_properties", 4, OnBodyScaled<MassProperties>},
    {"physics_get_density", 1, F_GetMaterial<&CPhysicsObject::GetDensity>},
    {"physics_get_friction", 1, F_GetMaterial<&CPhysicsObject::GetFriction>},
    {"physics_get_restitution", 1, F_GetMaterial<&CPhysicsObject::GetRestitution>},
    {"physics_set_density", 2, F_SetMaterial<&CPhysicsObject::SetDensity, false>},
    {"physics_set_friction", 2, F_SetMaterial<&CPhysicsObject::SetFriction, true>},
    {"physics_set_restitution", 2, F_SetMaterial<&CPhysicsObject::SetRestitution, false>},
    {"physics_remove_fixture", 2, F_RemoveFixture},
    {"physics_test_overlap", 4, F_TestOverlap},
    {"physics_raycast", 5, F_Raycast},
};

}  // namespace

std::span<const BuiltinRow> BodyRows() { return kBodyRows; }

}  // namespace physics_builtins
