// The Box2D 2.4 adapter: our collision bits and filter, polygon hulls and
// their pieces, chains as edges, and the value checks.
#include "runner/physics/physics_adapter.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kStepLogCap = 256;
// Largest shape coordinate or radius in metres: far past any sensible body
// (the library is tuned for bodies of 0.1 to 10 m), yet small enough that
// areas and inertias stay finite in single precision.
constexpr float kLargestShape = 1.0e6f;
std::vector<float> g_steps;

bool Finite(b2Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool InShapeRange(float value) { return std::fabs(value) <= kLargestShape; }
bool InShapeRange(b2Vec2 v) { return InShapeRange(v.x) && InShapeRange(v.y); }

// Not finite or below 0 gives 0.
float NonNegative(float value) { return value >= 0.0f && std::isfinite(value) ? value : 0.0f; }
float FiniteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

// The area the library computes for a polygon (triangles from vertex 0).
float PolygonArea(const b2Vec2* vertices, int32_t count) {
    const b2Vec2 s = vertices[0];
    float area = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const b2Vec2 e1 = vertices[i] - s;
        const b2Vec2 e2 = (i + 1 < count ? vertices[i + 1] : vertices[0]) - s;
        area += 0.5f * b2Cross(e1, e2);
    }
    return area;
}

b2Fixture* AddPiece(b2Body* body, const b2Shape& shape, const PhysicsMaterial& material,
                    PhysicsFixtureRecord* record) {
    b2FixtureDef def;
    def.shape = &shape;
    def.density = NonNegative(material.density);
    def.friction = NonNegative(material.friction);
    def.restitution = FiniteOrZero(material.restitution);
    def.isSensor = material.sensor;
    // The library's own filter never rejects: ours decides.
    def.filter.categoryBits = 1;
    def.filter.maskBits = 0xFFFF;
    def.filter.groupIndex = 0;
    def.userData.pointer = reinterpret_cast<uintptr_t>(record);
    b2Fixture* fixture = body->CreateFixture(&def);
    record->pieces.push_back(fixture);
    return fixture;
}

void AddEdge(b2Body* body, b2Vec2 a, b2Vec2 b, const PhysicsMaterial& material, PhysicsFixtureRecord* record) {
    // The library's chain check refuses such segments; an edge of no length
    // has no normal.
    if (b2DistanceSquared(a, b) <= b2_linearSlop * b2_linearSlop) return;
    b2EdgeShape edge;
    edge.SetTwoSided(a, b);
    AddPiece(body, edge, material, record);
}

void AddPolygon(b2Body* body, const std::vector<b2Vec2>& points, const PhysicsMaterial& material,
                PhysicsFixtureRecord* record) {
    b2Vec2 hull[PHYSICS_MAX_POLYGON_POINTS];
    const int32_t count = PhysicsAdapter_ConvexHull(points.data(),
                                                    int32_t(std::min(points.size(), size_t(PHYSICS_MAX_POLYGON_POINTS))),
                                                    hull);
    b2PolygonShape polygon;
    if (count == 0) {
        polygon.SetAsBox(1.0f, 1.0f);
        AddPiece(body, polygon, material, record);
        return;
    }
    if (count <= b2_maxPolygonVertices) {
        polygon.Set(hull, count);
        AddPiece(body, polygon, material, record);
        return;
    }
    // A fan from vertex 0: every piece keeps the hull's rightmost vertex
    // first, so the library orders it as we do and finds the same area.
    for (int32_t start = 1; start < count - 1;) {
        const int32_t end = std::min(start + b2_maxPolygonVertices - 2, count - 1);
        b2Vec2 piece[b2_maxPolygonVertices];
        int32_t n = 0;
        piece[n++] = hull[0];
        for (int32_t i = start; i <= end; ++i) piece[n++] = hull[i];
        if (PolygonArea(piece, n) > b2_epsilon) {
            polygon.Set(piece, n);
            AddPiece(body, polygon, material, record);
        }
        start = end;
    }
}

// Every value a number within the shape range (which NaN is not).
bool ShapeInRange(const PhysicsShape& shape) {
    if (!InShapeRange(shape.radius) || !InShapeRange(shape.centre)) return false;
    for (const b2Vec2& p : shape.points) {
        if (!InShapeRange(p)) return false;
    }
    return true;
}

}  // namespace

PhysicsShape PhysicsShape_Moved(const PhysicsShape& shape, b2Vec2 offset) {
    PhysicsShape moved = shape;
    moved.centre += offset;
    for (b2Vec2& p : moved.points) p += offset;
    return moved;
}

PhysicsFixtureRecord* PhysicsAdapter_Record(const b2Fixture* fixture) {
    if (fixture == nullptr) return nullptr;
    // The library's user-data getter is not const.
    return reinterpret_cast<PhysicsFixtureRecord*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
}

bool PhysicsAdapter_ShouldCollide(const PhysicsFixtureRecord& a, const PhysicsFixtureRecord& b) {
    if (a.group == b.group && a.group != 0) return a.group > 0;
    return (a.mask & b.category) != 0 && (b.mask & a.category) != 0;
}

bool PhysicsContactFilter::ShouldCollide(b2Fixture* a, b2Fixture* b) {
    const PhysicsFixtureRecord* ra = PhysicsAdapter_Record(a);
    const PhysicsFixtureRecord* rb = PhysicsAdapter_Record(b);
    if (ra == nullptr || rb == nullptr) return b2ContactFilter::ShouldCollide(a, b);
    return PhysicsAdapter_ShouldCollide(*ra, *rb);
}

int32_t PhysicsAdapter_ConvexHull(const b2Vec2* points, int32_t count, b2Vec2* hull) {
    b2Vec2 ps[PHYSICS_MAX_POLYGON_POINTS];
    int32_t n = 0;
    const float weld = 0.5f * b2_linearSlop;
    for (int32_t i = 0; i < count && n < PHYSICS_MAX_POLYGON_POINTS; ++i) {
        const b2Vec2 v = points[i];
        if (!Finite(v)) continue;
        bool unique = true;
        for (int32_t j = 0; j < n && unique; ++j) unique = b2DistanceSquared(v, ps[j]) >= weld * weld;
        if (unique) ps[n++] = v;
    }
    if (n < 3) return 0;
    int32_t i0 = 0;
    float x0 = ps[0].x;
    for (int32_t i = 1; i < n; ++i) {
        const float x = ps[i].x;
        if (x > x0 || (x == x0 && ps[i].y < ps[i0].y)) {
            i0 = i;
            x0 = x;
        }
    }
    int32_t order[PHYSICS_MAX_POLYGON_POINTS];
    int32_t m = 0;
    int32_t ih = i0;
    for (;;) {
        // A hull never has more vertices than points; more means the wrap
        // did not close (it cannot with finite points, but nothing here may
        // loop for ever).
        if (m == n) return 0;
        order[m] = ih;
        int32_t ie = 0;
        for (int32_t j = 1; j < n; ++j) {
            if (ie == ih) {
                ie = j;
                continue;
            }
            const b2Vec2 r = ps[ie] - ps[order[m]];
            const b2Vec2 v = ps[j] - ps[order[m]];
            const float c = b2Cross(r, v);
            if (c < 0.0f) ie = j;
            // Collinear: the farther point.
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
        }
        ++m;
        ih = ie;
        if (ie == i0) break;
    }
    if (m < 3) return 0;
    for (int32_t i = 0; i < m; ++i) hull[i] = ps[order[i]];
    if (!(PolygonArea(hull, m) > b2_epsilon)) return 0;
    return m;
}

bool PhysicsAdapter_CreateFixture(b2Body* body, const PhysicsShape& shape, const PhysicsMaterial& material,
                                  PhysicsFixtureRecord* record) {
    if (body == nullptr || body->GetWorld()->IsLocked() || !ShapeInRange(shape)) return false;
    switch (shape.kind) {
        case PHYSICS_SHAPE_CIRCLE: {
            b2CircleShape circle;
            circle.m_p = shape.centre;
            // A mirrored instance scales the radius by a negative scale; a
            // circle's size is its magnitude.
            circle.m_radius = std::fabs(shape.radius);
            AddPiece(body, circle, material, record);
            return true;
        }
        case PHYSICS_SHAPE_EDGE:
            if (shape.points.size() == 2) AddEdge(body, shape.points[0], shape.points[1], material, record);
            return true;
        case PHYSICS_SHAPE_POLYGON:
            AddPolygon(body, shape.points, material, record);
            return true;
        case PHYSICS_SHAPE_CHAIN: {
            const size_t n = shape.points.size();
            for (size_t i = 0; i + 1 < n; ++i) AddEdge(body, shape.points[i], shape.points[i + 1], material, record);
            if (shape.loop && n > 2) AddEdge(body, shape.points[n - 1], shape.points[0], material, record);
            return true;
        }
        default:
            return false;
    }
}

void PhysicsAdapter_SetFilter(PhysicsFixtureRecord* record, uint32_t category, uint32_t mask) {
    record->category = category;
    record->mask = mask;
    for (b2Fixture* piece : record->pieces) piece->Refilter();
}

bool PhysicsAdapter_CheckBodyDef(b2BodyDef* def) {
    if (!Finite(def->position) || !std::isfinite(def->angle)) return false;
    def->linearDamping = NonNegative(def->linearDamping);
    def->angularDamping = NonNegative(def->angularDamping);
    return true;
}

void PhysicsAdapter_Step(b2World* world, float dt, int32_t iterations) {
    world->Step(dt, iterations, iterations);
    if (g_steps.size() == kStepLogCap) g_steps.erase(g_steps.begin());
    g_steps.push_back(dt);
}

std::vector<float> PhysicsAdapter_TakeSteps() {
    std::vector<float> steps;
    steps.swap(g_steps);
    return steps;
}
