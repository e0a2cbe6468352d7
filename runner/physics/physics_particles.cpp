// The world's particle members: single particles, the group definition and
// the group table, deletion, flags, the group queries, the layer's settings
// and the export of particle data into buffers.
#include <cmath>

#include "runner/data/buffer.h"
#include "runner/gfx/draw_colour.h"
#include "runner/physics/physics_assert.h"
#include "runner/physics/physics_world.h"

namespace {

constexpr float kPi = 3.1415927f;

bool Finite(float a) { return std::isfinite(a); }
bool Finite(float a, float b) { return std::isfinite(a) && std::isfinite(b); }

// A runner colour (0xBBGGRR) and an alpha of 0 to 1 as the layer's bytes.
PhysicsParticleColour ColourBytes(uint32_t colour, float alpha) {
    // Red is the lowest byte of the colour: 0x102030 gives r 0x30, g 0x20 and b 0x10.
    PhysicsParticleColour c;
    c.r = uint8_t(colour & 0xFF);
    c.g = uint8_t((colour >> 8) & 0xFF);
    c.b = uint8_t((colour >> 16) & 0xFF);
    c.a = uint8_t(Draw_AlphaByte(alpha));
    return c;
}

}  // namespace

// The constructors hand this to the particle system together with the world, which comes back as
// the untyped first argument. The slot is emptied and not erased, because handles are indices into
// the table and the others must keep their numbers.
void CPhysicsWorld::ForgetParticleGroup(void* world, PhysicsParticleGroup* group) {
    for (PhysicsParticleGroup*& slot : static_cast<CPhysicsWorld*>(world)->particleGroups) {
        if (slot == group) slot = nullptr;
    }
}

PhysicsParticleGroup* CPhysicsWorld::Group(int32_t handle) const {
    // The sign is tested before the cast, as a negative handle would turn into a huge index. A
    // free slot gives null too, so callers need one test for both cases.
    if (handle < 0 || size_t(handle) >= particleGroups.size()) return nullptr;
    return particleGroups[size_t(handle)];
}

// Takes room units and returns the particle system's result, or -1 when a position or velocity is
// not finite, either as given or in metres.
int32_t CPhysicsWorld::CreateParticle(uint32_t flags, float x, float y, float vx, float vy, uint32_t colour,
                                      float alpha, int32_t category) {
    if (!Finite(x, y) || !Finite(vx, vy)) return -1;
    const b2Vec2 p(x * scale, y * scale), v(vx * scale, vy * scale);
    // Tested again because the product can leave the float range: 1e38 is finite, but times a
    // scale of 10 it is infinite.
    if (!Finite(p.x, p.y) || !Finite(v.x, v.y)) return -1;
    return particles_->CreateParticle(flags, p, v, ColourBytes(colour, alpha), category);
}

// Starts a definition that the shape calls and then EndParticleGroup complete. The shape is not
// touched here: the one set last stays until SetParticleGroupCircle, SetParticleGroupBox or
// SetParticleGroupPolygon replaces it.
void CPhysicsWorld::BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float vx,
                                       float vy, float angularVelocity, uint32_t colour, float alpha, float strength,
                                       int32_t category) {
    PhysicsParticleGroupDef& d = particleGroupDef;
    d.particleFlags = flags;
    d.groupFlags = groupFlags;
    d.x = x * scale;
    d.y = y * scale;
    // The angle is negated as well as turned into radians, so 90 becomes about -1.5708. The
    // angular velocity below keeps its sign.
    d.angle = -angle * kPi / 180.0f;
    d.linearVelocityX = vx * scale;
    d.linearVelocityY = vy * scale;
    d.angularVelocity = angularVelocity * kPi / 180.0f;
    d.colour = ColourBytes(colour, alpha);
    d.strength = strength;
    d.destroyAutomatically = true;
    d.category = category;
}

void CPhysicsWorld::SetParticleGroupCircle(float radius) {
    PhysicsShape& shape = particleGroupDef.shape;
    // Starting from a fresh shape drops the points of an earlier polygon or box.
    shape = PhysicsShape{};
    shape.kind = PHYSICS_SHAPE_CIRCLE;
    // A negative radius counts by its size, so -2 makes the same circle as 2.
    shape.radius = std::fabs(radius * scale);
}

void CPhysicsWorld::SetParticleGroupBox(float halfWidth, float halfHeight) {
    // A half size of 0 becomes one room unit before the scale is applied, so the box keeps an
    // area: with a scale of 0.1, hx is 0.1 metres and the box is two room units wide.
    if (halfWidth == 0.0f) halfWidth = 1.0f;
    if (halfHeight == 0.0f) halfHeight = 1.0f;
    const float hx = halfWidth * scale, hy = halfHeight * scale;
    PhysicsShape& shape = particleGroupDef.shape;
    shape = PhysicsShape{};
    shape.kind = PHYSICS_SHAPE_POLYGON;
    // The corners lie around (0, 0); the group's position and angle travel separately in the
    // definition.
    shape.points = {b2Vec2(-hx, -hy), b2Vec2(hx, -hy), b2Vec2(hx, hy), b2Vec2(-hx, hy)};
}

// Leaves a polygon without points, which AddParticleGroupPoint then fills one at a time.
void CPhysicsWorld::SetParticleGroupPolygon() {
    PhysicsShape& shape = particleGroupDef.shape;
    shape = PhysicsShape{};
    shape.kind = PHYSICS_SHAPE_POLYGON;
}

void CPhysicsWorld::AddParticleGroupPoint(float x, float y) {
    PhysicsShape& shape = particleGroupDef.shape;
    // A point is dropped without notice when the shape is a circle or the polygon is full.
    if (shape.kind != PHYSICS_SHAPE_POLYGON || shape.points.size() >= size_t(PHYSICS_MAX_POLYGON_POINTS)) return;
    // The value is not tested here; EndParticleGroup looks at all points together.
    shape.points.push_back(b2Vec2(x * scale, y * scale));
}

// Builds the group from the definition and returns its handle, the index of its slot in
// particleGroups. The definition is left as it was, so a second call without a new one makes
// another group from the same values.
int32_t CPhysicsWorld::EndParticleGroup() {
    const PhysicsParticleGroupDef& d = particleGroupDef;
    PhysicsParticleGroupFill fill;
    fill.particleFlags = d.particleFlags;
    fill.groupFlags = d.groupFlags;
    fill.position = b2Vec2(d.x, d.y);
    fill.angle = d.angle;
    fill.linearVelocity = b2Vec2(d.linearVelocityX, d.linearVelocityY);
    fill.angularVelocity = d.angularVelocity;
    fill.colour = d.colour;
    fill.strength = d.strength;
    fill.category = d.category;
    // A definition holding a value that is not finite makes an empty group
    // (which the next step frees): no such value reaches the step.
    const bool finite = Finite(d.x, d.y) && Finite(d.angle) && Finite(d.linearVelocityX, d.linearVelocityY) &&
                        Finite(d.angularVelocity) && Finite(d.shape.radius);
    // One bad point is enough to drop the whole shape, not just that point.
    bool pointsFinite = true;
    for (const b2Vec2& p : d.shape.points) pointsFinite = pointsFinite && Finite(p.x, p.y);
    PhysicsParticleGroup* group =
        particles_->CreateGroup(fill, finite && pointsFinite ? d.shape : PhysicsShape{});
    // The lowest free slot is taken first, so the number of a deleted or joined group can come to
    // name a new one. Scripts must not keep using a handle after its group is gone.
    for (size_t k = 0; k < particleGroups.size(); ++k) {
        if (particleGroups[k] == nullptr) {
            particleGroups[k] = group;
            return int32_t(k);
        }
    }
    const size_t n = particleGroups.size();
    // Grows by about half and by one slot at least: 0 becomes 1, then 3, 6 and 10. The new slots
    // start as null, which marks them free, and the group takes the first of them.
    particleGroups.resize((n * 3 + 3) / 2, nullptr);
    particleGroups[n] = group;
    return int32_t(n);
}

// Handle a names the joined group afterwards, and handle b becomes free for reuse.
void CPhysicsWorld::JoinParticleGroups(int32_t a, int32_t b) {
    PhysicsParticleGroup* ga = Group(a);
    PhysicsParticleGroup* gb = Group(b);
    // Two equal handles are refused too, since a group cannot be joined to itself.
    if (ga == nullptr || gb == nullptr || ga == gb) return;
    // Emptied before the join, so that the table never keeps a pointer to a group the join has
    // used up.
    particleGroups[size_t(b)] = nullptr;
    particles_->JoinGroups(ga, gb);
}

void CPhysicsWorld::DeleteParticleGroup(int32_t handle) {
    PhysicsParticleGroup* group = Group(handle);
    if (group == nullptr) return;
    // The handle stops working at once, before the particle system deals with the group's
    // particles.
    particleGroups[size_t(handle)] = nullptr;
    particles_->DestroyGroupParticles(group);
}

// Only marks the particle. The arrays are not closed up here, so the other indices still hold
// after the call.
void CPhysicsWorld::DeleteParticle(int32_t index) {
    const bool held = index < particles_->Count() && index >= 0;
    if (held) particles_->Flags()[index] |= PHYSICS_PARTICLE_ZOMBIE;
    // The check gets the result for good and bad indices alike, after the mark has been made.
    PhysicsAssert_Check(held, L"index<m_count && index>=0");
}

// The circle is centred on the shape's own origin, and the transform carries it to (x, y) in
// metres.
void CPhysicsWorld::DeleteParticlesInCircle(float x, float y, float radius) {
    if (!Finite(x, y) || !Finite(radius)) return;
    PhysicsShape shape;
    shape.kind = PHYSICS_SHAPE_CIRCLE;
    shape.radius = radius * scale;
    particles_->DestroyParticlesInShape(shape, b2Transform(b2Vec2(x * scale, y * scale), b2Rot(0.0f)));
}

void CPhysicsWorld::DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight) {
    if (!Finite(x, y) || !Finite(halfWidth, halfHeight)) return;
    const float hx = halfWidth * scale, hy = halfHeight * scale;
    PhysicsShape shape;
    shape.kind = PHYSICS_SHAPE_POLYGON;
    // The box is built around (0, 0) and moved into place by an unrotated transform.
    shape.points = {b2Vec2(-hx, -hy), b2Vec2(hx, -hy), b2Vec2(hx, hy), b2Vec2(-hx, hy)};
    particles_->DestroyParticlesInShape(shape, b2Transform(b2Vec2(x * scale, y * scale), b2Rot(0.0f)));
}

// Points are x, y pairs in room coordinates, so the transform at the end moves nothing.
void CPhysicsWorld::DeleteParticlesInPolygon(const float* points, int32_t count) {
    PhysicsShape shape;
    shape.kind = PHYSICS_SHAPE_POLYGON;
    // A null list or a negative count gives 0 points, and points past the polygon limit are left
    // out.
    const int32_t n = points == nullptr ? 0 : std::min(std::max(count, 0), PHYSICS_MAX_POLYGON_POINTS);
    for (int32_t i = 0; i < n; ++i) {
        // One value that is not finite calls off the whole deletion; nothing has been destroyed
        // yet at this point.
        if (!Finite(points[2 * i], points[2 * i + 1])) return;
        shape.points.push_back(b2Vec2(points[2 * i] * scale, points[2 * i + 1] * scale));
    }
    particles_->DestroyParticlesInShape(shape, b2Transform(b2Vec2(0.0f, 0.0f), b2Rot(0.0f)));
}

void CPhysicsWorld::SetParticleFlags(int32_t index, uint32_t flags) {
    // Replaces the whole set of flags, so a zombie mark from DeleteParticle is lost unless the new
    // flags hold it as well.
    if (index >= 0 && index < particles_->Count()) particles_->Flags()[index] = flags;
}

void CPhysicsWorld::SetParticleCategoryFlags(int32_t category, uint32_t flags) {
    const int32_t* categories = particles_->Categories();
    uint32_t* all = particles_->Flags();
    for (int32_t i = 0; i < particles_->Count(); ++i) {
        // Category 0 stands for every particle, and the old flags are replaced, not merged.
        if (category == 0 || categories[i] == category) all[i] = flags;
    }
}

void CPhysicsWorld::SetParticleGroupFlags(int32_t handle, uint32_t flags) {
    if (PhysicsParticleGroup* group = Group(handle)) group->groupFlags = flags;
}

// A result of 0 can mean either a group without flags or a handle that holds no group.
uint32_t CPhysicsWorld::GetParticleGroupFlags(int32_t handle) const {
    const PhysicsParticleGroup* group = Group(handle);
    return group != nullptr ? group->groupFlags : 0;
}

int32_t CPhysicsWorld::GetParticleGroupCount(int32_t handle) const {
    const PhysicsParticleGroup* group = Group(handle);
    return group != nullptr ? group->count : 0;
}

// The figures of the handle's group; all 0 for a handle that holds none.
PhysicsParticleGroupFigures CPhysicsWorld::GroupFigures(int32_t handle) const {
    const PhysicsParticleGroup* group = Group(handle);
    return group != nullptr ? particles_->Figures(*group) : PhysicsParticleGroupFigures{};
}

// Mass and inertia are returned as the particle system gives them. The centre and the velocity
// below are divided by the scale: at a scale of 0.1, a centre at 3.2 metres reads as 32.
float CPhysicsWorld::GetParticleGroupMass(int32_t handle) const { return GroupFigures(handle).mass; }
float CPhysicsWorld::GetParticleGroupInertia(int32_t handle) const { return GroupFigures(handle).inertia; }
float CPhysicsWorld::GetParticleGroupCentreX(int32_t handle) const { return GroupFigures(handle).centre.x / scale; }
float CPhysicsWorld::GetParticleGroupCentreY(int32_t handle) const { return GroupFigures(handle).centre.y / scale; }
float CPhysicsWorld::GetParticleGroupVelocityX(int32_t handle) const {
    return GroupFigures(handle).linearVelocity.x / scale;
}
float CPhysicsWorld::GetParticleGroupVelocityY(int32_t handle) const {
    return GroupFigures(handle).linearVelocity.y / scale;
}
float CPhysicsWorld::GetParticleGroupAngularVelocity(int32_t handle) const {
    // Undoes the conversion of BeginParticleGroup, so radians a second are read as degrees a
    // second with the same sign.
    return GroupFigures(handle).angularVelocity * 180.0f / kPi;
}

float CPhysicsWorld::GetParticleGroupAngle(int32_t handle) const {
    const PhysicsParticleGroup* group = Group(handle);
    return group != nullptr ? group->angle * 180.0f / kPi : 0.0f;
}

float CPhysicsWorld::GetParticleGroupX(int32_t handle) const {
    const PhysicsParticleGroup* group = Group(handle);
    return group != nullptr ? group->position.x / scale : 0.0f;
}

float CPhysicsWorld::GetParticleGroupY(int32_t handle) const {
    const PhysicsParticleGroup* group = Group(handle);
    return group != nullptr ? group->position.y / scale : 0.0f;
}

// A negative count is stored as 0.
void CPhysicsWorld::SetParticleMaxCount(int32_t count) { particles_->maxCount = std::max(count, 0); }
int32_t CPhysicsWorld::GetParticleMaxCount() const { return particles_->maxCount; }

void CPhysicsWorld::SetParticleRadius(float radius) {
    // The neighbour grid's cells are one diameter: a radius must be a
    // positive number, and no larger than the shapes' own limit, so that
    // the step's squares stay finite.
    const float metres = radius * scale;
    if (std::isfinite(metres) && metres > 0.0f && metres <= PHYSICS_PARTICLE_MAX_RADIUS) particles_->radius = metres;
}
// Gives back room units; after a refused radius this is still the former one.
float CPhysicsWorld::GetParticleRadius() const { return particles_->radius / scale; }

void CPhysicsWorld::SetParticleDensity(float density) {
    // A value that is not finite leaves the former density in place, and damping and gravity scale
    // below follow the same rule. The sign is not tested.
    if (Finite(density)) particles_->density = density;
}
float CPhysicsWorld::GetParticleDensity() const { return particles_->density; }

void CPhysicsWorld::SetParticleDamping(float damping) {
    if (Finite(damping)) particles_->damping = damping;
}
float CPhysicsWorld::GetParticleDamping() const { return particles_->damping; }

void CPhysicsWorld::SetParticleGravityScale(float gravityScale) {
    if (Finite(gravityScale)) particles_->gravityScale = gravityScale;
}
float CPhysicsWorld::GetParticleGravityScale() const { return particles_->gravityScale; }

int32_t CPhysicsWorld::GetParticleCount() const { return particles_->Count(); }

// Writes particles first up to but not including end. Each particle's chosen fields come in a
// fixed order: flags, position, velocity, colour, category. All five make 28 bytes of values; a
// mask of 0x12, for position and category, makes 12.
void CPhysicsWorld::WriteParticleData(IBuffer* buffer, uint32_t flags, int32_t first, int32_t end) {
    const int32_t count = particles_->Count();
    // With 10 particles, 8 to 10 writes the last two and 3 to 3 writes nothing. A first of 10 is
    // refused, and so is any range in an empty world.
    if (buffer == nullptr || !(first >= 0 && first < count && first <= end && end <= count)) return;
    // Keeps the position the buffer has now, for the return at the end.
    const int32_t start = buffer->Seek(1, 0);
    const float toRoom = 1.0f / scale;
    const uint32_t* allFlags = particles_->Flags();
    const b2Vec2* positions = particles_->Positions();
    const b2Vec2* velocities = particles_->Velocities();
    const PhysicsParticleColour* colours = particles_->Colours();
    const int32_t* categories = particles_->Categories();
    // Gives false when the buffer refuses a value. The ok tests below then skip the remaining
    // fields of that particle.
    const auto write = [buffer](int32_t type, double value) {
        const RValue v = RValue_MakeReal(value);
        return buffer->Write(type, &v) == BUFFER_OK;
    };
    for (int32_t i = first; i < end; ++i) {
        bool ok = true;
        // A double holds every 32-bit integer exactly, so flags, colour and category lose nothing
        // on the way.
        if ((flags & 0x1) != 0) ok = ok && write(buffer_u32, double(allFlags[i]));
        if ((flags & 0x2) != 0) {
            ok = ok && write(buffer_f32, double(positions[i].x * toRoom));
            ok = ok && write(buffer_f32, double(positions[i].y * toRoom));
        }
        if ((flags & 0x4) != 0) {
            ok = ok && write(buffer_f32, double(velocities[i].x * toRoom));
            ok = ok && write(buffer_f32, double(velocities[i].y * toRoom));
        }
        if ((flags & 0x8) != 0) {
            const PhysicsParticleColour& c = colours[i];
            // Blue is the lowest byte here and red the third, unlike the word used for drawing: a
            // 255, r 48, g 32, b 16 give 0xFF302010.
            const uint32_t word = uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
            ok = ok && write(buffer_u32, double(word));
        }
        if ((flags & 0x10) != 0) ok = ok && write(buffer_s32, double(categories[i]));
        // A buffer that takes no more ends the export.
        if (!ok) break;
    }
    // Done after a refused write too, so the buffer always stands where the export began and not
    // behind the written data.
    buffer->Seek(0, start);
}

void CPhysicsWorld::WriteParticleData(IBuffer* buffer, uint32_t flags) {
    WriteParticleData(buffer, flags, 0, particles_->Count());
}

void CPhysicsWorld::WriteParticleGroupData(IBuffer* buffer, uint32_t flags, int32_t handle) {
    const PhysicsParticleGroup* group = Group(handle);
    // A group's particles lie side by side in the arrays, so a single range covers them.
    if (group != nullptr) WriteParticleData(buffer, flags, group->first, group->first + group->count);
}

void CPhysicsWorld::WriteParticleDataOf(IBuffer* buffer, uint32_t flags, int32_t index) {
    // Keeps index + 1 from overflowing. Other bad indices, negative ones included, fail the range
    // test of the call.
    if (index < INT32_MAX) WriteParticleData(buffer, flags, index, index + 1);
}
