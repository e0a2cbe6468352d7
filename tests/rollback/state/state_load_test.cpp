// The saved-state reader in the real start-up: states written by the writer
// loaded back into the room they came from (matched, overwritten, the
// unlisted destroyed, the missing made again), single values, the reports
// of damaged input as a table, and hostile bytes refused.
#include <string>

#include "runner/app/run_command.h"
#include "runner/core/memory_manager.h"
#include "runner/core/room.h"
#include "runner/object/instance_binding.h"
#include "runner/rollback/state_reader.h"
#include "runner/sequence/anim_curve.h"
#include "runner/vm/vm_error.h"
#include "tests/rollback/state/state_test_support.h"
#include "tests/support/heap_peak.h"

namespace state_load_test {

using namespace rbstate;
using StateLoad = StateTest;

// Holds copies of both outputs of a save in ordinary vectors, so the engine's blocks can be freed
// at once and a test can cut or reuse the bytes.
struct Saved {
    std::vector<uint8_t> bytes;
    std::vector<int32_t> ids;  // without the count
};

// Saves the current room as frame 7. The bytes and the id list come back as two separate blocks
// that the caller has to release with MemoryManager_Free, which is done here once both are copied.
Saved SaveNow() {
    uint8_t* bytes = nullptr;
    int32_t size = 0, count = 0;
    int32_t* ids = nullptr;
    const uint8_t inputs[2] = {1, 2};
    Rollback_SaveGameState(7, 0, inputs, 2, &bytes, &size, &ids, &count);
    // ids[0] holds the count and the ids follow it: for two instances the block is {2, idA, idB}
    // and the copy keeps {idA, idB}.
    Saved saved{std::vector<uint8_t>(bytes, bytes + size), std::vector<int32_t>(ids + 1, ids + 1 + count)};
    MemoryManager_Free(bytes);
    MemoryManager_Free(ids);
    return saved;
}

// The input count has to match the 2 bytes SaveNow wrote, because the state holds the input bytes
// without their number. The restored inputs and frame are dropped.
bool Load(const Saved& saved, bool withList = true) {
    uint8_t inputs[2] = {};
    int64_t frame = 0;
    return Rollback_LoadGameState(saved.bytes.data(), int32_t(saved.bytes.size()),
                                  withList ? saved.ids.data() : nullptr, int32_t(saved.ids.size()), inputs, 2,
                                  &frame);
}

// Turns the name into a variable slot and looks that up. Null means the object has no such member,
// which the tests use to tell a missing variable from a changed one.
const RValue* Member(ZQObjectBase* object, const char* name) {
    return object->FindMember(Variable_FindOrAddName(name));
}

// A destroyed instance can still be linked in the room list until a later frame step, so the flag
// has to be checked as well.
int32_t ActiveCount() {
    int32_t n = 0;
    for (CInstance* i = Room_Current->activeInstances.first; i != nullptr; i = i->roomNext)
        n += (i->instanceFlags & INSTANCE_FLAG_DESTROYED) == 0 ? 1 : 0;
    return n;
}

// Saves once, changes the live room, then checks what the load undoes: saved fields and members go
// back to their old values, while a member absent from the record is left in place.
TEST_F(StateLoad, ARoundTripIntoTheSameRoomOverwritesEveryInstanceAndKeepsSharing) {
    CInstance* a = Find(kManagedA);
    CInstance* b = Find(kManagedB);
    RValue shared = Reals({3, 4});
    Set(a, "rb_shared", shared);
    Set(b, "rb_shared", shared);
    // Both members hold the array by now, so the local reference is given up.
    RValue_Free(&shared);
    ZQObjectBase* loop = NewStruct();
    // This makes a cycle. The reader can resolve it only if the new struct is known by its RefID
    // before its members are read.
    Set(loop, "rb_me", StructValue(loop));
    Set(a, "rb_loop", StructValue(loop));
    // A reference is saved as a position in the id list, here 1, and the load maps it back to an
    // id. The object value in rb_other names the same instance but is saved by id.
    Set(a, "rb_ref", Ref(kManagedB));
    Set(a, "rb_other", StructValue(b));
    Set(a, "rb_gone", RValue_MakeReal(1));
    a->x = 5;
    const Saved saved = SaveNow();

    a->x = 99;
    Set(a, "rb_added", RValue_MakeReal(2));
    RValue empty = Reals({});
    // Only a's member changes, so a and b now hold different arrays. The load has to bring back
    // both the two elements and the sharing.
    Set(a, "rb_shared", empty);
    RValue_Free(&empty);
    a->members->Remove(Variable_FindOrAddName("rb_gone"));
    // Counted after the changes, none of which makes or destroys an instance, so a difference can
    // come only from the load.
    const int32_t before = ActiveCount();
    ASSERT_TRUE(Load(saved));

    EXPECT_EQ(ActiveCount(), before) << "none made, none destroyed";
    // A record whose id is still live is read into the existing object, so the pointers a and b
    // stay usable after the load.
    EXPECT_EQ(Find(kManagedA), a);
    EXPECT_EQ(a->x, 5.0f);
    ASSERT_NE(Member(a, "rb_added"), nullptr) << "a variable added after the save survives";
    ASSERT_NE(Member(a, "rb_gone"), nullptr) << "a removed one comes back";
    EXPECT_EQ(Member(a, "rb_gone")->real, 1.0);
    const RValue* sa = Member(a, "rb_shared");
    const RValue* sb = Member(b, "rb_shared");
    ASSERT_EQ(RValue_Kind(sa), VALUE_ARRAY);
    ASSERT_EQ(RValue_Kind(sb), VALUE_ARRAY);
    EXPECT_EQ(sa->arr, sb->arr) << "shared arrays stay shared";
    EXPECT_EQ(sa->arr->length, 2);
    const RValue* l = Member(a, "rb_loop");
    ASSERT_EQ(RValue_Kind(l), VALUE_OBJECT);
    EXPECT_NE(l->obj, loop) << "a new struct";
    EXPECT_EQ(Member(l->obj, "rb_me")->obj, l->obj) << "it holds itself";
    EXPECT_EQ(RValue_RefIndex(Member(a, "rb_ref")), kManagedB) << "position 1 is the second listed id";
    EXPECT_EQ(Member(a, "rb_other")->obj, b);
}

// Covers three fates in one load: kManagedA is listed and live, kManagedB is listed but gone, and
// late is live but unlisted.
TEST_F(StateLoad, UnlistedInstancesAreDestroyedAndMissingOnesMadeAgain) {
    CInstance* a = Find(kManagedA);
    Set(a, "rb_other", StructValue(Find(kManagedB)));
    Find(kManagedB)->x = 33;
    Set(Find(kManagedB), "rb_mine", RValue_MakeReal(6));
    const Saved saved = SaveNow();
    CInstance* late = Room_Current->CreateInstanceAtDepth(0, 0, 0, 0);
    ASSERT_NE(late->instanceFlags & INSTANCE_FLAG_MANAGED, 0u);
    // The false leaves out the destroy event. The frame step then removes the instance, so the
    // load finds no object to match with its record.
    Instance_DestroyCall(kManagedB, nullptr, nullptr, false);
    run_.harness.StepFrames(1);
    ASSERT_EQ(Find(kManagedB), nullptr);

    ASSERT_TRUE(Load(saved));
    EXPECT_NE(late->instanceFlags & INSTANCE_FLAG_DESTROYED, 0u) << "made after the save";
    // kManagedB comes back under a new id; the value that named it is reported.
    std::vector<CInstance*> made;
    for (CInstance* i = Room_Current->activeInstances.first; i != nullptr; i = i->roomNext) {
        // kManagedA is of object 0 too, but its id lies below kPlain. With late left out as well,
        // what remains is the instance the load made.
        if (i->objectIndex == 0 && i->id > kPlain && i != late) made.push_back(i);
    }
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->x, 33.0f);
    EXPECT_NE(made[0]->instanceFlags & INSTANCE_FLAG_MANAGED, 0u);
    ASSERT_NE(Member(made[0], "rb_mine"), nullptr);
    EXPECT_EQ(Member(made[0], "rb_mine")->real, 6.0);
    // a's rb_other was saved as id 100002, and the instance made again has another id. The lookup
    // fails and is reported, but the load still succeeds.
    EXPECT_NE(VM_LastErrorText().find("Couldn't find instance 100002 of object 0 (obj_managed) referenced in "
                                      "rollback data."),
              std::string::npos)
        << VM_LastErrorText();

    // No records and no list: every live managed instance goes.
    std::vector<uint8_t> none = Bytes().S32(0).bytes;
    // Rollback_LoadState starts at the record count, so the input is just a zero count without a
    // frame or room before it.
    RollbackStateReader reader(none.data(), none.size());
    ASSERT_TRUE(Rollback_LoadState(reader, nullptr, 0, 7));
    EXPECT_NE(a->instanceFlags & INSTANCE_FLAG_DESTROYED, 0u);
    EXPECT_EQ(Find(kPlain)->instanceFlags & INSTANCE_FLAG_DESTROYED, 0u) << "unmanaged instances are not touched";
}

// Reads the records into new instances that stay out of the room. There is no id list here, so
// references cannot be mapped, while object values still resolve because they carry ids.
TEST_F(StateLoad, DetachedInstancesAreReadOutsideTheRoom) {
    Set(Find(kManagedA), "rb_ref", Ref(kManagedB));
    Set(Find(kManagedA), "rb_other", StructValue(Find(kManagedB)));
    Find(kManagedB)->y = 44;
    const Saved saved = SaveNow();
    const int32_t before = ActiveCount();
    // Skips the frame (8 bytes) and the room (4 bytes), so reading starts at the record count.
    RollbackStateReader reader(saved.bytes.data() + 12, saved.bytes.size() - 12);
    std::vector<CInstance*> detached;
    ASSERT_TRUE(Rollback_ReadDetachedInstances(reader, &detached));
    ASSERT_EQ(detached.size(), 2u);
    EXPECT_EQ(ActiveCount(), before);
    EXPECT_EQ(detached[0]->objectIndex, 0);
    EXPECT_EQ(detached[1]->y, 44.0f);
    EXPECT_EQ(RValue_RefIndex(Member(detached[0], "rb_ref")), 1) << "mapping off: the stored position";
    EXPECT_EQ(Member(detached[0], "rb_other")->obj, Find(kManagedB)) << "instance values name live instances";
    // The caller owns these instances, since the room does not know them: each one is detached
    // first and then deleted.
    for (CInstance* instance : detached) {
        Instance_Detach(instance);
        delete instance;
    }
}

TEST_F(StateLoad, ASingleValueKeepsItsReferenceIndexAndALongListComesBackWhole) {
    RValue out{};
    RValue_InitUndefined(&out);
    const RValue reference = Ref(kManagedB);
    // A value encoded alone has no id list to take a position from, so the reference keeps the
    // instance id itself as its index.
    const std::vector<uint8_t> bytes = Rollback_EncodeValue(&reference);
    ASSERT_TRUE(Rollback_DecodeValue(bytes.data(), bytes.size(), &out));
    EXPECT_EQ(RValue_Kind(&out), VALUE_REF);
    EXPECT_EQ(RValue_RefIndex(&out), kManagedB);

    const int32_t next = Slot("rb_next");
    ZQObjectBase* at = nullptr;
    // The structs nest 100,000 deep through one member. A writer or reader that called itself once
    // per level would risk running out of stack.
    ZQObjectBase* head = LinkedList(100000, next, &at);
    const RValue list = StructValue(head);
    const std::vector<uint8_t> encoded = Rollback_EncodeValue(&list);
    ASSERT_TRUE(Rollback_DecodeValue(encoded.data(), encoded.size(), &out));
    GC_WriteBarrier(GC_GlobalObject(), out.obj);
    int32_t links = 0;
    // Ends at the first struct whose member is missing or is no object. The head counts as well,
    // so 100,000 structs give 100,000.
    for (const RValue* v = &out; v != nullptr && RValue_Kind(v) == VALUE_OBJECT; v = v->obj->FindMember(next))
        ++links;
    EXPECT_EQ(links, 100000);
    EXPECT_EQ(Rollback_EncodeValue(&out), encoded) << "equal after the load";
}

// A struct with one member holding the given value bytes, then "rb_b" = 2.
std::vector<uint8_t> StructAround(const Bytes& value) {
    // The outer struct takes RefID 0 and announces two members, so the RefIDs 5 and 6 used by the
    // cases below name nothing.
    Bytes b;
    b.U32(VALUE_OBJECT).S32(0).S32(0).U8(ROLLBACK_REF_NEW).S32(0).S32(2).Str("rb_a");
    b.Append(value.bytes);
    // This member is a probe: it reads as 2 only if the reader consumed exactly the bytes of the
    // value before it.
    b.Str("rb_b").Real(2);
    return b.bytes;
}

TEST_F(StateLoad, TheReportsOfDamagedInput) {
    Slot("rb_a");
    Slot("rb_b");
    // An unknown value type or reference kind gives no length, so reading has to stop there. In
    // the other cases the length is known and reading goes on: for kind 42 the RefID, the count
    // and rb_x are read through before rb_b.
    const struct {
        const char* report;
        std::vector<uint8_t> bytes;
        bool stops;  // what follows is not read
    } cases[] = {
        {"Invalid RValue in deserialisation.", StructAround(Bytes().U32(99)), true},
        {"Invalid ReferenceKind 7 (malformed input?).", StructAround(Bytes().U32(VALUE_ARRAY).U8(7)), true},
        {"RefID 5 has no object (malformed input?).",
         StructAround(Bytes().U32(VALUE_ARRAY).U8(ROLLBACK_REF_BACK).S32(5)), false},
        {"RefID 6 has no object (malformed input?).",
         StructAround(Bytes().U32(VALUE_OBJECT).S32(0).S32(0).U8(ROLLBACK_REF_BACK).S32(6)), false},
        {"No idea how to create OBJECT_KIND=42.",
         StructAround(
             Bytes().U32(VALUE_OBJECT).S32(0).S32(42).U8(ROLLBACK_REF_NEW).S32(1).S32(1).Str("rb_x").Real(1)),
         false},
    };
    for (const auto& c : cases) {
        RValue out{};
        RValue_InitUndefined(&out);
        // A report alone does not fail the decode. The result is false only when the rest of the
        // input could not be read.
        EXPECT_EQ(Rollback_DecodeValue(c.bytes.data(), c.bytes.size(), &out), !c.stops) << c.report;
        EXPECT_NE(VM_LastErrorText().find(c.report), std::string::npos) << c.report << "\n" << VM_LastErrorText();
        // Even a stopped decode leaves the outer struct in out, without the members that were not
        // reached.
        ASSERT_EQ(RValue_Kind(&out), VALUE_OBJECT) << c.report;
        const RValue* b = out.obj->FindMember(Slot("rb_b"));
        if (c.stops) {
            EXPECT_EQ(b, nullptr) << c.report;
        } else {
            ASSERT_NE(b, nullptr) << c.report;
            EXPECT_EQ(b->real, 2.0) << "the next member reads right: " << c.report;
        }
    }

    const std::vector<uint8_t> reference = Bytes().U32(VALUE_REF).S32(3).bytes;
    RollbackStateReader reader(reference.data(), reference.size());
    // Filling the mapping switches it on. With one entry, index 3 has no id to map to, so it is
    // reported and the value still reads as successful.
    reader.mapping = {kManagedA};
    RValue out{};
    RValue_InitUndefined(&out);
    EXPECT_TRUE(Rollback_ReadValue(reader, nullptr, nullptr, {}, &out));
    EXPECT_EQ(RValue_RefIndex(&out), 3) << "the stored index is kept";
    EXPECT_NE(VM_LastErrorText().find("Instance mapping is enabled but we tried to deserialise an out of range "
                                      "index. 3 is not in [0, 1]."),
              std::string::npos);
}

TEST_F(StateLoad, HostileStatesAreRefused) {
    RValue list = Reals({1, 2, 3});
    Set(Find(kManagedA), "rb_list", list);
    RValue_Free(&list);
    ZQObjectBase* s = NewStruct();
    Set(s, "rb_text", RValue_MakeReal(4));
    Set(Find(kManagedB), "rb_struct", StructValue(s));
    const Saved saved = SaveNow();
    // Tries each proper prefix of a valid state, the empty one included. The id list stays
    // complete, so the refusal comes from the bytes.
    for (size_t cut = 0; cut < saved.bytes.size(); ++cut) {
        Saved shorter{std::vector<uint8_t>(saved.bytes.begin(), saved.bytes.begin() + std::ptrdiff_t(cut)),
                      saved.ids};
        EXPECT_FALSE(Load(shorter)) << "cut at " << cut;
    }
    // The uncut state still loads, so the refused loads before it left the room usable.
    ASSERT_TRUE(Load(saved));

    // Four of these announce far more elements or members than the input holds, one of them inside
    // an outer array of length 1. The last is a string whose input ends after one character.
    const std::vector<std::vector<uint8_t>> values = {
        Bytes().U32(VALUE_ARRAY).U8(ROLLBACK_REF_NEW).S32(0).S32(0x7FFFFFFF).bytes,
        Bytes().U32(VALUE_ARRAY).U8(ROLLBACK_REF_NEW).S32(0).S32(1)
            .U32(VALUE_ARRAY).U8(ROLLBACK_REF_NEW).S32(1).S32(1000000).Real(1).bytes,
        Bytes().U32(VALUE_OBJECT).S32(0).S32(0).U8(ROLLBACK_REF_NEW).S32(0).S32(0x7FFFFFFF).bytes,
        Bytes().U32(VALUE_OBJECT).S32(0).S32(OBJECT_KIND_ANIMCURVE).U8(ROLLBACK_REF_NEW).S32(0).Str("c")
            .S32(0x7FFFFFFF).bytes,
        Bytes().U32(VALUE_STRING).U8('a').bytes,
    };
    for (const std::vector<uint8_t>& bytes : values) {
        RValue out{};
        RValue_InitUndefined(&out);
        EXPECT_FALSE(Rollback_DecodeValue(bytes.data(), bytes.size(), &out));
        // A refused decode may leave a partly built value in out, so it is released here too.
        RValue_Free(&out);
    }
    // Arrays nested as each other's first element, each as long as the rest
    // of the input could hold: the cells made stay in proportion to the
    // input (without a charge for them, about 2,000 levels of 9 bytes make
    // 4.5 million cells from 18 KB).
    Bytes nested;
    constexpr size_t kLevels = 2000;
    // A level takes 9 bytes: type 4, reference kind 1, length 4. The real at the end takes 12, so
    // the total is 18,012.
    const size_t total = kLevels * 9 + 12;
    for (size_t level = 0; level < kLevels; ++level) {
        const size_t left = total - (level + 1) * 9;
        // Four bytes, a bare type, is the smallest value. Level 0 has 18,003 bytes left and asks
        // for 4,500 cells, so a check of one length against the remaining input would let it pass.
        nested.U32(VALUE_ARRAY).U8(ROLLBACK_REF_UNREGISTERED).S32(int32_t(left / 4));
    }
    nested.Real(1);
    ASSERT_EQ(nested.bytes.size(), total);
    bool decoded = true;
    const heap_peak::Figures figures = heap_peak::Measure([&] {
        RValue out{};
        RValue_InitUndefined(&out);
        decoded = Rollback_DecodeValue(nested.bytes.data(), nested.bytes.size(), &out);
        RValue_Free(&out);
    });
    EXPECT_FALSE(decoded);
    // The bound is 7,204,800 bytes. The 4.5 million cells, at 8 bytes or more apiece, would take
    // at least 36 MB.
    EXPECT_LT(figures.peakBytes, int64_t(400 * total)) << "peak heap for " << total << " bytes";

    // A huge record count with no record behind it has to be refused as well.
    std::vector<uint8_t> records = Bytes().S32(0x7FFFFFFF).bytes;
    RollbackStateReader reader(records.data(), records.size());
    EXPECT_FALSE(Rollback_LoadState(reader, nullptr, 0, 0));
}

}  // namespace state_load_test
