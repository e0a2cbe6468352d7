// The world's joints: the builders of each kind, deletion (a gear goes with
// either joint it couples) and the library's word when a body takes its
// joints with it.
#include <cmath>
#include <initializer_list>
#include <vector>

#include "runner/lib/math_direct.h"
#include "runner/physics/physics_joint.h"
#include "runner/physics/physics_object.h"
#include "runner/physics/physics_world.h"

namespace {

// One NaN or infinity in the list refuses the whole call. The builders run this before
// JointBodies, so a refused number wakes neither body.
bool AllFinite(std::initializer_list<float> values) {
    for (float v : values) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// Checks nothing itself: callers test the result, so a finite angle that overflows in the
// conversion is refused too. 90 degrees gives about 1.571, while 1.5e38 times pi passes the
// largest float (about 3.4e38) and becomes infinity.
float Radians(float degrees) { return degrees * kMathPiFloat / 180.0f; }

}  // namespace

void PhysicsJointListener::SayGoodbye(b2Joint* joint) {
    // The library is destroying a body and the joints on it: their
    // wrappers go now, so that no id is left naming a freed joint.
    CPhysicsJoint* wrapper = PhysicsJoint_Of(joint);
    // A joint whose user data ForgetJoints has set to 0 has no wrapper left to free.
    if (wrapper == nullptr) return;
    // Only the wrapper is freed here. The library destroys the joint itself once this call
    // returns, so destroying it here as well would free it twice.
    PhysicsJoint_Remove(wrapper);
    delete wrapper;
}

// The gate the builders share: it fills both outputs and answers true when a joint may be made,
// and otherwise leaves them untouched. The bodies are woken here because Box2D does not wake them
// when a joint is created, and a sleeping pair would not respond to the new constraint.
bool CPhysicsWorld::JointBodies(const CPhysicsObject* a, const CPhysicsObject* b, b2Body** bodyA,
                                b2Body** bodyB) const {
    if (a == nullptr || b == nullptr || a->body == nullptr || b->body == nullptr) return false;
    // Both in this world, two of them, and not while it steps.
    if (a->body->GetWorld() != world_.get() || b->body->GetWorld() != world_.get()) return false;
    if (a->body == b->body || world_->IsLocked()) return false;
    *bodyA = a->body;
    *bodyB = b->body;
    (*bodyA)->SetAwake(true);
    (*bodyB)->SetAwake(true);
    return true;
}

// The last step of each builder. Wrapper and library joint end up pointing at each other, the
// joint through its user data, which is how SayGoodbye and the gear scans get from a library joint
// back to its wrapper.
CPhysicsJoint* CPhysicsWorld::CreateJoint(const b2JointDef& def, int32_t kind) {
    if (world_->IsLocked() || def.bodyA == nullptr || def.bodyB == nullptr || def.bodyA == def.bodyB) return nullptr;
    const int32_t id = PhysicsJoint_NextId();
    // The id is drawn before the library joint is made, so running out of ids leaves nothing to
    // undo.
    if (id < 0) return nullptr;
    b2Joint* joint = world_->CreateJoint(&def);
    auto* wrapper = new CPhysicsJoint(this, joint, id, kind);
    joint->GetUserData().pointer = reinterpret_cast<uintptr_t>(wrapper);
    PhysicsJoint_Enter(wrapper);
    return wrapper;
}

// Destroys the gears that couple the given joint. A gear keeps pointers to its two joints and
// reads them while solving, so it has to go before either of them does. The world must not be
// stepping.
void CPhysicsWorld::DeleteGearsOf(const b2Joint* joint) {
    std::vector<CPhysicsJoint*> gears;
    for (b2Joint* j = world_->GetJointList(); j != nullptr; j = j->GetNext()) {
        CPhysicsJoint* wrapper = PhysicsJoint_Of(j);
        if (wrapper == nullptr || wrapper->kind != PHYSICS_JOINT_GEAR) continue;
        auto* gear = static_cast<b2GearJoint*>(j);
        // Collected first and destroyed afterwards, since destroying a joint during the walk would
        // leave GetNext reading freed memory.
        if (gear->GetJoint1() == joint || gear->GetJoint2() == joint) gears.push_back(wrapper);
    }
    for (CPhysicsJoint* gear : gears) {
        PhysicsJoint_Remove(gear);
        world_->DestroyJoint(gear->joint);
        delete gear;
    }
}

// A gear hangs on the bodies B of the joints it couples, so a body that is body A of such a joint
// does not list the gear among its own. Going through the coupled joints finds it all the same,
// before the library frees those joints with the body.
void CPhysicsWorld::DeleteGearsOnBody(b2Body* body) {
    std::vector<const b2Joint*> coupled;
    for (b2JointEdge* edge = body->GetJointList(); edge != nullptr; edge = edge->next) {
        const CPhysicsJoint* wrapper = PhysicsJoint_Of(edge->joint);
        if (wrapper != nullptr && PhysicsJoint_Gearable(wrapper->kind)) coupled.push_back(edge->joint);
    }
    // Run after the edge walk, because destroying gears may unlink edges of this same body. When
    // one gear couples two joints of the body, the first call deletes it and the second, scanning
    // afresh, no longer meets it.
    for (const b2Joint* joint : coupled) DeleteGearsOf(joint);
}

// Ids are global, so the joint may belong to another world; the lock test, the gear scan and the
// destruction all use that owner. False means an unknown id or an owner in mid-step, with nothing
// changed.
bool CPhysicsWorld::DeleteJoint(int32_t id) {
    CPhysicsJoint* wrapper = PhysicsJoint_Find(id);
    if (wrapper == nullptr) return false;
    // The joint's own world, which need not be this one.
    CPhysicsWorld* owner = wrapper->world;
    if (owner->world_->IsLocked()) return false;
    if (PhysicsJoint_Gearable(wrapper->kind)) owner->DeleteGearsOf(wrapper->joint);
    // DestroyJoint does not call SayGoodbye, which Box2D keeps for joints that fall with a body,
    // so the wrapper has to be removed and freed here.
    PhysicsJoint_Remove(wrapper);
    owner->world_->DestroyJoint(wrapper->joint);
    delete wrapper;
    return true;
}

// Frees the wrappers but leaves the library joints in the world's list, so the walk can go on
// through GetNext after each delete.
void CPhysicsWorld::ForgetJoints() {
    for (b2Joint* j = world_->GetJointList(); j != nullptr; j = j->GetNext()) {
        CPhysicsJoint* wrapper = PhysicsJoint_Of(j);
        if (wrapper == nullptr) continue;
        PhysicsJoint_Remove(wrapper);
        delete wrapper;
        // Cleared so that a later lookup through this joint does not reach the freed wrapper.
        j->GetUserData().pointer = 0;
    }
}

int32_t CPhysicsWorld::CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx,
                                           float by, bool collideConnected) {
    b2Body *bodyA = nullptr, *bodyB = nullptr;
    if (!AllFinite({ax, ay, bx, by}) || !JointBodies(a, b, &bodyA, &bodyB)) return -1;
    b2DistanceJointDef def;
    def.Initialize(bodyA, bodyB, b2Vec2(ax * scale, ay * scale), b2Vec2(bx * scale, by * scale));
    def.collideConnected = collideConnected;
    CPhysicsJoint* joint = CreateJoint(def, PHYSICS_JOINT_DISTANCE);
    if (joint == nullptr) return -1;
    // Read back from the joint, since the library raises a length below its linear slop. Anchors
    // 100 room units apart at a scale of 0.1 give 10 metres. Frequency is still 0, so
    // ApplyDistance makes the joint rigid at that length.
    joint->length = static_cast<b2DistanceJoint*>(joint->joint)->GetLength();
    joint->ApplyDistance();
    return joint->id;
}

int32_t CPhysicsWorld::CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                                       float maxLength, bool collideConnected) {
    b2Body *bodyA = nullptr, *bodyB = nullptr;
    if (!AllFinite({ax, ay, bx, by, maxLength}) || !JointBodies(a, b, &bodyA, &bodyB)) return -1;
    // A distance joint free below its maximum: the bodies may come closer,
    // never farther apart.
    b2DistanceJointDef def;
    def.bodyA = bodyA;
    def.bodyB = bodyB;
    def.localAnchorA = bodyA->GetLocalPoint(b2Vec2(ax * scale, ay * scale));
    def.localAnchorB = bodyB->GetLocalPoint(b2Vec2(bx * scale, by * scale));
    // The floor keeps the maximum from falling below the minimum set next: 200 room units at a
    // scale of 0.1 give 20 metres, while 0 or a negative product gives the linear slop.
    const float length = std::fmax(maxLength * scale, b2_linearSlop);
    def.minLength = b2_linearSlop;
    def.maxLength = length;
    def.length = length;
    // Without stiffness no spring draws the bodies towards def.length, which leaves just the two
    // length limits acting.
    def.stiffness = 0.0f;
    def.damping = 0.0f;
    def.collideConnected = collideConnected;
    CPhysicsJoint* joint = CreateJoint(def, PHYSICS_JOINT_ROPE);
    return joint != nullptr ? joint->id : -1;
}

int32_t CPhysicsWorld::CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lowerDegrees,
                                           float upperDegrees, bool limit, float maxMotorTorque, float motorSpeed,
                                           bool motor, bool collideConnected) {
    b2Body *bodyA = nullptr, *bodyB = nullptr;
    const float lower = Radians(lowerDegrees), upper = Radians(upperDegrees);
    // The order of the limits is tested even when limit is false, as they are stored in the joint
    // and can be switched on later. The motor speed is passed on without the degree conversion the
    // angles get.
    if (!AllFinite({x, y, lower, upper, maxMotorTorque, motorSpeed}) || lower > upper) return -1;
    if (!JointBodies(a, b, &bodyA, &bodyB)) return -1;
    b2RevoluteJointDef def;
    def.Initialize(bodyA, bodyB, b2Vec2(x * scale, y * scale));
    def.lowerAngle = lower;
    def.upperAngle = upper;
    def.enableLimit = limit;
    def.maxMotorTorque = maxMotorTorque;
    def.motorSpeed = motorSpeed;
    def.enableMotor = motor;
    def.collideConnected = collideConnected;
    CPhysicsJoint* joint = CreateJoint(def, PHYSICS_JOINT_REVOLUTE);
    return joint != nullptr ? joint->id : -1;
}

int32_t CPhysicsWorld::CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                                            float axisY, float lower, float upper, bool limit, float maxMotorForce,
                                            float motorSpeed, bool motor, bool collideConnected) {
    b2Body *bodyA = nullptr, *bodyB = nullptr;
    // The library asserts the limits in order as it gets them: a negative
    // scale turns them round.
    if (!AllFinite({x, y, axisX, axisY, lower * scale, upper * scale, maxMotorForce, motorSpeed}) ||
        lower * scale > upper * scale) {
        return -1;
    }
    if (!JointBodies(a, b, &bodyA, &bodyB)) return -1;
    b2PrismaticJointDef def;
    def.Initialize(bodyA, bodyB, b2Vec2(x * scale, y * scale), b2Vec2(axisX, axisY));
    def.lowerTranslation = lower * scale;
    def.upperTranslation = upper * scale;
    def.enableLimit = limit;
    def.maxMotorForce = maxMotorForce;
    def.motorSpeed = motorSpeed;
    def.enableMotor = motor;
    def.collideConnected = collideConnected;
    CPhysicsJoint* joint = CreateJoint(def, PHYSICS_JOINT_PRISMATIC);
    return joint != nullptr ? joint->id : -1;
}

int32_t CPhysicsWorld::CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float groundAX, float groundAY,
                                         float groundBX, float groundBY, float localAX, float localAY, float localBX,
                                         float localBY, float ratio, bool collideConnected) {
    b2Body *bodyA = nullptr, *bodyB = nullptr;
    if (!AllFinite({groundAX, groundAY, groundBX, groundBY, localAX, localAY, localBX, localBY, ratio})) return -1;
    // The library asserts a ratio above its epsilon.
    if (!(ratio > b2_epsilon) || !JointBodies(a, b, &bodyA, &bodyB)) return -1;
    b2PulleyJointDef def;
    // The ground anchors are room units and are scaled. The local anchors go through GetWorldPoint
    // unscaled, so they are metres in each body's own frame. Initialize takes the rope lengths
    // from the bodies' present positions.
    def.Initialize(bodyA, bodyB, b2Vec2(groundAX * scale, groundAY * scale), b2Vec2(groundBX * scale, groundBY * scale),
                   bodyA->GetWorldPoint(b2Vec2(localAX, localAY)), bodyB->GetWorldPoint(b2Vec2(localBX, localBY)),
                   ratio);
    // Always assigned, since a pulley definition starts with this flag true.
    def.collideConnected = collideConnected;
    CPhysicsJoint* joint = CreateJoint(def, PHYSICS_JOINT_PULLEY);
    return joint != nullptr ? joint->id : -1;
}

int32_t CPhysicsWorld::CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                                        float axisY, bool motor, float maxMotorTorque, float motorSpeed,
                                        float frequency, float dampingRatio, bool collideConnected) {
    b2Body *bodyA = nullptr, *bodyB = nullptr;
    if (!AllFinite({x, y, axisX, axisY, maxMotorTorque, motorSpeed, frequency, dampingRatio})) return -1;
    if (frequency < 0.0f || dampingRatio < 0.0f || !JointBodies(a, b, &bodyA, &bodyB)) return -1;
    b2WheelJointDef def;
    def.Initialize(bodyA, bodyB, b2Vec2(x * scale, y * scale), b2Vec2(axisX, axisY));
    def.enableMotor = motor;
    def.maxMotorTorque = maxMotorTorque;
    def.motorSpeed = motorSpeed;
    def.collideConnected = collideConnected;
    CPhysicsJoint* joint = CreateJoint(def, PHYSICS_JOINT_WHEEL);
    if (joint == nullptr) return -1;
    // The library joint is made without a spring. The wrapper keeps hertz and ratio, and
    // ApplySpring then turns them into stiffness and damping, so these two must be set before it
    // runs.
    joint->frequency = frequency;
    joint->dampingRatio = dampingRatio;
    joint->ApplySpring();
    return joint->id;
}

// Couples two existing revolute or prismatic joints, given by id. The joints are checked before
// JointBodies, so an unsuitable pair of joints wakes nothing.
int32_t CPhysicsWorld::CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, int32_t joint1, int32_t joint2,
                                       float ratio) {
    const CPhysicsJoint* first = PhysicsJoint_Find(joint1);
    const CPhysicsJoint* second = PhysicsJoint_Find(joint2);
    if (first == nullptr || second == nullptr || first == second || !std::isfinite(ratio)) return -1;
    if (!PhysicsJoint_Gearable(first->kind) || !PhysicsJoint_Gearable(second->kind)) return -1;
    // Lookup by id reaches joints of other worlds, and a gear must not span two worlds.
    if (first->world != this || second->world != this) return -1;
    b2Body *bodyA = nullptr, *bodyB = nullptr;
    if (!JointBodies(a, b, &bodyA, &bodyB)) return -1;
    // The library takes the gear's bodies from the two joints' bodies B,
    // which must differ, and asserts that both are dynamic.
    const b2Body* gearA = first->joint->GetBodyB();
    const b2Body* gearB = second->joint->GetBodyB();
    if (gearA == gearB || gearA->GetType() != b2_dynamicBody || gearB->GetType() != b2_dynamicBody) return -1;
    b2GearJointDef def;
    // These do not choose the gear's bodies, but they must still be two different ones:
    // CreateJoint refuses a definition without them, and the library's joint constructor asserts
    // it.
    def.bodyA = bodyA;
    def.bodyB = bodyB;
    def.joint1 = first->joint;
    def.joint2 = second->joint;
    def.ratio = ratio;
    CPhysicsJoint* joint = CreateJoint(def, PHYSICS_JOINT_GEAR);
    return joint != nullptr ? joint->id : -1;
}

int32_t CPhysicsWorld::CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y,
                                       float referenceDegrees, float frequency, float dampingRatio,
                                       bool collideConnected) {
    b2Body *bodyA = nullptr, *bodyB = nullptr;
    if (!AllFinite({x, y, Radians(referenceDegrees), frequency, dampingRatio})) return -1;
    if (frequency < 0.0f || dampingRatio < 0.0f || !JointBodies(a, b, &bodyA, &bodyB)) return -1;
    b2WeldJointDef def;
    def.Initialize(bodyA, bodyB, b2Vec2(x * scale, y * scale));
    // Set after Initialize, which would store the bodies' present relative angle. The weld
    // therefore holds body B at this angle from body A: 90 degrees asks for about -1.571 radians,
    // whatever their angle is now.
    def.referenceAngle = -Radians(referenceDegrees);
    def.collideConnected = collideConnected;
    CPhysicsJoint* joint = CreateJoint(def, PHYSICS_JOINT_WELD);
    if (joint == nullptr) return -1;
    joint->frequency = frequency;
    joint->dampingRatio = dampingRatio;
    joint->ApplySpring();
    return joint->id;
}

int32_t CPhysicsWorld::CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                                           float maxTorque, bool collideConnected) {
    b2Body *bodyA = nullptr, *bodyB = nullptr;
    // Zero is accepted and gives no resistance of that sort. Both maxima are passed on unscaled,
    // unlike the anchor.
    if (!AllFinite({x, y, maxForce, maxTorque}) || maxForce < 0.0f || maxTorque < 0.0f) return -1;
    if (!JointBodies(a, b, &bodyA, &bodyB)) return -1;
    b2FrictionJointDef def;
    def.Initialize(bodyA, bodyB, b2Vec2(x * scale, y * scale));
    def.maxForce = maxForce;
    def.maxTorque = maxTorque;
    def.collideConnected = collideConnected;
    CPhysicsJoint* joint = CreateJoint(def, PHYSICS_JOINT_FRICTION);
    return joint != nullptr ? joint->id : -1;
}
