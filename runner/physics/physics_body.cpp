// Making an instance's physics body: the checks of the object type's shape
// data and the fixture built from it, handed to the world's body maker.
#include "runner/physics/physics_body.h"

#include <cmath>

#include "runner/core/hook_listing.h"
#include "runner/core/instance.h"
#include "runner/core/log.h"
#include "runner/core/room.h"
#include "runner/object/object_type.h"
#include "runner/sprite/sprite.h"

namespace {

// Turns an object type's physics data into a fixture description for one instance and passes it to
// a single installed maker. Shape data is checked and scaled by the instance's image scale, then
// the material values are copied over. Lengths of the shape itself leave here in metres, but a
// circle's offset stays in pixels. The maker pointer is shared by all instances and has to be
// installed before bodies are made; while it is null the finished description is dropped.
PhysicsBodyMaker g_maker = nullptr;

const char* NameOf(const CInstance* instance) {
    if (instance->objectType == nullptr || instance->objectType->name.empty()) return "<undefined>";
    return instance->objectType->name.c_str();
}

}  // namespace

void Physics_SetBodyMaker(PhysicsBodyMaker maker) { g_maker = maker; }
PhysicsBodyMaker Physics_BodyMaker() { return g_maker; }

void Physics_ListPending(HookListing& listing) {
    listing.Note("Physics", "bodyMaker", g_maker == nullptr, "physics");
}

void CInstance::CreatePhysicsBody(CRoom* room) {
    if (objectType == nullptr || !objectType->physics.usesPhysics) return;
    if (!Sprite_IsValid(spriteIndex) || room == nullptr || !room->physicsWorld) return;
    const ObjectPhysics& physics = objectType->physics;
    const float k = room->physicsPixToMeters;
    const size_t vertices = physics.points.size() / 2;
    if (vertices < 1) {
        Core_OutputPrintf("Physics data with no vertices found, ignoring\n");
        return;
    }
    PhysicsFixtureDesc fixture;
    fixture.shape = physics.shape;
    if (physics.shape == 0) {
        if (vertices < 2) {
            Core_RaiseError("Corrupt shape data for %s\n", NameOf(this));
            return;
        }
        // The negated comparison also rejects NaN scales. Scales 1 and 1.00005 pass, while 1 and
        // -1 differ by 2 and fail.
        if (!(std::fabs(imageXScale - imageYScale) < 0.0001f)) {
            Core_RaiseError("Image scale for physics object using circle collision should not vary across axes: %s\n",
                            NameOf(this));
            return;
        }
        // The third value is the circle's radius; the first point its centre.
        fixture.radius = k * physics.points[2] * imageXScale;
        // No k here, because the maker's binding converts the offset: centre x 16 at scale 2 gives
        // -32 pixels, and subtracting that later puts the body on the circle's centre.
        fixture.offsetX = -physics.points[0] * imageXScale;
        fixture.offsetY = -physics.points[1] * imageXScale;
    } else if (physics.shape == 1 || physics.shape == 2) {
        // Mirroring on one axis reverses the winding, so the points are taken backwards (3, 2, 1,
        // 0 for four) to keep it. Mirroring on both axes cancels out.
        const bool reversed = imageXScale * imageYScale < 0.0f;
        for (size_t n = 0; n < vertices; ++n) {
            const size_t i = reversed ? vertices - 1 - n : n;
            fixture.points.push_back(physics.points[2 * i] * k * imageXScale);
            fixture.points.push_back(physics.points[2 * i + 1] * k * imageYScale);
        }
    }
    fixture.linearDamping = physics.linearDamping;
    fixture.angularDamping = physics.angularDamping;
    fixture.sensor = physics.sensor;
    fixture.collisionGroup = physics.collisionGroup;
    fixture.density = physics.density;
    fixture.restitution = physics.restitution;
    fixture.friction = physics.friction;
    fixture.awake = physics.awake;
    fixture.kinematic = physics.kinematic;
    if (g_maker != nullptr) g_maker(this, room, fixture);
}
