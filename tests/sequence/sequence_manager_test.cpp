// The sequence manager's tables: slots sized by the game data with gaps, the
// lowest empty slot and doubling, listing over the whole capacity, exact
// name look-ups, the asset lookup's view, the teardown of an instance, and
// the marking of the sequences that instances and sequence keys name.
#include <vector>

#include "runner/asset/asset_lookup.h"
#include "runner/core/gc.h"
#include "runner/sequence/sequence_manager.h"
#include "tests/sequence/sequence_test_support.h"

namespace sequence_manager_tests {
namespace {

// Drives the manager's static tables directly, without a running game. Sequences and sequence
// instances live in separate slot tables, and the slot number is the object's index or id, so a
// freed slot hands its number to the next object created. Other objects refer to a sequence by
// that number and not by pointer, which is why the last test follows an index across a destroy and
// a new create. Destroying takes an object out of its table; its memory is left to the collector.
class SequenceTables : public SequenceManagerTest {
protected:
    static CSequence* Named(const char* name) {
        auto* sequence = new CSequence();
        sequence->name = name;
        return sequence;
    }
    static std::vector<int32_t> Ids() {
        std::vector<int32_t> ids;
        SequenceManager::ListSequenceIds(ids);
        return ids;
    }
};

TEST_F(SequenceTables, TheGameDataTableKeepsItsGapsAndACreateDoublesIt) {
    SequenceManager::ResetSequenceTable(3);
    ASSERT_TRUE(SequenceManager::PlaceSequence(0, Named("seq_a")));
    ASSERT_TRUE(SequenceManager::PlaceSequence(2, Named("seq_b")));
    EXPECT_FALSE(SequenceManager::PlaceSequence(2, Named("seq_c"))) << "taken";
    EXPECT_FALSE(SequenceManager::PlaceSequence(3, Named("seq_c"))) << "outside";
    // The count is the number of slots the table was reset to, so the gap at 1 is included
    // although only two sequences are placed.
    EXPECT_EQ(SequenceManager::SequenceCount(), 3);
    EXPECT_EQ(SequenceManager::SequenceCapacity(), 3);
    EXPECT_FALSE(SequenceManager::SequenceExists(1));
    EXPECT_EQ(SequenceManager::GetSequenceName(1), nullptr);
    EXPECT_STREQ(SequenceManager::GetSequenceName(2), "seq_b");
    EXPECT_EQ(SequenceManager::GetSequence(2)->index, 2);

    // The table counts as full at 3 of 3 despite its gap, so it doubles to 6 first and only then
    // fills slot 1. The count goes to 4 with three sequences present.
    CSequence* made = SequenceManager::CreateSequence();
    EXPECT_EQ(made->index, 1) << "the lowest empty slot";
    EXPECT_EQ(SequenceManager::SequenceCapacity(), 6);
    EXPECT_EQ(SequenceManager::SequenceCount(), 4);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_TRUE(SequenceManager::ContainsSequence(made));
}

TEST_F(SequenceTables, CreatesTakeTheLowestFreeSlotAndListingCoversTheCapacity) {
    CSequence* first = SequenceManager::CreateSequence();
    CSequence* second = SequenceManager::CreateSequence();
    EXPECT_EQ(first->index, 0);
    EXPECT_EQ(second->index, 1);
    SequenceManager::DestroySequence(first);
    // The pointer is only compared with the table's entries here.
    EXPECT_FALSE(SequenceManager::ContainsSequence(first));
    EXPECT_EQ(SequenceManager::CreateSequence()->index, 0) << "the freed slot is reused";

    SequenceManager::ResetSequenceTable(2);
    SequenceManager::PlaceSequence(0, new CSequence());
    SequenceManager::PlaceSequence(1, new CSequence());
    EXPECT_EQ(SequenceManager::CreateSequence()->index, 2);
    CSequence* third = SequenceManager::CreateSequence();
    EXPECT_EQ(third->index, 3);
    EXPECT_EQ(SequenceManager::SequenceCapacity(), 4);
    // Frees a slot in the middle: three sequences remain, but the last sits at index 3. A listing
    // bounded by the count of 3 would stop at index 2 and miss it.
    SequenceManager::DestroySequence(SequenceManager::GetSequence(2));
    EXPECT_EQ(Ids(), (std::vector<int32_t>{0, 1, 3}));
    EXPECT_EQ(SequenceManager::SequenceCount(), 3);

    // Neither a stranger nor null changes the table.
    SequenceManager::DestroySequence(new CSequence());
    SequenceManager::DestroySequence(nullptr);
    EXPECT_EQ(SequenceManager::SequenceCount(), 3);
    // Just below the range, exactly the capacity, and far beyond it.
    for (int32_t outside : {-1, 4, 1 << 30}) EXPECT_EQ(SequenceManager::GetSequence(outside), nullptr);
}

TEST_F(SequenceTables, NamesMatchExactlyThroughTheManagerAndTheAssetLookup) {
    SequenceManager::CreateSequence();  // unnamed: skipped
    CSequence* intro = SequenceManager::CreateSequence();
    intro->name = "seq_Intro";
    EXPECT_EQ(SequenceManager::FindSequenceByName("seq_Intro"), 1);
    EXPECT_EQ(SequenceManager::GetSequenceByName("seq_Intro"), intro);
    EXPECT_EQ(SequenceManager::FindSequenceByName("seq_intro"), -1) << "letter case counts";
    EXPECT_EQ(SequenceManager::FindSequenceByName(""), -1);
    EXPECT_EQ(SequenceManager::GetSequenceName(0), nullptr) << "unnamed";

    // Starts at no valid kind, so a look-up that fails to set it is noticed.
    AssetKind kind = -1;
    EXPECT_EQ(Asset_FindByName("seq_Intro", &kind), 1);
    EXPECT_EQ(kind, ASSET_SEQUENCE);
    EXPECT_STREQ(Asset_GetName(1, ASSET_SEQUENCE), "seq_Intro");
}

TEST_F(SequenceTables, DestroyingAnInstanceEmptiesItsSlotAndItsParticleSystems) {
    CSequenceInstance* first = SequenceManager::CreateInstance();
    CSequenceInstance* second = SequenceManager::CreateInstance();
    EXPECT_EQ(first->id, 0);
    EXPECT_EQ(second->id, 1);
    TrackPath path;
    path.items = {first};
    first->particleSystems.Insert(path, SequenceParticleSystem{nullptr, -1});
    // Names an object instance that does not exist and marks it as made by the sequence, so the
    // teardown has to cope with an id it cannot resolve.
    first->trackInstances.Insert(path, SequenceTrackInstance{nullptr, -1, 999999, true});

    SequenceManager::DestroyInstance(first);
    EXPECT_EQ(SequenceManager::GetInstance(0), nullptr);
    EXPECT_EQ(SequenceManager::InstanceCount(), 1);
    // The object can still be read after its destroy because no collection has run. The two maps
    // end differently: the particle entries are removed, while the track entry stays with its id
    // set to -1.
    EXPECT_EQ(first->particleSystems.Find(path), nullptr) << "the map is emptied";
    EXPECT_EQ(first->trackInstances.Find(path)->value.instanceId, -1) << "a missing instance is let go";
    // A second destroy of the same object must not lower the count again or empty the slot of
    // another instance.
    SequenceManager::DestroyInstance(first);
    EXPECT_EQ(SequenceManager::InstanceCount(), 1) << "no slot holds it any more";
    EXPECT_EQ(SequenceManager::CreateInstance()->id, 0);
}

TEST_F(SequenceTables, WhatInstancesAndSequenceKeysNameIsReadThroughTheTable) {
    CSequence* played = SequenceManager::CreateSequence();
    auto* instance = new CSequenceInstance();
    instance->sequenceIndex = played->index;
    auto* key = new CSequenceTrackKey();
    key->sequence = played->index;
    // Global variables keep the instance and the key reachable; both know the sequence only by its
    // index.
    global->AddObjectByName("held_instance", instance, 0);
    global->AddObjectByName("held_key", key, 0);
    GC_CollectAll();
    EXPECT_TRUE(Registered(played));

    // Out of the table the index names nothing: the sequence goes, and the
    // next collections mark the slot's new sequence, not the freed one.
    SequenceManager::DestroySequence(played);
    GC_CollectAll();
    EXPECT_FALSE(Registered(played));
    CSequence* next = SequenceManager::CreateSequence();
    // The new sequence gets the freed slot, so the unchanged index in the instance and in the key
    // now names it.
    EXPECT_EQ(next->index, instance->sequenceIndex);
    GC_CollectAll();
    EXPECT_TRUE(Registered(next));
    EXPECT_TRUE(Registered(instance));
    EXPECT_TRUE(Registered(key));
    // Overwriting the globals drops the references, so the objects do not stay alive into later
    // tests.
    global->AddRealByName("held_instance", 0, 0);
    global->AddRealByName("held_key", 0, 0);
}

}  // namespace
}  // namespace sequence_manager_tests
