// The element's regions, the spans of text that [region,name] tags mark:
// hit-testing a point against the current page's region boxes, one
// highlighted region sent to the text shader, and the raw region records.
#include "runner/core/value_convert.h"
#include "runner/core/value_ops.h"
#include "textlib/element/ruzovazo_element_method.h"
#include "textlib/font/ruzovazo_font.h"
#include "textlib/textlib.h"

VNL_VAR(__page);
VNL_VAR(__pages_array);
VNL_VAR(__region_array);
VNL_VAR(__region_active);
VNL_VAR(__region_glyph_start);
VNL_VAR(__region_glyph_end);
VNL_VAR(__region_colour);
VNL_VAR(__region_blend);
VNL_VAR(__matrix_inverse);
VNL_VAR(__get_model);
VNL_VAR(__update_matrix);
VNL_VAR(region_set_active);
VNL_VAR(name);
VNL_VAR(bbox_array);
VNL_VAR(start_glyph);
VNL_VAR(end_glyph);
VNL_VAR(x1);
VNL_VAR(y1);
VNL_VAR(x2);
VNL_VAR(y2);
VNL_FUNC(array_length);
VNL_FUNC(is_string);
VNL_FUNC(is_struct);
VNL_FUNC(matrix_get);
VNL_FUNC(matrix_multiply);
VNL_FUNC(matrix_transform_vertex);

namespace ruzovazo_element_regions {

constexpr int32_t kMatrixWorld = 2;

// The element's model, built when missing; undefined when there is none.
vnl::Value Model(vnl::Frame& f) {
    const vnl::Value model = textlib::CallOn(f, textlib::SelfValue(f), vnl_var___get_model, {true});
    return vnl::Call(f, vnl_fn_is_struct, model).Bool() ? model : vnl::Value();
}

// The current page's region records. A page number that is no number, or
// outside the pages, fails the array read.
vnl::Value Regions(vnl::Frame& f, const vnl::Value& model) {
    const vnl::Value page = vnl::Index(vnl::Member(model, vnl_var___pages_array),
                                       Real_TruncateToInt32(vnl::Get(f, vnl_var___page).Real()));
    return vnl::Member(page, vnl_var___region_array);
}

// Edges included.
bool Contains(const vnl::Value& box, const vnl::Value& x, const vnl::Value& y) {
    return RValue_GreaterEqual(x.Raw(), vnl::Member(box, vnl_var_x1).Raw()) &&
           RValue_GreaterEqual(y.Raw(), vnl::Member(box, vnl_var_y1).Raw()) &&
           RValue_LessEqual(x.Raw(), vnl::Member(box, vnl_var_x2).Raw()) &&
           RValue_LessEqual(y.Raw(), vnl::Member(box, vnl_var_y2).Raw());
}

}  // namespace ruzovazo_element_regions

// region_detect(element_x, element_y, point_x, point_y): the name of the
// region under the point (the later region where they overlap), or
// undefined. The inverse of element matrix times world matrix is kept
// until the element matrix is rebuilt, so a later change of the world
// matrix alone is not seen.
RUZOVAZO_ELEMENT_METHOD(region_detect) {
    using namespace ruzovazo_element_regions;
    RUZOVAZO_METHOD_SCOPE(region_detect);
    const vnl::Value elementX = f.Arg(0), elementY = f.Arg(1), pointX = f.Arg(2), pointY = f.Arg(3);
    f.Line(1);
    const vnl::Value model = Model(f);
    if (model.IsUndefined()) return f.Return();
    f.Line(2);
    const vnl::Value regions = Regions(f, model);
    f.Line(3);
    const vnl::Value matrix = textlib::CallOn(f, textlib::SelfValue(f), vnl_var___update_matrix,
                                              {model, elementX, elementY});
    f.Line(4);
    if (vnl::Get(f, vnl_var___matrix_inverse).IsUndefined()) {
        const vnl::Value combined = vnl::Call(f, vnl_fn_matrix_multiply, matrix,
                                              vnl::Call(f, vnl_fn_matrix_get, kMatrixWorld));
        vnl::Set(f, vnl_var___matrix_inverse,
                 vnl::Call(f, vnl_self_vnl_Script___ruzovazo_matrix_inverse, combined));
    }
    f.Line(5);
    const vnl::Value point = vnl::Call(f, vnl_fn_matrix_transform_vertex,
                                       vnl::Get(f, vnl_var___matrix_inverse), pointX, pointY, 0);
    const vnl::Value x = vnl::Index(point, 0), y = vnl::Index(point, 1);
    f.Line(6);
    for (int32_t r = vnl::Call(f, vnl_fn_array_length, regions).Int() - 1; r >= 0; --r) {
        const vnl::Value region = vnl::Index(regions, r);
        const vnl::Value boxes = vnl::Member(region, vnl_var_bbox_array);
        const int32_t count = vnl::Call(f, vnl_fn_array_length, boxes).Int();
        for (int32_t b = 0; b < count; ++b) {
            if (Contains(vnl::Index(boxes, b), x, y))
                return f.Return(vnl::Member(region, vnl_var_name));
        }
    }
    f.Line(7);
    return f.Return();
}

// region_set_active(name, colour, blend): highlights the first region of the
// current page with that name; a name that is no string clears the
// highlight. Answers undefined, not the element.
RUZOVAZO_ELEMENT_METHOD(region_set_active) {
    using namespace ruzovazo_element_regions;
    RUZOVAZO_METHOD_SCOPE(region_set_active);
    const vnl::Value name = f.Arg(0), colour = f.Arg(1), blend = f.Arg(2);
    f.Line(1);
    if (!vnl::Call(f, vnl_fn_is_string, name).Bool()) {
        vnl::Set(f, vnl_var___region_active, vnl::Value());
        vnl::Set(f, vnl_var___region_glyph_start, 0.0);
        vnl::Set(f, vnl_var___region_glyph_end, 0.0);
        vnl::Set(f, vnl_var___region_colour, 0.0);
        vnl::Set(f, vnl_var___region_blend, 0.0);
        return f.Return();
    }
    f.Line(2);
    const vnl::Value model = Model(f);
    if (model.IsUndefined()) return f.Return();
    f.Line(3);
    const vnl::Value regions = Regions(f, model);
    const int32_t count = vnl::Call(f, vnl_fn_array_length, regions).Int();
    for (int32_t r = 0; r < count; ++r) {
        const vnl::Value region = vnl::Index(regions, r);
        if (!RValue_Equal(vnl::Member(region, vnl_var_name).Raw(), name.Raw())) continue;
        vnl::Set(f, vnl_var___region_active, name);
        vnl::Set(f, vnl_var___region_glyph_start, vnl::Member(region, vnl_var_start_glyph));
        vnl::Set(f, vnl_var___region_glyph_end, vnl::Member(region, vnl_var_end_glyph));
        vnl::Set(f, vnl_var___region_colour, colour);
        vnl::Set(f, vnl_var___region_blend, blend);
        return f.Return();
    }
    f.Line(4);
    textlib::Error(f, {"Region \"", name, "\" not found"});
    return f.Return();
}

RUZOVAZO_ELEMENT_METHOD(region_get_active) {
    RUZOVAZO_METHOD_SCOPE(region_get_active);
    return f.Return(vnl::Get(f, vnl_var___region_active));
}

// region_clear(): clears the highlight; answers the element.
RUZOVAZO_ELEMENT_METHOD(region_clear) {
    RUZOVAZO_METHOD_SCOPE(region_clear);
    const vnl::Value element = textlib::SelfValue(f);
    textlib::CallOn(f, element, vnl_var_region_set_active,
                    {vnl::Value(), vnl::Value(), vnl::Value()});
    return f.Return(element);
}

// region_get_bboxes(): the current page's own region records, or a new
// empty array when there is no model, so that one caller's push reaches
// no other.
RUZOVAZO_ELEMENT_METHOD(region_get_bboxes) {
    using namespace ruzovazo_element_regions;
    RUZOVAZO_METHOD_SCOPE(region_get_bboxes);
    f.Line(1);
    const vnl::Value model = Model(f);
    f.Line(2);
    if (model.IsUndefined()) return f.Return(vnl::Array(f, {}));
    f.Line(3);
    return f.Return(Regions(f, model));
}
