// What an instance hands the physics world when its body is made: the
// fixture (shape in metres and the object type's material) and the body's
// offset. The world installs the maker; without one no body is made.
#pragma once

#include <cstdint>
#include <vector>

class HookListing;
struct CInstance;
struct CRoom;

struct PhysicsFixtureDesc {
    int32_t shape = 0;          // 0 circle, 1 box, 2 polygon, other: no geometry
    float radius = 0;           // circle
    std::vector<float> points;  // box and polygon: x, y pairs in metres
    float offsetX = 0, offsetY = 0;
    float linearDamping = 0, angularDamping = 0;
    bool sensor = false;
    int32_t collisionGroup = 0;
    float density = 0, restitution = 0, friction = 0;
    bool awake = true;
    bool kinematic = false;
};

// Makes the instance's body in the room's world from the fixture; installed
// by the physics world.
using PhysicsBodyMaker = void (*)(CInstance* instance, CRoom* room, const PhysicsFixtureDesc& fixture);
void Physics_SetBodyMaker(PhysicsBodyMaker maker);
// The installed maker, or null.
PhysicsBodyMaker Physics_BodyMaker();
// Installs the world's maker: a fixture definition made for the one binding
// from the fixture, bound with the offset kept in the body object.
void Physics_InstallBodyMaker();
// Notes the body maker while none is installed. Start-up listing.
void Physics_ListPending(HookListing& listing);
