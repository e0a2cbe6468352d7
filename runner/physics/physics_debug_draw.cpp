// Debug drawing of the world and of one body with the runner's primitives.
#include "runner/physics/physics_debug_draw.h"

#include <algorithm>

#include "runner/gfx/draw_colour.h"
#include "runner/gfx/draw_shapes.h"
#include "runner/physics/physics_joint.h"
#include "runner/physics/physics_object.h"
#include "runner/physics/physics_world.h"

namespace {

// Length of the axes a transform is drawn with, in metres.
constexpr float kAxisLength = 0.4f;
// Runner colours keep red in the lowest byte, so these constants read the other way round from the
// usual 0xRRGGBB.
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kBlue = 0xFF0000;

// Sets a colour for the scope and puts the one found back after.
class ColourScope {
public:
    // The old colour is read in the initialiser list, before the body sets the new one. Swapping
    // the two would save the new colour and lose the old.
    explicit ColourScope(uint32_t colour) : saved_(Draw_GetColour()) { Draw_SetColour(colour); }
    // However many times the colour is set inside the scope, leaving it restores the one found at
    // the start, on an early return too.
    ~ColourScope() { Draw_SetColour(saved_); }
    ColourScope(const ColourScope&) = delete;
    ColourScope& operator=(const ColourScope&) = delete;

private:
    uint32_t saved_;
};

uint32_t Component(float value) {
    // Times 256, so that 1.0 would wrap to 0 in 8 bits: held at 255.
    const float scaled = value * 256.0f;
    // Written as a negated test so that NaN also gives 0; a plain "less than or equal" test would
    // let it through to an integer conversion that is undefined for it.
    if (!(scaled > 0.0f)) return 0;
    // The bound is tested before the conversion: 0.5 scales to 128 and is truncated to that, while
    // 0.999 scales to about 255.7 and is held at 255.
    return scaled >= 255.0f ? 255u : uint32_t(scaled);
}

// Takes points in metres and multiplies them by k, in the current colour. A count of 0 draws
// nothing.
void Outline(const b2Vec2* vertices, int32_t count, float k) {
    for (int32_t i = 0; i < count; ++i) {
        const b2Vec2& a = vertices[i];
        // The last vertex pairs with vertex 0: with 4 vertices, i = 3 draws from 3 back to 0,
        // which closes the outline.
        const b2Vec2& b = vertices[i + 1 < count ? i + 1 : 0];
        Draw_LinePrim(a.x * k, a.y * k, b.x * k, b.y * k);
    }
}

// The primitive takes the corners of a box, not a centre and radius: centre (2, 3), radius 0.5 and
// k = 10 give the box (15, 25) to (25, 35).
void Ellipse(b2Vec2 centre, float radius, float k, bool outline) {
    const float x = centre.x * k, y = centre.y * k, r = radius * k;
    Draw_EllipseCurrentColour(x - r, y - r, x + r, y + r, outline);
}

void Line(b2Vec2 a, b2Vec2 b, float k) { Draw_LinePrim(a.x * k, a.y * k, b.x * k, b.y * k); }

// One joint of the body, by the wrapper's kind (a rope, made as a distance
// joint, draws nothing).
void DrawJoint(const b2Body* body, b2Joint* joint, float k) {
    // The kind is known only to the wrapper, so a joint whose user data is empty draws nothing.
    const CPhysicsJoint* wrapper = PhysicsJoint_Of(joint);
    if (wrapper == nullptr) return;
    switch (wrapper->kind) {
        case PHYSICS_JOINT_REVOLUTE: {
            // A cross of 2 room units each way through anchor A.
            const float x = joint->GetAnchorA().x * k, y = joint->GetAnchorA().y * k;
            Draw_LinePrim(x - 2, y - 2, x + 2, y + 2);
            Draw_LinePrim(x - 2, y + 2, x + 2, y - 2);
            break;
        }
        case PHYSICS_JOINT_PRISMATIC:
            // The line ends at the body being drawn, not at a fixed side of the joint, so the same
            // joint looks different when drawn from its other body.
            Line(joint->GetAnchorA(), body->GetPosition(), k);
            break;
        case PHYSICS_JOINT_DISTANCE:
            Line(joint->GetAnchorA(), joint->GetAnchorB(), k);
            break;
        case PHYSICS_JOINT_PULLEY: {
            const auto* pulley = static_cast<const b2PulleyJoint*>(joint);
            // Each body draws only its own side of the rope, from its anchor to its ground anchor.
            // The line between the two ground anchors is drawn from either body.
            if (joint->GetBodyA() == body) {
                Line(joint->GetAnchorA(), pulley->GetGroundAnchorA(), k);
            } else {
                Line(joint->GetAnchorB(), pulley->GetGroundAnchorB(), k);
            }
            Line(pulley->GetGroundAnchorA(), pulley->GetGroundAnchorB(), k);
            break;
        }
        default:
            break;
    }
}

}  // namespace

// The script's bits cannot be passed straight through: the library orders its own differently
// after the first two, where 0x4 means bounding boxes and not centres of mass.
uint32_t PhysicsDebug_LibraryFlags(uint32_t scriptFlags) {
    uint32_t flags = 0;
    if ((scriptFlags & 0x1) != 0) flags |= b2Draw::e_shapeBit;
    if ((scriptFlags & 0x2) != 0) flags |= b2Draw::e_jointBit;
    if ((scriptFlags & 0x4) != 0) flags |= b2Draw::e_centerOfMassBit;
    if ((scriptFlags & 0x8) != 0) flags |= b2Draw::e_aabbBit;
    if ((scriptFlags & 0x40) != 0) flags |= b2Draw::e_pairBit;
    return flags;
}

uint32_t PhysicsDebug_Colour(const b2Color& colour) {
    // Red goes in the low byte, then green, then blue. For (0.5, 0.9, 0.5) the components are 128,
    // 230 and 128, giving 0x80E680. Each component is already held to 8 bits, so none spills into
    // its neighbour.
    return Component(colour.r) | Component(colour.g) << 8 | Component(colour.b) << 16;
}

float CPhysicsDebugRender::ToRoom() const { return 1.0f / world_->scale; }

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) {
    // The scope object needs a name: an unnamed temporary would put the old colour back before
    // anything is drawn.
    const ColourScope colour(PhysicsDebug_Colour(color));
    Outline(vertices, vertexCount, ToRoom());
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) {
    const ColourScope colour(PhysicsDebug_Colour(color));
    const float k = ToRoom();
    // Five vertices give the triangles 0-1-2, 0-2-3 and 0-3-4. The fan fills the shape correctly
    // because the library's polygons are convex. Writing the test as i + 1 < vertexCount makes
    // fewer than three vertices draw nothing.
    for (int32_t i = 1; i + 1 < vertexCount; ++i) {
        Draw_TriangleCurrentColour(vertices[0].x * k, vertices[0].y * k, vertices[i].x * k, vertices[i].y * k,
                                   vertices[i + 1].x * k, vertices[i + 1].y * k, false);
    }
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& center, float radius, const b2Color& color) {
    const ColourScope colour(PhysicsDebug_Colour(color));
    Ellipse(center, radius, ToRoom(), true);
}

void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2&, const b2Color& color) {
    const ColourScope colour(PhysicsDebug_Colour(color));
    Ellipse(center, radius, ToRoom(), false);
}

void CPhysicsDebugRender::DrawParticles(const b2Vec2* centres, float radius, const PhysicsParticleColour* colours,
                                        int32_t count) {
    // Setting the current colour again changes nothing; the scope is here to restore it after the
    // loop has set one colour per particle.
    const ColourScope colour(Draw_GetColour());
    const float k = ToRoom();
    for (int32_t i = 0; i < count; ++i) {
        const PhysicsParticleColour& c = colours[i];
        Draw_SetColour(uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16);
        Ellipse(centres[i], radius, k, true);
    }
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) {
    const ColourScope colour(PhysicsDebug_Colour(color));
    const float k = ToRoom();
    Draw_LinePrim(p1.x * k, p1.y * k, p2.x * k, p2.y * k);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& xf) {
    const ColourScope colour(kRed);
    const float k = ToRoom();
    const b2Vec2 p = xf.p;
    // The axis end is worked out in metres and scaled with the origin, so at a scale of 0.1 each
    // axis is 4 room units long.
    const b2Vec2 x = p + kAxisLength * xf.q.GetXAxis();
    const b2Vec2 y = p + kAxisLength * xf.q.GetYAxis();
    Draw_LinePrim(p.x * k, p.y * k, x.x * k, x.y * k);
    Draw_SetColour(kBlue);
    Draw_LinePrim(p.x * k, p.y * k, y.x * k, y.y * k);
}

void CPhysicsWorld::DrawDebug(uint32_t flags) {
    // The flags must be in place before DebugDraw, which reads them to choose its callbacks. They
    // go back to 0 afterwards so that one call's choice does not carry over to the next.
    debugRender_->SetFlags(PhysicsDebug_LibraryFlags(flags));
    world_->DebugDraw();
    debugRender_->SetFlags(0);
}

// Unlike the world's view this sets no colour, so everything comes out in the current one. The
// factor multiplies metres, so it has the role of ToRoom's result, not of the world's scale.
void CPhysicsObject::DrawDebug(float factor) const {
    if (body == nullptr) return;
    const b2Transform& xf = body->GetTransform();
    // Shared by all the fixtures of the loop. It must hold at least as many points as a library
    // polygon can have, since m_count is not checked against it below.
    b2Vec2 points[PHYSICS_MAX_POLYGON_POINTS];
    for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
        const PhysicsFixtureRecord* record = PhysicsAdapter_Record(f);
        const b2Shape* shape = f->GetShape();
        if (shape->GetType() == b2Shape::e_circle) {
            const auto* circle = static_cast<const b2CircleShape*>(shape);
            Ellipse(b2Mul(xf, circle->m_p), circle->m_radius, factor, true);
            continue;
        }
        // Circles were handled above, so this leaves polygons only: edge and chain fixtures draw
        // nothing here.
        if (shape->GetType() != b2Shape::e_polygon) continue;
        // A cut polygon is drawn once, as its hull, where its last piece
        // stands in the list.
        if (record != nullptr && !record->outline.empty()) {
            // The pieces share one record, so without this test a polygon cut into three would
            // have its hull drawn three times.
            if (record->pieces.back() != f) continue;
            const int32_t n = int32_t(std::min(record->outline.size(), size_t(PHYSICS_MAX_POLYGON_POINTS)));
            for (int32_t i = 0; i < n; ++i) points[i] = b2Mul(xf, record->outline[size_t(i)]);
            Outline(points, n, factor);
            continue;
        }
        const auto* polygon = static_cast<const b2PolygonShape*>(shape);
        for (int32_t i = 0; i < polygon->m_count; ++i) points[i] = b2Mul(xf, polygon->m_vertices[i]);
        Outline(points, polygon->m_count, factor);
    }
    // Then the joints, in the body's joint-list order.
    for (const b2JointEdge* edge = body->GetJointList(); edge != nullptr; edge = edge->next) {
        // A joint stands in the lists of both its bodies, so drawing both objects draws it twice.
        // The body is passed on because the prismatic and pulley cases depend on it.
        DrawJoint(body, edge->joint, factor);
    }
}
