// Script values: layout, release, copy, assignment, argument blocks, hashing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>

#include "runner/core/crc32.h"
#include "runner/core/reference.h"
#include "tests/core/value_test_support.h"

namespace values_test {

using Values = ValueTest;

// The destructor count is static, so a test can still read it after the object itself is gone. It
// also outlives a single test, so the test that uses it sets it to 0 first.
struct Counted : RValueOwnedObject {
    static inline int deleted = 0;
    ~Counted() override { ++deleted; }
};

// Makes an address up from a small number: FakeObject(5) is address 80, the same bits as the
// payload 16 * 5. Such pointers may be compared but not dereferenced, because no object lies
// behind them.
ZQObjectBase* FakeObject(uintptr_t n) { return reinterpret_cast<ZQObjectBase*>(n * 16); }

// Fills in the payload and the kind directly, without the init functions, so no reference is taken
// for a counted kind. With the default payload, Kind(VALUE_STRING) or Kind(VALUE_ARRAY) gives a
// value whose record pointer is null.
RValue Kind(uint32_t kind, int64_t payload = 0) {
    RValue v{};
    v.v64 = payload;
    v.kind = kind;
    return v;
}

TEST_F(Values, LayoutAndCountedKinds) {
    EXPECT_EQ(sizeof(RValue), 16u);
    // With flags at 8 and kind at 12, the first eight of the sixteen bytes are left to the
    // payload, which the union members share.
    EXPECT_EQ(offsetof(RValue, flags), 8u);
    EXPECT_EQ(offsetof(RValue, kind), 12u);
    for (uint32_t kind = 0; kind <= 15; ++kind) {
        bool counted = kind == VALUE_STRING || kind == VALUE_ARRAY || kind == VALUE_OBJECT;
        EXPECT_EQ(RValue_IsCountedKind(kind), counted) << "kind " << kind;
    }
    EXPECT_FALSE(RValue_IsCountedKind(VALUE_UNSET));

    RValue v{};
    RValue_InitInt32(&v, -7);
    EXPECT_EQ(v.v32, -7);
    RValue_InitBool(&v, true);
    EXPECT_EQ(v.kind, VALUE_BOOL);
    // A bool keeps its truth as the real 1.0 or 0.0, not as an integer, so a check has to look at
    // the real member.
    EXPECT_EQ(v.real, 1.0);
    RValue_InitRealFromInt(&v, -3);
    EXPECT_EQ(v.kind, VALUE_REAL);
    EXPECT_EQ(v.real, -3.0);
}

// Both values start with a count of 1. An assignment that released the destination before taking
// the source would drop that last reference and then copy from a record already given up, so the
// count and the text must both come through three kinds of self-assignment.
TEST_F(Values, SelfAssignmentKeepsCounts) {
    RValue s = String("text");
    RValue a = NewArray();
    for (RValue* v : {&s, &a}) {
        RValue_Assign(v, v);
        RValue_Copy(v, v);
        RValue_SetOrCallSetter(v, v, nullptr, 0);
    }
    EXPECT_EQ(s.kind, VALUE_STRING);
    EXPECT_EQ(s.str->refcount, 1);
    EXPECT_STREQ(s.str->text, "text");
    EXPECT_EQ(a.arr->refcount, 1);
    // Just the string is released by hand; the array is left to the collector run in the fixture's
    // TearDown.
    RValue_Free(&s);
}

TEST_F(Values, UndefinedOverArrayStructOrAccessorReportsTheDrop) {
    RValue array = NewArray();
    // What the hook receives for an array is its owner, not the ValueArray the value points to, so
    // the owner is kept here for the comparison.
    GCArrayThing* owner = array.arr->owner;
    // The collector reads the dropped object's generation: real objects.
    ZQObjectBase* structObject = ZQObjectBase_Alloc(0, static_cast<int32_t>(VALUE_UNSET), OBJECT_KIND_STRUCT);
    ZQObjectBase* accessorObject = ZQObjectBase_Alloc(0, static_cast<int32_t>(VALUE_UNSET), OBJECT_KIND_PROPERTY);
    RValue structValue = Kind(VALUE_OBJECT);
    structValue.obj = structObject;
    RValue accessorValue = Kind(VALUE_ACCESSOR);
    accessorValue.obj = accessorObject;
    struct Case {
        const char* name;
        RValue old;
        const void* expected;  // null: nothing reported
    } cases[] = {
        {"array", array, owner},
        {"null array", Kind(VALUE_ARRAY), nullptr},
        {"struct", structValue, structObject},
        {"accessor", accessorValue, accessorObject},
        {"real", Real(2), nullptr},
        {"int64", Kind(VALUE_INT64, 64), nullptr},
        {"pointer", Kind(VALUE_PTR, 80), nullptr},
        {"undefined", Undefined(), nullptr},
    };
    RValue undefined = Undefined();
    for (Case& c : cases) {
        // Cleared for each row, so that a size of 1 below means one report from this very
        // assignment and not a leftover of the row before.
        dropped.clear();
        RValue_Assign(&c.old, &undefined);
        EXPECT_EQ(c.old.kind, VALUE_UNDEFINED) << c.name;
        if (c.expected != nullptr) {
            ASSERT_EQ(dropped.size(), 1u) << c.name;
            EXPECT_EQ(dropped[0], c.expected) << c.name;
        } else {
            EXPECT_TRUE(dropped.empty()) << c.name;
        }
    }

    // Any other new kind over an array reports nothing.
    dropped.clear();
    RValue again = NewArray();
    RValue real = Real(1);
    RValue_Assign(&again, &real);
    EXPECT_TRUE(dropped.empty());
}

TEST_F(Values, ReleasingAStringAlwaysNullsThePayload) {
    RValue a = String("shared");
    RValue b{};
    // The copy shares the text record instead of duplicating it, which takes its count from 1 to
    // 2.
    RValue_CopyConstruct(&b, &a);
    SharedString* record = a.str;
    EXPECT_EQ(record->refcount, 2);

    // Freeing a gives back one reference and nulls a's payload even though b still keeps the
    // record alive. The null is what makes a later second free of the same value find nothing.
    RValue_Free(&a);
    EXPECT_EQ(a.str, nullptr);
    EXPECT_EQ(a.kind, VALUE_STRING);  // the kind is the caller's to change
    EXPECT_EQ(record->refcount, 1);
    EXPECT_STREQ(b.str->text, "shared");

    // This takes the count from 1 to 0, so record must not be read from here on.
    RValue_Free(&b);
    EXPECT_EQ(b.str, nullptr);
    RValue_Free(&b);  // a null record is harmless
}

// Deletion hangs on VALUE_FLAG_OWNED: two values may hold the same pointer, but freeing one
// without the flag leaves the object alone.
TEST_F(Values, OwningPointerIsDeletedOnceByItsOwner) {
    Counted::deleted = 0;
    auto* object = new Counted;
    RValue owner = Kind(VALUE_PTR);
    owner.ptr = object;
    owner.flags = VALUE_FLAG_OWNED;

    RValue borrowed = Kind(VALUE_PTR);
    borrowed.ptr = object;
    RValue_Free(&borrowed);
    EXPECT_EQ(Counted::deleted, 0);

    // Copies refer to the object; they never delete it.
    RValue copy{};
    // Both ways of copying must strip the flag. If a copy kept it, freeing the copy and then the
    // owner would delete the same object twice.
    RValue_CopyConstruct(&copy, &owner);
    RValue assigned = Real(0);
    RValue_Assign(&assigned, &owner);
    EXPECT_EQ(copy.flags & VALUE_FLAG_OWNED, 0u);
    EXPECT_EQ(assigned.flags & VALUE_FLAG_OWNED, 0u);
    RValue_Free(&copy);
    RValue_Free(&assigned);
    EXPECT_EQ(Counted::deleted, 0);

    // The owner's free deletes the object and nulls the pointer, so the repeated free below leaves
    // the count at 1.
    RValue_Free(&owner);
    EXPECT_EQ(Counted::deleted, 1);
    EXPECT_EQ(owner.ptr, nullptr);
    RValue_Free(&owner);
    EXPECT_EQ(Counted::deleted, 1);

    // Overwriting an owning value releases what it owned.
    owner.ptr = new Counted;
    owner.flags = VALUE_FLAG_OWNED;
    // Writing a real over an owning pointer deletes the second object first, taking the count from
    // 1 to 2.
    RValue_AssignReal(&owner, 5);
    EXPECT_EQ(Counted::deleted, 2);
    // The value is now a real that still carries the flag, so the flag by itself does not mean
    // that there is an object to delete.
    EXPECT_EQ(owner.flags, VALUE_FLAG_OWNED);  // typed assignments keep flags
}

TEST_F(Values, AssignmentTakesAndDropsReferences) {
    RValue a = String("first");
    RValue b = String("second");
    SharedString* second = b.str;
    // The old record of a is released and the record of b gains a reference, so its count goes
    // from 1 to 2. Overwriting b afterwards takes it back to 1, with a as the last holder.
    RValue_Assign(&a, &b);
    EXPECT_EQ(a.str, second);
    EXPECT_EQ(second->refcount, 2);

    RValue_AssignInt64(&b, 9);
    EXPECT_EQ(second->refcount, 1);
    EXPECT_EQ(b.kind, VALUE_INT64);

    RValue_AssignBool(&a, false);
    EXPECT_EQ(a.kind, VALUE_BOOL);
    EXPECT_EQ(a.real, 0.0);

    // The source may be reachable only through the destination's old payload.
    RValue array = NewArray();
    // The element lives in the storage of the array it is about to replace. The assignment has to
    // secure the inner string before it lets go of the array, or the source would vanish halfway
    // through.
    RValue* element = Array_GetElementForWrite(&array, 0);
    Value_SetString(element, "inner");
    RValue_Assign(&array, element);
    EXPECT_EQ(array.kind, VALUE_STRING);
    EXPECT_STREQ(array.str->text, "inner");
    RValue_Free(&array);
}

TEST_F(Values, ArrayCopiesCountOnlyWithCopyOnWrite) {
    for (bool cow : {true, false}) {
        Array_CopyOnWrite = cow;
        // A token other than 0 makes the stamp visible: after the assignment the array's
        // ownerToken is 7 with copy-on-write on and 0 with it off.
        Array_CurrentOwnerToken = 7;
        RValue a = NewArray();
        // The count is compared with its value before the copy, because the test is about the
        // difference: plus 1 with copy-on-write, plus 0 without.
        int32_t before = a.arr->refcount;
        RValue b = Undefined();
        RValue_Assign(&b, &a);
        EXPECT_EQ(b.arr, a.arr);
        EXPECT_EQ(a.arr->refcount, before + (cow ? 1 : 0));
        EXPECT_EQ(a.arr->ownerToken, cow ? 7 : 0);
        RValue_Free(&b);
        EXPECT_EQ(a.arr->refcount, before);
        // Unlike a string, whose payload is nulled by RValue_Free, a freed array value still shows
        // the old pointer. That pointer no longer stands for a reference of its own.
        EXPECT_EQ(b.arr, a.arr);  // the array payload stays
    }
}

TEST_F(Values, ArgumentBlockSlotCounts) {
    struct Case {
        // The number of slots is the larger of the two counts: 2 given with 4 declared makes 4,
        // while 5 given with 4 declared makes 5, so surplus arguments are kept.
        int32_t given, declared, slots;
    } cases[] = {{2, 4, 4}, {5, 4, 5}, {0, 3, 3}, {3, 0, 3}, {0, 0, 0}};
    RValue values[5] = {String("s"), Real(1), Real(2), Real(3), Real(4)};
    const RValue* sources[5] = {&values[0], &values[1], &values[2], &values[3], &values[4]};
    for (const Case& c : cases) {
        ArgumentArray block{};
        ArgumentArray_Init(&block, c.given, c.declared, sources);
        ASSERT_EQ(block.count, c.slots) << c.given << "/" << c.declared;
        // One block holds the pointer table and, right behind it, the values. Stepping over count
        // pointers therefore lands on the first value, and slot i must point to value i. For 0/0
        // the loop does not run and nothing is read.
        auto* first = reinterpret_cast<RValue*>(block.slots + block.count);
        for (int32_t i = 0; i < block.count; ++i) {
            EXPECT_EQ(block.slots[i], first + i);
            if (i < c.given) {
                EXPECT_EQ(block.slots[i]->kind, values[i].kind);
            } else {
                // Declared arguments that were not given are filled with undefined, and their
                // payload and flags are zeroed too, so no stale bits remain.
                EXPECT_EQ(block.slots[i]->kind, VALUE_UNDEFINED);
                EXPECT_EQ(block.slots[i]->v64, 0);
                EXPECT_EQ(block.slots[i]->flags, 0u);
            }
        }
        // The block holds its own reference to the string, the first argument, as soon as one
        // argument is given. ArgumentArray_Free returns it, which the count of 1 afterwards shows.
        EXPECT_EQ(values[0].str->refcount, c.given > 0 ? 2 : 1);
        ArgumentArray_Free(&block);
        EXPECT_EQ(values[0].str->refcount, 1);
        EXPECT_EQ(block.slots, nullptr);
    }
    RValue_Free(&values[0]);
}

TEST_F(Values, Hashes) {
    RValue s = String("abc");
    RValue nullString = Kind(VALUE_STRING);
    RValue real = Real(1.5);
    uint64_t realBits;
    // The hash of a real is its raw bit pattern, so the expected number is copied out bytewise
    // instead of converted.
    std::memcpy(&realBits, &real.real, 8);
    RValue int32 = Kind(VALUE_INT32);
    RValue_InitInt32(&int32, -5);
    RValue ref = Kind(VALUE_REF, RValue_MakeRef(0x2000002, 3));

    // An int32 is sign-extended to 64 bits before it is used as the hash, so -5 becomes
    // 0xFFFFFFFFFFFFFFFB. A null value pointer in a row selects the undefined value in the loop
    // below.
    struct Case {
        const char* name;
        const RValue* value;
        uint64_t hash;
    } cases[] = {
        {"string", &s, Crc32_String("abc")},
        {"null string", &nullString, 0},
        {"undefined", nullptr, 1},
        {"int32", &int32, static_cast<uint64_t>(int64_t{-5})},
        {"real", &real, realBits},
        {"ref", &ref, static_cast<uint64_t>(RValue_MakeRef(0x2000002, 3))},
    };
    RValue undefined = Undefined();
    for (const Case& c : cases) {
        EXPECT_EQ(RValue_Hash(c.value ? c.value : &undefined), c.hash) << c.name;
    }

    // The narrow hash cuts reals towards zero, so 3.9 gives 3 and -2.5 gives 0xFFFFFFFE. NaN and
    // 1e300 have no int32 value and share 0x80000000. An int64 keeps its low half: 0x123456789
    // becomes 0x23456789.
    struct Case32 {
        const char* name;
        RValue value;
        uint32_t hash;
    } cases32[] = {
        {"real truncated", Real(3.9), 3},
        {"negative real", Real(-2.5), static_cast<uint32_t>(-2)},
        {"nan", Real(std::nan("")), 0x80000000u},
        {"huge real", Real(1e300), 0x80000000u},
        {"null array", Kind(VALUE_ARRAY), 0},
        {"undefined", Undefined(), 1},
        {"int64 low bits", Kind(VALUE_INT64, 0x123456789), 0x23456789},
    };
    for (const Case32& c : cases32) EXPECT_EQ(RValue_Hash32(&c.value), c.hash) << c.name;
    EXPECT_EQ(RValue_Hash32(&s), Crc32_String("abc"));

    RValue array = NewArray();
    // Writing an element first gives the array its item storage. The hash is the low 32 bits of
    // that storage's address, so it follows the identity of the items and not their contents.
    Array_GetElementForWrite(&array, 0);
    EXPECT_EQ(RValue_Hash32(&array), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(array.arr->items)));

    EXPECT_TRUE(errors.empty());
    RValue unset{};
    RValue_InitUnset(&unset);
    // An unset value raises in both widths, once per call; the returned numbers are of no interest
    // here.
    RValue_Hash(&unset);
    RValue_Hash32(&unset);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "HASH argument is unset");
    EXPECT_EQ(errors[1], "HASH argument is unset");
    RValue_Free(&s);
}

TEST_F(Values, AsObject) {
    static int64_t asked;
    asked = -1;
    // The finder is a lambda without captures, so it can report the id only through the static
    // variable. It answers the same made-up object for any id, and asked tells whether and with
    // what it was called.
    RValue_SetInstanceFinder([](int64_t id) -> ZQObjectBase* {
        asked = id;
        return FakeObject(100);
    });
    RValue i32 = Kind(VALUE_INT32);
    RValue_InitInt32(&i32, 100002);
    // An asked value of -1 means that the finder must not be called. A struct yields its own
    // payload, references to instances and objects pass on their index, numbers are used as ids
    // with 3.7 cut to 3, and the remaining rows give null without a lookup.
    struct Case {
        const char* name;
        RValue value;
        ZQObjectBase* object;
        int64_t asked;
    } cases[] = {
        {"struct", Kind(VALUE_OBJECT, 16 * 5), FakeObject(5), -1},
        {"instance ref", Kind(VALUE_REF, RValue_MakeRef(REF_INSTANCE, 100001)), FakeObject(100), 100001},
        {"object ref", Kind(VALUE_REF, RValue_MakeRef(REF_OBJECT, 4)), FakeObject(100), 4},
        {"ds_map ref", Kind(VALUE_REF, RValue_MakeRef(0x2000002, 4)), nullptr, -1},
        {"real", Real(3.7), FakeObject(100), 3},
        {"int32", i32, FakeObject(100), 100002},
        {"int64", Kind(VALUE_INT64, 100003), FakeObject(100), 100003},
        {"undefined", Undefined(), nullptr, -1},
        {"pointer", Kind(VALUE_PTR, 64), nullptr, -1},
    };
    for (const Case& c : cases) {
        asked = -1;
        EXPECT_EQ(RValue_AsObject(&c.value), c.object) << c.name;
        EXPECT_EQ(asked, c.asked) << c.name;
    }
    // Taking the finder out serves two ends: it does not outlive the test, and the next check
    // shows that a number gives null when no finder is set.
    RValue_SetInstanceFinder(nullptr);
    RValue real = Real(1);
    EXPECT_EQ(RValue_AsObject(&real), nullptr);
}

}  // namespace values_test
