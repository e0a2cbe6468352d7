// Script-facing vertex format built-ins: they read their arguments, raise
// the script errors and hand the work to the format registry.
#include "runner/gfx/builtins_vertex_format.h"

#include <cstdint>

#include "runner/core/arguments.h"
#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/core/object.h"
#include "runner/core/object_kinds.h"
#include "runner/core/reference.h"
#include "runner/core/value_array.h"
#include "runner/gfx/vertex_format.h"
#include "runner/vm/function_registry.h"

namespace {

// Reference type of a built format.
constexpr uint32_t kVertexFormatRefType = 0x8000003;

// Adds an element, raising the message of the named built-in when refused.
void AddElement(const char* name, int32_t type, int32_t usage) {
    // The name is formatted into both error texts, so one helper serves each add built-in. The
    // outcome comes wholly from the registry; nothing here tracks whether a format has been
    // started.
    switch (VertexFormat_AddElement(type, usage)) {
        case VertexFormatAdd::Added: break;
        case VertexFormatAdd::NotStarted: Core_RaiseError("%s(): haven't started a new format.", name); break;
        case VertexFormatAdd::TooManyElements: Core_RaiseError("%s(): Too many elements", name); break;
    }
}

void F_Begin(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
    // The result is set to -1 before any check and is not changed afterwards, so a script gets -1
    // on success too and can tell a refusal only by the raised error.
    RValue_InitReal(&result, -1.0);
    if (argc != 0) {
        Core_RaiseError("vertex_format_begin(): Illegal argument count");
        return;
    }
    // The registry builds one format at a time, so a begin is refused until the format in progress
    // has been ended.
    if (!VertexFormat_Begin()) {
        Core_RaiseError("vertex_format_begin(): Can't start a new format, still creating another one.");
    }
}

void F_AddPosition(RValue&, CInstance*, CInstance*, int, RValue*) {
    AddElement("vertex_format_add_position", VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION);
}

void F_AddPosition3D(RValue&, CInstance*, CInstance*, int, RValue*) {
    AddElement("vertex_format_add_position_3d", VERTEX_TYPE_FLOAT3, VERTEX_USAGE_POSITION);
}

void F_AddColour(RValue&, CInstance*, CInstance*, int, RValue*) {
    // Both spellings in the table lead here, so an error names the colour spelling even when the
    // script called vertex_format_add_color.
    AddElement("vertex_format_add_colour", VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR);
}

void F_AddNormal(RValue&, CInstance*, CInstance*, int, RValue*) {
    AddElement("vertex_format_add_normal", VERTEX_TYPE_FLOAT3, VERTEX_USAGE_NORMAL);
}

void F_AddTexcoord(RValue&, CInstance*, CInstance*, int, RValue*) {
    AddElement("vertex_format_add_textcoord", VERTEX_TYPE_FLOAT2, VERTEX_USAGE_TEXCOORD);
}

// Type is checked before usage, so when both are bad the script sees only the type error. Nothing
// reaches the registry unless both pass.
void F_AddCustom(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t type = Arg_GetInt32(args, argc, 0);
    int32_t usage = Arg_GetInt32(args, argc, 1);
    // A range test, so it relies on the type constants running without gaps from FLOAT1 to UBYTE4.
    // A type numbered outside that span would be refused here.
    if (type < VERTEX_TYPE_FLOAT1 || type > VERTEX_TYPE_UBYTE4) {
        Core_RaiseError("vertex_format_add_custom(): illegal types");
        return;
    }
    // Usage 0 is refused, as is VERTEX_USAGE_COUNT itself, which is an upper bound and not a
    // usage.
    if (usage < 1 || usage >= VERTEX_USAGE_COUNT) {
        Core_RaiseError("vertex_format_add_custom(): illegal usage");
        return;
    }
    // Blend weights and indices reach shaders as further texture coordinates.
    if (usage == VERTEX_USAGE_BLENDWEIGHT || usage == VERTEX_USAGE_BLENDINDICES) usage = VERTEX_USAGE_TEXCOORD;
    AddElement("vertex_format_add_custom", type, usage);
}

// When no format was started, the result is left as the caller set it and only the error is
// raised.
void F_End(RValue& result, CInstance*, CInstance*, int, RValue*) {
    const int32_t id = VertexFormat_End();
    if (id == -1) {
        Core_RaiseError("vertex_format_end(): Can't end format, you haven't started one yet.");
        return;
    }
    // Payload and kind together make the value a reference. The type packed in here must be the
    // one F_GetInfo asks Arg_GetRef for, or built formats would not be recognised there.
    result.v64 = RValue_MakeRef(kVertexFormatRefType, static_cast<uint32_t>(id));
    result.kind = VALUE_REF;
}

void F_Delete(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    VertexFormat_Delete(static_cast<int32_t>(Arg_GetUInt32(args, argc, 0)));
}

void F_Exists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const auto id = static_cast<int32_t>(Arg_GetUInt32(args, argc, 0));
    // An unknown id is an ordinary false here; no error is raised.
    RValue_InitBool(&result, VertexFormat_Find(id) != nullptr);
}

ZQObjectBase* NewStruct() {
    return ZQObjectBase_Alloc(Object_DefaultCapacity(), static_cast<int32_t>(VALUE_UNSET), OBJECT_KIND_STRUCT);
}

void F_GetInfo(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int64_t ref = Arg_GetRef(args, argc, 0, static_cast<int32_t>(kVertexFormatRefType), false);
    // The reference is 64 bits wide and the registry id is its low 32 bits, so the upper part is
    // cut off before the lookup.
    const VertexFormat* format = VertexFormat_Find(static_cast<int32_t>(static_cast<uint32_t>(ref)));
    // The reference is tested as well as the format, because a refused argument gives -1 and the
    // cut-down id alone would not show that. The result stays untouched in either case.
    if (ref == -1 || format == nullptr) return;

    ZQObjectBase* info = NewStruct();
    info->AddRealByName("stride", format->stride, 0);
    info->AddRealByName("num_elements", static_cast<double>(format->elements.size()), 0);
    RValue elements{};
    RValue_InitUndefined(&elements);
    // The info struct is the owner of the array while its elements are written. This push is
    // matched by the pop after the loop, apart from the one pop made in each pass.
    OwnerStack_Push(info);
    // Last element first, so the array grows once.
    for (int32_t i = static_cast<int32_t>(format->elements.size()) - 1; i >= 0; --i) {
        const VertexFormatElement& element = format->elements[static_cast<size_t>(i)];
        ZQObjectBase* entry = NewStruct();
        entry->AddRealByName("usage", element.usage, 0);
        entry->AddRealByName("type", element.type, 0);
        // Size is worked out from the type on each call, while the offset is read from the stored
        // element.
        entry->AddRealByName("size", VertexType_Size(element.type), 0);
        entry->AddRealByName("offset", element.offset, 0);
        RValue* slot = Array_GetElementForWriteWithOwner(&elements, i);
        if (slot != nullptr) RValue_AssignObject(slot, entry);
        // The owner is pushed whether or not a slot was given.
        OwnerStack_Pop(1);
    }
    OwnerStack_Pop(1);
    // A format with no elements never enters the loop and leaves the value undefined. An empty
    // array is put in its place, so a script can always read the length of "elements".
    if (RValue_Kind(&elements) != VALUE_ARRAY) {
        elements.flags = 0;
        elements.kind = VALUE_ARRAY;
        elements.arr = ValueArray_Create();
    }
    info->AddRValueByName("elements", &elements, 0);
    // The local value is released only after the struct has been given it; freeing it first would
    // hand over a dead array.
    RValue_Free(&elements);
    RValue_InitObject(&result, info);
}

using BuiltinEntry = BuiltinRow;

// The count in each row must cover the arguments its function reads: two for F_AddCustom, one for
// delete, exists and get_info.
const BuiltinEntry kVertexFormatBuiltins[] = {
    {"vertex_format_begin", 0, F_Begin},
    {"vertex_format_add_position", 0, F_AddPosition},
    {"vertex_format_add_position_3d", 0, F_AddPosition3D},
    {"vertex_format_add_colour", 0, F_AddColour},
    {"vertex_format_add_color", 0, F_AddColour},
    {"vertex_format_add_normal", 0, F_AddNormal},
    {"vertex_format_add_textcoord", 0, F_AddTexcoord},
    {"vertex_format_add_texcoord", 0, F_AddTexcoord},
    {"vertex_format_add_custom", 2, F_AddCustom},
    {"vertex_format_end", 0, F_End},
    {"vertex_format_delete", 1, F_Delete},
    {"vertex_format_exists", 1, F_Exists},
    {"vertex_format_get_info", 1, F_GetInfo},
};

}  // namespace

void Builtins_VertexFormat_Register() {
    for (const BuiltinEntry& entry : kVertexFormatBuiltins) Function_Add(entry.name, entry.function, entry.argc);
}
