// The library state RuzovazoSystem: __ruzovazo_system builds it on its first
// call, in a fixed order (the struct is the state from the moment it exists,
// so that library code run by the build sees the partial struct), checks
// what the runtime must offer, creates every registry, cache and scratch
// resource, and starts the time source that ticks the library each frame.
// Its global script builds the state at game start, before any room.
#include "textlib/system/ruzovazo_system.h"

#include <string>

#include "runner/core/value_array.h"
#include "runner/core/value_ops.h"
#include "runner/vm/vm_call.h"

// Keeps the library state in a static member of its own script function, so script calls and C++
// callers, who ask through textlib::System, get the same struct. Build passes that struct to
// helper steps, which write their members straight onto it, so a step can rely only on members set
// before it. A failed runtime check or a time source that does not start ends the build there, and
// the members of later steps stay unset. SystemStatic copies single members into the statics of
// the calling script, so a registry map must be changed in place and not swapped for a new one.
VNL_GLOBAL(__ruzovazo_system);
VNL_VAR(_system);
VNL_VAR(__protection_buffer);
VNL_VAR(__protection_map);
VNL_VAR(__protection_grid);
VNL_VAR(__useHandleParse);
VNL_VAR(__vnMightRemoveUnusedAssets);
VNL_VAR(__vnVersionMajor);
VNL_VAR(__vnVersionMinor);
VNL_VAR(__vnVersionPatch);
VNL_VAR(__vnVersionBuild);
VNL_VAR(__defaultPreprocessorFunc);
VNL_VAR(__font_data_map);
VNL_VAR(__sprite_texture_index_map);
VNL_VAR(__sprite_texture_material_map);
VNL_VAR(__material_map);
VNL_VAR(__buffer_a);
VNL_VAR(__buffer_b);
VNL_VAR(__anim_properties);
VNL_VAR(__state);
VNL_VAR(__frames);
VNL_VAR(__default_font);
VNL_VAR(__blink_on_duration);
VNL_VAR(__blink_off_duration);
VNL_VAR(__blink_time_offset);
VNL_VAR(__shader_anim_desync);
VNL_VAR(__shader_anim_desync_to_default);
VNL_VAR(__shader_anim_default);
VNL_VAR(__shader_anim_disabled);
VNL_VAR(__sdf_thickness_offset);
VNL_VAR(__markdown_styles_struct);
VNL_VAR(__sprite_whitelist_map);
VNL_VAR(__sound_whitelist_map);
VNL_VAR(__cache_state);
VNL_VAR(__mcache_dict);
VNL_VAR(__mcache_name_array);
VNL_VAR(__ecache_dict);
VNL_VAR(__ecache_array);
VNL_VAR(__ecache_weak_array);
VNL_VAR(__ecache_name_array);
VNL_VAR(__gc_vbuff_refs);
VNL_VAR(__gc_vbuff_ids);
VNL_VAR(__gc_grid_refs);
VNL_VAR(__gc_grid_ids);
VNL_VAR(__generator_state);
VNL_VAR(__glyph_data);
VNL_VAR(__krutidev_lookup_map);
VNL_VAR(__krutidev_matra_lookup_map);
VNL_VAR(__external_sprite_map);
VNL_VAR(__external_sound_map);
VNL_VAR(__macros_map);
VNL_VAR(__typewriter_events_map);
VNL_VAR(__effects_map);
VNL_VAR(__effects_slash_map);
VNL_VAR(__font_to_texture_group_map);
VNL_FUNC(array_create);
VNL_FUNC(array_length);
VNL_FUNC(asset_get_index);
VNL_FUNC(buffer_create);
VNL_FUNC(ds_grid_create);
VNL_FUNC(ds_map_create);
VNL_FUNC(ds_map_set);
VNL_FUNC(font_exists);
VNL_FUNC(font_get_info);
VNL_FUNC(handle_parse);
VNL_FUNC(real);
VNL_FUNC(shader_is_compiled);
VNL_FUNC(string);
VNL_FUNC(string_copy);
VNL_FUNC(string_delete);
VNL_FUNC(string_pos);
VNL_FUNC(texturegroup_get_fonts);
VNL_FUNC(texturegroup_get_names);
VNL_FUNC(time_source_create);
VNL_FUNC(time_source_start);
VNL_FUNC(variable_struct_get);

namespace {

// Passed by number to buffer_create and time_source_create, so these values must match the
// runtime's own constants.
constexpr int32_t kBufferFixed = 0;
constexpr int32_t kBufferGrow = 1;
constexpr int32_t kTimeSourceRoot = 0;
constexpr int32_t kTimeSourceFrames = 1;
// Length of the animation property array made in step 18.
constexpr int32_t kAnimPropertyCount = 21;

// The effect tags, numbered from 1, in both of their spellings.
constexpr const char* kEffects[][2] = {
    {"wave", "WAVE"},     {"shake", "SHAKE"},   {"rainbow", "RAINBOW"}, {"wobble", "WOBBLE"},
    {"pulse", "PULSE"},   {"wheel", "WHEEL"},   {"cycle", "CYCLE"},     {"jitter", "JITTER"},
    {"blink", "BLINK"},   {"slant", "SLANT"},
};

// Only the names matter here: step 23 registers them as keys with undefined as the value.
constexpr const char* kTypewriterEvents[] = {"pause", "delay", "sync", "speed", "/speed"};

// Returns the handle of a new, empty map; nothing in these steps destroys it, so it lives as long
// as the state that stores it.
vnl::Value NewMap(vnl::Frame& f) { return vnl::Call(f, vnl_fn_ds_map_create); }

// Written as "not less than", so a value equal to the bound passes: 2025 against 2025 gives true.
bool AtLeast(const vnl::Value& value, double bound) {
    const RValue limit = RValue_MakeReal(bound);
    return !RValue_Less(value.Raw(), &limit);
}

// Wraps the number in a runtime value so that the runtime's own equality decides, as it does for
// script code.
bool Equals(const vnl::Value& value, double number) {
    const RValue other = RValue_MakeReal(number);
    return RValue_Equal(value.Raw(), &other);
}

// Steps 6 to 8: what the library cannot run without. False after a fatal
// report (which raises while a game is loaded).
bool CheckRuntime(vnl::Frame& f) {
    f.Line(6);
    if (!vnl::Call(f, vnl_fn_shader_is_compiled, textlib::TextShader()).Bool()) {
        textlib::Error(f, {"Shader failed to compile. Please check your version of Vandrel is compatible\n"
                           "Please report this error if it persists"});
        // Reached only when the report comes back; the false result keeps Build from going on to
        // the time source and the registries.
        return false;
    }
    f.Line(7);
    // Looked up by name at run time, so a font missing from the built game is found out here and
    // not when the first text is drawn. CreateStates stores the same name as the default font.
    const vnl::Value font = vnl::Call(f, vnl_fn_asset_get_index, "ruzovazo_fallback_font");
    if (!vnl::Call(f, vnl_fn_font_exists, font).Bool()) {
        textlib::Error(f, {"Fallback font was not found. This may indicate that unused assets have been stripped "
                           "from the project\nPlease untick \"Automatically remove unused assets when compiling\" "
                           "in Game Options"});
        return false;
    }
    f.Line(8);
    const vnl::Value info = vnl::Call(f, vnl_fn_font_get_info, font);
    // Tests that the field exists, not what it holds: a font whose sdfEnabled is false still
    // passes, and only a runtime that does not report the field fails.
    if (vnl::Call(f, vnl_fn_variable_struct_get, info, "sdfEnabled").IsUndefined()) {
        textlib::Error(f, {"Versions of Vandrel without SDF font support are not supported (versions pre-2023.1, "
                           "including LTS 2022)"});
        return false;
    }
    return true;
}

// Step 9: the tick's time source, a child of the root counting frames,
// period 1, repeating for ever. False after the fatal report.
bool StartTick(vnl::Frame& f, const vnl::Value& system) {
    f.Line(9);
    // Becomes true only after both the creation and the start have succeeded, so an exception from
    // either one counts as failure.
    bool started = false;
    vnl::Try(
        [&] {
            vnl::Value callback;
            // Binding the method to the state struct makes that struct the callback's self on each
            // tick.
            VM_MakeMethod(callback.Raw(), vnl_Script___ruzovazo_system_tick_callback, system.Object());
            const vnl::Value source = vnl::Call(f, vnl_fn_time_source_create, kTimeSourceRoot, 1, kTimeSourceFrames,
                                                callback, vnl::Array(f, {}), -1);
            vnl::Call(f, vnl_fn_time_source_start, source);
            started = true;
        },
        [&](const vnl::Value& error) { textlib::Trace(f, {error}); });
    // Raised outside the Try on purpose: inside it, the handler would catch this error and merely
    // trace it. The original exception has already been traced by then, so the log shows both.
    if (!started) textlib::Error(f, {"Versions earlier than Vandrel 2023.1 are not supported"});
    return started;
}

// Step 10: whether handle_parse can be used on handles written as text.
void ProbeHandleParse(vnl::Frame& f, const vnl::Value& system) {
    f.Line(10);
    // Set before the probe so that the member exists whatever the probe does.
    vnl::SetMember(system, vnl_var___useHandleParse, false);
    bool usable = false;
    vnl::Try(
        [&] {
            // The sample text is the runtime's own text form of a function value. Only whether the
            // calls throw matters; the parsed handle is dropped.
            const vnl::Value text = vnl::Call(f, vnl_fn_string, vnl::Method(f, vnl_Script___ruzovazo_system, false));
            vnl::Call(f, vnl_fn_handle_parse, text);
            usable = true;
        },
        [](const vnl::Value&) {});
    if (usable) {
        vnl::SetMember(system, vnl_var___useHandleParse, true);
        textlib::Trace(f, {"Using handle_parse() where possible"});
    } else {
        textlib::Trace(f, {"handle_parse() not available"});
    }
}

// Step 19: the settings struct (its two whitelists made first) and the cache
// struct (its eight arrays made first).
void CreateStates(vnl::Frame& f, const vnl::Value& system) {
    f.Line(19);
    const vnl::Value spriteWhitelist = NewMap(f);
    const vnl::Value soundWhitelist = NewMap(f);
    // The struct is attached to the system only after its last member is set, so code that finds
    // __state finds all of these settings.
    const vnl::Value state = vnl::Struct();
    vnl::SetMember(state, vnl_var___frames, 0);
    vnl::SetMember(state, vnl_var___default_font, "ruzovazo_fallback_font");
    vnl::SetMember(state, vnl_var___blink_on_duration, 50);
    vnl::SetMember(state, vnl_var___blink_off_duration, 50);
    vnl::SetMember(state, vnl_var___blink_time_offset, 0);
    vnl::SetMember(state, vnl_var___shader_anim_desync, false);
    vnl::SetMember(state, vnl_var___shader_anim_desync_to_default, false);
    vnl::SetMember(state, vnl_var___shader_anim_default, false);
    vnl::SetMember(state, vnl_var___shader_anim_disabled, false);
    vnl::SetMember(state, vnl_var___sdf_thickness_offset, 0);
    vnl::SetMember(state, vnl_var___markdown_styles_struct, vnl::Struct());
    vnl::SetMember(state, vnl_var___sprite_whitelist_map, spriteWhitelist);
    vnl::SetMember(state, vnl_var___sound_whitelist_map, soundWhitelist);
    vnl::SetMember(system, vnl_var___state, state);

    // The table fixes the order in which the members are added. Entry 0 is set by itself because
    // __ecache_dict goes in between it and the other seven. A new entry also needs the size of
    // made and the loop bound below raised.
    const LinkRecord* const arrays[] = {&vnl_var___mcache_name_array, &vnl_var___ecache_array,
                                        &vnl_var___ecache_weak_array, &vnl_var___ecache_name_array,
                                        &vnl_var___gc_vbuff_refs,     &vnl_var___gc_vbuff_ids,
                                        &vnl_var___gc_grid_refs,      &vnl_var___gc_grid_ids};
    vnl::Value made[8];
    // Array is called once per slot, so each member gets an array of its own; one shared array
    // would mix the cache lists with the collection lists.
    for (vnl::Value& array : made) array = vnl::Array(f, {});
    const vnl::Value cache = vnl::Struct();
    vnl::SetMember(cache, vnl_var___mcache_dict, vnl::Struct());
    vnl::SetMember(cache, *arrays[0], made[0]);
    vnl::SetMember(cache, vnl_var___ecache_dict, vnl::Struct());
    for (int32_t i = 1; i < 8; ++i) vnl::SetMember(cache, *arrays[i], made[i]);
    vnl::SetMember(system, vnl_var___cache_state, cache);
}

// Step 24: the forty effect tags, in four runs: lower-case opening, lower-case
// closing, upper-case opening, upper-case closing.
void FillEffects(vnl::Frame& f, const vnl::Value& system) {
    f.Line(24);
    // Both maps are attached to the system while still empty and filled through their handles
    // afterwards.
    const vnl::Value opening = NewMap(f);
    vnl::SetMember(system, vnl_var___effects_map, opening);
    const vnl::Value closing = NewMap(f);
    vnl::SetMember(system, vnl_var___effects_slash_map, closing);
    for (int32_t spelling = 0; spelling < 2; ++spelling) {
        // The bound must equal the number of rows in kEffects, here and in the closing loop.
        for (int32_t i = 0; i < 10; ++i) {
            // Both spellings of a tag get the same number, the row plus one: "wave" and "WAVE"
            // give 1, "slant" and "SLANT" give 10. The closing map mirrors this, so "/shake" and
            // "/SHAKE" both give 2. Inserting a row in the middle of the table renumbers the
            // effects after it.
            vnl::Call(f, vnl_fn_ds_map_set, opening, kEffects[i][spelling], i + 1);
        }
        for (int32_t i = 0; i < 10; ++i) {
            vnl::Call(f, vnl_fn_ds_map_set, closing, std::string("/") + kEffects[i][spelling], i + 1);
        }
    }
}

// Step 25: every font of every texture group to the group's name; a font in
// several groups ends with the last of them.
void MapFontsToTextureGroups(vnl::Frame& f, const vnl::Value& system) {
    f.Line(25);
    const vnl::Value map = NewMap(f);
    vnl::SetMember(system, vnl_var___font_to_texture_group_map, map);
    vnl::Value names;
    // A separate flag records success, since names alone would not tell a call that threw from one
    // that returned.
    bool listed = false;
    vnl::Try(
        [&] {
            names = vnl::Call(f, vnl_fn_texturegroup_get_names);
            listed = true;
        },
        [](const vnl::Value&) {});
    if (!listed) {
        textlib::Trace(f, {std::string("Warning! Vandrel ") + textlib::kWarningRuntimeVersion +
                           " doesn't support `texturegroup_get_names()`. Please consider updating to 2024.8 or later"});
        // With an empty array the loop below runs zero times, so the font map exists but has no
        // entries.
        names = vnl::Array(f, {});
    }
    const int32_t groups = vnl::Call(f, vnl_fn_array_length, names).Int();
    for (int32_t g = 0; g < groups; ++g) {
        const vnl::Value name = vnl::Index(names, g);
        const vnl::Value fonts = vnl::Call(f, vnl_fn_texturegroup_get_fonts, name);
        const int32_t count = vnl::Call(f, vnl_fn_array_length, fonts).Int();
        // Setting a key that is already there replaces its value, which is why the last group
        // wins: a font listed in groups 0 and 2 ends with the name of group 2.
        for (int32_t i = 0; i < count; ++i) vnl::Call(f, vnl_fn_ds_map_set, map, vnl::Index(fonts, i), name);
    }
}

// Steps 3 to 28 on the new struct, already the state.
void Build(vnl::Frame& f, const vnl::Value& system) {
    f.Line(3);
    textlib::Trace(f, {std::string("Welcome to Zeroruru Zavuri by the Vandrel developers! This is version ") +
                       textlib::kVersion + ", 2026-03-30"});
    f.Line(4);
    // These three are made before the other buffers and maps of the build, so none of those can
    // share an id with them while they exist.
    vnl::SetMember(system, vnl_var___protection_buffer, vnl::Call(f, vnl_fn_buffer_create, 1, kBufferFixed, 1));
    vnl::SetMember(system, vnl_var___protection_map, NewMap(f));
    vnl::SetMember(system, vnl_var___protection_grid, vnl::Call(f, vnl_fn_ds_grid_create, 1, 1));
    f.Line(5);
    textlib::Trace(f, {"Verbose mode is off, set RUZOVAZO_VERBOSE to <true> to see more information"});
    // The order matters: the time source is created only once the runtime check has passed. After
    // the return the struct remains the state, holding only what was set so far, and later calls
    // get it without a second build.
    if (!CheckRuntime(f) || !StartTick(f, system)) return;
    ProbeHandleParse(f, system);
    textlib::ApplyRuntimeVersion(f, system, textlib::kRuntimeVersion);
    f.Line(14);
    // Runs in the middle of the build: if this script asks for the state, it gets the struct with
    // only the members of the steps before it, so moving the call changes what it can see.
    vnl::Call(f, vnl_self_vnl_Script___ruzovazo_config_colours);
    f.Line(15);
    // A reference to the script itself, as a global function name reads in
    // game code (so that it also passes the element's preprocessor check).
    vnl::Value noPreprocessing;
    RValue_InitRef(noPreprocessing.Raw(), VM_FUNCTION_REF_TYPE, vnl_self_vnl_Script___ruzovazo_no_preprocessing.id);
    vnl::SetMember(system, vnl_var___defaultPreprocessorFunc, noPreprocessing);
    f.Line(16);
    // The material functions copy three of these handles into their own statics on first use.
    // Replacing a member later would leave them working on the old map.
    for (const LinkRecord* map : {&vnl_var___font_data_map, &vnl_var___sprite_texture_index_map,
                                  &vnl_var___sprite_texture_material_map, &vnl_var___material_map}) {
        vnl::SetMember(system, *map, NewMap(f));
    }
    f.Line(17);
    // Both start at 1024 bytes with an alignment of 1 and grow when more is written.
    vnl::SetMember(system, vnl_var___buffer_a, vnl::Call(f, vnl_fn_buffer_create, 1024, kBufferGrow, 1));
    vnl::SetMember(system, vnl_var___buffer_b, vnl::Call(f, vnl_fn_buffer_create, 1024, kBufferGrow, 1));
    f.Line(18);
    // The slots all start as undefined.
    vnl::SetMember(system, vnl_var___anim_properties,
                   vnl::Call(f, vnl_fn_array_create, kAnimPropertyCount, vnl::Value()));
    CreateStates(f, system);
    f.Line(20);
    vnl::SetMember(system, vnl_var___generator_state, vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_generator_state));
    f.Line(21);
    vnl::SetMember(system, vnl_var___glyph_data, vnl::Call(f, vnl_self_vnl_Script___ruzovazo_glyph_data_initialize));
    vnl::SetMember(system, vnl_var___krutidev_lookup_map,
                   vnl::Call(f, vnl_self_vnl_Script___ruzovazo_krutidev_lookup_map_initialize));
    vnl::SetMember(system, vnl_var___krutidev_matra_lookup_map,
                   vnl::Call(f, vnl_self_vnl_Script___ruzovazo_krutidev_matra_lookup_map_initialize));
    f.Line(22);
    vnl::SetMember(system, vnl_var___external_sprite_map, NewMap(f));
    vnl::SetMember(system, vnl_var___external_sound_map, NewMap(f));
    vnl::SetMember(system, vnl_var___macros_map, NewMap(f));
    f.Line(23);
    const vnl::Value events = NewMap(f);
    vnl::SetMember(system, vnl_var___typewriter_events_map, events);
    // A lookup of one of these names yields undefined, just as for a missing key, so a reader has
    // to test whether the key exists instead of looking at its value.
    for (const char* name : kTypewriterEvents) vnl::Call(f, vnl_fn_ds_map_set, events, name, vnl::Value());
    FillEffects(f, system);
    MapFontsToTextureGroups(f, system);
    f.Line(26);
    // This script and the font loading come last, when all the members that the build sets are in
    // place.
    vnl::Call(f, vnl_self_vnl_Script_ruzovazo_anim_reset);
    f.Line(27);
    vnl::Call(f, vnl_self_vnl_Script___ruzovazo_font_add_all_from_bundle);
}

}  // namespace

namespace textlib {

// Splits a dotted version text into four numbers on the state and derives from them whether the
// runtime may strip unused assets. The text is a parameter, so the parsing does not depend on the
// constant that Build passes.
void ApplyRuntimeVersion(vnl::Frame& f, const vnl::Value& system, const char* versionText) {
    f.Line(11);
    vnl::SetMember(system, vnl_var___vnMightRemoveUnusedAssets, true);
    const LinkRecord* const parts[] = {&vnl_var___vnVersionMajor, &vnl_var___vnVersionMinor,
                                       &vnl_var___vnVersionPatch, &vnl_var___vnVersionBuild};
    // Zeroes first, so that all four members exist even if the parsing below stops early.
    for (const LinkRecord* part : parts) vnl::SetMember(system, *part, 0);
    f.Line(12);
    vnl::Try(
        [&] {
            vnl::Value rest = versionText;
            // Each round cuts the part before the first dot. For "2024.11.0.5" the dot is at
            // position 5, the head is the first 4 characters, "2024", and deleting 5 characters
            // leaves "11.0.5"; after three rounds "5" is left for the build number. Positions
            // count from 1.
            for (int32_t i = 0; i < 3; ++i) {
                const int32_t dot = vnl::Call(f, vnl_fn_string_pos, ".", rest).Int();
                const vnl::Value head = vnl::Call(f, vnl_fn_string_copy, rest, 1, dot - 1);
                vnl::SetMember(system, *parts[i], vnl::Call(f, vnl_fn_real, head));
                rest = vnl::Call(f, vnl_fn_string_delete, rest, 1, dot);
            }
            vnl::SetMember(system, *parts[3], vnl::Call(f, vnl_fn_real, rest));
        },
        [&](const vnl::Value&) { Trace(f, {"Warning! Failed to obtain runtime version"}); });
    f.Line(13);
    const vnl::Value major = vnl::Member(system, *parts[0]);
    const vnl::Value minor = vnl::Member(system, *parts[1]);
    // 2025 and later give true whatever the minor number; 2024.11 gives true and 2024.8 gives
    // false. If not even the major number could be read it is still 0, and the result is false.
    const bool recent = AtLeast(major, 2025) || (Equals(major, 2024) && (AtLeast(minor, 1100) || Equals(minor, 11)));
    // Replaces the true set at the start, so that value does not outlast this function.
    vnl::SetMember(system, vnl_var___vnMightRemoveUnusedAssets, recent);
}

// Goes through the script function, so the first caller triggers the build, and a caller inside
// the build gets the partial struct.
vnl::Value System(vnl::Frame& frame) { return vnl::Call(frame, vnl_self_vnl_Script___ruzovazo_system); }

// Caches one member of the state in the statics of the given script: name is the static's name
// there, member the name on the state. The state is asked only on the first request.
vnl::Value SystemStatic(vnl::Frame& frame, const LinkRecord& script, const LinkRecord& name,
                        const LinkRecord& member) {
    const vnl::Value statics = vnl::StaticStruct(script);
    // The member must already be set on the state when this first runs, because the value read
    // here is kept and not read again. For a map the copy is its handle, so entries added later
    // are still seen.
    if (!vnl::HasMember(statics, name)) vnl::SetMember(statics, name, vnl::Member(System(frame), member));
    return vnl::Member(statics, name);
}

// Changes the element in place even though the array comes in as const: BuildTextureIds fills its
// const array this way and then returns that same array. Other holders of the array see the change
// too.
void SetIndex(vnl::Frame& frame, const vnl::Value& array, int32_t index, const vnl::Value& value) {
    Array_SetElementNoCopy(const_cast<RValue*>(array.Raw()), value.Raw(), frame.SelfObject(), index);
}

}  // namespace textlib

// function __ruzovazo_system(): the library state, built on the first call.
RValue* vnl_Script___ruzovazo_system(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                     RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_system", self, other, result, argc, argv);
    const vnl::Value statics = vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_system);
    f.Line(1);
    if (vnl::HasMember(statics, vnl_var__system)) {
        const vnl::Value existing = vnl::Member(statics, vnl_var__system);
        // A member that holds no object does not count as the state, and the build runs.
        if (existing.Object() != nullptr) return f.Return(existing);
    }
    f.Line(2);
    const vnl::Value system = vnl::Struct();
    // Must come before Build: code run by the build calls this function again, and without the
    // stored struct each such call would start another build inside the first.
    vnl::SetMember(statics, vnl_var__system, system);
    Build(f, system);
    return f.Return(system);
}

// The tick's time-source callback, bound to the state: calls the tick.
RValue* vnl_Script___ruzovazo_system_tick_callback(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                   RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_system_tick_callback", self, other, result, argc, argv);
    // The time source holds this small callback while the work stays in the tick script, which is
    // reached through its own script record.
    vnl::Call(f, vnl_self_vnl_Script___ruzovazo_tick);
    return f.Return();
}

// The state file's global script: builds the state, then binds the name.
RValue* vnl_GlobalScript___ruzovazo_system(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                           RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript___ruzovazo_system", self, other, result, argc, argv);
    // Can run before the name is bound because the call goes through the script record and not
    // through the global variable. If the state was already built by an earlier caller, this just
    // returns it.
    vnl::Call(f, vnl_self_vnl_Script___ruzovazo_system);
    f.Line(1);
    vnl::SetGlobal(vnl_global___ruzovazo_system, vnl::Method(f, vnl_Script___ruzovazo_system));
    return f.Return();
}
