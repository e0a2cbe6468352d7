// Game code authoring: link registration, the game's descriptor and the
// typed helpers over the runtime's variable, call and object operations.
#include "runner/vm/authoring.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "runner/core/value_array.h"
#include "runner/core/value_hooks.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/builtins_internal.h"
#include "runner/vm/instance_places.h"
#include "runner/vm/script.h"
#include "runner/vm/script_object.h"
#include "runner/vm/variable_access.h"
#include "runner/vm/variable_global.h"
#include "runner/vm/vm_error.h"

// `new` goes through the runtime's own constructor call.
VNL_FUNC_NAMED(vnl_authoring_new, "_40__40_NewVNLObject_40__40_");

namespace vnl {
namespace {

// The lists are local to the function so that they are constructed on first use. Registrars that
// are static objects in other source files can then add to them during start-up, whatever order
// those files initialise in. The kind is used directly as the index, so its values must stay
// within 0 to 2.
std::vector<LinkRecord*>& Links(LinkKind kind) {
    static std::vector<LinkRecord*> lists[3];
    return lists[int32_t(kind)];
}

// Built-in ids below the first global one belong to instances and fail this test, as do ids at or
// past the limit.
bool IsGlobalBuiltIn(int32_t id) {
    return id >= Variable_BuiltIn_FirstGlobal() && id < VARIABLE_ID_BUILTIN_LIMIT;
}

// A few variables sit among the instance built-ins without reading the
// instance (the frame time, the display's anti-aliasing, the async map...):
// code run with a struct as self still reads them, as it would from an
// instance. Names are compared only on that rare road.
bool ReadsBuiltInWithoutInstance(const Frame& frame, int32_t id) {
    // The cheap tests come first, so names are compared only for an instance built-in id with a
    // self that is not an instance. An instance as self takes the ordinary road.
    if (id < 0 || id >= Variable_BuiltIn_FirstGlobal() || Value_IsInstance(frame.SelfObject()))
        return false;
    const char* name = Variable_BuiltIn_GetName(id);
    for (const char* free : {"delta_time", "display_aa", "webgl_enabled", "async_load", "event_data"})
        if (std::strcmp(name, free) == 0) return true;
    return false;
}

// A write of a global built-in, with the message writes of read-only
// instance built-ins give.
void SetGlobalBuiltIn(Frame& frame, int32_t id, int32_t index, const Value& value) {
    const BuiltinVariable* entry = Variable_BuiltIn_Entry(id);
    // An unknown entry is treated like a read-only one, and the return keeps the value from being
    // written after the error is raised.
    if (!entry || !entry->settable) {
        VM_RaiseError("unable to set built in variable %s\n", Variable_BuiltIn_GetName(id));
        return;
    }
    Variable_SetBuiltIn(frame.SelfObject(), id, index, value.Raw());
}

Value ObjectValue(ZQObjectBase* object) {
    RValue view{};
    RValue_InitObject(&view, object);
    return Value::Copy(&view);
}

// self as a struct value that owns nothing, for the reads through a value.
RValue SelfView(const Frame& frame) {
    RValue view{};
    RValue_InitObject(&view, frame.SelfObject());
    return view;
}

// The result points into the caller's argument list, so it must not outlive the call that the list
// was written for.
std::vector<RValue*> Pointers(std::initializer_list<Value> args) {
    std::vector<RValue*> pointers;
    pointers.reserve(args.size());
    // Callees borrow the arguments and never keep or release them.
    for (const Value& arg : args) pointers.push_back(const_cast<RValue*>(arg.Raw()));
    return pointers;
}

}  // namespace

LinkRegistrar::LinkRegistrar(LinkRecord* record, LinkKind kind) {
    Links(kind).push_back(record);
}

const std::vector<LinkRecord*>& RegisteredLinks(LinkKind kind) {
    return Links(kind);
}

// Built-ins that need no instance are read directly; everything else is looked up through a
// borrowed view of self. ARRAY_NO_INDEX asks for the variable itself and not one of its elements.
Value Get(Frame& frame, const LinkRecord& variable) {
    Value result;
    if (IsGlobalBuiltIn(variable.id) || ReadsBuiltInWithoutInstance(frame, variable.id)) {
        Variable_GetBuiltIn(frame.SelfObject(), variable.id, ARRAY_NO_INDEX, result.Raw());
        return result;
    }
    RValue self = SelfView(frame);
    Variable_GetFromValue(&self, variable.id, ARRAY_NO_INDEX, result.Raw(), false, false);
    return result;
}

// Only global built-ins are diverted here. The few names that ReadsBuiltInWithoutInstance accepts
// get special treatment on reads alone.
void Set(Frame& frame, const LinkRecord& variable, const Value& value) {
    if (IsGlobalBuiltIn(variable.id)) {
        SetGlobalBuiltIn(frame, variable.id, ARRAY_NO_INDEX, value);
        return;
    }
    Variable_SetOnObject(frame.SelfObject(), variable.id, ARRAY_NO_INDEX, value.Raw());
}

// Chooses its road exactly as Get does, so a change to the choice in one belongs in the other too.
Value GetElement(Frame& frame, const LinkRecord& variable, int32_t index) {
    Value result;
    if (IsGlobalBuiltIn(variable.id) || ReadsBuiltInWithoutInstance(frame, variable.id)) {
        Variable_GetBuiltIn(frame.SelfObject(), variable.id, index, result.Raw());
        return result;
    }
    RValue self = SelfView(frame);
    Variable_GetFromValue(&self, variable.id, index, result.Raw(), false, false);
    return result;
}

void SetElement(Frame& frame, const LinkRecord& variable, int32_t index, const Value& value) {
    if (IsGlobalBuiltIn(variable.id)) {
        SetGlobalBuiltIn(frame, variable.id, index, value);
        return;
    }
    Variable_SetOnObject(frame.SelfObject(), variable.id, index, value.Raw());
}

Value GetGlobal(const LinkRecord& variable) {
    Value result;
    Variable_GetGlobal(variable.id, ARRAY_NO_INDEX, result.Raw(), false, false);
    return result;
}

void SetGlobal(const LinkRecord& variable, const Value& value) {
    Variable_SetGlobal(variable.id, ARRAY_NO_INDEX, value.Raw());
}

Value GetOn(Frame& frame, const Value& target, const LinkRecord& variable) {
    Value result;
    // Objects and strings are ruled out before Real() is asked, so neither can be taken for the
    // number that means global.
    if (target.Kind() != VALUE_OBJECT && target.Kind() != VALUE_STRING &&
        target.Real() == TARGET_GLOBAL)
        return GetGlobal(variable);
    Variable_GetFromTarget(target.Raw(), variable.id, ARRAY_NO_INDEX, result.Raw(), frame.self,
                           frame.other);
    return result;
}

void SetOn(Frame& frame, const Value& target, const LinkRecord& variable, const Value& value) {
    // The checked setter at the end receives no frame, so self and other must be resolved here,
    // where the frame is known. GetOn can leave them to the runtime because it passes both along.
    if (target.Kind() != VALUE_OBJECT && target.Kind() != VALUE_STRING) {
        double number = target.Real();
        if (number == TARGET_SELF || number == TARGET_OTHER) {
            CInstance* named = number == TARGET_SELF ? frame.self : frame.other;
            Variable_SetOnObject(reinterpret_cast<ZQObjectBase*>(named), variable.id,
                                 ARRAY_NO_INDEX, value.Raw());
            return;
        }
        if (number == TARGET_GLOBAL) {
            SetGlobal(variable, value);
            return;
        }
    }
    Variable_SetOnTargetChecked(target.Raw(), variable.id, ARRAY_NO_INDEX, value.Raw());
}

// The id decides the road. From 0 up to FUNCTION_ID_SCRIPT_BASE it is a built-in, -1 is a name
// that was not resolved, and the rest is tried in the script table first. With
// GameDescriptor_Init's numbering, FUNCTION_ID_SCRIPT_BASE + 2 is row 2 of the game's table. An
// unresolved name yields a default Value if the error call returns.
Value CallArgs(Frame& frame, const LinkRecord& function, std::initializer_list<Value> args) {
    std::vector<RValue*> argv = Pointers(args);
    Value result;
    if (function.id >= 0 && function.id < FUNCTION_ID_SCRIPT_BASE) {
        VM_CallBuiltin(frame.self, frame.other, result.Raw(), int32_t(argv.size()), function.id,
                       argv.data());
        return result;
    }
    // A link that named no callable: the error names what the code asked for.
    if (function.id == -1) {
        Code_RaiseUnresolved(function.name);
        return result;
    }
    // A script of the game is called straight through the script table.
    if (Script_CallWithPointers(function.id, frame.self, frame.other, int32_t(argv.size()),
                                result.Raw(), argv.data()))
        return result;
    // Reached when the script table did not take the id; the number itself is then passed on as
    // the callee.
    RValue callee = RValue_MakeReal(function.id);
    VM_CallMethod(frame.self, frame.other, result.Raw(), int32_t(argv.size()), &callee,
                  argv.data());
    return result;
}

Value CallMethodArgs(Frame& frame, const Value& method, std::initializer_list<Value> args) {
    std::vector<RValue*> argv = Pointers(args);
    Value result;
    VM_CallMethod(frame.self, frame.other, result.Raw(), int32_t(argv.size()), method.Raw(),
                  argv.data());
    return result;
}

// Without bind the method is made with a null self, so it is not tied to the struct or instance
// creating it.
Value Method(Frame& frame, ScriptFunction function, bool bind) {
    Value result;
    VM_MakeMethod(result.Raw(), function, bind ? frame.SelfObject() : nullptr);
    return result;
}

// The constructor's id travels as the first argument, ahead of the real ones: arguments a and b
// become id, a, b with a count of 3.
Value NewArgs(Frame& frame, const LinkRecord& constructor, std::initializer_list<Value> args) {
    std::vector<Value> all;
    all.reserve(args.size() + 1);
    all.emplace_back(constructor.id);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<RValue*> argv;
    // Pointers are collected only once the list is complete, since a growing vector could move its
    // values and leave earlier pointers dangling.
    for (Value& arg : all) argv.push_back(arg.Raw());
    Value result;
    VM_CallBuiltin(frame.self, frame.other, result.Raw(), int32_t(argv.size()),
                   vnl_fn_vnl_authoring_new.id, argv.data());
    return result;
}

void ConstructorEnter(Frame& frame, const LinkRecord& constructor) {
    VM_ConstructorEnter(frame.SelfObject(), VM_GetStaticStruct(constructor.id));
}

// A script with no static struct gives a default Value, not an error.
Value StaticStruct(const LinkRecord& script) {
    ZQObjectBase* object = VM_GetStaticStruct(script.id);
    return object ? ObjectValue(object) : Value();
}

Value Struct() {
    Value result;
    Value_NewScriptStruct(result.Raw());
    return result;
}

Value Array(Frame& frame, std::initializer_list<Value> elements) {
    Value result;
    // With no elements the loop below would write nothing and the result would never become an
    // array, so the empty one is made explicitly.
    if (elements.size() == 0) {
        VM_MakeArrayLiteral(result.Raw(), frame.SelfObject(), 0);
        return result;
    }
    int32_t i = 0;
    // The first write goes into a default Value and relies on Array_SetElement to turn it into an
    // array. Elements land at 0, 1, 2 in the order given.
    for (const Value& element : elements)
        Array_SetElement(result.Raw(), element.Raw(), frame.SelfObject(), i++);
    return result;
}

// The caller gets a copy, so assigning to the result does not change the array. An element that is
// not found gives a default Value.
Value Index(const Value& array, int32_t index) {
    RValue* element = RValue_ArrayElement(const_cast<RValue*>(array.Raw()), index);
    return element ? Value::Copy(element) : Value();
}

Value Member(const Value& object, const LinkRecord& variable) {
    Value result;
    Variable_GetFromValue(object.Raw(), variable.id, ARRAY_NO_INDEX, result.Raw(), false, false);
    return result;
}

// The const applies to the handle only; the struct it refers to is changed.
void SetMember(const Value& object, const LinkRecord& variable, const Value& value) {
    Variable_SetOnValue(object.Raw(), variable.id, ARRAY_NO_INDEX, value.Raw());
}

// Looks at the member's cell directly and does not read the variable. A cell that exists but is
// unset counts as absent, and so does a value with no object behind it.
bool HasMember(const Value& object, const LinkRecord& variable) {
    ZQObjectBase* target = object.Object();
    const RValue* cell = target ? target->FindMember(variable.id) : nullptr;
    return cell && RValue_Kind(cell) != VALUE_UNSET;
}

void FinishCatch() {
    Exception_ClearPending();
}

void Throw(const Value& value) {
    Exception_ThrowValue(value.Raw());
}

}  // namespace vnl

// The descriptor and both lists are static because the returned pointer and the addresses stored
// in the descriptor must stay valid after the call. A second call rebuilds them in place, so list
// pointers taken from the first may no longer hold.
GameDescriptor* GameDescriptor_Init(ScriptTableRecord* table, int32_t count) {
    static GameDescriptor descriptor{};
    static std::vector<LinkRecord*> variables;
    static std::vector<LinkRecord*> functions;
    auto byName = [](const LinkRecord* a, const LinkRecord* b) {
        return std::strcmp(a->name, b->name) < 0;
    };

    // These are copies, so sorting leaves the registration lists untouched. Sorting by name makes
    // the order independent of which source file registered first; strcmp puts capitals ahead of
    // lower case.
    std::vector<LinkRecord*> globals = vnl::RegisteredLinks(vnl::LinkKind::Global);
    std::vector<LinkRecord*> members = vnl::RegisteredLinks(vnl::LinkKind::Variable);
    std::sort(globals.begin(), globals.end(), byName);
    std::sort(members.begin(), members.end(), byName);
    variables = globals;
    variables.insert(variables.end(), members.begin(), members.end());
    variables.push_back(nullptr);

    functions = vnl::RegisteredLinks(vnl::LinkKind::Function);
    std::sort(functions.begin(), functions.end(), byName);
    // No function count goes into the descriptor, so this null is what marks the end of the list.
    // It must be added before data() is taken below, as adding may move the storage.
    functions.push_back(nullptr);

    for (int32_t n = 0; n < count; ++n) {
        // Writes into the shared record, so every helper given that link sees the id. Row 0 gets
        // FUNCTION_ID_SCRIPT_BASE itself, and rows without a link still use up their number.
        if (table[n].link) table[n].link->id = FUNCTION_ID_SCRIPT_BASE + n;
    }
    // The second variable count is cumulative: 3 globals and 5 members are stored as 3 and 8, so
    // members occupy positions 3 to 7. The closing null is in neither count.
    descriptor = GameDescriptor{nullptr,
                                0,
                                int32_t(globals.size()),
                                int32_t(globals.size() + members.size()),
                                count,
                                variables.data(),
                                functions.data(),
                                table,
                                &g_pScriptFrameHead};
    return &descriptor;
}
