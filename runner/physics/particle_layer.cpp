// The particle layer's storage: creation of particles and groups, joins,
// marking in shapes, the removal of marked particles and the group figures.
#include "runner/physics/particle_layer.h"

#include <algorithm>
#include <cmath>

namespace {

// A shape placed at a transform, ready for point tests: a circle, or a
// convex polygon (either winding) in world metres.
struct PlacedShape {
    bool circle = false;
    b2Vec2 centre{0.0f, 0.0f};
    float radius = 0.0f;
    b2Vec2 points[PHYSICS_MAX_POLYGON_POINTS];
    int32_t count = 0;
    // Set by Place along with the shape; CreateGroup sizes its grid from it, while Holds doesn't
    // consult it.
    b2AABB bounds;
};

// Fills placed with the shape in world space and answers false for a kind that is neither circle
// nor polygon, leaving placed without a usable shape. Callers must check the answer before calling
// Holds.
bool Place(const PhysicsShape& shape, const b2Transform& transform, PlacedShape* placed) {
    if (shape.kind == PHYSICS_SHAPE_CIRCLE) {
        placed->circle = true;
        placed->centre = b2Mul(transform, shape.centre);
        // A negative radius would put the lower bound above the upper one, so its size alone
        // counts.
        placed->radius = std::fabs(shape.radius);
        const b2Vec2 r(placed->radius, placed->radius);
        placed->bounds.lowerBound = placed->centre - r;
        placed->bounds.upperBound = placed->centre + r;
        return true;
    }
    if (shape.kind != PHYSICS_SHAPE_POLYGON) return false;
    b2Vec2 hull[PHYSICS_MAX_POLYGON_POINTS];
    // Points past PHYSICS_MAX_POLYGON_POINTS are dropped, as hull has no room for more. The hull
    // is built in local space and transformed afterwards.
    int32_t n = PhysicsAdapter_ConvexHull(
        shape.points.data(), int32_t(std::min(shape.points.size(), size_t(PHYSICS_MAX_POLYGON_POINTS))), hull);
    if (n == 0) {
        // What the library takes for a polygon it cannot build: the box of
        // half size 1 m.
        hull[0] = b2Vec2(-1.0f, -1.0f);
        hull[1] = b2Vec2(1.0f, -1.0f);
        hull[2] = b2Vec2(1.0f, 1.0f);
        hull[3] = b2Vec2(-1.0f, 1.0f);
        n = 4;
    }
    placed->count = n;
    for (int32_t i = 0; i < n; ++i) placed->points[i] = b2Mul(transform, hull[i]);
    placed->bounds.lowerBound = placed->bounds.upperBound = placed->points[0];
    for (int32_t i = 1; i < n; ++i) {
        placed->bounds.lowerBound = b2Min(placed->bounds.lowerBound, placed->points[i]);
        placed->bounds.upperBound = b2Max(placed->bounds.upperBound, placed->points[i]);
    }
    return true;
}

// A point is inside a convex polygon when it lies on the same side of every edge, so cross
// products of both signs mean outside. A zero product sets neither flag, which makes points on the
// outline count as inside and lets either winding work.
bool Holds(const PlacedShape& s, b2Vec2 p) {
    if (s.circle) return b2DistanceSquared(p, s.centre) <= s.radius * s.radius;
    bool negative = false, positive = false;
    for (int32_t i = 0; i < s.count; ++i) {
        const b2Vec2 a = s.points[i], b = s.points[(i + 1) % s.count];
        const float c = b2Cross(b - a, p - a);
        if (c < 0.0f) negative = true;
        if (c > 0.0f) positive = true;
        if (negative && positive) return false;
    }
    return true;
}

bool FiniteTransform(const b2Transform& t) {
    return std::isfinite(t.p.x) && std::isfinite(t.p.y) && std::isfinite(t.q.s) && std::isfinite(t.q.c);
}

}  // namespace

bool PhysicsParticles_ShapeHolds(const PhysicsShape& shape, const b2Transform& transform, b2Vec2 point) {
    PlacedShape placed;
    return Place(shape, transform, &placed) && Holds(placed, point);
}

PhysicsParticleSystem::PhysicsParticleSystem(GroupGone onGroupGone, void* context)
    : onGroupGone_(onGroupGone), context_(context) {}

PhysicsParticleSystem::~PhysicsParticleSystem() = default;

// Grows all six arrays together; index i must mean the same particle in each of them, so nothing
// else should push to just one.
void PhysicsParticleSystem::Append(uint32_t flags, b2Vec2 position, b2Vec2 velocity, PhysicsParticleColour colour,
                                   int32_t category, PhysicsParticleGroup* group) {
    flags_.push_back(flags);
    positions_.push_back(position);
    velocities_.push_back(velocity);
    colours_.push_back(colour);
    categories_.push_back(category);
    groupOf_.push_back(group);
}

// Answers the new particle's index, or -1 when full. The index isn't a lasting handle: JoinGroups
// and RemoveMarked both move particles.
int32_t PhysicsParticleSystem::CreateParticle(uint32_t flags, b2Vec2 position, b2Vec2 velocity,
                                              PhysicsParticleColour colour, int32_t category) {
    if (Full()) return -1;
    Append(flags, position, velocity, colour, category, nullptr);
    return Count() - 1;
}

// Fills the shape with particles on a square grid and never answers null: a bad transform, radius
// or shape, or too large a grid, yields an empty group. The particles are appended one after
// another, so the group is the contiguous range from first, count long.
PhysicsParticleGroup* PhysicsParticleSystem::CreateGroup(const PhysicsParticleGroupFill& fill,
                                                         const PhysicsShape& shape) {
    auto owned = std::make_unique<PhysicsParticleGroup>();
    PhysicsParticleGroup* group = owned.get();
    group->first = Count();
    group->groupFlags = fill.groupFlags;
    group->strength = fill.strength;
    group->position = fill.position;
    group->angle = fill.angle;
    groups_.push_back(std::move(owned));

    const b2Transform transform(fill.position, b2Rot(fill.angle));
    PlacedShape placed;
    const float stride = 0.75f * 2.0f * radius;
    // Written as a negated comparison so that a stride that is not a number is refused as well as
    // zero or less.
    if (!FiniteTransform(transform) || !(stride > 0.0f) || !Place(shape, transform, &placed)) return group;
    // The grid lies on multiples of the stride; its size is bounded by the
    // shapes' own limits (1e6 m) over a stride that a radius check keeps
    // sensible, and by the maximum count.
    const b2AABB& box = placed.bounds;
    // These are index differences, one less than the number of lines, hence the inclusive loops
    // and the + 1.0 below. With a stride of 0.15 and a box from -0.2 to 0.4 the indices run from
    // -2 to 2: rows is 4 and five rows are tried.
    const double rows = std::floor(double(box.upperBound.y) / stride) - std::floor(double(box.lowerBound.y) / stride);
    const double columns =
        std::floor(double(box.upperBound.x) / stride) - std::floor(double(box.lowerBound.x) / stride);
    if (!(rows >= 0.0 && columns >= 0.0) || (rows + 1.0) * (columns + 1.0) > double(PHYSICS_PARTICLE_GRID_LIMIT)) {
        return group;
    }
    const float startY = std::floor(box.lowerBound.y / stride) * stride;
    const float startX = std::floor(box.lowerBound.x / stride) * stride;
    for (double row = 0; row <= rows; ++row) {
        const float y = startY + float(row) * stride;
        for (double column = 0; column <= columns; ++column) {
            const b2Vec2 p(startX + float(column) * stride, y);
            if (!Holds(placed, p)) continue;
            // Running out of room keeps what was placed so far; count already matches it.
            if (Full()) return group;
            const b2Vec2 r = p - fill.position;
            // Rigid motion: the group's linear velocity plus the turn about fill.position, which
            // grows with the distance from it.
            const b2Vec2 v = fill.linearVelocity + b2Cross(fill.angularVelocity, r);
            Append(fill.particleFlags, p, v, fill.colour, fill.category, group);
            ++group->count;
        }
    }
    return group;
}

// Appends b's particles to a's range and then frees b, so pointers to b are dead afterwards. For a
// at 0 to 2, others at 3 to 4 and b at 5 to 8, the rotation starts at 3 with 5 as its middle: b
// lands at 3 to 6, the others move up by 4 to 7, and a ends with 7 particles.
void PhysicsParticleSystem::JoinGroups(PhysicsParticleGroup* a, PhysicsParticleGroup* b) {
    if (a == nullptr || b == nullptr || a == b) return;
    // The arrays between the two ranges are turned so that b's range comes
    // right after a's; the particles passed over shift by b's count.
    int32_t begin, middle, end, shift;
    if (b->first >= a->first + a->count) {
        begin = a->first + a->count;
        middle = b->first;
        end = b->first + b->count;
        shift = b->count;
    } else {
        begin = b->first;
        middle = b->first + b->count;
        end = a->first + a->count;
        shift = -b->count;
        // Here b lay before a, so a's own range slides down by b's count before b's particles are
        // put behind it.
        a->first -= b->count;
    }
    const auto turn = [&](auto& array) {
        std::rotate(array.begin() + begin, array.begin() + middle, array.begin() + end);
    };
    turn(flags_);
    turn(positions_);
    turn(velocities_);
    turn(colours_);
    turn(categories_);
    turn(groupOf_);
    for (const auto& g : groups_) {
        if (g.get() == a || g.get() == b) continue;
        if (g->count > 0 && g->first >= std::min(begin, middle) && g->first < end) g->first += shift;
    }
    // Relabels b's particles while a's count is still the old one, since that marks where they
    // begin.
    for (int32_t i = a->first + a->count; i < a->first + a->count + b->count; ++i) groupOf_[size_t(i)] = a;
    a->count += b->count;
    for (size_t k = 0; k < groups_.size(); ++k) {
        if (groups_[k].get() == b) {
            groups_.erase(groups_.begin() + std::ptrdiff_t(k));
            break;
        }
    }
}

// Only marks the particles; indices and ranges stay valid until RemoveMarked takes them out.
void PhysicsParticleSystem::DestroyGroupParticles(PhysicsParticleGroup* group) {
    if (group == nullptr) return;
    for (int32_t i = group->first; i < group->first + group->count; ++i) flags_[size_t(i)] |= PHYSICS_PARTICLE_ZOMBIE;
}

void PhysicsParticleSystem::DestroyParticlesInShape(const PhysicsShape& shape, const b2Transform& transform) {
    PlacedShape placed;
    if (!FiniteTransform(transform) || !Place(shape, transform, &placed)) return;
    for (size_t i = 0; i < flags_.size(); ++i) {
        if (Holds(placed, positions_[i])) flags_[i] |= PHYSICS_PARTICLE_ZOMBIE;
    }
}

// Closes the gaps in one pass, keeping the order, so each group's survivors stay contiguous. With
// group a at 0 to 2, b at 3 to 4 and particles 1 and 3 marked, a becomes first 0, count 2 and b
// first 2, count 1.
void PhysicsParticleSystem::RemoveMarked() {
    size_t kept = 0;
    for (const auto& g : groups_) g->count = 0;
    for (size_t i = 0; i < flags_.size(); ++i) {
        if ((flags_[i] & PHYSICS_PARTICLE_ZOMBIE) != 0) continue;
        PhysicsParticleGroup* group = groupOf_[i];
        // A count still at zero means this is the group's first survivor, so its new index becomes
        // first. This relies on the counts being cleared above.
        if (group != nullptr && group->count++ == 0) group->first = int32_t(kept);
        if (kept != i) {
            flags_[kept] = flags_[i];
            positions_[kept] = positions_[i];
            velocities_[kept] = velocities_[i];
            colours_[kept] = colours_[i];
            categories_[kept] = categories_[i];
            groupOf_[kept] = group;
        }
        ++kept;
    }
    flags_.resize(kept);
    positions_.resize(kept);
    velocities_.resize(kept);
    colours_.resize(kept);
    categories_.resize(kept);
    groupOf_.resize(kept);
    // Emptied groups go; the world forgets each one before it is freed.
    size_t live = 0;
    for (size_t k = 0; k < groups_.size(); ++k) {
        if (groups_[k]->count == 0) {
            // Gives the callback an empty range at the end of the shrunken arrays instead of a
            // stale index.
            groups_[k]->first = int32_t(kept);
            if (onGroupGone_ != nullptr) onGroupGone_(context_, groups_[k].get());
            groups_[k].reset();
            continue;
        }
        if (live != k) groups_[live] = std::move(groups_[k]);
        ++live;
    }
    groups_.resize(live);
}

// Each particle stands for one square cell of the fill grid: radius 0.1 gives a stride of 0.15, so
// density 2 gives a mass of 0.045.
float PhysicsParticleSystem::ParticleMass() const {
    const float stride = 0.75f * 2.0f * radius;
    return density * stride * stride;
}

// Recomputes the figures from the particles on each call, with the defaults for an empty group.
// The centre and mean velocity must be complete before the second loop, which measures against
// them.
PhysicsParticleGroupFigures PhysicsParticleSystem::Figures(const PhysicsParticleGroup& group) const {
    PhysicsParticleGroupFigures f;
    if (group.count <= 0) return f;
    const float m = ParticleMass();
    const size_t first = size_t(group.first), end = first + size_t(group.count);
    for (size_t i = first; i < end; ++i) {
        f.mass += m;
        f.centre += m * positions_[i];
        f.linearVelocity += m * velocities_[i];
    }
    // A density of zero gives no mass to divide by; the sums then stay as they are.
    if (f.mass > 0.0f) {
        f.centre *= 1.0f / f.mass;
        f.linearVelocity *= 1.0f / f.mass;
    }
    float spin = 0.0f;
    for (size_t i = first; i < end; ++i) {
        const b2Vec2 r = positions_[i] - f.centre;
        f.inertia += m * b2Dot(r, r);
        spin += m * b2Cross(r, velocities_[i] - f.linearVelocity);
    }
    // Spin over inertia is the turning rate: unit masses at x -1 and 1 with vertical velocities -1
    // and 1 give 2 / 2 = 1. Particles all at the centre have no inertia and report 0.
    f.angularVelocity = f.inertia > 0.0f ? spin / f.inertia : 0.0f;
    return f;
}
