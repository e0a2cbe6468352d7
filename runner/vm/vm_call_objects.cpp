// Method values, static structs and constructors as compiled code makes
// them, and the small text and memory helpers compiled code and extensions call.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runner/core/gc.h"
#include "runner/core/memory_manager.h"
#include "runner/core/object_hash_set.h"
#include "runner/core/shared_string.h"
#include "runner/core/utf8.h"
#include "runner/vm/code.h"
#include "runner/vm/console.h"
#include "runner/vm/script.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_error.h"

namespace {

int32_t g_pendingNew = 0;

// Script index to static struct; an entry with a null object remembers that
// the script has none.
IntObjectMap g_staticStructs;

// The script's static struct, made (named after the script) when missing.
ZQObjectBase* ScriptStaticStruct(CScript* script) {
    if (script->staticStruct == nullptr) {
        script->staticStruct = Method_NewFunctionObject();
        script->staticStruct->className = script->name;
    }
    return script->staticStruct;
}

// A method over a script's function takes the script's static struct and
// name, and is a constructor when the script's code index has bit 31 set.
void TakeScript(CScriptRef* method, CScript* script) {
    if ((uint32_t(script->codeIndex) & 0x80000000u) != 0) method->flags |= OBJECT_FLAG_CONSTRUCTOR;
    method->staticStruct = ScriptStaticStruct(script);
    GC_WriteBarrier(method, method->staticStruct);
    method->name = script->name;
}

// result (released first) becomes the new method, written under the owner on
// top of the OwnerStack.
void HandOut(RValue* result, CScriptRef* method) {
    RValue_Free(result);
    result->flags = 0;
    RValue_InitObject(result, method);
    GC_WriteBarrier(OwnerStack_Top(), method);
}

CCode* CodeOfIndex(int32_t codeIndex) {
    for (CCode* code = Code_ListHead(); code != nullptr; code = code->next) {
        if (code->codeIndex == codeIndex) return code;
    }
    return nullptr;
}

}  // namespace

void VM_MakeMethod(RValue* result, ScriptFunction function, ZQObjectBase* self) {
    auto* method = new CScriptRef();
    method->compiled = function;
    if (self != nullptr) {
        RValue_InitObject(&method->boundSelf, self);
        GC_WriteBarrier(method, self);
    }
    if (CScript* script = Script_FindByFunction(reinterpret_cast<CompiledFunction>(function))) {
        TakeScript(method, script);
    }
    HandOut(result, method);
}

void Method_OverByteCode(RValue* result, CScript* script) {
    auto* method = new CScriptRef();
    method->script = script;
    TakeScript(method, script);
    HandOut(result, method);
}

void Value_NewScriptRef(RValue* value) {
    value->flags = 0;
    RValue_InitObject(value, new CScriptRef());
}

void Value_NewStruct(RValue* value) {
    ZQObjectBase* object =
        ZQObjectBase_Alloc(Object_DefaultCapacity(), int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    object->className = nullptr;
    object->getOwnProperty = nullptr;
    object->deleteProperty = nullptr;
    object->defineOwnProperty = nullptr;
    value->flags = 0;
    RValue_InitObject(value, object);
}

ZQObjectBase* Locals_Create(int32_t n) {
    if (n <= 0) return nullptr;
    ZQObjectBase* locals = ZQObjectBase_Alloc(n, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    locals->className = "Locals";
    locals->getOwnProperty = nullptr;
    locals->deleteProperty = nullptr;
    locals->defineOwnProperty = nullptr;
    return locals;
}

ZQObjectBase* Code_StaticStruct(CCode* code) {
    if (code->staticStruct == nullptr) {
        code->staticStruct = Method_NewFunctionObject();
        if (code->name != nullptr) code->staticStruct->className = code->name;
    }
    return code->staticStruct;
}

ZQObjectBase* VM_GetStaticStruct(int32_t scriptId) {
    if (scriptId < FUNCTION_ID_SCRIPT_BASE) return nullptr;
    const int32_t index = scriptId - FUNCTION_ID_SCRIPT_BASE;
    if (const IntObjectMapEntry* found = g_staticStructs.HashMap::Find(index)) return found->object;
    ZQObjectBase* object = nullptr;
    if (CScript* script = Script_GetByIndex(index)) {
        object = ScriptStaticStruct(script);
    } else if (CCode* code = CodeOfIndex(index)) {
        object = Code_StaticStruct(code);
    }
    // A miss is remembered too, so that it does not walk the code list again.
    g_staticStructs.Insert(index, object);
    return object;
}

void VM_ClearStaticStructMap() {
    g_staticStructs.Destroy();
}

void VM_StaticStructMapSize(int32_t* count, int32_t* capacity) {
    *count = g_staticStructs.count;
    *capacity = g_staticStructs.capacity;
}

void VM_ConstructorEnter(ZQObjectBase* newStruct, ZQObjectBase* staticStruct) {
    --g_pendingNew;
    // The prototype is set before the error so that a caller that goes on
    // (errors suppressed) or catches it still has a usable struct.
    if (newStruct != nullptr) {
        newStruct->prototype = staticStruct;
        GC_WriteBarrier(newStruct, staticStruct);
    }
    if (g_pendingNew < 0) {
        VM_RaiseError(
            "calling a constructor directly - constructors should only be called using new\n");
    }
}

void VM_SetStructName(ZQObjectBase* object, const char* name) {
    if (object == nullptr || (object->flags & OBJECT_FLAG_NAMED) != 0) return;
    object->className = name;
    object->flags |= OBJECT_FLAG_NAMED;
}

int32_t VM_PendingNew() {
    return g_pendingNew;
}

void VM_SetPendingNew(int32_t count) {
    g_pendingNew = count;
}

char* String_Duplicate(const char* text) {
    if (text == nullptr) return nullptr;
    return MemoryManager_StrDup(text, __FILE__, __LINE__);
}

void VM_FreeMemory(void* block) {
    if (block != nullptr) MemoryManager_Free(block);
}

void Value_InitString(RValue* value, const char* text) {
    value->flags = 0;
    RValue_InitUndefined(value);
    Value_SetString(value, text);
}

void Value_SetStringRecordCopy(RValue* value, SharedString* record) {
    // The reference is taken before the release so that a value that already
    // holds the record never frees it in between.
    RValue source{};
    source.str = record;
    source.kind = VALUE_STRING;
    RValue copy{};
    RValue_CopyConstruct(&copy, &source);
    RValue_Free(value);
    value->str = copy.str;
    value->kind = VALUE_STRING;
}

void String_AppendInPlace(RValue* value, const SharedString* record) {
    const bool isString =
        RValue_Kind(value) == VALUE_STRING && value->str != nullptr && value->str->text != nullptr;
    const char* oldText = isString ? value->str->text : "";
    const int64_t oldLength = isString ? SharedString_Length(value->str) : 0;
    const char* tail = record != nullptr && record->text != nullptr ? record->text : "";
    const int64_t tailLength =
        record != nullptr && record->text != nullptr ? SharedString_Length(record) : 0;
    RValue fresh{};
    char* text = Value_NewStringText(&fresh, oldLength + tailLength);
    if (text == nullptr) return;
    std::memcpy(text, oldText, size_t(oldLength));
    std::memcpy(text + oldLength, tail, size_t(tailLength));
    RValue_Free(value);
    value->str = fresh.str;
    value->kind = VALUE_STRING;
}

int64_t String_BoundedLength(const char* bytes, int64_t limit) {
    if (bytes == nullptr || limit <= 0) return 0;
    const void* zero = std::memchr(bytes, 0, size_t(limit));
    return zero == nullptr ? limit : static_cast<const char*>(zero) - bytes;
}

const char* String_Empty() {
    return "";
}

char* Platform_IntToString(int64_t value, char* buffer, int32_t radix) {
    buffer[0] = '\0';
    if (radix < 2 || radix > 36) return buffer;
    char digits[66];
    int32_t n = 0;
    const bool negative = value < 0;
    uint64_t magnitude = negative ? 0 - uint64_t(value) : uint64_t(value);
    do {
        const uint32_t digit = uint32_t(magnitude % uint64_t(radix));
        digits[n++] = char(digit < 10 ? '0' + digit : 'a' + digit - 10);
        magnitude /= uint64_t(radix);
    } while (magnitude != 0);
    int32_t out = 0;
    if (negative) buffer[out++] = '-';
    while (n > 0) buffer[out++] = digits[--n];
    buffer[out] = '\0';
    return buffer;
}

void VM_RaiseErrorText(const char* text) {
    VM_RaiseError("%s", text != nullptr ? text : "");
}

void VM_Trace(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (written < 0) return;
    // Text cut at the buffer's end loses the character the cut fell into.
    if (size_t(written) >= sizeof text) text[UTF8_WholePrefix(text, sizeof text - 1)] = '\0';
    g_pDebugConsole->Output("%s", text);
}
