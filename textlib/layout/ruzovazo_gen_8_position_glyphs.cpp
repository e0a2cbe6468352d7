// Generator step 8: every glyph gets its place in its page. Glyphs are
// centred on the middle of their line; each line is aligned (left, centred,
// right, pinned against the alignment width, or justified by spreading its
// words) after the trim of one trailing blank where the alignment looks at
// the right edge; the words are laid out in visual order, runs of one
// direction in logical order or reversed; the glyphs' animation index is
// packed with their line in the page; the pages' horizontal bounds and the
// model's bounds and size follow.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "runner/core/value_convert.h"
#include "textlib/layout/ruzovazo_layout_support.h"
#include "textlib/parser/ruzovazo_glyph_data.h"

// Turns glyph offsets inside their words into positions on the page, line by line. Run scales the
// animation index once for the whole text, then walks the pages. For each line PlaceLine shifts
// the glyphs vertically, has CollectRuns write the direction runs into the stretch grid, trims,
// picks a start x and moves a pen across the words. The start and width it returns feed the page
// and model bounds. Positions are added to what the glyph grid already holds, so a second run over
// the same grid would shift everything again.
VNL_VAR(_generator_state);
VNL_VAR(__generator_state);
VNL_VAR(__glyph_grid);
VNL_VAR(__word_grid);
VNL_VAR(__stretch_grid);
VNL_VAR(__line_grid);
VNL_VAR(__temp_grid);
VNL_VAR(__overall_bidi);
VNL_VAR(__model_max_width);
VNL_VAR(__glyph_count);
VNL_VAR(__pages);
VNL_VAR(__pages_array);
VNL_VAR(__fit_scale);
VNL_VAR(__width);
VNL_VAR(__height);
VNL_VAR(__line_start);
VNL_VAR(__line_end);
VNL_VAR(__min_x);
VNL_VAR(__min_y);
VNL_VAR(__max_x);
VNL_VAR(__max_y);
VNL_FUNC(ds_grid_clear);
VNL_FUNC(ds_grid_multiply_region);
VNL_FUNC(ds_grid_add_region);
VNL_FUNC(ds_grid_set_grid_region);
VNL_FUNC(ds_grid_add_grid_region);

namespace position_glyphs {

using textlib::number::Below;
using textlib::number::Equal;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Direction codes of 6 and above count as right to left; the tests ask whether a code is below
// this value, so 6 itself is right to left.
constexpr double kRightToLeft = 6;

// Horizontal alignment codes of the line grid.
enum Halign : int32_t {
    HALIGN_LEFT = 0,
    HALIGN_CENTRE = 1,
    HALIGN_RIGHT = 2,
    // Plain centre and right are placed around the line's own x, while pinned centre, pinned right
    // and justify measure against alignWidth_.
    HALIGN_PIN_LEFT = 3,
    HALIGN_PIN_CENTRE = 4,
    HALIGN_PIN_RIGHT = 5,
    HALIGN_JUSTIFY = 6,
};

int32_t ToIndex(double v) { return Real_ClampToInt32(v); }

// Half of a value as the alignment takes it: the quotient by 2 truncated
// toward zero (101.7 gives 50, -5.5 gives -2).
double Half(double v) { return std::trunc(v / 2); }

// Holds the grids and settings for one run over one model. PlaceLine depends on alignWidth_, which
// Run sets for a page before it places that page's lines.
class GlyphPlacer {
public:
    GlyphPlacer(vnl::Frame& f, const vnl::Value& state)
        : f_(f),
          model_(textlib::SelfValue(f)),
          glyphs_(f, vnl::Member(state, vnl_var___glyph_grid)),
          words_(f, vnl::Member(state, vnl_var___word_grid)),
          stretches_(f, vnl::Member(state, vnl_var___stretch_grid)),
          lines_(f, vnl::Member(state, vnl_var___line_grid)),
          temp_(f, vnl::Member(state, vnl_var___temp_grid)) {
        rightToLeft_ = !Below(vnl::Member(state, vnl_var___overall_bidi).Real(), kRightToLeft);
        maxWidth_ = vnl::Member(state, vnl_var___model_max_width).Real();
        glyphCount_ = vnl::Member(state, vnl_var___glyph_count).Int();
    }

    void Run() {
        using namespace textlib;
        vnl::Call(f_, vnl_fn_ds_grid_clear, temp_.Handle(), 0);
        if (glyphCount_ > 0) {
            // Makes room under the index for the line number that PlaceLine adds: index 7 on a
            // page's third line becomes 7 * 1000 + 2 = 7002. It has to come before the first line
            // is placed, or the line number would be multiplied too.
            vnl::Call(f_, vnl_fn_ds_grid_multiply_region, glyphs_.Handle(), 0, int32_t(GLYPH_ROW_ANIMATION_INDEX),
                      glyphCount_ - 1, int32_t(GLYPH_ROW_ANIMATION_INDEX), 1000);
        }
        double modelMinX = kInfinity, modelMinY = kInfinity, modelMaxX = -kInfinity, modelMaxY = -kInfinity;
        const int32_t pages = vnl::Member(model_, vnl_var___pages).Int();
        const vnl::Value pagesArray = vnl::Member(model_, vnl_var___pages_array);
        const double fitScale = vnl::Member(model_, vnl_var___fit_scale).Real();
        for (int32_t p = 0; p < pages; ++p) {
            const vnl::Value page = vnl::Index(pagesArray, p);
            // With an infinite maximum, the model's width from before this run is used; the new
            // width is stored only after the loop. Dividing by the fit scale gives the width
            // before scaling: 400 at scale 0.5 leaves 800 to align in.
            alignWidth_ = (std::isinf(maxWidth_) ? vnl::Member(model_, vnl_var___width).Real() : maxWidth_) / fitScale;
            double pageMinX = kInfinity, pageMaxX = -kInfinity;
            const int32_t lineStart = vnl::Member(page, vnl_var___line_start).Int();
            const int32_t lineEnd = vnl::Member(page, vnl_var___line_end).Int();
            for (int32_t line = lineStart; line <= lineEnd; ++line) {
                const auto [x, w] = PlaceLine(line, lineStart, lineEnd);
                pageMinX = std::min(pageMinX, x);
                pageMaxX = std::max(pageMaxX, x + w);
                modelMinX = std::min(modelMinX, x);
                modelMaxX = std::max(modelMaxX, x + w);
            }
            // A page without lines still has its infinite start values here. Its minimum becomes
            // 0, and so does its maximum, which is not allowed below the minimum.
            const double minX = std::isinf(pageMinX) ? 0 : pageMinX;
            vnl::SetMember(page, vnl_var___min_x, minX);
            vnl::SetMember(page, vnl_var___max_x, std::max(minX, pageMaxX));
            modelMinY = std::min(modelMinY, vnl::Member(page, vnl_var___min_y).Real());
            modelMaxY = std::max(modelMaxY, vnl::Member(page, vnl_var___max_y).Real());
        }
        const double minX = std::isinf(modelMinX) ? 0 : modelMinX;
        const double maxX = std::max(minX, modelMaxX);
        vnl::SetMember(model_, vnl_var___min_x, minX);
        vnl::SetMember(model_, vnl_var___min_y, modelMinY);
        vnl::SetMember(model_, vnl_var___max_x, maxX);
        vnl::SetMember(model_, vnl_var___max_y, modelMaxY);
        // Both edges count, so bounds of -10 and 89 give a width of 100.
        vnl::SetMember(model_, vnl_var___width, 1 + maxX - minX);
        vnl::SetMember(model_, vnl_var___height, 1 + modelMaxY - modelMinY);
    }

private:
    int32_t FirstGlyph(int32_t word) const { return ToIndex(words_.Real(word, textlib::WORD_GLYPH_START)); }
    int32_t LastGlyph(int32_t word) const { return ToIndex(words_.Real(word, textlib::WORD_GLYPH_END)); }

    // Places one line of its page; answers its start x and its width after
    // the trim.
    std::pair<double, double> PlaceLine(int32_t line, int32_t lineStart, int32_t lineEnd) {
        using namespace textlib;
        const double lineX = lines_.Real(line, LINE_X);
        const double lineY = lines_.Real(line, LINE_Y);
        const int32_t wordStart = ToIndex(lines_.Real(line, LINE_WORD_START));
        const int32_t wordEnd = ToIndex(lines_.Real(line, LINE_WORD_END));
        const double height = lines_.Real(line, LINE_HEIGHT);
        const int32_t g0 = FirstGlyph(wordStart);
        const int32_t g1 = LastGlyph(wordEnd);

        // The region ends are inclusive; a line with no glyphs has g1 below g0 and must not reach
        // these calls.
        if (g1 >= g0) {
            vnl::Call(f_, vnl_fn_ds_grid_add_region, glyphs_.Handle(), g0, int32_t(GLYPH_ROW_ANIMATION_INDEX), g1,
                      int32_t(GLYPH_ROW_ANIMATION_INDEX), line - lineStart);
            // y += line y + half the line's height - half the glyph's.
            const int32_t span = g1 - g0;
            // Row 0 of the temp grid takes one shift per glyph, counted from column 0 instead of
            // g0, so it needs room only for this line's glyphs. With line y 40, line height 30 and
            // font height 20 the shift is -10 + 40 + 15 = 45, added to the y the glyph already
            // had.
            temp_.Ensure(span);
            vnl::Call(f_, vnl_fn_ds_grid_set_grid_region, temp_.Handle(), glyphs_.Handle(), g0,
                      int32_t(GLYPH_ROW_FONT_HEIGHT), g1, int32_t(GLYPH_ROW_FONT_HEIGHT), 0, 0);
            vnl::Call(f_, vnl_fn_ds_grid_multiply_region, temp_.Handle(), 0, 0, span, 0, -0.5);
            vnl::Call(f_, vnl_fn_ds_grid_add_region, temp_.Handle(), 0, 0, span, 0, lineY + 0.5 * height);
            vnl::Call(f_, vnl_fn_ds_grid_add_grid_region, glyphs_.Handle(), temp_.Handle(), 0, 0, span, 0, g0,
                      int32_t(GLYPH_ROW_Y));
        }

        const int32_t runs = CollectRuns(wordStart, wordEnd);

        int32_t halign = ToIndex(lines_.Real(line, LINE_HALIGN));
        // The last line of a paragraph keeps its natural word spacing. The switch comes before the
        // trim test, so such a line keeps its trailing blank as well.
        if (halign == HALIGN_JUSTIFY && lines_.Cell(line, LINE_PARAGRAPH_END).Bool()) halign = HALIGN_PIN_LEFT;

        double gap = 0;
        double w = lines_.Real(line, LINE_WIDTH);
        // The trim also zeroes the blank's width in the word grid, so w and the pen's advance
        // below stay in step.
        if (halign != HALIGN_LEFT && halign != HALIGN_PIN_LEFT) w -= TrimTrailingBlank(wordEnd);

        double x = rightToLeft_ ? -lineX : lineX;
        const double a = alignWidth_;
        switch (halign) {
            case HALIGN_LEFT:
            case HALIGN_PIN_LEFT:
                // In right-to-left text the line's x is an inset from the right edge: x 20 and
                // width 300 within 400 start at -20 + 100 = 80 and end at 380.
                if (rightToLeft_) x += a - w;
                break;
            case HALIGN_CENTRE:
                x -= Half(w);
                break;
            case HALIGN_RIGHT:
                x -= w;
                break;
            case HALIGN_PIN_CENTRE:
                x += Half(a - w);
                break;
            case HALIGN_PIN_RIGHT:
                x += a - w;
                break;
            case HALIGN_JUSTIFY: {
                const int32_t words = 1 + wordEnd - wordStart;
                // The spare width is split over one gap fewer than there are words: (400 - 340) /
                // 3 = 20 for four words. A single word would divide by zero, and the page's last
                // line is not stretched.
                if (line != lineEnd && words > 1) gap = (a - w) / (words - 1);
                break;
            }
            default:
                break;
        }

        double pen = x;
        const auto placeWord = [&](int32_t word) {
            vnl::Call(f_, vnl_fn_ds_grid_add_region, glyphs_.Handle(), FirstGlyph(word), int32_t(GLYPH_ROW_X),
                      LastGlyph(word), int32_t(GLYPH_ROW_X), pen);
            pen += words_.Real(word, WORD_WIDTH) + gap;
        };
        for (int32_t i = 0; i < runs; ++i) {
            // Overall direction orders the runs, and each run's own direction orders its words.
            // With words 0-2 left to right and 3-5 right to left, the order on the page is 0 1 2 5
            // 4 3, or 5 4 3 0 1 2 when the overall direction is right to left.
            const int32_t r = rightToLeft_ ? runs - 1 - i : i;
            const int32_t first = ToIndex(stretches_.Real(r, STRETCH_WORD_START));
            const int32_t last = ToIndex(stretches_.Real(r, STRETCH_WORD_END));
            if (Below(stretches_.Real(r, STRETCH_BIDI), kRightToLeft)) {
                for (int32_t word = first; word <= last; ++word) placeWord(word);
            } else {
                for (int32_t word = last; word >= first; --word) placeWord(word);
            }
        }
        return {x, w};
    }

    // Records the line's runs of one direction in the stretch grid; answers
    // how many.
    int32_t CollectRuns(int32_t wordStart, int32_t wordEnd) {
        using namespace textlib;
        // Every line fills the stretch grid from column 0 again, so the runs hold only until the
        // next line is placed.
        int32_t runs = 0;
        const auto record = [&](int32_t first, int32_t last, double bidi) {
            stretches_.Set(runs, STRETCH_WORD_START, first);
            stretches_.Set(runs, STRETCH_WORD_END, last);
            stretches_.Set(runs, STRETCH_BIDI, bidi);
            ++runs;
        };
        int32_t start = wordStart;
        double direction = words_.Real(wordStart, WORD_BIDI);
        int32_t cursor = wordStart;
        for (; cursor <= wordEnd; ++cursor) {
            const double bidi = words_.Real(cursor, WORD_BIDI);
            // A change of code starts a new run, even between two codes on the same side of
            // kRightToLeft. Codes 4, 4, 6, 6, 4 give the runs 0-1, 2-3 and 4-4.
            if (Equal(bidi, direction)) continue;
            record(start, cursor - 1, direction);
            start = cursor;
            direction = bidi;
        }
        // The loop records a run only when the direction changes, so the last run is still open
        // here.
        if (cursor > 0) record(start, cursor - 1, direction);
        return runs;
    }

    // A line ending in one blank after a visible word loses that blank's
    // width; answers the width taken off.
    double TrimTrailingBlank(int32_t wordEnd) {
        using namespace textlib;
        // The test below reads the word before this one, which word 0 does not have.
        if (wordEnd < 1) return 0;
        if (!Equal(words_.Real(wordEnd, WORD_BIDI_RAW), double(BIDI_SPACE))) return 0;
        if (Equal(words_.Real(wordEnd - 1, WORD_BIDI_RAW), double(BIDI_SPACE))) return 0;
        const double width = words_.Real(wordEnd, WORD_WIDTH);
        words_.Set(wordEnd, WORD_WIDTH, 0);
        const int32_t glyph = FirstGlyph(wordEnd);
        // With no width, the blank's right edge falls on its left edge when the next step builds
        // the quads.
        glyphs_.Set(glyph, GLYPH_ROW_WIDTH, 0);
        glyphs_.Set(glyph, GLYPH_ROW_SEPARATION, 0);
        return width;
    }

    vnl::Frame& f_;
    vnl::Value model_;
    textlib::LayoutGrid glyphs_, words_, stretches_, lines_, temp_;
    bool rightToLeft_ = false;
    double maxWidth_ = 0;
    int32_t glyphCount_ = 0;
    // Maximum or model width divided by the fit scale.
    double alignWidth_ = 0;
};

}  // namespace position_glyphs

RValue* vnl_Script___ruzovazo_gen_8_position_glyphs(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                    RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_gen_8_position_glyphs", self, other, result, argc, argv);
    const vnl::Value state = textlib::SystemStatic(f, vnl_self_vnl_Script___ruzovazo_gen_8_position_glyphs,
                                                   vnl_var__generator_state, vnl_var___generator_state);
    f.Line(1);
    // The placer keeps a reference to f, so f has to be declared first and outlive it.
    position_glyphs::GlyphPlacer placer(f, state);
    f.Line(2);
    placer.Run();
    return f.Return();
}
