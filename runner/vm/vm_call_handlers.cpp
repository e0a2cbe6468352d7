// The call instructions: call.i of a built-in, a script (directly, or
// through 499999 with the script id on top) and an extension function, and
// callv of a function value, a method object or a function id with the self
// its selector names. Every native callee's result takes the place of the
// deepest argument (it is pushed when there is none); a byte-code callee's
// result is put there by its return.
#include <cstring>

#include "runner/core/arguments.h"
#include "runner/core/gc.h"
#include "runner/core/object.h"
#include "runner/core/object_kinds.h"
#include "runner/core/owner_scope.h"
#include "runner/core/reference.h"
#include "runner/core/rvalue.h"
#include "runner/core/scoped_value.h"
#include "runner/core/value_convert.h"
#include "runner/debug/profiler.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/code.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/script.h"
#include "runner/vm/script_frame.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_context.h"
#include "runner/vm/vm_error.h"
#include "runner/vm/vm_exec.h"
#include "runner/vm/vm_handlers.h"
#include "runner/vm/vm_stack_item.h"

namespace {

constexpr int32_t kIndirectScriptCall = 499999;

// Runs a native callee over the argc values at sp: call(result, args) with
// the values read in place (moved to an 8-byte boundary first). Unless a
// script exception is pending the values are released and the result takes
// the place of the deepest one.
template <typename Call>
uint8_t* RunNative(uint8_t* sp, int32_t argc, Call call) {
    uint8_t* const end = sp + size_t(argc) * 16;
    if ((reinterpret_cast<uintptr_t>(sp) & 7) != 0) {
        std::memmove(sp - 4, sp, size_t(argc) * 16);
        sp -= 4;
    }
    auto* args = reinterpret_cast<RValue*>(sp);
    RValue result{};
    RValue_InitUndefined(&result);
    call(result, args);
    if (Exception_IsPending()) {
        RValue_Free(&result);
        return sp;
    }
    for (int32_t i = 0; i < argc; ++i) RValue_Free(&args[i]);
    std::memcpy(end - 16, &result, 16);
    return end - 16;
}

uint8_t* CallBuiltin(uint32_t word, uint8_t* sp, VMContext* context, int32_t id, bool fast) {
    const int32_t argc = int32_t(word & 0xFFFF);
    const char* name = nullptr;
    BuiltinFunction function = nullptr;
    int32_t registeredArgc = 0;
    if (!Function_GetInfo(id, &name, &function, &registeredArgc) || function == nullptr) {
        VM_RaiseError("attempting to call invalid function with script index %d", id);
        return sp;
    }
    // A try record made by the call puts the stack back where its values end.
    uint8_t* const end = sp + size_t(argc) * 16;
    return RunNative(sp, argc, [&](RValue& result, RValue* args) {
        ProfilerScope sample(PROFILE_CATEGORY_BUILTIN, id);
        CurrentBuiltinScope current(id);
        ScriptFrame frame;
        ScriptFrame_Push(&frame, name, -1);
        struct FramePop {
            ScriptFrame* frame;
            ~FramePop() { ScriptFrame_Pop(frame); }
        } pop{&frame};
        uint8_t* const savedEnd = g_VMState.builtinArgumentsEnd;
        g_VMState.builtinArgumentsEnd = end;
        struct EndRestore {
            uint8_t* saved;
            ~EndRestore() { g_VMState.builtinArgumentsEnd = saved; }
        } restore{savedEnd};
        if (fast) {
            OwnerScope owner(nullptr);
            Function_Invoke(function, registeredArgc, result, context->self, context->other, argc, args);
        } else {
            Function_Invoke(function, registeredArgc, result, context->self, context->other, argc, args);
        }
    });
}

uint8_t* CallExtension(uint32_t word, uint8_t* sp, VMContext* context, int32_t id) {
    const int32_t argc = int32_t(word & 0xFFFF);
    const ExtensionCallHooks& hooks = VM_ExtensionCallHooks();
    const int32_t index = id - FUNCTION_ID_EXTENSION_BASE;
    if (hooks.call == nullptr || hooks.exists == nullptr || !hooks.exists(index)) {
        VM_RaiseError("attempting to call invalid function with script index %d", id);
        return sp;
    }
    return RunNative(sp, argc, [&](RValue& result, RValue* args) {
        hooks.call(context->self, context->other, index, argc, args, &result);
    });
}

// Drops argc values at sp and pushes undefined in their place.
uint8_t* ReplaceWithUndefined(uint8_t* sp, int32_t argc) {
    return RunNative(sp, argc, [](RValue&, RValue*) {});
}

// Calls a script with argc values at sp: a byte-code callee gets a frame
// (and locals when given, borrowed), a script without byte code is not called
// and yields undefined.
uint8_t* DoCallScript(uint8_t* sp, VMContext* context, CScript* script, int32_t argc, ZQObjectBase* locals,
                      CInstance* self, CInstance* other) {
    if (!script) {
        VM_Error(context, "call to non-existent script\n");
        return sp;
    }
    CCode* code = script->GetCode();
    if (!code || !code->byteCode || code->byteCode->size <= 0) return ReplaceWithUndefined(sp, argc);
    if (VM_Interpreter().byteCodeTrace && VM_Interpreter().byteCodeTrace()) {
        g_pStartupConsole->Output("script call = %s\n", script->name ? script->name : "");
    }
    if ((code->codeFlags & VM_CODE_FLAG_CONSTRUCTOR) != 0 && VM_PendingNew() == 0) {
        VM_RaiseError("calling a constructor directly - constructors should only be called using new");
        return sp;
    }
    return VMFrame_Call(sp, context, code, argc, self, other, locals);
}

uint8_t* CallScriptId(uint32_t word, uint8_t* sp, VMContext* context, int32_t id) {
    return DoCallScript(sp, context, Script_GetByIndex(id - FUNCTION_ID_SCRIPT_BASE), int32_t(word & 0xFFFF),
                        nullptr, context->self, context->other);
}

// 499999: the script id is the top value, the arguments lie below it.
uint8_t* CallIndirect(uint32_t word, uint8_t* sp, VMContext* context) {
    const int32_t argc = int32_t(word & 0xFFFF);
    if (argc < 1) {
        VM_ErrorMalformed(context);
        return sp;
    }
    RValue top = VMItem_ReadValue(sp);
    const int32_t id = Arg_GetInt32(&top, 1, 0);
    RValue_Free(&top);
    sp += 16;
    return DoCallScript(sp, context, Script_GetByIndex(id - FUNCTION_ID_SCRIPT_BASE), argc - 1, nullptr,
                        context->self, context->other);
}

bool IsNumberKind(uint32_t kind) {
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// A callv that raises leaves no counted value behind in its callee and
// selector slots.
void DropCalleeAndSelector(uint8_t* sp) {
    for (int32_t i = 0; i < 2; ++i) {
        RValue value = VMItem_ReadValue(sp + 16 * i);
        RValue_Free(&value);
        RValue_InitUndefined(&value);
        value.flags = 0;
        std::memcpy(sp + 16 * i, &value, 16);
    }
}

// What the selector of a callv names as self.
struct Selection {
    CInstance* self = nullptr;
    bool unknownKind = false;
    bool missingInstance = false;
    int32_t index = 0;
};

Selection Select(const RValue* selector, VMContext* context) {
    Selection selection;
    switch (RValue_Kind(selector)) {
        case VALUE_PTR: selection.self = static_cast<CInstance*>(selector->ptr); break;
        case VALUE_OBJECT: selection.self = reinterpret_cast<CInstance*>(selector->obj); break;
        case VALUE_REF:
            selection.index = RValue_RefIndex(selector);
            selection.self = Instance_FirstOfTarget(selection.index, context->self, context->other);
            if (!selection.self) {
                selection.self = context->self;
                selection.missingInstance = true;
            }
            break;
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64: selection.self = context->self; break;
        default: selection.unknownKind = true; break;
    }
    return selection;
}

// A method with a byte-code script: a Locals object of its own (unless the
// code runs without one), linked to the method's captured scope, released
// at the return unless the code keeps its locals.
uint8_t* CallByteCodeMethod(uint8_t* sp, VMContext* context, CScriptRef* method, int32_t argc, CInstance* self,
                            CInstance* other) {
    CCode* code = method->script->GetCode();
    ZQObjectBase* locals = nullptr;
    if (code && code->byteCode && (code->codeFlags & VM_CODE_FLAG_NO_LOCALS) == 0) {
        ZQObjectBase* scope = RValue_Kind(&method->scope) == VALUE_OBJECT ? method->scope.obj : nullptr;
        if (code->localsCount > 0 || scope) {
            locals = Locals_Create(code->localsCount > 0 ? code->localsCount : 1);
            if (locals && scope) {
                locals->prototype = scope;
                GC_WriteBarrier(locals, scope);
            }
        }
    }
    const int32_t depth = context->callDepth;
    uint8_t* const next = DoCallScript(sp, context, method->script, argc, locals, self, other);
    if (context->callDepth == depth) {
        // Not called: the locals are nobody's.
        if (locals) VM_ReleaseLocals(locals);
        return next;
    }
    if (locals && (code->codeFlags & VM_CODE_FLAG_KEEPS_LOCALS) == 0) context->localsBorrowed = 0;
    return next;
}

uint8_t* CallMethodObject(uint8_t* sp, VMContext* context, CScriptRef* method, const RValue* selector,
                          int32_t argc, bool cameAsMethod) {
    const bool bound = RValue_Kind(&method->boundSelf) == VALUE_OBJECT && method->boundSelf.obj != nullptr;
    CInstance* const boundSelf = bound ? reinterpret_cast<CInstance*>(method->boundSelf.obj) : nullptr;
    const Selection selection = Select(selector, context);
    // The callee and the selector leave the stack; the arguments stay.
    uint8_t* const args = sp + 32;
    if (method->script != nullptr) {
        CInstance* self = bound ? boundSelf : selection.self;
        CInstance* other = context->other;
        if (cameAsMethod && VM_MethodCallOtherRule()) other = bound ? selection.self : context->self;
        return CallByteCodeMethod(args, context, method, argc, self, other);
    }
    if (method->builtin == nullptr && method->compiled == nullptr && method->extensionIndex < 0) {
        DropCalleeAndSelector(sp);
        VM_RaiseError("Invalid callv target #1");
        return sp;
    }
    CInstance* self = bound ? boundSelf : selection.self;
    CInstance* other = context->self;
    if (selection.unknownKind) {
        if (!bound) self = context->self;
        other = context->other;
    } else if (!bound && selection.missingInstance) {
        DropCalleeAndSelector(sp);
        VM_RaiseError("Unable to get object for index %d\n", selection.index);
        return sp;
    }
    return RunNative(args, argc, [&](RValue& result, RValue* values) {
        OwnerScope owner(nullptr);
        if (method->builtin != nullptr) {
            Function_Invoke(method->builtin, method->builtinArgc, result, self, other, argc, values);
        } else if (method->compiled != nullptr) {
            RValue* pointers[256];
            const int32_t n = argc < 256 ? argc : 256;
            for (int32_t i = 0; i < n; ++i) pointers[i] = &values[i];
            method->compiled(self, other, &result, n, pointers);
        } else {
            const ExtensionCallHooks& hooks = VM_ExtensionCallHooks();
            if (hooks.call != nullptr) hooks.call(self, other, method->extensionIndex, argc, values, &result);
        }
    });
}

// callv: the callee on top, the selector below it, then the arguments.
uint8_t* CallValue(uint32_t word, uint8_t* sp, VMContext* context) {
    const int32_t argc = int32_t(word & 0xFFFF);
    if (!VMItem_Holds(sp, context, 32 + int64_t(argc) * 16)) return sp;
    RValue callee = VMItem_ReadValue(sp);
    const RValue selector = VMItem_ReadValue(sp + 16);
    const uint32_t kind = RValue_Kind(&callee);
    ScopedValue made;
    const RValue* target = &callee;
    bool cameAsMethod = true;
    if (IsNumberKind(kind) || (kind == VALUE_REF && int32_t(RValue_RefType(&callee)) == VM_FUNCTION_REF_TYPE)) {
        const int32_t id = kind == VALUE_REF ? RValue_RefIndex(&callee) : RValue_ToInt32(&callee);
        if (id == FUNCTION_ID_EXTENSION_BASE || !VM_IsValidFunctionIndex(id)) {
            DropCalleeAndSelector(sp);
            VM_RaiseError("attempting to call invalid function with script index %d", id);
            return sp;
        }
        Method_FromFunctionIndex(&made.value, id);
        target = &made.value;
        cameAsMethod = false;
    }
    if (RValue_Kind(target) == VALUE_OBJECT && target->obj != nullptr &&
        target->obj->objectKind == OBJECT_KIND_METHOD) {
        auto* method = static_cast<CScriptRef*>(target->obj);
        uint8_t* const next = CallMethodObject(sp, context, method, &selector, argc, cameAsMethod);
        if (next != sp) {
            RValue_Free(&callee);
            RValue dropped = selector;
            RValue_Free(&dropped);
        }
        return next;
    }
    if (kind == VALUE_UNSET) {
        Exception_ThrowReferenceError("Invalid callv target");
        return sp;
    }
    if (!g_VMErrorState.badRefsIgnored) {
        DropCalleeAndSelector(sp);
        VM_RaiseError("Invalid callv target #2");
        return sp;
    }
    // The bad-reference switch is on: the call is skipped.
    RValue_Free(&callee);
    RValue dropped = selector;
    RValue_Free(&dropped);
    return ReplaceWithUndefined(sp + 32, argc);
}

}  // namespace

VM_HANDLER(DoCall) {
    if (VM_Type1(word) == VM_TYPE_VARIABLE) return CallValue(word, sp, context);
    if (VM_Type1(word) != VM_TYPE_INT32) {
        VM_Error(context, "DoCall :: Execution Engine type error");
        return sp;
    }
    if (!VMItem_Holds(sp, context, int64_t(word & 0xFFFF) * 16)) return sp;
    const int32_t id = VMItem_Read4(operand);
    if (id < FUNCTION_ID_SCRIPT_BASE) return CallBuiltin(word, sp, context, id, false);
    if (id == kIndirectScriptCall) return CallIndirect(word, sp, context);
    if (id <= FUNCTION_ID_EXTENSION_BASE) return CallScriptId(word, sp, context, id);
    return CallExtension(word, sp, context, id);
}

VM_HANDLER(DoCallBuiltinFast) {
    if (!VMItem_Holds(sp, context, int64_t(word & 0xFFFF) * 16)) return sp;
    return CallBuiltin(word, sp, context, VMItem_Read4(operand), true);
}

VM_HANDLER(DoCallScriptFast) {
    if (!VMItem_Holds(sp, context, int64_t(word & 0xFFFF) * 16)) return sp;
    return CallScriptId(word, sp, context, VMItem_Read4(operand));
}
