// Fitting a prompt to its lines with a fixed measurer, and the text rules
// of the dialog buffers: cutting at a character boundary and reading a
// number the way C's atof does.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "runner/dialog/dialog.h"
#include "runner/dialog/dialog_fit.h"

namespace dialog_text_test {

// Lines 10 high; each character 6 wide, wrapped within the width.
class FixedMeasurer : public DialogTextMeasurer {
public:
    explicit FixedMeasurer(int32_t lineHeight = 10) : lineHeight_(lineHeight) {}
    int32_t LineHeight() const override { return lineHeight_; }
    int32_t WrappedHeight(const char*, size_t length, int32_t width) const override {
        const int32_t perLine = width / 6 > 0 ? width / 6 : 1;
        return int32_t((length + size_t(perLine) - 1) / size_t(perLine)) * lineHeight_;
    }

private:
    int32_t lineHeight_;
};

TEST(DialogFitText, CountsLinesAndMovesTheControlsBelow) {
    struct Case {
        const char* message;
        int32_t lines;
    };
    // Width 60: ten characters a line. A last part without a line feed
    // counts its wrapped lines plus one.
    const Case cases[] = {
        {"", 0},
        {"first\nsecond", 3},
        {"first\nsecond\n", 2},
        {"\n\n", 2},
        {"one line", 2},
        {"twenty-five characters...", 4},
    };
    const FixedMeasurer measurer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const DialogFit fit = Dialog_FitText(measurer, c.message, 60, 16);
        EXPECT_EQ(fit.lines, c.lines);
        EXPECT_EQ(fit.controlHeight, c.lines * 10);
        EXPECT_EQ(fit.shift, c.lines * 10 - 16);
    }
}

TEST(DialogFitText, AMeasurerWithoutLineHeightDoesNotDivideByZero) {
    const FixedMeasurer flat(0);
    const DialogFit fit = Dialog_FitText(flat, "a\nb", 60, 8);
    EXPECT_EQ(fit.lines, 2);
    EXPECT_EQ(fit.controlHeight, 0);
    EXPECT_EQ(fit.shift, -8);
}

TEST(DialogText, CopiesAreCutAtACharacterBoundary) {
    struct Case {
        std::string text;
        size_t size;
        std::string expected;
    };
    const Case cases[] = {
        {"abc", 8, "abc"},
        {"abcdef", 4, "abc"},
        {"ab\xD0\x96", 4, "ab"},         // a two-byte character that does not fit stays out
        {"a\xE2\x82\xAC" "b", 5, "a\xE2\x82\xAC"},  // one that fits stays whole
        {"", 1, ""},
    };
    for (const Case& c : cases) {
        char buffer[16];
        std::memset(buffer, 'x', sizeof buffer);
        const size_t copied = Dialog_CopyText(buffer, c.size, c.text.c_str());
        EXPECT_EQ(std::string(buffer), c.expected);
        EXPECT_EQ(copied, c.expected.size());
    }
    // The dialog buffers keep 8193 bytes of a longer answer.
    const std::string longText(9000, 'z');
    static char big[DIALOG_TEXT_SIZE];
    EXPECT_EQ(Dialog_CopyText(big, sizeof big, longText.c_str()), size_t(DIALOG_TEXT_SIZE - 1));
}

TEST(DialogText, NumbersAreReadLikeAtofInTheCLocale) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {{"12abc", 12}, {"abc", 0}, {"  3.5", 3.5}, {"-1e2", -100}, {"0x10", 16}, {"", 0}, {"1,5", 1}};
    // A decimal comma in the user's locale must not change the reading.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Dialog_TextToReal(c.text), c.value);
    }
    std::setlocale(LC_NUMERIC, previous.c_str());
}

}  // namespace dialog_text_test
