// The internal built-ins that compiled code reaches by registry index (`new`,
// literals, `typeof`, `instanceof`, throw and catch support, the self, other
// and global values) and the test-harness built-ins, registered in one table.
#include "runner/vm/builtins_internal.h"

#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/owner_scope.h"
#include "runner/core/reference.h"
#include "runner/core/scoped_value.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/vm/argument_copies.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/script.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_error.h"
#include "runner/vm/vm_try.h"

namespace {

// Length of the prefix that script-table names carry before the script's own name.
constexpr size_t kScriptPrefixLength = 11;  // "vnl_Script_"

// An index at or past argc gives false, so callers that also need to catch a missing argument test
// argc themselves.
bool IsUnsetArgument(int argc, const RValue* args, int index) {
    return index < argc && RValue_Kind(&args[index]) == VALUE_UNSET;
}

ZQObjectBase* AsObject(CInstance* instance) {
    // The cast does not adjust the address, so it relies on an instance starting with its object
    // base. A null instance stays null.
    return reinterpret_cast<ZQObjectBase*>(instance);
}

// The global member that `new` over a script index constructs with: made
// once, as an unbound method over the script.
const RValue* ScriptConstructor(int32_t scriptId) {
    ZQObjectBase* global = GC_GlobalObject();
    // Script ids start at FUNCTION_ID_SCRIPT_BASE, so the base is taken off to get the position in
    // the script table.
    CScript* script = Script_GetByIndex(scriptId - FUNCTION_ID_SCRIPT_BASE);
    if (global == nullptr || script == nullptr || script->name == nullptr) return nullptr;
    // "vnl_Script_Enemy" becomes "Enemy". Only the length is tested, so a longer name must really
    // carry the prefix. A name of 11 characters or fewer is kept whole, so cutting never leaves an
    // empty name.
    const char* name = std::strlen(script->name) > kScriptPrefixLength
                           ? script->name + kScriptPrefixLength
                           : script->name;
    // Any member of that name that is not unset is returned, even if it is no method. The caller
    // finds that out when it passes the value to Method_Of.
    if (const RValue* found = global->FindMemberByName(name);
        found != nullptr && RValue_Kind(found) != VALUE_UNSET)
        return found;
    RValue method{};
    RValue_InitUndefined(&method);
    Method_FromFunctionIndex(&method, scriptId);
    // The global object is the owner while its member is written. The local method value is freed
    // afterwards, and the caller gets the pointer that AddRValueByName returned.
    OwnerScope owner(global);
    const RValue* stored = global->AddRValueByName(name, &method, 0);
    RValue_Free(&method);
    return stored;
}

void F_NewVNLObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    // The struct is made before the constructor is looked at, so result already holds an object
    // when one of the checks below raises an error. With no arguments the empty struct is the
    // whole result.
    Value_NewScriptStruct(&result);
    if (argc <= 0) return;
    ZQObjectBase* created = result.obj;
    const RValue* constructor = &args[0];
    if (RValue_Kind(constructor) == VALUE_UNSET) {
        Exception_ThrowReferenceError("Trying to find a constructor which does not exist");
    } else if (RValue_Kind(constructor) != VALUE_OBJECT) {
        // A constructor given as a number is replaced by the method kept in the global object, but
        // only from the script range upwards. When no such method is found, constructor still
        // points at the number.
        const int32_t index = Arg_GetInt32(args, argc, 0);
        if (index >= FUNCTION_ID_SCRIPT_BASE) {
            if (const RValue* found = ScriptConstructor(index)) constructor = found;
        }
    }
    CScriptRef* method = Method_Of(constructor);
    if (method == nullptr) {
        VM_RaiseError("Trying to construct something that isn't a function");
        return;
    }
    if ((method->flags & OBJECT_FLAG_CONSTRUCTOR) == 0)
        VM_RaiseError("target function for 'new' must be a constructor");
    // The new struct inherits from the static struct of the constructor. The write barrier tells
    // the collector about this link, which is set directly in the field and could otherwise be
    // missed.
    created->prototype = method->staticStruct;
    if (method->staticStruct != nullptr) GC_WriteBarrier(created, method->staticStruct);
    OwnerScope owner(created);
    // Inside the constructor, self is the new struct, and other is the object the method is bound
    // to or, for an unbound method, the self of the code that used `new`.
    CInstance* callOther = self;
    if (RValue_Kind(&method->boundSelf) == VALUE_OBJECT && method->boundSelf.obj != nullptr)
        callOther = reinterpret_cast<CInstance*>(method->boundSelf.obj);
    if (method->script != nullptr && method->script->name != nullptr) {
        // The class name points at the script's own text and is not a copy, so that text must live
        // as long as the struct. The prototype gets the same pointer.
        created->className = method->script->name;
        if (created->prototype != nullptr) created->prototype->className = method->script->name;
    }
    // Whatever the constructor returns is received here and dropped at the end of the scope, so
    // the value of `new` stays the created struct.
    ScopedValue discarded;
    {
        // The braces end this scope directly after the constructor call.
        PendingNewScope pending;
        // args[0] is the constructor, so the parameters start at args[1]: with argc 3, count is 2
        // and pointers[0] is &args[1].
        const int32_t count = argc - 1;
        // A natively compiled constructor takes an array of pointers to the caller's values, or
        // null when there are none. Other methods go through Method_CallObject with copies of the
        // arguments.
        if (method->compiled != nullptr) {
            std::vector<RValue*> pointers(size_t(count > 0 ? count : 0));
            for (int32_t i = 0; i < count; ++i) pointers[size_t(i)] = &args[i + 1];
            method->compiled(reinterpret_cast<CInstance*>(created), callOther, &discarded.value,
                             count, count > 0 ? pointers.data() : nullptr);
        } else {
            ArgumentCopies copies(args + 1, count);
            Method_CallObject(created, AsObject(callOther), &discarded.value, method, count,
                              copies.Values());
        }
    }
}

void F_NewVNLArray(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    result.arr = ValueArray_Create();
    const int64_t savedToken = Array_CurrentOwnerToken;
    // The owner token is 0 while the new array is filled and is put back afterwards, so that array
    // writes of the calling code find the token they had before.
    Array_CurrentOwnerToken = 0;
    {
        OwnerScope owner(AsObject(self));
        // Filled from the last element down, so the first write already needs the full size: with
        // argc 3 the order is 2, 1, 0.
        for (int i = argc - 1; i >= 0; --i)
            Array_SetElementNoCopy(&result, &args[i], AsObject(self), i);
    }
    Array_CurrentOwnerToken = savedToken;
    ++result.arr->refcount;
}

void F_This(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    RValue_InitObject(&result, AsObject(self));
}

void F_Other(RValue& result, CInstance*, CInstance* other, int, RValue*) {
    RValue_InitObject(&result, AsObject(other));
}

void F_Global(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_InitObject(&result, GC_GlobalObject());
}

// Try records live in byte-code interpreter contexts; natively compiled code
// keeps its own try blocks, so these have nothing to do.
// Byte code marks where a try block starts with its catch and finally code
// offsets (-1: none); compiled code has its own try blocks.
void F_TryHook(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 2) return;
    VMTry_Hook(Arg_GetInt32(args, argc, 0), Arg_GetInt32(args, argc, 1));
}
void F_TryUnhook(RValue&, CInstance*, CInstance*, int, RValue*) {
    VMTry_Unhook();
}

void F_Throw(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    RValue undefined{};
    RValue_InitUndefined(&undefined);
    // Without an argument the thrown value is undefined, so the exception always has a value to
    // carry.
    Exception_ThrowValue(argc > 0 ? &args[0] : &undefined);
}

void F_FinishCatch(RValue&, CInstance*, CInstance*, int, RValue*) {
    Exception_ClearPending();
}

void F_FinishFinally(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // Nothing is pending when the finally block was reached without an exception, and the code
    // after it simply goes on. Otherwise the block has only interrupted the exception, which is
    // sent on its way again below.
    if (!Exception_IsPending()) return;
    // Taken before the dispatch, which lets go of the value it cannot hand on.
    RValue_CopyConstruct(&result, Exception_PendingValue());
    Exception_Dispatch();
}

void F_Print(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const char* text = Arg_GetString(args, argc, 0);
    // The text is passed as an argument and not as the format, so a percent sign in it is printed
    // as it stands. F_Fail does the same.
    g_pOutputConsole->Output("%s", text != nullptr ? text : "");
}

void F_Fail(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const char* text = Arg_GetString(args, argc, 0);
    VM_RaiseError("%s", text != nullptr ? text : "");
}

void F_TypeOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // A missing argument is described like an unset value, so the call needs no error path.
    RValue unset{};
    RValue_InitUnset(&unset);
    Value_SetString(&result, Value_TypeOf(argc > 0 ? &args[0] : &unset));
}

// Unlike F_NewVNLObject, this makes no struct itself: the construct hook of the method writes the
// result. On each of the error paths the function returns without touching result.
void F_New(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    if (argc <= 0 || RValue_Kind(&args[0]) != VALUE_OBJECT) {
        if (argc <= 0 || IsUnsetArgument(argc, args, 0)) {
            Exception_ThrowReferenceError("Trying to find a constructor which does not exist");
        } else {
            VM_RaiseError("Trying to construct something which isn't an object");
        }
        return;
    }
    CScriptRef* method = Method_Of(&args[0]);
    if (method == nullptr) {
        VM_RaiseError("Trying to construct something that isn't a function");
        return;
    }
    if (method->constructHook == nullptr) {
        VM_RaiseError("Trying to construct something that does not have a constructor");
        return;
    }
    OwnerScope owner(AsObject(self));
    // The hook gets the parameters without the constructor, so both the count and the pointer move
    // by one.
    reinterpret_cast<ConstructHook>(method->constructHook)(&result, method, other, argc - 1,
                                                           args + 1);
}

// The arguments are the caller's values (built-ins called by index get bit
// copies of them), so nothing is released here: the caller's own store of
// undefined drops the reference.
void F_Delete(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_InitUndefined(&result);
}

void F_ExceptionUnhandledHandler(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue undefined{};
    RValue_InitUndefined(&undefined);
    const RValue* argument = argc > 0 ? &args[0] : &undefined;
    // Holds the method made from a function index, if one is needed. It starts as undefined so
    // that it can be freed at the end in either case.
    RValue made{};
    RValue_InitUndefined(&made);
    const RValue* handler = argument;
    switch (RValue_Kind(argument)) {
        // Numbers and references both name a function by its index. A valid index is wrapped in a
        // method value, so that the handler is stored in callable form and not as a number.
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL:
        case VALUE_REF: {
            const int32_t index = RValue_Kind(argument) == VALUE_REF
                                      ? int32_t(RValue_RefIndex(argument))
                                      : RValue_ToInt32(argument);
            if (VM_IsValidFunctionIndex(index)) {
                Method_FromFunctionIndex(&made, index);
                handler = &made;
            } else {
                VM_RaiseError("attempting to call invalid function with script index %d", index);
            }
            break;
        }
        // Undefined is handed on as the new handler without the callable test that other kinds
        // have to pass.
        case VALUE_UNDEFINED:
            break;
        default:
            if (!JS_IsCallable(argument)) VM_RaiseError("argument needs to be callable");
            break;
    }
    RValue previous{};
    // The old handler is copied before the new one is installed, because it is the result of this
    // call and its storage is about to be replaced.
    RValue_CopyConstruct(&previous, VM_UnhandledExceptionHandler());
    VM_SetUnhandledExceptionHandler(handler);
    RValue_Free(&made);
    // A plain copy of the fields hands the reference of previous over to result, which is why
    // previous is not freed here.
    result = previous;
}

void F_InstanceOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The operands arrive in reverse: args[1] is the value on the left of instanceof and args[0]
    // the function on the right.
    if (IsUnsetArgument(argc, args, 1))
        Exception_ThrowReferenceError("lhs of instanceof does not exist");
    if (argc <= 0 || IsUnsetArgument(argc, args, 0))
        Exception_ThrowReferenceError("rhs of instanceof does not exist");
    // Set before the checks, so that result is a proper false on each early return below.
    RValue_InitBool(&result, false);
    if (argc <= 0 || RValue_Kind(&args[0]) != VALUE_OBJECT) {
        VM_RaiseError("Trying to look for instances of something which isn't an object");
        return;
    }
    ZQObjectBase* function = args[0].obj;
    // A null object on the right gives false without an error, while a value of another kind
    // raises one above.
    if (function == nullptr) return;
    if (!Object_IsMethod(function)) {
        VM_RaiseError("Trying to find instances of something which isn't a function (2)");
        return;
    }
    // The cast is valid only after Object_IsMethod has confirmed that the object is a method.
    auto* method = static_cast<CScriptRef*>(function);
    if (method->hasInstanceHook == nullptr) {
        VM_RaiseError("Trying to find instances of something which isn't a function (1)");
        return;
    }
    RValue unset{};
    RValue_InitUnset(&unset);
    const int32_t answer = reinterpret_cast<HasInstanceHook>(method->hasInstanceHook)(
        function, argc > 1 ? &args[1] : &unset);
    // The hook has three kinds of answer: 2 means the left value is not an object and becomes an
    // error, 1 means true, and anything else means false.
    if (answer == 2) {
        VM_RaiseError("Left-hand side of instanceof is not an object");
        return;
    }
    RValue_InitBool(&result, answer == 1);
}

void F_Null(RValue& result, CInstance*, CInstance*, int, RValue*) {
    result.v64 = 0;
    result.kind = VALUE_NULL;
}

void F_NullObject(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // Passes a null pointer as an object value. F_Null instead writes the separate kind
    // VALUE_NULL.
    RValue_InitObject(&result, nullptr);
}

void F_GetInstance(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    RValue_InitObject(&result,
                      AsObject(Instance_FirstOfTarget(Arg_GetInt32(args, argc, 0), self, other)));
}

void F_NewObject(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Value_NewScriptStruct(&result);
    ZQObjectBase* object = result.obj;
    OwnerScope owner(object);
    // The arguments are pairs of a name and a value. The test on i + 1 leaves out a last name
    // without a value: with argc 5 the pairs are (0,1) and (2,3), and args[4] is ignored.
    for (int i = 0; i + 1 < argc; i += 2) {
        // A pair whose name is not a string with text is passed over, and the pairs after it are
        // still added.
        if (RValue_Kind(&args[i]) != VALUE_STRING || args[i].str == nullptr ||
            args[i].str->text == nullptr)
            continue;
        const char* name = args[i].str->text;
        // Internal names belong to the runtime; a literal cannot set them.
        if (Name_IsInternal(name)) continue;
        object->AddRValueByName(name, &args[i + 1], PROPERTY_ALL);
    }
}

void F_NewProperty(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    ZQObjectBase* accessor =
        ZQObjectBase_Alloc(2, int32_t(VALUE_UNSET), OBJECT_KIND_SCRIPT_ACCESSOR);
    // An accessor carries no class name and no property hooks of its own.
    accessor->className = nullptr;
    accessor->getOwnProperty = nullptr;
    accessor->deleteProperty = nullptr;
    accessor->defineOwnProperty = nullptr;
    OwnerScope owner(accessor);
    // Stored as struct values so that the collector keeps the getter and
    // setter alive with the accessor.
    if (argc > 1) accessor->AddRValue(0, &args[1], 0);
    if (argc > 0) accessor->AddRValue(1, &args[0], 0);
    RValue_InitObject(&result, accessor);
}

// Static structs of byte code; natively compiled code links its own.
void F_CopyStatic(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_SetStatic(RValue&, CInstance*, CInstance*, int, RValue*) {}

// Each row gives a name, an argument count and a function. Rows are registered from top to bottom,
// so inserting one shifts the place of those after it. A count of 0 does not mean that the
// function ignores arguments: F_NewVNLObject and F_NewObject work from the argc of the call.
// Several names may share a function, as the failure names do with F_Fail.
const BuiltinRow kInternalBuiltins[] = {
    {"@@NewVNLObject@@", 0, F_NewVNLObject},
    {"@@NewVNLArray@@", 0, F_NewVNLArray},
    {"@@This@@", 0, F_This},
    {"@@Global@@", 0, F_Global},
    {"@@try_hook@@", 2, F_TryHook},
    {"@@try_unhook@@", 0, F_TryUnhook},
    {"@@throw@@", 1, F_Throw},
    {"@@finish_catch@@", 0, F_FinishCatch},
    {"@@finish_finally@@", 0, F_FinishFinally},
    {"$PRINT", 1, F_Print},
    {"$FAIL", 1, F_Fail},
    {"$ERROR", 1, F_Fail},
    {"ERROR", 1, F_Fail},
    {"testFailed", 1, F_Fail},
    {"@@typeof@@", 1, F_TypeOf},
    {"@@new@@", 1, F_New},
    {"@@delete@@", 1, F_Delete},
    {"exception_unhandled_handler", 1, F_ExceptionUnhandledHandler},
    {"@@instanceof@@", 2, F_InstanceOf},
    {"@@Null@@", 0, F_Null},
    {"@@NullObject@@", 0, F_NullObject},
    {"@@Other@@", 0, F_Other},
    {"@@GetInstance@@", 1, F_GetInstance},
    {"@@GlobalScope@@", 0, F_Global},
    {"@@NewObject@@", 0, F_NewObject},
    {"@@NewProperty@@", 0, F_NewProperty},
    {"@@CopyStatic@@", 1, F_CopyStatic},
    {"@@SetStatic@@", 1, F_SetStatic},
};

}  // namespace

// Worked out from the size of the table, so it follows when rows are added or removed.
const int32_t VM_InternalBuiltinCount =
    int32_t(sizeof kInternalBuiltins / sizeof kInternalBuiltins[0]);

void VM_RegisterInternalFunctions() {
    for (const BuiltinRow& row : kInternalBuiltins) Function_Add(row.name, row.function, row.argc);
}

// The variable arguments must be exactly count pointers to RValue, because va_arg has no way to
// check their number or type.
RValue* VM_MakeArrayLiteral(RValue* result, ZQObjectBase* owner, int32_t count, ...) {
    // The old value is released before any element is read, so result must hold a valid value on
    // entry and no element may depend on it.
    RValue_Free(result);
    result->flags = 0;
    result->kind = VALUE_ARRAY;
    result->arr = ValueArray_Create();
    // As in F_NewVNLArray, the owner token is 0 during the filling and is restored before the
    // return.
    const int64_t savedToken = Array_CurrentOwnerToken;
    Array_CurrentOwnerToken = 0;
    va_list elements;
    va_start(elements, count);
    {
        OwnerScope scope(owner);
        for (int32_t i = 0; i < count; ++i) {
            const RValue* element = va_arg(elements, const RValue*);
            // Elements are stored in the order they are passed, the first at index 0. With a count
            // of 0 the loop does not run and the new array is returned as created.
            Array_SetElementNoCopy(result, element, owner, i);
        }
    }
    va_end(elements);
    Array_CurrentOwnerToken = savedToken;
    return result;
}
