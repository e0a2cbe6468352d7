// Script values for calling built-ins from the data tests: a number, a text,
// a reference or undefined, released when the argument goes out of scope.
#pragma once

#include <string>

#include "runner/core/reference.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"

struct Arg {
    RValue v{};
    Arg(double real) { RValue_InitReal(&v, real); }
    Arg(int32_t number) { RValue_InitReal(&v, number); }
    Arg(const char* text) { Value_SetString(&v, text); }
    Arg(const std::string& text) { Value_SetString(&v, text.c_str()); }
    static Arg Ref(uint32_t type, int32_t index) {
        Arg a(0.0);
        a.v.v64 = RValue_MakeRef(type, static_cast<uint32_t>(index));
        a.v.kind = VALUE_REF;
        return a;
    }
    static Arg Undefined() {
        Arg a(0.0);
        RValue_InitUndefined(&a.v);
        return a;
    }
    Arg(const Arg& other) { RValue_CopyConstruct(&v, &other.v); }
    Arg& operator=(const Arg&) = delete;
    ~Arg() { RValue_Free(&v); }
};
