// The alias tables through which text names sprites and sounds that have no
// usable asset name (such as ones the game makes at run time), the two
// whitelists, the reading of a typist event's sound argument, and the one
// place the typist plays a sound.
//
// The whitelists are records only: nothing refuses a sprite or sound that is
// not on them. Markup can name any sprite, sound, surface or texture, by name
// or by handle text, and can reach the library's fatal tag errors; text that
// comes from outside the game (files, network, player input) must be drawn
// with command tags ignored.
#include "runner/core/value_ops.h"
#include "textlib/textlib.h"

VNL_GLOBAL(ruzovazo_external_sound_add);
VNL_GLOBAL(ruzovazo_external_sound_exists);
VNL_GLOBAL(ruzovazo_external_sound_remove);
VNL_GLOBAL(ruzovazo_external_sprite_add);
VNL_GLOBAL(ruzovazo_external_sprite_exists);
VNL_GLOBAL(ruzovazo_external_sprite_remove);
VNL_GLOBAL(ruzovazo_whitelist_sound);
VNL_GLOBAL(ruzovazo_whitelist_sprite);
VNL_GLOBAL(__ruzovazo_parse_sound_array_string);
VNL_GLOBAL(__ruzovazo_play_sound);
VNL_VAR(_map);
VNL_VAR(_state);
VNL_VAR(__external_sound_map);
VNL_VAR(__external_sprite_map);
VNL_VAR(__state);
VNL_VAR(__sound_whitelist_map);
VNL_VAR(__sprite_whitelist_map);
VNL_FUNC(array_delete);
VNL_FUNC(array_length);
VNL_FUNC(asset_get_index);
VNL_FUNC(audio_exists);
VNL_FUNC(audio_play_sound);
VNL_FUNC(ds_map_delete);
VNL_FUNC(ds_map_exists);
VNL_FUNC(ds_map_find_value);
VNL_FUNC(ds_map_set);
VNL_FUNC(is_string);
VNL_FUNC(json_parse);
VNL_FUNC(sprite_exists);
VNL_FUNC(string_char_at);
VNL_FUNC(string_trim_start);

namespace ruzovazo_external {

vnl::Value SoundMap(vnl::Frame& f, const LinkRecord& script) {
    return textlib::SystemStatic(f, script, vnl_var__map, vnl_var___external_sound_map);
}
vnl::Value SpriteMap(vnl::Frame& f, const LinkRecord& script) {
    return textlib::SystemStatic(f, script, vnl_var__map, vnl_var___external_sprite_map);
}

bool NullPointer(const vnl::Value& value) { return value.Kind() == VALUE_PTR && value.Raw()->v64 == 0; }

// A name as a sound: its alias when it has one, else the asset of that name
// (-1 when none has it).
vnl::Value ResolveSound(vnl::Frame& f, const vnl::Value& aliases, const vnl::Value& name) {
    const vnl::Value aliased = vnl::Call(f, vnl_fn_ds_map_find_value, aliases, name);
    if (!aliased.IsUndefined() && !NullPointer(aliased)) return aliased;
    return vnl::Call(f, vnl_fn_asset_get_index, name);
}

bool SoundExists(vnl::Frame& f, const vnl::Value& sound) {
    return !sound.IsUndefined() && vnl::Call(f, vnl_fn_audio_exists, sound).Bool();
}

}  // namespace ruzovazo_external

// function ruzovazo_external_sound_add(sound, alias)
RValue* vnl_Script_ruzovazo_external_sound_add(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                               RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_external_sound_add", self, other, result, argc, argv);
    const vnl::Value map = ruzovazo_external::SoundMap(f, vnl_self_vnl_Script_ruzovazo_external_sound_add);
    const vnl::Value sound = f.Arg(0);
    const vnl::Value alias = f.Arg(1);
    if (vnl::Call(f, vnl_fn_ds_map_exists, map, alias).Bool()) {
        textlib::Error(f, {"External sound alias \"", alias, "\" already exists"});
        return f.Return();
    }
    if (!ruzovazo_external::SoundExists(f, sound)) {
        textlib::Error(f, {"Audio asset ", sound, " could not be found"});
        return f.Return();
    }
    vnl::Call(f, vnl_fn_ds_map_set, map, alias, sound);
    return f.Return();
}

// function ruzovazo_external_sound_exists(alias): 1 or 0.
RValue* vnl_Script_ruzovazo_external_sound_exists(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                  RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_external_sound_exists", self, other, result, argc, argv);
    const vnl::Value map = ruzovazo_external::SoundMap(f, vnl_self_vnl_Script_ruzovazo_external_sound_exists);
    return f.Return(vnl::Call(f, vnl_fn_ds_map_exists, map, f.Arg(0)));
}

// function ruzovazo_external_sound_remove(alias)
RValue* vnl_Script_ruzovazo_external_sound_remove(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                  RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_external_sound_remove", self, other, result, argc, argv);
    const vnl::Value map = ruzovazo_external::SoundMap(f, vnl_self_vnl_Script_ruzovazo_external_sound_remove);
    vnl::Call(f, vnl_fn_ds_map_delete, map, f.Arg(0));
    return f.Return();
}

// function ruzovazo_external_sprite_add(sprite, alias)
RValue* vnl_Script_ruzovazo_external_sprite_add(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_external_sprite_add", self, other, result, argc, argv);
    const vnl::Value map = ruzovazo_external::SpriteMap(f, vnl_self_vnl_Script_ruzovazo_external_sprite_add);
    const vnl::Value sprite = f.Arg(0);
    const vnl::Value alias = f.Arg(1);
    if (vnl::Call(f, vnl_fn_ds_map_exists, map, alias).Bool()) {
        textlib::Error(f, {"External sprite alias \"", alias, "\" already exists"});
        return f.Return();
    }
    if (sprite.IsUndefined() || !vnl::Call(f, vnl_fn_sprite_exists, sprite).Bool()) {
        textlib::Error(f, {"Sprite asset ", sprite, " could not be found"});
        return f.Return();
    }
    vnl::Call(f, vnl_fn_ds_map_set, map, alias, sprite);
    return f.Return();
}

// function ruzovazo_external_sprite_exists(alias): 1 or 0.
RValue* vnl_Script_ruzovazo_external_sprite_exists(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                   RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_external_sprite_exists", self, other, result, argc, argv);
    const vnl::Value map = ruzovazo_external::SpriteMap(f, vnl_self_vnl_Script_ruzovazo_external_sprite_exists);
    return f.Return(vnl::Call(f, vnl_fn_ds_map_exists, map, f.Arg(0)));
}

// function ruzovazo_external_sprite_remove(alias)
RValue* vnl_Script_ruzovazo_external_sprite_remove(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                   RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_external_sprite_remove", self, other, result, argc, argv);
    const vnl::Value map = ruzovazo_external::SpriteMap(f, vnl_self_vnl_Script_ruzovazo_external_sprite_remove);
    vnl::Call(f, vnl_fn_ds_map_delete, map, f.Arg(0));
    return f.Return();
}

// function ruzovazo_whitelist_sound(sound): a record only.
RValue* vnl_Script_ruzovazo_whitelist_sound(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                            RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_whitelist_sound", self, other, result, argc, argv);
    const vnl::Value state =
        textlib::SystemStatic(f, vnl_self_vnl_Script_ruzovazo_whitelist_sound, vnl_var__state, vnl_var___state);
    vnl::Call(f, vnl_fn_ds_map_set, vnl::Member(state, vnl_var___sound_whitelist_map), f.Arg(0), true);
    return f.Return();
}

// function ruzovazo_whitelist_sprite(sprite): a record only.
RValue* vnl_Script_ruzovazo_whitelist_sprite(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                             RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_whitelist_sprite", self, other, result, argc, argv);
    const vnl::Value state =
        textlib::SystemStatic(f, vnl_self_vnl_Script_ruzovazo_whitelist_sprite, vnl_var__state, vnl_var___state);
    vnl::Call(f, vnl_fn_ds_map_set, vnl::Member(state, vnl_var___sprite_whitelist_map), f.Arg(0), true);
    return f.Return();
}

// function __ruzovazo_parse_sound_array_string(text): a JSON array of names
// as the sounds that exist, in order; a single name as its asset index.
RValue* vnl_Script___ruzovazo_parse_sound_array_string(CInstance* self, CInstance* other, RValue* result,
                                                       int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_parse_sound_array_string", self, other, result, argc, argv);
    const vnl::Value aliases = ruzovazo_external::SoundMap(f, vnl_self_vnl_Script___ruzovazo_parse_sound_array_string);
    const vnl::Value text = f.Arg(0);
    const vnl::Value trimmed = vnl::Call(f, vnl_fn_string_trim_start, text);
    if (vnl::Call(f, vnl_fn_string_char_at, trimmed, 1).Text() != "[") {
        return f.Return(vnl::Call(f, vnl_fn_asset_get_index, text));
    }
    vnl::Value array;
    bool parsed = false;
    vnl::Try(
        [&] {
            array = vnl::Call(f, vnl_fn_json_parse, trimmed);
            parsed = true;
        },
        [&](const vnl::Value&) {});
    if (!parsed) {
        textlib::Trace(f, {text});
        textlib::Error(f, {"Could not parse sound array string (please check the debug log)"});
        return f.Return();
    }
    // Entries are resolved from the last to the first, so that a deletion
    // leaves the indices still to visit where they were.
    const int32_t length = vnl::Call(f, vnl_fn_array_length, array).Int();
    for (int32_t i = length - 1; i >= 0; --i) {
        const vnl::Value sound = ruzovazo_external::ResolveSound(f, aliases, vnl::Index(array, i));
        if (ruzovazo_external::SoundExists(f, sound)) {
            textlib::SetIndex(f, array, i, sound);
        } else {
            vnl::Call(f, vnl_fn_array_delete, array, i, 1);
        }
    }
    return f.Return(array);
}

// function __ruzovazo_play_sound(sound, gain, pitch): the voice, or -1.
RValue* vnl_Script___ruzovazo_play_sound(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                         RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_play_sound", self, other, result, argc, argv);
    const vnl::Value aliases = ruzovazo_external::SoundMap(f, vnl_self_vnl_Script___ruzovazo_play_sound);
    vnl::Value sound = f.Arg(0);
    if (vnl::Call(f, vnl_fn_is_string, sound).Bool()) sound = ruzovazo_external::ResolveSound(f, aliases, sound);
    if (!ruzovazo_external::SoundExists(f, sound)) return f.Return(-1.0);
    return f.Return(vnl::Call(f, vnl_fn_audio_play_sound, sound, 1, false, f.Arg(1), 0, f.Arg(2)));
}

RUZOVAZO_GLOBAL_BINDING(ruzovazo_external_sound_add)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_external_sound_exists)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_external_sound_remove)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_external_sprite_add)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_external_sprite_exists)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_external_sprite_remove)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_whitelist_sound)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_whitelist_sprite)
RUZOVAZO_GLOBAL_BINDING(__ruzovazo_parse_sound_array_string)
RUZOVAZO_GLOBAL_BINDING(__ruzovazo_play_sound)
