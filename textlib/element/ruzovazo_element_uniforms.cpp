// The element's uniforms of the library's text shader, set while that
// shader is current: the clock, blend and blink phase on every call; the
// five effect uniforms only while some element uses an effect (and zeroed
// once after it); the global animation properties once per change; the
// bezier curve, the typewriter (the typist's own, the element's reveal, or
// off) and the distance-field shadow and outline.
#include "runner/core/value_ops.h"
#include "textlib/font/ruzovazo_font.h"
#include "textlib/textlib.h"

// Works in two stages: the first call looks up the uniform handles and stores them on the
// function's statics with the library's state and a few flags, and later calls read the element's
// members and send them to the shader through those handles. A uniform keeps its value until it is
// set again, and the statics serve every element, so the flags record what earlier elements left
// in the shader and not anything about the current one. That is how an element without effects or
// a curve can skip its uniforms or clear a predecessor's. A typist, when given, is ticked partway
// through and sends its own uniforms.
VNL_VAR(__state);
VNL_VAR(__anim_properties);
VNL_VAR(_ruzovazo_state);
VNL_VAR(_anim_properties_array);
VNL_VAR(_shader_uniforms_dirty);
VNL_VAR(_shader_set_to_use_bezier);
VNL_VAR(_shader_uniforms_disabled);
VNL_VAR(_null_array);
VNL_VAR(_u_fTime);
VNL_VAR(_u_vColourBlend);
VNL_VAR(_u_fBlinkState);
VNL_VAR(_u_vGradient);
VNL_VAR(_u_vSkew);
VNL_VAR(_u_vFlash);
VNL_VAR(_u_vRegionActive);
VNL_VAR(_u_vRegionColour);
VNL_VAR(_u_aDataFields);
VNL_VAR(_u_aBezier);
VNL_VAR(_u_iTypewriterUseLines);
VNL_VAR(_u_iTypewriterMethod);
VNL_VAR(_u_iTypewriterCharMax);
VNL_VAR(_u_fTypewriterWindowArray);
VNL_VAR(_u_fTypewriterSmoothness);
VNL_VAR(_u_vTypewriterStartPos);
VNL_VAR(_u_vTypewriterStartScale);
VNL_VAR(_u_fTypewriterStartRotation);
VNL_VAR(_u_fTypewriterAlphaDuration);
VNL_VAR(_u_vShadowOffsetAndSoftness);
VNL_VAR(_u_vShadowColour);
VNL_VAR(_u_vOutlineColour);
VNL_VAR(_u_fOutlineThickness);
VNL_VAR(__shader_anim_desync);
VNL_VAR(__shader_anim_desync_to_default);
VNL_VAR(__shader_anim_default);
VNL_VAR(__shader_anim_disabled);
VNL_VAR(__animation_time);
VNL_VAR(__blend_colour);
VNL_VAR(__blend_alpha);
VNL_VAR(__animation_blink_state);
VNL_VAR(__gradient_colour);
VNL_VAR(__gradient_alpha);
VNL_VAR(__skew_x);
VNL_VAR(__skew_y);
VNL_VAR(__flash_colour);
VNL_VAR(__flash_alpha);
VNL_VAR(__region_glyph_start);
VNL_VAR(__region_glyph_end);
VNL_VAR(__region_colour);
VNL_VAR(__region_blend);
VNL_VAR(__bezier_using);
VNL_VAR(__bezier_array);
VNL_VAR(__tw_reveal);
VNL_VAR(__tw_reveal_window_array);
VNL_VAR(__sdf_shadow_xoffset);
VNL_VAR(__sdf_shadow_yoffset);
VNL_VAR(__sdf_shadow_softness);
VNL_VAR(__sdf_shadow_colour);
VNL_VAR(__sdf_shadow_alpha);
VNL_VAR(__sdf_outline_colour);
VNL_VAR(__sdf_outline_thickness);
VNL_VAR(__tick);
VNL_VAR(__set_shader_uniforms);
VNL_FUNC(array_create);
VNL_FUNC(colour_get_red);
VNL_FUNC(colour_get_green);
VNL_FUNC(colour_get_blue);
VNL_FUNC(shader_get_uniform);
VNL_FUNC(shader_set_uniform_f);
VNL_FUNC(shader_set_uniform_f_array);
VNL_FUNC(shader_set_uniform_i);

namespace ruzovazo_element_uniforms {

// The uniform handles, looked up once on the text shader in this order.
const struct {
    // Names the statics member that holds the looked-up handle; the setters in the main function
    // find the handle again by the same record.
    const LinkRecord* handle;
    const char* name;
} kUniforms[] = {
    {&vnl_var__u_fTime, "u_fTime"},
    {&vnl_var__u_vColourBlend, "u_vColourBlend"},
    {&vnl_var__u_fBlinkState, "u_fBlinkState"},
    {&vnl_var__u_vGradient, "u_vGradient"},
    {&vnl_var__u_vSkew, "u_vSkew"},
    {&vnl_var__u_vFlash, "u_vFlash"},
    {&vnl_var__u_vRegionActive, "u_vRegionActive"},
    {&vnl_var__u_vRegionColour, "u_vRegionColour"},
    {&vnl_var__u_aDataFields, "u_aDataFields"},
    {&vnl_var__u_aBezier, "u_aBezier"},
    {&vnl_var__u_iTypewriterUseLines, "u_iTypewriterUseLines"},
    {&vnl_var__u_iTypewriterMethod, "u_iTypewriterMethod"},
    {&vnl_var__u_iTypewriterCharMax, "u_iTypewriterCharMax"},
    {&vnl_var__u_fTypewriterWindowArray, "u_fTypewriterWindowArray"},
    {&vnl_var__u_fTypewriterSmoothness, "u_fTypewriterSmoothness"},
    {&vnl_var__u_vTypewriterStartPos, "u_vTypewriterStartPos"},
    {&vnl_var__u_vTypewriterStartScale, "u_vTypewriterStartScale"},
    {&vnl_var__u_fTypewriterStartRotation, "u_fTypewriterStartRotation"},
    {&vnl_var__u_fTypewriterAlphaDuration, "u_fTypewriterAlphaDuration"},
    {&vnl_var__u_vShadowOffsetAndSoftness, "u_vShadowOffsetAndSoftness"},
    {&vnl_var__u_vShadowColour, "u_vShadowColour"},
    {&vnl_var__u_vOutlineColour, "u_vOutlineColour"},
    {&vnl_var__u_fOutlineThickness, "u_fOutlineThickness"},
};

// The animation properties sent while shader animation is off: every
// effect's amount 0, the cycle's third value 255 and the jitter's first two 1.
vnl::Value DisabledProperties(vnl::Frame& f) {
    // The indices run from 0 to 20, and those not written below stay 0.
    const vnl::Value array = vnl::Call(f, vnl_fn_array_create, 21, 0);
    textlib::SetIndex(f, array, 17, 1);
    textlib::SetIndex(f, array, 18, 1);
    textlib::SetIndex(f, array, 16, 255);
    return array;
}

// The caller takes the presence of _null_array as the sign that this has run, so that member has
// to stay the last one set. If it came earlier, a run that stopped partway would leave later
// members missing and would not be repeated.
void SetStatics(vnl::Frame& f, const vnl::Value& statics) {
    for (const auto& uniform : kUniforms) {
        vnl::SetMember(
            statics, *uniform.handle,
            vnl::Call(f, vnl_fn_shader_get_uniform, textlib::TextShader(), uniform.name));
    }
    // The state is fetched from the system once and kept, so later calls go on using this object
    // even if the system's member were given another one.
    const vnl::Value system = textlib::System(f);
    vnl::SetMember(statics, vnl_var__ruzovazo_state, vnl::Member(system, vnl_var___state));
    vnl::SetMember(statics, vnl_var__anim_properties_array,
                   vnl::Member(system, vnl_var___anim_properties));
    // Starts as true because nothing is known yet about what the shader holds: the first element
    // without effects then sends the zeros.
    vnl::SetMember(statics, vnl_var__shader_uniforms_dirty, true);
    // Starts as false, so elements without a curve send nothing for the bezier uniform until one
    // with a curve has been handled.
    vnl::SetMember(statics, vnl_var__shader_set_to_use_bezier, false);
    vnl::SetMember(statics, vnl_var__shader_uniforms_disabled, DisabledProperties(f));
    // Six zeros, sent in place of a curve to clear the one an earlier element set.
    vnl::SetMember(statics, vnl_var__null_array, vnl::Call(f, vnl_fn_array_create, 6, 0));
}

// A colour's channels as the shader takes them: each channel's integer
// times the double nearest to 1/255.
struct Rgb {
    // Held as script values, so they can be passed to the uniform call beside an alpha read
    // directly from the element.
    vnl::Value r, g, b;
};
// Red 51, green 255 and blue 0 come out as about 0.2, 1 and 0. Alpha is not part of the result;
// callers that need a fourth component pass it themselves.
Rgb Channels(vnl::Frame& f, const vnl::Value& colour) {
    // Multiplying by this rounded constant can differ from dividing by 255 in the last bit, so the
    // two forms are not interchangeable where results must match exactly.
    constexpr double kScale = 1.0 / 255.0;
    return {vnl::Call(f, vnl_fn_colour_get_red, colour).Real() * kScale,
            vnl::Call(f, vnl_fn_colour_get_green, colour).Real() * kScale,
            vnl::Call(f, vnl_fn_colour_get_blue, colour).Real() * kScale};
}

}  // namespace ruzovazo_element_uniforms

// __set_standard_uniforms(typist, function_scope): the element's uniforms
// of the text shader, which must be current.
RValue* vnl_Script___ruzovazo_class_element___set_standard_uniforms(CInstance* self,
                                                                    CInstance* other,
                                                                    RValue* result, int32_t argc,
                                                                    RValue** argv) {
    using namespace ruzovazo_element_uniforms;
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_element___set_standard_uniforms", self, other,
                       result, argc, argv);
    const vnl::Value typist = f.Arg(0);
    const vnl::Value scope = f.Arg(1);
    f.Line(1);
    // One struct for the function, shared by the calls for all elements; the flags in it therefore
    // carry over from one element to the next.
    const vnl::Value statics =
        vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_class_element___set_standard_uniforms);
    if (!vnl::HasMember(statics, vnl_var__null_array)) SetStatics(f, statics);
    // Reads the handle from the statics at each use, so SetStatics must have run before any of the
    // setters below.
    const auto handle = [&](const LinkRecord& name) { return vnl::Member(statics, name); };
    // Passes on as many floats as the caller gives: one for the time, two for the skew, four for a
    // colour with its alpha.
    const auto set = [&](const LinkRecord& name, auto&&... values) {
        vnl::Call(f, vnl_fn_shader_set_uniform_f, handle(name), values...);
    };
    // Integer uniforms need the integer call; the typewriter's line switch, method and character
    // limit go through here.
    const auto setInt = [&](const LinkRecord& name, int32_t value) {
        vnl::Call(f, vnl_fn_shader_set_uniform_i, handle(name), value);
    };
    const auto setArray = [&](const LinkRecord& name, const vnl::Value& array) {
        vnl::Call(f, vnl_fn_shader_set_uniform_f_array, handle(name), array);
    };

    f.Line(2);
    set(vnl_var__u_fTime, vnl::Get(f, vnl_var___animation_time));
    f.Line(3);
    const Rgb blend = Channels(f, vnl::Get(f, vnl_var___blend_colour));
    set(vnl_var__u_vColourBlend, blend.r, blend.g, blend.b, vnl::Get(f, vnl_var___blend_alpha));
    f.Line(4);
    set(vnl_var__u_fBlinkState, vnl::Get(f, vnl_var___animation_blink_state));

    f.Line(5);
    // Only the amounts decide. An element with a gradient colour but a gradient alpha of 0 still
    // counts as plain, and so does one whose region has a start and end but a blend of 0.
    const bool plain = RValue_EqualInt(vnl::Get(f, vnl_var___gradient_alpha).Raw(), 0) &&
                       RValue_EqualInt(vnl::Get(f, vnl_var___skew_x).Raw(), 0) &&
                       RValue_EqualInt(vnl::Get(f, vnl_var___skew_y).Raw(), 0) &&
                       RValue_EqualInt(vnl::Get(f, vnl_var___flash_alpha).Raw(), 0) &&
                       RValue_EqualInt(vnl::Get(f, vnl_var___region_blend).Raw(), 0);
    if (plain) {
        // For an effect element followed by two plain ones, the first sends its five values, the
        // second sends zeros and lowers the flag, and the third sends nothing.
        if (vnl::Member(statics, vnl_var__shader_uniforms_dirty).Bool()) {
            vnl::SetMember(statics, vnl_var__shader_uniforms_dirty, false);
            set(vnl_var__u_vGradient, 0, 0, 0, 0);
            set(vnl_var__u_vSkew, 0, 0);
            set(vnl_var__u_vFlash, 0, 0, 0, 0);
            set(vnl_var__u_vRegionActive, 0, 0);
            set(vnl_var__u_vRegionColour, 0, 0, 0, 0);
        }
    } else {
        // Raised again by every element with an effect, so that the next plain one clears what is
        // sent here. All five uniforms are sent even when a single effect is in use; the unused
        // ones carry amounts of 0 and so overwrite the previous element's.
        vnl::SetMember(statics, vnl_var__shader_uniforms_dirty, true);
        const Rgb gradient = Channels(f, vnl::Get(f, vnl_var___gradient_colour));
        set(vnl_var__u_vGradient, gradient.r, gradient.g, gradient.b,
            vnl::Get(f, vnl_var___gradient_alpha));
        set(vnl_var__u_vSkew, vnl::Get(f, vnl_var___skew_x), vnl::Get(f, vnl_var___skew_y));
        const Rgb flash = Channels(f, vnl::Get(f, vnl_var___flash_colour));
        set(vnl_var__u_vFlash, flash.r, flash.g, flash.b, vnl::Get(f, vnl_var___flash_alpha));
        set(vnl_var__u_vRegionActive, vnl::Get(f, vnl_var___region_glyph_start),
            vnl::Get(f, vnl_var___region_glyph_end));
        // The blend amount travels as the fourth component, in the place where the gradient and
        // the flash have their alpha.
        const Rgb region = Channels(f, vnl::Get(f, vnl_var___region_colour));
        set(vnl_var__u_vRegionColour, region.r, region.g, region.b,
            vnl::Get(f, vnl_var___region_blend));
    }

    f.Line(6);
    const vnl::Value state = vnl::Member(statics, vnl_var__ruzovazo_state);
    // The flag lives on the shared state, so the first element handled after a change sends the
    // properties and the following ones skip this step.
    if (vnl::Member(state, vnl_var___shader_anim_desync).Bool()) {
        // Inside the block the state is self, so Get and Set reach its members and not the
        // element's. The handles and arrays come from the captured statics and are not affected.
        vnl::With(f, state, [&] {
            vnl::Set(f, vnl_var___shader_anim_desync, false);
            vnl::Set(f, vnl_var___shader_anim_default,
                     vnl::Get(f, vnl_var___shader_anim_desync_to_default));
            // The choice is made only while the desync flag is up, so switching shader animation
            // off or on has no effect here until that flag is raised as well. The real property
            // array is left as it is while the fixed one is sent.
            setArray(vnl_var__u_aDataFields,
                     vnl::Get(f, vnl_var___shader_anim_disabled).Bool()
                         ? vnl::Member(statics, vnl_var__shader_uniforms_disabled)
                         : vnl::Member(statics, vnl_var__anim_properties_array));
        });
    }

    f.Line(7);
    if (vnl::Get(f, vnl_var___bezier_using).Bool()) {
        // Noted so that a later element without a curve knows there is one to clear. The curve
        // itself is sent on each call, since two elements in a row may have different ones.
        vnl::SetMember(statics, vnl_var__shader_set_to_use_bezier, true);
        setArray(vnl_var__u_aBezier, vnl::Get(f, vnl_var___bezier_array));
    } else if (vnl::Member(statics, vnl_var__shader_set_to_use_bezier).Bool()) {
        // Lowered together with sending the zeros, so a run of elements without a curve clears it
        // once.
        vnl::SetMember(statics, vnl_var__shader_set_to_use_bezier, false);
        setArray(vnl_var__u_aBezier, vnl::Member(statics, vnl_var__null_array));
    }

    f.Line(8);
    // A typist takes precedence: when one is passed, the element's own reveal is not looked at.
    if (!typist.IsUndefined()) {
        // The typist's methods are looked up on it at each call: its tick is
        // game code and may replace them.
        const vnl::Value element = textlib::SelfValue(f);
        // The typist becomes self here, which is why the element was taken beforehand. The tick
        // comes before the uniforms so that the values sent include what this tick changed; in the
        // other order they would lag one call behind.
        vnl::With(f, typist, [&] {
            const vnl::Value own = textlib::SelfValue(f);
            textlib::CallOn(f, own, vnl_var___tick, {element, scope});
            textlib::CallOn(f, own, vnl_var___set_shader_uniforms);
        });
    } else if (!vnl::Get(f, vnl_var___tw_reveal).IsUndefined()) {
        // The settings are constants that leave position, scale and rotation unchanged: offset 0,
        // scale 1, rotation 0. They are sent each time because an earlier typist may have left
        // others in the shader.
        setInt(vnl_var__u_iTypewriterUseLines, 0);
        setInt(vnl_var__u_iTypewriterMethod, 1);
        setInt(vnl_var__u_iTypewriterCharMax, 0);
        set(vnl_var__u_fTypewriterSmoothness, 0);
        set(vnl_var__u_vTypewriterStartPos, 0, 0);
        set(vnl_var__u_vTypewriterStartScale, 1, 1);
        set(vnl_var__u_fTypewriterStartRotation, 0);
        set(vnl_var__u_fTypewriterAlphaDuration, 1);
        // The one value of this branch that comes from the element; it alone carries how far the
        // reveal has got.
        setArray(vnl_var__u_fTypewriterWindowArray, vnl::Get(f, vnl_var___tw_reveal_window_array));
    } else {
        // Only the method is sent. The other typewriter uniforms keep what an earlier element
        // left, so a branch that sets another method must send them too, as the one above does.
        setInt(vnl_var__u_iTypewriterMethod, 0);
    }

    // No flag guards the shadow and outline: they are sent on every call, so nothing of the
    // previous element's remains.
    f.Line(9);
    set(vnl_var__u_vShadowOffsetAndSoftness, vnl::Get(f, vnl_var___sdf_shadow_xoffset),
        vnl::Get(f, vnl_var___sdf_shadow_yoffset), vnl::Get(f, vnl_var___sdf_shadow_softness));
    const Rgb shadow = Channels(f, vnl::Get(f, vnl_var___sdf_shadow_colour));
    set(vnl_var__u_vShadowColour, shadow.r, shadow.g, shadow.b,
        vnl::Get(f, vnl_var___sdf_shadow_alpha));
    // The outline colour has three components and no alpha, unlike the shadow's; the thickness
    // goes in a uniform of its own.
    const Rgb outline = Channels(f, vnl::Get(f, vnl_var___sdf_outline_colour));
    set(vnl_var__u_vOutlineColour, outline.r, outline.g, outline.b);
    set(vnl_var__u_fOutlineThickness, vnl::Get(f, vnl_var___sdf_outline_thickness));
    return f.Return();
}
