// Shared by the tests of the layout steps and of the padding flags: the
// text library's fixture with its scripts font, with every step in place or
// (LayoutTest) the later generator steps (direction, pages, positions,
// vertex buffers) swapped for nothing so that the grids hold what words and
// lines left, models built from text
// through the model constructor, glyph sequences written straight into the
// glyph grid and laid out by steps 1, 4 and 6 on a stand-in model, and
// reads of the word, line and glyph grids.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/textlib/plain_element.h"
#include "tests/textlib/textlib_fixture.h"
#include "textlib/layout/ruzovazo_generator.h"

namespace layout_test_support {

VNL_FUNC(ds_grid_get);
VNL_FUNC(ds_grid_set);
VNL_FUNC(variable_struct_set);
VNL_VAR(__generator_state);
VNL_VAR(__Reset);

using Fields = std::vector<std::pair<const char*, vnl::Value>>;

constexpr const char* kScriptsFont = "fnt_scripts";
constexpr const char* kOffsetsFont = "fnt_offsets";

// A glyph as the direct runs write it: x starts at 0 and the quad is as
// wide as the advance.
struct Glyph {
    double unicode = 'a';
    double bidi = 4;
    double separation = 10;
    double height = 20;
    double leftOffset = 0;
};
inline Glyph Letter(double separation = 10, double height = 20) { return {'a', 4, separation, height, 0}; }
inline Glyph Space(double separation = 10) { return {32, 0, separation, 20, 0}; }
inline Glyph LineBreak() { return {10, 2, 0, 20, 0}; }
inline Glyph PageBreak() { return {0, 2, 0, 20, 0}; }
inline Glyph Hebrew(double separation = 10) { return {0x5D0, 6, separation, 20, 0}; }

// n copies of a glyph, to be joined with others into a text.
inline std::vector<Glyph> Repeat(int32_t n, const Glyph& glyph) { return std::vector<Glyph>(size_t(n), glyph); }
inline std::vector<Glyph> Join(std::initializer_list<std::vector<Glyph>> parts) {
    std::vector<Glyph> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A control entry that applies from glyph `before` on.
struct Control {
    int32_t before;
    int32_t type;
    vnl::Value data;
};

// The element fields of wrapping at a width (and a height, -1 unbounded).
inline Fields Wrap(double width, double height = -1) {
    return {{"__wrap_max_width", width}, {"__wrap_max_height", height}, {"__wrap_apply", true}};
}
// The fields of fit-to-box into a box.
inline Fields FitToBox(double width, double height, double maxScale = 1) {
    return {{"__wrap_max_width", width}, {"__wrap_max_height", height}, {"__wrap_apply", true},
            {"__wrap_no_pages", true},   {"__wrap_max_scale", maxScale}};
}

inline RValue* Skipped(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("layout_test_skipped_step", self, other, result, argc, argv);
    return f.Return();
}

#define LAYOUT_TEST_SKIP(member, step) \
    textlib_fixture::ScriptSwap member{"vnl_Script___ruzovazo_gen_" step, reinterpret_cast<CompiledFunction>(&Skipped)}

// The fixture with every step of the library in place.
class LayoutRun : public textlib_fixture::TextlibRun {
protected:
    void SetUp() override {
        TextlibRun::SetUp();
        textlib_fixture::FixtureOptions options;
        options.scriptsFont = true;
        options.krutidevFont = true;
        options.offsetsFont = true;
        ASSERT_TRUE(Start(options));
    }

    vnl::Value Generator() { return vnl::Member(System(), vnl_var___generator_state); }
    int32_t Count(const char* name) { return Field(Generator(), name).Int(); }
    int32_t GlyphCount() { return Count("__glyph_count"); }
    int32_t WordCount() { return Count("__word_count"); }
    int32_t LineCount() { return Count("__line_count"); }
    vnl::Value Cell(const char* grid, int32_t x, int32_t y) {
        return Call(vnl_fn_ds_grid_get, {Field(Generator(), grid), x, y});
    }
    double GlyphAt(int32_t x, int32_t row) { return Cell("__glyph_grid", x, row).Real(); }
    double WordAt(int32_t x, int32_t row) { return Cell("__word_grid", x, row).Real(); }
    double LineAt(int32_t x, int32_t row) { return Cell("__line_grid", x, row).Real(); }

    // A model of the text through the model constructor, in the scripts
    // font unless the fields name another.
    vnl::Value Build(const std::string& text, Fields fields = {}) {
        vnl::Frame f("layout_test", nullptr, nullptr);
        const vnl::Value element = plain_element::Make(f, {{"__text", text}, {"__starting_font", kScriptsFont}});
        for (const auto& [name, value] : fields) vnl::Call(f, vnl_fn_variable_struct_set, element, name, value);
        const std::string key = "layout_test " + std::to_string(++builds_);
        return vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_model, element, key);
    }

    // Writes the glyphs (and a terminating glyph of class `overall`) and the
    // control entries straight into the generator's grids, then runs steps
    // 1, 4 and 6 on a stand-in model, which it answers.
    vnl::Value Direct(const std::vector<Glyph>& glyphs, Fields fields = {}, const std::vector<Control>& controls = {},
                      double overall = 4) {
        vnl::Frame f("layout_test", nullptr, nullptr);
        const vnl::Value state = Generator();
        textlib::CallOn(f, state, vnl_var___Reset);
        const vnl::Value element = plain_element::Make(f);
        for (const auto& [name, value] : fields) vnl::Call(f, vnl_fn_variable_struct_set, element, name, value);
        Set(state, "__element", element);
        Set(state, "__overall_bidi", overall);

        const vnl::Value glyphGrid = Field(state, "__glyph_grid");
        const vnl::Value controlGrid = Field(state, "__control_grid");
        const int32_t count = int32_t(glyphs.size()) + 1;
        textlib::EnsureGridColumn(f, glyphGrid, count);
        textlib::EnsureGridColumn(f, Field(state, "__word_grid"), count + 1);
        textlib::EnsureGridColumn(f, controlGrid, int32_t(controls.size()));
        for (size_t i = 0; i < controls.size(); ++i) {
            vnl::Value type;
            RValue_InitInt64(type.Raw(), controls[i].type);
            Call(vnl_fn_ds_grid_set, {controlGrid, int32_t(i), int32_t(textlib::CONTROL_TYPE), type});
            Call(vnl_fn_ds_grid_set, {controlGrid, int32_t(i), int32_t(textlib::CONTROL_DATA), controls[i].data});
        }
        for (int32_t i = 0; i < count; ++i) {
            const Glyph g = i + 1 < count ? glyphs[size_t(i)] : Glyph{0, overall, 0, 0, 0};
            int32_t before = 0;
            for (const Control& c : controls) before += c.before <= i ? 1 : 0;
            const double row[] = {g.unicode, g.bidi, 0, 0, g.separation, g.height, g.height, g.separation, g.leftOffset};
            for (int32_t y = 0; y < int32_t(std::size(row)); ++y) Call(vnl_fn_ds_grid_set, {glyphGrid, i, y, row[y]});
            Call(vnl_fn_ds_grid_set, {glyphGrid, i, int32_t(textlib::GLYPH_ROW_CONTROL_COUNT), before});
            Call(vnl_fn_ds_grid_set, {glyphGrid, i, int32_t(textlib::GLYPH_ROW_ANIMATION_INDEX), -1});
        }
        Set(state, "__glyph_count", count);
        Set(state, "__control_count", int32_t(controls.size()));

        const vnl::Value model = vnl::Struct();
        Set(model, "__fit_scale", 1.0);
        Set(model, "__wrapped", false);
        Set(model, "__width", 0.0);
        vnl::Frame asModel("layout_test_model", reinterpret_cast<CInstance*>(model.Object()), nullptr);
        for (const LinkRecord* step : {&vnl_self_vnl_Script___ruzovazo_gen_1_model_limits_and_bezier_curves,
                                       &vnl_self_vnl_Script___ruzovazo_gen_4_build_words,
                                       &vnl_self_vnl_Script___ruzovazo_gen_6_build_lines}) {
            vnl::Call(asModel, *step);
        }
        return model;
    }

    void Set(const vnl::Value& object, const char* name, const vnl::Value& value) {
        Call(vnl_fn_variable_struct_set, {object, name, value});
    }

private:
    int32_t builds_ = 0;
};

// The fixture with the steps after line building doing nothing, so that the
// grids hold what words and lines left.
class LayoutTest : public LayoutRun {
protected:
    LAYOUT_TEST_SKIP(skip5_, "5_finalize_bidi");
    LAYOUT_TEST_SKIP(skip7_, "7_build_pages");
    LAYOUT_TEST_SKIP(skip8_, "8_position_glyphs");
    LAYOUT_TEST_SKIP(skip9_, "9_build_vbuff_grids");
    LAYOUT_TEST_SKIP(skip10_, "10_write_vbuffs");
};

}  // namespace layout_test_support
