// __ruzovazo_class_page: one page of a model, the lines and glyphs shown at
// one time. The page builder fills its ranges, size and bounds; on request
// it keeps a small glyph grid (six rows: code point, the quad's four edges
// and its vertical offset, one column per glyph of the page) that answers
// glyph-position queries, and an array of line records. The page's vertex
// buffers live in ruzovazo_page_vertex_buffers.cpp. The class members and
// the library's cache-state arrays are taken on the first construction.
#include "runner/core/value_convert.h"
#include "runner/core/value_ops.h"
#include "textlib/layout/ruzovazo_generator.h"

VNL_GLOBAL(__ruzovazo_class_page);
VNL_VAR(__ruzovazo_state);
VNL_VAR(__state);
VNL_VAR(__cache_state);
VNL_VAR(__frames);
VNL_VAR(__gc_vbuff_refs);
VNL_VAR(__gc_vbuff_ids);
VNL_VAR(__gc_grid_refs);
VNL_VAR(__gc_grid_ids);
VNL_VAR(__submit);
VNL_VAR(__freeze);
VNL_VAR(__get_line_data);
VNL_VAR(__get_glyph_data);
VNL_VAR(__get_vertex_buffer);
VNL_VAR(__ensure_glyph_grid);
VNL_VAR(__finalize_vertex_buffers);
VNL_VAR(__flush);
VNL_VAR(__text);
VNL_VAR(__glyph_grid);
VNL_VAR(__created_frame);
VNL_VAR(__frozen);
VNL_VAR(__character_count);
VNL_VAR(__glyph_start);
VNL_VAR(__glyph_end);
VNL_VAR(__glyph_count);
VNL_VAR(__line_start);
VNL_VAR(__line_end);
VNL_VAR(__line_count);
VNL_VAR(__line_data_array);
VNL_VAR(__width);
VNL_VAR(__height);
VNL_VAR(__min_x);
VNL_VAR(__min_y);
VNL_VAR(__max_x);
VNL_VAR(__max_y);
VNL_VAR(__vertex_buffer_array);
VNL_VAR(__texture_to_vertex_buffer_dict);
VNL_VAR(__char_events);
VNL_VAR(__line_events);
VNL_VAR(__region_array);
VNL_VAR(unicode);
VNL_VAR(left);
VNL_VAR(top);
VNL_VAR(right);
VNL_VAR(bottom);
VNL_VAR(y_offset);
VNL_FUNC(array_push);
VNL_FUNC(ds_grid_create);
VNL_FUNC(ds_grid_get);
VNL_FUNC(weak_ref_create);

namespace page_class {

// Rows of the page glyph grid.
enum PageGlyphRow : int32_t {
    PAGE_GLYPH_UNICODE = 0,
    PAGE_GLYPH_LEFT = 1,
    PAGE_GLYPH_TOP = 2,
    PAGE_GLYPH_RIGHT = 3,
    PAGE_GLYPH_BOTTOM = 4,
    PAGE_GLYPH_Y_OFFSET = 5,
    PAGE_GLYPH_ROW_COUNT = 6,
};

// A glyph data record; a new struct every time.
vnl::Value GlyphRecord(const vnl::Value& unicode, const vnl::Value& left, const vnl::Value& top,
                       const vnl::Value& right, const vnl::Value& bottom, const vnl::Value& yOffset) {
    const vnl::Value record = vnl::Struct();
    vnl::SetMember(record, vnl_var_unicode, unicode);
    vnl::SetMember(record, vnl_var_left, left);
    vnl::SetMember(record, vnl_var_top, top);
    vnl::SetMember(record, vnl_var_right, right);
    vnl::SetMember(record, vnl_var_bottom, bottom);
    vnl::SetMember(record, vnl_var_y_offset, yOffset);
    return record;
}

}  // namespace page_class

// static __ensure_glyph_grid(): the page glyph grid, made on the first call
// (as wide as the page has glyphs) and entered in the cache state so that
// the tick can free it once the page is gone; never resized.
RValue* vnl_Script___ruzovazo_class_page___ensure_glyph_grid(CInstance* self, CInstance* other, RValue* result,
                                                            int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_page___ensure_glyph_grid", self, other, result, argc, argv);
    f.Line(1);
    if (vnl::Get(f, vnl_var___glyph_grid).IsUndefined()) {
        const vnl::Value grid = vnl::Call(f, vnl_fn_ds_grid_create, vnl::Get(f, vnl_var___glyph_count),
                                          int32_t(page_class::PAGE_GLYPH_ROW_COUNT));
        vnl::Set(f, vnl_var___glyph_grid, grid);
        f.Line(2);
        vnl::Call(f, vnl_fn_array_push, vnl::Get(f, vnl_var___gc_grid_refs),
                  vnl::Call(f, vnl_fn_weak_ref_create, textlib::SelfValue(f)));
        vnl::Call(f, vnl_fn_array_push, vnl::Get(f, vnl_var___gc_grid_ids), grid);
    }
    return f.Return(vnl::Get(f, vnl_var___glyph_grid));
}

// static __get_line_data(line): the line record at `line`, clamped to the
// page's lines and truncated toward zero.
RValue* vnl_Script___ruzovazo_class_page___get_line_data(CInstance* self, CInstance* other, RValue* result,
                                                        int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_page___get_line_data", self, other, result, argc, argv);
    f.Line(1);
    const double bound = vnl::Get(f, vnl_var___line_count).Real() - 1;
    double line = f.Arg(0).Real();
    if (!(line > 0)) line = 0;  // also a line that is no number
    if (line > bound) line = bound;
    f.Line(2);
    return f.Return(vnl::Index(vnl::Get(f, vnl_var___line_data_array), Real_ClampToInt32(line)));
}

// static __get_glyph_data(index): the glyph data record of the page's glyph
// `index`; before the first glyph a box of no width at its left edge, from
// the page's last entry on a box of no width at the right edge of the glyph
// before it.
RValue* vnl_Script___ruzovazo_class_page___get_glyph_data(CInstance* self, CInstance* other, RValue* result,
                                                         int32_t argc, RValue** argv) {
    using namespace page_class;
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_page___get_glyph_data", self, other, result, argc, argv);
    const vnl::Value grid = vnl::Get(f, vnl_var___glyph_grid);
    const auto cell = [&](double x, int32_t row) { return vnl::Call(f, vnl_fn_ds_grid_get, grid, x, row); };
    const vnl::Value index = f.Arg(0);
    const vnl::Value zero = 0;
    f.Line(1);
    if (RValue_Less(index.Raw(), zero.Raw())) {
        return f.Return(GlyphRecord(0, cell(0, PAGE_GLYPH_LEFT), cell(0, PAGE_GLYPH_TOP), cell(0, PAGE_GLYPH_LEFT),
                                    cell(0, PAGE_GLYPH_BOTTOM), cell(0, PAGE_GLYPH_Y_OFFSET)));
    }
    f.Line(2);
    const double count = vnl::Get(f, vnl_var___glyph_count).Real();
    const vnl::Value last = count - 1;
    if (!RValue_Less(index.Raw(), last.Raw())) {
        const double before = count - 2;
        return f.Return(GlyphRecord(0, cell(before, PAGE_GLYPH_RIGHT), cell(before, PAGE_GLYPH_TOP),
                                    cell(before, PAGE_GLYPH_RIGHT), cell(before, PAGE_GLYPH_BOTTOM),
                                    cell(before, PAGE_GLYPH_Y_OFFSET)));
    }
    f.Line(3);
    const double x = index.Real();
    return f.Return(GlyphRecord(cell(x, PAGE_GLYPH_UNICODE), cell(x, PAGE_GLYPH_LEFT), cell(x, PAGE_GLYPH_TOP),
                                cell(x, PAGE_GLYPH_RIGHT), cell(x, PAGE_GLYPH_BOTTOM), cell(x, PAGE_GLYPH_Y_OFFSET)));
}

// function __ruzovazo_class_page() constructor.
RValue* vnl_Script___ruzovazo_class_page(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                         RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_page", self, other, result, argc, argv);
    vnl::ConstructorEnter(f, vnl_self_vnl_Script___ruzovazo_class_page);
    const vnl::Value statics = vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_class_page);
    if (!vnl::HasMember(statics, vnl_var___ruzovazo_state)) {
        const vnl::Value system = textlib::System(f);
        const vnl::Value cache = vnl::Member(system, vnl_var___cache_state);
        vnl::SetMember(statics, vnl_var___ruzovazo_state, vnl::Member(system, vnl_var___state));
        for (const LinkRecord* shared :
             {&vnl_var___gc_vbuff_refs, &vnl_var___gc_vbuff_ids, &vnl_var___gc_grid_refs, &vnl_var___gc_grid_ids}) {
            vnl::SetMember(statics, *shared, vnl::Member(cache, *shared));
        }
        const struct {
            const LinkRecord* name;
            ScriptFunction function;
        } methods[] = {
            {&vnl_var___submit, vnl_Script___ruzovazo_class_page___submit},
            {&vnl_var___freeze, vnl_Script___ruzovazo_class_page___freeze},
            {&vnl_var___get_line_data, vnl_Script___ruzovazo_class_page___get_line_data},
            {&vnl_var___get_glyph_data, vnl_Script___ruzovazo_class_page___get_glyph_data},
            {&vnl_var___get_vertex_buffer, vnl_Script___ruzovazo_class_page___get_vertex_buffer},
            {&vnl_var___ensure_glyph_grid, vnl_Script___ruzovazo_class_page___ensure_glyph_grid},
            {&vnl_var___finalize_vertex_buffers, vnl_Script___ruzovazo_class_page___finalize_vertex_buffers},
            {&vnl_var___flush, vnl_Script___ruzovazo_class_page___flush},
        };
        for (const auto& method : methods) vnl::SetMember(statics, *method.name, vnl::Method(f, method.function, false));
    }

    f.Line(1);
    vnl::Set(f, vnl_var___text, "");
    vnl::Set(f, vnl_var___glyph_grid, vnl::Value());
    vnl::Set(f, vnl_var___created_frame, vnl::Member(vnl::Get(f, vnl_var___ruzovazo_state), vnl_var___frames));
    vnl::Set(f, vnl_var___frozen, vnl::Value());
    f.Line(2);
    vnl::Set(f, vnl_var___character_count, 0);
    vnl::Set(f, vnl_var___glyph_start, vnl::Value());
    vnl::Set(f, vnl_var___glyph_end, vnl::Value());
    vnl::Set(f, vnl_var___glyph_count, 0);
    vnl::Set(f, vnl_var___line_start, vnl::Value());
    vnl::Set(f, vnl_var___line_end, vnl::Value());
    vnl::Set(f, vnl_var___line_count, 0);
    vnl::Set(f, vnl_var___line_data_array, vnl::Value());
    f.Line(3);
    for (const LinkRecord* zero : {&vnl_var___width, &vnl_var___height, &vnl_var___min_x, &vnl_var___min_y,
                                   &vnl_var___max_x, &vnl_var___max_y}) {
        vnl::Set(f, *zero, 0);
    }
    f.Line(4);
    vnl::Set(f, vnl_var___vertex_buffer_array, vnl::Array(f, {}));
    vnl::Set(f, vnl_var___texture_to_vertex_buffer_dict, vnl::Struct());
    vnl::Set(f, vnl_var___char_events, vnl::Struct());
    vnl::Set(f, vnl_var___line_events, vnl::Struct());
    vnl::Set(f, vnl_var___region_array, vnl::Array(f, {}));
    return f.Return();
}

RValue* vnl_GlobalScript___ruzovazo_class_page(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                               RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript___ruzovazo_class_page", self, other, result, argc, argv);
    vnl::SetGlobal(vnl_global___ruzovazo_class_page, vnl::Method(f, vnl_Script___ruzovazo_class_page, false));
    return f.Return();
}
