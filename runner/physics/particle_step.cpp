// The particle layer's step. Positions are predicted from the velocities
// and then corrected (neighbours pushed apart, particles pushed out of
// fixtures); the new velocity is what the particle moved over the step, so
// a particle held still by its neighbours or a floor comes to rest.
#include <algorithm>
#include <cmath>

#include "runner/physics/particle_layer.h"

namespace {

// Share of a pair's overlap taken back in one step.
constexpr float kPressure = 0.5f;
// Neighbours that lie on one point are pushed apart along x.
constexpr float kCoincident = 1e-12f;

// A cell coordinate kept well inside int32 whatever the position.
int32_t CellCoord(float value, float inverseCell) {
    const float c = std::floor(value * inverseCell);
    if (!(c > -1e9f)) return -1000000000;
    if (!(c < 1e9f)) return 1000000000;
    return int32_t(c);
}

uint32_t CellHash(int32_t cx, int32_t cy) { return uint32_t(cx) * 73856093u ^ uint32_t(cy) * 19349663u; }

// The fixture callback of the collision pass: every fixture whose box holds
// the particle's pushes it out along the nearest surface normal.
class FixturePush : public b2QueryCallback {
public:
    b2Vec2 position{0.0f, 0.0f};
    b2Vec2 start{0.0f, 0.0f};
    float margin = 0.0f;

    bool ReportFixture(b2Fixture* fixture) override {
        if (fixture->IsSensor()) return true;
        const b2Transform& xf = fixture->GetBody()->GetTransform();
        const b2Vec2 local = b2MulT(xf, position);
        b2Vec2 normal(0.0f, 0.0f);
        float depth = 0.0f;
        if (!Penetration(fixture->GetShape(), local, &normal, &depth)) return true;
        const b2Vec2 n = b2Mul(xf.q, normal);
        position += depth * n;
        // Friction takes from the step's sliding in proportion to the push.
        const b2Vec2 moved = position - start;
        const b2Vec2 tangent = moved - b2Dot(moved, n) * n;
        const float slide = tangent.Length();
        const float stop = fixture->GetFriction() * depth;
        if (slide > 0.0f) position -= (std::min(slide, stop) / slide) * tangent;
        return true;
    }

private:
    // Whether the point (body metres) lies closer than the margin to the
    // inside of the shape; the way out and how far.
    bool Penetration(const b2Shape* shape, b2Vec2 p, b2Vec2* normal, float* depth) const {
        switch (shape->GetType()) {
        case b2Shape::e_circle: {
            const auto* circle = static_cast<const b2CircleShape*>(shape);
            const b2Vec2 d = p - circle->m_p;
            const float reach = circle->m_radius + margin;
            const float length = d.Length();
            if (length >= reach) return false;
            *normal = length > kCoincident ? (1.0f / length) * d : b2Vec2(0.0f, -1.0f);
            *depth = reach - length;
            return true;
        }
        case b2Shape::e_polygon: {
            const auto* polygon = static_cast<const b2PolygonShape*>(shape);
            float best = -b2_maxFloat;
            int32_t edge = 0;
            for (int32_t i = 0; i < polygon->m_count; ++i) {
                const float s = b2Dot(polygon->m_normals[i], p - polygon->m_vertices[i]);
                if (s > best) {
                    best = s;
                    edge = i;
                }
            }
            if (polygon->m_count == 0 || best >= margin) return false;
            *normal = polygon->m_normals[edge];
            *depth = margin - best;
            return true;
        }
        case b2Shape::e_edge: {
            const auto* e = static_cast<const b2EdgeShape*>(shape);
            const b2Vec2 a = e->m_vertex1, b = e->m_vertex2, ab = b - a;
            const float length2 = b2Dot(ab, ab);
            const float t = length2 > 0.0f ? b2Clamp(b2Dot(p - a, ab) / length2, 0.0f, 1.0f) : 0.0f;
            const b2Vec2 d = p - (a + t * ab);
            const float length = d.Length();
            if (length >= margin) return false;
            if (length > kCoincident) {
                *normal = (1.0f / length) * d;
            } else {
                b2Vec2 side(ab.y, -ab.x);
                *normal = side.Length() > 0.0f ? (1.0f / side.Length()) * side : b2Vec2(0.0f, -1.0f);
            }
            *depth = margin - length;
            return true;
        }
        default:
            return false;
        }
    }
};

}  // namespace

void PhysicsParticleSystem::BuildGrid() {
    const size_t n = flags_.size();
    size_t tableSize = 64;
    while (tableSize < 2 * n) tableSize *= 2;
    const float inverseCell = 1.0f / (2.0f * radius);
    cellOf_.resize(n);
    sorted_.resize(n);
    cellStart_.assign(tableSize + 1, 0);
    const uint32_t mask = uint32_t(tableSize - 1);
    for (size_t i = 0; i < n; ++i) {
        const b2Vec2 p = before_[i];
        cellOf_[i] = CellHash(CellCoord(p.x, inverseCell), CellCoord(p.y, inverseCell)) & mask;
        ++cellStart_[cellOf_[i] + 1];
    }
    for (size_t k = 1; k <= tableSize; ++k) cellStart_[k] += cellStart_[k - 1];
    // Each cell's run filled from its start, which moves the start to the
    // run's end; one shift puts every start back.
    for (size_t i = 0; i < n; ++i) sorted_[size_t(cellStart_[cellOf_[i]]++)] = int32_t(i);
    for (size_t k = tableSize; k > 0; --k) cellStart_[k] = cellStart_[k - 1];
    cellStart_[0] = 0;
}

void PhysicsParticleSystem::SolveNeighbours(bool push) {
    const float diameter = 2.0f * radius;
    const float inverseCell = 1.0f / diameter;
    const uint32_t mask = uint32_t(cellStart_.size() - 2);
    const float damp = b2Clamp(damping, 0.0f, 1.0f);
    // The pairs closer than one diameter: damping of their relative normal
    // velocity at the step's start, or the push apart of their predicted
    // places.
    if (push) {
        push_.assign(flags_.size(), b2Vec2(0.0f, 0.0f));
    }
    {
        const std::vector<b2Vec2>& at = push ? positions_ : before_;
        for (size_t i = 0; i < flags_.size(); ++i) {
            const int32_t cx = CellCoord(before_[i].x, inverseCell), cy = CellCoord(before_[i].y, inverseCell);
            uint32_t seen[9];
            int32_t seenCount = 0;
            for (int32_t dy = -1; dy <= 1; ++dy) {
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    const uint32_t cell = CellHash(cx + dx, cy + dy) & mask;
                    // Cells that share a hash slot are walked once.
                    if (std::find(seen, seen + seenCount, cell) != seen + seenCount) continue;
                    seen[seenCount++] = cell;
                    for (int32_t k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k) {
                        const size_t j = size_t(sorted_[size_t(k)]);
                        if (j <= i) continue;
                        const float wi = (flags_[i] & PHYSICS_PARTICLE_WALL) != 0 ? 0.0f : 1.0f;
                        const float wj = (flags_[j] & PHYSICS_PARTICLE_WALL) != 0 ? 0.0f : 1.0f;
                        if (wi + wj == 0.0f) continue;
                        // A rigid group's own particles hold their places.
                        const PhysicsParticleGroup* group = groupOf_[i];
                        if (group != nullptr && group == groupOf_[j] &&
                            (group->groupFlags & PHYSICS_PARTICLE_GROUP_RIGID) != 0) {
                            continue;
                        }
                        const b2Vec2 d = at[j] - at[i];
                        const float distance2 = b2Dot(d, d);
                        if (distance2 >= diameter * diameter) continue;
                        const float distance = std::sqrt(distance2);
                        const b2Vec2 n = distance2 > kCoincident ? (1.0f / distance) * d : b2Vec2(1.0f, 0.0f);
                        const float share = 1.0f / (wi + wj);
                        if (!push) {
                            // The pair's normal motion is damped both ways:
                            // what a push gave them last step is taken back,
                            // so pressed particles come to rest at a diameter.
                            const float relative = b2Dot(velocities_[j] - velocities_[i], n);
                            const float impulse = damp * relative * share;
                            velocities_[i] += (impulse * wi) * n;
                            velocities_[j] -= (impulse * wj) * n;
                        } else {
                            const float apart = kPressure * (diameter - distance) * share;
                            push_[i] -= (apart * wi) * n;
                            push_[j] += (apart * wj) * n;
                        }
                    }
                }
            }
        }
    }
}

void PhysicsParticleSystem::ApplyPushes() {
    // Each particle takes the sum of its pairs' pushes, held to a quarter
    // diameter a step so that a crowded particle is not thrown.
    const float most = 0.5f * radius;
    for (size_t i = 0; i < flags_.size(); ++i) {
        b2Vec2 d = push_[i];
        const float length = d.Length();
        if (length > most) d *= most / length;
        positions_[i] += d;
    }
}

void PhysicsParticleSystem::CollideWithFixtures(b2World* world) {
    if (world == nullptr || world->GetBodyCount() == 0) return;
    FixturePush push;
    push.margin = radius;
    for (size_t i = 0; i < flags_.size(); ++i) {
        if ((flags_[i] & PHYSICS_PARTICLE_WALL) != 0) continue;
        push.position = positions_[i];
        push.start = before_[i];
        b2AABB box;
        box.lowerBound = push.position - b2Vec2(radius, radius);
        box.upperBound = push.position + b2Vec2(radius, radius);
        world->QueryAABB(&push, box);
        positions_[i] = push.position;
    }
}

void PhysicsParticleSystem::MoveRigidGroups(float dt) {
    for (const auto& owned : groups_) {
        PhysicsParticleGroup& g = *owned;
        if ((g.groupFlags & PHYSICS_PARTICLE_GROUP_RIGID) == 0 || g.count <= 0) continue;
        const size_t first = size_t(g.first), end = first + size_t(g.count);
        // The mean motion of what the step did to the group's particles,
        // about their centre at the step's start.
        b2Vec2 centre(0.0f, 0.0f), velocity(0.0f, 0.0f);
        for (size_t i = first; i < end; ++i) {
            centre += before_[i];
            velocity += velocities_[i];
        }
        const float inverseCount = 1.0f / float(g.count);
        centre *= inverseCount;
        velocity *= inverseCount;
        float spin = 0.0f, inertia = 0.0f;
        for (size_t i = first; i < end; ++i) {
            const b2Vec2 r = before_[i] - centre;
            spin += b2Cross(r, velocities_[i] - velocity);
            inertia += b2Dot(r, r);
        }
        const float omega = inertia > 0.0f ? spin / inertia : 0.0f;
        const b2Rot turn(omega * dt);
        const b2Vec2 moved = centre + dt * velocity;
        for (size_t i = first; i < end; ++i) {
            const b2Vec2 r = b2Mul(turn, before_[i] - centre);
            positions_[i] = moved + r;
            velocities_[i] = velocity + b2Cross(omega, r);
        }
        g.position = moved + b2Mul(turn, g.position - centre);
        g.angle += omega * dt;
    }
}

void PhysicsParticleSystem::Step(b2World* world, float dt) {
    RemoveMarked();
    const size_t n = flags_.size();
    if (n == 0 || !(dt > 0.0f) || !std::isfinite(dt)) return;
    before_.assign(positions_.begin(), positions_.end());
    const b2Vec2 gravity = world != nullptr ? (gravityScale * dt) * world->GetGravity() : b2Vec2(0.0f, 0.0f);
    for (size_t i = 0; i < n; ++i) {
        if ((flags_[i] & PHYSICS_PARTICLE_WALL) == 0) velocities_[i] += gravity;
    }
    BuildGrid();
    // Damping acts on the velocities before they move the particles; the
    // push on where they would go.
    SolveNeighbours(false);
    for (size_t i = 0; i < n; ++i) {
        if ((flags_[i] & PHYSICS_PARTICLE_WALL) == 0) positions_[i] = before_[i] + dt * velocities_[i];
    }
    SolveNeighbours(true);
    ApplyPushes();
    CollideWithFixtures(world);
    // What the particle moved is its velocity, held to a diameter a step:
    // corrections may move a particle far, but never throw it.
    const float inverseDt = 1.0f / dt;
    const float most = 2.0f * radius * inverseDt;
    for (size_t i = 0; i < n; ++i) {
        b2Vec2 v = inverseDt * (positions_[i] - before_[i]);
        const float speed = v.Length();
        if (speed > most) v *= most / speed;
        velocities_[i] = v;
        // A particle pushed out of the numbers (from places near the float
        // limit) stays where it was.
        if (!std::isfinite(positions_[i].x) || !std::isfinite(positions_[i].y) || !std::isfinite(speed)) {
            positions_[i] = before_[i];
            velocities_[i].SetZero();
        }
    }
    MoveRigidGroups(dt);
    for (size_t i = 0; i < n; ++i) {
        if ((flags_[i] & PHYSICS_PARTICLE_WALL) == 0) continue;
        positions_[i] = before_[i];
        velocities_[i].SetZero();
    }
}
