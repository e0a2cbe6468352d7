// Argument readers of built-in functions and their messages.
#include "runner/core/arguments.h"

#include <cstring>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/core/reference.h"
#include "runner/core/shared_string.h"
#include "runner/core/string_parse.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_hooks.h"

namespace {

// Turns the loosely typed arguments of a built-in call into C types. The readers fetch a value
// through ArgumentAt, which supplies undefined for missing positions, and then switch on its kind;
// the number readers also accept numeric text. A value that fits no case raises an error naming
// the current built-in and yields a fallback such as 0, -1, null or empty text, which the caller
// must cope with. Rendered text and wrapped functions are placed in nursery memory. The index
// readers build on Arg_GetRef, and Method_Invoke calls a method value.
constexpr int32_t kScriptRefType = 0x1000005;

// Handed out by address for missing arguments, so it has static lifetime and must not be written
// through a cast.
const RValue kUndefinedArgument = [] {
    RValue value{};
    RValue_InitUndefined(&value);
    return value;
}();

// Missing arguments read as undefined, as in script code.
const RValue* ArgumentAt(const RValue* args, int32_t count, int32_t index) {
    if (args == nullptr || index < 0 || index >= count) return &kUndefinedArgument;
    return &args[index];
}

void RaiseWrongType(const RValue* value, int32_t index, const char* expecting) {
    Core_RaiseError("%s argument %d incorrect type (%s) expecting a %s",
                    Value_CurrentFunctionName(), index + 1, RValue_KindName(value), expecting);
}

// Text whose first character is a digit (or, when allowed, "-" and a digit).
bool IsNumericText(const RValue* value, bool allowMinus) {
    if (RValue_Kind(value) != VALUE_STRING || value->str == nullptr || value->str->text == nullptr)
        return false;
    const char* text = value->str->text;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // Only the start is tested, so "12abc" passes while ".5" and "+5" do not. text[1] is read
    // after a '-' was seen, so at worst it is the terminator.
    return digit(text[0]) || (allowMinus && text[0] == '-' && digit(text[1]));
}

bool IsInstanceValue(const RValue* value) {
    return RValue_Kind(value) == VALUE_OBJECT && Value_IsInstance(value->obj);
}

int32_t InstanceIdOf(const RValue* value) {
    const ValueHooks& hooks = Value_Hooks();
    return hooks.instanceId != nullptr ? hooks.instanceId(value->obj) : 0;
}

// A reader applied to the number that numeric text stands for.
template <typename Reader>
auto ReadNumericText(const RValue* value, bool want64, Reader reader) {
    RValue number;
    number.flags = 0;
    // IsNumericText has to pass first, as the text is used unchecked. The parsed number goes back
    // to the reader that asked, which reads it like any other argument.
    String_ToNumberValue(&number, value->str->text, want64);
    return reader(&number);
}

float ReadFloat(const RValue* value, int32_t index) {
    switch (RValue_Kind(value)) {
        case VALUE_REAL:
        case VALUE_BOOL:
            return static_cast<float>(value->real);
        case VALUE_INT32:
        case VALUE_REF:
            return static_cast<float>(value->v32);
        case VALUE_INT64:
            // Float holds 24 significant bits, so larger integers may be rounded: 16777217 becomes
            // 16777216.
            return static_cast<float>(value->v64);
        default:
            break;
    }
    // This is the one number reader that accepts a leading minus in text: "-2.5" reads as -2.5
    // here and raises in the others.
    if (IsNumericText(value, true)) {
        return ReadNumericText(value, false,
                               [index](const RValue* number) { return ReadFloat(number, index); });
    }
    if (IsInstanceValue(value)) return static_cast<float>(InstanceIdOf(value));
    RaiseWrongType(value, index, "Number (ZQGF)");
    return 0;
}

// Shared by the int32 and uint32 readers, which differ only for negative reals.
bool ReadInteger32(const RValue* value, bool unsignedResult, uint32_t* out) {
    switch (RValue_Kind(value)) {
        case VALUE_REAL:
        case VALUE_BOOL:
            // Real -1.0 gives 4294967295 by either route. Positive reals above the int32 range
            // need the int64 route: 4294967295.0 keeps all its bits there.
            if (unsignedResult && value->real < 0) {
                *out = static_cast<uint32_t>(Real_TruncateToInt32(value->real));
            } else {
                *out = static_cast<uint32_t>(Real_TruncateToInt64(value->real));
            }
            return true;
        case VALUE_INT32:
        case VALUE_REF:
        // An int64 is cut to its low half with no range error, so 4294967298 (2^32 + 2) reads as
        // 2.
        case VALUE_INT64:
            *out = static_cast<uint32_t>(value->v32);
            return true;
        default:
            break;
    }
    if (IsNumericText(value, false)) {
        return ReadNumericText(value, false, [unsignedResult, out](const RValue* number) {
            return ReadInteger32(number, unsignedResult, out);
        });
    }
    if (IsInstanceValue(value)) {
        *out = static_cast<uint32_t>(InstanceIdOf(value));
        return true;
    }
    return false;
}

int64_t ReadInt64(const RValue* value, int32_t index) {
    switch (RValue_Kind(value)) {
        case VALUE_REAL:
        case VALUE_BOOL:
            return Real_TruncateToInt64(value->real);
        case VALUE_INT32:
        case VALUE_REF:
            return value->v32;
        case VALUE_INT64:
            return value->v64;
        default:
            break;
    }
    if (IsNumericText(value, false)) {
        return ReadNumericText(value, true,
                               [index](const RValue* number) { return ReadInt64(number, index); });
    }
    if (IsInstanceValue(value)) return InstanceIdOf(value);
    RaiseWrongType(value, index, "Number");
    return 0;
}

// Unlike the other number readers this one takes no instances: they reach the error at the end. An
// int64 beyond 2^53 may be rounded.
double ReadReal(const RValue* value, int32_t index) {
    switch (RValue_Kind(value)) {
        case VALUE_REAL:
        case VALUE_BOOL:
            return value->real;
        case VALUE_INT32:
        case VALUE_REF:
            return value->v32;
        case VALUE_INT64:
            return static_cast<double>(value->v64);
        default:
            break;
    }
    if (IsNumericText(value, false)) {
        return ReadNumericText(value, false,
                               [index](const RValue* number) { return ReadReal(number, index); });
    }
    RaiseWrongType(value, index, "Number (ZQGR)");
    return 0;
}

}  // namespace

bool Arg_GetBool(const RValue* args, int32_t count, int32_t index) {
    const RValue* value = ArgumentAt(args, count, index);
    switch (RValue_Kind(value)) {
        case VALUE_REAL:
            // The threshold makes 0.5 false and 0.51 true, and negative numbers false. A bool
            // value is tested against 0 instead.
            return value->real > 0.5;
        case VALUE_BOOL:
            return value->real != 0;
        case VALUE_PTR:
            return value->ptr != nullptr;
        case VALUE_OBJECT:
            return value->obj != nullptr;
        case VALUE_INT32:
        case VALUE_REF:
            return value->v32 > 0;
        case VALUE_INT64:
            return value->v64 > 0;
        // A missing argument ends here too, so an optional flag defaults to false without an
        // error.
        case VALUE_UNDEFINED:
            return false;
        default:
            RaiseWrongType(value, index, "Boolean (ZQGB)");
            return false;
    }
}

float Arg_GetFloat(const RValue* args, int32_t count, int32_t index) {
    return ReadFloat(ArgumentAt(args, count, index), index);
}

const RValue* Arg_GetValue(const RValue* args, int32_t count, int32_t index) {
    return ArgumentAt(args, count, index);
}

int32_t Arg_GetInt32(const RValue* args, int32_t count, int32_t index) {
    const RValue* value = ArgumentAt(args, count, index);
    uint32_t number = 0;
    if (!ReadInteger32(value, false, &number)) {
        RaiseWrongType(value, index, "Number (ZQGI32)");
        return 0;
    }
    return static_cast<int32_t>(number);
}

uint32_t Arg_GetUInt32(const RValue* args, int32_t count, int32_t index) {
    const RValue* value = ArgumentAt(args, count, index);
    uint32_t number = 0;
    if (!ReadInteger32(value, true, &number)) {
        RaiseWrongType(value, index, "Number (ZQGU32)");
        return 0;
    }
    return number;
}

int64_t Arg_GetInt64(const RValue* args, int32_t count, int32_t index) {
    return ReadInt64(ArgumentAt(args, count, index), index);
}

double Arg_GetReal(const RValue* args, int32_t count, int32_t index) {
    return ReadReal(ArgumentAt(args, count, index), index);
}

void* Arg_GetPointer(const RValue* args, int32_t count, int32_t index) {
    const RValue* value = ArgumentAt(args, count, index);
    if (RValue_Kind(value) == VALUE_PTR) return value->ptr;
    RaiseWrongType(value, index, "Pointer");
    return nullptr;
}

int64_t Arg_GetPointerOrNumber(const RValue* args, int32_t count, int32_t index) {
    const RValue* value = ArgumentAt(args, count, index);
    switch (RValue_Kind(value)) {
        case VALUE_REAL:
            return Real_TruncateToInt64(value->real);
        case VALUE_PTR:
        case VALUE_INT64:
            return value->v64;
        case VALUE_INT32:
        case VALUE_REF:
            return value->v32;
        default:
            RaiseWrongType(value, index, "Number or Pointer");
            // The number -1 gives the same answer, so the value alone does not show a failure.
            return -1;
    }
}

const char* Arg_GetString(const RValue* args, int32_t count, int32_t index) {
    const RValue* value = ArgumentAt(args, count, index);
    switch (RValue_Kind(value)) {
        case VALUE_STRING:
            // This text still belongs to the string value and must not be freed or kept beyond it.
            return value->str != nullptr && value->str->text != nullptr ? value->str->text : "";
        // These kinds go on to be rendered as text. Undefined is among them, so a missing argument
        // is rendered and raises nothing here.
        case VALUE_REAL:
        case VALUE_ARRAY:
        case VALUE_PTR:
        case VALUE_UNDEFINED:
        case VALUE_OBJECT:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL:
        case VALUE_REF:
            break;
        default:
            RaiseWrongType(value, index, "String (ZQGS)");
            return "";
    }
    // Numbers and the like go straight into the nursery: nothing is made or
    // freed per call for them.
    char scalar[512];
    if (RValue_ScalarText(value, scalar, sizeof scalar)) {
        const size_t length = std::strlen(scalar);
        auto* copy = static_cast<char*>(Nursery_Alloc(length + 1));
        if (copy == nullptr) return "";
        std::memcpy(copy, scalar, length + 1);
        return copy;
    }
    // RValue_AppendText gets the address of start and may replace the buffer as the text grows, so
    // the destructor frees whatever start holds at the end, on each way out.
    struct Temporary {
        char* start = static_cast<char*>(VN_ALLOC_UNCLEARED(16));
        ~Temporary() { VN_FREE(start); }
    } text;
    if (text.start == nullptr) return "";
    text.start[0] = '\0';
    char* position = text.start;
    int32_t capacity = 16;
    RValue_AppendText(&position, &text.start, &capacity, value);
    // Reserves the full capacity but copies just the text and its terminator: for "abc" in the
    // first buffer that is 16 bytes reserved and 3 + 1 copied.
    auto* copy = static_cast<char*>(Nursery_Alloc(static_cast<size_t>(capacity)));
    if (copy == nullptr) return "";
    std::memcpy(copy, text.start, static_cast<size_t>(position - text.start) + 1);
    return copy;
}

ZQObjectBase* Arg_GetStruct(const RValue* args, int32_t count, int32_t index) {
    const RValue* value = ArgumentAt(args, count, index);
    if (RValue_Kind(value) == VALUE_OBJECT) {
        if (!Value_IsInstance(value->obj)) return value->obj;
        Core_RaiseError("%s argument %d cannot be an instance", Value_CurrentFunctionName(),
                        index + 1);
        return nullptr;
    }
    Core_RaiseError("%s argument %d incorrect type (%s) needs to be a struct",
                    Value_CurrentFunctionName(), index + 1, RValue_KindName(value));
    return nullptr;
}

ValueArray* Arg_GetArray(const RValue* args, int32_t count, int32_t index, bool rejectImmutable) {
    const RValue* value = ArgumentAt(args, count, index);
    if (RValue_Kind(value) != VALUE_ARRAY) {
        Core_RaiseError("%s :: argument %d is not an array", Value_CurrentFunctionName(), index);
        return nullptr;
    }
    // A null record skips this test and is returned as it is, so callers have to check for null
    // even when no error was raised.
    if (rejectImmutable && value->arr != nullptr &&
        (value->arr->flags & ARRAY_FLAG_IMMUTABLE) != 0) {
        Core_RaiseError("%s :: argument %d cannot be an immutable array",
                        Value_CurrentFunctionName(), index);
        return nullptr;
    }
    return value->arr;
}

const RValue* Arg_GetMethod(const RValue* args, int32_t count, int32_t index, ZQObjectBase* self,
                            ZQObjectBase* other) {
    const RValue* value = ArgumentAt(args, count, index);
    const ValueHooks& hooks = Value_Hooks();
    uint32_t kind = RValue_Kind(value);
    // A method struct is passed through with the binding it already has; self and other are not
    // used for it.
    if (kind == VALUE_OBJECT && value->obj != nullptr &&
        Value_ObjectKind(value->obj) == OBJECT_KIND_METHOD) {
        return value;
    }
    // Numbers and script references stand for a function and are wrapped below; a reference of
    // another type falls through to the error.
    bool number =
        kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
    bool scriptRef =
        kind == VALUE_REF && static_cast<int32_t>(RValue_RefType(value)) == kScriptRefType;
    // Both hooks must be installed before either is called. When one is absent the value is
    // refused like any other non-method.
    if ((number || scriptRef) && hooks.isCallable != nullptr && hooks.methodBuiltin != nullptr &&
        hooks.isCallable(value)) {
        RValue methodArgs[2];
        methodArgs[0].flags = 0;
        // The first argument is the struct to bind, left undefined to bind none; the second is the
        // function number, so a reference with index 7 is passed as 7.0.
        RValue_InitUndefined(&methodArgs[0]);
        methodArgs[1].flags = 0;
        RValue_InitReal(&methodArgs[1], scriptRef ? RValue_RefIndex(value) : RValue_ToReal(value));
        // Nursery memory lets the new value outlive this call without the caller freeing it. If
        // none is available, null comes back with no error raised here.
        auto* method = static_cast<RValue*>(Nursery_Alloc(sizeof(RValue)));
        if (method == nullptr) return nullptr;
        method->flags = 0;
        RValue_InitUndefined(method);
        hooks.methodBuiltin(method, self, other, 2, methodArgs);
        return method;
    }
    Core_RaiseError("%s :: argument %d is neither a method or a function",
                    Value_CurrentFunctionName(), index);
    return nullptr;
}

int64_t Arg_GetRef(const RValue* args, int32_t count, int32_t index, int32_t expectedType,
                   bool quiet) {
    const RValue* value = ArgumentAt(args, count, index);
    switch (RValue_Kind(value)) {
        case VALUE_REF:
            // The whole payload is returned; the index readers below narrow it to its low 32 bits.
            if (static_cast<int32_t>(RValue_RefType(value)) == expectedType) return value->v64;
            if (!quiet) {
                Core_RaiseError("%s argument %d incorrect type (%s) expecting a %s",
                                Value_CurrentFunctionName(), index + 1,
                                RefType_Name(static_cast<int32_t>(RValue_RefType(value))),
                                RefType_Name(expectedType));
            }
            return -1;
        // A missing argument lands here, so with quiet set an optional reference simply reads as
        // -1.
        case VALUE_UNDEFINED:
        case VALUE_OBJECT:
            if (!quiet) RaiseWrongType(value, index, RefType_Name(expectedType));
            return -1;
        default:
            // A plain number carries no type and is taken as an index of the expected one: 5 and
            // the text "5" both give 5.
            return Arg_GetInt32(args, count, index);
    }
}

int32_t Arg_GetRefIndexChecked(const RValue* args, int32_t count, int32_t index, int32_t typeCode,
                               int32_t maximum, const void* const* existence, bool skipCheck,
                               bool quiet) {
    auto reference = static_cast<int32_t>(Arg_GetRef(args, count, index, typeCode, quiet));
    if (skipCheck) return reference;
    // The range is tested before the table, so existence is never indexed outside it. With maximum
    // 10, index 9 needs a non-null entry if there is a table, while 10 and -1 fail at once.
    if (reference < 0 || reference >= maximum ||
        (existence != nullptr && existence[reference] == nullptr)) {
        if (!quiet) {
            Core_RaiseError("%s argument %d invalid reference to (%s) - requested %d max is %d",
                            Value_CurrentFunctionName(), index + 1, RefType_Name(typeCode),
                            reference, maximum);
        }
        // A caller that carries on after the error never indexes with it.
        return -1;
    }
    return reference;
}

int32_t Arg_GetRefIndexValidated(const RValue* args, int32_t count, int32_t index, int32_t typeCode,
                                 RefIndexValidator isValid, bool skipCheck, bool quiet) {
    auto reference = static_cast<int32_t>(Arg_GetRef(args, count, index, typeCode, quiet));
    // A failed read passes -1 to isValid, so the validator has to cope with negative indices.
    if (skipCheck || isValid == nullptr || isValid(reference)) return reference;
    if (!quiet) {
        Core_RaiseError("%s argument %d invalid reference to (%s) - requested %d",
                        Value_CurrentFunctionName(), index + 1, RefType_Name(typeCode), reference);
    }
    return -1;
}

bool Function_RequireInstance(const ZQObjectBase* object) {
    if (Value_IsInstance(object)) return true;
    Core_RaiseError("%s() must be called in an instance context", Value_CurrentFunctionName());
    return false;
}

int32_t Method_Invoke(ZQObjectBase* self, ZQObjectBase* other, RValue* result, const RValue* method,
                      int32_t argc, RValue* args) {
    // A wrong value is reported by the code 1 alone: no error is raised and result stays
    // untouched, so callers must check the answer.
    if (RValue_Kind(method) != VALUE_OBJECT || method->obj == nullptr ||
        Value_ObjectKind(method->obj) != OBJECT_KIND_METHOD) {
        return 1;
    }
    const ValueHooks& hooks = Value_Hooks();
    if (hooks.callMethodObject == nullptr) return 1;
    ZQObjectBase* bound =
        hooks.methodBoundSelf != nullptr ? hooks.methodBoundSelf(method->obj) : nullptr;
    // For a method bound to A, called with self B and other C, the function runs with self A and
    // other B, and C is dropped. Unbound, it runs with B and C.
    if (bound != nullptr) {
        hooks.callMethodObject(bound, self, result, method->obj, argc, args);
    } else {
        hooks.callMethodObject(self, other, result, method->obj, argc, args);
    }
    return 0;
}
