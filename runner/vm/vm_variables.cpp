// The variable instructions of the byte-code interpreter: push of a variable
// by instance kind (and push.l, push.g, push.b), pop by instance kind with
// delete, and the specialised local store. The reads and writes go through
// the runtime's variable-access routines; this file decodes the references,
// takes the items off the stack and raises the instructions' messages.
#include <cstdio>
#include <cstring>

#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/object.h"
#include "runner/core/owner_scope.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/code.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/instance_places.h"
#include "runner/vm/rollback_state.h"
#include "runner/vm/script_object.h"
#include "runner/vm/variable_access.h"
#include "runner/vm/variable_global.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_context.h"
#include "runner/vm/vm_error.h"
#include "runner/vm/vm_exec.h"
#include "runner/vm/vm_handlers.h"
#include "runner/vm/vm_stack_item.h"

namespace {

// A decoded variable reference and the stack words it took.
struct VarRef {
    // Stays -1 when the instruction carries no operand word.
    int32_t slot = -1;
    // ARRAY_NO_INDEX means the variable as a whole, so it must not be confused with an element
    // index.
    int32_t index = ARRAY_NO_INDEX;
    int32_t kind = 0;
    bool hint = false;
    int32_t bytes = 0;  // the index and instance words popped
};

// Values taken off the stack by one instruction, released however it ends
// (a setter or getter may raise).
struct HeldValues {
    // Three are enough: a kind takes at most two target values, and one more is adopted for the
    // value read or stored. Take and Adopt do not check the bound.
    RValue values[3];
    int32_t count = 0;
    RValue& Take(const uint8_t* at) {
        // The bytes are moved, with no reference added, so the caller must step sp past them or
        // the value would be released twice.
        values[count] = VMItem_ReadValue(at);
        return values[count++];
    }
    RValue& Adopt(const RValue& value) {
        // Ownership passes to this holder; the caller's copy must not be freed as well.
        values[count] = value;
        return values[count++];
    }
    ~HeldValues() {
        // Setting count to 0 beforehand hands the values on without releasing them, as the pushes
        // do once their result goes to the stack.
        for (int32_t i = 0; i < count; ++i) RValue_Free(&values[i]);
    }
};

// Outcome of a read or store by kind.
enum class Access { Failed, Done, Stop };

bool IsInstance(const ZQObjectBase* object) {
    // Null is accepted and is no instance.
    return object && object->objectKind == OBJECT_KIND_INSTANCE;
}
bool IsStruct(const RValue* value) {
    // True for a value holding any non-null object, instances included; callers rely on it to rule
    // out a null obj.
    return RValue_Kind(value) == VALUE_OBJECT && value->obj;
}
bool IsNumberOrRef(uint32_t kind) {
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL ||
           kind == VALUE_REF;
}

// Decodes the reference of an instruction whose index word lies before bytes
// into the stack; false (reported) when the frame does not hold the words.
bool DecodeRef(uint32_t word, const uint8_t* operand, const uint8_t* sp, int64_t before, bool push,
               VMContext* context, VarRef* ref) {
    // An instruction without an operand word is treated as having no index and taking its kind
    // from the immediate.
    uint32_t bits = VM_VARREF_NO_INDEX | VM_VARREF_KIND_IMMEDIATE;
    if (VM_HasOperand(word)) {
        bits = uint32_t(VMItem_Read4(operand));
        ref->slot = int32_t(bits & VM_VARREF_SLOT_MASK);
    }
    ref->hint = (bits & VM_VARREF_ARRAY_HINT) != 0;
    // The array hint makes a push take an index word even when the reference says it has none; a
    // pop follows the no-index bit alone.
    const bool popIndex = (bits & VM_VARREF_NO_INDEX) == 0 || (push && ref->hint);
    const bool popKind = (bits & VM_VARREF_KIND_IMMEDIATE) == 0;
    ref->bytes = (popIndex ? 4 : 0) + (popKind ? 4 : 0);
    // The words are checked before they are read. This covers the reference words only, since the
    // size of the target values is not known until the kind is.
    if (!VMItem_Holds(sp, context, before + ref->bytes)) return false;
    const uint8_t* at = sp + before;
    // The index word lies on top and the kind word above it in memory. For a pop with a 16-byte
    // value on top, before is 16, so the index is read at sp + 16 and the kind at sp + 20.
    if (popIndex) {
        ref->index = VMItem_Read4(at);
        at += 4;
    }
    if (popKind) {
        ref->kind = VMItem_Read4(at);
    } else {
        ref->kind = VM_Immediate(word);
        // Applies to immediate kinds only: the base turns the small immediate into an instance id.
        // A kind read from the stack is used as it is.
        if ((bits & VM_VARREF_INSTANCE_ID) != 0) ref->kind += TARGET_INSTANCE_ID_BASE;
    }
    return true;
}

// The stack bytes of the target values a kind takes below the reference.
int32_t TargetBytes(int32_t kind) {
    // One value, the target itself, or two for the container form: the container first and its key
    // 16 bytes higher. They end up as values[0] and values[1] of the holder.
    if (kind == VM_KIND_STACK_TOP) return 16;
    if (kind == VM_KIND_CONTAINER_KEY) return 32;
    return 0;
}

const char* NameOf(int32_t slot) {
    return Variable_NameOf(nullptr, slot);
}

// The built-in variable index from which -6 reads call getters (the first
// argument variable); below it self's own variables.
int32_t FirstGetterSlot() {
    // If the name is not found, the first global built-in serves as the boundary.
    const int32_t relative = Variable_BuiltIn_Find("argument_relative");
    return relative >= 0 ? relative : Variable_BuiltIn_FirstGlobal();
}

// An array index from a key value: a number that is no index (NaN, out of
// range) is -1, never the whole-value marker.
int32_t KeyIndex(const RValue* key) {
    const int32_t index = RValue_ToInt32(key);
    // Without this, a key equal to the marker would address the whole array in place of one
    // element.
    return index == ARRAY_NO_INDEX ? -1 : index;
}

// The text of a key, or false (out left unset) when it has none.
bool KeyText(const RValue* key, RValue* out) {
    // On true the caller owns the text and must free it; on false it has already been released
    // here. The conversion can run game code, so callers that go on using instances must look them
    // up again.
    if (Value_ToString(out, key) == 0 && RValue_Kind(out) == VALUE_STRING && out->str &&
        out->str->text)
        return true;
    RValue_Free(out);
    return false;
}

// The "Arguments" element container of the call `level` scopes out, or null.
ZQObjectBase* ArgumentScope(VMContext* context, int32_t level) {
    ZQObjectBase* scope = context->locals;
    // Each level is one step along the prototype chain of the locals, so level 2 takes two steps.
    // A chain that ends early gives null, as does a scope without an arguments object.
    for (int32_t i = 0; i < level && scope; ++i) scope = scope->prototype;
    if (!scope) return nullptr;
    const RValue* arguments = scope->FindMember(LOCALS_ARGUMENTS_SLOT);
    if (!arguments || !IsStruct(arguments)) return nullptr;
    return ArrayLike_Container(arguments->obj);
}

// The argument value of a -13 reference, or null when its scope does not
// exist or holds no such argument; owner (when asked) the object holding it
// (null for this call's own argument area).
RValue* ArgumentOf(VMContext* context, int32_t slot, ZQObjectBase** owner = nullptr) {
    // The slot packs both numbers: 0x0203 means argument 3 of the scope two levels out, and 0x0003
    // means argument 3 of this call.
    const int32_t level = (slot >> 8) & 0xFF;
    const int32_t index = slot & 0xFF;
    if (owner) *owner = nullptr;
    // This call's own arguments are read from the stack area, so the pointer is valid only until
    // the stack grows or the frame returns.
    if (level == 0) return index < context->argumentCount ? &context->arguments[index] : nullptr;
    ZQObjectBase* container = ArgumentScope(context, level);
    if (owner) *owner = container;
    return container ? container->FindMember(index) : nullptr;
}

// The argument that a -15 reference names: argument[index] or argumentN;
// -1 for a slot below argument.
int32_t ArgumentIndexOf(const VarRef& ref) {
    const int32_t argument = Variable_BuiltIn_Find("argument");
    if (argument < 0 || ref.slot < argument) return -1;
    // If argument sat at slot 50, slot 50 with index 4 would give 4 and without an index 0, while
    // slot 53 would give 53 - 50 - 1 = 2. An index from the byte code can be negative, so callers
    // test the result for a range.
    if (ref.slot == argument) return ref.index == ARRAY_NO_INDEX ? 0 : ref.index;
    return ref.slot - argument - 1;
}

// "Variable %s.%s(%d, %d) cannot be resolved." for a target value.
void RaiseUnresolved(const RValue* target, const char* what, const VarRef& ref, bool reference) {
    // An unset target is named as the undefined value it stands for.
    const char* kindName =
        RValue_Kind(target) == VALUE_UNSET ? "undefined" : RValue_KindName(target);
    char message[VM_ERROR_MESSAGE_BYTES];
    std::snprintf(message, sizeof message, "Variable %s.%s(%d, %d) cannot be resolved.", kindName,
                  what, ref.slot, ref.index);
    if (reference) {
        Exception_ThrowReferenceError(message);
    } else {
        // The finished text is passed as an argument, not as the format, so a percent sign in a
        // variable's name is harmless to the formatting.
        VM_RaiseError("%s", message);
    }
}

// -9: the object a target value names, or null after raising. A struct is
// itself; a number or reference names the first live instance of what it
// names; strings, pointers and undefined name nothing.
ZQObjectBase* ObjectOfTarget(VMContext* context, const RValue* target, const VarRef& ref,
                             bool* skip) {
    const uint32_t kind = RValue_Kind(target);
    // Non-null objects leave here, so a value of object kind further down holds a null pointer.
    if (IsStruct(target)) return target->obj;
    if (kind == VALUE_STRING) {
        VM_RaiseError("Unable to use string \"%s\" as struct", RValue_GetStringOrEmpty(target));
        return nullptr;
    }
    if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET || kind == VALUE_PTR ||
        kind == VALUE_OBJECT) {
        // With bad references ignored, skip tells the caller that null is no failure and the read
        // gives undefined. Strings do not get this treatment: they have already raised above.
        if (g_VMErrorState.badRefsIgnored) {
            *skip = true;
            return nullptr;
        }
        RaiseUnresolved(target, NameOf(ref.slot), ref, kind == VALUE_UNSET);
        return nullptr;
    }
    const int32_t id = RValue_ToInt32(target);
    // Self and other are passed along so that ids relative to the running code can be resolved.
    CInstance* instance = Instance_FirstOfTarget(id, context->self, context->other);
    if (!instance) {
        if (IsNumberOrRef(kind)) {
            VM_RaiseError("Unable to find instance for object index %d", id);
        } else {
            VM_RaiseError("Unable to get object for index %d\n", id);
        }
    }
    return instance;
}

// -10 reads: container above key.
Access ReadContainer(VMContext* context, RValue* container, const RValue* key, const VarRef& ref,
                     RValue* item) {
    const uint32_t kind = RValue_Kind(container);
    if (kind == VALUE_ARRAY) {
        // The element is read with no owner in force for the length of this block.
        VariableOwnerScope owner(nullptr);
        return Array_ReadElement(item, container, context->self, KeyIndex(key), false, false)
                   ? Access::Done
                   : Access::Failed;
    }
    if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET || kind == VALUE_PTR ||
        (kind == VALUE_OBJECT && !container->obj)) {
        RValue text{};
        // The key's text is made just for the message here and freed after it, because the message
        // points into it.
        const bool named = KeyText(key, &text);
        RaiseUnresolved(container, named ? text.str->text : "", ref, kind == VALUE_UNSET);
        if (named) RValue_Free(&text);
        return Access::Stop;
    }
    if (kind == VALUE_OBJECT && ArrayLike_Is(container->obj) &&
        std::strcmp(container->obj->className, "Array") == 0) {
        // Array-like objects of class "Array" take the key as a value; the other objects below are
        // addressed by the key's text.
        return Object_GetElement(container, key, item) ? Access::Done : Access::Failed;
    }
    ZQObjectBase* object = kind == VALUE_OBJECT ? container->obj : nullptr;
    // Containers that are not objects are taken as an instance or object id. The id is tried once
    // before the key is converted, so a bad one is reported without running the conversion.
    const int32_t id = object ? 0 : RValue_ToInt32(container);
    if (!object && !Instance_FirstOfTarget(id, context->self, context->other)) {
        VM_RaiseError("Unable to get object for index %d\n", id);
        return Access::Stop;
    }
    RValue text{};
    const bool named = KeyText(key, &text);
    // The key's text may come from a struct's toString, game code that can
    // destroy instances or throw: the instance is found again after it.
    if (Exception_IsPending()) {
        if (named) RValue_Free(&text);
        return Access::Stop;
    }
    if (!named) return Access::Failed;
    if (!object) object = Instance_FirstOfTarget(id, context->self, context->other);
    if (!object) {
        RValue_Free(&text);
        VM_RaiseError("Unable to get object for index %d\n", id);
        return Access::Stop;
    }
    Object_GetPropertyEvaluated(object, item, text.str->text);
    RValue_Free(&text);
    // Done even if the property gave nothing: an item left unset is caught by DoPushVariable,
    // which reports it.
    return Access::Done;
}

// Reads a variable by instance kind into item (unset on entry).
Access ReadByKind(VMContext* context, const VarRef& ref, HeldValues& targets, RValue* item) {
    // Failed leaves the message to ReportRead, Stop means an error has been raised already, and
    // Done means item is filled in, although it may still be unset. Values put into item are owned
    // by the caller, which releases them if the push does not go through.
    ZQObjectBase* self = context->self;
    const int32_t slot = ref.slot;
    switch (ref.kind) {
        case VM_KIND_SELF:
        case VM_KIND_OTHER: {
            ZQObjectBase* object = ref.kind == VM_KIND_SELF ? self : context->other;
            return Variable_GetFromObject(object, slot, ref.index, item, false, false)
                       ? Access::Done
                       : Access::Failed;
        }
        case VM_KIND_NOONE:
            g_VariableInstanceNotFound = true;
            return Access::Failed;
        case VM_KIND_GLOBAL:
            return Variable_GetGlobal(slot, ref.index, item, false, false) ? Access::Done
                                                                           : Access::Failed;
        case VM_KIND_BUILTIN:
            // Built-ins split three ways: slots flagged as global go to the global object's
            // access, slots from the first getter up to the built-in limit call a getter, and the
            // rest are read as variables of self.
            if (Variable_GlobalSlotFlag(slot) == 1) {
                return Variable_GetGlobal(slot, ref.index, item, false, false) ? Access::Done
                                                                               : Access::Failed;
            }
            if (slot < FirstGetterSlot() || slot >= VARIABLE_ID_BUILTIN_LIMIT) {
                return Variable_GetFromObject(self, slot, ref.index, item, false, false)
                           ? Access::Done
                           : Access::Failed;
            }
            return Variable_GetBuiltIn(self, slot, ref.index, item) ? Access::Done : Access::Failed;
        case VM_KIND_LOCAL: {
            ZQObjectBase* locals = context->locals;
            if (!locals) return Access::Failed;
            // A read creates a missing member, so a local that was never set exists afterwards.
            // With the array hint, a cell that is no array is then replaced by an empty one.
            RValue* cell = ZQObjectBase_GetOrCreateMember(locals, slot);
            if (!cell) return Access::Failed;
            if (ref.hint && RValue_Kind(cell) != VALUE_ARRAY) Variable_MakeEmptyArray(cell, locals);
            VariableOwnerScope owner(locals);
            return Array_ReadElement(item, cell, self, ref.index, false, false) ? Access::Done
                                                                                : Access::Failed;
        }
        case VM_KIND_LOCAL_OR_SELF:
            if (slot >= VARIABLE_ID_MEMBER_BASE && context->locals) {
                // Locals are searched first, without creating a member, and only for slots from
                // the member base up; otherwise self is read.
                if (RValue* cell = context->locals->FindMember(slot)) {
                    VariableOwnerScope owner(context->locals);
                    if (Array_ReadElement(item, cell, self, ref.index, false, false) &&
                        RValue_Kind(item) != VALUE_UNSET) {
                        return Access::Done;
                    }
                    // The failed attempt on the local is undone, including the index error it may
                    // have raised, so that the lookup on self starts afresh and is judged by its
                    // own outcome.
                    RValue_Free(item);
                    RValue_InitUnset(item);
                    ArrayIndexError.raised = 0;
                }
            }
            return Variable_GetFromObject(self, slot, ref.index, item, false, false)
                       ? Access::Done
                       : Access::Failed;
        case VM_KIND_STACK_TOP: {
            bool skip = false;
            ZQObjectBase* object = ObjectOfTarget(context, &targets.values[0], ref, &skip);
            if (skip) {
                // An ignored bad target reads as undefined, which counts as a value and is pushed.
                RValue_InitUndefined(item);
                return Access::Done;
            }
            if (!object) return Access::Stop;
            return Variable_GetFromObject(object, slot, ref.index, item, false, false)
                       ? Access::Done
                       : Access::Failed;
        }
        case VM_KIND_CONTAINER_KEY:
            return ReadContainer(context, &targets.values[0], &targets.values[1], ref, item);
        case VM_KIND_ARGUMENT: {
            const RValue* argument = ArgumentOf(context, slot);
            if (!argument) {
                // A scope that does not exist is a failure, while an existing one without that
                // argument gives undefined, as does a missing argument of this call.
                if (((slot >> 8) & 0xFF) != 0 && !ArgumentScope(context, (slot >> 8) & 0xFF))
                    return Access::Failed;
                RValue_InitUndefined(item);
                return Access::Done;
            }
            // The argument keeps its own reference; the stack gets a counted copy.
            RValue_CopyConstruct(item, argument);
            return Access::Done;
        }
        case VM_KIND_NONE:
            return Access::Failed;
        case VM_KIND_ARGUMENT_BUILTIN: {
            const int32_t n = ArgumentIndexOf(ref);
            if (n < 0) return Access::Failed;
            // Reading past the arguments given yields undefined. A store to the same place fails
            // instead.
            if (n >= context->argumentCount) {
                RValue_InitUndefined(item);
                return Access::Done;
            }
            RValue_CopyConstruct(item, &context->arguments[n]);
            return Access::Done;
        }
        case VM_KIND_STATIC: {
            // Statics belong to the running code entry, so without one there is nothing to read.
            if (!context->code) return Access::Failed;
            ZQObjectBase* object = Code_StaticStruct(context->code);
            return Variable_GetFromObject(object, slot, ref.index, item, false, false)
                       ? Access::Done
                       : Access::Failed;
        }
        default:
            if (ref.kind == VM_KIND_ALL || ref.kind >= 0) {
                // Object and instance ids and the all kind come here; other negative kinds without
                // a case of their own fail below.
                if (Variable_GetFromInstanceTarget(ref.kind, slot, ref.index, item, false, false))
                    return Access::Done;
                // Reports directly only if neither flag explains the failure and item was changed;
                // otherwise ReportRead picks the message from the flags and the unset item. Stop
                // keeps it from adding a second one.
                if (!ArrayIndexError.raised && !g_VariableInstanceNotFound &&
                    RValue_Kind(item) != VALUE_UNSET) {
                    VM_Error(context, "Unable to find any instance for object index '%d' name '%s'",
                             ref.kind, InstancePlaces_ObjectNameOrNull(ref.kind));
                    return Access::Stop;
                }
                return Access::Failed;
            }
            return Access::Failed;
    }
}

// The messages after a read: index and instance failures first, then a
// value never set, then any other failure.
void ReportRead(VMContext* context, const VarRef& ref, Access access, const RValue* item) {
    // The index and instance flags count only for a failed read. The unset test also applies to a
    // read that claimed success, so it comes before the general failure message.
    const bool failed = access == Access::Failed;
    if (failed && ArrayIndexError.raised) {
        VM_Error(context,
                 "Push :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
                 ArrayIndexError.index, ArrayIndexError.length, ref.kind, NameOf(ref.slot),
                 ref.slot, ref.index);
    } else if (failed && g_VariableInstanceNotFound) {
        VM_Error(context, "Unable to find any instance for object index '%d' name '%s'", ref.kind,
                 InstancePlaces_ObjectNameOrNull(ref.kind));
    } else if (RValue_Kind(item) == VALUE_UNSET) {
        VM_Error(context, "Variable %s.%s(%d, %d) not set before reading it.",
                 Variable_TargetName(context->self, context->other, ref.kind, ref.slot),
                 NameOf(ref.slot), ref.slot, ref.index);
    } else if (failed) {
        int32_t shown = ref.kind;
        // Self is shown by its object index, or -1 when it is not an instance, rather than by the
        // kind number.
        if (ref.kind == VM_KIND_SELF)
            shown = IsInstance(context->self) ? context->self->objectIndex : -1;
        VM_Error(context, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", shown,
                 NameOf(ref.slot), ref.slot, ref.index);
    }
}

// The value a pop stores, from the item of type 2 (string records move in).
bool ValueToStore(uint32_t word, const uint8_t* at, RValue* value) {
    const uint32_t type = VM_Type2(word);
    switch (type) {
        case VM_TYPE_DOUBLE:
        case VM_TYPE_STRING:
        case VM_TYPE_VARIABLE:
        case VM_TYPE_BOOL:
            *value = VMItem_AsValue(at, type);
            return true;
        case VM_TYPE_INT32:
            // A 32-bit integer is stored as a real: an item of 5 becomes 5.0.
            RValue_InitReal(value, VMItem_Read4(at));
            return true;
        case VM_TYPE_INT64: {
            int64_t number;
            std::memcpy(&number, at, 8);
            // The 64-bit form survives only in a pop whose first type is variable. Otherwise it
            // becomes a double, which cannot hold every integer above 2^53 exactly.
            if (VM_Type1(word) == VM_TYPE_VARIABLE) {
                RValue_InitInt64(value, number);
            } else {
                RValue_InitReal(value, double(number));
            }
            return true;
        }
        case VM_TYPE_UNSET:
            // No stack bytes belong to this type, so at is not read.
            RValue_InitUnset(value);
            return true;
        default:
            // The caller stores undefined in this case, after taking the item's width off the
            // stack.
            return false;
    }
}

// The messages of a store that failed without raising.
void ReportStore(VMContext* context, const VarRef& ref) {
    // An index error is the most specific cause, so it is tested first; DoPop clears the flag
    // before the store, which keeps an older error from being reported here. The read-only state
    // comes next and the general message last.
    if (ArrayIndexError.raised) {
        VM_Error(context,
                 "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
                 ArrayIndexError.index, ArrayIndexError.length, ref.kind, NameOf(ref.slot),
                 ref.slot, ref.index);
    } else if (g_RollbackState.readOnlyLevel > 0) {
        VM_Error(context, "Pop :: Execution Error - Variable set failed %s. %s", NameOf(ref.slot),
                 g_RollbackState.readOnlyReason ? g_RollbackState.readOnlyReason : "");
    } else {
        VM_Error(context, "Pop :: Execution Error - Variable set failed %s - read only variable?",
                 NameOf(ref.slot));
    }
}

// Stores into a Locals member with the Locals object as owner.
void StoreLocal(ZQObjectBase* locals, int32_t slot, int32_t index, const RValue* value,
                ZQObjectBase* self) {
    // The scope is opened before the member is created, so both the creation and the store run
    // with the locals as owner. It ends with this function.
    OwnerScope owner(locals);
    RValue* cell = ZQObjectBase_GetOrCreateMember(locals, slot);
    if (cell) Array_SetElement(cell, value, self, index);
}

// -10 stores: an array element or a struct member by the key's text.
Access StoreContainer(VMContext* context, RValue* container, const RValue* key, const VarRef& ref,
                      const RValue* value) {
    if (RValue_Kind(container) == VALUE_ARRAY) {
        // Arrays are addressed by number and need no key text. A key that is no index arrives as
        // -1, never as the whole-array marker.
        Array_SetElement(container, value, context->self, KeyIndex(key));
        return Access::Done;
    }
    RValue text{};
    // Made for both the struct store and the error message, so each path below has to free it when
    // named is true.
    const bool named = KeyText(key, &text);
    if (IsStruct(container)) {
        if (!named) {
            VM_RaiseError("could not convert array-style access key to a string");
            return Access::Stop;
        }
        Object_Put(container->obj, value, text.str->text, false);
        RValue_Free(&text);
        return Access::Done;
    }
    if (!g_VMErrorState.badRefsIgnored) {
        char message[VM_ERROR_MESSAGE_BYTES];
        std::snprintf(message, sizeof message, "Variable %s[%s](%d, %d) cannot be resolved.",
                      RValue_KindName(container), named ? text.str->text : "", ref.slot, ref.index);
        // The message already holds its own copy of the text, so it can be released before
        // raising.
        if (named) RValue_Free(&text);
        VM_RaiseError("%s", message);
        return Access::Stop;
    }
    if (named) RValue_Free(&text);
    // Reached when bad references are ignored: the value is dropped and the store counts as done.
    return Access::Done;
}

// Stores a value by instance kind.
Access StoreByKind(VMContext* context, const VarRef& ref, HeldValues& targets,
                   const RValue* value) {
    ZQObjectBase* self = context->self;
    const int32_t slot = ref.slot;
    // Turns a setter's result into an outcome: false leaves the message to ReportStore, whereas
    // cases that raise for themselves return Stop.
    auto done = [](bool stored) { return stored ? Access::Done : Access::Failed; };
    switch (ref.kind) {
        case VM_KIND_SELF:
            return done(Variable_SetOnObject(self, slot, ref.index, value));
        case VM_KIND_OTHER:
            return done(Variable_SetOnObject(context->other, slot, ref.index, value));
        case VM_KIND_GLOBAL:
            Variable_SetGlobal(slot, ref.index, value);
            return Access::Done;
        case VM_KIND_BUILTIN: {
            // Uses the same three-way split as ReadByKind, so a slot is written where it would be
            // read.
            if (Variable_GlobalSlotFlag(slot) == 1) {
                Variable_SetGlobal(slot, ref.index, value);
                return Access::Done;
            }
            if (slot < FirstGetterSlot() || slot >= VARIABLE_ID_BUILTIN_LIMIT) {
                return done(Variable_SetOnObject(self, slot, ref.index, value));
            }
            const BuiltinVariable* entry = Variable_BuiltIn_Entry(slot);
            // Refused here by name, before the setter is called, so it does not end in the general
            // read-only message.
            if (!entry || !entry->settable) {
                VM_RaiseError("unable to set built in variable %s\n",
                              Variable_BuiltIn_GetName(slot));
                return Access::Stop;
            }
            return done(Variable_SetBuiltIn(self, slot, ref.index, value));
        }
        case VM_KIND_LOCAL:
            // Without locals the value is dropped and no error is raised.
            if (context->locals) StoreLocal(context->locals, slot, ref.index, value, self);
            return Access::Done;
        case VM_KIND_LOCAL_OR_SELF:
            if (Variable_GlobalSlotFlag(slot) == 1) {
                Variable_SetGlobal(slot, ref.index, value);
                return Access::Done;
            }
            return done(Variable_SetOnObject(self, slot, ref.index, value));
        case VM_KIND_STACK_TOP: {
            const RValue* target = &targets.values[0];
            // Structs are written directly and numbers or references go by id. Whatever remains
            // cannot be a target: it is ignored if bad references are, and raises otherwise.
            if (IsStruct(target))
                return done(Variable_SetOnObject(target->obj, slot, ref.index, value));
            if (IsNumberOrRef(RValue_Kind(target))) {
                return done(Variable_SetOnTargetId(RValue_ToInt32(target), slot, ref.index, value));
            }
            if (g_VMErrorState.badRefsIgnored) return Access::Done;
            RaiseUnresolved(target, NameOf(slot), ref, RValue_Kind(target) == VALUE_UNSET);
            return Access::Stop;
        }
        case VM_KIND_CONTAINER_KEY:
            return StoreContainer(context, &targets.values[0], &targets.values[1], ref, value);
        case VM_KIND_ARGUMENT: {
            ZQObjectBase* holder = nullptr;
            RValue* argument = ArgumentOf(context, slot, &holder);
            if (!argument) {
                VM_Error(context, "Unable to find any instance for argument scope '%d / %d'",
                         (slot >> 8) & 0xFF, slot & 0xFF);
                return Access::Stop;
            }
            // The holder is the outer scope's container, or null for this call's own arguments,
            // and owns the value for the assignment.
            OwnerScope owner(holder);
            RValue_Assign(argument, value);
            return Access::Done;
        }
        case VM_KIND_ARGUMENT_BUILTIN: {
            const int32_t n = ArgumentIndexOf(ref);
            if (n < 0 || n >= context->argumentCount) return Access::Failed;
            // In argument[2] the index has already chosen the argument, so that argument is
            // replaced as a whole. For argument1 with index 4, n is 1 and element 4 inside it is
            // set.
            const int32_t index =
                ref.slot == Variable_BuiltIn_Find("argument") ? ARRAY_NO_INDEX : ref.index;
            OwnerScope owner(nullptr);
            Array_SetElement(&context->arguments[n], value, self, index);
            return Access::Done;
        }
        case VM_KIND_STATIC:
            if (!context->code) return Access::Failed;
            return done(
                Variable_SetOnObject(Code_StaticStruct(context->code), slot, ref.index, value));
        default:
            // Kinds from 0 up are object or instance ids; a negative one that matched no case
            // above is an error.
            if (ref.kind >= 0)
                return done(Variable_SetOnTargetId(ref.kind, slot, ref.index, value));
            VM_Error(context, "Pop :: Execution Error - Variable references invalid object (%d).%s",
                     ref.kind, NameOf(slot));
            return Access::Stop;
    }
}

// delete: what the kind's delete gives, pushed as a value.
uint8_t* Delete(VMContext* context, const VarRef& ref, HeldValues& targets, uint8_t* sp) {
    RValue result{};
    // False is the answer unless one of the branches below changes it.
    RValue_InitBool(&result, false);
    if ((ref.kind == VM_KIND_STACK_TOP || ref.kind == VM_KIND_CONTAINER_KEY) &&
        RValue_Kind(&targets.values[0]) == VALUE_UNSET) {
        Exception_ThrowReferenceError("Cannot find variable to delete");
        return sp;
    }
    if (ref.kind == VM_KIND_CONTAINER_KEY && IsStruct(&targets.values[0])) {
        ZQObjectBase* object = targets.values[0].obj;
        RValue text{};
        if (KeyText(&targets.values[1], &text)) {
            ObjectDeletePropertyHook hook = Object_DeleteProperty;
            // The nearest object on the prototype chain with a delete hook of its own decides,
            // starting with the target; if none has one, the general routine runs. The hook is
            // called with the target itself and writes its answer to result.
            for (ZQObjectBase* p = object; p; p = p->prototype) {
                if (p->deleteProperty) {
                    hook = p->deleteProperty;
                    break;
                }
            }
            hook(object, &result, text.str->text, false);
            RValue_Free(&text);
        }
    } else if (ref.kind == VM_KIND_LOCAL && context->locals) {
        const RValue* cell = context->locals->FindMember(ref.slot);
        RValue_InitBool(&result, cell && RValue_Kind(cell) == VALUE_UNDEFINED);
    }
    // Converting the key or running the hook can throw. The answer is then released and nothing is
    // pushed.
    if (Exception_IsPending()) {
        RValue_Free(&result);
        return sp;
    }
    return VMItem_PushValue(sp, result);
}

}  // namespace

VM_HANDLER(DoPushVariable) {
    VarRef ref;
    if (!DecodeRef(word, operand, sp, 0, true, context, &ref)) return sp;
    const int32_t targetBytes = TargetBytes(ref.kind);
    // A second check, because only the decoded kind tells how many target bytes follow. With index
    // and kind words and a container, they span 8 + 32 = 40 bytes: container at sp + 8, key at sp
    // + 24.
    if (!VMItem_Holds(sp, context, ref.bytes + targetBytes)) return sp;
    HeldValues targets;
    for (int32_t at = 0; at < targetBytes; at += 16) targets.Take(sp + ref.bytes + at);
    // The targets now belong to the holder, so each later exit returns an sp that no longer covers
    // them.
    sp += ref.bytes + targetBytes;
    // Reads that make arrays or run getters see no owner of their own.
    OwnerScope owner(nullptr);
    // Both flags are cleared so that a failure reported after this read stems from it and not from
    // an earlier instruction.
    ArrayIndexError.raised = 0;
    g_VariableInstanceNotFound = false;
    RValue item{};
    RValue_InitUnset(&item);
    HeldValues result;
    // The item is adopted before the read, so a value left in it is released if a getter throws or
    // the read fails.
    RValue& read = result.Adopt(item);
    const Access access = ReadByKind(context, ref, targets, &read);
    if (access == Access::Stop || Exception_IsPending()) return sp;
    if (access == Access::Failed || RValue_Kind(&read) == VALUE_UNSET) {
        ReportRead(context, ref, access, &read);
        return sp;
    }
    // The item now belongs to the stack.
    result.count = 0;
    return VMItem_PushValue(sp, read);
}

VM_HANDLER(DoPop) {
    const uint32_t type1 = VM_Type1(word);
    if (type1 == VM_TYPE_IMMEDIATE) return DoPopRearrange(word, sp, operand, context);
    if (type1 != VM_TYPE_INT32 && type1 != VM_TYPE_VARIABLE) {
        VM_Error(context, "Pop :: Execution Error - Instruction malformed");
        return sp;
    }
    const uint32_t type2 = VM_Type2(word);
    // Delete and unset bring no value. For other types a width of 0 means the type cannot be
    // stored, which the next test rejects.
    const int32_t valueBytes =
        type2 == VM_TYPE_DELETE || type2 == VM_TYPE_UNSET ? 0 : VMItem_Width(type2);
    if (valueBytes == 0 && type2 != VM_TYPE_DELETE && type2 != VM_TYPE_UNSET) {
        VM_Error(context, "Pop :: Execution Engine");
        return sp;
    }
    // Type 1 .i: the value on top, the reference below; .v: the other way.
    const bool valueOnTop = type1 == VM_TYPE_INT32;
    VarRef ref;
    if (!DecodeRef(word, operand, sp, valueOnTop ? valueBytes : 0, false, context, &ref)) return sp;
    const int32_t targetBytes = TargetBytes(ref.kind);
    const int64_t total = int64_t(ref.bytes) + targetBytes + valueBytes;
    if (!VMItem_Holds(sp, context, total)) return sp;
    // Take a 16-byte value, one target and no reference words. With the value on top it is at sp
    // and the target at sp + 16; otherwise the target is at sp and the value at sp + 16.
    const uint8_t* targetsAt = sp + ref.bytes + (valueOnTop ? valueBytes : 0);
    const uint8_t* valueAt = valueOnTop ? sp : sp + ref.bytes + targetBytes;
    HeldValues held;
    for (int32_t at = 0; at < targetBytes; at += 16) held.Take(targetsAt + at);
    RValue taken{};
    if (type2 != VM_TYPE_DELETE && !ValueToStore(word, valueAt, &taken))
        RValue_InitUndefined(&taken);
    RValue& value = held.Adopt(taken);
    // All the items are owned by held from here on, so sp passes them whether or not the store
    // succeeds.
    sp += total;
    if (VM_HasOperand(word) && (uint32_t(VMItem_Read4(operand)) & VM_VARREF_ARRAY_HINT) != 0)
        value.flags &= ~2u;
    if (type2 == VM_TYPE_DELETE) return Delete(context, ref, held, sp);
    ArrayIndexError.raised = 0;
    const Access access = StoreByKind(context, ref, held, &value);
    // Stop and a pending exception already carry their error, so only a plain failure is reported
    // here.
    if (access == Access::Failed && !Exception_IsPending()) ReportStore(context, ref);
    return sp;
}

VM_HANDLER(DoPopLocalFast) {
    const uint32_t bits = uint32_t(VMItem_Read4(operand));
    const int32_t slot = int32_t(bits & VM_VARREF_SLOT_MASK);
    // A kind word is counted and stepped over but not read, since the target is the locals in any
    // case. With an index and an immediate kind, words is 4, the value is at sp + 4 and sp
    // advances by 20.
    const int32_t words = ((bits & VM_VARREF_NO_INDEX) == 0 ? 4 : 0) +
                          ((bits & VM_VARREF_KIND_IMMEDIATE) == 0 ? 4 : 0);
    if (!VMItem_Holds(sp, context, words + 16)) return sp;
    const int32_t index = (bits & VM_VARREF_NO_INDEX) == 0 ? VMItem_Read4(sp) : ARRAY_NO_INDEX;
    HeldValues held;
    RValue& value = held.Take(sp + words);
    sp += words + 16;
    if ((bits & VM_VARREF_ARRAY_HINT) != 0) value.flags &= ~2u;
    // If there are no locals nothing is stored, and held still releases the value.
    if (context->locals) StoreLocal(context->locals, slot, index, &value, context->self);
    return sp;
}

namespace {

// push.l and push.g: a counted copy of the member of the slot the operand
// names, or null (nothing pushed) when it is missing or unset.
const RValue* MemberToPush(const ZQObjectBase* object, const uint8_t* operand, int32_t* slot) {
    *slot = int32_t(uint32_t(VMItem_Read4(operand)) & VM_VARREF_SLOT_MASK);
    // A plain lookup: unlike the local read in ReadByKind, it does not create the missing member.
    const RValue* cell = object ? object->FindMember(*slot) : nullptr;
    return cell && RValue_Kind(cell) != VALUE_UNSET ? cell : nullptr;
}

uint8_t* PushCopy(uint8_t* sp, const RValue* cell) {
    RValue copy{};
    // The member keeps its value and the stack receives a counted copy, to be released by the
    // instruction that takes it.
    RValue_CopyConstruct(&copy, cell);
    return VMItem_PushValue(sp, copy);
}

}  // namespace

VM_HANDLER(DoPushLocal) {
    int32_t slot = 0;
    // The slot is filled in even when no cell is found, because the message needs it.
    const RValue* cell = MemberToPush(context->locals, operand, &slot);
    if (cell) return PushCopy(sp, cell);
    VM_Error(context, "local variable %s(%d) not set before reading it.", NameOf(slot), slot);
    return sp;
}

VM_HANDLER(DoPushGlobal) {
    int32_t slot = 0;
    // Goes straight to the global object's members, with no index and no getter involved.
    const RValue* cell = MemberToPush(GC_GlobalObject(), operand, &slot);
    if (cell) return PushCopy(sp, cell);
    VM_Error(context, "global variable name '%s' index (%d) not set before reading it.",
             NameOf(slot), slot);
    return sp;
}

VM_HANDLER(DoPushBuiltin) {
    const int32_t slot = int32_t(uint32_t(VMItem_Read4(operand)) & VM_VARREF_SLOT_MASK);
    const int32_t count = Variable_BuiltIn_Count();
    // Checked before the slot is used, as it comes from the byte code.
    if (slot >= count) {
        VM_Error(context, "DoPushBuiltin :: variable index is out of range %d max is %d", slot,
                 count);
        return sp;
    }
    // A self of another object kind is passed on as null, so only global built-ins can be read
    // then.
    ZQObjectBase* self = IsInstance(context->self) ? context->self : nullptr;
    HeldValues result;
    RValue item{};
    RValue_InitUnset(&item);
    RValue& read = result.Adopt(item);
    // An instance variable has no value without an instance to read it from.
    if (self || slot >= Variable_BuiltIn_FirstGlobal())
        Variable_GetBuiltIn(self, slot, ARRAY_NO_INDEX, &read);
    if (Exception_IsPending()) return sp;
    // Also reached when the getter was not called for lack of an instance, because item was unset
    // beforehand.
    if (RValue_Kind(&read) == VALUE_UNSET) {
        VM_Error(context, "Variable %s.%s(%d, %d) not set before reading it.",
                 Variable_TargetName(context->self, context->other, VM_KIND_BUILTIN, slot),
                 NameOf(slot), slot, ARRAY_NO_INDEX);
        return sp;
    }
    // Releases the holder's claim, so the value is not freed when the function ends; the stack
    // owns it now.
    result.count = 0;
    return VMItem_PushValue(sp, read);
}
