// Calls a registered built-in by name the way the runner's own callers do:
// straight through the registry, with no self or other and a result preset
// to undefined. A missing name fails the test and answers undefined.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runner/core/instance.h"
#include "runner/core/reference.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/vm/function_registry.h"

// The arguments stay the caller's; the result is the caller's to release.
// With an instance, it is both self and other.
inline RValue CallRegistered(const char* name, std::vector<RValue>& args, CInstance* self = nullptr) {
    int32_t index = -1;
    EXPECT_TRUE(Function_FindByName(name, &index)) << name;
    const char* found = nullptr;
    BuiltinFunction function = nullptr;
    int32_t argc = 0;
    EXPECT_TRUE(Function_GetInfo(index, &found, &function, &argc)) << name;
    RValue result{};
    RValue_InitUndefined(&result);
    if (function != nullptr) {
        function(result, self, self, static_cast<int>(args.size()),
                 args.empty() ? nullptr : args.data());
    }
    return result;
}

// Calls with arguments it takes and releases; the result is the caller's.
inline RValue CallRegisteredTaking(const char* name, std::vector<RValue> args) {
    RValue result = CallRegistered(name, args);
    for (RValue& arg : args) RValue_Free(&arg);
    return result;
}

// The body registered under a name; null (and a failure) when none is.
inline BuiltinFunction RegisteredBody(const char* name) {
    int32_t index = -1;
    EXPECT_TRUE(Function_FindByName(name, &index)) << name;
    const char* found = nullptr;
    BuiltinFunction function = nullptr;
    int32_t argc = 0;
    Function_GetInfo(index, &found, &function, &argc);
    return function;
}

// Real arguments made from numbers.
inline std::vector<RValue> RealArguments(const std::vector<double>& numbers) {
    std::vector<RValue> args(numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) RValue_InitReal(&args[i], numbers[i]);
    return args;
}

// Calls with real arguments and answers the real result, or -12345 when the
// result is not a real.
inline double CallRegisteredReal(const char* name, const std::vector<double>& numbers) {
    std::vector<RValue> args = RealArguments(numbers);
    RValue result = CallRegistered(name, args);
    const double real = result.kind == VALUE_REAL ? result.real : -12345;
    RValue_Free(&result);
    return real;
}

// A real argument.
inline RValue RealArgument(double x) {
    RValue v{};
    RValue_InitReal(&v, x);
    return v;
}

// A string argument holding a copy of the text.
inline RValue TextArgument(const char* text) {
    RValue v{};
    Value_SetString(&v, text);
    return v;
}

// The instance's variable, read through variable_instance_get; the caller
// releases it.
inline RValue InstanceVariable(CInstance* instance, const char* name) {
    std::vector<RValue> args(2);
    RValue_InitReal(&args[0], instance->id);
    args[1] = TextArgument(name);
    RValue value = CallRegistered("variable_instance_get", args, instance);
    RValue_Free(&args[1]);
    return value;
}

// A struct value's real member by name, or -1 when the value is no struct
// or the member no real.
inline double StructMemberReal(const RValue* value, const char* name) {
    if (RValue_Kind(value) != VALUE_OBJECT || value->obj == nullptr) return -1;
    const RValue* member = value->obj->FindMemberByName(name);
    return member != nullptr && RValue_Kind(member) == VALUE_REAL ? member->real : -1;
}

// Calls with the given arguments, released afterwards (also when the call
// raises); the result is the caller's to release.
inline RValue CallReleasing(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
    struct Release {
        std::vector<RValue>& args;
        ~Release() {
            for (RValue& a : args) RValue_Free(&a);
        }
    } release{args};
    return CallRegistered(name, args, self);
}

// A result's real value (0 for any other kind), the result released.
inline double RealResult(RValue result) {
    const double value = RValue_Kind(&result) == VALUE_REAL ? result.real : 0;
    RValue_Free(&result);
    return value;
}

// A number, or a reference's index; -99 for any other kind.
inline double NumberOrRefIndex(const RValue* value) {
    if (RValue_Kind(value) == VALUE_REF) return RValue_RefIndex(value);
    return RValue_Kind(value) == VALUE_REAL ? value->real : -99;
}

// Calls with the arguments, released afterwards; the result as a number
// (NumberOrRefIndex), an array answering its length.
inline double CallNumber(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
    RValue result = CallReleasing(name, std::move(args), self);
    double value = NumberOrRefIndex(&result);
    if (RValue_Kind(&result) == VALUE_ARRAY) value = result.arr != nullptr ? result.arr->length : 0;
    RValue_Free(&result);
    return value;
}

// One string argument.
inline std::vector<RValue> TextArguments(const char* text) {
    std::vector<RValue> args(1);
    args[0] = TextArgument(text);
    return args;
}

// Calls each built-in named first in its row with the row's other texts as
// arguments, in order, results released (a game's create event in tests).
inline void CallEachWithTexts(const std::vector<std::vector<std::string>>& calls, CInstance* self) {
    for (const std::vector<std::string>& call : calls) {
        std::vector<RValue> args;
        for (size_t i = 1; i < call.size(); ++i) args.push_back(TextArgument(call[i].c_str()));
        RealResult(CallReleasing(call[0].c_str(), args, self));
    }
}
