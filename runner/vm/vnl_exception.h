// The script exception: the ZQVNLException struct that describes a runtime
// error to script code, and the native exception that carries a thrown
// script value up to a try block or the fatal-error handler. Main thread.
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"

// The native exception: owns a counted copy of the thrown value.
class ScriptException {
public:
    explicit ScriptException(const RValue* value);
    ScriptException(const ScriptException& other);
    ScriptException& operator=(const ScriptException&) = delete;
    ~ScriptException();

    // The thrown value.
    const RValue* Value() const { return &value_; }

private:
    RValue value_;
};

// Makes result (raw storage) a new ZQVNLException struct: its own prototype
// of class "[[ZQVNLException]]", and the members message, longMessage,
// script, line and stacktrace (count texts, innermost frame first), in that order.
void ZQVNLException_Create(RValue* result, const char* message, const char* longMessage,
                           const char* script, int32_t line, const char* const* stack,
                           int32_t count);
// True when the value is a struct of class "ZQVNLException".
bool ZQVNLException_Is(const RValue* value);
// The member of a ZQVNLException (or any struct) by name, or null.
const RValue* ZQVNLException_Member(const RValue* value, const char* name);
