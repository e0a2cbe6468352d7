// Generator step 5: in a text with right-to-left glyphs, every word without
// a direction of its own (blanks and words of symbols alone) takes one from
// its neighbours or from the text's overall direction, so that glyph
// positioning can lay every word out inside a left-to-right or a
// right-to-left run. Texts without right-to-left glyphs keep the directions
// word building gave them.
#include <cstdint>

#include "textlib/layout/ruzovazo_layout_support.h"
#include "textlib/parser/ruzovazo_glyph_data.h"

VNL_VAR(_generator_state);
VNL_VAR(__generator_state);
VNL_VAR(__word_grid);
VNL_VAR(__word_count);
VNL_VAR(__overall_bidi);
VNL_VAR(__has_r2l);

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

}  // namespace finalize_bidi

RValue* vnl_Script___ruzovazo_gen_5_finalize_bidi(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                  RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_gen_5_finalize_bidi", self, other, result, argc, argv);
    const vnl::Value state = textlib::SystemStatic(f, vnl_self_vnl_Script___ruzovazo_gen_5_finalize_bidi,
                                                   vnl_var__generator_state, vnl_var___generator_state);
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
    return f.Return();
}
