// The padding flags (generator step 11): which side of a model's box each
// padding widens, from the vertical alignment and the alignments of its
// lines, on models built from text with alignment tags.
#include <string>

#include "tests/textlib/layout_test_support.h"

namespace padding_flags_test {

using layout_test_support::LayoutTest;

class PaddingFlagsTest : public LayoutTest {};

TEST_F(PaddingFlagsTest, PaddingGrowsTheBoxAwayFromTheTextsAnchor) {
    const struct {
        const char* label;
        std::string text;
        double startingValign;
        bool l, t, r, b;
    } cases[] = {
        {"top and left (the default)", "ab cd", 0, false, false, true, true},
        {"middle", "[fa_middle]ab", 0, false, true, true, true},
        {"bottom", "[fa_bottom]ab", 0, false, true, true, false},
        {"a pinned vertical code", "ab", 3, false, true, true, true},
        {"one centred line among left ones", "ab[fa_center]cd[fa_left]ef", 0, true, false, true, true},
        {"right only", "[fa_right]ab", 0, true, false, false, true},
        {"left and right", "ab[fa_right]cd", 0, true, false, true, true},
        {"all justified", "[fa_justify]ab cd", 0, false, false, true, true},
        {"pinned right", "[pin_right]ab", 0, false, false, true, true},
    };
    for (const auto& c : cases) {
        const vnl::Value model = Build(c.text, {{"__starting_valign", c.startingValign}});
        EXPECT_EQ(Field(model, "__pad_bbox_l").Bool(), c.l) << c.label;
        EXPECT_EQ(Field(model, "__pad_bbox_t").Bool(), c.t) << c.label;
        EXPECT_EQ(Field(model, "__pad_bbox_r").Bool(), c.r) << c.label;
        EXPECT_EQ(Field(model, "__pad_bbox_b").Bool(), c.b) << c.label;
    }
    EXPECT_TRUE(LogLines("RedoveruVA: Warning! Unrecognised").empty());
}

}  // namespace padding_flags_test
