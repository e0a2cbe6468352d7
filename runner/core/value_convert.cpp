// Value conversions to C types, kind names and the text parsers' reporting forms.
#include "runner/core/value_convert.h"

#include <cmath>
#include <cstdlib>

#include "runner/core/log.h"
#include "runner/core/number_text.h"
#include "runner/core/shared_string.h"
#include "runner/core/string_parse.h"
#include "runner/core/value_hooks.h"

namespace {

// Null both when the value has no shared string and when the shared string has no text. The string
// cases below test for it first and answer false or 0 without raising an error.
const char* TextOf(const RValue* value) {
    return value->str != nullptr ? value->str->text : nullptr;
}

// Gives 0 when no instanceId hook is installed. The hook itself answers an int32, so
// RValue_ToInt32 can cast the widened id back without losing bits.
int64_t InstanceId(const ZQObjectBase* object) {
    const ValueHooks& hooks = Value_Hooks();
    return hooks.instanceId != nullptr ? hooks.instanceId(object) : 0;
}

}  // namespace

int64_t Real_TruncateToInt64(double real) {
    // The test is negated so that NaN, which fails both comparisons, is caught as well. The upper
    // bound is exclusive because 2^63 does not fit in an int64, while -2^63 does. Casting a double
    // outside the range is undefined in C++, so the check must come before the cast.
    if (!(real >= -9223372036854775808.0 && real < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(real);
}

int32_t Real_TruncateToInt32(double real) {
    // Both bounds lie one past the int32 range and are exclusive, so a fraction that truncates
    // into the range is kept: -2147483648.9 gives -2147483648 and 2147483647.9 gives 2147483647.
    if (!(real > -2147483649.0 && real < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(real);
}

int32_t Real_ClampToInt32(double real) {
    // NaN is the one value that differs from itself. It would pass both range tests below and
    // reach the cast, which is undefined for it.
    if (real != real) return 0;
    if (real <= -2147483648.0) return INT32_MIN;
    if (real >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(real);
}

bool RValue_IsNumber(const RValue* value) {
    switch (RValue_Kind(value)) {
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL:
            return true;
        default:
            return false;
    }
}

bool RValue_ToBool(const RValue* value) {
    switch (RValue_Kind(value)) {
        case VALUE_REAL:
        case VALUE_BOOL:
            // The comparison is strict: 0.5 is false and 0.51 is true. Negative numbers and NaN
            // are false too.
            return value->real > 0.5;
        case VALUE_STRING: {
            const char* text = TextOf(value);
            if (text == nullptr) return false;
            int32_t flag = 0;
            if (!String_ToBool(text, &flag))
                Core_RaiseError("unable to convert string \"%s\" to bool", text);
            return flag != 0;
        }
        case VALUE_ARRAY:
            Core_RaiseError("bool argument is array");
            return false;
        case VALUE_PTR:
            return value->ptr != nullptr;
        case VALUE_UNDEFINED:
            return false;
        case VALUE_OBJECT:
            return value->obj != nullptr;
        case VALUE_INT32:
        case VALUE_REF:
            // Negative integers are false, unlike in C: -1 gives false.
            return value->v32 > 0;
        case VALUE_INT64:
            return value->v64 > 0;
        case VALUE_UNSET:
            Core_RaiseError("bool argument is unset");
            return false;
        default:
            Core_RaiseError("bool argument incorrect type %d",
                            static_cast<int>(RValue_Kind(value)));
            return false;
    }
}

int32_t RValue_ToInt32(const RValue* value) {
    switch (RValue_Kind(value)) {
        case VALUE_REAL:
        case VALUE_BOOL:
            // NaN and reals outside the range come out as INT32_MIN, so 3000000000.0 gives
            // -2147483648 rather than wrapping or saturating.
            return Real_TruncateToInt32(value->real);
        case VALUE_STRING: {
            const char* text = TextOf(value);
            if (text == nullptr) return 0;
            int32_t number = 0;
            if (!String_ParseInt32(text, &number))
                Core_RaiseError("unable to convert string \"%s\" to integer", text);
            return number;
        }
        case VALUE_ARRAY:
            Core_RaiseError("I32 argument is array");
            return 0;
        case VALUE_UNDEFINED:
            Core_RaiseError("I32 argument is undefined");
            return 0;
        case VALUE_OBJECT:
            // Instances stand for their id in numeric use. Plain structs and method structs fall
            // through to the error.
            if (Value_IsInstance(value->obj)) return static_cast<int32_t>(InstanceId(value->obj));
            Core_RaiseError("I32 argument incorrect type %d", static_cast<int>(VALUE_OBJECT));
            return 0;
        case VALUE_PTR:
        case VALUE_INT32:
        case VALUE_REF:
        case VALUE_INT64:
            // Wider payloads lose their upper half: an int64 of 4294967297 (2^32 + 1) gives 1.
            return value->v32;
        case VALUE_UNSET:
            Core_RaiseError("I32 argument is unset");
            return 0;
        default:
            Core_RaiseError("I32 argument incorrect type %d", static_cast<int>(RValue_Kind(value)));
            return 0;
    }
}

int64_t RValue_ToInt64(const RValue* value) {
    switch (RValue_Kind(value)) {
        case VALUE_REAL:
        case VALUE_BOOL: {
            double real = value->real;
            // Handled before truncation, which would turn NaN and positive infinity into
            // INT64_MIN. Finite reals outside the range, such as 1e300, still go on to
            // Real_TruncateToInt64 and give INT64_MIN.
            if (Double_IsNonFinite(&real)) {
                if (std::isnan(real)) return 0;
                return real > 0 ? INT64_MAX : INT64_MIN;
            }
            return Real_TruncateToInt64(real);
        }
        case VALUE_STRING: {
            const char* text = TextOf(value);
            if (text == nullptr) return 0;
            int64_t number = 0;
            if (!String_ParseInt64(text, &number))
                Core_RaiseError("unable to convert string \"%s\" to int64", text);
            return number;
        }
        case VALUE_ARRAY:
            Core_RaiseError("INT64 argument is array");
            return 0;
        case VALUE_UNDEFINED:
            Core_RaiseError("I64 argument is undefined");
            return 0;
        case VALUE_OBJECT:
            if (Value_IsInstance(value->obj)) return InstanceId(value->obj);
            Core_RaiseError("I64 argument incorrect type %d", static_cast<int>(VALUE_OBJECT));
            return 0;
        case VALUE_INT32:
        case VALUE_REF:
            return value->v32;
        case VALUE_PTR:
        case VALUE_INT64:
            return value->v64;
        case VALUE_UNSET:
            Core_RaiseError("I64 argument is unset");
            return 0;
        default:
            Core_RaiseError("I64 argument incorrect type %d", static_cast<int>(RValue_Kind(value)));
            return 0;
    }
}

int64_t RValue_ToPointer(const RValue* value) {
    switch (RValue_Kind(value)) {
        case VALUE_REAL:
        case VALUE_BOOL:
            return Real_TruncateToInt64(value->real);
        case VALUE_STRING: {
            const char* text = TextOf(value);
            // Base 16 with an optional 0x prefix, so "ff" and "0xff" both give 255. Text that does
            // not start with a hexadecimal number gives 0 with no error, unlike RValue_ToInt64.
            return text != nullptr ? static_cast<int64_t>(std::strtoll(text, nullptr, 16)) : 0;
        }
        case VALUE_ARRAY:
        case VALUE_PTR:
        case VALUE_OBJECT:
        case VALUE_INT64:
            // The 64 payload bits are taken as they are, so objects of any object kind are
            // accepted here, not just instances.
            return value->v64;
        case VALUE_INT32:
        case VALUE_REF:
            return value->v32;
        case VALUE_UNDEFINED:
            Core_RaiseError("PTR argument is undefined");
            return 0;
        case VALUE_UNSET:
            Core_RaiseError("PTR argument is unset");
            return 0;
        default:
            Core_RaiseError("PTR argument incorrect type %d", static_cast<int>(RValue_Kind(value)));
            return 0;
    }
}

double RValue_ToReal(const RValue* value) {
    switch (RValue_Kind(value)) {
        case VALUE_REAL:
        case VALUE_BOOL:
            return value->real;
        case VALUE_STRING: {
            const char* text = TextOf(value);
            if (text == nullptr) return 0;
            double number = 0;
            if (!String_ParseNumber(text, &number))
                Core_RaiseError("unable to convert string \"%s\" to number", text);
            return number;
        }
        case VALUE_OBJECT:
            if (Value_IsInstance(value->obj)) return static_cast<double>(InstanceId(value->obj));
            // A struct that is not an instance shares the error below with arrays, pointers,
            // undefined and the remaining kinds.
            break;
        case VALUE_INT32:
        case VALUE_REF:
            return value->v32;
        case VALUE_INT64:
            // A double holds integers exactly up to 2^53; larger ones may round, so
            // 9007199254740993 becomes 9007199254740992.
            return static_cast<double>(value->v64);
        case VALUE_UNSET:
            Core_RaiseError("REAL argument is unset");
            return 0;
        default:
            break;
    }
    // Names the kind in words instead of printing its code, so a method struct is reported as
    // "method".
    Core_RaiseError("REAL argument incorrect type %s", RValue_KindName(value));
    return 0;
}

bool RValue_AsBool(const RValue* value) {
    return RValue_ToBool(value);
}
int32_t RValue_AsInt32(const RValue* value) {
    return RValue_ToInt32(value);
}
int64_t RValue_AsInt64(const RValue* value) {
    return RValue_ToInt64(value);
}
// Reads a real's payload directly and leaves the other kinds to RValue_ToReal.
double RValue_AsReal(const RValue* value) {
    return RValue_Kind(value) == VALUE_REAL ? value->real : RValue_ToReal(value);
}

// Sets *failed on failure but does not clear it on success, so the caller must start it at false.
// One flag can therefore gather the outcome of several parses.
double String_ToReal(const char* text, bool report, bool* failed) {
    double number = 0;
    if (!String_ParseNumber(text, &number)) {
        *failed = true;
        // The flag is already set at this point, so it holds even if the raise does not return.
        // Null text is printed as "" because %s needs a valid pointer.
        if (report)
            Core_RaiseError("unable to convert string \"%s\" to float",
                            text != nullptr ? text : "");
    }
    return number;
}

int64_t String_ToInt64(const char* text, bool report, bool* failed) {
    int64_t number = 0;
    if (!String_ParseInt64(text, &number)) {
        *failed = true;
        if (report)
            Core_RaiseError("unable to convert string \"%s\" to int64",
                            text != nullptr ? text : "");
    }
    return number;
}

const char* RValue_KindName(const RValue* value) {
    // Indexed by kind code, so the order matters: 0 is "number", 7 is "int32" and 15 is "ref". A
    // new kind needs its entry here and a higher bound in the return below.
    static const char* const kNames[] = {
        "number", "string", "array", "ptr",      "vec3", "undefined", "struct",   "int32",
        "vec4",   "vec44",  "int64", "accessor", "null", "bool",      "iterator", "ref"};
    uint32_t kind = RValue_Kind(value);
    // Method structs have the same value kind as other structs, so the object itself must be
    // asked. Without the objectKind hook they are named "struct".
    if (kind == VALUE_OBJECT && value->obj != nullptr &&
        Value_ObjectKind(value->obj) == OBJECT_KIND_METHOD) {
        return "method";
    }
    return kind < 16 ? kNames[kind] : "unknown";
}
