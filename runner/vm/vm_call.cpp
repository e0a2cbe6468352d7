// Calls from compiled code: built-ins by registry index, method and function
// values, the string-conversion call, and the option flags they read.
#include "runner/vm/vm_call.h"

#include <cstddef>
#include <vector>

#include "runner/core/instance.h"
#include "runner/core/reference.h"
#include "runner/core/scoped_value.h"
#include "runner/core/string_parse.h"
#include "runner/core/value_convert.h"
#include "runner/vm/argument_copies.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/script.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_error.h"

namespace {

// The registry index of the built-in being run, or -1 at the start, when none has been set.
int32_t g_currentBuiltin = -1;
// On unless bit 32 of the option flags is set; VM_CallMethod reads it when it picks other for a
// bound method.
bool g_methodCallOtherRule = true;
ExtensionCallHooks g_extensionHooks{};

constexpr int32_t kStackArguments = 16;

// Bit copies of argument values from a pointer array for one built-in call
// by index (no reference counting).
class ArgumentBlock {
public:
    // Up to 16 values sit in the object itself; a 17th moves the whole block to the vector. A
    // negative count becomes 0, and each of the first count pointers must be non-null because it
    // is read through at once.
    ArgumentBlock(RValue** args, int32_t count) : count_(count < 0 ? 0 : count) {
        if (count_ > kStackArguments) {
            heap_.resize(size_t(count_));
            values_ = heap_.data();
        }
        for (int32_t i = 0; i < count_; ++i) values_[i] = *args[i];
    }
    // A copied block would keep values_ pointing into the stack_ or heap_ of the block it came
    // from.
    ArgumentBlock(const ArgumentBlock&) = delete;
    ArgumentBlock& operator=(const ArgumentBlock&) = delete;

    RValue* Values() { return count_ > 0 ? values_ : nullptr; }

private:
    int32_t count_;
    RValue stack_[kStackArguments];
    RValue* values_ = stack_;
    std::vector<RValue> heap_;
};

// The result must hold an initialised value on entry, since its old content is freed before it
// becomes undefined.
void ResetResult(RValue* result) {
    RValue_Free(result);
    RValue_InitUndefined(result);
}

void RaiseNotAMethod() {
    VM_RaiseError("argument is not a method, unable to call");
}

}  // namespace

int32_t VM_CurrentBuiltin() {
    return g_currentBuiltin;
}

const char* VM_CurrentFunctionName() {
    const char* name = nullptr;
    BuiltinFunction function = nullptr;
    int32_t argc = 0;
    return Function_GetInfo(g_currentBuiltin, &name, &function, &argc) ? name : nullptr;
}

// Hands back the index it replaces, so that a caller can restore it after a nested call.
int32_t VM_SetCurrentBuiltin(int32_t index) {
    const int32_t previous = g_currentBuiltin;
    g_currentBuiltin = index;
    return previous;
}

// The result is reset before the index is looked up, so a call refused for a bad index leaves it
// undefined.
RValue* VM_CallBuiltin(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                       int32_t index, RValue** args) {
    ArgumentBlock block(args, argc);
    ResetResult(result);
    const char* name = nullptr;
    BuiltinFunction function = nullptr;
    int32_t registeredArgc = 0;
    // An unresolved link (-1) would otherwise call through a null entry.
    if (!Function_GetInfo(index, &name, &function, &registeredArgc) || function == nullptr) {
        VM_RaiseError("attempting to call invalid function with script index %d", index);
        return result;
    }
    // A named local, so that it lasts until the invoke below has returned.
    CurrentBuiltinScope current(index);
    Function_Invoke(function, registeredArgc, *result, self, other, argc, block.Values());
    return result;
}

RValue* VM_CallStringBuiltin(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                             RValue** args) {
    ArgumentBlock block(args, argc);
    ResetResult(result);
    // Looked up on each call: the registry is rebuilt when the runner starts again.
    int32_t index = -1;
    if (!Function_FindByName("string", &index) || index < 0 || index >= Function_Count()) {
        // Before the string family is registered the caller still gets the
        // first argument's text rather than a call through a missing entry.
        if (argc > 0 && Value_ToString(result, block.Values()) != 0) RValue_InitUndefined(result);
        return result;
    }
    const char* name = nullptr;
    BuiltinFunction function = nullptr;
    int32_t registeredArgc = 0;
    Function_GetInfo(index, &name, &function, &registeredArgc);
    CurrentBuiltinScope current(index);
    Function_Invoke(function, registeredArgc, *result, self, other, argc, block.Values());
    return result;
}

bool VM_IsValidFunctionIndex(int32_t index) {
    if (index >= 0 && index < Function_Count()) return true;
    // Extension ids are tested before script ids because they lie higher and would pass the script
    // test too. A negative index fails every test and ends at false.
    if (index >= FUNCTION_ID_EXTENSION_BASE) {
        // With no exists hook set, no extension id counts as valid.
        return g_extensionHooks.exists != nullptr &&
               g_extensionHooks.exists(index - FUNCTION_ID_EXTENSION_BASE);
    }
    if (index >= FUNCTION_ID_SCRIPT_BASE)
        return Script_GetByIndex(index - FUNCTION_ID_SCRIPT_BASE) != nullptr;
    return false;
}

namespace {

// Callable ids for the callable test: extension function ids count from
// above the base, so the base itself is never callable.
bool IsCallableId(int32_t id) { return id != FUNCTION_ID_EXTENSION_BASE && VM_IsValidFunctionIndex(id); }

}  // namespace

bool RValue_IsCallable(const RValue* value) {
    switch (RValue_Kind(value)) {
        case VALUE_OBJECT:
            return value->obj != nullptr && value->obj->objectKind == OBJECT_KIND_METHOD;
        case VALUE_REF:
            return int32_t(RValue_RefType(value)) == VM_FUNCTION_REF_TYPE && IsCallableId(int32_t(RValue_RefIndex(value)));
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL:
            // Numbers are taken as function ids, so a real 12.0 is callable when index 12 is
            // valid.
            return IsCallableId(RValue_ToInt32(value));
        default:
            return false;
    }
}

// Brings the callee to a method object, either its own or a temporary one made from a function
// index, then settles self and other and runs it. A refused callee leaves the result as it was,
// because the reset comes after the checks.
RValue* VM_CallMethod(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                      const RValue* callee, RValue** args) {
    // Holds the method made from an index; target may point into it, so it has to outlive the
    // call.
    ScopedValue made;
    const RValue* target = callee;
    switch (RValue_Kind(callee)) {
        case VALUE_REF:
            if (int32_t(RValue_RefType(callee)) != VM_FUNCTION_REF_TYPE) {
                RaiseNotAMethod();
                return result;
            }
            [[fallthrough]];
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL: {
            const int32_t index = RValue_Kind(callee) == VALUE_REF
                                      ? int32_t(RValue_RefIndex(callee))
                                      : RValue_ToInt32(callee);
            if (!VM_IsValidFunctionIndex(index)) {
                VM_RaiseError("attempting to call invalid function with script index %d", index);
                RaiseNotAMethod();
                return result;
            }
            Method_FromFunctionIndex(&made.value, index);
            target = &made.value;
            break;
        }
        case VALUE_OBJECT:
            break;
        default:
            RaiseNotAMethod();
            return result;
    }
    // Catches objects that are not methods as well as an index that did not yield one.
    if (RValue_Kind(target) != VALUE_OBJECT || target->obj == nullptr ||
        target->obj->objectKind != OBJECT_KIND_METHOD) {
        RaiseNotAMethod();
        return result;
    }
    auto* method = static_cast<CScriptRef*>(target->obj);
    ResetResult(result);
    CInstance* callSelf = self;
    CInstance* callOther = other;
    // A method without a bound object runs with the caller's self and other.
    if (RValue_Kind(&method->boundSelf) == VALUE_OBJECT && method->boundSelf.obj != nullptr) {
        callSelf = reinterpret_cast<CInstance*>(method->boundSelf.obj);
        // With the rule on, a method bound to B and called by A with other C runs with self B and
        // other A; with it off, other stays C. A method made from an index is left out, as target
        // then differs from callee.
        if (target == callee && g_methodCallOtherRule) callOther = self;
    }
    // A compiled body takes the caller's argument pointers directly; the other path below works on
    // copies.
    if (method->compiled != nullptr) {
        method->compiled(callSelf, callOther, result, argc, args);
        return result;
    }
    ArgumentCopies copies(args, argc);
    Method_CallObject(reinterpret_cast<ZQObjectBase*>(callSelf),
                      reinterpret_cast<ZQObjectBase*>(callOther), result, method, argc,
                      copies.Values());
    return result;
}

// Both bits switch a behaviour off, so flags of 0 turn both on. Flags of 0x100000000 keep strict
// number parsing and turn only the other rule off.
void VM_ApplyOptionFlags(uint64_t optionFlags) {
    String_StrictNumberParsing = (optionFlags & (uint64_t(1) << 31)) == 0;
    g_methodCallOtherRule = (optionFlags & (uint64_t(1) << 32)) == 0;
}

bool VM_MethodCallOtherRule() {
    return g_methodCallOtherRule;
}

// The hooks are copied, so the caller's struct need not stay alive; null clears them, after which
// extension ids are no longer valid.
void VM_SetExtensionCallHooks(const ExtensionCallHooks* hooks) {
    g_extensionHooks = hooks != nullptr ? *hooks : ExtensionCallHooks{};
}

const ExtensionCallHooks& VM_ExtensionCallHooks() {
    return g_extensionHooks;
}
