// InitVNLFunctions and the family registrars. The family list lives with the
// runner rather than the script runtime because its registrars come from
// every area above the runtime (input, graphics, the library, the runner's
// own built-ins). Each family fills in its own registrar, keeping the nested
// calls noted in the header; the order here fixes the built-in indices.
#include "runner/app/builtin_families.h"

#include <cstring>
#include <span>

#include "runner/app/builtins_debug_event.h"
#include "runner/app/builtins_highscore.h"
#include "runner/app/builtins_instance_calls.h"
#include "runner/app/game_save.h"
#include "runner/app/builtins_os.h"
#include "runner/app/builtins_platform.h"
#include "runner/app/builtins_platform_stubs.h"
#include "runner/app/platform_hooks.h"
#include "runner/app/builtins_run.h"
#include "runner/app/builtins_window.h"
#include "runner/app/frame_timer.h"
#include "runner/asset/asset_lookup.h"
#include "runner/asset/builtins_resource.h"
#include "runner/asset/builtins_texture_group.h"
#include "runner/core/builtins_gc.h"
#include "runner/core/hook_listing.h"
#include "runner/data/buffer_table.h"
#include "runner/data/builtins_file.h"
#include "runner/data/builtins_ini.h"
#include "runner/data/ds_grid.h"
#include "runner/dialog/builtins_dialog.h"
#include "runner/extension/builtins_extension.h"
#include "runner/extension/extension_load.h"
#include "runner/gamedata/command_line.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/gamedata/game_file.h"
#include "runner/gamedata/options.h"
#include "runner/gfx/builtins_3d.h"
#include "runner/gfx/builtins_draw.h"
#include "runner/gfx/builtins_shader.h"
#include "runner/gfx/builtins_texture.h"
#include "runner/gfx/builtins_vertex_format.h"
#include "runner/imgui/builtins_debug_overlay.h"
#include "runner/imgui/builtins_debug_views.h"
#include "runner/imgui/debug_ref.h"
#include "runner/gfx/vertex_format.h"
#include "runner/gfx/vertex_buffer.h"
#include "runner/gfx/colour.h"
#include "runner/gfx/text/builtins_font.h"
#include "runner/gfx/text/builtins_text.h"
#include "runner/gfx/text/font_info.h"
#include "runner/input/builtins_input.h"
#include "runner/input/builtins_gamepad.h"
#include "runner/input/input_playback.h"
#include "runner/input/gesture_settings.h"
#include "runner/lib/builtins_array.h"
#include "runner/lib/builtins_csv.h"
#include "runner/lib/builtins_date.h"
#include "runner/lib/builtins_debug_message.h"
#include "runner/lib/builtins_digest.h"
#include "runner/lib/builtins_ds.h"
#include "runner/lib/builtins_math.h"
#include "runner/lib/builtins_random.h"
#include "runner/lib/builtins_string.h"
#include "runner/lib/builtins_type.h"
#include "runner/lib/json.h"
#include "runner/net/async_save_load.h"
#include "runner/net/builtins_http.h"
#include "runner/net/builtins_zip.h"
#include "runner/net/socket_table.h"
#include "runner/object/builtins_object.h"
#include "runner/video/builtins_video.h"
#include "runner/object/instance_binding.h"
#include "runner/object/timeline.h"
#include "runner/particle/builtins_particle.h"
#include "runner/particle/particle_system.h"
#include "runner/particle/particle_type.h"
#include "runner/room/layer_effects.h"
#include "runner/sequence/anim_curve.h"
#include "runner/sequence/builtins_layer_sequence.h"
#include "runner/sequence/builtins_sequence.h"
#include "runner/sequence/builtins_texture_group_add.h"
#include "runner/sound/builtins_sound.h"
#include "runner/physics/builtins_collision.h"
#include "runner/physics/builtins_motion.h"
#include "runner/physics/builtins_path.h"
#include "runner/physics/builtins_physics.h"
#include "runner/physics/motion_grid.h"
#include "runner/room/builtins_gui.h"
#include "runner/room/builtins_layers.h"
#include "runner/room/builtins_room_draw.h"
#include "runner/room/builtins_room_resource.h"
#include "runner/room/builtins_sprite_surface.h"
#include "runner/room/gif_writer.h"
#include "runner/sprite/builtins_skeleton.h"
#include "runner/sprite/builtins_sprite.h"
#include "runner/time/builtins_time_source.h"
#include "runner/ui/builtins_flexpanel.h"
#include "runner/time/time_source.h"
#include "runner/room/surface.h"
#include "runner/vm/builtin_families.h"
#include "runner/vm/builtins_error.h"
#include "runner/vm/builtins_struct.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"

namespace {

using Registrar = void (*)();

// window_post_message(message): this runner has no window messages to post to.
void WindowPostMessage(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_InitUndefined(&result); }

// One start-up step: the text logged before it and its registrars in call order.
struct FamilyStep {
    const char* text;
    Registrar registrars[3];
};

const FamilyStep kFamilySteps[] = {
    {"Game..", {Function_Game_Register}},
    {"Math..", {Function_Math_Register}},
    {"Graphic..", {Function_Graphic_Register}},
    {"File..", {Function_File_Register}},
    {"Resource..", {Function_Resource_Register}},
    {"Interaction..", {Function_Interaction_Register}},
    {"3D..", {Function_3D_Register}},
    {"Particle..", {Function_Particle_Register}},
    {"Misc..", {Function_Misc_Register}},
    {"Time..", {Function_TimeSource_Register}},
    {"DS..", {Function_DS_Register}},
    {"Sound..", {Function_Sound_Register}},
    {"Physics..", {Function_Physics_Register}},
    {"Gamepad..", {Function_Gamepad_Register}},
    {"Buffers..", {Function_Buffer_Register, Function_VertexBuffer_Register}},
    {"Networking..", {Function_Network_Register}},
    {"Shaders..", {Function_Shader_Register, Function_VertexFormat_Register}},
    {"Quova..",
     {Function_Platform_Register, Function_WindowsPlatform_Register, Room_Layers_Register}},
    {"Multiplayer..", {Function_Rollback_Register, Function_Wallpaper_Register}},
};

void SelectReleaseMode(bool checked) {
    DsGrid_SelectAccessors(checked);
    VertexBuffer_SelectReleaseMode(checked);
}

}  // namespace

void InitVNLFunctions() {
    Function_SetReleaseModeHook(SelectReleaseMode);
    for (const FamilyStep& step : kFamilySteps) {
        g_pStartupConsole->Output("%s", step.text);
        for (Registrar registrar : step.registrars) {
            if (registrar) registrar();
        }
    }
    g_pStartupConsole->Output("Fini\n");
}

void Startup_InstallGameFileHooks() {
    GameFileHooks hooks;
    hooks.registerBuiltins = InitVNLFunctions;
    hooks.setGameSpeed = [](float framesPerSecond) { g_FrameTimer.SetFPS(framesPerSecond); };
    hooks.loadExtensions = [](const uint8_t* chunk, uint32_t size, GameDataFile& file) {
        if (!Extension_Load(chunk, size, file)) return false;
        Extension_LoadNativeFiles();
        return true;
    };
    GameFile_SetHooks(hooks);
}

namespace {

// The handle tables of the areas above the library, for handle_parse.
void InstallHandleTableLookups() {
    HandleTableLookups lookups{};
    lookups.lastInstanceId = Instance_LastId;
    lookups.debugRefCount = DbgRef_Count;
    lookups.particleSystemCount = ParticleSystem_CountSlots;
    lookups.particleTypeCount = ParticleType_Count;
    lookups.vertexBufferCount = VertexBuffer_SlotCount;
    lookups.vertexFormatCount = VertexFormat_Count;
    lookups.surfaceIdCounter = GR_Surface_NextId;
    lookups.timeSourceExists = [](int32_t id) { return TimeSource_Find(id) != nullptr; };
    lookups.assetIndexByName = [](const char* name) {
        AssetKind kind{};
        return Asset_FindByName(name, &kind);
    };
    HandleTables_SetLookups(&lookups);
}

}  // namespace

// The math family: 180 names for 176 functions, in the runs of this order.
void Function_Math_Register() {
    InstallHandleTableLookups();
    Builtins_TypeTests_Register();
    Builtins_Array_Register();
    Builtins_Random_Register();
    Builtins_MathNumeric_Register();
    Builtins_Choose_Register();
    Builtins_MathClampLerp_Register();
    Builtins_RealBool_Register();
    Builtins_StringConvert_Register();
    Builtins_Int64PtrHandle_Register();
    Builtins_String_Register();
    Builtins_MathGeometry_Register();
    Builtins_WeakRef_Register();
}
// The gesture family: the gesture settings' setters and getters.
void Function_Gesture_Register() {
    for (const BuiltinRow& row : Builtins_GestureRows()) Function_Add(row.name, row.function, row.argc);
}

// The flex-panel family: the seventy flexpanel_* built-ins.
void Function_FlexPanel_Register() { FlexPanel_RegisterBuiltins(); }

// The networking family: the socket table's slots freed, then its built-ins.
void Function_Network_Register() { Network_RegisterBuiltins(); }

// The physics family: world, fixture definitions, bodies and ray casts,
// joints, particles.
void Function_Physics_Register() {
    for (const BuiltinRow& row : Builtins_PhysicsRows()) Function_Add(row.name, row.function, row.argc);
}

// The gamepad family: the thirty gamepad built-ins, then the mapping database.
void Function_Gamepad_Register() { Gamepad_RegisterFunctions(); }

// The graphics family, one registration per part in this order: draw,
// colours, fonts, surfaces, textures, display and window, sprites with text
// measuring and skeletons, debug overlay. The draw family holds the
// draw_self and draw_sprite rows, which their areas point at their drawers.
namespace {
void Graphic_Draw_Register() {
    Builtins_Draw_Register();
    Builtins_RoomDraw_Install();
    Builtins_Sprite_Install();
    Builtins_DrawText_Install();
    Builtins_DrawPath_Install();
}
void Graphic_Colour_Register() { Builtins_Colour_Register(); }
// A new game's variable-name tables: font_get_info looks its slots up anew.
void Graphic_Font_Register() {
    FontInfo_ForgetSlots();
    for (const BuiltinRow& row : Builtins_FontRows()) Function_Add(row.name, row.function, row.argc);
}
void Graphic_Surface_Register() { Builtins_Surface_Register(); }
void Graphic_Texture_Register() {
    for (std::span<const BuiltinRow> rows :
         {Builtins_TextureRows(), Builtins_TextureGroupAddRows(), Builtins_VectorCacheRows()}) {
        for (const BuiltinRow& row : rows) Function_Add(row.name, row.function, row.argc);
    }
}
void Graphic_DisplayWindow_Register() {
    for (const BuiltinRow& row : Builtins_WindowRows()) Function_Add(row.name, row.function, row.argc);
}
void Graphic_SpriteText_Register() {
    Builtins_SpriteInfo_Register();
    Builtins_TextMeasure_Register();
    Builtins_Skeleton_Register();
}
void Graphic_DebugOverlay_Register() {
    for (const BuiltinRow& row : Builtins_DebugViewRows()) Function_Add(row.name, row.function, row.argc);
}
}  // namespace

void Function_Graphic_Register() {
    Graphic_Draw_Register();
    Graphic_Colour_Register();
    Graphic_Font_Register();
    Graphic_Surface_Register();
    Graphic_Texture_Register();
    Graphic_DisplayWindow_Register();
    Graphic_SpriteText_Register();
    Graphic_DebugOverlay_Register();
}
// The file family: the numbered files, the file-system built-ins, the ini
// built-ins, HTTP, JSON, zip and load_csv.
void Function_File_Register() {
    File_ClearTables();
    ParameterSource parameters;
    parameters.count = CommandLine_GetArgumentCount;
    parameters.get = CommandLine_GetArgument;
    Parameter_SetSource(parameters);
    JsonHooks json;
    json.strict = [] { return g_GameOptions.strictJson; };
    json.findAsset = [](const char* name, int32_t* kind) { return Asset_FindByName(name, kind); };
    json.lastInstanceId = Instance_LastId;
    JSON_SetHooks(json);
    for (std::span<const BuiltinRow> rows : {Builtins_FileRows(), Builtins_FileSystemRows(),
                                             Builtins_IniRows(), Builtins_HttpRows(), Builtins_JsonRows(),
                                             Builtins_ZipRows(), Builtins_CsvRows()}) {
        for (const BuiltinRow& row : rows) Function_Add(row.name, row.function, row.argc);
    }
}
void Function_Resource_Register() {
    Builtins_Resource_Register();
    // The sprite and object rows of the resource table get their
    // implementations in place, so the family keeps its order.
    Builtins_SpriteResource_Install();
    Builtins_SpriteSurface_Install();
    Builtins_FontResource_Install();
    Builtins_ObjectResource_Install();
    Builtins_Timeline_Install();
    Builtins_TextureGroup_Install();
    Builtins_AnimCurve_Install();
    Builtins_Sequence_Install();
    Builtins_Path_Install();
    Builtins_Fx_Install();
    Builtins_RoomResource_Install();
}
// The interaction family: the message rows, the high-score rows, the entry
// and file-dialog rows, then the keyboard and mouse rows.
void Function_Interaction_Register() {
    for (std::span<const BuiltinRow> rows : {Builtins_DialogMessageRows(), Builtins_HighScoreRows(),
                                             Builtins_DialogEntryRows(), Builtins_DialogFileRows()}) {
        for (const BuiltinRow& row : rows) Function_Add(row.name, row.function, row.argc);
    }
    Builtins_Input_Register();
    Function_Gesture_Register();
}
// The 3D family: the matrix built-ins, the gpu_* built-ins, the light
// built-ins, then draw_flush and draw_texture_flush.
void Function_3D_Register() {
    for (auto rows : {Builtins_MatrixRows(), Builtins_GpuRows(), Builtins_LightRows(), Builtins_FlushRows()}) {
        for (const BuiltinRow& row : rows) Function_Add(row.name, row.function, row.argc);
    }
    Builtins_SpriteCull_Install();
}
// The particle family: types, systems and emitters.
void Function_Particle_Register() {
    for (const BuiltinRow& row : Builtins_ParticleRows()) Function_Add(row.name, row.function, row.argc);
}
// The miscellaneous family: the flex-panel family first, then these names in
// this order with these argument counts. Each body comes from the area that
// implements it (MiscBody); a name whose area has not landed is left out, not
// registered as a placeholder. The event_* rows are entered by the object
// area's registrar, in this order.
namespace {

struct FamilyName {
    const char* name;
    int32_t argc;
};

// The game family in its registration order with the declared counts.
const FamilyName kGameNames[] = {
    {"move_random", 2}, {"place_free", 2}, {"place_empty", 2}, {"place_meeting", 3}, {"place_snapped", 2},
    {"move_snap", 2}, {"move_towards_point", 3}, {"move_contact_solid", 2}, {"move_contact_all", 2},
    {"move_outside_solid", 2}, {"move_outside_all", 2}, {"move_and_collide", 5}, {"move_bounce_solid", 1},
    {"move_bounce_all", 1}, {"move_wrap", 3}, {"motion_set", 2}, {"motion_add", 2}, {"distance_to_point", 2},
    {"distance_to_object", 1}, {"sphere_is_visible", 4}, {"path_start", 4}, {"path_end", 0},
    {"mp_linear_step", 4}, {"mp_linear_path", 5}, {"mp_linear_step_object", 4}, {"mp_linear_path_object", 5},
    {"mp_potential_settings", 4}, {"mp_potential_step", 4}, {"mp_potential_path", 6},
    {"mp_potential_step_object", 4}, {"mp_potential_path_object", 6}, {"mp_grid_create", 6},
    {"mp_grid_destroy", 1}, {"mp_grid_clear_all", 1}, {"mp_grid_clear_cell", 3}, {"mp_grid_clear_rectangle", 5},
    {"mp_grid_add_cell", 3}, {"mp_grid_get_cell", 3}, {"mp_grid_add_rectangle", 5}, {"mp_grid_add_instances", 3},
    {"mp_grid_path", 7}, {"mp_grid_draw", 1}, {"mp_grid_to_ds_grid", 1}, {"collision_point", 5},
    {"collision_point_list", 7}, {"collision_rectangle", 7}, {"collision_rectangle_list", 9},
    {"collision_circle", 6}, {"collision_circle_list", 8}, {"collision_ellipse", 7}, {"collision_ellipse_list", 9},
    {"collision_line", 7}, {"collision_line_list", 9}, {"instance_find", 2}, {"instance_exists", 1},
    {"instance_number", 1}, {"instance_position", 3}, {"instance_position_list", 4}, {"instance_nearest", 3},
    {"instance_furthest", 3}, {"instance_place", 3}, {"instance_place_list", 5}, {"instance_create_depth", -1},
    {"instance_create_layer", -1}, {"instance_copy", 1}, {"instance_change", 2}, {"instance_destroy", -1},
    {"position_empty", 2}, {"position_meeting", 3}, {"position_destroy", 2}, {"position_change", 4},
    {"instance_id_get", 1}, {"instance_deactivate_all", 1}, {"instance_deactivate_object", 1},
    {"instance_deactivate_region", 6}, {"instance_activate_all", 0}, {"instance_activate_object", 1},
    {"instance_activate_region", 5}, {"room_goto", 1}, {"room_goto_previous", 0}, {"room_goto_next", 0},
    {"room_previous", 1}, {"room_next", 1}, {"room_restart", 0}, {"game_end", -1}, {"game_restart", 0},
    {"game_load", 1}, {"game_save", 1}, {"game_save_buffer", 1}, {"game_load_buffer", 1}, {"game_change", 2},
    {"sleep", 1}, {"scheduler_resolution_set", 1}, {"scheduler_resolution_get", 0}, {"point_in_rectangle", 6},
    {"point_in_triangle", 8}, {"point_in_circle", 5}, {"rectangle_in_rectangle", 8}, {"rectangle_in_triangle", 10},
    {"rectangle_in_circle", 7},
};

const FamilyName kMiscNames[] = {
    {"external_define", -1}, {"external_call", -1}, {"external_free", 1},
    {"window_handle", 0}, {"window_device", 0}, {"window_post_message", 1},
    {"show_debug_message", -1}, {"show_debug_message_ext", 2}, {"show_debug_overlay", -1},
    {"is_debug_overlay_open", 0}, {"show_debug_log", 1}, {"debug_event", -1}, {"debug_get_callstack", 0},
    {"gif_add_surface", 3}, {"gif_save", 2}, {"gif_save_buffer", 1}, {"gif_open", -1},
    {"alarm_set", 2}, {"alarm_get", 1},
    {"variable_global_exists", 1}, {"variable_global_get", 1}, {"variable_global_set", 2},
    {"variable_instance_exists", 2}, {"variable_instance_get", 2}, {"variable_instance_set", 3},
    {"variable_instance_get_names", 1}, {"variable_instance_names_count", 1},
    {"variable_struct_exists", 2}, {"variable_struct_get", 2}, {"variable_struct_set", 3},
    {"variable_struct_set_pre", 3}, {"variable_struct_set_post", 3}, {"variable_struct_get_names", 1},
    {"variable_struct_names_count", 1}, {"variable_struct_remove", 2}, {"variable_clone", -1},
    {"variable_get_hash", 1}, {"struct_exists", 2}, {"struct_exists_from_hash", 2}, {"struct_get", 2},
    {"struct_get_from_hash", 2}, {"struct_set", 3}, {"struct_set_from_hash", 3}, {"struct_get_names", 1},
    {"struct_names_count", 1}, {"struct_remove", 2}, {"struct_remove_from_hash", 2}, {"struct_foreach", 2},
    {"static_get", 1}, {"static_set", 2},
    {"gc_collect", 0}, {"gc_enable", 1}, {"gc_is_enabled", 0}, {"gc_get_stats", 0},
    {"gc_target_frame_time", 1}, {"gc_get_target_frame_time", 1},
    {"clipboard_has_text", 0}, {"clipboard_set_text", 1}, {"clipboard_get_text", 0},
    {"date_current_datetime", 0}, {"date_create_datetime", 6}, {"date_valid_datetime", 6},
    {"date_inc_year", 2}, {"date_inc_month", 2}, {"date_inc_week", 2}, {"date_inc_day", 2},
    {"date_inc_hour", 2}, {"date_inc_minute", 2}, {"date_inc_second", 2},
    {"date_get_year", 1}, {"date_get_month", 1}, {"date_get_week", 1}, {"date_get_day", 1},
    {"date_get_hour", 1}, {"date_get_minute", 1}, {"date_get_second", 1}, {"date_get_weekday", 1},
    {"date_get_day_of_year", 1}, {"date_get_hour_of_year", 1}, {"date_get_minute_of_year", 1},
    {"date_get_second_of_year", 1},
    {"date_year_span", 2}, {"date_month_span", 2}, {"date_week_span", 2}, {"date_day_span", 2},
    {"date_hour_span", 2}, {"date_minute_span", 2}, {"date_second_span", 2},
    {"date_compare_datetime", 2}, {"date_compare_date", 2}, {"date_compare_time", 2},
    {"date_date_of", 1}, {"date_time_of", 1}, {"date_datetime_string", 1}, {"date_date_string", 1},
    {"date_time_string", 1}, {"date_days_in_month", 1}, {"date_days_in_year", 1}, {"date_leap_year", 1},
    {"date_is_today", 1}, {"date_set_timezone", 1}, {"date_get_timezone", 0},
    {"game_set_speed", 2}, {"game_get_speed", 2},
    {"extension_exists", 1}, {"extension_get_version", 1}, {"extension_get_options", 1},
    {"extension_get_option_count", 1}, {"extension_get_option_names", 1}, {"extension_get_option_value", 2},
};

// The buffers family in its registration order with the declared counts.
const FamilyName kBufferNames[] = {
    {"buffer_create", 3}, {"buffer_delete", 1}, {"buffer_write", 3}, {"buffer_read", 2}, {"buffer_poke", 4},
    {"buffer_peek", 3}, {"buffer_seek", 3}, {"buffer_save", 2}, {"buffer_save_ext", 4}, {"buffer_load", 1},
    {"buffer_load_ext", 3}, {"buffer_load_partial", 5}, {"buffer_save_async", 4}, {"buffer_load_async", 4},
    {"buffer_async_group_begin", 1}, {"buffer_async_group_end", 0}, {"buffer_async_group_option", 2},
    {"buffer_copy", 5}, {"buffer_copy_stride", 8}, {"buffer_exists", 1}, {"buffer_get_type", 1},
    {"buffer_get_alignment", 1}, {"buffer_fill", 5}, {"buffer_get_size", 1}, {"buffer_tell", 1},
    {"buffer_resize", 2}, {"buffer_md5", 3}, {"buffer_sha1", 3}, {"buffer_crc32", 3}, {"buffer_base64_encode", 3},
    {"buffer_base64_decode", 1}, {"buffer_base64_decode_ext", 3}, {"buffer_sizeof", 1}, {"buffer_get_address", 1},
    {"buffer_get_surface", 3}, {"buffer_get_surface_depth", 3}, {"buffer_set_surface", 3},
    {"buffer_set_surface_depth", 3}, {"buffer_get_used_size", 1}, {"buffer_set_used_size", 2},
    {"buffer_create_from_vertex_buffer", 3}, {"buffer_create_from_vertex_buffer_ext", 5},
    {"buffer_copy_from_vertex_buffer", 5}, {"buffer_compress", 3}, {"buffer_decompress", 1},
};

const BuiltinRow kWindowRows[] = {
    {"window_post_message", 1, WindowPostMessage},
};

BuiltinFunction FindRow(std::span<const BuiltinRow> rows, const char* name) {
    for (const BuiltinRow& row : rows) {
        if (std::strcmp(row.name, name) == 0) return row.function;
    }
    return nullptr;
}

// The body of a game-family name from the area that implements it, or null
// while that area has none.
BuiltinFunction GameBody(const char* name) {
    for (std::span<const BuiltinRow> rows : {Builtins_CollisionRows(), Builtins_MotionRows(), Builtins_RunRows(),
                                             Builtins_SpriteGameRows(), Builtins_InstanceCallRows(),
                                             Builtins_InstancePlaceRows(), Builtins_PathGameRows(),
                                             Builtins_MotionPlanningRows(), Builtins_MotionGridRows(), Builtins_SavedGameRows()}) {
        if (BuiltinFunction body = FindRow(rows, name)) return body;
    }
    return nullptr;
}

// The body of a miscellaneous name from the area that implements it, or null
// while that area has none.
BuiltinFunction MiscBody(const char* name) {
    for (std::span<const BuiltinRow> rows : {Builtins_DebugMessageRows(), Builtins_DebugOverlayRows(),
                                             Builtins_DebugEventRows(),
                                             Builtins_ErrorRows(), Builtins_AlarmRows(),
                                             Builtins_StructRows(), Builtins_DateRows(),
                                             Builtins_GameSpeedRows(), std::span<const BuiltinRow>(kWindowRows),
                                             Builtins_WindowMiscRows(), Builtins_GifRows(),
                                             Builtins_ExtensionRows(), Builtins_ExternalRows()}) {
        if (BuiltinFunction body = FindRow(rows, name)) return body;
    }
    for (int32_t i = 0; i < GC_BuiltinCount; ++i) {
        if (std::strcmp(GC_Builtins[i].name, name) == 0) return GC_Builtins[i].function;
    }
    return nullptr;
}

// The body of a buffers-family name from the area that implements it, or
// null while that area has none.
BuiltinFunction BufferBody(const char* name) {
    for (std::span<const BuiltinRow> rows :
         {Builtins_BufferRows(), Builtins_BufferAsyncRows(), Builtins_BufferTransformRows(),
          Builtins_VertexBufferByteRows()}) {
        if (BuiltinFunction body = FindRow(rows, name)) return body;
    }
    return nullptr;
}

bool IsExternalCall(const char* name) { return std::strncmp(name, "external_", 9) == 0; }

// The areas that bring the miscellaneous names not registered yet, by the
// start of the name.
struct AreaToCome {
    const char* prefix;
    const char* area;
};
const AreaToCome kMiscAreasToCome[] = {
    {"external_", "external calls"},
};

const char* MiscAreaToCome(const char* name) {
    for (const AreaToCome& entry : kMiscAreasToCome) {
        if (std::strncmp(name, entry.prefix, std::strlen(entry.prefix)) == 0) return entry.area;
    }
    return nullptr;
}

}  // namespace

void Function_Game_Register() {
    for (const FamilyName& entry : kGameNames) {
        if (BuiltinFunction body = GameBody(entry.name)) Function_Add(entry.name, body, entry.argc);
    }
}
void Function_Misc_Register() {
    Function_FlexPanel_Register();
    Builtins_Event_Register();
    const bool externalsOff = GameFile_Header().externalBuiltinsOff || g_CommandLineOptions.steam;
    for (const FamilyName& entry : kMiscNames) {
        if (externalsOff && IsExternalCall(entry.name)) continue;
        if (BuiltinFunction body = MiscBody(entry.name)) Function_Add(entry.name, body, entry.argc);
    }
}
void Function_TimeSource_Register() {
    Builtins_TimeSource_Register();
}
void Function_DS_Register() {
    Builtins_DS_Register();
    Builtins_MotionGrid_Install();
}
void Function_Sound_Register() { Sound_RegisterBuiltins(); }
void Function_Buffer_Register() {
    for (const FamilyName& entry : kBufferNames) {
        if (BuiltinFunction body = BufferBody(entry.name)) Function_Add(entry.name, body, entry.argc);
    }
}
void Function_VertexBuffer_Register() { VertexBuffer_RegisterBuiltins(); }
void Function_Shader_Register() { Builtins_Shader_Register(); }
void Function_VertexFormat_Register() {
    Builtins_VertexFormat_Register();
}
// The platform family: the platform's hook, the operating-system rows, the
// application-surface switches, application_get_position, code_is_compiled
// and vnl_release_mode, the GUI-size rows, the cloud rows, the
// pointer-device and virtual-key rows, the input-recording, digest and video
// rows, the stub names of other platforms, then the runtime's internal rows
// last.
void Function_Platform_Register() {
    Platform_RegisterHook();
    constexpr size_t kSurfaceSwitches = 4;
    const std::span<const BuiltinRow> gui = Builtins_GuiRows();
    for (std::span<const BuiltinRow> rows : {Builtins_OsRows(), gui.first(kSurfaceSwitches), Builtins_ApplicationRows(),
                                             gui.subspan(kSurfaceSwitches), Builtins_CloudRows()}) {
        for (const BuiltinRow& row : rows) Function_Add(row.name, row.function, row.argc);
    }
    Builtins_InputDevice_Register();
    for (const BuiltinRow& row : Builtins_InputPlaybackRows()) Function_Add(row.name, row.function, row.argc);
    for (const BuiltinRow& row : Builtins_DigestRows()) Function_Add(row.name, row.function, row.argc);
    for (const BuiltinRow& row : Builtins_VideoRows()) Function_Add(row.name, row.function, row.argc);
    PlatformStubs_Register();
    VM_RegisterInternalFunctions();
}
// The Windows 8 and Windows UWP names, answered by their stubs.
void Function_WindowsPlatform_Register() { PlatformStubs_RegisterWindows(); }
// The layer family; its sequence rows get their bodies in place.
void Room_Layers_Register() {
    Builtins_Layers_Register();
    Builtins_LayerSequence_Install();
}

void DsGrid_SelectAccessors(bool checked) {
    DsGridChecks = checked;
    Builtins_DsGrid_SelectAccessors(checked);
}

void BuiltinFamilies_ListPending(HookListing& listing) {
    int32_t index = -1;
    // The networking family frees the socket table today; it is pending
    // until its built-ins register with it.
    if (!Function_FindByName("network_create_socket", &index)) {
        listing.Note("Registrar", "Function_Network_Register", true, "networking, rollback and wallpaper");
    }
    for (const FamilyName& entry : kMiscNames) {
        if (!Function_FindByName(entry.name, &index)) listing.Note("Unregistered", entry.name, true, MiscAreaToCome(entry.name));
    }
    const char* name = nullptr;
    BuiltinFunction function = nullptr;
    int32_t argc = 0;
    const bool stub = Function_FindByName("ds_grid_to_mp_grid", &index) &&
                      Function_GetInfo(index, &name, &function, &argc) && function == Builtins_DsGrid_ToMpGridStandIn();
    listing.Note("Builtin", "ds_grid_to_mp_grid", stub, "paths and motion planning");
}
