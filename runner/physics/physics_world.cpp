// The physics world's life and its per-frame update.
#include "runner/physics/physics_world.h"

#include <cmath>

#include "runner/core/instance.h"
#include "runner/object/event.h"
#include "runner/object/event_lists.h"
#include "runner/physics/physics_object.h"
#include "runner/physics/spatial_index.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr int32_t kEndOfPath = 8;  // other event

// Null for a body that DestroyBody had to disown, as its pointer was set to 0.
CInstance* InstanceOf(b2Body* body) {
    return reinterpret_cast<CInstance*>(body->GetUserData().pointer);
}

}  // namespace

// The world starts with a gravity of (0, 10), which holds until SetGravity is called. The
// listeners, the debug drawing and the particle system are given this world, so it must stay at
// one address.
CPhysicsWorld::CPhysicsWorld(float scale, int32_t updateSpeed)
    : world_(std::make_unique<b2World>(b2Vec2(0.0f, 10.0f))),
      contactListener_(std::make_unique<CRunnerContactListener>(this)),
      debugRender_(std::make_unique<CPhysicsDebugRender>(this)),
      particles_(std::make_unique<PhysicsParticleSystem>(&CPhysicsWorld::ForgetParticleGroup, this)),
      updateSpeed(updateSpeed),
      scale(scale) {
    Init();
}

// Takes over the settings only: gravity, update speed, iterations and scale. Bodies, joints,
// contacts and particles stay with the source, and the new world gets its own listeners that point
// to it.
CPhysicsWorld::CPhysicsWorld(const CPhysicsWorld& source)
    : CPhysicsWorldBase(),
      world_(std::make_unique<b2World>(source.world_->GetGravity())),
      contactListener_(std::make_unique<CRunnerContactListener>(this)),
      debugRender_(std::make_unique<CPhysicsDebugRender>(this)),
      particles_(std::make_unique<PhysicsParticleSystem>(&CPhysicsWorld::ForgetParticleGroup, this)),
      updateSpeed(source.updateSpeed),
      iterations(source.iterations),
      scale(source.scale) {
    Init();
}

// The part both constructors share. The library keeps plain pointers to the filter and the
// listeners, so these members have to exist for as long as they are attached.
void CPhysicsWorld::Init() {
    paused = false;
    currentContact = nullptr;
    particleGroups.clear();
    for (PhysicsCategorySlot& slot : categories) slot = PhysicsCategorySlot{};
    world_->SetContactFilter(&filter_);
    world_->SetContactListener(contactListener_.get());
    world_->SetDebugDraw(debugRender_.get());
    world_->SetDestructionListener(&jointListener_);
}

CPhysicsWorld::~CPhysicsWorld() {
    // Every body object of this world is cleared, wherever its instance is
    // now (deactivated, carried into another room): none may later destroy
    // a body of a dead world.
    for (b2Body* body = world_->GetBodyList(); body != nullptr;) {
        b2Body* next = body->GetNext();
        CInstance* instance = InstanceOf(body);
        CPhysicsObject* object = CPhysicsObject::Of(instance);
        // The instance may have another body by now, so its object is deleted only if it still
        // owns this one.
        if (object != nullptr && object->body == body) {
            // Must come before the delete: the body belongs to the library world and goes with it,
            // so the object may no longer refer to it.
            object->ForgetBody();
            delete object;
            instance->physicsObject = nullptr;
        }
        body = next;
    }
    // The joints left die with the library world; their wrappers go now.
    ForgetJoints();
    // The library world is released only after this destructor's body has run, and by then it
    // should hold no pointer to members that may go before it.
    world_->SetContactFilter(nullptr);
    world_->SetContactListener(nullptr);
    world_->SetDebugDraw(nullptr);
    world_->SetDestructionListener(nullptr);
}

// A gravity that is not finite is refused and the old one stays.
void CPhysicsWorld::SetGravity(float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    world_->SetGravity(b2Vec2(x, y));
    if (x == 0.0f && y == 0.0f) return;
    // The library does not move sleeping bodies, so without this they would hang where they are
    // under the new gravity. Static and kinematic bodies do not feel gravity, and a gravity of
    // zero wakes nothing.
    for (b2Body* body = world_->GetBodyList(); body != nullptr; body = body->GetNext()) {
        if (body->GetType() == b2_dynamicBody) body->SetAwake(true);
    }
}

void CPhysicsWorld::DestroyBody(CPhysicsObject* object) {
    if (object == nullptr || object->body == nullptr) return;
    b2Body* body = object->body;
    // Cleared first, so that a second call for the same object returns at the top.
    object->body = nullptr;
    // Recorded contacts and the current one forget the body's fixtures
    // before they are freed.
    const auto forget = [body](PhysicsContactEntry& entry) {
        for (PhysicsFixtureRecord** fixture : {&entry.fixtureA, &entry.fixtureB}) {
            // The first piece is enough to find the body, as the pieces of a record belong to one
            // body. An entry that loses a side this way is later passed over by DispatchContacts.
            if (*fixture != nullptr && !(*fixture)->pieces.empty() && (*fixture)->pieces.front()->GetBody() == body) {
                *fixture = nullptr;
            }
        }
    };
    for (int32_t k = 0; k < contactStack.Count(); ++k) forget(contactStack.Entry(k));
    if (currentContact != nullptr) forget(*currentContact);
    if (world_->IsLocked()) {
        // The library refuses while it steps: the body stays, disowned, and
        // dies with the world.
        body->GetUserData().pointer = 0;
        // With the pointers at 0, InstanceOf gives null for this body from now on, and no piece
        // leads back to its record.
        for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) f->GetUserData().pointer = 0;
        return;
    }
    // The library destroys the body's joints (telling the joint listener);
    // a gear over one of them is not on the body and goes first.
    DeleteGearsOnBody(body);
    world_->DestroyBody(body);
}

// To be called before a fixture record is freed. Waiting entries stay on the stack with that side
// null. The current contact has already been popped, so it needs its own test.
void CPhysicsWorld::ForgetFixture(const PhysicsFixtureRecord* fixture) {
    contactStack.ClearFixture(fixture);
    if (currentContact != nullptr) {
        if (currentContact->fixtureA == fixture) currentContact->fixtureA = nullptr;
        if (currentContact->fixtureB == fixture) currentContact->fixtureB = nullptr;
    }
}

// Tests the first instance's body as if it stood at the given place, while the other's is tested
// where it is. The place and angle are used without conversion, so they are metres and radians.
bool CPhysicsWorld::TestOverlap(const CInstance* instance, const CInstance* other, float x, float y, float angle) {
    const CPhysicsObject* a = CPhysicsObject::Of(instance);
    const CPhysicsObject* b = CPhysicsObject::Of(other);
    if (a == nullptr || b == nullptr || a->body == nullptr || b->body == nullptr) return false;
    return PhysicsAdapter_TestOverlap(a->body, b2Transform(b2Vec2(x, y), b2Rot(angle)), b->body);
}

// Runs one frame in a fixed order: paths, previous positions, the steps, the instances' new
// positions, then the collision events. The events therefore see instances where the steps have
// left them.
void CPhysicsWorld::Update(int32_t framesPerSecond, bool anyPathActive) {
    currentContact = nullptr;
    // The rate is a divisor further down, so 0 or less ends the update here.
    if (framesPerSecond <= 0) return;
    CRoom* room = Room_Current;
    if (anyPathActive && room != nullptr) {
        // An instance created by an end-of-path event during this loop has a later stamp and does
        // not get that event in the same pass, though its path still advances if the loop reaches
        // it.
        const int64_t stamp = Event_TakePass();
        for (CInstance* instance = room->activeInstances.first; instance != nullptr;) {
            CInstance* next = instance->roomNext;
            if ((instance->instanceFlags & INSTANCE_FLAGS_SKIPPED) == 0 && instance->pathTimeline != nullptr) {
                if (instance->AdvancePath() && instance->creationStamp <= stamp) {
                    Perform_Event(instance, instance, EVENT_OTHER, kEndOfPath);
                    // Game code that gave the room another world ends this update.
                    if (room->physicsWorld.get() != this) return;
                }
                // Read again: the event may have rebuilt the body.
                CPhysicsObject* object = CPhysicsObject::Of(instance);
                // A path drives static and kinematic bodies by setting their place from the
                // instance. Dynamic bodies are left to the simulation, which sets their instance
                // in turn.
                if (object != nullptr && object->world == this && object->body != nullptr &&
                    object->body->GetType() != b2_dynamicBody) {
                    object->SetPosition(instance->x * scale, instance->y * scale);
                }
            }
            instance = next;
        }
    }
    // A paused world still moves along paths but does not step, sync instances or send collision
    // events.
    if (paused) return;

    for (b2Body* body = world_->GetBodyList(); body != nullptr;) {
        // Read ahead because deleting the object below can take the body out of the list.
        b2Body* next = body->GetNext();
        CInstance* instance = InstanceOf(body);
        CPhysicsObject* object = CPhysicsObject::Of(instance);
        if (object != nullptr && object->body == body) {
            if ((instance->instanceFlags & INSTANCE_FLAG_DESTROYED) != 0) {
                // Bodies of destroyed instances go before the steps, so they can no longer touch
                // anything.
                delete object;
                instance->physicsObject = nullptr;
            } else {
                object->previousX = body->GetPosition().x;
                object->previousY = body->GetPosition().y;
            }
        }
        body = next;
    }

    if (updateSpeed > 0) {
        // The number of world steps that fit one frame, with a fraction as a shorter last step. At
        // 60 updates and 24 frames a second e is 2.5: two steps of 1/60 and one of 1/120, together
        // 1/24 of a second.
        float e = float(updateSpeed) / float(framesPerSecond);
        const float f = 1.0f / float(updateSpeed);
        while (e > 0.0f) {
            const float dt = e > 1.0f ? f : e * f;
            PhysicsAdapter_Step(world_.get(), dt, iterations);
            // Particles step after the bodies with the same dt, so both cover the same stretch of
            // time.
            particles_->Step(world_.get(), dt);
            // Past 2^24 a float no longer counts down by 1: stop rather than
            // step for ever.
            const float left = e - 1.0f;
            if (left == e) break;
            e = left;
        }
    }
    // Forces applied by game code last for one update at most; they are dropped even when the
    // update speed is 0 and nothing was stepped.
    world_->ClearForces();
    SyncInstances();

    DispatchContacts(room);
}

void CPhysicsWorld::DispatchContacts(CRoom* room) {
    // Last recorded first. Game code in the events may remove a fixture of a
    // waiting entry (which clears it there and in the current one) or give
    // the room another world, which ends the dispatch at once.
    while (PhysicsContactEntry* entry = contactStack.Pop()) {
        // A side is null when its fixture or body went away after the contact was recorded.
        if (entry->fixtureA == nullptr || entry->fixtureB == nullptr) continue;
        if (entry->fixtureA->pieces.empty() || entry->fixtureB->pieces.empty()) continue;
        CInstance* a = InstanceOf(entry->fixtureA->pieces.front()->GetBody());
        CInstance* b = InstanceOf(entry->fixtureB->pieces.front()->GetBody());
        // While this is set, the contact queries and the phy_collision variables answer for this
        // pair; between pairs it is null.
        currentContact = entry;
        constexpr uint32_t kGone = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DELAYED_DESTROY;
        // A pair is passed over if either instance is destroyed or about to be.
        if (a != nullptr && b != nullptr && (a->instanceFlags & kGone) == 0 && (b->instanceFlags & kGone) == 0) {
            // Each instance gets the event once with the other as its partner, and the other's
            // object index selects the event.
            Perform_Event(a, b, EVENT_COLLISION, b->objectIndex);
            // This world may have been freed by the event, so the return must come before any
            // member is touched, the clearing of currentContact included.
            if (room != nullptr && room->physicsWorld.get() != this) return;
            Perform_Event(b, a, EVENT_COLLISION, a->objectIndex);
            if (room != nullptr && room->physicsWorld.get() != this) return;
        }
        currentContact = nullptr;
    }
}

// Gives the current contact if the instance takes part in it, and tells through isB which side it
// is on. isB is written only when an entry is returned.
const PhysicsContactEntry* CPhysicsWorld::ContactOf(const CInstance* instance, bool* isB) const {
    const PhysicsContactEntry* entry = currentContact;
    if (entry == nullptr || instance == nullptr) return nullptr;
    const auto owns = [instance](const PhysicsFixtureRecord* fixture) {
        return fixture != nullptr && !fixture->pieces.empty() &&
               InstanceOf(fixture->pieces.front()->GetBody()) == instance;
    };
    const bool onA = owns(entry->fixtureA);
    const bool onB = owns(entry->fixtureB);
    if (!onA && !onB) return nullptr;
    *isB = onB;
    return entry;
}

int32_t CPhysicsWorld::GetContactPointCount(const CInstance* instance) const {
    bool isB = false;
    const PhysicsContactEntry* entry = ContactOf(instance, &isB);
    return entry != nullptr ? entry->PointCount() : 0;
}

bool CPhysicsWorld::GetContactNormal(const CInstance* instance, int32_t index, b2Vec2* normal) const {
    // FindPoint turns one running index into a manifold and a point within it, since one entry can
    // hold several manifolds.
    bool isB = false;
    const PhysicsContactEntry* entry = ContactOf(instance, &isB);
    int32_t manifold = 0, point = 0;
    if (entry == nullptr || !entry->FindPoint(index, &manifold, &point)) return false;
    // The library's normal points from A to B, and side B gets it reversed: (0, 1) for A reads as
    // (0, -1) for B.
    const b2Vec2 n = entry->worldManifolds[manifold].normal;
    *normal = isB ? -n : n;
    return true;
}

bool CPhysicsWorld::GetContactPoint(const CInstance* instance, int32_t index, b2Vec2* point) const {
    bool isB = false;
    const PhysicsContactEntry* entry = ContactOf(instance, &isB);
    int32_t manifold = 0, k = 0;
    if (entry == nullptr || !entry->FindPoint(index, &manifold, &k)) return false;
    const float toRoom = 1.0f / scale;
    // World manifold points are in metres, so they are converted to room units before they are
    // handed out.
    const b2Vec2 p = entry->worldManifolds[manifold].points[k];
    *point = b2Vec2(p.x * toRoom, p.y * toRoom);
    return true;
}

// Copies each body's place and angle to its instance. Bodies whose instance has no object, or has
// one with another body, are passed over.
void CPhysicsWorld::SyncInstances() {
    const float toRoom = 1.0f / scale;
    for (b2Body* body = world_->GetBodyList(); body != nullptr; body = body->GetNext()) {
        CInstance* instance = InstanceOf(body);
        CPhysicsObject* object = CPhysicsObject::Of(instance);
        if (object == nullptr || object->body != body) continue;
        const float a = body->GetAngle();
        float ox = object->offsetX, oy = object->offsetY;
        // The offset is in room units and turns with the body: (4, 0) at an angle of pi/2 becomes
        // (0, 4). Without an offset the sine and cosine are spared.
        if (ox != 0.0f || oy != 0.0f) {
            const float c = std::cos(a), s = std::sin(a);
            // Held in a temporary because the next line still needs the old ox.
            const float rx = ox * c - oy * s;
            oy = ox * s + oy * c;
            ox = rx;
        }
        const b2Vec2 p = body->GetPosition();
        instance->x = p.x * toRoom + ox;
        instance->y = p.y * toRoom + oy;
        // The image angle runs the other way from the body's, so pi/2 reads as -90 degrees.
        instance->SetImageAngle(-a * 180.0f / kPi);
        // The instance has moved and turned, so its old bounding box no longer fits.
        instance->instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
        Instance_MarkBBoxDirty(instance);
    }
}

// Null without a room, and also when the room's world is absent or of another type.
CPhysicsWorld* PhysicsWorld_Of(const CRoom* room) {
    if (room == nullptr) return nullptr;
    return dynamic_cast<CPhysicsWorld*>(room->physicsWorld.get());
}

// The caller owns the world that is returned. The asset's gravity replaces the starting (0, 10)
// unless it is not finite, in which case the starting value stays.
CPhysicsWorld* PhysicsWorld_MakeForRoom(const CRoom& asset, int32_t updateSpeed) {
    auto* world = new CPhysicsWorld(asset.physicsPixToMeters, updateSpeed);
    world->SetGravity(float(asset.physicsGravityX), float(asset.physicsGravityY));
    return world;
}
