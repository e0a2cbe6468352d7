// Binding fixture definitions to instances: collision categories from the
// objects' collision events, the body made on the first binding, and the
// bodies of objects that use physics, made from their object data.
#include <cmath>
#include <memory>

#include "runner/core/instance.h"
#include "runner/core/log.h"
#include "runner/object/event_lists.h"
#include "runner/object/object_type.h"
#include "runner/physics/physics_body.h"
#include "runner/physics/physics_fixture.h"
#include "runner/physics/physics_object.h"
#include "runner/physics/physics_world.h"

namespace {

// Attaches fixture definitions to instances as Box2D fixtures, making the body when the instance
// has none in this world. Object data takes the same path: a short-lived definition is filled from
// the description and bound, with its offset kept on the body object. A binding first claims a
// collision category, whose bits are copied into the new fixture's record. The categories table is
// shared by the whole world, and claiming a slot can widen the masks of others, so making a body
// ends with a refresh of the categorised records.
constexpr float kPi = 3.1415927f;

const char* ObjectName(int32_t index) {
    const ObjectType* type = ObjectType_Find(index);
    if (type == nullptr || type->name.empty()) return "<undefined>";
    return type->name.c_str();
}

const char* InstanceObjectName(const CInstance* instance) {
    if (instance->objectType == nullptr || instance->objectType->name.empty()) return "<undefined>";
    return instance->objectType->name.c_str();
}

// Density decides first: anything above 0 is dynamic even with kinematic set, while a NaN density
// fails the comparison and falls through to the other two types.
b2BodyType BodyType(const CPhysicsFixture& fixture) {
    if (fixture.material.density > 0.0f) return b2_dynamicBody;
    return fixture.kinematic ? b2_kinematicBody : b2_staticBody;
}

// Turns the vector by an angle in radians: (1, 0) at pi/2 gives about (0, 1).
b2Vec2 Rotated(float x, float y, float angle) {
    if (x == 0.0f && y == 0.0f) return b2Vec2(0.0f, 0.0f);
    const float c = std::cos(angle), s = std::sin(angle);
    return b2Vec2(x * c - y * s, x * s + y * c);
}

// Deletes a definition made for one binding, also when the binding raises.
struct TemporaryFixture {
    CPhysicsFixture* fixture = PhysicsFixture_Create();
    ~TemporaryFixture() { PhysicsFixture_Delete(fixture->id); }
};

}  // namespace

// Returns a slot in the categories table, or -1 when the object has no collision partners or the
// table is full. Only the full table counts as a failure.
int32_t CPhysicsWorld::AssignCategory(int32_t objectIndex, bool* deferredFailure) {
    const std::vector<int32_t> partners = Object_CollisionPartners(objectIndex);
    if (partners.empty()) return -1;
    int32_t o = objectIndex;
    // A parent with as many pairs takes the category for its children (the
    // parent tree has no cycles; the walk is bounded all the same).
    int32_t steps = Object_Count();
    // Climbs while the parent has the same number of partners: with counts 3, 3, 2 from child to
    // grandparent, the parent owns the slot, and siblings with 3 partners share it.
    for (const ObjectType* type = ObjectType_Find(o); type != nullptr && type->parent != nullptr && steps-- > 0;) {
        const int32_t parent = type->parent->index;
        if (parent == o || Object_CollisionPartners(parent).size() != partners.size()) break;
        o = parent;
        type = type->parent;
    }
    int32_t slot = -1;
    // The whole table is searched for the owner before a free slot is taken, so one object never
    // gets two slots.
    for (int32_t i = 0; i < PHYSICS_CATEGORY_SLOTS && slot < 0; ++i) {
        if (categories[i].objectIndex == o) slot = i;
    }
    for (int32_t i = 0; i < PHYSICS_CATEGORY_SLOTS && slot < 0; ++i) {
        if (categories[i].objectIndex == -1) {
            slot = i;
            // Slot i owns bit i, so slot 3 has category 8.
            categories[i] = PhysicsCategorySlot{o, uint32_t(1) << i, 0};
        }
    }
    if (slot < 0) {
        if (deferredFailure != nullptr) {
            *deferredFailure = true;
        } else {
            Core_RaiseError(
                "Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
                "overheads where possible.",
                ObjectName(o));
        }
        return -1;
    }
    // Both masks are widened because two records touch only when each mask holds the other's
    // category: slots 1 and 2 (categories 2 and 4) gain 4 and 2. Partners holding no slot are
    // passed over.
    for (int32_t partner : partners) {
        for (PhysicsCategorySlot& other : categories) {
            if (other.objectIndex != partner) continue;
            categories[slot].mask |= other.category;
            other.mask |= categories[slot].category;
        }
    }
    return slot;
}

// Records hold copies of their slot's bits, so a widened mask reaches existing fixtures only
// through this walk. Bodies without a slot keep the bits they have.
void CPhysicsWorld::RefilterCategorised() {
    for (b2Body* body = world_->GetBodyList(); body != nullptr; body = body->GetNext()) {
        CPhysicsObject* object = CPhysicsObject::Of(reinterpret_cast<CInstance*>(body->GetUserData().pointer));
        if (object == nullptr || object->body != body || object->categorySlot < 0) continue;
        const PhysicsCategorySlot& slot = categories[object->categorySlot];
        for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
            PhysicsFixtureRecord* record = PhysicsAdapter_Record(f);
            // A logical fixture is set once, from its first piece.
            if (record != nullptr && record->pieces.front() == f) {
                PhysicsAdapter_SetFilter(record, slot.category, slot.mask);
            }
        }
    }
}

int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY,
                                   bool fromObject) {
    if (fixture == nullptr || instance == nullptr) return -1;
    if (!fixture->FinaliseShape(instance)) return -1;
    if (!fixture->HasShape()) {
        Core_RaiseError("No fixture shape data present for %s\n", InstanceObjectName(instance));
        return -1;
    }
    const float angle = -instance->imageAngle * kPi / 180.0f;
    // Tested before AssignCategory, so a binding refused here claims no slot. The library does not
    // allow bodies to be created while the world is locked.
    if (world_->IsLocked() || !std::isfinite(instance->x) || !std::isfinite(instance->y) || !std::isfinite(angle) ||
        !std::isfinite(offsetX) || !std::isfinite(offsetY)) {
        return -1;
    }
    bool categoryFailed = false;
    const int32_t slot = AssignCategory(instance->objectIndex, &categoryFailed);
    // The library fixtures point back at this record, so it lives on the heap: handing on the
    // unique_ptr leaves its address unchanged.
    auto record = std::make_unique<PhysicsFixtureRecord>();
    // Without a slot both values are 0, and only an equal positive group lets the fixture touch
    // anything.
    record->category = slot >= 0 ? categories[slot].category : 0;
    record->mask = slot >= 0 ? categories[slot].mask : 0;
    record->group = fixture->group;
    const b2BodyType type = BodyType(*fixture);

    CPhysicsObject* object = CPhysicsObject::Of(instance);
    if (object != nullptr && (object->world != this || object->body == nullptr)) {
        // A body of another world (or of none) gives way to one in this one.
        delete object;
        instance->physicsObject = nullptr;
        object = nullptr;
    }
    int32_t id = -1;
    if (object != nullptr) {
        // Only a body with no fixtures takes its type from the definition; later bindings leave
        // the type alone.
        if (object->body->GetFixtureList() == nullptr) object->body->SetType(type);
        // The definition's shape is moved on a copy: the definition itself
        // stays as it was whatever happens here.
        const PhysicsShape shape = PhysicsShape_Moved(fixture->shape, Rotated(offsetX * scale, offsetY * scale, angle));
        if (!PhysicsAdapter_CreateFixture(object->body, shape, fixture->material, record.get())) return -1;
        id = object->AddFixture(std::move(record));
    } else {
        b2BodyDef def;
        def.type = type;
        def.angle = angle;
        def.linearDamping = fixture->linearDamping;
        def.angularDamping = fixture->angularDamping;
        def.allowSleep = true;
        def.awake = fixture->awake;
        def.fixedRotation = false;
        def.bullet = false;
        def.enabled = true;
        def.gravityScale = 1.0f;
        def.userData.pointer = reinterpret_cast<uintptr_t>(instance);
        // An object's offset, in pixels, moves the body instead of the shape: x 100 with offset
        // -16, angle 0 and scale 0.1 puts the body at 11.6.
        const b2Vec2 r = fromObject ? Rotated(offsetX, offsetY, angle) : b2Vec2(0.0f, 0.0f);
        def.position.Set((instance->x - r.x) * scale, (instance->y - r.y) * scale);
        if (!PhysicsAdapter_CheckBodyDef(&def)) return -1;
        const PhysicsShape shape =
            fromObject ? fixture->shape
                       : PhysicsShape_Moved(fixture->shape, Rotated(offsetX * scale, offsetY * scale, angle));
        b2Body* body = world_->CreateBody(&def);
        if (!PhysicsAdapter_CreateFixture(body, shape, fixture->material, record.get())) {
            world_->DestroyBody(body);
            return -1;
        }
        object = new CPhysicsObject(this, body);
        if (fromObject) {
            object->offsetX = offsetX;
            object->offsetY = offsetY;
        }
        // The slot and the instance's link are set before RefilterCategorised, which finds the
        // object through the instance and skips it while its slot is negative.
        object->categorySlot = slot;
        instance->physicsObject = object;
        id = object->AddFixture(std::move(record));
        RefilterCategorised();
    }
    // Raised last, once the body and fixture are in place, so the error does not leave a half-made
    // binding.
    if (categoryFailed) {
        Core_RaiseError(
            "Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
            "overheads where possible.",
            ObjectName(instance->objectIndex));
    }
    return id;
}

namespace {

// The maker of bodies from object data: a definition for the one binding.
void MakeBodyFromObject(CInstance* instance, CRoom* room, const PhysicsFixtureDesc& desc) {
    CPhysicsWorld* world = PhysicsWorld_Of(room);
    if (world == nullptr) return;
    TemporaryFixture temporary;
    CPhysicsFixture& fixture = *temporary.fixture;
    if (desc.shape == 0) {
        fixture.SetCircleShape(desc.radius);
    } else if (desc.shape == 1 || desc.shape == 2) {
        fixture.SetPolygonShape();
        // Testing i + 1 drops an odd trailing value: 5 values give 2 points.
        for (size_t i = 0; i + 1 < desc.points.size(); i += 2) fixture.AddPoint(desc.points[i], desc.points[i + 1]);
    }
    fixture.angularDamping = desc.angularDamping;
    fixture.linearDamping = desc.linearDamping;
    fixture.material.sensor = desc.sensor;
    fixture.group = int16_t(desc.collisionGroup);
    fixture.material.density = desc.density;
    fixture.material.restitution = desc.restitution;
    fixture.material.friction = desc.friction;
    fixture.awake = desc.awake;
    fixture.kinematic = desc.kinematic;
    world->BindFixture(&fixture, instance, desc.offsetX, desc.offsetY, true);
}

}  // namespace

void Physics_InstallBodyMaker() { Physics_SetBodyMaker(MakeBodyFromObject); }
