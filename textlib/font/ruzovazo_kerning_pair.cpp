// Reading and writing a font's kerning pairs by name: the offset applied
// when the second character follows the first. The pairs are shared with
// the font's copies; a change reaches only text built afterwards.
#include <cstdint>

#include "runner/core/value_convert.h"
#include "runner/core/value_ops.h"
#include "textlib/font/ruzovazo_font.h"

VNL_GLOBAL(ruzovazo_kerning_pair_get);
VNL_GLOBAL(ruzovazo_kerning_pair_set);
VNL_VAR(__kerning_map);
VNL_FUNC(ds_map_find_value);
VNL_FUNC(ds_map_set);
VNL_FUNC(is_string);
VNL_FUNC(ord);

namespace ruzovazo_kerning_pair {

// A character argument's code point: a string's first character, else the
// number itself.
vnl::Value CodePoint(vnl::Frame& f, const vnl::Value& character) {
    return vnl::Call(f, vnl_fn_is_string, character).Bool() ? vnl::Call(f, vnl_fn_ord, character) : character;
}

// The map key of the pair, from the code points' low 16 bits (the
// runtime's integer conversion: a non-finite number is 0 or saturates).
vnl::Value Key(const vnl::Value& first, const vnl::Value& second) {
    vnl::Value key;
    RValue_InitInt64(key.Raw(), textlib::KerningKey(RValue_ToInt64(first.Raw()), RValue_ToInt64(second.Raw())));
    return key;
}

bool IsNumber(const vnl::Value& value) {
    return value.Kind() == VALUE_REAL || value.Kind() == VALUE_INT32 || value.Kind() == VALUE_INT64 ||
           value.Kind() == VALUE_BOOL;
}

}  // namespace ruzovazo_kerning_pair

namespace kerning = ruzovazo_kerning_pair;

// function ruzovazo_kerning_pair_get(font, first, second): the pair's
// offset, 0 when it has none.
RValue* vnl_Script_ruzovazo_kerning_pair_get(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                             RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_kerning_pair_get", self, other, result, argc, argv);
    const vnl::Value record = vnl::Call(f, vnl_self_vnl_Script___ruzovazo_get_font_data, f.Arg(0));
    f.Line(1);
    const vnl::Value first = kerning::CodePoint(f, f.Arg(1));
    const vnl::Value second = kerning::CodePoint(f, f.Arg(2));
    f.Line(2);
    const vnl::Value offset =
        vnl::Call(f, vnl_fn_ds_map_find_value, vnl::Member(record, vnl_var___kerning_map), kerning::Key(first, second));
    const bool none = offset.IsUndefined() || (offset.Kind() == VALUE_PTR && offset.Raw()->ptr == nullptr);
    return f.Return(none ? vnl::Value(0.0) : offset);
}

// function ruzovazo_kerning_pair_set(font, first, second, offset, relative =
// false): stores the offset (added to the stored one when relative) and
// answers it.
RValue* vnl_Script_ruzovazo_kerning_pair_set(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                             RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_kerning_pair_set", self, other, result, argc, argv);
    const vnl::Value firstArg = f.Arg(1), secondArg = f.Arg(2);
    const bool relative = f.Arg(4).IsUndefined() ? false : f.Arg(4).Bool();
    f.Line(1);
    const vnl::Value first = kerning::CodePoint(f, firstArg);
    const vnl::Value second = kerning::CodePoint(f, secondArg);
    f.Line(2);
    if (kerning::IsNumber(firstArg) && RValue_EqualInt(firstArg.Raw(), 0)) {
        textlib::Error(f, {"Cannot use null character (U+0000) for the first character"});
        return f.Return();
    }
    if (kerning::IsNumber(firstArg) && RValue_LessInt(firstArg.Raw(), 0)) {
        textlib::Error(f, {"Cannot use negative value for first character"});
        return f.Return();
    }
    if (kerning::IsNumber(secondArg) && RValue_LessInt(secondArg.Raw(), 0)) {
        textlib::Error(f, {"Cannot use negative value for second character"});
        return f.Return();
    }
    f.Line(3);
    const vnl::Value record = vnl::Call(f, vnl_self_vnl_Script___ruzovazo_get_font_data, f.Arg(0));
    const vnl::Value map = vnl::Member(record, vnl_var___kerning_map);
    const vnl::Value key = kerning::Key(first, second);
    f.Line(4);
    vnl::Value offset = f.Arg(3);
    if (relative) {
        vnl::Value stored = vnl::Call(f, vnl_fn_ds_map_find_value, map, key);
        if (stored.IsUndefined() || (stored.Kind() == VALUE_PTR && stored.Raw()->ptr == nullptr)) stored = 0.0;
        offset = vnl::Value::Adopt(RValue_Add(stored.Raw(), offset.Raw()));
    }
    vnl::Call(f, vnl_fn_ds_map_set, map, key, offset);
    return f.Return(offset);
}

RUZOVAZO_GLOBAL_BINDING(ruzovazo_kerning_pair_get)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_kerning_pair_set)
