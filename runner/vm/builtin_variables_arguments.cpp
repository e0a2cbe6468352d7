// The argument and constant built-in variables, and the current argument list.
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "runner/core/rvalue.h"
#include "runner/core/value_array.h"
#include "runner/vm/argument_list.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/runtime_variable_hooks.h"
#include "runner/vm/vm_error.h"

// Serves the script argument variables from g_CurrentArguments, a list of pointers to the values
// of the running call, so an assignment to an argument changes the value the list points to. The
// indexed form argument[i] and the named forms share this list, and their getters and setters
// check its count before they touch an entry. The constants need no state, and debug_mode asks a
// runtime hook. Variable_BuiltIn_RegisterRuntimeArguments adds them to the registry, and the order
// of its calls gives each variable its index.
CurrentArgumentList g_CurrentArguments;
bool g_ArgumentRelative = false;

namespace {

constexpr int32_t kNamedArguments = 16;
const char* const kNotProvided = "illegal access of argument, argument is not provided to script";

// Returns false so that a getter or setter can raise the error and leave in one statement.
bool RaiseNotProvided() {
    VM_RaiseError("%s", kNotProvided);
    return false;
}

bool GetArgumentRelative(ZQObjectBase*, int32_t, RValue* result) {
    RValue_AssignReal(result, g_ArgumentRelative ? 1.0 : 0.0);
    return true;
}

bool GetArgument(ZQObjectBase*, int32_t arrayIndex, RValue* result) {
    // Reading past the arguments given is an error in this form: with two arguments, argument[2]
    // raises, while argument2 gives undefined.
    if (arrayIndex < 0 || arrayIndex >= g_CurrentArguments.count) return RaiseNotProvided();
    RValue_Assign(result, g_CurrentArguments.values[arrayIndex]);
    return true;
}

bool SetArgument(ZQObjectBase*, int32_t arrayIndex, const RValue* value) {
    int32_t i = arrayIndex;
    // An index outside 0 to 15 falls back to argument 0: argument[16] = 5 writes argument 0, and
    // raises only when the call has no arguments.
    if (i < 0 || i >= kNamedArguments) i = 0;
    // The list holds only the arguments given: writing past them would
    // write outside the caller's block.
    if (i >= g_CurrentArguments.count) return RaiseNotProvided();
    RValue_Assign(g_CurrentArguments.values[i], value);
    return true;
}

template <int32_t K>
bool GetArgumentK(ZQObjectBase* self, int32_t arrayIndex, RValue* result) {
    if (g_CurrentArguments.count <= K) {
        RValue_Free(result);
        RValue_InitUndefined(result);
        return true;
    }
    // Here arrayIndex goes into the argument's own value, not into the argument list: argument0[3]
    // asks for element 3 of the array held by argument 0.
    return Array_ReadElement(result, g_CurrentArguments.values[K], self, arrayIndex, false, false);
}

template <int32_t K>
bool SetArgumentK(ZQObjectBase* self, int32_t arrayIndex, const RValue* value) {
    if (g_CurrentArguments.count <= K) return RaiseNotProvided();
    Array_SetElement(g_CurrentArguments.values[K], value, self, arrayIndex);
    return true;
}

bool GetArgumentCount(ZQObjectBase*, int32_t, RValue* result) {
    RValue_AssignReal(result, g_CurrentArguments.count);
    return true;
}

bool GetDebugMode(ZQObjectBase*, int32_t, RValue* result) {
    const RuntimeVariableHooks& hooks = RuntimeVariables_Hooks();
    RValue_AssignReal(result, hooks.debugMode && hooks.debugMode() ? 1.0 : 0.0);
    return true;
}

bool GetPointer(RValue* result, intptr_t address) {
    // The fields below are overwritten directly, so whatever result holds must be released first.
    RValue_Free(result);
    result->ptr = reinterpret_cast<void*>(address);
    result->flags = 0;
    result->kind = VALUE_PTR;
    return true;
}

bool GetPointerInvalid(ZQObjectBase*, int32_t, RValue* result) {
    return GetPointer(result, -1);
}
bool GetPointerNull(ZQObjectBase*, int32_t, RValue* result) {
    return GetPointer(result, 0);
}

bool GetUndefined(ZQObjectBase*, int32_t, RValue* result) {
    RValue_Free(result);
    RValue_InitUndefined(result);
    return true;
}

bool GetNaN(ZQObjectBase*, int32_t, RValue* result) {
    // The bits of a positive quiet NaN, copied with memcpy because reading an integer through a
    // double pointer is undefined behaviour.
    const uint64_t bits = 0x7FF8000000000000ull;
    double nan;
    std::memcpy(&nan, &bits, sizeof nan);
    RValue_AssignReal(result, nan);
    return true;
}

bool GetInfinity(ZQObjectBase*, int32_t, RValue* result) {
    RValue_AssignReal(result, std::numeric_limits<double>::infinity());
    return true;
}

// The fold over the comma operator runs from left to right, so argument0 to argument15 get
// consecutive indexes in that order.
template <int32_t... K>
void AddNamedArguments(std::integer_sequence<int32_t, K...>) {
    static const char* const names[] = {"argument0",  "argument1",  "argument2",  "argument3",
                                        "argument4",  "argument5",  "argument6",  "argument7",
                                        "argument8",  "argument9",  "argument10", "argument11",
                                        "argument12", "argument13", "argument14", "argument15"};
    (Variable_BuiltIn_Add(names[K], GetArgumentK<K>, SetArgumentK<K>), ...);
}

}  // namespace

void Variable_BuiltIn_RegisterRuntimeArguments() {
    Variable_BuiltIn_Add("argument_relative", GetArgumentRelative, nullptr);
    Variable_BuiltIn_Add("argument", GetArgument, SetArgument);
    AddNamedArguments(std::make_integer_sequence<int32_t, kNamedArguments>{});
    Variable_BuiltIn_Add("argument_count", GetArgumentCount, nullptr);
    Variable_BuiltIn_Add("debug_mode", GetDebugMode, nullptr);
    Variable_BuiltIn_Add("pointer_invalid", GetPointerInvalid, nullptr);
    Variable_BuiltIn_Add("pointer_null", GetPointerNull, nullptr);
    Variable_BuiltIn_Add("undefined", GetUndefined, nullptr);
    Variable_BuiltIn_Add("NaN", GetNaN, nullptr);
    Variable_BuiltIn_Add("infinity", GetInfinity, nullptr);
}
