// Tests of scripts and code entries: the script list and its name lookups,
// binding to the compiled code's functions, the global scripts, code entries
// and their calling conventions, and the script built-ins over fake native
// scripts (script_execute, script_execute_ext, script_exists,
// script_get_name).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runner/core/reference.h"
#include "runner/vm/builtins_script.h"
#include "vm_test_support.h"

namespace script_tests {

namespace {

// What the fake functions saw.
struct Calls {
    // Record appends to these four lists together, so index i in each of them describes the same
    // call.
    std::vector<std::string> names;
    std::vector<CInstance*> selves;
    std::vector<CInstance*> others;
    // An event function takes no argument count and is recorded as -1, which keeps it apart from a
    // script called with 0 arguments.
    std::vector<int32_t> argcs;
};
// The fakes are plain functions with no access to the fixture, so they report through this global.
// SetUp empties it, and a test that checks several calls one by one empties it again in between.
Calls g_calls;

// The instance pointers are stored for comparison and not dereferenced, so a null or a cast global
// object is fine here.
void Record(const char* name, CInstance* self, CInstance* other, int32_t argc) {
    g_calls.names.push_back(name);
    g_calls.selves.push_back(self);
    g_calls.others.push_back(other);
    g_calls.argcs.push_back(argc);
}

// vnl_Script_sum: the sum of its arguments as numbers.
RValue* Sum(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args) {
    Record("sum", self, other, argc);
    RValue_InitUndefined(result);
    // With argc 0 the loop does not run and the sum is 0, the answer the tests expect from a call
    // without arguments. Arguments are converted, not checked for kind: the string "12" adds 12.
    double total = 0;
    for (int32_t i = 0; i < argc; ++i) total += RValue_AsReal(args[i]);
    RValue_InitReal(result, total);
    return result;
}

// Has the script signature but leaves args unnamed. The name it records differs from
// GlobalSecond's, which is how a test sees the order of the global scripts.
RValue* GlobalInit(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue**) {
    Record("init", self, other, argc);
    RValue_InitUndefined(result);
    return result;
}

RValue* GlobalSecond(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue**) {
    Record("second", self, other, argc);
    RValue_InitUndefined(result);
    return result;
}

// Events have a shorter signature than scripts: no result, count or arguments. A code entry must
// therefore know which of the two conventions its function uses before calling it.
void CreateEvent(CInstance* self, CInstance* other) {
    Record("create", self, other, -1);
}

// Built-ins get their arguments as one flat array of values, where scripts get an array of
// pointers. Answering argc shows how many arguments are left once the caller has taken off the
// callee.
void CountArguments(RValue& result, CInstance* self, CInstance* other, int argc, RValue*) {
    Record("count_arguments", self, other, argc);
    RValue_InitReal(&result, argc);
}

// The order of the records in SetUp fixes the code indexes used throughout: 0 is Sum, 1
// GlobalInit, 2 GlobalSecond and 3 CreateEvent. Indexes from 4 up have no record, and the tests
// use 5, 7 and 99 for that. A record added in the middle would shift the expectations.
class ScriptTest : public VMTest {
protected:
    void SetUp() override {
        // The base fixture comes up first and goes down last, so the fake code lives entirely
        // inside its lifetime.
        VMTest::SetUp();
        g_calls = Calls{};
        code_ = std::make_unique<FakeCode>(std::vector<ScriptTableRecord>{
            {"vnl_Script_sum", FakeCode::Compiled(Sum), nullptr},
            {"vnl_GlobalScript_init", FakeCode::Compiled(GlobalInit), nullptr},
            {"vnl_GlobalScript_second", FakeCode::Compiled(GlobalSecond), nullptr},
            {"vnl_Object_obj_player_Create_0", FakeCode::Compiled(CreateEvent), nullptr},
        });
    }
    void TearDown() override {
        // Must come before the base TearDown; left to the destructor, the fake code would outlive
        // what the base takes down.
        code_.reset();
        VMTest::TearDown();
    }

    // Loads one script, vnl_Script_sum, and binds it.
    static void LoadSum() {
        // The entry gets list index 0 and so the script id 100000, and its code index 0 leads to
        // Sum.
        const ScriptEntry entries[] = {{true, "vnl_Script_sum", 0}};
        Script_Load(entries, 1);
        // A failing ASSERT leaves just this helper; the calling test would go on with an unbound
        // script.
        ASSERT_TRUE(Script_Prepare(nullptr, 0));
    }

    static RValue Real(double number) {
        RValue value{};
        RValue_InitReal(&value, number);
        return value;
    }

    // Builds a script reference by hand: RValue_MakeRef gives the 64-bit payload, and the kind has
    // to be set beside it.
    static RValue ScriptRef(int32_t id) {
        RValue value{};
        value.v64 = RValue_MakeRef(0x1000005, uint32_t(id));
        value.kind = VALUE_REF;
        return value;
    }

    // Builds an array value that the caller must free. The first write turns the undefined value
    // into an array, and starting at the last index gives it its length at once: {1, 2, 3} is
    // written at 2, then 1, then 0.
    static RValue ArrayOf(std::vector<double> numbers) {
        RValue value{};
        RValue_InitUndefined(&value);
        // The index is signed so that it can reach -1 and end the loop; for an empty vector it
        // starts there.
        for (int32_t i = int32_t(numbers.size()) - 1; i >= 0; --i) {
            RValue_InitReal(Array_GetElementForWrite(&value, i), numbers[size_t(i)]);
        }
        // Without elements nothing was written and the value is still undefined, so the empty
        // array is made explicitly.
        if (numbers.empty()) {
            value.kind = VALUE_ARRAY;
            value.arr = ValueArray_Create();
        }
        return value;
    }

    // Calls a built-in with the arguments and answers its result.
    static RValue Call(BuiltinFunction function, std::vector<RValue> args) {
        // Self and other are passed as null. The result is not released here: a caller of Call
        // owns it, while CallReal and CallText free it after reading.
        RValue result{};
        RValue_InitUndefined(&result);
        function(result, nullptr, nullptr, int(args.size()), args.data());
        return result;
    }

    static double CallReal(BuiltinFunction function, std::vector<RValue> args) {
        RValue result = Call(function, std::move(args));
        // A result of another kind becomes -999, which no test expects, so a wrong kind fails the
        // comparison instead of being converted to a plausible number.
        const double number = RValue_Kind(&result) == VALUE_REAL ? result.real : -999;
        RValue_Free(&result);
        return number;
    }

    static std::string CallText(BuiltinFunction function, std::vector<RValue> args) {
        RValue result = Call(function, std::move(args));
        // The marker differs from "<undefined>", which script_get_name answers as a real string,
        // so a test can tell that text from an undefined result. The text is copied out before the
        // result is freed.
        std::string text =
            RValue_Kind(&result) == VALUE_UNDEFINED ? "<undefined value>" : Text(&result);
        RValue_Free(&result);
        return text;
    }

private:
    // Held by pointer so that TearDown can destroy it at a chosen moment.
    std::unique_ptr<FakeCode> code_;
};

TEST_F(ScriptTest, ListAndNameLookups) {
    // The second entry is an empty slot that still takes an index, so later entries keep theirs.
    // Entries 0 and 2 share a name to show which duplicate a lookup answers.
    const ScriptEntry entries[] = {
        {true, "vnl_Script_move", 0},
        {false, nullptr, 0},
        {true, "vnl_Script_move", 2},
        {true, "draw", 3},
    };
    Script_Load(entries, 4);
    EXPECT_EQ(Script_Count(), 4);
    // An empty slot, the index one past the end and a negative index all answer null.
    EXPECT_EQ(Script_GetByIndex(1), nullptr);
    EXPECT_EQ(Script_GetByIndex(4), nullptr);
    EXPECT_EQ(Script_GetByIndex(-1), nullptr);
    EXPECT_EQ(Script_GetByIndex(3)->codeIndex, 3);

    // Script_FindIndex wants the full name and answers a list index. Script_FindByName also
    // accepts the name without its "vnl_Script_" prefix and answers an id, which is the index plus
    // 100000: index 2 becomes 100002.
    EXPECT_EQ(Script_FindIndex("vnl_Script_move"), 2);
    EXPECT_EQ(Script_FindIndex("Missing Func"), -1);
    EXPECT_EQ(Script_FindIndex("move"), -1);
    EXPECT_EQ(Script_FindByName("move"), 100002);  // the highest index wins
    EXPECT_EQ(Script_FindByName("vnl_Script_move"), 100002);
    EXPECT_EQ(Script_FindByName("draw"), 100003);
    EXPECT_EQ(Script_FindByName("jump"), -1);

    struct Case {
        int32_t id;
        bool exists;
        const char* name;
    };
    // An entry can be named by its id or its bare list index: 100003 and 3 both give "draw".
    // 100001 is the empty slot and 100004 is one past the end. The name comes back without its
    // prefix.
    const Case cases[] = {
        {100000, true, "move"}, {100001, false, "<undefined>"}, {100003, true, "draw"},
        {3, true, "draw"},      {100004, false, "<undefined>"}, {-1, false, "<undefined>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Script_Exists(c.id), c.exists) << c.id;
        EXPECT_STREQ(Script_NameOf(c.id), c.name) << c.id;
    }
    std::vector<int32_t> ids;
    Script_CollectIds(&ids);
    // The empty slot's id 100001 is listed too, although Script_Exists answers false for it.
    EXPECT_EQ(ids, (std::vector<int32_t>{100000, 100001, 100002, 100003}));

    // The registry's name lookup finds loaded scripts by their exact name.
    int32_t id = 0;
    EXPECT_TRUE(Function_FindByName("vnl_Script_move", &id));
    EXPECT_EQ(id, 100002);

    // The message gives the count found on entry, 4, and the list is emptied as well, so the old
    // names stop resolving.
    Script_Init();
    EXPECT_EQ(output.text, "Script_Init called with Script_Main_number 4\n");
    EXPECT_EQ(Script_Count(), 0);
    EXPECT_EQ(Script_FindIndex("vnl_Script_move"), -1);
}

TEST_F(ScriptTest, PrepareBindsScriptsAndRunsGlobalScriptsInOrder) {
    const ScriptEntry entries[] = {{true, "vnl_Script_sum", 0}};
    Script_Load(entries, 1);
    // These are code indexes, given out of table order on purpose: running 2 and then 1 shows that
    // this list decides the order.
    const uint32_t globals[] = {2, 1};
    ASSERT_TRUE(Script_Prepare(globals, 2));
    EXPECT_EQ(g_calls.names, (std::vector<std::string>{"second", "init"}));
    // Global scripts run with the global object as both self and other and with no arguments. The
    // cast only serves the pointer comparison.
    const CInstance* globalSelf = reinterpret_cast<CInstance*>(global);
    for (size_t i = 0; i < g_calls.names.size(); ++i) {
        EXPECT_EQ(g_calls.selves[i], globalSelf);
        EXPECT_EQ(g_calls.others[i], globalSelf);
        EXPECT_EQ(g_calls.argcs[i], 0);
    }
    EXPECT_EQ(Script_GlobalCount(), 2);
    // Position 0 is the first in the list passed in, not the lowest code index.
    EXPECT_STREQ(Script_GetGlobal(0)->name, "vnl_GlobalScript_second");
    // Binding lets a function be traced back to its script. GlobalInit ran as a global script but
    // has no entry in the script list, so it is not found.
    EXPECT_EQ(Script_FindByFunction(FakeCode::Compiled(Sum)), Script_GetByIndex(0));
    EXPECT_EQ(Script_FindByFunction(FakeCode::Compiled(GlobalInit)), nullptr);
    ASSERT_NE(Method_Prototype(), nullptr);
    EXPECT_STREQ(Method_Prototype()->className, "[[Method]]");

    Script_Free();
    // Both counts are those from before the release: one script and two global scripts.
    EXPECT_EQ(output.text, "Script_Free called with 1 and global 2\n");
    EXPECT_EQ(Script_GlobalCount(), 0);
    EXPECT_EQ(Method_Prototype(), nullptr);
}

TEST_F(ScriptTest, GlobalScriptsStopWhenTheGameEnds) {
    // The hook below captures nothing, so its counter must be static. It therefore outlives the
    // test and is reset for a repeated run.
    static int32_t runs = 0;
    runs = 0;
    // Starts from the current hooks so that replacing one leaves the others as they were.
    VMRunnerHooks hooks = VM_RunnerHooks();
    // Answers false the first time and true from the second. The first answer lets "init" run and
    // the next stops the list before "second".
    hooks.gameEnding = [] { return runs++ > 0; };
    VM_SetRunnerHooks(&hooks);
    const uint32_t globals[] = {1, 2};
    // Stopping because the game ends still counts as a successful preparation.
    ASSERT_TRUE(Script_Prepare(globals, 2));
    EXPECT_EQ(g_calls.names, (std::vector<std::string>{"init"}));
}

TEST_F(ScriptTest, ScriptWithoutACompiledFunctionFailsToPrepare) {
    // The first entry is good and the second has no record at index 99, so the failure has to be
    // noticed beyond the first script.
    const ScriptEntry entries[] = {{true, "vnl_Script_sum", 0}, {true, "vnl_Script_lost", 99}};
    Script_Load(entries, 2);
    const uint32_t globals[] = {1};
    EXPECT_EQ(
        RaisedMessage([&] { Script_Prepare(globals, 1); }),
        "COMPILATION ERROR in Script: vnl_Script_lost\nno compiled function for code index 99");
    // Where errors cannot be thrown the preparation answers false; no global
    // script runs either way.
    g_VMErrorState.suppressed = true;
    EXPECT_FALSE(Script_Prepare(globals, 1));
    // Looks at both attempts at once, since nothing has emptied the record in between.
    EXPECT_TRUE(g_calls.names.empty());
}

TEST_F(ScriptTest, CodeEntries) {
    // Starts from an empty table. Entries listed outside it may remain, so the test compares with
    // a baseline count instead of 0.
    Code_FreeAll();
    const int32_t before = Code_ListedCount();
    // Code index -1 takes up a position in the table but makes no entry, so Code_Get answers null
    // there.
    const int32_t missing = Code_AddEntry(-1, 0);
    ASSERT_GE(missing, 0);
    EXPECT_EQ(Code_Get(missing), nullptr);
    EXPECT_EQ(Code_Get(Code_Count()), nullptr);
    EXPECT_EQ(Code_Get(-1), nullptr);

    struct Case {
        int32_t codeIndex;
        const char* name;
        int32_t scriptConvention;
    };
    // The script and the global script get convention 1 and the object event 0. In the third case
    // the mask 0x7FFFFFFF turns 0x80000003 into 3, CreateEvent's index. Index 7 still makes an
    // entry, but one without a name.
    const Case cases[] = {
        {0, "vnl_Script_sum", 1},
        {1, "vnl_GlobalScript_init", 1},
        {int32_t(0x80000003u), "vnl_Object_obj_player_Create_0",
         0},              // bit 31 is not part of the index
        {7, nullptr, 0},  // beyond the script table
    };
    for (const Case& c : cases) {
        CCode* entry = Code_Get(Code_AddEntry(c.codeIndex, 0));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->kind, CODE_KIND_CODE);
        EXPECT_EQ(entry->codeIndex, c.codeIndex & 0x7FFFFFFF);
        if (c.name) {
            EXPECT_STREQ(entry->name, c.name);
        } else {
            EXPECT_EQ(entry->name, nullptr);
        }
        EXPECT_EQ(entry->scriptConvention, c.scriptConvention);
        // Each new entry becomes the head of the list.
        EXPECT_EQ(Code_ListHead(), entry);
    }
    // Four, not five: the position made for index -1 adds nothing to the list.
    EXPECT_EQ(Code_ListedCount(), before + 4);

    auto* self = reinterpret_cast<CInstance*>(global);
    RValue result{};
    RValue_InitUndefined(&result);
    // Set beforehand to show that a successful run clears an error left pending.
    g_VMErrorState.pending = true;
    // Starts after the empty position. The last entry, with index 7, has no function: it reports
    // success yet records no call, hence three names from four runs.
    for (int32_t position = missing + 1; position < Code_Count(); ++position) {
        EXPECT_TRUE(Code_ExecuteOrReport(self, nullptr, Code_Get(position), &result, 0));
    }
    EXPECT_FALSE(g_VMErrorState.pending);
    EXPECT_EQ(g_calls.names, (std::vector<std::string>{"sum", "init", "create"}));
    EXPECT_EQ(g_calls.argcs, (std::vector<int32_t>{0, 0, -1}));
    EXPECT_EQ(g_calls.selves[2], self);

    // A constant entry gives a counted copy of its constant.
    {
        // The constructor is given a kind one below the constant's. The block ends this entry's
        // life before the listed count is compared at the end.
        CCode constant(0, CODE_KIND_CONSTANT - 1);
        Value_SetString(&constant.constantValue, "fixed");
        EXPECT_TRUE(Code_Execute(self, self, &constant, &result, 0));
        EXPECT_EQ(Text(&result), "fixed");
        // One reference belongs to the constant and one to the result, so the caller has to free
        // the result.
        EXPECT_EQ(constant.constantValue.str->refcount, 2);
        RValue_Free(&result);
    }

    // With "-oldexec" nothing runs and every run succeeds.
    g_runner.codeExecutionOff = true;
    g_calls = Calls{};
    RValue_InitUndefined(&result);
    // This is the sum entry that ran above, so the empty record can be put down to the switch.
    EXPECT_TRUE(Code_Execute(self, self, Code_Get(missing + 1), &result, 0));
    EXPECT_TRUE(g_calls.names.empty());

    // The table owns its entries: freeing it unlists them all.
    Code_FreeAll();
    EXPECT_EQ(Code_ListedCount(), before);
}

TEST_F(ScriptTest, FreeingTheCodeTableDeletesEveryEntry) {
    Code_FreeAll();
    const int32_t listed = Code_ListedCount();
    // Three positions but two entries: index 5 is beyond the fake table and is still listed, while
    // -1 leaves its position empty.
    Code_AddEntry(3, 0);
    Code_AddEntry(-1, 0);
    Code_AddEntry(5, 0);
    EXPECT_EQ(Code_Count(), 3);
    EXPECT_EQ(Code_ListedCount(), listed + 2);
    Code_FreeAll();
    EXPECT_EQ(Code_Count(), 0);
    EXPECT_EQ(Code_ListedCount(), listed);
    EXPECT_EQ(Code_Get(0), nullptr);
    // The table grows again from empty.
    EXPECT_EQ(Code_AddEntry(4, 0), 0);
    // Leaves the table empty before the fixture goes down.
    Code_FreeAll();
}

TEST_F(ScriptTest, ScriptExecute) {
    LoadSum();
    // Registered with -1 as its argument count and then called with both 0 and 2 arguments.
    Function_Add("count_arguments", CountArguments, -1);
    int32_t builtin = -1;
    ASSERT_TRUE(Function_FindByName("count_arguments", &builtin));

    // The first argument names the callee and is not passed on: three arguments in, argc 2 and 2 +
    // 3 = 5 out.
    EXPECT_EQ(CallReal(F_ScriptExecute, {ScriptRef(100000), Real(2), Real(3)}), 5);
    EXPECT_EQ(CallReal(F_ScriptExecute, {Real(100000), Real(4)}), 4);
    EXPECT_EQ(CallReal(F_ScriptExecute, {ScriptRef(100000)}), 0);
    // Compared before the built-in calls below, which add to the same record.
    EXPECT_EQ(g_calls.argcs, (std::vector<int32_t>{2, 1, 0}));

    // A built-in index with no further argument is called with none.
    EXPECT_EQ(CallReal(F_ScriptExecute, {Real(builtin)}), 0);
    EXPECT_EQ(CallReal(F_ScriptExecute, {Real(builtin), Real(1), Real(1)}), 2);

    // A method over the script's function calls the script.
    auto* method = new CScriptRef();
    // Only the function pointer is set, with no name or script id, so the call must work from the
    // function alone: 10 + 5 = 15.
    method->compiled = Sum;
    RValue methodValue{};
    RValue_InitObject(&methodValue, method);
    EXPECT_EQ(CallReal(F_ScriptExecute, {methodValue, Real(10), Real(5)}), 15);

    // One past the only script, just below the first script id, a negative number and one far
    // outside.
    for (double id : {100001.0, 99999.0, -1.0, 500000.0}) {
        EXPECT_EQ(RaisedMessage([&] { Call(F_ScriptExecute, {Real(id)}); }),
                  "Trying to execute non-existing script.")
            << id;
    }
}

TEST_F(ScriptTest, ScriptExecuteExt) {
    LoadSum();
    // The cases below share this array, so a call that used it up or changed it would spoil the
    // ones after it.
    RValue numbers = ArrayOf({1, 2, 3});
    RValue empty = ArrayOf({});
    struct Case {
        std::vector<RValue> args;
        double sum;
        int32_t argc;
    };
    // The arguments are script, array, offset and count. From {1, 2, 3}, offset 1 passes 2 and 3,
    // which makes 5; with count 1 it passes just 2. A count of 10 is cut to the three elements
    // there are, and a negative count passes none. Without an array the script is still called,
    // with no arguments.
    const Case cases[] = {
        {{ScriptRef(100000), numbers}, 6, 3},
        {{ScriptRef(100000), numbers, Real(1)}, 5, 2},
        {{ScriptRef(100000), numbers, Real(1), Real(1)}, 2, 1},
        {{ScriptRef(100000), numbers, Real(0), Real(10)}, 6, 3},
        {{ScriptRef(100000), numbers, Real(0), Real(-2)}, 0, 0},
        {{ScriptRef(100000), numbers, Real(3)}, 0, 0},  // offset at the end: no arguments
        {{ScriptRef(100000), empty}, 0, 0},
        {{ScriptRef(100000)}, 0, 0},
    };
    for (const Case& c : cases) {
        g_calls = Calls{};
        EXPECT_EQ(CallReal(F_ScriptExecuteExt, c.args), c.sum);
        // Exactly one call for each case. The count is checked apart from the sum because a sum of
        // 0 alone would not show that nothing was passed.
        ASSERT_EQ(g_calls.argcs.size(), 1u);
        EXPECT_EQ(g_calls.argcs[0], c.argc);
    }

    // Offset 3, the length, was accepted above; 4 is the first one refused, and the range in the
    // message includes its end.
    EXPECT_EQ(RaisedMessage([&] {
                  Call(F_ScriptExecuteExt, {ScriptRef(100000), numbers, Real(4)});
              }),
              "array base offset 4 is out of range 0..3");
    EXPECT_EQ(RaisedMessage([&] {
                  Call(F_ScriptExecuteExt, {ScriptRef(100000), numbers, Real(-1)});
              }),
              "array base offset -1 is out of range 0..3");
    // The message numbers the arguments from 1, so the array is argument 2.
    EXPECT_EQ(RaisedMessage([&] {
                  Call(F_ScriptExecuteExt, {ScriptRef(100000), Real(1)});
              }),
              "script_execute_ext : argument 2 is not an array");
    RValue_Free(&numbers);
    RValue_Free(&empty);
}

TEST_F(ScriptTest, ScriptExecuteExtReleasesItsArgumentCopies) {
    LoadSum();
    RValue texts{};
    RValue_InitUndefined(&texts);
    Value_SetString(Array_GetElementForWrite(&texts, 0), "12");
    // A bare pointer that adds no reference, so the count shows the other holders. It must not be
    // used once texts is freed.
    SharedString* record = texts.arr->items[0].str;
    ASSERT_EQ(record->refcount, 1);
    // The answer 12 shows that the string did reach the script as an argument.
    EXPECT_EQ(CallReal(F_ScriptExecuteExt, {ScriptRef(100000), texts}), 12);
    // Back to one reference: whatever the call took for its argument has been given back.
    EXPECT_EQ(record->refcount, 1);
    RValue_Free(&texts);
}

TEST_F(ScriptTest, ScriptExistsAndGetName) {
    // The third entry has no prefix and borrows GlobalInit's code index, which is enough for it to
    // bind.
    const ScriptEntry entries[] = {
        {true, "vnl_Script_sum", 0}, {false, nullptr, 0}, {true, "helper", 1}};
    Script_Load(entries, 3);
    // With no global scripts in the list, preparation only binds.
    ASSERT_TRUE(Script_Prepare(nullptr, 0));
    Function_Add("count_arguments", CountArguments, -1);

    struct ExistsCase {
        RValue value;
        double exists;
    };
    RValue undefined{};
    RValue_InitUndefined(&undefined);
    // The empty slot, the id past the end, a negative number and undefined all answer 0 without
    // raising an error.
    const ExistsCase exists[] = {
        {ScriptRef(100000), 1}, {Real(100002), 1}, {ScriptRef(100001), 0},
        {Real(100003), 0},      {Real(-1), 0},     {undefined, 0},
    };
    for (const ExistsCase& c : exists) EXPECT_EQ(CallReal(F_ScriptExists, {c.value}), c.exists);

    struct NameCase {
        RValue value;
        const char* name;
    };
    // A number below the script ids is a built-in's index here, whereas Script_NameOf took 3 as a
    // list position. An unused built-in index gives "<unknown>"; a negative number or an id
    // without a script gives "<undefined>".
    const NameCase names[] = {
        {ScriptRef(100000), "sum"},
        {Real(100002), "helper"},
        {ScriptRef(100001), "<undefined>"},
        {Real(0), "count_arguments"},
        {Real(5), "<unknown>"},
        {Real(-4), "<undefined>"},
        {Real(100000 + 40), "<undefined>"},
    };
    for (const NameCase& c : names)
        EXPECT_EQ(CallText(F_ScriptGetName, {c.value}), c.name) << c.name;

    // A method keeps its name; one over a script takes the script's name.
    auto* named = new CScriptRef();
    named->name = "my_method";
    auto* overScript = new CScriptRef();
    overScript->compiled = Sum;
    auto* anonymous = new CScriptRef();
    RValue value{};
    RValue_InitObject(&value, named);
    EXPECT_EQ(CallText(F_ScriptGetName, {value}), "my_method");
    RValue_InitObject(&value, overScript);
    // A method gets the full name, while the id of the same script gave "sum".
    EXPECT_EQ(CallText(F_ScriptGetName, {value}), "vnl_Script_sum");
    // The lookup also stores the name in the method.
    EXPECT_STREQ(overScript->name, "vnl_Script_sum");
    RValue_InitObject(&value, anonymous);
    // With neither name nor function the answer is a true undefined value, not the text
    // "<undefined>".
    EXPECT_EQ(CallText(F_ScriptGetName, {value}), "<undefined value>");
}

}  // namespace

}  // namespace script_tests
