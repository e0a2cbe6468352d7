// Script values for calling built-ins from the data tests: a number, a text,
// a reference or undefined, released when the argument goes out of scope;
// and a call of a built-in by name through its area's row tables.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "runner/core/builtin_row.h"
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

// A built-in's result: its kind and its real (numbers and bools) or text.
struct RowResult {
    uint32_t kind = VALUE_UNDEFINED;
    double real = 0;
    std::string text;
};

// Calls the row of that name in the tables with the arguments (borrowed);
// a test failure and an undefined result when no table has it.
inline RowResult CallRow(std::initializer_list<std::span<const BuiltinRow>> tables,
                         const char* name, std::initializer_list<Arg> args) {
    std::vector<RValue> values;
    for (const Arg& a : args) values.push_back(a.v);
    for (std::span<const BuiltinRow> rows : tables) {
        for (const BuiltinRow& row : rows) {
            if (std::strcmp(row.name, name) != 0) continue;
            RValue result{};
            RValue_InitUndefined(&result);
            row.function(result, nullptr, nullptr, static_cast<int>(values.size()), values.data());
            RowResult out;
            out.kind = RValue_Kind(&result);
            if (out.kind == VALUE_REAL || out.kind == VALUE_BOOL) out.real = result.real;
            if (out.kind == VALUE_STRING && result.str != nullptr && result.str->text != nullptr) {
                out.text.assign(result.str->text, size_t(SharedString_Length(result.str)));
            }
            RValue_Free(&result);
            return out;
        }
    }
    ADD_FAILURE() << "no built-in " << name;
    return {};
}
