// Reads and writes by slot id through every kind of target.
#include "runner/vm/variable_access.h"

#include <functional>
#include <string>

#include "runner/core/reference.h"
#include "tests/vm/variable_test_support.h"

namespace {

// oParent (1) <- oChild (2) <- oMoved (5); oQueued (4); oEmpty (6) has no
// instances. A (oChild) and B (oParent) are active; C waits in the
// deactivation queue; D changed its object to oMoved this step.
class TargetTest : public VariableTest {
protected:
    // Each holder gets a different hp: a 10, b 20, c 40, d 50, the global object 99 and the struct
    // 7. A number read back therefore tells which target was reached, and the tests below rely on
    // these values staying distinct.
    void SetUp() override {
        VariableTest::SetUp();
        AddObject(1, "oParent");
        AddObject(2, "oChild", 1);
        AddObject(4, "oQueued");
        AddObject(5, "oMoved", 1);
        AddObject(6, "oEmpty");
        a = AddInstance(100001, 2);
        b = AddInstance(100002, 1);
        // The false argument goes with the push by hand on the next line. A search for object 4
        // then has only the queue to find c in.
        c = AddInstance(100003, 4, false);
        g_world.queue.push_back(c);
        d = AddInstance(100004, 5, false);
        // d is placed in the changed list by hand in the same way. Its object 5 descends from
        // object 1, so a search for index 1 covers d as well as a and b.
        g_world.changed.push_back(d);
        SetReal(a, "hp", 10);
        SetReal(b, "hp", 20);
        SetReal(c, "hp", 40);
        SetReal(d, "hp", 50);
        RValue number = RValue_MakeReal(99);
        Variable_SetGlobal(Slot("hp"), ARRAY_NO_INDEX, &number);

        RValue_InitUndefined(&structValue);
        Value_NewStruct(&structValue);
        prototype = ZQObjectBase_Alloc(4, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
        // "inherited" is set on the prototype and not on the struct, so a read of it through
        // structValue succeeds only by following the prototype link.
        SetReal(prototype, "inherited", 8);
        structValue.obj->prototype = prototype;
        SetReal(structValue.obj, "hp", 7);
        ObjectContainer_Add(structValue.obj);
        ObjectContainer_Add(prototype);
    }
    void TearDown() override {
        // The struct value is released before the base fixture takes down the state that the value
        // was created in.
        RValue_Free(&structValue);
        VariableTest::TearDown();
    }

    // Reads hp (or another slot) through the target value; result preset to 123.
    RValue Read(const RValue& target, const char* name = "hp") {
        // 123 is the hp of no target. A read that stores nothing leaves it in place, which sets
        // that outcome apart from a read that stores undefined.
        RValue result = RValue_MakeReal(123);
        Variable_GetFromValue(&target, Slot(name), ARRAY_NO_INDEX, &result, false, false);
        return result;
    }

    static RValue Ref(uint32_t type, int32_t index) {
        RValue value{};
        // RValue_MakeRef supplies just the 64-bit payload, so the kind has to be set separately or
        // the value would not count as a reference.
        value.v64 = RValue_MakeRef(type, uint32_t(index));
        value.kind = VALUE_REF;
        return value;
    }
    static RValue Object(ZQObjectBase* object) {
        RValue value{};
        RValue_InitObject(&value, object);
        return value;
    }

    CInstance* a = nullptr;
    CInstance* b = nullptr;
    CInstance* c = nullptr;
    CInstance* d = nullptr;
    RValue structValue{};
    ZQObjectBase* prototype = nullptr;
};

// Runs one table of targets through Read and compares a single number per case. The slot column
// lets a case ask for something other than hp, such as the built-in id or the inherited member.
TEST_F(TargetTest, ReadsThroughEveryTargetKind) {
    struct Case {
        const char* what;
        RValue target;
        const char* slot;
        double expected;  // NaN: undefined
    };
    // Index 1 expects 10 and not 20: b is the direct instance of object 1, but a, an instance of
    // its child object 2, comes first. The real 100002.7 is cut to 100002 and so names b, giving
    // 20. The targets themselves are not freed in the loop, since structValue belongs to the
    // fixture.
    const Case cases[] = {
        {"all: the first active instance", RValue_MakeReal(-3), "hp", 10},
        {"noone reads undefined", RValue_MakeReal(-4), "hp", std::nan("")},
        {"global", RValue_MakeReal(-5), "hp", 99},
        {"object index with descendants", RValue_MakeReal(1), "hp", 10},
        {"object index as int32", RValue_MakeInt32(1), "hp", 10},
        {"object index found only in the changed list", RValue_MakeReal(5), "hp", 50},
        {"object index found only in the deactivation queue", RValue_MakeReal(4), "hp", 40},
        {"instance id as real (truncated)", RValue_MakeReal(100002.7), "hp", 20},
        {"instance id as int64", RValue_MakeInt64(100002), "hp", 20},
        {"instance reference", Ref(REF_INSTANCE, 100002), "hp", 20},
        {"a vanished id leaves the result as it was", RValue_MakeReal(100099), "hp", 123},
        {"struct own member", structValue, "hp", 7},
        {"struct member on the prototype chain", structValue, "inherited", 8},
        {"instance as an object value", Object(a), "hp", 10},
        {"instance built-in through an object value", Object(a), "id", 100001},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        RValue result = Read(test.target, test.slot);
        // NaN compares unequal to itself, so it could not be checked with EXPECT_EQ. Here it only
        // marks the cases whose result must have the undefined kind.
        if (std::isnan(test.expected)) {
            EXPECT_EQ(RValue_Kind(&result), VALUE_UNDEFINED);
        } else {
            // The kind is asserted first because real is meaningful only for a real value. A
            // mismatch ends the whole test, not just this case.
            ASSERT_EQ(RValue_Kind(&result), VALUE_REAL);
            EXPECT_EQ(result.real, test.expected);
        }
        RValue_Free(&result);
    }
}

// Every failing read is expected to raise its exact text, captured by RaisedMessage. Object 6
// exists and is named in its message, while 77 was not added and prints "(null)".
TEST_F(TargetTest, FailedReadsRaiseOneMessage) {
    // Slot ids are looked up here and not written into the expected texts, so the test does not
    // depend on the order in which names were given ids. The second number in those texts is the
    // index that Read passes, ARRAY_NO_INDEX, printed as -2147483648.
    const int32_t hp = Slot("hp");
    const std::string nope = std::to_string(Slot("nope"));
    struct Case {
        const char* what;
        RValue target;
        const char* slot;
        std::string message;
    };
    const Case cases[] = {
        {"object index without instances", RValue_MakeReal(6), "hp",
         "Unable to find any instance for object index '6' name 'oEmpty'"},
        {"unknown object index", RValue_MakeReal(77), "hp",
         "Unable to find any instance for object index '77' name '(null)'"},
        {"other negative target", RValue_MakeReal(-7), "hp",
         "Variable Get -7 (" + std::to_string(hp) + ", -2147483648)"},
        {"object index missing the member", RValue_MakeReal(1), "nope",
         "Variable Get 1 (" + nope + ", -2147483648)"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(RaisedMessage([&] { Read(test.target, test.slot); }), test.message);
    }
    std::string missing = RaisedMessage([&] { Read(structValue, "nope"); });
    // The message goes on with an object address that differs between runs, so only its beginning
    // is compared. Calling rfind with position 0 matches at the very start or not at all.
    EXPECT_EQ(missing.rfind("Unable to get variable nope from object 0x", 0), 0u) << missing;
}

TEST_F(TargetTest, OutOfRangeElementNamesIndexAndLength) {
    RValue two = RValue_MakeReal(2);
    // Writing element 1 of a member that does not exist yet creates an array of length 2. Index 5
    // is then past the end, and the message must carry both numbers, [5] and [2].
    Variable_SetOnObject(structValue.obj, Slot("list"), 1, &two);  // list = [0, 2]
    RValue result = RValue_MakeReal(0);
    const std::string slot = std::to_string(Slot("list"));
    EXPECT_EQ(RaisedMessage([&] {
                  Variable_GetFromValue(&structValue, Slot("list"), 5, &result, false, false);
              }),
              "Variable Index [5] out of range [2] - -1." + slot + "(" + slot + ",5)");
    RValue_Free(&result);
}

// Targets -1 and -2 name no instance by themselves. They are resolved from the last two arguments,
// so with a and b passed, -1 reads 10 from a and -2 reads 20 from b.
TEST_F(TargetTest, SelfAndOtherComeFromTheCaller) {
    RValue result = RValue_MakeReal(0);
    RValue self = RValue_MakeReal(-1);
    RValue other = RValue_MakeReal(-2);
    Variable_GetFromTarget(&self, Slot("hp"), ARRAY_NO_INDEX, &result, a, b);
    EXPECT_EQ(result.real, 10);
    Variable_GetFromTarget(&other, Slot("hp"), ARRAY_NO_INDEX, &result, a, b);
    EXPECT_EQ(result.real, 20);
    // Code outside any instance has the global object as self.
    Variable_GetFromTarget(&self, Slot("hp"), ARRAY_NO_INDEX, &result,
                           reinterpret_cast<CInstance*>(global), b);
    EXPECT_EQ(result.real, 99);
    // A string is no target: nothing is read.
    RValue text{};
    RValue_InitUndefined(&text);
    Value_SetString(&text, "a");
    // The preset 5 must survive the call. It matches no hp in the fixture, so any read that did
    // happen would show.
    result = RValue_MakeReal(5);
    Variable_GetFromTarget(&text, Slot("hp"), ARRAY_NO_INDEX, &result, a, b);
    EXPECT_EQ(result.real, 5);
    RValue_Free(&text);
}

// Checks the return value and the effect separately. True means that the kind of target was
// accepted, not that something was written: index 4 and the vanished id 100099 both return true
// and change nothing.
TEST_F(TargetTest, PlainTargetWritesReachEveryLiveInstanceNamed) {
    struct Case {
        const char* what;
        int32_t target;
        bool result;
        std::vector<double> expected;  // hp of a, b, c, d after the write of 1
    };
    // For index 1 the write reaches a and b through the object's list and d through the changed
    // list, giving 1, 1, 40, 1. Target -3 covers active instances only, so c and d keep 40 and 50.
    const Case cases[] = {
        {"all", -3, true, {1, 1, 40, 50}},
        {"object index: its list, then the changed list", 1, true, {1, 1, 40, 1}},
        {"object index: the queue is not written", 4, true, {10, 20, 40, 50}},
        {"instance id", 100002, true, {10, 1, 40, 50}},
        {"vanished id writes nothing", 100099, true, {10, 20, 40, 50}},
        {"noone", -4, false, {10, 20, 40, 50}},
        {"self is not a plain target", -1, false, {10, 20, 40, 50}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Every hp is restored before each case, otherwise the 1 written by an earlier case would
        // still be there. Only the first pair spells out its type, and the list's element type is
        // deduced from it.
        for (auto [instance, hp] : {std::pair{a, 10.0}, {b, 20.0}, {c, 40.0}, {d, 50.0}})
            SetReal(instance, "hp", hp);
        RValue one = RValue_MakeReal(1);
        EXPECT_EQ(Variable_SetOnTarget(test.target, Slot("hp"), ARRAY_NO_INDEX, &one), test.result);
        // All four instances are compared at once, so a write that reaches one too many fails just
        // like a write that is missed.
        EXPECT_EQ((std::vector<double>{Member(a, "hp"), Member(b, "hp"), Member(c, "hp"),
                                       Member(d, "hp")}),
                  test.expected);
    }
}

// The checked variants differ from the plain write in two ways: a search by object index also
// reaches the queue, and a target that matches nothing raises an error where the plain write
// passes silently.
TEST_F(TargetTest, CheckedWritesIncludeTheQueueAndReportMissingInstances) {
    RValue one = RValue_MakeReal(1);
    // The same target 4 left c at 40 in the plain write test. Here c must become 1.
    EXPECT_TRUE(Variable_SetOnTargetId(4, Slot("hp"), ARRAY_NO_INDEX, &one));
    EXPECT_EQ(Member(c, "hp"), 1);
    EXPECT_EQ(
        RaisedMessage([&] { Variable_SetOnTargetId(100099, Slot("hp"), ARRAY_NO_INDEX, &one); }),
        "Unable to find any instance for object index '100099'");
    EXPECT_EQ(RaisedMessage([&] { Variable_SetOnTargetId(6, Slot("hp"), ARRAY_NO_INDEX, &one); }),
              "Unable to find any instance for object index '6' name 'oEmpty'");
    // The instance still exists, but the flag alone makes a checked write by id fail with the same
    // message as a vanished id. a stays deactivated for the rest of this test.
    a->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    EXPECT_EQ(
        RaisedMessage([&] { Variable_SetOnTargetId(100001, Slot("hp"), ARRAY_NO_INDEX, &one); }),
        "Unable to find any instance for object index '100001'");
    // The function takes no self or other argument, so -2 cannot be resolved and is refused with
    // false.
    EXPECT_FALSE(Variable_SetOnTargetId(-2, Slot("hp"), ARRAY_NO_INDEX, &one));

    RValue target = RValue_MakeReal(100002);
    EXPECT_TRUE(Variable_SetOnTargetChecked(&target, Slot("x"), ARRAY_NO_INDEX, &one));
    // x is a float field of the instance, so the change is read from the field itself and not
    // through the member helper.
    EXPECT_EQ(b->x, 1.0f);  // the built-in setter ran
    RValue text{};
    RValue_InitUndefined(&text);
    // A string names no target, so the call returns false.
    EXPECT_FALSE(Variable_SetOnTargetChecked(&text, Slot("hp"), ARRAY_NO_INDEX, &one));
}

TEST_F(TargetTest, ObjectWritesUseBuiltInsAndOwnMembers) {
    RValue five = RValue_MakeReal(5);
    // id is a built-in that cannot be set. The write raises a message, whose text ends in a
    // newline, and the field keeps 100001.
    EXPECT_EQ(RaisedMessage([&] { Variable_SetOnObject(a, Slot("id"), ARRAY_NO_INDEX, &five); }),
              "unable to set built in variable id\n");
    EXPECT_EQ(a->id, 100001);
    // A struct has no built-ins: "x" becomes a member of its own.
    EXPECT_TRUE(Variable_SetOnObject(structValue.obj, Slot("x"), ARRAY_NO_INDEX, &five));
    EXPECT_EQ(Member(structValue.obj, "x"), 5);
    // A member inherited from the prototype is shadowed, not overwritten.
    Variable_SetOnValue(&structValue, Slot("inherited"), ARRAY_NO_INDEX, &five);
    EXPECT_EQ(Member(structValue.obj, "inherited"), 5);
    // The prototype must still hold 8, because other structs may share it and would see a value
    // written through this one.
    EXPECT_EQ(Member(prototype, "inherited"), 8);
    // A value naming instances writes through the target.
    RValue all = RValue_MakeReal(-3);
    Variable_SetOnValue(&all, Slot("hp"), ARRAY_NO_INDEX, &five);
    EXPECT_EQ(Member(a, "hp"), 5);
    EXPECT_EQ(Member(b, "hp"), 5);
}

// Walks through the conditions for writing to a managed instance in turn: the read-only level,
// then references to unmanaged instances, then a session that is not running. Each step changes
// one part of the shared state left by the step before.
TEST_F(TargetTest, ManagedInstancesRefuseWritesWhileTheSessionSaysSo) {
    // The set holds object indices. 2 is oChild, which makes its instance a managed while b, of
    // object 1, stays unmanaged.
    g_world.managed.insert(2);
    g_RollbackState.running = true;
    g_RollbackState.readOnlyLevel = 1;
    RValue five = RValue_MakeReal(5);
    EXPECT_EQ(RaisedMessage([&] { Variable_SetOnObject(a, Slot("hp"), ARRAY_NO_INDEX, &five); }),
              "Writing to variable 'hp' in managed object 'oChild' which is read-only. No error");
    EXPECT_EQ(Member(a, "hp"), 10);

    // With the level at 0 a plain write would no longer be refused, so the error that follows can
    // only come from the value being a reference to b.
    g_RollbackState.readOnlyLevel = 0;
    RValue unmanaged = Ref(REF_INSTANCE, b->id);
    EXPECT_EQ(
        RaisedMessage([&] { Variable_SetOnObject(a, Slot("hp"), ARRAY_NO_INDEX, &unmanaged); }),
        "Writing reference to unmanaged object 'oParent' to variable 'hp' in managed object "
        "'oChild'.");
    EXPECT_EQ(Member(a, "hp"), 10);
    // The flag on b is the only change, and the same reference that was just refused is now
    // accepted.
    b->instanceFlags |= INSTANCE_FLAG_MANAGED;
    EXPECT_TRUE(Variable_SetOnObject(a, Slot("hp"), ARRAY_NO_INDEX, &unmanaged));
    EXPECT_EQ(RValue_Kind(a->FindMember(Slot("hp"))), VALUE_REF);
    // Not running: no checks at all.
    g_RollbackState.running = false;
    // Level 1 refused this same write at the start of the test. Now that running is false it must
    // go through, replacing the stored reference with 5.
    g_RollbackState.readOnlyLevel = 1;
    EXPECT_TRUE(Variable_SetOnObject(a, Slot("hp"), ARRAY_NO_INDEX, &five));
    EXPECT_EQ(Member(a, "hp"), 5);
}

// Search by object index goes through the queue, then the changed list, then the object's own
// list, and the first match wins.
TEST_F(TargetTest, FindByIdOrObjectPrefersTheRunLists) {
    EXPECT_EQ(Instance_FindByIdOrObject(1), d);  // changed list before the object's own list
    // Neither c (object 4) in the queue nor d (object 5) in the changed list belongs to object 2,
    // so the search falls through to the object's own list and finds a.
    EXPECT_EQ(Instance_FindByIdOrObject(2), a);
    // b is now in the queue as well as among the active instances. For index 1 it comes ahead of
    // d, which won two lines earlier.
    g_world.queue.push_back(b);
    EXPECT_EQ(Instance_FindByIdOrObject(1), b);  // the queue before the changed list
    a->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    EXPECT_EQ(Instance_FindByIdOrObject(100001), a);  // ids are found without a liveness test
    EXPECT_EQ(RaisedMessage([&] { Instance_FindByIdOrObject(100099); }),
              "Unable to find any instance for object index '100099' name '(null)'");
    // With errors suppressed, the same failed search returns null and sets pending, so a caller
    // has to check for both.
    g_VMErrorState.suppressed = true;
    EXPECT_EQ(Instance_FindByIdOrObject(100099), nullptr);
    EXPECT_TRUE(g_VMErrorState.pending);
}

TEST_F(TargetTest, TargetNamesForMessages) {
    // The names come from the object of whichever instance the target resolves to: a as self, b as
    // other, and c by its id even though it waits in the queue.
    EXPECT_STREQ(Variable_TargetName(a, b, -1, Slot("hp")), "oChild");
    EXPECT_STREQ(Variable_TargetName(a, b, -2, Slot("hp")), "oParent");
    EXPECT_STREQ(Variable_TargetName(a, b, 100003, Slot("hp")), "oQueued");
    // A struct has no object name, so its class name is used, shortened for the reader: the
    // generated prefix goes and "Player" is left. An unnamed struct loses its number too and shows
    // as "struct".
    structValue.obj->className = "vnl_Script_Player";
    EXPECT_STREQ(
        Variable_TargetName(reinterpret_cast<CInstance*>(structValue.obj), b, -1, Slot("hp")),
        "Player");
    structValue.obj->className = "___struct___12";
    EXPECT_STREQ(
        Variable_TargetName(reinterpret_cast<CInstance*>(structValue.obj), b, -1, Slot("hp")),
        "struct");
    // -6 reads as global for a global slot, as self otherwise.
    Variable_SetGlobalSlotFlag(Slot("hp"), 1);
    global->className = "global";
    EXPECT_STREQ(Variable_TargetName(a, b, -6, Slot("hp")), "global");
    EXPECT_STREQ(Variable_TargetName(a, b, -6, Slot("other_slot")), "oChild");
    // Cleared first, so that finding it true afterwards proves this call set it. Object 6 exists
    // but has no instance, which leads to the placeholder name.
    g_VariableInstanceNotFound = false;
    EXPECT_STREQ(Variable_TargetName(a, b, 6, Slot("hp")), "<unknown_object>");
    EXPECT_TRUE(g_VariableInstanceNotFound);
}

TEST_F(TargetTest, WriteModeMakesMissingMembersIntoArrays) {
    RValue result = RValue_MakeReal(0);
    // With both flags false a missing member is an ordinary miss: the call returns false and the
    // result becomes unset, with no array to write into.
    EXPECT_FALSE(Variable_GetFromObject(structValue.obj, Slot("grid"), ARRAY_NO_INDEX, &result,
                                        false, false));
    EXPECT_EQ(RValue_Kind(&result), VALUE_UNSET);
    // Asking for element 2 in write mode has to create elements 0 to 2, which is why the length
    // checked below is 3. The result points into that array, so it holds good only while the array
    // stays as it is.
    EXPECT_TRUE(Variable_GetFromObject(structValue.obj, Slot("grid"), 2, &result, true, true));
    EXPECT_EQ(RValue_Kind(&result), VALUE_PTR);  // the element, for the following write
    RValue* grid = structValue.obj->FindMember(Slot("grid"));
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(RValue_Kind(grid), VALUE_ARRAY);
    EXPECT_EQ(grid->arr->length, 3);
}

}  // namespace
