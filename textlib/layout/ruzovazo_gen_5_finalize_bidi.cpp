// Generator step 5: in a text with right-to-left glyphs, every word without
// a direction of its own (blanks and words of symbols alone) takes one from
// its neighbours or from the text's overall direction, so that glyph
// positioning can lay every word out inside a left-to-right or a
// right-to-left run. Then every glyph laid right to left whose character
// has a mirror image (brackets, angle quotation marks, relations) shows the
// glyph of that mirror from its own font, so that "(" still opens what
// follows it in reading order. Texts without right-to-left glyphs keep the
// directions word building gave them.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "textlib/layout/ruzovazo_layout_support.h"
#include "textlib/parser/ruzovazo_glyph_data.h"

VNL_VAR(_generator_state);
VNL_VAR(__generator_state);
VNL_VAR(__word_grid);
VNL_VAR(__word_count);
VNL_VAR(__overall_bidi);
VNL_VAR(__has_r2l);
VNL_VAR(_glyph_data);
VNL_VAR(__glyph_data);
VNL_VAR(__mirror_map);
VNL_VAR(__glyph_grid);
VNL_VAR(__glyph_count);
VNL_VAR(__control_grid);
VNL_VAR(__control_count);
VNL_VAR(__glyph_data_grid);
VNL_VAR(__glyphs_map);
VNL_FUNC(ds_map_find_value);

namespace finalize_bidi {

using textlib::number::Above;
using textlib::number::Equal;

// Whitespace (0) and symbols (1) have no direction of their own; every
// other class, the CJK class that a symbol word adopted included, has.
bool Neutral(double bidi) { return !Above(bidi, double(textlib::BIDI_NEUTRAL)); }

// A neutral word looks at its two neighbours, the one before as already
// resolved and the one after as word building left it; a missing or
// neutral neighbour stands in for the other side. It keeps the direction
// before it when neither neighbour runs in the overall direction, and takes
// the overall direction otherwise; with no strong neighbour at all it runs
// left to right.
double Resolve(double prev, double next, double overall) {
    if (Neutral(prev)) prev = next;
    if (Neutral(next)) next = prev;
    double resolved = !Equal(prev, overall) && !Equal(next, overall) ? prev : overall;
    if (Neutral(resolved)) resolved = textlib::BIDI_LTR;
    return resolved;
}

// A count read from the generator state, as a loop bound: 0 when it is no
// positive number.
int32_t Count(const vnl::Value& value) {
    return value.IsUndefined() ? 0 : std::max(0, Real_ClampToInt32(value.Real()));
}

// Glyphs laid right to left take their mirror's glyph. A word was laid from
// the right when it opened (or a symbol word turned) right to left or
// Arabic; a word of one glyph that only took the direction here sits in a
// right-to-left run all the same. A neutral word of several glyphs keeps
// its glyphs: they were laid left to right, and mirroring them without
// turning their order round would break a pair such as "()".
class Mirrors {
public:
    Mirrors(vnl::Frame& f, const vnl::Value& state, const vnl::Value& mirrorMap)
        : f_(f),
          mirrorMap_(mirrorMap),
          glyphs_(f, vnl::Member(state, vnl_var___glyph_grid)),
          controls_(f, vnl::Member(state, vnl_var___control_grid)),
          glyphCount_(Count(vnl::Member(state, vnl_var___glyph_count))),
          controlCount_(Count(vnl::Member(state, vnl_var___control_count))) {}

    void Word(const textlib::LayoutGrid& words, int32_t w) {
        using namespace textlib;
        const double raw = words.Real(w, WORD_BIDI_RAW);
        const int32_t first = std::max(0, Real_ClampToInt32(words.Real(w, WORD_GLYPH_START)));
        const int32_t last = std::min(glyphCount_ - 1, Real_ClampToInt32(words.Real(w, WORD_GLYPH_END)));
        const bool laidFromTheRight = number::Equal(raw, BIDI_RTL) || number::Equal(raw, BIDI_ARABIC) ||
                                      (first == last && number::Equal(words.Real(w, WORD_BIDI), BIDI_RTL));
        if (!laidFromTheRight) return;
        for (int32_t g = first; g <= last; ++g) Glyph(g);
    }

private:
    void Glyph(int32_t g) {
        using namespace textlib;
        const vnl::Value code = glyphs_.Cell(g, GLYPH_ROW_UNICODE);
        const vnl::Value mirrored = vnl::Call(f_, vnl_fn_ds_map_find_value, mirrorMap_, code);
        if (mirrored.IsUndefined()) return;
        FontAt(glyphs_.Real(g, GLYPH_ROW_CONTROL_COUNT));
        if (!fontGrid_) return;
        const vnl::Value from = vnl::Call(f_, vnl_fn_ds_map_find_value, fontGlyphs_, code);
        const vnl::Value to = vnl::Call(f_, vnl_fn_ds_map_find_value, fontGlyphs_, mirrored);
        if (from.IsUndefined() || to.IsUndefined()) return;
        const int32_t a = from.Int(), b = to.Int();
        const textlib::LayoutGrid& font = *fontGrid_;
        const double fontScale = font.Real(a, GLYPH_SCALE);
        if (!(fontScale > 0)) return;
        // The glyph may have been scaled since it left its font; its place
        // moves by the difference between the two glyphs' offsets.
        const double k = glyphs_.Real(g, GLYPH_ROW_SCALE) / fontScale;
        const auto shift = [&](int32_t row, int32_t property) {
            const double moved = (font.Real(b, property) - font.Real(a, property)) * k;
            glyphs_.Set(g, row, glyphs_.Real(g, row) + moved);
        };
        shift(GLYPH_ROW_X, GLYPH_X_OFFSET);
        shift(GLYPH_ROW_Y, GLYPH_Y_OFFSET);
        glyphs_.Set(g, GLYPH_ROW_UNICODE, font.Cell(b, GLYPH_UNICODE));
        for (const auto& [row, property] : {std::pair{GLYPH_ROW_WIDTH, GLYPH_WIDTH},
                                            std::pair{GLYPH_ROW_HEIGHT, GLYPH_HEIGHT},
                                            std::pair{GLYPH_ROW_LEFT_OFFSET, GLYPH_LEFT_OFFSET}}) {
            glyphs_.Set(g, row, font.Real(b, property) * k);
        }
        for (int32_t property = GLYPH_MATERIAL; property <= GLYPH_V1; ++property) {
            glyphs_.Set(g, property - 1, font.Cell(b, property));
        }
    }

    // The font in force at a glyph: the last font entry among the control
    // entries written before it. Glyphs come in order, so the walk over the
    // control entries goes on from where the last glyph left it.
    void FontAt(double before) {
        using namespace textlib;
        for (; control_ < controlCount_ && double(control_) < before; ++control_) {
            if (!RValue_EqualInt(controls_.Cell(control_, CONTROL_TYPE).Raw(), CONTROL_FONT)) continue;
            const vnl::Value record = vnl::Call(f_, vnl_self_vnl_Script___ruzovazo_get_font_data,
                                                controls_.Cell(control_, CONTROL_DATA));
            fontGrid_.emplace(f_, vnl::Member(record, vnl_var___glyph_data_grid));
            fontGlyphs_ = vnl::Member(record, vnl_var___glyphs_map);
        }
    }

    vnl::Frame& f_;
    vnl::Value mirrorMap_;
    textlib::LayoutGrid glyphs_, controls_;
    int32_t glyphCount_, controlCount_;
    int32_t control_ = 0;
    std::optional<textlib::LayoutGrid> fontGrid_;
    vnl::Value fontGlyphs_;
};

}  // namespace finalize_bidi

RValue* vnl_Script___ruzovazo_gen_5_finalize_bidi(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                  RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_gen_5_finalize_bidi", self, other, result, argc, argv);
    const vnl::Value state = textlib::SystemStatic(f, vnl_self_vnl_Script___ruzovazo_gen_5_finalize_bidi,
                                                   vnl_var__generator_state, vnl_var___generator_state);
    const vnl::Value glyphData = textlib::SystemStatic(f, vnl_self_vnl_Script___ruzovazo_gen_5_finalize_bidi,
                                                       vnl_var__glyph_data, vnl_var___glyph_data);
    f.Line(1);
    if (!vnl::Get(f, vnl_var___has_r2l).Bool()) return f.Return();

    f.Line(2);
    textlib::LayoutGrid words(f, vnl::Member(state, vnl_var___word_grid));
    const int32_t count = vnl::Member(state, vnl_var___word_count).Int();
    const double overall = vnl::Member(state, vnl_var___overall_bidi).Real();

    f.Line(3);
    for (int32_t w = 0; w < count; ++w) {
        if (!finalize_bidi::Neutral(words.Real(w, textlib::WORD_BIDI))) continue;
        const double prev = w > 0 ? words.Real(w - 1, textlib::WORD_BIDI) : double(textlib::BIDI_NEUTRAL);
        const double next = w < count - 1 ? words.Real(w + 1, textlib::WORD_BIDI) : double(textlib::BIDI_NEUTRAL);
        words.Set(w, textlib::WORD_BIDI, finalize_bidi::Resolve(prev, next, overall));
    }

    f.Line(4);
    finalize_bidi::Mirrors mirrors(f, state, vnl::Member(glyphData, vnl_var___mirror_map));
    for (int32_t w = 0; w < count; ++w) mirrors.Word(words, w);
    return f.Return();
}
