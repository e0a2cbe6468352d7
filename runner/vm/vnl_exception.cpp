// The ZQVNLException struct and the native exception that carries it.
#include "runner/vm/vnl_exception.h"

#include <cstring>

#include "runner/core/gc.h"
#include "runner/core/object.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/vm/code_variable.h"

namespace {

constexpr const char* kClassName = "ZQVNLException";
constexpr const char* kPrototypeClassName = "[[ZQVNLException]]";
// Enumerable, configurable and writable, as script-made members are.
constexpr uint32_t kMemberFlags = 7;
constexpr int32_t kMemberCount = 5;

// The members are entered by slot id straight from the variable-name tables,
// so the struct is complete whether or not the object layer's name hooks are
// installed.
void AddString(ZQObjectBase* object, const char* name, const char* text) {
    object->AddString(Variable_FindOrAddName(name), text ? text : "", kMemberFlags);
}

}  // namespace

ScriptException::ScriptException(const RValue* value) {
    RValue_CopyConstruct(&value_, value);
}

ScriptException::ScriptException(const ScriptException& other) {
    RValue_CopyConstruct(&value_, &other.value_);
}

ScriptException::~ScriptException() {
    RValue_Free(&value_);
}

void ZQVNLException_Create(RValue* result, const char* message, const char* longMessage,
                           const char* script, int32_t line, const char* const* stack,
                           int32_t count) {
    ZQObjectBase* prototype =
        ZQObjectBase_Alloc(0, int32_t(VALUE_UNSET), OBJECT_KIND_NATIVE_PROTOTYPE);
    prototype->className = kPrototypeClassName;

    ZQObjectBase* exception =
        ZQObjectBase_Alloc(kMemberCount, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    exception->className = kClassName;
    exception->prototype = prototype;
    GC_WriteBarrier(exception, prototype);

    AddString(exception, "message", message);
    AddString(exception, "longMessage", longMessage);
    AddString(exception, "script", script);
    exception->AddReal(Variable_FindOrAddName("line"), double(line), kMemberFlags);

    RValue trace{};
    RValue_InitUndefined(&trace);
    OwnerStack_Push(exception);
    // From the last element down, so that the array is sized once.
    for (int32_t i = count - 1; i >= 0; --i) {
        RValue* element = Array_GetElementForWrite(&trace, i);
        if (element) Value_SetString(element, stack[i]);
    }
    OwnerStack_Pop(1);
    if (RValue_Kind(&trace) != VALUE_ARRAY) {
        trace.kind = VALUE_ARRAY;
        trace.arr = ValueArray_Create();
    }
    exception->AddRValue(Variable_FindOrAddName("stacktrace"), &trace, kMemberFlags);
    RValue_Free(&trace);

    result->flags = 0;
    RValue_InitObject(result, exception);
}

bool ZQVNLException_Is(const RValue* value) {
    return RValue_Kind(value) == VALUE_OBJECT && value->obj && value->obj->className &&
           std::strcmp(value->obj->className, kClassName) == 0;
}

const RValue* ZQVNLException_Member(const RValue* value, const char* name) {
    if (RValue_Kind(value) != VALUE_OBJECT || !value->obj) return nullptr;
    const int32_t slot = Variable_FindMemberName(name);
    return slot < 0 ? nullptr : value->obj->FindMember(slot);
}
