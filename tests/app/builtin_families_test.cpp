// The built-in families registered by the pre-scan: their logged order, and
// the families' built-ins found at indices that follow that order.
#include "runner/app/builtin_families.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <span>
#include <sstream>
#include <string>

#include "app_test_util.h"
#include "runner/input/gesture_settings.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/builtins_internal.h"
#include "runner/vm/builtins_script.h"
#include "tests/support/call_registered.h"

namespace {

class BuiltinFamilies : public AppTest {
protected:
    static int32_t IndexOf(const char* name) {
        int32_t id = -1;
        EXPECT_TRUE(Function_FindByName(name, &id)) << name;
        return id;
    }
    // Expects the "name:argc" words of run at consecutive indices, each
    // with a body.
    static void ExpectRun(const char* run) {
        std::istringstream words(run);
        std::string word;
        words >> word;
        int32_t index = IndexOf(word.substr(0, word.find(':')).c_str());
        do {
            const char* name = nullptr;
            BuiltinFunction function = nullptr;
            int32_t argc = -99;
            ASSERT_TRUE(Function_GetInfo(index++, &name, &function, &argc));
            EXPECT_EQ(std::string(name) + ":" + std::to_string(argc), word);
            EXPECT_NE(function, nullptr) << name;
        } while (words >> word);
    }
};

TEST_F(BuiltinFamilies, FamiliesAreLoggedInTheirFixedOrder) {
    InitVNLFunctions();
    EXPECT_EQ(startup.text,
              "Game..Math..Graphic..File..Resource..Interaction..3D..Particle..Misc..Time..DS.."
              "Sound..Physics.."
              "Gamepad..Buffers..Networking..Shaders..Quova..Multiplayer..Fini\n");
    EXPECT_TRUE(raised.empty()) << raised;
}

TEST_F(BuiltinFamilies, PreScanRegistersEachFamilysBuiltInsInFamilyOrder) {
    ASSERT_TRUE(Load(databuild::Description{}));
    EXPECT_NE(startup.text.find("InitVNLFunctions\nGame..Math.."), std::string::npos)
        << startup.text;
    EXPECT_TRUE(raised.empty()) << raised;

    // One name of each family that has built-ins, in the family order; a
    // name registered twice would also have raised above.
    const char* const inOrder[] = {
        "game_end",                // Game
        "array_length",            // Math: arrays before random
        "random",                  // Math
        "abs",                     // Math
        "choose",                  // Math
        "clamp",                   // Math
        "angle_difference",        // Math
        "sprite_exists",           // Resource
        "script_execute_ext",      // Resource
        "keyboard_check_pressed",  // Interaction
        "io_clear",                // Interaction
        "part_type_create",        // Particle
        "part_emitter_relative",   // Particle
        "gc_collect",              // Misc
        "date_current_datetime",   // Misc
        "game_set_speed",          // Misc
        "time_source_create",      // Time
        "call_cancel",             // Time
        "ds_map_create",           // DS
        "audio_play_sound",        // Sound
        "audio_music_is_playing",  // Sound
        "vertex_format_begin",     // Shaders
        "vertex_format_get_info",  // Shaders
        "os_get_language",         // Quova: the operating-system rows first
        "virtual_key_add",         // Quova
        "device_mouse_y_to_gui",   // Quova
        "sha1_file",               // Quova
        "@@NewVNLObject@@",        // Quova: the runtime's internal rows last
    };
    int32_t previous = -1;
    for (const char* name : inOrder) {
        const int32_t index = IndexOf(name);
        EXPECT_GT(index, previous) << name;
        previous = index;
    }
}

TEST_F(BuiltinFamilies, ScriptRowsOfTheResourceFamilyCallTheScriptBuiltIns) {
    ASSERT_TRUE(Load(databuild::Description{}));
    const struct {
        const char* name;
        BuiltinFunction function;
    } rows[] = {
        {"script_exists", F_ScriptExists},
        {"script_get_name", F_ScriptGetName},
        {"script_execute", F_ScriptExecute},
        {"script_execute_ext", F_ScriptExecuteExt},
    };
    for (const auto& row : rows) {
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int32_t argc = 0;
        ASSERT_TRUE(Function_GetInfo(IndexOf(row.name), &name, &function, &argc)) << row.name;
        EXPECT_EQ(function, row.function) << row.name;
    }
}

}  // namespace

namespace {

// After start-up the miscellaneous family holds its landed names in the
// family's order with its counts; names that share a body reach one function,
// and game_get_speed left the game family for this one.
TEST_F(BuiltinFamilies, MiscFamilyNamesStandInOrderWithTheirCounts) {
    ASSERT_TRUE(Load(databuild::Description{}));
    struct Row {
        const char* name;
        int32_t argc;
    };
    const Row rows[] = {
        {"event_inherited", 0},      {"event_perform_object", 3},   {"show_debug_message", -1},
        {"show_debug_message_ext", 2}, {"debug_get_callstack", 0},
        {"alarm_set", 2},            {"alarm_get", 1},              {"variable_global_exists", 1},
        {"variable_instance_exists", 2}, {"variable_struct_exists", 2}, {"variable_clone", -1},
        {"struct_exists", 2},        {"struct_foreach", 2},         {"static_set", 2},
        {"gc_collect", 0},           {"gc_get_target_frame_time", 1}, {"date_current_datetime", 0},
        {"date_create_datetime", 6}, {"date_second_span", 2},       {"date_get_timezone", 0},
        {"game_set_speed", 2},       {"game_get_speed", 2},
    };
    // Each run of rows stands in this order after `previous` with its counts.
    const auto expectInOrder = [](std::span<const Row> run, int32_t previous) {
        for (const Row& row : run) {
            const int32_t index = IndexOf(row.name);
            EXPECT_GT(index, previous) << row.name;
            previous = index;
            const char* name = nullptr;
            BuiltinFunction function = nullptr;
            int32_t argc = -99;
            ASSERT_TRUE(Function_GetInfo(index, &name, &function, &argc)) << row.name;
            EXPECT_EQ(argc, row.argc) << row.name;
        }
    };
    expectInOrder(rows, IndexOf("game_end"));
    // Both speed rows come after the dates, not with game_change.
    EXPECT_GT(IndexOf("game_get_speed"), IndexOf("date_get_timezone"));
    EXPECT_LT(IndexOf("game_get_speed"), IndexOf("time_source_create"));

    const auto body = RegisteredBody;
    EXPECT_EQ(body("variable_instance_exists"), body("variable_struct_exists"));
    EXPECT_EQ(body("variable_instance_exists"), body("struct_exists"));
    EXPECT_EQ(body("variable_struct_remove"), body("struct_remove"));
    // The external calls open the family, before the window rows.
    const Row externalRows[] = {{"external_define", -1}, {"external_call", -1}, {"external_free", 1}};
    expectInOrder(externalRows, -1);
    EXPECT_LT(IndexOf("external_free"), IndexOf("window_handle"));
    // The window rows keep the family's order and counts.
    const Row windowRows[] = {{"window_handle", 0}, {"window_device", 0}, {"clipboard_has_text", 0},
                              {"clipboard_set_text", 1}, {"clipboard_get_text", 0}};
    expectInOrder(windowRows, -1);
}

// The ini rows and then the HTTP rows stand as one run between the
// file-system rows and the JSON rows, with their counts.
TEST_F(BuiltinFamilies, IniAndHttpRowsFollowTheFileSystemRowsInTheFileFamily) {
    ASSERT_TRUE(Load(databuild::Description{}));
    ExpectRun(
        "environment_get_variable:1 ini_open_from_string:1 ini_open:1 ini_close:0 "
        "ini_read_string:3 ini_read_real:3 ini_write_string:3 ini_write_real:3 ini_key_exists:2 "
        "ini_section_exists:1 ini_key_delete:2 ini_section_delete:1 http_post_string:2 http_get:1 "
        "http_get_file:2 http_request:4 http_get_request_crossorigin:0 http_set_request_crossorigin:1 "
        "http_get_connect_timeout:0 http_set_connect_timeout:1 json_encode:-1");
}

// The gesture rows close the interaction family with their counts, right
// before the 3D family; each setter keeps what its getter reads back, times
// in whole microseconds.
TEST_F(BuiltinFamilies, GestureRowsCloseTheInteractionFamilyAndKeepTheirSettings) {
    Gesture_ResetSettings();
    ASSERT_TRUE(Load(databuild::Description{}));
    ExpectRun(
        "gesture_drag_time:1 gesture_drag_distance:1 gesture_flick_speed:1 gesture_double_tap_time:1 "
        "gesture_double_tap_distance:1 gesture_pinch_distance:1 gesture_pinch_angle_towards:1 "
        "gesture_pinch_angle_away:1 gesture_rotate_time:1 gesture_rotate_angle:1 gesture_tap_count:1 "
        "gesture_get_drag_time:0 gesture_get_drag_distance:0 gesture_get_flick_speed:0 "
        "gesture_get_double_tap_time:0 gesture_get_double_tap_distance:0 gesture_get_pinch_distance:0 "
        "gesture_get_pinch_angle_towards:0 gesture_get_pinch_angle_away:0 gesture_get_rotate_time:0 "
        "gesture_get_rotate_angle:0 gesture_get_tap_count:0 matrix_get:-1");
    EXPECT_LT(IndexOf("browser_input_capture"), IndexOf("gesture_drag_time"));

    const struct {
        const char* getter;
        double byDefault;
    } defaults[] = {
        {"gesture_get_drag_time", 0.16},          {"gesture_get_drag_distance", double(0.1f)},
        {"gesture_get_flick_speed", 2},           {"gesture_get_double_tap_time", 0.1},
        {"gesture_get_double_tap_distance", double(0.1f)}, {"gesture_get_pinch_distance", double(0.1f)},
        {"gesture_get_pinch_angle_towards", 45},  {"gesture_get_pinch_angle_away", 45},
        {"gesture_get_rotate_time", 0.16},        {"gesture_get_rotate_angle", 5},
        {"gesture_get_tap_count", 1},
    };
    for (const auto& d : defaults) EXPECT_EQ(CallRegisteredReal(d.getter, {}), d.byDefault) << d.getter;

    const double most = double(std::numeric_limits<int64_t>::max()) / 1e6;
    const struct {
        const char* setter;
        double given;
        const char* getter;
        double kept;
    } cases[] = {
        {"gesture_drag_time", 0.5, "gesture_get_drag_time", 0.5},
        {"gesture_double_tap_time", 0.0000005, "gesture_get_double_tap_time", 0},
        {"gesture_rotate_time", 0.25, "gesture_get_rotate_time", 0.25},
        // Numbers no microsecond count can hold: NaN is none, the others
        // hold at the range's ends.
        {"gesture_drag_time", std::nan(""), "gesture_get_drag_time", 0},
        {"gesture_drag_time", 1e300, "gesture_get_drag_time", most},
        {"gesture_drag_time", -std::numeric_limits<double>::infinity(), "gesture_get_drag_time", -most},
        {"gesture_drag_distance", 0.25, "gesture_get_drag_distance", 0.25},
        {"gesture_flick_speed", 3, "gesture_get_flick_speed", 3},
        {"gesture_double_tap_distance", 0.5, "gesture_get_double_tap_distance", 0.5},
        {"gesture_pinch_distance", 0.75, "gesture_get_pinch_distance", 0.75},
        {"gesture_pinch_angle_towards", 30, "gesture_get_pinch_angle_towards", 30},
        {"gesture_pinch_angle_away", 60, "gesture_get_pinch_angle_away", 60},
        {"gesture_rotate_angle", 10, "gesture_get_rotate_angle", 10},
        {"gesture_tap_count", 0, "gesture_get_tap_count", 0},
        {"gesture_tap_count", 1, "gesture_get_tap_count", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setter) + " " + std::to_string(c.given));
        CallRegisteredReal(c.setter, {c.given});
        EXPECT_EQ(CallRegisteredReal(c.getter, {}), c.kept);
    }
    EXPECT_EQ(Gesture_Settings().doubleTapTime, 0) << "0.5 microseconds truncated";
    Gesture_ResetSettings();
}

// The real registration enters each name once: no family adds a name another
// (or a placeholder row) already holds, and the map finds every entry at its
// own index.
TEST_F(BuiltinFamilies, EveryNameIsRegisteredOnce) {
    ASSERT_TRUE(Load(databuild::Description{}));
    EXPECT_TRUE(raised.empty()) << raised;
    std::set<std::string> names;
    std::string twice;
    for (int32_t index = 0; index < Function_Count(); ++index) {
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int32_t argc = 0;
        ASSERT_TRUE(Function_GetInfo(index, &name, &function, &argc));
        if (!names.insert(name).second) twice += std::string(name) + " ";
        int32_t found = -1;
        EXPECT_TRUE(Function_FindByName(name, &found)) << name;
        EXPECT_EQ(found, index) << name;
    }
    EXPECT_EQ(twice, "");
    EXPECT_EQ(int32_t(names.size()), Function_Count());
}

// The high-score rows stand between the message and the entry dialogs of
// the interaction family.
TEST_F(BuiltinFamilies, HighScoreRowsStandBetweenTheDialogRows) {
    ASSERT_TRUE(Load(databuild::Description{}));
    ExpectRun("load_info:1 highscore_clear:0 highscore_add:2 highscore_value:1 highscore_name:1 "
              "draw_highscore:4 get_integer:2");
}

// The platform family: the operating-system rows, the GUI rows, the
// pointer-device and virtual-key rows, the digest rows and the video rows,
// each run one after another with its registered counts, the stub names of
// other platforms, and the runtime's internal rows ("@@...@@") last, right
// before the Windows 8 and UWP names.
TEST_F(BuiltinFamilies, PlatformFamilyRowsStandInOrderWithInternalRowsLast) {
    ASSERT_TRUE(Load(databuild::Description{}));
    const char* const runs[] = {
        "os_get_language:0 os_get_region:0 os_get_info:0 os_get_config:0 os_is_network_connected:0 "
        "os_is_paused:0 os_check_permission:1 os_request_permission:1 os_powersave_enable:1 "
        "os_lock_orientation:1 os_set_orientation_lock:2 display_get_dpi_x:0 display_get_dpi_y:0 get_timer:0 "
        "window_has_focus:0 url_open:1 url_open_ext:2 url_open_full:3 url_get_domain:1 device_get_tilt_x:0 "
        "device_get_tilt_y:0 device_get_tilt_z:0 device_is_keypad_open:0 Quova_IsKeypadOpen:0 "
        "application_surface_enable:1",
        "base64_encode:1 base64_decode:1 md5_string_unicode:1 md5_string_utf8:1 md5_file:1 "
        "sha1_string_unicode:1 sha1_string_utf8:1 sha1_file:1 video_open:1",
        "video_open:1 video_close:0 video_draw:0 video_set_volume:1 video_pause:0 video_resume:0 "
        "video_enable_loop:1 video_seek_to:1 video_get_duration:0 video_get_position:0 video_get_status:0 "
        "video_get_format:0 video_is_looping:0 video_get_volume:0",
    };
    for (const char* run : runs) ExpectRun(run);
    EXPECT_LT(IndexOf("display_set_gui_maximize"), IndexOf("virtual_key_add"));
    EXPECT_LT(IndexOf("device_mouse_y_to_gui"), IndexOf("base64_encode"));

    // The stub names of other platforms follow video_get_volume, the
    // internal table follows them whole and ends the family, and the
    // Windows 8 and UWP stub names come right after it.
    EXPECT_EQ(IndexOf("ps4_share_screenshot_enable"), IndexOf("video_get_volume") + 1);
    EXPECT_EQ(IndexOf("@@NewVNLObject@@"), IndexOf("extension_stubfunc_string") + 1);
    EXPECT_EQ(IndexOf("@@SetStatic@@"), IndexOf("extension_stubfunc_string") + VM_InternalBuiltinCount);
    EXPECT_EQ(IndexOf("win8_livetile_tile_notification"), IndexOf("@@SetStatic@@") + 1);
}

// The 3D family: matrix, gpu_* and light built-ins, then the two flushes,
// one after another with their registered counts; the sprite-cull rows
// reach the sprite culling switch.
TEST_F(BuiltinFamilies, ThreeDFamilyNamesStandInOrderWithTheirCounts) {
    ASSERT_TRUE(Load(databuild::Description{}));
    const std::string expected =
        "matrix_get:-1 matrix_set:2 matrix_build_identity:0 matrix_build:-1 matrix_build_lookat:-1 "
        "matrix_build_projection_ortho:-1 matrix_build_projection_perspective:-1 "
        "matrix_build_projection_perspective_fov:-1 matrix_multiply:-1 matrix_inverse:-1 "
        "matrix_transform_vertex:-1 matrix_stack_push:-1 matrix_stack_pop:0 matrix_stack_set:1 "
        "matrix_stack_clear:0 matrix_stack_top:0 matrix_stack_is_empty:0 gpu_set_blendenable:1 "
        "gpu_set_blendmode:1 gpu_set_blendmode_ext:-1 gpu_set_blendmode_ext_sepalpha:-1 "
        "gpu_set_blendequation:1 gpu_set_blendequation_sepalpha:2 gpu_set_colourwriteenable:-1 "
        "gpu_set_colorwriteenable:-1 gpu_set_alphatestenable:1 gpu_set_alphatestref:1 gpu_set_ztestenable:1 "
        "gpu_set_zwriteenable:1 gpu_set_zfunc:1 gpu_set_cullmode:1 gpu_set_fog:-1 gpu_set_depth:1 "
        "gpu_set_sprite_cull:1 gpu_set_scissor:-1 gpu_set_stencil_enable:1 gpu_set_stencil_func:1 "
        "gpu_set_stencil_ref:1 gpu_set_stencil_read_mask:1 gpu_set_stencil_write_mask:1 "
        "gpu_set_stencil_fail:1 gpu_set_stencil_depth_fail:1 gpu_set_stencil_pass:1 gpu_set_texfilter:1 "
        "gpu_set_tex_filter:1 gpu_set_texfilter_ext:2 gpu_set_tex_filter_ext:2 gpu_set_texrepeat:1 "
        "gpu_set_tex_repeat:1 gpu_set_texrepeat_ext:2 gpu_set_tex_repeat_ext:2 gpu_set_tex_mip_filter:1 "
        "gpu_set_tex_mip_filter_ext:2 gpu_set_tex_mip_bias:1 gpu_set_tex_mip_bias_ext:2 gpu_set_tex_min_mip:1 "
        "gpu_set_tex_min_mip_ext:2 gpu_set_tex_max_mip:1 gpu_set_tex_max_mip_ext:2 gpu_set_tex_max_aniso:1 "
        "gpu_set_tex_max_aniso_ext:2 gpu_set_tex_mip_enable:1 gpu_set_tex_mip_enable_ext:2 gpu_push_state:0 "
        "gpu_pop_state:0 gpu_set_state:1 gpu_get_blendenable:0 gpu_get_blendmode:0 gpu_get_blendmode_ext:0 "
        "gpu_get_blendmode_ext_sepalpha:0 gpu_get_blendmode_src:0 gpu_get_blendmode_dest:0 "
        "gpu_get_blendmode_srcalpha:0 gpu_get_blendmode_destalpha:0 gpu_get_blendequation:0 "
        "gpu_get_blendequation_sepalpha:0 gpu_get_colorwriteenable:0 gpu_get_colourwriteenable:0 "
        "gpu_get_alphatestenable:0 gpu_get_alphatestref:0 gpu_get_ztestenable:0 gpu_get_zwriteenable:0 "
        "gpu_get_zfunc:0 gpu_get_cullmode:0 gpu_get_fog:0 gpu_get_depth:0 gpu_get_sprite_cull:0 "
        "gpu_get_scissor:0 gpu_get_stencil_enable:0 gpu_get_stencil_func:0 gpu_get_stencil_ref:0 "
        "gpu_get_stencil_read_mask:0 gpu_get_stencil_write_mask:0 gpu_get_stencil_fail:0 "
        "gpu_get_stencil_depth_fail:0 gpu_get_stencil_pass:0 gpu_get_texfilter:0 gpu_get_tex_filter:0 "
        "gpu_get_texfilter_ext:1 gpu_get_tex_filter_ext:1 gpu_get_texrepeat:0 gpu_get_tex_repeat:0 "
        "gpu_get_texrepeat_ext:1 gpu_get_tex_repeat_ext:1 gpu_get_tex_mip_filter:0 "
        "gpu_get_tex_mip_filter_ext:1 gpu_get_tex_mip_bias:0 gpu_get_tex_mip_bias_ext:1 gpu_get_tex_min_mip:0 "
        "gpu_get_tex_min_mip_ext:1 gpu_get_tex_max_mip:0 gpu_get_tex_max_mip_ext:1 gpu_get_tex_max_aniso:0 "
        "gpu_get_tex_max_aniso_ext:1 gpu_get_tex_mip_enable:0 gpu_get_tex_mip_enable_ext:1 gpu_get_state:0 "
        "draw_light_define_direction:5 draw_light_define_point:6 draw_light_enable:2 "
        "draw_light_define_ambient:1 draw_light_get_ambient:0 draw_light_get:1 draw_set_lighting:1 "
        "draw_get_lighting:0 draw_flush:0 draw_texture_flush:0 ";
    std::istringstream words(expected);
    std::string word;
    int32_t index = IndexOf("matrix_get");
    int count = 0;
    for (; words >> word; ++index, ++count) {
        const size_t colon = word.find(':');
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int32_t argc = -99;
        ASSERT_TRUE(Function_GetInfo(index, &name, &function, &argc));
        EXPECT_EQ(name, word.substr(0, colon));
        EXPECT_EQ(argc, std::stoi(word.substr(colon + 1))) << name;
    }
    EXPECT_EQ(count, 127);
    EXPECT_LT(IndexOf("draw_texture_flush"), IndexOf("gc_collect"));

    std::vector<RValue> off = {RValue_MakeReal(0)}, on = {RValue_MakeReal(1)}, none;
    EXPECT_EQ(CallRegistered("gpu_set_sprite_cull", off).real, -1.0);
    EXPECT_FALSE(Sprite_GetCulling());
    EXPECT_EQ(CallRegistered("gpu_get_sprite_cull", none).real, 0.0);
    CallRegistered("gpu_set_sprite_cull", on);
    EXPECT_TRUE(Sprite_GetCulling());
    EXPECT_EQ(CallRegistered("gpu_get_sprite_cull", none).real, 1.0);
    EXPECT_TRUE(raised.empty()) << raised;
}

// The graphics family's texture rows (with the texture group and vector
// sprite cache rows after them) and sprite information rows, and the
// layer family's tile-set rows between the tile-map and tile rows and its
// tile-element rows after the tile rows,
// one after another with their registered counts.
TEST_F(BuiltinFamilies, TextureSpriteInfoAndTileSetRowsStandInOrder) {
    ASSERT_TRUE(Load(databuild::Description{}));
    for (const char* run : {"texture_get_width:1 texture_get_height:1 texture_preload:1 texture_set_priority:2 "
                            "texture_global_scale:1 texture_get_uvs:1 texturegroup_add:3 texturegroup_delete:1 "
                            "vector_sprite_cache_limit:1 vector_sprite_cache_prune_fraction:1 "
                            "vector_sprite_cache_prune_age:1 vector_sprite_cache_get_limit:0 "
                            "vector_sprite_cache_get_prune_fraction:0 vector_sprite_cache_get_prune_age:0 "
                            "vector_sprite_cache_get_used:0 vector_sprite_cache_get_max_used:0 "
                            "vector_sprite_cache_get_oldest_entry_age:0",
                            "sprite_get_uvs:2 sprite_get_texture:2 sprite_get_info:1 sprite_get_convex_hull:-1 "
                            "string_width:1",
                            "draw_tile:5 tileset_get_texture:1 tileset_get_uvs:1 tileset_get_name:1 "
                            "tileset_get_info:1 tile_set_empty:1",
                            "layer_tile_create:8 layer_tile_destroy:1 layer_tile_exists:2 layer_tile_change:2 "
                            "layer_tile_region:5 layer_tile_visible:2 layer_tile_x:2 layer_tile_y:2 "
                            "layer_tile_xscale:2 layer_tile_yscale:2 layer_tile_blend:2 layer_tile_alpha:2 "
                            "layer_tile_get_sprite:1 layer_tile_get_region:1 layer_tile_get_visible:1 "
                            "layer_tile_get_x:1 layer_tile_get_y:1 layer_tile_get_xscale:1 layer_tile_get_yscale:1 "
                            "layer_tile_get_blend:1 layer_tile_get_alpha:1 layer_instance_get_instance:1"}) {
        ExpectRun(run);
    }
    EXPECT_TRUE(raised.empty()) << raised;
}

// The skeleton rows of the graphics family, each once, in order, with their
// registered counts.
TEST_F(BuiltinFamilies, SkeletonRowsStandOnceInOrder) {
    ASSERT_TRUE(Load(databuild::Description{}));
    ExpectRun(
        "skeleton_animation_set:1 skeleton_animation_set_ext:2 skeleton_animation_get:0 skeleton_animation_get_ext:1 "
        "skeleton_animation_mix:3 skeleton_animation_clear:1 skeleton_animation_get_duration:1 "
        "skeleton_animation_get_frames:1 skeleton_animation_get_frame:1 skeleton_animation_set_frame:2 "
        "skeleton_animation_get_position:1 skeleton_animation_set_position:2 skeleton_animation_is_finished:1 "
        "skeleton_animation_is_looping:1 skeleton_animation_get_event_frames:2 skeleton_skin_set:2 "
        "skeleton_skin_get:2 skeleton_skin_create:2 skeleton_attachment_set:2 skeleton_attachment_get:2 "
        "skeleton_attachment_create:8 skeleton_attachment_create_colour:10 skeleton_attachment_create_color:10 "
        "skeleton_attachment_replace:8 skeleton_attachment_replace_colour:10 skeleton_attachment_replace_color:10 "
        "skeleton_attachment_destroy:1 skeleton_attachment_exists:1 skeleton_slot_colour_set:3 "
        "skeleton_slot_color_set:3 skeleton_slot_colour_get:1 skeleton_slot_color_get:1 skeleton_slot_alpha_get:1 "
        "skeleton_slot_data:2 skeleton_slot_data_instance:1 skeleton_bone_data_get:2 skeleton_bone_data_set:2 "
        "skeleton_bone_state_get:2 skeleton_bone_state_set:2 skeleton_animation_list:2 skeleton_skin_list:2 "
        "skeleton_bone_list:2 skeleton_slot_list:2 skeleton_get_minmax:0 skeleton_get_num_bounds:0 "
        "skeleton_get_bounds:1 skeleton_find_slot:3 skeleton_collision_draw_set:1 draw_skeleton:2 "
        "draw_skeleton_time:2 draw_skeleton_instance:4 draw_skeleton_collision:9");
    for (const char* name : {"skeleton_animation_set", "draw_skeleton", "skeleton_slot_color_get"}) {
        int32_t seen = 0;
        const char* n = nullptr;
        BuiltinFunction f = nullptr;
        int32_t argc = 0;
        for (int32_t i = 0; Function_GetInfo(i, &n, &f, &argc); ++i) seen += std::string(n) == name;
        EXPECT_EQ(seen, 1) << name;
    }
    EXPECT_TRUE(raised.empty()) << raised;
}

}  // namespace
