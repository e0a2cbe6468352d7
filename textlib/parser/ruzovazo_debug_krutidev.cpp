// __ruzovazo_debug_krutidev: a diagnostic that reads a glyph grid's codes
// back as text, a Krutidev code as the font character it stands for.
// Nothing in the library calls it.
#include <cmath>
#include <string>

#include "textlib/layout/ruzovazo_generator.h"
#include "textlib/parser/ruzovazo_krutidev_maps.h"

VNL_GLOBAL(__ruzovazo_debug_krutidev);
VNL_FUNC(chr);
VNL_FUNC(ds_grid_width);

// function __ruzovazo_debug_krutidev(glyph grid): the characters of entries
// 0, 1, 2 and so on up to the first code of 0 or less (a Krutidev code
// counted from its base). The grid's last column, or a cell that holds no
// number, ends the text too, so a grid without a terminating entry is not
// read past its edge.
RValue* vnl_Script___ruzovazo_debug_krutidev(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                             RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_debug_krutidev", self, other, result, argc, argv);
    const vnl::Value grid = f.Arg(0);
    const int32_t width = vnl::Call(f, vnl_fn_ds_grid_width, grid).Int();
    const int32_t id = grid.Int();
    std::string text;
    f.Line(1);
    for (int32_t x = 0; x < width; ++x) {
        const vnl::Value cell = textlib::GridCell(id, x, textlib::GLYPH_ROW_UNICODE);
        const uint32_t kind = cell.Kind();
        if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64 && kind != VALUE_BOOL) break;
        double code = cell.Real();
        if (!std::isfinite(code)) break;
        if (code >= double(textlib::kKrutidevBase)) code -= double(textlib::kKrutidevBase);
        if (code <= 0) break;
        text += vnl::Call(f, vnl_fn_chr, code).Text();
    }
    return f.Return(text);
}

RUZOVAZO_GLOBAL_BINDING(__ruzovazo_debug_krutidev)
