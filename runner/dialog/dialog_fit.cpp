// Fitting a dialog's prompt to its text.
#include "runner/dialog/dialog_fit.h"

#include <algorithm>
#include <cstring>
#include <limits>

// Consumes the message one line feed at a time and measures only the tail after the last feed, so
// a line that ends in a feed counts as one line even if it would wrap. A null message counts as
// empty.
DialogFit Dialog_FitText(const DialogTextMeasurer& measurer, const char* message, int32_t controlWidth,
                         int32_t controlHeight) {
    DialogFit fit;
    // Counted wide: a long prompt in a tall font must not wrap around.
    int64_t lines = 0;
    const int32_t lineHeight = measurer.LineHeight();
    const char* part = message != nullptr ? message : "";
    while (*part != '\0') {
        const char* feed = std::strchr(part, '\n');
        if (feed != nullptr) {
            ++lines;
            part = feed + 1;
            continue;
        }
        const int32_t height = measurer.WrappedHeight(part, std::strlen(part), controlWidth);
        // A 32-pixel tail with 16-pixel lines gives 32 / 16 + 1 = 3 lines, one of them spare.
        lines += (lineHeight > 0 && height > 0 ? height / lineHeight : 0) + 1;
        break;
    }
    constexpr int64_t kMost = std::numeric_limits<int32_t>::max();
    const int64_t controlPixels = std::min(lines * std::max(lineHeight, 0), kMost);
    fit.lines = int32_t(std::min(lines, kMost));
    fit.controlHeight = int32_t(controlPixels);
    fit.shift = int32_t(std::clamp(controlPixels - int64_t(controlHeight), -kMost, kMost));
    return fit;
}
