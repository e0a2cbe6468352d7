// Outlined text and animated text, called as the game's code calls them in
// the real runner on the game's data: the nine stamps and the draw state
// they leave, and the characters of animated text at several progresses and
// styles.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/game/code/main_menu_fixture.h"

namespace text_effects_test {

// Runs the game's text drawing functions and reads back the draw calls they cause. A test clears
// the recording, makes one call, then compares the positions, colours and alphas found in the
// recorded arguments. For animated text, Draw folds the flat list of calls into one record per
// character, so tests can compare characters by index. StartMenu has to succeed first, because the
// script calls and the width measurements run inside the started game.
VNL_GLOBAL(scr_draw_text_outlined);
VNL_GLOBAL(scr_draw_text_outlined_transformed);
VNL_GLOBAL(draw_animated_text);
VNL_FUNC(draw_get_colour);
VNL_FUNC(draw_get_alpha);
VNL_FUNC(draw_set_colour);
VNL_FUNC(draw_set_alpha);
VNL_VAR(shadow_alpha);
VNL_VAR(offset_x);

using main_menu_fixture::CallsOf;
using main_menu_fixture::MenuRun;
using main_menu_fixture::Recorded;

struct Point {
    double x, y;
    // Exact comparison of doubles, which lets EXPECT_EQ compare whole vectors of points. Where
    // sines or powers enter the expected value, the tests use EXPECT_NEAR on the coordinates
    // instead.
    bool operator==(const Point&) const = default;
};

class TextEffects : public MenuRun {
protected:
    // Keeps call order, so a comparison with an expected list also checks which stamp is drawn
    // before which.
    std::vector<Point> Positions(const char* builtin) {
        std::vector<Point> out;
        for (const auto& call : CallsOf(builtin)) out.push_back({call.Arg(0), call.Arg(1)});
        return out;
    }
};

TEST_F(TextEffects, OutlinedTextStampsNineTimesAndLeavesWhiteAtFullAlpha) {
    ASSERT_TRUE(StartMenu()) << AllText();
    EXPECT_EQ(vnl::GetGlobal(vnl_global_scr_draw_text_outlined).Kind(), VALUE_OBJECT);
    EXPECT_EQ(vnl::GetGlobal(vnl_global_scr_draw_text_outlined_transformed).Kind(), VALUE_OBJECT);
    // Zero and negative thickness are included to show that neither is skipped or clamped: the
    // nine stamps are expected for all three values.
    for (double t : {2.0, 0.0, -2.0}) {
        SCOPED_TRACE(t);
        Recorded().clear();
        Call(vnl_self_vnl_Script_scr_draw_text_outlined, {100, 50, "Ab", 0x0000FF, 0x808000, 0.5, t});
        // Row by row from the top, with the centre left to the end so that the text lies over its
        // outline. For t = 2 the first stamp is (98, 48); for t = -2 the same formula starts at
        // (102, 52); for t = 0 all nine fall on (100, 50).
        const std::vector<Point> expected = {{100 - t, 50 - t}, {100, 50 - t}, {100 + t, 50 - t},
                                             {100 - t, 50},     {100 + t, 50},  {100 - t, 50 + t},
                                             {100, 50 + t},     {100 + t, 50 + t}, {100, 50}};
        EXPECT_EQ(Positions("draw_text"), expected);
        // Alpha, outline colour, the eight, text colour, the text, then reset.
        const auto colours = CallsOf("draw_set_colour");
        ASSERT_EQ(colours.size(), 3u);
        EXPECT_EQ(colours[0].Arg(0), 0x808000);
        EXPECT_EQ(colours[1].Arg(0), 0x0000FF);
        EXPECT_EQ(colours[2].Arg(0), 0xFFFFFF);
        // The function's own last call is the colour reset, so alpha is already back at 1 by then.
        // This is read before the getters below make further calls.
        EXPECT_EQ(Recorded().back().name, "draw_set_colour");
        EXPECT_EQ(Call(vnl_fn_draw_get_colour, {}).Real(), 0xFFFFFF);
        EXPECT_EQ(Call(vnl_fn_draw_get_alpha, {}).Real(), 1);
        // The first alpha call carries the requested 0.5; the getter above has shown that alpha
        // ends at 1.
        EXPECT_EQ(CallsOf("draw_set_alpha").front().Arg(0), 0.5);
    }

    // Rotated and scaled copies keep their offsets on the screen axes.
    Recorded().clear();
    Call(vnl_self_vnl_Script_scr_draw_text_outlined_transformed,
         {100, 50, "Ab", 0x0000FF, 0, 1, 3, 2, 2, 90});
    const auto stamps = CallsOf("draw_text_transformed");
    ASSERT_EQ(stamps.size(), 9u);
    // The offset is the plain thickness: 100 - 3 = 97 and 50 - 3 = 47. Multiplied by the scale of
    // 2 it would give 94 and 44.
    EXPECT_EQ(stamps[0].Arg(0), 97);
    EXPECT_EQ(stamps[0].Arg(1), 47);
    EXPECT_EQ(stamps[7].Arg(0), 103);
    EXPECT_EQ(stamps[7].Arg(1), 53);
    EXPECT_EQ(stamps[8].Arg(0), 100);
    EXPECT_EQ(stamps[8].Arg(1), 50);
    // Argument 5 is the angle, which the outline copies must share with the body or they would not
    // line up.
    for (const auto& stamp : stamps) EXPECT_EQ(stamp.Arg(5), 90);
}

// One character's six draws: shadow, four outline copies, body.
struct CharacterDraws {
    Point body;
    // A screen position, not an offset from the body.
    Point shadow;
    double shadowAlpha;
};

class AnimatedText : public TextEffects {
protected:
    // Returns one entry per character drawn, in text order, so the size of the result tells how
    // many characters have appeared.
    std::vector<CharacterDraws> Draw(double progress, double time, const vnl::Value& style,
                                     bool passStyle = true) {
        Recorded().clear();
        if (passStyle) {
            Call(vnl_self_vnl_Script_draw_animated_text, {10, 100, "AbC", progress, time, style});
        } else {
            // Leaves the argument out altogether, which is a different case from passing an
            // undefined style.
            Call(vnl_self_vnl_Script_draw_animated_text, {10, 100, "AbC", progress, time});
        }
        const auto draws = CallsOf("draw_text_color");
        EXPECT_EQ(draws.size() % 6, 0u);
        std::vector<CharacterDraws> out;
        // Within a group, index 0 is the shadow, 1 to 4 the outline and 5 the body. An incomplete
        // last group is left out, and the check on the remainder above reports it.
        for (size_t i = 0; i + 5 < draws.size(); i += 6) {
            EXPECT_EQ(draws[i + 1].Arg(0), draws[i + 5].Arg(0) - 1);
            EXPECT_EQ(draws[i + 4].Arg(1), draws[i + 5].Arg(1) + 1);
            EXPECT_EQ(draws[i + 5].Arg(3), 0xFFFFFF);
            EXPECT_EQ(draws[i + 1].Arg(3), 0);
            EXPECT_EQ(draws[i + 5].Arg(7), 1);
            out.push_back({{draws[i + 5].Arg(0), draws[i + 5].Arg(1)},
                           {draws[i].Arg(0), draws[i].Arg(1)},
                           draws[i].Arg(7)});
        }
        return out;
    }
    // Measures in the font current at the time of the call, so the expected positions hold as long
    // as Draw runs with the same font.
    double Width(const char* ch) {
        return Call(main_menu_fixture::vnl_fn_string_width, {ch}).Real();
    }
};

TEST_F(AnimatedText, CharactersGlideIntoPlaceAndWave) {
    ASSERT_TRUE(StartMenu()) << AllText();
    EXPECT_EQ(vnl::GetGlobal(vnl_global_draw_animated_text).Kind(), VALUE_OBJECT);
    const double a = Width("A"), b = Width("b");
    EXPECT_TRUE(Draw(0, 0, vnl::Value()).empty());
    EXPECT_TRUE(Draw(0.5, 0, vnl::Value()).empty());
    EXPECT_TRUE(Draw(-3, 0, vnl::Value()).empty());

    // Progress 1: the first character alone at its full offset, no wave.
    auto drawn = Draw(1, 7, vnl::Value());
    ASSERT_EQ(drawn.size(), 1u);
    // The start of the glide is 20 right and 20 down from (10, 100), and the shadow lies 5 further
    // on both axes. Time is 7 here, so a wave already in effect would shift y and break the exact
    // match.
    EXPECT_EQ(drawn[0].body, (Point{30, 120}));
    EXPECT_EQ(drawn[0].shadow, (Point{35, 125}));
    EXPECT_EQ(drawn[0].shadowAlpha, 1);

    // Far past the length: the whole line at rest, each character by its own
    // width, waving with the full amplitude.
    const double time = 11;
    drawn = Draw(1000, time, vnl::Value());
    ASSERT_EQ(drawn.size(), 3u);
    const double xs[] = {10, 10 + a, 10 + a + b};
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(drawn[size_t(i)].body.x, xs[i]);
        // The phase grows by 0.4 per character, counted from 1. For the first one, sin(0.66 + 0.4)
        // * 4 is about 3.49, giving y of about 103.49.
        EXPECT_NEAR(drawn[size_t(i)].body.y, 100 + std::sin(time * 0.06 + (i + 1) * 0.4) * 4, 1e-9);
    }

    // Halfway through the glide of the second character (progress 2 + 1/0.3).
    const double progress = 2 + 0.5 / 0.15;
    drawn = Draw(progress, 0, vnl::Value());
    ASSERT_EQ(drawn.size(), 3u);
    // The glide eases out cubically: e = 0.875, so 2.5 of the 20 pixels remain. The wave's
    // amplitude follows the plain 0.5 instead, hence 4 * 0.5 below.
    const double e = 1 - std::pow(0.5, 3);
    EXPECT_NEAR(drawn[1].body.x, 10 + a + (1 - e) * 20, 1e-9);
    EXPECT_NEAR(drawn[1].body.y, 100 + (1 - e) * 20 + std::sin(2 * 0.4) * 4 * 0.5, 1e-9);
}

TEST_F(AnimatedText, MissingStylesTakeTheDefaults) {
    ASSERT_TRUE(StartMenu()) << AllText();
    // At 4.5 all three characters are out but still gliding (shares 0.525, 0.375 and 0.225), so a
    // different default offset would show in the body positions.
    const auto reference = Draw(4.5, 3, vnl::Value(), false);
    ASSERT_EQ(reference.size(), 3u);
    vnl::Value allUndefined = vnl::Struct();
    vnl::SetMember(allUndefined, vnl_var_offset_x, vnl::Value());
    vnl::SetMember(allUndefined, vnl_var_shadow_alpha, vnl::Value());
    for (const vnl::Value& style : {vnl::Value(), vnl::Struct(), allUndefined}) {
        const auto drawn = Draw(4.5, 3, style);
        ASSERT_EQ(drawn.size(), reference.size());
        for (size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_EQ(drawn[i].body, reference[i].body);
            EXPECT_EQ(drawn[i].shadow, reference[i].shadow);
        }
    }
    vnl::Value noShadow = vnl::Struct();
    vnl::SetMember(noShadow, vnl_var_shadow_alpha, 0);
    const auto drawn = Draw(4.5, 3, noShadow);
    // A shadow with zero alpha is still drawn. Skipping it would leave 15 calls, which do not
    // divide into groups of six.
    ASSERT_EQ(drawn.size(), 3u);
    for (size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(drawn[i].shadowAlpha, 0);
        EXPECT_EQ(drawn[i].body, reference[i].body);
    }
    // Nothing of the draw state is set.
    EXPECT_TRUE(CallsOf("draw_set_colour").empty());
    // Draw clears the recording first, so this speaks for the last call, the one with noShadow.
    EXPECT_TRUE(CallsOf("draw_set_alpha").empty());
}

}  // namespace text_effects_test
