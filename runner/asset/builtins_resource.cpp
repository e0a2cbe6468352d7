// The resource built-ins as one table in registration order. The asset
// built-ins live here; the tag built-ins in builtins_tags.cpp. Rows whose
// bodies belong to asset subsystems that are not built yet point at
// placeholders that answer as for a missing asset; each subsystem points its
// rows at its own functions when it lands.
#include "runner/asset/builtins_resource.h"

#include <vector>

#include "runner/asset/asset_lookup.h"
#include "runner/asset/builtins_tags.h"
#include "runner/core/arguments.h"
#include "runner/core/hook_listing.h"
#include "runner/core/memory_manager.h"
#include "runner/core/reference.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/room/room.h"
#include "runner/vm/builtins_script.h"
#include "runner/vm/function_registry.h"

// Holds the script-facing resource functions and the table that registers them by name.
// Builtins_Resource_Register passes each row to Function_Add and then lets the tag family add its
// own rows. Many rows share one of three Missing_ functions, which answer -1, 0 or "<undefined>"
// without reading their arguments, and Builtins_Resource_ListPending later looks in the registry
// for names still bound to them. The working asset functions go through the asset lookup, and
// results that are lists are built with Builtin_NewArray. The function here answers 0 for rows
// that have no effect, and is not counted as pending.
void extension_stubfunc_real(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_InitReal(&result, 0.0); }

namespace {

// Bit 24 of a reference type marks the asset references.
constexpr uint32_t kAssetTypeBit = 0x1000000;

// The answer for an asset that does not exist: no index.
void Missing_Asset(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_InitReal(&result, -1.0); }

// The answer of an existence test for an asset that does not exist.
void Missing_Exists(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_InitReal(&result, 0.0); }

// The name answered for an asset that does not exist.
void Missing_Name(RValue& result, CInstance*, CInstance*, int, RValue*) { Value_SetString(&result, "<undefined>"); }

// asset_get_index(name or asset reference).
void F_AssetGetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // A reference is handled before the name path, since Arg_GetString is meant for the text of a
    // name. The argc test keeps args[0] from being read when no argument was passed.
    if (argc > 0 && RValue_Kind(&args[0]) == VALUE_REF) {
        const bool asset = (RValue_RefType(&args[0]) & kAssetTypeBit) != 0;
        // A reference is reduced to its bare index as a real: a reference to room 2 has type
        // 0x1000003, the asset bit is set, and the answer is 2. A reference without that bit gives
        // -1.
        RValue_InitReal(&result, asset ? static_cast<double>(RValue_RefIndex(&args[0])) : -1.0);
        return;
    }
    // Unlike the branch above, a name that is found answers with a reference value rather than a
    // plain number; a name found nowhere answers real -1.
    Asset_RefFromName(Arg_GetString(args, argc, 0), &result);
}

// asset_get_type(name or asset reference).
void F_AssetGetType(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc > 0 && RValue_Kind(&args[0]) == VALUE_REF) {
        const uint32_t type = RValue_RefType(&args[0]);
        // The low byte of an asset reference type is the kind: 0x1000003 & 0xFF gives 3, which is
        // ASSET_ROOM. The index is not looked at, so the asset need not exist.
        RValue_InitReal(&result, (type & kAssetTypeBit) != 0 ? static_cast<double>(type & 0xFF) : -1.0);
        return;
    }
    // Asset_FindByName leaves the kind untouched when nothing matches, so this starting value is
    // also the answer for an unknown name. The name of a built-in function answers 5, the kind it
    // shares with scripts.
    AssetKind kind = -1;
    Asset_FindByName(Arg_GetString(args, argc, 0), &kind);
    RValue_InitReal(&result, static_cast<double>(kind));
}

// asset_get_ids(kind): a new array of references to every asset of the kind.
void F_AssetGetIds(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const AssetKind kind = Arg_GetInt32(args, argc, 0);
    // The kind comes unchecked from the script; Asset_CollectIds gives an empty list for kind 12
    // and for codes outside 0 to 13, and the script then receives an empty array.
    const std::vector<int32_t> ids = Asset_CollectIds(kind);
    RValue* items = Builtin_NewArray(result, static_cast<int32_t>(ids.size()));
    // Null means there are no elements to fill. The result is already a finished, empty array at
    // this point, so returning is enough.
    if (items == nullptr) return;
    // Each id is stored with the kind asked for, so a script id such as 100002 becomes a reference
    // of type 0x1000005 that Asset_GetName can resolve.
    for (size_t i = 0; i < ids.size(); ++i) Asset_InitRef(&items[i], ids[i], kind);
}

// room_exists(room): the range check is skipped; a value that names no room
// (undefined, a struct, a reference of another type) gives 0 without an error.
void F_RoomExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The two trailing flags skip the range check and keep a value of the wrong type from raising
    // an error, so that an existence test can be asked of anything.
    const int32_t room =
        Arg_GetRefIndexChecked(args, argc, 0, int32_t(Asset_RefType(ASSET_ROOM)), Room_Count(), nullptr, true, true);
    // With the range check skipped, Room_Exists is the one that decides, and it can be handed an
    // index outside 0 to Room_Count() - 1.
    RValue_InitReal(&result, Room_Exists(room) ? 1.0 : 0.0);
}

// room_get_name(room): "<undefined>" for a slot without a room; the range
// check is skipped.
void F_RoomGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The last flag is false here, where room_exists passes true to stay quiet about values that
    // name no room.
    const int32_t room =
        Arg_GetRefIndexChecked(args, argc, 0, int32_t(Asset_RefType(ASSET_ROOM)), Room_Count(), nullptr, true, false);
    Value_SetString(&result, Room_GetName(room));
}

using BuiltinEntry = BuiltinRow;

}  // namespace

// Each row carries the name, the argument count and the function that are handed to Function_Add,
// in this order. Existence tests use Missing_Exists and name getters Missing_Name, so that scripts
// get a 0 or a text where they expect one instead of -1. Pointing a row at a Missing_ function
// makes it count as pending; a row that is meant to do nothing uses extension_stubfunc_real
// instead.
static const BuiltinEntry kResourceBuiltins[] = {
    // Sprites
    {"sprite_exists", 1, Missing_Exists},
    {"sprite_get_name", 1, Missing_Name},
    {"sprite_get_number", 1, Missing_Asset},
    {"sprite_get_width", 1, Missing_Asset},
    {"sprite_get_height", 1, Missing_Asset},
    {"sprite_get_xoffset", 1, Missing_Asset},
    {"sprite_get_yoffset", 1, Missing_Asset},
    {"sprite_get_bbox_mode", 1, Missing_Asset},
    {"sprite_get_bbox_left", 1, Missing_Asset},
    {"sprite_get_bbox_right", 1, Missing_Asset},
    {"sprite_get_bbox_top", 1, Missing_Asset},
    {"sprite_get_bbox_bottom", 1, Missing_Asset},
    {"sprite_collision_mask", 9, Missing_Asset},
    {"sprite_set_cache_size", 2, Missing_Asset},
    {"sprite_set_cache_size_ext", 3, Missing_Asset},
    // Fonts
    {"font_set_cache_size", 2, Missing_Asset},
    // Sprites
    {"sprite_get_tpe", 2, Missing_Asset},
    {"sprite_set_offset", 3, Missing_Asset},
    {"sprite_set_bbox_mode", 2, Missing_Asset},
    {"sprite_set_bbox", 5, Missing_Asset},
    {"sprite_set_alpha_from_sprite", 2, Missing_Asset},
    {"sprite_add", 6, Missing_Asset},
    {"sprite_add_ext", 5, Missing_Asset},
    {"sprite_create_from_surface", 9, Missing_Asset},
    {"sprite_add_from_surface", 8, Missing_Asset},
    {"sprite_replace", 7, Missing_Asset},
    {"sprite_save_strip", 2, Missing_Asset},
    {"sprite_delete", 1, Missing_Asset},
    {"sprite_duplicate", 1, Missing_Asset},
    {"sprite_assign", 2, Missing_Asset},
    {"sprite_merge", 2, Missing_Asset},
    {"sprite_save", 3, Missing_Asset},
    {"sprite_prefetch", 1, Missing_Asset},
    {"sprite_prefetch_multi", 1, Missing_Asset},
    {"sprite_flush", 1, Missing_Asset},
    {"sprite_flush_multi", 1, Missing_Asset},
    {"sprite_set_speed", 3, Missing_Asset},
    {"sprite_get_speed_type", 1, Missing_Asset},
    {"sprite_get_speed", 1, Missing_Asset},
    {"sprite_get_nineslice", 1, Missing_Asset},
    {"sprite_set_nineslice", 2, Missing_Asset},
    {"sprite_nineslice_create", 0, Missing_Asset},
    // Textures and texture groups
    {"texture_is_ready", 1, Missing_Asset},
    {"texture_prefetch", 1, Missing_Asset},
    {"texture_flush", 1, Missing_Asset},
    {"texturegroup_get_textures", 1, Missing_Asset},
    {"texturegroup_get_sprites", 1, Missing_Asset},
    {"texturegroup_get_fonts", 1, Missing_Asset},
    {"texturegroup_get_tilesets", 1, Missing_Asset},
    {"texturegroup_get_names", 0, Missing_Asset},
    {"texturegroup_load", -1, Missing_Asset},
    {"texturegroup_unload", 1, Missing_Asset},
    {"texturegroup_get_status", 1, Missing_Asset},
    {"texturegroup_set_mode", -1, Missing_Asset},
    {"texturegroup_exists", 1, Missing_Exists},
    {"texture_debug_messages", 1, Missing_Asset},
    // Fonts
    {"font_exists", 1, Missing_Exists},
    {"font_get_name", 1, Missing_Name},
    {"font_get_fontname", 1, Missing_Asset},
    {"font_get_size", 1, Missing_Asset},
    {"font_get_bold", 1, Missing_Asset},
    {"font_get_italic", 1, Missing_Asset},
    {"font_get_first", 1, Missing_Asset},
    {"font_get_last", 1, Missing_Asset},
    {"font_add_enable_aa", 1, Missing_Asset},
    {"font_add_get_enable_aa", 0, Missing_Asset},
    {"font_add", 6, Missing_Asset},
    {"font_add_sprite", 4, Missing_Asset},
    {"font_add_sprite_ext", 4, Missing_Asset},
    {"font_replace_sprite", 5, Missing_Asset},
    {"font_replace_sprite_ext", 5, Missing_Asset},
    {"font_delete", 1, Missing_Asset},
    // Scripts
    {"script_exists", 1, F_ScriptExists},
    {"script_get_name", 1, F_ScriptGetName},
    {"script_execute", -1, F_ScriptExecute},
    {"script_execute_ext", -1, F_ScriptExecuteExt},
    // Paths
    {"path_exists", 1, Missing_Exists},
    {"path_get_name", 1, Missing_Name},
    {"path_get_length", 1, Missing_Asset},
    {"path_get_kind", 1, Missing_Asset},
    {"path_get_closed", 1, Missing_Asset},
    {"path_get_precision", 1, Missing_Asset},
    {"path_get_number", 1, Missing_Asset},
    {"path_get_point_x", 2, Missing_Asset},
    {"path_get_point_y", 2, Missing_Asset},
    {"path_get_point_speed", 2, Missing_Asset},
    {"path_get_x", 2, Missing_Asset},
    {"path_get_y", 2, Missing_Asset},
    {"path_get_speed", 2, Missing_Asset},
    {"path_set_kind", 2, Missing_Asset},
    {"path_set_closed", 2, Missing_Asset},
    {"path_set_precision", 2, Missing_Asset},
    {"path_add", 0, Missing_Asset},
    {"path_duplicate", 1, Missing_Asset},
    {"path_assign", 2, Missing_Asset},
    {"path_append", 2, Missing_Asset},
    {"path_delete", 1, Missing_Asset},
    {"path_add_point", 4, Missing_Asset},
    {"path_insert_point", 5, Missing_Asset},
    {"path_change_point", 5, Missing_Asset},
    {"path_delete_point", 2, Missing_Asset},
    {"path_clear_points", 1, Missing_Asset},
    {"path_reverse", 1, Missing_Asset},
    {"path_mirror", 1, Missing_Asset},
    {"path_flip", 1, Missing_Asset},
    {"path_rotate", 2, Missing_Asset},
    {"path_rescale", 3, Missing_Asset},
    {"path_shift", 3, Missing_Asset},
    // Time lines
    {"timeline_exists", 1, Missing_Exists},
    {"timeline_get_name", 1, Missing_Name},
    {"timeline_add", 0, Missing_Asset},
    {"timeline_delete", 1, Missing_Asset},
    {"timeline_moment_clear", 2, Missing_Asset},
    {"timeline_clear", 1, Missing_Asset},
    {"timeline_moment_add_script", 3, Missing_Asset},
    {"timeline_size", 1, Missing_Asset},
    {"timeline_max_moment", 1, Missing_Asset},
    // Objects
    {"object_exists", 1, Missing_Exists},
    {"object_get_name", 1, Missing_Name},
    {"object_get_sprite", 1, Missing_Asset},
    {"object_get_solid", 1, Missing_Asset},
    {"object_get_visible", 1, Missing_Asset},
    {"object_get_persistent", 1, Missing_Asset},
    {"object_get_mask", 1, Missing_Asset},
    {"object_get_parent", 1, Missing_Asset},
    {"object_get_physics", 1, Missing_Asset},
    {"object_is_ancestor", 2, Missing_Asset},
    {"object_set_sprite", 2, Missing_Asset},
    {"object_set_solid", 2, Missing_Asset},
    {"object_set_visible", 2, Missing_Asset},
    {"object_set_persistent", 2, Missing_Asset},
    {"object_set_mask", 2, Missing_Asset},
    // Rooms
    {"room_exists", 1, F_RoomExists},
    {"room_get_name", 1, F_RoomGetName},
    {"room_get_info", 1, Missing_Asset},
    {"room_set_width", 2, Missing_Asset},
    {"room_set_height", 2, Missing_Asset},
    {"room_set_persistent", 2, Missing_Asset},
    // Rooms (no effect)
    {"room_set_background_color", 3, extension_stubfunc_real},
    {"room_set_background_colour", 3, extension_stubfunc_real},
    // Rooms
    {"room_set_viewport", 7, Missing_Asset},
    {"room_get_viewport", 2, Missing_Asset},
    {"room_set_view_enabled", 2, Missing_Asset},
    {"room_add", 0, Missing_Asset},
    {"room_duplicate", 1, Missing_Asset},
    {"room_assign", 2, Missing_Asset},
    {"room_instance_add", 4, Missing_Asset},
    {"room_instance_clear", 1, Missing_Asset},
    {"room_get_camera", 2, Missing_Asset},
    {"room_set_camera", 3, Missing_Asset},
    // Assets
    {"asset_get_index", 1, F_AssetGetIndex},
    {"asset_get_type", 1, F_AssetGetType},
    {"asset_get_ids", 1, F_AssetGetIds},
    // Animation curves and sequences
    {"animcurve_get", 1, Missing_Asset},
    {"animcurve_get_channel", 2, Missing_Asset},
    {"animcurve_get_channel_index", 2, Missing_Asset},
    {"animcurve_channel_evaluate", 2, Missing_Asset},
    {"sequence_create", 0, Missing_Asset},
    {"sequence_destroy", 1, Missing_Asset},
    {"sequence_get", 1, Missing_Asset},
    {"sequence_exists", 1, Missing_Exists},
    {"animcurve_create", 0, Missing_Asset},
    {"animcurve_destroy", 1, Missing_Asset},
    {"animcurve_exists", 1, Missing_Exists},
    {"animcurve_channel_new", 0, Missing_Asset},
    {"animcurve_point_new", 0, Missing_Asset},
    {"sequence_keyframe_new", 1, Missing_Asset},
    {"sequence_keyframedata_new", 1, Missing_Asset},
    {"sequence_track_new", 1, Missing_Asset},
    {"sequence_get_objects", 1, Missing_Asset},
    {"sequence_instance_override_object", 3, Missing_Asset},
    // Effects
    {"fx_create", 1, Missing_Asset},
    {"fx_get_name", 1, Missing_Asset},
    {"fx_get_parameter_names", 1, Missing_Asset},
    {"fx_get_parameter", 2, Missing_Asset},
    {"fx_get_parameters", 1, Missing_Asset},
    {"fx_get_single_layer", 1, Missing_Asset},
    {"fx_set_parameter", -1, Missing_Asset},
    {"fx_set_parameters", 2, Missing_Asset},
    {"fx_set_single_layer", 2, Missing_Asset},
    // Layer effects
    {"layer_set_fx", 2, Missing_Asset},
    {"layer_get_fx", 1, Missing_Asset},
    {"layer_clear_fx", 1, Missing_Asset},
    {"layer_enable_fx", 2, Missing_Asset},
    {"layer_fx_is_enabled", 1, Missing_Asset},
};

void Builtins_Resource_Register() {
    // The table order is the order of the calls. It matters because a built-in's asset index is
    // its registry index, and name searches in the asset lookup take the first matching entry.
    for (const BuiltinEntry& entry : kResourceBuiltins) Function_Add(entry.name, entry.function, entry.argc);
    // Comes after the loop so that the tag built-ins follow every row of the table above.
    Builtins_Tags_Register();
}

// Asks the registry which function a name has now instead of trusting the row, so a name that a
// subsystem has since bound to its own function is no longer reported as pending. It therefore has
// to run after registration. The tag built-ins are not visited, as their rows live in another
// table.
void Builtins_Resource_ListPending(HookListing& listing) {
    for (const BuiltinEntry& entry : kResourceBuiltins) {
        // Reset for each row, so that a failed lookup cannot carry over the function of the row
        // before it.
        int32_t index = -1;
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int32_t argc = 0;
        if (Function_FindByName(entry.name, &index)) Function_GetInfo(index, &name, &function, &argc);
        // A null function means the name was not found or its entry could not be read, and this
        // counts as pending too. Any new shared placeholder has to be added to this comparison, or
        // its rows would pass as finished.
        const bool standIn = function == nullptr || function == Missing_Asset || function == Missing_Exists ||
                             function == Missing_Name;
        // Every row is noted, finished or not; the flag tells the listing which of the two it is.
        listing.Note("Builtin", entry.name, standIn);
    }
}

// Builds the array record first and hands it to result at the end. result is treated as raw
// storage: whatever it held is overwritten, not released, so a caller must not pass a value that
// still owns something.
RValue* Builtin_NewArray(RValue& result, int32_t count) {
    ValueArray* record = ValueArray_Create();
    // A count of zero or less skips the allocation, leaving the record as ValueArray_Create made
    // it.
    if (count > 0) {
        record->items = static_cast<RValue*>(VN_ALLOC(static_cast<size_t>(count) * sizeof(RValue)));
        // Length and capacity are set only once the block exists. If the allocation gives null,
        // the script sees an empty array rather than a length of, say, 3 with nothing behind it.
        if (record->items != nullptr) {
            record->length = count;
            record->capacity = count;
        }
    }
    // From here the record belongs to result, including when it has no elements, so callers can
    // return at once on a null block and still leave a usable array.
    result.arr = record;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    // Points into the array itself, not at a copy: what the caller writes here is what the script
    // reads.
    return record->items;
}
