// Argument readers of built-ins: accepted kinds, numeric text, the messages
// with the built-in's name and argument number, missing arguments, and the
// reference, method and instance checks.
#include "runner/core/arguments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/core/value_ops_test_support.h"

namespace {

using Arguments = ValueOpsTest;

// Type halves of the references built by Ref below. The reader under test compares them, and its
// messages print the first two as ds_map and ds_list.
constexpr int32_t kDsMap = 0x2000002;
constexpr int32_t kDsList = 0x2000001;
constexpr int32_t kScript = 0x1000005;

// Each case reads one value as argument 0 of a one-argument call.
template <typename T>
struct ReaderCase {
    // Belongs to the case: RunReader frees it once the result has been compared, so a value must
    // not be shared between cases.
    RValue value;
    // NAN here means that any NaN result passes.
    T expected;
    // The exact text of everything the read raised, joined with "|". An empty string demands that
    // nothing was raised.
    const char* error;
};

// T has to be named at the call because it cannot be deduced from a braced list of cases. The
// vector is taken by value since freeing the values changes it.
template <typename T, typename Reader>
void RunReader(std::vector<ReaderCase<T>> cases, Reader reader, std::vector<std::string>& errors) {
    for (size_t i = 0; i < cases.size(); ++i) {
        ReaderCase<T>& c = cases[i];
        // Without this, messages of the previous case would be counted against this one.
        errors.clear();
        T result = reader(&c.value, 1, 0);
        std::string raised;
        for (const std::string& e : errors) raised += (raised.empty() ? "" : "|") + e;
        // Has to be decided at compile time: T is also bool and void*, and std::isnan does not
        // accept a pointer.
        if constexpr (std::is_floating_point_v<T>) {
            // NaN compares unequal to itself, so EXPECT_EQ would fail even on the right result.
            if (std::isnan(c.expected)) {
                EXPECT_TRUE(std::isnan(result)) << "case " << i;
            } else {
                EXPECT_EQ(result, c.expected) << "case " << i;
            }
        } else {
            EXPECT_EQ(result, c.expected) << "case " << i;
        }
        EXPECT_EQ(raised, c.error) << "case " << i;
        RValue_Free(&c.value);
    }
}

// Truth is not "nonzero" here: 0.5 and -3 read as false while 0.6 and 1 read as true. A reference
// goes by its index, a pointer or struct by being non-null. Undefined is a silent false, but text
// is refused, even "true".
TEST_F(Arguments, Bool) {
    FakeObject plain;
    RunReader<bool>(
        {
            {Real(0.5), false, ""},
            {Real(0.6), true, ""},
            {Bool(true), true, ""},
            {Ptr(&plain), true, ""},
            {Struct(nullptr), false, ""},
            {Int32(-3), false, ""},
            {Ref(kDsMap, 2), true, ""},
            {Int64(1), true, ""},
            {Undefined(), false, ""},
            {String("true"), false,
             "test_fn argument 1 incorrect type (string) expecting a Boolean (ZQGB)"},
            {NewArray(), false,
             "test_fn argument 1 incorrect type (array) expecting a Boolean (ZQGB)"},
            {Unset(), false,
             "test_fn argument 1 incorrect type (unknown) expecting a Boolean (ZQGB)"},
        },
        Arg_GetBool, errors);
}

// The numeric readers differ on the same value, so the cases are repeated per type instead of
// shared. "-5" is a number to the float reader and an error to the int32 one, and an instance
// reads as its id except through Arg_GetReal.
TEST_F(Arguments, Numbers) {
    FakeObject instance{OBJECT_KIND_INSTANCE, 100003};
    FakeObject plain;
    // Text that starts like a number but does not end as one, "12abc", gives NaN without a
    // message, whereas "-x" is an error that gives 0.
    RunReader<float>(
        {
            {Real(0.1), 0.1f, ""},
            {String("-5"), -5.0f, ""},
            {String("12abc"), NAN, ""},
            {Struct(&instance), 100003.0f, ""},
            {Int64(1 << 20), 1048576.0f, ""},
            {String("-x"), 0,
             "test_fn argument 1 incorrect type (string) expecting a Number (ZQGF)"},
            {Struct(&plain), 0,
             "test_fn argument 1 incorrect type (struct) expecting a Number (ZQGF)"},
        },
        Arg_GetFloat, errors);
    // Fractions are cut toward zero, -2.7 to -2. Values too wide for 32 bits keep their low half:
    // 3e9 becomes -1294967296 and 0x100000007 becomes 7. 1e30 and NaN give 0, with no message.
    RunReader<int32_t>(
        {
            {Real(-2.7), -2, ""},
            {Real(3e9), static_cast<int32_t>(3000000000u), ""},
            {Real(1e30), 0, ""},
            {Real(std::nan("")), 0, ""},
            {Bool(true), 1, ""},
            {String("42"), 42, ""},
            {String("0x1F"), 31, ""},
            {String("-5"), 0,
             "test_fn argument 1 incorrect type (string) expecting a Number (ZQGI32)"},
            {Struct(&instance), 100003, ""},
            {Int64(0x100000007), 7, ""},
            {Ref(kDsMap, 9), 9, ""},
            {Undefined(), 0,
             "test_fn argument 1 incorrect type (undefined) expecting a Number (ZQGI32)"},
        },
        Arg_GetInt32, errors);
    // Negative reals are limited to the int32 range before they turn unsigned: -1.5 becomes -1 and
    // so 0xFFFFFFFF, while -3e9 stops at 0x80000000. Plain wrapping would have given 1294967296.
    RunReader<uint32_t>(
        {
            {Real(-1.5), 0xFFFFFFFFu, ""},
            {Real(-3e9), 0x80000000u, ""},
            {Real(3e9), 3000000000u, ""},
            {Int32(-1), 0xFFFFFFFFu, ""},
            {Ptr(nullptr), 0,
             "test_fn argument 1 incorrect type (ptr) expecting a Number (ZQGU32)"},
        },
        Arg_GetUInt32, errors);
    // Hexadecimal text keeps its full width here, so "0x100000000" is 4294967296. The message of
    // this reader ends without a tag in parentheses.
    RunReader<int64_t>(
        {
            {Real(-7.9), -7, ""},
            {Int32(-1), -1, ""},
            {Ref(kDsMap, -2), -2, ""},
            {String("0x1F"), 31, ""},
            {String("0x100000000"), int64_t{1} << 32, ""},
            {Struct(&instance), 100003, ""},
            {NewArray(), 0, "test_fn argument 1 incorrect type (array) expecting a Number"},
        },
        Arg_GetInt64, errors);
    // The strictest of the numeric readers about structs: an instance, whose id the others return,
    // is an error here.
    RunReader<double>(
        {
            {Real(2.5), 2.5, ""},
            {Bool(false), 0, ""},
            {String("7.25"), 7.25, ""},
            {Int64(int64_t{1} << 40), 1099511627776.0, ""},
            {Struct(&instance), 0,
             "test_fn argument 1 incorrect type (struct) expecting a Number (ZQGR)"},
            {String("a1"), 0,
             "test_fn argument 1 incorrect type (string) expecting a Number (ZQGR)"},
        },
        Arg_GetReal, errors);
}

TEST_F(Arguments, Pointers) {
    int cell = 0;
    // A number is not turned into an address; the failed read gives null.
    RunReader<void*>(
        {{Ptr(&cell), &cell, ""},
         {Real(1), nullptr, "test_fn argument 1 incorrect type (number) expecting a Pointer"}},
        Arg_GetPointer, errors);
    // A failed read gives -1 here, not 0 as in the numeric readers. Text is refused even when it
    // spells a number, and -2.5 is cut to -2.
    RunReader<int64_t>(
        {
            {Real(-2.5), -2, ""},
            {Ptr(&cell), reinterpret_cast<int64_t>(&cell), ""},
            {Int32(-4), -4, ""},
            {String("1"), -1,
             "test_fn argument 1 incorrect type (string) expecting a Number or Pointer"},
        },
        Arg_GetPointerOrNumber, errors);
}

TEST_F(Arguments, Strings) {
    // One argument per way of rendering: text as it is, a null string as empty, a real with two
    // decimals, an array with its strings quoted, and undefined as a word.
    RValue args[] = {String("hello"), NullString(), Real(2.5), NewArray(), Undefined(), Unset()};
    RValue a = String("a");
    Array_SetElement(&args[3], &a, nullptr, 0);
    const int32_t count = 6;
    EXPECT_STREQ(Arg_GetString(args, count, 0), "hello");
    EXPECT_STREQ(Arg_GetString(args, count, 1), "");
    EXPECT_STREQ(Arg_GetString(args, count, 2), "2.50");
    EXPECT_STREQ(Arg_GetString(args, count, 3), "[ \"a\" ]");
    EXPECT_STREQ(Arg_GetString(args, count, 4), "undefined");
    // Checked before the unset value is read, to show that the conversions so far, undefined
    // included, raised nothing.
    EXPECT_EQ(TakeErrors(), "");
    // Even the failed read returns an empty string and not null, so a caller can use the result
    // directly.
    EXPECT_STREQ(Arg_GetString(args, count, 5), "");
    EXPECT_EQ(TakeErrors(),
              "test_fn argument 6 incorrect type (unknown) expecting a String (ZQGS)");
    // Rendered text longer than the first scratch size.
    RValue big = Int64(INT64_MIN);
    // The sign and 19 digits make 20 characters, the longest decimal text an int64 can have.
    EXPECT_STREQ(Arg_GetString(&big, 1, 0), "-9223372036854775808");
    for (RValue* v : {&args[0], &args[1], &a}) RValue_Free(v);
}

TEST_F(Arguments, MessagesNumberArgumentsFromOne) {
    RValue args[] = {Real(0), Real(0), String("x")};
    Arg_GetReal(args, 3, 2);
    EXPECT_EQ(TakeErrors(), "test_fn argument 3 incorrect type (string) expecting a Number (ZQGR)");
    // The array messages give the position itself.
    EXPECT_EQ(Arg_GetArray(args, 3, 2, false), nullptr);
    EXPECT_EQ(TakeErrors(), "test_fn :: argument 2 is not an array");

    // Without a current built-in the name is a fixed word.
    Value_SetHooks(nullptr);
    // Must stay after the checks that expect test_fn, because the name is gone once the hooks are
    // cleared. Errors are still collected without them.
    Arg_GetReal(args, 3, 2);
    EXPECT_EQ(TakeErrors(),
              "Unknown Function argument 3 incorrect type (string) expecting a Number (ZQGR)");
    RValue_Free(&args[2]);
}

// A position outside the count acts like an undefined value: the bool and string readers accept it
// silently, the numeric ones raise an error and give 0.
TEST_F(Arguments, MissingArgumentsReadAsUndefined) {
    RValue args[] = {Real(5)};
    EXPECT_FALSE(Arg_GetBool(args, 1, 1));
    EXPECT_STREQ(Arg_GetString(args, 1, 3), "undefined");
    EXPECT_EQ(TakeErrors(), "");
    EXPECT_EQ(Arg_GetReal(args, 1, 1), 0);
    EXPECT_EQ(TakeErrors(),
              "test_fn argument 2 incorrect type (undefined) expecting a Number (ZQGR)");
    // A negative position is treated as missing too, not read from in front of the array.
    // Numbering from one turns -1 into "argument 0".
    EXPECT_EQ(Arg_GetInt32(args, 1, -1), 0);
    EXPECT_EQ(TakeErrors(),
              "test_fn argument 0 incorrect type (undefined) expecting a Number (ZQGI32)");
    // With a count of 0 the argument pointer may be null.
    EXPECT_EQ(Arg_GetInt32(nullptr, 0, 0), 0);
    EXPECT_EQ(TakeErrors(),
              "test_fn argument 1 incorrect type (undefined) expecting a Number (ZQGI32)");
}

TEST_F(Arguments, StructsAndArrays) {
    FakeObject plain;
    FakeObject instance{OBJECT_KIND_INSTANCE, 100001};
    RValue args[] = {Struct(&plain), Struct(&instance), Real(1), NewArray(), NewArray()};
    // Set directly on the array so that the two reads of argument 4 below differ in nothing but
    // the last parameter.
    args[4].arr->flags |= ARRAY_FLAG_IMMUTABLE;
    EXPECT_EQ(Arg_GetStruct(args, 5, 0), AsObject(&plain));
    // An instance is an object as well, but it is refused with a message of its own, distinct from
    // the one for a value that is no object.
    EXPECT_EQ(Arg_GetStruct(args, 5, 1), nullptr);
    EXPECT_EQ(TakeErrors(), "test_fn argument 2 cannot be an instance");
    EXPECT_EQ(Arg_GetStruct(args, 5, 2), nullptr);
    EXPECT_EQ(TakeErrors(), "test_fn argument 3 incorrect type (number) needs to be a struct");

    EXPECT_EQ(Arg_GetArray(args, 5, 3, true), args[3].arr);
    // The last parameter asks for an array that may be written to. With false an immutable array
    // is accepted, with true it is refused.
    EXPECT_EQ(Arg_GetArray(args, 5, 4, false), args[4].arr);
    EXPECT_EQ(TakeErrors(), "");
    EXPECT_EQ(Arg_GetArray(args, 5, 4, true), nullptr);
    EXPECT_EQ(TakeErrors(), "test_fn :: argument 4 cannot be an immutable array");
}

TEST_F(Arguments, Methods) {
    FakeObject method{OBJECT_KIND_METHOD};
    RValue args[] = {Struct(&method), Real(3), Ref(kScript, 100000), Int32(12), String("f")};
    // A value that already is a method comes back as the argument itself, not as a copy.
    EXPECT_EQ(Arg_GetMethod(args, 5, 0, nullptr, nullptr), &args[0]);

    // A function index, given as a real or as a script reference, is wrapped in a new method
    // object that carries that index.
    const RValue* made = Arg_GetMethod(args, 5, 1, nullptr, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(RValue_Kind(made), VALUE_OBJECT);
    EXPECT_EQ(Fake(made->obj)->functionIndex, 3);
    made = Arg_GetMethod(args, 5, 2, nullptr, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Fake(made->obj)->functionIndex, 100000);
    EXPECT_EQ(TakeErrors(), "");

    // The integer 12 is refused although the real 3 was accepted, so the kind of number matters.
    // These messages give the position counted from zero.
    EXPECT_EQ(Arg_GetMethod(args, 5, 3, nullptr, nullptr), nullptr);
    EXPECT_EQ(Arg_GetMethod(args, 5, 4, nullptr, nullptr), nullptr);
    EXPECT_EQ(TakeErrors(),
              "test_fn :: argument 3 is neither a method or a function|"
              "test_fn :: argument 4 is neither a method or a function");
    RValue_Free(&args[4]);
}

TEST_F(Arguments, References) {
    FakeObject plain;
    RValue args[] = {Ref(kDsMap, 2), Ref(kDsList, 2), Real(4),
                     Undefined(),    Struct(&plain),  Ref(kDsMap, 9)};
    // A matching reference comes back whole, type and index together, while a plain number comes
    // back as just that number.
    EXPECT_EQ(Arg_GetRef(args, 6, 0, kDsMap, false), RValue_MakeRef(kDsMap, 2));
    EXPECT_EQ(Arg_GetRef(args, 6, 2, kDsMap, false), 4);
    EXPECT_EQ(TakeErrors(), "");
    // Has the same index as argument 0, so the type alone causes the refusal.
    EXPECT_EQ(Arg_GetRef(args, 6, 1, kDsMap, false), -1);
    EXPECT_EQ(Arg_GetRef(args, 6, 3, kDsMap, false), -1);
    EXPECT_EQ(Arg_GetRef(args, 6, 4, kDsMap, false), -1);
    EXPECT_EQ(TakeErrors(),
              "test_fn argument 2 incorrect type (ds_list) expecting a ds_map|"
              "test_fn argument 4 incorrect type (undefined) expecting a ds_map|"
              "test_fn argument 5 incorrect type (struct) expecting a ds_map");
    // The last parameter silences the message; the result is still -1.
    EXPECT_EQ(Arg_GetRef(args, 6, 1, kDsMap, true), -1);
    EXPECT_EQ(TakeErrors(), "");

    // Five slots with a hole at 3, to tell an index past the end from one inside the range whose
    // slot is empty.
    const void* exists[] = {&plain, &plain, &plain, nullptr, &plain};
    EXPECT_EQ(Arg_GetRefIndexChecked(args, 6, 0, kDsMap, 5, exists, false, false), 2);
    EXPECT_EQ(Arg_GetRefIndexChecked(args, 6, 2, kDsMap, 5, exists, false, false), 4);
    EXPECT_EQ(TakeErrors(), "");
    EXPECT_EQ(Arg_GetRefIndexChecked(args, 6, 5, kDsMap, 5, exists, false, false), -1);
    EXPECT_EQ(TakeErrors(),
              "test_fn argument 6 invalid reference to (ds_map) - requested 9 max is 5");
    RValue three = Int32(3);
    // Index 3 is below the count of 5 and fails because its slot is null, yet the message is
    // worded like the one for a range error.
    EXPECT_EQ(Arg_GetRefIndexChecked(&three, 1, 0, kDsMap, 5, exists, false, false), -1);
    EXPECT_EQ(TakeErrors(),
              "test_fn argument 1 invalid reference to (ds_map) - requested 3 max is 5");
    // The first flag lets an index through that fails the check, so 9 is returned. The second
    // keeps the refusal and drops the message.
    EXPECT_EQ(Arg_GetRefIndexChecked(args, 6, 5, kDsMap, 5, exists, true, false), 9);
    EXPECT_EQ(Arg_GetRefIndexChecked(args, 6, 5, kDsMap, 5, nullptr, false, true), -1);
    EXPECT_EQ(TakeErrors(), "");

    // Here a predicate decides in place of a table and a count. A null predicate accepts the
    // index, so 9 passes below until the predicate is given.
    auto even = [](int32_t index) { return index % 2 == 0; };
    EXPECT_EQ(Arg_GetRefIndexValidated(args, 6, 0, kDsMap, even, false, false), 2);
    EXPECT_EQ(Arg_GetRefIndexValidated(args, 6, 5, kDsMap, nullptr, false, false), 9);
    EXPECT_EQ(TakeErrors(), "");
    EXPECT_EQ(Arg_GetRefIndexValidated(args, 6, 5, kDsMap, even, false, false), -1);
    EXPECT_EQ(TakeErrors(), "test_fn argument 6 invalid reference to (ds_map) - requested 9");
}

TEST_F(Arguments, InstanceContextAndMethodCalls) {
    FakeObject instance{OBJECT_KIND_INSTANCE, 100001};
    FakeObject plain;
    EXPECT_TRUE(Function_RequireInstance(AsObject(&instance)));
    EXPECT_FALSE(Function_RequireInstance(AsObject(&plain)));
    EXPECT_FALSE(Function_RequireInstance(nullptr));
    EXPECT_EQ(TakeErrors(),
              "test_fn() must be called in an instance context|test_fn() must be called in an "
              "instance context");

    FakeObject self{OBJECT_KIND_INSTANCE, 100002};
    FakeObject other{OBJECT_KIND_INSTANCE, 100003};
    FakeObject unbound{OBJECT_KIND_METHOD};
    FakeObject bound{OBJECT_KIND_METHOD};
    // Binding is the one difference between the two methods, and it decides which objects the call
    // sees.
    bound.boundSelf = &plain;
    RValue result;
    RValue args[] = {Real(1), Real(2)};

    RValue method = Struct(&unbound);
    // An unbound method runs with the self and other of the caller. The return value is 0 when the
    // call was made and 1 when the value is not a method.
    EXPECT_EQ(Method_Invoke(AsObject(&self), AsObject(&other), &result, &method, 2, args), 0);
    EXPECT_EQ(calledSelf, AsObject(&self));
    EXPECT_EQ(calledOther, AsObject(&other));
    EXPECT_EQ(result.v32, 2);

    method = Struct(&bound);
    // A bound method runs on its bound object, and the caller's self moves into the place of
    // other. The other passed in, 100003, is not seen by the call.
    EXPECT_EQ(Method_Invoke(AsObject(&self), AsObject(&other), &result, &method, 0, nullptr), 0);
    EXPECT_EQ(calledSelf, AsObject(&plain));
    EXPECT_EQ(calledOther, AsObject(&self));

    RValue notMethod = Struct(&plain);
    EXPECT_EQ(Method_Invoke(AsObject(&self), AsObject(&other), &result, &notMethod, 0, nullptr), 1);
    RValue number = Real(3);
    EXPECT_EQ(Method_Invoke(AsObject(&self), AsObject(&other), &result, &number, 0, nullptr), 1);
    // One call for each method: the two refused values ran nothing.
    EXPECT_EQ(unbound.calls + bound.calls, 2);
}

}  // namespace
