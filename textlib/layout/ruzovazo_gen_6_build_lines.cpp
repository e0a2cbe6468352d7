// Generator step 6: the words are filled into lines, greedily, against the
// model's largest width. A blank that does not fit hangs past the edge (and
// is trimmed back to it at the end), a word wider than a whole line is split
// between glyphs over as many lines as it needs (a right-to-left one stays
// whole instead), line and page breaks end their lines. Every line records
// its indent, alignment and breaks, and gets the height of its tallest word
// clamped to the model's bounds without changing its parity; lines stack
// with the model's line spacing. A fit-to-box element repeats the layout at
// other scales, at most seven passes, to find the largest scale at which the
// text fits its box; the grids keep the last pass.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "runner/core/value_convert.h"
#include "textlib/layout/ruzovazo_layout_support.h"
#include "textlib/parser/ruzovazo_glyph_data.h"

VNL_VAR(_generator_state);
VNL_VAR(__generator_state);
VNL_VAR(__glyph_grid);
VNL_VAR(__word_grid);
VNL_VAR(__line_grid);
VNL_VAR(__control_grid);
VNL_VAR(__temp_grid);
VNL_VAR(__element);
VNL_VAR(__word_count);
VNL_VAR(__line_count);
VNL_VAR(__control_count);
VNL_VAR(__line_height_min);
VNL_VAR(__line_height_max);
VNL_VAR(__line_spacing_add);
VNL_VAR(__line_spacing_multiply);
VNL_VAR(__model_max_width);
VNL_VAR(__model_max_height);
VNL_VAR(__uses_halign_left);
VNL_VAR(__uses_halign_center);
VNL_VAR(__uses_halign_right);
VNL_VAR(__wrap_no_pages);
VNL_VAR(__wrap_max_scale);
VNL_VAR(__wrap_apply);
VNL_VAR(__fit_scale);
VNL_VAR(__wrapped);
VNL_VAR(__width);
VNL_FUNC(ds_grid_add_region);
VNL_FUNC(ds_grid_get_max);
VNL_FUNC(ds_grid_set_grid_region);

namespace textlib {

namespace {
LinePassObserver g_linePassObserver = nullptr;
}  // namespace

void SetLinePassObserver(LinePassObserver observer) { g_linePassObserver = observer; }

}  // namespace textlib

namespace build_lines {

using textlib::number::Above;
using textlib::number::Below;
using textlib::number::Equal;

constexpr double kLineBreak = 10;
constexpr double kPageBreak = 0;  // also the text's terminating glyph
constexpr int32_t kFitPasses = 7;
constexpr int32_t kSettlingPass = 6;

// Even when half the value equals the integer quotient of the value by 2
// (truncated toward zero), so 10 is even and 11 and 10.5 are odd.
bool Even(double v) { return Equal(v / 2, std::trunc(v / 2)); }

int32_t ToIndex(double v) { return Real_ClampToInt32(v); }

// What the element and step 1 fixed for the whole build.
struct Limits {
    double maxWidth = 0;
    double maxHeight = 0;
    bool fitToBox = false;
    double maxScale = 1;
    bool wrapApply = false;
    double heightMin = 0;
    double heightMax = 0;
    double spacingAdd = 0;
    double spacingMultiply = 0;
    int32_t controlCount = 0;
};

class LineBuilder {
public:
    LineBuilder(vnl::Frame& f, const vnl::Value& state)
        : f_(f),
          state_(state),
          model_(textlib::SelfValue(f)),
          glyphs_(f, vnl::Member(state, vnl_var___glyph_grid)),
          words_(f, vnl::Member(state, vnl_var___word_grid)),
          lines_(f, vnl::Member(state, vnl_var___line_grid)),
          controls_(f, vnl::Member(state, vnl_var___control_grid)),
          temp_(f, vnl::Member(state, vnl_var___temp_grid)) {
        const vnl::Value element = vnl::Member(state, vnl_var___element);
        const auto real = [&](const LinkRecord& name) { return vnl::Member(state, name).Real(); };
        limits_.wrapApply = vnl::Member(element, vnl_var___wrap_apply).Bool();
        const double unbounded = std::numeric_limits<double>::infinity();
        limits_.maxWidth = limits_.wrapApply ? real(vnl_var___model_max_width) : unbounded;
        limits_.maxHeight = limits_.wrapApply ? real(vnl_var___model_max_height) : unbounded;
        limits_.fitToBox = vnl::Member(element, vnl_var___wrap_no_pages).Bool();
        if (limits_.fitToBox) limits_.maxScale = vnl::Member(element, vnl_var___wrap_max_scale).Real();
        limits_.heightMin = real(vnl_var___line_height_min);
        limits_.heightMax = real(vnl_var___line_height_max);
        limits_.spacingAdd = real(vnl_var___line_spacing_add);
        limits_.spacingMultiply = real(vnl_var___line_spacing_multiply);
        limits_.controlCount = vnl::Member(state, vnl_var___control_count).Int();
        buildWords_ = std::max(0, vnl::Member(state, vnl_var___word_count).Int());
    }

    void Run() {
        double scale = vnl::Member(model_, vnl_var___fit_scale).Real();
        // Every pass of a fit search starts from the word widths as they
        // came in: a pass widens the words that open its lines.
        std::vector<vnl::Value> widths;
        if (limits_.fitToBox) {
            for (int32_t w = 0; w < buildWords_; ++w) widths.push_back(words_.Cell(w, textlib::WORD_WIDTH));
        }
        std::optional<double> lower, upper;
        for (int32_t passes = 0;;) {
            if (passes > 0) {
                for (int32_t w = 0; w < buildWords_; ++w) words_.Set(w, textlib::WORD_WIDTH, widths[size_t(w)]);
            }
            if (textlib::g_linePassObserver != nullptr) textlib::g_linePassObserver(scale);
            Pass(limits_.maxWidth / scale, limits_.maxHeight / scale);
            if (!limits_.fitToBox) break;
            ++passes;
            if (passes >= kFitPasses) break;
            if (Below(extent_, height_) && !overflowed_) {
                if (!Below(scale, limits_.maxScale)) break;
                lower = scale;
            } else {
                upper = scale;
            }
            if (passes >= kSettlingPass) {
                if (lower && Equal(scale, *lower)) break;
                scale = lower ? *lower : *upper;
            } else if (!lower) {
                scale *= 0.5;
            } else if (upper) {
                scale = *lower + 0.5 * (*upper - *lower);
            } else {
                scale = std::min(limits_.maxScale, 2 * scale);
            }
            vnl::SetMember(model_, vnl_var___fit_scale, scale);
        }
        Finish();
    }

private:
    // One layout of every word at the simulated width and height.
    void Pass(double width, double height) {
        width_ = width;
        height_ = height;
        penX_ = 0;
        lineTop_ = 0;
        extent_ = 0;
        indent_ = 0;
        halign_ = 0;
        cursor_ = 0;
        lineStart_ = 0;
        lineCount_ = 0;
        wordWidth_ = 0;
        forced_ = true;
        overflowed_ = false;
        wordCount_ = buildWords_;
        waiting_ = false;
        splitting_ = false;
        taken_ = -1;
        if (wordCount_ == 0) return;

        ReadControls(ControlCountBefore(0), true);
        OpenLine(0);
        const int32_t passWords = wordCount_;
        word_ = 0;
        for (int32_t n = 0; n < passWords; ++n, ++word_) {
            TakeWaitingWord(word_);
            wordWidth_ = words_.Real(word_, textlib::WORD_WIDTH);
            const int32_t firstGlyph = ToIndex(words_.Real(word_, textlib::WORD_GLYPH_START));
            ReadControls(ControlCountBefore(firstGlyph), false);
            FlagAlignment();
            if (Above(wordWidth_ + penX_, width_)) {
                if (!vnl::Member(model_, vnl_var___wrapped).Bool()) vnl::SetMember(model_, vnl_var___wrapped, true);
                if (!Below(wordWidth_, width_)) {
                    overflowed_ = true;
                    if (limits_.fitToBox) {
                        CloseLine(word_);
                        return;
                    }
                    if (RightToLeft(word_)) {
                        EndLineAfterThisWord();
                    } else {
                        SplitWord();
                    }
                } else if (Whitespace(word_)) {
                    EndLineAfterThisWord();
                } else if (lineStart_ != word_) {
                    // A word already opening its line (behind a wide indent)
                    // stays there: moving it on would leave an empty line.
                    CloseLine(word_ - 1);
                    OpenLine(word_);
                }
            } else {
                const double code = glyphs_.Real(firstGlyph, textlib::GLYPH_ROW_UNICODE);
                if (Equal(code, kLineBreak) || Equal(code, kPageBreak)) {
                    const bool page = Equal(code, kPageBreak);
                    penX_ += wordWidth_;
                    CloseLine(word_);
                    forced_ = true;
                    if (page) lineTop_ = 0;
                    OpenLine(word_ + 1);
                    wordWidth_ = 0;
                    lines_.Set(lineCount_ - 1, textlib::LINE_PARAGRAPH_END, true);
                    if (page && word_ != wordCount_ - 1) lines_.Set(lineCount_, textlib::LINE_PAGE_BREAK, true);
                }
            }
            penX_ += wordWidth_;
        }
        if (lineStart_ <= wordCount_ - 1) CloseLine(wordCount_ - 1);
        TakeWaitingWord(wordCount_);
    }

    // The word goes whole onto the current line, which it closes.
    void EndLineAfterThisWord() {
        penX_ += wordWidth_;
        CloseLine(word_);
        OpenLine(word_ + 1);
        wordWidth_ = 0;
    }

    int32_t ControlCountBefore(int32_t glyph) const {
        const int32_t count = ToIndex(glyphs_.Real(glyph, textlib::GLYPH_ROW_CONTROL_COUNT));
        return std::min(count, limits_.controlCount);
    }

    // Applies the control entries from the cursor up to (not including)
    // entry `end`: alignment, and unless only alignment is asked for, the
    // indent's start and stop.
    void ReadControls(int32_t end, bool alignmentOnly) {
        for (; cursor_ < end; ++cursor_) {
            const vnl::Value type = controls_.Cell(cursor_, textlib::CONTROL_TYPE);
            if (RValue_EqualInt(type.Raw(), textlib::CONTROL_HALIGN)) {
                halign_ = controls_.Cell(cursor_, textlib::CONTROL_DATA);
            } else if (alignmentOnly) {
                continue;
            } else if (RValue_EqualInt(type.Raw(), textlib::CONTROL_INDENT_START)) {
                indent_ = penX_;
            } else if (RValue_EqualInt(type.Raw(), textlib::CONTROL_INDENT_STOP)) {
                indent_ = 0;
            }
        }
    }

    void FlagAlignment() {
        const struct {
            int32_t code;
            const LinkRecord* flag;
        } flags[] = {{0, &vnl_var___uses_halign_left}, {1, &vnl_var___uses_halign_center},
                     {2, &vnl_var___uses_halign_right}};
        for (const auto& entry : flags) {
            if (!RValue_EqualInt(halign_.Raw(), entry.code)) continue;
            if (!vnl::Member(state_, *entry.flag).Bool()) vnl::SetMember(state_, *entry.flag, true);
        }
    }

    bool RightToLeft(int32_t word) const {
        return !Below(words_.Real(word, textlib::WORD_BIDI), double(textlib::BIDI_RTL));
    }
    bool Whitespace(int32_t word) const {
        return Equal(words_.Real(word, textlib::WORD_BIDI_RAW), double(textlib::BIDI_SPACE));
    }

    void OpenLine(int32_t start) {
        using namespace textlib;
        // A line opened on the next word to come reads that word: it takes
        // its place now. (A split's parts are written where they open.)
        if (!splitting_) TakeWaitingWord(start);
        lines_.Set(lineCount_, LINE_X, indent_);
        lines_.Set(lineCount_, LINE_WORD_START, start);
        lines_.Set(lineCount_, LINE_HALIGN, halign_);
        lines_.Set(lineCount_, LINE_PARAGRAPH_END, false);
        lines_.Set(lineCount_, LINE_PAGE_BREAK, false);
        lines_.Set(lineCount_, LINE_FORCED_BREAK, forced_);
        forced_ = false;
        // A leading glyph that reaches left of the pen widens its word. The
        // column after the last word is the sentinel: nothing opens there.
        if (start < wordCount_ && !RightToLeft(start)) {
            const double overhang =
                glyphs_.Real(ToIndex(words_.Real(start, WORD_GLYPH_START)), GLYPH_ROW_LEFT_OFFSET);
            if (Above(overhang, 0)) {
                words_.Set(start, WORD_WIDTH, words_.Real(start, WORD_WIDTH) + overhang);
                wordWidth_ += overhang;
            }
        }
        penX_ = indent_;
        lineStart_ = start;
    }

    void CloseLine(int32_t end) {
        using namespace textlib;
        const vnl::Value tallest = vnl::Call(f_, vnl_fn_ds_grid_get_max, words_.Handle(), lineStart_,
                                             int32_t(WORD_HEIGHT), end, int32_t(WORD_HEIGHT));
        const double natural = tallest.Kind() == VALUE_REAL ? tallest.Real() : 0;
        const double height = LineHeight(natural);
        lines_.Set(lineCount_, LINE_WORD_END, end);
        lines_.Set(lineCount_, LINE_WIDTH, penX_);
        lines_.Set(lineCount_, LINE_HEIGHT, height);
        ++lineCount_;
        if (Above(lineTop_ + height, extent_)) extent_ = lineTop_ + height;
        lineTop_ += limits_.spacingAdd + height * limits_.spacingMultiply;
    }

    // The tallest word's height held to the model's bounds; a bound of the
    // other parity is moved one step inwards.
    double LineHeight(double natural) const {
        if (Below(natural, limits_.heightMin)) {
            return Even(natural) == Even(limits_.heightMin) ? limits_.heightMin : limits_.heightMin + 1;
        }
        if (Above(natural, limits_.heightMax)) {
            return Even(natural) == Even(limits_.heightMax) ? limits_.heightMax : limits_.heightMax - 1;
        }
        return natural;
    }

    // The words after the first split word of a pass wait in the temp grid,
    // moved there once; each takes its place in the word grid, after the
    // parts added before it, only when the pass comes to it. So the parts of
    // a split word move no word (each split moved every word after it once,
    // quadratic in a text of many long words), and the pass costs its words
    // and the glyphs of its split words.
    void TakeWaitingWord(int32_t place) {
        using namespace textlib;
        if (!waiting_ || place <= taken_ || nextWaiting_ >= waitingEnd_) return;
        words_.Ensure(place);
        vnl::Call(f_, vnl_fn_ds_grid_set_grid_region, words_.Handle(), temp_.Handle(), nextWaiting_, 0,
                  nextWaiting_, int32_t(WORD_ROW_COUNT - 1), place, 0);
        ++nextWaiting_;
        taken_ = place;
    }

    // Splits the current word, wider than a whole line, between glyphs: each
    // part that reaches the width closes a line, the rest goes on the next.
    // The parts take the places after it, the words after it waiting (see
    // TakeWaitingWord); the parts' glyphs count their x from their part's
    // start.
    void SplitWord() {
        using namespace textlib;
        if (!waiting_) {
            const int32_t after = wordCount_ - (word_ + 1);
            temp_.Ensure(after);
            vnl::Call(f_, vnl_fn_ds_grid_set_grid_region, temp_.Handle(), words_.Handle(), word_ + 1, 0, wordCount_,
                      int32_t(WORD_ROW_COUNT - 1), 0, 0);
            // The column after the last word goes along with them.
            waiting_ = true;
            nextWaiting_ = 0;
            waitingEnd_ = after + 1;
            taken_ = word_;
        }
        splitting_ = true;
        const vnl::Value bidiRaw = words_.Cell(word_, WORD_BIDI_RAW);
        const vnl::Value bidi = words_.Cell(word_, WORD_BIDI);
        const vnl::Value height = words_.Cell(word_, WORD_HEIGHT);
        const int32_t first = ToIndex(words_.Real(word_, WORD_GLYPH_START));
        const int32_t last = ToIndex(words_.Real(word_, WORD_GLYPH_END));
        const auto writePart = [&](int32_t partFirst, int32_t partLast, double width) {
            words_.Set(word_, WORD_BIDI_RAW, bidiRaw);
            words_.Set(word_, WORD_BIDI, bidi);
            words_.Set(word_, WORD_GLYPH_START, partFirst);
            words_.Set(word_, WORD_GLYPH_END, partLast);
            words_.Set(word_, WORD_WIDTH, width);
            words_.Set(word_, WORD_HEIGHT, height);
        };

        const double overhang = glyphs_.Real(first, GLYPH_ROW_LEFT_OFFSET);
        if (Above(overhang, 0)) penX_ += overhang;
        double partX = penX_;
        int32_t partFirst = first;
        double advance = glyphs_.Real(first, GLYPH_ROW_SEPARATION);
        if (!Below(penX_ + advance, width_) && lineStart_ != word_) {
            CloseLine(word_ - 1);
            OpenLine(word_);
            partX = penX_;
        }
        penX_ += advance;
        // Each part's glyphs move left by the widths of the parts before it,
        // one region per part, so the split costs no more than its glyphs.
        double shift = 0;
        const auto shiftPart = [&](int32_t partLast) {
            if (shift == 0) return;
            vnl::Call(f_, vnl_fn_ds_grid_add_region, glyphs_.Handle(), partFirst, int32_t(GLYPH_ROW_X), partLast,
                      int32_t(GLYPH_ROW_X), -shift);
        };
        for (int32_t glyph = first + 1; glyph <= last; ++glyph) {
            advance = glyphs_.Real(glyph, GLYPH_ROW_SEPARATION);
            if (!Below(penX_ + advance, width_)) {
                const double partWidth = penX_ - partX;
                writePart(partFirst, glyph - 1, partWidth);
                shiftPart(glyph - 1);
                shift += partWidth;
                CloseLine(word_);
                OpenLine(word_ + 1);
                partX = penX_;
                partFirst = glyph;
                ++word_;
                ++wordCount_;
            }
            penX_ += advance;
        }
        writePart(partFirst, last, penX_ - partX);
        shiftPart(last);
        taken_ = word_;
        splitting_ = false;
        wordWidth_ = 0;
    }

    // What follows the last pass: the last line ends a paragraph, leading
    // glyphs that reach left move right by their overhang, a trailing blank
    // is trimmed to the width, and the model and state get their counts.
    void Finish() {
        using namespace textlib;
        if (lineCount_ > 0) lines_.Set(lineCount_ - 1, LINE_PARAGRAPH_END, true);
        for (int32_t line = 0; line < lineCount_; ++line) {
            const int32_t word = ToIndex(lines_.Real(line, LINE_WORD_START));
            if (RightToLeft(word)) continue;
            const int32_t first = ToIndex(words_.Real(word, WORD_GLYPH_START));
            const double overhang = glyphs_.Real(first, GLYPH_ROW_LEFT_OFFSET);
            if (!Above(overhang, 0)) continue;
            vnl::Call(f_, vnl_fn_ds_grid_add_region, glyphs_.Handle(), first, int32_t(GLYPH_ROW_X),
                      ToIndex(words_.Real(word, WORD_GLYPH_END)), int32_t(GLYPH_ROW_X), overhang);
        }
        if (limits_.wrapApply) {
            for (int32_t line = 0; line < lineCount_; ++line) {
                const int32_t word = ToIndex(lines_.Real(line, LINE_WORD_END));
                const double lineWidth = lines_.Real(line, LINE_WIDTH);
                if (!Whitespace(word) || !Above(lineWidth, width_)) continue;
                const double d = width_ - lineWidth;
                lines_.Set(line, LINE_WIDTH, width_);
                words_.Set(word, WORD_WIDTH, words_.Real(word, WORD_WIDTH) + d);
                const int32_t glyph = ToIndex(words_.Real(word, WORD_GLYPH_START));
                glyphs_.Set(glyph, GLYPH_ROW_WIDTH, glyphs_.Real(glyph, GLYPH_ROW_WIDTH) + d);
                glyphs_.Set(glyph, GLYPH_ROW_SEPARATION, glyphs_.Real(glyph, GLYPH_ROW_SEPARATION) + d);
            }
        }
        vnl::Value widest = 0;
        if (lineCount_ > 0) {
            widest = vnl::Call(f_, vnl_fn_ds_grid_get_max, lines_.Handle(), 0, int32_t(LINE_WIDTH), lineCount_ - 1,
                               int32_t(LINE_WIDTH));
        }
        vnl::SetMember(model_, vnl_var___width, widest);
        vnl::SetMember(state_, vnl_var___word_count, wordCount_);
        vnl::SetMember(state_, vnl_var___line_count, lineCount_);
    }

    vnl::Frame& f_;
    vnl::Value state_;
    vnl::Value model_;
    textlib::LayoutGrid glyphs_, words_, lines_, controls_, temp_;
    Limits limits_;
    int32_t buildWords_ = 0;  // the words step 4 made

    // One pass's working values.
    double width_ = 0, height_ = 0;  // the simulated maxima
    double penX_ = 0;
    double lineTop_ = 0;
    double extent_ = 0;
    double indent_ = 0;
    vnl::Value halign_;
    int32_t cursor_ = 0;
    int32_t lineStart_ = 0;
    int32_t lineCount_ = 0;
    double wordWidth_ = 0;
    bool forced_ = true;
    bool overflowed_ = false;
    int32_t wordCount_ = 0;
    int32_t word_ = 0;
    // The words waiting in the temp grid after a split: the next one and the
    // end, the last place in the word grid a word or part was given, and
    // whether a split is writing its parts.
    bool waiting_ = false;
    int32_t nextWaiting_ = 0;
    int32_t waitingEnd_ = 0;
    int32_t taken_ = -1;
    bool splitting_ = false;
};

}  // namespace build_lines

RValue* vnl_Script___ruzovazo_gen_6_build_lines(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_gen_6_build_lines", self, other, result, argc, argv);
    const vnl::Value state = textlib::SystemStatic(f, vnl_self_vnl_Script___ruzovazo_gen_6_build_lines,
                                                   vnl_var__generator_state, vnl_var___generator_state);
    f.Line(1);
    build_lines::LineBuilder builder(f, state);
    f.Line(2);
    builder.Run();
    return f.Return();
}
