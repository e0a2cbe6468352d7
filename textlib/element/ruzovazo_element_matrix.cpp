// The element's placement of its model: the scale-to-box factor, kept up to
// date when its inputs change, and the world matrix built from origin,
// padding, that factor, the model's fit factor, post scales, angle, draw
// position and z, written into the element's own matrix array.
#include "runner/core/value_ops.h"
#include "textlib/font/ruzovazo_font.h"
#include "textlib/textlib.h"

// Turns the element's settings into a 4x4 transform in two lazy stages joined by dirty flags.
// __update_matrix first runs __update_scale_to_box_scale, which measures the padded model against
// the box limits and raises __matrix_dirty when the factor moved; it then answers the stored array
// or refills it. The caller fetches the model through __get_model beforehand, because a key
// rebuild there raises the flag that the first stage reads. A refill also drops the cached inverse
// that region hit-testing keeps.
VNL_VAR(__get_model);
VNL_VAR(__get_width);
VNL_VAR(__get_height);
VNL_VAR(__update_scale_to_box_scale);
VNL_VAR(__scale_to_box_dirty);
VNL_VAR(__scale_to_box_width);
VNL_VAR(__scale_to_box_height);
VNL_VAR(__scale_to_box_maximise);
VNL_VAR(__scale_to_box_scale);
VNL_VAR(__matrix_dirty);
VNL_VAR(__matrix);
VNL_VAR(__matrix_inverse);
VNL_VAR(__matrix_x);
VNL_VAR(__matrix_y);
VNL_VAR(__bbox_dirty);
VNL_VAR(__origin_x);
VNL_VAR(__origin_y);
VNL_VAR(__padding_l);
VNL_VAR(__padding_t);
VNL_VAR(__padding_r);
VNL_VAR(__padding_b);
VNL_VAR(__post_xscale);
VNL_VAR(__post_yscale);
VNL_VAR(__post_angle);
VNL_VAR(__z);
VNL_VAR(__fit_scale);
VNL_VAR(__pad_bbox_l);
VNL_VAR(__pad_bbox_t);
VNL_VAR(__pad_bbox_r);
VNL_VAR(__pad_bbox_b);
VNL_FUNC(dcos);
VNL_FUNC(dsin);
VNL_FUNC(is_struct);
VNL_FUNC(min);

namespace ruzovazo_element_matrix {

// These helpers use the runtime's arithmetic on its own values, so operands follow the runtime's
// rules and not those of C++ numbers.
vnl::Value Add(const vnl::Value& a, const vnl::Value& b) {
    return vnl::Value::Adopt(RValue_Add(a.Raw(), b.Raw()));
}
vnl::Value Sub(const vnl::Value& a, const vnl::Value& b) {
    return vnl::Value::Adopt(RValue_Sub(a.Raw(), b.Raw()));
}
vnl::Value Mul(const vnl::Value& a, const vnl::Value& b) {
    return vnl::Value::Adopt(RValue_Mul(a.Raw(), b.Raw()));
}
vnl::Value Div(const vnl::Value& a, const vnl::Value& b) {
    return vnl::Value::Adopt(RValue_Div(a.Raw(), b.Raw()));
}

}  // namespace ruzovazo_element_matrix

// __update_scale_to_box_scale(): recomputes the scale-to-box factor when
// its inputs changed; a new factor marks the matrix and the box dirty.
RValue* vnl_Script___ruzovazo_class_element___update_scale_to_box_scale(
    CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    using namespace ruzovazo_element_matrix;
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_element___update_scale_to_box_scale", self,
                       other, result, argc, argv);
    f.Line(1);
    if (!vnl::Get(f, vnl_var___scale_to_box_dirty).Bool()) return f.Return();
    f.Line(2);
    // Cleared before the model is fetched: a key rebuild inside __get_model raises the flag again,
    // and clearing it afterwards would lose that. The next call then measures once more.
    vnl::Set(f, vnl_var___scale_to_box_dirty, false);
    f.Line(3);
    const vnl::Value model = textlib::CallOn(f, textlib::SelfValue(f), vnl_var___get_model, {true});
    // With no model the factor keeps its last value; the next key rebuild in __get_model raises
    // the flag again.
    if (!vnl::Call(f, vnl_fn_is_struct, model).Bool()) return f.Return();

    f.Line(4);
    vnl::Value xFactor(1.0), yFactor(1.0);
    f.Line(5);
    const vnl::Value boxWidth = vnl::Get(f, vnl_var___scale_to_box_width);
    // A limit of 0 or less leaves this side's factor at 1. Padding is part of the measured size: a
    // limit of 200 around a width of 380 with 10 on either side gives 200 / 400 = 0.5.
    if (RValue_GreaterInt(boxWidth.Raw(), 0)) {
        const vnl::Value width = Add(
            Add(textlib::CallOn(f, model, vnl_var___get_width), vnl::Get(f, vnl_var___padding_l)),
            vnl::Get(f, vnl_var___padding_r));
        xFactor = Div(boxWidth, width);
    }
    f.Line(6);
    const vnl::Value boxHeight = vnl::Get(f, vnl_var___scale_to_box_height);
    if (RValue_GreaterInt(boxHeight.Raw(), 0)) {
        const vnl::Value height = Add(
            Add(textlib::CallOn(f, model, vnl_var___get_height), vnl::Get(f, vnl_var___padding_t)),
            vnl::Get(f, vnl_var___padding_b));
        yFactor = Div(boxHeight, height);
    }
    f.Line(7);
    const vnl::Value old = vnl::Get(f, vnl_var___scale_to_box_scale);
    f.Line(8);
    // The smaller factor fits both sides without distortion: 2 across and 3 down give 2. Unless
    // maximising is on, the cap below turns that 2 into 1, so the text may shrink but not grow.
    vnl::Value scale = vnl::Call(f, vnl_fn_min, xFactor, yFactor);
    f.Line(9);
    if (!vnl::Get(f, vnl_var___scale_to_box_maximise).Bool())
        scale = vnl::Call(f, vnl_fn_min, 1, scale);
    vnl::Set(f, vnl_var___scale_to_box_scale, scale);
    f.Line(10);
    // An unchanged factor leaves the matrix and the box cached, even though the flag had asked for
    // a new measurement.
    if (RValue_NotEqual(scale.Raw(), old.Raw())) {
        vnl::Set(f, vnl_var___matrix_dirty, true);
        vnl::Set(f, vnl_var___bbox_dirty, true);
    }
    return f.Return();
}

// __update_matrix(model, x, y): the element's world matrix for drawing the
// model at (x, y), rebuilt in place when a setting or the position changed;
// answers the element's own matrix array.
RValue* vnl_Script___ruzovazo_class_element___update_matrix(CInstance* self, CInstance* other,
                                                            RValue* result, int32_t argc,
                                                            RValue** argv) {
    using namespace ruzovazo_element_matrix;
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_element___update_matrix", self, other, result,
                       argc, argv);
    const vnl::Value model = f.Arg(0);
    const vnl::Value x = f.Arg(1);
    const vnl::Value y = f.Arg(2);
    f.Line(1);
    // Must come before the dirty test, since a changed factor raises __matrix_dirty.
    textlib::CallOn(f, textlib::SelfValue(f), vnl_var___update_scale_to_box_scale);

    f.Line(2);
    // Only the position is compared here. Angle, post scales, origin, padding and z take effect
    // once __matrix_dirty has been raised for them.
    if (!vnl::Get(f, vnl_var___matrix_dirty).Bool() &&
        RValue_Equal(vnl::Get(f, vnl_var___matrix_x).Raw(), x.Raw()) &&
        RValue_Equal(vnl::Get(f, vnl_var___matrix_y).Raw(), y.Raw())) {
        return f.Return(vnl::Get(f, vnl_var___matrix));
    }

    f.Line(3);
    vnl::Set(f, vnl_var___matrix_dirty, false);
    // The inverse belongs to the old matrix; undefined makes region_detect compute it anew.
    vnl::Set(f, vnl_var___matrix_inverse, vnl::Value());
    vnl::Set(f, vnl_var___matrix_x, x);
    vnl::Set(f, vnl_var___matrix_y, y);

    f.Line(4);
    // The offset starts at minus the origin, so that the origin point lands on the draw position.
    vnl::Value xo = vnl::Value::Adopt(RValue_MulInt(vnl::Get(f, vnl_var___origin_x).Raw(), -1));
    vnl::Value yo = vnl::Value::Adopt(RValue_MulInt(vnl::Get(f, vnl_var___origin_y).Raw(), -1));
    f.Line(5);
    const vnl::Value boxScale = vnl::Get(f, vnl_var___scale_to_box_scale);
    const vnl::Value fit = vnl::Member(model, vnl_var___fit_scale);
    const vnl::Value sx = Mul(Mul(boxScale, fit), vnl::Get(f, vnl_var___post_xscale));
    const vnl::Value sy = Mul(Mul(boxScale, fit), vnl::Get(f, vnl_var___post_yscale));
    f.Line(6);
    const vnl::Value angle = vnl::Get(f, vnl_var___post_angle);

    f.Line(7);
    // A side's padding shifts the text only where the model's flag for that side is off. Left and
    // top add, right and bottom subtract: origin 5 and left padding 10 give -5 + 10 = 5, and right
    // padding 10 then brings it to -5.
    if (!vnl::Member(model, vnl_var___pad_bbox_l).Bool())
        xo = Add(xo, vnl::Get(f, vnl_var___padding_l));
    if (!vnl::Member(model, vnl_var___pad_bbox_t).Bool())
        yo = Add(yo, vnl::Get(f, vnl_var___padding_t));
    if (!vnl::Member(model, vnl_var___pad_bbox_r).Bool())
        xo = Sub(xo, vnl::Get(f, vnl_var___padding_r));
    if (!vnl::Member(model, vnl_var___pad_bbox_b).Bool())
        yo = Sub(yo, vnl::Get(f, vnl_var___padding_b));

    // The writes go into the element's own array, never a copy.
    const vnl::Value matrix = vnl::Get(f, vnl_var___matrix);
    const auto write = [&](int32_t index, const vnl::Value& value) {
        textlib::SetIndex(f, matrix, index, value);
    };
    // Without scaling or rotation the trigonometry is skipped. Both branches write the same six
    // entries, so no earlier rotation lingers; entries that neither branch nor the z write touches
    // keep what the array already holds.
    if (RValue_EqualInt(sx.Raw(), 1) && RValue_EqualInt(sy.Raw(), 1) &&
        RValue_EqualInt(angle.Raw(), 0)) {
        f.Line(8);
        write(0, 1);
        write(1, 0);
        write(4, 0);
        write(5, 1);
        write(12, Add(xo, x));
        write(13, Add(yo, y));
    } else {
        f.Line(9);
        // The angle is negated for the matrix's direction of rotation. At 90 degrees and scale 2,
        // s is -1 and c is 0, so entries 0, 1, 4 and 5 become 0, -2, 2 and 0.
        const vnl::Value negative = vnl::Value::Adopt(RValue_MulInt(angle.Raw(), -1));
        const vnl::Value s = vnl::Call(f, vnl_fn_dsin, negative);
        const vnl::Value c = vnl::Call(f, vnl_fn_dcos, negative);
        const vnl::Value xsin = Mul(sx, s), xcos = Mul(sx, c), ysin = Mul(sy, s), ycos = Mul(sy, c);
        write(0, xcos);
        write(1, xsin);
        write(4, vnl::Value::Adopt(RValue_MulInt(ysin.Raw(), -1)));
        write(5, ycos);
        // The offset is scaled and rotated before the position is added. In that example an origin
        // of (10, 0) gives xo = -10 and a translation of (x, y + 20), which puts the origin back
        // on (x, y).
        write(12, Add(x, Sub(Mul(xo, xcos), Mul(yo, ysin))));
        write(13, Add(y, Add(Mul(xo, xsin), Mul(yo, ycos))));
    }
    f.Line(10);
    write(14, vnl::Get(f, vnl_var___z));
    return f.Return(matrix);
}
