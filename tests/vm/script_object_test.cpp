// Tests of script-object semantics: typeof and instanceof over every kind,
// exceptions thrown and caught as values, the reserved "@@" names, property
// definition and deletion, and the conversions to numbers and text.
#include "runner/vm/script_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/reference.h"
#include "runner/vm/builtins_internal.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/variable_access.h"
#include "runner/vm/vm_call.h"
#include "vm_test_support.h"

namespace {

// A built-in answering a fixed number, used as valueOf.
void AnswerSeven(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_InitReal(&result, 7);
}
// A built-in answering a struct (no primitive).
void AnswerStruct(RValue& result, CInstance*, CInstance*, int, RValue*) {
    Value_NewScriptStruct(&result);
}

// Fixture for the tests of script objects. Built-ins are called by name through CallInternal,
// structs made by Struct stay alive as members of the global object, and strings made by TextValue
// are freed by the test that made them.
class ScriptObjectTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        // The value hooks and the internal built-ins go in on top of the base set-up, and the
        // tests rely on both: conversions such as Value_ToString need the hooks, and CallInternal
        // finds its functions by their registered names.
        ScriptObject_InstallValueHooks();
        VM_RegisterInternalFunctions();
    }
    void TearDown() override {
        // A pending exception and the shared prototypes are kept outside the single test, so both
        // are dropped while the base fixture is still up. Left in place, the next test could start
        // with an old error pending or with a slot that points to an object of this run.
        Exception_ClearPending();
        Object_ForgetPrototypes();
        VMTest::TearDown();
    }

    // A plain struct kept alive by the global object.
    RValue Struct(const char* keepName) {
        RValue value{};
        Value_NewScriptStruct(&value);
        global->AddRValueByName(keepName, &value, 0);
        return value;
    }

    // Calls an internal built-in by name as compiled code does.
    RValue CallInternal(const char* name, std::vector<RValue> args) {
        return CallBuiltinByName(name, args);
    }

    // The unset kind is not the undefined kind: typeof names both "undefined", but a read of an
    // element outside an arguments object gives unset, while a read of an empty element gives
    // undefined.
    static RValue Unset() {
        RValue value{};
        RValue_InitUnset(&value);
        return value;
    }

    // The value owns a reference to its string, so the caller ends with RValue_Free once nothing
    // uses the text any more.
    static RValue TextValue(const char* text) {
        RValue value{};
        Value_InitString(&value, text);
        return value;
    }
};

TEST_F(ScriptObjectTest, InternalBuiltinsAreRegisteredInOrder) {
    int32_t first = -1;
    ASSERT_TRUE(Function_FindByName("@@NewVNLObject@@", &first));
    int32_t last = -1;
    ASSERT_TRUE(Function_FindByName("@@SetStatic@@", &last));
    EXPECT_EQ(VM_InternalBuiltinCount, 28);
    // With 28 built-ins at consecutive indices the last one lies 27 after the first. One added or
    // removed between them shifts the index of those behind it, which this difference and the
    // lookup at offset 18 bring to light.
    EXPECT_EQ(last - first, 27);
    const char* name = nullptr;
    BuiltinFunction function = nullptr;
    int32_t argc = 0;
    // Offset 18 is the nineteenth built-in. Its two arguments are the function and then the value,
    // the order in which the instanceof tests pass them.
    ASSERT_TRUE(Function_GetInfo(first + 18, &name, &function, &argc));
    EXPECT_STREQ(name, "@@instanceof@@");
    EXPECT_EQ(argc, 2);
}

TEST_F(ScriptObjectTest, TypeOfNamesEveryKind) {
    RValue plain = Struct("plain");
    RValue method{};
    RValue_InitUndefined(&method);
    Method_FromFunctionIndex(&method, 0);
    global->AddRValueByName("method", &method, 0);
    RValue text = TextValue("x");
    RValue null{};
    // Only the kind is set, since null carries no payload that typeof looks at.
    null.kind = VALUE_NULL;
    RValue boolean{};
    RValue_InitBool(&boolean, false);
    RValue ref{};
    ref.v64 = RValue_MakeRef(0x1000005, 3);
    ref.kind = VALUE_REF;
    RValue undefined{};
    RValue_InitUndefined(&undefined);
    RValue pointer{};
    pointer.kind = VALUE_PTR;
    pointer.ptr = nullptr;
    RValue nullObject{};
    RValue_InitObject(&nullObject, nullptr);
    struct Case {
        RValue value;
        const char* type;
    };
    // The groups matter more than the single rows: the four numeric kinds, a reference among them,
    // share one name, and so do undefined and unset. A null and an object value that holds no
    // object are both "object", while a method is told apart from a plain struct and answers
    // "function".
    const Case cases[] = {
        {RValue_MakeReal(1.5), "number"},
        {RValue_MakeInt32(1), "number"},
        {RValue_MakeInt64(1), "number"},
        {ref, "number"},
        {text, "string"},
        {undefined, "undefined"},
        {Unset(), "undefined"},
        {method, "function"},
        {plain, "object"},
        {nullObject, "object"},
        {null, "object"},
        {boolean, "boolean"},
        {pointer, "[[unknown]]"},
    };
    for (const Case& c : cases) {
        RValue result = CallInternal("@@typeof@@", {c.value});
        EXPECT_EQ(Text(&result), c.type) << "kind " << RValue_Kind(&c.value);
        RValue_Free(&result);
    }
    RValue_Free(&text);
}

// Builds the chain grandchild, instance, prototype and puts prototype in slot 0 of the function. A
// value counts as an instance when that prototype is met on the way up from the value's own
// prototype link, so one and two steps both answer true. The second half goes through the function
// arguments that instanceof refuses, each with its own message.
TEST_F(ScriptObjectTest, InstanceOfFollowsThePrototypeChain) {
    // A function object whose slot 0 is the prototype its instances carry.
    CScriptRef* function = Function_CreateObject(AnswerSeven, 0, true);
    global->AddObjectByName("function", function, 0);
    RValue prototype = Struct("prototype");
    function->AddObject(0, prototype.obj, 0);
    RValue instance = Struct("instance");
    instance.obj->prototype = prototype.obj;
    RValue grandchild = Struct("grandchild");
    grandchild.obj->prototype = instance.obj;
    RValue stranger = Struct("stranger");
    RValue functionValue{};
    RValue_InitObject(&functionValue, function);

    struct Case {
        const char* what;
        RValue value;
        bool answer;
    };
    // The prototype itself answers false because the walk starts at its parent and not at the
    // object. A number as the value is no error either, just false, unlike a number in the place
    // of the function.
    const Case cases[] = {
        {"direct instance", instance, true},   {"instance of an instance", grandchild, true},
        {"unrelated struct", stranger, false}, {"the prototype itself", prototype, false},
        {"number", RValue_MakeReal(3), false},
    };
    for (const Case& c : cases) {
        RValue result = CallInternal("@@instanceof@@", {functionValue, c.value});
        EXPECT_EQ(RValue_Kind(&result), VALUE_BOOL) << c.what;
        EXPECT_EQ(RValue_AsBool(&result), c.answer) << c.what;
    }

    RValue plain = Struct("plain");
    RValue nullObject{};
    RValue_InitObject(&nullObject, nullptr);
    CScriptRef* noHook = Function_CreateObject(AnswerSeven, 0, false);
    // Without the hook the object is still a function object but cannot answer the question. The
    // (1) and (2) at the end of the messages tell this case from a struct that is no function at
    // all.
    noHook->hasInstanceHook = nullptr;
    global->AddObjectByName("noHook", noHook, 0);
    RValue noHookValue{};
    RValue_InitObject(&noHookValue, noHook);
    // No prototype is put in slot 0 here, so the has-instance hook is present and runs, and the
    // failure comes from the empty slot.
    CScriptRef* emptySlot = Function_CreateObject(AnswerSeven, 0, false);
    global->AddObjectByName("emptySlot", emptySlot, 0);
    RValue emptySlotValue{};
    RValue_InitObject(&emptySlotValue, emptySlot);
    struct Failure {
        const char* what;
        RValue function;
        const char* message;
    };
    const Failure failures[] = {
        {"number as function", RValue_MakeReal(1),
         "Trying to look for instances of something which isn't an object"},
        {"plain struct", plain, "Trying to find instances of something which isn't a function (2)"},
        {"no has-instance hook", noHookValue,
         "Trying to find instances of something which isn't a function (1)"},
        {"no prototype in slot 0", emptySlotValue, "Left-hand side of instanceof is not an object"},
    };
    for (const Failure& f : failures) {
        // The value passed is a valid instance in each row, so the error can only come from the
        // function argument.
        EXPECT_EQ(RaisedMessage([&] {
                      CallInternal("@@instanceof@@", {f.function, instance});
                  }),
                  f.message)
            << f.what;
    }
    RValue result = CallInternal("@@instanceof@@", {nullObject, instance});
    EXPECT_FALSE(RValue_AsBool(&result)) << "a struct value holding no object is no error";
}

TEST_F(ScriptObjectTest, RuntimeErrorStructsAreThrownAndCaughtAsValues) {
    RValue error{};
    const char* stack[] = {"frame"};
    ZQVNLException_Create(&error, "custom failure", "long", "script", 4, stack, 1);
    global->AddRValueByName("error", &error, 0);
    // Set in the handler and checked after it, because a throw that raised nothing would otherwise
    // skip the checks in the handler and let the test pass.
    bool caught = false;
    try {
        CallInternal("@@throw@@", {error});
    } catch (const ScriptException& thrown) {
        caught = true;
        // Stops here on another kind, since the next line follows the object pointer.
        ASSERT_EQ(RValue_Kind(thrown.Value()), VALUE_OBJECT);
        EXPECT_EQ(thrown.Value()->obj, error.obj) << "the thrown struct itself must arrive";
        EXPECT_EQ(Text(ZQVNLException_Member(thrown.Value(), "message")), "custom failure");
    }
    EXPECT_TRUE(caught);
    EXPECT_FALSE(Exception_IsPending()) << "a delivered exception is no longer pending";
}

// A thrown value that is no runtime error struct is turned to text for the report. A string is
// used as it is; a struct gives the result of its toString, followed by its callstack member on a
// line of its own.
TEST_F(ScriptObjectTest, OtherThrownValuesReportThatNoHandlerTookThem) {
    RValue text = TextValue("hello");
    EXPECT_EQ(RaisedMessage([&] { CallInternal("@@throw@@", {text}); }),
              "Unable to find a handler for exception hello\n");
    RValue withStack = Struct("withStack");
    withStack.obj->AddStringByName("callstack", "at here", PROPERTY_ALL);
    CScriptRef* toString =
        Function_CreateObject([](RValue& result, CInstance*, CInstance*, int,
                                 RValue*) { Value_SetString(&result, "described"); },
                              0, false);
    withStack.obj->AddObjectByName("toString", toString, PROPERTY_ALL);
    EXPECT_EQ(RaisedMessage([&] { CallInternal("@@throw@@", {withStack}); }),
              "Unable to find a handler for exception described\nat here\n");
    RValue_Free(&text);
}

TEST_F(ScriptObjectTest, NewWithAnUnsetConstructorEndsWithTheConstructError) {
    // The ReferenceError has no prototype and so no text: its dispatch
    // returns, and the construction goes on to the function check.
    EXPECT_EQ(RaisedMessage([&] { CallInternal("@@NewVNLObject@@", {Unset()}); }),
              "Trying to construct something that isn't a function");
    // Two errors are in play: the raised message is that of the construct check, while the
    // ReferenceError from the step before it is still the pending value.
    ASSERT_TRUE(Exception_IsPending());
    const RValue* pending = Exception_PendingValue();
    ASSERT_EQ(RValue_Kind(pending), VALUE_OBJECT);
    // The class name is the general "Error"; which error it is stands in the name member.
    EXPECT_STREQ(pending->obj->className, "Error");
    EXPECT_EQ(Text(pending->obj->FindMemberByName("message")),
              "Trying to find a constructor which does not exist");
    EXPECT_EQ(Text(pending->obj->FindMemberByName("name")), "ReferenceError");
    // Slot 0 of the error holds an object whose constructor member leads back to the error, so the
    // two refer to each other. That member carries just the configurable and writable flags.
    const RValue* holder = pending->obj->FindMember(0);
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(RValue_Kind(holder), VALUE_OBJECT);
    const RValue* constructor = holder->obj->FindMemberByName("constructor");
    ASSERT_NE(constructor, nullptr);
    EXPECT_EQ(constructor->obj, pending->obj);
    EXPECT_EQ(constructor->flags, PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
}

TEST_F(ScriptObjectTest, NewOperatorChecksItsFunction) {
    // The last argument decides whether the function can construct: true here, false for
    // plainFunction, which new refuses for having no constructor.
    CScriptRef* constructible = Function_CreateObject(AnswerSeven, 0, true);
    global->AddObjectByName("constructible", constructible, 0);
    RValue constructibleValue{};
    RValue_InitObject(&constructibleValue, constructible);
    RValue made = CallInternal("@@new@@", {constructibleValue});
    ASSERT_EQ(RValue_Kind(&made), VALUE_OBJECT);
    // The outcome is the newly made struct and not the 7 that AnswerSeven writes as its result.
    EXPECT_STREQ(made.obj->className, "struct");

    CScriptRef* plainFunction = Function_CreateObject(AnswerSeven, 0, false);
    global->AddObjectByName("plainFunction", plainFunction, 0);
    RValue plainFunctionValue{};
    RValue_InitObject(&plainFunctionValue, plainFunction);
    RValue plain = Struct("plain");
    // Each row fails at a different check: a number is no object, a struct is an object but no
    // function, and plainFunction is a function without a constructor.
    const struct {
        RValue function;
        const char* message;
    } cases[] = {
        {plainFunctionValue, "Trying to construct something that does not have a constructor"},
        {plain, "Trying to construct something that isn't a function"},
        {RValue_MakeReal(3), "Trying to construct something which isn't an object"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RaisedMessage([&] { CallInternal("@@new@@", {c.function}); }), c.message);
}

// Each accepted call installs its argument and answers the handler it replaces. The first call
// finds none and answers undefined; the second passes undefined, which clears the handler, and
// gets back the method made from index 0.
TEST_F(ScriptObjectTest, UnhandledExceptionHandlerAnswersThePreviousOne) {
    RValue first = CallInternal("exception_unhandled_handler", {RValue_MakeReal(0)});
    EXPECT_EQ(RValue_Kind(&first), VALUE_UNDEFINED);
    ASSERT_NE(Method_Of(VM_UnhandledExceptionHandler()), nullptr) << "an index becomes a method";
    // Noted before the next call replaces the handler, to show that the same method object comes
    // back and not an equal one.
    ZQObjectBase* installed = VM_UnhandledExceptionHandler()->obj;
    RValue undefined{};
    RValue_InitUndefined(&undefined);
    RValue second = CallInternal("exception_unhandled_handler", {undefined});
    ASSERT_EQ(RValue_Kind(&second), VALUE_OBJECT);
    EXPECT_EQ(second.obj, installed);
    EXPECT_EQ(RValue_Kind(VM_UnhandledExceptionHandler()), VALUE_UNDEFINED);

    // A number is looked up as a function index, so 999 fails as an invalid index. The struct
    // below is never looked up and fails for not being callable.
    EXPECT_EQ(
        RaisedMessage([&] { CallInternal("exception_unhandled_handler", {RValue_MakeReal(999)}); }),
        "attempting to call invalid function with script index 999");
    RValue plain = Struct("plain");
    EXPECT_EQ(RaisedMessage([&] { CallInternal("exception_unhandled_handler", {plain}); }),
              "argument needs to be callable");
}

TEST_F(ScriptObjectTest, InternalNamesCannotBeSetByScriptCode) {
    EXPECT_TRUE(Name_IsInternal("@@Dispose@@"));
    // The opening and the closing "@@" must be separate characters: four are enough, while "@@"
    // alone would have to count the same two twice.
    EXPECT_TRUE(Name_IsInternal("@@@@"));
    EXPECT_FALSE(Name_IsInternal("@@"));
    EXPECT_FALSE(Name_IsInternal("@@half"));
    EXPECT_FALSE(Name_IsInternal("plain"));
    EXPECT_FALSE(Name_IsInternal(nullptr));

    RValue object = Struct("object");
    const RValue value = RValue_MakeReal(1);
    // The last argument chooses how a refused name is reported: false drops the write without a
    // word, true raises. In neither case does the member come into being.
    Object_Put(object.obj, &value, "@@secret@@", false);
    EXPECT_EQ(object.obj->FindMemberByName("@@secret@@"), nullptr);
    EXPECT_EQ(RaisedMessage([&] { Object_Put(object.obj, &value, "@@secret@@", true); }),
              "NoMessage");
    Object_Put(object.obj, &value, "open", true);
    ASSERT_NE(object.obj->FindMemberByName("open"), nullptr);
    EXPECT_EQ(object.obj->FindMemberByName("open")->flags, PROPERTY_ALL);

    RValue reserved = TextValue("@@Dispose@@");
    RValue kept = TextValue("kept");
    // The arguments are pairs of name and value. The reserved name is dropped together with its 1,
    // so the pairing does not shift and "kept" still gets 2.
    RValue literal =
        CallInternal("@@NewObject@@", {reserved, RValue_MakeReal(1), kept, RValue_MakeReal(2)});
    // The names are freed before the struct is looked at, so the lookups below work only if the
    // struct does not lean on the strings of this test.
    RValue_Free(&reserved);
    RValue_Free(&kept);
    ASSERT_EQ(RValue_Kind(&literal), VALUE_OBJECT);
    EXPECT_EQ(literal.obj->FindMemberByName("@@Dispose@@"), nullptr);
    ASSERT_NE(literal.obj->FindMemberByName("kept"), nullptr);
    EXPECT_EQ(RValue_AsReal(literal.obj->FindMemberByName("kept")), 2);
}

TEST_F(ScriptObjectTest, DefineAndDeleteRespectTheAttributes) {
    RValue object = Struct("object");
    RValue fixed = RValue_MakeReal(1);
    fixed.flags = 0;  // neither configurable nor writable
    // The result is 1 for an accepted define and 0 for a refused one. With a last argument of true
    // a refusal gives 2 instead.
    ASSERT_EQ(Object_DefineOwnProperty(object.obj, "fixed", &fixed, false), 1);
    RValue other = RValue_MakeReal(2);
    // Gives other the same attributes as fixed, so the value, 2 against 1, is the only difference
    // that can cause the refusal.
    other.flags = 0;
    EXPECT_EQ(Object_DefineOwnProperty(object.obj, "fixed", &other, false), 0);
    EXPECT_EQ(Object_DefineOwnProperty(object.obj, "fixed", &other, true), 2);
    EXPECT_EQ(RValue_AsReal(object.obj->FindMemberByName("fixed")), 1)
        << "a rejected define changed the member";
    EXPECT_EQ(Object_DefineOwnProperty(object.obj, "fixed", &fixed, true), 1)
        << "the same value is accepted";

    RValue deleted{};
    RValue_InitUndefined(&deleted);
    // A refused delete answers false in deleted; with a last argument of true it raises instead.
    Object_DeleteProperty(object.obj, &deleted, "fixed", false);
    EXPECT_FALSE(RValue_AsBool(&deleted));
    EXPECT_EQ(RaisedMessage([&] { Object_DeleteProperty(object.obj, &deleted, "fixed", true); }),
              "Trying to delete a non-configurable variable in a strict mode script.");

    RValue loose = RValue_MakeReal(3);
    loose.flags = PROPERTY_ALL;
    ASSERT_EQ(Object_DefineOwnProperty(object.obj, "loose", &loose, false), 1);
    Object_DeleteProperty(object.obj, &deleted, "loose", true);
    EXPECT_TRUE(RValue_AsBool(&deleted));
    EXPECT_FALSE(Object_HasProperty(object.obj, "loose"));
    // Deleting a name that does not exist counts as done, even in strict mode.
    Object_DeleteProperty(object.obj, &deleted, "never_there", true);
    EXPECT_TRUE(RValue_AsBool(&deleted));

    // Closes the object to new names, so even loose, which was accepted before with the same
    // flags, is now refused with 0.
    object.obj->flags &= ~OBJECT_FLAG_EXTENSIBLE;
    EXPECT_EQ(Object_DefineOwnProperty(object.obj, "added", &loose, false), 0);
}

// Runs texts through Value_ToNumber and checks the kind as well as the number, since hexadecimal
// text can come back as a 64-bit integer and not as a real.
TEST_F(ScriptObjectTest, ToNumberReadsTextAsScriptNumbers) {
    struct Case {
        const char* text;
        bool want64;
        uint32_t kind;
        double real;  // NaN: any NaN
        int64_t integer;
    };
    const double nan = std::nan("");
    // The number must fill the whole text apart from the space around it, so "12abc" is NaN while
    // blank text is 0. "0x1F" is 16 + 15 = 31, an integer only when want64 asks for it;
    // 0x100000000 is 2 to the power of 32 and comes back as a 64-bit integer even unasked. The
    // last text is a 4 between two no-break spaces in UTF-8, and its literal is split because the
    // hex escape would otherwise take in the digit.
    const Case cases[] = {
        {"  12  ", false, VALUE_REAL, 12, 0},
        {"12abc", false, VALUE_REAL, nan, 0},
        {"0x1F", false, VALUE_REAL, 31, 0},
        {"0x1F", true, VALUE_INT64, 0, 31},
        {"0x100000000", false, VALUE_INT64, 0, 0x100000000},
        {"0xg", false, VALUE_REAL, nan, 0},
        {"Infinity", false, VALUE_REAL, HUGE_VAL, 0},
        {"-Infinity", false, VALUE_REAL, -HUGE_VAL, 0},
        {"+Infinity", false, VALUE_REAL, HUGE_VAL, 0},
        {"", false, VALUE_REAL, 0, 0},
        {"   ", false, VALUE_REAL, 0, 0},
        {"-2.5", false, VALUE_REAL, -2.5, 0},
        {".5", false, VALUE_REAL, 0.5, 0},
        {"abc", false, VALUE_REAL, nan, 0},
        {"\xC2\xA0"
         "4\xC2\xA0",
         false, VALUE_REAL, 4, 0},
    };
    for (const Case& c : cases) {
        RValue text = TextValue(c.text);
        RValue out{};
        RValue_InitUndefined(&out);
        EXPECT_EQ(Value_ToNumber(&out, &text, c.want64), 0) << c.text;
        // The kind comes first because it decides which field, v64 or real, holds the answer.
        ASSERT_EQ(RValue_Kind(&out), c.kind) << c.text;
        if (c.kind == VALUE_INT64) {
            EXPECT_EQ(out.v64, c.integer) << c.text;
        } else if (std::isnan(c.real)) {
            // Compared bit by bit, because a NaN is not equal to itself. The conversion has to
            // give this one pattern, with the sign bit clear and the other 63 bits set; the NaN in
            // the table only marks the rows that expect it.
            uint64_t bits = 0;
            std::memcpy(&bits, &out.real, sizeof bits);
            EXPECT_EQ(bits, 0x7FFFFFFFFFFFFFFFull) << c.text;
        } else {
            EXPECT_EQ(out.real, c.real) << c.text;
        }
        RValue_Free(&text);
    }
}

TEST_F(ScriptObjectTest, ToStringAndDefaultValue) {
    struct Case {
        RValue value;
        const char* text;
    };
    RValue boolean{};
    RValue_InitBool(&boolean, true);
    RValue null{};
    null.kind = VALUE_NULL;
    RValue undefined{};
    RValue_InitUndefined(&undefined);
    // Negative zero loses its sign. The integer 9007199254740993 is 2 to the power of 53 plus 1,
    // which a double cannot hold, so a conversion that went through a double would end in 992 and
    // fail here.
    const Case cases[] = {
        {RValue_MakeInt32(5), "5"},
        {RValue_MakeReal(0.0), "0"},
        {RValue_MakeReal(-0.0), "0"},
        {RValue_MakeReal(1.5), "1.5"},
        {RValue_MakeReal(std::nan("")), "NaN"},
        {RValue_MakeReal(-HUGE_VAL), "-Infinity"},
        {RValue_MakeInt64(9007199254740993), "9007199254740993"},
        {boolean, "true"},
        {null, "null"},
        {undefined, "undefined"},
    };
    for (const Case& c : cases) {
        RValue out{};
        EXPECT_EQ(Value_ToString(&out, &c.value), 0);
        EXPECT_EQ(Text(&out), c.text);
        RValue_Free(&out);
    }

    // No usable toString or valueOf: the conversion fails.
    RValue bare = Struct("bare");
    // Cuts the struct off from any toString or valueOf it would inherit, so from here on only the
    // members added below can answer.
    bare.obj->prototype = nullptr;
    RValue out{};
    // A result of 1 reports the failed conversion, where 0 means that out holds the text.
    EXPECT_EQ(Value_ToString(&out, &bare), 1);

    // A number hint without valueOf gives NaN without trying toString.
    RValue numberHint{};
    // The hint 0 asks for a number. Unlike the text conversion above this reports success, with
    // NaN as the value.
    EXPECT_EQ(Object_DefaultValue(bare.obj, &numberHint, 0), 0);
    EXPECT_TRUE(std::isnan(numberHint.real));

    CScriptRef* valueOf = Function_CreateObject(AnswerSeven, 0, false);
    // With valueOf in place both conversions succeed: the number is 7 directly, and the text is
    // made from that 7 because there is no toString.
    bare.obj->AddObjectByName("valueOf", valueOf, PROPERTY_ALL);
    RValue number{};
    EXPECT_EQ(Value_ToNumber(&number, &bare, false), 0);
    EXPECT_EQ(number.real, 7);
    RValue seven{};
    EXPECT_EQ(Value_ToString(&seven, &bare), 0) << "the string order falls back to valueOf";
    EXPECT_EQ(Text(&seven), "7");
    RValue_Free(&seven);

    CScriptRef* structValueOf = Function_CreateObject(AnswerStruct, 0, false);
    // Takes the place of the first valueOf under the same name. Its answer is a struct, so neither
    // step of the text order yields a primitive and the conversion fails again.
    bare.obj->AddObjectByName("valueOf", structValueOf, PROPERTY_ALL);
    EXPECT_EQ(Value_ToString(&out, &bare), 1) << "a struct is no primitive";
}

TEST_F(ScriptObjectTest, StructTextListsMembersAndMarksRecursion) {
    RValue empty = Struct("empty");
    RValue out{};
    ASSERT_EQ(Value_ToString(&out, &empty), 0);
    // The opening and closing parts each bring their own space, so an empty struct shows two.
    EXPECT_EQ(Text(&out), "{  }");
    RValue_Free(&out);

    RValue looped = Struct("looped");
    looped.obj->AddStringByName("name", "loop", PROPERTY_ALL);
    // The struct is its own member. Without the recursion mark the text of self would contain the
    // text of self without end.
    looped.obj->AddObjectByName("self", looped.obj, PROPERTY_ALL);
    looped.obj->AddStringByName("@@hidden@@", "no", PROPERTY_ALL);
    // A member that exists but holds undefined is still listed, unlike the "@@" name above it,
    // which is left out.
    RValue_InitUndefined(looped.obj->GetOrCreateMemberByName("nothing"));
    ASSERT_EQ(Value_ToString(&out, &looped), 0);
    // Only pieces of the text are looked for below, so the order of the members is left open.
    const std::string text = Text(&out);
    EXPECT_NE(text.find("name : \"loop\""), std::string::npos) << text;
    EXPECT_NE(text.find("self : \"Warning: recursive struct found\""), std::string::npos) << text;
    EXPECT_NE(text.find("nothing : undefined"), std::string::npos) << text;
    EXPECT_EQ(text.find("@@hidden@@"), std::string::npos) << text;
    EXPECT_EQ(text.substr(0, 2), "{ ");
    RValue_Free(&out);
}

}  // namespace

namespace {

void AnswerGetter(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_InitReal(&result, 11);
}

// Calls the built-ins with a known self and other and checks that the very same objects come back,
// then tries the ones that look up an instance, raise an error or print.
TEST_F(ScriptObjectTest, SmallInternalBuiltinsAnswerTheirValues) {
    RValue selfValue = Struct("self");
    RValue otherValue = Struct("other");
    // The structs stand in for instances. The cast is enough because the tests only compare the
    // pointers that come back.
    auto* self = reinterpret_cast<CInstance*>(selfValue.obj);
    auto* other = reinterpret_cast<CInstance*>(otherValue.obj);
    auto call = [&](const char* name, std::vector<RValue> args) {
        return CallBuiltinByName(name, args, self, other);
    };
    struct Case {
        const char* name;
        uint32_t kind;
        const ZQObjectBase* object;
    };
    const Case cases[] = {
        {"@@This@@", VALUE_OBJECT, selfValue.obj}, {"@@Other@@", VALUE_OBJECT, otherValue.obj},
        {"@@Global@@", VALUE_OBJECT, global},      {"@@GlobalScope@@", VALUE_OBJECT, global},
        {"@@NullObject@@", VALUE_OBJECT, nullptr}, {"@@Null@@", VALUE_NULL, nullptr},
    };
    for (const Case& c : cases) {
        RValue result = call(c.name, {});
        EXPECT_EQ(RValue_Kind(&result), c.kind) << c.name;
        // The null kind holds no object, so the pointer is compared only for object kinds.
        if (c.kind == VALUE_OBJECT) {
            EXPECT_EQ(result.obj, c.object) << c.name;
        }
    }
    // The id -1 means the calling self, so the answer is the struct passed as self.
    RValue first = call("@@GetInstance@@", {RValue_MakeReal(-1)});
    EXPECT_EQ(first.obj, selfValue.obj);
    first = call("@@GetInstance@@", {RValue_MakeReal(100099)});
    EXPECT_EQ(RValue_Kind(&first), VALUE_OBJECT);
    EXPECT_EQ(first.obj, nullptr) << "no instance: a struct value holding no object";

    // These four names share one behaviour: the text argument becomes the message of the raised
    // error.
    for (const char* name : {"$FAIL", "$ERROR", "ERROR", "testFailed"}) {
        RValue text = TextValue("harness failure");
        EXPECT_EQ(RaisedMessage([&] { call(name, {text}); }), "harness failure") << name;
        RValue_Free(&text);
    }
    RValue printed = TextValue("no line break");
    call("$PRINT", {printed});
    // The text arrives as given, with no line break added.
    EXPECT_EQ(output.text, "no line break");
    RValue_Free(&printed);
}

TEST_F(ScriptObjectTest, ArrayLiteralsKeepTheirElementOrder) {
    RValue text = TextValue("two");
    RValue array = CallInternal("@@NewVNLArray@@", {RValue_MakeReal(1), text, RValue_MakeReal(3)});
    // Elements shows numbers in angle brackets and strings bare, so the expected lists check the
    // kind of each element along with its place.
    EXPECT_EQ(Elements(&array), (std::vector<std::string>{"<1>", "two", "<3>"}));
    RValue literal{};
    RValue_InitUndefined(&literal);
    const RValue one = RValue_MakeReal(1);
    // Builds the same sort of array without going through a built-in: the count 2 is followed by a
    // pointer to each element.
    VM_MakeArrayLiteral(&literal, global, 2, &one, &text);
    EXPECT_EQ(Elements(&literal), (std::vector<std::string>{"<1>", "two"}));
    // The 3 is made up of text itself, array and literal. The count has to be read before the
    // frees below give two of them back.
    EXPECT_EQ(text.str->refcount, 3) << "each array holds its own reference";
    RValue_Free(&literal);
    RValue_Free(&array);
    RValue_Free(&text);
}

TEST_F(ScriptObjectTest, ScriptAccessorsReadThroughTheirGetter) {
    CScriptRef* getter = Function_CreateObject(AnswerGetter, 0, false);
    global->AddObjectByName("getter", getter, 0);
    RValue getterValue{};
    RValue_InitObject(&getterValue, getter);
    RValue undefined{};
    RValue_InitUndefined(&undefined);
    // The setter comes first and is undefined here; the getter is second.
    RValue accessor = CallInternal("@@NewProperty@@", {undefined, getterValue});
    ASSERT_EQ(RValue_Kind(&accessor), VALUE_OBJECT);
    EXPECT_EQ(accessor.obj->objectKind, OBJECT_KIND_SCRIPT_ACCESSOR);
    EXPECT_EQ(accessor.obj->FindMember(0)->obj, getter) << "the second argument is the getter";

    RValue holder = Struct("holder");
    // The accessor gets all attributes, so the read-only answer at the end comes from the missing
    // setter and not from the flags of the property.
    accessor.flags = PROPERTY_ALL;
    ASSERT_EQ(Object_DefineOwnProperty(holder.obj, "computed", &accessor, false), 1);
    RValue read{};
    // The evaluated read runs the getter and gives its 11, not the accessor object stored under
    // the name.
    Object_GetPropertyEvaluated(holder.obj, &read, "computed");
    EXPECT_EQ(RValue_AsReal(&read), 11);
    EXPECT_FALSE(Object_CanPut(holder.obj, "computed"))
        << "an accessor without setter is read-only";
}

TEST_F(ScriptObjectTest, ArgumentMessagesNameTheCurrentBuiltin) {
    Function_Add(
        "needs_number",
        [](RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
            // Arg_GetReal is told only the arguments and the index, so the name in its message has
            // to come from the built-in that is being called.
            RValue_InitReal(&result, Arg_GetReal(args, argc, 0));
        },
        1);
    RValue text = TextValue("not a number");
    const std::string message = RaisedMessage([&] { CallInternal("needs_number", {text}); });
    EXPECT_NE(message.find("needs_number"), std::string::npos) << message;
    RValue_Free(&text);
}

}  // namespace

namespace {

TEST_F(ScriptObjectTest, ArgumentsObjectsReadAndWriteElementsByDigitNames) {
    // The declared length is 3 while only two arguments are passed below, which leaves one place
    // in the container that is reserved but empty.
    CScriptRef* callee = Function_CreateObject(AnswerSeven, 3, false);
    global->AddObjectByName("callee", callee, 0);
    RValue calleeValue{};
    RValue_InitObject(&calleeValue, callee);
    RValue args[] = {RValue_MakeReal(10), RValue_MakeReal(20)};
    RValue arguments{};
    Arguments_Create(&arguments, &calleeValue, 2, args, false);
    global->AddRValueByName("arguments", &arguments, 0);
    ZQObjectBase* object = arguments.obj;
    EXPECT_STREQ(object->className, "Arguments");
    ASSERT_NE(ArrayLike_Container(object), nullptr);
    EXPECT_EQ(ArrayLike_Container(object)->capacityHint, 3) << "room for the declared length";

    struct Read {
        const char* name;
        uint32_t kind;
        double value;
    };
    // Names are read as indices: "01" is 1 and the empty name is 0. Place 2 lies within the
    // reserved room and gives undefined, 7 lies outside and gives unset, and length counts the two
    // arguments passed, not the room for three.
    const Read reads[] = {{"0", VALUE_REAL, 10}, {"1", VALUE_REAL, 20}, {"2", VALUE_UNDEFINED, 0},
                          {"", VALUE_REAL, 10},  {"7", VALUE_UNSET, 0}, {"length", VALUE_REAL, 2},
                          {"01", VALUE_REAL, 20}};
    for (const Read& r : reads) {
        RValue out;
        Object_GetPropertyViaHook(object, &out, r.name);
        EXPECT_EQ(RValue_Kind(&out), r.kind) << '"' << r.name << '"';
        if (r.kind == VALUE_REAL) {
            EXPECT_EQ(out.real, r.value) << r.name;
        }
    }
    RValue calleeRead;
    Object_GetPropertyViaHook(object, &calleeRead, "callee");
    EXPECT_EQ(calleeRead.obj, callee);
    EXPECT_EQ(calleeRead.flags, PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);

    const RValue written = RValue_MakeReal(99);
    // Written by name and read back by integer key, which shows that both ways reach the same
    // element.
    Object_Put(object, &written, "1", true);
    RValue element{};
    RValue_InitUndefined(&element);
    const RValue key = RValue_MakeInt32(1);
    ASSERT_TRUE(Object_GetElement(&arguments, &key, &element));
    EXPECT_EQ(RValue_AsReal(&element), 99);

    RValue deleted{};
    RValue_InitUndefined(&deleted);
    // Deleting an element empties its place and does not close the gap, so a later read of "0"
    // gives undefined.
    Object_DeleteProperty(object, &deleted, "0", true);
    EXPECT_TRUE(RValue_AsBool(&deleted));
    RValue afterDelete;
    Object_GetPropertyViaHook(object, &afterDelete, "0");
    EXPECT_EQ(RValue_Kind(&afterDelete), VALUE_UNDEFINED);
    Object_DeleteProperty(object, &deleted, "9", true);
    EXPECT_FALSE(RValue_AsBool(&deleted)) << "outside the container";

    RValue omitted{};
    // The last argument, false for the first object, leaves out the callee member.
    Arguments_Create(&omitted, &calleeValue, 0, nullptr, true);
    EXPECT_FALSE(Object_HasProperty(omitted.obj, "callee"));
}

TEST_F(ScriptObjectTest, ByteCodeArraysIgnoreElementNamesOnPut) {
    RValue array = Struct("array");
    // The class name alone makes Object_Put treat this struct as an array.
    array.obj->className = "Array";
    const RValue value = RValue_MakeReal(5);
    // A name that is no element index is stored as usual. The second put takes the path for a
    // member that already exists.
    Object_Put(array.obj, &value, "named", false);
    ASSERT_NE(array.obj->FindMemberByName("named"), nullptr);
    Object_Put(array.obj, &value, "named", false);
    RValue existing = RValue_MakeReal(1);
    existing.flags = PROPERTY_ALL;
    // Defining "3" directly gets past the rule for puts, so there is a value for the next put to
    // leave alone: it offers 5, and the member stays 1.
    ASSERT_EQ(Object_DefineOwnProperty(array.obj, "3", &existing, false), 1);
    Object_Put(array.obj, &value, "3", false);
    EXPECT_EQ(RValue_AsReal(array.obj->FindMemberByName("3")), 1)
        << "an element name stored through a put";
    RValue out{};
    RValue_InitUndefined(&out);
    RValue undefined{};
    RValue_InitUndefined(&undefined);
    // An undefined key on an object is answered with undefined and counts as a successful read. On
    // a number there is nothing to index, so the same key gives false.
    EXPECT_TRUE(Object_GetElement(&array, &undefined, &out));
    EXPECT_EQ(RValue_Kind(&out), VALUE_UNDEFINED);
    const RValue number = RValue_MakeReal(3);
    EXPECT_FALSE(Object_GetElement(&number, &undefined, &out));
}

}  // namespace

namespace {

// Answers the index it was asked for, so a read shows which index reached the getter.
RValue* AnswerIndex(CInstance*, CInstance*, RValue* result, int32_t, RValue** args) {
    RValue_InitReal(result, double(RValue_AsInt64(args[0])));
    return result;
}

// A native class: the object takes the class name and the standard hooks;
// with a slot, the shared prototype is built once with one accessor per row
// and forgotten with the other prototypes, so that a later run builds anew.
TEST_F(ScriptObjectTest, NativeClassSharesOnePrototypeUntilForgotten) {
    // Static because the address of the slot is remembered beyond the set-up calls:
    // Object_ForgetPrototypes writes null through it, at the end of this test and again in
    // TearDown.
    static ZQObjectBase* slot = nullptr;
    const NativeClassProperty rows[] = {{"index", AnswerIndex, nullptr}};
    ZQObjectBase* bare = ZQObjectBase_Alloc(0, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    global->AddObjectByName("bare", bare, 0);
    // Cleared so that the extensible check below can only pass if the class set-up turns the flag
    // on.
    bare->flags = 0;
    // Without a slot there is nowhere to share a prototype, so the rows are not used and the
    // prototype stays null.
    ZQObjectBase_SetupNativeClass(bare, nullptr, "Bare", "BarePrototype", rows, 1);
    EXPECT_STREQ(bare->className, "Bare");
    EXPECT_TRUE(bare->IsExtensible());
    EXPECT_EQ(bare->getOwnProperty, Object_GetOwnProperty);
    EXPECT_EQ(bare->prototype, nullptr);

    ZQObjectBase* objects[2];
    // Taken by reference so that the new object lands in the array. The first pass builds the
    // prototype and fills slot; the second finds it filled and takes the same one.
    for (ZQObjectBase*& object : objects) {
        object = ZQObjectBase_Alloc(0, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
        ZQObjectBase_SetupNativeClass(object, &slot, "Sample", "SamplePrototype", rows, 1);
    }
    global->AddObjectByName("first", objects[0], 0);
    global->AddObjectByName("second", objects[1], 0);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(objects[0]->prototype, slot);
    EXPECT_EQ(objects[1]->prototype, slot);
    EXPECT_EQ(slot->objectKind, OBJECT_KIND_NATIVE_PROTOTYPE);
    EXPECT_STREQ(slot->className, "SamplePrototype");
    GC_CollectAll();  // kept by the object container
    RValue value{};
    RValue_InitUndefined(&value);
    // The name is found on the shared prototype, and index 3 is handed to AnswerIndex as its first
    // argument, so the value read is 3.
    EXPECT_TRUE(Variable_GetFromValue(global->FindMemberByName("first"), Variable_FindOrAddName("index"), 3,
                                      &value, false, false));
    EXPECT_EQ(RValue_AsReal(&value), 3.0);
    Object_ForgetPrototypes();
    EXPECT_EQ(slot, nullptr);
}

}  // namespace
