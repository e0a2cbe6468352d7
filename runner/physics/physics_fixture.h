// Fixture definitions: a shape and its material, damping and body flags,
// described once and bound to instances any number of times (binding copies
// the shape, so a definition changed or deleted later leaves bound fixtures
// alone). The global table of definitions by id. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "runner/physics/physics_adapter.h"

struct CInstance;

class CPhysicsFixture {
public:
    CPhysicsFixture();

    // The shape setters (sizes in metres); each drops the previous shape and
    // point list. A polygon and a chain start with an empty point list of
    // capacity 32; a box is a polygon without a point list.
    void SetCircleShape(float radius);
    void SetEdgeShape(float x1, float y1, float x2, float y2);
    void SetPolygonShape();
    void SetBoxShape(float halfWidth, float halfHeight);
    void SetChainShape(bool loop);
    // Adds a point (metres) to a polygon (at most 32, each new point keeping
    // the polygon convex and clockwise on the screen, else an error is raised,
    // the point stays and false is answered) or a chain (no limit). False for
    // other shapes, a box among them; raises when no shape is set.
    bool AddPoint(float x, float y);
    // Builds the shape from the point list before a binding: a polygon needs
    // 3 points (else "Too few vertices…" is raised for the instance's object
    // and false answered). True when there is no list.
    bool FinaliseShape(const CInstance* instance);
    // Moves the shape by the offset (metres).
    void TranslateShape(float dx, float dy);

    bool HasShape() const { return shape.kind != PHYSICS_SHAPE_NONE; }
    bool HasPointList() const { return hasPointList; }
    const std::vector<b2Vec2>& Points() const { return points; }

    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool awake = true;
    bool kinematic = false;
    bool chainLoop = false;
    int32_t id = 0;
    PhysicsShape shape;
    PhysicsMaterial material;
    uint32_t category = 1;
    uint32_t mask = 0xFFFF;
    int16_t group = 0;

private:
    void DropShape();

    bool hasPointList = false;
    int32_t pointCapacity = 0;
    std::vector<b2Vec2> points;
};

// A new definition with the defaults and the next id (the first is 1; ids
// are never reused), entered in the table.
CPhysicsFixture* PhysicsFixture_Create();
// The definition with the id, or null.
CPhysicsFixture* PhysicsFixture_Find(int32_t id);
// Removes and frees the definition; false when no definition has the id.
bool PhysicsFixture_Delete(int32_t id);
// Frees every definition (the runner's shutdown); ids still run on.
void PhysicsFixture_FreeAll();
