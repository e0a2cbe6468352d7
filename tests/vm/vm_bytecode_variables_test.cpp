// Byte-code variable instructions on a small world: two object types (oA
// with instances A1 and A2, oB with B1) and oEmpty without instances. Reads
// and writes through every instance kind, push.l, push.g and push.b, delete,
// the bad-reference switch, the messages after failed reads and stores, and
// the stack items (popz, dup in both modes, pop.e) with their reference
// counts and bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/vm/builtin_families.h"
#include "runner/vm/byte_code_source.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_context.h"
#include "runner/vm/vm_exec.h"
#include "tests/vm/assembler/bytecode_assembler.h"
#include "tests/vm/variable_test_support.h"

namespace vm_bytecode_variables_test {

// The built-ins below are plain functions that cannot capture anything, so they and the tests
// exchange values through these globals. A test sets the catch offset before it runs code with a
// handler; the setter's two values travel the other way and are cleared in SetUp.
int32_t g_catchOffset = -1;
int32_t g_setterCalls = 0;
double g_setterValue = 0;

// Hands the code the byte offset of its own handler. The offset is known only once the source is
// assembled, so the code asks for it at run time instead of holding it as a constant.
void F_CatchOffset(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_InitReal(&result, g_catchOffset);
}
void F_MinusOne(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_InitReal(&result, -1);
}
// Puts an unset value on the stack, which is a different case from undefined: the tests expect an
// error that the code can catch.
void F_Unset(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_InitUnset(&result);
}
// Compared and inspected after the run, when the running code no longer refers to the object.
ZQObjectBase* g_greyed = nullptr;
// Greys the running code's Locals object, as a marking step would.
void F_GreyLocals(RValue&, CInstance*, CInstance*, int, RValue*) {
    // Stays null when no code is running or the run has no Locals object, and then nothing is
    // marked.
    g_greyed = g_VMState.current ? g_VMState.current->locals : nullptr;
    if (g_greyed) GC_MarkObject(g_greyed, true, nullptr);
}
void F_Setter(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // Counts calls as well as keeping the value, so a store that reaches the setter twice is
    // noticed.
    ++g_setterCalls;
    if (argc > 0) g_setterValue = RValue_AsReal(&args[0]);
}

class ByteCodeVariablesTest : public VariableTest {
protected:
    void SetUp() override {
        // The base fixture goes first, since the functions, objects and instances below are added
        // to the world it prepares.
        VariableTest::SetUp();
        VM_RegisterInternalFunctions();
        Function_Add("test_catch_offset", F_CatchOffset, 0);
        Function_Add("test_minus_one", F_MinusOne, 0);
        Function_Add("test_unset", F_Unset, 0);
        Function_Add("test_setter", F_Setter, 1);
        Function_Add("test_grey_locals", F_GreyLocals, 0);
        // Globals outlive a test, so what an earlier test stored is cleared here.
        g_setterCalls = 0;
        g_setterValue = 0;
        g_VMErrorState.badRefsIgnored = false;
        ByteCodeSource source;
        // Every string id gives the same text, so code using push.s needs no string table.
        source.stringAt = [](int32_t) -> const char* { return "one"; };
        ByteCode_SetSource(&source);
        AddObject(0, "oA");
        AddObject(1, "oB");
        // Has no instances, so that a read through a valid object index can still find nothing.
        AddObject(6, "oEmpty");
        a1 = AddInstance(100001, 0);
        a2 = AddInstance(100002, 0);
        b1 = AddInstance(100003, 1);
        // Four different values of hp, 10, 20, 30 and 99 for the global one, so the number a read
        // returns tells which owner it came from.
        SetReal(a1, "hp", 10);
        SetReal(a2, "hp", 20);
        SetReal(b1, "hp", 30);
        // x is a built-in variable kept in a field of the instance, not a member like hp.
        a1->x = 5;
        RValue number = RValue_MakeReal(99);
        Variable_SetGlobal(Slot("hp"), ARRAY_NO_INDEX, &number);
    }
    void TearDown() override {
        g_VMErrorState.badRefsIgnored = false;
        ByteCode_SetSource(nullptr);
        // The code objects are destroyed before the base fixture takes its world down.
        codes_.clear();
        VariableTest::TearDown();
    }

    // The source with "name" of a test built-in replaced by its id; "#n"
    // variable names are slot ids as they stand.
    static std::string Resolve(const std::string& source) {
        // test_setter is absent from the list because no source calls it; it is reached through a
        // method value built from its id.
        return bytecode_test::WithFunctionIds(
            source, {"test_catch_offset", "test_minus_one", "test_unset", "test_grey_locals",
                     "@@try_hook@@"});
    }

    // Goes from source text to a code object: function names become ids, the text is assembled,
    // variable names become slots, and the bytes are wrapped. An assembly error is recorded as a
    // test failure.
    CCode* Code(const std::string& source, int32_t locals = 0) {
        bytecode_test::Assembled assembled = bytecode_test::Assemble(Resolve(source));
        EXPECT_TRUE(assembled.error.empty()) << assembled.error;
        bytecode_test::ResolveVariables(assembled, [](const std::string& name) {
            // "#256" gives 256 as it stands, which lets a test write packed argument numbers; any
            // other name is looked up as a slot.
            return name[0] == '#' ? std::stoi(name.substr(1)) : Slot(name.c_str());
        });
        // The fixture owns the code, so the returned pointer stays valid until TearDown. Growing
        // the vector moves only the owning pointers, not the code objects.
        codes_.push_back(bytecode_test::MakeCode("gml_vars", assembled.bytes, 0, locals));
        return codes_.back().get();
    }

    // Runs the source with self and other; the value it returns.
    RValue Run(const std::string& source, CInstance* self, CInstance* other = nullptr,
               int32_t argc = 0, RValue* args = nullptr, ZQObjectBase* locals = nullptr,
               int32_t localsCount = 0) {
        CCode* code = Code(source, localsCount);
        RValue result{};
        // Starts as undefined, so code that leaves through exit.i does not hand back an
        // uninitialised value.
        RValue_InitUndefined(&result);
        VM_ExecuteCode(code, self, other, &result, locals, argc, args);
        // A returned string or other counted value carries a reference that the caller gives back
        // with RValue_Free.
        return result;
    }

    // Runs and answers the real it returns (NaN for anything else).
    double RunReal(const std::string& source, CInstance* self, CInstance* other = nullptr,
                   int32_t argc = 0, RValue* args = nullptr) {
        RValue result = Run(source, self, other, argc, args);
        // NaN equals nothing, not even itself, so an EXPECT_EQ on a result of the wrong kind fails
        // without a separate check of the kind.
        const double real = RValue_Kind(&result) == VALUE_REAL ? result.real : std::nan("");
        RValue_Free(&result);
        return real;
    }

    // Runs source, which must end the process through VM_Error; the report.
    std::string Fatal(const std::string& source, CInstance* self) {
        SCOPED_TRACE(source);
        return FatalReport([&] {
            RValue result = Run(source, self);
            // Runs only if the code returns after all; the value is then released and FatalReport
            // has seen no end of the process.
            RValue_Free(&result);
        });
    }

    // A struct value kept alive by the object container.
    static RValue KeptStruct() {
        RValue value{};
        Value_NewScriptStruct(&value);
        ObjectContainer_Add(value.obj);
        return value;
    }

    // The member holds a reference of its own: callers free a string or array right after this
    // call and the member stays readable.
    static void SetMember(ZQObjectBase* object, const char* name, const RValue& value) {
        object->AddRValue(Slot(name), &value, 0);
    }

    CInstance* a1 = nullptr;
    CInstance* a2 = nullptr;
    CInstance* b1 = nullptr;

private:
    // Holds every code a test makes, so one that leaves a static struct behind can still be
    // examined after its run.
    std::vector<std::unique_ptr<CCode>> codes_;
};

TEST_F(ByteCodeVariablesTest, ReadsGoThroughEveryInstanceKind) {
    // The id of B1, so a read through this member must give B1's 30 and not the 10 of self.
    RValue who = RValue_MakeReal(100003);
    SetMember(a1, "who", who);
    RValue s = KeptStruct();
    SetReal(s.obj, "hp", 7);
    SetMember(a1, "s", s);
    struct Case {
        const char* source;
        double expected;
    };
    // The number after the variable name is the instance kind. Each source runs with A1 as self
    // and A2 as other. For kind -9 the target is pushed first and the read takes it off the stack.
    const Case cases[] = {
        {"push.v hp -1\nret.v", 10},
        {"push.v hp -2\nret.v", 20},                   // other is A2
        {"push.v hp 1\nret.v", 30},                    // the first instance of oB
        {"push.v hp 2 id\nret.v", 20},                 // instance 100002
        {"push.v hp -3\nret.v", 10},                   // the first active instance
        {"push.v hp -5\nret.v", 99},                   // global
        {"push.v x -6\nret.v", 5},                     // a built-in through self
        {"push.v hp -8\nret.v", 10},                   // no local of that slot: self
        {"push.v s -1\npush.v hp -9\nret.v", 7},       // a struct on the stack
        {"push.v who -1\npush.v hp -9\nret.v", 30},    // an instance id on the stack
        {"push.i -1\npush.v hp -3 stack\nret.v", 10},  // the kind popped: -1 is self
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(RunReal(c.source, a1, a2), c.expected);
    }
}

TEST_F(ByteCodeVariablesTest, ContainerReadsTakeTheKeyBelowTheContainer) {
    RValue arr{};
    RValue_InitUndefined(&arr);
    // The elements differ from their indexes, so a read that returned the key instead of the
    // element would show.
    const double reals[] = {4, 5, 6};
    Array_FromReals(&arr, reals, 3);
    SetMember(a1, "arr", arr);
    RValue_Free(&arr);
    RValue key = RValue_MakeReal(2);
    SetMember(a1, "key", key);
    RValue name{};
    Value_SetString(&name, "hp");
    SetMember(a1, "name", name);
    RValue_Free(&name);
    RValue s = KeptStruct();
    SetReal(s.obj, "hp", 7);
    SetMember(a1, "s", s);
    // An "Array" struct of byte code: elements in its container.
    RValue elements = RValue_MakeReal(41);
    RValue list{};
    // Builds an object with one element, 41, in its container. The class name set next is what
    // turns it into the "Array" struct this test needs.
    Arguments_Create(&list, &elements, 1, &elements, true);
    list.obj->className = "Array";
    ObjectContainer_Add(list.obj);
    SetMember(a1, "list", list);
    RValue zero = RValue_MakeReal(0);
    SetMember(a1, "zero", zero);
    // The key is pushed first and the container lies on top. Key 2 in {4, 5, 6} gives 6; the slot
    // in the instruction is 0 because the key decides what is read.
    EXPECT_EQ(RunReal("push.v key -1\npush.v arr -1\npush.v #0 -10\nret.v", a1), 6);
    // With a struct as container the key is text: "hp" finds the member holding 7.
    EXPECT_EQ(RunReal("push.v name -1\npush.v s -1\npush.v #0 -10\nret.v", a1), 7);
    EXPECT_EQ(RunReal("push.v zero -1\npush.v list -1\npush.v #0 -10\nret.v", a1), 41);
    // A number names an instance whose member the key's text names.
    RValue b = RValue_MakeReal(100003);
    SetMember(a1, "b", b);
    EXPECT_EQ(RunReal("push.v name -1\npush.v b -1\npush.v #0 -10\nret.v", a1), 30);
}

TEST_F(ByteCodeVariablesTest, ArgumentsStaticAndLocalsReads) {
    RValue args[2] = {RValue_MakeReal(11), RValue_MakeReal(12)};
    // -13 level 0: argument 1 of this run.
    EXPECT_EQ(RunReal("push.v #1 -13\nret.v", a1, nullptr, 2, args), 12);
    // -15: argument1 by its built-in; past the count undefined.
    EXPECT_EQ(RunReal("push.v argument1 -15\nret.v", a1, nullptr, 2, args), 12);
    // The indexed form takes the index from the stack, so index 0 of argument is the first
    // argument, 11.
    EXPECT_EQ(RunReal("push.i 0\npush.v argument -15 index\nret.v", a1, nullptr, 2, args), 11);
    RValue past = Run("push.v argument5 -15\nret.v", a1, nullptr, 2, args);
    EXPECT_EQ(RValue_Kind(&past), VALUE_UNDEFINED);
    // -13 level 1: argument 0 of the enclosing call's Arguments object.
    ZQObjectBase* outer = Locals_Create(2);
    ZQObjectBase* inner = Locals_Create(2);
    ObjectContainer_Add(outer);
    ObjectContainer_Add(inner);
    // The prototype link is the path to the enclosing call: level 1 starts at the run's own Locals
    // object and goes one link out.
    inner->prototype = outer;
    RValue undefined = Undefined();
    RValue outerArgs[1] = {RValue_MakeReal(77)};
    RValue arguments{};
    Arguments_Create(&arguments, &undefined, 1, outerArgs, true);
    // The enclosing arguments are looked up under this slot of the outer object, so they have to
    // be stored there before the run.
    outer->AddRValue(LOCALS_ARGUMENTS_SLOT, &arguments, 0);
    // The number packs the level above the low eight bits: 256 is level 1, argument 0. The run
    // itself has no arguments, so 77 can only come from the outer object.
    RValue level1 = Run("push.v #256 -13\nret.v", a1, nullptr, 0, nullptr, inner);
    EXPECT_EQ(RValue_AsReal(&level1), 77);
    // Writes at both levels.
    RValue written =
        Run("push.v hp -1\npop.v.v #256 -13\npush.v hp -1\npop.v.v #0 -13\npush.v #0 -13\nret.v",
            a1, nullptr, 1, args, inner);
    // The level 1 store has to change the shared Arguments object itself, not a copy made for the
    // run.
    EXPECT_EQ(RValue_AsReal(ArrayLike_Container(arguments.obj)->FindMember(0)), 10);
    // The level 0 store replaced the 11 this run was called with, and the read after it sees the
    // new value.
    EXPECT_EQ(RValue_AsReal(&written), 10);
    // -16: the static struct of the running entry.
    CCode* code = Code("push.v hp -1\npop.v.v hp -16\npush.v hp -16\nret.v");
    RValue result = Undefined();
    // Run returns only the value, so the code is executed directly here to keep hold of the object
    // whose static struct is checked.
    VM_ExecuteCode(code, a1, nullptr, &result, nullptr, 0, nullptr);
    EXPECT_EQ(result.real, 10);
    ASSERT_NE(code->staticStruct, nullptr);
    EXPECT_EQ(Member(code->staticStruct, "hp"), 10);
    // -7 through the specialised store, push.l and push.g.
    RValue local =
        Run("push.v hp -1\npop.v.v n -7\npushloc.v n\nret.v", a1, nullptr, 0, nullptr, nullptr, 1);
    // One local is declared, so slot n belongs to the run and pushloc must find what the pop
    // stored.
    EXPECT_EQ(RValue_AsReal(&local), 10);
    EXPECT_EQ(RunReal("pushglb.v hp\nret.v", a1), 99);
}

TEST_F(ByteCodeVariablesTest, WritesGoThroughEveryInstanceKind) {
    RValue s = KeptStruct();
    SetMember(a1, "s", s);
    RValue who = RValue_MakeReal(100003);
    SetMember(a1, "who", who);
    RValue seven = RValue_MakeReal(7);
    SetMember(a1, "seven", seven);
    // Adds the closing exit.i and frees the result, because these cases are judged by the state
    // they leave behind.
    auto run = [&](const std::string& source) {
        RValue result = Run(source + "\nexit.i", a1, a2);
        RValue_Free(&result);
    };
    run("push.v seven -1\npop.v.v mp -1");
    EXPECT_EQ(Member(a1, "mp"), 7);
    run("push.v seven -1\npop.v.v mp -2");
    // The same variable name as in the case before, so a store that went to self again would leave
    // A2 without the member.
    EXPECT_EQ(Member(a2, "mp"), 7);
    run("push.v seven -1\npop.v.v np 0");  // every instance of oA
    EXPECT_EQ(Member(a1, "np"), 7);
    EXPECT_EQ(Member(a2, "np"), 7);
    // B1 is of another type and must be untouched. The next case then writes the same member there
    // by instance id.
    EXPECT_TRUE(std::isnan(Member(b1, "np")));
    run("push.v seven -1\npop.v.v np 3 id");
    EXPECT_EQ(Member(b1, "np"), 7);
    run("push.v seven -1\npop.v.v gp -5");
    EXPECT_EQ(Member(global, "gp"), 7);
    run("push.v seven -1\npop.v.v x -6");  // x moves the instance
    EXPECT_EQ(a1->x, 7);
    run("push.v seven -1\npop.v.v sp -8");
    EXPECT_EQ(Member(a1, "sp"), 7);
    run("push.v seven -1\npush.v s -1\npop.v.v hp -9");
    // For kind -9 the value is pushed first and the target lies above it.
    EXPECT_EQ(Member(s.obj, "hp"), 7);
    run("push.v seven -1\npush.v who -1\npop.v.v hp -9");
    EXPECT_EQ(Member(b1, "hp"), 7);
    // Type 1 .i: the value on top, the index below it.
    run("push.i 2\npush.d 8.5\npop.i.d arr -1 index");
    RValue* arr = a1->FindMember(Slot("arr"));
    ASSERT_TRUE(arr && RValue_Kind(arr) == VALUE_ARRAY);
    // The member did not exist before. Storing at index 2 has to create an array long enough for
    // it: indexes 0 to 2, so length 3.
    ASSERT_EQ(arr->arr->length, 3);
    EXPECT_EQ(arr->arr->items[2].real, 8.5);
    // -10 into that array, then into a struct through its accessor's setter.
    RValue one = RValue_MakeReal(1);
    SetMember(a1, "one", one);
    // The order on the stack from the bottom is value, key, container.
    run("push.v seven -1\npush.v one -1\npush.v arr -1\npop.v.v #0 -10");
    // The member is looked up again, so the check does not depend on the array pointer taken
    // before this store.
    EXPECT_EQ(a1->FindMember(Slot("arr"))->arr->items[1].real, 7);
    RValue setter{};
    Method_FromFunctionIndex(&setter, [] {
        int32_t id = -1;
        Function_FindByName("test_setter", &id);
        return id;
    }());
    std::vector<RValue> property = {setter, Undefined()};
    // Makes the accessor from the setter alone; the other half of the pair is undefined.
    RValue accessor = CallBuiltinByName("@@NewProperty@@", property);
    RValue name{};
    Value_SetString(&name, "power");
    SetMember(a1, "name", name);
    RValue_Free(&name);
    s.obj->AddRValueByName("power", &accessor, PROPERTY_ALL);
    run("push.v seven -1\npush.v name -1\npush.v s -1\npop.v.v #0 -10");
    // The value must go to the setter, and exactly once.
    EXPECT_EQ(g_setterCalls, 1);
    EXPECT_EQ(g_setterValue, 7);
}

TEST_F(ByteCodeVariablesTest, FailedReadsAndStoresReportTheirTexts) {
    RValue arr{};
    RValue_InitUndefined(&arr);
    const double reals[] = {1, 2, 3};
    Array_FromReals(&arr, reals, 3);
    SetMember(a1, "arr", arr);
    RValue_Free(&arr);
    // The reports print slot numbers, which depend on how the names were numbered, so the expected
    // texts are built from the slots at run time.
    const int32_t nothing = Slot("nothing");
    const int32_t arrSlot = Slot("arr");
    const int32_t hp = Slot("hp");
    struct Case {
        std::string source;
        std::string text;
    };
    // A report of an unindexed read prints -2147483648 where the index would stand. In the last
    // case push.i fills bytes 0 to 7, so the faulty push.v is at offset 8: it wants both an index
    // and an instance from the stack, and only one item is there.
    const Case cases[] = {
        {"push.v nothing -1\nret.v", "Variable oA.nothing(" + std::to_string(nothing) +
                                         ", -2147483648) not set before reading it."},
        {"push.i 5\npush.v arr -1 index\nret.v",
         "Push :: Execution Error - Variable Index [5] out of range [3] - -1.arr(" +
             std::to_string(arrSlot) + ",5)"},
        {"push.v hp 6\nret.v", "Unable to find any instance for object index '6' name 'oEmpty'"},
        {"push.v hp -4\nret.v", "Unable to find any instance for object index '-4'"},
        {"push.v hp -1\npop.v.v hp -4\nexit.i",
         "Pop :: Execution Error - Variable references invalid object (-4).hp"},
        {"push.v hp -1\nword 0x45100000 0xA0000000\nexit.i",
         "Pop :: Execution Error - Instruction malformed"},
        {"push.v hp -1\nword 0x45A50000 0xA0000000\nexit.i", "Pop :: Execution Engine"},
        {"word 0xC3050000 499\nret.v",
         "DoPushBuiltin :: variable index is out of range 499 max is"},
        {"pushloc.v hp\nret.v",
         "local variable hp(" + std::to_string(hp) + ") not set before reading it."},
        {"pushglb.v nothing\nret.v", "global variable name 'nothing' index (" +
                                         std::to_string(nothing) + ") not set before reading it."},
        {"popz.v\nexit.i", "Malformed byte code in gml_vars at offset 0"},
        {"push.i 1\npush.v hp -1 index stack\nret.v",
         "Malformed byte code in gml_vars at offset 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const std::string report = Fatal(c.source, a1);
        // Looks for part of the report only, since the text around it is not what these cases are
        // about.
        EXPECT_NE(report.find(c.text), std::string::npos) << report;
    }
    // A read-only built-in through self and through -6.
    EXPECT_EQ(RaisedMessage([&] { Run("push.v hp -1\npop.v.v id -1\nexit.i", a1); }),
              "unable to set built in variable id\n");
    EXPECT_EQ(RaisedMessage([&] { Run("push.v hp -1\npop.v.v argument_count -6\nexit.i", a1); }),
              "unable to set built in variable argument_count\n");
}

TEST_F(ByteCodeVariablesTest, StackTopTargetsOfOtherKindsAndTheBadReferenceSwitch) {
    RValue text{};
    Value_SetString(&text, "abc");
    SetMember(a1, "text", text);
    RValue_Free(&text);
    // A member that is set, but to undefined. Reading it succeeds, so the error comes from using
    // it as a target.
    RValue undefined = Undefined();
    SetMember(a1, "nil", undefined);
    const int32_t hp = Slot("hp");
    // A string is a value of the wrong kind and has a message of its own, unlike undefined below.
    EXPECT_EQ(RaisedMessage([&] { Run("push.v text -1\npush.v hp -9\nret.v", a1); }),
              "Unable to use string \"abc\" as struct");
    // The read and the store share one text, so it is built once.
    const std::string unresolved =
        "Variable undefined.hp(" + std::to_string(hp) + ", -2147483648) cannot be resolved.";
    EXPECT_EQ(RaisedMessage([&] { Run("push.v nil -1\npush.v hp -9\nret.v", a1); }), unresolved);
    EXPECT_EQ(RaisedMessage([&] { Run("push.v hp -1\npush.v nil -1\npop.v.v hp -9\nexit.i", a1); }),
              unresolved);
    // Switched on: the read gives undefined and the store is skipped.
    g_VMErrorState.badRefsIgnored = true;
    RValue read = Run("push.v nil -1\npush.v hp -9\nret.v", a1);
    EXPECT_EQ(RValue_Kind(&read), VALUE_UNDEFINED);
    // The skipped store must still take its value and target off the stack. The read after it
    // shows hp unchanged at 10.
    RValue stored = Run("push.v hp -1\npush.v nil -1\npop.v.v hp -9\npush.v hp -1\nret.v", a1);
    EXPECT_EQ(RValue_AsReal(&stored), 10);
    // Switched off again, because the next part needs the error to be thrown.
    g_VMErrorState.badRefsIgnored = false;
    // An unset target throws a ReferenceError that a try of the code catches.
    const std::string source =
        "call.i test_minus_one 0\n"
        "call.i test_catch_offset 0\n"
        "call.i @@try_hook@@ 2\npopz.v\n"
        "call.i test_unset 0\n"
        "push.v hp -9\n"
        "ret.v\n"
        "caught:\nret.v\n";
    // The source is assembled once just to learn the byte offset of the label. The ids are filled
    // in the same way as in Run, so both assemblies have the same layout.
    g_catchOffset = int32_t(bytecode_test::Assemble(Resolve(source)).labels.at("caught"));
    RValue caught = Run(source, a1);
    // Control arrives at the label with the thrown value on the stack, and ret.v returns it. The
    // kind is asserted before its members are read.
    ASSERT_EQ(RValue_Kind(&caught), VALUE_OBJECT);
    EXPECT_EQ(Text(caught.obj->FindMemberByName("message")), unresolved);
    EXPECT_EQ(Text(caught.obj->FindMemberByName("name")), "ReferenceError");
}

TEST_F(ByteCodeVariablesTest, DeleteGivesWhatEachKindAnswers) {
    RValue s = KeptStruct();
    s.obj->AddRealByName("hp", 7, PROPERTY_ALL);
    SetMember(a1, "s", s);
    RValue name{};
    Value_SetString(&name, "hp");
    SetMember(a1, "name", name);
    RValue_Free(&name);
    // The low half of the word is the kind: 0xFFF6 is 65526 - 65536 = -10, a container. As with
    // reads, the key is pushed before the container.
    RValue removed = Run("push.v name -1\npush.v s -1\nword 0x4585FFF6 0xA0000000\nret.v", a1);
    EXPECT_EQ(RValue_Kind(&removed), VALUE_BOOL);
    EXPECT_EQ(removed.real, 1);
    // The answer alone is not enough; the member has to be gone from the struct.
    EXPECT_FALSE(s.obj->HasMemberByName("hp"));
    struct Case {
        const char* source;
        double expected;
    };
    // The kinds are spelled as words here: 0xFFF9 is -7, 0xFFF3 is -13 and 0xFFFF is -1. Each
    // gives false, and as a bool rather than a real.
    const Case cases[] = {
        {"word 0x4585FFF9 0xA0000000\nret.v", 0},  // -7: the local is not undefined
        {"word 0x4585FFF3 0xA0000000\nret.v", 0},  // -13
        {"word 0x4585FFFF 0xA0000000\nret.v", 0},  // -1: nothing deleted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // One local is declared so that the -7 case has a local to look at.
        RValue result = Run(c.source, a1, nullptr, 0, nullptr, nullptr, 1);
        EXPECT_EQ(RValue_Kind(&result), VALUE_BOOL);
        EXPECT_EQ(result.real, c.expected);
    }
    // The refused deletes must not have removed the member from self.
    EXPECT_EQ(Member(a1, "hp"), 10);
    // An unset container cannot be deleted from.
    const std::string source =
        "call.i test_minus_one 0\n"
        "call.i test_catch_offset 0\n"
        "call.i @@try_hook@@ 2\npopz.v\n"
        "push.v name -1\ncall.i test_unset 0\nword 0x4585FFF6 0xA0000000\n"
        "ret.v\n"
        "caught:\nret.v\n";
    // Assembled beforehand for the label's offset, which the try hook receives through
    // test_catch_offset.
    g_catchOffset = int32_t(bytecode_test::Assemble(Resolve(source)).labels.at("caught"));
    RValue caught = Run(source, a1);
    ASSERT_EQ(RValue_Kind(&caught), VALUE_OBJECT);
    EXPECT_EQ(Text(caught.obj->FindMemberByName("message")), "Cannot find variable to delete");
}

TEST_F(ByteCodeVariablesTest, DupCopiesItemsWithTheirReferences) {
    RValue text{};
    Value_SetString(&text, "ab");
    SetMember(a1, "text", text);
    // Kept so the count can be read directly. After the free below, the member of A1 holds the
    // only reference, so 1 is the resting count.
    SharedString* record = text.str;
    RValue_Free(&text);
    // One and three .v items: each copy takes a reference, popz gives it back.
    Run("push.v text -1\ndup.v 0\npopz.v\npopz.v\nexit.i", a1);
    // Two items were on the stack after the dup and both were popped, so only the member's
    // reference is left.
    EXPECT_EQ(record->refcount, 1);
    RValue three =
        Run("push.v text -1\npush.v text -1\npush.v text -1\ndup.v 2\n"
            "popz.v\npopz.v\npopz.v\npopz.v\npopz.v\nret.v",
            a1);
    // The operand of dup is one less than the number of items: 2 copies three. Six items minus
    // five popped leaves one, returned to the test, so the count is the member's reference plus
    // this one.
    EXPECT_EQ(record->refcount, 2);
    RValue_Free(&three);
    EXPECT_EQ(record->refcount, 1);
    // The dup.i case shows the order: 3 4 5 becomes 3 4 5 3 4 5, and two pops leave the copy of 3
    // on top. Copying the top item three times would give 5.
    struct Case {
        const char* source;
        double expected;
    };
    // Items of 4 and 8 bytes; the third dup'd item is the deepest one.
    const Case cases[] = {
        {"push.d 1.5\ndup.d 0\npopz.d\nret.d", 1.5},
        {"push.i 3\npush.i 4\npush.i 5\ndup.i 2\npopz.i\npopz.i\nret.i", 3},
        {"push.l 9\ndup.l 0\npopz.l\nret.l", 9},
        {"push.b 1\ndup.b 0\nret.b", 1},
        {"push.f 2.5\ndup.f 0\npopz.f\nret.f", 2.5},
        {"push.d 1.5\nword 0x86150000\nret.d", 1.5},  // type 2 set: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        RValue result = Run(c.source, a1);
        EXPECT_EQ(RValue_AsReal(&result), c.expected);
    }
    // A string item becomes a new record with a copy of its text.
    RValue copy = Run("push.s \"one\"\ndup.s 0\npopz.s\nret.s", a1);
    // The text comes through the fixture's source, which answers "one" for every id, and must
    // survive both the copy and the release of the original item.
    EXPECT_EQ(Text(&copy), "one");
    RValue_Free(&copy);
}

TEST_F(ByteCodeVariablesTest, DupSwapAndPopEMoveBlocks) {
    RValue one = RValue_MakeReal(1), two = RValue_MakeReal(2), three = RValue_MakeReal(3);
    SetMember(a1, "one", one);
    SetMember(a1, "two", two);
    SetMember(a1, "three", three);
    struct Case {
        const char* source;
        double expected;
    };
    // The operand packs two counts, one in the low bits and one from bit 11 up: 0x9001 holds 1 and
    // 2, since 0x1000 >> 11 is 2. From the bottom, three two one becomes one three two, so 2 is
    // returned at once and 1 after two pops.
    const Case cases[] = {
        // .v: the top block of one item and the next of two trade places.
        {"push.v three -1\npush.v two -1\npush.v one -1\ndup.v 0x9001\npopz.v\npopz.v\nret.v", 1},
        {"push.v three -1\npush.v two -1\npush.v one -1\ndup.v 0x9001\nret.v", 2},
        // .e: counts the other way round.
        {"push.v three -1\npush.v two -1\npush.v one -1\ndup.e 0x8802\nret.v", 2},
        // .i items of 4 bytes.
        {"push.i 7\npush.i 8\ndup.i 0x8801\nret.i", 7},
        // pop.e of one .v item over one .v item swaps them.
        {"push.v two -1\npush.v one -1\npop.e.v 0x0004\nret.v", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        RValue result = Run(c.source, a1);
        EXPECT_EQ(RValue_AsReal(&result), c.expected);
        RValue_Free(&result);
    }
    // Swapping is not supported for .d items, and the error says so, although the plain dup.d
    // works.
    EXPECT_EQ(RaisedMessage([&] { Run("push.d 1\npush.d 2\ndup.d 0x8801\nret.d", a1); }),
              "Argument type 0 currently unhandled by DoDup swap mode");
    // A move past the frame's items is refused.
    EXPECT_NE(Fatal("push.v one -1\npop.e.v 0x0004\nret.v", a1)
                  .find("Pop :: Execution Error - Instruction malformed"),
              std::string::npos);
    EXPECT_NE(Fatal("push.v one -1\ndup.v 0x8801\nret.v", a1).find("Malformed byte code"),
              std::string::npos);
}

TEST_F(ByteCodeVariablesTest, ALocalsObjectGreyedDuringTheRunLeavesTheMarkListWhenReleased) {
    // Cleared so that a pointer from another run cannot satisfy the check after this one.
    g_greyed = nullptr;
    // The store to n gives the run a Locals object in use, and the built-in then greys it while
    // the code is still running.
    Run("push.v hp -1\npop.v.v n -7\ncall.i test_grey_locals 0\npopz.v\nexit.i", a1, nullptr, 0,
        nullptr, nullptr, 1);
    ASSERT_NE(g_greyed, nullptr);
    // Released to its pool at the run's end: no marking step may reach it.
    for (const GCMarkEntry& entry : GC_State().markList) EXPECT_NE(entry.object, g_greyed);
    // Leaving the list is not enough: a grey flag left on the pooled object would still mark it as
    // waiting for a marking step.
    EXPECT_EQ(g_greyed->flags & uint32_t(OBJECT_FLAG_GREY), 0u);
    // Leaves nothing on the list for the tests that follow.
    GC_State().markList.clear();
}

TEST_F(ByteCodeVariablesTest, AnArgumentTheRunWritesLeavesTheCallersValue) {
    RValue argument{};
    Value_SetString(&argument, "abc");
    // The two ways of writing the first argument: by its number through -13 and by its built-in
    // name through -15.
    for (const char* store : {"pop.v.v #0 -13", "pop.v.v argument0 -15"}) {
        SCOPED_TRACE(store);
        RValue result = Run(std::string("push.v hp -1\n") + store + "\npush.v #0 -13\nret.v", a1,
                            nullptr, 1, &argument);
        // The run itself sees the new value, so the store was carried out and not merely ignored.
        EXPECT_EQ(RValue_AsReal(&result), 10);
        EXPECT_EQ(Text(&argument), "abc");
        // One reference, the test's own, is left after each round: the run gave back what it took
        // and did not release the caller's string when it overwrote its argument.
        EXPECT_EQ(argument.str->refcount, 1);
    }
    RValue_Free(&argument);
}

}  // namespace vm_bytecode_variables_test
