// Global variables by slot id and their save format.
#include <string>

#include "runner/data/buffer.h"
#include "runner/vm/function_registry.h"
#include "tests/vm/variable_test_support.h"

namespace {

// Stores, reads, saves and reloads globals through the runtime calls, with helpers that hide the
// slot lookup and the ownership of values. A typical test sets globals, takes a buffer from Saved,
// overwrites the same globals and loads the buffer, so what it reads afterwards shows what the
// load did. Writes arrive only while the global object has the variable storage that VariableTest
// sets up.
class GlobalVariableTest : public VariableTest {
protected:
    // Takes over value: it is freed here after the store, so a caller may pass a fresh string or
    // struct and must not free it again.
    void SetGlobal(const char* name, RValue value) {
        Variable_SetGlobal(Slot(name), ARRAY_NO_INDEX, &value);
        RValue_Free(&value);
    }
    static RValue String(const char* text) {
        RValue value{};
        RValue_InitUndefined(&value);
        Value_SetString(&value, text);
        return value;
    }
    // Drops the success flag of the read, so a real 0 from here does not prove that the global
    // exists. The caller frees results that are strings, arrays or objects.
    RValue GetGlobal(const char* name) {
        RValue result = RValue_MakeReal(0);
        Variable_GetGlobal(Slot(name), ARRAY_NO_INDEX, &result, false, false);
        return result;
    }
    // Writes the globals to a new buffer, rewound for reading.
    static IBuffer* Saved() {
        // The buffer starts at 16 bytes and grows as the save needs. The caller deletes it.
        auto* buffer = new IBuffer(16, buffer_grow, 1);
        Variable_Global_Save(buffer);
        buffer->Seek(0, 0);
        return buffer;
    }
};

TEST_F(GlobalVariableTest, NewGlobalsGetFlagsSevenAndKeepFlagsOnRewrite) {
    SetGlobal("score", RValue_MakeReal(1));
    RValue* cell = global->FindMember(Slot("score"));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->flags, 7u);
    // A value other than 7, so a rewrite that set the flags anew would show. The cell pointer is
    // used again after that write, so the member must also stay where it is.
    cell->flags = 1;
    SetGlobal("score", RValue_MakeReal(2));
    EXPECT_EQ(cell->flags, 1u);
    EXPECT_EQ(cell->real, 2);
    // Element writes make the global an array.
    RValue three = RValue_MakeReal(3);
    Variable_SetGlobal(Slot("table"), 2, &three);
    RValue element = RValue_MakeReal(0);
    EXPECT_TRUE(Variable_GetGlobal(Slot("table"), 2, &element, false, false));
    EXPECT_EQ(element.real, 3);
}

TEST_F(GlobalVariableTest, UnsetGlobalNamedLikeABuiltInFunctionIsCallable) {
    Function_Add(
        "vars_test_builtin",
        [](RValue& result, CInstance*, CInstance*, int, RValue*) {
            RValue_AssignReal(&result, 42);
        },
        0);
    RValue method = GetGlobal("vars_test_builtin");
    EXPECT_EQ(RValue_Kind(&method), VALUE_OBJECT);
    RValue_Free(&method);
    RValue other = RValue_MakeReal(0);
    // Passes when the read fails or when it hands back an unset value. Only a read that claims
    // success with some other kind is wrong.
    EXPECT_FALSE(Variable_GetGlobal(Slot("never_set"), ARRAY_NO_INDEX, &other, false, false) &&
                 RValue_Kind(&other) != VALUE_UNSET);
}

TEST_F(GlobalVariableTest, WithoutVariableStorageGlobalsAreNotTouched) {
    // Undoes the 64 set by the fixture. The write is then dropped without an error and the read
    // returns false.
    global->capacityHint = 0;
    SetGlobal("score", RValue_MakeReal(1));
    EXPECT_EQ(global->FindMember(Slot("score")), nullptr);
    RValue result = RValue_MakeReal(0);
    EXPECT_FALSE(Variable_GetGlobal(Slot("score"), ARRAY_NO_INDEX, &result, false, false));
}

TEST_F(GlobalVariableTest, SaveAndLoadRoundTrip) {
    SetGlobal("score", RValue_MakeReal(12.5));
    SetGlobal("name", String("lantern"));
    RValue four = RValue_MakeReal(4);
    Variable_SetGlobal(Slot("list"), 1, &four);
    RValue structValue{};
    RValue_InitUndefined(&structValue);
    Value_NewStruct(&structValue);
    SetReal(structValue.obj, "depth", 3);
    SetGlobal("settings", structValue);
    Variable_SetGlobalSlotFlag(Slot("score"), 1);

    IBuffer* buffer = Saved();
    // Every saved global gets another value before the load, so a load that did nothing would
    // leave 0 and "net" and fail below.
    SetGlobal("score", RValue_MakeReal(0));
    SetGlobal("name", String("net"));
    SetGlobal("list", RValue_MakeReal(0));
    SetGlobal("settings", RValue_MakeReal(0));
    Variable_Global_Init();

    EXPECT_TRUE(Variable_Global_Load(buffer, false));
    EXPECT_EQ(GetGlobal("score").real, 12.5);
    RValue name = GetGlobal("name");
    EXPECT_EQ(Text(&name), "lantern");
    RValue_Free(&name);
    RValue list = GetGlobal("list");
    EXPECT_EQ(Elements(&list), (std::vector<std::string>{"<0>", "<4>"}));
    RValue_Free(&list);
    EXPECT_EQ(GetGlobal("settings").real, 0) << "structs are skipped without include objects";
    EXPECT_EQ(Variable_GlobalSlotFlag(Slot("score")), 1);
    EXPECT_EQ(Variable_GlobalSlotFlagCount(), 10000);

    // The first load has moved the read position, so the buffer is rewound before it is read a
    // second time, now with objects included.
    buffer->Seek(0, 0);
    EXPECT_TRUE(Variable_Global_Load(buffer, true));
    // The value format keeps a struct's kind, not its contents: a struct read
    // back has no object, so the global keeps the value it holds rather than
    // lose it (a live struct such as the main audio bus) for nothing.
    EXPECT_EQ(GetGlobal("settings").real, 0) << "a struct without contents is not stored";
    RValue score = GetGlobal("score");
    EXPECT_EQ(score.real, 12.5) << "the other globals load as without objects";
    delete buffer;
}

TEST_F(GlobalVariableTest, AGlobalSavedAfterANullArrayComesBack) {
    RValue nullArray{};
    nullArray.kind = VALUE_ARRAY;
    nullArray.arr = nullptr;
    SetGlobal("a_null_array", nullArray);  // named first: saved first
    SetGlobal("after_it", RValue_MakeReal(1.0));
    // The test proves something only if the null array is written first: a bad length there would
    // shift the reading of after_it.
    ASSERT_LT(Slot("a_null_array"), Slot("after_it"));
    IBuffer* buffer = Saved();
    SetGlobal("after_it", RValue_MakeReal(0));
    EXPECT_TRUE(Variable_Global_Load(buffer, false));
    EXPECT_EQ(GetGlobal("after_it").real, 1.0);
    RValue back = GetGlobal("a_null_array");
    EXPECT_EQ(RValue_Kind(&back), VALUE_ARRAY);
    EXPECT_EQ(Elements(&back), std::vector<std::string>{}) << "read back as an empty array";
    RValue_Free(&back);
    delete buffer;
}

TEST_F(GlobalVariableTest, ADifferentGlobalCountChangesNothing) {
    SetGlobal("score", RValue_MakeReal(5));
    IBuffer* buffer = Saved();
    SetGlobal("score", RValue_MakeReal(6));
    // The save was made under a count of 3, so 4 makes the load raise its error. The score must
    // stay 6 and not go back to the saved 5.
    Code_Variable_SetCounts(4, 32);
    EXPECT_EQ(RaisedMessage([&] { Variable_Global_Load(buffer, true); }),
              "Save game format has changed");
    EXPECT_EQ(GetGlobal("score").real, 6);
    delete buffer;
}

TEST_F(GlobalVariableTest, ADamagedSaveIsRefusedWholeAndChangesNothing) {
    SetGlobal("score", RValue_MakeReal(5));
    SetGlobal("name", String("lantern"));
    IBuffer* saved = Saved();
    SetGlobal("score", RValue_MakeReal(6));
    Variable_SetGlobalSlotFlag(Slot("name"), 1);
    // Every cut of the save is refused without touching a global or a flag.
    for (uint32_t cut = 0; cut + 1 < saved->usedSize; cut += 7) {
        SCOPED_TRACE(cut);
        IBuffer truncated(saved->data, int32_t(cut), buffer_fixed, 1, false);
        // The cuts are 0, 7, 14 and so on, so only the empty one skips the load. The loop stops at
        // least two bytes short of the full size.
        if (cut >= 4) {
            EXPECT_FALSE(Variable_Global_Load(&truncated, true));
        }
        EXPECT_EQ(GetGlobal("score").real, 6);
        EXPECT_EQ(Variable_GlobalSlotFlag(Slot("name")), 1);
    }
    delete saved;
}

}  // namespace
