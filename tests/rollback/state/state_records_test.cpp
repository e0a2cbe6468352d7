// Instance records and the instance part of saved states: a record field by
// field, the box of a moved instance, which instances a state holds, the id
// list beside it, instance values and references in the records, one RefID
// numbering across records, and the whole state of a room without managed
// instances; a state the buffer cannot hold is reported as not saved.
#include <cstring>

#include "runner/core/memory_manager.h"
#include "runner/lib/random.h"
#include "tests/rollback/state/state_test_support.h"

namespace state_records_test {

using namespace rbstate;
using StateRecords = StateTest;

// Bytes of a record before its variable count, without a path record.
constexpr size_t kRecordHead = 190;

// Writes one record alone. The saved instances are mapped first, because references are written as
// positions in that list.
std::vector<uint8_t> Record(CInstance* instance) {
    RollbackStateWriter writer;
    writer.MapInstances(Rollback_SavedInstances());
    Buffer_Standard buffer(128, buffer_grow, 1);
    Rollback_WriteInstance(writer, &buffer, instance);
    // The buffer can be larger than what was written, so the copy ends at the write position.
    return std::vector<uint8_t>(buffer.data, buffer.data + buffer.position);
}

// Neighbouring fields get different values, so two that were swapped or shifted would change the
// bytes.
TEST_F(StateRecords, ARecordFieldByField) {
    CInstance* a = Find(kManagedA);
    ASSERT_NE(a, nullptr);
    const uint32_t liveFlags = a->instanceFlags;
    // The persistent flag has to reach the record, while the layer and spatial tree flags describe
    // the instance's place in the running room and have to be masked out.
    a->instanceFlags |= INSTANCE_FLAG_PERSISTENT | INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_IN_SPATIAL_TREE;
    // With the flag set, the writer would first recompute the box and replace the four values
    // given by hand below.
    a->instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    a->spriteIndex = 3;
    a->sequenceHead = 1.5f;
    a->sequenceHeadPrevious = 1.25f;
    a->sequenceHeadSpeed = -1;
    a->imageIndex = 2;
    a->imageSpeed = 0.5f;
    a->imageXScale = 2;
    a->imageYScale = -3;
    a->imageAngle = 45;
    a->imageAlpha = 0.75f;
    a->imageBlend = 0x00ABCDEF;
    a->maskIndex = 4;
    a->depth = -10;
    a->x = 11;
    a->y = 12;
    a->xstart = 13;
    a->ystart = 14;
    a->xprevious = 15;
    a->yprevious = 16;
    a->direction = 17;
    a->speed = 18;
    a->friction = 19;
    a->gravityDirection = 20;
    a->gravity = 21;
    a->hspeed = 22;
    a->vspeed = 23;
    a->bboxLeft = 1;
    a->bboxTop = 2;
    a->bboxRight = 3;
    a->bboxBottom = 4;
    // One alarm differs from the rest, so an array written with an offset would be noticed.
    for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) a->alarm[i] = i == 5 ? 30 : -1;
    // Makes the path record if there is none. In the bytes a 1 marks it as present and its 13
    // fields follow.
    PathTimelineState& path = a->PathTimeline();
    path = PathTimelineState{};
    path.pathIndex = 2;
    path.pathPosition = 0.5f;
    path.pathPositionPrevious = 0.25f;
    path.pathSpeed = 4;
    path.pathScale = 1;
    path.pathOrientation = 90;
    path.pathEndAction = 1;
    path.pathStartX = 5;
    path.pathStartY = 6;
    path.timelineIndex = 7;
    path.timelinePositionPrevious = 8;
    path.timelinePosition = 9;
    path.timelineSpeed = 2;
    a->mouseOverState = 6;
    a->previousFrameCount = 4;
    Set(a, "rb_a", RValue_MakeReal(1));

    Bytes expected;
    // Starts from the flags before the test changed them. The dirty flag is masked too, since the
    // live flags may have had it.
    expected.U32((liveFlags | INSTANCE_FLAG_PERSISTENT) & ~(INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_IN_SPATIAL_TREE |
                                                           INSTANCE_FLAG_BBOX_DIRTY))
        .S32(0).S32(3)
        .F32(1.5f).F32(1.25f).F32(-1).F32(2).F32(0.5f).F32(2).F32(-3).F32(45).F32(0.75f)
        .U32(0x00ABCDEF).S32(4)
        .F32(-10).F32(11).F32(12).F32(13).F32(14).F32(15).F32(16)
        .F32(17).F32(18).F32(19).F32(20).F32(21).F32(22).F32(23)
        .F32(1).F32(3).F32(2).F32(4)  // left, right, top, bottom
        .S32(1);
    for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) expected.S32(i == 5 ? 30 : -1);
    expected.S32(1)
        .S32(2).F32(0.5f).F32(0.25f).F32(4).F32(1).F32(90).S32(1).F32(5).F32(6)
        .S32(7).F32(8).F32(9).F32(2)
        .S16(6).F32(4)
        .S32(1).Str("rb_a").Real(1);
    EXPECT_EQ(Record(a), expected.bytes);
    // Puts back the flags set by hand, so the teardown sees the instance as the room left it.
    a->instanceFlags = liveFlags;
}

// Setting a position only marks the box as out of date, and writing the record is what updates it.
// The -100 would show in the bytes if the old box were saved.
TEST_F(StateRecords, AMovedInstanceSavesItsUpdatedBox) {
    CInstance* a = Find(kManagedA);
    a->bboxLeft = a->bboxTop = a->bboxRight = a->bboxBottom = -100;
    a->SetPosition(50, 60);
    ASSERT_NE(a->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY, 0u);
    const std::vector<uint8_t> record = Record(a);
    // Without a sprite or mask the box is the position.
    const size_t box = 4 * 3 + 9 * 4 + 4 + 4 + 14 * 4;
    // The box starts at byte 112: three integers (12), nine floats (36), blend and mask (8),
    // fourteen floats (56). It is stored as left, right, top, bottom, which gives 50, 50, 60, 60.
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + box, record.begin() + box + 16),
              Bytes().F32(50).F32(50).F32(60).F32(60).bytes);
    EXPECT_EQ(a->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY, 0u);
    uint32_t flags = 0;
    std::memcpy(&flags, record.data(), 4);
    // The flags come first in the record, yet they have to be taken after the box update, or the
    // record would claim a dirty box.
    EXPECT_EQ(flags & INSTANCE_FLAG_BBOX_DIRTY, 0u) << "the flags are read after the update";
}

TEST_F(StateRecords, OnlyLiveManagedInstancesAreSaved) {
    CInstance* b = Find(kManagedB);
    // The order counts too, because a reference is saved as a position in this list.
    std::vector<CInstance*> both = {Find(kManagedA), b};
    EXPECT_EQ(Rollback_SavedInstances(), both) << "the unmanaged instance is left out";
    const uint32_t live = b->instanceFlags;
    // Sets one flag at a time, so each is shown to exclude the instance by itself.
    for (uint32_t flag : {INSTANCE_FLAG_DESTROYED, INSTANCE_FLAG_DELAYED_DESTROY}) {
        b->instanceFlags = live | flag;
        EXPECT_EQ(Rollback_SavedInstances(), std::vector<CInstance*>{Find(kManagedA)}) << flag;
    }
    b->instanceFlags = live;
}

TEST_F(StateRecords, RecordsHoldInstancesByIdReferencesByPositionAndShareOneRefIdCount) {
    CInstance* a = Find(kManagedA);
    CInstance* b = Find(kManagedB);
    for (const char* name : {"rb_self", "rb_other", "rb_ref", "rb_lost", "rb_shared", "rb_unset"}) Slot(name);
    Set(a, "rb_self", StructValue(a));
    Set(a, "rb_other", StructValue(b));
    Set(a, "rb_ref", Ref(kManagedB));
    // kPlain is unmanaged and so has no position in the list; the reference is written as
    // undefined.
    Set(a, "rb_lost", Ref(kPlain));
    RValue shared = Reals({4});
    Set(a, "rb_shared", shared);
    Set(b, "rb_shared", shared);
    RValue_Free(&shared);
    RValue unset{};
    RValue_InitUnset(&unset);
    // An unset member is skipped and not counted: b's variable count below is 1, not 2.
    Set(b, "rb_unset", unset);

    Buffer_Standard buffer(128, buffer_grow, 1);
    int32_t* ids = nullptr;
    int32_t idBytes = 0, count = 0;
    ASSERT_TRUE(Rollback_SaveState(&buffer, &ids, &idBytes, &count));
    EXPECT_EQ(count, 2);
    // The block holds the count and two ids, three integers of 4 bytes.
    EXPECT_EQ(idBytes, 12);
    EXPECT_EQ(std::vector<int32_t>(ids, ids + 3), (std::vector<int32_t>{2, kManagedA, kManagedB}));
    MemoryManager_Free(ids);

    const std::vector<uint8_t> state(buffer.data, buffer.data + buffer.position);
    // An instance value that names its own holder is written as -1, another one by its id. Neither
    // uses up a RefID, so the shared array still gets 0.
    const std::vector<uint8_t> aVariables =
        Bytes()
            .S32(5)
            .Str("rb_self").U32(VALUE_OBJECT).S32(0).S32(OBJECT_KIND_INSTANCE).S32(-1).S32(0)
            .Str("rb_other").U32(VALUE_OBJECT).S32(0).S32(OBJECT_KIND_INSTANCE).S32(kManagedB).S32(0)
            .Str("rb_ref").U32(VALUE_REF).S32(1)
            .Str("rb_lost").U32(VALUE_UNDEFINED)
            .Str("rb_shared").U32(VALUE_ARRAY).U8(ROLLBACK_REF_NEW).S32(0).S32(1).Real(4)
            .bytes;
    // The numbering goes on from a's record, so b writes the same array as a back reference to
    // RefID 0, without its elements.
    const std::vector<uint8_t> bVariables =
        Bytes().S32(1).Str("rb_shared").U32(VALUE_ARRAY).U8(ROLLBACK_REF_BACK).S32(0).bytes;
    ASSERT_EQ(state.size(), 4 + 2 * kRecordHead + aVariables.size() + bVariables.size());
    EXPECT_EQ(std::vector<uint8_t>(state.begin(), state.begin() + 4), Bytes().S32(2).bytes);
    // Skips the instance count and a's fixed fields, which have a test of their own.
    const auto aAt = state.begin() + 4 + kRecordHead;
    EXPECT_EQ(std::vector<uint8_t>(aAt, aAt + std::ptrdiff_t(aVariables.size())), aVariables);
    const auto bAt = aAt + std::ptrdiff_t(aVariables.size() + kRecordHead);
    EXPECT_EQ(std::vector<uint8_t>(bAt, state.end()), bVariables);
}

TEST_F(StateRecords, AnInstanceWithoutVariablesWritesCountZero) {
    const std::vector<uint8_t> record = Record(Find(kManagedB));
    // The 190 bytes are 112 before the box, 16 for the box, 4 for one integer, 48 for twelve
    // alarms, 4 for the path mark and 6 for the last two fields.
    ASSERT_EQ(record.size(), kRecordHead + 4);
    EXPECT_EQ(std::vector<uint8_t>(record.end() - 4, record.end()), Bytes().S32(0).bytes);
    EXPECT_EQ(Variables(nullptr, nullptr), Bytes().S32(0).bytes) << "no member map";
}

class StateOfUnmanagedRoom : public StateTest {
protected:
    bool Managed() const override { return false; }
};

TEST_F(StateOfUnmanagedRoom, AnEmptyRoomGivesFrameRoomNoInstancesInputsAndRandom) {
    // The frame number below has eight different bytes, so a cut or reordered frame would show.
    // The inputs are written without a count before them.
    const uint8_t inputs[] = {9, 8, 7};
    uint8_t* bytes = nullptr;
    int32_t size = 0, count = -1;
    int32_t* ids = nullptr;
    ASSERT_TRUE(Rollback_SaveGameState(0x0102030405060708, 4, inputs, 3, &bytes, &size, &ids, &count));
    // Taken after the save, so the match also shows that saving leaves the random state unchanged.
    RandomSnapshot random;
    Random_SaveState(&random);
    Bytes expected;
    expected.U64(0x0102030405060708).S32(4).S32(0).U8(9).U8(8).U8(7);
    expected.Append(std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&random),
                                         reinterpret_cast<const uint8_t*>(&random) + sizeof random));
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), expected.bytes);
    EXPECT_EQ(size, 8 + 4 + 4 + 3 + 72);
    EXPECT_EQ(count, 0);
    // Without instances there is still a block, holding the count 0 alone, and the caller has to
    // free it.
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids[0], 0);
    MemoryManager_Free(bytes);
    MemoryManager_Free(ids);
}

// Lowers the end past which a write fails for the life of the guard.
struct WriteLimit {
    explicit WriteLimit(uint64_t limit) { RollbackBytes_SetLimitForTest(limit); }
    // A limit of 0 lifts the restriction, which is why the smallest limit in the tests is 1.
    ~WriteLimit() { RollbackBytes_SetLimitForTest(0); }
};

TEST_F(StateRecords, AStateCutAnywhereIsNotSavedAndKeepsNothing) {
    CInstance* b = Find(kManagedB);
    ASSERT_NE(b, nullptr);
    RValue list = Reals({1, 2, 3, 4});
    Set(b, "rb_list", list);
    RValue_Free(&list);
    const uint8_t inputs[] = {5, 6};
    uint8_t* bytes = nullptr;
    int32_t size = 0, count = 0;
    int32_t* ids = nullptr;
    ASSERT_TRUE(Rollback_SaveGameState(1, 0, inputs, 2, &bytes, &size, &ids, &count));
    // The full size lets the later cuts be counted from the end, where 2 input bytes and 72 bytes
    // of random state follow the records.
    const auto full = uint64_t(size);
    MemoryManager_Free(bytes);
    MemoryManager_Free(ids);
    // The last record ends with b's list: 4 reals of 12 bytes each.
    const struct {
        // The state starts with frame (8), room (4) and count (4). A limit of 8 ends before the
        // room, 14 falls inside the count, and full - 72 - 2 - 20 falls in the third real of b's
        // list.
        uint64_t limit;
        const char* cut;
    } cases[] = {
        {1, "nothing fits"},
        {8, "the room"},
        {14, "the instance count"},
        {16 + 100, "the first record's fixed fields"},
        {full - 72 - 2 - 20, "the last record's variables"},
        {full - 72 - 1, "the input bytes"},
        {full - 1, "the random state"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cut);
        const WriteLimit limit(c.limit);
        // The outputs start with values that are neither null nor zero, so the checks prove that a
        // failed save resets them.
        bytes = reinterpret_cast<uint8_t*>(&size);
        ids = &count;
        size = -1;
        count = -1;
        EXPECT_FALSE(Rollback_SaveGameState(1, 0, inputs, 2, &bytes, &size, &ids, &count));
        EXPECT_EQ(bytes, nullptr);
        EXPECT_EQ(size, 0);
        EXPECT_EQ(ids, nullptr);
        EXPECT_EQ(count, 0);
    }
    {
        // The limit itself is still allowed: a state ending exactly there is saved, while full - 1
        // fails above.
        const WriteLimit limit(full);
        ASSERT_TRUE(Rollback_SaveGameState(1, 0, inputs, 2, &bytes, &size, &ids, &count)) << "exactly fits";
        EXPECT_EQ(uint64_t(size), full);
        EXPECT_EQ(count, 2);
        MemoryManager_Free(bytes);
        MemoryManager_Free(ids);
    }
}

TEST_F(StateRecords, AnInstancePartCutIsNotSavedAndFreesItsIdList) {
    Buffer_Standard buffer(128, buffer_grow, 1);
    int32_t* ids = nullptr;
    int32_t idBytes = -1, count = -1;
    // The limit of 196 ends two bytes into the variable count of the first record, after the
    // instances to save have been chosen.
    const WriteLimit limit(4 + kRecordHead + 2);
    EXPECT_FALSE(Rollback_SaveState(&buffer, &ids, &idBytes, &count));
    EXPECT_EQ(ids, nullptr);
    EXPECT_EQ(idBytes, 0);
    EXPECT_EQ(count, 0);
}

// The failure is kept in the writer and not in the buffer or the value, so that a caller cannot go
// on adding to a state with a gap in it.
TEST_F(StateRecords, AWriterThatFailedOnceReportsEveryLaterWriteFalse) {
    RollbackStateWriter writer;
    RValue list = Reals({1, 2, 3});
    Buffer_Standard buffer(128, buffer_grow, 1);
    {
        // The list needs 49 bytes. With 20, its 13 bytes of header fit and the first real is cut
        // after 7 of 12.
        const WriteLimit limit(20);
        EXPECT_FALSE(Rollback_WriteValue(writer, &buffer, nullptr, &list)) << "4 + 1 + 4 + 4 + 3 * 12 bytes";
        EXPECT_TRUE(writer.failed);
    }
    // This array needs 25 bytes and the limit is gone by now, so only the writer's failed flag can
    // refuse it.
    RValue one = Reals({1});
    EXPECT_FALSE(Rollback_WriteValue(writer, &buffer, nullptr, &one)) << "the state is already cut";
    EXPECT_FALSE(Rollback_WriteVariables(writer, &buffer, nullptr, nullptr, nullptr));
    // A new writer with its own buffer writes the same list without trouble, so nothing of the
    // failure stays with the value.
    RollbackStateWriter fresh;
    Buffer_Standard other(128, buffer_grow, 1);
    EXPECT_TRUE(Rollback_WriteValue(fresh, &other, nullptr, &list));
    EXPECT_TRUE(Rollback_WriteVariables(fresh, &other, nullptr, nullptr, nullptr));
    EXPECT_FALSE(fresh.failed);
    RValue_Free(&list);
    RValue_Free(&one);
}

}  // namespace state_records_test
