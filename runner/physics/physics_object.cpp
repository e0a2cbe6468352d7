// An instance's body object.
#include "runner/physics/physics_object.h"

#include <cmath>

#include "runner/physics/physics_world.h"

CPhysicsObject::CPhysicsObject(CPhysicsWorld* world, b2Body* body) : body(body), world(world) {
    if (body != nullptr) {
        previousX = body->GetPosition().x;
        previousY = body->GetPosition().y;
    }
}

CPhysicsObject::~CPhysicsObject() {
    // The joint table is empty until joints exist; the library destroys the
    // body's fixtures and joints with it.
    if (world != nullptr && body != nullptr) world->DestroyBody(this);
    fixtures_.ForEach([](const IntHashMapSlot& slot) { delete static_cast<PhysicsFixtureRecord*>(slot.value); });
    fixtures_.Clear();
}

int32_t CPhysicsObject::AddFixture(std::unique_ptr<PhysicsFixtureRecord> fixture) {
    const int32_t id = nextFixtureId;
    if (nextFixtureId < INT32_MAX) ++nextFixtureId;
    if (fixture != nullptr && HasFixture(fixture.get())) fixtures_.Insert(id, fixture.release());
    return id;
}

bool CPhysicsObject::HasFixture(const PhysicsFixtureRecord* fixture) const {
    if (body == nullptr || fixture == nullptr || fixture->pieces.empty()) return false;
    for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
        if (f == fixture->pieces.front()) return true;
    }
    return false;
}

PhysicsFixtureRecord* CPhysicsObject::FindFixture(int32_t id) { return fixtures_.Get(id); }

void CPhysicsObject::SetPosition(float x, float y) {
    if (body == nullptr || !std::isfinite(x) || !std::isfinite(y) || body->GetWorld()->IsLocked()) return;
    body->SetTransform(b2Vec2(x, y), body->GetAngle());
    body->SetAwake(true);
}

void CPhysicsObject::ForgetBody() {
    body = nullptr;
    world = nullptr;
}

CPhysicsObject* CPhysicsObject::Of(const CInstance* instance) {
    if (instance == nullptr) return nullptr;
    return dynamic_cast<CPhysicsObject*>(instance->physicsObject);
}
