// What the physics built-in files share: the messages, the argument readers
// in the forms the built-ins take them, the current room's world and the
// caller's body. Internal to the physics built-ins.
#pragma once

#include <cstdint>
#include <span>

#include "runner/core/arguments.h"
#include "runner/core/builtin_row.h"
#include "runner/core/instance.h"
#include "runner/core/room.h"
#include "runner/core/value_hooks.h"
#include "runner/lib/math_direct.h"
#include "runner/object/instance_iterator.h"
#include "runner/physics/physics_object.h"
#include "runner/physics/physics_world.h"
#include "runner/vm/vm_error.h"

namespace physics_builtins {

inline constexpr const char* kNoRoom = "No room is available to create a physics world for";
inline constexpr const char* kNoWorld = "The current room does not have a physics world representation";
inline constexpr const char* kNoFixture = "The physics fixture does not exist";
inline constexpr const char* kNoBody = "The instance does not have an associated physics representation";
inline constexpr const char* kBindNoWorld = "Cannot bind a fixture if no physics world exists for the current room";
inline constexpr const char* kNoJoint = "A joint does not exist";

inline float F(const RValue* args, int argc, int i) { return Arg_GetFloat(args, argc, i); }
inline int32_t I(const RValue* args, int argc, int i) { return Arg_GetInt32(args, argc, i); }
inline uint32_t U(const RValue* args, int argc, int i) { return Arg_GetUInt32(args, argc, i); }
inline bool B(const RValue* args, int argc, int i) { return Arg_GetBool(args, argc, i); }
inline void Real(RValue& result, double value) { RValue_InitReal(&result, value); }
inline float Radians(float degrees) { return degrees * kMathPiFloat / 180.0f; }

// The current room's world, or null.
inline CPhysicsWorld* CurrentWorld() { return PhysicsWorld_Of(Room_Current); }
// The current room's world; raises the message and answers null without one.
inline CPhysicsWorld* RequireWorld(const char* message = kNoWorld) {
    CPhysicsWorld* world = CurrentWorld();
    if (world == nullptr) VM_RaiseError("%s", message);
    return world;
}
// The caller when it is an instance (a method may run with a struct as self).
inline CInstance* Caller(CInstance* self) {
    return self != nullptr && Value_IsInstance(self) ? self : nullptr;
}
// The instance's body object when it has a body, else null.
inline CPhysicsObject* BodyOf(const CInstance* instance) {
    CPhysicsObject* object = CPhysicsObject::Of(instance);
    return object != nullptr && object->body != nullptr ? object : nullptr;
}

// The flags the bind, remove-fixture and overlap walks pass by.
inline bool Skipped(uint32_t flags) { return (flags & INSTANCE_FLAGS_SKIPPED) != 0; }

// Calls visit on every instance of the target (self and other as the
// caller's) that skip(flags) does not pass by, in iteration order, until it
// answers false.
template <typename Skip, typename Visit>
void ForEachInstance(int32_t target, CInstance* self, CInstance* other, Skip skip, Visit visit) {
    InstanceIterator it;
    it.Init(target, self, other, false);
    for (; it.Current() != nullptr; it.Advance()) {
        ZQObjectBase* object = it.Current();
        if (!Value_IsInstance(object)) continue;
        auto* instance = static_cast<CInstance*>(object);
        if (skip(instance->instanceFlags)) continue;
        if (!visit(instance)) return;
    }
}

// The rows of each part, in their order.
std::span<const BuiltinRow> WorldRows();
std::span<const BuiltinRow> FixtureRows();
std::span<const BuiltinRow> BodyRows();
std::span<const BuiltinRow> JointRows();
std::span<const BuiltinRow> ParticleRows();

}  // namespace physics_builtins
