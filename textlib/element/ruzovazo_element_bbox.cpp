// The element's bounding boxes: the cached box of the current page moved
// and turned by the element's origin, scale-to-box and fit factors, post
// scale and angle (recomputed only when marked stale), the getters that
// read it at a draw position, the box of only the glyphs revealed so far,
// and the outline of the wrap area for debugging.
#include <algorithm>

#include "runner/core/value_ops.h"
#include "textlib/element/ruzovazo_element_method.h"
#include "textlib/font/ruzovazo_font.h"
#include "textlib/textlib.h"

// Keeps one cached placement of the current page's box, measured from a draw position of (0, 0),
// and answers box questions by adding the caller's position to it. The edge, size and full-box
// getters first run the update method, which does the heavy work when the dirty flag is set and
// otherwise leaves the cached matrix, edges and corners alone. The revealed box shares that matrix
// but asks the model for its glyph range on each call. Code that changes the page, padding,
// origin, scale or angle must therefore set the dirty flag, or the getters go on answering with
// the old placement.
VNL_VAR(__bbox_dirty);
VNL_VAR(__bbox_matrix);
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
VNL_VAR(__origin_x);
VNL_VAR(__origin_y);
VNL_VAR(__post_xscale);
VNL_VAR(__post_yscale);
VNL_VAR(__post_angle);
VNL_VAR(__padding_l);
VNL_VAR(__padding_t);
VNL_VAR(__padding_r);
VNL_VAR(__padding_b);
VNL_VAR(__wrap_max_width);
VNL_VAR(__wrap_max_height);
VNL_VAR(__starting_halign);
VNL_VAR(__starting_valign);
VNL_VAR(__scale_to_box_scale);
VNL_VAR(__fit_scale);
VNL_VAR(__page);
VNL_VAR(__tw_reveal);
VNL_VAR(__window_array);
VNL_VAR(__window_index);
VNL_VAR(__get_model);
VNL_VAR(__get_bbox);
VNL_VAR(__get_bbox_revealed);
VNL_VAR(__update_bbox_matrix);
VNL_VAR(__update_scale_to_box_scale);
VNL_VAR(get_bbox);
VNL_VAR(left);
VNL_VAR(top);
VNL_VAR(right);
VNL_VAR(bottom);
VNL_VAR(width);
VNL_VAR(height);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(x0);
VNL_VAR(y0);
VNL_VAR(x1);
VNL_VAR(y1);
VNL_VAR(x2);
VNL_VAR(y2);
VNL_VAR(x3);
VNL_VAR(y3);
VNL_FUNC(dcos);
VNL_FUNC(draw_get_colour);
VNL_FUNC(draw_rectangle);
VNL_FUNC(draw_set_colour);
VNL_FUNC(dsin);
VNL_FUNC(is_struct);
VNL_FUNC(matrix_transform_vertex);

namespace {

double Real(vnl::Frame& f, const LinkRecord& field) {
    return vnl::Get(f, field).Real();
}

// The numeric equality of the runtime, within its tolerance.
bool Near(double a, double b) {
    const vnl::Value left(a), right(b);
    return RValue_Equal(left.Raw(), right.Raw());
}

// Stands in 0 for a position argument that was left out; other values pass through unchanged.
vnl::Value OrZero(const vnl::Value& value) {
    return value.IsUndefined() ? vnl::Value(0.0) : value;
}

// Edges are inclusive, so a box from 0 to 9 is 10 wide. That is why each size in this code is
// computed as 1 + right - left.
struct Box {
    double left, top, right, bottom;
};

Box BoxOf(const vnl::Value& record) {
    return {vnl::Member(record, vnl_var_left).Real(), vnl::Member(record, vnl_var_top).Real(),
            vnl::Member(record, vnl_var_right).Real(), vnl::Member(record, vnl_var_bottom).Real()};
}

// The combined x and y scale of the box: scale-to-box, fit and post scale.
void Scales(vnl::Frame& f, const vnl::Value& model, double* xscale, double* yscale) {
    // The factors multiply: scale-to-box 0.5, fit 1 and post scale 2 give 1, which counts as
    // unscaled for the fast path below.
    const double common =
        Real(f, vnl_var___scale_to_box_scale) * vnl::Member(model, vnl_var___fit_scale).Real();
    *xscale = common * Real(f, vnl_var___post_xscale);
    *yscale = common * Real(f, vnl_var___post_yscale);
}

// True when placement is a plain shift by the origin, so no matrix transform is needed. The test
// is on the value itself: an angle of 360 does not pass and takes the matrix path.
bool FastPath(vnl::Frame& f, double xscale, double yscale) {
    return Near(xscale, 1) && Near(yscale, 1) && Near(Real(f, vnl_var___post_angle), 0);
}

// The four model corners in the fixed order: (left, top), (right, top),
// (left, bottom), (right, bottom).
void Corners(const Box& box, double out[4][2]) {
    const double corners[4][2] = {
        {box.left, box.top}, {box.right, box.top}, {box.left, box.bottom}, {box.right, box.bottom}};
    // The four pairs lie back to back in memory, so eight doubles from the first cell cover them
    // all.
    std::copy(&corners[0][0], &corners[0][0] + 8, &out[0][0]);
}

// Corners through the cached matrix (z = 0).
void Transformed(vnl::Frame& f, const Box& box, double out[4][2]) {
    Corners(box, out);
    // Reads the matrix as last cached, so the update method must have run before this is called.
    const vnl::Value matrix = vnl::Get(f, vnl_var___bbox_matrix);
    for (int i = 0; i < 4; ++i) {
        const vnl::Value point =
            vnl::Call(f, vnl_fn_matrix_transform_vertex, matrix, out[i][0], out[i][1], 0);
        out[i][0] = vnl::Index(point, 0).Real();
        out[i][1] = vnl::Index(point, 1).Real();
    }
}

// Smallest upright box around four corners in any order. A turn or a negative scale can put the
// model's left corner on the right, so each edge is searched for. Starting from the first corner
// instead of 0 keeps boxes that lie wholly on one side of zero correct.
Box Extent(const double corners[4][2]) {
    Box box{corners[0][0], corners[0][1], corners[0][0], corners[0][1]};
    for (int i = 1; i < 4; ++i) {
        box.left = std::min(box.left, corners[i][0]);
        box.top = std::min(box.top, corners[i][1]);
        box.right = std::max(box.right, corners[i][0]);
        box.bottom = std::max(box.bottom, corners[i][1]);
    }
    return box;
}

// Row i holds the fields of corner i in the order Corners produces; this table and the next must
// keep that order together, or cached corners would come out under the wrong names.
const LinkRecord* const kCornerFields[4][2] = {{&vnl_var___bbox_obb_x0, &vnl_var___bbox_obb_y0},
                                               {&vnl_var___bbox_obb_x1, &vnl_var___bbox_obb_y1},
                                               {&vnl_var___bbox_obb_x2, &vnl_var___bbox_obb_y2},
                                               {&vnl_var___bbox_obb_x3, &vnl_var___bbox_obb_y3}};
const LinkRecord* const kRecordCorners[4][2] = {{&vnl_var_x0, &vnl_var_y0},
                                                {&vnl_var_x1, &vnl_var_y1},
                                                {&vnl_var_x2, &vnl_var_y2},
                                                {&vnl_var_x3, &vnl_var_y3}};

// Sets the six cells that matter to a flat transform: x' = m0*x + m4*y + m12 and y' = m1*x + m5*y
// + m13. The other cells are not written here. The array is not stored back into its field, so the
// code relies on SetIndex writing to the field's own array.
void SetMatrix(vnl::Frame& f, double m0, double m1, double m4, double m5, double m12, double m13) {
    const vnl::Value matrix = vnl::Get(f, vnl_var___bbox_matrix);
    const std::pair<int32_t, double> cells[] = {{0, m0}, {1, m1},   {4, m4},
                                                {5, m5}, {12, m12}, {13, m13}};
    for (const auto& [index, value] : cells) textlib::SetIndex(f, matrix, index, value);
}

// A record of a box with its corners, at a position: the full box's
// record carries the position itself first.
vnl::Value Record(const Box& box, const double corners[4][2], const vnl::Value* x,
                  const vnl::Value* y) {
    const vnl::Value record = vnl::Struct();
    // Callers pass both x and y or neither; y is not tested on its own.
    if (x != nullptr) {
        vnl::SetMember(record, vnl_var_x, *x);
        vnl::SetMember(record, vnl_var_y, *y);
    }
    vnl::SetMember(record, vnl_var_left, box.left);
    vnl::SetMember(record, vnl_var_top, box.top);
    vnl::SetMember(record, vnl_var_right, box.right);
    vnl::SetMember(record, vnl_var_bottom, box.bottom);
    vnl::SetMember(record, vnl_var_width, 1 + box.right - box.left);
    vnl::SetMember(record, vnl_var_height, 1 + box.bottom - box.top);
    for (int i = 0; i < 4; ++i) {
        vnl::SetMember(record, *kRecordCorners[i][0], corners[i][0]);
        vnl::SetMember(record, *kRecordCorners[i][1], corners[i][1]);
    }
    return record;
}

// Brings the cache up to date through the element's own method; call it before reading any cached
// box field.
void Update(vnl::Frame& f) {
    textlib::CallOn(f, textlib::SelfValue(f), vnl_var___update_bbox_matrix);
}

}  // namespace

RUZOVAZO_ELEMENT_METHOD(__update_bbox_matrix) {
    RUZOVAZO_METHOD_SCOPE(__update_bbox_matrix);
    const vnl::Value element = textlib::SelfValue(f);
    f.Line(1);
    // Runs before the dirty test on every call, so if it marks the box stale, the recomputation
    // happens in this same call.
    textlib::CallOn(f, element, vnl_var___update_scale_to_box_scale);
    f.Line(2);
    if (!vnl::Get(f, vnl_var___bbox_dirty).Bool()) return f.Return();
    // Cleared before the model is fetched, so a mark set during the fetch survives for the next
    // call instead of being wiped at the end.
    vnl::Set(f, vnl_var___bbox_dirty, false);
    f.Line(3);
    const vnl::Value model = textlib::CallOn(f, element, vnl_var___get_model, {true});
    const double originX = Real(f, vnl_var___origin_x), originY = Real(f, vnl_var___origin_y);
    f.Line(4);
    if (!vnl::Call(f, vnl_fn_is_struct, model).Bool()) {
        // Without a model the box shrinks to a point: edges and corners become 0, and the getters
        // then answer with the bare draw position.
        SetMatrix(f, 1, 0, 0, 1, -originX, -originY);
        for (const LinkRecord* edge : {&vnl_var___bbox_aabb_left, &vnl_var___bbox_aabb_top,
                                       &vnl_var___bbox_aabb_right, &vnl_var___bbox_aabb_bottom})
            vnl::Set(f, *edge, 0.0);
        for (const auto& corner : kCornerFields) {
            vnl::Set(f, *corner[0], 0.0);
            vnl::Set(f, *corner[1], 0.0);
        }
        return f.Return();
    }
    f.Line(5);
    double xscale = 1, yscale = 1;
    // Must follow the scale-to-box update above, because it reads the factor that step maintains.
    Scales(f, model, &xscale, &yscale);
    f.Line(6);
    const Box box =
        BoxOf(textlib::CallOn(f, model, vnl_var___get_bbox,
                              {vnl::Get(f, vnl_var___page), vnl::Get(f, vnl_var___padding_l),
                               vnl::Get(f, vnl_var___padding_t), vnl::Get(f, vnl_var___padding_r),
                               vnl::Get(f, vnl_var___padding_b)}));
    f.Line(7);
    // Taken before scale and angle are applied; get_width and get_height answer with these.
    vnl::Set(f, vnl_var___bbox_raw_width, 1 + box.right - box.left);
    vnl::Set(f, vnl_var___bbox_raw_height, 1 + box.bottom - box.top);
    double corners[4][2];
    Box aabb;
    if (FastPath(f, xscale, yscale)) {
        f.Line(8);
        // The corners are computed directly here, but the matrix is written as well so that it
        // describes the same placement as the cached corners.
        SetMatrix(f, 1, 0, 0, 1, -originX, -originY);
        aabb = {box.left - originX, box.top - originY, box.right - originX, box.bottom - originY};
        Corners(aabb, corners);
    } else {
        f.Line(9);
        // Screen y grows downward, so the angle is negated to make a positive one turn
        // counter-clockwise as seen.
        const double angle = -Real(f, vnl_var___post_angle);
        const double s = vnl::Call(f, vnl_fn_dsin, angle).Real();
        const double c = vnl::Call(f, vnl_fn_dcos, angle).Real();
        // Scales, then turns, then shifts so that the origin lands on (0, 0). With origin (10, 0),
        // both scales 2 and a post angle of 90, s is -1 and c is 0: the shift is (0, 20), the
        // point (10, 0) goes to (0, 0) and (20, 0) goes to (0, -20), straight up.
        SetMatrix(f, xscale * c, xscale * s, -yscale * s, yscale * c,
                  -(originX * xscale * c - originY * yscale * s),
                  -(originX * xscale * s + originY * yscale * c));
        Transformed(f, box, corners);
        aabb = Extent(corners);
    }
    vnl::Set(f, vnl_var___bbox_aabb_left, aabb.left);
    vnl::Set(f, vnl_var___bbox_aabb_top, aabb.top);
    vnl::Set(f, vnl_var___bbox_aabb_right, aabb.right);
    vnl::Set(f, vnl_var___bbox_aabb_bottom, aabb.bottom);
    for (int i = 0; i < 4; ++i) {
        vnl::Set(f, *kCornerFields[i][0], corners[i][0]);
        vnl::Set(f, *kCornerFields[i][1], corners[i][1]);
    }
    f.Line(10);
    // The 1 is added after scaling: a box from 0 to 9 at scale 2 spans 0 to 18 and is 19 wide, not
    // 20.
    vnl::Set(f, vnl_var___bbox_aabb_width, 1 + aabb.right - aabb.left);
    vnl::Set(f, vnl_var___bbox_aabb_height, 1 + aabb.bottom - aabb.top);
    return f.Return();
}

// The edges at a position (0 when left out).
#define RUZOVAZO_BBOX_EDGE(name, field)                                                       \
    RUZOVAZO_ELEMENT_METHOD(name) {                                                           \
        RUZOVAZO_METHOD_SCOPE(name);                                                          \
        Update(f);                                                                            \
        return f.Return(                                                                      \
            vnl::Value::Adopt(RValue_Add(vnl::Get(f, field).Raw(), OrZero(f.Arg(0)).Raw()))); \
    }
// Left and right take an x, top and bottom a y. A cached left of -20 asked for at 100 answers 80.
RUZOVAZO_BBOX_EDGE(get_left, vnl_var___bbox_aabb_left)
RUZOVAZO_BBOX_EDGE(get_top, vnl_var___bbox_aabb_top)
RUZOVAZO_BBOX_EDGE(get_right, vnl_var___bbox_aabb_right)
RUZOVAZO_BBOX_EDGE(get_bottom, vnl_var___bbox_aabb_bottom)

// The untransformed size of the model box.
RUZOVAZO_ELEMENT_METHOD(get_width) {
    RUZOVAZO_METHOD_SCOPE(get_width);
    Update(f);
    return f.Return(vnl::Get(f, vnl_var___bbox_raw_width));
}

// In model units like get_width: text 40 high still answers 40 at scale 2, while the record from
// get_bbox carries the scaled height.
RUZOVAZO_ELEMENT_METHOD(get_height) {
    RUZOVAZO_METHOD_SCOPE(get_height);
    Update(f);
    return f.Return(vnl::Get(f, vnl_var___bbox_raw_height));
}

RUZOVAZO_ELEMENT_METHOD(get_bbox) {
    RUZOVAZO_METHOD_SCOPE(get_bbox);
    const vnl::Value x = OrZero(f.Arg(0)), y = OrZero(f.Arg(1));
    // Has to come before the field reads below, which would otherwise use a stale placement.
    Update(f);
    const double px = x.Real(), py = y.Real();
    const Box box{px + Real(f, vnl_var___bbox_aabb_left), py + Real(f, vnl_var___bbox_aabb_top),
                  px + Real(f, vnl_var___bbox_aabb_right),
                  py + Real(f, vnl_var___bbox_aabb_bottom)};
    double corners[4][2];
    // Position is added to finished corners, never baked into the matrix, so one cached placement
    // serves every draw position.
    for (int i = 0; i < 4; ++i) {
        corners[i][0] = px + Real(f, *kCornerFields[i][0]);
        corners[i][1] = py + Real(f, *kCornerFields[i][1]);
    }
    const vnl::Value record = Record(box, corners, &x, &y);
    // The size is the cached one (the same as the edges give).
    vnl::SetMember(record, vnl_var_width, vnl::Get(f, vnl_var___bbox_aabb_width));
    vnl::SetMember(record, vnl_var_height, vnl::Get(f, vnl_var___bbox_aabb_height));
    return f.Return(record);
}

// get_bbox_revealed(x, y, typist): the box of the glyphs revealed so far on
// the current page; without a typist or a reveal, the full box.
RUZOVAZO_ELEMENT_METHOD(get_bbox_revealed) {
    RUZOVAZO_METHOD_SCOPE(get_bbox_revealed);
    const vnl::Value element = textlib::SelfValue(f);
    const vnl::Value x = OrZero(f.Arg(0)), y = OrZero(f.Arg(1)), typist = f.Arg(2);
    f.Line(1);
    // This path hands back the record of get_bbox, which has x and y members; the records built
    // further down leave them out.
    if (typist.IsUndefined() && vnl::Get(f, vnl_var___tw_reveal).IsUndefined())
        return f.Return(textlib::CallOn(f, element, vnl_var_get_bbox, {x, y}));
    f.Line(2);
    const double px = x.Real(), py = y.Real();
    const vnl::Value model = textlib::CallOn(f, element, vnl_var___get_model, {true});
    if (!vnl::Call(f, vnl_fn_is_struct, model).Bool()) {
        // No model gives a single point at the draw position; with inclusive edges its width and
        // height are 1.
        const double corners[4][2] = {{px, py}, {px, py}, {px, py}, {px, py}};
        return f.Return(Record({px, py, px, py}, corners, nullptr, nullptr));
    }
    f.Line(3);
    vnl::Value count = vnl::Get(f, vnl_var___tw_reveal);
    // A typist takes precedence over the element's own reveal; its count is the window array's
    // entry at the current window index.
    if (!typist.IsUndefined()) {
        const vnl::Value window = vnl::Member(typist, vnl_var___window_array);
        const int32_t head = vnl::Member(typist, vnl_var___window_index).Int();
        count = vnl::Index(window, head);
    }
    const Box box = BoxOf(
        textlib::CallOn(f, model, vnl_var___get_bbox_revealed,
                        {vnl::Get(f, vnl_var___page), 0.0, count, vnl::Get(f, vnl_var___padding_l),
                         vnl::Get(f, vnl_var___padding_t), vnl::Get(f, vnl_var___padding_r),
                         vnl::Get(f, vnl_var___padding_b)}));
    f.Line(4);
    // Refreshes both the scale-to-box factor that Scales reads next and the matrix that
    // Transformed uses, so it must stay ahead of them.
    Update(f);
    double xscale = 1, yscale = 1;
    Scales(f, model, &xscale, &yscale);
    double corners[4][2];
    Box revealed;
    if (FastPath(f, xscale, yscale)) {
        f.Line(5);
        // Same result as the matrix path for a pure shift: at x 100 with origin 10, a model left
        // of 5 lands on 95.
        const double ox = px - Real(f, vnl_var___origin_x), oy = py - Real(f, vnl_var___origin_y);
        revealed = {ox + box.left, oy + box.top, ox + box.right, oy + box.bottom};
        Corners(revealed, corners);
    } else {
        f.Line(6);
        Transformed(f, box, corners);
        // Moved after the transform, since the cached matrix knows nothing of the draw position;
        // the extent is then taken from the moved corners.
        for (auto& corner : corners) {
            corner[0] += px;
            corner[1] += py;
        }
        revealed = Extent(corners);
    }
    f.Line(7);
    return f.Return(Record(revealed, corners, nullptr, nullptr));
}

// debug_draw_bbox(x, y): two red outlines of the wrap area, one pixel
// apart, placed by the starting alignment; the draw colour is put back.
RUZOVAZO_ELEMENT_METHOD(debug_draw_bbox) {
    RUZOVAZO_METHOD_SCOPE(debug_draw_bbox);
    f.Line(1);
    // Saved before the change so the last step can restore it.
    const vnl::Value colour = vnl::Call(f, vnl_fn_draw_get_colour);
    vnl::Call(f, vnl_fn_draw_set_colour, 255);
    f.Line(2);
    // The wrap limits are used as they stand: origin, scale and angle play no part in this
    // outline.
    const double width = Real(f, vnl_var___wrap_max_width);
    const double height = Real(f, vnl_var___wrap_max_height);
    double x = OrZero(f.Arg(0)).Real(), y = OrZero(f.Arg(1)).Real();
    const vnl::Value halign = vnl::Get(f, vnl_var___starting_halign);
    const vnl::Value valign = vnl::Get(f, vnl_var___starting_valign);
    // 1 centres the area on x and 2 ends it there; other values start it at x. With a width of 200
    // at x 300, 1 gives 200 to 400 and 2 gives 100 to 300. The vertical case works the same way on
    // y.
    if (RValue_EqualInt(halign.Raw(), 1))
        x -= width / 2;
    else if (RValue_EqualInt(halign.Raw(), 2))
        x -= width;
    if (RValue_EqualInt(valign.Raw(), 1))
        y -= height / 2;
    else if (RValue_EqualInt(valign.Raw(), 2))
        y -= height;
    f.Line(3);
    vnl::Call(f, vnl_fn_draw_rectangle, x, y, x + width, y + height, true);
    // Inset by one pixel on each side, which makes the outline look two pixels thick.
    vnl::Call(f, vnl_fn_draw_rectangle, x + 1, y + 1, x + width - 1, y + height - 1, true);
    f.Line(4);
    vnl::Call(f, vnl_fn_draw_set_colour, colour);
    return f.Return(textlib::SelfValue(f));
}
