// Fitting a dialog's prompt: how many lines the text takes in its control,
// the height the control needs for them and how far the controls below it
// (the buttons, an edit line) and the dialog's bottom move down.
#pragma once

#include <cstddef>
#include <cstdint>

// Measures text in the prompt control's font, in the dialog's units.
class DialogTextMeasurer {
public:
    virtual ~DialogTextMeasurer() = default;
    // The height of "W": one line.
    virtual int32_t LineHeight() const = 0;
    // The height of length bytes of UTF-8 text drawn word-wrapped within
    // width.
    virtual int32_t WrappedHeight(const char* text, size_t length, int32_t width) const = 0;
};

struct DialogFit {
    int32_t lines = 0;          // lines the message takes
    int32_t controlHeight = 0;  // lines times the line height
    int32_t shift = 0;          // controlHeight minus the control's old height
};

// Each part of the message up to and with a line feed counts one line; a
// last part without one counts its wrapped height in whole lines, plus one.
// An empty message counts 0 lines. A measurer without a line height (0 or
// less) counts that last part as one line.
DialogFit Dialog_FitText(const DialogTextMeasurer& measurer, const char* message, int32_t controlWidth,
                         int32_t controlHeight);
