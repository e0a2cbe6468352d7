// The drop-in drawing and measuring scripts on the fixture's run: the draw
// state they take over (the default font without a draw font, the draw
// colour and alpha as the blend), the settings they leave on the shared
// element (wrap, reveal, font), drawing and measuring on different
// elements, the glyph count with the font a measurement set, and the error
// for a draw font the library holds no data for.
#include <string>

#include "tests/textlib/element_test_support.h"

namespace drop_in_test {

VNL_FUNC(draw_set_alpha);
VNL_FUNC(draw_set_colour);
VNL_FUNC(draw_set_font);
VNL_VAR(__default_font);

using element_test_support::ElementRun;

std::string Raised(const std::string& message) {
    return std::string(" \nZeroruru Zavuri ") + textlib::kVersion + ":\n" + message + "\n ";
}

class DropInTest : public ElementRun {
protected:
    vnl::Value Drawn(const char* text) {
        return Call(vnl_self_vnl_Script_ruzovazo, {text, "__draw_text_ruzovazo__"});
    }
    vnl::Value Shared(const char* text) { return Call(vnl_self_vnl_Script_ruzovazo, {text}); }
    std::string DefaultFont() { return vnl::Member(State(), vnl_var___default_font).Text(); }
};

TEST_F(DropInTest, DrawingTakesOverTheDrawStateAndKeepsItsSettings) {
    Call(vnl_fn_draw_set_colour, {255.0});
    Call(vnl_fn_draw_set_alpha, {0.5});
    Call(vnl_self_vnl_Script_draw_text_ruzovazo, {10.0, 20.0, "Hello"});
    const vnl::Value element = Drawn("Hello");
    EXPECT_EQ(Field(element, "__cache_name").Text(), "__draw_text_ruzovazo__:Hello");
    EXPECT_EQ(Field(element, "__starting_font").Text(), DefaultFont()) << "no draw font set";
    EXPECT_EQ(Field(element, "__starting_colour").Real(), 16777215);
    EXPECT_EQ(Field(element, "__blend_colour").Real(), 255);
    EXPECT_NEAR(Field(element, "__blend_alpha").Real(), 0.5, 1.0 / 255) << "the draw alpha";
    EXPECT_EQ(Field(element, "__matrix_x").Real(), 10) << "drawn at the position";

    // The wrap of the extended form and a reveal stay on the shared element.
    Call(vnl_self_vnl_Script_draw_text_ruzovazo_ext, {0.0, 0.0, "Wrapped text", 100.0, 5.0});
    Call(vnl_self_vnl_Script_draw_text_ruzovazo, {0.0, 0.0, "Wrapped text"});
    const vnl::Value wrapped = Drawn("Wrapped text");
    EXPECT_TRUE(Field(wrapped, "__wrap_apply").Bool());
    EXPECT_EQ(Field(wrapped, "__wrap_max_width").Real(), 100);
    EXPECT_EQ(Field(wrapped, "__tw_reveal").Real(), 5);

    // Every frame with the same string: one element, no rebuild marked.
    Call(vnl_self_vnl_Script_draw_text_ruzovazo, {0.0, 0.0, "[pulse]Steady"});
    const vnl::Value steady = Drawn("[pulse]Steady");
    const vnl::Value model = Field(steady, "__model");
    Call(vnl_self_vnl_Script_draw_text_ruzovazo, {0.0, 0.0, "[pulse]Steady"});
    EXPECT_EQ(Drawn("[pulse]Steady").Object(), steady.Object());
    EXPECT_EQ(Field(steady, "__model").Object(), model.Object());
    EXPECT_FALSE(Field(steady, "__model_cache_name_dirty").Bool());
}

TEST_F(DropInTest, MeasuringUsesTheStringsSharedElement) {
    const double width = Call(vnl_self_vnl_Script_string_width_ruzovazo, {"Hello"}).Real();
    const vnl::Value shared = Shared("Hello");
    EXPECT_EQ(Field(shared, "__cache_name").Text(), "default:Hello");
    EXPECT_EQ(width, On(shared, "get_width").Real());
    EXPECT_GT(width, 40) << "five glyphs of the made-up font";
    EXPECT_EQ(Call(vnl_self_vnl_Script_string_height_ruzovazo, {"Hello"}).Real(),
              On(shared, "get_height").Real());
    Call(vnl_self_vnl_Script_draw_text_ruzovazo, {0.0, 0.0, "Hello"});
    EXPECT_NE(Drawn("Hello").Object(), shared.Object()) << "drawing uses its own element";

    // The wrap of an extended measurement stays on the shared element, so
    // the plain forms measure wrapped text after it.
    const double wide = Call(vnl_self_vnl_Script_string_width_ruzovazo, {"Hello there"}).Real();
    const double low = Call(vnl_self_vnl_Script_string_height_ruzovazo, {"Hello there"}).Real();
    const double narrow =
        Call(vnl_self_vnl_Script_string_width_ruzovazo_ext, {"Hello there", 60.0}).Real();
    EXPECT_LT(narrow, wide);
    EXPECT_GT(Call(vnl_self_vnl_Script_string_height_ruzovazo_ext, {"Hello there", 60.0}).Real(),
              low);
    EXPECT_EQ(Call(vnl_self_vnl_Script_string_width_ruzovazo, {"Hello there"}).Real(), narrow);
}

TEST_F(DropInTest, TheGlyphCountUsesTheFontAMeasurementLeft) {
    EXPECT_EQ(Call(vnl_self_vnl_Script_string_length_ruzovazo, {"[c_red]Abc"}).Real(), 3)
        << "command tags are not glyphs";
    Call(vnl_fn_draw_set_font, {0.0});
    Call(vnl_self_vnl_Script_string_width_ruzovazo, {"Abc"});
    EXPECT_EQ(Field(Shared("Abc"), "__starting_font").Text(), "ruzovazo_fallback_font");
    Call(vnl_fn_draw_set_font, {-1.0});
    Call(vnl_self_vnl_Script_string_length_ruzovazo, {"Abc"});
    EXPECT_EQ(Field(Shared("Abc"), "__starting_font").Text(), "ruzovazo_fallback_font")
        << "the length sets no font";
}

TEST_F(DropInTest, DrawingWithAFontTheLibraryLacksStops) {
    Call(vnl_fn_draw_set_font, {0.0});
    Call(vnl_self_vnl_Script_draw_text_ruzovazo, {0.0, 0.0, "Known"});
    Call(vnl_self_vnl_Script_ruzovazo_font_delete, {"ruzovazo_fallback_font"});
    std::string message;
    vnl::Frame f("drop_in_test", nullptr, nullptr);
    vnl::Try([&] { vnl::Call(f, vnl_self_vnl_Script_draw_text_ruzovazo, 0.0, 0.0, "Unknown"); },
             [&](const vnl::Value& caught) { message = Field(caught, "message").Text(); });
    EXPECT_EQ(message, Raised("Font \"ruzovazo_fallback_font\" does not exist in Ruzovazo\n(Fonts "
                              "added with font_add() are not supported)"));
    // Measuring does not test the font.
    EXPECT_NO_FATAL_FAILURE(Call(vnl_self_vnl_Script_string_width_ruzovazo, {""}));
}

}  // namespace drop_in_test
