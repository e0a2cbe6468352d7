// Tests of calls from compiled code: the frame chain across exceptions,
// built-in calls by index, method calls over every callee kind, method
// binding, static structs, constructors and `new`.
#include "runner/vm/vm_call.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runner/core/reference.h"
#include "runner/core/string_parse.h"
#include "runner/vm/builtins_internal.h"
#include "runner/vm/script_object.h"
#include "vm_test_support.h"

namespace vm_call_tests {

namespace {

// What the fake functions saw.
struct Seen {
    // Each Note call appends one entry to every vector here, so index i describes the same call in
    // all of them.
    std::vector<std::string> names;
    std::vector<CInstance*> selves;
    std::vector<CInstance*> others;
    std::vector<int32_t> argcs;
    std::vector<int32_t> currentBuiltins;
    // Read while the call is still running, so it shows how the arguments were copied: a caller's
    // string held once reads 1 after a bit copy and 2 after a counted copy.
    std::vector<int32_t> refcounts;  // of a string first argument, -1 otherwise
};
// Shared by all fake functions. SetUp clears it, and tests that call in a loop clear it again on
// each pass because they check entry 0.
Seen g_seen;

// Must run before the fake function changes its arguments, since the refcount is taken from the
// live value. A null first argument, or one that is no string, is recorded as -1.
void Note(const char* name, CInstance* self, CInstance* other, int32_t argc, const RValue* first) {
    g_seen.names.push_back(name);
    g_seen.selves.push_back(self);
    g_seen.others.push_back(other);
    g_seen.argcs.push_back(argc);
    g_seen.currentBuiltins.push_back(VM_CurrentBuiltin());
    g_seen.refcounts.push_back(
        first && RValue_Kind(first) == VALUE_STRING && first->str ? first->str->refcount : -1);
}

// Built-in 0 and 1: answer 100 + argc (resp. 200 + argc).
void BuiltinZero(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    // The argument array may be null when argc is 0, so its address is only formed for a non-empty
    // list.
    Note("zero", self, other, argc, argc > 0 ? &args[0] : nullptr);
    // The answer carries both the built-in and the argument count: two arguments give 102 here and
    // 202 from BuiltinOne, so one number shows who ran and with how many.
    RValue_InitReal(&result, 100 + argc);
}
void BuiltinOne(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    Note("one", self, other, argc, argc > 0 ? &args[0] : nullptr);
    RValue_InitReal(&result, 200 + argc);
}
// Overwrites its first argument: the caller's value must not change.
void BuiltinClobber(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    // Noted before the overwrite, while the argument is still a string. The result is left alone,
    // so the undefined value the test finds there was put in place by VM_CallBuiltin.
    Note("clobber", self, other, argc, argc > 0 ? &args[0] : nullptr);
    if (argc > 0) RValue_InitReal(&args[0], -1);
}
// Leaves by exception, so callers up the chain are unwound and no result is written.
void BuiltinRaise(RValue&, CInstance*, CInstance*, int, RValue*) {
    VM_RaiseError("boom");
}

// Filled by SetUp, because BuiltinNested and Inner have a fixed signature and cannot be handed an
// index.
int32_t g_zeroIndex = -1;
int32_t g_raiseIndex = -1;

// Calls built-in zero from inside a built-in and notes the current built-in afterwards.
void BuiltinNested(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    // Makes g_zeroIndex the current built-in for the inner call. The note that follows shows
    // whether the outer index came back afterwards.
    VM_CallBuiltin(self, other, &result, 0, g_zeroIndex, nullptr);
    Note("nested-after", self, other, argc, nullptr);
}

// vnl_Script_sum: notes the call and answers the sum of its arguments.
RValue* Sum(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args) {
    // Compiled functions get an array of pointers, unlike built-ins, which get a flat array of
    // values. With no arguments the sum is 0.
    Note("sum", self, other, argc, argc > 0 ? args[0] : nullptr);
    double total = 0;
    for (int32_t i = 0; i < argc; ++i) total += RValue_AsReal(args[i]);
    RValue_InitReal(result, total);
    return result;
}

// vnl_Script_Point: a constructor as compiled code writes one.
RValue* Point(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args) {
    // Linked before VM_ConstructorEnter, which raises when the call did not come through new; the
    // scope's destructor unlinks it on that path too.
    FrameScope frame("vnl_Script_Point", 0);
    RValue_InitUndefined(result);
    auto* object = reinterpret_cast<ZQObjectBase*>(self);
    // Point is the second script loaded in SetUp, hence base + 1. On a direct call this line sets
    // the prototype and then raises, so neither the member x nor the note below happens.
    VM_ConstructorEnter(object, VM_GetStaticStruct(FUNCTION_ID_SCRIPT_BASE + 1));
    // Without an argument x becomes -1, so a lost argument cannot pass for a real one.
    object->AddRealByName("x", argc > 0 ? RValue_AsReal(args[0]) : -1, PROPERTY_ALL);
    Note("Point", self, other, argc, nullptr);
    return result;
}

// Compiled functions that keep frames linked while a built-in raises.
RValue* Inner(CInstance* self, CInstance* other, RValue* result, int32_t, RValue**) {
    FrameScope frame("inner", 7);
    RValue_InitUndefined(result);
    // The raise leaves through this call while both compiled frames are still linked, which is the
    // state the frame chain test needs.
    return VM_CallBuiltin(self, other, result, 0, g_raiseIndex, nullptr);
}
RValue* Outer(CInstance* self, CInstance* other, RValue* result, int32_t, RValue**) {
    FrameScope frame("outer", 3);
    RValue_InitUndefined(result);
    RValue method{};
    RValue_InitUndefined(&method);
    // Wrapping Inner in a method makes the error cross both call paths: Outer, VM_CallMethod,
    // Inner, VM_CallBuiltin, BuiltinRaise.
    VM_MakeMethod(&method, Inner, nullptr);
    VM_CallMethod(self, other, result, 0, &method, nullptr);
    RValue_Free(&method);
    return result;
}

RValue Real(double number) {
    return RValue_MakeReal(number);
}

// Packs the type and index into one 64-bit reference. Passing another type gives a reference that
// is well formed but must not be callable.
RValue FunctionRef(int32_t index, uint32_t type = VM_FUNCTION_REF_TYPE) {
    RValue value{};
    value.v64 = RValue_MakeRef(type, uint32_t(index));
    value.kind = VALUE_REF;
    return value;
}

class VMCallTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        g_seen = Seen{};
        // VM_ApplyOptionFlags changes this global, so the value from before the test is kept for
        // TearDown.
        savedStrict_ = String_StrictNumberParsing;
        ScriptObject_InstallValueHooks();
        VM_ClearStaticStructMap();
        // The order of these registrations matters: the callee table calls "zero" as index 0 and
        // "one" as index 1 by literal number.
        Function_Add("zero", BuiltinZero, -1);
        Function_Add("one", BuiltinOne, -1);
        Function_Add("clobber", BuiltinClobber, -1);
        Function_Add("raise", BuiltinRaise, 0);
        Function_Add("nested", BuiltinNested, 0);
        Function_FindByName("zero", &g_zeroIndex);
        Function_FindByName("raise", &g_raiseIndex);
        // Ties script names to compiled functions, so a method made from the bare pointer Sum or
        // Point can be matched to its script.
        code_ = std::make_unique<FakeCode>(std::vector<ScriptTableRecord>{
            {"vnl_Script_sum", FakeCode::Compiled(Sum), nullptr},
            {"vnl_Script_Point", FakeCode::Compiled(Point), nullptr},
        });
        // Position gives the script id: sum is the script base, Point is base + 1. The third field
        // is the code index; in 0x80000001 the low bits select code entry 1 and bit 31 marks a
        // constructor.
        const ScriptEntry entries[] = {{true, "vnl_Script_sum", 0},
                                       {true, "vnl_Script_Point", int32_t(0x80000001u)}};
        Script_Load(entries, 2);
        // A fatal failure in SetUp makes GoogleTest skip the test body, while TearDown still runs.
        ASSERT_TRUE(Script_Prepare(nullptr, 0));
        selfStruct_ = NewStruct();
        otherStruct_ = NewStruct();
        self = reinterpret_cast<CInstance*>(selfStruct_.obj);
        other = reinterpret_cast<CInstance*>(otherStruct_.obj);
        // The fixture's objects stay reachable through the global object.
        global->AddRValueByName("test_self", &selfStruct_, PROPERTY_ALL);
        global->AddRValueByName("test_other", &otherStruct_, PROPERTY_ALL);
    }
    void TearDown() override {
        VM_ApplyOptionFlags(0);
        // Has to follow VM_ApplyOptionFlags(0), which itself turns strict parsing on and would
        // overwrite the restored value.
        String_StrictNumberParsing = savedStrict_;
        // A constructor called directly leaves the counter at -1, which would carry over into the
        // next test.
        VM_SetPendingNew(0);
        VM_ClearStaticStructMap();
        Object_ForgetPrototypes();
        code_.reset();
        VMTest::TearDown();
    }

    static RValue NewStruct() {
        RValue value{};
        Value_NewScriptStruct(&value);
        return value;
    }

    static int32_t IndexOf(const char* name) {
        int32_t id = -1;
        Function_FindByName(name, &id);
        return id;
    }

    CInstance* self = nullptr;
    CInstance* other = nullptr;

private:
    std::unique_ptr<FakeCode> code_;
    RValue selfStruct_{};
    RValue otherStruct_{};
    bool savedStrict_ = false;
};

TEST_F(VMCallTest, FramesAreUnlinkedWhenAnErrorPassesThrough) {
    // The bottom frame of the chain. It stays linked for the whole test, so the head must return
    // to exactly this frame.
    FrameScope event("gml_Object_obj_Create_0", 1);
    ScriptFrame* const eventFrame = g_pScriptFrameHead;
    RValue result{};
    RValue_InitUndefined(&result);
    std::vector<std::string> stack;
    const std::string message = RaisedMessage([&] {
        try {
            Outer(self, other, &result, 0, nullptr);
        } catch (const ScriptException& thrown) {
            // The trace is copied while the exception is in flight, then the exception is rethrown
            // so that RaisedMessage still receives its text.
            stack = Elements(ZQVNLException_Member(thrown.Value(), "stacktrace"));
            throw;
        }
    });
    EXPECT_EQ(message, "boom");
    // Inner, Outer and the event frame give at least three entries, innermost first. The assertion
    // also guards the indexing below.
    ASSERT_GE(stack.size(), 3u);
    EXPECT_NE(stack[0].find("inner"), std::string::npos);
    EXPECT_NE(stack[1].find("outer"), std::string::npos);
    EXPECT_EQ(g_pScriptFrameHead, eventFrame);
    EXPECT_EQ(eventFrame->previous, nullptr);
    EXPECT_EQ(VM_CurrentBuiltin(), -1) << "the raising built-in stayed current";
}

TEST_F(VMCallTest, BuiltinCallsCopyArgumentsWithoutCountingAndReleaseTheResult) {
    RValue text{};
    Value_InitString(&text, "argument");
    RValue oldResult{};
    Value_InitString(&oldResult, "old result");
    // A second holder of the old result keeps its record alive after the call, so the drop from 2
    // to 1 can be observed.
    RValue keep{};
    RValue_CopyConstruct(&keep, &oldResult);
    ASSERT_EQ(keep.str->refcount, 2);

    RValue* args[] = {&text};
    const int32_t clobber = IndexOf("clobber");
    VM_CallBuiltin(self, other, &oldResult, 1, clobber, args);

    EXPECT_EQ(g_seen.refcounts.at(0), 1) << "argument copies must not take references";
    EXPECT_EQ(g_seen.currentBuiltins.at(0), clobber);
    EXPECT_EQ(g_seen.selves.at(0), self);
    EXPECT_EQ(g_seen.others.at(0), other);
    EXPECT_EQ(Text(&text), "argument") << "the built-in wrote into the caller's value";
    EXPECT_EQ(RValue_Kind(&oldResult), VALUE_UNDEFINED);
    EXPECT_EQ(keep.str->refcount, 1) << "the old result was not released";
    EXPECT_EQ(VM_CurrentBuiltin(), -1);

    RValue_Free(&keep);
    RValue_Free(&text);
}

TEST_F(VMCallTest, UnresolvedBuiltinIndexRaisesInsteadOfCalling) {
    // The two values just outside the valid range, which runs from 0 to Function_Count() - 1.
    for (int32_t index : {-1, Function_Count()}) {
        RValue result = Real(3);
        EXPECT_EQ(RaisedMessage([&] { VM_CallBuiltin(self, other, &result, 0, index, nullptr); }),
                  "attempting to call invalid function with script index " + std::to_string(index));
        // A refused call by index still resets the result. VM_CallMethod differs: its refusal
        // leaves the old result in place.
        EXPECT_EQ(RValue_Kind(&result), VALUE_UNDEFINED);
        EXPECT_EQ(VM_CurrentBuiltin(), -1);
    }
}

TEST_F(VMCallTest, NestedBuiltinCallRestoresTheOuterCurrentBuiltin) {
    RValue result{};
    RValue_InitUndefined(&result);
    const int32_t nested = IndexOf("nested");
    VM_CallBuiltin(self, other, &result, 0, nested, nullptr);
    // "zero" comes first because BuiltinNested only notes itself after its inner call has
    // returned.
    ASSERT_EQ(g_seen.names, (std::vector<std::string>{"zero", "nested-after"}));
    EXPECT_EQ(g_seen.currentBuiltins[0], g_zeroIndex);
    EXPECT_EQ(g_seen.currentBuiltins[1], nested);
    EXPECT_EQ(VM_CurrentBuiltin(), -1);
    // BuiltinNested writes no result of its own; the real value is the 100 that the inner call
    // stored through the same result pointer.
    EXPECT_EQ(RValue_Kind(&result), VALUE_REAL);
}

TEST_F(VMCallTest, CallMethodReachesEveryCalleeKind) {
    RValue sumMethod{};
    RValue_InitUndefined(&sumMethod);
    VM_MakeMethod(&sumMethod, Sum, nullptr);
    RValue builtinMethod{};
    RValue_InitUndefined(&builtinMethod);
    Method_FromFunctionIndex(&builtinMethod, 1);
    RValue boolTrue{};
    RValue_InitBool(&boolTrue, true);

    struct Case {
        const char* what;
        RValue callee;
        const char* called;
        // The built-ins answer 100 + 2 = 102 and 200 + 2 = 202, the script answers 2 + 3 = 5, so a
        // call routed to the wrong callee shows up in the number as well as in the name.
        double answer;  // with the two arguments 2 and 3
    };
    const Case cases[] = {
        {"real built-in index", Real(0), "zero", 102},
        {"int32 built-in index", RValue_MakeInt32(1), "one", 202},
        {"int64 built-in index", RValue_MakeInt64(0), "zero", 102},
        {"bool as index 1", boolTrue, "one", 202},
        {"function reference to a built-in", FunctionRef(1), "one", 202},
        {"function reference to a script", FunctionRef(FUNCTION_ID_SCRIPT_BASE), "sum", 5},
        {"real script id", Real(FUNCTION_ID_SCRIPT_BASE), "sum", 5},
        {"method over a compiled function", sumMethod, "sum", 5},
        {"method over a built-in", builtinMethod, "one", 202},
    };
    for (const Case& c : cases) {
        g_seen = Seen{};
        RValue a = Real(2);
        RValue b = Real(3);
        RValue* args[] = {&a, &b};
        RValue result{};
        RValue_InitUndefined(&result);
        VM_CallMethod(self, other, &result, 2, &c.callee, args);
        ASSERT_EQ(g_seen.names.size(), 1u) << c.what;
        EXPECT_EQ(g_seen.names[0], c.called) << c.what;
        EXPECT_EQ(g_seen.argcs[0], 2) << c.what;
        EXPECT_EQ(g_seen.selves[0], self) << c.what;
        EXPECT_EQ(g_seen.others[0], other) << c.what;
        EXPECT_EQ(RValue_AsReal(&result), c.answer) << c.what;
    }
    RValue_Free(&sumMethod);
    RValue_Free(&builtinMethod);
}

TEST_F(VMCallTest, LongArgumentListsAreCopiedWholeAndReleased) {
    // Past the copies kept on the stack: every argument still arrives, the
    // counted copies of a method call are released, the bit copies of a
    // call by index never take a reference.
    RValue builtinMethod{};
    RValue_InitUndefined(&builtinMethod);
    Method_FromFunctionIndex(&builtinMethod, g_zeroIndex);
    for (int32_t count : {40, 200}) {
        RValue text{};
        Value_InitString(&text, "first");
        // Plain assignment of an RValue copies bits and takes no reference. values[0] and text
        // therefore share one count, and only text is freed at the end of the pass.
        std::vector<RValue> values(size_t(count), Real(1));
        values[0] = text;
        std::vector<RValue*> args;
        // These pointers lead into the vector's storage, so values must not grow once they are
        // taken.
        for (RValue& value : values) args.push_back(&value);

        g_seen = Seen{};
        RValue result{};
        RValue_InitUndefined(&result);
        VM_CallMethod(self, other, &result, count, &builtinMethod, args.data());
        ASSERT_EQ(g_seen.argcs.size(), 1u) << count;
        EXPECT_EQ(g_seen.argcs[0], count);
        // One reference belongs to the caller's text and one to the argument copy made for this
        // call; it must fall back to 1 once the call returns.
        EXPECT_EQ(g_seen.refcounts[0], 2) << "method calls copy with counting";
        EXPECT_EQ(RValue_AsReal(&result), 100 + count);
        EXPECT_EQ(text.str->refcount, 1) << "the counted copies were not released";

        g_seen = Seen{};
        VM_CallBuiltin(self, other, &result, count, g_zeroIndex, args.data());
        ASSERT_EQ(g_seen.argcs.size(), 1u) << count;
        EXPECT_EQ(g_seen.argcs[0], count);
        EXPECT_EQ(g_seen.refcounts[0], 1) << "calls by index copy without counting";
        EXPECT_EQ(RValue_AsReal(&result), 100 + count);
        EXPECT_EQ(text.str->refcount, 1);
        RValue_Free(&text);
    }
    RValue_Free(&builtinMethod);
}

TEST_F(VMCallTest, CallMethodRefusesWhatIsNoMethodAndKeepsTheResult) {
    RValue plain = NewStruct();
    RValue text{};
    Value_InitString(&text, "zero");
    RValue undefined{};
    RValue_InitUndefined(&undefined);
    // Has the object kind but a null pointer, so checking the kind alone is not enough before the
    // object is read.
    RValue nullObject{};
    RValue_InitObject(&nullObject, nullptr);
    struct Case {
        const char* what;
        RValue callee;
        const char* message;
    };
    // Values of the wrong kind get the "not a method" text, while numbers that name no function
    // get the index text. The script base is 100000, so base + 9 reads 100009. The foreign
    // reference carries index 0, a valid built-in, so only its type can cause the refusal.
    const Case cases[] = {
        {"plain struct", plain, "argument is not a method, unable to call"},
        {"struct value without object", nullObject, "argument is not a method, unable to call"},
        {"string", text, "argument is not a method, unable to call"},
        {"undefined", undefined, "argument is not a method, unable to call"},
        {"reference of another type", FunctionRef(0, 0x2000001),
         "argument is not a method, unable to call"},
        {"unknown built-in index", Real(77),
         "attempting to call invalid function with script index 77"},
        {"missing script", Real(FUNCTION_ID_SCRIPT_BASE + 9),
         "attempting to call invalid function with script index 100009"},
        {"negative index", Real(-1), "attempting to call invalid function with script index -1"},
    };
    for (const Case& c : cases) {
        // A marker value: 42 must still be there after the error, which shows that the callee is
        // checked before the result is touched.
        RValue result = Real(42);
        const std::string message =
            RaisedMessage([&] { VM_CallMethod(self, other, &result, 0, &c.callee, nullptr); });
        EXPECT_EQ(message, c.message) << c.what;
        EXPECT_EQ(RValue_Kind(&result), VALUE_REAL) << c.what;
        EXPECT_EQ(result.real, 42) << c.what;
    }
    EXPECT_TRUE(g_seen.names.empty());
    RValue_Free(&text);
}

TEST_F(VMCallTest, BoundMethodsTakeTheirSelfAndTheCallerBecomesOther) {
    RValue bound = NewStruct();
    // Keeps the struct reachable through the global object while the method is bound to it.
    global->AddRValueByName("bound", &bound, PROPERTY_ALL);
    RValue boundMethod{};
    RValue_InitUndefined(&boundMethod);
    VM_MakeMethod(&boundMethod, Sum, bound.obj);
    RValue unbound{};
    RValue_InitUndefined(&unbound);
    VM_MakeMethod(&unbound, Sum, nullptr);
    CInstance* const boundSelf = reinterpret_cast<CInstance*>(bound.obj);

    struct Case {
        const char* what;
        uint64_t optionFlags;
        const RValue* callee;
        CInstance* expectedSelf;
        CInstance* expectedOther;
    };
    const RValue byIndex = Real(FUNCTION_ID_SCRIPT_BASE);
    // Only a bound method changes who is self. With the rule on, the caller's self then becomes
    // other; with bit 32 set, the caller's other is passed through. Unbound methods and plain ids
    // keep both as given.
    const Case cases[] = {
        {"bound, rule on", 0, &boundMethod, boundSelf, self},
        {"bound, rule off", uint64_t(1) << 32, &boundMethod, boundSelf, other},
        {"unbound", 0, &unbound, self, other},
        {"by index", 0, &byIndex, self, other},
    };
    for (const Case& c : cases) {
        g_seen = Seen{};
        // Applied on every pass, because the flags are global and the row with the rule off would
        // otherwise affect the rows after it.
        VM_ApplyOptionFlags(c.optionFlags);
        RValue result{};
        RValue_InitUndefined(&result);
        VM_CallMethod(self, other, &result, 0, c.callee, nullptr);
        ASSERT_EQ(g_seen.names.size(), 1u) << c.what;
        EXPECT_EQ(g_seen.selves[0], c.expectedSelf) << c.what;
        EXPECT_EQ(g_seen.others[0], c.expectedOther) << c.what;
    }
    RValue_Free(&boundMethod);
    RValue_Free(&unbound);
}

TEST_F(VMCallTest, OptionFlagsSetStrictParsingAndTheOtherRule) {
    // Both bits switch something off: bit 31 strict parsing, bit 32 the other rule. Each call sets
    // both settings anew, which is why strict parsing is on again after the third call.
    VM_ApplyOptionFlags(0);
    EXPECT_TRUE(String_StrictNumberParsing);
    EXPECT_TRUE(VM_MethodCallOtherRule());
    VM_ApplyOptionFlags(uint64_t(1) << 31);
    EXPECT_FALSE(String_StrictNumberParsing);
    EXPECT_TRUE(VM_MethodCallOtherRule());
    VM_ApplyOptionFlags(uint64_t(1) << 32);
    EXPECT_TRUE(String_StrictNumberParsing);
    EXPECT_FALSE(VM_MethodCallOtherRule());
}

TEST_F(VMCallTest, MethodsOverScriptsShareTheScriptsStaticStruct) {
    RValue first{};
    RValue_InitUndefined(&first);
    VM_MakeMethod(&first, Point, nullptr);
    RValue second{};
    RValue_InitUndefined(&second);
    VM_MakeMethod(&second, Point, nullptr);
    auto* a = Method_Of(&first);
    auto* b = Method_Of(&second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->staticStruct, nullptr);
    EXPECT_EQ(a->staticStruct, b->staticStruct);
    // The methods were made from the function pointer and this lookup goes by script id, yet both
    // must reach the same struct.
    EXPECT_EQ(a->staticStruct, VM_GetStaticStruct(FUNCTION_ID_SCRIPT_BASE + 1));
    EXPECT_STREQ(a->staticStruct->className, "vnl_Script_Point");
    EXPECT_NE(a->flags & OBJECT_FLAG_CONSTRUCTOR, 0) << "code index bit 31 marks a constructor";
    RValue sum{};
    RValue_InitUndefined(&sum);
    VM_MakeMethod(&sum, Sum, nullptr);
    // Sum's code index is 0, without bit 31, so its method must not be marked as a constructor.
    EXPECT_EQ(Method_Of(&sum)->flags & OBJECT_FLAG_CONSTRUCTOR, 0);
    RValue_Free(&first);
    RValue_Free(&second);
    RValue_Free(&sum);
}

TEST_F(VMCallTest, StaticStructMapGrowsPastSixTenthsAndKeepsEveryEntry) {
    std::vector<std::string> names;
    // All names are built before any c_str() is taken, since growing the vector could move the
    // strings and leave the entries with dangling pointers. The vector also has to outlive the
    // lookups below.
    for (int i = 0; i < 20; ++i) names.push_back("vnl_Script_s" + std::to_string(i));
    std::vector<ScriptEntry> entries;
    for (int i = 0; i < 20; ++i) entries.push_back({true, names[size_t(i)].c_str(), i});
    // Takes the place of the fixture's two scripts, so the script base now names vnl_Script_s0.
    Script_Load(entries.data(), int32_t(entries.size()));

    // An id below the script base is refused without being stored; the count after the first real
    // lookup is still 1.
    EXPECT_EQ(VM_GetStaticStruct(FUNCTION_ID_SCRIPT_BASE - 1), nullptr);
    struct Step {
        int32_t lookups;
        int32_t capacity;
    };
    // 8 entries at first, doubling once the next insert passes 0.6 load.
    const Step steps[] = {{1, 8}, {4, 8}, {5, 16}, {9, 16}, {10, 32}, {19, 32}, {20, 64}};
    std::vector<ZQObjectBase*> found;
    // The load is tested with the new entry included: 4/8 = 0.5 stays, 5/8 = 0.625 doubles to 16,
    // 10/16 = 0.625 doubles to 32, 19/32 = 0.59 stays and 20/32 = 0.625 doubles to 64.
    for (const Step& step : steps) {
        // The number of structs found so far is also the next script index, so each pass adds
        // exactly one new id.
        while (int32_t(found.size()) < step.lookups) {
            found.push_back(VM_GetStaticStruct(FUNCTION_ID_SCRIPT_BASE + int32_t(found.size())));
        }
        int32_t count = 0;
        int32_t capacity = 0;
        VM_StaticStructMapSize(&count, &capacity);
        EXPECT_EQ(count, step.lookups);
        EXPECT_EQ(capacity, step.capacity) << "after " << step.lookups << " entries";
    }
    // Checked after three rounds of growth: moving entries to a larger table must neither lose one
    // nor make a second struct for a script.
    for (int32_t i = 0; i < 20; ++i) {
        ASSERT_NE(found[size_t(i)], nullptr);
        EXPECT_EQ(VM_GetStaticStruct(FUNCTION_ID_SCRIPT_BASE + i), found[size_t(i)]);
        EXPECT_EQ(Script_GetByIndex(i)->staticStruct, found[size_t(i)]);
        EXPECT_STREQ(found[size_t(i)]->className, names[size_t(i)].c_str());
    }
    int32_t count = 0;
    int32_t capacity = 0;
    VM_StaticStructMapSize(&count, &capacity);
    EXPECT_EQ(count, 20) << "repeated lookups must not add entries";

    // An id with no script and no code entry is remembered once.
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(VM_GetStaticStruct(FUNCTION_ID_SCRIPT_BASE + 20), nullptr)
            << "no script, no code entry";
    }
    VM_StaticStructMapSize(&count, &capacity);
    // The failed lookup takes an entry too, so the count goes from 20 to 21, and the two repeats
    // find that entry.
    EXPECT_EQ(count, 21);
}

TEST_F(VMCallTest, NewRunsTheConstructorAndReusesTheGlobalConstructorMember) {
    // Registers the built-in behind new, which the fixture does not add itself.
    VM_RegisterInternalFunctions();
    const int32_t newIndex = IndexOf("@@NewVNLObject@@");
    ASSERT_GE(newIndex, 0);
    const RValue* firstMember = nullptr;
    // The first pass creates the global member and the second must find it again, with x = 5 and
    // then x = 6 to tell the two objects apart.
    for (int run = 0; run < 2; ++run) {
        RValue constructor = Real(FUNCTION_ID_SCRIPT_BASE + 1);
        RValue x = Real(5 + run);
        // The constructor comes first and is not passed on: Point sees only the second value, as
        // its argument 0.
        RValue* args[] = {&constructor, &x};
        RValue result{};
        RValue_InitUndefined(&result);
        VM_CallBuiltin(self, other, &result, 2, newIndex, args);
        ASSERT_EQ(RValue_Kind(&result), VALUE_OBJECT);
        ZQObjectBase* made = result.obj;
        EXPECT_EQ(made->prototype, VM_GetStaticStruct(FUNCTION_ID_SCRIPT_BASE + 1));
        const RValue* member = made->FindMemberByName("x");
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(RValue_AsReal(member), 5 + run);
        EXPECT_EQ(g_seen.selves.back(), reinterpret_cast<CInstance*>(made));
        // Inside the constructor the new object is self and the caller's self becomes other.
        EXPECT_EQ(g_seen.others.back(), self);
        EXPECT_EQ(VM_PendingNew(), 0) << "the counter is restored after new";
        // The member carries the script's name without the vnl_Script_ prefix.
        const RValue* global_member = global->FindMemberByName("Point");
        ASSERT_NE(global_member, nullptr);
        ASSERT_NE(Method_Of(global_member), nullptr);
        if (run == 0) firstMember = global_member;
        // Compares the member's address as well as its object, so both a replaced slot and a newly
        // made method would be noticed.
        EXPECT_EQ(global_member, firstMember);
        EXPECT_EQ(global_member->obj, firstMember->obj) << "the constructor member was made again";
    }
}

TEST_F(VMCallTest, ConstructorCalledDirectlyRaisesButStillGetsItsPrototype) {
    RValue target = NewStruct();
    global->AddRValueByName("target", &target, PROPERTY_ALL);
    RValue method{};
    RValue_InitUndefined(&method);
    VM_MakeMethod(&method, Point, nullptr);
    RValue result{};
    RValue_InitUndefined(&result);
    CInstance* const targetSelf = reinterpret_cast<CInstance*>(target.obj);
    const std::string message =
        RaisedMessage([&] { VM_CallMethod(targetSelf, other, &result, 0, &method, nullptr); });
    EXPECT_EQ(message,
              "calling a constructor directly - constructors should only be called using new\n");
    // The prototype is set before the error is raised, so the target keeps it even though the
    // constructor's body never ran.
    EXPECT_EQ(target.obj->prototype, VM_GetStaticStruct(FUNCTION_ID_SCRIPT_BASE + 1));
    // The counter is left at -1 by the error; TearDown sets it back to 0.
    EXPECT_EQ(VM_PendingNew(), -1);
    RValue_Free(&method);
}

TEST_F(VMCallTest, StructNamesAreSetOnce) {
    RValue value = NewStruct();
    VM_SetStructName(value.obj, "First");
    VM_SetStructName(value.obj, "Second");
    EXPECT_STREQ(value.obj->className, "First");
    // A null struct is accepted and ignored.
    VM_SetStructName(nullptr, "Nothing");
}

TEST_F(VMCallTest, TextHelpers) {
    // Large enough for a 64-bit value in radix 2: 64 digits, a sign and the terminator.
    char buffer[80];
    const struct {
        int64_t value;
        int32_t radix;
        const char* text;
    } numbers[] = {{0, 10, "0"},  {-255, 16, "-ff"},
                   {5, 2, "101"}, {INT64_MIN, 10, "-9223372036854775808"},
                   {7, 1, ""},    {7, 37, ""}};
    // Negative numbers print as a sign and a magnitude, so -255 gives -ff. INT64_MIN is listed
    // because its magnitude does not fit int64_t. Radix 1 and 37 lie just outside 2 to 36 and give
    // an empty text.
    for (const auto& n : numbers)
        EXPECT_STREQ(Platform_IntToString(n.value, buffer, n.radix), n.text);

    // The length ends at the first zero byte or at the limit, whichever comes first, and a null
    // text counts as 0.
    EXPECT_EQ(String_BoundedLength("abc\0def", 7), 3);
    EXPECT_EQ(String_BoundedLength("abcdef", 4), 4);
    EXPECT_EQ(String_BoundedLength(nullptr, 4), 0);

    char* copy = String_Duplicate("copied");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "copied");
    // The duplicate belongs to the caller and goes back through VM_FreeMemory.
    VM_FreeMemory(copy);
    EXPECT_EQ(String_Duplicate(nullptr), nullptr);

    RValue value{};
    Value_InitString(&value, "head");
    RValue tail{};
    Value_InitString(&tail, "+tail");
    String_AppendInPlace(&value, tail.str);
    EXPECT_EQ(Text(&value), "head+tail");
    EXPECT_EQ(value.str->refcount, 1);

    // A value that already holds the record keeps it alive through the copy.
    Value_SetStringRecordCopy(&tail, tail.str);
    EXPECT_EQ(Text(&tail), "+tail");
    EXPECT_EQ(tail.str->refcount, 1);
    Value_SetStringRecordCopy(&value, tail.str);
    EXPECT_EQ(Text(&value), "+tail");
    // Both values now hold the same record, so each of the two needs its own RValue_Free.
    EXPECT_EQ(tail.str->refcount, 2);
    RValue_Free(&value);
    RValue_Free(&tail);

    RValue empty{};
    Value_InitString(&empty, nullptr);
    // A null text still makes a string value, not an undefined one.
    EXPECT_EQ(RValue_Kind(&empty), VALUE_STRING);
    RValue_Free(&empty);
    // The text is taken as it stands: %d must come out unchanged instead of being read as a
    // format.
    EXPECT_EQ(RaisedMessage([] { VM_RaiseErrorText("plain text %d"); }), "plain text %d");
}

}  // namespace

namespace {

struct ExtensionSeen {
    int32_t calls = 0;
    int32_t index = -1;
    int32_t argc = -1;
    double first = 0;
};
ExtensionSeen g_extension;

// Only index 0 exists. The hook gets the index relative to the extension base, so id 500000
// arrives as 0.
const ExtensionCallHooks kExtensions = {
    .exists = [](int32_t index) { return index == 0; },
    .call =
        [](CInstance*, CInstance*, int32_t index, int32_t argc, RValue* args, RValue* result) {
            ++g_extension.calls;
            g_extension.index = index;
            g_extension.argc = argc;
            g_extension.first = argc > 0 ? RValue_AsReal(&args[0]) : 0;
            RValue_InitReal(result, 55);
        },
};

TEST_F(VMCallTest, ExtensionFunctionsAreCalledThroughTheirHook) {
    g_extension = ExtensionSeen{};
    const RValue callee = Real(FUNCTION_ID_EXTENSION_BASE);
    RValue a = Real(4);
    RValue* args[] = {&a};
    RValue result{};
    RValue_InitUndefined(&result);
    EXPECT_EQ(RaisedMessage([&] { VM_CallMethod(self, other, &result, 1, &callee, args); }),
              "attempting to call invalid function with script index 500000")
        << "without extensions the index names nothing";

    VM_SetExtensionCallHooks(&kExtensions);
    VM_CallMethod(self, other, &result, 1, &callee, args);
    // The hooks are global state and are removed before the checks, so later tests run without
    // extensions again.
    VM_SetExtensionCallHooks(nullptr);
    EXPECT_EQ(g_extension.calls, 1);
    EXPECT_EQ(g_extension.index, 0);
    EXPECT_EQ(g_extension.argc, 1);
    EXPECT_EQ(g_extension.first, 4);
    EXPECT_EQ(RValue_AsReal(&result), 55);
}

TEST_F(VMCallTest, StringCallUsesTheStringBuiltinWhenRegistered) {
    RValue number = Real(2.5);
    RValue* args[] = {&number};
    RValue result{};
    RValue_InitUndefined(&result);
    VM_CallStringBuiltin(self, other, &result, 1, args);
    // With no "string" built-in registered the call still converts the number by itself.
    EXPECT_EQ(Text(&result), "2.5") << "before the string family registers";
    Function_Add(
        "string",
        [](RValue& out, CInstance*, CInstance*, int argc, RValue*) {
            Value_SetString(&out, argc == 1 ? "from string" : "wrong count");
        },
        -1);
    // The same call must now find the new built-in, so the earlier miss may not be remembered. The
    // text also confirms that the argument count of 1 was passed on.
    VM_CallStringBuiltin(self, other, &result, 1, args);
    EXPECT_EQ(Text(&result), "from string");
    RValue_Free(&result);
}

}  // namespace

}  // namespace vm_call_tests
