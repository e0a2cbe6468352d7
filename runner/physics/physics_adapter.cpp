// The Box2D 2.4 adapter: our collision bits and filter, polygon hulls and
// their pieces, chains as edges, and the value checks.
#include "runner/physics/physics_adapter.h"

#include <algorithm>
#include <cmath>
#include <memory>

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

// The library shapes a logical fixture is made of, in the order made.
using Pieces = std::vector<std::unique_ptr<b2Shape>>;

void AddEdge(Pieces* pieces, b2Vec2 a, b2Vec2 b) {
    // The library's chain check refuses such segments; an edge of no length
    // has no normal.
    if (b2DistanceSquared(a, b) <= b2_linearSlop * b2_linearSlop) return;
    auto edge = std::make_unique<b2EdgeShape>();
    edge->SetTwoSided(a, b);
    pieces->push_back(std::move(edge));
}

void AddPolygon(Pieces* pieces, const b2Vec2* vertices, int32_t count) {
    auto polygon = std::make_unique<b2PolygonShape>();
    polygon->Set(vertices, count);
    pieces->push_back(std::move(polygon));
}

// The polygon's pieces, and its hull in outline.
void AddPolygon(Pieces* pieces, const std::vector<b2Vec2>& points, std::vector<b2Vec2>* outline) {
    b2Vec2 hull[PHYSICS_MAX_POLYGON_POINTS];
    const int32_t count = PhysicsAdapter_ConvexHull(points.data(),
                                                    int32_t(std::min(points.size(), size_t(PHYSICS_MAX_POLYGON_POINTS))),
                                                    hull);
    if (count == 0) {
        auto box = std::make_unique<b2PolygonShape>();
        box->SetAsBox(1.0f, 1.0f);
        outline->assign(box->m_vertices, box->m_vertices + box->m_count);
        pieces->push_back(std::move(box));
        return;
    }
    outline->assign(hull, hull + count);
    if (count <= b2_maxPolygonVertices) {
        AddPolygon(pieces, hull, count);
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
        if (PolygonArea(piece, n) > b2_epsilon) AddPolygon(pieces, piece, n);
        start = end;
    }
}

// One fixture as the library's mass recomputation sees it.
struct MassPiece {
    const b2Shape* shape;
    float density;
};

// Whether the library's recomputation of a dynamic body's mass from the
// fixtures (in its list order) keeps the inertia about the centre of mass
// above 0, which it asserts: its own steps in single precision. A small
// fixture far from the body origin loses that inertia to rounding.
bool MassCheckHolds(const std::vector<MassPiece>& fixtures, bool fixedRotation) {
    float mass = 0.0f, inertia = 0.0f;
    b2Vec2 centre(0.0f, 0.0f);
    for (const MassPiece& f : fixtures) {
        if (f.density == 0.0f) continue;
        b2MassData data;
        f.shape->ComputeMass(&data, f.density);
        mass += data.mass;
        centre += data.mass * data.center;
        inertia += data.I;
    }
    if (mass > 0.0f) {
        centre *= 1.0f / mass;
    } else {
        mass = 1.0f;
    }
    if (!(inertia > 0.0f) || fixedRotation) return true;
    inertia -= mass * b2Dot(centre, centre);
    return inertia > 0.0f;
}

// Edges have no mass: adding their nothing changes no sum, so the check
// leaves them out (a chain of many edges costs one check, not one each).
bool HasMass(const b2Shape* shape) { return shape->GetType() != b2Shape::e_edge; }

// The body's fixtures that have mass, those of the record given the density.
std::vector<MassPiece> MassPieces(const b2Body* body, const PhysicsFixtureRecord* record = nullptr,
                                  float density = 0.0f) {
    std::vector<MassPiece> fixtures;
    for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
        if (!HasMass(f->GetShape())) continue;
        const bool ours = record != nullptr && PhysicsAdapter_Record(f) == record;
        fixtures.push_back(MassPiece{f->GetShape(), ours ? density : f->GetDensity()});
    }
    return fixtures;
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
    Pieces pieces;
    std::vector<b2Vec2> outline;
    switch (shape.kind) {
        case PHYSICS_SHAPE_CIRCLE: {
            auto circle = std::make_unique<b2CircleShape>();
            circle->m_p = shape.centre;
            // A mirrored instance scales the radius by a negative scale; a
            // circle's size is its magnitude.
            circle->m_radius = std::fabs(shape.radius);
            pieces.push_back(std::move(circle));
            break;
        }
        case PHYSICS_SHAPE_EDGE:
            if (shape.points.size() == 2) AddEdge(&pieces, shape.points[0], shape.points[1]);
            break;
        case PHYSICS_SHAPE_POLYGON:
            AddPolygon(&pieces, shape.points, &outline);
            break;
        case PHYSICS_SHAPE_CHAIN: {
            const size_t n = shape.points.size();
            for (size_t i = 0; i + 1 < n; ++i) AddEdge(&pieces, shape.points[i], shape.points[i + 1]);
            if (shape.loop && n > 2) AddEdge(&pieces, shape.points[n - 1], shape.points[0]);
            break;
        }
        default:
            return false;
    }
    // The library recomputes a dynamic body's mass after each piece with a
    // density; every one of those must pass its check.
    const float density = NonNegative(material.density);
    if (body->GetType() == b2_dynamicBody && density > 0.0f) {
        std::vector<MassPiece> fixtures = MassPieces(body);
        for (const std::unique_ptr<b2Shape>& piece : pieces) {
            if (!HasMass(piece.get())) continue;
            fixtures.insert(fixtures.begin(), MassPiece{piece.get(), density});
            if (!MassCheckHolds(fixtures, body->IsFixedRotation())) return false;
        }
    }
    for (const std::unique_ptr<b2Shape>& piece : pieces) AddPiece(body, *piece, material, record);
    record->outline = std::move(outline);
    return true;
}

float PhysicsAdapter_NonNegative(float value) { return NonNegative(value); }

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

bool PhysicsAdapter_DestroyFixture(PhysicsFixtureRecord* record) {
    if (record->pieces.empty()) return true;
    b2Body* body = record->pieces.front()->GetBody();
    if (body->GetWorld()->IsLocked()) return false;
    if (body->GetType() == b2_dynamicBody) {
        // The mass is recomputed after each piece goes.
        std::vector<MassPiece> fixtures = MassPieces(body);
        for (const b2Fixture* piece : record->pieces) {
            if (!HasMass(piece->GetShape())) continue;
            const auto gone = std::find_if(fixtures.begin(), fixtures.end(),
                                           [piece](const MassPiece& f) { return f.shape == piece->GetShape(); });
            if (gone != fixtures.end()) fixtures.erase(gone);
            if (!MassCheckHolds(fixtures, body->IsFixedRotation())) return false;
        }
    }
    for (b2Fixture* piece : record->pieces) body->DestroyFixture(piece);
    record->pieces.clear();
    return true;
}

PhysicsMaterial PhysicsAdapter_Material(const PhysicsFixtureRecord& record) {
    if (record.pieces.empty()) return PhysicsMaterial{0.0f, 0.0f, 0.0f, false};
    const b2Fixture* piece = record.pieces.front();
    return PhysicsMaterial{piece->GetDensity(), piece->GetFriction(), piece->GetRestitution(), piece->IsSensor()};
}

bool PhysicsAdapter_SetDensity(PhysicsFixtureRecord* record, float density) {
    if (record->pieces.empty()) return true;
    b2Body* body = record->pieces.front()->GetBody();
    density = NonNegative(density);
    if (body->GetType() == b2_dynamicBody &&
        !MassCheckHolds(MassPieces(body, record, density), body->IsFixedRotation())) {
        return false;
    }
    for (b2Fixture* piece : record->pieces) piece->SetDensity(density);
    body->ResetMassData();
    return true;
}

void PhysicsAdapter_SetFriction(PhysicsFixtureRecord* record, float friction) {
    for (b2Fixture* piece : record->pieces) piece->SetFriction(NonNegative(friction));
}

void PhysicsAdapter_SetRestitution(PhysicsFixtureRecord* record, float restitution) {
    for (b2Fixture* piece : record->pieces) piece->SetRestitution(FiniteOrZero(restitution));
}

bool PhysicsAdapter_SetFixedRotation(b2Body* body, bool fixed) {
    if (body->GetWorld()->IsLocked()) return false;
    if (!fixed && body->GetType() == b2_dynamicBody &&
        !MassCheckHolds(MassPieces(body), false)) {
        return false;
    }
    body->SetFixedRotation(fixed);
    return true;
}

bool PhysicsAdapter_SetMassData(b2Body* body, float mass, b2Vec2 centre, float inertia) {
    if (body->GetWorld()->IsLocked() || !std::isfinite(mass) || !Finite(centre) || !std::isfinite(inertia)) {
        return false;
    }
    // The library takes a mass of 0 or less as 1 and moves the inertia to
    // the centre of mass in single precision, as here.
    const float effective = mass > 0.0f ? mass : 1.0f;
    const float atCentre = inertia - effective * b2Dot(centre, centre);
    if (body->GetType() == b2_dynamicBody && inertia > 0.0f && !body->IsFixedRotation() && !(atCentre > 0.0f)) {
        return false;
    }
    b2MassData data;
    data.mass = mass;
    data.center = centre;
    data.I = inertia;
    body->SetMassData(&data);
    return true;
}

namespace {

// Casts the ray at one piece, keeping the hit when it is nearer than the one
// held (the earlier piece keeps a tie).
void CastPiece(const b2Fixture* piece, const b2RayCastInput& input, bool* found, PhysicsRayHit* hit) {
    b2RayCastOutput output;
    if (!piece->RayCast(&output, input, 0)) return;
    if (*found && !(output.fraction < hit->fraction)) return;
    *found = true;
    hit->fraction = output.fraction;
    hit->normal = output.normal;
}

// A polygon cut into pieces, whose inside holds the pieces' shared edges.
bool IsCutPolygon(const PhysicsFixtureRecord& record) {
    return record.pieces.size() > 1 && record.pieces.front()->GetType() == b2Shape::e_polygon;
}

// The pieces that stand for child 0 of a logical fixture's shape: all of a
// polygon's, a chain's first edge.
bool StandsForChildZero(const b2Fixture* piece) {
    const PhysicsFixtureRecord* record = PhysicsAdapter_Record(piece);
    return record == nullptr || piece->GetType() != b2Shape::e_edge || record->pieces.front() == piece;
}

}  // namespace

bool PhysicsAdapter_RayCast(const b2Body* body, b2Vec2 p1, b2Vec2 p2, float maxFraction, PhysicsRayHit* hit) {
    // The library's polygon cast asserts the fraction it finds is within
    // 0 .. maxFraction, which a NaN or negative bound breaks.
    if (!Finite(p1) || !Finite(p2) || !(maxFraction >= 0.0f) || !std::isfinite(maxFraction)) return false;
    b2RayCastInput input;
    input.p1 = p1;
    input.p2 = p2;
    input.maxFraction = maxFraction;
    bool found = false;
    for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
        const PhysicsFixtureRecord* record = PhysicsAdapter_Record(f);
        if (record == nullptr) {
            CastPiece(f, input, &found, hit);
            continue;
        }
        // A logical fixture is cast once, where its last piece stands in the
        // list (the library lists the newest fixture first).
        if (record->pieces.back() != f) continue;
        if (IsCutPolygon(*record)) {
            // From inside the hull a ray would meet the shared edges; the
            // whole polygon gives no hit, as one library polygon would.
            bool inside = false;
            for (const b2Fixture* piece : record->pieces) inside = inside || piece->TestPoint(p1);
            if (inside) continue;
        }
        for (const b2Fixture* piece : record->pieces) CastPiece(piece, input, &found, hit);
    }
    return found;
}

bool PhysicsAdapter_TestOverlap(const b2Body* body, const b2Transform& transform, const b2Body* other) {
    if (!Finite(transform.p) || !std::isfinite(transform.q.s) || !std::isfinite(transform.q.c)) return false;
    // The other body's side once: a chain's later edges are many.
    std::vector<const b2Shape*> others;
    for (const b2Fixture* b = other->GetFixtureList(); b != nullptr; b = b->GetNext()) {
        if (StandsForChildZero(b)) others.push_back(b->GetShape());
    }
    const b2Transform& otherTransform = other->GetTransform();
    for (const b2Fixture* a = body->GetFixtureList(); a != nullptr; a = a->GetNext()) {
        if (!StandsForChildZero(a)) continue;
        for (const b2Shape* b : others) {
            if (b2TestOverlap(a->GetShape(), 0, b, 0, transform, otherTransform)) return true;
        }
    }
    return false;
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
