// The element's effect settings for distance-field fonts: the shadow and
// the outline whose values the element sends as uniforms at every draw.
// Each setter stores unconditionally and raises no rebuild flag, since the
// values are read afresh at the next draw; the MSDF setters are gone and
// only stop the game with a message.
#include "runner/core/value_ops.h"
#include "textlib/element/ruzovazo_element_method.h"
#include "textlib/font/ruzovazo_font.h"
#include "textlib/textlib.h"

VNL_VAR(__sdf_shadow_colour);
VNL_VAR(__sdf_shadow_alpha);
VNL_VAR(__sdf_shadow_xoffset);
VNL_VAR(__sdf_shadow_yoffset);
VNL_VAR(__sdf_shadow_softness);
VNL_VAR(__sdf_outline_colour);
VNL_VAR(__sdf_outline_thickness);
VNL_FUNC(max);

// sdf_shadow(colour, alpha, x_offset, y_offset, softness = 0.25): the
// shadow's fields as given, the softness at least 0.
RUZOVAZO_ELEMENT_METHOD(sdf_shadow) {
    RUZOVAZO_METHOD_SCOPE(sdf_shadow);
    const vnl::Value softness = f.Arg(4).IsUndefined() ? vnl::Value(0.25) : f.Arg(4);
    f.Line(1);
    vnl::Set(f, vnl_var___sdf_shadow_colour, f.Arg(0));
    vnl::Set(f, vnl_var___sdf_shadow_alpha, f.Arg(1));
    vnl::Set(f, vnl_var___sdf_shadow_xoffset, f.Arg(2));
    vnl::Set(f, vnl_var___sdf_shadow_yoffset, f.Arg(3));
    vnl::Set(f, vnl_var___sdf_shadow_softness, vnl::Call(f, vnl_fn_max, 0, softness));
    return f.Return(textlib::SelfValue(f));
}

// shadow(colour, alpha): the shadow's colour and alpha, no offset and no
// softness.
RUZOVAZO_ELEMENT_METHOD(shadow) {
    RUZOVAZO_METHOD_SCOPE(shadow);
    vnl::Set(f, vnl_var___sdf_shadow_colour, f.Arg(0));
    vnl::Set(f, vnl_var___sdf_shadow_alpha, f.Arg(1));
    vnl::Set(f, vnl_var___sdf_shadow_xoffset, 0);
    vnl::Set(f, vnl_var___sdf_shadow_yoffset, 0);
    vnl::Set(f, vnl_var___sdf_shadow_softness, 0);
    return f.Return(textlib::SelfValue(f));
}

// sdf_outline(colour, thickness): the outline's fields as given.
RUZOVAZO_ELEMENT_METHOD(sdf_outline) {
    RUZOVAZO_METHOD_SCOPE(sdf_outline);
    vnl::Set(f, vnl_var___sdf_outline_colour, f.Arg(0));
    vnl::Set(f, vnl_var___sdf_outline_thickness, f.Arg(1));
    return f.Return(textlib::SelfValue(f));
}

// sdf_border(colour, thickness): the same as sdf_outline.
RUZOVAZO_ELEMENT_METHOD(sdf_border) {
    RUZOVAZO_METHOD_SCOPE(sdf_border);
    vnl::Set(f, vnl_var___sdf_outline_colour, f.Arg(0));
    vnl::Set(f, vnl_var___sdf_outline_thickness, f.Arg(1));
    return f.Return(textlib::SelfValue(f));
}

// outline(colour): the outline's colour with no thickness, so that the
// outline alone switches the effects pass off.
RUZOVAZO_ELEMENT_METHOD(outline) {
    RUZOVAZO_METHOD_SCOPE(outline);
    vnl::Set(f, vnl_var___sdf_outline_colour, f.Arg(0));
    vnl::Set(f, vnl_var___sdf_outline_thickness, 0);
    return f.Return(textlib::SelfValue(f));
}

// The removed MSDF setters: arguments ignored, the fatal error of each.
#define RUZOVAZO_REMOVED_MSDF_METHOD(name)                                                                   \
    RUZOVAZO_ELEMENT_METHOD(name) {                                                                          \
        RUZOVAZO_METHOD_SCOPE(name);                                                                         \
        textlib::Error(f, {"." #name "(), and MSDF fonts as a whole, have been removed from Ruzovazo\n"      \
                           "Instead, please use Vandrel's native SDF fonts"});                               \
        return f.Return();                                                                                   \
    }

RUZOVAZO_REMOVED_MSDF_METHOD(msdf_shadow)
RUZOVAZO_REMOVED_MSDF_METHOD(msdf_border)
RUZOVAZO_REMOVED_MSDF_METHOD(msdf_feather)
