// The runtime entry points of the value layer: method values made by
// RValue_InitMethod, code execution with an error result, the text of method
// values and of structs with a toString method, and the runtime entry table
// VM_Init installs for runner/core.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runner/core/accessor.h"
#include "runner/core/arguments.h"
#include "runner/core/memory_manager.h"
#include "runner/core/runtime_hooks.h"
#include "runner/core/value_convert.h"
#include "runner/vm/runtime_entry_points.h"
#include "runner/vm/script_object.h"
#include "vm_test_support.h"

namespace {

// Written by RecordsSelf and reset in SetUp together with g_calls, so a test sees only the calls
// it made itself.
ZQObjectBase* g_seenSelf = nullptr;
int32_t g_calls = 0;

// vnl_Script_records: notes its self, answers 5.
RValue* RecordsSelf(CInstance* self, CInstance*, RValue* result, int32_t, RValue**) {
    // The tests pass the global object or a struct as self, so the pointer is kept as the
    // ZQObjectBase it is compared with.
    g_seenSelf = reinterpret_cast<ZQObjectBase*>(self);
    ++g_calls;
    RValue_InitReal(result, 5);
    return result;
}

// vnl_Script_fails: raises a runtime error.
RValue* Fails(CInstance*, CInstance*, RValue* result, int32_t, RValue**) {
    // The result is set before the raise because VM_RaiseError returns here when errors are
    // suppressed, and the caller then gets this value.
    RValue_InitUndefined(result);
    VM_RaiseError("the entry failed");
    return result;
}

// vnl_Script_describe: a toString method answering a fixed text.
RValue* Describe(CInstance*, CInstance*, RValue* result, int32_t, RValue**) {
    Value_SetString(result, "described");
    return result;
}

// Has the signature of a built-in, with the result by reference and the arguments as one flat
// array, unlike the compiled scripts above, which take an array of pointers. The tests use it as a
// function pointer to print and do not run it.
void ShowDebugMessage(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_InitUndefined(&result); }

class RuntimeEntryPointsTest : public VMTest {
protected:
    // The script names in the entries repeat those of the table, and the number in each entry is
    // the record's position there: 1 is vnl_Script_fails in both. Keep the two lists in step when
    // adding a script.
    void SetUp() override {
        VMTest::SetUp();
        ScriptObject_InstallValueHooks();
        g_seenSelf = nullptr;
        g_calls = 0;
        code_ = std::make_unique<FakeCode>(std::vector<ScriptTableRecord>{
            {"vnl_Script_records", FakeCode::Compiled(RecordsSelf), nullptr},
            {"vnl_Script_fails", FakeCode::Compiled(Fails), nullptr},
            {"vnl_Script_describe", FakeCode::Compiled(Describe), nullptr},
        });
        const ScriptEntry entries[] = {
            {true, "vnl_Script_records", 0}, {true, "vnl_Script_fails", 1}, {true, "vnl_Script_describe", 2}};
        Script_Load(entries, 3);
        // A null list with count 0 means there are no global scripts to run at this point.
        ASSERT_TRUE(Script_Prepare(nullptr, 0));
    }
    // The hooks, prototypes and code table are process-wide, so they are dropped here to keep one
    // test's state from reaching the next.
    void TearDown() override {
        code_.reset();
        Object_ForgetPrototypes();
        Core_SetRuntimeHooks(nullptr);
        VMTest::TearDown();
    }

    // The value's text as string() gives it.
    static std::string TextOf(const RValue* value) {
        char* start = nullptr;
        char* position = nullptr;
        int32_t capacity = 0;
        // The buffer starts as null with capacity 0, so the call allocates it and hands it back
        // through start. The caller owns it and must free it with MemoryManager_Free once the text
        // is copied.
        RValue_AppendText(&position, &start, &capacity, value);
        std::string text = start != nullptr ? start : "";
        MemoryManager_Free(start);
        return text;
    }

    std::unique_ptr<FakeCode> code_;
};

// Checks that the table is filled by the fixture's set-up alone, since the test installs nothing
// itself.
TEST_F(RuntimeEntryPointsTest, VMInitInstallsEveryCoreEntry) {
    const RuntimeEntryHooks& runtime = Core_RuntimeHooks();
    EXPECT_EQ(runtime.getOwnProperty, Object_GetOwnProperty);
    EXPECT_EQ(runtime.deleteProperty, Object_DeleteProperty);
    EXPECT_EQ(runtime.defineOwnProperty, Object_DefineOwnProperty);
    EXPECT_NE(runtime.basePrototype, nullptr);
    EXPECT_NE(runtime.methodPrototype, nullptr);
    EXPECT_EQ(runtime.instancePrototype, Instance_SharedPrototype);
}

TEST_F(RuntimeEntryPointsTest, AMethodValueRunsItsFunctionWithTheBoundSelf) {
    RValue target{};
    Value_NewStruct(&target);
    global->AddRValueByName("target", &target, 0);
    RValue method{};
    RValue_InitMethod(&method, RecordsSelf, target.obj);
    global->AddRValueByName("method", &method, 0);
    RValue result{};
    RValue_InitUndefined(&result);
    // The call passes global as self, yet RecordsSelf must see the target: the self bound into the
    // method wins over the one given by the caller.
    EXPECT_EQ(Method_Invoke(global, global, &result, &method, 0, nullptr), 0);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_seenSelf, target.obj);
    EXPECT_EQ(RValue_AsReal(&result), 5);

    // Unbound: the given self.
    RValue unbound{};
    // With a null bound self there is nothing to override the caller's, so the same call now
    // reports global. Reusing result is fine because it holds a real, which owns nothing.
    RValue_InitMethod(&unbound, RecordsSelf, nullptr);
    EXPECT_EQ(Method_Invoke(global, global, &result, &unbound, 0, nullptr), 0);
    EXPECT_EQ(g_seenSelf, global);
    RValue_Free(&unbound);
    RValue_Free(&method);
    RValue_Free(&target);
}

TEST_F(RuntimeEntryPointsTest, AnEntryThatRaisesGivesTheErrorResult) {
    auto* self = reinterpret_cast<CInstance*>(global);
    // Code_AddEntry takes the position in the script table and answers an index, which Code_Get
    // turns into the entry to execute.
    CCode* records = Code_Get(Code_AddEntry(0, 0));
    CCode* fails = Code_Get(Code_AddEntry(1, 0));
    RValue result{};
    RValue_InitUndefined(&result);

    EXPECT_TRUE(Code_ExecuteWithErrorResult(self, self, records, &result, 0));
    EXPECT_EQ(RValue_AsReal(&result), 5);

    // Thrown on the main thread, and suppressed into the pending flag.
    for (bool suppressed : {false, true}) {
        SCOPED_TRACE(suppressed);
        g_VMErrorState.suppressed = suppressed;
        // Starts from 1 so that "ERROR" can only have been written by the failing call, not left
        // from the pass before.
        RValue_InitReal(&result, 1);
        EXPECT_FALSE(Code_ExecuteWithErrorResult(self, self, fails, &result, 0));
        EXPECT_EQ(Text(&result), "ERROR");
        RValue_Free(&result);
        RValue_InitUndefined(&result);
        // Neither way of raising may leave a script frame linked behind it.
        EXPECT_EQ(g_pScriptFrameHead, nullptr);
    }
    // The last pass leaves errors suppressed, possibly with one pending, so the state is cleared
    // before later tests run.
    g_VMErrorState = VMErrorState{};
    // The code table owns its entries.
    Code_FreeAll();
}

TEST_F(RuntimeEntryPointsTest, MethodValuesReadAsFunctionAndTheirName) {
    Function_Add("show_debug_message", ShowDebugMessage, -1);
    int32_t index = -1;
    ASSERT_TRUE(Function_FindByName("show_debug_message", &index));
    RValue named{};
    RValue_InitUndefined(&named);
    Method_FromFunctionIndex(&named, index);
    global->AddRValueByName("named", &named, 0);
    EXPECT_EQ(TextOf(&named), "function show_debug_message");

    RValue script{};
    // The method is made from the function pointer alone, so the printed name has to come from the
    // script table record that holds RecordsSelf.
    RValue_InitMethod(&script, RecordsSelf, nullptr);
    EXPECT_EQ(TextOf(&script), "function vnl_Script_records");

    // Built by hand with just the built-in's pointer. Although ShowDebugMessage is registered
    // above, the text stays "function": the name is not searched for by that pointer.
    auto* anonymous = new CScriptRef();
    anonymous->builtin = ShowDebugMessage;
    RValue unnamed{};
    RValue_InitObject(&unnamed, anonymous);
    EXPECT_EQ(TextOf(&unnamed), "function");

    const ZQObjectBase* prototype = Method_Prototype();
    ASSERT_NE(prototype, nullptr);
    EXPECT_NE(prototype->flags & OBJECT_FLAG_EXTENSIBLE, 0);
    EXPECT_EQ(anonymous->prototype, prototype);
    RValue_Free(&script);
    RValue_Free(&named);
}

TEST_F(RuntimeEntryPointsTest, AStructWithAToStringMethodPrintsThroughIt) {
    RValue object{};
    Value_NewStruct(&object);
    global->AddRValueByName("object", &object, 0);
    object.obj->AddRealByName("member", 3, 0);
    // Printed once without a toString member to fix the default form. The same struct must then
    // print differently as soon as the method is added under that name.
    EXPECT_EQ(TextOf(&object), "{ member : 3 }");

    RValue method{};
    RValue_InitMethod(&method, Describe, object.obj);
    object.obj->AddRValueByName("toString", &method, 0);
    EXPECT_EQ(TextOf(&object), "described");
    RValue_Free(&method);
    RValue_Free(&object);
}

TEST_F(RuntimeEntryPointsTest, AnAccessorTakesTheStandardPropertyHooks) {
    // The hooks compared below come from the runtime entry table, not from this call. Unlike a
    // method value, the property object has no prototype.
    ZQObjectBase* property = Accessor_Create(nullptr, RecordsSelf, nullptr);
    global->AddObjectByName("property", property, 0);
    EXPECT_EQ(property->getOwnProperty, Object_GetOwnProperty);
    EXPECT_EQ(property->deleteProperty, Object_DeleteProperty);
    EXPECT_EQ(property->defineOwnProperty, Object_DefineOwnProperty);
    EXPECT_EQ(property->prototype, nullptr);
    EXPECT_STREQ(property->className, "Property");
}

}  // namespace
