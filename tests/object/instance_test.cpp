// The instance record: binding to object types and their lists, instance
// changes applied at the end of a phase, activation, copying, the setters
// with rules of their own, and the instance iterator over its sources.
#include <algorithm>
#include <cmath>

#include "object_test_support.h"
#include "runner/app/run_command.h"
#include "runner/object/instance_iterator.h"
#include "runner/vm/vm_call.h"

namespace objtest {
namespace {

using Instances = ObjectTest;

// Bounding-box recomputations asked for.
int32_t marks = 0;

// Follows the next links from the head, so the ids come out in list order and the comparisons
// below also check that order. An empty list gives an empty vector.
std::vector<int32_t> IdsOf(const SLinkedList& list) {
    std::vector<int32_t> ids;
    for (const SLinkedList::Node* n = list.Head(); n != nullptr; n = n->next)
        ids.push_back(n->item->id);
    return ids;
}

// Drives an iterator the way its callers must: Init picks the source, Current is null once nothing
// is left, and Advance steps on. Self and other may be null for targets that do not name them. The
// last argument goes straight to Init and asks for deactivated instances as well.
std::vector<int32_t> Visit(int32_t target, CInstance* self, CInstance* other,
                           bool deactivated = false) {
    std::vector<int32_t> ids;
    InstanceIterator it;
    for (it.Init(target, self, other, deactivated); it.Current() != nullptr; it.Advance()) {
        ZQObjectBase* object = it.Current();
        // The kind is tested before the cast because a target may yield an object that is no
        // CInstance. Such an object has no id to read, so -5 stands in for it.
        ids.push_back(
            object->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(object)->id : -5);
    }
    return ids;
}

TEST_F(Instances, BindingTakesTheObjectDefaultsAndJoinsItsLists) {
    ObjectDescription parent = Obj("parent");
    // The third argument is the parent's index in the table, so 0 makes this a child of the object
    // loaded first.
    ObjectDescription child = Obj("child", {}, 0);
    child.spriteWord = 1;
    child.mask = 2;
    child.depth = -7;
    child.solid = true;
    child.visible = false;
    child.persistent = true;
    child.managed = true;
    ASSERT_TRUE(Load({parent, child}));
    CInstance* p = Create(0);
    CInstance* c = Create(1, 3, 4);
    EXPECT_GE(p->id, 100001);
    EXPECT_EQ(c->id, p->id + 1);
    EXPECT_EQ(c->objectType, ObjectType_Find(1));
    EXPECT_EQ(c->spriteIndex, 1);
    EXPECT_EQ(c->maskIndex, 2);
    EXPECT_EQ(c->depth, -7.0f);
    EXPECT_EQ(c->xstart, 3.0f);
    EXPECT_EQ(c->yprevious, 4.0f);
    // The solid, persistent and managed flags come from the description, and the visible flag is
    // absent because the description turns it off. The other three are set for a new instance
    // whatever its object says. The comparison is for the whole word, so one extra flag fails it.
    const uint32_t expected = INSTANCE_FLAG_SOLID | INSTANCE_FLAG_PERSISTENT |
                              INSTANCE_FLAG_MANAGED | INSTANCE_FLAG_BBOX_DIRTY |
                              INSTANCE_FLAG_SEQUENCE_DRAWN | INSTANCE_FLAG_CREATED;
    EXPECT_EQ(c->instanceFlags, expected);
    EXPECT_EQ(IdsOf(ObjectType_Find(0)->ownInstances), (std::vector<int32_t>{p->id}));
    // Binding enters an instance in its own object's list and in the descendant list of that
    // object and its ancestors. The child therefore shows up here after the parent's instance,
    // while the own list above holds only the latter.
    EXPECT_EQ(IdsOf(ObjectType_Find(0)->instancesWithDescendants),
              (std::vector<int32_t>{p->id, c->id}));
    EXPECT_EQ(IdsOf(ObjectType_Find(1)->instancesWithDescendants), (std::vector<int32_t>{c->id}));
    EXPECT_EQ(Instance_FindById(c->id), c);

    // An unknown object leaves the binding empty and the other fields alone.
    CInstance* lost = Create(50);
    // The index asked for is kept although no type was found for it, so objectIndex alone does not
    // prove that objectType can be used.
    EXPECT_EQ(lost->objectType, nullptr);
    EXPECT_EQ(lost->objectIndex, 50);
    EXPECT_EQ(lost->spriteIndex, -1);
}

TEST_F(Instances, TwoChangesInAPhaseMoveOnlyFromTheFirstObject) {
    ASSERT_TRUE(Load({Obj("a"), Obj("b"), Obj("c")}));
    CInstance* i = Create(0);
    i->depth = 12;
    // The binding switches at once, but the lists wait for the end of the phase. The second call
    // must keep object 0 as the one to leave, since object 1 never listed the instance; for the
    // same reason there is one pending entry, not two.
    i->ChangeObject(1);
    i->ChangeObject(2);
    EXPECT_EQ(i->objectType, ObjectType_Find(2));
    EXPECT_NE(i->instanceFlags & INSTANCE_FLAG_CHANGE_PENDING, 0u);
    EXPECT_EQ(Instance_PendingObjectChanges().size(), 1u);
    // Until the end of the phase the lists still hold it under the old object.
    EXPECT_EQ(ObjectType_Find(0)->ownInstances.Count(), 1);
    // The iterator finds it under the new object through the pending list.
    EXPECT_EQ(Visit(2, nullptr, nullptr), (std::vector<int32_t>{i->id}));
    // The old object's lists are still untouched, so within the phase the instance is reached
    // under both the old object and the new one.
    EXPECT_EQ(Visit(0, nullptr, nullptr), (std::vector<int32_t>{i->id}));
    Instance_ApplyPendingObjectChanges();
    EXPECT_EQ(ObjectType_Find(0)->ownInstances.Count(), 0);
    EXPECT_EQ(ObjectType_Find(1)->ownInstances.Count(), 0);
    EXPECT_EQ(IdsOf(ObjectType_Find(2)->ownInstances), (std::vector<int32_t>{i->id}));
    EXPECT_EQ(i->instanceFlags & INSTANCE_FLAG_CHANGE_PENDING, 0u);
    EXPECT_EQ(i->previousObjectType, nullptr);
    EXPECT_EQ(i->depth, 12.0f);  // depth stays
    EXPECT_TRUE(Instance_PendingObjectChanges().empty());
}

// An object change and a deactivation in one phase, in either order, then
// the activation a phase later: the instance is listed once, under its new
// object and that object's ancestors, and freeing it leaves no node behind
// (a second node would outlive the instance).
TEST_F(Instances, ChangeAndDeactivationInOnePhaseListTheInstanceOnce) {
    // Objects 1 and 2 share the parent 0. A move between them leaves and rejoins the same ancestor
    // list, which is where a double entry could arise.
    ASSERT_TRUE(Load({Obj("base"), Obj("child", {}, 0), Obj("other", {}, 0)}));
    const struct {
        const char* name;
        bool changeFirst;
    } cases[] = {{"change, then deactivate", true}, {"deactivate, then change", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CInstance* i = Create(1);
        if (c.changeFirst) i->ChangeObject(2);
        i->Deactivate();
        if (!c.changeFirst) i->ChangeObject(2);
        // The end of the phase: activations first, then object changes.
        CRoom_ApplyActivationChanges(room_);
        Instance_ApplyPendingObjectChanges();
        // Once both steps have run the instance is inactive, so applying the object change must
        // not list it under object 2. The new binding only shows in the lists after the activation
        // below.
        for (int32_t object : {0, 1, 2}) {
            EXPECT_TRUE(IdsOf(ObjectType_Find(object)->ownInstances).empty()) << object;
            EXPECT_TRUE(IdsOf(ObjectType_Find(object)->instancesWithDescendants).empty()) << object;
        }
        i->Activate();
        CRoom_ApplyActivationChanges(room_);
        Instance_ApplyPendingObjectChanges();
        EXPECT_EQ(IdsOf(ObjectType_Find(2)->ownInstances), std::vector<int32_t>{i->id});
        EXPECT_EQ(IdsOf(ObjectType_Find(2)->instancesWithDescendants), std::vector<int32_t>{i->id});
        EXPECT_EQ(IdsOf(ObjectType_Find(0)->instancesWithDescendants), std::vector<int32_t>{i->id});
        EXPECT_TRUE(IdsOf(ObjectType_Find(1)->instancesWithDescendants).empty());
        // Listing it again changes nothing.
        ObjectType_Find(2)->AddInstance(i);
        // Checked on the ancestor because AddInstance also enters the instance in the lists above
        // its own object, and each of those has to turn the duplicate away.
        EXPECT_EQ(ObjectType_Find(0)->instancesWithDescendants.Count(), 1);
        // Frees the instance before the next case, which uses the same loaded objects and expects
        // their lists to start empty.
        ClearRoom();
        for (int32_t object : {0, 1, 2}) {
            EXPECT_TRUE(IdsOf(ObjectType_Find(object)->ownInstances).empty()) << object;
            EXPECT_TRUE(IdsOf(ObjectType_Find(object)->instancesWithDescendants).empty()) << object;
        }
    }
}

TEST_F(Instances, IteratorVisitsEachSourceInOrder) {
    ASSERT_TRUE(Load({Obj("base"), Obj("derived", {}, 0), Obj("other")}));
    CInstance* d1 = Create(1);
    CInstance* b1 = Create(0);
    CInstance* o1 = Create(2);
    CInstance* b2 = Create(0);
    // The room keeps its instances in creation order, here d1, b1, o1, b2, whatever their objects
    // are.
    const std::vector<int32_t> room = {d1->id, b1->id, o1->id, b2->id};
    EXPECT_EQ(Visit(TARGET_ALL, nullptr, nullptr), room);
    EXPECT_EQ(Visit(TARGET_SELF, b1, o1), (std::vector<int32_t>{b1->id}));
    EXPECT_EQ(Visit(TARGET_OTHER, b1, o1), (std::vector<int32_t>{o1->id}));
    EXPECT_TRUE(Visit(TARGET_OTHER, b1, nullptr).empty());
    EXPECT_EQ(Visit(o1->id, nullptr, nullptr), (std::vector<int32_t>{o1->id}));
    EXPECT_TRUE(Visit(o1->id + 100, nullptr, nullptr).empty());
    // An object target covers its descendants too: d1 belongs to object 1, a child of 0, and comes
    // first because it was listed first.
    EXPECT_EQ(Visit(0, nullptr, nullptr), (std::vector<int32_t>{d1->id, b1->id, b2->id}));
    EXPECT_EQ(Visit(1, nullptr, nullptr), (std::vector<int32_t>{d1->id}));
    EXPECT_TRUE(Visit(77, nullptr, nullptr).empty());

    // Deactivated instances waiting to move, and those already moved when asked.
    b2->Deactivate();
    CRoom_ApplyActivationChanges(room_);
    EXPECT_EQ(Visit(TARGET_ALL, nullptr, nullptr), (std::vector<int32_t>{d1->id, b1->id, o1->id}));
    // Instances already moved out follow the active ones. Without the flag, object 0 would give
    // only d1 and b1, which is also why the count on the next line is 2.
    EXPECT_EQ(Visit(0, nullptr, nullptr, true), (std::vector<int32_t>{d1->id, b1->id, b2->id}));
    EXPECT_EQ(Command_InstanceNumber(0), 2);
    b2->Activate();  // back next phase: the pending set lists it meanwhile
    EXPECT_EQ(Visit(0, nullptr, nullptr), (std::vector<int32_t>{d1->id, b1->id, b2->id}));
    EXPECT_EQ(Command_InstanceNumber(0), 3);
    CRoom_ApplyActivationChanges(room_);
    // Activation appends the instance to the room again. Here b2 was last before, so the order
    // looks unchanged.
    EXPECT_EQ(Visit(TARGET_ALL, nullptr, nullptr),
              (std::vector<int32_t>{d1->id, b1->id, o1->id, b2->id}));
    EXPECT_TRUE(Instance_PendingActivations().empty());

    // The global-variables object; none without a room for "all".
    EXPECT_EQ(Visit(TARGET_GLOBAL, nullptr, nullptr).size(),
              GC_GlobalObject() != nullptr ? 1u : 0u);
    // Room_Current is shared by the whole program, so the test puts it back right after the check.
    Room_Current = nullptr;
    EXPECT_TRUE(Visit(TARGET_ALL, nullptr, nullptr).empty());
    Room_Current = room_;
}

TEST_F(Instances, SettersKeepTheirRules) {
    ObjectDescription sprited = Obj("sprited");
    sprited.spriteWord = 1;
    ASSERT_TRUE(Load({sprited}));
    ObjectServices services{};
    // Two sprites are valid: 1 with ten frames and 2 with two. The image index checks below depend
    // on these counts. The marking function captures nothing and so counts in the namespace-level
    // marks.
    services.spriteIsValid = [](int32_t s) { return s == 1 || s == 2; };
    services.spriteFrameCount = [](int32_t s) { return s == 1 ? 10 : 2; };
    services.markBBoxDirty = [](CInstance*) { ++marks; };
    Object_SetServices(&services);
    CInstance* i = Create(0);

    // A new instance starts with its box flagged dirty, so both the counter and the flag are
    // cleared to let the next calls show their own effect.
    marks = 0;
    i->instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    i->SetPosition(i->x, i->y);
    EXPECT_EQ(marks, 0);  // no change, no recomputation
    EXPECT_EQ(i->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY, 0u);
    i->SetPosition(i->x + 1, i->y);
    EXPECT_EQ(marks, 1);
    EXPECT_NE(i->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY, 0u);

    i->imageIndex = 5.5f;
    i->SetSpriteIndex(1);  // same sprite: nothing
    EXPECT_EQ(i->imageIndex, 5.5f);
    // An image index of 5.5 lies outside the two frames of sprite 2, so it is reset. The later 1.5
    // fits the ten frames of sprite 1 and survives the switch.
    i->SetSpriteIndex(2);  // two frames: the index falls back to 0
    EXPECT_EQ(i->imageIndex, 0.0f);
    i->imageIndex = 1.5f;
    i->SetSpriteIndex(1);  // ten frames: kept
    EXPECT_EQ(i->imageIndex, 1.5f);
    EXPECT_EQ(i->GetImageNumber(), 10);

    // Alarms run from 0 to 11. Reading outside that range gives -1, the value of an unset alarm,
    // and writing outside it is ignored; the loop shows that no neighbouring alarm was hit.
    EXPECT_EQ(i->GetAlarm(12), -1);
    i->SetAlarm(12, 5);
    i->SetAlarm(-1, 5);
    for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a) EXPECT_EQ(i->GetAlarm(a), -1);

    EXPECT_EQ(i->instanceFlags & INSTANCE_FLAG_SIMPLE_DRAW, 0u);  // until a setter updates it
    EXPECT_NE(i->instanceFlags & INSTANCE_FLAG_SEQUENCE_DRAWN, 0u);
    // The setter works the flag out afresh: a scale of 2 rules simple drawing out, and going back
    // to 1 allows it again.
    i->SetImageXScale(2.0f);
    EXPECT_EQ(i->instanceFlags & INSTANCE_FLAG_SIMPLE_DRAW, 0u);
    i->SetImageXScale(1.0f);
    EXPECT_NE(i->instanceFlags & INSTANCE_FLAG_SIMPLE_DRAW, 0u);

    // With suppressed set, the error for a NaN angle is left in pending where the test can see it.
    // The state is reset afterwards so that nothing later meets a leftover error.
    g_VMErrorState.suppressed = true;
    i->SetImageAngle(std::nanf(""));
    EXPECT_TRUE(g_VMErrorState.pending);
    g_VMErrorState = VMErrorState{};

    // Path positions are held between 0 and 1, so 1.5 becomes 1 and -0.5 becomes 0. The first path
    // setter also creates the path record, with a timeline speed of 1 that nobody set.
    i->SetPathPosition(1.5f);
    EXPECT_EQ(i->pathTimeline->pathPosition, 1.0f);
    i->SetPathPositionPrevious(-0.5f);
    EXPECT_EQ(i->pathTimeline->pathPositionPrevious, 0.0f);
    EXPECT_EQ(i->pathTimeline->timelineSpeed, 1.0f);
}

TEST_F(Instances, CopyKeepsItsOwnStampAndLinks) {
    ASSERT_TRUE(Load({Obj("a"), Obj("b")}));
    CInstance* source = Create(1, 30, 40);
    source->alarm[3] = 9;
    source->imageAngle = 45;
    source->SetTimelineIndex(2);
    source->SetPathStartX(99);
    source->AddReal(100000, 2.5, 0);
    CInstance* copy = Create(0);
    // Saved before the copy, because CopyFrom overwrites the id, while the creation stamp and the
    // room link have to come through unchanged.
    const int32_t ownId = copy->id;
    const int64_t stamp = copy->creationStamp;
    CInstance* next = copy->roomNext;
    copy->CopyFrom(source, true);
    EXPECT_EQ(copy->id, source->id);
    EXPECT_EQ(copy->objectType, ObjectType_Find(1));
    EXPECT_EQ(copy->x, 30.0f);
    EXPECT_EQ(copy->alarm[3], 9);
    EXPECT_EQ(copy->imageAngle, 45.0f);
    EXPECT_EQ(copy->creationStamp, stamp);
    EXPECT_EQ(copy->roomNext, next);
    ASSERT_NE(copy->pathTimeline, nullptr);
    EXPECT_EQ(copy->pathTimeline->timelineIndex, 2);
    EXPECT_EQ(copy->pathTimeline->pathStartX, 0.0f);  // not copied
    ASSERT_NE(copy->FindMember(100000), nullptr);
    EXPECT_EQ(copy->FindMember(100000)->real, 2.5);
    // Unlike ChangeObject, the copy moves between the object lists immediately, with no pending
    // change to apply.
    EXPECT_EQ(ObjectType_Find(0)->ownInstances.Count(), 0);
    EXPECT_EQ(ObjectType_Find(1)->ownInstances.Count(), 2);
    // The copy carries the source's id and is entered under it only; the
    // source, entered first, is still the one found.
    EXPECT_EQ(Instance_FindById(ownId), nullptr);
    EXPECT_EQ(Instance_FindById(source->id), source);
    const int32_t entries = InstanceIds_Count();
    // Two instances are entered under one id here, so removal has to go by the instance and not by
    // the number. Taking the source out uncovers the copy, and the count ends two lower.
    InstanceIds_Remove(source);
    EXPECT_EQ(Instance_FindById(copy->id), copy);
    InstanceIds_Remove(copy);
    EXPECT_EQ(InstanceIds_Count(), entries - 2);
    EXPECT_EQ(Instance_FindById(copy->id), nullptr);
}

TEST_F(Instances, DyingInstancesLeaveTheListsAndPendingChanges) {
    ASSERT_TRUE(Load({Obj("a"), Obj("b")}));
    // Built directly with an id of its own and owned by the test. The last argument registers it,
    // which puts it in the lists of object 0.
    auto* loose = new CInstance(0, 0, 999999, 0, true);
    loose->ChangeObject(1);
    loose->Deactivate();
    EXPECT_EQ(ObjectType_Find(0)->ownInstances.Count(), 1);
    // The destructor has to take the instance out of both object lists and both pending sets,
    // since applying a pending entry later would touch freed memory.
    delete loose;
    EXPECT_EQ(ObjectType_Find(0)->ownInstances.Count(), 0);
    EXPECT_EQ(ObjectType_Find(0)->instancesWithDescendants.Count(), 0);
    EXPECT_TRUE(Instance_PendingObjectChanges().empty());
    EXPECT_TRUE(Instance_PendingActivations().empty());
    // Freeing the objects first unbinds the instances that outlive them.
    CInstance* survivor = Create(1);
    // With the change still pending, the instance points at two types, its new one and the one it
    // is leaving. Freeing the objects has to clear both.
    survivor->ChangeObject(0);
    Object_FreeAll();
    EXPECT_EQ(survivor->objectType, nullptr);
    EXPECT_EQ(survivor->previousObjectType, nullptr);
}

}  // namespace
}  // namespace objtest

namespace objtest {
namespace {

TEST_F(Instances, WithWalksTheObjectListsAndPendingChanges) {
    ASSERT_TRUE(Load({Obj("base"), Obj("derived", {}, 0), Obj("other")}));
    CInstance* d = Create(1);
    CInstance* b = Create(0);
    CInstance* o = Create(2);
    CInstance* gone = Create(0);
    // The instance stays in its lists with only the flag set, so its absence from the results
    // below shows that the walk itself skips destroyed instances.
    gone->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    o->ChangeObject(1);  // not in base's lists until the phase ends
    auto walk = [](double target) {
        std::vector<int32_t> ids;
        CInstance* self = nullptr;
        CInstance* other = nullptr;
        WithIterator it{};
        RValue value{};
        RValue_InitReal(&value, target);
        // A positive result means self already holds the first instance, hence the do-while. The
        // end call is made even when nothing was found. The ids are sorted because this test
        // checks which instances are visited, not their order.
        if (VM_WithBegin(&it, &self, &other, &value) > 0) {
            do {
                ids.push_back(self->id);
            } while (VM_WithNext(&it, &self));
        }
        VM_WithEnd(&it, &self, &other);
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    // Object 2's instance counts here through its pending change to object 1, a child of 0.
    EXPECT_EQ(walk(0), (std::vector<int32_t>{d->id, b->id, o->id}));
    EXPECT_EQ(walk(1), (std::vector<int32_t>{d->id, o->id}));
    EXPECT_EQ(walk(-3), (std::vector<int32_t>{d->id, b->id, o->id}));
    Instance_ApplyPendingObjectChanges();
    // With the change applied, object 2 has no instance left, and the loop body never runs.
    EXPECT_EQ(walk(2), (std::vector<int32_t>{}));
}

}  // namespace
}  // namespace objtest
