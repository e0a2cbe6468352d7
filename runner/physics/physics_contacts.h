// The contacts a physics world records while the library steps, to be turned
// into collision events after the steps: the contact stack of one frame and
// the listener that feeds it. Contacts are recorded under the logical
// fixtures of the adapter, so the pieces of a cut polygon or a chain's edges
// touching one other fixture add up in one entry. Main thread only; the
// listener runs inside the library's step, where it only records.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>

#include "runner/core/hash_map.h"
#include "runner/physics/physics_adapter.h"

class CPhysicsWorld;

// Most manifolds one entry holds; a further contact of the pair in the same
// frame is logged and dropped.
constexpr int32_t PHYSICS_CONTACT_MANIFOLDS = 8;
// Entries a new stack holds, and how many more each growth adds.
constexpr int32_t PHYSICS_CONTACT_STACK_STEP = 10;

// A manifold in world metres: the normal from the contact's fixture A to its
// fixture B and the two points (those past the manifold's point count are 0).
struct PhysicsWorldManifold {
    b2Vec2 normal{0.0f, 0.0f};
    b2Vec2 points[2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};
};

// One fixture pair's contacts of a frame, in the order recorded. Either
// fixture is cleared to null when it is removed before its events run.
struct PhysicsContactEntry {
    int32_t manifoldCount = 0;
    PhysicsFixtureRecord* fixtureA = nullptr;
    PhysicsFixtureRecord* fixtureB = nullptr;
    b2Manifold manifolds[PHYSICS_CONTACT_MANIFOLDS] = {};
    PhysicsWorldManifold worldManifolds[PHYSICS_CONTACT_MANIFOLDS] = {};

    // The sum of the manifolds' point counts.
    int32_t PointCount() const;
    // The manifold holding point number n (numbered from 0 through the
    // manifolds in order) and the point's place in it; false when n is not
    // below the point count.
    bool FindPoint(int32_t n, int32_t* manifold, int32_t* point) const;
};

// The contacts of the frame: pushed only inside the world's steps, popped
// only by its event step, so it is empty between frames. The array grows by
// PHYSICS_CONTACT_STACK_STEP entries (copied over) and never shrinks; an
// entry popped stays where it is until the next push, which the event step
// never makes.
class PhysicsContactStack {
public:
    PhysicsContactStack();
    ~PhysicsContactStack();
    PhysicsContactStack(const PhysicsContactStack&) = delete;
    PhysicsContactStack& operator=(const PhysicsContactStack&) = delete;

    // Records the library contact under its two logical fixtures (nothing
    // for a fixture that has no record), with its world manifold from the
    // two transforms and shape radii.
    void Push(b2Contact* contact);
    // Records one manifold of the pair: added to the pair's entry (the
    // fixtures in either order) or a new entry. A ninth manifold of the pair
    // writes "WARNING: Too many manifolds in collision\n" to the output
    // console and is dropped. The normal is stored pointing from the entry's
    // fixture A towards its fixture B, whichever order the contact had.
    void Record(PhysicsFixtureRecord* fixtureA, PhysicsFixtureRecord* fixtureB, const b2Manifold& manifold,
                const PhysicsWorldManifold& world);
    // The last entry, removed (it stays valid until the next push), or null
    // when the stack is empty.
    PhysicsContactEntry* Pop();
    // Clears the fixture from every live entry (those below the count), so
    // that a removed fixture gives no event.
    void ClearFixture(const PhysicsFixtureRecord* fixture);

    int32_t Count() const { return count_; }
    int32_t Capacity() const { return capacity_; }
    // Live entry k (below the count).
    PhysicsContactEntry& Entry(int32_t k) { return entries_[size_t(k)]; }

private:
    // The pair's entry among the live ones, found through the pair index.
    struct PairKey {
        uintptr_t low = 0, high = 0;
    };
    struct PairSlot {
        PairKey key;
        int32_t index = 0;
        int32_t hash = 0;
    };
    struct PairTraits : HashMapRules {
        using Key = PairKey;
        using Entry = PairSlot;
        static int32_t Hash(const PairKey& key);
        static PairKey KeyOf(const PairSlot& slot) { return slot.key; }
        static bool Equal(const PairKey& a, const PairKey& b) { return a.low == b.low && a.high == b.high; }
    };
    static PairKey KeyOf(const PhysicsFixtureRecord* a, const PhysicsFixtureRecord* b);
    void Grow();

    std::unique_ptr<PhysicsContactEntry[]> entries_;
    int32_t count_ = 0;
    int32_t capacity_ = PHYSICS_CONTACT_STACK_STEP;
    // Pairs of the live entries to their index. An index the stack no longer
    // holds for that pair (popped, or a fixture cleared) counts as absent.
    HashMap<PairTraits> pairs_;
};

// The world's contact listener: sensor contacts when they begin (the library
// never solves them), every other contact each time the library reports it
// solved. Nothing else happens inside the step.
class CRunnerContactListener : public b2ContactListener {
public:
    explicit CRunnerContactListener(CPhysicsWorld* world) : world_(world) {}

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact*) override {}
    void PreSolve(b2Contact*, const b2Manifold*) override {}
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

private:
    CPhysicsWorld* world_;
};
