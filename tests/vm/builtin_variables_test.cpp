// The built-in variable registry and the runtime's global built-in variables.
#include <cmath>
#include <string>

#include "runner/core/reference.h"
#include "runner/vm/argument_list.h"
#include "tests/vm/variable_test_support.h"

namespace {

// Checks the built-in variable registry and the global variables behind it by reading and writing
// them by name. Get and Set look the name up and call the registry without an instance, so a test
// sees the same checks, rounding and messages as any caller of it. The fixture supplies a game
// speed through hooks and a room that a test attaches by setting Room_Current.
// ArgumentVariableTest adds two argument values, which a test makes current with an
// ArgumentListScope. Some state is global, so tests that change the error variables, the message
// box or the working directory put it back at the end.
class BuiltinVariableTest : public VariableTest {
protected:
    void SetUp() override {
        VariableTest::SetUp();
        // The speed is static and outlives a test, so each one starts again from 60.
        g_speed = 60;
        // Static, so the pointer handed to RuntimeVariables_SetHooks stays valid after SetUp
        // returns.
        static const RuntimeVariableHooks hooks = {
            .gameSpeed = [] { return g_speed; },
            .setGameSpeed = [](double speed) { g_speed = speed; },
        };
        RuntimeVariables_SetHooks(&hooks);
    }

    // Reads a global built-in by name.
    static RValue Get(const char* name, int32_t arrayIndex = ARRAY_NO_INDEX) {
        // Starts as a real 0, so the result is a defined value even if the getter writes nothing.
        RValue result = RValue_MakeReal(0);
        Variable_GetBuiltIn(nullptr, Variable_BuiltIn_Find(name), arrayIndex, &result);
        return result;
    }
    // The value is a shallow copy whose address goes to the setter. A caller that passes a string
    // still frees its own value.
    static bool Set(const char* name, RValue value, int32_t arrayIndex = ARRAY_NO_INDEX) {
        return Variable_SetBuiltIn(nullptr, Variable_BuiltIn_Find(name), arrayIndex, &value);
    }

    // Static because the hooks are plain function pointers, whose lambdas cannot capture the
    // fixture.
    static inline double g_speed = 60;
    CRoom room;
};

TEST_F(BuiltinVariableTest, InstanceVariablesComeFirstThenTheGlobalsInOrder) {
    EXPECT_EQ(Variable_BuiltIn_Find("x"), 0);
    // Two names are registered ahead of the globals, and argument_relative opens the global part.
    EXPECT_EQ(Variable_BuiltIn_FirstGlobal(), 2);
    EXPECT_EQ(Variable_BuiltIn_Find("argument_relative"), Variable_BuiltIn_FirstGlobal());
    // The sixteen numbered arguments must lie next to each other, so that argument0's index plus n
    // is argument n.
    EXPECT_EQ(Variable_BuiltIn_Find("argument0") + 15, Variable_BuiltIn_Find("argument15"));
    EXPECT_LT(Variable_BuiltIn_Find("room"), Variable_BuiltIn_Find("view_camera"));
    EXPECT_LT(Variable_BuiltIn_Find("view_camera"), Variable_BuiltIn_Find("error_last"));
    EXPECT_EQ(Variable_BuiltIn_Find("no_such_variable"), -1);
    // The count is one past the last valid index, so this and -1 test both ends of the range.
    EXPECT_STREQ(Variable_BuiltIn_GetName(Variable_BuiltIn_Count()), "<unknown built-in variable>");
    EXPECT_STREQ(Variable_BuiltIn_GetName(-1), "<unknown built-in variable>");
    // Link resolution sees the registry through the variable-name tables.
    EXPECT_EQ(Variable_FindName("room_speed"), Variable_BuiltIn_Find("room_speed"));
    EXPECT_STREQ(Variable_NameOf(nullptr, Variable_BuiltIn_Find("fps")), "fps");
}

TEST_F(BuiltinVariableTest, TheTableHoldsFiveHundredAndDropsTheNext) {
    // Static, so the message box lambda can write to it without a capture; it is cleared because
    // it would keep its text if the test ran again.
    static std::string shown;
    shown.clear();
    Variable_BuiltIn_SetMessageBox([](const char* text) { shown = text; });
    static std::vector<std::string> names;
    names.clear();
    names.reserve(BUILTIN_VARIABLE_CAPACITY);
    // Starting at the current count fills exactly the free places, however many variables are
    // registered already.
    for (int32_t i = Variable_BuiltIn_Count(); i < BUILTIN_VARIABLE_CAPACITY; ++i)
        names.push_back("filler" + std::to_string(i));
    // Added in a second loop, once the vector has stopped growing, so the name pointers handed
    // over are not moved by a later push_back. The vector is static so that they outlive the test.
    for (const std::string& name : names) Variable_BuiltIn_Add(name.c_str(), nullptr, nullptr);
    EXPECT_EQ(Variable_BuiltIn_Count(), BUILTIN_VARIABLE_CAPACITY);
    // The entry that fills the last place is still accepted without a message.
    EXPECT_TRUE(shown.empty());
    Variable_BuiltIn_Add("one_too_many", nullptr, nullptr);
    EXPECT_EQ(shown, "INTERNAL ERROR: Adding too many variables");
    EXPECT_EQ(Variable_BuiltIn_Count(), BUILTIN_VARIABLE_CAPACITY);
    EXPECT_EQ(Variable_BuiltIn_Find("one_too_many"), -1);
    // Removes the handler, so later messages no longer go to this test's string.
    Variable_BuiltIn_SetMessageBox(nullptr);
}

TEST_F(BuiltinVariableTest, IntegerSettersRoundHalfToEven) {
    Room_Current = &room;
    // 2.5 giving 2 rules out rounding halves up, which would give 3; 1.5 giving 2 rules out
    // cutting off the fraction. The negative halves go to the even neighbour too.
    const struct {
        double value;
        int32_t stored;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {2.6, 3}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.value);
        Set("room_width", RValue_MakeReal(test.value));
        EXPECT_EQ(room.width, test.stored);
        Set("view_xport", RValue_MakeReal(test.value), 3);
        EXPECT_EQ(room.views[3].xport, test.stored);
    }
    // Flags are set when the rounded value is above 0.5.
    Set("room_persistent", RValue_MakeReal(0.5));
    EXPECT_FALSE(room.persistent);
    Set("room_persistent", RValue_MakeReal(0.6));
    EXPECT_TRUE(room.persistent);
    // Single-precision fields take the value as a float.
    Set("view_xview", RValue_MakeReal(0.1), 2);
    // Compared with 0.1f because the field holds a float; the double 0.1 is a slightly different
    // number.
    EXPECT_EQ(room.views[2].xview, 0.1f);
}

TEST_F(BuiltinVariableTest, ViewIndicesOutsideZeroToSevenSelectViewZero) {
    Room_Current = &room;
    // Views 0 and 7 hold different values, so the result shows which view was read.
    room.views[0].yview = 11;
    room.views[7].yview = 77;
    for (int32_t index : {9, -1, 8, ARRAY_NO_INDEX}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(Get("view_yview", index).real, 11);
    }
    EXPECT_EQ(Get("view_yview", 7).real, 77);
    room.views[0].cameraID = 4;
    EXPECT_EQ(Get("view_camera", 12).real, 4);
    // Without a room the getters give -1 (view_camera 0) and setters do nothing.
    Room_Current = nullptr;
    EXPECT_EQ(Get("view_yview").real, -1);
    EXPECT_EQ(Get("view_camera").real, 0);
    EXPECT_EQ(Get("room_width").real, -1);
    // The setter reports success although there is no room to write to, and the old value 11 below
    // shows that nothing was stored.
    EXPECT_TRUE(Set("view_yview", RValue_MakeReal(5)));
    EXPECT_EQ(room.views[0].yview, 11);
    EXPECT_TRUE(Set("room_caption", RValue_MakeReal(5)));
}

TEST_F(BuiltinVariableTest, RoomSpeedRefusesValuesThatRoundToZeroOrLess) {
    // 0.4 rounds to 0 and is refused, so the speed stays at the 60 from SetUp.
    EXPECT_EQ(RaisedMessage([] { Set("room_speed", RValue_MakeReal(0.4)); }),
              "Trying to set the room speed to a value <= 0.");
    EXPECT_EQ(g_speed, 60);
    EXPECT_TRUE(Set("room_speed", RValue_MakeReal(0.6)));
    // Rounding serves the check alone: 0.6 rounds to 1 and passes, but it is stored as 0.6.
    EXPECT_EQ(g_speed, 0.6);
    EXPECT_EQ(Get("room_speed").real, 0.6);
}

TEST_F(BuiltinVariableTest, TransitionKindAlwaysFallsBackToZero) {
    // The write succeeds, yet the value read back is 0 and the reason goes to the output.
    EXPECT_TRUE(Set("transition_kind", RValue_MakeReal(3)));
    EXPECT_EQ(Get("transition_kind").real, 0);
    EXPECT_NE(output.text.find("BUG: Room transitions don't function well - setting to 0"),
              std::string::npos);
}

TEST_F(BuiltinVariableTest, InstanceIdPastTheCountIsNoone) {
    Room_Current = &room;
    CInstance* first = AddInstance(100010, 0, false);
    CInstance* second = AddInstance(100011, 0, false);
    first->roomNext = second;
    // The list holds its first and last instance and the count. The roomNext link above must agree
    // with them, as positions are found along it.
    room.activeInstances = RoomInstanceList{first, second, 2};
    EXPECT_EQ(Get("instance_count").real, 2);
    RValue id = Get("instance_id", 1);
    EXPECT_EQ(RValue_Kind(&id), VALUE_REF);
    EXPECT_EQ(RValue_RefIndex(&id), 100011);
    // Index 2 equals the count, so it is the first position past the end. Both indices give -4,
    // still typed as an instance reference.
    for (int32_t index : {2, -1}) {
        RValue none = Get("instance_id", index);
        EXPECT_EQ(RValue_RefIndex(&none), -4);
        EXPECT_EQ(RValue_RefType(&none), REF_INSTANCE);
    }
}

TEST_F(BuiltinVariableTest, InstanceIdReadsFollowTheListInAnyOrderAndAfterChanges) {
    Room_Current = &room;
    std::vector<CInstance*> instances;
    for (int32_t i = 0; i < 4; ++i) instances.push_back(AddInstance(100020 + i, 0, false));
    // Stops before the last instance, which has no successor to link to.
    for (int32_t i = 0; i < 3; ++i) instances[size_t(i)]->roomNext = instances[size_t(i) + 1];
    room.activeInstances = RoomInstanceList{instances[0], instances[3], 4};
    auto idAt = [](int32_t index) {
        RValue id = Get("instance_id", index);
        return int32_t(RValue_RefIndex(&id));
    };
    // The order steps forward, turns back and jumps, so a read that leaned wrongly on the one
    // before it would return the wrong id.
    for (int32_t index : {0, 1, 2, 3, 1, 3, 0, 2}) EXPECT_EQ(idAt(index), 100020 + index) << index;
    // The second instance leaves the list, as the room's unlink does it.
    instances[0]->roomNext = instances[2];
    room.activeInstances.count = 3;
    // Unlinking by hand must also raise the change counter, which marks positions found earlier as
    // out of date.
    ++g_RoomInstanceListChanges;
    // With 100021 gone, position 1 is 100022, and position 3 now equals the count and gives -4.
    EXPECT_EQ(idAt(1), 100022);
    EXPECT_EQ(idAt(2), 100023);
    EXPECT_EQ(idAt(3), -4);
}

TEST_F(BuiltinVariableTest, ConstantsAndErrorVariables) {
    RValue nan = Get("NaN");
    // NaN compares unequal even to itself, so equality cannot be used here.
    EXPECT_TRUE(std::isnan(nan.real));
    EXPECT_TRUE(std::isinf(Get("infinity").real));
    RValue invalid = Get("pointer_invalid");
    EXPECT_EQ(RValue_Kind(&invalid), VALUE_PTR);
    EXPECT_EQ(invalid.v64, -1);
    RValue undefinedValue = Get("undefined");
    EXPECT_EQ(RValue_Kind(&undefinedValue), VALUE_UNDEFINED);
    // 0.5 is enough to set this flag, whereas room_persistent rounds first and stays false at 0.5.
    Set("error_occurred", RValue_MakeReal(0.5));
    EXPECT_TRUE(g_VMErrorState.occurred);
    RValue text{};
    RValue_InitUndefined(&text);
    Value_SetString(&text, "earlier failure");
    Set("error_last", text);
    RValue last = Get("error_last");
    EXPECT_EQ(Text(&last), "earlier failure");
    // The value read back and the one passed in are separate RValues, so each is freed.
    RValue_Free(&last);
    RValue_Free(&text);
    // Other tests expect no last error.
    RValue empty{};
    RValue_InitUndefined(&empty);
    Value_SetString(&empty, "");
    Set("error_last", empty);
    RValue_Free(&empty);
    g_VMErrorState.occurred = false;
}

// Each pointer leads to a value in the fixture, so a write through the argument list can be
// checked directly in values.
class ArgumentVariableTest : public BuiltinVariableTest {
protected:
    void SetUp() override {
        BuiltinVariableTest::SetUp();
        values[0] = RValue_MakeReal(10);
        values[1] = RValue_MakeReal(11);
        pointers[0] = &values[0];
        pointers[1] = &values[1];
    }
    RValue values[2]{};
    RValue* pointers[2]{};
};

TEST_F(ArgumentVariableTest, ReadsOfMissingArguments) {
    // The scope makes the two values the current arguments until it is destroyed at the end of the
    // test.
    ArgumentListScope scope(pointers, 2);
    EXPECT_EQ(Get("argument_count").real, 2);
    EXPECT_EQ(Get("argument1").real, 11);
    EXPECT_EQ(Get("argument", 1).real, 11);
    // Past the end the two forms differ: the named argument3 reads as undefined, while argument[3]
    // raises an error.
    RValue third = Get("argument3");
    EXPECT_EQ(RValue_Kind(&third), VALUE_UNDEFINED);
    EXPECT_EQ(RaisedMessage([] { Get("argument", 3); }),
              "illegal access of argument, argument is not provided to script");
    EXPECT_EQ(RaisedMessage([] { Get("argument", -1); }),
              "illegal access of argument, argument is not provided to script");
}

TEST_F(ArgumentVariableTest, WritesStayInsideTheList) {
    ArgumentListScope scope(pointers, 2);
    EXPECT_TRUE(Set("argument", RValue_MakeReal(5), 1));
    EXPECT_EQ(values[1].real, 5);
    // Indices from 16 up (and negative ones) write argument 0.
    EXPECT_TRUE(Set("argument", RValue_MakeReal(6), 20));
    EXPECT_EQ(values[0].real, 6);
    // A position the list does not hold is refused instead of written.
    for (const char* name : {"argument", "argument5"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(RaisedMessage([&] {
                      Set(name, RValue_MakeReal(7),
                          std::string(name) == "argument" ? 5 : ARRAY_NO_INDEX);
                  }),
                  "illegal access of argument, argument is not provided to script");
    }
    // With no arguments, index 20 still falls back to argument 0, which this list does not hold,
    // so the write is refused.
    ArgumentListScope none(nullptr, 0);
    EXPECT_EQ(RaisedMessage([] { Set("argument", RValue_MakeReal(7), 20); }),
              "illegal access of argument, argument is not provided to script");
    // Element writes through a named argument make it an array.
    ArgumentListScope again(pointers, 2);
    EXPECT_TRUE(Set("argument0", RValue_MakeReal(3), 1));
    // Stops the test here if the value is not an array, since the read and the free below depend
    // on it.
    ASSERT_EQ(RValue_Kind(&values[0]), VALUE_ARRAY);
    EXPECT_EQ(Get("argument0", 1).real, 3);
    // The array was created inside the fixture's own value, so the test releases it.
    RValue_Free(&values[0]);
}

TEST_F(BuiltinVariableTest, DirectoryStringsEndInASeparator) {
    // A path ending in either kind of slash is left alone. Otherwise a backslash is added, even
    // when the path uses forward slashes, and an empty path becomes a single backslash.
    const struct {
        const char* path;
        const char* text;
    } cases[] = {{"C:/games/x", "C:/games/x\\"},
                 {"C:/games/x/", "C:/games/x/"},
                 {"a\\b\\", "a\\b\\"},
                 {"", "\\"}};
    for (const auto& test : cases) {
        RValue value{};
        Value_SetDirectoryString(&value, test.path);
        EXPECT_EQ(Text(&value), test.text);
        RValue_Free(&value);
    }
    // The directory is kept from the first Init until a Reset, so each new case has to reset
    // before it.
    WorkingDirectory_Reset();
    WorkingDirectory_Init("data.win");
    // A bare file name has no directory part, which leaves the working directory empty.
    EXPECT_STREQ(WorkingDirectory_Get(), "");
    WorkingDirectory_Reset();
    WorkingDirectory_Init("/games/vandrel/data.win");
    EXPECT_STREQ(WorkingDirectory_Get(), "/games/vandrel/");
    EXPECT_NE(output.text.find("####!!!!$$$$$$ pwd - /games/vandrel/\n"), std::string::npos);
    WorkingDirectory_Init("/other/data.win");  // computed once
    EXPECT_STREQ(WorkingDirectory_Get(), "/games/vandrel/");
    // Clears the stored directory so that it does not carry over into other tests.
    WorkingDirectory_Reset();
}

}  // namespace
