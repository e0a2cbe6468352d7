// The joint built-ins: the nine creators over the bodies of two instances,
// motors, values by number and deletion, and the lookup of the instances a
// creator names.
#include "runner/core/instance_ids.h"
#include "runner/object/object_type.h"
#include "runner/physics/builtins_physics.h"
#include "runner/physics/builtins_physics_support.h"
#include "runner/physics/physics_joint.h"

namespace physics_builtins {
namespace {

// What a creator hands its builder: the two bodies and the arguments from
// position 2 on (positions as the built-in's).
using JointBuilder = int32_t (*)(CPhysicsWorld& world, CPhysicsObject* a, CPhysicsObject* b, int argc,
                                 RValue* args);

// Holds the only things in which one creator differs from another; F_Create does the rest. The
// objects made of it are constexpr at namespace scope because F_Create takes one by reference as a
// template argument, which needs static storage.
struct JointCreator {
    // The name its body message begins with.
    const char* name;
    // Called from F_Create once both bodies and the world are known to exist, so a builder uses
    // all three without testing them. Its answer becomes the built-in's result.
    JointBuilder build;
};

// Positions 0 and 1 are the two instances, already used by F_Create, so a builder reads from 2 on.
// The last position plus one is the argument count in kJointRows: 6 here, 7 in the row. Change the
// two together.
int32_t Distance(CPhysicsWorld& w, CPhysicsObject* a, CPhysicsObject* b, int argc, RValue* args) {
    return w.CreateDistanceJoint(a, b, F(args, argc, 2), F(args, argc, 3), F(args, argc, 4), F(args, argc, 5),
                                 B(args, argc, 6));
}
int32_t Rope(CPhysicsWorld& w, CPhysicsObject* a, CPhysicsObject* b, int argc, RValue* args) {
    return w.CreateRopeJoint(a, b, F(args, argc, 2), F(args, argc, 3), F(args, argc, 4), F(args, argc, 5),
                             F(args, argc, 6), B(args, argc, 7));
}
// B reads positions 6, 9 and 10 and F the others, so inserting an argument in the middle shifts
// the reader of each one after it.
int32_t Revolute(CPhysicsWorld& w, CPhysicsObject* a, CPhysicsObject* b, int argc, RValue* args) {
    return w.CreateRevoluteJoint(a, b, F(args, argc, 2), F(args, argc, 3), F(args, argc, 4), F(args, argc, 5),
                                 B(args, argc, 6), F(args, argc, 7), F(args, argc, 8), B(args, argc, 9),
                                 B(args, argc, 10));
}
int32_t Prismatic(CPhysicsWorld& w, CPhysicsObject* a, CPhysicsObject* b, int argc, RValue* args) {
    return w.CreatePrismaticJoint(a, b, F(args, argc, 2), F(args, argc, 3), F(args, argc, 4), F(args, argc, 5),
                                  F(args, argc, 6), F(args, argc, 7), B(args, argc, 8), F(args, argc, 9),
                                  F(args, argc, 10), B(args, argc, 11), B(args, argc, 12));
}
int32_t Pulley(CPhysicsWorld& w, CPhysicsObject* a, CPhysicsObject* b, int argc, RValue* args) {
    return w.CreatePulleyJoint(a, b, F(args, argc, 2), F(args, argc, 3), F(args, argc, 4), F(args, argc, 5),
                               F(args, argc, 6), F(args, argc, 7), F(args, argc, 8), F(args, argc, 9),
                               F(args, argc, 10), B(args, argc, 11));
}
int32_t Wheel(CPhysicsWorld& w, CPhysicsObject* a, CPhysicsObject* b, int argc, RValue* args) {
    return w.CreateWheelJoint(a, b, F(args, argc, 2), F(args, argc, 3), F(args, argc, 4), F(args, argc, 5),
                              B(args, argc, 6), F(args, argc, 7), F(args, argc, 8), F(args, argc, 9),
                              F(args, argc, 10), B(args, argc, 11));
}
// Needs two existing joints besides the two bodies. The bodies still come from the instances at 0
// and 1, not from the joints.
int32_t Gear(CPhysicsWorld& w, CPhysicsObject* a, CPhysicsObject* b, int argc, RValue* args) {
    const int32_t one = I(args, argc, 2), two = I(args, argc, 3);
    // One miss is enough to raise, and the message does not tell which of the two ids it was.
    if (PhysicsJoint_Find(one) == nullptr || PhysicsJoint_Find(two) == nullptr) {
        VM_RaiseError("%s", kNoJoint);
        // F_Create stores this as the result, so a gear without its joints answers -1, while
        // F_Create's own early returns leave the result untouched.
        return -1;
    }
    return w.CreateGearJoint(a, b, one, two, F(args, argc, 4));
}
int32_t Weld(CPhysicsWorld& w, CPhysicsObject* a, CPhysicsObject* b, int argc, RValue* args) {
    return w.CreateWeldJoint(a, b, F(args, argc, 2), F(args, argc, 3), F(args, argc, 4), F(args, argc, 5),
                             F(args, argc, 6), B(args, argc, 7));
}
int32_t Friction(CPhysicsWorld& w, CPhysicsObject* a, CPhysicsObject* b, int argc, RValue* args) {
    return w.CreateFrictionJoint(a, b, F(args, argc, 2), F(args, argc, 3), F(args, argc, 4), F(args, argc, 5),
                                 B(args, argc, 6));
}

// The text here serves the body message alone; the name the built-in is registered under stands in
// kJointRows.
constexpr JointCreator kDistance{"physics_joint_distance_create", Distance};
// The rope's message has always named it so.
constexpr JointCreator kRope{"physics_rope_distance_create", Rope};
constexpr JointCreator kRevolute{"physics_joint_revolute_create", Revolute};
constexpr JointCreator kPrismatic{"physics_joint_prismatic_create", Prismatic};
constexpr JointCreator kPulley{"physics_joint_pulley_create", Pulley};
constexpr JointCreator kWheel{"physics_joint_wheel_create", Wheel};
constexpr JointCreator kGear{"physics_joint_gear_create", Gear};
constexpr JointCreator kWeld{"physics_joint_weld_create", Weld};
constexpr JointCreator kFriction{"physics_joint_friction_create", Friction};

// A creator: the two instances in turn, then their bodies, then the world.
template <const JointCreator& kCreator>
void F_Create(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    // Filled in argument order, and the first miss ends the call: with both instances missing,
    // only argument 0 is reported.
    CInstance* instances[2] = {};
    for (int32_t k = 0; k < 2; ++k) {
        // Kept for the message, which shows the number as passed. A -1 given while self is a
        // struct raises "Unable to find instance: -1".
        const int32_t argument = I(args, argc, k);
        instances[k] = Physics_FindInstance(argument, self, other);
        if (instances[k] == nullptr) {
            VM_RaiseError("Unable to find instance: %d", argument);
            return;
        }
    }
    // BodyOf answers null both for an instance without a physics object and for one whose object
    // has no body, so the single test below covers both cases.
    CPhysicsObject* a = BodyOf(instances[0]);
    CPhysicsObject* b = BodyOf(instances[1]);
    CPhysicsWorld* world = CurrentWorld();
    // Tested before the bodies, so a room without a world gets the world message even when the
    // instances have no bodies either.
    if (world == nullptr) {
        VM_RaiseError("%s", kNoWorld);
        return;
    }
    if (a == nullptr || b == nullptr) {
        VM_RaiseError("%s: An instance does not have an associated physics representation", kCreator.name);
        return;
    }
    Real(result, kCreator.build(*world, a, b, argc, args));
}

// The joint argument 0 names; raises j and answers null without one.
CPhysicsJoint* RequireJoint(int argc, RValue* args) {
    // Looks the id up without asking for the current room's world, so the motor and value
    // built-ins raise no world message; deletion does.
    CPhysicsJoint* joint = PhysicsJoint_Find(I(args, argc, 0));
    if (joint == nullptr) VM_RaiseError("%s", kNoJoint);
    return joint;
}

void F_EnableMotor(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CPhysicsJoint* joint = RequireJoint(argc, args)) joint->EnableMotor(B(args, argc, 1));
}

// Without a joint the result is left as it came in; no -1 is stored here.
void F_GetValue(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (CPhysicsJoint* joint = RequireJoint(argc, args)) Real(result, joint->GetValue(I(args, argc, 1)));
}

void F_SetValue(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CPhysicsJoint* joint = RequireJoint(argc, args)) joint->SetValue(I(args, argc, 1), F(args, argc, 2));
}

// Hands the id straight to the world, with no RequireJoint first, so this function itself raises
// only for a missing world.
void F_Delete(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CPhysicsWorld* world = RequireWorld()) world->DeleteJoint(I(args, argc, 0));
}

// Each row gives the registered name, the argument count and the function. Each creator's row has
// its own F_Create instantiation, which is how one function body serves nine built-ins.
const BuiltinRow kJointRows[] = {
    {"physics_joint_distance_create", 7, F_Create<kDistance>},
    {"physics_joint_rope_create", 8, F_Create<kRope>},
    {"physics_joint_revolute_create", 11, F_Create<kRevolute>},
    {"physics_joint_prismatic_create", 13, F_Create<kPrismatic>},
    {"physics_joint_pulley_create", 12, F_Create<kPulley>},
    {"physics_joint_wheel_create", 12, F_Create<kWheel>},
    {"physics_joint_gear_create", 5, F_Create<kGear>},
    {"physics_joint_weld_create", 8, F_Create<kWeld>},
    {"physics_joint_friction_create", 7, F_Create<kFriction>},
    {"physics_joint_enable_motor", 2, F_EnableMotor},
    {"physics_joint_get_value", 2, F_GetValue},
    {"physics_joint_set_value", 3, F_SetValue},
    {"physics_joint_delete", 1, F_Delete},
};

}  // namespace

// The span refers to a static array, so it stays valid for the whole run, and its length follows
// the array when a row is added.
std::span<const BuiltinRow> JointRows() { return kJointRows; }

}  // namespace physics_builtins

// Turns a script's number into one instance, or null; it raises nothing, so the message is left to
// the caller, as in F_Create.
CInstance* Physics_FindInstance(int32_t argument, CInstance* self, CInstance* other) {
    using physics_builtins::Caller;
    // The two special numbers must be tested before the object range, since -1 and -2 would
    // otherwise pass the comparison below and be looked up as object indices. Caller gives null
    // when self or other is a struct.
    if (argument == -1) return Caller(self);
    if (argument == -2) return Caller(other);
    // An object index stands for a single instance, the head of that type's ownInstances list,
    // however many there are. An unknown type and a type with an empty list both end in null.
    if (argument < OBJECT_INDEX_LIMIT) {
        const ObjectType* type = ObjectType_Find(argument);
        const SLinkedList::Node* head = type != nullptr ? type->ownInstances.Head() : nullptr;
        return head != nullptr ? head->item : nullptr;
    }
    // Numbers from OBJECT_INDEX_LIMIT up are taken as instance ids.
    return Instance_FindById(argument);
}
