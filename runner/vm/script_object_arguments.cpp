// Array-like script objects (class "Arguments", and "Array" of byte code):
// the element container in internal slot 1, element reads and writes by
// all-digit names, and the Arguments object of an interpreted call.
#include <cstring>

#include "runner/core/gc.h"
#include "runner/core/object.h"
#include "runner/core/owner_scope.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_convert.h"
#include "runner/vm/script_object.h"

namespace {

// Arguments_Create stores the element container under this slot and ArrayLike_Container looks it
// up there, so both must use the same id. An Arguments object whose container is not found treats
// digit names as ordinary members.
constexpr int32_t kContainerSlot = 1;

// The nearest define hook on the prototype chain wins, the object's own first. The result is never
// null, so callers call it without a check.
ObjectDefineOwnPropertyHook DefineHookOf(ZQObjectBase* object) {
    for (ZQObjectBase* p = object; p != nullptr; p = p->prototype) {
        if (p->defineOwnProperty != nullptr) return p->defineOwnProperty;
    }
    return Object_DefineOwnProperty;
}

}  // namespace

// Leading zeros count, so "007" and "7" both give 7, and the empty name gives 0 because the loop
// never runs. On false, index is not written. Digits after the value reaches 4294967296 are
// dropped: "99999999999" stops at 9999999999, still too large for the range checks of the callers.
bool Name_ElementIndex(const char* name, int64_t* index) {
    int64_t value = 0;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        // Past any container's reach: keep it large without overflowing.
        if (value < INT64_C(0x100000000)) value = value * 10 + (*p - '0');
    }
    *index = value;
    return true;
}

ZQObjectBase* ArrayLike_Container(ZQObjectBase* object) {
    const RValue* slot = object->FindMember(kContainerSlot);
    return slot != nullptr && RValue_Kind(slot) == VALUE_OBJECT ? slot->obj : nullptr;
}

bool ArrayLike_Is(const ZQObjectBase* object) {
    return object->className != nullptr && (std::strcmp(object->className, "Array") == 0 ||
                                            std::strcmp(object->className, "Arguments") == 0);
}

void Arguments_Create(RValue* result, const RValue* callee, int32_t argc, RValue* args,
                      bool omitCallee) {
    // Value_NewScriptStruct fills the raw result first; the lines below then turn that plain
    // struct into an Arguments object.
    Value_NewScriptStruct(result);
    ZQObjectBase* arguments = result->obj;
    OwnerScope owner(arguments);
    arguments->flags |= OBJECT_FLAG_EXTENSIBLE;
    arguments->getOwnProperty = Arguments_GetOwnProperty;
    arguments->className = "Arguments";
    arguments->AddRealByName("length", argc, PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);

    double declared = 0;
    // The declared parameter count comes from the callee's own "length", else from its prototype
    // chain. Anything but a number leaves it at 0.
    if (RValue_Kind(callee) == VALUE_OBJECT && callee->obj != nullptr) {
        RValue length;
        Object_GetPropertyViaHook(callee->obj, &length, "length");
        if (RValue_Kind(&length) == VALUE_UNSET && callee->obj->prototype != nullptr)
            Object_FindPropertyHook(callee->obj->prototype, &length, "length");
        if (RValue_IsNumber(&length)) declared = RValue_AsReal(&length);
    }
    int32_t capacity = argc;
    // The larger count wins: 2 arguments to a callee declaring 5 give 5, and 3 arguments to one
    // declaring 1 give 3. A declared length of 65536 or more, or NaN, is ignored.
    if (declared > capacity && declared < 0x10000) capacity = int32_t(declared);
    ZQObjectBase* container =
        ZQObjectBase_Alloc(capacity, int32_t(VALUE_UNDEFINED), OBJECT_KIND_STRUCT);
    // The container is bare storage without class name or hooks; elements are reached directly by
    // slot id.
    container->className = nullptr;
    container->getOwnProperty = nullptr;
    container->deleteProperty = nullptr;
    container->defineOwnProperty = nullptr;
    arguments->AddObject(kContainerSlot, container, 0);
    {
        OwnerScope elements(container);
        for (int32_t i = argc - 1; i >= 0; --i) container->AddRValue(i, &args[i], PROPERTY_ALL);
    }
    if (!omitCallee) {
        // The flags are changed on a local copy, so the caller's callee value keeps its own. The
        // member is left out of enumeration.
        RValue descriptor = *callee;
        descriptor.flags = PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE;
        DefineHookOf(arguments)(arguments, "callee", &descriptor, false);
    }
}

void Arguments_GetOwnProperty(ZQObjectBase* object, RValue* out, const char* name) {
    int64_t index = 0;
    ZQObjectBase* container = ArrayLike_Container(object);
    if (container != nullptr && Name_ElementIndex(name, &index) &&
        index < container->capacityHint) {
        const RValue* element = container->FindMember(int32_t(index));
        if (element != nullptr) {
            *out = *element;
        } else {
            // A gap below the capacity reads as undefined with all attributes, not as unset, so
            // callers see an existing property. Digit names at or past the capacity take the
            // ordinary lookup instead.
            out->flags = PROPERTY_ALL;
            RValue_InitUndefined(out);
        }
        return;
    }
    Object_GetOwnProperty(object, out, name);
}

void Arguments_Put(ZQObjectBase* object, const RValue* value, const char* name) {
    int64_t index = 0;
    ZQObjectBase* container = ArrayLike_Container(object);
    // Unlike reads, writes are not limited by the capacity, only by what fits a slot id:
    // "2147483647" is still an element, while "2147483648" becomes a named member.
    if (container != nullptr && Name_ElementIndex(name, &index) && index <= INT32_MAX) {
        OwnerScope owner(container);
        container->AddRValue(int32_t(index), value, PROPERTY_ALL);
        return;
    }
    RValue descriptor = *value;
    descriptor.flags = PROPERTY_ALL;
    DefineHookOf(object)(object, name, &descriptor, false);
}

void Array_PutByName(ZQObjectBase* object, const RValue* value, const char* name, bool strict) {
    int64_t index = 0;
    // Element writes by name are not settled for byte-code arrays; nothing is stored.
    if (Name_ElementIndex(name, &index)) return;
    RValue own;
    Object_GetPropertyViaHook(object, &own, name);
    RValue descriptor = *value;
    // An existing property keeps its attributes; a new one gets all three.
    descriptor.flags = RValue_Kind(&own) == VALUE_UNSET ? PROPERTY_ALL : own.flags;
    DefineHookOf(object)(object, name, &descriptor, strict);
}

bool Object_GetElement(const RValue* value, const RValue* key, RValue* out) {
    if (RValue_Kind(value) != VALUE_OBJECT || value->obj == nullptr) return false;
    ZQObjectBase* object = value->obj;
    if (object->className != nullptr && std::strcmp(object->className, "Array") == 0) {
        RValue_Free(out);
        RValue_InitUndefined(out);
        // For class "Array" an undefined key or an index out of range still counts as success,
        // with out left undefined.
        if (RValue_Kind(key) == VALUE_UNDEFINED) return true;
        const int32_t index = RValue_ToInt32(key);
        ZQObjectBase* container = ArrayLike_Container(object);
        // The unsigned comparison also rejects negative indices: -1 becomes 4294967295.
        if (container != nullptr && uint32_t(index) < uint32_t(container->capacityHint)) {
            if (const RValue* element = container->FindMember(index)) RValue_Assign(out, element);
        }
        return true;
    }
    RValue text{};
    if (Value_ToString(&text, key) != 0 || RValue_Kind(&text) != VALUE_STRING ||
        text.str == nullptr || text.str->text == nullptr) {
        RValue_Free(&text);
        return false;
    }
    // Arguments objects come through here too: key 3 becomes the name "3", which their
    // own-property hook reads as an element. When nothing is found, out keeps its old value.
    RValue found;
    Object_GetPropertyViaHook(object, &found, text.str->text);
    RValue_Free(&text);
    if (RValue_Kind(&found) == VALUE_UNSET) return false;
    RValue_Assign(out, &found);
    return true;
}
