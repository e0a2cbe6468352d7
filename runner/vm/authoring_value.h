// Game code authoring: an owning script value for native game code. It
// releases what it holds, copies with the runtime's counted copy and moves
// without touching reference counts, so that game code never pairs
// initialisers and releases by hand. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_convert.h"

namespace vnl {

class Value {
public:
    Value() { RValue_InitUndefined(&v_), v_.flags = 0; }
    Value(double real) : Value() { RValue_InitReal(&v_, real); }
    Value(int32_t number) : Value() { RValue_InitReal(&v_, number); }
    Value(bool flag) : Value() { RValue_InitBool(&v_, flag); }
    Value(const char* text) : Value() { Value_SetString(&v_, text); }
    Value(const std::string& text) : Value(text.c_str()) {}
    Value(const Value& other) : Value() { RValue_CopyConstruct(&v_, &other.v_); }
    Value(Value&& other) noexcept : v_(other.v_) {
        RValue_InitUndefined(&other.v_), other.v_.flags = 0;
    }
    Value& operator=(const Value& other) {
        RValue_Assign(&v_, &other.v_);
        return *this;
    }
    Value& operator=(Value&& other) noexcept {
        if (this != &other) {
            RValue_Free(&v_);
            v_ = other.v_;
            RValue_InitUndefined(&other.v_), other.v_.flags = 0;
        }
        return *this;
    }
    ~Value() { RValue_Free(&v_); }

    // A counted copy of a runtime value.
    static Value Copy(const RValue* value) {
        Value copy;
        if (value) RValue_CopyConstruct(&copy.v_, value);
        return copy;
    }
    // Takes over a value the caller owned (nothing is copied or released).
    static Value Adopt(const RValue& raw) {
        Value adopted;
        adopted.v_ = raw;
        return adopted;
    }

    RValue* Raw() { return &v_; }
    const RValue* Raw() const { return &v_; }
    uint32_t Kind() const { return RValue_Kind(&v_); }
    bool IsUndefined() const { return Kind() == VALUE_UNDEFINED; }
    // Conversions as built-ins read their arguments (errors are raised).
    double Real() const { return RValue_ToReal(&v_); }
    int32_t Int() const { return RValue_ToInt32(&v_); }
    bool Bool() const { return RValue_ToBool(&v_); }
    // The text of a string value; "" for any other kind.
    std::string Text() const {
        if (Kind() != VALUE_STRING || !v_.str || !v_.str->text) return std::string();
        return v_.str->text;
    }
    // The object of a struct or method value, else null.
    ZQObjectBase* Object() const { return Kind() == VALUE_OBJECT ? v_.obj : nullptr; }

private:
    RValue v_;
};

}  // namespace vnl
