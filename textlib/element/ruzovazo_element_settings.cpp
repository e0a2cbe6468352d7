// The element's settings: its starting format (font, colour, alignment,
// pre-scale), its placement (origin, transform), the colours and skew its
// draws send as uniforms, and its layout (scale-to-box, the wrap family,
// line height and spacing, padding, Bezier curve, base direction, the getter
// switches and depth). A setter only stores and marks what must be rebuilt;
// a value equal to the stored one marks nothing, so a chain called every
// frame costs no rebuild.
#include "runner/core/value_convert.h"
#include "runner/core/value_ops.h"
#include "textlib/element/ruzovazo_element_method.h"
#include "textlib/font/ruzovazo_font.h"
#include "textlib/textlib.h"

// Script-callable methods store an element's settings as fields on the element itself and return
// the element, so that calls can be chained. Most take their arguments from the call frame, fill
// in defaults, compare the result with the stored fields, and on a difference raise dirty flags
// before storing. The flags are the only link to the later rebuild work: they are set to true here
// and never cleared here. Blend, gradient, flash and skew skip the compare and raise no flag. The
// wrap family shares one group of six fields, so the last of its calls decides the whole group.
VNL_VAR(__model_cache_name_dirty);
VNL_VAR(__matrix_dirty);
VNL_VAR(__bbox_dirty);
VNL_VAR(__scale_to_box_dirty);
VNL_VAR(__starting_font);
VNL_VAR(__starting_colour);
VNL_VAR(__starting_halign);
VNL_VAR(__starting_valign);
VNL_VAR(__blend_colour);
VNL_VAR(__blend_alpha);
VNL_VAR(__gradient_colour);
VNL_VAR(__gradient_alpha);
VNL_VAR(__flash_colour);
VNL_VAR(__flash_alpha);
VNL_VAR(__origin_x);
VNL_VAR(__origin_y);
VNL_VAR(__post_xscale);
VNL_VAR(__post_yscale);
VNL_VAR(__post_angle);
VNL_VAR(__pre_scale);
VNL_VAR(__skew_x);
VNL_VAR(__skew_y);
VNL_VAR(__scale_to_box_width);
VNL_VAR(__scale_to_box_height);
VNL_VAR(__scale_to_box_maximise);
VNL_VAR(__wrap_apply);
VNL_VAR(__wrap_max_width);
VNL_VAR(__wrap_max_height);
VNL_VAR(__wrap_per_char);
VNL_VAR(__wrap_no_pages);
VNL_VAR(__wrap_max_scale);
VNL_VAR(__line_height_min);
VNL_VAR(__line_height_max);
VNL_VAR(__line_spacing);
VNL_VAR(__padding_l);
VNL_VAR(__padding_t);
VNL_VAR(__padding_r);
VNL_VAR(__padding_b);
VNL_VAR(__visual_bboxes);
VNL_VAR(__bezier_array);
VNL_VAR(__bezier_using);
VNL_VAR(__bidi_hint);
VNL_VAR(__ignore_command_tags);
VNL_VAR(__randomize_animation);
VNL_VAR(__allow_text_getter);
VNL_VAR(__allow_glyph_data_getter);
VNL_VAR(__allow_line_data_getter);
VNL_VAR(__z);
VNL_VAR(_colours);
VNL_FUNC(array_equals);
VNL_FUNC(clamp);
VNL_FUNC(is_infinity);
VNL_FUNC(is_numeric);
VNL_FUNC(is_string);
VNL_FUNC(string);
VNL_FUNC(variable_struct_exists);
VNL_FUNC(variable_struct_get);

namespace {

using Flag = const LinkRecord*;

// Uses the runtime's own inequality on the raw values, so numbers, strings and undefined are
// compared by script rules and not by C++ ones.
bool Differs(const vnl::Value& a, const vnl::Value& b) {
    return RValue_NotEqual(a.Raw(), b.Raw());
}

// Flags only go up. Raising one that is already up changes nothing, so several setters in one
// chain may mark the same rebuild.
void Raise(vnl::Frame& f, std::initializer_list<Flag> flags) {
    for (Flag flag : flags) vnl::Set(f, *flag, true);
}

// Builds an integer value; a plain C++ number such as 3.0 assigned to a Value elsewhere in these
// methods is a double.
vnl::Value Int64(int64_t number) {
    vnl::Value value;
    RValue_InitInt64(value.Raw(), number);
    return value;
}

// The value's low 24 bits as an integer, through the runtime's checked
// integer conversion (which refuses undefined).
vnl::Value Low24(const vnl::Value& colour) {
    // The mask drops everything above bit 23: 0x1FF8040 becomes 0xFF8040, and -1 becomes 0xFFFFFF.
    // A caller that accepts undefined must test for it first.
    return Int64(RValue_ToInt64(colour.Raw()) & 0xFFFFFF);
}

// Lets a caller check that a value can be ordered against a number before it does so.
bool IsNumber(const vnl::Value& value) { return RValue_IsNumber(value.Raw()); }

// The field group that one compare-then-set covers: when any argument
// differs from its field, the flags are raised and every field stored.
struct Setting {
    // Points at one of the link records declared at the top; the value beside it is the finished
    // one, with defaults already applied.
    const LinkRecord* field;
    vnl::Value value;
};
// The group is stored as a whole. With origin (10, 20) stored, a call with (10, 25) differs in y
// alone, yet raises the flags once and writes both fields. Settings that should be tracked apart
// need separate calls, as in align and line_height.
void CompareThenSet(vnl::Frame& f, std::initializer_list<Setting> settings,
                    std::initializer_list<Flag> flags) {
    bool differs = false;
    // Once one field differs, the remaining ones are neither read nor compared.
    for (const Setting& s : settings) differs = differs || Differs(s.value, vnl::Get(f, *s.field));
    if (!differs) return;
    // All comparing is finished by this point, so the stores below cannot influence the decision.
    Raise(f, flags);
    for (const Setting& s : settings) vnl::Set(f, *s.field, s.value);
}

// The named-colour table, kept by each of blend, gradient and flash from
// its first call on.
vnl::Value ColourTable(vnl::Frame& f, const LinkRecord& script) {
    // The table lives in the static struct of the script passed in, so the three callers hold
    // separate entries. Once the member exists the config script is not called again for that
    // caller.
    const vnl::Value statics = vnl::StaticStruct(script);
    if (!vnl::HasMember(statics, vnl_var__colours))
        vnl::SetMember(statics, vnl_var__colours,
                       vnl::Call(f, vnl_self_vnl_Script___ruzovazo_config_colours));
    return vnl::Member(statics, vnl_var__colours);
}

// A colour name looked up in the table by exact name (a fatal error when it
// has none); any other value passes unchanged.
vnl::Value NamedColour(vnl::Frame& f, const LinkRecord& script, const vnl::Value& colour) {
    // Numbers and undefined leave here, before the table is touched, so a method builds its table
    // only when it is first given a string. Undefined therefore reaches the caller, which has to
    // deal with it.
    if (!vnl::Call(f, vnl_fn_is_string, colour).Bool()) return colour;
    const vnl::Value table = ColourTable(f, script);
    // Existence is tested before the read so that an unknown name is reported with its text,
    // instead of passing on as a missing value.
    if (!vnl::Call(f, vnl_fn_variable_struct_exists, table, colour).Bool()) {
        textlib::Error(f, {"Colour name \"", colour, "\" not recognised"});
        return vnl::Value();
    }
    return vnl::Call(f, vnl_fn_variable_struct_get, table, colour);
}

// The six wrap fields in the order they are written.
void StoreWrap(vnl::Frame& f, const vnl::Value& apply, const vnl::Value& width,
               const vnl::Value& height, const vnl::Value& perChar, bool noPages,
               const vnl::Value& maxScale) {
    // Neither compares nor raises flags: the three callers do both first. Writing all six fields
    // leaves no remainder of the previous mode. For example, wrap after a fit_to_box with a
    // maximum scale of 2 puts no_pages back to false and the scale back to 1.
    vnl::Set(f, vnl_var___wrap_apply, apply);
    vnl::Set(f, vnl_var___wrap_max_width, width);
    vnl::Set(f, vnl_var___wrap_max_height, height);
    vnl::Set(f, vnl_var___wrap_per_char, perChar);
    vnl::Set(f, vnl_var___wrap_no_pages, noPages);
    vnl::Set(f, vnl_var___wrap_max_scale, maxScale);
}

// Wrapping applies for a width at least 0 and not infinite.
bool WrapApplies(vnl::Frame& f, const vnl::Value& width) {
    // A width of 0 applies; -1 and infinity do not. The result only decides the apply field, and
    // callers store the width itself either way.
    return RValue_GreaterEqualInt(width.Raw(), 0) &&
           !vnl::Call(f, vnl_fn_is_infinity, width).Bool();
}

// Only undefined is replaced. Zero, false and an empty string count as given values and are kept.
vnl::Value OrDefault(const vnl::Value& value, const vnl::Value& fallback) {
    return value.IsUndefined() ? fallback : value;
}

}  // namespace

// ---- Format ----------------------------------------------------------------

RUZOVAZO_ELEMENT_METHOD(starting_format) {
    // Font and colour are independent, and undefined leaves either one as it is. A font of the
    // wrong type ends the call before the colour is looked at.
    RUZOVAZO_METHOD_SCOPE(starting_format);
    const vnl::Value font = f.Arg(0), colour = f.Arg(1);
    f.Line(1);
    if (vnl::Call(f, vnl_fn_is_string, font).Bool()) {
        // The name is compared and stored as text; no font is looked up at this point.
        if (Differs(font, vnl::Get(f, vnl_var___starting_font))) {
            Raise(f, {&vnl_var___model_cache_name_dirty});
            vnl::Set(f, vnl_var___starting_font, font);
        }
    } else if (!font.IsUndefined()) {
        f.Line(2);
        textlib::Error(f, {"Fonts should be specified using their name as a string\nUse "
                           "<undefined> to not set a new font"});
        return f.Return();
    }
    f.Line(3);
    if (!colour.IsUndefined()) {
        const vnl::Value value =
            vnl::Call(f, vnl_self_vnl_Script___ruzovazo_process_colour, colour);
        // The undefined test must stay first, because the ordering test and Low24 both need a real
        // value. A negative result from the colour script leaves the stored colour alone.
        if (!value.IsUndefined() && RValue_GreaterEqualInt(value.Raw(), 0) &&
            Differs(value, vnl::Get(f, vnl_var___starting_colour))) {
            Raise(f, {&vnl_var___model_cache_name_dirty});
            vnl::Set(f, vnl_var___starting_colour, Low24(value));
        }
    }
    return f.Return(textlib::SelfValue(f));
}

// Sets either axis or both; an undefined axis takes its stored value and so compares equal. Pin
// names are turned into numbers before the compare, so align("pin_left") after align(3) marks
// nothing.
RUZOVAZO_ELEMENT_METHOD(align) {
    RUZOVAZO_METHOD_SCOPE(align);
    vnl::Value halign = OrDefault(f.Arg(0), vnl::Get(f, vnl_var___starting_halign));
    vnl::Value valign = OrDefault(f.Arg(1), vnl::Get(f, vnl_var___starting_valign));
    // The kind is checked before the text is read, so numbers pass through all the name tests
    // unchanged.
    const auto named = [](const vnl::Value& v, const char* name) {
        return v.Kind() == VALUE_STRING && v.Text() == name;
    };
    // Once a name has become a number its kind no longer matches, so the later tests cannot
    // convert it a second time. A string that matches none of them is stored as it came.
    if (named(halign, "pin_left")) halign = 3.0;
    if (named(halign, "pin_centre") || named(halign, "pin_center")) halign = 4.0;
    if (named(halign, "pin_right")) halign = 5.0;
    if (named(valign, "pin_top")) valign = 3.0;
    if (named(valign, "pin_middle")) valign = 4.0;
    if (named(valign, "pin_bottom")) valign = 5.0;
    if (named(halign, "fa_justify")) halign = 6.0;
    // The axes are compared separately, so a change to one does not rewrite the other, though both
    // raise the same two flags.
    CompareThenSet(f, {{&vnl_var___starting_halign, halign}},
                   {&vnl_var___model_cache_name_dirty, &vnl_var___bbox_dirty});
    CompareThenSet(f, {{&vnl_var___starting_valign, valign}},
                   {&vnl_var___model_cache_name_dirty, &vnl_var___bbox_dirty});
    return f.Return(textlib::SelfValue(f));
}

// Either part can be left undefined to keep its stored value. No flag is raised, because the draw
// sends these fields as uniforms and the built model does not depend on them.
RUZOVAZO_ELEMENT_METHOD(blend) {
    RUZOVAZO_METHOD_SCOPE(blend);
    const vnl::Value colour =
        NamedColour(f, vnl_self_vnl_Script___ruzovazo_class_element_blend, f.Arg(0));
    const vnl::Value alpha = f.Arg(1);
    // The guard is needed because Low24 refuses undefined, which NamedColour passes through.
    if (!colour.IsUndefined()) vnl::Set(f, vnl_var___blend_colour, Low24(colour));
    // Alpha is limited to the range 0 to 1: 1.5 is stored as 1 and -0.2 as 0.
    if (!alpha.IsUndefined())
        vnl::Set(f, vnl_var___blend_alpha, vnl::Call(f, vnl_fn_clamp, alpha, 0, 1));
    return f.Return(textlib::SelfValue(f));
}

// Unlike blend, this always writes both fields: the colour goes straight to Low24, so it has to be
// given, and the alpha is stored as passed. Like blend, it causes no rebuild.
RUZOVAZO_ELEMENT_METHOD(gradient) {
    RUZOVAZO_METHOD_SCOPE(gradient);
    const vnl::Value colour =
        NamedColour(f, vnl_self_vnl_Script___ruzovazo_class_element_gradient, f.Arg(0));
    vnl::Set(f, vnl_var___gradient_colour, Low24(colour));
    vnl::Set(f, vnl_var___gradient_alpha, f.Arg(1));
    return f.Return(textlib::SelfValue(f));
}

// Follows the same path as gradient, but with its own pair of fields and its own static colour
// table, so setting one never disturbs the other.
RUZOVAZO_ELEMENT_METHOD(flash) {
    RUZOVAZO_METHOD_SCOPE(flash);
    const vnl::Value colour =
        NamedColour(f, vnl_self_vnl_Script___ruzovazo_class_element_flash, f.Arg(0));
    vnl::Set(f, vnl_var___flash_colour, Low24(colour));
    vnl::Set(f, vnl_var___flash_alpha, f.Arg(1));
    return f.Return(textlib::SelfValue(f));
}

// Stores nothing and does not return the element; the name exists so that a call is answered with
// a message naming the replacement.
RUZOVAZO_ELEMENT_METHOD(fog) {
    RUZOVAZO_METHOD_SCOPE(fog);
    textlib::Error(f, {".fog() has been replaced by .flash()"});
    return f.Return();
}

// A new origin moves the text without changing its layout, so the matrix and bounding box are
// marked but the model cache name is not.
RUZOVAZO_ELEMENT_METHOD(origin) {
    RUZOVAZO_METHOD_SCOPE(origin);
    CompareThenSet(f, {{&vnl_var___origin_x, f.Arg(0)}, {&vnl_var___origin_y, f.Arg(1)}},
                   {&vnl_var___matrix_dirty, &vnl_var___bbox_dirty});
    return f.Return(textlib::SelfValue(f));
}

// An omitted y scale follows the x scale, and an omitted angle becomes 0 instead of keeping the
// stored one. After transform(1, 1, 30), transform(2) stores 2, 2 and 0.
RUZOVAZO_ELEMENT_METHOD(transform) {
    RUZOVAZO_METHOD_SCOPE(transform);
    const vnl::Value xscale = f.Arg(0);
    CompareThenSet(f,
                   {{&vnl_var___post_xscale, xscale},
                    {&vnl_var___post_yscale, OrDefault(f.Arg(1), xscale)},
                    {&vnl_var___post_angle, OrDefault(f.Arg(2), 0.0)}},
                   {&vnl_var___matrix_dirty, &vnl_var___bbox_dirty});
    return f.Return(textlib::SelfValue(f));
}

// This scale belongs to the model, unlike the one in transform, so it marks the model cache name
// and not the matrix.
RUZOVAZO_ELEMENT_METHOD(scale) {
    RUZOVAZO_METHOD_SCOPE(scale);
    CompareThenSet(f, {{&vnl_var___pre_scale, f.Arg(0)}},
                   {&vnl_var___model_cache_name_dirty, &vnl_var___bbox_dirty});
    return f.Return(textlib::SelfValue(f));
}

// Written without a compare, since the draw reads both values as uniforms and there is nothing to
// rebuild.
RUZOVAZO_ELEMENT_METHOD(skew) {
    RUZOVAZO_METHOD_SCOPE(skew);
    vnl::Set(f, vnl_var___skew_x, f.Arg(0));
    vnl::Set(f, vnl_var___skew_y, f.Arg(1));
    return f.Return(textlib::SelfValue(f));
}

// ---- Layout ----------------------------------------------------------------

RUZOVAZO_ELEMENT_METHOD(scale_to_box) {
    RUZOVAZO_METHOD_SCOPE(scale_to_box);
    // Undefined and negative numbers become 0; what cannot be ordered
    // against 0 (a string) is kept.
    const auto normalised = [](const vnl::Value& v) {
        if (v.IsUndefined()) return vnl::Value(0.0);
        // The number test guards the ordering test, so a string never reaches it.
        if (IsNumber(v) && RValue_LessInt(v.Raw(), 0)) return vnl::Value(0.0);
        return v;
    };
    // Normalised values are what is compared, so scale_to_box(-5) stores 0, 0 and false, and a
    // following scale_to_box(0, 0) counts as unchanged.
    CompareThenSet(f,
                   {{&vnl_var___scale_to_box_width, normalised(f.Arg(0))},
                    {&vnl_var___scale_to_box_height, normalised(f.Arg(1))},
                    {&vnl_var___scale_to_box_maximise, OrDefault(f.Arg(2), false)}},
                   {&vnl_var___scale_to_box_dirty});
    return f.Return(textlib::SelfValue(f));
}

// Ordinary wrapping: an omitted height is stored as -1, and the two fields without arguments are
// fixed at no_pages false and maximum scale 1.
RUZOVAZO_ELEMENT_METHOD(wrap) {
    RUZOVAZO_METHOD_SCOPE(wrap);
    const vnl::Value width = f.Arg(0);
    const vnl::Value height = OrDefault(f.Arg(1), -1.0);
    const vnl::Value perChar = OrDefault(f.Arg(2), false);
    const vnl::Value one(1.0);
    // The shortcut looks at the whole shared group, including the fields this method fixes. After
    // fit_to_box with the same width and height, no_pages is still true, so the call goes on and
    // marks a rebuild.
    if (vnl::Get(f, vnl_var___wrap_apply).Bool() &&
        !Differs(width, vnl::Get(f, vnl_var___wrap_max_width)) &&
        !Differs(height, vnl::Get(f, vnl_var___wrap_max_height)) &&
        !Differs(perChar, vnl::Get(f, vnl_var___wrap_per_char)) &&
        !vnl::Get(f, vnl_var___wrap_no_pages).Bool() &&
        !Differs(vnl::Get(f, vnl_var___wrap_max_scale), one)) {
        return f.Return(textlib::SelfValue(f));
    }
    Raise(f, {&vnl_var___model_cache_name_dirty, &vnl_var___bbox_dirty,
              &vnl_var___scale_to_box_dirty});
    // The width is stored even when it does not apply: wrap(-1) gives apply false with a width of
    // -1.
    StoreWrap(f, WrapApplies(f, width), width, height, perChar, false, one);
    return f.Return(textlib::SelfValue(f));
}

// Shares the fields of wrap but sets no_pages to true and takes a maximum scale, 1 if omitted. The
// height has no default here and is stored as passed.
RUZOVAZO_ELEMENT_METHOD(fit_to_box) {
    RUZOVAZO_METHOD_SCOPE(fit_to_box);
    const vnl::Value width = f.Arg(0);
    const vnl::Value height = f.Arg(1);
    const vnl::Value perChar = OrDefault(f.Arg(2), false);
    const vnl::Value maxScale = OrDefault(f.Arg(3), 1.0);
    // Same test as in wrap, with no_pages required to be true and the scale compared with the
    // argument. A call that only changes the maximum scale from 1 to 2 therefore marks a rebuild.
    if (vnl::Get(f, vnl_var___wrap_apply).Bool() &&
        !Differs(width, vnl::Get(f, vnl_var___wrap_max_width)) &&
        !Differs(height, vnl::Get(f, vnl_var___wrap_max_height)) &&
        !Differs(perChar, vnl::Get(f, vnl_var___wrap_per_char)) &&
        vnl::Get(f, vnl_var___wrap_no_pages).Bool() &&
        !Differs(maxScale, vnl::Get(f, vnl_var___wrap_max_scale))) {
        return f.Return(textlib::SelfValue(f));
    }
    // Raises the matrix flag as well, which the other two members of the wrap family do not.
    Raise(f, {&vnl_var___model_cache_name_dirty, &vnl_var___matrix_dirty, &vnl_var___bbox_dirty,
              &vnl_var___scale_to_box_dirty});
    StoreWrap(f, WrapApplies(f, width), width, height, perChar, true, maxScale);
    return f.Return(textlib::SelfValue(f));
}

// Records a width while turning wrapping off. Everything else in the group returns to its neutral
// value: height -1, per_char and no_pages false, maximum scale 1.
RUZOVAZO_ELEMENT_METHOD(pin_guide_width) {
    RUZOVAZO_METHOD_SCOPE(pin_guide_width);
    const vnl::Value width = f.Arg(0);
    const vnl::Value none(-1.0), one(1.0);
    // Here apply must be false for the state to count as unchanged, so a call after an active wrap
    // of the same width still switches wrapping off.
    if (!vnl::Get(f, vnl_var___wrap_apply).Bool() &&
        !Differs(width, vnl::Get(f, vnl_var___wrap_max_width)) &&
        !Differs(vnl::Get(f, vnl_var___wrap_max_height), none) &&
        !vnl::Get(f, vnl_var___wrap_per_char).Bool() &&
        !vnl::Get(f, vnl_var___wrap_no_pages).Bool() &&
        !Differs(vnl::Get(f, vnl_var___wrap_max_scale), one)) {
        return f.Return(textlib::SelfValue(f));
    }
    Raise(f, {&vnl_var___model_cache_name_dirty, &vnl_var___bbox_dirty,
              &vnl_var___scale_to_box_dirty});
    StoreWrap(f, false, width, none, false, false, one);
    return f.Return(textlib::SelfValue(f));
}

// Minimum and maximum are two separate compares, so changing one leaves the other unwritten;
// either is enough to mark the model. Their order relative to each other is not checked.
RUZOVAZO_ELEMENT_METHOD(line_height) {
    RUZOVAZO_METHOD_SCOPE(line_height);
    CompareThenSet(f, {{&vnl_var___line_height_min, f.Arg(0)}},
                   {&vnl_var___model_cache_name_dirty});
    CompareThenSet(f, {{&vnl_var___line_height_max, f.Arg(1)}},
                   {&vnl_var___model_cache_name_dirty});
    return f.Return(textlib::SelfValue(f));
}

// The value is stored in the form it was given; nothing is parsed or converted here.
RUZOVAZO_ELEMENT_METHOD(line_spacing) {
    RUZOVAZO_METHOD_SCOPE(line_spacing);
    CompareThenSet(f, {{&vnl_var___line_spacing, f.Arg(0)}}, {&vnl_var___model_cache_name_dirty});
    return f.Return(textlib::SelfValue(f));
}

// Arguments run left, top, right, bottom. A change to any one side raises all four flags, since
// padding affects the model, the matrix, the bounding box and the box scaling together.
RUZOVAZO_ELEMENT_METHOD(padding) {
    RUZOVAZO_METHOD_SCOPE(padding);
    CompareThenSet(f,
                   {{&vnl_var___padding_l, f.Arg(0)},
                    {&vnl_var___padding_t, f.Arg(1)},
                    {&vnl_var___padding_r, f.Arg(2)},
                    {&vnl_var___padding_b, f.Arg(3)}},
                   {&vnl_var___model_cache_name_dirty, &vnl_var___matrix_dirty,
                    &vnl_var___bbox_dirty, &vnl_var___scale_to_box_dirty});
    return f.Return(textlib::SelfValue(f));
}

// Raises the same four flags as padding.
RUZOVAZO_ELEMENT_METHOD(visual_bboxes) {
    RUZOVAZO_METHOD_SCOPE(visual_bboxes);
    CompareThenSet(f, {{&vnl_var___visual_bboxes, f.Arg(0)}},
                   {&vnl_var___model_cache_name_dirty, &vnl_var___matrix_dirty,
                    &vnl_var___bbox_dirty, &vnl_var___scale_to_box_dirty});
    return f.Return(textlib::SelfValue(f));
}

// bezier(x1, y1, x2, y2, x3, y3, x4, y4) or bezier(): the curve as the
// offsets of its last three control points from the first; no arguments
// give the straight default.
RUZOVAZO_ELEMENT_METHOD(bezier) {
    RUZOVAZO_METHOD_SCOPE(bezier);
    const int32_t count = f.ArgCount();
    f.Line(1);
    // Eight arguments are four x, y pairs. Any other count except 0 stops here, before the stored
    // curve is touched.
    if (count != 0 && count != 8) {
        textlib::Error(f, {"Wrong number of arguments (", vnl::Value(double(count)),
                           ") provided\nExpecting 0 or 8"});
        return f.Return();
    }
    vnl::Value points[8];
    // Starting from zeros gives the call without arguments its result: all six offsets come out as
    // 0.
    for (vnl::Value& point : points) point = 0.0;
    if (count == 8) {
        f.Line(2);
        bool numeric = true;
        for (int32_t i = 0; i < 8; ++i)
            numeric = numeric && vnl::Call(f, vnl_fn_is_numeric, f.Arg(i)).Bool();
        // The arguments are taken all together or not at all. A single non-numeric one leaves all
        // eight points at 0, so after the warning the call continues with the straight default and
        // does not keep the earlier curve.
        if (numeric) {
            for (int32_t i = 0; i < 8; ++i) points[i] = f.Arg(i);
        } else {
            std::string listed;
            for (int32_t i = 0; i < 8; ++i) {
                if (i > 0) listed += ", ";
                listed += vnl::Call(f, vnl_fn_string, f.Arg(i)).Text();
            }
            textlib::Trace(f, {"Warning! One or more Bezier parameters were not numeric (",
                               vnl::Value(listed.c_str()), ")"});
        }
    }
    f.Line(3);
    const auto offset = [&](int32_t i) {
        // Even indexes hold x and odd ones y, so i % 2 picks the matching coordinate of the first
        // point. For bezier(10, 20, 40, 20, 70, 50, 100, 50) the offsets are 30, 0, 60, 30, 90,
        // 30.
        return vnl::Value::Adopt(RValue_Sub(points[i].Raw(), points[i % 2].Raw()));
    };
    const vnl::Value curve =
        vnl::Array(f, {offset(2), offset(3), offset(4), offset(5), offset(6), offset(7)});
    // Contents are compared, not array identity, because the array is new on each call. Shifting
    // all four points by the same amount gives the same offsets and marks nothing.
    if (!vnl::Call(f, vnl_fn_array_equals, curve, vnl::Get(f, vnl_var___bezier_array)).Bool()) {
        Raise(f, {&vnl_var___model_cache_name_dirty});
        vnl::Set(f, vnl_var___bezier_array, curve);
        vnl::Set(f, vnl_var___bezier_using, true);
    }
    return f.Return(textlib::SelfValue(f));
}

// right_to_left(state): 6 for right to left, 4 for left to right, undefined
// to let the text decide.
RUZOVAZO_ELEMENT_METHOD(right_to_left) {
    RUZOVAZO_METHOD_SCOPE(right_to_left);
    const vnl::Value state = f.Arg(0);
    // False is a direction of its own and not the absence of one: it stores 4, and only undefined
    // clears the hint. That is why undefined is tested before the value is read as a boolean.
    const vnl::Value hint = state.IsUndefined() ? vnl::Value() : Int64(state.Bool() ? 6 : 4);
    CompareThenSet(f, {{&vnl_var___bidi_hint, hint}}, {&vnl_var___model_cache_name_dirty});
    return f.Return(textlib::SelfValue(f));
}

// The argument has no default and is stored as passed, without conversion to a boolean.
RUZOVAZO_ELEMENT_METHOD(ignore_command_tags) {
    RUZOVAZO_METHOD_SCOPE(ignore_command_tags);
    CompareThenSet(f, {{&vnl_var___ignore_command_tags, f.Arg(0)}},
                   {&vnl_var___model_cache_name_dirty});
    return f.Return(textlib::SelfValue(f));
}

// A change takes effect through the model, so its cache name is marked, as for
// ignore_command_tags.
RUZOVAZO_ELEMENT_METHOD(randomize_animation) {
    RUZOVAZO_METHOD_SCOPE(randomize_animation);
    CompareThenSet(f, {{&vnl_var___randomize_animation, f.Arg(0)}},
                   {&vnl_var___model_cache_name_dirty});
    return f.Return(textlib::SelfValue(f));
}

// The getter switches turn on once and stay on.
#define RUZOVAZO_GETTER_SWITCH(name)                       \
    RUZOVAZO_ELEMENT_METHOD(name) {                        \
        RUZOVAZO_METHOD_SCOPE(name);                       \
        if (!vnl::Get(f, vnl_var___##name).Bool()) {       \
            Raise(f, {&vnl_var___model_cache_name_dirty}); \
            vnl::Set(f, vnl_var___##name, true);           \
        }                                                  \
        return f.Return(textlib::SelfValue(f));            \
    }
// The macro pastes the method name onto the field prefix, so a new switch needs a declared field
// of the same name. The first call marks the model cache name; later calls find the field true and
// do nothing.
RUZOVAZO_GETTER_SWITCH(allow_text_getter)
RUZOVAZO_GETTER_SWITCH(allow_glyph_data_getter)
RUZOVAZO_GETTER_SWITCH(allow_line_data_getter)

// z(depth): the depth is the matrix's z translation, so a new depth marks
// the matrix for rebuilding and shows at the next draw.
RUZOVAZO_ELEMENT_METHOD(z) {
    RUZOVAZO_METHOD_SCOPE(z);
    const vnl::Value depth = f.Arg(0);
    // The compare has to come before the store below, or it would always find the two values
    // equal. Only the matrix is marked; the model and bounding box stay as they are.
    if (Differs(depth, vnl::Get(f, vnl_var___z))) Raise(f, {&vnl_var___matrix_dirty});
    vnl::Set(f, vnl_var___z, depth);
    return f.Return(textlib::SelfValue(f));
}

// Gives back the depth as last stored, whether or not the matrix has been rebuilt since. It
// returns the value and not the element, so it ends a chain.
RUZOVAZO_ELEMENT_METHOD(get_z) {
    RUZOVAZO_METHOD_SCOPE(get_z);
    return f.Return(vnl::Get(f, vnl_var___z));
}
