// The generator grid handle that the word and line steps read and write
// through.
#include "textlib/layout/ruzovazo_layout_support.h"

#include <utility>

// Gives cell access to a grid through its handle, keeping the width read at construction so that a
// write inside it costs one comparison and no call for more room.
VNL_FUNC(ds_grid_width);

namespace textlib {

LayoutGrid::LayoutGrid(vnl::Frame& frame, vnl::Value handle) : frame_(frame), handle_(std::move(handle)) {
    id_ = handle_.Int();
    width_ = vnl::Call(frame_, vnl_fn_ds_grid_width, handle_).Int();
}

double LayoutGrid::Real(int32_t x, int32_t y) const {
    const vnl::Value cell = GridCell(id_, x, y);
    switch (cell.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL:
        case VALUE_INT32:
        case VALUE_INT64:
            return cell.Real();
        default:
            return 0;
    }
}

void LayoutGrid::Set(int32_t x, int32_t y, const vnl::Value& value) {
    Ensure(x);
    SetGridCell(id_, x, y, value);
}

void LayoutGrid::Ensure(int32_t x) {
    if (x < width_) return;
    EnsureGridColumn(frame_, handle_, x);
    // Widening doubles the grid, so the real width is read back instead of assuming x + 1.
    width_ = vnl::Call(frame_, vnl_fn_ds_grid_width, handle_).Int();
}

}  // namespace textlib
