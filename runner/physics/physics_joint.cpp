// The joint wrappers, their table and their values by number.
#include "runner/physics/physics_joint.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "runner/lib/math_direct.h"
#include "runner/physics/physics_world.h"

namespace {

// Must stay a power of two, because BucketOf masks the id with kBuckets - 1 instead of dividing.
constexpr int32_t kBuckets = 512;
std::vector<CPhysicsJoint*> g_buckets[kBuckets];
int32_t g_lastId = 0;

// Ids 1 and 513 share bucket 1. The mask keeps a negative id in range too: -1 looks in bucket 511,
// so a lookup with a bad id is harmless.
std::vector<CPhysicsJoint*>& BucketOf(int32_t id) { return g_buckets[id & (kBuckets - 1)]; }

float Degrees(float radians) { return radians * 180.0f / kMathPiFloat; }
float Radians(float degrees) { return degrees * kMathPiFloat / 180.0f; }

// The library joint as its own type: only where the kind says it is one.
template <typename T>
T* As(b2Joint* joint) {
    // Nothing is checked at run time, so every caller compares the kind first; a cast to the wrong
    // type would read another joint's memory layout.
    return static_cast<T*>(joint);
}

// A sleeping body is not simulated, so a motor change would show no effect until something else
// woke the pair.
void WakeBoth(b2Joint* joint) {
    joint->GetBodyA()->SetAwake(true);
    joint->GetBodyB()->SetAwake(true);
}

}  // namespace

CPhysicsJoint* PhysicsJoint_Find(int32_t id) {
    for (CPhysicsJoint* joint : BucketOf(id)) {
        if (joint->id == id) return joint;
    }
    return nullptr;
}

// Walks all the buckets, since the id is not known. It only compares addresses and does not look
// inside the joint, unlike PhysicsJoint_Of, which reads the wrapper straight from the joint's user
// data.
CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint) {
    for (const std::vector<CPhysicsJoint*>& bucket : g_buckets) {
        for (CPhysicsJoint* wrapper : bucket) {
            if (wrapper->joint == joint) return wrapper;
        }
    }
    return nullptr;
}

CPhysicsJoint* PhysicsJoint_Of(const b2Joint* joint) {
    if (joint == nullptr) return nullptr;
    // The library's user-data getter is not const.
    return reinterpret_cast<CPhysicsJoint*>(const_cast<b2Joint*>(joint)->GetUserData().pointer);
}

int32_t PhysicsJoint_NextId() {
    // Stops at the largest id, as a further increment would overflow. The caller has to check for
    // -1 before using the number as an id.
    if (g_lastId == INT32_MAX) return -1;
    return ++g_lastId;
}

// The id chooses the bucket, so it must be set before this call and stay the same until removal.
// Entering a wrapper twice is not detected.
void PhysicsJoint_Enter(CPhysicsJoint* joint) { BucketOf(joint->id).push_back(joint); }

// Only takes the wrapper out of the table: neither it nor the library joint is freed. A wrapper
// that is not in its bucket changes nothing.
void PhysicsJoint_Remove(CPhysicsJoint* joint) {
    std::vector<CPhysicsJoint*>& bucket = BucketOf(joint->id);
    bucket.erase(std::remove(bucket.begin(), bucket.end(), joint), bucket.end());
}

// These are the two joint types the library's gear joint can couple.
bool PhysicsJoint_Gearable(int32_t kind) { return kind == PHYSICS_JOINT_REVOLUTE || kind == PHYSICS_JOINT_PRISMATIC; }

// Both bodies are woken even if the motor already has the requested state. Kinds without a motor
// are left alone, and their bodies are not woken.
void CPhysicsJoint::EnableMotor(bool enabled) {
    switch (kind) {
        case PHYSICS_JOINT_REVOLUTE:
            WakeBoth(joint);
            static_cast<b2RevoluteJoint*>(joint)->EnableMotor(enabled);
            break;
        case PHYSICS_JOINT_PRISMATIC:
            WakeBoth(joint);
            static_cast<b2PrismaticJoint*>(joint)->EnableMotor(enabled);
            break;
        case PHYSICS_JOINT_WHEEL:
            WakeBoth(joint);
            static_cast<b2WheelJoint*>(joint)->EnableMotor(enabled);
            break;
        default:
            break;
    }
}

// Carries the wrapper's length, frequency and damping ratio over to the library joint, so those
// fields must be set first. A frequency of 0 makes a rigid rod; any other makes a spring.
void CPhysicsJoint::ApplyDistance() {
    auto* d = static_cast<b2DistanceJoint*>(joint);
    if (frequency == 0.0f) {
        // Both limits at the length; the one on the side it moves to first,
        // since each is held to the other.
        if (length >= d->GetMaxLength()) {
            // From limits of 2 and 2 to a length of 5, the maximum must rise first: setting the
            // minimum first would clamp it to 2.
            d->SetMaxLength(length);
            d->SetMinLength(length);
        } else {
            // From limits of 2 and 2 to a length of 1, the minimum must drop first, or the maximum
            // would be held up at 2.
            d->SetMinLength(length);
            d->SetMaxLength(length);
        }
        d->SetLength(length);
        // Clears what an earlier non-zero frequency may have left; the equal limits alone now hold
        // the length.
        d->SetStiffness(0.0f);
        d->SetDamping(0.0f);
        return;
    }
    // The limits are opened as wide as they go, so that only the spring pulls towards the length.
    // Limits left equal from the rigid case would keep the joint stiff.
    d->SetMinLength(b2_linearSlop);
    d->SetMaxLength(b2_maxFloat);
    d->SetLength(length);
    float stiffness = 0.0f, damping = 0.0f;
    // The result depends on the bodies' masses at the time of the call, so it does not follow a
    // later change of mass. With one static body and one of 2 kg, 1 Hz and a ratio of 0.5 give a
    // stiffness of about 79 and a damping of about 12.6.
    b2LinearStiffness(stiffness, damping, frequency, dampingRatio, joint->GetBodyA(), joint->GetBodyB());
    d->SetStiffness(stiffness);
    d->SetDamping(damping);
}

// The wrapper keeps frequency and ratio, while the library joint takes stiffness and damping, so a
// change to either field means working out both results again. Kinds other than wheel and weld are
// left alone.
void CPhysicsJoint::ApplySpring() {
    float stiffness = 0.0f, damping = 0.0f;
    if (kind == PHYSICS_JOINT_WHEEL) {
        b2LinearStiffness(stiffness, damping, frequency, dampingRatio, joint->GetBodyA(), joint->GetBodyB());
        static_cast<b2WheelJoint*>(joint)->SetStiffness(stiffness);
        static_cast<b2WheelJoint*>(joint)->SetDamping(damping);
    } else if (kind == PHYSICS_JOINT_WELD) {
        // A weld's spring resists rotation, so its stiffness comes from the bodies' rotational
        // inertia and not their mass.
        b2AngularStiffness(stiffness, damping, frequency, dampingRatio, joint->GetBodyA(), joint->GetBodyB());
        static_cast<b2WeldJoint*>(joint)->SetStiffness(stiffness);
        static_cast<b2WeldJoint*>(joint)->SetDamping(damping);
    }
}

void CPhysicsJoint::ApplySpringOrDistance() {
    if (kind == PHYSICS_JOINT_DISTANCE) {
        ApplyDistance();
    } else {
        ApplySpring();
    }
}

// Answers 0 for a value the joint's kind does not have, so a caller cannot tell that from a real
// 0. Lengths and positions come back in room units; forces, torques and speeds are not scaled.
float CPhysicsJoint::GetValue(int32_t value) const {
    const float toRoom = 1.0f / world->scale;
    // The runner's reaction and motor quantities are asked with the step
    // length, not its inverse.
    const float factor = world->updateSpeed > 0 ? 1.0f / float(world->updateSpeed) : 0.0f;
    switch (value) {
        case PHYSICS_JOINT_ANCHOR_A_X:
            return joint->GetAnchorA().x * toRoom;
        case PHYSICS_JOINT_ANCHOR_A_Y:
            return joint->GetAnchorA().y * toRoom;
        case PHYSICS_JOINT_ANCHOR_B_X:
            return joint->GetAnchorB().x * toRoom;
        case PHYSICS_JOINT_ANCHOR_B_Y:
            return joint->GetAnchorB().y * toRoom;
        // The library multiplies the last step's impulse by the factor it is given. At an update
        // speed of 60 an impulse of 6 therefore reads as 0.1, and an update speed that is not
        // positive makes the reactions read 0.
        case PHYSICS_JOINT_REACTION_FORCE_X:
            return joint->GetReactionForce(factor).x;
        case PHYSICS_JOINT_REACTION_FORCE_Y:
            return joint->GetReactionForce(factor).y;
        case PHYSICS_JOINT_REACTION_TORQUE:
            return joint->GetReactionTorque(factor);
        case PHYSICS_JOINT_MOTOR_SPEED:
            if (kind == PHYSICS_JOINT_REVOLUTE) return As<b2RevoluteJoint>(joint)->GetMotorSpeed();
            if (kind == PHYSICS_JOINT_PRISMATIC) return As<b2PrismaticJoint>(joint)->GetMotorSpeed();
            if (kind == PHYSICS_JOINT_WHEEL) return As<b2WheelJoint>(joint)->GetMotorSpeed();
            return 0.0f;
        case PHYSICS_JOINT_ANGLE:
            // In radians, whereas the angle limits below are given in degrees.
            if (kind == PHYSICS_JOINT_REVOLUTE) return As<b2RevoluteJoint>(joint)->GetJointAngle();
            // A weld answers the reference angle it was defined with, not how far the bodies are
            // turned at the moment.
            if (kind == PHYSICS_JOINT_WELD) return static_cast<b2WeldJoint*>(joint)->GetReferenceAngle();
            return 0.0f;
        case PHYSICS_JOINT_MOTOR_TORQUE:
            if (kind == PHYSICS_JOINT_REVOLUTE) return As<b2RevoluteJoint>(joint)->GetMotorTorque(factor);
            if (kind == PHYSICS_JOINT_WHEEL) return As<b2WheelJoint>(joint)->GetMotorTorque(factor);
            return 0.0f;
        case PHYSICS_JOINT_MAX_MOTOR_TORQUE:
            if (kind == PHYSICS_JOINT_REVOLUTE) return As<b2RevoluteJoint>(joint)->GetMaxMotorTorque();
            if (kind == PHYSICS_JOINT_WHEEL) return As<b2WheelJoint>(joint)->GetMaxMotorTorque();
            return 0.0f;
        case PHYSICS_JOINT_TRANSLATION:
            if (kind == PHYSICS_JOINT_PRISMATIC) return As<b2PrismaticJoint>(joint)->GetJointTranslation() * toRoom;
            if (kind == PHYSICS_JOINT_WHEEL) return As<b2WheelJoint>(joint)->GetJointTranslation() * toRoom;
            return 0.0f;
        case PHYSICS_JOINT_SPEED:
            // Stays in metres per second, although the translation above is converted to room
            // units.
            if (kind == PHYSICS_JOINT_PRISMATIC) return As<b2PrismaticJoint>(joint)->GetJointSpeed();
            if (kind == PHYSICS_JOINT_WHEEL) return As<b2WheelJoint>(joint)->GetJointLinearSpeed();
            return 0.0f;
        case PHYSICS_JOINT_MOTOR_FORCE:
            return kind == PHYSICS_JOINT_PRISMATIC ? As<b2PrismaticJoint>(joint)->GetMotorForce(factor) : 0.0f;
        case PHYSICS_JOINT_MAX_MOTOR_FORCE:
            return kind == PHYSICS_JOINT_PRISMATIC ? As<b2PrismaticJoint>(joint)->GetMaxMotorForce() : 0.0f;
        case PHYSICS_JOINT_LENGTH_1:
            // The length asked for, as the wrapper stores it: a spring that is stretched right now
            // still answers its rest length.
            if (kind == PHYSICS_JOINT_DISTANCE) return length * toRoom;
            if (kind == PHYSICS_JOINT_PULLEY) return As<b2PulleyJoint>(joint)->GetLengthA() * toRoom;
            return 0.0f;
        case PHYSICS_JOINT_LENGTH_2:
            return kind == PHYSICS_JOINT_PULLEY ? As<b2PulleyJoint>(joint)->GetLengthB() * toRoom : 0.0f;
        case PHYSICS_JOINT_DAMPING_RATIO:
            // Read from the wrapper because the library joint holds only the stiffness and damping
            // derived from it.
            return kind == PHYSICS_JOINT_DISTANCE || kind == PHYSICS_JOINT_WHEEL || kind == PHYSICS_JOINT_WELD
                       ? dampingRatio
                       : 0.0f;
        case PHYSICS_JOINT_FREQUENCY:
            return kind == PHYSICS_JOINT_DISTANCE || kind == PHYSICS_JOINT_WHEEL || kind == PHYSICS_JOINT_WELD
                       ? frequency
                       : 0.0f;
        case PHYSICS_JOINT_LOWER_ANGLE_LIMIT:
            return kind == PHYSICS_JOINT_REVOLUTE ? Degrees(As<b2RevoluteJoint>(joint)->GetLowerLimit()) : 0.0f;
        case PHYSICS_JOINT_UPPER_ANGLE_LIMIT:
            return kind == PHYSICS_JOINT_REVOLUTE ? Degrees(As<b2RevoluteJoint>(joint)->GetUpperLimit()) : 0.0f;
        case PHYSICS_JOINT_ANGLE_LIMITS:
            return kind == PHYSICS_JOINT_REVOLUTE && As<b2RevoluteJoint>(joint)->IsLimitEnabled() ? 1.0f : 0.0f;
        case PHYSICS_JOINT_MAX_LENGTH:
            // The cast is right for a rope because ropes are made as distance joints, with the
            // maximum length as their limit.
            return kind == PHYSICS_JOINT_ROPE ? As<b2DistanceJoint>(joint)->GetMaxLength() * toRoom : 0.0f;
        case PHYSICS_JOINT_MAX_TORQUE:
            return kind == PHYSICS_JOINT_FRICTION ? As<b2FrictionJoint>(joint)->GetMaxTorque() : 0.0f;
        case PHYSICS_JOINT_MAX_FORCE:
            return kind == PHYSICS_JOINT_FRICTION ? As<b2FrictionJoint>(joint)->GetMaxForce() : 0.0f;
        default:
            return 0.0f;
    }
}

void CPhysicsJoint::SetValue(int32_t value, float number) {
    // Infinity and NaN are dropped here for every value, so the comparisons and clamps below can
    // count on a real number.
    if (!std::isfinite(number)) return;
    // The kinds for which ApplySpringOrDistance has something to do; the damping ratio and
    // frequency cases ignore the others.
    const bool spring = kind == PHYSICS_JOINT_DISTANCE || kind == PHYSICS_JOINT_WHEEL || kind == PHYSICS_JOINT_WELD;
    switch (value) {
        case PHYSICS_JOINT_MOTOR_SPEED:
            if (kind == PHYSICS_JOINT_REVOLUTE) {
                // Waking comes with the speed, so a new speed acts on a joint whose bodies had
                // fallen asleep.
                WakeBoth(joint);
                As<b2RevoluteJoint>(joint)->SetMotorSpeed(number);
            } else if (kind == PHYSICS_JOINT_PRISMATIC) {
                WakeBoth(joint);
                As<b2PrismaticJoint>(joint)->SetMotorSpeed(number);
            } else if (kind == PHYSICS_JOINT_WHEEL) {
                WakeBoth(joint);
                As<b2WheelJoint>(joint)->SetMotorSpeed(number);
            }
            break;
        case PHYSICS_JOINT_MAX_MOTOR_TORQUE:
            if (kind == PHYSICS_JOINT_REVOLUTE) As<b2RevoluteJoint>(joint)->SetMaxMotorTorque(number);
            if (kind == PHYSICS_JOINT_WHEEL) As<b2WheelJoint>(joint)->SetMaxMotorTorque(number);
            break;
        case PHYSICS_JOINT_MAX_MOTOR_FORCE:
            if (kind == PHYSICS_JOINT_PRISMATIC) As<b2PrismaticJoint>(joint)->SetMaxMotorForce(number);
            break;
        case PHYSICS_JOINT_LENGTH_1:
            // The number is taken in metres, while GetValue answers in room units: with a scale of
            // 0.1, setting 5 reads back as 50.
            if (kind == PHYSICS_JOINT_DISTANCE) {
                // The library holds a length to at least its slop.
                length = std::clamp(number, b2_linearSlop, b2_maxFloat);
                ApplyDistance();
            }
            break;
        case PHYSICS_JOINT_DAMPING_RATIO:
            if (!spring || number < 0.0f) break;
            // On a distance joint with frequency 0 the ratio is only stored, since the rigid case
            // sets the damping to 0; it takes effect once a frequency is set.
            dampingRatio = number;
            ApplySpringOrDistance();
            break;
        case PHYSICS_JOINT_FREQUENCY:
            if (!spring || number < 0.0f) break;
            // Zero is allowed, and turns a distance joint back into a rigid rod.
            frequency = number;
            ApplySpringOrDistance();
            break;
        case PHYSICS_JOINT_LOWER_ANGLE_LIMIT:
            // The number is in degrees and the library's limits in radians. A lower limit above
            // the upper one is ignored, as the library requires them in order. To go from 0..45 to
            // 60..90, set the upper limit first: asking for 60 while the upper is 45 does nothing.
            if (kind == PHYSICS_JOINT_REVOLUTE && Radians(number) <= As<b2RevoluteJoint>(joint)->GetUpperLimit()) {
                As<b2RevoluteJoint>(joint)->SetLimits(Radians(number), As<b2RevoluteJoint>(joint)->GetUpperLimit());
            }
            break;
        case PHYSICS_JOINT_UPPER_ANGLE_LIMIT:
            // The mirror of the lower limit's rule: to move both limits down past the present
            // range, set the lower one first.
            if (kind == PHYSICS_JOINT_REVOLUTE && As<b2RevoluteJoint>(joint)->GetLowerLimit() <= Radians(number)) {
                As<b2RevoluteJoint>(joint)->SetLimits(As<b2RevoluteJoint>(joint)->GetLowerLimit(), Radians(number));
            }
            break;
        case PHYSICS_JOINT_ANGLE_LIMITS:
            // The switch arrives as a number; the threshold matches the 1 and 0 that GetValue
            // answers.
            if (kind == PHYSICS_JOINT_REVOLUTE) As<b2RevoluteJoint>(joint)->EnableLimit(number > 0.5f);
            break;
        case PHYSICS_JOINT_MAX_LENGTH:
            if (kind == PHYSICS_JOINT_ROPE) {
                auto* rope = static_cast<b2DistanceJoint*>(joint);
                // Also in metres. The wrapper's length field is not touched, as GetValue reads a
                // rope's maximum from the library joint.
                rope->SetMaxLength(std::clamp(number, b2_linearSlop, b2_maxFloat));
            }
            break;
        case PHYSICS_JOINT_MAX_TORQUE:
            // A negative torque is ignored because the library asserts that it is not negative;
            // the maximum force below follows the same rule.
            if (kind == PHYSICS_JOINT_FRICTION && number >= 0.0f) As<b2FrictionJoint>(joint)->SetMaxTorque(number);
            break;
        case PHYSICS_JOINT_MAX_FORCE:
            if (kind == PHYSICS_JOINT_FRICTION && number >= 0.0f) As<b2FrictionJoint>(joint)->SetMaxForce(number);
            break;
        // Values that can only be read, such as anchors, reactions and translation, end here and
        // change nothing.
        default:
            break;
    }
}
