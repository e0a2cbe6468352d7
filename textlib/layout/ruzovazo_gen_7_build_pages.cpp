// Generator step 7: the lines are stacked into pages. A page ends before a
// line marked as a page break, before a line that would reach the model's
// maximum height (a page's first line always stays, however tall) and after
// its thousandth line. Each line gets its top inside its page; each page its
// line and glyph ranges, size, vertical bounds by the model's alignment
// (the lines move with them), character count, line records when the
// element asks for them, and its glyphs' animation order made relative to
// the page or shuffled inside it.
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "runner/core/value_convert.h"
#include "textlib/layout/ruzovazo_layout_support.h"

VNL_VAR(_generator_state);
VNL_VAR(_animation_randomize_array);
VNL_VAR(__generator_state);
VNL_VAR(__glyph_grid);
VNL_VAR(__word_grid);
VNL_VAR(__line_grid);
VNL_VAR(__element);
VNL_VAR(__model_max_height);
VNL_VAR(__line_count);
VNL_VAR(__line_spacing_add);
VNL_VAR(__line_spacing_multiply);
VNL_VAR(__randomize_animation);
VNL_VAR(__allow_line_data_getter);
VNL_VAR(__wrap_no_pages);
VNL_VAR(__fit_scale);
VNL_VAR(__valign);
VNL_VAR(__new_page);
VNL_VAR(__line_start);
VNL_VAR(__line_end);
VNL_VAR(__glyph_start);
VNL_VAR(__glyph_end);
VNL_VAR(__glyph_count);
VNL_VAR(__width);
VNL_VAR(__height);
VNL_VAR(__min_y);
VNL_VAR(__max_y);
VNL_VAR(__character_count);
VNL_VAR(__line_data_array);
VNL_FUNC(array_push);
VNL_FUNC(array_resize);
VNL_FUNC(array_sort);
VNL_FUNC(choose);
VNL_FUNC(ds_grid_add_region);
VNL_FUNC(ds_grid_get_max);

namespace build_pages {

using textlib::number::Below;
using textlib::number::Equal;

// The packed animation index keeps a glyph's line within its page in the
// three lowest decimal digits, so a page holds at most this many lines.
constexpr int32_t kMaxLinesPerPage = 1000;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Grid cells hold reals, so line, word and glyph numbers read from them pass through here before
// use as indices; out-of-range values clamp to the int32 limits.
int32_t ToIndex(double v) { return Real_ClampToInt32(v); }

// The shuffle's comparator: -1 or 1 at random, whatever it is given.
RValue* RandomOrder(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("__ruzovazo_gen_7_build_pages_random_order", self, other, result, argc, argv);
    return f.Return(vnl::Call(f, vnl_fn_choose, -1, 1));
}

// Run walks the lines once, in order, with one page open at a time. OpenPage sets the page fields
// at the bottom of the class, the loop grows pageHeight_, and ClosePage reads them all to finish
// the page. ClosePage also rewrites the grids: it moves the page's lines vertically and renumbers
// its glyphs' animation indices, so it must run exactly once per page.
class PageBuilder {
public:
    PageBuilder(vnl::Frame& f, const vnl::Value& state, const vnl::Value& shuffle)
        : f_(f),
          model_(textlib::SelfValue(f)),
          shuffle_(shuffle),
          glyphs_(f, vnl::Member(state, vnl_var___glyph_grid)),
          words_(f, vnl::Member(state, vnl_var___word_grid)),
          lines_(f, vnl::Member(state, vnl_var___line_grid)) {
        element_ = vnl::Member(state, vnl_var___element);
        modelMaxHeight_ = vnl::Member(state, vnl_var___model_max_height).Real();
        // Step 6 writes this count at the end of its run, and settles the model's fit scale read
        // below, so this builder must be constructed after that step.
        lineCount_ = vnl::Member(state, vnl_var___line_count).Int();
        spacingAdd_ = vnl::Member(state, vnl_var___line_spacing_add).Real();
        spacingMultiply_ = vnl::Member(state, vnl_var___line_spacing_multiply).Real();
        randomize_ = vnl::Member(element_, vnl_var___randomize_animation).Bool();
        lineData_ = vnl::Member(element_, vnl_var___allow_line_data_getter).Bool();
        // With __wrap_no_pages set, height never ends a page, though page-break lines and the line
        // limit still do. Otherwise the limit is converted to unscaled layout units: a maximum of
        // 300 at scale 0.5 admits lines up to 600.
        maxHeight_ = vnl::Member(element_, vnl_var___wrap_no_pages).Bool()
                         ? kInfinity
                         : modelMaxHeight_ / vnl::Member(model_, vnl_var___fit_scale).Real();
        valign_ = vnl::Member(model_, vnl_var___valign);
    }

    void Run() {
        if (lineData_) records_ = vnl::Array(f_, {});
        OpenPage(0);
        double lineTop = 0;
        for (int32_t line = 0; line < lineCount_; ++line) {
            const double h = lines_.Real(line, textlib::LINE_HEIGHT);
            const bool pageBreak = lines_.Cell(line, textlib::LINE_PAGE_BREAK).Bool();
            const bool first = line == firstLine_;
            // Reaching the limit exactly counts as full. With a limit of 100 and lines of 25
            // without extra spacing, the fourth line would end at 75 + 25 = 100 and therefore
            // opens the next page.
            const bool full = !first && !Below(lineTop + h, maxHeight_);
            const bool tooManyLines = line - firstLine_ >= kMaxLinesPerPage;
            // The warning is traced only when the line limit alone forces the new page.
            if (tooManyLines && !pageBreak && !full) {
                textlib::Trace(f_, {"Warning! A page holds at most ", kMaxLinesPerPage, " lines, line ", line,
                                    " starts a new page"});
            }
            if (pageBreak || full || tooManyLines) {
                // The old page must be closed first, because OpenPage overwrites page_,
                // firstLine_, glyphStart_ and pageHeight_, which ClosePage still needs. For the
                // same reason the new line's height is stored only after OpenPage has reset it to
                // 0.
                ClosePage(line);
                OpenPage(line);
                lines_.Set(line, textlib::LINE_Y, 0);
                pageHeight_ = h;
                lineTop = spacingAdd_ + h * spacingMultiply_;
            } else {
                lines_.Set(line, textlib::LINE_Y, lineTop);
                // The height ends at the bottom of the latest line, without the spacing after it.
                // Two lines of height 20 with spacing add 4 and multiply 1.5 have tops 0 and 4 +
                // 30 = 34, so the page is 54 high.
                pageHeight_ = lineTop + h;
                lineTop += spacingAdd_ + h * spacingMultiply_;
            }
        }
        // The loop closes a page only when another line follows it, so the last page is closed
        // here.
        ClosePage(lineCount_);
    }

private:
    // Lines refer to words and words to glyphs, so a line's glyph range is found through its first
    // and last word. Both ends are inclusive.
    int32_t FirstGlyphOfLine(int32_t line) const {
        return ToIndex(words_.Real(ToIndex(lines_.Real(line, textlib::LINE_WORD_START)), textlib::WORD_GLYPH_START));
    }
    int32_t LastGlyphOfLine(int32_t line) const {
        return ToIndex(words_.Real(ToIndex(lines_.Real(line, textlib::LINE_WORD_END)), textlib::WORD_GLYPH_END));
    }

    void OpenPage(int32_t line) {
        page_ = textlib::CallOn(f_, model_, vnl_var___new_page);
        firstLine_ = line;
        glyphStart_ = FirstGlyphOfLine(line);
        vnl::SetMember(page_, vnl_var___line_start, line);
        vnl::SetMember(page_, vnl_var___glyph_start, glyphStart_);
        pageHeight_ = 0;
    }

    // Ends the current page before line `next`.
    void ClosePage(int32_t next) {
        using namespace textlib;
        const int32_t lastLine = next - 1;
        const int32_t count = 1 + lastLine - firstLine_;
        const int32_t glyphEnd = LastGlyphOfLine(lastLine);
        vnl::SetMember(page_, vnl_var___line_end, lastLine);
        vnl::SetMember(page_, vnl_var___line_count, count);
        vnl::SetMember(page_, vnl_var___glyph_end, glyphEnd);
        vnl::SetMember(page_, vnl_var___glyph_count, 1 + glyphEnd - glyphStart_);
        vnl::Value widest = 0;
        if (count > 0) {
            widest = vnl::Call(f_, vnl_fn_ds_grid_get_max, lines_.Handle(), firstLine_, int32_t(LINE_WIDTH), lastLine,
                               int32_t(LINE_WIDTH));
        }
        vnl::SetMember(page_, vnl_var___width, widest);
        vnl::SetMember(page_, vnl_var___height, pageHeight_);

        const auto [minY, maxY] = VerticalBounds(pageHeight_);
        vnl::SetMember(page_, vnl_var___min_y, minY);
        vnl::SetMember(page_, vnl_var___max_y, maxY);
        // Line tops were stacked from 0, so adding minY moves them into the aligned bounds. This
        // has to come before the line records are made, since those take LINE_Y from the grid.
        if (!Equal(minY, 0) && count > 0) {
            vnl::Call(f_, vnl_fn_ds_grid_add_region, lines_.Handle(), firstLine_, int32_t(LINE_Y), lastLine,
                      int32_t(LINE_Y), minY);
        }

        // Both indices must be read before the renumbering below changes them. The character count
        // follows from the indices, not from the number of glyphs: a first index of 12 and a last
        // of 20 give 9.
        const double firstIndex = glyphs_.Real(glyphStart_, GLYPH_ROW_ANIMATION_INDEX);
        const int32_t characters = ToIndex(1 + glyphs_.Real(glyphEnd, GLYPH_ROW_ANIMATION_INDEX) - firstIndex);
        vnl::SetMember(page_, vnl_var___character_count, characters);

        if (lineData_) {
            for (int32_t line = firstLine_; line <= lastLine; ++line) {
                // Glyph positions in a record are relative to the page: on a page starting at
                // glyph 40, a line starting at glyph 55 records 15.
                const vnl::Value record =
                    vnl::New(f_, vnl_self_vnl_Script___ruzovazo_class_line, lines_.Cell(line, LINE_Y),
                             lines_.Cell(line, LINE_HEIGHT), lines_.Cell(line, LINE_FORCED_BREAK),
                             FirstGlyphOfLine(line) - glyphStart_, LastGlyphOfLine(line) - glyphStart_);
                vnl::Call(f_, vnl_fn_array_push, records_, record);
            }
            vnl::SetMember(page_, vnl_var___line_data_array, records_);
            // The next page starts with an empty array, so its records don't join those of the
            // page just closed.
            records_ = vnl::Array(f_, {});
        }

        if (randomize_) {
            Shuffle(characters);
        } else {
            // Makes the page's indices start at 0, so 12 to 20 become 0 to 8. The shuffle needs no
            // such step because it writes new values counted from 0.
            vnl::Call(f_, vnl_fn_ds_grid_add_region, glyphs_.Handle(), glyphStart_, int32_t(GLYPH_ROW_ANIMATION_INDEX),
                      glyphEnd, int32_t(GLYPH_ROW_ANIMATION_INDEX), -firstIndex);
        }
    }

    // The page's vertical bounds for its height s by the model's alignment.
    std::pair<double, double> VerticalBounds(double s) const {
        // Truncation keeps the centred bounds whole, and with them the shift applied to the lines:
        // a height of 45 gives -22 and 22.
        const double half = std::trunc(s / 2);
        const bool finite = !std::isinf(modelMaxHeight_);
        const double h = modelMaxHeight_;
        if (RValue_EqualInt(valign_.Raw(), 1)) return {-half, half};
        if (RValue_EqualInt(valign_.Raw(), 2)) return {-s, 0};
        // Codes 4 and 5 place the page inside the model's maximum height, where 1 and 2 place it
        // around or above 0. For h = 100 and s = 40, code 4 gives 30 to 70 and code 5 gives 60 to
        // 100. An infinite maximum would yield infinite or NaN bounds, so they then fall back to
        // the results of 1 and 2.
        if (RValue_EqualInt(valign_.Raw(), 4)) {
            if (!finite) return {-half, half};
            return {0.5 * (h - s), h - 0.5 * (h - s)};
        }
        if (RValue_EqualInt(valign_.Raw(), 5)) {
            if (!finite) return {-s, 0};
            return {h - s, h};
        }
        // Any other alignment code leaves the lines where they were stacked, with the top at 0.
        return {0, s};
    }

    // Gives the page's first `characters` glyphs a random order of 0 to
    // characters - 1, through the one shuffle array kept across builds.
    void Shuffle(int32_t characters) {
        const int32_t n = characters > 0 ? characters : 0;
        // The array still holds the previous page's order, perhaps at another length, so it is
        // resized and refilled before each sort. A negative count is treated as 0 and writes
        // nothing.
        vnl::Call(f_, vnl_fn_array_resize, shuffle_, n);
        for (int32_t k = 0; k < n; ++k) textlib::SetIndex(f_, shuffle_, k, k);
        vnl::Call(f_, vnl_fn_array_sort, shuffle_, vnl::Method(f_, RandomOrder, false));
        for (int32_t k = 0; k < n; ++k) {
            glyphs_.Set(glyphStart_ + k, textlib::GLYPH_ROW_ANIMATION_INDEX, vnl::Index(shuffle_, k));
        }
    }

    vnl::Frame& f_;
    vnl::Value model_;
    vnl::Value shuffle_;
    textlib::LayoutGrid glyphs_, words_, lines_;
    vnl::Value element_;
    vnl::Value valign_;
    // The unscaled maximum serves the vertical bounds; maxHeight_ is the limit that decides page
    // breaks and may be infinite when this one is not.
    double modelMaxHeight_ = 0;
    double maxHeight_ = 0;
    int32_t lineCount_ = 0;
    double spacingAdd_ = 0;
    double spacingMultiply_ = 0;
    bool randomize_ = false;
    bool lineData_ = false;

    // The page being filled.
    vnl::Value page_;
    // Created only when lineData_ is set; ClosePage checks the same flag before touching it.
    vnl::Value records_;
    int32_t firstLine_ = 0;
    int32_t glyphStart_ = 0;
    double pageHeight_ = 0;
};

}  // namespace build_pages

RValue* vnl_Script___ruzovazo_gen_7_build_pages(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_gen_7_build_pages", self, other, result, argc, argv);
    const vnl::Value state = textlib::SystemStatic(f, vnl_self_vnl_Script___ruzovazo_gen_7_build_pages,
                                                   vnl_var__generator_state, vnl_var___generator_state);
    const vnl::Value statics = vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_gen_7_build_pages);
    // The array is created on the first build only and must exist before the builder reads it
    // below; later builds find it and reuse it.
    if (!vnl::HasMember(statics, vnl_var__animation_randomize_array)) {
        vnl::SetMember(statics, vnl_var__animation_randomize_array, vnl::Array(f, {}));
    }
    f.Line(1);
    build_pages::PageBuilder builder(f, state, vnl::Member(statics, vnl_var__animation_randomize_array));
    f.Line(2);
    builder.Run();
    return f.Return();
}
