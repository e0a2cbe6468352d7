// Script-facing type built-ins: the kind tests, typeof, instanceof and
// is_instanceof, the conversions real, int64, bool and ptr, and handle_parse
// with the handle validity test over every handle table.
#include "runner/lib/builtins_type.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runner/core/arguments.h"
#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/object.h"
#include "runner/core/object_kinds.h"
#include "runner/core/reference.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_hooks.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_table.h"
#include "runner/lib/builtin_table.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/script.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_error.h"

namespace {

// Answers script questions about a value's kind, converts values and parses handle texts, writing
// the answer into result. The tests look at the kind word or at the object kind, and the
// conversions go through the RValue_To functions. g_lookups is the state kept here, zeroed until
// HandleTables_SetLookups fills it and read by handle_parse and HandleIsValid, so those two depend
// on start-up having installed it. The register functions at the end hand the tables of built-ins
// to the registry.
HandleTableLookups g_lookups{};

// Raised errors only set the pending flag for the scope; the flags are as
// they were afterwards.
class ErrorsSuppressed {
public:
    // Both flags are saved before suppressed is changed, so scopes can be nested: an inner one
    // restores the true left by the outer.
    ErrorsSuppressed() : suppressed_(g_VMErrorState.suppressed), pending_(g_VMErrorState.pending) {
        g_VMErrorState.suppressed = true;
    }
    ~ErrorsSuppressed() {
        g_VMErrorState.suppressed = suppressed_;
        // Putting pending back drops an error raised inside the scope, while one that was already
        // pending before it stays pending.
        g_VMErrorState.pending = pending_;
    }
    ErrorsSuppressed(const ErrorsSuppressed&) = delete;
    ErrorsSuppressed& operator=(const ErrorsSuppressed&) = delete;

private:
    bool suppressed_;
    bool pending_;
};

const RValue* First(int argc, RValue* args) { return Arg_GetValue(args, argc, 0); }

// The kind tests that compare the whole kind word.
template <uint32_t Kind>
void F_IsKind(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The match is exact, so is_real gives false for an int32 or int64 value, although is_numeric
    // accepts both.
    RValue_InitBool(&result, First(argc, args)->kind == Kind);
}

void F_IsNumeric(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const uint32_t kind = RValue_Kind(First(argc, args));
    // Bools and handles count as numbers here. A pointer does not, nor does a string, even one
    // such as "12".
    RValue_InitBool(&result, kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 ||
                                 kind == VALUE_BOOL || kind == VALUE_REF);
}

void F_IsHandle(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitBool(&result, RValue_Kind(First(argc, args)) == VALUE_REF);
}

void F_IsStruct(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const RValue* value = First(argc, args);
    // The null test must come before Value_IsInstance is given the object. Whatever that call does
    // not take for an instance passes, with no look at the object kind.
    RValue_InitBool(&result, value->kind == VALUE_OBJECT && value->obj != nullptr && !Value_IsInstance(value->obj));
}

void F_IsMethod(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const RValue* value = First(argc, args);
    RValue_InitBool(&result, value->kind == VALUE_OBJECT && value->obj != nullptr &&
                                 Value_ObjectKind(value->obj) == OBJECT_KIND_METHOD);
}

void F_IsCallable(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitBool(&result, RValue_IsCallable(First(argc, args)));
}

void F_IsNan(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const RValue* value = First(argc, args);
    switch (RValue_Kind(value)) {
        case VALUE_STRING: {
            if (value->str == nullptr || value->str->text == nullptr) {
                RValue_InitBool(&result, true);
                return;
            }
            bool failed = false;
            const double number = String_ToReal(value->str->text, false, &failed);
            RValue_InitBool(&result, failed || std::isnan(number));
            return;
        }
        case VALUE_ARRAY:
        case VALUE_UNDEFINED:
        case VALUE_OBJECT:
            RValue_InitBool(&result, true);
            return;
        default: {
            // quiet lives to the end of this block, so it covers the conversion: a kind
            // RValue_ToReal refuses is answered without leaving a script error behind.
            ErrorsSuppressed quiet;
            RValue_InitBool(&result, std::isnan(RValue_ToReal(value)));
        }
    }
}

void F_IsInfinity(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    ErrorsSuppressed quiet;
    RValue_InitBool(&result, std::isinf(RValue_ToReal(First(argc, args))));
}

void F_TypeOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const RValue* value = First(argc, args);
    if (RValue_Kind(value) == VALUE_UNSET) {
        VM_RaiseError("typeof : argument is unset");
        return;
    }
    Value_SetString(&result, RValue_KindName(value));
}

// The class name instanceof reports for a plain struct.
const char* StructClassName(const ZQObjectBase* object) {
    // The prototype's name wins, and the object's own is read only when it has no prototype. A
    // prototype without a name is not followed by a second try on the object.
    const char* name = object->prototype != nullptr ? object->prototype->className : object->className;
    if (name == nullptr) return object == GC_GlobalObject() ? "global" : "<unknown>";
    // The prefix has 11 characters and must go first, since the next test looks at what follows
    // it. "vnl_Script_Vec2" gives "Vec2"; the same prefix before "___struct___7" gives "struct".
    // The returned name points into the class name's own storage, so nothing is allocated.
    if (std::strncmp(name, "vnl_Script_", 11) == 0) name += 11;
    if (std::strncmp(name, "___struct___", 12) == 0) return "struct";
    return name;
}

void F_InstanceOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc != 1) {
        VM_RaiseError("too many arguments to instanceof");
        return;
    }
    // For a value that is not an object, result keeps what the caller put there.
    if (RValue_Kind(&args[0]) != VALUE_OBJECT || args[0].obj == nullptr) return;
    const ZQObjectBase* object = args[0].obj;
    switch (Value_ObjectKind(object)) {
        case OBJECT_KIND_STRUCT:
            Value_SetString(&result, StructClassName(object));
            return;
        case OBJECT_KIND_INSTANCE:
            Value_SetString(&result, "instance");
            return;
        case OBJECT_KIND_SCRIPT_ACCESSOR:
            Value_SetString(&result, "accessor");
            return;
        case OBJECT_KIND_METHOD:
            Value_SetString(&result, "function");
            return;
        case OBJECT_KIND_WEAK_REF:
            Value_SetString(&result, "weakref");
            return;
        default:
            return;
    }
}

// The name of the function a constructor argument names, or null.
const char* ConstructorName(const RValue* constructor) {
    if (RValue_Kind(constructor) == VALUE_OBJECT) {
        if (constructor->obj == nullptr || Value_ObjectKind(constructor->obj) != OBJECT_KIND_METHOD) return nullptr;
        const auto* method = static_cast<const CScriptRef*>(constructor->obj);
        const CScript* script = method->script;
        if (script == nullptr && method->compiled != nullptr)
            script = Script_FindByFunction(reinterpret_cast<CompiledFunction>(method->compiled));
        if (script != nullptr) return script->name;
        return method->builtin != nullptr ? method->name : nullptr;
    }
    // A constructor that is not an object is read as a function id, taken from the handle's index
    // or from the value as a number.
    const int32_t id = RValue_Kind(constructor) == VALUE_REF ? RValue_RefIndex(constructor)
                                                             : RValue_ToInt32(constructor);
    if (id == -1) return nullptr;
    if (id >= 0 && id < Function_Count()) {
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int32_t count = 0;
        Function_GetInfo(id, &name, &function, &count);
        return name;
    }
    // This bit must be tested before the script lookup, because 0x1000000 lies far above the
    // script base and would be read as a script index. Small negative ids such as -5 have it set
    // too and end here.
    if ((static_cast<uint32_t>(id) & 0x1000000u) != 0) return nullptr;
    // Ids from the base up carry a script index: with a base of 100000, 100003 is script 3. Lower
    // ones that are not built-ins are taken as code indices.
    const CScript* script =
        id >= FUNCTION_ID_SCRIPT_BASE ? Script_GetByIndex(id - FUNCTION_ID_SCRIPT_BASE) : Script_FindByCodeIndex(id);
    return script != nullptr ? script->name : nullptr;
}

void F_IsInstanceOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Set first, so that each early return below answers false.
    RValue_InitBool(&result, false);
    const char* name = ConstructorName(Arg_GetValue(args, argc, 1));
    const RValue* value = First(argc, args);
    if (name == nullptr || RValue_Kind(value) != VALUE_OBJECT || value->obj == nullptr) return;
    const ZQObjectBase* object = value->obj;
    const char* compared = nullptr;
    switch (Value_ObjectKind(object)) {
        case OBJECT_KIND_STRUCT:
            // Starts at the prototype and climbs, so a struct can match its own constructor and
            // those further up the chain. Names are compared in full, without the prefix removal
            // instanceof does.
            for (const ZQObjectBase* p = object->prototype; p != nullptr; p = p->prototype) {
                if (p->className != nullptr && std::strcmp(p->className, name) == 0) {
                    RValue_InitBool(&result, true);
                    return;
                }
            }
            return;
        case OBJECT_KIND_INSTANCE: {
            const VMRunnerHooks& hooks = VM_RunnerHooks();
            if (hooks.objectName == nullptr) return;
            // An instance is compared by the name of its object, whereas instanceof reports
            // "instance" for it; without the hook the answer stays false.
            compared = hooks.objectName(static_cast<const CInstance*>(object)->objectIndex);
            break;
        }
        case OBJECT_KIND_SCRIPT_ACCESSOR:
            compared = "accessor";
            break;
        case OBJECT_KIND_METHOD:
            compared = "function";
            break;
        case OBJECT_KIND_WEAK_REF:
            compared = "weakref";
            break;
        default:
            return;
    }
    RValue_InitBool(&result, compared != nullptr && std::strcmp(compared, name) == 0);
}

void F_Real(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const RValue* value = First(argc, args);
    // Unlike in is_nan, errors are not suppressed, so one raised by the conversion stays pending.
    RValue_InitReal(&result, RValue_Kind(value) == VALUE_REAL ? value->real : RValue_ToReal(value));
}

void F_Bool(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitBool(&result, RValue_ToBool(First(argc, args)));
}

void F_Int64(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitInt64(&result, RValue_ToInt64(First(argc, args)));
}

void F_Ptr(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int64_t address = RValue_ToPointer(First(argc, args));
    result.flags = 0;
    result.ptr = reinterpret_cast<void*>(static_cast<intptr_t>(address));
    result.kind = VALUE_PTR;
}

// Reads "ref", a type name and an index, separated by single spaces. Text that does not fit this
// form or names an unknown type returns early and leaves result as the caller set it.
void F_HandleParse(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* text = Arg_GetString(args, argc, 0);
    if (std::strncmp(text, "ref ", 4) != 0) return;
    const char* typeStart = text + 4;
    const char* typeEnd = std::strchr(typeStart, ' ');
    if (typeEnd == nullptr) return;
    const std::string typeName(typeStart, typeEnd);
    const int32_t typeCode = RefType_FromName(typeName.c_str());
    if (typeCode < 0) return;
    const char* indexStart = typeEnd + 1;
    const char* indexEnd = std::strchr(indexStart, ' ');
    // A further space ends the index, and what follows it is ignored.
    const std::string indexText = indexEnd != nullptr ? std::string(indexStart, indexEnd) : std::string(indexStart);
    if (indexText.empty()) return;
    int32_t index = std::atoi(indexText.c_str());
    const char lead = indexText[0];
    const bool numeric = (lead >= '0' && lead <= '9') || lead == '+' || lead == '-';
    const bool asset = (static_cast<uint32_t>(typeCode) >> 24) == 1;
    // atoi gives 0 both for "0" and for a name, so the lead character tells them apart. For an
    // asset type, "0" keeps index 0, while "player" is looked up by name.
    if (index == 0 && !numeric && asset) {
        index = g_lookups.assetIndexByName != nullptr ? g_lookups.assetIndexByName(indexText.c_str()) : -1;
    }
    const auto type = static_cast<uint32_t>(typeCode);
    // A handle that does not exist still comes back as a reference of the parsed type, not as
    // undefined: a list index 99 with no such list becomes -1. Instances use -4, the index
    // HandleIsValid accepts for them without a lookup.
    if (!HandleIsValid(type, index)) index = type == REF_INSTANCE ? -4 : -1;
    RValue_InitRef(&result, type, index);
}

// An index below the size a lookup answers; a missing lookup accepts none.
bool BelowSize(int32_t (*size)(), int32_t index) { return size != nullptr && index < size(); }

const LibBuiltinEntry kTypeTestBuiltins[] = {
    {"is_bool", 1, F_IsKind<VALUE_BOOL>},
    {"is_real", 1, F_IsKind<VALUE_REAL>},
    {"is_numeric", 1, F_IsNumeric},
    {"is_string", 1, F_IsKind<VALUE_STRING>},
    {"is_array", 1, F_IsKind<VALUE_ARRAY>},
    {"is_undefined", 1, F_IsKind<VALUE_UNDEFINED>},
    {"is_int32", 1, F_IsKind<VALUE_INT32>},
    {"is_int64", 1, F_IsKind<VALUE_INT64>},
    {"is_ptr", 1, F_IsKind<VALUE_PTR>},
    {"is_struct", 1, F_IsStruct},
    {"is_callable", 1, F_IsCallable},
    {"is_handle", 1, F_IsHandle},
    {"method", 2, F_Method},
    {"method_get_index", 1, F_MethodGetIndex},
    {"method_get_self", 1, F_MethodGetSelf},
    {"method_call", -1, F_MethodCall},
    {"is_method", 1, F_IsMethod},
    {"is_nan", 1, F_IsNan},
    {"is_infinity", 1, F_IsInfinity},
    {"typeof", 1, F_TypeOf},
    {"instanceof", 1, F_InstanceOf},
    {"is_instanceof", 2, F_IsInstanceOf},
};

const LibBuiltinEntry kRealBoolBuiltins[] = {
    {"real", 1, F_Real},
    {"bool", 1, F_Bool},
};

const LibBuiltinEntry kInt64PtrHandleBuiltins[] = {
    {"int64", 1, F_Int64},
    {"ptr", 1, F_Ptr},
    {"handle_parse", 1, F_HandleParse},
};

}  // namespace

// The whole set is replaced: a member left null in the new one turns its lookup off even if an
// earlier call had filled it.
void HandleTables_SetLookups(const HandleTableLookups* lookups) { g_lookups = lookups != nullptr ? *lookups : HandleTableLookups{}; }

const HandleTableLookups& HandleTables_Lookups() { return g_lookups; }

bool HandleIsValid(uint32_t typeCode, int32_t index) {
    if ((typeCode >> 24) == 1) {
        const ValueHooks& hooks = Value_Hooks();
        if (hooks.assetName == nullptr) return false;
        // A top byte of 1 marks an asset type, and the low 24 bits go to the hook as the asset
        // kind: 0x1000005 asks for kind 5.
        const char* name = hooks.assetName(index, static_cast<int32_t>(typeCode & 0xFFFFFF));
        return name != nullptr && std::strcmp(name, "<undefined>") != 0;
    }
    switch (typeCode) {
        case REF_DS_LIST:
            return Ds_Exists(DS_KIND_LIST, index);
        case REF_DS_MAP:
            return Ds_Exists(DS_KIND_MAP, index);
        case REF_DS_GRID:
            return Ds_Exists(DS_KIND_GRID, index);
        case REF_DS_QUEUE:
            return Ds_Exists(DS_KIND_QUEUE, index);
        case REF_DS_STACK:
            return Ds_Exists(DS_KIND_STACK, index);
        case REF_DS_PRIORITY:
            return Ds_Exists(DS_KIND_PRIORITY, index);
        case REF_INSTANCE:
            // Only the range of the id is tested, so an id whose instance is gone still passes.
            // With a base of 100000 and a last id of 100010, 100010 passes while 100011 and 99999
            // fail.
            return index == -4 || (index >= FUNCTION_ID_SCRIPT_BASE && g_lookups.lastInstanceId != nullptr &&
                                   index <= g_lookups.lastInstanceId());
        case 0x4000002:
            return BelowSize(g_lookups.debugRefCount, index);
        case REF_PARTICLE_SYSTEM_INSTANCE:
            return BelowSize(g_lookups.particleSystemCount, index);
        case 0x4000010:
            return BelowSize(g_lookups.particleTypeCount, index);
        case 0x8000001:
            return index < Buffer_SlotCount();
        case 0x8000002:
            return BelowSize(g_lookups.vertexBufferCount, index);
        case 0x8000003:
            return BelowSize(g_lookups.vertexFormatCount, index);
        case 0x8000004:
            return BelowSize(g_lookups.surfaceIdCounter, index);
        case 0x8000005:
            return g_lookups.timeSourceExists != nullptr && g_lookups.timeSourceExists(index);
        default:
            // A table type added without a case here would pass with any index, and handle_parse
            // would accept it.
            return true;
    }
}

void Builtins_TypeTests_Register() { LibBuiltins_AddAll(kTypeTestBuiltins); }

void Builtins_RealBool_Register() { LibBuiltins_AddAll(kRealBoolBuiltins); }

void Builtins_Int64PtrHandle_Register() { LibBuiltins_AddAll(kInt64PtrHandleBuiltins); }
