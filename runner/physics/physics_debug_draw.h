// The physics world's debug view drawn with the runner's primitives: the
// library's debug-draw interface in room units (every coordinate and radius
// times 1 / scale), each callback keeping the current draw colour as it found
// it. Main thread only, from drawing code.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

class CPhysicsWorld;

// The library's draw flags for the script's debug flags: 0x1 shapes, 0x2
// joints, 0x4 centres of mass, 0x8 bounding boxes, 0x40 broad-phase pairs;
// other bits are ignored and particles are never asked for.
uint32_t PhysicsDebug_LibraryFlags(uint32_t scriptFlags);
// A library colour as a runner colour (0xBBGGRR): each component times 256,
// truncated and held to 0 .. 255.
uint32_t PhysicsDebug_Colour(const b2Color& colour);

// A particle's colour bytes, for the particle layer's drawing.
struct PhysicsParticleColour {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

class CPhysicsDebugRender : public b2Draw {
public:
    explicit CPhysicsDebugRender(CPhysicsWorld* world) : world_(world) {}

    // A line from each vertex to the next, the last to the first.
    void DrawPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) override;
    // A fan of filled triangles from vertex 0 (three vertices or more).
    void DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) override;
    // An outlined and a filled ellipse in the circle's box; no axis.
    void DrawCircle(const b2Vec2& center, float radius, const b2Color& color) override;
    void DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color) override;
    // An outlined ellipse of the radius around each centre, in each
    // particle's own red, green and blue.
    void DrawParticles(const b2Vec2* centres, float radius, const PhysicsParticleColour* colours, int32_t count);
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) override;
    // 0.4 m axes: x in red (0x0000FF), y in blue (0xFF0000).
    void DrawTransform(const b2Transform& xf) override;
    // Points are not part of the view.
    void DrawPoint(const b2Vec2&, float, const b2Color&) override {}

private:
    float ToRoom() const;

    CPhysicsWorld* world_;
};
