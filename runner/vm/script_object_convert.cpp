// Conversions of script values to primitives, numbers and text, the text of
// a struct, script exceptions and their delivery, and the value hooks through
// which the core reaches all of this.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/memory_manager.h"
#include "runner/core/number_text.h"
#include "runner/core/reference.h"
#include "runner/core/scoped_value.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_hooks.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/script_object.h"
#include "runner/vm/variable_access.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_error.h"
#include "runner/vm/vm_try.h"
#include "runner/vm/vnl_exception.h"

namespace {

// Struct_ToString leaves out members stored under this slot id.
constexpr int32_t kHiddenSlot = 99999;

// The slot owns one reference to the thrown value and is unset when empty. The flag is separate
// because Exception_Dispatch clears it on its own when the value leaves for native code or an
// error, while g_unwinding is true only after a byte-code handler has accepted the exception.
RValue g_pending = {{0}, 0, VALUE_UNSET};
bool g_pendingFlag = false;
bool g_unwinding = false;
// Try blocks of native game code around the running code (main thread).
int32_t g_nativeTryDepth = 0;

double NaNValue() {
    // All exponent and mantissa bits are set and the sign is clear, so each NaN made here has the
    // same bits.
    const uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// CallForPrimitive uses this to decide whether a method's result is acceptable. References count
// as primitives because the conversions below read them as their index number.
bool IsPrimitiveKind(uint32_t kind) {
    switch (kind) {
        case VALUE_REAL:
        case VALUE_STRING:
        case VALUE_UNDEFINED:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_NULL:
        case VALUE_BOOL:
        case VALUE_REF:
            return true;
        default:
            return false;
    }
}

const char* TextOf(const RValue* value) {
    return RValue_Kind(value) == VALUE_STRING && value->str != nullptr &&
                   value->str->text != nullptr
               ? value->str->text
               : nullptr;
}

// One UTF-8 code point at text (advanced past it); malformed bytes count as one.
uint32_t NextCodePoint(const char** text) {
    const auto* p = reinterpret_cast<const unsigned char*>(*text);
    uint32_t c = p[0];
    // The lead byte tells how many continuation bytes follow, and the mask keeps its payload bits.
    // For E2 82 AC, extra is 2 and the mask 0x0F leaves 2; adding six bits from each following
    // byte gives 0x82 and then 0x20AC.
    int32_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra > 0) c &= 0x3Fu >> extra;
    int32_t used = 1;
    // The terminating zero is not a continuation byte, so a sequence cut off by the end of the
    // text stops here without reading past it.
    for (; used <= extra && (p[used] & 0xC0) == 0x80; ++used) c = (c << 6) | (p[used] & 0x3Fu);
    if (used <= extra) c = p[0];
    *text += used <= extra ? 1 : used;
    return c;
}

// The pointer moves on only after a whole code point proved to be a space, so the result is at the
// first byte of the next character or at the terminator.
const char* SkipSpace(const char* text) {
    while (*text != '\0') {
        const char* next = text;
        if (!Unicode_IsSpace(NextCodePoint(&next))) break;
        text = next;
    }
    return text;
}

// Reads the number at text; *end is where reading stopped.
void ReadNumber(RValue* out, const char* text, bool want64, const char** end) {
    const char c = *text;
    if (c == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const char* p = text + 2;
        // A bare "0x" is NaN, not the number 0 followed by an x.
        if (!Char_IsRadixDigit(static_cast<unsigned char>(*p), 16)) {
            RValue_InitReal(out, NaNValue());
            *end = p;
            return;
        }
        uint64_t value = 0;
        for (; Char_IsRadixDigit(static_cast<unsigned char>(*p), 16); ++p) {
            // Setting bit 0x20 folds upper case to lower: 'F' becomes 'f', which gives 15.
            const int digit = *p <= '9' ? *p - '0' : (*p | 0x20) - 'a' + 10;
            value = value * 16 + uint64_t(digit);
        }
        *end = p;
        // Small values become reals unless want64 asks for an integer: "0xFF" gives the real 255,
        // while "0xFFFFFFFF" exceeds 2147483647 and gives the int64 4294967295.
        if (want64 || value > uint64_t(std::numeric_limits<int32_t>::max())) {
            RValue_InitInt64(out, int64_t(value));
        } else {
            RValue_InitReal(out, double(value));
        }
        return;
    }
    const char* infinity = c == 'I'   ? "Infinity"
                           : c == '-' ? "-Infinity"
                           : c == '+' ? "+Infinity"
                                      : nullptr;
    // Only the beginning of the text has to match; the caller judges what follows through *end.
    if (infinity != nullptr && std::strncmp(text, infinity, std::strlen(infinity)) == 0) {
        RValue_InitReal(out, c == '-' ? -HUGE_VAL : HUGE_VAL);
        *end = text + std::strlen(infinity);
        return;
    }
    // This check keeps words such as "nan" and "inf" away from strtod, which would accept them. A
    // lone "-" does get there, but strtod then consumes nothing, so *end stays at the sign and
    // Value_ToNumber turns the result into NaN.
    if (c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9')) {
        char* stop = nullptr;
        RValue_InitReal(out, std::strtod(text, &stop));
        *end = stop;
        return;
    }
    RValue_InitReal(out, NaNValue());
    *end = text;
}

// Calls a member method of O with no arguments: 0 with a primitive in out,
// 1 when there is no usable method or it gives no primitive, 2 when an
// exception unwinds.
int32_t CallForPrimitive(ZQObjectBase* object, RValue* out, const char* name) {
    RValue found;
    // The object's own property is tried first and the chain above it only when that is unset, so
    // an own member hides an inherited one.
    Object_GetPropertyViaHook(object, &found, name);
    if (RValue_Kind(&found) == VALUE_UNSET && object->prototype != nullptr)
        Object_FindPropertyHook(object->prototype, &found, name);
    RValue evaluated{};
    RValue_InitUndefined(&evaluated);
    const RValue* method = &found;
    // A script accessor is not the method itself: its getter runs on the object, and what it
    // returns is the value to call.
    if (RValue_Kind(&found) == VALUE_OBJECT && found.obj != nullptr &&
        found.obj->objectKind == OBJECT_KIND_SCRIPT_ACCESSOR) {
        ScriptAccessor_CallGetter(object, &evaluated, &found);
        method = &evaluated;
    }
    const uint32_t kind = RValue_Kind(method);
    // Kinds that are neither struct nor primitive raise an error. Primitives pass this check, but
    // Method_Of finds no method in them and the result is 1.
    if (kind != VALUE_UNSET && kind != VALUE_OBJECT && !IsPrimitiveKind(kind))
        VM_RaiseError("unhandled type for JS_IsCallable %d", int32_t(kind));
    CScriptRef* callee = Method_Of(method);
    if (callee == nullptr) {
        RValue_Free(&evaluated);
        return 1;
    }
    // A bound struct takes the place of self; the object being converted is still passed as other.
    ZQObjectBase* self =
        RValue_Kind(&callee->boundSelf) == VALUE_OBJECT && callee->boundSelf.obj != nullptr
            ? callee->boundSelf.obj
            : object;
    RValue result{};
    RValue_InitUndefined(&result);
    const int32_t status = Method_CallObject(self, object, &result, callee, 0, nullptr);
    // Released only after the call, because a method that came from a getter may be held by this
    // value alone.
    RValue_Free(&evaluated);
    if (status == 2) {
        RValue_Free(&result);
        return 2;
    }
    // A struct result is discarded and reported as 1, which lets Object_DefaultValue try its next
    // method. A primitive is handed to out together with its reference, so result is not released
    // on that path.
    if (!IsPrimitiveKind(RValue_Kind(&result))) {
        RValue_Free(&result);
        return 1;
    }
    *out = result;
    return 0;
}

// out may be raw storage, so it is made a valid undefined value before Value_SetString works on
// it.
void SetText(RValue* out, const char* text) {
    out->flags = 0;
    RValue_InitUndefined(out);
    Value_SetString(out, text);
}

void NumberText(RValue* out, double number) {
    if (std::isnan(number)) return SetText(out, "NaN");
    if (std::isinf(number)) return SetText(out, number < 0 ? "-Infinity" : "Infinity");
    // Negative zero also compares equal to 0 and so loses its sign here.
    if (number == 0) return SetText(out, "0");
    char buffer[256];
    if (NumberToText(buffer, &number, 0, sizeof buffer) == nullptr) buffer[0] = '\0';
    SetText(out, buffer);
}

// --- value hooks ---

int32_t HookObjectKind(const ZQObjectBase* object) {
    return object->objectKind;
}

int32_t HookInstanceId(const ZQObjectBase* object) {
    // The cast checks nothing: the caller must already know that the object is an instance.
    return static_cast<const CInstance*>(object)->id;
}

bool HookIsCallable(const RValue* value);

// The member "toString" is read by slot along the prototype chain and, when
// callable, called with no arguments.
bool HookCallToString(ZQObjectBase* object, RValue* result) {
    result->flags = 0;
    RValue_InitUndefined(result);
    const int32_t slot = Variable_FindName("toString");
    ScopedValue found;
    // The name is looked up, not added: when no variable slot is known for "toString", the member
    // read is skipped.
    if (slot >= 0) Variable_GetFromObject(object, slot, ARRAY_NO_INDEX, &found.value, false, false);
    if (HookIsCallable(&found.value)) {
        Method_CallValue(object, result, &found.value, 0, nullptr);
        return true;
    }
    // Structs made by compiled code have neither hooks nor prototype;
    // they still read as their members.
    if (object->objectKind != OBJECT_KIND_STRUCT) return false;
    Struct_ToString(*result, reinterpret_cast<CInstance*>(object), reinterpret_cast<CInstance*>(object), 0,
                    nullptr);
    return true;
}

const char* HookCurrentFunctionName() {
    return VM_CurrentFunctionName();
}

bool HookIsCallable(const RValue* value) { return RValue_IsCallable(value); }

void HookMethodBuiltin(RValue* result, ZQObjectBase*, ZQObjectBase*, int32_t argc, RValue* args) {
    // With fewer than two arguments, result keeps whatever the caller put there.
    if (argc < 2) return;
    // args[1] names the function, either as a reference, whose index is taken directly, or as a
    // number. args[0] is the struct to bind.
    const int32_t index = RValue_Kind(&args[1]) == VALUE_REF ? int32_t(RValue_RefIndex(&args[1]))
                                                             : RValue_ToInt32(&args[1]);
    Method_FromFunctionIndex(result, index);
    CScriptRef* method = Method_Of(result);
    // An id naming nothing left result undefined, so there is no method to bind. A first argument
    // that is not a struct leaves the method unbound, and it then runs on the self given at the
    // call.
    if (method != nullptr && RValue_Kind(&args[0]) == VALUE_OBJECT && args[0].obj != nullptr) {
        RValue_InitObject(&method->boundSelf, args[0].obj);
        // The method object now refers to another object, and the barrier tells the collector
        // about that new reference.
        GC_WriteBarrier(method, args[0].obj);
    }
}

ZQObjectBase* HookMethodBoundSelf(ZQObjectBase* method) {
    const RValue& bound = static_cast<CScriptRef*>(method)->boundSelf;
    return RValue_Kind(&bound) == VALUE_OBJECT ? bound.obj : nullptr;
}

int32_t HookCallMethodObject(ZQObjectBase* self, ZQObjectBase* other, RValue* result,
                             ZQObjectBase* method, int32_t argc, RValue* args) {
    return Method_CallObject(self, other, result, static_cast<CScriptRef*>(method), argc, args);
}

// Sets (on) or clears the value hooks this file serves, leaving the others
// as they are; one list, so installing and removing cover the same hooks.
void SetScriptObjectHooks(bool on) {
    ValueHooks hooks = Value_Hooks();
    hooks.objectKind = on ? HookObjectKind : nullptr;
    hooks.instanceId = on ? HookInstanceId : nullptr;
    hooks.callToString = on ? HookCallToString : nullptr;
    hooks.currentFunctionName = on ? HookCurrentFunctionName : nullptr;
    hooks.isCallable = on ? HookIsCallable : nullptr;
    hooks.methodBuiltin = on ? HookMethodBuiltin : nullptr;
    hooks.methodBoundSelf = on ? HookMethodBoundSelf : nullptr;
    hooks.callMethodObject = on ? HookCallMethodObject : nullptr;
    Value_SetHooks(&hooks);
}

}  // namespace

// Primitives are copied into out unchanged and ignore the hint; only structs have their methods
// asked.
int32_t F_JS_ToPrimitive(RValue* out, const RValue* value, int32_t hint) {
    const uint32_t kind = RValue_Kind(value);
    if (IsPrimitiveKind(kind)) {
        out->flags = 0;
        RValue_CopyConstruct(out, value);
        return 0;
    }
    if (kind == VALUE_OBJECT) {
        // A struct value holding no object has no members to ask.
        if (value->obj == nullptr) return 1;
        return Object_DefaultValue(value->obj, out, hint);
    }
    VM_RaiseError("unhandled type for F_JS_ToPrimitive (%d)", int32_t(kind));
    // Reached when the raise returns because errors are suppressed; out has not been written then.
    return 1;
}

// The hint chooses the methods. A string hint, or a "Date" object without a number hint, tries
// "toString" and then "valueOf", and the first status other than 1 ends the search, be it a result
// or an unwinding exception. Everything else asks "valueOf" alone.
int32_t Object_DefaultValue(ZQObjectBase* object, RValue* out, int32_t hint) {
    const bool numberHint =
        hint == 0 || hint == int32_t(VALUE_INT32) || hint == int32_t(VALUE_INT64);
    const bool isDate = object->className != nullptr && std::strcmp(object->className, "Date") == 0;
    if (hint == int32_t(VALUE_STRING) || (!numberHint && isDate)) {
        for (const char* name : {"toString", "valueOf"}) {
            const int32_t status = CallForPrimitive(object, out, name);
            if (status != 1) return status;
        }
        return 1;
    }
    const int32_t status = CallForPrimitive(object, out, "valueOf");
    // A struct without a usable "valueOf" converts to NaN and counts as done; "toString" is not
    // tried on this path. Status 2 still passes through.
    if (status == 1) {
        out->flags = 0;
        RValue_InitReal(out, NaNValue());
        return 0;
    }
    return status;
}

// want64 matters only for hexadecimal text; every other source gives a real.
int32_t Value_ToNumber(RValue* out, const RValue* value, bool want64) {
    switch (RValue_Kind(value)) {
        case VALUE_REAL:
        case VALUE_BOOL:
            RValue_InitReal(out, value->real);
            return 0;
        case VALUE_UNDEFINED:
        case VALUE_NULL:
            RValue_InitReal(out, 0);
            return 0;
        case VALUE_INT32:
            RValue_InitReal(out, value->v32);
            return 0;
        case VALUE_REF:
            RValue_InitReal(out, RValue_RefIndex(value));
            return 0;
        case VALUE_INT64:
            // A double holds integers exactly only up to 2^53, so larger values may be rounded.
            RValue_InitReal(out, double(value->v64));
            return 0;
        case VALUE_OBJECT: {
            // An instance converts to its id before any method is looked up, so a "valueOf" member
            // on it has no effect here.
            if (value->obj != nullptr && value->obj->objectKind == OBJECT_KIND_INSTANCE) {
                RValue_InitReal(out, static_cast<const CInstance*>(value->obj)->id);
                return 0;
            }
            RValue primitive{};
            const int32_t status = F_JS_ToPrimitive(&primitive, value, 0);
            if (status != 0) return status;
            // F_JS_ToPrimitive succeeds only with a primitive, so this recursion goes one level
            // deep.
            const int32_t converted = Value_ToNumber(out, &primitive, want64);
            RValue_Free(&primitive);
            return converted;
        }
        case VALUE_STRING:
            break;
        default:
            return 0;
    }
    const char* text = TextOf(value);
    // Missing, empty and all-space text counts as 0, not NaN.
    if (text == nullptr || *text == '\0') {
        RValue_InitReal(out, 0);
        return 0;
    }
    text = SkipSpace(text);
    if (*text == '\0') {
        RValue_InitReal(out, 0);
        return 0;
    }
    const char* end = text;
    ReadNumber(out, text, want64, &end);
    // Only spaces may follow the number: "12 " gives 12, while "12px" stops at the p and becomes
    // NaN. Overwriting out without a release is fine because ReadNumber writes nothing but
    // numbers.
    if (*SkipSpace(end) != '\0') RValue_InitReal(out, NaNValue());
    return 0;
}

int32_t Value_ToString(RValue* out, const RValue* value) {
    out->flags = 0;
    // Starting as unset means out is a valid value even when a struct's conversion fails, so
    // callers such as Object_GetElement can release it whatever the status.
    RValue_InitUnset(out);
    switch (RValue_Kind(value)) {
        case VALUE_REAL:
            NumberText(out, value->real);
            return 0;
        case VALUE_INT32:
            NumberText(out, value->v32);
            return 0;
        case VALUE_REF:
            NumberText(out, RValue_RefIndex(value));
            return 0;
        case VALUE_INT64: {
            // Written from the integer itself: a double would change large values.
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%" PRId64, value->v64);
            SetText(out, buffer);
            return 0;
        }
        case VALUE_STRING:
            RValue_CopyConstruct(out, value);
            return 0;
        case VALUE_UNDEFINED:
            SetText(out, "undefined");
            return 0;
        case VALUE_NULL:
            SetText(out, "null");
            return 0;
        case VALUE_BOOL:
            // A bool keeps its state in the real field: 0 is false, anything else true.
            SetText(out, value->real == 0 ? "false" : "true");
            return 0;
        case VALUE_OBJECT: {
            RValue primitive{};
            // The string hint makes "toString" win over "valueOf". The primitive that comes back
            // is then turned into text by one more call of this function.
            const int32_t status = F_JS_ToPrimitive(&primitive, value, int32_t(VALUE_STRING));
            if (status != 0) return status;
            const int32_t converted = Value_ToString(out, &primitive);
            RValue_Free(&primitive);
            return converted;
        }
        default:
            // Kinds without a case above, such as unset, still give text and count as done.
            SetText(out, "[[unknown]]");
            return 0;
    }
}

void Struct_ToString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    // self is used only as a struct here, and nothing specific to instances is read through it.
    auto* object = reinterpret_cast<ZQObjectBase*>(self);
    char* start = nullptr;
    char* position = nullptr;
    int32_t capacity = 0;
    // A struct rendered directly (not from inside another value's text)
    // enters the set itself, so that a member holding it reads as recursive.
    struct Render {
        const void* entered = nullptr;
        char** text = nullptr;
        // The cleanup sits in a destructor because getters and nested conversions can throw a
        // ScriptException through this function. text points at the start variable, not at the
        // buffer, so it sees the buffer's current address after the text has grown.
        ~Render() {
            if (entered != nullptr) VisitedSet_Remove(entered);
            if (*text != nullptr) MemoryManager_Free(*text);
        }
    } render{nullptr, &start};
    // When an enclosing value's text already put the object into the set, entered stays null and
    // the removal is left to whoever inserted it.
    if (object != nullptr && !VisitedSet_Contains(object)) {
        VisitedSet_Insert(object);
        render.entered = object;
    }
    TextBuffer_AppendString(&position, &start, &capacity, "{ ");
    bool first = true;
    auto appendMember = [&](const char* name, const RValue* value) {
        if (!first) TextBuffer_AppendString(&position, &start, &capacity, ", ");
        first = false;
        TextBuffer_AppendString(&position, &start, &capacity, name);
        TextBuffer_AppendString(&position, &start, &capacity, " : ");
        if (RValue_Kind(value) == VALUE_UNDEFINED) {
            TextBuffer_AppendString(&position, &start, &capacity, "undefined");
            return;
        }
        ++ValueText_NestingLevel;
        RValue_AppendText(&position, &start, &capacity, value);
        --ValueText_NestingLevel;
    };
    if (object != nullptr && object->members != nullptr) {
        const VarMap* map = object->members;
        for (int32_t i = 0; i < map->capacity; ++i) {
            const VarMapEntry& entry = map->entries[i];
            // The map is walked by capacity, so unoccupied entries come up as well and have to be
            // passed over, along with unset members.
            if (entry.hash == 0 || entry.cell == nullptr || RValue_Kind(entry.cell) == VALUE_UNSET)
                continue;
            if (entry.slot == kHiddenSlot) continue;
            const char* name = Variable_NameOf(nullptr, entry.slot);
            if (name == nullptr || std::strncmp(name, "@@", 2) == 0) continue;
            appendMember(name, entry.cell);
        }
    }
    // The object's own members are done, so this pass starts at its prototype and takes only
    // accessor cells. Plain members and methods of a prototype do not appear in the text.
    for (ZQObjectBase* p = object != nullptr ? object->prototype : nullptr; p != nullptr;
         p = p->prototype) {
        if (p->members == nullptr) continue;
        const VarMap* map = p->members;
        for (int32_t i = 0; i < map->capacity; ++i) {
            const VarMapEntry& entry = map->entries[i];
            if (entry.hash == 0 || entry.cell == nullptr || !RValue_IsAccessor(entry.cell))
                continue;
            const char* name = Variable_NameOf(nullptr, entry.slot);
            if (name == nullptr || std::strncmp(name, "@@", 2) == 0) continue;
            RValue read{};
            RValue_InitUndefined(&read);
            // The getter is given the original object, not the prototype holding the accessor, so
            // a prototype shared by a whole class shows this object's values.
            Accessor_Get(&read, entry.cell, object, ARRAY_NO_INDEX);
            if (RValue_Kind(&read) == VALUE_UNDEFINED) {
                if (!first) TextBuffer_AppendString(&position, &start, &capacity, ", ");
                first = false;
                TextBuffer_AppendString(&position, &start, &capacity, name);
                TextBuffer_AppendString(&position, &start, &capacity, " : undefined");
            } else {
                if (!first) TextBuffer_AppendString(&position, &start, &capacity, ", ");
                first = false;
                TextBuffer_AppendString(&position, &start, &capacity, name);
                TextBuffer_AppendString(&position, &start, &capacity, " : ");
                RValue_AppendText(&position, &start, &capacity, &read);
            }
            RValue_Free(&read);
        }
    }
    TextBuffer_AppendString(&position, &start, &capacity, " }");
    Value_SetString(&result, start);
}

namespace {

// The collector does not see the pending slot's reference: a value left
// pending is kept alive through the object container (when it is not there
// already) until it is released, so that no later collection frees it under
// the slot and the next throw releases it again.
bool g_pendingRooted = false;

void RootPending() {
    ZQObjectBase* object = GC_ValueObject(&g_pending);
    GCObjectContainer* container = GC_ObjectContainer();
    // Instances are not added to the container; neither is a pending value that refers to no
    // object.
    if (object == nullptr || container == nullptr || object->objectKind == OBJECT_KIND_INSTANCE) return;
    // An object already in the container was put there by someone else. The flag stays false, so
    // ReleasePending will not remove that entry.
    if (container->set.Find(object) != nullptr) return;
    ObjectContainer_Add(object);
    g_pendingRooted = true;
}

void ReleasePending() {
    // The container entry goes first, while the slot can still tell which object it refers to.
    if (g_pendingRooted) ObjectContainer_Remove(GC_ValueObject(&g_pending));
    g_pendingRooted = false;
    RValue_Free(&g_pending);
    RValue_InitUnset(&g_pending);
}

}  // namespace

void Exception_ForgetPending() {
    // The run's objects are gone with it: only the reference is dropped.
    RValue_InitUnset(&g_pending);
    g_pendingRooted = false;
    g_pendingFlag = false;
}

// The pointer leads to the live slot, whose content changes with the next throw or clear; copy the
// value to keep it longer.
const RValue* Exception_PendingValue() {
    return &g_pending;
}
bool Exception_IsPending() {
    return g_pendingFlag;
}
void Exception_ClearPending() {
    g_pendingFlag = false;
    // Caught or dropped: nothing travels through byte-code frames any more,
    // so later method calls must not report an unwind.
    g_unwinding = false;
    ReleasePending();
}
bool Exception_Unwinding() {
    return g_unwinding;
}

// Each call needs its Exception_LeaveNativeTry, also when an exception leaves the block. With the
// depth still above 0, Exception_Dispatch would throw natively for a value that no block is there
// to catch.
void Exception_EnterNativeTry() {
    ++g_nativeTryDepth;
}

void Exception_LeaveNativeTry() {
    --g_nativeTryDepth;
}

void Exception_ThrowValue(const RValue* value) {
    RValue copy{};
    // The copy is made before the old value is released because value may point at the pending
    // slot itself, as when the result of Exception_PendingValue is thrown again.
    RValue_CopyConstruct(&copy, value);
    ReleasePending();
    g_pending = copy;
    g_pendingFlag = true;
    ArrayIndexError.raised = 0;
    Exception_Dispatch();
}

void Exception_ThrowReferenceError(const char* message) {
    RValue error{};
    Value_NewScriptStruct(&error);
    ZQObjectBase* object = error.obj;
    // Without a prototype, member lookups on the error end at its own members.
    object->prototype = nullptr;
    object->flags |= OBJECT_FLAG_EXTENSIBLE;
    object->className = "Error";
    // Attribute flags of 0 make these three members neither enumerable, configurable nor writable.
    object->AddStringByName("message", message, 0);
    object->AddStringByName("name", "ReferenceError", 0);
    object->AddStringByName("callstack", "", 0);
    RValue holder{};
    Value_NewScriptStruct(&holder);
    holder.obj->AddObjectByName("constructor", object, PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
    // The error and its holder refer to each other: slot 0 of the error leads to the holder, and
    // the holder's "constructor" leads back to the error.
    object->AddObject(0, holder.obj, PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
    ReleasePending();
    // The slot takes over the local's reference, which is why error is not released here.
    g_pending = error;
    g_pendingFlag = true;
    Exception_Dispatch();
}

// There are three ways out, tried in this order: a byte-code handler accepts the exception and the
// function returns with g_unwinding set, a native ScriptException is thrown, or the value is
// reported as unhandled. Callers must therefore expect both a return and a throw.
void Exception_Dispatch() {
    // Byte-code frames first: a run with a try record resumes at its catch.
    // No byte-code context exists in natively compiled games.
    if (VMTry_Dispatch()) {
        g_unwinding = true;
        return;
    }
    g_unwinding = false;
    // A native try block takes any thrown value as it is: the game's own
    // number, string or struct reaches its catch.
    if (ZQVNLException_Is(&g_pending) || g_nativeTryDepth > 0) {
        // Built before the release, while the slot still holds the value it carries.
        ScriptException thrown(&g_pending);
        // The native exception now carries the value; nothing is pending for
        // byte code any more.
        g_pendingFlag = false;
        ReleasePending();
        throw thrown;
    }
    // Nothing catches it from here. A value without a text stays pending;
    // any other leaves the pending slot and goes once its error is raised
    // (or, when errors are suppressed, once the raise returns).
    RValue text{};
    if (Value_ToString(&text, &g_pending) != 0 || TextOf(&text) == nullptr) {
        RValue_Free(&text);
        RootPending();
        return;
    }
    ScopedValue thrownValue;
    // The reference moves instead of being copied: the slot is made unset without a release, and
    // the scoped value lets go of it on every way out, including a raise that throws.
    thrownValue.value = g_pending;
    RValue_InitUnset(&g_pending);
    g_pendingFlag = false;
    const RValue* thrownPtr = &thrownValue.value;
    // The message is copied because the script string is released before the error is raised.
    std::string message = TextOf(&text);
    RValue_Free(&text);
    // Only struct values can bring a call stack; thrown numbers and strings use the one-line
    // message at the end.
    const RValue* callstack = RValue_Kind(thrownPtr) == VALUE_OBJECT && thrownPtr->obj != nullptr
                                  ? thrownPtr->obj->FindMemberByName("callstack")
                                  : nullptr;
    if (callstack != nullptr && RValue_Kind(callstack) != VALUE_UNSET) {
        RValue stackText{};
        const bool hasText =
            Value_ToString(&stackText, callstack) == 0 && TextOf(&stackText) != nullptr;
        std::string stack = hasText ? TextOf(&stackText) : "";
        RValue_Free(&stackText);
        // The script's texts are passed as arguments and not as the format, so a percent sign in
        // them is printed as it is.
        VM_RaiseError("Unable to find a handler for exception %s\n%s\n", message.c_str(),
                      stack.c_str());
        return;
    }
    VM_RaiseError("Unable to find a handler for exception %s\n", message.c_str());
}

void ScriptObject_InstallValueHooks() { SetScriptObjectHooks(true); }

void ScriptObject_RemoveValueHooks() { SetScriptObjectHooks(false); }
