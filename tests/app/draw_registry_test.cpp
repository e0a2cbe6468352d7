// The graphics family after the real runner's start-up (no fake services):
// the draw family's rows in their order with the colours after them,
// draw_self and the draw_sprite rows pointing at their drawers, the option's
// draw colour applied, and the draw built-ins called by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_test_util.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/log.h"
#include "runner/core/reference.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/text_state.h"
#include "tests/support/call_registered.h"

namespace {

// Starts the runner on a small built game that sets a draw colour option, then looks up the draw
// built-ins by name and compares their order, results and errors with the engine's state. SetUp
// resets the services, starts the harness, and then empties errors and installs the hook, so
// errors holds what the test's own calls raise. TearDown removes the hook before it stops the
// harness and resets the services.
class DrawRegistryTest : public ::testing::Test {
protected:
    // Static because the hook is a lambda without captures, which can reach no fixture object.
    static inline std::vector<std::string> errors;

    void SetUp() override {
        Run_ResetServices();
        databuild::Description game;
        game.header->roomOrder = {0};
        game.options = databuild::Options{};
        // The value is a whole colour word, alpha in the top byte. The tests expect it unchanged
        // as the word, and 0x00FF00 from draw_get_colour, which leaves the alpha out.
        game.options->entries = {{"@@DrawColour", "0xFF00FF00"}};
        HarnessOptions options;
        options.gameData = databuild::Build(game);
        ASSERT_TRUE(harness_.Start(options));
        errors.clear();
        Core_SetRaiseErrorHook([](const char* message) { errors.emplace_back(message); });
    }
    void TearDown() override {
        Core_SetRaiseErrorHook(nullptr);
        // TearDown also runs when the assertion in SetUp has failed, and then there may be no
        // started harness to stop.
        if (harness_.Started()) harness_.Stop();
        Run_ResetServices();
        AppTest::ResetState();
    }

    static int32_t IndexOf(const char* name) {
        // A look-up that writes nothing leaves -1, which fails both the order check and the "at
        // least 0" check.
        int32_t index = -1;
        Function_FindByName(name, &index);
        return index;
    }
    static void Call(const char* name, const std::vector<double>& numbers) {
        std::vector<RValue> args = RealArguments(numbers);
        RValue result = CallRegistered(name, args);
        RValue_Free(&result);
    }

    // Makes an argument that is present but undefined, which draw_clear_ext must tell apart from a
    // colour or alpha that was given.
    static RValue Undefined() {
        RValue value;
        RValue_InitUndefined(&value);
        return value;
    }

    RunnerHarness harness_;
};

TEST_F(DrawRegistryTest, StartUpRegistersTheGraphicFamilyInOrder) {
    // A selection of rows, not the full table: the indices must rise from one to the next but need
    // not be neighbours, so built-ins can be added in between.
    const char* const rows[] = {
        "draw_enable_drawevent", "draw_set_color", "draw_set_colour", "draw_get_alpha", "draw_set_font",
        "shader_enable_corner_id", "display_set_windows_alternate_sync", "screen_save", "draw_getpixel_ext",
        "draw_clear", "draw_clear_ext", "draw_point", "draw_healthbar", "draw_path", "draw_ellipse_colour",
        "draw_primitive_begin", "draw_vertex_texture_colour", "draw_text", "draw_text_ext_transformed_colour",
        "draw_self", "draw_sprite", "draw_sprite_ext", "draw_sprite_tiled_ext", "draw_surface",
        "draw_surface_tiled_ext", "is_mouse_over_debug_overlay", "is_keyboard_used_debug_overlay",
        "make_color_rgb", "make_colour_rgb", "merge_color", "merge_colour",
    };
    int32_t previous = -1;
    for (const char* name : rows) {
        const int32_t index = IndexOf(name);
        EXPECT_GT(index, previous) << name;
        previous = index;
    }
    // sphere_is_visible belongs to the game family, before the graphics.
    EXPECT_GE(IndexOf("sphere_is_visible"), 0);
    EXPECT_LT(IndexOf("sphere_is_visible"), IndexOf("draw_enable_drawevent"));
    // The option's draw colour is the colour word.
    EXPECT_EQ(Draw_GetColourWord(), 0xFF00FF00u);
    EXPECT_EQ(CallRegisteredReal("draw_get_colour", {}), double(0x00FF00));
}

TEST_F(DrawRegistryTest, DrawStateBuiltIns) {
    // Alpha is kept as a byte: 0.5 * 255 is 127.5, stored as 127 (0x7F), and reads back as 127 /
    // 255 = 0.49803922. The colour keeps its low 24 bits, so 0x12345678 becomes 0x345678 and the
    // word is 0x7F345678.
    Call("draw_set_alpha", {0.5});
    Call("draw_set_colour", {double(0x12345678)});
    EXPECT_EQ(CallRegisteredReal("draw_get_colour", {}), double(0x345678));
    EXPECT_EQ(CallRegisteredReal("draw_get_alpha", {}), double(0.49803922f));
    EXPECT_EQ(Draw_GetColourWord(), 0x7F345678u);

    // An alignment of 5 reads back as 0, while 2 is kept for the vertical one. That 2 also gives
    // the reset below something to undo.
    Call("draw_set_halign", {5});
    EXPECT_EQ(CallRegisteredReal("draw_get_halign", {}), 0);
    Call("draw_set_valign", {2});
    EXPECT_EQ(CallRegisteredReal("draw_get_valign", {}), 2);

    // No index names a font until fonts are loaded: the built-in font.
    Call("draw_set_font", {3});
    std::vector<RValue> none;
    RValue font = CallRegistered("draw_get_font", none);
    EXPECT_EQ(font.kind, VALUE_REF);
    EXPECT_EQ(RValue_RefType(&font), 0x1000006u);
    // The result is still a font reference although 3 was set; its index of -1 stands for the
    // built-in font.
    EXPECT_EQ(RValue_RefIndex(&font), -1);

    // Out-of-range levels are brought into range rather than refused: 4 reads back as 1, and -1 as
    // 0.
    Call("draw_set_swf_aa_level", {4});
    EXPECT_EQ(CallRegisteredReal("draw_get_swf_aa_level", {}), 1);
    Call("draw_set_svg_aa_level", {-1});
    EXPECT_EQ(CallRegisteredReal("draw_get_svg_aa_level", {}), 0);
    EXPECT_EQ(CallRegisteredReal("display_set_windows_alternate_sync", {1}), 0);
    Call("draw_set_circle_precision", {63});
    EXPECT_EQ(CallRegisteredReal("draw_get_circle_precision", {}), 60);
    // Puts the precision back directly, since the test has left it at 60.
    Draw_SetCirclePrecision(24);

    // The game's end puts the default colour, full alpha and the text state back.
    Run_Services().resetDrawState();
    // The default is the option's colour from SetUp, not a fixed one, and its top byte is full
    // alpha again.
    EXPECT_EQ(Draw_GetColourWord(), 0xFF00FF00u);
    EXPECT_EQ(Draw_GetAlpha(), 1.0f);
    EXPECT_EQ(GR_Text_GetVAlign(), 0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(DrawRegistryTest, ClearArgumentRules) {
    // Each row is one call and the single error it must raise. For draw_clear_ext, colour and
    // alpha go together: one without the other is an error, while leaving both undefined is
    // accepted even when a later argument is given.
    const struct {
        const char* name;
        std::vector<RValue> args;
        const char* error;  // null: none
    } cases[] = {
        {"draw_clear_depth", RealArguments({1, 2}), "draw_clear_depth() - should be passed a single parameter"},
        {"draw_clear_stencil", RealArguments({}), "draw_clear_stencil() - should be passed a single parameter"},
        {"draw_clear_ext", RealArguments({255}),
         "draw_clear_ext() - argument alpha must be specified if argument col is not undefined"},
        {"draw_clear_ext", {Undefined(), RealArguments({0.5})[0]},
         "draw_clear_ext() - argument col must be specified if argument alpha is not undefined"},
        {"draw_clear_ext", {Undefined(), Undefined(), RealArguments({0.5})[0]}, nullptr},
        {"draw_clear_ext", RealArguments({}), nullptr},
        {"draw_path", RealArguments({0, 0, 0, 1}), "Trying to drawn non-existing path."},
        {"draw_surface", RealArguments({0, 0, 0}), "Trying to use non-existing surface."},
        {"draw_surface_ext", RealArguments({0, 0, 0, 1, 1, 0, 0xFFFFFF, 1}), "Trying to use non-existing surface."},
        {"draw_surface_stretched", RealArguments({0, 0, 0, 4, 4}), "Trying to use non-existing surface."},
        {"draw_surface_stretched_ext", RealArguments({0, 0, 0, 4, 4, 0xFFFFFF, 1}),
         "Trying to use non-existing surface."},
        {"draw_surface_part", RealArguments({0, 0, 0, 1, 1, 0, 0}), "Trying to use non-existing surface."},
        {"draw_surface_part_ext", RealArguments({0, 0, 0, 1, 1, 0, 0, 1, 1, 0xFFFFFF, 1}),
         "Trying to use non-existing surface."},
        {"draw_surface_general", RealArguments({0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1}),
         "Trying to use non-existing surface."},
        // Tiled drawing covers the current room: without one it does nothing.
        {"draw_surface_tiled", RealArguments({0, 0, 0}), nullptr},
        {"draw_surface_tiled_ext", RealArguments({0, 0, 0, 1, 1, 0xFFFFFF, 1}), nullptr},
        {"draw_self", RealArguments({}), "draw_self() can only be called from an instance\n"},
    };
    for (auto c : cases) {
        // Emptied for each row, so a size of 1 below means that this call raised exactly one
        // error.
        errors.clear();
        RValue result = CallRegistered(c.name, c.args);
        RValue_Free(&result);
        if (c.error == nullptr) {
            EXPECT_TRUE(errors.empty()) << c.name << ": " << (errors.empty() ? "" : errors[0]);
        } else {
            // Stops the test on a wrong count, because errors[0] is read next and must exist.
            ASSERT_EQ(errors.size(), 1u) << c.name;
            EXPECT_EQ(errors[0], c.error);
        }
    }
}

}  // namespace
