// Generator step 4: the parsed glyphs are cut into words, the units that
// line building keeps together. Every blank is a word of its own, symbols
// join the word they follow, a change of script class opens a new word, and
// a word of symbols alone takes the class of the first strong glyph that
// follows it. Each glyph's x becomes its place inside its word (from the
// left, or from the right for right-to-left words), each word gets its
// width and height, Devanagari and Arabic words share one animation index,
// and a sentinel column follows the last word.
#include <cmath>
#include <cstdint>

#include "textlib/layout/ruzovazo_layout_support.h"
#include "textlib/parser/ruzovazo_glyph_data.h"

VNL_VAR(_generator_state);
VNL_VAR(__generator_state);
VNL_VAR(__glyph_grid);
VNL_VAR(__word_grid);
VNL_VAR(__element);
VNL_VAR(__glyph_count);
VNL_VAR(__word_count);
VNL_VAR(__wrap_per_char);
VNL_FUNC(ds_grid_add_region);
VNL_FUNC(ds_grid_set_region);
VNL_FUNC(ds_grid_get_max);

namespace build_words {

using textlib::number::Below;
using textlib::number::Equal;

bool IsClass(double bidi, textlib::BidiClass c) { return Equal(bidi, double(c)); }
bool RunsRightToLeft(double bidi) { return !Below(bidi, double(textlib::BIDI_RTL)); }

class WordScan {
public:
    WordScan(vnl::Frame& f, const vnl::Value& state)
        : f_(f), glyphs_(f, vnl::Member(state, vnl_var___glyph_grid)), words_(f, vnl::Member(state, vnl_var___word_grid)) {}

    // Scans glyphs 0 to count - 1 and answers the number of words.
    int32_t Run(int32_t count, bool perCharacter) {
        if (count < 1) {
            WriteSentinel(0);
            return 0;
        }
        Open(0, Class(0));
        Place(0);
        for (int32_t i = 1; i < count; ++i) {
            const double g = Class(i);
            Decide(i, g, perCharacter);
            Place(i);
        }
        Close(count - 1);
        WriteSentinel(words_.Real(wordCount_ - 1, textlib::WORD_GLYPH_END) + 1);
        return wordCount_;
    }

private:
    double Class(int32_t i) const { return glyphs_.Real(i, textlib::GLYPH_ROW_BIDI); }

    void Decide(int32_t i, double g, bool perCharacter) {
        using namespace textlib;
        if (IsClass(g, BIDI_SPACE) || IsClass(g, BIDI_NEWLINE)) {
            NewWord(i, g);
        } else if (IsClass(g, BIDI_NEUTRAL)) {
            if (IsClass(class_, BIDI_SPACE) || IsClass(class_, BIDI_NEWLINE)) NewWord(i, g);
        } else if (IsClass(g, BIDI_CJK)) {
            if (IsClass(class_, BIDI_NEUTRAL)) {
                Adopt(g);
            } else {
                NewWord(i, g);
            }
        } else if (IsClass(class_, BIDI_NEUTRAL)) {
            Adopt(g);
            if (RunsRightToLeft(g)) LayAgainFromTheRight(i);
        } else if (perCharacter || !Equal(g, class_)) {
            NewWord(i, g);
        }
    }

    void Open(int32_t i, double c) {
        using namespace textlib;
        first_ = i;
        width_ = 0;
        class_ = c;
        words_.Set(wordCount_, WORD_GLYPH_START, i);
        words_.Set(wordCount_, WORD_BIDI_RAW, c);
        words_.Set(wordCount_, WORD_BIDI, IsClass(c, BIDI_NEWLINE) || IsClass(c, BIDI_CJK) ? double(BIDI_LTR) : c);
    }

    void Close(int32_t last) {
        using namespace textlib;
        const double width = std::fabs(width_);
        if (IsClass(class_, BIDI_ARABIC)) {
            ShiftX(last, width);
            ShareAnimationIndex(last);
            words_.Set(wordCount_, WORD_BIDI, int32_t(BIDI_RTL));
        } else {
            if (IsClass(class_, BIDI_DEVANAGARI)) ShareAnimationIndex(last);
            if (IsClass(class_, BIDI_RTL)) ShiftX(last, width);
        }
        words_.Set(wordCount_, WORD_GLYPH_END, last);
        words_.Set(wordCount_, WORD_WIDTH, width);
        const vnl::Value height = vnl::Call(f_, vnl_fn_ds_grid_get_max, glyphs_.Handle(), first_,
                                            int32_t(GLYPH_ROW_FONT_HEIGHT), last, int32_t(GLYPH_ROW_FONT_HEIGHT));
        words_.Set(wordCount_, WORD_HEIGHT, height);
        ++wordCount_;
    }

    void NewWord(int32_t i, double g) {
        Close(i - 1);
        Open(i, g);
    }

    // A word of symbols alone takes the class of the glyph that joins it.
    void Adopt(double g) {
        class_ = g;
        words_.Set(wordCount_, textlib::WORD_BIDI_RAW, g);
        words_.Set(wordCount_, textlib::WORD_BIDI, g);
    }

    void Place(int32_t i) {
        using namespace textlib;
        const double x = glyphs_.Real(i, GLYPH_ROW_X);
        const double separation = glyphs_.Real(i, GLYPH_ROW_SEPARATION);
        if (!RunsRightToLeft(class_)) {
            glyphs_.Set(i, GLYPH_ROW_X, x + width_);
            width_ += separation;
            glyphs_.Set(i, GLYPH_ROW_ANIMATION_INDEX, i);
            return;
        }
        width_ -= separation;
        glyphs_.Set(i, GLYPH_ROW_X, x + width_);
        // An Arabic word's glyphs get their shared index when it closes.
        if (IsClass(class_, BIDI_RTL)) glyphs_.Set(i, GLYPH_ROW_ANIMATION_INDEX, i);
    }

    // The symbols laid from the left so far go again from the right: the
    // running width first takes off each one's left-to-right offset.
    void LayAgainFromTheRight(int32_t i) {
        using namespace textlib;
        width_ = 0;
        for (int32_t j = first_; j < i; ++j) {
            double x = glyphs_.Real(j, GLYPH_ROW_X) + width_;
            width_ -= glyphs_.Real(j, GLYPH_ROW_SEPARATION);
            x += width_;
            glyphs_.Set(j, GLYPH_ROW_X, x);
        }
    }

    void ShiftX(int32_t last, double amount) {
        vnl::Call(f_, vnl_fn_ds_grid_add_region, glyphs_.Handle(), first_, int32_t(textlib::GLYPH_ROW_X), last,
                  int32_t(textlib::GLYPH_ROW_X), amount);
    }

    void ShareAnimationIndex(int32_t last) {
        vnl::Call(f_, vnl_fn_ds_grid_set_region, glyphs_.Handle(), first_, int32_t(textlib::GLYPH_ROW_ANIMATION_INDEX),
                  last, int32_t(textlib::GLYPH_ROW_ANIMATION_INDEX), first_);
    }

    void WriteSentinel(double glyph) {
        using namespace textlib;
        words_.Set(wordCount_, WORD_BIDI_RAW, int32_t(BIDI_NEUTRAL));
        words_.Set(wordCount_, WORD_BIDI, int32_t(BIDI_NEUTRAL));
        words_.Set(wordCount_, WORD_GLYPH_START, glyph);
        words_.Set(wordCount_, WORD_GLYPH_END, glyph);
        words_.Set(wordCount_, WORD_WIDTH, 0);
        words_.Set(wordCount_, WORD_HEIGHT, 0);
    }

    vnl::Frame& f_;
    textlib::LayoutGrid glyphs_;
    textlib::LayoutGrid words_;
    int32_t wordCount_ = 0;
    int32_t first_ = 0;   // the current word's first glyph
    double width_ = 0;    // its running width, negative while laid from the right
    double class_ = 0;    // its class, as its bidi_raw holds it
};

}  // namespace build_words

RValue* vnl_Script___ruzovazo_gen_4_build_words(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_gen_4_build_words", self, other, result, argc, argv);
    const vnl::Value state = textlib::SystemStatic(f, vnl_self_vnl_Script___ruzovazo_gen_4_build_words,
                                                   vnl_var__generator_state, vnl_var___generator_state);
    f.Line(1);
    const bool perCharacter = vnl::Member(vnl::Member(state, vnl_var___element), vnl_var___wrap_per_char).Bool();
    const int32_t glyphCount = vnl::Member(state, vnl_var___glyph_count).Int();
    f.Line(2);
    build_words::WordScan scan(f, state);
    const int32_t words = scan.Run(glyphCount, perCharacter);
    f.Line(3);
    vnl::SetMember(state, vnl_var___word_count, words);
    return f.Return();
}
