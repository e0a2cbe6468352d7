// What the word and line steps share: the runtime's number comparisons as
// the layout makes them, a generator grid held by its handle with its
// width, read and written a cell at a time, and the watch on line
// building's passes. Main thread only.
#pragma once

#include <cstdint>

#include "runner/core/value_ops.h"
#include "textlib/layout/ruzovazo_generator.h"

namespace textlib::number {

// Two numbers closer than the runtime's tolerance (1e-05 unless the game
// changed it) are equal, so neither is below or above the other.
inline bool Equal(double a, double b) {
    const RValue x = RValue_MakeReal(a), y = RValue_MakeReal(b);
    return RValue_Equal(&x, &y);
}
inline bool Below(double a, double b) {
    const RValue x = RValue_MakeReal(a), y = RValue_MakeReal(b);
    return RValue_Less(&x, &y);
}
inline bool Above(double a, double b) { return Below(b, a); }

}  // namespace textlib::number

namespace textlib {

// One generator grid of a build: its handle (never a pointer into it, so
// nothing dangles if the grid is resized) and the width last seen, so that
// a write past it first makes room through EnsureGridColumn.
class LayoutGrid {
public:
    LayoutGrid(vnl::Frame& frame, vnl::Value handle);

    const vnl::Value& Handle() const { return handle_; }
    // A cell as a number; a cell that holds no number (outside the grid,
    // undefined) reads as 0.
    double Real(int32_t x, int32_t y) const;
    vnl::Value Cell(int32_t x, int32_t y) const { return GridCell(id_, x, y); }
    // Writes a cell, widening the grid first when x is past its width.
    void Set(int32_t x, int32_t y, const vnl::Value& value);
    // Widens the grid so that column x exists.
    void Ensure(int32_t x);

private:
    vnl::Frame& frame_;
    vnl::Value handle_;
    int32_t id_ = -1;
    int32_t width_ = 0;
};

// Watches line building's passes: called with the scale of every layout
// pass as it starts (the fit search of a fit-to-box element runs up to
// seven). Null, the default, watches nothing; tests and benchmarks set it.
using LinePassObserver = void (*)(double fitScale);
void SetLinePassObserver(LinePassObserver observer);

}  // namespace textlib
