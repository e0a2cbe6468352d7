// Generator step 9: every glyph's quad edges (left, top, right, bottom) go
// into the vertex-position grid, one column per glyph, from its place and
// size; when the element asks for visual bounding boxes, the pages' and the
// model's bounds become those of the quads themselves.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "textlib/layout/ruzovazo_layout_support.h"

// Turns each glyph's place and size into two corners: WriteQuadEdges copies the position into both
// corners, then adds width and height to the second. It works on whole grid rows, so there is no
// loop over glyphs. VisualBounds then reads the finished edges page by page and replaces the
// bounds that step 8 stored. The order is fixed: glyph positions must be final before the edges
// are written, and the edges must be written before the bounds are taken.
VNL_VAR(_generator_state);
VNL_VAR(__generator_state);
VNL_VAR(__glyph_grid);
VNL_VAR(__vbuff_pos_grid);
VNL_VAR(__glyph_count);
VNL_VAR(__element);
VNL_VAR(__visual_bboxes);
VNL_VAR(__pages);
VNL_VAR(__pages_array);
VNL_VAR(__glyph_start);
VNL_VAR(__min_x);
VNL_VAR(__min_y);
VNL_VAR(__max_x);
VNL_VAR(__max_y);
VNL_VAR(__width);
VNL_VAR(__height);
VNL_FUNC(ds_grid_set_grid_region);
VNL_FUNC(ds_grid_add_grid_region);
VNL_FUNC(ds_grid_get_min);
VNL_FUNC(ds_grid_get_max);

namespace build_vbuff_grids {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Turns an accumulator that no page has touched, still at plus or minus infinity, into 0.
double FiniteOrZero(double v) { return std::isinf(v) ? 0 : v; }

}  // namespace build_vbuff_grids

void textlib::WriteQuadEdges(vnl::Frame& f, const vnl::Value& glyphs, const vnl::Value& positions, int32_t count) {
    if (count < 1) return;
    // The region calls below write up to column count - 1, so the room is made once up front: 1200
    // glyphs need column 1199, and a grid 1000 wide is doubled to 2000.
    EnsureGridColumn(f, positions, count - 1);
    const int32_t last = count - 1;
    // One call copies two rows, x to left and y to top, which relies on x and y being neighbouring
    // rows in the same order as the edges. A glyph at 10, 20 sized 8 by 12 ends up with left 10,
    // top 20, right 18 and bottom 32.
    vnl::Call(f, vnl_fn_ds_grid_set_grid_region, positions, glyphs, 0, int32_t(GLYPH_ROW_X), last,
              int32_t(GLYPH_ROW_Y), 0, int32_t(VBUFF_POS_LEFT));
    vnl::Call(f, vnl_fn_ds_grid_set_grid_region, positions, glyphs, 0, int32_t(GLYPH_ROW_X), last,
              int32_t(GLYPH_ROW_Y), 0, int32_t(VBUFF_POS_RIGHT));
    vnl::Call(f, vnl_fn_ds_grid_add_grid_region, positions, glyphs, 0, int32_t(GLYPH_ROW_WIDTH), last,
              int32_t(GLYPH_ROW_WIDTH), 0, int32_t(VBUFF_POS_RIGHT));
    vnl::Call(f, vnl_fn_ds_grid_add_grid_region, positions, glyphs, 0, int32_t(GLYPH_ROW_HEIGHT), last,
              int32_t(GLYPH_ROW_HEIGHT), 0, int32_t(VBUFF_POS_BOTTOM));
}

namespace build_vbuff_grids {

// The pages' and the model's bounds from the quads of their glyphs.
void VisualBounds(vnl::Frame& f, const vnl::Value& positions) {
    using namespace textlib;
    const vnl::Value model = SelfValue(f);
    double minX = kInfinity, minY = kInfinity, maxX = -kInfinity, maxY = -kInfinity;
    const int32_t pages = vnl::Member(model, vnl_var___pages).Int();
    const vnl::Value pagesArray = vnl::Member(model, vnl_var___pages_array);
    for (int32_t p = 0; p < pages; ++p) {
        const vnl::Value page = vnl::Index(pagesArray, p);
        const int32_t s = vnl::Member(page, vnl_var___glyph_start).Int();
        // Inclusive last column of the page: start 100 with 50 glyphs gives 149.
        const int32_t e = s + vnl::Member(page, vnl_var___glyph_count).Int() - 1;
        // Takes the minimum or maximum of a single edge row over the page's glyphs, depending on
        // the function passed in.
        const auto edge = [&](const LinkRecord& region, int32_t row) {
            return vnl::Call(f, region, positions, s, row, e, row);
        };
        const vnl::Value left = edge(vnl_fn_ds_grid_get_min, VBUFF_POS_LEFT);
        const vnl::Value top = edge(vnl_fn_ds_grid_get_min, VBUFF_POS_TOP);
        const vnl::Value right = edge(vnl_fn_ds_grid_get_max, VBUFF_POS_RIGHT);
        const vnl::Value bottom = edge(vnl_fn_ds_grid_get_max, VBUFF_POS_BOTTOM);
        vnl::SetMember(page, vnl_var___min_x, left);
        vnl::SetMember(page, vnl_var___min_y, top);
        vnl::SetMember(page, vnl_var___max_x, right);
        vnl::SetMember(page, vnl_var___max_y, bottom);
        minX = std::min(minX, left.Real());
        minY = std::min(minY, top.Real());
        maxX = std::max(maxX, right.Real());
        maxY = std::max(maxY, bottom.Real());
    }
    // A model without pages leaves all four values infinite; as zeros they give it a width and
    // height of 1 instead of an infinite size.
    minX = FiniteOrZero(minX);
    minY = FiniteOrZero(minY);
    maxX = FiniteOrZero(maxX);
    maxY = FiniteOrZero(maxY);
    vnl::SetMember(model, vnl_var___min_x, minX);
    vnl::SetMember(model, vnl_var___min_y, minY);
    vnl::SetMember(model, vnl_var___max_x, maxX);
    vnl::SetMember(model, vnl_var___max_y, maxY);
    vnl::SetMember(model, vnl_var___width, 1 + maxX - minX);
    vnl::SetMember(model, vnl_var___height, 1 + maxY - minY);
}

}  // namespace build_vbuff_grids

RValue* vnl_Script___ruzovazo_gen_9_build_vbuff_grids(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                      RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_gen_9_build_vbuff_grids", self, other, result, argc, argv);
    const vnl::Value state = textlib::SystemStatic(f, vnl_self_vnl_Script___ruzovazo_gen_9_build_vbuff_grids,
                                                   vnl_var__generator_state, vnl_var___generator_state);
    f.Line(1);
    const vnl::Value positions = vnl::Member(state, vnl_var___vbuff_pos_grid);
    textlib::WriteQuadEdges(f, vnl::Member(state, vnl_var___glyph_grid), positions,
                            vnl::Member(state, vnl_var___glyph_count).Int());
    f.Line(2);
    // Without this flag the bounds from step 8, based on line widths and page heights, stay as
    // they are.
    if (vnl::Member(vnl::Member(state, vnl_var___element), vnl_var___visual_bboxes).Bool()) {
        build_vbuff_grids::VisualBounds(f, positions);
    }
    return f.Return();
}
