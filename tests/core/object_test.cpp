// Script objects: member storage and its growth, lookup along the prototype
// chain, accessor members, the member-setting API, pooled reuse, weak
// references and the pointer-keyed sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "runner/core/accessor.h"
#include "runner/core/object_hash_set.h"
#include "runner/core/reference.h"
#include "runner/core/shared_string.h"
#include "tests/core/gc_test_support.h"

namespace {

using Objects = GCTest;

// Capacity stays 8 through the fifth member and becomes 16 with the sixth. The map stores pointers
// to cells, so a growth may move its entries but must leave the cells where callers already point.
TEST_F(Objects, SixthMemberGrowsTheMapTo16AndEveryMemberStaysFound) {
    ZQObjectBase* object = NewStruct();
    std::vector<RValue*> cells;
    // Slots 100, 108 and so on up to 140 all leave 4 when divided by 8, the first capacity.
    for (int32_t i = 0; i < 6; ++i) {
        cells.push_back(object->AddReal(100 + i * 8, i, 0));  // slots sharing a home position
        EXPECT_EQ(object->members->capacity, i < 5 ? 8 : 16) << "after member " << i + 1;
    }
    EXPECT_EQ(object->members->count, 6);
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(object->FindMember(100 + i * 8), cells[i]) << "cells keep their address across growth";
        EXPECT_EQ(cells[i]->real, i);
    }
}

TEST_F(Objects, MemberMapInsertRemoveAndLookupAgreeWithAReferenceSet) {
    VarMap* map = VarMap_Create();
    // A fixed seed repeats the same sequence of operations on each run, so a mismatch can be
    // reproduced.
    std::mt19937 random(7);
    std::set<int32_t> present;
    // The map keeps the addresses of these cells, so the vector gets its full size here and is
    // never resized. One cell per slot also lets a lookup that lands on the wrong entry show up as
    // a wrong address.
    std::vector<RValue> cells(4000);
    for (int round = 0; round < 20000; ++round) {
        int32_t slot = static_cast<int32_t>(random() % 4000);
        // About a third of the rounds remove. Slots repeat, so removals also hit absent slots and
        // insertions hit present ones; neither may disturb the count compared below.
        if (random() % 3 == 0) {
            VarMap_Remove(map, slot);
            present.erase(slot);
        } else {
            VarMap_Insert(map, slot, &cells[slot]);
            present.insert(slot);
        }
    }
    EXPECT_EQ(map->count, static_cast<int32_t>(present.size()));
    for (int32_t slot = 0; slot < 4000; ++slot) {
        EXPECT_EQ(VarMap_Find(map, slot), present.count(slot) ? &cells[slot] : nullptr) << slot;
    }
    // The slot ids whose plain hash would be the free marker still work.
    for (int32_t odd : {-1, INT32_MAX}) {
        // Both ids lie outside the 0 to 3999 used above, so each starts absent and must be absent
        // again after its removal.
        VarMap_Insert(map, odd, &cells[0]);
        EXPECT_EQ(VarMap_Find(map, odd), &cells[0]);
        VarMap_Remove(map, odd);
        EXPECT_EQ(VarMap_Find(map, odd), nullptr);
    }
    VarMap_Destroy(map);
}

// The chain is object, middle, base, and only base holds "speed", so a lookup has to pass through
// a prototype without the member.
TEST_F(Objects, LookupWalksThePrototypeChainAndCreatesOwnMembers) {
    ZQObjectBase* base = NewStruct();
    ZQObjectBase* middle = NewStruct();
    ZQObjectBase* object = NewStruct();
    middle->prototype = base;
    object->prototype = middle;
    RValue* inherited = base->AddReal(Slot("speed"), 3, 0);

    // A read finds the prototype's own cell; a write through it changes the prototype.
    EXPECT_EQ(object->GetVariableRef(Slot("speed")), inherited);
    // The read above handed out the prototype's cell without making a copy in the object.
    EXPECT_EQ(object->FindMember(Slot("speed")), nullptr);

    // A member nobody has is made in the object itself, of its default kind.
    RValue* made = object->GetVariableRef(Slot("missing"));
    EXPECT_EQ(made->kind, VALUE_UNSET);
    EXPECT_EQ(object->FindMember(Slot("missing")), made);
    EXPECT_EQ(base->FindMember(Slot("missing")), nullptr);
    // The second argument of the allocation is the kind given to cells that a lookup creates, so
    // "x" starts as a real here and not as unset.
    ZQObjectBase* realDefault = ZQObjectBase_Alloc(0, VALUE_REAL, OBJECT_KIND_STRUCT);
    EXPECT_EQ(realDefault->GetOwnVariableRef(Slot("x"))->kind, VALUE_REAL);

    // Variable tests: the first object of the chain that has the slot decides.
    EXPECT_TRUE(object->HasVariable("speed"));
    EXPECT_FALSE(object->HasMemberByName("speed")) << "only the prototype has it";
    EXPECT_FALSE(object->HasVariable("missing")) << "an unset member does not count";
    EXPECT_FALSE(object->HasVariable("never-named"));
    EXPECT_FALSE(object->HasVariableById(-5));

    // The own lookup never looks at the prototype; its unset cell then
    // hides the prototype's member.
    EXPECT_NE(object->GetOwnVariableRef(Slot("speed")), inherited);
    EXPECT_FALSE(object->HasVariable("speed"));
}

// Gives 42 only when called with exactly one argument equal to ARRAY_NO_INDEX, and 40 otherwise,
// so the value read also tells which index the getter received.
RValue* ReadHook(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args) {
    RValue_InitReal(result, 40.0 + (argc == 1 && args[0]->v64 == ARRAY_NO_INDEX ? 2 : 0));
    return result;
}

TEST_F(Objects, AnAccessorMemberIsReadThroughItsGetter) {
    ZQObjectBase* object = NewStruct();
    ZQObjectBase* property = Accessor_Create(nullptr, ReadHook, nullptr);
    RValue* cell = object->AddObjectByName("answer", property, 0);
    ASSERT_NE(cell, nullptr);

    // GetVariableRef runs the getter and returns its result, while GetOwnVariableRef further down
    // returns the raw cell that still holds the accessor object.
    RValue* read = object->GetVariableRef(Slot("answer"));
    EXPECT_NE(read, cell) << "a temporary, not the cell";
    EXPECT_EQ(read->kind, VALUE_REAL);
    EXPECT_EQ(read->real, 42.0) << "the getter sees the whole-value index";
    EXPECT_EQ(object->GetOwnVariableRef(Slot("answer")), cell);
    EXPECT_EQ(cell->obj, property);

    // Without a setter a write raises; the cell keeps its accessor.
    RValue seven{};
    RValue_InitReal(&seven, 7);
    // The accessor was created with a null setter, so this call must end in the error path and not
    // overwrite the cell with 7.
    RValue_SetOrCallSetter(cell, &seven, object, ARRAY_NO_INDEX);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Unable to set property");
    EXPECT_EQ(cell->obj, property);
}

// A payload whose destructor leaves a trace, so that releasing an owned pointer can be observed.
// The counter is shared by all instances and is set to zero before use.
struct Counted : RValueOwnedObject {
    static inline int deleted = 0;
    ~Counted() override { ++deleted; }
};

TEST_F(Objects, MemberSettingApiStoresKindsAndFlags) {
    ZQObjectBase* object = NewStruct();
    ZQObjectBase* other = NewStruct();
    // This lives on the stack, so the pointer member made from it must not carry the owned flag;
    // an owned payload is deleted when its member is replaced.
    int marker = 0;
    // The initializers run in order and do the adding themselves. Each passes its position, 1 to
    // 8, as the flags, which ties the order of the rows to the flag check below.
    struct Case {
        const char* name;
        RValue* cell;
        uint32_t kind;
    } cases[] = {
        {"real", object->AddRealByName("real", 2.5, 1), VALUE_REAL},
        {"int", object->AddIntByName("int", -3, 2), VALUE_REAL},
        {"bool", object->AddBoolByName("bool", true, 3), VALUE_BOOL},
        {"int64", object->AddInt64ByName("int64", INT64_MAX, 4), VALUE_INT64},
        {"string", object->AddStringByName("string", "text", 5), VALUE_STRING},
        {"object", object->AddObjectByName("object", other, 6), VALUE_OBJECT},
        {"ref", object->AddRefByName("ref", RValue_MakeRef(REF_OBJECT, 9), 7), VALUE_REF},
        {"pointer", object->AddPointerByName("pointer", &marker, 8 & ~VALUE_FLAG_OWNED), VALUE_PTR},
    };
    uint32_t expectedFlags = 1;
    for (const Case& c : cases) {
        ASSERT_NE(c.cell, nullptr) << c.name;
        EXPECT_EQ(c.cell, object->FindMemberByName(c.name)) << c.name;
        EXPECT_EQ(c.cell->kind, c.kind) << c.name;
        // The counter advances once per row. The owned bit is masked here just as in the pointer
        // row, so both sides agree whatever bit that flag uses.
        EXPECT_EQ(c.cell->flags, expectedFlags++ & ~VALUE_FLAG_OWNED) << c.name;
    }
    EXPECT_EQ(cases[0].cell->real, 2.5);
    // An int is stored as a real, so -3 comes back as -3.0. A bool keeps its own kind but also
    // uses the real field, with true as 1.0.
    EXPECT_EQ(cases[1].cell->real, -3.0);
    EXPECT_EQ(cases[2].cell->real, 1.0);
    EXPECT_EQ(cases[3].cell->v64, INT64_MAX);
    EXPECT_STREQ(cases[4].cell->str->text, "text");
    EXPECT_EQ(cases[5].cell->obj, other);
    EXPECT_EQ(RValue_RefIndex(cases[6].cell), 9);
    EXPECT_EQ(cases[7].cell->ptr, &marker);

    // A counted copy: the string gains a reference, the old payload is released.
    SharedString* text = cases[4].cell->str;
    RValue* copy = object->AddRValueByName("copy", cases[4].cell, 0);
    EXPECT_EQ(copy->str, text);
    EXPECT_EQ(text->refcount, 2);
    // The owned payload is planted in a plain number member first; adding "held" again then has to
    // release it. The local value is never freed, so the member's release is the one deletion
    // counted.
    Counted::deleted = 0;
    RValue owning{};
    owning.kind = VALUE_PTR;
    owning.flags = VALUE_FLAG_OWNED;
    owning.ptr = new Counted;
    RValue* held = object->AddRealByName("held", 0, 0);
    *held = owning;  // the member owns the object now
    object->AddRealByName("held", 1, 0);
    EXPECT_EQ(Counted::deleted, 1) << "replacing a member releases its owned payload";

    // Undefined over a struct member reports the drop.
    std::vector<const void*> reported;
    // The hook is a lambda without captures, so it reaches the local list through this static
    // pointer. The hook is cleared after the one drop, before the list goes out of scope.
    static std::vector<const void*>* sink;
    sink = &reported;
    GC_SetDroppedReferenceHook([](const void* dropped) { sink->push_back(dropped); });
    Unlink(object, "object");
    GC_SetDroppedReferenceHook(nullptr);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], other);

    // A sealed object refuses every write and keeps what it has.
    object->flags &= ~OBJECT_FLAG_EXTENSIBLE;
    EXPECT_EQ(object->AddRealByName("real", 9, 0), nullptr);
    EXPECT_EQ(object->AddStringByName("new", "x", 0), nullptr);
    // "copy" holds a counted string. The refusal has to come before the old payload is released,
    // or the reference count checked at the end would fall from 2 to 1.
    EXPECT_EQ(object->AddRValue(Slot("copy"), cases[0].cell, 0), nullptr);
    EXPECT_EQ(object->FindMemberByName("real")->real, 2.5);
    EXPECT_EQ(object->FindMemberByName("new"), nullptr);
    EXPECT_EQ(text->refcount, 2);
}

TEST_F(Objects, AddStringTakesTheMembersOwnTextWhenItHoldsTheLastReference) {
    ZQObjectBase* object = NewStruct();
    RValue* cell = object->AddStringByName("name", "a member's own text", 0);
    ASSERT_NE(cell, nullptr);
    // A count of 1 makes the case strict: replacing the value drops the last reference to the very
    // text being passed in.
    ASSERT_EQ(cell->str->refcount, 1);
    // The argument points into the string this call replaces. The new text must be copied before
    // the old record is released, otherwise the copy would read freed memory.
    RValue* again = object->AddString(Slot("name"), cell->str->text, 3);
    ASSERT_EQ(again, cell);
    EXPECT_EQ(again->kind, VALUE_STRING);
    EXPECT_STREQ(again->str->text, "a member's own text");
    EXPECT_EQ(again->flags, 3u);
}

TEST_F(Objects, APooledStructComesBackBlank) {
    ZQObjectBase* base = NewStruct();
    // The prototype is linked to the global object so that it survives the collection; the struct
    // under test is linked nowhere and is collected.
    Link(global, "base", base);
    ZQObjectBase* object = NewStruct();
    object->AddRealByName("x", 1, 0);
    object->prototype = base;
    object->className = "Thing";
    object->flags |= OBJECT_FLAG_CONSTRUCTOR;
    GC_State().multithreaded = false;
    GC_CollectAll();
    ASSERT_FALSE(Registered(object));

    // Read after the collection and before the allocation, because a reused struct has to carry
    // the current collection number and not the one from its first life.
    uint32_t stamp = GC_State().collectionNumber;
    ZQObjectBase* reused = ZQObjectBase_Alloc(5, static_cast<int32_t>(VALUE_UNSET), OBJECT_KIND_STRUCT);
    // The rest depends on getting the same address back: only then do blank fields prove that the
    // old members, class name, prototype and constructor flag were cleared.
    ASSERT_EQ(reused, object) << "the last struct pooled is the first reused";
    EXPECT_EQ(reused->members, nullptr);
    EXPECT_EQ(reused->className, nullptr);
    EXPECT_EQ(reused->prototype, nullptr);
    EXPECT_EQ(reused->flags, OBJECT_FLAG_EXTENSIBLE);
    EXPECT_EQ(reused->birthStamp, stamp);
    EXPECT_EQ(reused->capacityHint, 5);
    EXPECT_TRUE(Registered(reused));
}

TEST_F(Objects, WeakReferencesFollowTheirTargetsLife) {
    GC_State().multithreaded = false;
    ZQObjectBase* target = NewStruct();
    Link(global, "target", target);
    auto* weak = new CWeakRef();
    Link(global, "weak", weak);
    // Linking takes two calls: SetTarget stores the target in the weak reference, and AddWeakRef
    // enters the weak reference in the target's list.
    weak->SetTarget(target);
    target->AddWeakRef(weak);
    EXPECT_STREQ(weak->className, "WeakRef");

    // "ref" is an accessor member, so this read yields the current target, or undefined once the
    // target has been collected.
    RValue* ref = weak->GetVariableRef(Slot("ref"));
    EXPECT_EQ(ref->kind, VALUE_OBJECT);
    EXPECT_EQ(ref->obj, target);

    // Indexing the accessor is an error.
    RValue result{};
    RValue_InitUndefined(&result);
    Array_ReadElement(&result, weak->FindMemberByName("ref"), weak, 3, false, false);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "trying to index a property which is not an array");

    // The weak reference does not keep its target alive.
    GC_CollectAll();
    EXPECT_TRUE(Registered(target));
    // The global link was the last strong one. The weak reference stays linked, so it outlives its
    // target and its pointer must be cleared.
    Unlink(global, "target");
    GC_CollectAll();
    EXPECT_FALSE(Registered(target));
    ASSERT_TRUE(Registered(weak));
    EXPECT_EQ(weak->target, nullptr);
    EXPECT_EQ(weak->GetVariableRef(Slot("ref"))->kind, VALUE_UNDEFINED);

    // A weak reference that dies leaves its live target's list.
    ZQObjectBase* kept = NewStruct();
    Link(global, "kept", kept);
    weak->SetTarget(kept);
    kept->AddWeakRef(weak);
    // This second weak reference is linked to no root; it is there to make the target's list hold
    // two entries.
    auto* second = new CWeakRef();
    second->SetTarget(kept);
    kept->AddWeakRef(second);
    ASSERT_EQ(kept->weakRefCount, 2u);
    Unlink(global, "weak");
    GC_CollectAll();
    EXPECT_TRUE(Registered(weak)) << "the target's list keeps its weak references alive";
    Unlink(global, "kept");
    GC_CollectAll();
    EXPECT_FALSE(Registered(kept));
}

TEST_F(Objects, RetargetingLeavesTheOldTargetsList) {
    ZQObjectBase* first = NewStruct();
    ZQObjectBase* second = NewStruct();
    auto* weak = new CWeakRef();
    weak->SetTarget(first);
    first->AddWeakRef(weak);
    // SetTarget also takes the weak reference out of the old target's list, which brings the first
    // count back to 0. The new target's list is filled by the AddWeakRef that follows.
    weak->SetTarget(second);
    second->AddWeakRef(weak);
    EXPECT_EQ(first->weakRefCount, 0u);
    EXPECT_EQ(second->weakRefCount, 1u);
    EXPECT_EQ(weak->target, second);
}

// Collects the keys handed to the set's release callback, so that Rebuild and Reset can be checked
// by how many entries they pass to it.
struct Replaced {
    static inline std::vector<ZQObjectBase*> keys;
    static void Note(ObjectHashSetEntry* entry) { keys.push_back(entry->key); }
};

TEST_F(Objects, ObjectHashSetAgreesWithAReferenceSet) {
    ObjectHashSet set;
    set.Init();
    set.release = Replaced::Note;
    Replaced::keys.clear();
    // Keys spaced like heap objects, so that hashes collide in the low bits.
    std::vector<ZQObjectBase*> keys;
    // These are made-up addresses, multiples of 65536, used as keys and never dereferenced.
    // Counting starts at 1 because 0 would give a null key.
    for (uintptr_t i = 1; i <= 3000; ++i) keys.push_back(reinterpret_cast<ZQObjectBase*>(i * 64 * 1024));
    std::mt19937 random(11);
    std::set<ZQObjectBase*> present;
    for (int round = 0; round < 20000; ++round) {
        ZQObjectBase* key = keys[random() % keys.size()];
        if (random() % 3 == 0) {
            set.Remove(key);
            present.erase(key);
        } else {
            // The key doubles as its value, so a lookup that returns another key's entry is caught
            // by the value check.
            set.Insert(key, key);
            present.insert(key);
        }
    }
    EXPECT_EQ(set.count, static_cast<int32_t>(present.size()));
    for (ZQObjectBase* key : keys) {
        ObjectHashSetEntry* entry = set.Find(key);
        EXPECT_EQ(entry != nullptr, present.count(key) == 1);
        if (entry != nullptr) {
            EXPECT_EQ(entry->value, key);
        }
    }

    // Shrinking re-inserts every entry through the callback.
    Replaced::keys.clear();
    int32_t count = set.count;
    set.Rebuild(ObjectHashSet_ShrunkCapacity(count, 16));
    EXPECT_EQ(static_cast<int32_t>(Replaced::keys.size()), count);
    for (ZQObjectBase* key : present) EXPECT_NE(set.Find(key), nullptr);
    Replaced::keys.clear();
    // Reset passes each remaining entry to the callback once and leaves the set empty, so the
    // number of calls must equal the count taken before.
    set.Reset();
    EXPECT_EQ(static_cast<int32_t>(Replaced::keys.size()), count);
    EXPECT_EQ(set.count, 0);
    EXPECT_EQ(set.Find(*present.begin()), nullptr);
    set.Destroy();

    IntObjectMap map;
    map.Init();
    // Keys run from -3500 to 3493 in steps of 7, covering negative keys and zero. Key -3500 gets
    // keys[0] and key 7 gets keys[501].
    for (int32_t key = -500; key < 500; ++key) map.Insert(key * 7, keys[static_cast<size_t>(key + 500)]);
    // Key 7 is already present: the insertion replaces its value with keys[0] and the count stays
    // at 1000.
    map.Insert(7, keys[0]);
    EXPECT_EQ(map.count, 1000);
    EXPECT_EQ(map.Find(7), keys[0]);
    EXPECT_EQ(map.Find(-3500), keys[0 + 0]);
    EXPECT_EQ(map.Find(8), nullptr);
    map.Reset();
    EXPECT_EQ(map.Find(7), nullptr);
    map.Destroy();
}

}  // namespace
