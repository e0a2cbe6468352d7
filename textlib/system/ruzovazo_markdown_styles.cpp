// The markdown style set: ruzovazo_markdown_set_styles checks a style set
// (ten root names, each a style struct of font, colour, scale, bold,
// italic, prefix and suffix, or the bullet sprite) and stores it by
// reference as the game's style set, which the formatter reads on each of
// its calls; fast mode stores it unchecked.
#include <array>
#include <string_view>

#include "textlib/textlib.h"

// Validation works from the outside in: the set must be a struct, its root names must be known,
// and the properties of each style struct must have a permitted name and type. The first misfit
// raises an error that names it and sends false back up to the script, which returns before the
// shared state is touched. Undefined passes for known roots and properties, since the formatter
// has a meaning for a missing value. The names accepted here must stay the same as those the
// formatter looks up.
VNL_GLOBAL(ruzovazo_markdown_set_styles);
VNL_VAR(_ruzovazo_state);
VNL_VAR(__state);
VNL_VAR(__markdown_styles_struct);
VNL_FUNC(array_length);
VNL_FUNC(asset_get_type);
VNL_FUNC(is_bool);
VNL_FUNC(is_numeric);
VNL_FUNC(is_string);
VNL_FUNC(is_struct);
VNL_FUNC(sprite_exists);
VNL_FUNC(typeof);
VNL_FUNC(variable_struct_get);
VNL_FUNC(variable_struct_get_names);

namespace ruzovazo_markdown_styles {

// Order carries no meaning here, unlike the formatter's own table, whose entries are indexed by
// its style enum. A style added there also needs its name here, or checked sets that use it are
// refused.
constexpr std::array<std::string_view, 10> kRootNames = {
    "body",   "header1",     "header2", "header3",       "bold",
    "italic", "bold_italic", "quote",   "bullet_sprite", "link",
};
constexpr double kAssetSprite = 1;

bool IsRootName(const std::string& name) {
    for (std::string_view root : kRootNames)
        if (name == root) return true;
    return false;
}

vnl::Value TypeOf(vnl::Frame& f, const vnl::Value& value) {
    return vnl::Call(f, vnl_fn_typeof, value);
}

// Accepts a sprite index or a sprite name. Undefined passes because the formatter then writes a
// plain "- " as the bullet.
bool CheckBulletSprite(vnl::Frame& f, const vnl::Value& value) {
    if (value.IsUndefined()) return true;
    if (vnl::Call(f, vnl_fn_is_numeric, value).Bool()) {
        if (vnl::Call(f, vnl_fn_sprite_exists, value).Bool()) return true;
        textlib::Error(f, {"<bullet_sprite> sprite", value, " does not exist"});
        return false;
    }
    if (vnl::Call(f, vnl_fn_is_string, value).Bool()) {
        // An existing asset is not enough: the name of a font or a sound has another type code and
        // is refused.
        if (vnl::Call(f, vnl_fn_asset_get_type, value).Real() == kAssetSprite) return true;
        textlib::Error(f, {"<bullet_sprite> sprite \"", value, "\" is not a sprite"});
        return false;
    }
    textlib::Error(
        f,
        {"<bullet_sprite> is the wrong datatype. It must be a sprite index or the name of a sprite "
         "(datatype=",
         TypeOf(f, value), ")"});
    return false;
}

// Here style is the root name, such as "header1", and serves the error messages; value is what
// gets checked. Branches that report an error without returning fall through to the final return
// false.
bool CheckProperty(vnl::Frame& f, const vnl::Value& style, const vnl::Value& property,
                   const vnl::Value& value) {
    const std::string name = property.Text();
    if (name == "font") {
        if (value.IsUndefined()) return true;
        if (vnl::Call(f, vnl_fn_is_string, value).Bool()) {
            // The formatter writes this name straight into a tag, "[name]", so it has to be a font
            // the library knows.
            if (vnl::Call(f, vnl_self_vnl_Script_ruzovazo_font_exists, value).Bool()) return true;
            textlib::Error(
                f, {"\"font\" property \"", value, "\" is not a font (style=\"", style, "\")"});
            return false;
        }
        textlib::Error(
            f, {"Child struct property \"font\" must be the name of a font as a string (datatype=",
                TypeOf(f, value), ", style=\"", style, "\")"});
    } else if (name == "color" || name == "scale") {
        // An undefined scale counts as 1 in the formatter, and a colour is written in decimal, so
        // 255 becomes "[d#255]".
        if (value.IsUndefined() || vnl::Call(f, vnl_fn_is_numeric, value).Bool()) return true;
        textlib::Error(f, {"Child struct property \"", property, "\" must be a number (datatype=",
                           TypeOf(f, value), ", style=\"", style, "\")"});
    } else if (name == "bold" || name == "italic") {
        // A number such as 1 is refused, although the formatter would read it as true.
        if (value.IsUndefined() || vnl::Call(f, vnl_fn_is_bool, value).Bool()) return true;
        textlib::Error(f, {"Child struct property \"", property,
                           "\" must be <true> or <false> (datatype=", TypeOf(f, value),
                           ", style=\"", style, "\")"});
    } else if (name == "prefix" || name == "suffix") {
        // Both strings go into the output unescaped, so they may hold command tags: the prefix
        // follows the style's opening tags, the suffix precedes the tags that leave it.
        if (value.IsUndefined() || vnl::Call(f, vnl_fn_is_string, value).Bool()) return true;
        textlib::Error(f, {"Child struct property \"", property, "\" must be a string (datatype=",
                           TypeOf(f, value), ", style=\"", style, "\")"});
    } else {
        textlib::Error(
            f, {"Child struct property <", property, "> not permitted (style=", style, ")"});
    }
    return false;
}

// An empty struct passes, as both loops have nothing to visit, and storing it gives every style
// its built-in default.
bool CheckStyleSet(vnl::Frame& f, const vnl::Value& set) {
    if (!vnl::Call(f, vnl_fn_is_struct, set).Bool()) {
        textlib::Error(f, {"Input was not a struct (datatype=", TypeOf(f, set), ")"});
        return false;
    }
    const vnl::Value roots = vnl::Call(f, vnl_fn_variable_struct_get_names, set);
    const int32_t rootCount = vnl::Call(f, vnl_fn_array_length, roots).Int();
    for (int32_t r = 0; r < rootCount; ++r) {
        const vnl::Value root = vnl::Index(roots, r);
        if (!IsRootName(root.Text())) {
            textlib::Error(f, {"Root struct name \"", root, "\" not permitted"});
            return false;
        }
        const vnl::Value member = vnl::Call(f, vnl_fn_variable_struct_get, set, root);
        if (root.Text() == "bullet_sprite") {
            if (!CheckBulletSprite(f, member)) return false;
            continue;
        }
        // An undefined style falls back to the built-in default, but a struct replaces that
        // default whole: a header1 holding just a colour loses the default bold, italic and 1.6
        // scale.
        if (member.IsUndefined()) continue;
        if (!vnl::Call(f, vnl_fn_is_struct, member).Bool()) {
            textlib::Error(f, {"Child struct <", root,
                               "> must be a struct (datatype=", TypeOf(f, member), ")"});
            return false;
        }
        const vnl::Value properties = vnl::Call(f, vnl_fn_variable_struct_get_names, member);
        const int32_t propertyCount = vnl::Call(f, vnl_fn_array_length, properties).Int();
        for (int32_t p = 0; p < propertyCount; ++p) {
            const vnl::Value property = vnl::Index(properties, p);
            if (!CheckProperty(f, root, property,
                               vnl::Call(f, vnl_fn_variable_struct_get, member, property)))
                return false;
        }
    }
    return true;
}

}  // namespace ruzovazo_markdown_styles

// function ruzovazo_markdown_set_styles(style_set, [fast = false]): checks
// the set unless fast, stores it by reference and answers true; a failed
// check is a fatal error and stores nothing.
RValue* vnl_Script_ruzovazo_markdown_set_styles(CInstance* self, CInstance* other, RValue* result,
                                                int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_markdown_set_styles", self, other, result, argc, argv);
    f.Line(1);
    const vnl::Value state =
        textlib::SystemStatic(f, vnl_self_vnl_Script_ruzovazo_markdown_set_styles,
                              vnl_var__ruzovazo_state, vnl_var___state);
    const vnl::Value set = f.Arg(0);
    // A missing second argument reads as undefined, which selects the checked path.
    const bool fast = f.Arg(1).IsUndefined() ? false : f.Arg(1).Bool();
    f.Line(2);
    if (!fast && !ruzovazo_markdown_styles::CheckStyleSet(f, set)) return f.Return();
    f.Line(3);
    // Checks run at this call alone, so a property changed in the struct later reaches the
    // formatter unchecked.
    vnl::SetMember(state, vnl_var___markdown_styles_struct, set);
    return f.Return(true);
}

RUZOVAZO_GLOBAL_BINDING(ruzovazo_markdown_set_styles)
