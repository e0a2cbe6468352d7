// Object types read back from OBJT chunks that the data writer builds: the
// fields by format version, the event table, gaps, the internal object, the
// lookups, and chunks that must fail the load without loading anything.
#include <algorithm>
#include <numeric>
#include <random>

#include "object_test_support.h"
#include "runner/app/game_file.h"
#include "runner/app/game_load.h"
#include "runner/vm/vnl_exception.h"

namespace objtest {
namespace {

using ObjectLoad = ObjectTest;

TEST_F(ObjectLoad, FieldsAndEventsReadBack) {
    ObjectDescription a = Obj("obj_a", {{3, 0, 4}, {2, 5, -1}, {7, 10, 2, true}});
    a.spriteWord = 0x80000005u;  // bit 31 is a flag when bits 28-30 are clear
    a.visible = false;
    a.solid = true;
    a.persistent = true;
    a.depth = -30;
    a.mask = 7;
    ObjectDescription b = Obj("", {}, 0);
    b.spriteWord = 0xFFFFFFFFu;  // -1 stays whole
    b.managed = true;
    ObjectDescription gap;
    gap.present = false;
    ASSERT_TRUE(Load({a, gap, b}));

    EXPECT_EQ(Object_Count(), 4);
    EXPECT_EQ(Object_InternalIndex(), 3);
    EXPECT_STREQ(Object_GetName(3), "__ZQInternalObject__3");
    EXPECT_FALSE(Object_Exists(1));
    EXPECT_STREQ(Object_GetName(1), "<undefined>");

    const ObjectType* oa = ObjectType_Find(0);
    ASSERT_NE(oa, nullptr);
    EXPECT_STREQ(Object_GetName(0), "obj_a");
    EXPECT_EQ(oa->spriteIndex, 5);
    EXPECT_EQ(oa->flags & (OBJECT_FLAG_SOLID | OBJECT_FLAG_VISIBLE | OBJECT_FLAG_PERSISTENT),
              OBJECT_FLAG_SOLID | OBJECT_FLAG_PERSISTENT);
    EXPECT_EQ(oa->depth, -30);
    EXPECT_EQ(oa->maskIndex, 7);
    ASSERT_NE(oa->FindEvent(3, 0), nullptr);
    EXPECT_NE(oa->FindEvent(3, 0)->code, nullptr);
    EXPECT_EQ(oa->FindEvent(3, 0)->code->codeIndex, 4);
    EXPECT_EQ(oa->FindEvent(3, 0)->owner, 0);
    // Code index -1 and an empty action list both give an event without code.
    ASSERT_TRUE(oa->HasEvent(2, 5));
    EXPECT_EQ(oa->FindEvent(2, 5)->code, nullptr);
    ASSERT_TRUE(oa->HasEvent(7, 10));
    EXPECT_EQ(oa->FindEvent(7, 10)->code, nullptr);
    EXPECT_FALSE(oa->HasEvent(3, 1));

    const ObjectType* ob = ObjectType_Find(2);
    ASSERT_NE(ob, nullptr);
    EXPECT_EQ(Object_GetName(2), nullptr);  // an empty name is no name
    EXPECT_EQ(ob->spriteIndex, -1);
    EXPECT_NE(ob->flags & OBJECT_FLAG_MANAGED, 0u);
    EXPECT_TRUE(Object_AnyManaged());
    EXPECT_EQ(ob->parent, oa);
    EXPECT_TRUE(ob->HasAncestor(0));
    EXPECT_FALSE(oa->HasAncestor(0));

    std::vector<int32_t> listed;
    Object_ListIndices(&listed);
    EXPECT_EQ(listed, (std::vector<int32_t>{0}));  // unnamed and internal left out
}

TEST_F(ObjectLoad, PhysicsBlockFollowsTheFormatVersion) {
    struct Case {
        uint8_t version;
        bool usesPhysics;
        float friction;
        bool awake;
        bool kinematic;
        int32_t points;
    };
    const Case cases[] = {
        {5, false, 0.2f, true, false, 0},  // no physics data at all
        {8, true, 0.2f, true, false, 2},   // friction, awake, kinematic take their defaults
        {9, true, 0.75f, false, true, 2},  // all read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.version));
        ObjectDescription o = Obj("obj_body", {{3, 0, 1}});
        o.usesPhysics = true;
        o.sensor = true;
        o.shape = 1;
        o.density = 2.5f;
        o.collisionGroup = -3;
        o.points = {1, 2, 3, 4};
        o.friction = 0.75f;
        o.awake = false;
        o.kinematic = true;
        ASSERT_TRUE(Load({o}, c.version));
        const ObjectType* t = ObjectType_Find(0);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->physics.usesPhysics, c.usesPhysics);
        EXPECT_EQ(t->physics.friction, c.friction);
        EXPECT_EQ(t->physics.awake, c.awake);
        EXPECT_EQ(t->physics.kinematic, c.kinematic);
        EXPECT_EQ(t->physics.pointCount, c.points);
        if (c.points > 0) {
            EXPECT_EQ(t->physics.points, (std::vector<float>{1, 2, 3, 4}));
            EXPECT_EQ(t->physics.density, 2.5f);
            EXPECT_EQ(t->physics.collisionGroup, -3);
        }
        // The event table is found after the physics block in every layout.
        EXPECT_TRUE(t->HasEvent(3, 0));
    }
}

TEST_F(ObjectLoad, NamesAreFoundFirstInTableOrder) {
    ASSERT_TRUE(Load({Obj("twin"), Obj("other"), Obj("twin")}));
    EXPECT_EQ(Object_FindByName("twin"), 0);
    EXPECT_EQ(Object_FindByName("other"), 1);
    EXPECT_EQ(Object_FindByName("Twin"), -1);
    EXPECT_EQ(Object_FindByName("__ZQInternalObject__3"), 3);
}

TEST_F(ObjectLoad, TheJsonDescriptionBuildsTheSameChunk) {
    const char* json = R"({"objects": [
        {"name": "obj_a", "sprite": "0x80000005", "solid": true, "depth": -30, "mask": 7,
         "events": [{"type": 3, "sub": 0, "code": 4}, {"type": 2, "sub": 5, "code": -1}]},
        null,
        {"name": "obj_b", "parent": 0, "managed": true,
         "physics": {"uses": true, "points": [1, 2, 3, 4], "friction": 0.75}}]})";
    databuild::Description fromJson;
    std::string error;
    ASSERT_TRUE(databuild::DescriptionFromJson(json, &fromJson, &error)) << error;
    ObjectDescription a = Obj("obj_a", {{3, 0, 4}, {2, 5, -1}});
    a.spriteWord = 0x80000005u;
    a.solid = true;
    a.depth = -30;
    a.mask = 7;
    ObjectDescription gap;
    gap.present = false;
    ObjectDescription b = Obj("obj_b", {}, 0);
    b.managed = true;
    b.usesPhysics = true;
    b.points = {1, 2, 3, 4};
    b.friction = 0.75f;
    databuild::Description fromStructs;
    fromStructs.objects = std::vector<ObjectDescription>{a, gap, b};
    EXPECT_EQ(databuild::Build(fromJson), databuild::Build(fromStructs));

    for (const char* bad : {R"({"objects": [{"events": [{"sub": 1}]}]})",
                            R"({"objects": [{"events": [{"type": 15}]}]})",
                            R"({"objects": [{"depth": "deep"}]})", R"({"objects": [1]})"}) {
        databuild::Description ignored;
        std::string message;
        EXPECT_FALSE(databuild::DescriptionFromJson(bad, &ignored, &message)) << bad;
        EXPECT_FALSE(message.empty()) << bad;
    }
}

// Every malformed chunk fails with a message and leaves no object behind.
TEST_F(ObjectLoad, MalformedChunksFailCleanly) {
    struct Case {
        const char* what;
        std::function<void(ObjectLoad*)> damage;
    };
    const Case cases[] = {
        {"entry count past the chunk", [](ObjectLoad* t) { t->SetWord(t->chunkAt_, 1000); }},
        {"entry offset outside the file",
         [](ObjectLoad* t) { t->SetWord(t->chunkAt_ + 4, 0xFFFFFF00u); }},
        {"name without terminator",
         [](ObjectLoad* t) {
             const uint32_t entry = t->Word(t->chunkAt_ + 4);
             t->SetWord(entry, uint32_t(t->file_.size() - 2));
             t->file_[t->file_.size() - 2] = 'x';
             t->file_[t->file_.size() - 1] = 'y';
         }},
        {"negative point count",
         [](ObjectLoad* t) { t->SetWord(t->Word(t->chunkAt_ + 4) + 68, 0xFFFFFFFFu); }},
        {"huge point count",
         [](ObjectLoad* t) { t->SetWord(t->Word(t->chunkAt_ + 4) + 68, 0x10000000u); }},
        {"event type count past the file",
         [](ObjectLoad* t) { t->SetWord(t->Word(t->chunkAt_ + 4) + 84, 0x40000000u); }},
        {"event list offset outside the file",
         [](ObjectLoad* t) { t->SetWord(t->Word(t->chunkAt_ + 4) + 88 + 3 * 4, 0xFFFFFFF0u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        databuild::Description d;
        d.objects = std::vector<ObjectDescription>{Obj("obj_a", {{3, 0, 1}}), Obj("obj_b", {}, 0)};
        file_ = databuild::Build(d);
        ASSERT_TRUE(LoadFile(15));  // locates the chunk
        Object_InitTable();
        c.damage(this);
        const ::testing::AssertionResult loaded = LoadFile(15);
        EXPECT_FALSE(loaded);
        EXPECT_NE(std::string(loaded.message()).find("OBJT chunk: "), std::string::npos)
            << loaded.message();
        EXPECT_EQ(Object_Count(), 0);
        EXPECT_FALSE(Object_Exists(0));
    }
}

TEST_F(ObjectLoad, ParentsPassTheirEventsDownNearestFirst) {
    // A: step and destroy; B (child of A): own step; C (child of B): nothing.
    ASSERT_TRUE(Load({Obj("A", {{3, 0, 1}, {1, 0, 2}, {7, 10, 3}}),
                      Obj("B", {{3, 0, 4}, {7, 10, 5}}, 0), Obj("C", {}, 1)}));
    const ObjectType* b = ObjectType_Find(1);
    const ObjectType* c = ObjectType_Find(2);
    EXPECT_EQ(b->FindEvent(3, 0)->owner, 1);
    EXPECT_EQ(b->FindEvent(1, 0)->owner, 0);
    EXPECT_EQ(c->FindEvent(3, 0)->owner, 1);  // the nearest ancestor wins
    EXPECT_EQ(c->FindEvent(1, 0)->owner, 0);
    EXPECT_TRUE(c->HasAncestor(0));
    EXPECT_TRUE(c->HasAncestor(1));
    EXPECT_FALSE(b->HasAncestor(2));
    EXPECT_NE(output.text.find("Collision Event time(microsecs)="), std::string::npos);
}

TEST_F(ObjectLoad, CollisionEventsReachDescendantsWithoutOverriding) {
    // A collides with P and, more specifically, with C2. P has children C1
    // and C2; C2 has child C3. D is a child of A.
    ASSERT_TRUE(Load({Obj("A", {{4, 1, 1}, {4, 3, 2}}), Obj("P"), Obj("C1", {}, 1),
                      Obj("C2", {}, 1), Obj("C3", {}, 3), Obj("D", {}, 0)}));
    const ObjectType* a = ObjectType_Find(0);
    CEvent* withP = a->FindEvent(4, 1);
    CEvent* withC2 = a->FindEvent(4, 3);
    ASSERT_NE(withP, nullptr);
    ASSERT_NE(withC2, nullptr);
    EXPECT_EQ(a->FindEvent(4, 2), withP);
    EXPECT_EQ(a->FindEvent(4, 3), withC2);
    // C3 is reached through the more specific C2 event, not through P's.
    EXPECT_EQ(a->FindEvent(4, 4), withC2);
    const ObjectType* d = ObjectType_Find(5);
    EXPECT_EQ(d->FindEvent(4, 1), withP);
    EXPECT_EQ(d->FindEvent(4, 2), withP);
    EXPECT_EQ(d->FindEvent(4, 3), withC2);
    EXPECT_EQ(d->FindEvent(4, 4), withC2);
}

TEST_F(ObjectLoad, AParentCycleIsRefused) {
    // 0 -> 1 -> 2 -> 0 and 3 -> 3: every walk up these trees would go round.
    ASSERT_TRUE(Load({Obj("A", {{4, 4, 1}}, 1), Obj("B", {{3, 0, 2}}, 2), Obj("C", {{4, 0, 3}}, 0),
                      Obj("Self", {{1, 0, 4}}, 3), Obj("Target", {}, -1)}));
    int32_t linked = 0;
    for (int32_t i = 0; i < 4; ++i) {
        const ObjectType* o = ObjectType_Find(i);
        if (o->parent != nullptr) ++linked;
        EXPECT_FALSE(o->HasAncestor(i)) << i;
    }
    EXPECT_EQ(linked, 2);  // the link that would close the loop is dropped
    EXPECT_EQ(ObjectType_Find(3)->parent, nullptr);
    EXPECT_NE(log.find("parent cycle"), std::string::npos) << log;
    EXPECT_NE(log.find("Self"), std::string::npos) << log;
    // Inheritance still happens along the links that were kept.
    EXPECT_TRUE(ObjectType_Find(0)->HasEvent(3, 0));
}

// 10,000 entries whose name offsets all name one 64 KB text: each copy of
// the name is charged, so the load fails after a few copies.
TEST_F(ObjectLoad, EntriesSharingOneLongNameFailTheLoad) {
    std::vector<ObjectDescription> objects(10000, Obj("o"));
    objects[0].name = std::string(65536, 'n');
    ASSERT_TRUE(Load(objects));
    const uint32_t first = Word(chunkAt_ + 4);
    for (uint32_t i = 1; i < 10000; ++i) SetWord(Word(chunkAt_ + 4 + 4 * i), Word(first));
    Object_InitTable();
    const ::testing::AssertionResult loaded = LoadFile(15);
    ASSERT_FALSE(loaded);
    EXPECT_NE(std::string(loaded.message()).find("more data than the file has room for"), std::string::npos)
        << loaded.message();
    EXPECT_EQ(Object_Count(), 0);
}

// A chain of 50,000 objects, each the parent of the next, links without
// recursion: every object has the root's create event and the last one's
// collision event with the root reaches every descendant of the root.
TEST_F(ObjectLoad, ALongParentChainLinksWithTheRightEvents) {
    constexpr int32_t kCount = 50000;
    std::vector<ObjectDescription> objects;
    objects.reserve(kCount);
    for (int32_t i = 0; i < kCount; ++i) objects.push_back(Obj("", {}, i - 1));
    objects[0].events = {{0, 0, 7}};
    objects[kCount - 1].events = {{4, 0, 9}};
    ASSERT_TRUE(Load(objects));
    for (int32_t i : {0, 1, kCount / 2, kCount - 1}) {
        const ObjectType* o = ObjectType_Find(i);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->parent, i == 0 ? nullptr : ObjectType_Find(i - 1));
        CEvent* const* create = o->events.Find(EventKey(0, 0));
        ASSERT_NE(create, nullptr) << i;
        EXPECT_EQ((*create)->owner, 0);
    }
    const ObjectType* last = ObjectType_Find(kCount - 1);
    EXPECT_EQ(last->events.Count(), uint32_t(kCount) + 1);
    EXPECT_TRUE(last->events.Contains(EventKey(4, kCount - 2)));
    EXPECT_TRUE(last->HasAncestor(0));
}

// The event tables as linking defines them, worked out the plain way: each
// object takes every ancestor's events it lacks, nearest first; a collision
// event with an object that has children also covers each descendant the
// object names no event for, stopping there; then the parent's collision
// events (expanded the same way) it lacks. Key -> owner.
std::map<uint64_t, int32_t> ReferenceTable(const std::vector<ObjectDescription>& objects, int32_t i,
                                           std::map<int32_t, std::map<uint64_t, int32_t>>* done) {
    if (auto it = done->find(i); it != done->end()) return it->second;
    const auto own = [&](int32_t k) {
        std::map<uint64_t, int32_t> table;
        for (const ObjectEvent& e : objects[size_t(k)].events) table.emplace(EventKey(e.type, int32_t(e.subEvent)), k);
        return table;
    };
    std::map<uint64_t, int32_t> table = own(i);
    for (int32_t up = objects[size_t(i)].parent; up >= 0; up = objects[size_t(up)].parent) {
        for (const auto& [key, owner] : own(up)) table.emplace(key, owner);
    }
    std::function<void(int32_t, int32_t)> expand = [&](int32_t owner, int32_t target) {
        for (size_t c = 0; c < objects.size(); ++c) {
            if (objects[c].parent != target) continue;
            if (!table.emplace(EventKey(EVENT_COLLISION, int32_t(c)), owner).second) continue;
            expand(owner, int32_t(c));
        }
    };
    const std::map<uint64_t, int32_t> before = table;
    for (const auto& [key, owner] : before) {
        if (int32_t(key >> 32) == EVENT_COLLISION) expand(owner, int32_t(uint32_t(key)));
    }
    if (const int32_t parent = objects[size_t(i)].parent; parent >= 0) {
        for (const auto& [key, owner] : ReferenceTable(objects, parent, done)) {
            if (int32_t(key >> 32) == EVENT_COLLISION) table.emplace(key, owner);
        }
    }
    (*done)[i] = table;
    return table;
}

// Linking parents first gives the tables the plain definition gives, on
// acyclic trees of every shape (parents before and after their children,
// collision events with ancestors, descendants and unrelated objects).
TEST_F(ObjectLoad, LinkedEventTablesMatchTheirDefinition) {
    std::mt19937 rng(21);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const int32_t count = 30;
        std::vector<int32_t> rank(count);
        std::iota(rank.begin(), rank.end(), 0);
        std::shuffle(rank.begin(), rank.end(), rng);
        std::vector<ObjectDescription> objects;
        for (int32_t i = 0; i < count; ++i) {
            // A parent ranked lower keeps the tree free of cycles.
            int32_t parent = -1;
            if (rng() % 4 != 0) {
                const int32_t candidate = int32_t(rng() % count);
                if (rank[size_t(candidate)] < rank[size_t(i)]) parent = candidate;
            }
            std::vector<ObjectEvent> events;
            for (int e = int(rng() % 4); e > 0; --e) {
                if (rng() % 2) {
                    events.push_back({EVENT_COLLISION, uint32_t(rng() % count), int32_t(rng() % 50)});
                } else {
                    events.push_back({int32_t(rng() % 3), uint32_t(rng() % 2), int32_t(rng() % 50)});
                }
            }
            objects.push_back(Obj(("o" + std::to_string(i)).c_str(), events, parent));
        }
        // Repeated keys in one object's list are not what a file holds.
        for (ObjectDescription& o : objects) {
            std::map<uint64_t, bool> seen;
            std::erase_if(o.events, [&](const ObjectEvent& e) {
                return !seen.emplace(EventKey(e.type, int32_t(e.subEvent)), true).second;
            });
        }
        ASSERT_TRUE(Load(objects));
        std::map<int32_t, std::map<uint64_t, int32_t>> done;
        for (int32_t i = 0; i < count; ++i) {
            std::map<uint64_t, int32_t> linked;
            ObjectType_Find(i)->events.ForEach([&](uint64_t key, CEvent* event) { linked.emplace(key, event->owner); });
            EXPECT_EQ(linked, ReferenceTable(objects, i, &done)) << "object " << i;
        }
    }
}

TEST_F(ObjectLoad, EventKeysWithTheSameHashStayApart) {
    // The hash keeps 31 bits of the product's high word, so keys whose
    // products differ only in the top bit share it: type 0 and type
    // 0x80000000 with the same sub-event, for one.
    const uint64_t first = EventKey(0, 0);
    const uint64_t second = EventKey(INT32_MIN, 0);
    ASSERT_EQ(EventKeyHash(first), EventKeyHash(second));
    CEvent one;
    CEvent two;
    EventMap map(8);
    map.Insert(first, &one);
    map.Insert(second, &two);
    ASSERT_NE(map.Find(first), nullptr);
    ASSERT_NE(map.Find(second), nullptr);
    EXPECT_EQ(*map.Find(first), &one);
    EXPECT_EQ(*map.Find(second), &two);
    EXPECT_EQ(map.Count(), 2u);
}

TEST_F(ObjectLoad, EventMapGrowsAndKeepsEveryEntry) {
    EventMap map(8);
    std::vector<CEvent> events(300);
    for (int32_t i = 0; i < 300; ++i) map.Insert(EventKey(i % 15, i), &events[i]);
    map.Insert(EventKey(0, 0), &events[299]);  // replaces
    EXPECT_EQ(map.Count(), 300u);
    EXPECT_EQ(*map.Find(EventKey(0, 0)), &events[299]);
    for (int32_t i = 1; i < 300; ++i) EXPECT_EQ(*map.Find(EventKey(i % 15, i)), &events[i]) << i;
    EXPECT_EQ(map.Find(EventKey(14, 0)), nullptr);
    EXPECT_GE(map.Capacity(), 512u);
}

}  // namespace
}  // namespace objtest

namespace objtest {
namespace {

// The game-data walk hands OBJT to the reader; a bad chunk fails the whole load.
TEST_F(ObjectLoad, TheChunkWalkLoadsObjectsAndRefusesABadChunk) {
    databuild::Description d;
    d.objects = std::vector<ObjectDescription>{Obj("obj_a", {{3, 0, 1}}), Obj("obj_b", {}, 0)};
    std::vector<uint8_t> bytes = databuild::Build(d);
    ASSERT_TRUE(GameFile_LoadChunks(bytes.data(), bytes.size())) << GameFile_LastError();
    EXPECT_EQ(Object_Count(), 3);
    EXPECT_EQ(Object_FindByName("obj_b"), 1);
    EXPECT_TRUE(ObjectType_Find(1)->HasEvent(3, 0));

    file_ = bytes;
    ASSERT_TRUE(LoadFile(15));
    SetWord(Word(chunkAt_ + 4) + 84, 0x40000000u);  // obj_a's event table runs past the file
    EXPECT_FALSE(GameFile_LoadChunks(file_.data(), file_.size()));
    EXPECT_NE(std::string(GameFile_LastError()).find("OBJT chunk: "), std::string::npos)
        << GameFile_LastError();
    EXPECT_EQ(Object_Count(), 0);
}

}  // namespace
}  // namespace objtest
