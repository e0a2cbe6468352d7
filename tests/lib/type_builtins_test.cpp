// Tests of the type, method and weak-reference built-ins through the
// registry: the kind tests over every kind (and over a kind word carrying
// data-structure marks), is_nan and is_infinity, typeof, instanceof and
// is_instanceof over a constructor chain, handle_parse against the handle
// tables, the method cache (one unbound method per function id, bound ones
// always new, growth past its first capacity), method_call ranges,
// method_get_index and method_get_self, weak references across a
// collection, and the shared callable test.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "runner/core/object_kinds.h"
#include "runner/core/reference.h"
#include "runner/core/runtime_hooks.h"
#include "runner/core/value_ops.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/lib/builtins_string.h"
#include "runner/lib/builtins_type.h"
#include "runner/vm/script_object.h"
#include "tests/vm/vm_test_support.h"

namespace type_builtins_test {

RValue S(const char* text) {
    RValue value{};
    Value_SetString(&value, text);
    return value;
}
RValue R(double x) { return RValue_MakeReal(x); }
RValue Undefined() {
    RValue value{};
    RValue_InitUndefined(&value);
    return value;
}

// One entry for each call of Record, holding its arguments, so that the number of calls and the
// values passed can both be checked.
std::vector<std::vector<double>> g_calls;

// Records the real arguments it is called with.
void Record(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    std::vector<double> seen;
    for (int i = 0; i < argc; ++i) seen.push_back(RValue_AsReal(&args[i]));
    g_calls.push_back(seen);
    // The result is the argument count, which lets a test see that the callee's result comes back
    // through the caller.
    RValue_InitReal(&result, argc);
}

// The body of script 0. The tests use its id to make and look up methods and do not depend on the
// 7.
RValue* ScriptF(CInstance*, CInstance*, RValue* result, int32_t, RValue**) {
    RValue_InitReal(result, 7);
    return result;
}

// function Parent() constructor {}
RValue* ScriptParent(CInstance* self, CInstance*, RValue* result, int32_t, RValue**) {
    // self is the struct handed in by Construct, and entering the constructor ties it to the
    // static struct of script 1, where instanceof later finds the name.
    VM_ConstructorEnter(reinterpret_cast<ZQObjectBase*>(self), VM_GetStaticStruct(FUNCTION_ID_SCRIPT_BASE + 1));
    RValue_InitUndefined(result);
    return result;
}

// function Child() : Parent() constructor {}: the static struct of Child
// inherits from that of Parent.
RValue* ScriptChild(CInstance* self, CInstance*, RValue* result, int32_t, RValue**) {
    ZQObjectBase* statics = VM_GetStaticStruct(FUNCTION_ID_SCRIPT_BASE + 2);
    // The link is set before the constructor is entered. It is what makes a Child count as a
    // Parent, since ScriptParent itself is not called here.
    statics->prototype = VM_GetStaticStruct(FUNCTION_ID_SCRIPT_BASE + 1);
    VM_ConstructorEnter(reinterpret_cast<ZQObjectBase*>(self), statics);
    RValue_InitUndefined(result);
    return result;
}

// The fixture loads three compiled scripts, with ids from FUNCTION_ID_SCRIPT_BASE on, and
// registers the type built-ins. Call takes its arguments over, so the tests pass Copy(value) for
// whatever they still need, and values that must outlive a collection go through Keep.
class TypeBuiltinsTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        ScriptObject_InstallValueHooks();
        // The record is global, so calls made by an earlier test would otherwise still be in it.
        g_calls.clear();
        code_ = std::make_unique<FakeCode>(std::vector<ScriptTableRecord>{
            {"vnl_Script_f", FakeCode::Compiled(ScriptF), nullptr},
            {"vnl_Script_Parent", FakeCode::Compiled(ScriptParent), nullptr},
            {"vnl_Script_Child", FakeCode::Compiled(ScriptChild), nullptr},
        });
        // Each number is the index of the record in the table above. The order also fixes the ids
        // that the tests use: base + 0 is f, base + 1 is Parent and base + 2 is Child.
        const ScriptEntry entries[] = {
            {true, "vnl_Script_f", 0}, {true, "vnl_Script_Parent", 1}, {true, "vnl_Script_Child", 2}};
        Script_Load(entries, 3);
        // A fatal failure here makes gtest skip the test body, which could not work without the
        // scripts.
        ASSERT_TRUE(Script_Prepare(nullptr, 0));
        Builtins_TypeTests_Register();
        Builtins_RealBool_Register();
        Builtins_StringConvert_Register();
        Builtins_Int64PtrHandle_Register();
        Builtins_WeakRef_Register();
        Function_Add("record", Record, -1);
    }
    void TearDown() override {
        // The kept values are released first, while the VM they belong to still exists. The base
        // class is torn down last.
        for (RValue& value : kept_) RValue_Free(&value);
        kept_.clear();
        // The lookups and the buffers are shared by the whole process. The handle_parse test
        // relies on starting without buffers, so they must not survive from one test to the next.
        HandleTables_SetLookups(nullptr);
        Buffer_FreeAll();
        // The cache would otherwise keep entries for methods of a global object that is about to
        // go.
        MethodCache_Forget();
        code_.reset();
        Object_ForgetPrototypes();
        Core_SetRuntimeHooks(nullptr);
        VMTest::TearDown();
    }

    static RValue Call(const char* name, std::vector<RValue> args) { return CallBuiltinTaking(name, std::move(args)); }
    // Returns a value with a hold of its own, so a call can take it while the caller keeps the
    // original.
    static RValue Copy(const RValue& value) {
        RValue copy{};
        RValue_CopyConstruct(&copy, &value);
        return copy;
    }
    // The bool (or real) a call answers: 1, 0, or -1 for undefined and -2 for anything else.
    static double Answer(const char* name, std::vector<RValue> args) {
        RValue result = Call(name, std::move(args));
        double answer = -2;
        if (RValue_Kind(&result) == VALUE_BOOL || RValue_Kind(&result) == VALUE_REAL) answer = result.real;
        if (RValue_Kind(&result) == VALUE_UNDEFINED) answer = -1;
        RValue_Free(&result);
        return answer;
    }
    static std::string AnswerText(const char* name, std::vector<RValue> args) {
        RValue result = Call(name, std::move(args));
        // The angle brackets keep an undefined result apart from a string result that reads
        // "undefined".
        std::string text = RValue_Kind(&result) == VALUE_UNDEFINED ? "<undefined>" : Text(&result);
        RValue_Free(&result);
        return text;
    }
    // A value kept (rooted in the global object) until the test ends.
    RValue& Keep(RValue value) {
        // The value is stored here for the release in TearDown and also entered in the global
        // object, which makes it reachable for the collector. The number in the name grows with
        // the deque, so no entry replaces an earlier one.
        kept_.push_back(value);
        global->AddRValueByName(("kept" + std::to_string(kept_.size())).c_str(), &value, 0);
        return kept_.back();
    }
    RValue& NewStruct() {
        RValue value{};
        Value_NewScriptStruct(&value);
        return Keep(value);
    }
    // A new struct made by the constructor script (index 1 Parent, 2 Child).
    RValue& Construct(int32_t script) {
        RValue& made = NewStruct();
        // The count of pending constructions goes up before the script is called, so that the
        // script runs as it does under new. The struct is passed as both self and other.
        VM_SetPendingNew(VM_PendingNew() + 1);
        RValue result{};
        RValue_InitUndefined(&result);
        Script_Call(FUNCTION_ID_SCRIPT_BASE + script, reinterpret_cast<CInstance*>(made.obj),
                    reinterpret_cast<CInstance*>(made.obj), 0, &result, nullptr);
        return made;
    }
    static RValue MethodOver(BuiltinFunction function) {
        // Wraps a native function in a method object with no self and no entry in the method
        // cache. The caller has to release it.
        auto* method = new CScriptRef();
        method->builtin = function;
        RValue value{};
        RValue_InitObject(&value, method);
        return value;
    }
    // Unlike a helper that takes its values, this one leaves them to the caller. As an undefined
    // value must first become an array, one element is stored and then cut away again.
    static RValue ArrayOf(const std::vector<RValue>& values) {
        RValue array{};
        RValue_InitUndefined(&array);
        RValue first = R(0);
        Array_SetElement(&array, &first, nullptr, 0);
        ValueArray_Resize(array.arr, 0);
        for (size_t i = 0; i < values.size(); ++i) Array_SetElement(&array, &values[i], nullptr, int32_t(i));
        return array;
    }

    std::unique_ptr<FakeCode> code_;
    // A deque, because Keep hands out references to its elements, and growing a vector would leave
    // them dangling.
    std::deque<RValue> kept_;
};

TEST_F(TypeBuiltinsTest, KindTestsOverEveryKind) {
    RValue text = S("t");
    RValue array = ArrayOf({R(1)});
    RValue pointer{};
    pointer.kind = VALUE_PTR;
    // The address does not matter as long as it is not null, and its own is at hand.
    pointer.ptr = &pointer;
    RValue boolean{};
    RValue_InitBool(&boolean, true);
    RValue reference{};
    RValue_InitRef(&reference, 0x8000001, 0);
    RValue marked = R(1);
    marked.kind |= 0x40000000u;  // a ds_list mark on a real
    RValue& plain = NewStruct();
    RValue method = MethodOver(Record);
    // The table lists just the tests that hold, and the loop expects 0 from the others. A callable
    // number must name something: 5 and true, which is 1, are built-in indices, while 99999 lies
    // below the script ids and past the built-ins. The marked real is no longer is_real but is
    // still numeric and callable.
    const struct {
        const char* name;
        RValue value;
        std::vector<const char*> trueFor;
    } values[] = {
        // Small numbers are built-in indices, so they are callable.
        {"real", R(5), {"is_real", "is_numeric", "is_callable"}},
        {"int32", RValue_MakeInt32(5), {"is_int32", "is_numeric", "is_callable"}},
        {"int64", RValue_MakeInt64(99999), {"is_int64", "is_numeric"}},
        {"bool", boolean, {"is_bool", "is_numeric", "is_callable"}},
        {"string", text, {"is_string"}},
        {"array", array, {"is_array"}},
        {"ptr", pointer, {"is_ptr"}},
        {"undefined", Undefined(), {"is_undefined"}},
        {"struct", plain, {"is_struct"}},
        {"method", method, {"is_struct", "is_method", "is_callable"}},
        {"ref", reference, {"is_numeric", "is_handle"}},
        {"marked real", marked, {"is_numeric", "is_callable"}},
    };
    const char* tests[] = {"is_bool",  "is_real",   "is_numeric", "is_string", "is_array",  "is_undefined", "is_int32",
                           "is_int64", "is_ptr",    "is_struct",  "is_method", "is_handle", "is_callable"};
    for (const auto& v : values) {
        for (const char* test : tests) {
            bool expected = false;
            // One side is made a std::string because comparing two char pointers would compare
            // addresses.
            for (const char* name : v.trueFor) expected = expected || std::string(name) == test;
            EXPECT_EQ(Answer(test, {Copy(v.value)}), expected ? 1 : 0) << test << " of " << v.name;
        }
    }
    // The table holds plain copies of these values, so one release for each is right. The struct
    // is left out because the fixture releases it.
    RValue_Free(&text);
    RValue_Free(&array);
    RValue_Free(&method);
}

TEST_F(TypeBuiltinsTest, NanAndInfinity) {
    // A string counts as NaN when it does not convert, so "abc" does and "1.5" does not. Undefined
    // is NaN as well, and the two infinities are not.
    const struct {
        RValue value;
        double nan;
        double infinity;
    } cases[] = {
        {S("abc"), 1, 0}, {S("1.5"), 0, 0}, {Undefined(), 1, 0}, {R(NAN), 1, 0},
        {R(INFINITY), 0, 1}, {R(-INFINITY), 0, 1}, {R(2), 0, 0}, {RValue_MakeInt32(3), 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Answer("is_nan", {Copy(c.value)}), c.nan);
        EXPECT_EQ(Answer("is_infinity", {Copy(c.value)}), c.infinity);
    }
    for (const auto& c : cases) {
        // The table is const and RValue_Free needs a value it can change, so a plain copy is
        // released in its place.
        RValue value = c.value;
        RValue_Free(&value);
    }
    // The suppressed conversion error leaves no pending error behind.
    EXPECT_FALSE(g_VMErrorState.pending);
    EXPECT_FALSE(g_VMErrorState.suppressed);
}

TEST_F(TypeBuiltinsTest, TypeOfAndConversions) {
    // An undefined self makes an unbound method over script 0, which typeof tells apart from other
    // structs.
    RValue methodValue = Call("method", {Undefined(), R(FUNCTION_ID_SCRIPT_BASE)});
    EXPECT_EQ(AnswerText("typeof", {Copy(methodValue)}), "method");
    RValue_Free(&methodValue);
    RValue& target = NewStruct();
    RValue weak = Call("weak_ref_create", {Copy(target)});
    // A weak reference is an object of its own kind, yet typeof calls it a struct.
    EXPECT_EQ(AnswerText("typeof", {Copy(weak)}), "struct");
    RValue_Free(&weak);
    EXPECT_EQ(AnswerText("typeof", {R(1)}), "number");
    EXPECT_EQ(AnswerText("typeof", {S("")}), "string");
    RValue unset{};
    RValue_InitUnset(&unset);
    EXPECT_EQ(RaisedMessage([&] { Call("typeof", {unset}); }), "typeof : argument is unset");

    EXPECT_EQ(Answer("real", {S("2.5")}), 2.5);
    EXPECT_EQ(RaisedMessage([] { Call("real", {S("two")}); }), "unable to convert string \"two\" to number");
    RValue big = Call("int64", {R(NAN)});
    EXPECT_EQ(RValue_Kind(&big), VALUE_INT64);
    // NaN has no integer value, and the conversion gives 0 instead of raising an error.
    EXPECT_EQ(big.v64, 0);
    RValue yes = Call("bool", {R(0.6)});
    EXPECT_EQ(RValue_Kind(&yes), VALUE_BOOL);
    // The bool is stored as exactly 1, not as the 0.6 it came from.
    EXPECT_EQ(yes.real, 1);
    // The text is read as hexadecimal without a prefix, so "ff" is 255.
    RValue pointer = Call("ptr", {S("ff")});
    EXPECT_EQ(RValue_Kind(&pointer), VALUE_PTR);
    EXPECT_EQ(reinterpret_cast<intptr_t>(pointer.ptr), 0xff);
}

TEST_F(TypeBuiltinsTest, InstanceOfOverAConstructorChain) {
    RValue& child = Construct(2);
    RValue& parent = Construct(1);
    RValue& literal = NewStruct();
    // The name comes from the script table without its vnl_Script_ prefix.
    EXPECT_EQ(AnswerText("instanceof", {Copy(child)}), "Child");
    EXPECT_EQ(AnswerText("instanceof", {Copy(parent)}), "Parent");
    // A struct made without a constructor answers "struct" and a method "function", while a plain
    // number has no name and gives undefined.
    EXPECT_EQ(AnswerText("instanceof", {Copy(literal)}), "struct");
    EXPECT_EQ(AnswerText("instanceof", {R(3)}), "<undefined>");
    RValue method = MethodOver(Record);
    EXPECT_EQ(AnswerText("instanceof", {Copy(method)}), "function");
    EXPECT_EQ(RaisedMessage([&] { Call("instanceof", {Copy(child), R(1)}); }), "too many arguments to instanceof");

    const RValue parentId = R(FUNCTION_ID_SCRIPT_BASE + 1);
    const RValue childId = R(FUNCTION_ID_SCRIPT_BASE + 2);
    // The walk starts at Child's own static struct and goes on to its prototype, Parent. It runs
    // in one direction, so a Parent is not a Child.
    EXPECT_EQ(Answer("is_instanceof", {Copy(child), parentId}), 1);
    EXPECT_EQ(Answer("is_instanceof", {Copy(child), childId}), 1);
    EXPECT_EQ(Answer("is_instanceof", {Copy(parent), childId}), 0);
    EXPECT_EQ(Answer("is_instanceof", {Copy(literal), parentId}), 0);
    // An id that names no constructor answers false and raises nothing.
    EXPECT_EQ(Answer("is_instanceof", {Copy(child), R(-1)}), 0);
    // A method over the constructor names it too.
    RValue parentMethod = Call("method", {Undefined(), parentId});
    EXPECT_EQ(Answer("is_instanceof", {Copy(child), Copy(parentMethod)}), 1);
    RValue_Free(&parentMethod);
    RValue_Free(&method);
}

TEST_F(TypeBuiltinsTest, HandleParseAgainstTheHandleTables) {
    // Two lookups are filled in and the rest stay null. The last instance id of 100002 sets the
    // limit that the instance cases below are measured against.
    HandleTableLookups lookups{};
    lookups.lastInstanceId = [] { return 100002; };
    lookups.assetIndexByName = [](const char* name) { return std::string(name) == "spr_hero" ? 3 : -1; };
    HandleTables_SetLookups(&lookups);
    // Starts from the hooks in place and replaces one of them, so the others keep working.
    ValueHooks hooks = Value_Hooks();
    hooks.assetName = [](int32_t index, int32_t kind) -> const char* {
        return kind == 1 && index == 3 ? "spr_hero" : nullptr;
    };
    Value_SetHooks(&hooks);

    // Gives the type name and the index, or "undefined" when the text is no reference at all. That
    // keeps a bad format apart from a well-formed reference to something missing, which keeps its
    // type.
    auto parse = [&](const char* text) {
        RValue result = Call("handle_parse", {S(text)});
        std::string out = "undefined";
        if (RValue_Kind(&result) == VALUE_REF) {
            out = std::string(RefType_Name(int32_t(RValue_RefType(&result)))) + " " +
                  std::to_string(RValue_RefIndex(&result));
        }
        RValue_Free(&result);
        return out;
    };
    // No buffer exists yet, so index 3 becomes -1. Once the loop has made buffers 0 to 3, the same
    // text passes.
    EXPECT_EQ(parse("ref buffer 3"), "buffer -1");
    for (int i = 0; i < 4; ++i) Buffer_Create(16, buffer_fixed, 1);
    EXPECT_EQ(parse("ref buffer 3"), "buffer 3");
    EXPECT_EQ(parse("ref buffer -2"), "buffer -2");  // signed compare: negative indices pass
    // 100005 is past the last id 100002 and becomes -4, a different mark from the -1 of the other
    // types, while 100001 is kept.
    EXPECT_EQ(parse("ref instance 100005"), "instance -4");
    EXPECT_EQ(parse("ref instance 100001"), "instance 100001");
    // An asset may be given by name or by number, and an unknown name gives -1.
    EXPECT_EQ(parse("ref sprite spr_hero"), "sprite 3");
    EXPECT_EQ(parse("ref sprite spr_none"), "sprite -1");
    EXPECT_EQ(parse("ref sprite 3"), "sprite 3");
    EXPECT_EQ(parse("ref ds_map 0"), "ds_map -1");
    EXPECT_EQ(parse("ref dbgref 0"), "dbgref -1");  // no table: never valid
    // Text after the index is ignored.
    EXPECT_EQ(parse("ref layer 12 extra"), "layer 12");
    // The cases miss the leading word, the type or the index, or misspell one of them. The last
    // one ends in a blank with nothing behind it.
    const char* invalid[] = {"buffer 3", "ref", "ref buffer", "ref nosuchtype 1", "reff buffer 1", "ref buffer "};
    for (const char* text : invalid) EXPECT_EQ(parse(text), "undefined") << text;
    // The parsed text is the text form of the reference.
    RValue sprite{};
    RValue_InitRef(&sprite, 0x1000001, 3);
    // The text form uses the asset name from the hook, and parsing it leads back to index 3.
    EXPECT_EQ(AnswerText("string", {sprite}), "ref sprite spr_hero");
    EXPECT_EQ(parse(AnswerText("string", {sprite}).c_str()), "sprite 3");
}

TEST_F(TypeBuiltinsTest, MethodCacheKeepsOneUnboundMethodPerFunction) {
    const double f = FUNCTION_ID_SCRIPT_BASE;
    RValue first = Call("method", {Undefined(), R(f)});
    RValue second = Call("method", {Undefined(), R(f)});
    ASSERT_EQ(RValue_Kind(&first), VALUE_OBJECT);
    // Equal object pointers show that the second call was answered from the cache.
    EXPECT_EQ(first.obj, second.obj);
    RValue& self = NewStruct();
    RValue boundA = Call("method", {Copy(self), R(f)});
    RValue boundB = Call("method", {Copy(self), R(f)});
    ASSERT_EQ(RValue_Kind(&boundA), VALUE_OBJECT);
    // A bound method carries its self, so sharing one would mix up callers. Two calls with the
    // same self still give two objects.
    EXPECT_NE(boundA.obj, boundB.obj);
    EXPECT_NE(boundA.obj, first.obj);
    RValue selfOf = Call("method_get_self", {Copy(boundA)});
    EXPECT_EQ(selfOf.obj, self.obj);
    // The -1 stands for undefined: an unbound method has no self.
    EXPECT_EQ(Answer("method_get_self", {Copy(first)}), -1);
    RValue index = Call("method_get_index", {Copy(boundA)});
    EXPECT_EQ(RValue_RefType(&index), uint32_t(0x1000005));
    EXPECT_EQ(RValue_RefIndex(&index), FUNCTION_ID_SCRIPT_BASE);

    // A built-in index: cached unbound, and its index found again.
    int32_t record = -1;
    // The index depends on the order of registration, so it is looked up by name and not written
    // down.
    ASSERT_TRUE(Function_FindByName("record", &record));
    RValue builtinA = Call("method", {Undefined(), R(record)});
    RValue builtinB = Call("method", {Undefined(), R(record)});
    EXPECT_EQ(builtinA.obj, builtinB.obj);
    RValue builtinIndex = Call("method_get_index", {Copy(builtinA)});
    EXPECT_EQ(RValue_RefIndex(&builtinIndex), record);
    // Cached methods live in the global container through a collection.
    const ZQObjectBase* cached = first.obj;
    // Drops the holds of the test, which leaves the cache's container as the one thing that can
    // keep the methods.
    for (RValue* value : {&first, &second, &boundA, &boundB, &builtinA, &builtinB}) RValue_Free(value);
    GC_CollectAll();
    RValue again = Call("method", {Undefined(), R(f)});
    EXPECT_EQ(again.obj, cached);
    RValue_Free(&again);

    // Ids that name nothing.
    for (double id : {-1.0, double(0x1000000 | 5), double(FUNCTION_ID_SCRIPT_BASE + 9), 500000.0}) {
        EXPECT_EQ(Answer("method", {Undefined(), R(id)}), -1) << id;
    }
    // A number given as self is taken as an instance id, and a missing instance raises an error
    // where a bad function id does not.
    EXPECT_EQ(RaisedMessage([] { Call("method", {R(100123), R(FUNCTION_ID_SCRIPT_BASE)}); }),
              "Unable to find instance for id 100123");
}

TEST_F(TypeBuiltinsTest, MethodCacheGrowsAndFindsEveryEntry) {
    std::vector<ZQObjectBase*> made;
    for (int32_t i = 0; i < 200; ++i) {
        auto* method = new CScriptRef();
        // The ids run from -300 to 1575581 in steps of 7919, so they are spread out and one is
        // negative.
        MethodCache_Insert(i * 7919 - 300, method);
        made.push_back(method);
    }
    int32_t count = 0;
    int32_t capacity = 0;
    MethodCache_Size(&count, &capacity);
    EXPECT_EQ(count, 200);
    // 256 is the smallest power of two that holds 200 entries. A power of two has a single bit
    // set, so masking it with itself less one gives 0, as 256 & 255 does.
    EXPECT_GE(capacity, 256);
    EXPECT_EQ(capacity & (capacity - 1), 0) << "a power of two";
    // Looks up entries made before and after the table grew, so one lost in the move to a larger
    // table would show.
    for (int32_t i = 0; i < 200; ++i) EXPECT_EQ(MethodCache_Find(i * 7919 - 300), made[size_t(i)]) << i;
    EXPECT_EQ(MethodCache_Find(12345), nullptr);
    // Entering a present id replaces its method.
    auto* replacement = new CScriptRef();
    // -300 is the id entered for i = 0, so the count must stay at 200.
    MethodCache_Insert(-300, replacement);
    EXPECT_EQ(MethodCache_Find(-300), replacement);
    MethodCache_Size(&count, &capacity);
    EXPECT_EQ(count, 200);
}

TEST_F(TypeBuiltinsTest, MethodCallRanges) {
    RValue m = MethodOver(Record);
    const RValue list = ArrayOf({R(1), R(2), R(3)});
    // The range is an offset and a length over {1, 2, 3}. A negative offset counts from the end
    // and a negative length walks backwards: {2, -2} passes 3 and then 2. A length is cut at the
    // ends, as {2, -9} shows. An offset outside the array is not clamped: -5 would be index -2, so
    // nothing is passed.
    const struct {
        std::vector<double> range;
        std::vector<double> passed;
    } cases[] = {
        {{}, {1, 2, 3}},     {{1}, {2, 3}},   {{2, -2}, {3, 2}}, {{-1}, {3}},   {{0, 2}, {1, 2}},
        {{2, -9}, {3, 2, 1}}, {{-5}, {}},     {{3, -1}, {}},     {{9, -1}, {}}, {{-5, -2}, {}},
        {{1, 0}, {}},
    };
    for (const auto& c : cases) {
        g_calls.clear();
        std::vector<RValue> args = {Copy(m), Copy(list)};
        for (double x : c.range) args.push_back(R(x));
        RValue result = Call("method_call", std::move(args));
        // The method is called once even when the range is empty. The check is fatal because the
        // next line reads the first entry.
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0], c.passed);
        EXPECT_EQ(result.real, double(c.passed.size()));
    }
    g_calls.clear();
    // Without an array the method is still called, with no arguments.
    RValue alone = Call("method_call", {Copy(m)});
    EXPECT_EQ(alone.real, 0);
    EXPECT_EQ(g_calls, (std::vector<std::vector<double>>{{}}));
    EXPECT_EQ(RaisedMessage([] { Call("method_call", {}); }), "method_call : wrong number of arguments");
    EXPECT_EQ(RaisedMessage([&] { Call("method_call", {Copy(m), R(1)}); }),
              "method_call : argument 1 must be an array");
    RValue_Free(&m);
    // The list is const, so a plain copy is released in its place.
    RValue copy = list;
    RValue_Free(&copy);
}

TEST_F(TypeBuiltinsTest, WeakReferencesAcrossACollection) {
    RValue target{};
    Value_NewScriptStruct(&target);
    // Rooted in the global object, so this target survives the collection below and its weak
    // reference stays alive.
    global->AddRValueByName("target", &target, 0);
    RValue live = Call("weak_ref_create", {Copy(target)});
    EXPECT_EQ(Answer("weak_ref_alive", {Copy(live)}), 1);
    EXPECT_EQ(Answer("weak_ref_alive", {R(1)}), -1);
    RValue mixed = ArrayOf({live, R(5)});
    global->AddRValueByName("mixed", &mixed, 0);
    // The first element is alive, yet the 5 beside it makes the answer undefined. Limiting the
    // range to the first element gives 1, and an offset past the array gives undefined again.
    EXPECT_EQ(Answer("weak_ref_any_alive", {Copy(mixed)}), -1);
    EXPECT_EQ(Answer("weak_ref_any_alive", {Copy(mixed), R(0), R(1)}), 1);
    EXPECT_EQ(Answer("weak_ref_any_alive", {Copy(mixed), R(5)}), -1);

    // Two weak references whose targets nothing else holds.
    RValue dead = ArrayOf({});
    for (int i = 0; i < 2; ++i) {
        RValue gone{};
        Value_NewScriptStruct(&gone);
        // The call takes over the one hold on the new struct, and a weak reference does not keep
        // its target, so nothing protects it from the collector.
        RValue weak = Call("weak_ref_create", {gone});
        Array_SetElement(&dead, &weak, nullptr, i);
        RValue_Free(&weak);
    }
    // The array is rooted so that the weak references themselves last through the collection and
    // just their targets go.
    global->AddRValueByName("dead", &dead, 0);
    GC_CollectAll();
    // Dead references answer 0, which is not the same as the undefined for a value that is no weak
    // reference.
    EXPECT_EQ(Answer("weak_ref_any_alive", {Copy(dead)}), 0);
    EXPECT_EQ(Answer("weak_ref_alive", {Copy(live)}), 1);

    EXPECT_EQ(RaisedMessage([] { Call("weak_ref_create", {}); }), "incorrect number of arguments to weak_ref_create");
    EXPECT_EQ(RaisedMessage([] { Call("weak_ref_create", {Undefined()}); }), "invalid argument passed to weak_ref_create");
    EXPECT_EQ(RaisedMessage([] { Call("weak_ref_alive", {}); }), "incorrect number of arguments to weak_ref_alive");
    EXPECT_EQ(RaisedMessage([] { Call("weak_ref_any_alive", {}); }),
              "incorrect number of arguments to weak_ref_any_alive");
    EXPECT_EQ(RaisedMessage([] { Call("weak_ref_any_alive", {R(1)}); }),
              "first argument to weak_ref_any_alive is not an array");
    RValue_Free(&live);
}

TEST_F(TypeBuiltinsTest, OneCallableTest) {
    RValue method = MethodOver(Record);
    // The cases sit on the edges of the id ranges: the last built-in and the number after it, the
    // last of the three scripts and the id after it, and the first extension id with no extension
    // loaded. The string "0" is not callable although the number 0 is.
    const struct {
        RValue value;
        bool callable;
    } cases[] = {
        {method, true},
        {R(0), true},
        {R(Function_Count() - 1), true},
        {R(Function_Count()), false},
        {R(FUNCTION_ID_SCRIPT_BASE), true},
        {RValue_MakeInt64(FUNCTION_ID_SCRIPT_BASE + 2), true},
        {R(FUNCTION_ID_SCRIPT_BASE + 3), false},
        {R(FUNCTION_ID_EXTENSION_BASE), false},
        {R(-1), false},
        {S("0"), false},
        {Undefined(), false},
    };
    for (const auto& c : cases) {
        // The C++ test and the built-in are asked about the same value, so the two cannot drift
        // apart unnoticed.
        EXPECT_EQ(RValue_IsCallable(&c.value), c.callable) << RValue_AsReal(&c.value);
        EXPECT_EQ(Answer("is_callable", {Copy(c.value)}), c.callable ? 1 : 0);
    }
    for (const auto& c : cases) {
        RValue value = c.value;
        RValue_Free(&value);
    }
    // 100000 names script 0 only while it exists.
    Script_Free();
    const RValue first = R(FUNCTION_ID_SCRIPT_BASE);
    EXPECT_FALSE(RValue_IsCallable(&first));
}

}  // namespace type_builtins_test
