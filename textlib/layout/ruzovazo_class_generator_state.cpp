// __ruzovazo_class_generator_state: the generator's shared scratch state,
// one for the library, made with the library state at start-up. Eight grids
// carry a text from the parser to the layout steps; the counters and the
// per-text settings that the steps hand on are put back by __Reset at the
// start of every model build. The grids are never destroyed; one that the
// build before widened past the width kept between builds is narrowed
// again then, so that a long text does not leave its room for good.
#include <cstdint>

#include "textlib/layout/ruzovazo_generator.h"

VNL_GLOBAL(__ruzovazo_class_generator_state);
VNL_VAR(__Reset);
VNL_VAR(__glyph_grid);
VNL_VAR(__control_grid);
VNL_VAR(__word_grid);
VNL_VAR(__line_grid);
VNL_VAR(__stretch_grid);
VNL_VAR(__temp_grid);
VNL_VAR(__temp2_grid);
VNL_VAR(__vbuff_pos_grid);
VNL_VAR(__element);
VNL_VAR(__glyph_count);
VNL_VAR(__control_count);
VNL_VAR(__word_count);
VNL_VAR(__line_count);
VNL_VAR(__line_height_min);
VNL_VAR(__line_height_max);
VNL_VAR(__model_max_width);
VNL_VAR(__model_max_height);
VNL_VAR(__overall_bidi);
VNL_VAR(__uses_halign_left);
VNL_VAR(__uses_halign_center);
VNL_VAR(__uses_halign_right);
VNL_VAR(__bezier_lengths_array);
VNL_VAR(__line_spacing_add);
VNL_VAR(__line_spacing_multiply);
VNL_FUNC(ds_grid_create);
VNL_FUNC(ds_grid_width);
VNL_FUNC(ds_grid_height);
VNL_FUNC(ds_grid_resize);

namespace textlib {

void EnsureGridColumn(vnl::Frame& frame, const vnl::Value& grid, int32_t column) {
    if (column < 0) return;
    const int32_t width = vnl::Call(frame, vnl_fn_ds_grid_width, grid).Int();
    if (column < width) return;
    int64_t wider = width > 0 ? width : 1;
    while (wider <= column) wider *= 2;
    if (wider > INT32_MAX) wider = int64_t(column) + 1;
    const int32_t height = vnl::Call(frame, vnl_fn_ds_grid_height, grid).Int();
    vnl::Call(frame, vnl_fn_ds_grid_resize, grid, double(wider), height);
}

void ShrinkGeneratorGrids(vnl::Frame& frame, const vnl::Value& state) {
    for (const LinkRecord* member : {&vnl_var___glyph_grid, &vnl_var___control_grid, &vnl_var___word_grid,
                                     &vnl_var___line_grid, &vnl_var___stretch_grid, &vnl_var___temp_grid,
                                     &vnl_var___temp2_grid, &vnl_var___vbuff_pos_grid}) {
        const vnl::Value grid = vnl::Member(state, *member);
        if (vnl::Call(frame, vnl_fn_ds_grid_width, grid).Int() <= kGeneratorGridKeptWidth) continue;
        const int32_t height = vnl::Call(frame, vnl_fn_ds_grid_height, grid).Int();
        vnl::Call(frame, vnl_fn_ds_grid_resize, grid, kGeneratorGridWidth, height);
    }
}

}  // namespace textlib

// static __Reset(): the counters and settings back to their values before a
// build; the grids keep their cells, unless one is too wide to keep.
RValue* vnl_Script___ruzovazo_class_generator_state___Reset(CInstance* self, CInstance* other, RValue* result,
                                                           int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_generator_state___Reset", self, other, result, argc, argv);
    f.Line(1);
    vnl::Set(f, vnl_var___element, vnl::Value());
    for (const LinkRecord* counter : {&vnl_var___glyph_count, &vnl_var___control_count, &vnl_var___word_count,
                                      &vnl_var___line_count, &vnl_var___line_height_min, &vnl_var___line_height_max,
                                      &vnl_var___model_max_width, &vnl_var___model_max_height}) {
        vnl::Set(f, *counter, 0);
    }
    f.Line(2);
    vnl::Set(f, vnl_var___overall_bidi, vnl::Value());
    for (const LinkRecord* flag : {&vnl_var___uses_halign_left, &vnl_var___uses_halign_center,
                                   &vnl_var___uses_halign_right}) {
        vnl::Set(f, *flag, false);
    }
    f.Line(3);
    vnl::Set(f, vnl_var___bezier_lengths_array, vnl::Value());
    vnl::Set(f, vnl_var___line_spacing_add, 0);
    vnl::Set(f, vnl_var___line_spacing_multiply, 0);
    f.Line(4);
    textlib::ShrinkGeneratorGrids(f, textlib::SelfValue(f));
    return f.Return();
}

// function __ruzovazo_class_generator_state() constructor.
RValue* vnl_Script___ruzovazo_class_generator_state(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                    RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_generator_state", self, other, result, argc, argv);
    vnl::ConstructorEnter(f, vnl_self_vnl_Script___ruzovazo_class_generator_state);
    const vnl::Value statics = vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_class_generator_state);
    if (!vnl::HasMember(statics, vnl_var___Reset)) {
        vnl::SetMember(statics, vnl_var___Reset,
                       vnl::Method(f, vnl_Script___ruzovazo_class_generator_state___Reset, false));
    }
    f.Line(1);
    const struct {
        const LinkRecord* member;
        int32_t rows;
    } grids[] = {
        {&vnl_var___glyph_grid, textlib::GLYPH_ROW_COUNT},       {&vnl_var___control_grid, textlib::CONTROL_ROW_COUNT},
        {&vnl_var___word_grid, textlib::WORD_ROW_COUNT},         {&vnl_var___line_grid, textlib::LINE_ROW_COUNT},
        {&vnl_var___stretch_grid, textlib::STRETCH_ROW_COUNT},   {&vnl_var___temp_grid, textlib::kTempGridRows},
        {&vnl_var___temp2_grid, textlib::kTemp2GridRows},        {&vnl_var___vbuff_pos_grid, textlib::VBUFF_POS_ROW_COUNT},
    };
    for (const auto& grid : grids) {
        vnl::Set(f, *grid.member, vnl::Call(f, vnl_fn_ds_grid_create, textlib::kGeneratorGridWidth, grid.rows));
    }
    f.Line(2);
    textlib::CallOn(f, textlib::SelfValue(f), vnl_var___Reset);
    return f.Return();
}

RValue* vnl_GlobalScript___ruzovazo_class_generator_state(CInstance* self, CInstance* other, RValue* result,
                                                          int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript___ruzovazo_class_generator_state", self, other, result, argc, argv);
    vnl::SetGlobal(vnl_global___ruzovazo_class_generator_state,
                   vnl::Method(f, vnl_Script___ruzovazo_class_generator_state, false));
    return f.Return();
}
