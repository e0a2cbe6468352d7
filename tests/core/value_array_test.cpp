// Arrays: creation and growth, copy-on-write, immutability, index errors,
// element reads for variable access, cloning and accessor dispatch.
#include <gtest/gtest.h>

#include <string>

#include "tests/core/value_test_support.h"

namespace {

using Arrays = ValueTest;

// An array value holding the given reals.
RValue Reals(std::initializer_list<double> xs) {
    // The value starts undefined and becomes an array at the first write, so an empty list returns
    // undefined and not an empty array. Each write grows by exactly one slot, leaving capacity
    // equal to length.
    RValue v = ValueTest::Undefined();
    int32_t i = 0;
    for (double x : xs) {
        RValue element = ValueTest::Real(x);
        Array_SetElement(&v, &element, nullptr, i++);
    }
    return v;
}

double At(const RValue& v, int32_t i) { return v.arr->items[i].real; }

TEST_F(Arrays, WritingPastTheEndGrowsWithRealZeros) {
    RValue v = Undefined();
    // Index 5 on an undefined value makes an array of length 6. The returned address is the new
    // last slot, and slots 0 to 4 are filled on the way.
    RValue* element = Array_GetElementForWrite(&v, 5);
    ASSERT_EQ(v.kind, VALUE_ARRAY);
    ASSERT_EQ(ValueArray::Length(v.arr), 6);
    EXPECT_EQ(element, ValueArray::ItemAt(v.arr, 5));
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(v.arr->items[i].kind, VALUE_REAL);
        EXPECT_EQ(v.arr->items[i].real, 0.0);
    }
    EXPECT_EQ(v.arr->capacity, 6);  // exact growth without the grow flag

    // With the flag set, a needed length of 7 reserves 9 slots, so index 8 further down still
    // fits.
    v.arr->flags |= ARRAY_FLAG_GROW;
    Array_GetElementForWrite(&v, 6);
    EXPECT_EQ(v.arr->length, 7);
    EXPECT_EQ(v.arr->capacity, 9);

    // Elements exposed again after the length was lowered read as real 0.
    Value_SetString(&v.arr->items[6], "gone");
    RValue_Free(&v.arr->items[6]);
    v.arr->length = 6;
    // Index 8 raises the length from 6 to 9 within the capacity of 9. Slot 6 is the memory that
    // held the string, so it has to be reset before it is visible again.
    Array_GetElementForWrite(&v, 8);
    EXPECT_EQ(v.arr->items[6].kind, VALUE_REAL);
    EXPECT_EQ(v.arr->items[6].real, 0.0);
}

TEST_F(Arrays, NegativeIndex) {
    RValue v = Reals({1, 2});
    // Asking for an address with a negative index gives null and leaves no trace, whereas
    // Array_SetElement records the failure in ArrayIndexError. Neither raises an error message.
    EXPECT_EQ(Array_GetElementForWrite(&v, -1), nullptr);
    EXPECT_EQ(v.arr->length, 2);
    EXPECT_EQ(ArrayIndexError.raised, 0);

    RValue x = Real(9);
    Array_SetElement(&v, &x, nullptr, -1);
    EXPECT_EQ(v.arr->length, 2);
    EXPECT_EQ(ArrayIndexError.raised, 1);
    EXPECT_EQ(ArrayIndexError.index, -1);
    EXPECT_EQ(ArrayIndexError.index2, 0);
    EXPECT_EQ(ArrayIndexError.length, 2);
    EXPECT_EQ(ArrayIndexError.marker, -1);
    EXPECT_TRUE(errors.empty());
}

TEST_F(Arrays, CompiledCodeSharesOneArray) {
    RValue a = Reals({1});
    RValue b = Undefined();
    RValue_Assign(&b, &a);
    RValue nine = Real(9);
    Array_SetElement(&b, &nine, nullptr, 0);
    // Index 1 lies past the end, so this grows the array through a. Both values point at one
    // ValueArray record, which survives the growth, and b sees the new element.
    RValue* element = Array_GetElementForWrite(&a, 1);
    RValue_AssignReal(element, 8);
    EXPECT_EQ(a.arr, b.arr);
    EXPECT_EQ(At(a, 0), 9);
    EXPECT_EQ(At(b, 1), 8);
}

// A write copies the shared array when the current token differs from the array's own token of 5;
// with an equal token it writes in place and a sees the 42. Storing and asking for a write address
// follow the same rule.
TEST_F(Arrays, CopyOnWriteUnderAnotherToken) {
    struct Case {
        const char* name;
        int64_t current;
        bool setElement;
        bool copied;
    } cases[] = {
        {"set, other token", 7, true, true},
        {"write address, other token", 7, false, true},
        {"set, same token", 5, true, false},
        {"write address, same token", 5, false, false},
    };
    for (const Case& c : cases) {
        Array_CurrentOwnerToken = 0;
        RValue a = Reals({1, 2});
        // The string element shows that a copy is shallow: afterwards both arrays point to one
        // string record with a refcount of 2.
        Value_SetString(&a.arr->items[1], "s");
        a.arr->ownerToken = 5;
        RValue b = Undefined();
        RValue_Assign(&b, &a);
        ASSERT_EQ(a.arr->refcount, 2) << c.name;
        ValueArray* shared = a.arr;

        Array_CurrentOwnerToken = c.current;
        RValue x = Real(42);
        if (c.setElement) {
            Array_SetElement(&b, &x, nullptr, 0);
        } else {
            RValue_Assign(Array_GetElementForWrite(&b, 0), &x);
        }
        EXPECT_EQ(a.arr, shared) << c.name;
        EXPECT_EQ(At(b, 0), 42) << c.name;
        if (c.copied) {
            EXPECT_NE(b.arr, shared) << c.name;
            // The copy takes the current token, so it matches for later writes under 7. Each array
            // ends with one holder: a keeps the old one, b the new one.
            EXPECT_EQ(b.arr->ownerToken, 7) << c.name;
            EXPECT_EQ(b.arr->refcount, 1) << c.name;
            EXPECT_EQ(shared->refcount, 1) << c.name;
            EXPECT_EQ(At(a, 0), 1) << c.name;
            EXPECT_EQ(b.arr->items[1].str, shared->items[1].str) << c.name;
            EXPECT_EQ(shared->items[1].str->refcount, 2) << c.name;
        } else {
            EXPECT_EQ(b.arr, shared) << c.name;
            EXPECT_EQ(At(a, 0), 42) << c.name;
        }
        GC_CollectAll();
    }
}

TEST_F(Arrays, CopyOnWriteOffNeverCopies) {
    // The setup is that of the copying case above, two holders and tokens 5 and 7, but with this
    // switch off the write reaches the shared array.
    Array_CopyOnWrite = false;
    RValue a = Reals({1});
    a.arr->ownerToken = 5;
    RValue b = Undefined();
    RValue_Assign(&b, &a);
    Array_CurrentOwnerToken = 7;
    RValue x = Real(3);
    Array_SetElement(&b, &x, nullptr, 0);
    EXPECT_EQ(a.arr, b.arr);
    EXPECT_EQ(At(a, 0), 3);
}

TEST_F(Arrays, StoringAnElementOfTheSameArrayThatGrows) {
    RValue a = Reals({1, 2});
    Value_SetString(&a.arr->items[1], "moved");
    // The array is full, so storing at index 40 needs larger storage. The source argument points
    // into the old storage, and its value must be secured before that goes away.
    ASSERT_EQ(a.arr->capacity, 2);
    Array_SetElement(&a, &a.arr->items[1], nullptr, 40);
    ASSERT_EQ(a.arr->length, 41);
    ASSERT_EQ(a.arr->items[40].kind, VALUE_STRING);
    EXPECT_STREQ(a.arr->items[40].str->text, "moved");
    EXPECT_EQ(a.arr->items[40].str->refcount, 2);

    Array_SetElementNoCopy(&a, &a.arr->items[40], nullptr, 100);
    EXPECT_STREQ(a.arr->items[100].str->text, "moved");
    EXPECT_EQ(a.arr->items[40].str->refcount, 3);
}

TEST_F(Arrays, ImmutableArraysRefuseWrites) {
    RValue a = Reals({1});
    a.arr->flags |= ARRAY_FLAG_IMMUTABLE;
    RValue x = Real(2);
    Array_SetElement(&a, &x, nullptr, 0);
    // Index 3 is past the end, so this also shows that a refused write does not grow the array.
    // The three attempts give one message each.
    Array_SetElementNoCopy(&a, &x, nullptr, 3);
    EXPECT_EQ(Array_GetElementForWrite(&a, 0), nullptr);
    ASSERT_EQ(errors.size(), 3u);
    for (const std::string& e : errors) EXPECT_EQ(e, "Unable to write to immutable array");
    EXPECT_EQ(a.arr->length, 1);
    EXPECT_EQ(At(a, 0), 1);
}

TEST_F(Arrays, IndexingAStringTurnsItIntoAnArray) {
    RValue s = String("text");
    RValue keep{};
    // This takes a second reference to the string, so the record outlives the conversion of s and
    // its count can be read afterwards: 2 before, 1 once s has let go.
    RValue_CopyConstruct(&keep, &s);
    SharedString* record = s.str;
    RValue x = Real(1);
    Array_SetElement(&s, &x, nullptr, 2);
    ASSERT_EQ(s.kind, VALUE_ARRAY);
    EXPECT_EQ(s.arr->length, 3);
    EXPECT_EQ(record->refcount, 1);

    // The value stored into the array it becomes is what it held before.
    Array_SetElement(&keep, &keep, nullptr, 0);
    // Target and source of the store above are the same value. Had it become an array before the
    // source was read, the text would have been lost instead of ending up as element 0.
    ASSERT_EQ(keep.kind, VALUE_ARRAY);
    ASSERT_EQ(keep.arr->items[0].kind, VALUE_STRING);
    EXPECT_STREQ(keep.arr->items[0].str->text, "text");
}

TEST_F(Arrays, WholeValueStores) {
    RValue a = Reals({1});
    RValue real = Real(5);
    // ARRAY_NO_INDEX addresses the value as a whole, so the real replaces the array. The string
    // store below shares the record instead of duplicating it.
    Array_SetElement(&a, &real, nullptr, ARRAY_NO_INDEX);
    EXPECT_EQ(a.kind, VALUE_REAL);
    RValue s = String("x");
    RValue target = Real(0);
    Array_SetElement(&target, &s, nullptr, ARRAY_NO_INDEX);
    EXPECT_EQ(target.str, s.str);
    EXPECT_EQ(s.str->refcount, 2);
    RValue_Free(&target);
    RValue_Free(&s);
}

TEST_F(Arrays, ElementAccessErrors) {
    RValue a = Reals({1, 2});
    RValue real = Real(3);
    RValue unset{};
    RValue_InitUnset(&unset);

    // For a value that is not an array this raises an error, yet returns that value itself and not
    // null.
    EXPECT_EQ(RValue_ArrayElement(&real, 0), &real);
    EXPECT_EQ(RValue_ArrayElement(&a, 2), nullptr);
    EXPECT_EQ(RValue_ArrayElement(&a, -1), nullptr);
    EXPECT_EQ(RValue_ArrayElement(&a, 1), &a.arr->items[1]);
    EXPECT_EQ(Array_GetElement(&unset, 0), nullptr);
    // Neither this call nor the next raises an error: Array_GetElement just returns null for a
    // real and for an index past the end. The exact list below would expose an extra message.
    EXPECT_EQ(Array_GetElement(&real, 0), nullptr);
    EXPECT_EQ(Array_GetElement(&a, 2), nullptr);
    EXPECT_EQ(Array_GetElement(&a, 0), &a.arr->items[0]);

    std::vector<std::string> expected = {
        "trying to index variable that is not an array",
        "index out of bounds request 2 maximum size is 2",
        "index out of bounds request -1 maximum size is 2",
        "ARRAY argument is unset",
    };
    EXPECT_EQ(errors, expected);
}

TEST_F(Arrays, ReadElementForVariableAccess) {
    RValue a = Reals({1, 2});
    RValue result = Undefined();

    EXPECT_TRUE(Array_ReadElement(&result, &a, nullptr, 1, false, false));
    EXPECT_EQ(result.real, 2);

    // Write access alone does not create index 5, since grow is off, and a negative index misses
    // even with grow on.
    struct Miss {
        int32_t index;
        bool write, grow;
    } misses[] = {{2, false, false}, {-1, false, false}, {5, true, false}, {-3, true, true}};
    for (const Miss& m : misses) {
        ArrayIndexError = {};
        result = String("old");
        EXPECT_FALSE(Array_ReadElement(&result, &a, nullptr, m.index, m.write, m.grow)) << m.index;
        EXPECT_EQ(result.kind, VALUE_REAL);
        EXPECT_EQ(result.real, 0);
        EXPECT_EQ(ArrayIndexError.raised, 1);
        EXPECT_EQ(ArrayIndexError.index, m.index);
        EXPECT_EQ(ArrayIndexError.length, 2);
    }

    // Whole value: the array itself, stamped with the current token.
    Array_CurrentOwnerToken = 3;
    RValue whole = Undefined();
    EXPECT_TRUE(Array_ReadElement(&whole, &a, nullptr, ARRAY_NO_INDEX, false, false));
    EXPECT_EQ(whole.arr, a.arr);
    EXPECT_EQ(a.arr->ownerToken, 3);
    Array_CurrentOwnerToken = 0;

    // Indexing a real returns true although it raises an error, so the return value alone does not
    // tell success. The count of 1 also shows that the misses above raised no messages.
    RValue real = Real(4);
    EXPECT_TRUE(Array_ReadElement(&result, &real, nullptr, 0, false, false));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "trying to index a variable which is not an array");
}

TEST_F(Arrays, ReadElementForWriteMakesNestedArrays) {
    RValue v = Real(1);
    RValue ref = Undefined();
    // Writing with grow turns the real into an array of 3, makes element 2 an array of its own and
    // returns that element's address as a pointer value. The address lies in v's storage and is
    // good only until that storage moves.
    ASSERT_TRUE(Array_ReadElement(&ref, &v, nullptr, 2, true, true));
    ASSERT_EQ(v.kind, VALUE_ARRAY);
    EXPECT_EQ(v.arr->length, 3);
    EXPECT_EQ(v.arr->capacity, 3);
    ASSERT_EQ(ref.kind, VALUE_PTR);
    EXPECT_EQ(ref.ptr, &v.arr->items[2]);
    EXPECT_EQ(v.arr->items[2].kind, VALUE_ARRAY);
    EXPECT_EQ(Array_PendingWriteOwner, v.arr->owner);

    // A nested write lands in the inner array.
    RValue x = Real(6);
    Array_SetElement(static_cast<RValue*>(ref.ptr), &x, nullptr, 1);
    EXPECT_EQ(v.arr->items[2].arr->items[1].real, 6);

    // Without grow a missing index is an error, not growth.
    RValue empty = Undefined();
    // The value still becomes an array, of length 0, even though the read fails.
    EXPECT_FALSE(Array_ReadElement(&ref, &empty, nullptr, 0, true, false));
    EXPECT_EQ(empty.kind, VALUE_ARRAY);
    EXPECT_EQ(ArrayIndexError.length, 0);
}

TEST_F(Arrays, GrowingWriteCopiesASharedArrayFirst) {
    RValue a = Reals({1, 2});
    a.arr->ownerToken = 5;
    RValue b = Undefined();
    RValue_Assign(&b, &a);
    ValueArray* shared = a.arr;
    Array_CurrentOwnerToken = 7;
    RValue ref = Undefined();
    // The copy comes before the growth: b gets an array stamped 7 with length 5, while the shared
    // one stays at length 2. Growing first would be visible through a.
    ASSERT_TRUE(Array_ReadElement(&ref, &b, nullptr, 4, true, true));
    EXPECT_NE(b.arr, shared);
    EXPECT_EQ(b.arr->length, 5);
    EXPECT_EQ(b.arr->ownerToken, 7);
    EXPECT_EQ(shared->length, 2);  // the other holder sees no change
    EXPECT_EQ(shared->refcount, 1);
}

TEST_F(Arrays, CloneRange) {
    RValue a = Reals({0, 1, 2, 3});
    Value_SetString(&a.arr->items[2], "two");
    // A first of -1 marks the range that starts with the string, which is not compared. Ranges are
    // clipped to the array: {3, 10} gives one element, {4, 1} none, and offset -2 counts as 0.
    struct Case {
        int32_t offset, count, length;
        double first;
    } cases[] = {{0, ARRAY_ALL, 4, 0}, {1, 2, 2, 1}, {2, ARRAY_ALL, 2, -1}, {3, 10, 1, 3}, {4, 1, 0, 0}, {-2, 1, 1, 0}};
    for (const Case& c : cases) {
        int32_t refs = a.arr->refcount;
        ValueArray* copy = ValueArray_CloneRange(a.arr, 9, c.offset, c.count);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->length, c.length) << c.offset << "+" << c.count;
        EXPECT_EQ(copy->capacity, c.length);
        EXPECT_EQ(copy->ownerToken, 9);
        EXPECT_EQ(copy->refcount, 1);
        EXPECT_EQ(a.arr->refcount, refs - 1);
        if (c.length > 0 && c.first >= 0) {
            EXPECT_EQ(copy->items[0].real, c.first);
        }
        // Cloning consumed one reference to the source; without putting it back, the next case
        // would start with one too few.
        ++a.arr->refcount;
    }
    EXPECT_EQ(a.arr->items[2].str->refcount, 4);  // the array and three clones
    EXPECT_EQ(ValueArray_CloneRange(nullptr, 0, 0, ARRAY_ALL), nullptr);
}

// Accessor dispatch, with hooks standing in for the script objects.
struct FakeAccessors {
    // No object lives at this address; the hooks here compare it and do not follow it.
    static inline ZQObjectBase* property = reinterpret_cast<ZQObjectBase*>(uintptr_t{0x1000});
    static inline int32_t gotIndex = -100;
    static inline int32_t setIndex = -100;
    static inline double setValue = 0;
    static bool IsAccessor(const ZQObjectBase* object) { return object == property; }
    static void Get(RValue* result, ZQObjectBase*, ZQObjectBase*, int32_t index) {
        gotIndex = index;
        RValue_AssignReal(result, 77);
    }
    static void Set(ZQObjectBase*, const RValue* source, ZQObjectBase*, int32_t index) {
        setIndex = index;
        setValue = source->real;
    }
};

TEST_F(Arrays, AccessorElementsCallTheirGetterAndSetter) {
    AccessorHooks hooks = {FakeAccessors::IsAccessor, FakeAccessors::Get, FakeAccessors::Set};
    Accessor_SetHooks(&hooks);
    RValue a = Reals({0, 0, 0, 0});
    RValue_InitObject(&a.arr->items[3], FakeAccessors::property);
    EXPECT_TRUE(RValue_IsAccessor(&a.arr->items[3]));

    RValue result = Undefined();
    EXPECT_TRUE(Array_ReadElement(&result, &a, nullptr, 3, false, false));
    EXPECT_EQ(FakeAccessors::gotIndex, 3);
    EXPECT_EQ(result.real, 77);

    RValue x = Real(5);
    // The write calls the setter with index 3 and value 5 instead of replacing the cell.
    Array_SetElement(&a, &x, nullptr, 3);
    EXPECT_EQ(FakeAccessors::setIndex, 3);
    EXPECT_EQ(FakeAccessors::setValue, 5);
    EXPECT_TRUE(RValue_IsAccessor(&a.arr->items[3]));  // the cell keeps its accessor

    // A variable holding an accessor: indexed reads go to the getter without error.
    RValue variable{};
    RValue_InitObject(&variable, FakeAccessors::property);
    // Index 8 reaches the getter unchanged: the variable holds no array, so there is no length to
    // check it against.
    EXPECT_TRUE(Array_ReadElement(&result, &variable, nullptr, 8, false, false));
    EXPECT_EQ(FakeAccessors::gotIndex, 8);
    EXPECT_TRUE(errors.empty());

    // The table is a local of this test, so it is taken out before the test ends. Without hooks
    // the same cell is no longer recognised as an accessor.
    Accessor_SetHooks(nullptr);
    EXPECT_FALSE(RValue_IsAccessor(&a.arr->items[3]));
}

TEST_F(Arrays, WriteWithOwnerPushesTheArray) {
    RValue a = Undefined();
    RValue* element = Array_GetElementForWriteWithOwner(&a, 0);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(OwnerStack_Depth(), 1);
    EXPECT_EQ(static_cast<const void*>(OwnerStack_Top()), static_cast<const void*>(a.arr->owner));
    // The call above leaves the array's owner on the stack, and the caller has to pop it to keep
    // the depth balanced.
    OwnerStack_Pop(1);
}

TEST_F(Arrays, HelpersForBuiltInResults) {
    RValue none{};
    Array_FromReals(&none, nullptr, 0);
    ASSERT_EQ(none.kind, VALUE_ARRAY);  // an empty array, not undefined
    EXPECT_EQ(Array_Length(&none), 0);

    const double reals[] = {1.5, -2, 3};
    RValue three{};
    Array_FromReals(&three, reals, 3);
    ASSERT_EQ(Array_Length(&three), 3);
    EXPECT_EQ(At(three, 0), 1.5);
    EXPECT_EQ(At(three, 2), 3);

    // A non-null text wins over the number: {0, "name"} becomes a string, the two others become
    // reals.
    const ArrayRealOrText mixed[] = {{7, nullptr}, {0, "name"}, {-1, nullptr}};
    RValue m{};
    Array_FromRealsOrStrings(&m, mixed, 3);
    ASSERT_EQ(Array_Length(&m), 3);
    EXPECT_EQ(At(m, 0), 7);
    ASSERT_EQ(m.arr->items[1].kind, VALUE_STRING);
    EXPECT_STREQ(m.arr->items[1].str->text, "name");
    EXPECT_EQ(At(m, 2), -1);

    RValue real = Real(4);
    RValue undefined = Undefined();
    // The -1 tells a value that is no array from an empty array, whose length is 0.
    EXPECT_EQ(Array_Length(&real), -1);
    EXPECT_EQ(Array_Length(&undefined), -1);
}

TEST_F(Arrays, PushValueAppendsASharedCopy) {
    RValue a = Reals({1});
    RValue text = String("shared");
    Array_PushValue(&a, &text);
    ASSERT_EQ(Array_Length(&a), 2);
    EXPECT_EQ(a.arr->items[1].str, text.str);
    EXPECT_EQ(text.str->refcount, 2);

    // Pushing an element of the same array while its storage moves.
    ASSERT_EQ(a.arr->capacity, 2);
    // The array is full at two, so the push needs new storage while its source points into the
    // old. The string is then held by text and by elements 1 and 2.
    Array_PushValue(&a, &a.arr->items[1]);
    ASSERT_EQ(Array_Length(&a), 3);
    EXPECT_STREQ(a.arr->items[2].str->text, "shared");
    EXPECT_EQ(text.str->refcount, 3);

    // The array is the owner the write barrier is told about.
    EXPECT_EQ(OwnerStack_Depth(), 0);

    RValue real = Real(4);
    Array_PushValue(&real, &text);  // not an array: left alone
    EXPECT_EQ(real.kind, VALUE_REAL);
    Array_PushValueTo(nullptr, &text);
    EXPECT_EQ(text.str->refcount, 3);
    RValue_Free(&text);
}

}  // namespace
