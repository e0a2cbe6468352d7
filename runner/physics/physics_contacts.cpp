// The contact stack and the contact listener.
#include "runner/physics/physics_contacts.h"

#include <algorithm>

#include "runner/physics/physics_world.h"
#include "runner/vm/console.h"

// Collects the contacts of the world's steps into a stack with one entry per pair of logical
// fixtures, to be popped later. The listener hands contacts to the world, and Push turns a library
// contact into world points and passes it to Record, which adds a manifold to the pair's entry or
// starts a new one. A lookup from pair to entry index avoids scanning the stack. That lookup is
// emptied only when the last entry is popped, so Record checks what it finds there.
int32_t PhysicsContactEntry::PointCount() const {
    int32_t total = 0;
    for (int32_t k = 0; k < manifoldCount; ++k) total += manifolds[k].pointCount;
    return total;
}

// Numbers the points across all manifolds: with counts 2 and 1, n = 2 is point 0 of manifold 1.
// The outputs stay unwritten when it returns false.
bool PhysicsContactEntry::FindPoint(int32_t n, int32_t* manifold, int32_t* point) const {
    if (n < 0) return false;
    int32_t before = 0;
    for (int32_t k = 0; k < manifoldCount; ++k) {
        const int32_t total = before + manifolds[k].pointCount;
        if (total > n) {
            *manifold = k;
            *point = n - before;
            return true;
        }
        before = total;
    }
    return false;
}

PhysicsContactStack::PhysicsContactStack()
    : entries_(std::make_unique<PhysicsContactEntry[]>(size_t(PHYSICS_CONTACT_STACK_STEP))) {}

PhysicsContactStack::~PhysicsContactStack() { pairs_.Destroy(); }

// The result is always from 1 to 0x7FFFFFFF: the mask keeps it non-negative and 0 is turned into
// 1.
int32_t PhysicsContactStack::PairTraits::Hash(const PairKey& key) {
    // Fixture records are heap blocks: their low bits say little.
    uint64_t h = (uint64_t(key.low) >> 4) * 0x9E3779B97F4A7C15ull;
    h ^= (uint64_t(key.high) >> 4) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    const auto hash = int32_t(h & 0x7FFFFFFFu);
    return hash == 0 ? 1 : hash;
}

// Ordering the addresses gives (a, b) and (b, a) the same key.
PhysicsContactStack::PairKey PhysicsContactStack::KeyOf(const PhysicsFixtureRecord* a,
                                                        const PhysicsFixtureRecord* b) {
    const auto x = reinterpret_cast<uintptr_t>(a);
    const auto y = reinterpret_cast<uintptr_t>(b);
    return PairKey{std::min(x, y), std::max(x, y)};
}

void PhysicsContactStack::Push(b2Contact* contact) {
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    PhysicsFixtureRecord* recordA = PhysicsAdapter_Record(a);
    PhysicsFixtureRecord* recordB = PhysicsAdapter_Record(b);
    // A disowned body's fixtures (its instance gone while the world stepped)
    // have no record: no instance to tell.
    if (recordA == nullptr || recordB == nullptr) return;
    const b2Manifold* manifold = contact->GetManifold();
    b2WorldManifold world;
    // The library leaves a manifold of no points (a sensor's) untouched.
    world.normal.SetZero();
    world.points[0].SetZero();
    world.points[1].SetZero();
    world.Initialize(manifold, a->GetBody()->GetTransform(), a->GetShape()->m_radius, b->GetBody()->GetTransform(),
                     b->GetShape()->m_radius);
    PhysicsWorldManifold stored;
    stored.normal = world.normal;
    for (int32_t k = 0; k < manifold->pointCount && k < 2; ++k) stored.points[k] = world.points[k];
    Record(recordA, recordB, *manifold, stored);
}

void PhysicsContactStack::Record(PhysicsFixtureRecord* fixtureA, PhysicsFixtureRecord* fixtureB,
                                 const b2Manifold& manifold, const PhysicsWorldManifold& world) {
    const PairKey key = KeyOf(fixtureA, fixtureB);
    const PairSlot* slot = pairs_.Find(key);
    PhysicsContactEntry* entry = nullptr;
    // The index can be stale: after Pop it may lie at or above count_, or another pair may since
    // have taken that position. The fixtures are therefore compared as well, in either order.
    if (slot != nullptr && slot->index < count_) {
        PhysicsContactEntry& found = entries_[size_t(slot->index)];
        if ((found.fixtureA == fixtureA && found.fixtureB == fixtureB) ||
            (found.fixtureA == fixtureB && found.fixtureB == fixtureA)) {
            entry = &found;
        }
    }
    if (entry != nullptr) {
        if (entry->manifoldCount >= PHYSICS_CONTACT_MANIFOLDS) {
            g_pOutputConsole->Output("WARNING: Too many manifolds in collision\n");
            return;
        }
        PhysicsWorldManifold oriented = world;
        // A later contact of the pair may list the fixtures the other way
        // round: its normal is turned to point from the entry's A to its B,
        // which the normal query relies on.
        if (entry->fixtureA != fixtureA) oriented.normal = -oriented.normal;
        entry->manifolds[entry->manifoldCount] = manifold;
        entry->worldManifolds[entry->manifoldCount] = oriented;
        ++entry->manifoldCount;
        return;
    }
    if (count_ == capacity_) Grow();
    // Entries are reused without being wiped, so manifolds at or beyond manifoldCount may be left
    // over from an earlier pair.
    PhysicsContactEntry& fresh = entries_[size_t(count_)];
    fresh.manifoldCount = 1;
    fresh.fixtureA = fixtureA;
    fresh.fixtureB = fixtureB;
    fresh.manifolds[0] = manifold;
    fresh.worldManifolds[0] = world;
    pairs_.Insert(PairSlot{key, count_, 0});
    ++count_;
}

// Moves the entries to a new array, so pointers into the old one, including those from Pop, end
// here.
void PhysicsContactStack::Grow() {
    const int32_t capacity = capacity_ + PHYSICS_CONTACT_STACK_STEP;
    auto grown = std::make_unique<PhysicsContactEntry[]>(size_t(capacity));
    std::copy(entries_.get(), entries_.get() + count_, grown.get());
    entries_ = std::move(grown);
    capacity_ = capacity;
}

// The entry stays in the array, and its contents last only until the next new pair is recorded
// over it.
PhysicsContactEntry* PhysicsContactStack::Pop() {
    if (count_ == 0) return nullptr;
    PhysicsContactEntry* entry = &entries_[size_t(--count_)];
    // Empty again: the next frame's pairs start afresh.
    if (count_ == 0 && pairs_.count > 0) pairs_.Clear();
    return entry;
}

// Entries keep their place with a null side, so whoever pops them must expect null. Entries
// already popped are not reached.
void PhysicsContactStack::ClearFixture(const PhysicsFixtureRecord* fixture) {
    for (int32_t k = 0; k < count_; ++k) {
        PhysicsContactEntry& entry = entries_[size_t(k)];
        if (entry.fixtureA == fixture) entry.fixtureA = nullptr;
        if (entry.fixtureB == fixture) entry.fixtureB = nullptr;
    }
}

// The library never solves sensor contacts, so they get no PostSolve and are recorded as they
// begin. Solid ones wait for PostSolve, which avoids recording them twice.
void CRunnerContactListener::BeginContact(b2Contact* contact) {
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) world_->RecordContact(contact);
}

void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) {
    world_->RecordContact(contact);
}
