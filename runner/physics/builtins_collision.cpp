// The collision built-ins: shape queries and their list forms over handles,
// the placement and position tests, the two distances, and the geometric
// tests of points and rectangles against circles, rectangles and triangles.
// The game family's table (runner/app) registers them in its order.
#include "runner/physics/builtins_collision.h"

#include <algorithm>
#include <cmath>

#include "runner/core/arguments.h"
#include "runner/core/instance.h"
#include "runner/core/log.h"
#include "runner/core/value_hooks.h"
#include "runner/data/ds_table.h"
#include "runner/physics/collision_handles.h"
#include "runner/physics/collision_queries.h"
#include "runner/physics/spatial_index.h"
#include "runner/physics/tilemap_collision.h"

using namespace collision_handles;

namespace {

// Turns script arguments into collision queries and geometric tests, and writes the answer into
// result as a number or whatever the handle helpers store. Point, rectangle and line queries are
// packed into a ShapeQuery, whose instance and tile tests serve as callbacks while a handle is
// resolved; circles and ellipses go to the ellipse helpers as a bounding box. List forms look up
// the destination list before reading the other arguments. Placement and distance tests work from
// the calling instance, so they check self before using its fields, while the point and rectangle
// tests are plain arithmetic on the arguments.
constexpr uint32_t kGone = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_DELAYED_DESTROY;

void Real(RValue& result, double value) { RValue_InitReal(&result, value); }
float F(RValue* args, int argc, int i) { return Arg_GetFloat(args, argc, i); }
double D(RValue* args, int argc, int i) { return Arg_GetReal(args, argc, i); }
bool B(RValue* args, int argc, int i) { return Arg_GetBool(args, argc, i); }
// A struct running a method can arrive as self too, so a non-null pointer alone does not show that
// instance fields such as id may be read.
bool IsInstance(const CInstance* self) { return self != nullptr && Value_IsInstance(self); }

// The shape queries that dispatch themselves: line, point and rectangle,
// each with its core, its tile test and the point list distances run from.
struct ShapeQuery {
    enum Shape { kLine, kPoint, kRectangle } shape;
    // The built-ins fill this struct by position, so the order of the fields matters. A point uses
    // x1 and y1 and gets 0 for the other two.
    float x1, y1, x2, y2;
    CInstance* self;
    // notme reaches the instance cores and has no part in the tile tests; precise reaches both,
    // except for the tile test of a point.
    bool precise, notme;

    // Runs the core for one target taken from the handle. The caller kind is worked out from self
    // here and goes to the line and rectangle cores; the point core takes none.
    CInstance* Instances(int32_t target, CDS_List* list) const {
        const int32_t kind = SpatialTree_CallerKind(self);
        switch (shape) {
            case kLine: return Command_CollisionLine(self, x1, y1, x2, y2, kind, target, precise, notme, list);
            case kPoint: return Command_CollisionPoint(self, x1, y1, target, precise, notme, list);
            case kRectangle:
                return Command_CollisionRectangle(self, x1, y1, x2, y2, kind, target, precise, notme, list);
        }
        // Reached when shape holds none of the three values; it then counts as no hit, as the
        // matching line in Tiles does.
        return nullptr;
    }
    bool Tiles(int32_t map, CDS_List* list) const {
        switch (shape) {
            case kLine: return Tilemap_CollisionLine(x1, y1, x2, y2, map, list, precise);
            case kPoint: return Tilemap_PointPlace(x1, y1, map, list);
            case kRectangle: return Tilemap_CollisionRect(x1, y1, x2, y2, map, list, precise, false);
        }
        return false;
    }
    // A rectangle is measured from its centre, so x1 = 10 and x2 = 30 give 20. A line is measured
    // from its first end, not its middle.
    float OriginX() const { return shape == kRectangle ? (x1 + x2) / 2 : x1; }
    float OriginY() const { return shape == kRectangle ? (y1 + y2) / 2 : y1; }
};

// Hands both tests to QueryByHandle, which picks between them and fills result. The callbacks hold
// q by reference, so they must not be kept beyond this call.
void Single(const ShapeQuery& q, const RValue* handle, const char* query, RValue& result) {
    QueryByHandle(
        handle, query, &result, [&](int32_t t, CDS_List* l) { return q.Instances(t, l); },
        [&](int32_t m, CDS_List* l) { return q.Tiles(m, l); });
}

// The list form, into a destination the built-in looked up before anything
// else (a missing one leaves the result as it was).
void Listed(const ShapeQuery& q, const RValue* handle, const char* query, CDS_List* destination, bool ordered,
            RValue& result) {
    // Hits are gathered in a scratch list first, so the copy below can take the whole set at once,
    // with the origin and the ordering flag, and the count is not mixed with entries already in
    // the destination.
    CDS_List found;
    CollectByHandle(
        handle, query, &found, [&](int32_t t, CDS_List* l) { return q.Instances(t, l); },
        [&](int32_t m, CDS_List* l) { return q.Tiles(m, l); });
    // Taken before the copy, so the answer is the number of hits of this query whatever the copy
    // does with either list.
    const int32_t count = found.Size();
    Collision_CopyResultsToList(&found, destination, q.OriginX(), q.OriginY(), ordered);
    Real(result, double(count));
}

const RValue* Handle(RValue* args, int argc, int i) { return Arg_GetValue(args, argc, i); }

void F_CollisionPoint(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    const ShapeQuery q{ShapeQuery::kPoint, F(args, argc, 0), F(args, argc, 1), 0, 0, self, B(args, argc, 3),
                       B(args, argc, 4)};
    Single(q, Handle(args, argc, 2),
           "collision_point", result);
}
void F_CollisionPointList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    CDS_List* list = DsList_FromIndex(Arg_GetInt32(args, argc, 5));
    if (list == nullptr) return;
    const ShapeQuery q{ShapeQuery::kPoint, F(args, argc, 0), F(args, argc, 1), 0, 0, self, B(args, argc, 3),
                       B(args, argc, 4)};
    Listed(q, Handle(args, argc, 2),
           "collision_point_list", list,
           B(args, argc, 6), result);
}
void F_CollisionRectangle(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    const ShapeQuery q{ShapeQuery::kRectangle, F(args, argc, 0), F(args, argc, 1), F(args, argc, 2),
                       F(args, argc, 3), self, B(args, argc, 5), B(args, argc, 6)};
    Single(q, Handle(args, argc, 4),
           "collision_rectangle", result);
}
void F_CollisionRectangleList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    CDS_List* list = DsList_FromIndex(Arg_GetInt32(args, argc, 7));
    if (list == nullptr) return;
    const ShapeQuery q{ShapeQuery::kRectangle, F(args, argc, 0), F(args, argc, 1), F(args, argc, 2),
                       F(args, argc, 3), self, B(args, argc, 5), B(args, argc, 6)};
    Listed(q, Handle(args, argc, 4),
           "collision_rectangle_list", list,
           B(args, argc, 8), result);
}
void F_CollisionLine(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    const ShapeQuery q{ShapeQuery::kLine, F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3),
                       self, B(args, argc, 5), B(args, argc, 6)};
    Single(q, Handle(args, argc, 4),
           "collision_line", result);
}
void F_CollisionLineList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    CDS_List* list = DsList_FromIndex(Arg_GetInt32(args, argc, 7));
    if (list == nullptr) return;
    const ShapeQuery q{ShapeQuery::kLine, F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3),
                       self, B(args, argc, 5), B(args, argc, 6)};
    Listed(q, Handle(args, argc, 4),
           "collision_line_list", list,
           B(args, argc, 8), result);
}
void F_CollisionCircle(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    // The circle becomes its bounding box: x = 100 and r = 20 give 80 to 120. A negative radius
    // hands the corners over swapped.
    const float x = F(args, argc, 0), y = F(args, argc, 1), r = F(args, argc, 2);
    Collision_EllipseByHandle(self, x - r, y - r, x + r, y + r, Handle(args, argc, 3), B(args, argc, 4),
                              B(args, argc, 5), &result);
}
void F_CollisionCircleList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    CDS_List* destination = DsList_FromIndex(Arg_GetInt32(args, argc, 6));
    if (destination == nullptr) return;
    const float x = F(args, argc, 0), y = F(args, argc, 1), r = F(args, argc, 2);
    Collision_EllipseListByHandle(self, x - r, y - r, x + r, y + r, Handle(args, argc, 3), B(args, argc, 4),
                                  B(args, argc, 5), &result, destination, B(args, argc, 7));
}
void F_CollisionEllipse(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    Collision_EllipseByHandle(self, F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3),
                              Handle(args, argc, 4), B(args, argc, 5), B(args, argc, 6), &result);
}
void F_CollisionEllipseList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    CDS_List* destination = DsList_FromIndex(Arg_GetInt32(args, argc, 7));
    if (destination == nullptr) return;
    Collision_EllipseListByHandle(self, F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3),
                                  Handle(args, argc, 4), B(args, argc, 5), B(args, argc, 6), &result, destination,
                                  B(args, argc, 8));
}

void F_PlaceFree(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    Real(result, Command_PlaceFree(self, F(args, argc, 0), F(args, argc, 1)) ? 1 : 0);
}

// True when the answer means nothing was met. The kind is tested first: a reference counts as a
// hit and its value is not read as a number, while a plain number is a miss when below zero.
bool Negative(const RValue& answer) { return RValue_Kind(&answer) != VALUE_REF && RValue_AsReal(&answer) < 0; }

void F_PlaceEmpty(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    const float x = F(args, argc, 0), y = F(args, argc, 1);
    // The third argument is optional. Without it the question goes to Command_PlaceEmpty, which
    // also takes a caller that is no instance; with it a method of self is called, so self has to
    // be checked first.
    if (argc < 3) {
        Real(result, Command_PlaceEmpty(self, x, y, -3) ? 1 : 0);
        return;
    }
    if (!IsInstance(self)) {
        Core_RaiseError("current self is not an instance");
        // After the error the answer is still "empty", which agrees with place_meeting answering 0
        // in the same case: nothing was met.
        Real(result, 1);
        return;
    }
    RValue answer{};
    self->InstancePlaceHandle(x, y, Handle(args, argc, 2), &answer);
    Real(result, Negative(answer) ? 1 : 0);
}

}  // namespace

// Works on a copy, so the script's own argument stays untouched. With a self id of 100005, a plain
// -1 comes back as the real 100005. A value of another kind is returned as it came, without
// looking inside it.
RValue Collision_RewriteSelfOther(const RValue* handle, CInstance* self, CInstance* other) {
    RValue value = *handle;
    const uint32_t kind = RValue_Kind(handle);
    if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64) {
        const int32_t target = RValue_AsInt32(handle);
        // A struct running a method is no instance and has no id.
        if (target == -1 && IsInstance(self)) RValue_InitReal(&value, double(self->id));
        // target was read from the original handle, so an id written for -1 just above cannot be
        // taken for -2 here.
        if (target == -2 && IsInstance(other)) RValue_InitReal(&value, double(other->id));
    }
    return value;
}

namespace {

void F_PlaceMeeting(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    // Set before the check on self, so the error path answers false too.
    Real(result, 0);
    if (!IsInstance(self)) {
        Core_RaiseError("current self is not an instance");
        return;
    }
    // The rewritten handle is kept in a local because its address is passed on and must stay valid
    // during the call.
    const RValue handle = Collision_RewriteSelfOther(Handle(args, argc, 2), self, other);
    RValue answer{};
    self->InstancePlaceHandle(F(args, argc, 0), F(args, argc, 1), &handle, &answer);
    Real(result, Negative(answer) ? 0 : 1);
}

void F_PlaceSnapped(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    if (!IsInstance(self)) {
        Core_RaiseError("place_snapped() can only be called from an instance\n");
        return;
    }
    const double hsnap = D(args, argc, 0), vsnap = D(args, argc, 1);
    // Measures how far v lies from the nearest multiple of snap, with a tolerance of 0.001 for
    // rounding. For v = 33 and snap = 16 the quotient 2.0625 rounds to 2, the multiple is 32 and
    // the distance 1, so v is off the grid; 32.0005 still counts as on it.
    auto off = [](double v, double snap) { return std::fabs(v - std::nearbyint(v / snap) * snap) >= 0.001; };
    // A snap of zero or less leaves its axis out of the test. The comparison comes first, so the
    // lambda never divides by zero.
    const bool snapped = !(hsnap > 0 && off(double(self->x), hsnap)) && !(vsnap > 0 && off(double(self->y), vsnap));
    Real(result, snapped ? 1 : 0);
}

void F_DistanceToPoint(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    if (!IsInstance(self)) {
        Core_RaiseError("distance_to_point() can only be called from an instance\n");
        return;
    }
    // Must come before the box edges are read; distance_to_object keeps the same order for both
    // boxes.
    self->UpdateCollisionSkeleton(true);
    const double x = D(args, argc, 0), y = D(args, argc, 1);
    // The gap on an axis is 0 between the edges and signed outside them: for a box from 10 to 20,
    // x = 25 gives 5 and x = 7 gives -3. The sign disappears when squared.
    const double dx = x < self->bboxLeft ? x - self->bboxLeft : (x > self->bboxRight ? x - self->bboxRight : 0);
    const double dy = y < self->bboxTop ? y - self->bboxTop : (y > self->bboxBottom ? y - self->bboxBottom : 0);
    Real(result, std::sqrt(dx * dx + dy * dy));
}

}  // namespace

// Reads the boxes as they stand, so callers refresh them first. With left not above right and top
// not above bottom, at most one test per axis holds. If a ends at 20 and self starts at 23, dx is
// -3; with a dy of 4 the distance is 5.
float Instance_BBoxDistance(const CInstance* a, const CInstance* self) {
    float dx = 0, dy = 0;
    if (a->bboxLeft > self->bboxRight) dx = a->bboxLeft - self->bboxRight;
    if (self->bboxLeft > a->bboxRight) dx = a->bboxRight - self->bboxLeft;
    if (a->bboxTop > self->bboxBottom) dy = a->bboxTop - self->bboxBottom;
    if (self->bboxTop > a->bboxBottom) dy = a->bboxBottom - self->bboxTop;
    return std::sqrt(dx * dx + dy * dy);
}

namespace {

void F_DistanceToObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    // This answer stands when self is no instance, when -2 finds no other instance, and when no
    // candidate is left to measure.
    Real(result, 1000000);
    if (!IsInstance(self)) return;
    int32_t target = Arg_GetInt32(args, argc, 0);
    // The caller is skipped in the loop below, so a target that names nothing but the caller keeps
    // the preset answer.
    if (target == -1) target = self->id;
    if (target == -2) {
        if (!IsInstance(other)) return;
        target = other->id;
    }
    self->UpdateCollisionSkeleton(true);
    float best = 1000000.0f;
    bool found = false;
    ForEachTarget(target, [&](CInstance* c) {
        // Instances that are destroyed, deactivated or waiting for destruction do not count.
        // Returning true moves on to the next one, since the nearest is known only after the whole
        // walk.
        if ((c->instanceFlags & kGone) != 0 || c == self) return true;
        c->UpdateCollisionSkeleton(true);
        const float d = Instance_BBoxDistance(c, self);
        // The first distance is taken whatever its size, so an instance farther away than 1000000
        // is still reported with its real distance.
        if (!found || d < best) best = d;
        found = true;
        return true;
    });
    if (found) Real(result, best);
}

void F_PointInCircle(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const float dx = F(args, argc, 0) - F(args, argc, 2), dy = F(args, argc, 1) - F(args, argc, 3);
    // A point on the rim counts as inside: offsets 3 and 4 with radius 5 give 1. A negative radius
    // contains nothing, as the root is never below zero.
    Real(result, std::sqrt(dx * dx + dy * dy) <= F(args, argc, 4) ? 1 : 0);
}

void F_PointInRectangle(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const float px = F(args, argc, 0), py = F(args, argc, 1);
    // All four edges count as inside. The corners are not sorted, so the first must be the left
    // and top one; with 10 and 0 as the x bounds no point passes.
    const bool in = F(args, argc, 2) <= px && px <= F(args, argc, 4) && F(args, argc, 3) <= py && py <= F(args, argc, 5);
    Real(result, in ? 1 : 0);
}

// The barycentric rule: the edge from corner 2 to corner 3 lies outside.
bool InTriangle(double px, double py, double x1, double y1, double x2, double y2, double x3, double y3) {
    // Writes the point as corner 1 plus v times edge e1 plus u times edge e2 and solves for u and
    // v from dot products. For corners (0,0), (4,0), (0,4) and point (1,1), e11 and e22 are 16,
    // e12 is 0, d1 and d2 are 4, so u and v are both 64 / 256 = 0.25 and the point is inside.
    const double e1x = x2 - x1, e1y = y2 - y1, e2x = x3 - x1, e2y = y3 - y1, dx = px - x1, dy = py - y1;
    const double e11 = e1x * e1x + e1y * e1y, e22 = e2x * e2x + e2y * e2y, e12 = e1x * e2x + e1y * e2y;
    const double d1 = dx * e1x + dy * e1y, d2 = dx * e2x + dy * e2y;
    const double det = e11 * e22 - e12 * e12;
    // det is zero when the corners lie on one line or coincide. Such a triangle contains no point,
    // and leaving here avoids the division by zero.
    if (det == 0) return false;
    const double u = (e11 * d2 - d1 * e12) / det, v = (d1 * e22 - d2 * e12) / det;
    // The two edges that meet in corner 1 count as inside. In the example above, (2,2) gives 0.5 +
    // 0.5 = 1 and is outside.
    return u >= 0 && v >= 0 && u + v < 1;
}

void F_PointInTriangle(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    double v[8];
    for (int i = 0; i < 8; ++i) v[i] = D(args, argc, i);
    Real(result, InTriangle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]) ? 1 : 0);
}

// Answers 0 for apart, 1 for wholly inside and 2 for a partial overlap. Distances stay squared,
// which saves the roots and makes a negative radius act like a positive one.
void F_RectangleInCircle(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const float sx1 = F(args, argc, 0), sy1 = F(args, argc, 1), sx2 = F(args, argc, 2), sy2 = F(args, argc, 3);
    const float x = F(args, argc, 4), y = F(args, argc, 5), r = F(args, argc, 6);
    const float r2 = r * r;
    auto d2 = [x, y](float px, float py) { return (px - x) * (px - x) + (py - y) * (py - y); };
    // Clamping the centre to the rectangle gives the rectangle's nearest point, provided sx1 <=
    // sx2 and sy1 <= sy2. For a rectangle from (0,0) to (10,10) and centre (13,14) it is (10,10),
    // at squared distance 25; radius 5 just touches, which is not apart.
    const float nx = std::min(sx2, std::max(sx1, x)), ny = std::min(sy2, std::max(sy1, y));
    if (d2(nx, ny) > r2) {
        Real(result, 0);
        return;
    }
    // A circle is convex, so four corners inside mean the whole rectangle is inside.
    const bool all = d2(sx1, sy1) <= r2 && d2(sx2, sy1) <= r2 && d2(sx2, sy2) <= r2 && d2(sx1, sy2) <= r2;
    Real(result, all ? 1 : 2);
}

void F_RectangleInRectangle(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    float s[4], d[4];
    for (int i = 0; i < 4; ++i) {
        s[i] = F(args, argc, i);
        d[i] = F(args, argc, i + 4);
    }
    // Sorting the edges lets the script give any two opposite corners.
    const float sl = std::min(s[0], s[2]), sr = std::max(s[0], s[2]), st = std::min(s[1], s[3]), sb = std::max(s[1], s[3]);
    const float dl = std::min(d[0], d[2]), dr = std::max(d[0], d[2]), dt = std::min(d[1], d[3]), db = std::max(d[1], d[3]);
    if (sl >= dl && sr <= dr && st >= dt && sb <= db) {
        Real(result, 1);
        return;
    }
    // Strict comparisons make touching edges an overlap. Against a target spanning 0 to 10 on both
    // axes, a source spanning 2 to 4 gives 1, 8 to 12 gives 2, 10 to 12 gives 2 and 11 to 12 gives
    // 0.
    const bool apart = sr < dl || sl > dr || sb < dt || st > db;
    Real(result, apart ? 0 : 2);
}

}  // namespace

// Needs at least one point, as the first one seeds both ends; starting from 0 would stretch a
// range that does not contain it. The axis need not have unit length as long as the ranges
// compared use the same axis.
void Polygon_ProjectOnAxis(const float* points, int32_t count, float ax, float ay, float* minimum, float* maximum) {
    *minimum = *maximum = points[0] * ax + points[1] * ay;
    for (int32_t i = 1; i < count; ++i) {
        const float p = points[2 * i] * ax + points[2 * i + 1] * ay;
        *minimum = std::min(*minimum, p);
        *maximum = std::max(*maximum, p);
    }
}

namespace {

// Answers 0, 1 or 2 as rectangle_in_rectangle does. Corners inside the triangle settle the clear
// cases; with none inside, a separating axis test decides.
void F_RectangleInTriangle(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    double v[10];
    for (int i = 0; i < 10; ++i) v[i] = D(args, argc, i);
    const double corners[4][2] = {{v[0], v[1]}, {v[2], v[1]}, {v[2], v[3]}, {v[0], v[3]}};
    int inside = 0;
    // InTriangle leaves out the edge from corner 2 to corner 3, so a rectangle with a corner
    // exactly on that edge does not reach 4 and is not reported as wholly inside.
    for (const auto& c : corners) inside += InTriangle(c[0], c[1], v[4], v[5], v[6], v[7], v[8], v[9]) ? 1 : 0;
    if (inside == 4) {
        Real(result, 1);
        return;
    }
    if (inside > 0) {
        Real(result, 2);
        return;
    }
    // No corner inside does not mean apart: the triangle may lie within the rectangle, or the two
    // may cross.
    float rect[8], tri[6];
    for (int i = 0; i < 4; ++i) {
        rect[2 * i] = float(corners[i][0]);
        rect[2 * i + 1] = float(corners[i][1]);
    }
    for (int i = 0; i < 6; ++i) tri[i] = float(v[4 + i]);
    // The first two axes are the rectangle's own edge directions; the loop below fills the other
    // three with normals of the triangle's edges.
    float axes[5][2] = {{0, 1}, {1, 0}};
    for (int e = 0; e < 3; ++e) {
        // The remainder by 3 joins the last corner back to the first. An edge from (0,0) to (4,0)
        // gives ex = 4 and ey = 0, hence the normal (0,4).
        const float ex = tri[2 * ((e + 1) % 3)] - tri[2 * e], ey = tri[2 * ((e + 1) % 3) + 1] - tri[2 * e + 1];
        axes[2 + e][0] = -ey;
        axes[2 + e][1] = ex;
    }
    for (const auto& axis : axes) {
        float tmin = 0, tmax = 0, rmin = 0, rmax = 0;
        Polygon_ProjectOnAxis(tri, 3, axis[0], axis[1], &tmin, &tmax);
        Polygon_ProjectOnAxis(rect, 4, axis[0], axis[1], &rmin, &rmax);
        // One axis on which the ranges do not overlap proves the shapes apart. Mere touching
        // counts as apart here, unlike in rectangle_in_rectangle. Two equal triangle corners give
        // a zero axis, where both ranges are 0 to 0, so the answer is 0.
        if (tmin >= rmax || rmin >= tmax) {
            Real(result, 0);
            return;
        }
    }
    Real(result, 2);
}

void F_PositionEmpty(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    // Passes the same -3 target as the two-argument place_empty, and no list, since one hit is
    // enough to decide.
    const CInstance* hit =
        Command_InstancePosition(F(args, argc, 0), F(args, argc, 1), SpatialTree_CallerKind(self), -3, nullptr);
    Real(result, hit == nullptr ? 1 : 0);
}

void F_PositionMeeting(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    Real(result, 0);
    const float x = F(args, argc, 0), y = F(args, argc, 1);
    const char* query = "position_meeting";
    bool hit = false;
    ForEachHandle(Handle(args, argc, 2), [&](const RValue* h) {
        if (IsTileMap(h)) {
            hit = Tilemap_PointPlace(x, y, RValue_RefIndex(h), nullptr);
        } else {
            int32_t target = TargetOf(h, query);
            // The ids are filled in for each entry of the handle, so -1 and -2 also work inside an
            // array. Without a matching instance the number goes on unchanged.
            if (target == -1 && IsInstance(self)) target = self->id;
            if (target == -2 && IsInstance(other)) target = other->id;
            // Asks for a precise test with notme off, so the caller itself can be the hit.
            hit = Command_CollisionPoint(self, x, y, target, true, false, nullptr) != nullptr;
        }
        // Returning false ends the walk at the first hit; going on would let a later miss
        // overwrite hit.
        return !hit;
    });
    if (hit) Real(result, 1);
}

// The number in a row matches the arguments its function reads, except for place_empty, whose
// third is optional. Keep it in step when a function reads another argument.
const BuiltinRow kCollisionRows[] = {
    {"place_free", 2, F_PlaceFree},
    {"place_empty", 2, F_PlaceEmpty},
    {"place_meeting", 3, F_PlaceMeeting},
    {"place_snapped", 2, F_PlaceSnapped},
    {"distance_to_point", 2, F_DistanceToPoint},
    {"distance_to_object", 1, F_DistanceToObject},
    {"collision_point", 5, F_CollisionPoint},
    {"collision_point_list", 7, F_CollisionPointList},
    {"collision_rectangle", 7, F_CollisionRectangle},
    {"collision_rectangle_list", 9, F_CollisionRectangleList},
    {"collision_circle", 6, F_CollisionCircle},
    {"collision_circle_list", 8, F_CollisionCircleList},
    {"collision_ellipse", 7, F_CollisionEllipse},
    {"collision_ellipse_list", 9, F_CollisionEllipseList},
    {"collision_line", 7, F_CollisionLine},
    {"collision_line_list", 9, F_CollisionLineList},
    {"position_empty", 2, F_PositionEmpty},
    {"position_meeting", 3, F_PositionMeeting},
    {"point_in_rectangle", 6, F_PointInRectangle},
    {"point_in_triangle", 8, F_PointInTriangle},
    {"point_in_circle", 5, F_PointInCircle},
    {"rectangle_in_rectangle", 8, F_RectangleInRectangle},
    {"rectangle_in_triangle", 10, F_RectangleInTriangle},
    {"rectangle_in_circle", 7, F_RectangleInCircle},
};

}  // namespace

// The span refers to a constant static array, so it stays valid for the whole run and needs no
// release.
std::span<const BuiltinRow> Builtins_CollisionRows() { return kCollisionRows; }
