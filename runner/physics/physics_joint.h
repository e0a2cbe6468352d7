// Joints between the bodies of two instances: the wrapper the runner keeps
// per library joint, with its id, its kind and the values Box2D 2.4 does not
// keep in the form the runner gives them (a distance joint's length,
// frequency and damping ratio; the spring of a wheel or weld), and the
// global table of wrappers by id. Every value a caller hands in is checked
// first: the packaged library ends the process on a failed check, so a value
// it would refuse leaves the joint as it was. Main thread only.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

class CPhysicsWorld;

// Joint kinds: the library's joint types, and the rope, which Box2D 2.4
// makes as a distance joint that only holds its bodies from parting.
enum PhysicsJointKind : int32_t {
    PHYSICS_JOINT_REVOLUTE = 1,
    PHYSICS_JOINT_PRISMATIC = 2,
    PHYSICS_JOINT_DISTANCE = 3,
    PHYSICS_JOINT_PULLEY = 4,
    PHYSICS_JOINT_GEAR = 6,
    PHYSICS_JOINT_WHEEL = 7,
    PHYSICS_JOINT_WELD = 8,
    PHYSICS_JOINT_FRICTION = 9,
    PHYSICS_JOINT_ROPE = 10,
};

// The values read and written by number (GetValue, SetValue); lengths and
// positions read in room units, written lengths in metres.
enum PhysicsJointValue : int32_t {
    PHYSICS_JOINT_ANCHOR_A_X = 0,
    PHYSICS_JOINT_ANCHOR_A_Y = 1,
    PHYSICS_JOINT_ANCHOR_B_X = 2,
    PHYSICS_JOINT_ANCHOR_B_Y = 3,
    PHYSICS_JOINT_REACTION_FORCE_X = 4,
    PHYSICS_JOINT_REACTION_FORCE_Y = 5,
    PHYSICS_JOINT_REACTION_TORQUE = 6,
    PHYSICS_JOINT_MOTOR_SPEED = 7,
    PHYSICS_JOINT_ANGLE = 8,
    PHYSICS_JOINT_MOTOR_TORQUE = 9,
    PHYSICS_JOINT_MAX_MOTOR_TORQUE = 10,
    PHYSICS_JOINT_TRANSLATION = 11,
    PHYSICS_JOINT_SPEED = 12,
    PHYSICS_JOINT_MOTOR_FORCE = 13,
    PHYSICS_JOINT_MAX_MOTOR_FORCE = 14,
    PHYSICS_JOINT_LENGTH_1 = 15,
    PHYSICS_JOINT_LENGTH_2 = 16,
    PHYSICS_JOINT_DAMPING_RATIO = 17,
    PHYSICS_JOINT_FREQUENCY = 18,
    PHYSICS_JOINT_LOWER_ANGLE_LIMIT = 19,
    PHYSICS_JOINT_UPPER_ANGLE_LIMIT = 20,
    PHYSICS_JOINT_ANGLE_LIMITS = 21,
    PHYSICS_JOINT_MAX_LENGTH = 22,
    PHYSICS_JOINT_MAX_TORQUE = 23,
    PHYSICS_JOINT_MAX_FORCE = 24,
};

class CPhysicsJoint {
public:
    CPhysicsJoint(CPhysicsWorld* world, b2Joint* joint, int32_t id, int32_t kind)
        : world(world), joint(joint), id(id), kind(kind) {}

    // Switches the motor of a revolute, prismatic or wheel joint (both
    // bodies woken); other kinds are left alone.
    void EnableMotor(bool enabled);
    // The value by number; 0 for a number that does not apply to the kind
    // (and any above 24).
    float GetValue(int32_t value) const;
    // Writes the value by number where it applies; a value that is not
    // finite, or that the library would refuse (a lower limit above the
    // upper, a negative maximum force), writes nothing.
    void SetValue(int32_t value, float number);

    // A distance joint's length, frequency and damping ratio applied to the
    // library joint: rigid at the length while the frequency is 0, a spring
    // around it otherwise.
    void ApplyDistance();
    // A wheel's or weld's frequency and damping ratio as the library's
    // stiffness and damping.
    void ApplySpring();
    // Whichever of the two the kind takes.
    void ApplySpringOrDistance();

    CPhysicsWorld* world;
    b2Joint* joint;
    int32_t id;
    int32_t kind;
    // Metres for the distance joint's length; hertz and ratio for the
    // springs of distance, wheel and weld joints.
    float length = 0.0f;
    float frequency = 0.0f;
    float dampingRatio = 0.0f;
};

// The wrapper of the id, or null.
CPhysicsJoint* PhysicsJoint_Find(int32_t id);
// The wrapper holding the library joint, by a scan of the whole table in
// bucket order, or null.
CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint);
// The wrapper a library joint's user data names, or null.
CPhysicsJoint* PhysicsJoint_Of(const b2Joint* joint);
// The next id (the first is 1; never reused in the run), or -1 once they
// are used up.
int32_t PhysicsJoint_NextId();
// Enters the wrapper under its id (at its bucket's tail) and removes it.
void PhysicsJoint_Enter(CPhysicsJoint* joint);
void PhysicsJoint_Remove(CPhysicsJoint* joint);
// Whether the kind is one a gear may couple (revolute or prismatic).
bool PhysicsJoint_Gearable(int32_t kind);
