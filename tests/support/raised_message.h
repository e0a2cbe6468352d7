// Runs a body and answers the message of the script error it raises ("" when
// it raises none), for tests of built-ins' runtime errors.
#pragma once

#include <functional>
#include <string>

#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/vm/vnl_exception.h"

inline std::string RaisedMessage(const std::function<void()>& body) {
    try {
        body();
    } catch (const ScriptException& thrown) {
        const RValue* message = ZQVNLException_Member(thrown.Value(), "message");
        if (message && RValue_Kind(message) == VALUE_STRING && message->str && message->str->text) {
            return message->str->text;
        }
        return "<no message>";
    }
    return "";
}
