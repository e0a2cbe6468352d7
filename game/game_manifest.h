// The game's manifest: the one list of its compiled functions (from which
// both its script table and its SCPT and GLOB chunks are made) and the
// assets its code uses, by kind, with the index the code refers to, the
// name the game data must give it and what the code relies on. Game code
// names assets only through the constants below. It needs nothing from the
// runtime, so the data builder includes it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "runner/vm/authoring_assets.h"
#include "runner/vm/authoring_manifest.h"

// Every compiled function of the game, the text library's first (so that
// GLOB starts with its global scripts), then the game's own: its global
// scripts in the order they run (scr_global, scr_biomes, scr_save_load, ...),
// its object events (vnl_Object_<object>_<event>_<sub>), room creation codes
// (vnl_Room_<room>_Create) and instance creation codes
// (vnl_RoomCC_<room>_<n>_Create, ..._PreCreate). A function joins its list
// when it is written; the game data may name units not written yet, which
// the data builder lists without failing.
#define GAME_TEXT_LIBRARY_MANIFEST(X)                                  \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_system)                \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_initialize)              \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_misc_functions)        \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_tick)                  \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_anim)                    \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_config_colours)        \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_color)                   \
    X(Script, vnl_Script___ruzovazo_system)                            \
    X(Script, vnl_Script___ruzovazo_system_tick_callback)              \
    X(Script, vnl_Script_ruzovazo_initialize)                          \
    X(Script, vnl_Script___ruzovazo_tick)                              \
    X(Script, vnl_Script___ruzovazo_trace)                             \
    X(Script, vnl_Script___ruzovazo_loud)                              \
    X(Script, vnl_Script___ruzovazo_error)                             \
    X(Script, vnl_Script_ruzovazo_anim_wave)                           \
    X(Script, vnl_Script_ruzovazo_anim_shake)                          \
    X(Script, vnl_Script_ruzovazo_anim_rainbow)                        \
    X(Script, vnl_Script_ruzovazo_anim_wobble)                         \
    X(Script, vnl_Script_ruzovazo_anim_pulse)                          \
    X(Script, vnl_Script_ruzovazo_anim_wheel)                          \
    X(Script, vnl_Script_ruzovazo_anim_cycle)                          \
    X(Script, vnl_Script_ruzovazo_anim_jitter)                         \
    X(Script, vnl_Script_ruzovazo_anim_blink)                          \
    X(Script, vnl_Script_ruzovazo_anim_reset)                          \
    X(Script, vnl_Script_ruzovazo_anim_disabled)                       \
    X(Script, vnl_Script_ruzovazo_anim_get_disabled)                   \
    X(Script, vnl_Script_ruzovazo_flush_shader_uniforms)               \
    X(Script, vnl_Script_ruzovazo_msdf_thickness_offset)               \
    X(Script, vnl_Script___ruzovazo_config_colours)                    \
    X(Script, vnl_Script___ruzovazo_process_colour)                    \
    X(Script, vnl_Script_ruzovazo_color_get)                           \
    X(Script, vnl_Script_ruzovazo_color_set)                           \
    X(Script, vnl_Script_ruzovazo_rgb_to_bgr)                          \
    X(Script, vnl_Script___ruzovazo_no_preprocessing)                  \
    X(Script, vnl_Script_ruzovazo_refresh_everything)                  \
    X(Constructor, vnl_Script___ruzovazo_class_generator_state)        \
    X(Script, vnl_Script___ruzovazo_glyph_data_initialize)             \
    X(Script, vnl_Script___ruzovazo_krutidev_lookup_map_initialize)    \
    X(Script, vnl_Script___ruzovazo_krutidev_matra_lookup_map_initialize) \
    X(Script, vnl_Script___ruzovazo_font_add_all_from_bundle)         \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_class_event)          \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_class_line)           \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_class_material)       \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_get_material)         \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_make_material_key)    \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_sprite_get_material)  \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_sprite_get_texture_index) \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_surface_get_material) \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_texture_get_material) \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_texture_group_get_ready) \
    X(Constructor, vnl_Script___ruzovazo_class_event)                 \
    X(Constructor, vnl_Script___ruzovazo_class_line)                  \
    X(Constructor, vnl_Script___ruzovazo_class_material)              \
    X(Script, vnl_Script___ruzovazo_class_material___duplicate_material_with_new_bilinear) \
    X(Script, vnl_Script___ruzovazo_get_material)                     \
    X(Script, vnl_Script___ruzovazo_make_material_key)                \
    X(Script, vnl_Script___ruzovazo_sprite_get_material)              \
    X(Script, vnl_Script___ruzovazo_sprite_get_texture_index)         \
    X(Script, vnl_Script___ruzovazo_surface_get_material)             \
    X(Script, vnl_Script___ruzovazo_texture_get_material)             \
    X(Script, vnl_Script___ruzovazo_texture_group_get_ready)          \
    X(Script, vnl_Script___ruzovazo_image_speed_get)                  \
    X(Script, vnl_Script___ruzovazo_get_font_data)                    \
    X(Script, vnl_Script___ruzovazo_random)                           \
    X(Script, vnl_Script___ruzovazo_array_find_index)                 \
    X(Script, vnl_Script___ruzovazo_asset_is_krutidev)                \
    X(Script, vnl_Script___ruzovazo_matrix_inverse)                   \
    X(Script, vnl_Script___ruzovazo_buffer_read_unicode)              \
    X(Script, vnl_Script___ruzovazo_buffer_peek_unicode)              \
    X(Script, vnl_Script___ruzovazo_buffer_write_unicode)             \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_class_font)                        \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_font_add_all_from_bundle)          \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_font_add_from_bundle)              \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_font_add_from_info)                \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_font_exists)                         \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_font_get_default)                    \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_font_set_default)                    \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_font_delete)                         \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_font_rename)                         \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_font_duplicate)                      \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_font_get_ascender)                   \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_font_set_ascender)                   \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_font_get_ascender_offset)            \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_font_set_ascender_offset)            \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_font_scale)                          \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_font_has_character)                  \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_font_get_glyph_ranges)               \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_font_force_bilinear_filtering)       \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_font_get_remap)                      \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_font_set_remap)                      \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_font_set_style_family)               \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_font_set_halign_offset)              \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_font_set_valign_offset)              \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_flush_everything)                    \
    X(Constructor, vnl_Script___ruzovazo_class_font)                               \
    X(Script, vnl_Script___ruzovazo_class_font___copy_to)                          \
    X(Script, vnl_Script___ruzovazo_class_font___clear)                            \
    X(Script, vnl_Script___ruzovazo_class_font___ensure_material_textures_fetched) \
    X(Script, vnl_Script___ruzovazo_class_font___ensure_texel_data)                \
    X(Script, vnl_Script___ruzovazo_class_font___destroy)                          \
    X(Script, vnl_Script___ruzovazo_font_add_from_bundle)                          \
    X(Script, vnl_Script___ruzovazo_font_add_from_info)                            \
    X(Script, vnl_Script_ruzovazo_font_exists)                                     \
    X(Script, vnl_Script_ruzovazo_font_get_default)                                \
    X(Script, vnl_Script_ruzovazo_font_set_default)                                \
    X(Script, vnl_Script_ruzovazo_font_delete)                                     \
    X(Script, vnl_Script_ruzovazo_font_rename)                                     \
    X(Script, vnl_Script_ruzovazo_font_duplicate)                                  \
    X(Script, vnl_Script_ruzovazo_font_get_ascender)                               \
    X(Script, vnl_Script_ruzovazo_font_set_ascender)                               \
    X(Script, vnl_Script_ruzovazo_font_get_ascender_offset)                        \
    X(Script, vnl_Script_ruzovazo_font_set_ascender_offset)                        \
    X(Script, vnl_Script_ruzovazo_font_scale)                                      \
    X(Script, vnl_Script_ruzovazo_font_has_character)                              \
    X(Script, vnl_Script_ruzovazo_font_get_glyph_ranges)                           \
    X(Script, vnl_Script_ruzovazo_font_force_bilinear_filtering)                   \
    X(Script, vnl_Script_ruzovazo_font_get_remap)                                  \
    X(Script, vnl_Script_ruzovazo_font_set_remap)                                  \
    X(Script, vnl_Script_ruzovazo_font_set_style_family)                           \
    X(Script, vnl_Script_ruzovazo_font_set_halign_offset)                          \
    X(Script, vnl_Script_ruzovazo_font_set_valign_offset)                          \
    X(Script, vnl_Script_ruzovazo_flush_everything)                                \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_font_bake_shader) \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_font_bake_outline_4dir) \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_font_bake_outline_8dir) \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_font_bake_outline_8dir_2px) \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_font_bake_shadow) \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_font_bake_outline_and_shadow) \
    X(Script, vnl_Script_ruzovazo_font_bake_shader) \
    X(Script, vnl_Script_ruzovazo_font_bake_outline_4dir) \
    X(Script, vnl_Script_ruzovazo_font_bake_outline_8dir) \
    X(Script, vnl_Script_ruzovazo_font_bake_outline_8dir_2px) \
    X(Script, vnl_Script_ruzovazo_font_bake_shadow) \
    X(Script, vnl_Script_ruzovazo_font_bake_outline_and_shadow) \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_kerning_pair_get) \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_kerning_pair_set) \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_glyph_get) \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_glyph_set) \
    X(Script, vnl_Script_ruzovazo_kerning_pair_get) \
    X(Script, vnl_Script_ruzovazo_kerning_pair_set) \
    X(Script, vnl_Script_ruzovazo_glyph_get) \
    X(Script, vnl_Script_ruzovazo_glyph_set) \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_class_generator_state)             \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_class_model)                       \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_class_page)                        \
    X(Constructor, vnl_Script___ruzovazo_class_model)                              \
    X(Script, vnl_Script___ruzovazo_class_model___flush)                           \
    X(Script, vnl_Script___ruzovazo_class_model___new_page)                        \
    X(Script, vnl_Script___ruzovazo_class_model___finalize_vertex_buffers)         \
    X(Script, vnl_Script___ruzovazo_class_model___submit)                          \
    X(Script, vnl_Script___ruzovazo_class_model___freeze)                          \
    X(Script, vnl_Script___ruzovazo_class_model___reset)                           \
    X(Script, vnl_Script___ruzovazo_class_model___get_width)                       \
    X(Script, vnl_Script___ruzovazo_class_model___get_height)                      \
    X(Script, vnl_Script___ruzovazo_class_model___get_page_array)                  \
    X(Script, vnl_Script___ruzovazo_class_model___get_page_count)                  \
    X(Script, vnl_Script___ruzovazo_class_model___get_wrapped)                     \
    X(Script, vnl_Script___ruzovazo_class_model___get_text)                        \
    X(Script, vnl_Script___ruzovazo_class_model___get_line_data)                   \
    X(Script, vnl_Script___ruzovazo_class_model___get_glyph_data)                  \
    X(Script, vnl_Script___ruzovazo_class_model___get_glyph_data_grid)             \
    X(Script, vnl_Script___ruzovazo_class_model___get_line_count)                  \
    X(Script, vnl_Script___ruzovazo_class_model___get_glyph_count)                 \
    X(Script, vnl_Script___ruzovazo_class_model___get_bbox)                        \
    X(Script, vnl_Script___ruzovazo_class_model___get_bbox_revealed)               \
    X(Constructor, vnl_Script___ruzovazo_class_page)                               \
    X(Script, vnl_Script___ruzovazo_class_page___submit)                           \
    X(Script, vnl_Script___ruzovazo_class_page___freeze)                           \
    X(Script, vnl_Script___ruzovazo_class_page___get_line_data)                    \
    X(Script, vnl_Script___ruzovazo_class_page___get_glyph_data)                   \
    X(Script, vnl_Script___ruzovazo_class_page___get_vertex_buffer)                \
    X(Script, vnl_Script___ruzovazo_class_page___ensure_glyph_grid)                \
    X(Script, vnl_Script___ruzovazo_class_page___finalize_vertex_buffers)          \
    X(Script, vnl_Script___ruzovazo_class_page___flush)                            \
    X(Script, vnl_Script___ruzovazo_class_generator_state___Reset)                 \
    X(Script, vnl_Script___ruzovazo_gen_1_model_limits_and_bezier_curves)          \
    X(Script, vnl_Script___ruzovazo_gen_2_parser)                                  \
    X(Script, vnl_Script___ruzovazo_gen_3_devanagari)                              \
    X(Script, vnl_Script___ruzovazo_gen_4_build_words)                             \
    X(Script, vnl_Script___ruzovazo_gen_5_finalize_bidi)                           \
    X(Script, vnl_Script___ruzovazo_gen_6_build_lines)                             \
    X(Script, vnl_Script___ruzovazo_gen_7_build_pages)                             \
    X(Script, vnl_Script___ruzovazo_gen_8_position_glyphs)                         \
    X(Script, vnl_Script___ruzovazo_gen_9_build_vbuff_grids)                       \
    X(Script, vnl_Script___ruzovazo_gen_10_write_vbuffs)                           \
    X(Script, vnl_Script___ruzovazo_gen_11_set_padding_flags)                      \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_class_element)                     \
    X(Constructor, vnl_Script___ruzovazo_class_element)                            \
    X(Script, vnl_Script___ruzovazo_class_element_flush)                           \
    X(Script, vnl_Script___ruzovazo_class_element_draw) \
    X(Script, vnl_Script___ruzovazo_class_element_pre_update_typist) \
    X(Script, vnl_Script___ruzovazo_class_element_reveal) \
    X(Script, vnl_Script___ruzovazo_class_element_get_reveal) \
    X(Script, vnl_Script___ruzovazo_class_element_animation_tick_speed) \
    X(Script, vnl_Script___ruzovazo_class_element_set_animation_time) \
    X(Script, vnl_Script___ruzovazo_class_element_get_animation_time) \
    X(Script, vnl_Script___ruzovazo_class_element_animation_speed) \
    X(Script, vnl_Script___ruzovazo_class_element_get_animation_speed) \
    X(Script, vnl_Script___ruzovazo_class_element_is_animated) \
    X(Script, vnl_Script___ruzovazo_class_element_animation_sync) \
    X(Script, vnl_Script___ruzovazo_class_element_animation_wave) \
    X(Script, vnl_Script___ruzovazo_class_element_animation_shake) \
    X(Script, vnl_Script___ruzovazo_class_element_animation_rainbow) \
    X(Script, vnl_Script___ruzovazo_class_element_animation_wobble) \
    X(Script, vnl_Script___ruzovazo_class_element_animation_pulse) \
    X(Script, vnl_Script___ruzovazo_class_element_animation_wheel) \
    X(Script, vnl_Script___ruzovazo_class_element_animation_cycle) \
    X(Script, vnl_Script___ruzovazo_class_element_animation_jitter) \
    X(Script, vnl_Script___ruzovazo_class_element_animation_blink) \
    X(Script, vnl_Script___ruzovazo_class_element_shadow) \
    X(Script, vnl_Script___ruzovazo_class_element_outline) \
    X(Script, vnl_Script___ruzovazo_class_element_sdf_shadow) \
    X(Script, vnl_Script___ruzovazo_class_element_sdf_border) \
    X(Script, vnl_Script___ruzovazo_class_element_sdf_outline) \
    X(Script, vnl_Script___ruzovazo_class_element_msdf_shadow) \
    X(Script, vnl_Script___ruzovazo_class_element_msdf_border) \
    X(Script, vnl_Script___ruzovazo_class_element_msdf_feather) \
    X(Script, vnl_Script___ruzovazo_class_element_starting_format) \
    X(Script, vnl_Script___ruzovazo_class_element_align) \
    X(Script, vnl_Script___ruzovazo_class_element_blend) \
    X(Script, vnl_Script___ruzovazo_class_element_gradient) \
    X(Script, vnl_Script___ruzovazo_class_element_fog) \
    X(Script, vnl_Script___ruzovazo_class_element_flash) \
    X(Script, vnl_Script___ruzovazo_class_element_origin) \
    X(Script, vnl_Script___ruzovazo_class_element_transform) \
    X(Script, vnl_Script___ruzovazo_class_element_scale) \
    X(Script, vnl_Script___ruzovazo_class_element_skew) \
    X(Script, vnl_Script___ruzovazo_class_element_scale_to_box) \
    X(Script, vnl_Script___ruzovazo_class_element_wrap) \
    X(Script, vnl_Script___ruzovazo_class_element_fit_to_box) \
    X(Script, vnl_Script___ruzovazo_class_element_pin_guide_width) \
    X(Script, vnl_Script___ruzovazo_class_element_line_height) \
    X(Script, vnl_Script___ruzovazo_class_element_line_spacing) \
    X(Script, vnl_Script___ruzovazo_class_element_padding) \
    X(Script, vnl_Script___ruzovazo_class_element_visual_bboxes) \
    X(Script, vnl_Script___ruzovazo_class_element_bezier) \
    X(Script, vnl_Script___ruzovazo_class_element_right_to_left) \
    X(Script, vnl_Script___ruzovazo_class_element_ignore_command_tags) \
    X(Script, vnl_Script___ruzovazo_class_element_randomize_animation) \
    X(Script, vnl_Script___ruzovazo_class_element_allow_text_getter) \
    X(Script, vnl_Script___ruzovazo_class_element_allow_glyph_data_getter) \
    X(Script, vnl_Script___ruzovazo_class_element_allow_line_data_getter) \
    X(Script, vnl_Script___ruzovazo_class_element_z) \
    X(Script, vnl_Script___ruzovazo_class_element_get_z) \
    X(Script, vnl_Script___ruzovazo_class_element_page) \
    X(Script, vnl_Script___ruzovazo_class_element_get_page) \
    X(Script, vnl_Script___ruzovazo_class_element_get_pages) \
    X(Script, vnl_Script___ruzovazo_class_element_get_page_count) \
    X(Script, vnl_Script___ruzovazo_class_element_on_last_page) \
    X(Script, vnl_Script___ruzovazo_class_element_get_wrapped) \
    X(Script, vnl_Script___ruzovazo_class_element_get_text) \
    X(Script, vnl_Script___ruzovazo_class_element_get_line_data) \
    X(Script, vnl_Script___ruzovazo_class_element_get_glyph_data) \
    X(Script, vnl_Script___ruzovazo_class_element_get_glyph_count) \
    X(Script, vnl_Script___ruzovazo_class_element_get_line_count) \
    X(Script, vnl_Script___ruzovazo_class_element___update_bbox_matrix) \
    X(Script, vnl_Script___ruzovazo_class_element_get_left) \
    X(Script, vnl_Script___ruzovazo_class_element_get_top) \
    X(Script, vnl_Script___ruzovazo_class_element_get_right) \
    X(Script, vnl_Script___ruzovazo_class_element_get_bottom) \
    X(Script, vnl_Script___ruzovazo_class_element_get_width) \
    X(Script, vnl_Script___ruzovazo_class_element_get_height) \
    X(Script, vnl_Script___ruzovazo_class_element_get_bbox) \
    X(Script, vnl_Script___ruzovazo_class_element_get_bbox_revealed) \
    X(Script, vnl_Script___ruzovazo_class_element_debug_draw_bbox) \
    X(Script, vnl_Script___ruzovazo_class_element_build) \
    X(Script, vnl_Script___ruzovazo_class_element_refresh) \
    X(Script, vnl_Script___ruzovazo_class_element___get_model)                     \
    X(Script, vnl_Script___ruzovazo_class_element___set_standard_uniforms)         \
    X(Script, vnl_Script___ruzovazo_class_element___update_scale_to_box_scale)     \
    X(Script, vnl_Script___ruzovazo_class_element___update_matrix)                 \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_class_typist) \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_typist) \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_typists_add_event) \
    X(Constructor, vnl_Script___ruzovazo_class_typist) \
    X(Script, vnl_Script___ruzovazo_class_typist_reset) \
    X(Script, vnl_Script___ruzovazo_class_typist_in) \
    X(Script, vnl_Script___ruzovazo_class_typist_out) \
    X(Script, vnl_Script___ruzovazo_class_typist_skip) \
    X(Script, vnl_Script___ruzovazo_class_typist_skip_to_pause) \
    X(Script, vnl_Script___ruzovazo_class_typist_ignore_delay) \
    X(Script, vnl_Script___ruzovazo_class_typist_sound) \
    X(Script, vnl_Script___ruzovazo_class_typist_sound_per_char) \
    X(Script, vnl_Script___ruzovazo_class_typist_function_per_char) \
    X(Script, vnl_Script___ruzovazo_class_typist_function_on_complete) \
    X(Script, vnl_Script___ruzovazo_class_typist_execution_scope) \
    X(Script, vnl_Script___ruzovazo_class_typist_pause) \
    X(Script, vnl_Script___ruzovazo_class_typist_unpause) \
    X(Script, vnl_Script___ruzovazo_class_typist_ease) \
    X(Script, vnl_Script___ruzovazo_class_typist_character_delay_add) \
    X(Script, vnl_Script___ruzovazo_class_typist_character_delay_remove) \
    X(Script, vnl_Script___ruzovazo_class_typist_character_delay_clear) \
    X(Script, vnl_Script___ruzovazo_class_typist_sync_to_sound) \
    X(Script, vnl_Script___ruzovazo_class_typist___sync_reset) \
    X(Script, vnl_Script___ruzovazo_class_typist_set_sound_tag_gain) \
    X(Script, vnl_Script___ruzovazo_class_typist_get_skip) \
    X(Script, vnl_Script___ruzovazo_class_typist_get_ignore_delay) \
    X(Script, vnl_Script___ruzovazo_class_typist_get_delay_paused) \
    X(Script, vnl_Script___ruzovazo_class_typist_get_paused) \
    X(Script, vnl_Script___ruzovazo_class_typist_get_execution_scope) \
    X(Script, vnl_Script___ruzovazo_class_typist_get_sound_tag_gain) \
    X(Script, vnl_Script___ruzovazo_class_typist_get_position) \
    X(Script, vnl_Script___ruzovazo_class_typist_get_text_element) \
    X(Script, vnl_Script___ruzovazo_class_typist_get_state) \
    X(Script, vnl_Script___ruzovazo_class_typist___associate) \
    X(Script, vnl_Script___ruzovazo_class_typist___process_event_stack) \
    X(Script, vnl_Script___ruzovazo_class_typist___play_sound) \
    X(Script, vnl_Script___ruzovazo_class_typist___execute_function_per_character) \
    X(Script, vnl_Script___ruzovazo_class_typist___execute_function_on_complete) \
    X(Script, vnl_Script___ruzovazo_class_typist___tick) \
    X(Script, vnl_Script___ruzovazo_class_typist___set_shader_uniforms) \
    X(Script, vnl_Script_ruzovazo_typist) \
    X(Script, vnl_Script_ruzovazo_typists_add_event) \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_class_null_element)                \
    X(Constructor, vnl_Script___ruzovazo_class_null_element)                       \
    X(Script, vnl_Script___ruzovazo_class_null_element___error)                    \
    X(Script, vnl_Script___ruzovazo_class_null_element_refuse)                     \
    X(GlobalScript, vnl_GlobalScript_ruzovazo)                                     \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_is_text_element)                     \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_refresh_everything)                  \
    X(Script, vnl_Script_ruzovazo)                                                 \
    X(Script, vnl_Script_ruzovazo_is_text_element) \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_external_sound_add) \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_external_sound_exists) \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_external_sound_remove) \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_external_sprite_add) \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_external_sprite_exists) \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_external_sprite_remove) \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_whitelist_sound) \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_whitelist_sprite) \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_parse_sound_array_string) \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_play_sound) \
    X(Script, vnl_Script_ruzovazo_external_sound_add) \
    X(Script, vnl_Script_ruzovazo_external_sound_exists) \
    X(Script, vnl_Script_ruzovazo_external_sound_remove) \
    X(Script, vnl_Script_ruzovazo_external_sprite_add) \
    X(Script, vnl_Script_ruzovazo_external_sprite_exists) \
    X(Script, vnl_Script_ruzovazo_external_sprite_remove) \
    X(Script, vnl_Script_ruzovazo_whitelist_sound) \
    X(Script, vnl_Script_ruzovazo_whitelist_sprite) \
    X(Script, vnl_Script___ruzovazo_parse_sound_array_string) \
    X(Script, vnl_Script___ruzovazo_play_sound) \
    X(GlobalScript, vnl_GlobalScript_draw_text_ruzovazo) \
    X(GlobalScript, vnl_GlobalScript_draw_text_ruzovazo_ext) \
    X(GlobalScript, vnl_GlobalScript_string_width_ruzovazo) \
    X(GlobalScript, vnl_GlobalScript_string_height_ruzovazo) \
    X(GlobalScript, vnl_GlobalScript_string_width_ruzovazo_ext) \
    X(GlobalScript, vnl_GlobalScript_string_height_ruzovazo_ext) \
    X(GlobalScript, vnl_GlobalScript_string_length_ruzovazo) \
    X(Script, vnl_Script_draw_text_ruzovazo) \
    X(Script, vnl_Script_draw_text_ruzovazo_ext) \
    X(Script, vnl_Script_string_width_ruzovazo) \
    X(Script, vnl_Script_string_height_ruzovazo) \
    X(Script, vnl_Script_string_width_ruzovazo_ext) \
    X(Script, vnl_Script_string_height_ruzovazo_ext) \
    X(Script, vnl_Script_string_length_ruzovazo) \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_add_macro) \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_default_preprocessor_set) \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_default_preprocessor_get) \
    X(Script, vnl_Script_ruzovazo_add_macro) \
    X(Script, vnl_Script_ruzovazo_default_preprocessor_set) \
    X(Script, vnl_Script_ruzovazo_default_preprocessor_get) \
    X(Script, vnl_Script___ruzovazo_class_element_overwrite) \
    X(Script, vnl_Script___ruzovazo_class_element_template) \
    X(Script, vnl_Script___ruzovazo_class_element_preprocessor) \
    X(Script, vnl_Script___ruzovazo_class_element_get_events) \
    X(Script, vnl_Script___ruzovazo_class_element_region_detect) \
    X(Script, vnl_Script___ruzovazo_class_element_region_set_active) \
    X(Script, vnl_Script___ruzovazo_class_element_region_get_active) \
    X(Script, vnl_Script___ruzovazo_class_element_region_clear) \
    X(Script, vnl_Script___ruzovazo_class_element_region_get_bboxes) \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_markdown_set_styles) \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_markdown_format) \
    X(Script, vnl_Script_ruzovazo_markdown_set_styles) \
    X(Script, vnl_Script_ruzovazo_markdown_format) \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_krutidev_lookup_map_initialize) \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_krutidev_matra_lookup_map_initialize) \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_gen_3_devanagari) \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_debug_krutidev) \
    X(Script, vnl_Script___ruzovazo_debug_krutidev) \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_font_add_sprite) \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_font_add_sprite_ext) \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_font_add_sprite_common) \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_external_font_add) \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_external_font_exists) \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_external_font_remove) \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_super_create) \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_super_clear) \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_super_glyph_copy_all) \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_super_glyph_copy) \
    X(GlobalScript, vnl_GlobalScript_ruzovazo_super_glyph_delete) \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_prepare_super_work_array) \
    X(GlobalScript, vnl_GlobalScript___ruzovazo_glyph_duplicate) \
    X(Script, vnl_Script___ruzovazo_font_add_sprite) \
    X(Script, vnl_Script___ruzovazo_font_add_sprite_ext) \
    X(Script, vnl_Script___ruzovazo_font_add_sprite_common) \
    X(Script, vnl_Script_ruzovazo_external_font_add) \
    X(Script, vnl_Script_ruzovazo_external_font_exists) \
    X(Script, vnl_Script_ruzovazo_external_font_remove) \
    X(Script, vnl_Script_ruzovazo_super_create) \
    X(Script, vnl_Script_ruzovazo_super_clear) \
    X(Script, vnl_Script_ruzovazo_super_glyph_copy_all) \
    X(Script, vnl_Script_ruzovazo_super_glyph_copy) \
    X(Script, vnl_Script_ruzovazo_super_glyph_delete) \
    X(Script, vnl_Script___ruzovazo_prepare_super_work_array) \
    X(Script, vnl_Script___ruzovazo_glyph_duplicate)
// The skill tree's node blocks: B(X, n) for each block number n of
// rm_skill_tree; feeds both the pre-creation units and their manifest entries.
#define GAME_SKILL_TREE_BLOCKS(B, X) \
    B(X, 0) B(X, 1) B(X, 2) B(X, 3) B(X, 4) B(X, 5) B(X, 6) B(X, 7) B(X, 8) B(X, 9) \
    B(X, 10) B(X, 11) B(X, 12) B(X, 13) B(X, 14) B(X, 15) B(X, 16) B(X, 17) B(X, 18) B(X, 19) \
    B(X, 20) B(X, 21) B(X, 22) B(X, 23) B(X, 24) B(X, 25) B(X, 26) B(X, 27) B(X, 28) B(X, 29) \
    B(X, 30) B(X, 31) B(X, 32) B(X, 33) B(X, 34) B(X, 35) B(X, 36) B(X, 37) B(X, 38) B(X, 39) \
    B(X, 40) B(X, 41) B(X, 42) B(X, 43) B(X, 44) B(X, 45) B(X, 46) B(X, 47) B(X, 48) B(X, 49) \
    B(X, 50) B(X, 51) B(X, 52) B(X, 53) B(X, 54) B(X, 55) B(X, 56) B(X, 57) B(X, 58) B(X, 59) \
    B(X, 60) B(X, 61) B(X, 62) B(X, 63) B(X, 64) B(X, 65) B(X, 66) B(X, 67) B(X, 68) B(X, 69) \
    B(X, 70) B(X, 71) B(X, 72) B(X, 73) B(X, 74) B(X, 75) B(X, 76) B(X, 77) B(X, 78) B(X, 79) \
    B(X, 80) B(X, 81) B(X, 82) B(X, 83) B(X, 84) B(X, 85) B(X, 86) B(X, 87) B(X, 88) B(X, 89) \
    B(X, 90) B(X, 91) B(X, 92) B(X, 93) B(X, 94) B(X, 95) B(X, 96) B(X, 97) B(X, 98) B(X, 99)
// Pastes the block number into the unit's name: n = 7 gives X(Event,
// vnl_RoomCC_rm_skill_tree_7_PreCreate). X is passed along as an argument, so one block list
// serves whatever X the caller brings. The ending _<n>_PreCreate is also what LayoutTree looks for
// when it matches an instance to a block of its table, so the two must keep the same form.
#define GAME_SKILL_TREE_MANIFEST_ONE_(X, n) X(Event, vnl_RoomCC_rm_skill_tree_##n##_PreCreate)
// The hub's rope units: B(X, n) for each unit number n of rm_lighthouse's
// ropes; feeds both the units and their manifest entries.
#define GAME_HUB_ROPE_UNITS(B, X) \
    B(X, 4) B(X, 5) B(X, 6) B(X, 7) B(X, 8) B(X, 9) B(X, 10) B(X, 11) B(X, 12) B(X, 13) \
    B(X, 14) B(X, 15) B(X, 16) B(X, 17) B(X, 18) B(X, 19) B(X, 20) B(X, 21) B(X, 22) B(X, 23) \
    B(X, 24) B(X, 25) B(X, 26) B(X, 27) B(X, 28) B(X, 29) B(X, 30) B(X, 31) B(X, 32) B(X, 33) \
    B(X, 34) B(X, 35) B(X, 36)
// The same pasting for the hub: n = 4 gives vnl_RoomCC_rm_lighthouse_4_PreCreate. The rope list
// covers 4 to 36, 33 units; units 0 to 3, 37 and 38 of the same room are written out by hand in
// GAME_CODE_MANIFEST. Stretching the list to one of those numbers would enter that unit twice.
#define GAME_HUB_ROPE_MANIFEST_ONE_(X, n) X(Event, vnl_RoomCC_rm_lighthouse_##n##_PreCreate)
// Starts with 16 global scripts, whose order matters as they run in it; the scripts, constructors
// and events after them are not sorted by kind or object. An object's events may stand far apart:
// those of obj_skill_tree, obj_shop and obj_biome_select_menu have stragglers just before the
// skill tree blocks. Look for an existing entry before adding one. The entries are joined by line
// continuations, so a // comment inside the list would swallow the entries after it.
#define GAME_CODE_MANIFEST(X)                                 \
    X(GlobalScript, vnl_GlobalScript_scr_global)              \
    X(GlobalScript, vnl_GlobalScript_scr_biomes)              \
    X(GlobalScript, vnl_GlobalScript_scr_save_load)           \
    X(GlobalScript, vnl_GlobalScript_scr_mouse)               \
    X(GlobalScript, vnl_GlobalScript_scr_macros)              \
    X(GlobalScript, vnl_GlobalScript_scr_tile_cracks)         \
    X(GlobalScript, vnl_GlobalScript_scr_grid_buffer)         \
    X(GlobalScript, vnl_GlobalScript_scr_laser)               \
    X(GlobalScript, vnl_GlobalScript_scr_net)                 \
    X(GlobalScript, vnl_GlobalScript_scr_inventory)           \
    X(GlobalScript, vnl_GlobalScript_scr_chain_lightning)     \
    X(GlobalScript, vnl_GlobalScript_scr_spawn_enemy_from_pool) \
    X(GlobalScript, vnl_GlobalScript_scr_tree_func)           \
    X(GlobalScript, vnl_GlobalScript_scr_transition)          \
    X(GlobalScript, vnl_GlobalScript_scr_hint_text)           \
    X(GlobalScript, vnl_GlobalScript_scr_draw_text_outlined)  \
    X(Constructor, vnl_Script_BiomeData)                      \
    X(Script, vnl_Script_room_goto_transition)                \
    X(Script, vnl_Script_save_game)                           \
    X(Script, vnl_Script_load_game)                           \
    X(Script, vnl_Script_load_skill_tree_only)                \
    X(Script, vnl_Script_reset_game_data)                     \
    X(Script, vnl_Script_grid_get)                            \
    X(Script, vnl_Script_grid_set)                            \
    X(Script, vnl_Script_grid_count_neighbors)                \
    X(Script, vnl_Script_mouse_x_precise)                     \
    X(Script, vnl_Script_mouse_y_precise)                     \
    X(Script, vnl_Script_display_write_all_specs)             \
    X(Script, vnl_Script_position_between)                    \
    X(Event, vnl_Object_obj_world_generator_Create_0)         \
    X(Event, vnl_Object_obj_world_generator_Step_0)           \
    X(Event, vnl_Object_obj_world_generator_Draw_0)           \
    X(Event, vnl_Object_obj_transition_Create_0)              \
    X(Event, vnl_Object_obj_transition_Alarm_0)               \
    X(Event, vnl_Object_obj_transition_Step_0)                \
    X(Event, vnl_Object_obj_light_source_PreCreate_0)         \
    X(Script, vnl_Script_scr_trigger_tile_flash)              \
    X(Script, vnl_Script_scr_draw_tile_flashes)               \
    X(Script, vnl_Script_scr_draw_chain_lightnings)           \
    X(Event, vnl_Object_obj_mayak_light_PreCreate_0)          \
    X(Event, vnl_Object_obj_light_intro_PreCreate_0)          \
    X(Event, vnl_Object_obj_light_intro_Step_0)               \
    X(Event, vnl_Object_obj_biom_1_tiles_Create_0)            \
    X(Event, vnl_Object_obj_biom_1_tiles_Draw_0)              \
    X(Event, vnl_Object_obj_biom_1_tiles_CleanUp_0)           \
    X(Event, vnl_Object_obj_biom_2_tiles_Create_0)            \
    X(Event, vnl_Object_obj_biom_2_tiles_Draw_0)              \
    X(Event, vnl_Object_obj_biom_2_tiles_CleanUp_0)           \
    X(Event, vnl_Object_obj_biom_3_tiles_Create_0)            \
    X(Event, vnl_Object_obj_biom_3_tiles_Draw_0)              \
    X(Event, vnl_Object_obj_biom_3_tiles_CleanUp_0)           \
    X(Event, vnl_Object_obj_light_controller_Create_0)        \
    X(Event, vnl_Object_obj_light_controller_Draw_73)         \
    X(Event, vnl_Object_obj_light_controller_CleanUp_0)       \
    X(Event, vnl_Object_obj_light_controller_intro_Create_0)  \
    X(Event, vnl_Object_obj_light_controller_intro_Step_0)    \
    X(Event, vnl_Object_obj_light_controller_intro_Draw_73)   \
    X(Event, vnl_Object_obj_light_controller_intro_CleanUp_0) \
    X(Script, vnl_Script_obj_player_spawn_wing_from_pool)     \
    X(Event, vnl_Object_obj_player_PreCreate_0)               \
    X(Event, vnl_Object_obj_player_Create_0)                  \
    X(Event, vnl_Object_obj_player_Step_0)                    \
    X(Event, vnl_Object_obj_player_Other_4)                   \
    X(Event, vnl_Object_obj_player_Other_5)                   \
    X(Event, vnl_Object_obj_player_Draw_0)                    \
    X(Event, vnl_Object_obj_player_CleanUp_0)                 \
    X(Event, vnl_Object_obj_wing_effect_PreCreate_0)          \
    X(Event, vnl_Object_obj_wing_effect_Create_0)             \
    X(Event, vnl_Object_obj_wing_effect_Step_0)               \
    X(Event, vnl_Object_obj_wing_effect_Other_7)              \
    X(Event, vnl_Object_obj_wing_effect_Draw_0)               \
    X(Event, vnl_Object_obj_transition_Draw_64)               \
    X(Event, vnl_Object_obj_transition_CleanUp_0)             \
    X(Event, vnl_Object_obj_init_tr_Create_0)                 \
    X(Event, vnl_Object_obj_init_tr_Alarm_0)                  \
    X(Event, vnl_Object_obj_outro_tr_Create_0)                \
    X(Event, vnl_Object_obj_outro_tr_Alarm_0)                 \
    X(Event, vnl_Object_obj_camera_Create_0)                  \
    X(Event, vnl_Object_obj_camera_Step_2)                    \
    X(Event, vnl_Object_obj_camera_Other_4)                   \
    X(Event, vnl_Object_obj_camera_Draw_64)                   \
    X(Event, vnl_Object_obj_camera_CleanUp_0)                 \
    X(Event, vnl_Object_obj_camera_region_PreCreate_0)        \
    X(Event, vnl_RoomCC_rm_lighthouse_0_Create)               \
    X(Event, vnl_RoomCC_rm_lighthouse_1_PreCreate)            \
    X(Event, vnl_RoomCC_rm_lighthouse_2_PreCreate)            \
    X(Event, vnl_RoomCC_rm_lighthouse_3_PreCreate)            \
    GAME_HUB_ROPE_UNITS(GAME_HUB_ROPE_MANIFEST_ONE_, X)       \
    X(Event, vnl_RoomCC_rm_lighthouse_37_PreCreate)           \
    X(Event, vnl_RoomCC_rm_lighthouse_38_PreCreate)           \
    X(Event, vnl_Object_obj_rope_shader_PreCreate_0)          \
    X(Event, vnl_Object_obj_rope_shader_Create_0)             \
    X(Event, vnl_Object_obj_rope_shader_Step_0)               \
    X(Event, vnl_Object_obj_rope_shader_Draw_0)               \
    X(Event, vnl_Object_obj_elevator_Create_0)                \
    X(Script, vnl_Script_obj_elevator_approach)               \
    X(Event, vnl_Object_obj_elevator_Step_0)                  \
    X(Event, vnl_Object_obj_elevator_Draw_0)                  \
    X(Event, vnl_Object_obj_elevator_button_Create_0)         \
    X(Event, vnl_Object_obj_elevator_button_Step_0)           \
    X(Event, vnl_Object_obj_elevator_button_Draw_0)           \
    X(Event, vnl_Object_obj_camera_trigger_PreCreate_0)       \
    X(Event, vnl_Object_obj_camera_target_Step_0)             \
    X(Event, vnl_Object_obj_bg_tree_Draw_0)                   \
    X(Event, vnl_Object_obj_biom_1_bg_Create_0)               \
    X(Event, vnl_Object_obj_biom_1_bg_Draw_0)                 \
    X(Event, vnl_Object_obj_biom_2_bg_Create_0)               \
    X(Event, vnl_Object_obj_biom_2_bg_Draw_0)                 \
    X(Event, vnl_Object_obj_biom_3_bg_Create_0)               \
    X(Event, vnl_Object_obj_biom_3_bg_Draw_0)                 \
    X(Constructor, vnl_Script_obj_parallax_manager_ParallaxAsset) \
    X(Event, vnl_Object_obj_parallax_manager_Create_0)        \
    X(Event, vnl_Object_obj_parallax_manager_Step_2)          \
    X(Script, vnl_Script_scr_draw_text_outlined)              \
    X(Script, vnl_Script_scr_draw_text_outlined_transformed)  \
    X(Script, vnl_Script_draw_animated_text)                  \
    X(Event, vnl_Object_obj_main_menu_Create_0)               \
    X(Event, vnl_Object_obj_main_menu_Step_0)                 \
    X(Event, vnl_Object_obj_main_menu_Draw_64)               \
    X(Constructor, vnl_Script_ResourceAnim)                   \
    X(Constructor, vnl_Script_ResourceCounters)               \
    X(Constructor, vnl_Script_RoomReturnTransition)           \
    X(Script, vnl_Script_obj_ui_update_btn_return_size)       \
    X(Script, vnl_Script_obj_ui_draw_icon_fixed)              \
    X(Script, vnl_Script_obj_ui_res_anim_sync)                \
    X(Event, vnl_Object_obj_ui_Create_0)                      \
    X(Event, vnl_Object_obj_ui_Step_0)                        \
    X(Event, vnl_Object_obj_ui_Other_4)                       \
    X(Event, vnl_Object_obj_ui_Draw_75)                       \
    X(Event, vnl_Object_obj_ui_KeyPress_77)                   \
    X(Event, vnl_Object_obj_music_controller_Create_0)        \
    X(Event, vnl_Object_obj_music_controller_Step_0)          \
    X(Event, vnl_Object_obj_music_controller_Other_4)         \
    X(Event, vnl_Object_obj_pause_Create_0)                   \
    X(Event, vnl_Object_obj_pause_Step_0)                     \
    X(Event, vnl_Object_obj_pause_Draw_64)                    \
    X(Constructor, vnl_Script_SleepLetter)                    \
    X(Event, vnl_Object_obj_intro_controller_Create_0)        \
    X(Event, vnl_Object_obj_intro_controller_Step_0)          \
    X(Event, vnl_Object_obj_intro_controller_Draw_0)          \
    X(Event, vnl_Object_obj_intro_controller_Draw_64)         \
    X(Event, vnl_Object_obj_intro_controller_CleanUp_0)       \
    X(Event, vnl_Object_obj_hub_tile_render_Create_0)         \
    X(Event, vnl_Object_obj_hub_tile_render_Step_0)           \
    X(Event, vnl_Object_obj_hub_tile_render_Draw_0)           \
    X(Event, vnl_Object_obj_hub_tile_render_CleanUp_0)        \
    X(Event, vnl_Object_obj_hub_fg_fog_and_ocean_Create_0)    \
    X(Event, vnl_Object_obj_hub_fg_fog_and_ocean_Step_0)      \
    X(Event, vnl_Object_obj_hub_fg_fog_and_ocean_Draw_0)      \
    X(Event, vnl_Object_obj_hub_fg_fog_and_ocean_CleanUp_0)   \
    X(Event, vnl_Object_obj_hub_bg_render_Draw_0)             \
    X(Event, vnl_Object_obj_hub_mayak_sun_Create_0)           \
    X(Event, vnl_Object_obj_hub_mayak_sun_Draw_0)             \
    X(Event, vnl_Object_obj_hub_grass_render_Create_0)        \
    X(Event, vnl_Object_obj_hub_grass_render_Draw_0)          \
    X(Script, vnl_Script_recalculate_all_unlocks)             \
    X(Script, vnl_Script_update_tooltip)                      \
    X(Constructor, vnl_Script_TooltipLineTitle)               \
    X(Constructor, vnl_Script_TooltipLineDesc)                \
    X(Constructor, vnl_Script_TooltipLineDivider)             \
    X(Constructor, vnl_Script_TooltipLineLevel)               \
    X(Constructor, vnl_Script_TooltipLineCost)                \
    X(Constructor, vnl_Script_TooltipLineBonus)               \
    X(Script, vnl_Script_obj_skill_tree_find_node_by_id)      \
    X(Script, vnl_Script_obj_skill_tree_recalc_cost)          \
    X(Script, vnl_Script_obj_skill_tree_can_afford)           \
    X(Event, vnl_Object_obj_skill_node_PreCreate_0)           \
    X(Event, vnl_Object_obj_skill_tree_Create_0)              \
    X(Event, vnl_Object_obj_skill_tree_Step_0)                \
    X(Event, vnl_Object_obj_skill_tree_Other_5)               \
    X(Event, vnl_Room_rm_skill_tree_Create)                   \
    X(Event, vnl_Object_obj_skill_tree_Draw_0)                \
    X(Event, vnl_Object_obj_skill_tree_CleanUp_0)             \
    X(Event, vnl_Object_obj_upgrade_tree_PreCreate_0)         \
    X(Event, vnl_Object_obj_upgrade_tree_Create_0)            \
    X(Event, vnl_Object_obj_upgrade_tree_Step_0)              \
    X(Event, vnl_Object_obj_upgrade_tree_Draw_0)              \
    X(Script, vnl_Script_obj_biom_control_get_block_from_pool) \
    X(Script, vnl_Script_obj_biom_control_init_pool_block)    \
    X(Script, vnl_Script_obj_biom_control_destroy_tile)       \
    X(Script, vnl_Script_obj_biom_control_spawn_particle)     \
    X(Event, vnl_Object_obj_biom_control_Create_0)            \
    X(Event, vnl_Object_obj_pool_block_Create_0)              \
    X(Event, vnl_Object_obj_pool_block_Step_0)                \
    X(Event, vnl_Object_obj_pool_block_Draw_0)                \
    X(Event, vnl_Object_obj_particle_pool_Create_0)           \
    X(Event, vnl_Object_obj_particle_pool_Step_0)             \
    X(Constructor, vnl_Script_LaserHit)                       \
    X(Script, vnl_Script_scr_get_calculated_laser_damage)     \
    X(Script, vnl_Script_scr_consume_laser_energy)            \
    X(Script, vnl_Script_scr_apply_block_damage)              \
    X(Script, vnl_Script_scr_add_damage_popup)                \
    X(Script, vnl_Script_scr_trigger_aoe)                     \
    X(Script, vnl_Script_scr_trigger_chain_lightning)         \
    X(Constructor, vnl_Script_ChainLightning)                 \
    X(Script, vnl_Script_scr_spawn_chain_lightning)           \
    X(Script, vnl_Script_scr_laser_raycast)                   \
    X(Script, vnl_Script_scr_trigger_orbital_laser)           \
    X(Script, vnl_Script_scr_get_orbital_laser_from_pool)     \
    X(Script, vnl_Script_scr_distance_to_segment)             \
    X(Script, vnl_Script_obj_orbital_laser_effect_activate)   \
    X(Event, vnl_Object_obj_orbital_laser_effect_Create_0)    \
    X(Event, vnl_Object_obj_orbital_laser_effect_Step_0)      \
    X(Event, vnl_Object_obj_orbital_laser_effect_Other_10)    \
    X(Event, vnl_Object_obj_hand_laser_PreCreate_0)           \
    X(Event, vnl_Object_obj_hand_laser_Create_0)              \
    X(Event, vnl_Object_obj_hand_laser_Step_0)                \
    X(Event, vnl_Object_obj_hand_laser_Draw_0)                \
    X(Event, vnl_Object_obj_hand_laser_Other_10)              \
    X(Event, vnl_Object_obj_hand_laser_CleanUp_0)             \
    X(Constructor, vnl_Script_DamagePopup)                    \
    X(Script, vnl_Script_obj_damage_popups_add_damage)        \
    X(Event, vnl_Object_obj_damage_popups_Create_0)           \
    X(Event, vnl_Object_obj_damage_popups_Step_0)             \
    X(Event, vnl_Object_obj_damage_popups_Draw_75)            \
    X(Event, vnl_Object_obj_debug_gui_KeyPress_81)            \
    X(Event, vnl_Object_obj_debug_gui_Draw_64)                \
    X(Event, vnl_Object_obj_glow_trail_Create_0)              \
    X(Event, vnl_Object_obj_glow_trail_Step_0)                \
    X(Event, vnl_Object_obj_glow_trail_Draw_75)               \
    X(Script, vnl_Script_obj_menu_bg_bake_title_surface)      \
    X(Event, vnl_Object_obj_menu_bg_Create_0)                 \
    X(Event, vnl_Object_obj_menu_bg_Draw_0)                   \
    X(Event, vnl_Object_obj_menu_bg_CleanUp_0)                \
    X(Event, vnl_Object_obj_animated_text_Create_0)           \
    X(Event, vnl_Object_obj_animated_text_Step_0)             \
    X(Event, vnl_Object_obj_animated_text_Draw_0)             \
    X(Script, vnl_Script_scr_consume_net_energy)              \
    X(Event, vnl_Object_obj_hand_net_Other_4)                 \
    X(Script, vnl_Script_scr_spawn_net_projectile)            \
    X(Script, vnl_Script_scr_recycle_net_projectile)          \
    X(Event, vnl_Object_obj_net_projectile_Create_0)          \
    X(Event, vnl_Object_obj_net_projectile_Step_0)            \
    X(Event, vnl_Object_obj_net_projectile_Other_10)          \
    X(Event, vnl_Object_obj_net_projectile_Draw_0)            \
    X(Event, vnl_Object_obj_net_projectile_CleanUp_0)         \
    X(Event, vnl_Object_obj_hand_net_Create_0)                \
    X(Event, vnl_Object_obj_hand_net_Step_0)                  \
    X(Event, vnl_Object_obj_hand_net_Other_10)                \
    X(Event, vnl_Object_obj_hand_net_Draw_0)                  \
    X(Event, vnl_Object_obj_hand_net_CleanUp_0)               \
    X(Constructor, vnl_Script_InventorySlot)                  \
    X(Script, vnl_Script_create_empty_slot)                   \
    X(Script, vnl_Script_update_slot_sprite_cache)            \
    X(Script, vnl_Script_init_inventory)                      \
    X(Script, vnl_Script_add_item_to_inventory)               \
    X(Script, vnl_Script_scr_spawn_enemy_from_pool)           \
    X(Event, vnl_Object_obj_enemy_par_Create_0)               \
    X(Event, vnl_Object_obj_enemy_par_Step_0)                 \
    X(Event, vnl_Object_obj_enemy_par_Draw_0)                 \
    X(Event, vnl_Object_obj_enemy_par_CleanUp_0)              \
    X(Event, vnl_Object_obj_butterfly_PreCreate_0)            \
    X(Event, vnl_Object_obj_butterfly_Create_0)               \
    X(Event, vnl_Object_obj_butterfly_Step_0)                 \
    X(Event, vnl_Object_obj_fish_PreCreate_0)                 \
    X(Event, vnl_Object_obj_fish_Create_0)                    \
    X(Event, vnl_Object_obj_fish_Step_0)                      \
    X(Event, vnl_Object_obj_enemy_spawner_Create_0)           \
    X(Event, vnl_Object_obj_enemy_spawner_Step_0)             \
    X(Event, vnl_Object_obj_enemy_spawner_CleanUp_0)          \
    X(Constructor, vnl_Script_ShopSlot)                       \
    X(Constructor, vnl_Script_FlyingItem)                     \
    X(Script, vnl_Script_obj_shop_get_final_process_time)     \
    X(Script, vnl_Script_obj_shop_init_shop_slots)            \
    X(Script, vnl_Script_obj_shop_update_shop_slots)          \
    X(Script, vnl_Script_obj_shop_transfer_items)             \
    X(Event, vnl_Object_obj_shop_PreCreate_0)                 \
    X(Event, vnl_Object_obj_shop_Create_0)                    \
    X(Event, vnl_Object_obj_shop_Step_0)                      \
    X(Constructor, vnl_Script_BiomeCard)                      \
    X(Event, vnl_Object_obj_biome_select_menu_PreCreate_0)    \
    X(Event, vnl_Object_obj_biome_select_menu_Create_0)       \
    X(Event, vnl_Object_obj_biome_select_menu_Step_0)         \
    X(Event, vnl_Object_obj_biome_select_menu_Draw_75)        \
    X(Event, vnl_Object_obj_board_Create_0)                   \
    X(Event, vnl_Object_obj_board_Step_0)                     \
    X(Event, vnl_Object_obj_hub_fish_Create_0)                \
    X(Event, vnl_Object_obj_hub_fish_Step_0)                  \
    X(Event, vnl_Object_obj_hub_bugs_PreCreate_0)             \
    X(Event, vnl_Object_obj_slime_Create_0)                   \
    X(Event, vnl_Object_obj_slime_Step_0)                     \
    X(Event, vnl_Object_obj_slime_Draw_0)                     \
    X(Event, vnl_Object_obj_tutorial_Create_0)                \
    X(Event, vnl_Object_obj_tutorial_Step_0)                  \
    X(Event, vnl_Object_obj_tutorial_Draw_73)                 \
    X(Event, vnl_Object_obj_tutorial_Draw_64)                 \
    X(Event, vnl_Object_obj_tutorial_CleanUp_0)               \
    X(Script, vnl_Script_RelicUpgrade_stamina_get_lvl)        \
    X(Script, vnl_Script_RelicUpgrade_stamina_inc_lvl)        \
    X(Script, vnl_Script_RelicUpgrade_regen_get_lvl)          \
    X(Script, vnl_Script_RelicUpgrade_regen_inc_lvl)          \
    X(Constructor, vnl_Script_RelicUpgrade_stamina)           \
    X(Constructor, vnl_Script_RelicUpgrade_regen)             \
    X(Event, vnl_Object_obj_fly_relic_PreCreate_0)            \
    X(Event, vnl_Object_obj_fly_relic_Create_0)               \
    X(Event, vnl_Object_obj_fly_relic_Step_0)                 \
    X(Event, vnl_Object_obj_fly_relic_Draw_0)                 \
    X(Event, vnl_Object_obj_fly_relic_Draw_75)                \
    X(Event, vnl_Object_obj_hole_relic_Create_0)              \
    X(Event, vnl_Object_obj_hole_relic_Step_0)                \
    X(Event, vnl_Object_obj_hole_relic_Draw_75)               \
    X(Event, vnl_Object_obj_glass_relic_Create_0)             \
    X(Event, vnl_Object_obj_glass_relic_Step_0)               \
    X(Event, vnl_Object_obj_glass_relic_Draw_0)               \
    X(Event, vnl_Object_obj_glass_relic_Draw_75)              \
    X(Event, vnl_Object_obj_fly_swarm_Create_0)               \
    X(Event, vnl_Object_obj_fly_swarm_Step_0)                 \
    X(Event, vnl_Object_obj_fly_swarm_Draw_0)                 \
    X(Event, vnl_Object_obj_skill_tree_Draw_75)               \
    X(Event, vnl_Object_obj_shop_Draw_0)                      \
    X(Event, vnl_Object_obj_biome_select_menu_Draw_0)         \
    GAME_SKILL_TREE_BLOCKS(GAME_SKILL_TREE_MANIFEST_ONE_, X)
// Puts the two lists one behind the other without a separator, so X has to bring its own comma or
// semicolon. Swapping them would move the text library's global scripts behind the game's.
#define GAME_MANIFEST(X) GAME_TEXT_LIBRARY_MANIFEST(X) GAME_CODE_MANIFEST(X)

namespace game {

// The manifest's names and kinds. The array ends in a marker so that it may
// be empty while no function is written; kManifest leaves the marker out.
inline constexpr vnl::ManifestEntry kManifestList[] = {
    GAME_MANIFEST(VNL_MANIFEST_NAME_ONE_){nullptr, vnl::ManifestKind::Event}};
// Use this and not kManifestList to walk the functions: the marker has a null name. With no
// function written the list would hold 1 element and the span 1 - 1 = 0.
inline constexpr std::span<const vnl::ManifestEntry> kManifest(kManifestList,
                                                               std::size(kManifestList) - 1);

// Sprites (manifest section 2).
constexpr int32_t spr_marker = 0;
// Its row in kSprites holds 16, 16, 0, 0, 1, while spr_marker before it has 8, 8, 4, 4, 1: one has
// zeros where the other has half its size.
constexpr int32_t spr_region = 1;
// One of the two MaskOnly rows of kSprites; the other is spr_net_projectile_mask. Its 12, 28, 6,
// 28 differ from the 24, 32, 12, 32 shared by the drawn spr_player_ sprites, so a change to those
// does not carry over to the mask.
constexpr int32_t spr_player_mask = 2;
// Its row reads 5, 7, 2, 3, 2: with odd sizes the middle pair is the half rounded down, as in
// spr_sparkle (5, 5, 2, 2) and spr_mote (3, 3, 1, 1).
constexpr int32_t spr_feather = 3;
constexpr int32_t spr_sparkle = 4;
constexpr int32_t spr_mote = 5;
// Its row is 112 by 16, and 112 is 7 times 16; kTileMaps also gives 7 for the three maps that use
// ts_world. Look at both when one of them changes.
constexpr int32_t spr_ts_world_col = 6;
// The hub's counterpart: 32 by 16, or 2 times 16, next to the 2 that kTileMaps gives for the maps
// of ts_hub.
constexpr int32_t spr_ts_hub_col = 7;
// The row has 48, 32, 24, 20, 6. The fourth value is 20, neither half of 32 nor the whole of it,
// so it can't be worked out from the size.
constexpr int32_t spr_wing_effect = 8;
// Row 32, 32, 16, 16, 4. Not to be mixed up with spr_butterflies (13), whose row is 64, 48, 0, 0,
// 6.
constexpr int32_t spr_butterfly = 9;
// Row 32, 24, 16, 12, 4. spr_hub_fish (84) is a separate sprite with a smaller row, 20, 10, 10, 5,
// 2.
constexpr int32_t spr_fish = 10;
// One of nine spr_icon_ sprites with the row 22, 22, 0, 0, 1. Their numbers are scattered: 11, 66,
// 90, 91, 92, 96, 97, 99 and 101. Code that swaps one for another can rely on the same size, but
// not on neighbouring numbers.
constexpr int32_t spr_icon_soul_butterfly = 11;
// Row 20, 16, 2, 8, 1: the third value is 2, not half of 20.
constexpr int32_t spr_net_frame = 12;
// Rows with zeros as third and fourth value, like this one, belong to sprites measured from their
// corner in the same way as spr_region.
constexpr int32_t spr_butterflies = 13;
// Shares 8, 8, 4, 4, 1 with the five other spr_chunk_ sprites, whose numbers are 155 and 158 to
// 161. The default is far from the others, so a chunk's number cannot be had by adding to it.
constexpr int32_t spr_chunk_default = 14;
// Numbers 15 to 54 are the forty spr_node_ sprites, and their rows are alike: 24, 24, 12, 12, 2 on
// the Shared page. A new one that keeps to that row can stand in for any of them; one with another
// size would be the first exception.
constexpr int32_t spr_node_default = 15;
// From here to spr_node_stone_gain the names say which is which, but the numbers follow no rule
// that could be computed: the _gain and _max of one kind are neighbours for crystal (17, 18), gold
// (21, 22), shard (45, 46) and silver (52, 53) but stone has only a _gain.
constexpr int32_t spr_node_boat = 16;
constexpr int32_t spr_node_crystal_gain = 17;
constexpr int32_t spr_node_crystal_max = 18;
constexpr int32_t spr_node_butterfly_bonus = 19;
constexpr int32_t spr_node_fish_bonus = 20;
constexpr int32_t spr_node_gold_gain = 21;
constexpr int32_t spr_node_gold_max = 22;
constexpr int32_t spr_node_light = 23;
constexpr int32_t spr_node_inv_stack = 24;
constexpr int32_t spr_node_inv_slot = 25;
constexpr int32_t spr_node_aoe_damage = 26;
constexpr int32_t spr_node_aoe_targets = 27;
constexpr int32_t spr_node_attack_speed = 28;
constexpr int32_t spr_node_attack_pct = 29;
constexpr int32_t spr_node_attack_add = 30;
constexpr int32_t spr_node_energy_save = 31;
constexpr int32_t spr_node_energy = 32;
constexpr int32_t spr_node_light_radius = 33;
constexpr int32_t spr_node_light_range = 34;
constexpr int32_t spr_node_chain_bounce = 35;
constexpr int32_t spr_node_chain_damage = 36;
constexpr int32_t spr_node_chain_chance = 37;
constexpr int32_t spr_node_move_speed = 38;
constexpr int32_t spr_node_loot = 39;
constexpr int32_t spr_node_net_radius = 40;
constexpr int32_t spr_node_net_ranged = 41;
constexpr int32_t spr_node_orbital_chance = 42;
constexpr int32_t spr_node_orbital_damage = 43;
constexpr int32_t spr_node_orbital_width = 44;
constexpr int32_t spr_node_shard_gain = 45;
constexpr int32_t spr_node_shard_max = 46;
constexpr int32_t spr_node_well_dual_slots = 47;
constexpr int32_t spr_node_well_money = 48;
constexpr int32_t spr_node_well_slot_capacity = 49;
constexpr int32_t spr_node_well_slots = 50;
constexpr int32_t spr_node_well_speed = 51;
constexpr int32_t spr_node_silver_gain = 52;
constexpr int32_t spr_node_silver_max = 53;
// The last of the forty node sprites.
constexpr int32_t spr_node_stone_gain = 54;
// Row 48, 56, 24, 56, 1. Half the first value and the whole second one is a pattern many rows
// share, among them those of the relics, the lamp post, the biome gate and the player; the
// exceptions are noted at their constants.
constexpr int32_t spr_well = 55;
constexpr int32_t spr_glass_relic = 56;
// One of four rows with 256, 256, 0, 0, 1 on an Own page; the others are spr_bg1_tex2 (65),
// spr_bg23_tex (78) and spr_bg1_tex1 (190). The numbers of the two spr_bg1_tex sprites are far
// apart and in reverse order.
constexpr int32_t spr_bg1_uvsource = 57;
// The comic numbers are not in the order of the names: 2 is 58, 3 is 59 and 1 is 60. Counting up
// from spr_comic_1 would reach spr_hole_relic.
constexpr int32_t spr_comic_2 = 58;
// Has 300 as its third value where the two other comics have 0, so it is not placed the same way
// as they are.
constexpr int32_t spr_comic_3 = 59;
// The only comic whose row ends in 4; the others end in 1.
constexpr int32_t spr_comic_1 = 60;
// Row 48, 48, 24, 48, 1; spr_glass_relic has the same proportions at 32, 32, 16, 32, 1.
constexpr int32_t spr_hole_relic = 61;
// The fourth value is 24 and the second 32, so this row does not follow the half and whole pattern
// of spr_well.
constexpr int32_t spr_boat = 62;
// The third value is 44, though half of 96 would be 48, and the fourth is 0. Art redrawn with a
// centred origin would not agree with this row.
constexpr int32_t spr_elevator = 63;
// Row 96, 128, 48, 128, 1 on an Own page. The object obj_upgrade_tree and the shader
// shd_upgrade_tree have nearly the same name, but other numbers (67 and 35).
constexpr int32_t spr_upgrade_tree = 64;
constexpr int32_t spr_bg1_tex2 = 65;
constexpr int32_t spr_icon_soul_fish = 66;
constexpr int32_t spr_biome_gate = 67;
// The ten spr_shard_ sprites take 68 to 77, with 9 directly after 0: spr_shard_0 + 1 is
// spr_shard_9, and only 1 to 8 run in order, as 70 to 77. Their rows hold -1 in all four size
// places, which no other row does.
constexpr int32_t spr_shard_0 = 68;
// Sits between 0 and 1. Code choosing a shard by a digit needs a table or a special case for 0 and
// 9; adding 69 works for 1 to 8 only, for example 69 + 3 = 72, spr_shard_3.
constexpr int32_t spr_shard_9 = 69;
constexpr int32_t spr_shard_1 = 70;
constexpr int32_t spr_shard_2 = 71;
constexpr int32_t spr_shard_3 = 72;
constexpr int32_t spr_shard_4 = 73;
constexpr int32_t spr_shard_5 = 74;
constexpr int32_t spr_shard_6 = 75;
constexpr int32_t spr_shard_7 = 76;
constexpr int32_t spr_shard_8 = 77;
// Row 256, 256, 0, 0, 1 on an Own page, as for the spr_bg1_ textures.
constexpr int32_t spr_bg23_tex = 78;
// spr_gear_a and spr_gear_b have the same row, 40, 40, 20, 20, 4, and so are interchangeable as
// far as this table goes.
constexpr int32_t spr_gear_a = 79;
constexpr int32_t spr_gear_b = 80;
// Row 64, 64, 32, 32, 1 on an Own page, unlike most hub sprites, which are Shared.
constexpr int32_t spr_hub_sun = 81;
constexpr int32_t spr_glasses = 82;
// Row 128, 24, 0, 24, 1 on an Own page: zero as third value, but the whole height as fourth.
constexpr int32_t spr_hub_grass = 83;
// A row of its own, 20, 10, 10, 5, 2, smaller than that of spr_fish and ending in 2 instead of 4.
constexpr int32_t spr_hub_fish = 84;
constexpr int32_t spr_hub_bug = 85;
// Row 16, 12, 8, 12, 4, so the fourth value is the whole second one.
constexpr int32_t spr_slime = 86;
// Row 8, 128, 4, 0, 1: the fourth value is 0, where spr_lamp_post next to it has its whole height,
// 64.
constexpr int32_t spr_rope = 87;
constexpr int32_t spr_lamp_post = 88;
// Row 64, 64, 0, 0, 1. Its place among the icons is an accident of numbering only as far as this
// table shows: its size is not theirs.
constexpr int32_t spr_energy_frame = 89;
constexpr int32_t spr_icon_crystal = 90;
constexpr int32_t spr_icon_dust = 91;
constexpr int32_t spr_icon_gold = 92;
// 24 by 24 like the node sprites, but with 0, 0 in place of their 12, 12 and ending in 1.
constexpr int32_t spr_slot_frame = 93;
// Holds the largest number of the table, 760, given both as second and as fourth value.
// spr_intro_lighthouse (138) is another sprite, with 192, 288, 0, 0.
constexpr int32_t spr_hub_lighthouse = 94;
// Row 16, 16, 0, 0, 1, the same as those of spr_gui_icon_shard and spr_gui_icon_shard_1; the names
// are easy to confuse, the numbers are 95, 120 and 121.
constexpr int32_t spr_relic_shard_icon = 95;
constexpr int32_t spr_icon_silver = 96;
constexpr int32_t spr_icon_stone = 97;
// The four spr_decor_ sprites have the numbers 98, 100, 103 and 104, with icons and the hand
// between them. Their rows end in 1, 3, 2 and 2, so a picture index that fits one need not fit
// another.
constexpr int32_t spr_decor_cliff = 98;
constexpr int32_t spr_icon_lantern = 99;
constexpr int32_t spr_decor_grass_fg = 100;
constexpr int32_t spr_icon_net = 101;
// Row 12, 8, 3, 4, 1: third value 3, not half of 12.
constexpr int32_t spr_hand = 102;
constexpr int32_t spr_decor_rock_fg = 103;
constexpr int32_t spr_decor_reeds = 104;
// The second MaskOnly row: 70, 80, 35, 40, 1. It also ends the unbroken run of numbers: up to here
// a sprite's number equals its row's place in kSprites, and after it the numbers have gaps.
constexpr int32_t spr_net_projectile_mask = 105;
// Row 106 of the array but number 120, so kSprites must be searched by number and not indexed with
// it. This sprite and the next one are also in kNameLookups, because texts name them in markup, as
// in "[pulse][spr_gui_icon_shard]2". Renaming one means changing the constant, the row, the lookup
// and those texts.
constexpr int32_t spr_gui_icon_shard = 120;
// Named in markup too, in "[pulse][spr_gui_icon_shard_1] 1". Its name begins with the whole name
// of the sprite before it, so a text search for the shorter one finds both.
constexpr int32_t spr_gui_icon_shard_1 = 121;
constexpr int32_t spr_lamp = 127;
// A row of only 1, 4, 0, 2, 1 on an Own page.
constexpr int32_t spr_beam_quad = 128;
// The three button sprites share 24, 12, 12, 12, but their last values are 2, 4 and 2. A picture
// index kept while changing from pressing to one of the others can be too high for the new sprite.
constexpr int32_t spr_button_idle = 130;
constexpr int32_t spr_button_pressing = 131;
constexpr int32_t spr_button_stepped = 132;
constexpr int32_t spr_loading = 136;
// One of four OwnPowerOfTwo rows, with spr_metal, spr_noise and spr_pattern. Their sizes are 256,
// 128, 128 and 256, all powers of two, and new art has to stay with such sizes to suit that page
// kind.
constexpr int32_t spr_matrix_glyphs = 137;
constexpr int32_t spr_intro_lighthouse = 138;
constexpr int32_t spr_cursor = 149;
// 128 by 128, OwnPowerOfTwo.
constexpr int32_t spr_metal = 151;
constexpr int32_t spr_noise = 152;
// First of the later chunk sprites. The run is broken after it: 156 and 157 have no constant here,
// and gold, shard, silver and stone follow as 158 to 161.
constexpr int32_t spr_chunk_crystal = 155;
constexpr int32_t spr_chunk_gold = 158;
constexpr int32_t spr_chunk_shard = 159;
constexpr int32_t spr_chunk_silver = 160;
constexpr int32_t spr_chunk_stone = 161;
// A row of 1, 1, 0, 0, 1 on an Own page, the smallest in the table.
constexpr int32_t spr_canvas = 163;
// The seven spr_player_ animations share 24, 32, 12, 32, so changing from one to another keeps
// size and origin values. Their last values differ: standup 4, seated 2, sitdown 4, fall 2, stand
// 4, walk 6, rise 2. Their numbers, 164 to 167, 169, 171 and 175, have gaps.
constexpr int32_t spr_player_standup = 164;
constexpr int32_t spr_player_seated = 165;
constexpr int32_t spr_player_sitdown = 166;
constexpr int32_t spr_player_fall = 167;
constexpr int32_t spr_player_stand = 169;
// Its row ends in 6, the highest among the player's animations.
constexpr int32_t spr_player_walk = 171;
constexpr int32_t spr_player_rise = 175;
// 256 by 256, the last of the four OwnPowerOfTwo rows.
constexpr int32_t spr_pattern = 179;
// The three cards are 183, 184 and 185 with one common row, 80, 160, 0, 0, 1, so here the biome's
// number plus 182 does give the card: 182 + 2 = 184.
constexpr int32_t spr_card_biome_1 = 183;
constexpr int32_t spr_card_biome_2 = 184;
constexpr int32_t spr_card_biome_3 = 185;
// Numbered after the cards, far from spr_bg1_tex2 at 65; its row is the same.
constexpr int32_t spr_bg1_tex1 = 190;
constexpr int32_t spr_relic_panel = 195;
// The highest sprite number. The table has 139 rows, so 196 is no guide to how many sprites there
// are.
constexpr int32_t spr_tooltip_panel = 196;
// One row per constant above, in the same order: number, name, five values the code relies on and
// the kind of page. As a row carries its own number, moving rows changes nothing, but a new
// constant without a row here leaves the game data unchecked for it. The name is a string and does
// not follow when the constant is renamed, so both have to be changed by hand.
inline constexpr vnl::SpriteUse kSprites[] = {
    {spr_marker, "spr_marker", 8, 8, 4, 4, 1, vnl::SpritePage::Shared},
    {spr_region, "spr_region", 16, 16, 0, 0, 1, vnl::SpritePage::Shared},
    {spr_player_mask, "spr_player_mask", 12, 28, 6, 28, 1, vnl::SpritePage::MaskOnly},
    {spr_feather, "spr_feather", 5, 7, 2, 3, 2, vnl::SpritePage::Shared},
    {spr_sparkle, "spr_sparkle", 5, 5, 2, 2, 3, vnl::SpritePage::Shared},
    {spr_mote, "spr_mote", 3, 3, 1, 1, 1, vnl::SpritePage::Shared},
    {spr_ts_world_col, "spr_ts_world_col", 112, 16, 0, 0, 1, vnl::SpritePage::Shared},
    {spr_ts_hub_col, "spr_ts_hub_col", 32, 16, 0, 0, 1, vnl::SpritePage::Shared},
    {spr_wing_effect, "spr_wing_effect", 48, 32, 24, 20, 6, vnl::SpritePage::Shared},
    {spr_butterfly, "spr_butterfly", 32, 32, 16, 16, 4, vnl::SpritePage::Shared},
    {spr_fish, "spr_fish", 32, 24, 16, 12, 4, vnl::SpritePage::Shared},
    {spr_icon_soul_butterfly, "spr_icon_soul_butterfly", 22, 22, 0, 0, 1, vnl::SpritePage::Shared},
    {spr_net_frame, "spr_net_frame", 20, 16, 2, 8, 1, vnl::SpritePage::Shared},
    {spr_butterflies, "spr_butterflies", 64, 48, 0, 0, 6, vnl::SpritePage::Shared},
    {spr_chunk_default, "spr_chunk_default", 8, 8, 4, 4, 1, vnl::SpritePage::Shared},
    {spr_node_default, "spr_node_default", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_boat, "spr_node_boat", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_crystal_gain, "spr_node_crystal_gain", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_crystal_max, "spr_node_crystal_max", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_butterfly_bonus, "spr_node_butterfly_bonus", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_fish_bonus, "spr_node_fish_bonus", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_gold_gain, "spr_node_gold_gain", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_gold_max, "spr_node_gold_max", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_light, "spr_node_light", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_inv_stack, "spr_node_inv_stack", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_inv_slot, "spr_node_inv_slot", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_aoe_damage, "spr_node_aoe_damage", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_aoe_targets, "spr_node_aoe_targets", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_attack_speed, "spr_node_attack_speed", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_attack_pct, "spr_node_attack_pct", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_attack_add, "spr_node_attack_add", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_energy_save, "spr_node_energy_save", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_energy, "spr_node_energy", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_light_radius, "spr_node_light_radius", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_light_range, "spr_node_light_range", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_chain_bounce, "spr_node_chain_bounce", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_chain_damage, "spr_node_chain_damage", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_chain_chance, "spr_node_chain_chance", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_move_speed, "spr_node_move_speed", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_loot, "spr_node_loot", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_net_radius, "spr_node_net_radius", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_net_ranged, "spr_node_net_ranged", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_orbital_chance, "spr_node_orbital_chance", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_orbital_damage, "spr_node_orbital_damage", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_orbital_width, "spr_node_orbital_width", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_shard_gain, "spr_node_shard_gain", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_shard_max, "spr_node_shard_max", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_well_dual_slots, "spr_node_well_dual_slots", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_well_money, "spr_node_well_money", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_well_slot_capacity, "spr_node_well_slot_capacity", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_well_slots, "spr_node_well_slots", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_well_speed, "spr_node_well_speed", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_silver_gain, "spr_node_silver_gain", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_silver_max, "spr_node_silver_max", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_node_stone_gain, "spr_node_stone_gain", 24, 24, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_well, "spr_well", 48, 56, 24, 56, 1, vnl::SpritePage::Shared},
    {spr_glass_relic, "spr_glass_relic", 32, 32, 16, 32, 1, vnl::SpritePage::Shared},
    {spr_bg1_uvsource, "spr_bg1_uvsource", 256, 256, 0, 0, 1, vnl::SpritePage::Own},
    {spr_comic_2, "spr_comic_2", 300, 200, 0, 200, 1, vnl::SpritePage::Shared},
    {spr_comic_3, "spr_comic_3", 300, 200, 300, 200, 1, vnl::SpritePage::Shared},
    {spr_comic_1, "spr_comic_1", 300, 200, 0, 200, 4, vnl::SpritePage::Shared},
    {spr_hole_relic, "spr_hole_relic", 48, 48, 24, 48, 1, vnl::SpritePage::Shared},
    {spr_boat, "spr_boat", 80, 32, 40, 24, 1, vnl::SpritePage::Shared},
    {spr_elevator, "spr_elevator", 96, 16, 44, 0, 1, vnl::SpritePage::Shared},
    {spr_upgrade_tree, "spr_upgrade_tree", 96, 128, 48, 128, 1, vnl::SpritePage::Own},
    {spr_bg1_tex2, "spr_bg1_tex2", 256, 256, 0, 0, 1, vnl::SpritePage::Own},
    {spr_icon_soul_fish, "spr_icon_soul_fish", 22, 22, 0, 0, 1, vnl::SpritePage::Shared},
    {spr_biome_gate, "spr_biome_gate", 64, 80, 32, 80, 1, vnl::SpritePage::Shared},
    {spr_shard_0, "spr_shard_0", -1, -1, -1, -1, 1, vnl::SpritePage::Shared},
    {spr_shard_9, "spr_shard_9", -1, -1, -1, -1, 1, vnl::SpritePage::Shared},
    {spr_shard_1, "spr_shard_1", -1, -1, -1, -1, 1, vnl::SpritePage::Shared},
    {spr_shard_2, "spr_shard_2", -1, -1, -1, -1, 1, vnl::SpritePage::Shared},
    {spr_shard_3, "spr_shard_3", -1, -1, -1, -1, 1, vnl::SpritePage::Shared},
    {spr_shard_4, "spr_shard_4", -1, -1, -1, -1, 1, vnl::SpritePage::Shared},
    {spr_shard_5, "spr_shard_5", -1, -1, -1, -1, 1, vnl::SpritePage::Shared},
    {spr_shard_6, "spr_shard_6", -1, -1, -1, -1, 1, vnl::SpritePage::Shared},
    {spr_shard_7, "spr_shard_7", -1, -1, -1, -1, 1, vnl::SpritePage::Shared},
    {spr_shard_8, "spr_shard_8", -1, -1, -1, -1, 1, vnl::SpritePage::Shared},
    {spr_bg23_tex, "spr_bg23_tex", 256, 256, 0, 0, 1, vnl::SpritePage::Own},
    {spr_gear_a, "spr_gear_a", 40, 40, 20, 20, 4, vnl::SpritePage::Shared},
    {spr_gear_b, "spr_gear_b", 40, 40, 20, 20, 4, vnl::SpritePage::Shared},
    {spr_hub_sun, "spr_hub_sun", 64, 64, 32, 32, 1, vnl::SpritePage::Own},
    {spr_glasses, "spr_glasses", 20, 8, 10, 4, 1, vnl::SpritePage::Shared},
    {spr_hub_grass, "spr_hub_grass", 128, 24, 0, 24, 1, vnl::SpritePage::Own},
    {spr_hub_fish, "spr_hub_fish", 20, 10, 10, 5, 2, vnl::SpritePage::Shared},
    {spr_hub_bug, "spr_hub_bug", 8, 8, 4, 4, 2, vnl::SpritePage::Shared},
    {spr_slime, "spr_slime", 16, 12, 8, 12, 4, vnl::SpritePage::Shared},
    {spr_rope, "spr_rope", 8, 128, 4, 0, 1, vnl::SpritePage::Shared},
    {spr_lamp_post, "spr_lamp_post", 16, 64, 8, 64, 1, vnl::SpritePage::Shared},
    {spr_energy_frame, "spr_energy_frame", 64, 64, 0, 0, 1, vnl::SpritePage::Shared},
    {spr_icon_crystal, "spr_icon_crystal", 22, 22, 0, 0, 1, vnl::SpritePage::Shared},
    {spr_icon_dust, "spr_icon_dust", 22, 22, 0, 0, 1, vnl::SpritePage::Shared},
    {spr_icon_gold, "spr_icon_gold", 22, 22, 0, 0, 1, vnl::SpritePage::Shared},
    {spr_slot_frame, "spr_slot_frame", 24, 24, 0, 0, 1, vnl::SpritePage::Shared},
    {spr_hub_lighthouse, "spr_hub_lighthouse", 160, 760, 80, 760, 1, vnl::SpritePage::Shared},
    {spr_relic_shard_icon, "spr_relic_shard_icon", 16, 16, 0, 0, 1, vnl::SpritePage::Shared},
    {spr_icon_silver, "spr_icon_silver", 22, 22, 0, 0, 1, vnl::SpritePage::Shared},
    {spr_icon_stone, "spr_icon_stone", 22, 22, 0, 0, 1, vnl::SpritePage::Shared},
    {spr_decor_cliff, "spr_decor_cliff", 128, 96, 64, 96, 1, vnl::SpritePage::Shared},
    {spr_icon_lantern, "spr_icon_lantern", 22, 22, 0, 0, 1, vnl::SpritePage::Shared},
    {spr_decor_grass_fg, "spr_decor_grass_fg", 48, 16, 24, 16, 3, vnl::SpritePage::Shared},
    {spr_icon_net, "spr_icon_net", 22, 22, 0, 0, 1, vnl::SpritePage::Shared},
    {spr_hand, "spr_hand", 12, 8, 3, 4, 1, vnl::SpritePage::Shared},
    {spr_decor_rock_fg, "spr_decor_rock_fg", 32, 24, 16, 24, 2, vnl::SpritePage::Shared},
    {spr_decor_reeds, "spr_decor_reeds", 16, 32, 8, 32, 2, vnl::SpritePage::Shared},
    {spr_net_projectile_mask, "spr_net_projectile_mask", 70, 80, 35, 40, 1, vnl::SpritePage::MaskOnly},
    {spr_gui_icon_shard, "spr_gui_icon_shard", 16, 16, 0, 0, 1, vnl::SpritePage::Shared},
    {spr_gui_icon_shard_1, "spr_gui_icon_shard_1", 16, 16, 0, 0, 1, vnl::SpritePage::Shared},
    {spr_lamp, "spr_lamp", 12, 12, 6, 6, 1, vnl::SpritePage::Shared},
    {spr_beam_quad, "spr_beam_quad", 1, 4, 0, 2, 1, vnl::SpritePage::Own},
    {spr_button_idle, "spr_button_idle", 24, 12, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_button_pressing, "spr_button_pressing", 24, 12, 12, 12, 4, vnl::SpritePage::Shared},
    {spr_button_stepped, "spr_button_stepped", 24, 12, 12, 12, 2, vnl::SpritePage::Shared},
    {spr_loading, "spr_loading", 48, 48, 24, 24, 1, vnl::SpritePage::Shared},
    {spr_matrix_glyphs, "spr_matrix_glyphs", 256, 256, 0, 0, 1, vnl::SpritePage::OwnPowerOfTwo},
    {spr_intro_lighthouse, "spr_intro_lighthouse", 192, 288, 0, 0, 1, vnl::SpritePage::Shared},
    {spr_cursor, "spr_cursor", 24, 24, 0, 0, 1, vnl::SpritePage::Shared},
    {spr_metal, "spr_metal", 128, 128, 0, 0, 1, vnl::SpritePage::OwnPowerOfTwo},
    {spr_noise, "spr_noise", 128, 128, 0, 0, 1, vnl::SpritePage::OwnPowerOfTwo},
    {spr_chunk_crystal, "spr_chunk_crystal", 8, 8, 4, 4, 1, vnl::SpritePage::Shared},
    {spr_chunk_gold, "spr_chunk_gold", 8, 8, 4, 4, 1, vnl::SpritePage::Shared},
    {spr_chunk_shard, "spr_chunk_shard", 8, 8, 4, 4, 1, vnl::SpritePage::Shared},
    {spr_chunk_silver, "spr_chunk_silver", 8, 8, 4, 4, 1, vnl::SpritePage::Shared},
    {spr_chunk_stone, "spr_chunk_stone", 8, 8, 4, 4, 1, vnl::SpritePage::Shared},
    {spr_canvas, "spr_canvas", 1, 1, 0, 0, 1, vnl::SpritePage::Own},
    {spr_player_standup, "spr_player_standup", 24, 32, 12, 32, 4, vnl::SpritePage::Shared},
    {spr_player_seated, "spr_player_seated", 24, 32, 12, 32, 2, vnl::SpritePage::Shared},
    {spr_player_sitdown, "spr_player_sitdown", 24, 32, 12, 32, 4, vnl::SpritePage::Shared},
    {spr_player_fall, "spr_player_fall", 24, 32, 12, 32, 2, vnl::SpritePage::Shared},
    {spr_player_stand, "spr_player_stand", 24, 32, 12, 32, 4, vnl::SpritePage::Shared},
    {spr_player_walk, "spr_player_walk", 24, 32, 12, 32, 6, vnl::SpritePage::Shared},
    {spr_player_rise, "spr_player_rise", 24, 32, 12, 32, 2, vnl::SpritePage::Shared},
    {spr_pattern, "spr_pattern", 256, 256, 0, 0, 1, vnl::SpritePage::OwnPowerOfTwo},
    {spr_card_biome_1, "spr_card_biome_1", 80, 160, 0, 0, 1, vnl::SpritePage::Shared},
    {spr_card_biome_2, "spr_card_biome_2", 80, 160, 0, 0, 1, vnl::SpritePage::Shared},
    {spr_card_biome_3, "spr_card_biome_3", 80, 160, 0, 0, 1, vnl::SpritePage::Shared},
    {spr_bg1_tex1, "spr_bg1_tex1", 256, 256, 0, 0, 1, vnl::SpritePage::Own},
    {spr_relic_panel, "spr_relic_panel", 48, 48, 0, 0, 1, vnl::SpritePage::Shared},
    {spr_tooltip_panel, "spr_tooltip_panel", 24, 24, 0, 0, 1, vnl::SpritePage::Shared},
};

// Sounds (manifest section 6).
constexpr int32_t snd_card_hover = 0;
constexpr int32_t snd_card_click = 1;
// The music of biomes 2 and 3 has the numbers 2 and 3, but biome 1 does not have 1: that is
// snd_card_click. Its four pieces are 4 to 7.
constexpr int32_t mus_biome_2 = 2;
constexpr int32_t mus_biome_3 = 3;
// First of four consecutive numbers for biome 1, _a to _d. Code choosing among them with an offset
// must keep it in 0 to 3; 4 + 4 is snd_ending_start.
constexpr int32_t mus_biome_1_a = 4;
constexpr int32_t mus_biome_1_b = 5;
constexpr int32_t mus_biome_1_c = 6;
constexpr int32_t mus_biome_1_d = 7;
// Follows the biome music without a gap although it is no part of it.
constexpr int32_t snd_ending_start = 8;
constexpr int32_t snd_block_break = 9;
constexpr int32_t snd_well_transfer = 10;
constexpr int32_t snd_relic_near = 11;
constexpr int32_t snd_refuse = 12;
// snd_button_press and snd_button_step are separate sounds with neighbouring numbers, and the
// elevator's two come right after them.
constexpr int32_t snd_button_press = 13;
constexpr int32_t snd_button_step = 14;
constexpr int32_t snd_elevator_motor = 15;
constexpr int32_t snd_elevator_arrive = 16;
constexpr int32_t snd_catch = 17;
constexpr int32_t snd_portal = 18;
constexpr int32_t snd_relic_buy = 19;
// Four consecutive numbers, 20 to 23, so snd_beam_hit_1 plus 0 to 3 gives one of the four. Putting
// another sound between them would break such a sum.
constexpr int32_t snd_beam_hit_1 = 20;
constexpr int32_t snd_beam_hit_2 = 21;
constexpr int32_t snd_beam_hit_3 = 22;
constexpr int32_t snd_beam_hit_4 = 23;
constexpr int32_t snd_node_reveal = 24;
// The seven snd_intro_ sounds run from 25 to 30 with the chimes as 28 and 29, and only six numbers
// are used: night, wind, page, chime 1, chime 2 and slide.
constexpr int32_t snd_intro_night = 25;
constexpr int32_t snd_intro_wind = 26;
constexpr int32_t snd_intro_page = 27;
constexpr int32_t snd_intro_chime_1 = 28;
constexpr int32_t snd_intro_chime_2 = 29;
constexpr int32_t snd_intro_slide = 30;
// Ends the unbroken run of sound numbers that began at 0. The numbers 32, 33, 40 and 64 have no
// constant here.
constexpr int32_t snd_inventory_full = 31;
// Number 34 but row 32 of kSounds: from here on a sound's number and its place in the array
// differ.
constexpr int32_t snd_beam_charge = 34;
// Not to be confused with the snd_beam_hit_ sounds at 20 to 23.
constexpr int32_t snd_beam_loop = 35;
// The other music, for the hub and the menu, is numbered apart from the biome pieces at 2 to 7.
constexpr int32_t mus_hub = 36;
constexpr int32_t mus_menu = 37;
// snd_card_hover and snd_card_click at 0 and 1 are another pair with like names.
constexpr int32_t snd_ui_hover = 38;
constexpr int32_t snd_ui_click = 39;
constexpr int32_t snd_net_swing = 41;
// Four consecutive numbers, 42 to 45; snd_pickup_1 follows at once, so an offset of 4 would
// silently play a sound of another group.
constexpr int32_t snd_orbital_1 = 42;
constexpr int32_t snd_orbital_2 = 43;
constexpr int32_t snd_orbital_3 = 44;
constexpr int32_t snd_orbital_4 = 45;
// Three consecutive numbers, 46 to 48, followed by the jumps.
constexpr int32_t snd_pickup_1 = 46;
constexpr int32_t snd_pickup_2 = 47;
constexpr int32_t snd_pickup_3 = 48;
// Only two jump sounds, 49 and 50; 51 is snd_footstep.
constexpr int32_t snd_jump_1 = 49;
constexpr int32_t snd_jump_2 = 50;
constexpr int32_t snd_footstep = 51;
constexpr int32_t snd_sit = 52;
constexpr int32_t snd_stand = 53;
// Three consecutive numbers, 54 to 56.
constexpr int32_t snd_flap_1 = 54;
constexpr int32_t snd_flap_2 = 55;
constexpr int32_t snd_flap_3 = 56;
constexpr int32_t snd_flight_buy = 57;
// A second _loop sound, besides snd_beam_loop at 35.
constexpr int32_t snd_well_loop = 58;
constexpr int32_t snd_overlay_open = 59;
// Three consecutive numbers, 60 to 62; the next one, 63, is snd_node_buy.
constexpr int32_t snd_zap_1 = 60;
constexpr int32_t snd_zap_2 = 61;
constexpr int32_t snd_zap_3 = 62;
constexpr int32_t snd_node_buy = 63;
constexpr int32_t snd_depart = 65;
constexpr int32_t snd_tree_enter = 66;
// Number and name only: the table asks nothing else of a sound, such as its length. It has 63
// rows, while the highest number is 66.
inline constexpr vnl::AssetUse kSounds[] = {
    {snd_card_hover, "snd_card_hover"},
    {snd_card_click, "snd_card_click"},
    {mus_biome_2, "mus_biome_2"},
    {mus_biome_3, "mus_biome_3"},
    {mus_biome_1_a, "mus_biome_1_a"},
    {mus_biome_1_b, "mus_biome_1_b"},
    {mus_biome_1_c, "mus_biome_1_c"},
    {mus_biome_1_d, "mus_biome_1_d"},
    {snd_ending_start, "snd_ending_start"},
    {snd_block_break, "snd_block_break"},
    {snd_well_transfer, "snd_well_transfer"},
    {snd_relic_near, "snd_relic_near"},
    {snd_refuse, "snd_refuse"},
    {snd_button_press, "snd_button_press"},
    {snd_button_step, "snd_button_step"},
    {snd_elevator_motor, "snd_elevator_motor"},
    {snd_elevator_arrive, "snd_elevator_arrive"},
    {snd_catch, "snd_catch"},
    {snd_portal, "snd_portal"},
    {snd_relic_buy, "snd_relic_buy"},
    {snd_beam_hit_1, "snd_beam_hit_1"},
    {snd_beam_hit_2, "snd_beam_hit_2"},
    {snd_beam_hit_3, "snd_beam_hit_3"},
    {snd_beam_hit_4, "snd_beam_hit_4"},
    {snd_node_reveal, "snd_node_reveal"},
    {snd_intro_night, "snd_intro_night"},
    {snd_intro_wind, "snd_intro_wind"},
    {snd_intro_page, "snd_intro_page"},
    {snd_intro_chime_1, "snd_intro_chime_1"},
    {snd_intro_chime_2, "snd_intro_chime_2"},
    {snd_intro_slide, "snd_intro_slide"},
    {snd_inventory_full, "snd_inventory_full"},
    {snd_beam_charge, "snd_beam_charge"},
    {snd_beam_loop, "snd_beam_loop"},
    {mus_hub, "mus_hub"},
    {mus_menu, "mus_menu"},
    {snd_ui_hover, "snd_ui_hover"},
    {snd_ui_click, "snd_ui_click"},
    {snd_net_swing, "snd_net_swing"},
    {snd_orbital_1, "snd_orbital_1"},
    {snd_orbital_2, "snd_orbital_2"},
    {snd_orbital_3, "snd_orbital_3"},
    {snd_orbital_4, "snd_orbital_4"},
    {snd_pickup_1, "snd_pickup_1"},
    {snd_pickup_2, "snd_pickup_2"},
    {snd_pickup_3, "snd_pickup_3"},
    {snd_jump_1, "snd_jump_1"},
    {snd_jump_2, "snd_jump_2"},
    {snd_footstep, "snd_footstep"},
    {snd_sit, "snd_sit"},
    {snd_stand, "snd_stand"},
    {snd_flap_1, "snd_flap_1"},
    {snd_flap_2, "snd_flap_2"},
    {snd_flap_3, "snd_flap_3"},
    {snd_flight_buy, "snd_flight_buy"},
    {snd_well_loop, "snd_well_loop"},
    {snd_overlay_open, "snd_overlay_open"},
    {snd_zap_1, "snd_zap_1"},
    {snd_zap_2, "snd_zap_2"},
    {snd_zap_3, "snd_zap_3"},
    {snd_node_buy, "snd_node_buy"},
    {snd_depart, "snd_depart"},
    {snd_tree_enter, "snd_tree_enter"},
};

// Shaders (manifest section 4): uniforms as name:form (1 to 4 floats, i an
// int, [N] a float array), then the samplers.
constexpr int32_t shd_ruzovazo_outline_4dir_1px = 0;
// Same two uniforms as the 4dir_1px and 8dir_2px outline shaders, so the three can be exchanged
// without touching the code that sets them.
constexpr int32_t shd_ruzovazo_outline_8dir_1px = 1;
constexpr int32_t shd_ruzovazo_outline_8dir_2px = 2;
// The one plain shadow shader that takes u_vShadowColor, as 4 floats. The shadow_only and the
// three combined shadow shaders below have just u_vTexel and u_vShadowDelta, so a colour cannot be
// handed to them.
constexpr int32_t shd_ruzovazo_shadow = 3;
// In kShaders this and the eight other ruzovazo shaders have names starting with two underscores,
// which the constants leave out. The string, not the constant, is what the data must use.
constexpr int32_t shd_ruzovazo_shadow_only = 4;
// With the next two, takes only the texel size and the shadow's offset: two uniforms of 2 floats,
// and neither an outline nor a shadow colour.
constexpr int32_t shd_ruzovazo_shadow_4dir_1px = 5;
constexpr int32_t shd_ruzovazo_shadow_8dir_1px = 6;
constexpr int32_t shd_ruzovazo_shadow_8dir_2px = 7;
// The largest interface in the table: 28 uniforms and no sampler. Three are float arrays of fixed
// length, u_aDataFields with 21 and u_aBezier and u_fTypewriterWindowArray with 6 each, and three
// are ints, u_iTypewriterUseLines, u_iTypewriterMethod and u_iTypewriterCharMax. Changing a length
// means changing the shader, this row and the code that fills the array together. The numbers 8 to
// 14 before it have no constant.
constexpr int32_t shd_ruzovazo_text = 15;
// u_path_points holds 64 floats, which is room for 32 points if a point takes two; u_point_count
// beside it is an int.
constexpr int32_t shd_tutorial_line = 16;
// u_glow_color has 4 floats here but 3 in shd_skill_node, so the same call does not serve both.
constexpr int32_t shd_wing_glow = 17;
// Mixes two ways of naming: u_pixelEnabled and u_pixelSize, but iTime and iResolution without the
// prefix.
constexpr int32_t shd_tree_bg = 18;
// The three biome background shaders have the same row: seven uniforms and the samplers
// u_texSprite1 to u_texSprite3, with a 4-float u_uvSprite for each sampler. Code that draws one
// can draw the others. u_stretch_int is one float despite its name.
constexpr int32_t shd_biome1_bg = 19;
// The three biome tile shaders also have one common row. u_pixelMode and u_lightCount are ints;
// u_lightPosRange and u_lightColor are arrays of 24 floats, so both arrays and the count have to
// be kept in step. The mask comes in through the sampler u_maskTex.
constexpr int32_t shd_biome1_tiles = 20;
// Same row as shd_biome1_bg. Backgrounds have the odd numbers 19, 21 and 23, tiles the even ones
// 20, 22 and 24.
constexpr int32_t shd_biome2_bg = 21;
// Same row as shd_biome1_tiles; a uniform added to one has to be added to all three if they are to
// stay interchangeable.
constexpr int32_t shd_biome2_tiles = 22;
constexpr int32_t shd_biome3_bg = 23;
constexpr int32_t shd_biome3_tiles = 24;
// The first of 29 shd_tr_ shaders. All of them take u_progress as one float, but little else is
// common: look up each row for how it names time, resolution and the second picture. This one has
// u_time, u_resolution and the sampler u_texture_new, and its u_color_plasma is 4 floats.
constexpr int32_t shd_tr_black_hole = 25;
// Its sampler is called u_new_room, not u_texture_new. Six shd_tr_ shaders use that name: this
// one, hollow purple, the two neon ones, organic roots and plasma lightning.
constexpr int32_t shd_tr_blizzard = 26;
// u_ink_color is given as an array of 3 floats, [3], and not as the form 3 that the colours of
// most other shaders have. The two are set in different ways, so the code has to follow the row.
constexpr int32_t shd_net_stroke = 27;
// Two samplers, u_maskTex and u_revealTex; u_revealDiv and u_revealSize go with the second by
// name.
constexpr int32_t shd_hub_fog_of_war = 28;
// Shares u_camPos, u_camSize, u_mapSize, u_tileSize and u_maskTex with the biome tile shaders, but
// has u_pixelSettings with 3 floats in place of their u_pixelScale and u_pixelMode, and takes no
// lights.
constexpr int32_t shd_hub_terrain = 29;
// u_points is an array of 64 floats with the int u_pointCount beside it. As the array's length is
// fixed, the count is what tells how much of it is in use.
constexpr int32_t shd_bolt = 30;
// Ten uniforms, none of them a time, so the picture depends on u_progress and the settings alone.
// The second picture comes through u_texture_new.
constexpr int32_t shd_tr_cinema_bokeh = 31;
// The smallest of the shd_tr_ rows: u_progress and u_mod_type, with no resolution and no sampler.
constexpr int32_t shd_tr_classic_fade = 32;
// Five uniforms and u_texture_new; it takes no time.
constexpr int32_t shd_tr_crt_collapse = 33;
// The only row that calls its sampler u_tex_new_room. u_mode and u_crystal_type are choices by
// name, yet both are passed as floats.
constexpr int32_t shd_tr_shards = 34;
// u_pixel_mode is one float here, while u_pixelMode of the biome tile shaders is an int and
// spelled differently.
constexpr int32_t shd_upgrade_tree = 35;
// Nine uniforms without a time. u_dither_pattern and u_wave_mode are floats, not ints.
constexpr int32_t shd_tr_dither_wave = 36;
// Has a u_progress as the shd_tr_ shaders do, but is not one of them: its u_time and u_color
// belong to a drawing without a second picture.
constexpr int32_t shd_energy_bar = 37;
// Mixes u_progress with iResolution and iTime. Four shd_tr_ shaders do so: this one, the two neon
// ones and plasma lightning. Setting u_time or u_resolution would miss them.
constexpr int32_t shd_tr_fire_tornado = 38;
// Thirteen uniforms, among them three colours of 3 floats, and no sampler, so it has no second
// picture to blend in. Unlike the fire tornado it uses u_time and u_resolution.
constexpr int32_t shd_tr_fire_vortex = 39;
// Two samplers, u_texture_new and then u_texture_metal. u_teeth_count and u_use_custom_texture are
// floats though their names suggest a count and a switch. The number 40 before it has no constant.
constexpr int32_t shd_tr_gears_mesh = 41;
// Four uniforms and no sampler; u_direction is a float.
constexpr int32_t shd_tr_glitch = 42;
// u_trail is an array of 20 floats and u_color one of 3. No count goes with the trail, so all 20
// are part of the interface.
constexpr int32_t shd_glow_trail = 43;
// u_grassColor and u_groundColor are float arrays [3], and u_pixelMode is a float. It has
// u_resolution next to iTime, so neither naming style covers the whole row.
constexpr int32_t shd_hub_grass = 44;
// The only row with the sampler u_tex_live. Four colours of 3 floats each, then u_params, u_phases
// and u_styles, each packing two values into one uniform; swapping the two would go unnoticed by
// this table.
constexpr int32_t shd_tr_hole = 45;
// Twenty uniforms, the most of the shd_tr_ shaders, and two samplers, u_new_room and u_noise_tex.
// The two noise settings are packed into 3 floats each.
constexpr int32_t shd_tr_hollow_purple = 46;
// iTime, u_pixelSettings, u_camPos and u_stretch_int, all of which shd_intro_bg and
// shd_hub_fog_ocean take as well, together with uniforms of their own.
constexpr int32_t shd_hub_bg = 47;
// Adds the player's position and velocity, 2 floats each, to the common background uniforms.
// u_fade_int and u_stretch_int are floats in spite of their endings.
constexpr int32_t shd_hub_fog_ocean = 48;
// Seven uniforms and no sampler; u_ink_color has 4 floats, where shd_net_stroke has an array of 3
// under the same name.
constexpr int32_t shd_tr_ink = 49;
// The uniforms of shd_hub_bg plus u_night_factor and u_orb_alpha. The number 50 before it has no
// constant.
constexpr int32_t shd_intro_bg = 51;
// Nine uniforms and no sampler. It has both u_angle and u_direction, which are separate settings.
constexpr int32_t shd_tr_laser = 52;
// u_isHit is a float, so it is set as 0.0 or 1.0 and not as an int. Its one sampler is u_noiseTex,
// spelled unlike u_noise_tex and u_noise_texture in other rows.
constexpr int32_t shd_beam = 53;
// Seven uniforms for a single light and no array, in contrast to the biome tile shaders, which
// take their lights 24 floats at a time.
constexpr int32_t shd_light = 54;
// Its one sampler is u_font_atlas, so it gets no second picture under the names the other shd_tr_
// shaders use. Three colours of 3 floats.
constexpr int32_t shd_tr_matrix = 55;
// Two samplers, u_title_texture and u_butterfly_texture, but only the second has its uvs passed
// in, through the 4 floats of u_butterfly_uvs.
constexpr int32_t shd_menu_bg = 56;
// Five uniforms with neither a time nor a sampler; u_blur_center is 2 floats.
constexpr int32_t shd_tr_zoom_blur = 57;
// Thirteen uniforms, with iResolution and iTime and the sampler u_new_room. u_phase_timings and
// u_mech_steps hold two values each, and u_blades_num is a float.
constexpr int32_t shd_tr_neon_gate = 58;
// Shares the naming of shd_tr_neon_gate but has only seven uniforms; u_count is a float.
constexpr int32_t shd_tr_neon_zatvor = 59;
// u_nodes has 26 floats and u_trail_nodes 416, which is 16 times 26, so the two lengths go
// together and a change to the first calls for a new second one. u_trail_head is the one int; the
// settings after it are floats.
constexpr int32_t shd_net_mesh = 60;
// Only u_time; nothing about the net's shape is handed over.
constexpr int32_t shd_net_thrown = 61;
// A third spelling: u_iTime and u_iResolution, with both prefixes. Fourteen uniforms, among them
// three colours of 3 floats and the two end points.
constexpr int32_t shd_orbital = 62;
// Nine uniforms and u_new_room. The colours are simply u_color and u_glow, 3 floats each.
constexpr int32_t shd_tr_organic_roots = 63;
// Eleven uniforms without a time. The two shadows have a _w and an _a each, back and front, all
// single floats.
constexpr int32_t shd_tr_page = 64;
// The sampler u_pattern_texture comes first and u_texture_new second, the other way round than in
// the rows of the gears and the portal. It takes no resolution, and its u_pattern_scale is 2
// floats, while shd_tr_page has 1 under that name. The number 65 before it has no constant.
constexpr int32_t shd_tr_pattern_wave = 66;
// Eight uniforms and no sampler, and no time either.
constexpr int32_t shd_tr_pixel_blur = 67;
// Six uniforms, with iResolution and iTime, and u_new_room as its sampler.
constexpr int32_t shd_tr_plasma_lightning = 68;
// u_movement_type is an int, the only one among the shd_tr_ shaders; the modes and types of the
// others are floats. Two samplers, u_texture_new and u_noise_texture.
constexpr int32_t shd_tr_portal = 69;
// Three uniforms and no sampler of its own.
constexpr int32_t shd_post = 70;
// u_wind_params packs 4 floats, in addition to the single u_wind_force and u_impulse.
constexpr int32_t shd_rope = 71;
// Eight uniforms without a time or a sampler. u_physics packs 3 floats and u_angles 2. The numbers
// 72 and 73 before it have no constant.
constexpr int32_t shd_tr_shatter = 74;
// Six uniforms and u_texture_new; u_num_strips is a float.
constexpr int32_t shd_tr_shredder_snap = 75;
// Only u_time and u_pixelated; there is no colour among its uniforms.
constexpr int32_t shd_skill_lines = 76;
// u_glow_color has 3 floats, not the 4 of shd_wing_glow; u_fill_progress is a single float.
constexpr int32_t shd_skill_node = 77;
// u_use_texture_noise is a float next to the one sampler, u_noise_tex, and both colours have 4
// floats. The number 78 before it has no constant.
constexpr int32_t shd_tr_spiral = 79;
// Only u_time, as with shd_net_thrown.
constexpr int32_t shd_hub_sun = 80;
// u_life and a colour of 3 floats; shd_bolt also has a u_life.
constexpr int32_t shd_tile_flash = 81;
// Eleven uniforms and u_texture_new. u_enable_aberration and u_splash_type are floats. The number
// 82 before it has no constant, and this is the highest shader number.
constexpr int32_t shd_tr_wave = 83;
// One row per constant, as number, name, uniforms and samplers. Names within a string are
// separated by single spaces, so a split literal would need its space kept. An empty last string
// means that the code sets no extra texture. The uniform names have to match the shader's letter
// for letter, case included, and the form has to match the call that sets it: u_x:3 and u_x:[3]
// are not the same.
inline constexpr vnl::ShaderUse kShaders[] = {
    {shd_ruzovazo_outline_4dir_1px, "__shd_ruzovazo_outline_4dir_1px",
     "u_vTexel:2 u_vOutlineColor:3",
     ""},
    {shd_ruzovazo_outline_8dir_1px, "__shd_ruzovazo_outline_8dir_1px",
     "u_vTexel:2 u_vOutlineColor:3",
     ""},
    {shd_ruzovazo_outline_8dir_2px, "__shd_ruzovazo_outline_8dir_2px",
     "u_vTexel:2 u_vOutlineColor:3",
     ""},
    {shd_ruzovazo_shadow, "__shd_ruzovazo_shadow",
     "u_vTexel:2 u_vShadowDelta:2 u_vShadowColor:4",
     ""},
    {shd_ruzovazo_shadow_only, "__shd_ruzovazo_shadow_only",
     "u_vTexel:2 u_vShadowDelta:2",
     ""},
    {shd_ruzovazo_shadow_4dir_1px, "__shd_ruzovazo_shadow_4dir_1px",
     "u_vTexel:2 u_vShadowDelta:2",
     ""},
    {shd_ruzovazo_shadow_8dir_1px, "__shd_ruzovazo_shadow_8dir_1px",
     "u_vTexel:2 u_vShadowDelta:2",
     ""},
    {shd_ruzovazo_shadow_8dir_2px, "__shd_ruzovazo_shadow_8dir_2px",
     "u_vTexel:2 u_vShadowDelta:2",
     ""},
    {shd_ruzovazo_text, "__shd_ruzovazo_text",
     "u_fTime:1 u_vColourBlend:4 u_fBlinkState:1 u_vGradient:4 u_vSkew:2 u_vFlash:4 u_vRegionActive:2 u_vRegionColour:4 u_aDataFields:[21] u_aBezier:[6] u_iTypewriterUseLines:i u_iTypewriterMethod:i u_iTypewriterCharMax:i u_fTypewriterWindowArray:[6] u_fTypewriterSmoothness:1 u_vTypewriterStartPos:2 u_vTypewriterStartScale:2 u_fTypewriterStartRotation:1 u_fTypewriterAlphaDuration:1 u_vShadowOffsetAndSoftness:3 u_vShadowColour:4 u_vOutlineColour:3 u_fOutlineThickness:1 u_vTexel:2 u_fSDFRange:1 u_fSDFThicknessOffset:1 u_fSecondDraw:1 u_fRenderType:1",
     ""},
    {shd_tutorial_line, "shd_tutorial_line",
     "u_time:1 u_rect_pos:2 u_rect_size:2 u_path_points:[64] u_point_count:i",
     ""},
    {shd_wing_glow, "shd_wing_glow",
     "u_uvs:4 u_texel:2 u_glow_color:4 u_time:1",
     ""},
    {shd_tree_bg, "shd_tree_bg",
     "u_pixelEnabled:1 u_pixelSize:1 iTime:1 iResolution:2",
     ""},
    {shd_biome1_bg, "shd_biome1_bg",
     "u_uvSprite1:4 u_uvSprite2:4 u_uvSprite3:4 iTime:1 u_camPos:2 u_stretch_int:1 u_pixelSettings:3",
     "u_texSprite1 u_texSprite2 u_texSprite3"},
    {shd_biome1_tiles, "shd_biome1_tiles",
     "iTime:1 u_camPos:2 u_camSize:2 u_mapSize:2 u_tileSize:1 u_pixelScale:1 u_pixelMode:i u_lightCount:i u_lightPosRange:[24] u_lightColor:[24]",
     "u_maskTex"},
    {shd_biome2_bg, "shd_biome2_bg",
     "u_uvSprite1:4 u_uvSprite2:4 u_uvSprite3:4 iTime:1 u_camPos:2 u_stretch_int:1 u_pixelSettings:3",
     "u_texSprite1 u_texSprite2 u_texSprite3"},
    {shd_biome2_tiles, "shd_biome2_tiles",
     "iTime:1 u_camPos:2 u_camSize:2 u_mapSize:2 u_tileSize:1 u_pixelScale:1 u_pixelMode:i u_lightCount:i u_lightPosRange:[24] u_lightColor:[24]",
     "u_maskTex"},
    {shd_biome3_bg, "shd_biome3_bg",
     "u_uvSprite1:4 u_uvSprite2:4 u_uvSprite3:4 iTime:1 u_camPos:2 u_stretch_int:1 u_pixelSettings:3",
     "u_texSprite1 u_texSprite2 u_texSprite3"},
    {shd_biome3_tiles, "shd_biome3_tiles",
     "iTime:1 u_camPos:2 u_camSize:2 u_mapSize:2 u_tileSize:1 u_pixelScale:1 u_pixelMode:i u_lightCount:i u_lightPosRange:[24] u_lightColor:[24]",
     "u_maskTex"},
    {shd_tr_black_hole, "shd_tr_black_hole",
     "u_progress:1 u_resolution:2 u_time:1 u_center:2 u_force:1 u_swirl:1 u_color_plasma:4",
     "u_texture_new"},
    {shd_tr_blizzard, "shd_tr_blizzard",
     "u_progress:1 u_resolution:2 u_time:1 u_wind_angle:1 u_density:1 u_flake_scale:1 u_whiteout_power:1 u_snow_color:3 u_crossfade_width:1",
     "u_new_room"},
    {shd_net_stroke, "shd_net_stroke",
     "u_bbox:4 u_pivot:2 u_radius:1 u_angle_start:1 u_arc_angle:1 u_sweep:1 u_fade:1 u_line_width:1 u_ink_color:[3] u_opacity:1 u_time:1 u_pixelate_enable:1 u_pixel_size:1 u_dither_enable:1",
     ""},
    {shd_hub_fog_of_war, "shd_hub_fog_of_war",
     "iTime:1 u_camPos:2 u_camSize:2 u_mapSize:2 u_tileSize:1 u_playerPos:2 u_revealDiv:1 u_revealSize:2",
     "u_maskTex u_revealTex"},
    {shd_hub_terrain, "shd_hub_terrain",
     "iTime:1 u_camPos:2 u_camSize:2 u_mapSize:2 u_tileSize:1 u_pixelSettings:3",
     "u_maskTex"},
    {shd_bolt, "shd_bolt",
     "u_uvs:4 u_time:1 u_life:1 u_pointCount:i u_points:[64] u_boundsSize:2 u_thickness:1 u_maxDisplacement:1 u_colorCore:3 u_colorGlow:3",
     ""},
    {shd_tr_cinema_bokeh, "shd_tr_cinema_bokeh",
     "u_flash_color:3 u_lens_phase_1:1 u_distortion:1 u_progress:1 u_resolution:2 u_max_radius:1 u_threshold:1 u_boost:1 u_bias:1 u_flash_brightness:1",
     "u_texture_new"},
    {shd_tr_classic_fade, "shd_tr_classic_fade",
     "u_progress:1 u_mod_type:1",
     ""},
    {shd_tr_crt_collapse, "shd_tr_crt_collapse",
     "u_progress:1 u_resolution:2 u_scanline_intensity:1 u_aberration:1 u_bend:1",
     "u_texture_new"},
    {shd_tr_shards, "shd_tr_shards",
     "u_progress:1 u_resolution:2 u_angle:1 u_mode:1 u_crystal_type:1 u_crystal_scale:1 u_refract_power:1 u_border_glow:1 u_strip_width:1 u_crystal_color:3",
     "u_tex_new_room"},
    {shd_upgrade_tree, "shd_upgrade_tree",
     "u_time:1 u_resolution:2 u_pixel_size:1 u_pixel_mode:1",
     ""},
    {shd_tr_dither_wave, "shd_tr_dither_wave",
     "u_progress:1 u_resolution:2 u_wave_width:1 u_glow_color:3 u_glow_power:1 u_dither_scale:1 u_dither_pattern:1 u_wave_mode:1 u_wave_angle:1",
     "u_texture_new"},
    {shd_energy_bar, "shd_energy_bar",
     "u_time:1 u_progress:1 u_color:3 u_pixelate_enable:1 u_resolution:2 u_pixel_size:1",
     ""},
    {shd_tr_fire_tornado, "shd_tr_fire_tornado",
     "u_progress:1 iResolution:2 iTime:1",
     "u_texture_new"},
    {shd_tr_fire_vortex, "shd_tr_fire_vortex",
     "u_progress:1 u_resolution:2 u_time:1 u_trail_length:1 u_fire_scale:1 u_fire_speed:1 u_haze_strength:1 u_color_core:3 u_color_mid:3 u_color_edge:3 u_vortex_mode:1 u_angle:1 u_char_width:1",
     ""},
    {shd_tr_gears_mesh, "shd_tr_gears_mesh",
     "u_progress:1 u_resolution:2 u_mode:1 u_teeth_count:1 u_metal_color:3 u_metal_dark:3 u_echo_width:1 u_body_style:1 u_use_custom_texture:1 u_texture_scale:1 u_heat_intensity:1 u_heat_radius:1",
     "u_texture_new u_texture_metal"},
    {shd_tr_glitch, "shd_tr_glitch",
     "u_progress:1 u_resolution:2 u_time:1 u_direction:1",
     ""},
    {shd_glow_trail, "shd_glow_trail",
     "u_resolution:2 u_trail:[20] u_radius:1 u_glow:1 u_color:[3]",
     ""},
    {shd_hub_grass, "shd_hub_grass",
     "iTime:1 u_camPos:2 u_stretch_int:1 u_grassColor:[3] u_groundColor:[3] u_pixelMode:1 u_pixelSize:1 u_ditherAmount:1 u_colorSteps:1 u_resolution:2",
     ""},
    {shd_tr_hole, "shd_tr_hole",
     "u_progress:1 u_time:1 u_resolution:2 u_color_wall1:3 u_color_edges:3 u_color_glow:3 u_color_bg:3 u_params:2 u_phases:2 u_styles:2",
     "u_tex_live"},
    {shd_tr_hollow_purple, "shd_tr_hollow_purple",
     "u_progress:1 u_resolution:2 u_time:1 u_shake_strength:1 u_orbit_speed:1 u_distort:1 u_wave_width:1 u_color_a:3 u_color_b:3 u_color_merge:3 u_ball_size:1 u_orbit_count:1 u_orbit_size:1 u_orbit_radius:1 u_spiral_mode:1 u_spiral_turns:1 u_trail_width:1 u_fog_density:1 u_noise_ball_params:3 u_noise_fog_params:3",
     "u_new_room u_noise_tex"},
    {shd_hub_bg, "shd_hub_bg",
     "iTime:1 u_pixelSettings:3 u_camPos:2 u_stretch_int:1",
     ""},
    {shd_hub_fog_ocean, "shd_hub_fog_ocean",
     "iTime:1 u_camPos:2 u_stretch_int:1 u_fade_int:1 u_playerPos:2 u_playerVel:2 u_holeRadius:1 u_aspectRatio:1 u_uvRect:4 u_pixelSettings:3",
     ""},
    {shd_tr_ink, "shd_tr_ink",
     "u_progress:1 u_resolution:2 u_time:1 u_mode:1 u_angle:1 u_ink_scale:1 u_ink_color:4",
     ""},
    {shd_intro_bg, "shd_intro_bg",
     "iTime:1 u_camPos:2 u_stretch_int:1 u_pixelSettings:3 u_night_factor:1 u_orb_alpha:1",
     ""},
    {shd_tr_laser, "shd_tr_laser",
     "u_progress:1 u_resolution:2 u_time:1 u_angle:1 u_laser_color:3 u_shape_mode:1 u_glow_intensity:1 u_glow_pos:1 u_direction:1",
     ""},
    {shd_beam, "shd_beam",
     "u_time:1 u_colorCore:3 u_colorGlow:3 u_isHit:1",
     "u_noiseTex"},
    {shd_light, "shd_light",
     "u_lightPos:2 u_lightColor:3 u_lightIntensity:1 u_lightRadius:1 u_lightAngle:1 u_lightFOV:1 u_lightSoftness:1",
     ""},
    {shd_tr_matrix, "shd_tr_matrix",
     "u_progress:1 u_resolution:2 u_time:1 u_grid_scale:1 u_trail_length:1 u_matrix_color:3 u_glow_color:3 u_direction:1 u_bg_fade_color:3",
     "u_font_atlas"},
    {shd_menu_bg, "shd_menu_bg",
     "u_time:1 u_resolution:2 u_butterfly_uvs:4",
     "u_title_texture u_butterfly_texture"},
    {shd_tr_zoom_blur, "shd_tr_zoom_blur",
     "u_progress:1 u_resolution:2 u_max_blur:1 u_zoom_power:1 u_blur_center:2",
     ""},
    {shd_tr_neon_gate, "shd_tr_neon_gate",
     "u_progress:1 iResolution:2 iTime:1 u_blades_num:1 u_metal_color:3 u_plate_grooves:1 u_max_delay:1 u_phase_timings:2 u_mech_steps:2 u_neon_power:1 u_smoke_power:1 u_neon_mode:1 u_neon_color:3",
     "u_new_room"},
    {shd_tr_neon_zatvor, "shd_tr_neon_zatvor",
     "u_progress:1 iResolution:2 iTime:1 u_count:1 u_spin:1 u_color:3 u_metal_color:3",
     "u_new_room"},
    {shd_net_mesh, "shd_net_mesh",
     "u_bbox:4 u_nodes:[26] u_trail_nodes:[416] u_mesh_width:1 u_time:1 u_intensity:1 u_net_color:3 u_glow_color:3 u_cell_count:2 u_speed:1 u_seed:1 u_trail_head:i u_pixelate_enable:1 u_pixel_size:1 u_dither_enable:1",
     ""},
    {shd_net_thrown, "shd_net_thrown",
     "u_time:1",
     ""},
    {shd_orbital, "shd_orbital",
     "u_iTime:1 u_iResolution:2 u_alpha:1 u_phase:1 u_start_pos:2 u_end_pos:2 u_width:1 u_color_core:3 u_color_plasma:3 u_color_aura:3 u_pixel_enable:1 u_pixel_scale:1 u_dither_strength:1 u_color_depth:1",
     ""},
    {shd_tr_organic_roots, "shd_tr_organic_roots",
     "u_progress:1 u_resolution:2 u_time:1 u_mode:1 u_color:3 u_glow:3 u_scale:1 u_distort:1 u_angle:1",
     "u_new_room"},
    {shd_tr_page, "shd_tr_page",
     "u_progress:1 u_resolution:2 u_corner:1 u_pattern:1 u_pattern_scale:1 u_back_color_1:3 u_back_color_2:3 u_shadow_back_w:1 u_shadow_back_a:1 u_shadow_front_w:1 u_shadow_front_a:1",
     "u_texture_new"},
    {shd_tr_pattern_wave, "shd_tr_pattern_wave",
     "u_progress:1 u_mode:1 u_direction:1 u_angle:1 u_use_sprite:1 u_pattern_scale:2 u_unfold_mode:1",
     "u_pattern_texture u_texture_new"},
    {shd_tr_pixel_blur, "shd_tr_pixel_blur",
     "u_progress:1 u_resolution:2 u_direction:1 u_max_pixel_size:1 u_max_blur_amount:1 u_flash_intensity:1 u_flash_color:3 u_rgb_split:1",
     ""},
    {shd_tr_plasma_lightning, "shd_tr_plasma_lightning",
     "u_progress:1 iResolution:2 iTime:1 u_mode:1 u_angle:1 u_color:3",
     "u_new_room"},
    {shd_tr_portal, "shd_tr_portal",
     "u_progress:1 u_resolution:2 u_time:1 u_color_edge:4 u_color_inner:4 u_movement_type:i u_movement_angle:1",
     "u_texture_new u_noise_texture"},
    {shd_post, "shd_post",
     "u_saturation:1 u_resolution:2 u_intensity:1",
     ""},
    {shd_rope, "shd_rope",
     "u_time:1 u_wind_force:1 u_impulse:1 u_perspective:1 u_uvs:4 u_wind_params:4",
     ""},
    {shd_tr_shatter, "shd_tr_shatter",
     "u_progress:1 u_resolution:2 u_grid:2 u_epicenter:2 u_physics:3 u_crack_width:1 u_highlight:3 u_angles:2",
     ""},
    {shd_tr_shredder_snap, "shd_tr_shredder_snap",
     "u_progress:1 u_resolution:2 u_wind_strength:1 u_mode:1 u_angle:1 u_num_strips:1",
     "u_texture_new"},
    {shd_skill_lines, "shd_skill_lines",
     "u_time:1 u_pixelated:1",
     ""},
    {shd_skill_node, "shd_skill_node",
     "u_uvs:4 u_glow_color:3 u_time:1 u_fill_progress:1",
     ""},
    {shd_tr_spiral, "shd_tr_spiral",
     "u_progress:1 u_resolution:2 u_time:1 u_base_color:4 u_edge_color:4 u_wave_width:1 u_turns:1 u_side_distort:1 u_angle_factor:1 u_use_texture_noise:1",
     "u_noise_tex"},
    {shd_hub_sun, "shd_hub_sun",
     "u_time:1",
     ""},
    {shd_tile_flash, "shd_tile_flash",
     "u_life:1 u_color:3",
     ""},
    {shd_tr_wave, "shd_tr_wave",
     "u_progress:1 u_resolution:2 u_time:1 u_pixel_size:1 u_mode:1 u_angle:1 u_enable_aberration:1 u_water_distort:1 u_glow_color:3 u_splash_type:1 u_lens_strength:1",
     "u_texture_new"},
};

// Fonts (manifest section 5): every one raster.
constexpr int32_t ruzovazo_fallback_font = 0;
// Used for the menu texts, the tooltip headings and the digit row of the hud. It is not in
// kNameLookups, so the code reaches it by this number only.
constexpr int32_t fnt_menu = 1;
// A single row of kTextList names it, the title. Any other text drawn in it needs a row of its
// own, or its characters go unchecked.
constexpr int32_t fnt_title = 2;
// Looked up by name as well. The slime's lines and the damage popup are its rows, six in all;
// their markup says fnt_main_small_out, but the font checked is this one.
constexpr int32_t fnt_main_small = 3;
// The font of most rows in kTextList, and looked up by name through kNameLookups. Texts whose
// markup starts with [fnt_main_out] are listed under it too.
constexpr int32_t fnt_main = 4;
// One row only, "39", so the characters checked for it are 3 and 9.
constexpr int32_t fnt_counts = 5;
// Used by the three tutorial texts together with fnt_main, as these change font in the middle.
// Every character of such a text has to be in both fonts. It is also looked up by name.
constexpr int32_t fnt_main_big = 6;
// The last value is true in all seven rows: the fonts are raster ones. Renaming a font touches
// this table, the rows of kTextList, the markup inside the texts and, for four of the fonts,
// kNameLookups.
inline constexpr vnl::FontUse kFonts[] = {
    {ruzovazo_fallback_font, "ruzovazo_fallback_font", true},
    {fnt_menu, "fnt_menu", true},
    {fnt_title, "fnt_title", true},
    {fnt_main_small, "fnt_main_small", true},
    {fnt_main, "fnt_main", true},
    {fnt_counts, "fnt_counts", true},
    {fnt_main_big, "fnt_main_big", true},
};

// Tile sets (manifest section 3).
constexpr int32_t ts_world = 0;
// kTileMaps uses it for both hub maps, with 2 as the tile count, while ts_world has 7.
constexpr int32_t ts_hub = 1;
// Number and name only; how many tiles a set needs is written per map in kTileMaps.
inline constexpr vnl::AssetUse kTileSets[] = {
    {ts_world, "ts_world"},
    {ts_hub, "ts_hub"},
};

// Particle systems (manifest section 7).
constexpr int32_t ps_hub_motes = 0;
// The two hub systems are 0 and 1, the feathers 2 and 3, the cave ones 4 and 5 and the well 6,
// without gaps.
constexpr int32_t ps_hub_spray = 1;
constexpr int32_t ps_flap_feathers = 2;
constexpr int32_t ps_jump_feathers = 3;
constexpr int32_t ps_cave_spores = 4;
constexpr int32_t ps_cave_dust = 5;
constexpr int32_t ps_well_burst = 6;
// Here the numbers run from 0 to 6 without gaps, so number and place in the array agree.
inline constexpr vnl::AssetUse kParticleSystems[] = {
    {ps_hub_motes, "ps_hub_motes"},
    {ps_hub_spray, "ps_hub_spray"},
    {ps_flap_feathers, "ps_flap_feathers"},
    {ps_jump_feathers, "ps_jump_feathers"},
    {ps_cave_spores, "ps_cave_spores"},
    {ps_cave_dust, "ps_cave_dust"},
    {ps_well_burst, "ps_well_burst"},
};

// Animation curves (manifest section 8).
constexpr int32_t ac_inventory_bounce = 0;
// The only curve. A second one needs its own constant and a second pair of braces here.
inline constexpr vnl::AssetUse kCurves[] = {{ac_inventory_bounce, "ac_inventory_bounce"}};

// Objects (manifest section 9); true: the code creates it at run time.
constexpr int32_t obj_anchor_bottom = 0;
// Neither anchor has an event in GAME_CODE_MANIFEST. Other code can only use them through their
// number, for example to find their instances.
constexpr int32_t obj_anchor_top = 1;
// Has Create_0, Step_0 and Draw_0 in GAME_CODE_MANIFEST.
constexpr int32_t obj_animated_text = 2;
// A single event, Draw_0, so it has no code here that sets up its state first.
constexpr int32_t obj_bg_tree = 3;
// The three biom_ backgrounds have Create_0 and Draw_0, and their numbers alternate with the tile
// objects: 4, 6 and 8 against 5, 7 and 9.
constexpr int32_t obj_biom_1_bg = 4;
// Create_0, Draw_0 and CleanUp_0, as for the two other biome tile objects. What Create makes and
// CleanUp frees has to be changed in all three alike.
constexpr int32_t obj_biom_1_tiles = 5;
constexpr int32_t obj_biom_2_bg = 6;
constexpr int32_t obj_biom_2_tiles = 7;
constexpr int32_t obj_biom_3_bg = 8;
constexpr int32_t obj_biom_3_tiles = 9;
// Only Create_0 as an event, but four scripts carry its name: get_block_from_pool,
// init_pool_block, destroy_tile and spawn_particle. Its work is therefore started by calls from
// other code.
constexpr int32_t obj_biom_control = 10;
// No event in the manifest. The three biome tile objects each list their own Create, Draw and
// CleanUp.
constexpr int32_t obj_biom_tiles_parent = 11;
// Five events, of which Draw_0 stands near the end of the list, away from PreCreate_0, Create_0,
// Step_0 and Draw_75.
constexpr int32_t obj_biome_select_menu = 12;
// Create_0 and Step_0, with no drawing event in the list.
constexpr int32_t obj_board = 13;
// Marked true in kObjects. It has PreCreate_0, Create_0 and Step_0 but neither a draw nor a
// clean-up event; obj_fish has the same set.
constexpr int32_t obj_butterfly = 14;
// Only PreCreate_0, so its code runs once per instance; obj_camera_trigger is the same.
constexpr int32_t obj_camera_region = 15;
// The one object whose only event is Step_0.
constexpr int32_t obj_camera_target = 16;
constexpr int32_t obj_camera_trigger = 17;
// Its step is Step_2 and not the Step_0 most objects have, and it also has Create_0, Other_4,
// Draw_64 and CleanUp_0. obj_parallax_manager is the only other object with Step_2.
constexpr int32_t obj_camera = 18;
// Created by code. Besides Create_0, Step_0 and Draw_75 there is the script
// obj_damage_popups_add_damage that bears its name.
constexpr int32_t obj_damage_popups = 19;
// KeyPress_81 and Draw_64 only. Its texts are the ones kTextList leaves out, so Drawn must not be
// used on them.
constexpr int32_t obj_debug_gui = 20;
// Marked true, while obj_elevator after it is false: the button comes from code, the elevator from
// a room.
constexpr int32_t obj_elevator_button = 21;
// Create_0, Step_0 and Draw_0, with the script obj_elevator_approach listed between the first two.
constexpr int32_t obj_elevator = 22;
// Marked false. It has Create_0, Step_0, Draw_0 and CleanUp_0, whereas obj_butterfly and obj_fish,
// which are marked true, have no draw or clean-up event of their own.
constexpr int32_t obj_enemy_par = 23;
// Create_0, Step_0 and CleanUp_0, so something made in Create may need freeing even though nothing
// is drawn.
constexpr int32_t obj_enemy_spawner = 24;
constexpr int32_t obj_fish = 25;
// Draws in two events, Draw_0 and Draw_75, as does obj_glass_relic; of the relics only this one
// has a PreCreate_0.
constexpr int32_t obj_fly_relic = 26;
// Create_0, Step_0 and Draw_0.
constexpr int32_t obj_fly_swarm = 27;
// Draw_0 and Draw_75 like obj_fly_relic, but no PreCreate_0.
constexpr int32_t obj_glass_relic = 28;
// Draws only in Draw_75, after Create_0 and Step_0.
constexpr int32_t obj_glow_trail = 29;
// Has no event in the manifest, and its name breaks the nearly alphabetical order of the objects:
// it stands between glow_trail and hand_laser. The numbers are fixed by this list, so it can't be
// moved to tidy up.
constexpr int32_t obj_pause_keep = 30;
// Created by code, with six events: PreCreate_0, Create_0, Step_0, Draw_0, Other_10 and CleanUp_0.
constexpr int32_t obj_hand_laser = 31;
// Created by code. Its Other_4 stands in the manifest before the net projectile's functions and
// the rest of its events after them, so both places have to be looked at. Unlike obj_hand_laser it
// has no PreCreate_0.
constexpr int32_t obj_hand_net = 32;
// Of the three relics the only one without a Draw_0; it draws in Draw_75.
constexpr int32_t obj_hole_relic = 33;
// Only Draw_0.
constexpr int32_t obj_hub_bg_render = 34;
// Only PreCreate_0, where obj_hub_fish has Create_0 and Step_0.
constexpr int32_t obj_hub_bugs = 35;
// Create_0, Step_0, Draw_0 and CleanUp_0, the same four as obj_hub_tile_render.
constexpr int32_t obj_hub_fg_fog_and_ocean = 36;
constexpr int32_t obj_hub_fish = 37;
// Create_0 and Draw_0, without a step; obj_hub_mayak_sun is alike.
constexpr int32_t obj_hub_grass_render = 38;
constexpr int32_t obj_hub_mayak_sun = 39;
constexpr int32_t obj_hub_tile_render = 40;
// Create_0 and Alarm_0, the same pair as obj_outro_tr. obj_transition is the only other object
// with an alarm.
constexpr int32_t obj_init_tr = 41;
// Draws in both Draw_0 and Draw_64, and has Create_0, Step_0 and CleanUp_0 as well.
constexpr int32_t obj_intro_controller = 42;
// Has a Step_0, which obj_light_controller lacks; both have Create_0, Draw_73 and CleanUp_0. A fix
// to the shared events of one may be needed in the other.
constexpr int32_t obj_light_controller_intro = 43;
constexpr int32_t obj_light_controller = 44;
// PreCreate_0 and Step_0; the two other light objects, obj_light_source and obj_mayak_light, have
// PreCreate_0 alone.
constexpr int32_t obj_light_intro = 45;
constexpr int32_t obj_light_source = 46;
// Create_0, Step_0 and Draw_64, the same three as obj_pause.
constexpr int32_t obj_main_menu = 47;
constexpr int32_t obj_mayak_light = 48;
// Create_0, Draw_0 and CleanUp_0, with a script of its own name that Create or Draw can call to
// bake the title surface.
constexpr int32_t obj_menu_bg = 49;
// Create_0, Step_0 and Other_4; it draws nothing.
constexpr int32_t obj_music_controller = 50;
// Marked false in kObjects, though scripts named scr_spawn_net_projectile and
// scr_recycle_net_projectile exist. It has Create_0, Step_0, Other_10, Draw_0 and CleanUp_0.
constexpr int32_t obj_net_projectile = 51;
// Create_0, Step_0 and Other_10, and no drawing event. The script
// obj_orbital_laser_effect_activate bears its name, and it is marked false.
constexpr int32_t obj_orbital_laser_effect = 52;
constexpr int32_t obj_outro_tr = 53;
// Create_0 and Step_2; the ParallaxAsset constructor is listed just before them.
constexpr int32_t obj_parallax_manager = 54;
// Created by code, with Create_0 and Step_0 only.
constexpr int32_t obj_particle_pool = 55;
constexpr int32_t obj_pause = 56;
// Marked false, so it has to be placed in a room. Seven events, among them both Other_4 and
// Other_5, which no other object has together.
constexpr int32_t obj_player = 57;
// Created by code, with Create_0, Step_0 and Draw_0; the pool scripts that bear obj_biom_control's
// name are listed just before it.
constexpr int32_t obj_pool_block = 58;
// PreCreate_0, Create_0, Step_0 and Draw_0. The hub's rope units of GAME_HUB_ROPE_UNITS are
// entered separately, as room units and not as events of this object.
constexpr int32_t obj_rope_shader = 59;
// Four scripts with its name are listed before its events. Draw_0 stands apart from the others,
// near the end of the list.
constexpr int32_t obj_shop = 60;
// Only PreCreate_0. The drawing and the logic of the tree are events and scripts of obj_skill_tree
// instead.
constexpr int32_t obj_skill_node = 61;
// Six events: Create_0, Step_0, Other_5, Draw_0, CleanUp_0 and, much further down the list,
// Draw_75. Three scripts with its name find a node, work out its cost and tell whether it can be
// afforded, judging by what they are called from.
constexpr int32_t obj_skill_tree = 62;
constexpr int32_t obj_slime = 63;
// Created by code. Create_0, Alarm_0 and Step_0 stand near the top of the manifest, Draw_64 and
// CleanUp_0 after the wing effect.
constexpr int32_t obj_transition = 64;
// Created by code; draws in both Draw_73 and Draw_64 and has a CleanUp_0.
constexpr int32_t obj_tutorial = 65;
// One of two objects with a key event, KeyPress_77; the other is obj_debug_gui. It draws in
// Draw_75 only.
constexpr int32_t obj_ui = 66;
// PreCreate_0, Create_0, Step_0 and Draw_0. It is not obj_skill_tree, which has number 62.
constexpr int32_t obj_upgrade_tree = 67;
// No event in the manifest; code can only refer to it by number.
constexpr int32_t obj_wall = 68;
// Created by code, and the only object with an Other_7.
constexpr int32_t obj_wing_effect = 69;
constexpr int32_t obj_world_generator = 70;
// Eleven of the 71 rows are true. When code begins or stops creating an object, its flag has to be
// changed here by hand, as nothing ties the two together. The numbers run from 0 to 70 without
// gaps.
inline constexpr vnl::ObjectUse kObjects[] = {
    {obj_anchor_bottom, "obj_anchor_bottom", false},
    {obj_anchor_top, "obj_anchor_top", false},
    {obj_animated_text, "obj_animated_text", false},
    {obj_bg_tree, "obj_bg_tree", false},
    {obj_biom_1_bg, "obj_biom_1_bg", false},
    {obj_biom_1_tiles, "obj_biom_1_tiles", false},
    {obj_biom_2_bg, "obj_biom_2_bg", false},
    {obj_biom_2_tiles, "obj_biom_2_tiles", false},
    {obj_biom_3_bg, "obj_biom_3_bg", false},
    {obj_biom_3_tiles, "obj_biom_3_tiles", false},
    {obj_biom_control, "obj_biom_control", false},
    {obj_biom_tiles_parent, "obj_biom_tiles_parent", false},
    {obj_biome_select_menu, "obj_biome_select_menu", false},
    {obj_board, "obj_board", false},
    {obj_butterfly, "obj_butterfly", true},
    {obj_camera_region, "obj_camera_region", false},
    {obj_camera_target, "obj_camera_target", false},
    {obj_camera_trigger, "obj_camera_trigger", false},
    {obj_camera, "obj_camera", false},
    {obj_damage_popups, "obj_damage_popups", true},
    {obj_debug_gui, "obj_debug_gui", false},
    {obj_elevator_button, "obj_elevator_button", true},
    {obj_elevator, "obj_elevator", false},
    {obj_enemy_par, "obj_enemy_par", false},
    {obj_enemy_spawner, "obj_enemy_spawner", false},
    {obj_fish, "obj_fish", true},
    {obj_fly_relic, "obj_fly_relic", false},
    {obj_fly_swarm, "obj_fly_swarm", false},
    {obj_glass_relic, "obj_glass_relic", false},
    {obj_glow_trail, "obj_glow_trail", false},
    {obj_pause_keep, "obj_pause_keep", false},
    {obj_hand_laser, "obj_hand_laser", true},
    {obj_hand_net, "obj_hand_net", true},
    {obj_hole_relic, "obj_hole_relic", false},
    {obj_hub_bg_render, "obj_hub_bg_render", false},
    {obj_hub_bugs, "obj_hub_bugs", false},
    {obj_hub_fg_fog_and_ocean, "obj_hub_fg_fog_and_ocean", false},
    {obj_hub_fish, "obj_hub_fish", false},
    {obj_hub_grass_render, "obj_hub_grass_render", false},
    {obj_hub_mayak_sun, "obj_hub_mayak_sun", false},
    {obj_hub_tile_render, "obj_hub_tile_render", false},
    {obj_init_tr, "obj_init_tr", false},
    {obj_intro_controller, "obj_intro_controller", false},
    {obj_light_controller_intro, "obj_light_controller_intro", false},
    {obj_light_controller, "obj_light_controller", false},
    {obj_light_intro, "obj_light_intro", false},
    {obj_light_source, "obj_light_source", false},
    {obj_main_menu, "obj_main_menu", false},
    {obj_mayak_light, "obj_mayak_light", false},
    {obj_menu_bg, "obj_menu_bg", false},
    {obj_music_controller, "obj_music_controller", false},
    {obj_net_projectile, "obj_net_projectile", false},
    {obj_orbital_laser_effect, "obj_orbital_laser_effect", false},
    {obj_outro_tr, "obj_outro_tr", false},
    {obj_parallax_manager, "obj_parallax_manager", false},
    {obj_particle_pool, "obj_particle_pool", true},
    {obj_pause, "obj_pause", false},
    {obj_player, "obj_player", false},
    {obj_pool_block, "obj_pool_block", true},
    {obj_rope_shader, "obj_rope_shader", false},
    {obj_shop, "obj_shop", false},
    {obj_skill_node, "obj_skill_node", false},
    {obj_skill_tree, "obj_skill_tree", false},
    {obj_slime, "obj_slime", false},
    {obj_transition, "obj_transition", true},
    {obj_tutorial, "obj_tutorial", true},
    {obj_ui, "obj_ui", false},
    {obj_upgrade_tree, "obj_upgrade_tree", false},
    {obj_wall, "obj_wall", false},
    {obj_wing_effect, "obj_wing_effect", true},
    {obj_world_generator, "obj_world_generator", false},
};

// Rooms (manifest section 10) with the layers the code looks up in them.
constexpr int32_t rm_biome_1 = 0;
// The three biome rooms are 0, 1 and 2, one less than the number in their names, and agree in
// kRooms and kTileMaps. The cards start at 183 for biome 1, so the offsets of the two differ.
constexpr int32_t rm_biome_2 = 1;
constexpr int32_t rm_biome_3 = 2;
// Listed with no layers, like the intro, generation, menu and ending rooms: the code looks none up
// in them.
constexpr int32_t rm_boot = 3;
constexpr int32_t rm_intro = 4;
// The room with the most unit functions after the skill tree: number 0 has a Create, 1 to 38 have
// a PreCreate each. Its two tile layers appear again in kTileMaps, so renaming one means changing
// both tables.
constexpr int32_t rm_lighthouse = 5;
constexpr int32_t rm_generation = 6;
constexpr int32_t rm_main_menu = 7;
constexpr int32_t rm_ending = 8;
// The only room with a creation code of its own in the manifest, vnl_Room_rm_skill_tree_Create,
// besides the 100 block units 0 to 99.
constexpr int32_t rm_skill_tree = 9;
// The third value lists layer names separated by spaces, so a layer whose name contains a space
// could not be written here. Names count to the letter: Tiles_World has a capital W, Tiles_hub a
// small h.
inline constexpr vnl::RoomUse kRooms[] = {
    {rm_biome_1, "rm_biome_1", "Instances Tiles_World"},
    {rm_biome_2, "rm_biome_2", "Instances Tiles_World"},
    {rm_biome_3, "rm_biome_3", "Instances Tiles_World"},
    {rm_boot, "rm_boot", ""},
    {rm_intro, "rm_intro", ""},
    {rm_lighthouse, "rm_lighthouse", "Instances Tiles_hub Tiles_hub_col"},
    {rm_generation, "rm_generation", ""},
    {rm_main_menu, "rm_main_menu", ""},
    {rm_ending, "rm_ending", ""},
    {rm_skill_tree, "rm_skill_tree", "Instances Assets_1"},
};

// The tile maps the code reads: the cave generator fills "Tiles_World" of the
// biome rooms with tiles 0-6 of ts_world over its 625 x 625 cells; the hub's
// code reads its two maps of ts_hub.
inline constexpr vnl::TileMapUse kTileMaps[] = {
    {rm_biome_1, "Tiles_World", 625, 625, ts_world, 7},
    {rm_biome_2, "Tiles_World", 625, 625, ts_world, 7},
    {rm_biome_3, "Tiles_World", 625, 625, ts_world, 7},
    // The hub's terrain and its extra collision, one cell per 16 x 16 pixels
    // of the 2560 x 1440 room, tile 1 solid.
    {rm_lighthouse, "Tiles_hub", 160, 90, ts_hub, 2},
    {rm_lighthouse, "Tiles_hub_col", 160, 90, ts_hub, 2},
};

// Names the code and the text library look up at run time.
inline constexpr vnl::NameLookup kNameLookups[] = {
    {vnl::AssetKind::Font, "ruzovazo_fallback_font"},
    {vnl::AssetKind::Font, "fnt_main"},
    {vnl::AssetKind::Font, "fnt_main_small"},
    {vnl::AssetKind::Font, "fnt_main_big"},
    {vnl::AssetKind::Sprite, "spr_gui_icon_shard"},
    {vnl::AssetKind::Sprite, "spr_gui_icon_shard_1"},
};

// The texts the code draws, with the fonts that draw them, as the text
// table (assets/fonts/texts.txt) has them, in its groups: every character
// must be a glyph of each font, and every row must be a row of the table
// (the data build fails otherwise). A text the code puts together (a name
// and a price, markup and a number) is there as one example of the whole.
// The debug overlay's texts, drawn in the runner's built-in font, are not.
// The array ends in a marker so that it may be empty while the code draws
// none; kTexts leaves the marker out.
inline constexpr vnl::TextUse kTextList[] = {
    // menus
    {"ПРОДОЛЖИТЬ", "fnt_menu"},
    {"НОВАЯ ИГРА", "fnt_menu"},
    {"НАСТРОЙКИ", "fnt_menu"},
    {"ВЫХОД", "fnt_menu"},
    {"В ГЛАВНОЕ МЕНЮ", "fnt_menu"},
    {"ВЫЙТИ ИЗ ИГРЫ", "fnt_menu"},
    {"Общая", "fnt_menu"},
    {"Музыка", "fnt_menu"},
    {"Эффекты", "fnt_menu"},
    {"УДАЛИТЬ СОХРАНЕНИЕ", "fnt_menu"},
    {"Прогресс будет утерян", "fnt_menu"},
    {"ДА", "fnt_menu"},
    {"НЕТ", "fnt_menu"},
    {"ПАУЗА", "fnt_menu"},
    {"ТОЧНО?", "fnt_menu"},
    {"УВЕРЕНЫ?", "fnt_menu"},
    // title
    {"Ashvale", "fnt_title"},
    // hud
    {"Вернуться", "fnt_menu"},
    {"100000", "fnt_main"},
    {"0123456789 /:%", "fnt_main fnt_menu"},
    {"Пыльца", "fnt_main"},
    {"Камень", "fnt_main"},
    {"Серебро", "fnt_main"},
    {"Осколок", "fnt_main"},
    {"Золото", "fnt_main"},
    {"Самоцветы", "fnt_main"},
    {"Сачок [ЛКМ]", "fnt_main"},
    {"Фонарь [ПКМ]", "fnt_main"},
    {"Энергия", "fnt_main"},
    {"бабочка", "fnt_main"},
    {"рыбка", "fnt_main"},
    {"Изменчивая", "fnt_main"},
    {"Ильная", "fnt_main"},
    {"Лазурная", "fnt_main"},
    {"Ярая", "fnt_main"},
    {"Лучезарная", "fnt_main"},
    {"Искрящая", "fnt_main"},
    // loading
    {"ЗАГРУЗКА", "fnt_main"},
    {"Z", "fnt_main"},
    {"[pulse]Нажмите любую кнопку для продолжения", "fnt_main"},
    // tutorial
    {"[fnt_main_big][wave][c_orange]Опять работа?\n\n[fnt_main][/wave][c_white]Призовите лодку", "fnt_main_big fnt_main"},
    {"[fnt_main_big][wave][c_orange]В путь\n\n[fnt_main][/wave][c_white]Поймайте душу в океане", "fnt_main_big fnt_main"},
    {"[fnt_main_big][wave][c_orange]Очищение\n\n[fnt_main][/wave][c_white]Окуните душу в колодце", "fnt_main_big fnt_main"},
    // cards
    {"[fnt_main_out][wave]Океан душ", "fnt_main"},
    {"[fnt_main_out][wave]Пещеры Ордянса", "fnt_main"},
    {"[fnt_main_out][wave]Бесконечное вечное", "fnt_main"},
    {"[fnt_main_out][pulse]Открыть за", "fnt_main"},
    {"[fnt_main_out][c_teal][pulse]Пыль: 150000", "fnt_main"},
    {"Пыли: 150000", "fnt_main"},
    {"[fnt_main_out][c_orange]Ресурсы: [wobble]Лунное серебро", "fnt_main"},
    {"[fnt_main_out][c_orange]Ресурсы: [wobble]Самоцветы", "fnt_main"},
    {"[fnt_main_out][c_orange]Ресурсы: [wobble]Золото", "fnt_main"},
    {"[fnt_main_out][rainbow]Малые Души", "fnt_main"},
    {"[fnt_main_out][rainbow]Средние Души", "fnt_main"},
    {"[fnt_main_out][rainbow]Крупные Души", "fnt_main"},
    {"Отправиться", "fnt_main"},
    // prompts
    {"[E]", "fnt_main"},
    // counts
    {"39", "fnt_counts"},
    // relics
    {"Реликвия забытого королевства", "fnt_main"},
    {"Стеклянная душа какого-то жука \n (Открыт полёт)", "fnt_main"},
    {"Выносливость [0/5]", "fnt_main"},
    {"Регенерация [5/5]", "fnt_main"},
    {"MAX", "fnt_main"},
    {"[pulse]E", "fnt_main"},
    {"[pulse] E 50[pulse]%", "fnt_main"},
    {"[pulse][spr_gui_icon_shard_1] 1", "fnt_main"},
    {"Малиновые очки", "fnt_main"},
    {"Меняют визуальное \nвосприятие мира", "fnt_main"},
    {"Надеть", "fnt_main"},
    {"Снять", "fnt_main"},
    {"[pulse] E 50%", "fnt_main"},
    {"[pulse][spr_gui_icon_shard]2", "fnt_main"},
    {"Если вы читаете это то", "fnt_main"},
    {"СПАСИБО ЗА ИГРУ", "fnt_main"},
    {"Конец", "fnt_main"},
    {"[pulse][spr_gui_icon_shard]200000", "fnt_main"},
    // tooltips
    {"Уровень: ", "fnt_main"},
    {"Макс", "fnt_main"},
    {"Зов", "fnt_menu"},
    {"Фонарь", "fnt_menu"},
    {"Прилив сил", "fnt_menu"},
    {"Атака фонаря", "fnt_menu"},
    {"Обзор", "fnt_menu"},
    {"Массовая атака", "fnt_menu"},
    {"Урон массовой атаки", "fnt_menu"},
    {"Цепной разряд", "fnt_menu"},
    {"Урон молнии", "fnt_menu"},
    {"Число отскоков", "fnt_menu"},
    {"Помощь маяка", "fnt_menu"},
    {"Линза Френеля", "fnt_menu"},
    {"Жгучий свет", "fnt_menu"},
    {"Эффективность фонаря", "fnt_menu"},
    {"Дозор", "fnt_menu"},
    {"Ночной дозор", "fnt_menu"},
    {"Длинная палка", "fnt_menu"},
    {"Бросок сетки", "fnt_menu"},
    {"Добыча камня", "fnt_menu"},
    {"Добыча серебра", "fnt_menu"},
    {"Карманы +", "fnt_menu"},
    {"Лёгкий шаг", "fnt_menu"},
    {"Скорость очищения", "fnt_menu"},
    {"Изобилие серебра", "fnt_menu"},
    {"Добыча кристаллов", "fnt_menu"},
    {"Добыча золота", "fnt_menu"},
    {"Изобилие кристаллов", "fnt_menu"},
    {"Изобилие золота", "fnt_menu"},
    {"Добыча Осколков", "fnt_menu"},
    {"Изобилие осколков", "fnt_menu"},
    {"Привлечение душ", "fnt_menu"},
    {"Сумрачный дозор", "fnt_menu"},
    {"Дневной дозор", "fnt_menu"},
    {"Палка 49.5", "fnt_menu"},
    {"Каждая пылинка на счету", "fnt_menu"},
    {"Слоты колодца", "fnt_menu"},
    {"Одновременная обработка", "fnt_menu"},
    {"Как пёрышко", "fnt_menu"},
    {"Вместимость слотов колодца", "fnt_menu"},
    {"Эффективность сети", "fnt_menu"},
    {"Дальность луча", "fnt_menu"},
    {"Ловец душ", "fnt_menu"},
    {"Испепеляющий взор", "fnt_menu"},
    {"Призыв лодки", "fnt_main"},
    {"Выжигает землю и разгоняет тьму", "fnt_main"},
    {"+50% энергии", "fnt_main"},
    {"+10% за уровень", "fnt_main"},
    {"+30% Радиуса света", "fnt_main"},
    {"+2 чистого урона", "fnt_main"},
    {"+20% за уровень", "fnt_main"},
    {"+50% Радиуса света", "fnt_main"},
    {"+1 цель", "fnt_main"},
    {"+10%", "fnt_main"},
    {"+1% шанс активации", "fnt_main"},
    {"+100", "fnt_main"},
    {"+400", "fnt_main"},
    {"+500", "fnt_main"},
    {"+50% за уровень", "fnt_main"},
    {"+10 чистого урона", "fnt_main"},
    {"+50 чистого урона", "fnt_main"},
    {"+100% за уровень", "fnt_main"},
    {"+1% шанса активации", "fnt_main"},
    {"+20 % ширине света", "fnt_main"},
    {"+100 урона маяка", "fnt_main"},
    {"+100% энергии", "fnt_main"},
    {"Шанс 1% не потратить энергию", "fnt_main"},
    {"+5% скорости атаки", "fnt_main"},
    {"+ 5 к радиусу взмаха", "fnt_main"},
    {"+ 7 к радиусу взмаха", "fnt_main"},
    {"Теперь никто не убежит", "fnt_main"},
    {"+200%", "fnt_main"},
    {"+250%", "fnt_main"},
    {"+100%", "fnt_main"},
    {"+2 слота", "fnt_main"},
    {"+ скорость бега", "fnt_main"},
    {"+15%", "fnt_main"},
    {"+150%", "fnt_main"},
    {"+400%", "fnt_main"},
    {"+500%", "fnt_main"},
    {"+50%", "fnt_main"},
    {"+75%", "fnt_main"},
    {"+5000%", "fnt_main"},
    {"+3000%", "fnt_main"},
    {"Больше бабочек", "fnt_main"},
    {"Больше рыбок", "fnt_main"},
    {"+ 10 к радиусу взмаха", "fnt_main"},
    {"+25% энергии", "fnt_main"},
    {"+50 % получению пыли", "fnt_main"},
    {"+100%  получению пыли", "fnt_main"},
    {"+200% получению пыли", "fnt_main"},
    {"+1 слот", "fnt_main"},
    {"+2 вместимость сумок", "fnt_main"},
    {"+5", "fnt_main"},
    {"+300 чистого урона за уровень", "fnt_main"},
    {"+300% энергии", "fnt_main"},
    {"+15", "fnt_main"},
    {"+30", "fnt_main"},
    {"+5 вместимость сумок", "fnt_main"},
    {"+25%", "fnt_main"},
    {"х8 пойманных душ", "fnt_main"},
    {"х18 Пойманных душ", "fnt_main"},
    {"+300%", "fnt_main"},
    {"+1000 урона маяка", "fnt_main"},
    // slime
    {"[fnt_main_small_out] [wobble] Пу-пу-пу", "fnt_main_small"},
    {"[fnt_main_small_out] [wobble] Чистим - чистим", "fnt_main_small"},
    {"[fnt_main_small_out] [wobble] жух-жух-жух", "fnt_main_small"},
    {"[fnt_main_small_out] [wobble] БУ! Испугался?", "fnt_main_small"},
    {"[fnt_main_small_out] [wobble] До блеска!", "fnt_main_small"},
    // popups
    {"[fnt_main_small_out] [rainbow] [pulse] 5050", "fnt_main_small"},
    // demo
    {"Привет! Это текст с тенью и движением.", "fnt_main"},
    {nullptr, nullptr}};
// Leaves out the marker with its null text and font. Loops over kTexts therefore need no null
// check, while Drawn, which goes over kTextList, does.
inline constexpr std::span<const vnl::TextUse> kTexts(kTextList, std::size(kTextList) - 1);

// A literal the code draws, or a piece of one, checked when the code is
// compiled: it must be part of a text of kTexts, or the build stops here
// ("a drawn text that kTexts lacks"). Every drawn literal with letters goes
// through it; numbers and punctuation put between pieces need not.
consteval const char* Drawn(const char* text) {
    // Compares bytes, so case, spaces and line breaks all count. "+50%" passes, being part of
    // "+50% энергии", but a piece running over the end of one text into the next is in neither of
    // them. Only the text is checked here, not whether it is drawn in a font its row names.
    const std::string_view piece(text);
    for (const vnl::TextUse& use : kTextList) {
        // The marker's null text has to be skipped before a string_view is made of it, which would
        // not be allowed at compile time. The caller gets its own pointer back, so the call can
        // stand wherever the literal stood.
        if (use.text != nullptr && std::string_view(use.text).find(piece) != std::string_view::npos) return text;
    }
    // A consteval function runs at compile time only, so reaching this throw is a compile error
    // and never an exception in the running game.
    throw "a drawn text that kTexts lacks";
}

}  // namespace game
