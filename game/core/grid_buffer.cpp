// Byte grids: the global script scr_grid_buffer binds grid_get, grid_set and
// grid_count_neighbors, which treat a buffer as rows of one unsigned byte per
// cell, cell (x, y) at offset y * width + x. Reads and writes go through
// buffer_peek and buffer_poke, so the buffer's own position never moves.
#include "game/game_code.h"

VNL_GLOBAL(grid_get);
VNL_GLOBAL(grid_set);
VNL_GLOBAL(grid_count_neighbors);
VNL_FUNC(buffer_peek);
VNL_FUNC(buffer_poke);

namespace {

// buffer_u8.
constexpr double kByte = 1;

// The byte at the offset; 0 where buffer_peek answers no number (outside
// the buffer), so that a cell on the grid's edge still gets a sum.
double ByteOr0(vnl::Frame& f, const vnl::Value& buffer, double offset) {
    const vnl::Value byte = vnl::Call(f, vnl_fn_buffer_peek, buffer, offset, kByte);
    const uint32_t kind = byte.Kind();
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 ? byte.Real() : 0;
}

}  // namespace

// function grid_get(buffer, width, x, y): the cell's byte (undefined outside
// the buffer).
RValue* vnl_Script_grid_get(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_grid_get", self, other, result, argc, argv);
    const double offset = f.Arg(3).Real() * f.Arg(1).Real() + f.Arg(2).Real();
    return f.Return(vnl::Call(f, vnl_fn_buffer_peek, f.Arg(0), offset, kByte));
}

// function grid_set(buffer, width, x, y, value): the value's low 8 bits into
// the cell.
RValue* vnl_Script_grid_set(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_grid_set", self, other, result, argc, argv);
    const double offset = f.Arg(3).Real() * f.Arg(1).Real() + f.Arg(2).Real();
    vnl::Call(f, vnl_fn_buffer_poke, f.Arg(0), offset, kByte, f.Arg(4));
    return f.Return();
}

// function grid_count_neighbors(buffer, width, x, y): the sum of the eight
// bytes around the cell. No bounds test: offsets run on from row to row, so
// column 0's left neighbours are the row above's last cells.
RValue* vnl_Script_grid_count_neighbors(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                        RValue** argv) {
    vnl::ScriptScope f("vnl_Script_grid_count_neighbors", self, other, result, argc, argv);
    const vnl::Value buffer = f.Arg(0);
    const double width = f.Arg(1).Real();
    const double x = f.Arg(2).Real();
    const double y = f.Arg(3).Real();
    const double upper = (y - 1) * width;
    const double own = y * width;
    const double lower = (y + 1) * width;
    f.Line(1);
    const double offsets[] = {upper + x - 1, upper + x, upper + x + 1, own + x - 1,
                              own + x + 1,   lower + x - 1, lower + x, lower + x + 1};
    double sum = 0;
    for (const double offset : offsets) sum += ByteOr0(f, buffer, offset);
    return f.Return(sum);
}

// The three byte-grid functions bound as method values in globals of their names.
RValue* vnl_GlobalScript_scr_grid_buffer(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                         RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript_scr_grid_buffer", self, other, result, argc, argv);
    vnl::SetGlobal(vnl_global_grid_get, vnl::Method(f, vnl_Script_grid_get, false));
    f.Line(1);
    vnl::SetGlobal(vnl_global_grid_set, vnl::Method(f, vnl_Script_grid_set, false));
    f.Line(2);
    vnl::SetGlobal(vnl_global_grid_count_neighbors, vnl::Method(f, vnl_Script_grid_count_neighbors, false));
    return f.Return();
}
