// Reading async_load the way game code does, for the handlers of
// asynchronous events in harness tests.
#pragma once

#include <string>
#include <vector>

#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/vm/builtin_variables.h"
#include "tests/support/call_registered.h"

// The value of async_load (the caller releases it).
inline RValue AsyncLoad() {
    const BuiltinVariable* variable = Variable_BuiltIn_Entry(Variable_BuiltIn_Find("async_load"));
    RValue value{};
    RValue_InitUnset(&value);
    if (variable != nullptr && variable->getter != nullptr) variable->getter(nullptr, ARRAY_NO_INDEX, &value);
    return value;
}

// The value under the key of async_load's map, through ds_map_find_value
// (the caller releases it).
inline RValue AsyncLoadFind(const char* key, CInstance* self) {
    std::vector<RValue> args(2);
    args[0] = AsyncLoad();
    RValue_InitUndefined(&args[1]);
    Value_SetString(&args[1], key);
    RValue found = CallRegistered("ds_map_find_value", args, self);
    for (RValue& arg : args) RValue_Free(&arg);
    return found;
}

// The real under the key of async_load's map; -1 when the value is not a
// real.
inline double AsyncLoadReal(const char* key, CInstance* self) {
    RValue found = AsyncLoadFind(key, self);
    const double real = RValue_Kind(&found) == VALUE_REAL ? found.real : -1;
    RValue_Free(&found);
    return real;
}

// The text under the key of async_load's map; "" when the value is not a
// text.
inline std::string AsyncLoadText(const char* key, CInstance* self) {
    RValue found = AsyncLoadFind(key, self);
    std::string text = RValue_GetStringOrEmpty(&found);
    RValue_Free(&found);
    return text;
}
