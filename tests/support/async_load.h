// Reading async_load the way game code does, for the handlers of
// asynchronous events in harness tests.
#pragma once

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

// The real under the key of async_load's map, through ds_map_find_value;
// -1 when the value is not a real.
inline double AsyncLoadReal(const char* key, CInstance* self) {
    std::vector<RValue> args(2);
    args[0] = AsyncLoad();
    RValue_InitUndefined(&args[1]);
    Value_SetString(&args[1], key);
    RValue found = CallRegistered("ds_map_find_value", args, self);
    const double real = RValue_Kind(&found) == VALUE_REAL ? found.real : -1;
    RValue_Free(&found);
    for (RValue& arg : args) RValue_Free(&arg);
    return real;
}
