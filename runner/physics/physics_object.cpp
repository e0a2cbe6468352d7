// An instance's body object.
#include "runner/physics/physics_object.h"

#include <cmath>
#include <initializer_list>

#include "runner/lib/math_direct.h"
#include "runner/physics/physics_world.h"

namespace {

// Tests point and vector together, so a bad point also refuses a good force.
bool AllFinite(std::initializer_list<float> values) {
    for (float v : values) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

}  // namespace

CPhysicsObject::CPhysicsObject(CPhysicsWorld* world, b2Body* body) : body(body), world(world) {
    if (body != nullptr) {
        // Starts the previous position at the body's own, in metres, so it does not begin at the
        // world's origin.
        previousX = body->GetPosition().x;
        previousY = body->GetPosition().y;
    }
}

// After ForgetBody both pointers are null, so the body is not destroyed a second time. The records
// are freed in either case.
CPhysicsObject::~CPhysicsObject() {
    // The library destroys the body's fixtures and joints with it (the
    // world frees the joints' wrappers).
    if (world != nullptr && body != nullptr) world->DestroyBody(this);
    // The map holds plain pointers released by AddFixture, so this object owns the records and
    // must delete them before clearing the map.
    fixtures_.ForEach([](const IntHashMapSlot& slot) { delete static_cast<PhysicsFixtureRecord*>(slot.value); });
    fixtures_.Clear();
}

int32_t CPhysicsObject::AddFixture(std::unique_ptr<PhysicsFixtureRecord> fixture) {
    const int32_t id = nextFixtureId;
    // Stops at the largest value, because overflowing a signed integer is undefined.
    if (nextFixtureId < INT32_MAX) ++nextFixtureId;
    // Ownership passes to the map only if the record's first piece is on the body; otherwise the
    // unique_ptr frees the record on return and the id stays unused.
    if (fixture != nullptr && HasFixture(fixture.get())) fixtures_.Insert(id, fixture.release());
    return id;
}

// The first piece stands for the whole record: it is looked up by address in the body's fixture
// list, and a record without pieces is never found.
bool CPhysicsObject::HasFixture(const PhysicsFixtureRecord* fixture) const {
    if (body == nullptr || fixture == nullptr || fixture->pieces.empty()) return false;
    for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
        if (f == fixture->pieces.front()) return true;
    }
    return false;
}

PhysicsFixtureRecord* CPhysicsObject::FindFixture(int32_t id) { return fixtures_.Get(id); }

// The adapter goes first because it may refuse, and then nothing has changed. ForgetFixture
// follows the destruction, during which Box2D can still report contacts ending, and precedes the
// delete because it is given the record's address.
bool CPhysicsObject::RemoveFixture(int32_t id) {
    PhysicsFixtureRecord* record = fixtures_.Get(id);
    if (record == nullptr || Usable() == nullptr || !PhysicsAdapter_DestroyFixture(record)) return false;
    if (world != nullptr) world->ForgetFixture(record);
    fixtures_.Remove(id);
    delete record;
    return true;
}

// Reading needs no usable body check, so the three material getters also answer while the world
// steps. An unknown id looks the same as a material value of 0.
float CPhysicsObject::GetDensity(int32_t id) {
    const PhysicsFixtureRecord* record = fixtures_.Get(id);
    return record != nullptr ? PhysicsAdapter_Material(*record).density : 0.0f;
}

float CPhysicsObject::GetFriction(int32_t id) {
    const PhysicsFixtureRecord* record = fixtures_.Get(id);
    return record != nullptr ? PhysicsAdapter_Material(*record).friction : 0.0f;
}

float CPhysicsObject::GetRestitution(int32_t id) {
    const PhysicsFixtureRecord* record = fixtures_.Get(id);
    return record != nullptr ? PhysicsAdapter_Material(*record).restitution : 0.0f;
}

// The three setters pass the record to the adapter only when the id exists and the world is not
// stepping; otherwise they do nothing.
void CPhysicsObject::SetDensity(int32_t id, float density) {
    PhysicsFixtureRecord* record = fixtures_.Get(id);
    if (record != nullptr && Usable() != nullptr) PhysicsAdapter_SetDensity(record, density);
}

void CPhysicsObject::SetFriction(int32_t id, float friction) {
    PhysicsFixtureRecord* record = fixtures_.Get(id);
    if (record != nullptr && Usable() != nullptr) PhysicsAdapter_SetFriction(record, friction);
}

void CPhysicsObject::SetRestitution(int32_t id, float restitution) {
    PhysicsFixtureRecord* record = fixtures_.Get(id);
    if (record != nullptr && Usable() != nullptr) PhysicsAdapter_SetRestitution(record, restitution);
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy) {
    b2Body* b = Usable();
    if (b == nullptr || !std::isfinite(vx) || !std::isfinite(vy)) return;
    const b2Vec2 v(vx, vy);
    // Must come before the velocity is set, as the library drops a velocity given to a static
    // body. (3, 0) gives 9 and switches the type; (0, 0) leaves the body static. Nothing here
    // turns it back later.
    if (b2Dot(v, v) > 0.0f && b->GetType() == b2_staticBody) b->SetType(b2_kinematicBody);
    // The library ignores a static body and wakes one given a non-zero velocity.
    b->SetLinearVelocity(v);
    b->SetAwake(true);
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond) {
    b2Body* b = Usable();
    const float w = degreesPerSecond * kMathPiFloat / 180.0f;
    // Checked after the conversion, so a finite input that overflows on the way is refused as
    // well.
    if (b == nullptr || !std::isfinite(w)) return;
    b->SetAngularVelocity(w);
    b->SetAwake(true);
}

void CPhysicsObject::SetPosition(float x, float y) {
    b2Body* b = Usable();
    if (b == nullptr || !std::isfinite(x) || !std::isfinite(y)) return;
    // A jump, not a movement: velocity is kept, and previousX and previousY stay as they were.
    b->SetTransform(b2Vec2(x, y), b->GetAngle());
    b->SetAwake(true);
}

void CPhysicsObject::SetAngle(float degrees) {
    b2Body* b = Usable();
    const float angle = degrees * kMathPiFloat / 180.0f;
    if (b == nullptr || !std::isfinite(angle)) return;
    // The body turns about its origin, which need not be its centre of mass.
    b->SetTransform(b->GetPosition(), angle);
    b->SetAwake(true);
}

void CPhysicsObject::SetLinearDamping(float damping) {
    if (b2Body* b = Usable()) b->SetLinearDamping(PhysicsAdapter_NonNegative(damping));
}

void CPhysicsObject::SetAngularDamping(float damping) {
    if (b2Body* b = Usable()) b->SetAngularDamping(PhysicsAdapter_NonNegative(damping));
}

void CPhysicsObject::SetBullet(bool bullet) {
    if (b2Body* b = Usable()) b->SetBullet(bullet);
}

void CPhysicsObject::SetFixedRotation(bool fixed) {
    if (b2Body* b = Usable()) PhysicsAdapter_SetFixedRotation(b, fixed);
}

void CPhysicsObject::SetActive(bool active) {
    // Disabling also destroys the body's contacts, and Box2D asserts that the world is not
    // stepping, which Usable ensures.
    if (b2Body* b = Usable()) b->SetEnabled(active);
}

// Static and kinematic bodies have no inverse mass in Box2D, so forces and impulses would not move
// them.
b2Body* CPhysicsObject::Dynamic() const {
    b2Body* b = Usable();
    return b != nullptr && b->GetType() == b2_dynamicBody ? b : nullptr;
}

void CPhysicsObject::ApplyForce(float px, float py, float fx, float fy) {
    b2Body* b = Dynamic();
    if (b == nullptr || !AllFinite({px, py, fx, fy})) return;
    // The force adds up until the next step. Off the centre of mass it also turns the body: (0,
    // 10) applied 2 metres to the right of it adds a torque of 20.
    b->ApplyForce(b2Vec2(fx, fy), b2Vec2(px, py), true);
}

void CPhysicsObject::ApplyImpulse(float px, float py, float ix, float iy) {
    b2Body* b = Dynamic();
    if (b == nullptr || !AllFinite({px, py, ix, iy})) return;
    // Unlike a force, this changes the velocity at once: an impulse of 6 on 2 kilograms adds 3
    // metres per second.
    b->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(px, py), true);
}

void CPhysicsObject::ApplyLocalForce(float px, float py, float fx, float fy) {
    b2Body* b = Dynamic();
    if (b == nullptr || !AllFinite({px, py, fx, fy})) return;
    // The force is only rotated, while the point is rotated and moved. For a body at (5, 0) turned
    // by 90 degrees, local force (1, 0) becomes (0, 1) and local point (1, 0) becomes (5, 1).
    b->ApplyForce(b->GetWorldVector(b2Vec2(fx, fy)), b->GetWorldPoint(b2Vec2(px, py)), true);
}

void CPhysicsObject::ApplyLocalImpulse(float px, float py, float ix, float iy) {
    b2Body* b = Dynamic();
    if (b == nullptr || !AllFinite({px, py, ix, iy})) return;
    b->ApplyLinearImpulse(b->GetWorldVector(b2Vec2(ix, iy)), b->GetWorldPoint(b2Vec2(px, py)), true);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse) {
    b2Body* b = Dynamic();
    if (b == nullptr || !std::isfinite(impulse)) return;
    b->ApplyAngularImpulse(impulse, true);
}

void CPhysicsObject::ApplyTorque(float torque) {
    b2Body* b = Dynamic();
    if (b == nullptr || !std::isfinite(torque)) return;
    // Adds up until the next step, whereas ApplyAngularImpulse changes the spin immediately.
    b->ApplyTorque(torque, true);
}

bool CPhysicsObject::SetMassProperties(float mass, float centreX, float centreY, float inertia) {
    b2Body* b = Usable();
    return b != nullptr && PhysicsAdapter_SetMassData(b, mass, b2Vec2(centreX, centreY), inertia);
}

// Only reads, so it tests the pointers directly and does not ask for Usable. At a scale of 0.1 the
// point (100, 50) becomes (10, 5); maxFraction is a share of the ray's length and needs no
// scaling.
bool CPhysicsObject::RayCast(float x1, float y1, float x2, float y2, float maxFraction, PhysicsRayHit* hit) const {
    if (body == nullptr || world == nullptr) return false;
    const float s = world->scale;
    return PhysicsAdapter_RayCast(body, b2Vec2(x1 * s, y1 * s), b2Vec2(x2 * s, y2 * s), maxFraction, hit);
}

// Asks the body for its world, so the pointer must be cleared by ForgetBody before that world is
// gone.
b2Body* CPhysicsObject::Usable() const {
    return body != nullptr && !body->GetWorld()->IsLocked() ? body : nullptr;
}

void CPhysicsObject::ForgetBody() {
    body = nullptr;
    world = nullptr;
}

// An object of another class held in physicsObject gives null through the dynamic_cast, as does an
// empty one.
CPhysicsObject* CPhysicsObject::Of(const CInstance* instance) {
    if (instance == nullptr) return nullptr;
    return dynamic_cast<CPhysicsObject*>(instance->physicsObject);
}
