// Fixture definitions and their table.
#include "runner/physics/physics_fixture.h"

#include "runner/core/instance.h"
#include "runner/core/int_hash_map.h"
#include "runner/core/log.h"
#include "runner/object/object_type.h"

namespace {

constexpr int32_t kTableBuckets = 1024;

IntHashMap<CPhysicsFixture>& Table() {
    // Built on first use, so a caller running during static initialisation still finds a
    // constructed table.
    static IntHashMap<CPhysicsFixture> table(kTableBuckets);
    return table;
}
int32_t g_lastId = 0;

// The pointer returned belongs to the object type's name, so it is for immediate use in a message
// and not for keeping.
const char* ObjectName(const CInstance* instance) {
    if (instance == nullptr || instance->objectType == nullptr || instance->objectType->name.empty()) {
        return "<undefined>";
    }
    return instance->objectType->name.c_str();
}

}  // namespace

CPhysicsFixture::CPhysicsFixture() = default;

// Clears everything a former shape left behind, so each setter starts from the same state.
// chainLoop is left alone, as it is read only for a chain, whose setter writes it.
void CPhysicsFixture::DropShape() {
    shape = PhysicsShape{};
    points.clear();
    points.shrink_to_fit();
    pointCapacity = 0;
    hasPointList = false;
}

void CPhysicsFixture::SetCircleShape(float radius) {
    DropShape();
    shape.kind = PHYSICS_SHAPE_CIRCLE;
    shape.radius = radius;
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
    DropShape();
    shape.kind = PHYSICS_SHAPE_EDGE;
    shape.points = {b2Vec2(x1, y1), b2Vec2(x2, y2)};
    // The list copy lets Points() report the edge's ends. The shape is already complete, and
    // FinaliseShape leaves it as it is.
    points = shape.points;
    pointCapacity = 2;
    hasPointList = true;
}

void CPhysicsFixture::SetPolygonShape() {
    DropShape();
    shape.kind = PHYSICS_SHAPE_POLYGON;
    pointCapacity = PHYSICS_MAX_POLYGON_POINTS;
    points.reserve(size_t(pointCapacity));
    hasPointList = true;
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight) {
    // DropShape leaves hasPointList false, which is what tells a box from a point-built polygon:
    // AddPoint then refuses, and FinaliseShape keeps these corners instead of counting points.
    DropShape();
    shape.kind = PHYSICS_SHAPE_POLYGON;
    shape.points = {b2Vec2(-halfWidth, -halfHeight), b2Vec2(halfWidth, -halfHeight), b2Vec2(halfWidth, halfHeight),
                    b2Vec2(-halfWidth, halfHeight)};
}

void CPhysicsFixture::SetChainShape(bool loop) {
    DropShape();
    shape.kind = PHYSICS_SHAPE_CHAIN;
    chainLoop = loop;
    pointCapacity = PHYSICS_MAX_POLYGON_POINTS;
    points.reserve(size_t(pointCapacity));
    hasPointList = true;
}

bool CPhysicsFixture::AddPoint(float x, float y) {
    if (shape.kind == PHYSICS_SHAPE_NONE) {
        Core_RaiseError("physics_fixture_add_point called without shape having been set");
        return false;
    }
    // A box has no point list: nothing to add to.
    if (!hasPointList) return false;
    if (shape.kind == PHYSICS_SHAPE_POLYGON) {
        if (int32_t(points.size()) >= PHYSICS_MAX_POLYGON_POINTS) return false;
        points.emplace_back(x, y);
        const size_t n = points.size();
        // One or two points have no area to judge; FinaliseShape refuses the polygon if it stays
        // that small.
        if (n < 3) return true;
        // Every edge is tested again, not just the new ones, because the added point also replaces
        // the closing edge.
        for (size_t i = 0; i < n; ++i) {
            const b2Vec2 a = points[i];
            const b2Vec2 e = points[(i + 1) % n] - a;
            for (size_t j = 0; j < n; ++j) {
                if (j == i || j == (i + 1) % n) continue;
                // The cross product of the edge with the vector to point j, positive when j lies
                // on the inner side. For the edge (0,0) to (1,0), the point (1,1) gives 1 and
                // passes, while (1,-1) gives -1 and fails.
                const float side = (points[j].y - a.y) * e.x - (points[j].x - a.x) * e.y;
                // Also refuses a point that is not a number.
                if (!(side > -0.00001f)) {
                    Core_RaiseError("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise",
                                    id);
                    return false;
                }
            }
        }
        return true;
    }
    if (shape.kind == PHYSICS_SHAPE_CHAIN) {
        if (int32_t(points.size()) >= pointCapacity) {
            // The capacity grows by half: 32, 48, 72, 108.
            pointCapacity = pointCapacity * 3 / 2;
            points.reserve(size_t(pointCapacity));
        }
        points.emplace_back(x, y);
        return true;
    }
    // Only an edge gets here: it has a point list but takes no further points.
    return false;
}

bool CPhysicsFixture::FinaliseShape(const CInstance* instance) {
    if (!hasPointList) return true;
    if (shape.kind == PHYSICS_SHAPE_POLYGON) {
        if (points.size() <= 2) {
            Core_RaiseError("Too few vertices in polygon shape fixture for %s", ObjectName(instance));
            return false;
        }
        shape.points = points;
    } else if (shape.kind == PHYSICS_SHAPE_CHAIN) {
        shape.points = points;
        shape.loop = chainLoop;
    }
    return true;
}

// For a polygon or chain this must come after FinaliseShape, which copies the unmoved point list
// over shape.points and would undo an earlier move.
void CPhysicsFixture::TranslateShape(float dx, float dy) { shape = PhysicsShape_Moved(shape, b2Vec2(dx, dy)); }

CPhysicsFixture* PhysicsFixture_Create() {
    auto* fixture = new CPhysicsFixture;
    fixture->id = ++g_lastId;
    Table().Insert(fixture->id, fixture);
    return fixture;
}

CPhysicsFixture* PhysicsFixture_Find(int32_t id) { return Table().Get(id); }

bool PhysicsFixture_Delete(int32_t id) {
    CPhysicsFixture* fixture = Table().Get(id);
    if (fixture == nullptr) return false;
    // The entry goes first, so the table does not hold a freed pointer.
    Table().Remove(id);
    delete fixture;
    return true;
}

void PhysicsFixture_FreeAll() {
    // The table stores plain pointers and the definitions are freed here by hand; Clear then drops
    // the stale entries.
    Table().ForEach([](const IntHashMapSlot& slot) { delete static_cast<CPhysicsFixture*>(slot.value); });
    Table().Clear();
}
