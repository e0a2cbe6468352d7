// The dispatcher's rules: the room-change filter, the clean-up rule, the
// nesting limit, dispatch to something that is not an instance, the current
// event around inherited events; the event object lists and the collision
// pair table built at game start.
#include "object_test_support.h"

namespace objtest {
namespace {

using EventDispatch = ObjectTest;

// The event types the filter tests send, with the sub-event used.
const std::pair<int32_t, int32_t> kFilterEvents[] = {{0, 0},  {1, 0},  {2, 0},  {3, 0}, {4, 0},
                                                     {5, 0},  {6, 0},  {7, 4},  {8, 0}, {9, 0},
                                                     {10, 0}, {12, 0}, {13, 0}, {14, 0}};

std::vector<ObjectEvent> AllFilterEvents() {
    std::vector<ObjectEvent> events;
    for (auto [type, sub] : kFilterEvents) events.push_back({type, uint32_t(sub), 1});
    return events;
}

TEST_F(EventDispatch, PendingRoomChangeFiltersEvents) {
    struct Case {
        const char* what;
        bool persistentInstance;
        bool persistentRoom;
        bool uiLayer;
        std::vector<int32_t> delivered;
    };
    const std::vector<int32_t> creationAndOther = {0, 1, 2, 7, 12, 14};
    std::vector<int32_t> all;
    for (auto [type, sub] : kFilterEvents) all.push_back(type);
    const Case cases[] = {
        {"plain instance, plain room", false, false, false, {12}},
        {"persistent instance", true, false, false, creationAndOther},
        {"persistent room", false, true, false, creationAndOther},
        {"instance on a UI layer", false, false, true, all},
    };
    ASSERT_TRUE(Load({Obj("obj", AllFilterEvents())}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeRoom();
        room_->persistent = c.persistentRoom;
        CInstance* i = Create(0);
        if (c.persistentInstance) i->instanceFlags |= INSTANCE_FLAG_PERSISTENT;
        if (c.uiLayer) i->instanceFlags |= INSTANCE_FLAG_ON_UI_LAYER;
        roomChangePending = true;
        g_trace.clear();
        for (auto [type, sub] : kFilterEvents) {
            const bool delivered =
                std::find(c.delivered.begin(), c.delivered.end(), type) != c.delivered.end();
            EXPECT_EQ(Perform_Event(i, i, type, sub), delivered) << "type " << type;
        }
        std::vector<int32_t> ran;
        for (const TraceEntry& e : g_trace) ran.push_back(e.type);
        EXPECT_EQ(ran, c.delivered);
        // Without a pending change everything is delivered.
        roomChangePending = false;
        g_trace.clear();
        for (auto [type, sub] : kFilterEvents) EXPECT_TRUE(Perform_Event(i, i, type, sub));
        EXPECT_EQ(g_trace.size(), std::size(kFilterEvents));
        ClearRoom();
    }
}

// argument_relative reads false inside every event, nested ones too, and
// the caller's flag is back after each.
TEST_F(EventDispatch, EventsRunWithTheRelativeFlagClearedAndRestoreIt) {
    ASSERT_TRUE(Load({Obj("obj", {{3, 0, 1}, {7, 10, 2}})}));
    CInstance* i = Create(0);
    std::vector<bool> seen;
    g_actions[{0, 7, 10}] = [&](CInstance*, CInstance*) { seen.push_back(g_ArgumentRelative); };
    g_actions[{0, 3, 0}] = [&](CInstance* self, CInstance*) {
        seen.push_back(g_ArgumentRelative);
        g_ArgumentRelative = true;  // as a relative action would leave it
        Perform_Event(self, self, 7, 10);
        seen.push_back(g_ArgumentRelative);
    };
    g_ArgumentRelative = true;
    EXPECT_TRUE(Perform_Event(i, i, 3, 0));
    EXPECT_EQ(seen, (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(g_ArgumentRelative);
    g_ArgumentRelative = false;
}

TEST_F(EventDispatch, CleanUpNeedsACreatedInstanceAndNoPendingError) {
    ASSERT_TRUE(Load({Obj("obj", {{12, 0, 1}})}));
    CInstance* i = Create(0);
    i->instanceFlags &= ~INSTANCE_FLAG_CREATED;
    EXPECT_FALSE(Perform_Event(i, i, 12, 0));
    i->instanceFlags |= INSTANCE_FLAG_CREATED;
    g_VMErrorState.pending = true;
    EXPECT_FALSE(Perform_Event(i, i, 12, 0));
    EXPECT_TRUE(g_trace.empty());
    g_VMErrorState.pending = false;
    EXPECT_TRUE(Perform_Event(i, i, 12, 0));
    EXPECT_EQ(g_trace.size(), 1u);
}

TEST_F(EventDispatch, MissingRoomObjectOrEventAndNonInstances) {
    ASSERT_TRUE(Load({Obj("obj", {{3, 0, 1}})}));
    CInstance* i = Create(0);
    // A missing event or object is no refusal.
    EXPECT_TRUE(Perform_Event(i, i, 3, 1));
    EXPECT_TRUE(PerformEvent(i, i, 77, 3, 0, false));
    EXPECT_FALSE(Perform_Event(nullptr, nullptr, 3, 0));
    // Something that is not an instance: with errors suppressed the error is
    // only noted, and the dispatch must not go on to treat it as one.
    ZQObjectBase* plain = ZQObjectBase_Alloc(0, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    g_VMErrorState.suppressed = true;
    EXPECT_FALSE(PerformEvent(reinterpret_cast<CInstance*>(plain), i, 0, 3, 0, false));
    EXPECT_TRUE(g_VMErrorState.pending);
    g_VMErrorState = VMErrorState{};
    EXPECT_TRUE(g_trace.empty());
    // No room: refused.
    Room_Current = nullptr;
    EXPECT_FALSE(Perform_Event(i, i, 3, 0));
    Room_Current = room_;
}

TEST_F(EventDispatch, NestingStopsAt32AndTheOuterLevelsFinish) {
    ASSERT_TRUE(Load({Obj("obj", {{7, 10, 1}})}));
    CInstance* i = Create(0);
    int32_t deepest = 0;
    int32_t finished = 0;
    g_actions[{0, 7, 10}] = [&](CInstance* self, CInstance* other) {
        deepest = std::max(deepest, Event_NestingDepth());
        CInstance::PerformUserEvent(self, other, 0);
        ++finished;
    };
    EXPECT_TRUE(Perform_Event(i, i, 7, 10));
    EXPECT_EQ(deepest, 32);
    EXPECT_EQ(g_trace.size(), 32u);
    EXPECT_EQ(finished, 32);
    EXPECT_EQ(Event_NestingDepth(), 0);
    EXPECT_NE(
        output.text.find(
            "PerformEvent recursion depth failure - check for infinite loops, check objects for "
            "parenting"),
        std::string::npos)
        << output.text;
    EXPECT_EQ(g_CurrentEventObject, -1);
}

TEST_F(EventDispatch, InheritedEventsReportTheObjectThatDefinedThem) {
    // A: step and destroy; B (child): its own step, which calls the parent's.
    ASSERT_TRUE(Load({Obj("A", {{3, 0, 1}, {1, 0, 2}}), Obj("B", {{3, 0, 3}}, 0)}));
    CInstance* b = Create(1);
    g_actions[{1, 3, 0}] = [](CInstance* self, CInstance* other) {
        CInstance::PerformInheritedEvent(self, other);
    };
    EXPECT_TRUE(Perform_Event(b, b, 3, 0));
    EXPECT_TRUE(Perform_Event(b, b, 1, 0));
    const std::vector<TraceEntry> expected = {{b->id, 3, 0, 1}, {b->id, 3, 0, 0}, {b->id, 1, 0, 0}};
    EXPECT_EQ(g_trace, expected);
    EXPECT_EQ(g_CurrentEventType, 0);
    EXPECT_EQ(g_CurrentEventObject, -1);
}

TEST_F(EventDispatch, InheritedEventAcrossARefusedCycleDoesNothing) {
    // A names B as parent and B names A: B's link is refused, so B is a root
    // whose parent index still says A.
    ASSERT_TRUE(Load({Obj("A", {{3, 0, 1}}, 1), Obj("B", {{3, 0, 2}}, 0)}));
    CInstance* b = Create(1);
    const auto inherited = [](CInstance* self, CInstance* other) {
        CInstance::PerformInheritedEvent(self, other);
    };
    g_actions[{0, 3, 0}] = inherited;
    g_actions[{1, 3, 0}] = inherited;
    EXPECT_TRUE(Perform_Event(b, b, 3, 0));
    const std::vector<TraceEntry> expected = {{b->id, 3, 0, 1}};
    EXPECT_EQ(g_trace, expected);
    EXPECT_EQ(output.text.find("recursion depth"), std::string::npos) << output.text;
}

TEST_F(EventDispatch, PerformEventAllSkipsInactiveInstancesAndPendingChanges) {
    ASSERT_TRUE(Load({Obj("A", {{7, 4, 1}}), Obj("B", {{7, 4, 2}})}));
    CInstance* b = Create(1);
    CInstance* a = Create(0);
    CInstance* gone = Create(0);
    gone->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    CInstance* asleep = Create(1);
    asleep->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    PerformEventAll(7, 4);
    const std::vector<TraceEntry> expected = {{b->id, 7, 4, 1}, {a->id, 7, 4, 0}};
    EXPECT_EQ(g_trace, expected);  // room list order, not object order
    g_trace.clear();
    roomChangePending = true;
    PerformEventAll(7, 4);
    EXPECT_TRUE(g_trace.empty());
}

TEST_F(EventDispatch, EventListsNameTheObjectsThatHaveTheEvent) {
    ASSERT_TRUE(Load({Obj("A", {{2, 3, -1}, {3, 0, -1}, {3, 1, 1}, {8, 77, 1}}),
                      Obj("B", {{3, 1, 2}}), Obj("C", {{3, 1, 3}, {4, 0, 4}}, 0)}));
    Object_CreateEventLists();
    // Alarms are listed with or without code; other events only with code.
    EXPECT_EQ(Object_EventList(2, 3), (std::vector<int32_t>{0, 2}));  // C inherits A's alarm
    EXPECT_TRUE(Object_EventList(3, 0).empty());
    EXPECT_EQ(Object_EventList(3, 1), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(Object_EventList(8, 77), (std::vector<int32_t>{0, 2}));
    EXPECT_TRUE(Object_EventList(4, 0).empty());
    EXPECT_TRUE(Object_EventList(15, 0).empty());
    EXPECT_TRUE(Object_EventList(3, -1).empty());
}

TEST_F(EventDispatch, CollisionPairsAndFlags) {
    // D's event names no object: it still marks D, and makes no pair.
    struct Case {
        const char* what;
        bool managed;
        bool physics;
        uint64_t featureMask;
        int32_t pairs;
        int32_t physicsObjects;
    };
    const Case cases[] = {
        {"simple mode", false, false, 0, 0, 0},
        {"a managed object", true, false, 0, 1, 3},
        {"an object with physics", false, true, 0, 1, 3},
        {"feature bit 57", false, false, uint64_t(1) << 57, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Object_SetFeatureMask(c.featureMask);
        // A and B collide with each other; C with nothing; D with an unknown object.
        ObjectDescription extra = Obj("C");
        extra.managed = c.managed;
        extra.usesPhysics = c.physics;
        ASSERT_TRUE(
            Load({Obj("A", {{4, 1, 1}}), Obj("B", {{4, 0, 2}}), extra, Obj("D", {{4, 99, 3}})}));
        output.text.clear();
        Object_CreateEventLists();
        EXPECT_EQ(Object_CollisionPairCount(), c.pairs);
        // Full mode counts the objects with a collision event: A, B and D.
        EXPECT_EQ(Object_PhysicsObjectCount(), c.physicsObjects);
        if (c.pairs > 0) {
            EXPECT_TRUE(Object_HasCollisionPair(0, 1));
            EXPECT_TRUE(Object_HasCollisionPair(1, 0));
            EXPECT_FALSE(Object_HasCollisionPair(0, 2));
        }
        for (int32_t i : {0, 1, 3})
            EXPECT_NE(ObjectType_Find(i)->flags & OBJECT_FLAG_COLLIDES, 0u) << i;
        EXPECT_EQ(ObjectType_Find(2)->flags & OBJECT_FLAG_COLLIDES, 0u);
        EXPECT_NE(output.text.find("CreateColPairs took "), std::string::npos);
        const std::string tail = "physobjcount=" + std::to_string(Object_PhysicsObjectCount()) +
                                 " resizes 0 final size " + std::to_string(c.pairs) + "\n";
        EXPECT_NE(output.text.find(tail), std::string::npos) << output.text;
    }
}

TEST_F(EventDispatch, OnePhysicsObjectWithoutCollisionsGivesAnEmptyTable) {
    ObjectDescription body = Obj("body");
    body.usesPhysics = true;
    ASSERT_TRUE(Load({body, Obj("other", {{3, 0, 1}})}));
    Object_CreateEventLists();
    EXPECT_EQ(Object_CollisionPairCount(), 0);
    EXPECT_EQ(Object_PhysicsObjectCount(), 0);
    EXPECT_NE(output.text.find("physobjcount=0 resizes 0 final size 0"), std::string::npos)
        << output.text;
}

}  // namespace
}  // namespace objtest
