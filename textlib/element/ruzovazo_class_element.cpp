// __ruzovazo_class_element: the library's public object for one string. The
// first construction fills the class statics (the library state and the
// element cache's four containers themselves, then the method table bound in
// its order); every construction computes the cache name, flushes a live
// element that the name still names, enters the element in the cache and
// sets every field to its starting value. Also `flush`, which the collision
// rule calls.
#include "runner/core/value_ops.h"
#include "textlib/font/ruzovazo_font.h"
#include "textlib/textlib.h"

// Builds text elements for the script runtime and keeps them in a cache that all of them share
// through the class statics. A construction runs in a fixed order: statics, cache name, removal of
// an older holder of that name, registration, starting fields. The older element has to go first,
// because flush deletes the dictionary entry by name and would otherwise delete the newcomer's.
// One cache array holds elements strongly; the dictionary and a second array hold weak references,
// so being listed there does not keep an element alive. The last function publishes the
// constructor as a global, which scripts need before they can create an element.
VNL_GLOBAL(__ruzovazo_class_element);
VNL_VAR(__ruzovazo_state);
VNL_VAR(__state);
VNL_VAR(__cache_state);
// Strong references: an entry here keeps its element alive even when no script holds it. Flush
// deletes these entries, after which the element lives only as long as something else refers to
// it.
VNL_VAR(__ecache_array);
// Maps a cache name to a weak reference, so an entry can outlast the element it points to. That is
// why a lookup goes through LiveUnflushed and the stored value is not used directly.
VNL_VAR(__ecache_dict);
// Weak references in order of construction. Flush does not touch this array or the name array, so
// code that walks them has to expect elements that are flushed or already collected.
VNL_VAR(__ecache_weak_array);
VNL_VAR(__ecache_name_array);
// Read from the library state at construction and copied into __last_drawn, so an element that has
// not been drawn yet starts from the state's present value and not from zero.
VNL_VAR(__frames);
VNL_VAR(__default_font);
// The runtime's millisecond clock, read once per construction. An element built at 5000 starts
// with __animation_time 5000, so elements built at different moments start with different times.
VNL_VAR(current_time);
VNL_VAR(flush);
VNL_VAR(__text);
VNL_VAR(__unique_id);
// The exact dictionary key under which the element was registered. Flush deletes by this field, so
// changing it after registration would leave the old entry in place and might delete another
// element's.
VNL_VAR(__cache_name);
VNL_VAR(__flushed);
VNL_VAR(__model_cache_name_dirty);
VNL_VAR(__model_cache_name);
VNL_VAR(__model);
VNL_VAR(__last_drawn);
VNL_VAR(__freeze);
VNL_VAR(__preprocessorFunc);
// Taken from the state's __default_font at construction; assigning a new default later does not
// alter the field in elements that already exist.
VNL_VAR(__starting_font);
// The only colour here whose starting value passes through the library's colour conversion;
// __blend_colour and __flash_colour take the same number directly.
VNL_VAR(__starting_colour);
VNL_VAR(__starting_halign);
VNL_VAR(__starting_valign);
VNL_VAR(__blend_colour);
VNL_VAR(__blend_alpha);
VNL_VAR(__skew_x);
VNL_VAR(__skew_y);
VNL_VAR(__gradient_colour);
VNL_VAR(__gradient_alpha);
VNL_VAR(__flash_colour);
VNL_VAR(__flash_alpha);
VNL_VAR(__randomize_animation);
VNL_VAR(__allow_text_getter);
VNL_VAR(__allow_glyph_data_getter);
VNL_VAR(__allow_line_data_getter);
VNL_VAR(__origin_x);
VNL_VAR(__origin_y);
VNL_VAR(__pre_scale);
VNL_VAR(__post_xscale);
VNL_VAR(__post_yscale);
VNL_VAR(__post_angle);
VNL_VAR(__matrix_dirty);
VNL_VAR(__matrix);
// Starts undefined while __matrix starts as an identity matrix, so it can't be used in matrix
// arithmetic until something has assigned it.
VNL_VAR(__matrix_inverse);
VNL_VAR(__matrix_x);
VNL_VAR(__matrix_y);
VNL_VAR(__wrap_apply);
// The wrap limits and the line height limits start at -1, while the scale_to_box sizes start at 0.
// A test for the starting state therefore has to use the right number for each group.
VNL_VAR(__wrap_max_width);
VNL_VAR(__wrap_max_height);
VNL_VAR(__wrap_per_char);
VNL_VAR(__wrap_no_pages);
VNL_VAR(__wrap_max_scale);
VNL_VAR(__scale_to_box_dirty);
VNL_VAR(__scale_to_box_width);
VNL_VAR(__scale_to_box_height);
VNL_VAR(__scale_to_box_maximise);
VNL_VAR(__scale_to_box_scale);
VNL_VAR(__line_height_min);
VNL_VAR(__line_height_max);
// Starts as the string "100%", unlike the numeric line height fields beside it, so a reader has to
// handle text here before doing any arithmetic.
VNL_VAR(__line_spacing);
VNL_VAR(__visual_bboxes);
VNL_VAR(__page);
VNL_VAR(__ignore_command_tags);
VNL_VAR(__template);
// Each element gets its own six-entry array of zeros, separate from the one in
// __tw_reveal_window_array. Sharing one array would make a write for one purpose or element show
// up in another.
VNL_VAR(__bezier_array);
VNL_VAR(__bezier_using);
// Starts undefined and not 0, which keeps "no value given" distinct from a reveal of zero.
VNL_VAR(__tw_reveal);
VNL_VAR(__tw_reveal_window_array);
VNL_VAR(__animation_time);
VNL_VAR(__animation_speed);
VNL_VAR(__animation_blink_state);
VNL_VAR(__padding_l);
VNL_VAR(__padding_t);
VNL_VAR(__padding_r);
VNL_VAR(__padding_b);
VNL_VAR(__sdf_shadow_colour);
VNL_VAR(__sdf_shadow_alpha);
VNL_VAR(__sdf_shadow_xoffset);
VNL_VAR(__sdf_shadow_yoffset);
VNL_VAR(__sdf_shadow_softness);
VNL_VAR(__sdf_outline_colour);
VNL_VAR(__sdf_outline_thickness);
VNL_VAR(__bidi_hint);
VNL_VAR(__z);
VNL_VAR(__region_active);
VNL_VAR(__region_glyph_start);
VNL_VAR(__region_glyph_end);
VNL_VAR(__region_colour);
VNL_VAR(__region_blend);
VNL_VAR(__bbox_dirty);
VNL_VAR(__bbox_matrix);
// The raw and axis-aligned sizes start at 1 while the edges and corners start at 0. Until the box
// is computed, the width can't be derived from the edges: right minus left gives 0 where the width
// field says 1.
VNL_VAR(__bbox_raw_width);
VNL_VAR(__bbox_raw_height);
VNL_VAR(__bbox_aabb_left);
VNL_VAR(__bbox_aabb_top);
VNL_VAR(__bbox_aabb_right);
VNL_VAR(__bbox_aabb_bottom);
VNL_VAR(__bbox_aabb_width);
VNL_VAR(__bbox_aabb_height);
VNL_VAR(__bbox_obb_x0);
VNL_VAR(__bbox_obb_y0);
VNL_VAR(__bbox_obb_x1);
VNL_VAR(__bbox_obb_y1);
VNL_VAR(__bbox_obb_x2);
VNL_VAR(__bbox_obb_y2);
VNL_VAR(__bbox_obb_x3);
VNL_VAR(__bbox_obb_y3);
VNL_FUNC(array_create);
VNL_FUNC(array_delete);
VNL_FUNC(array_length);
VNL_FUNC(array_push);
VNL_FUNC(matrix_build_identity);
VNL_FUNC(string);
// The variable_struct functions serve where a member name exists only as a string at run time,
// such as the cache name "default:Hi" or a name from the method table; the VNL_VAR links need a
// name fixed in the source.
VNL_FUNC(variable_struct_get);
VNL_FUNC(variable_struct_remove);
VNL_FUNC(variable_struct_set);
VNL_FUNC(weak_ref_alive);
VNL_FUNC(weak_ref_create);

namespace ruzovazo_class_element {

// The element's methods in binding order, one row per method name; a row
// whose function is not written yet binds nothing.
struct MethodRow {
    // The member name under which scripts find the method, so its spelling is part of the public
    // interface. It points to a string literal, which lives for the whole run and is never freed.
    const char* name;
    // A null pointer makes SetStatics pass over the row, so no member of that name is created on
    // the statics.
    ScriptFunction function;
};

// The names and functions are paired by hand and nothing checks that they match. The fixed size
// makes an extra row a compile error, but a row too few compiles: the last entry is then zeroed
// and skipped for its null function. If a name appeared twice, the later row would replace the
// earlier one. The trailing numbers only help to keep the order and have no effect at run time.
const MethodRow kMethods[92] = {
    {"draw", vnl_Script___ruzovazo_class_element_draw},                                                                         // 1
    {"starting_format", vnl_Script___ruzovazo_class_element_starting_format},                                                              // 2
    {"align", vnl_Script___ruzovazo_class_element_align},                                                                        // 3
    {"blend", vnl_Script___ruzovazo_class_element_blend},                                                                        // 4
    {"gradient", vnl_Script___ruzovazo_class_element_gradient},                                                                     // 5
    {"fog", vnl_Script___ruzovazo_class_element_fog},                                                                          // 6
    {"flash", vnl_Script___ruzovazo_class_element_flash},                                                                        // 7
    {"origin", vnl_Script___ruzovazo_class_element_origin},                                                                       // 8
    {"transform", vnl_Script___ruzovazo_class_element_transform},                                                                    // 9
    {"scale", vnl_Script___ruzovazo_class_element_scale},                                                                        // 10
    {"skew", vnl_Script___ruzovazo_class_element_skew},                                                                         // 11
    {"scale_to_box", vnl_Script___ruzovazo_class_element_scale_to_box},                                                                 // 12
    {"wrap", vnl_Script___ruzovazo_class_element_wrap},                                                                         // 13
    {"fit_to_box", vnl_Script___ruzovazo_class_element_fit_to_box},                                                                   // 14
    {"pin_guide_width", vnl_Script___ruzovazo_class_element_pin_guide_width},                                                              // 15
    {"line_height", vnl_Script___ruzovazo_class_element_line_height},                                                                  // 16
    {"line_spacing", vnl_Script___ruzovazo_class_element_line_spacing},                                                                 // 17
    {"padding", vnl_Script___ruzovazo_class_element_padding},                                                                      // 18
    {"visual_bboxes", vnl_Script___ruzovazo_class_element_visual_bboxes},                                                                // 19
    {"bezier", vnl_Script___ruzovazo_class_element_bezier},                                                                       // 20
    {"right_to_left", vnl_Script___ruzovazo_class_element_right_to_left},                                                                // 21
    {"region_detect", nullptr},                                                                // 22
    {"region_set_active", nullptr},                                                            // 23
    {"region_get_active", nullptr},                                                            // 24
    {"region_clear", nullptr},                                                                 // 25
    {"region_get_bboxes", nullptr},                                                            // 26
    {"__update_bbox_matrix", vnl_Script___ruzovazo_class_element___update_bbox_matrix},                                                         // 27
    {"get_left", vnl_Script___ruzovazo_class_element_get_left},                                                                     // 28
    {"get_top", vnl_Script___ruzovazo_class_element_get_top},                                                                      // 29
    {"get_right", vnl_Script___ruzovazo_class_element_get_right},                                                                    // 30
    {"get_bottom", vnl_Script___ruzovazo_class_element_get_bottom},                                                                   // 31
    {"get_width", vnl_Script___ruzovazo_class_element_get_width},                                                                    // 32
    {"get_height", vnl_Script___ruzovazo_class_element_get_height},                                                                   // 33
    {"get_bbox", vnl_Script___ruzovazo_class_element_get_bbox},                                                                     // 34
    {"get_bbox_revealed", vnl_Script___ruzovazo_class_element_get_bbox_revealed},                                                            // 35
    {"page", vnl_Script___ruzovazo_class_element_page},                                                                         // 36
    {"get_page", vnl_Script___ruzovazo_class_element_get_page},                                                                     // 37
    {"get_pages", vnl_Script___ruzovazo_class_element_get_pages},                                                                    // 38
    {"get_page_count", vnl_Script___ruzovazo_class_element_get_page_count},                                                               // 39
    {"on_last_page", vnl_Script___ruzovazo_class_element_on_last_page},                                                                 // 40
    {"get_wrapped", vnl_Script___ruzovazo_class_element_get_wrapped},                                                                  // 41
    {"get_text", vnl_Script___ruzovazo_class_element_get_text},                                                                     // 42
    {"get_line_data", vnl_Script___ruzovazo_class_element_get_line_data},                                                                // 43
    {"get_glyph_data", vnl_Script___ruzovazo_class_element_get_glyph_data},                                                               // 44
    {"get_glyph_count", vnl_Script___ruzovazo_class_element_get_glyph_count},                                                              // 45
    {"get_line_count", vnl_Script___ruzovazo_class_element_get_line_count},                                                               // 46
    {"pre_update_typist", vnl_Script___ruzovazo_class_element_pre_update_typist},                                                            // 47
    {"reveal", vnl_Script___ruzovazo_class_element_reveal},                                                                       // 48
    {"get_reveal", vnl_Script___ruzovazo_class_element_get_reveal},                                                                   // 49
    {"animation_tick_speed", vnl_Script___ruzovazo_class_element_animation_tick_speed},                                                         // 50
    {"set_animation_time", vnl_Script___ruzovazo_class_element_set_animation_time},                                                           // 51
    {"get_animation_time", vnl_Script___ruzovazo_class_element_get_animation_time},                                                           // 52
    {"animation_speed", vnl_Script___ruzovazo_class_element_animation_speed},                                                              // 53
    {"get_animation_speed", vnl_Script___ruzovazo_class_element_get_animation_speed},                                                          // 54
    {"is_animated", vnl_Script___ruzovazo_class_element_is_animated},                                                                  // 55
    {"animation_sync", vnl_Script___ruzovazo_class_element_animation_sync},                                                               // 56
    {"animation_wave", vnl_Script___ruzovazo_class_element_animation_wave},                                                               // 57
    {"animation_shake", vnl_Script___ruzovazo_class_element_animation_shake},                                                              // 58
    {"animation_rainbow", vnl_Script___ruzovazo_class_element_animation_rainbow},                                                            // 59
    {"animation_wobble", vnl_Script___ruzovazo_class_element_animation_wobble},                                                             // 60
    {"animation_pulse", vnl_Script___ruzovazo_class_element_animation_pulse},                                                              // 61
    {"animation_wheel", vnl_Script___ruzovazo_class_element_animation_wheel},                                                              // 62
    {"animation_cycle", vnl_Script___ruzovazo_class_element_animation_cycle},                                                              // 63
    {"animation_jitter", vnl_Script___ruzovazo_class_element_animation_jitter},                                                             // 64
    {"animation_blink", vnl_Script___ruzovazo_class_element_animation_blink},                                                              // 65
    {"shadow", vnl_Script___ruzovazo_class_element_shadow},                                    // 66
    {"outline", vnl_Script___ruzovazo_class_element_outline},                                  // 67
    {"sdf_shadow", vnl_Script___ruzovazo_class_element_sdf_shadow},                            // 68
    {"sdf_border", vnl_Script___ruzovazo_class_element_sdf_border},                            // 69
    {"sdf_outline", vnl_Script___ruzovazo_class_element_sdf_outline},                          // 70
    {"msdf_shadow", vnl_Script___ruzovazo_class_element_msdf_shadow},                          // 71
    {"msdf_border", vnl_Script___ruzovazo_class_element_msdf_border},                          // 72
    {"msdf_feather", vnl_Script___ruzovazo_class_element_msdf_feather},                        // 73
    {"build", vnl_Script___ruzovazo_class_element_build},                                                                        // 74
    {"refresh", vnl_Script___ruzovazo_class_element_refresh},                                                                      // 75
    {"flush", vnl_Script___ruzovazo_class_element_flush},                                      // 76
    {"preprocessor", nullptr},                                                                 // 77
    {"get_events", nullptr},                                                                   // 78
    {"template", nullptr},                                                                     // 79
    {"ignore_command_tags", vnl_Script___ruzovazo_class_element_ignore_command_tags},                                                          // 80
    {"randomize_animation", vnl_Script___ruzovazo_class_element_randomize_animation},                                                          // 81
    {"allow_text_getter", vnl_Script___ruzovazo_class_element_allow_text_getter},                                                            // 82
    {"allow_glyph_data_getter", vnl_Script___ruzovazo_class_element_allow_glyph_data_getter},                                                      // 83
    {"allow_line_data_getter", vnl_Script___ruzovazo_class_element_allow_line_data_getter},                                                       // 84
    {"z", vnl_Script___ruzovazo_class_element_z},                                                                            // 85
    {"get_z", vnl_Script___ruzovazo_class_element_get_z},                                                                        // 86
    {"overwrite", nullptr},                                                                    // 87
    {"debug_draw_bbox", vnl_Script___ruzovazo_class_element_debug_draw_bbox},                                                              // 88
    {"__get_model", vnl_Script___ruzovazo_class_element___get_model},                          // 89
    {"__set_standard_uniforms", vnl_Script___ruzovazo_class_element___set_standard_uniforms},  // 90
    {"__update_scale_to_box_scale",
     vnl_Script___ruzovazo_class_element___update_scale_to_box_scale},         // 91
    {"__update_matrix", vnl_Script___ruzovazo_class_element___update_matrix},  // 92
};

// The class statics, once per run: the library state, the four cache
// containers (the very objects of the cache state, so that the tick,
// `ruzovazo` and `flush` see what a construction adds), then the methods.
void SetStatics(vnl::Frame& f, const vnl::Value& statics) {
    const vnl::Value system = textlib::System(f);
    const vnl::Value cache = vnl::Member(system, vnl_var___cache_state);
    // The same object goes by two names: __state on the system object and __ruzovazo_state on the
    // statics. This member also tells the constructor that the statics are filled, so it must not
    // be renamed on one side only.
    vnl::SetMember(statics, vnl_var___ruzovazo_state, vnl::Member(system, vnl_var___state));
    // Pointers to the link records let one record name both the member read from the cache state
    // and the member written to the statics, so the two sides can't drift apart.
    for (const LinkRecord* container :
         {&vnl_var___ecache_array, &vnl_var___ecache_dict, &vnl_var___ecache_weak_array,
          &vnl_var___ecache_name_array}) {
        // The statics keep the container they receive here, and this runs once. Code that clears
        // the cache must empty these objects in place; putting a new array or struct into the
        // cache state would leave constructions adding to the old one.
        vnl::SetMember(statics, *container, vnl::Member(cache, *container));
    }
    for (const MethodRow& row : kMethods) {
        // Tested before the method value is made, so a null function is never wrapped. Row 21 is
        // thus followed by row 27, and the names between them stay absent from the statics.
        if (row.function == nullptr) continue;
        vnl::Call(f, vnl_fn_variable_struct_set, statics, row.name,
                  vnl::Method(f, row.function, false));
    }
}

// The live, unflushed element that a cache-dictionary entry names, or
// undefined (no entry, a collected element, or a flushed one).
vnl::Value LiveUnflushed(vnl::Frame& f, const vnl::Value& weak) {
    // The undefined test has to come first: a name without an entry yields undefined, and the
    // short circuit keeps that value from reaching weak_ref_alive, which expects a weak reference.
    if (weak.IsUndefined() || !vnl::Call(f, vnl_fn_weak_ref_alive, weak).Bool())
        return vnl::Value();
    // The target of a weak reference is its "ref" member. It is read only after the alive test, so
    // the flushed check below has an element to look at.
    const vnl::Value element = vnl::Call(f, vnl_fn_variable_struct_get, weak, "ref");
    // Being alive is not enough, since a script may still hold an element that was flushed
    // earlier. Returning undefined for it spares the constructor a collision warning and a
    // pointless flush.
    if (vnl::Member(element, vnl_var___flushed).Bool()) return vnl::Value();
    return element;
}

// A field and the value it starts with.
struct FieldStart {
    // Points to the link record of the member and does not own it; the records outlive the table.
    const LinkRecord* field;
    // Holds a number, boolean, string, array or undefined alike, which lets one table and one loop
    // set fields of different kinds.
    vnl::Value value;
};

}  // namespace ruzovazo_class_element

// flush(): takes the element out of the element cache for good: its name
// leaves the dictionary, every occurrence of it leaves the strong array,
// and it is marked flushed. A flushed element does nothing here.
RValue* vnl_Script___ruzovazo_class_element_flush(CInstance* self, CInstance* other, RValue* result,
                                                  int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_element_flush", self, other, result, argc,
                       argv);
    f.Line(1);
    // This guard protects more than speed. Suppose A held "default:Hi" and was flushed when B took
    // the same name. A second flush on A without this return would delete "default:Hi" again, and
    // the entry is now B's.
    if (vnl::Get(f, vnl_var___flushed).Bool()) return f.Return();
    f.Line(2);
    // Removes whatever entry stands under the name without checking whose it is. The constructor
    // relies on this order: it flushes the older element before it stores its own entry.
    vnl::Call(f, vnl_fn_variable_struct_remove, vnl::Get(f, vnl_var___ecache_dict),
              vnl::Get(f, vnl_var___cache_name));
    f.Line(3);
    const vnl::Value array = vnl::Get(f, vnl_var___ecache_array);
    // The length is taken once, before any deletion, as the number of entries to examine. It can't
    // serve as the index limit as well, because the array shrinks during the walk.
    const int32_t steps = vnl::Call(f, vnl_fn_array_length, array).Int();
    int32_t index = 0;
    // Each step removes the entry at the index or moves past it, so the
    // walk ends inside the array; the length is checked as well.
    for (int32_t step = 0; step < steps && index < vnl::Call(f, vnl_fn_array_length, array).Int();
         ++step) {
        // Compares object identity and not text or cache name, so another element with the same
        // contents stays in the array.
        if (vnl::Index(array, index).Object() == f.SelfObject()) {
            // Deleting shifts the later entries down by one, so the index stays where it is and
            // the next step sees the entry that moved in. With [A, E, E, B] and E flushing itself,
            // the four steps pass A, delete E, delete the second E and pass B, leaving [A, B].
            // Advancing after a deletion would skip the second E.
            vnl::Call(f, vnl_fn_array_delete, array, index, 1);
        } else {
            ++index;
        }
    }
    f.Line(4);
    // Set only after both removals, so if one of them raises an error the element still counts as
    // unflushed and flush can be called again.
    vnl::Set(f, vnl_var___flushed, true);
    return f.Return();
}

// function __ruzovazo_class_element(text, unique_id) constructor.
RValue* vnl_Script___ruzovazo_class_element(CInstance* self, CInstance* other, RValue* result,
                                            int32_t argc, RValue** argv) {
    using namespace ruzovazo_class_element;
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_element", self, other, result, argc, argv);
    vnl::ConstructorEnter(f, vnl_self_vnl_Script___ruzovazo_class_element);
    f.Line(1);
    const vnl::Value statics = vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_class_element);
    // The test looks for the member that SetStatics writes first, so later constructions skip the
    // whole binding. Everything below that reads the containers or the state depends on this
    // having run.
    if (!vnl::HasMember(statics, vnl_var___ruzovazo_state)) SetStatics(f, statics);

    f.Line(2);
    const vnl::Value text = f.Arg(0);
    const vnl::Value uniqueId = f.Arg(1);
    // The text is stored as given, apart from the cache name, so a reader of __text never has to
    // strip the id prefix.
    vnl::Set(f, vnl_var___text, text);
    vnl::Set(f, vnl_var___unique_id, uniqueId);

    // The cache name: "default:" without an id, else the id's text form and
    // ":"; then the text, by the runtime's +, which refuses a non-string
    // text before anything is registered.
    f.Line(4);
    // Not const, because the branch below may replace it and then extend it in place.
    vnl::Value prefix("default:");
    // Only undefined selects the default prefix; an id of 0 or an empty string still counts as an
    // id. Text "Hi" gives "default:Hi" without an id, "7:Hi" with id 7 and ":Hi" with an empty
    // one. Since the id is turned into text, the number 7 and the string "7" lead to the same
    // cache name.
    if (!uniqueId.IsUndefined()) {
        prefix = vnl::Call(f, vnl_fn_string, uniqueId);
        RValue_AddAssign(prefix.Raw(), vnl::Value(":").Raw());
    }
    const vnl::Value cacheName = vnl::Value::Adopt(RValue_Add(prefix.Raw(), text.Raw()));
    // Kept on the element because flush needs the same key later, when the constructor's local
    // value is gone.
    vnl::Set(f, vnl_var___cache_name, cacheName);

    f.Line(5);
    // The element itself has no member of this name; it is found on the class statics, and so is
    // the shared dictionary that flush edits.
    const vnl::Value dict = vnl::Get(f, vnl_var___ecache_dict);
    // Looked up before the new entry is written. Once the name is overwritten, the older element
    // could no longer be found through the dictionary and would stay in the strong array
    // unflushed.
    const vnl::Value older =
        LiveUnflushed(f, vnl::Call(f, vnl_fn_variable_struct_get, dict, cacheName));
    if (!older.IsUndefined()) {
        textlib::Trace(
            f, {"Warning! Flushing element \"", cacheName, "\" due to cache name collision"});
        // Calls flush by its member name on the older element, not on the one being built, so the
        // "flush" row in the method table has to stay bound. Afterwards the name is free and the
        // older element is marked, though a script that holds it still has the object.
        textlib::CallOn(f, older, vnl_var_flush);
    }

    f.Line(6);
    const vnl::Value element = textlib::SelfValue(f);
    // At this point the element has only __text, __unique_id and __cache_name; the other fields,
    // __flushed among them, follow further down. The dictionary gets a weak reference so that the
    // name alone does not keep the element alive.
    vnl::Call(f, vnl_fn_variable_struct_set, vnl::Get(f, vnl_var___ecache_dict), cacheName,
              vnl::Call(f, vnl_fn_weak_ref_create, element));
    // This is the entry that keeps the element alive on the cache's behalf; the weak references on
    // either side of it would not.
    vnl::Call(f, vnl_fn_array_push, vnl::Get(f, vnl_var___ecache_array), element);
    // A second weak reference, separate from the dictionary's, so this entry remains when flush
    // removes the name or a newer element takes it over.
    vnl::Call(f, vnl_fn_array_push, vnl::Get(f, vnl_var___ecache_weak_array),
              vnl::Call(f, vnl_fn_weak_ref_create, element));
    // One name is pushed for each weak reference pushed above, so two arrays of equal length stay
    // aligned by index. A change that adds to one of them has to add to the other.
    vnl::Call(f, vnl_fn_array_push, vnl::Get(f, vnl_var___ecache_name_array), cacheName);

    f.Line(7);
    const vnl::Value state = vnl::Get(f, vnl_var___ruzovazo_state);
    // A default-constructed value is undefined; this one is reused for every field that starts
    // without a value.
    const vnl::Value undefined;
    // The whole table is built before the first field is set, with its calls made in row order. If
    // one of them raises an error, none of these fields has been written. The table must not
    // become static: the identity matrices and six-entry arrays have to be new for each element,
    // and the frame, font and time values have to be read anew at each construction.
    const FieldStart fields[] = {
        {&vnl_var___flushed, false},
        {&vnl_var___model_cache_name_dirty, true},
        {&vnl_var___model_cache_name, undefined},
        {&vnl_var___model, undefined},
        {&vnl_var___last_drawn, vnl::Member(state, vnl_var___frames)},
        {&vnl_var___freeze, false},
        {&vnl_var___preprocessorFunc, undefined},
        {&vnl_var___starting_font, vnl::Member(state, vnl_var___default_font)},
        {&vnl_var___starting_colour,
         vnl::Call(f, vnl_self_vnl_Script___ruzovazo_process_colour, 16777215.0)},
        {&vnl_var___starting_halign, 0.0},
        {&vnl_var___starting_valign, 0.0},
        {&vnl_var___blend_colour, 16777215.0},
        {&vnl_var___blend_alpha, 1.0},
        {&vnl_var___skew_x, 0.0},
        {&vnl_var___skew_y, 0.0},
        {&vnl_var___gradient_colour, 0.0},
        {&vnl_var___gradient_alpha, 0.0},
        {&vnl_var___flash_colour, 16777215.0},
        {&vnl_var___flash_alpha, 0.0},
        {&vnl_var___randomize_animation, false},
        {&vnl_var___allow_text_getter, false},
        {&vnl_var___allow_glyph_data_getter, false},
        {&vnl_var___allow_line_data_getter, false},
        {&vnl_var___origin_x, 0.0},
        {&vnl_var___origin_y, 0.0},
        {&vnl_var___pre_scale, 1.0},
        {&vnl_var___post_xscale, 1.0},
        {&vnl_var___post_yscale, 1.0},
        {&vnl_var___post_angle, 0.0},
        {&vnl_var___matrix_dirty, true},
        {&vnl_var___matrix, vnl::Call(f, vnl_fn_matrix_build_identity)},
        {&vnl_var___matrix_inverse, undefined},
        {&vnl_var___matrix_x, undefined},
        {&vnl_var___matrix_y, undefined},
        {&vnl_var___wrap_apply, false},
        {&vnl_var___wrap_max_width, -1.0},
        {&vnl_var___wrap_max_height, -1.0},
        {&vnl_var___wrap_per_char, false},
        {&vnl_var___wrap_no_pages, false},
        {&vnl_var___wrap_max_scale, 1.0},
        {&vnl_var___scale_to_box_dirty, true},
        {&vnl_var___scale_to_box_width, 0.0},
        {&vnl_var___scale_to_box_height, 0.0},
        {&vnl_var___scale_to_box_maximise, false},
        {&vnl_var___scale_to_box_scale, undefined},
        {&vnl_var___line_height_min, -1.0},
        {&vnl_var___line_height_max, -1.0},
        {&vnl_var___line_spacing, "100%"},
        {&vnl_var___visual_bboxes, false},
        {&vnl_var___page, 0.0},
        {&vnl_var___ignore_command_tags, false},
        {&vnl_var___template, undefined},
        {&vnl_var___bezier_array, vnl::Call(f, vnl_fn_array_create, 6, 0)},
        {&vnl_var___bezier_using, false},
        {&vnl_var___tw_reveal, undefined},
        {&vnl_var___tw_reveal_window_array, vnl::Call(f, vnl_fn_array_create, 6, 0)},
        {&vnl_var___animation_time, vnl::Get(f, vnl_var_current_time)},
        {&vnl_var___animation_speed, 1.0},
        {&vnl_var___animation_blink_state, true},
        {&vnl_var___padding_l, 0.0},
        {&vnl_var___padding_t, 0.0},
        {&vnl_var___padding_r, 0.0},
        {&vnl_var___padding_b, 0.0},
        {&vnl_var___sdf_shadow_colour, 0.0},
        {&vnl_var___sdf_shadow_alpha, 0.0},
        {&vnl_var___sdf_shadow_xoffset, 0.0},
        {&vnl_var___sdf_shadow_yoffset, 0.0},
        {&vnl_var___sdf_shadow_softness, 0.0},
        {&vnl_var___sdf_outline_colour, 0.0},
        {&vnl_var___sdf_outline_thickness, 0.0},
        {&vnl_var___bidi_hint, undefined},
        {&vnl_var___z, 0.0},
        {&vnl_var___region_active, undefined},
        {&vnl_var___region_glyph_start, 0.0},
        {&vnl_var___region_glyph_end, 0.0},
        {&vnl_var___region_colour, 0.0},
        {&vnl_var___region_blend, 0.0},
        {&vnl_var___bbox_dirty, true},
        {&vnl_var___bbox_matrix, vnl::Call(f, vnl_fn_matrix_build_identity)},
        {&vnl_var___bbox_raw_width, 1.0},
        {&vnl_var___bbox_raw_height, 1.0},
        {&vnl_var___bbox_aabb_left, 0.0},
        {&vnl_var___bbox_aabb_top, 0.0},
        {&vnl_var___bbox_aabb_right, 0.0},
        {&vnl_var___bbox_aabb_bottom, 0.0},
        {&vnl_var___bbox_aabb_width, 1.0},
        {&vnl_var___bbox_aabb_height, 1.0},
        {&vnl_var___bbox_obb_x0, 0.0},
        {&vnl_var___bbox_obb_y0, 0.0},
        {&vnl_var___bbox_obb_x1, 0.0},
        {&vnl_var___bbox_obb_y1, 0.0},
        {&vnl_var___bbox_obb_x2, 0.0},
        {&vnl_var___bbox_obb_y2, 0.0},
        {&vnl_var___bbox_obb_x3, 0.0},
        {&vnl_var___bbox_obb_y3, 0.0},
    };
    // Writes to the element and not to the statics, so each instance has its own copy of these
    // members. A field added to the class needs a row in the table above, or it does not exist
    // until some method sets it.
    for (const FieldStart& start : fields) vnl::Set(f, *start.field, start.value);
    return f.Return();
}

RValue* vnl_GlobalScript___ruzovazo_class_element(CInstance* self, CInstance* other, RValue* result,
                                                  int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript___ruzovazo_class_element", self, other, result, argc,
                       argv);
    // Wraps the constructor as a method value in the same way as the table rows and stores it
    // under the class's global name. This only publishes the constructor: no element is created
    // and the statics stay unfilled until the first construction.
    vnl::SetGlobal(vnl_global___ruzovazo_class_element,
                   vnl::Method(f, vnl_Script___ruzovazo_class_element, false));
    return f.Return();
}
