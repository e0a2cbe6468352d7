// The markup parser's script branches for ordinary characters: Arabic letters
// take their contextual presentation forms (lam with a following alef
// becoming one ligature), Thai tone marks and vowels move to the font's
// private-use positional variants (U+F700 to U+F71A), and Hebrew is written
// as it is. Each raises its script flag on the model. Every entry goes
// through the glyph write, which widens the glyph grid before it writes, so
// a Thai cluster that writes three entries for two code points finds its
// columns however long the text.
#include <cmath>
#include <cstdint>

#include "runner/core/value_ops.h"
#include "textlib/parser/ruzovazo_parser.h"

VNL_VAR(__has_arabic);
VNL_VAR(__has_thai);
VNL_VAR(__has_hebrew);
VNL_FUNC(buffer_seek);
VNL_FUNC(ds_map_find_value);
VNL_FUNC(variable_struct_get);

namespace ruzovazo_parser_scripts {

constexpr int32_t kBufferRelative = 1;

constexpr int64_t kLam = 0x0644;
constexpr int64_t kShadda = 0x0651;
// Harakat from fathatan to sukun: drawn over or under a letter, they neither
// join nor break the joining of the letters around them.
constexpr int64_t kTransparentFirst = 0x064B;
constexpr int64_t kTransparentLast = 0x0652;
// Their UTF-8 form, and that of every alef that joins a lam.
constexpr int32_t kTwoBytes = 2;

// Lam and its four presentation forms: a shadda after one is raised.
bool IsLam(int64_t code) { return code == kLam || (code >= 0xFEDD && code <= 0xFEE0); }
bool IsTransparent(int64_t code) { return code >= kTransparentFirst && code <= kTransparentLast; }

// The lam-alef ligature (isolated form) for the alef after a lam, or 0.
int64_t LamAlef(int64_t alef) {
    switch (alef) {
        case 0x0622:
            return 0xFEF5;
        case 0x0623:
            return 0xFEF7;
        case 0x0625:
            return 0xFEF9;
        case 0x0627:
            return 0xFEFB;
        default:
            return 0;
    }
}

// How far a shadda over lam is raised, in the entry's font heights.
constexpr double kShaddaRaise = 0.17;

constexpr int64_t kSaraAm = 0x0E33;
constexpr int64_t kSaraAa = 0x0E32;
constexpr int64_t kNikhahit = 0x0E4D;
constexpr int64_t kYoYing = 0x0E0D;
constexpr int64_t kThoThan = 0x0E10;
// Sara am and nikhahit are three bytes in UTF-8.
constexpr int32_t kThreeBytes = 3;
// The positional variants: a tone mark raised over an ascender's nikhahit,
// moved left of an ascender, or lowered over a plain base; a lower vowel
// under a descender; the shifted nikhahit; the two consonants without their
// lower part.
constexpr int64_t kToneOverNikhahit = 0xE8CB;
constexpr int64_t kToneLeft = 0xE8BD;
constexpr int64_t kToneLow = 0xE8C2;
constexpr int64_t kLowerUnderDescender = 0xE8E0;
constexpr int64_t kShiftedNikhahit = 0xF711;
constexpr int64_t kYoYingShort = 0xF70F;
constexpr int64_t kThoThanShort = 0xF700;

// An upper vowel on an ascender: its variant moved left.
int64_t UpperOnAscender(int64_t code) {
    switch (code) {
        case 0x0E31:
            return 0xF710;
        case 0x0E34:
            return 0xF701;
        case 0x0E35:
            return 0xF702;
        case 0x0E36:
            return 0xF703;
        case 0x0E37:
            return 0xF704;
        case 0x0E4D:
            return 0xF711;
        case 0x0E47:
            return 0xF712;
        default:
            return code;
    }
}

// A table entry as a test: no entry counts as false.
bool Holds(vnl::Frame& f, const vnl::Value& map, int64_t code) {
    const vnl::Value value = vnl::Call(f, vnl_fn_ds_map_find_value, map, double(code));
    return !value.IsUndefined() && value.Bool();
}

// A code point the map gives for code, when it gives a whole number a code
// point can be; anything else leaves the code as it is.
int64_t Substitute(vnl::Frame& f, const vnl::Value& map, int64_t code) {
    const vnl::Value value = vnl::Call(f, vnl_fn_ds_map_find_value, map, double(code));
    switch (value.Kind()) {
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64: {
            const double real = value.Real();
            if (std::isfinite(real) && real >= 0 && real <= 0x10FFFF && real == std::floor(real)) return int64_t(real);
            return code;
        }
        default:
            return code;
    }
}

}  // namespace ruzovazo_parser_scripts

namespace textlib {

using namespace ruzovazo_parser_scripts;

void ParserRun::TakeScriptShapingMaps() {
    const struct {
        vnl::Value* map;
        const char* name;
    } maps[] = {
        {&shaping_.arabicIsolated, "_arabic_isolated_map"}, {&shaping_.arabicInitial, "_arabic_initial_map"},
        {&shaping_.arabicMedial, "_arabic_medial_map"},     {&shaping_.arabicFinal, "_arabic_final_map"},
        {&shaping_.arabicJoinPrev, "_arabic_join_prev_map"}, {&shaping_.arabicJoinNext, "_arabic_join_next_map"},
        {&shaping_.thaiBase, "_thai_base_map"},             {&shaping_.thaiDescender, "_thai_base_descender_map"},
        {&shaping_.thaiAscender, "_thai_base_ascender_map"}, {&shaping_.thaiTop, "_thai_top_map"},
        {&shaping_.thaiLower, "_thai_lower_map"},           {&shaping_.thaiUpper, "_thai_upper_map"},
    };
    for (const auto& entry : maps) *entry.map = vnl::Call(f, vnl_fn_variable_struct_get, statics, entry.name);
}

int64_t ParserRun::PeekCodePointAt(int32_t offset) {
    const vnl::Value code = vnl::Call(f, vnl_self_vnl_Script___ruzovazo_buffer_peek_unicode, stringBuffer, offset);
    return RValue_ToInt64(code.Raw());
}

void ParserRun::SkipBytes(int32_t bytes) { vnl::Call(f, vnl_fn_buffer_seek, stringBuffer, kBufferRelative, bytes); }

void ParserRun::WriteArabic() {
    vnl::SetMember(model, vnl_var___has_arabic, true);
    // The text is followed by zero bytes, so the look-ahead ends there at
    // the latest: 0 joins nothing.
    int32_t lookAhead = BufferTell();
    int64_t next = PeekCodePointAt(lookAhead);
    int64_t joinKey = glyphWrite;
    if (glyphWrite == kLam) {
        const int64_t ligature = LamAlef(next);
        if (ligature != 0) {
            // The alef is consumed; the ligature's form depends on the letter
            // before it alone, since an alef joins what comes before it.
            glyphWrite = joinKey = ligature;
            SkipBytes(kTwoBytes);
        }
    }
    // Marks after the letter do not stop it joining the next letter. Only a
    // character with forms looks past them: for the others the next letter
    // decides nothing, and a long run of marks costs one pass, not one per
    // mark.
    const bool hasForms = !vnl::Call(f, vnl_fn_ds_map_find_value, shaping_.arabicIsolated, double(glyphWrite)).IsUndefined();
    if (hasForms) {
        while (IsTransparent(next)) {
            lookAhead += kTwoBytes;
            next = PeekCodePointAt(lookAhead);
        }
    }
    const bool nextJoins = Holds(f, shaping_.arabicJoinPrev, next);
    const vnl::Value& forms = glyphPrevArabicJoinNext ? (nextJoins ? shaping_.arabicMedial : shaping_.arabicFinal)
                                                      : (nextJoins ? shaping_.arabicInitial : shaping_.arabicIsolated);
    glyphWrite = Substitute(f, forms, glyphWrite);
    if (!IsTransparent(glyphOrd)) glyphPrevArabicJoinNext = Holds(f, shaping_.arabicJoinNext, joinKey);

    const int32_t before = glyphCount;
    WriteGlyph();
    // Only an entry this character wrote is raised: when nothing could be
    // written, the entry before is an earlier shadda already raised.
    if (glyphCount > before && glyphPrev == kShadda && IsLam(glyphPrevPrev)) {
        const int32_t x = glyphCount - 1;
        const double y = GridCell(glyphGrid, x, GLYPH_ROW_Y).Real();
        const double height = GridCell(glyphGrid, x, GLYPH_ROW_FONT_HEIGHT).Real();
        SetGridCell(glyphGrid, x, GLYPH_ROW_Y, y - kShaddaRaise * height);
    }
}

void ParserRun::WriteThai() {
    vnl::SetMember(model, vnl_var___has_thai, true);
    const int64_t next = PeekCodePoint();
    const auto write = [&](int64_t code) {
        glyphWrite = code;
        WriteGlyph();
    };

    if (Holds(f, shaping_.thaiTop, glyphWrite) && glyphCount >= 1) {
        // A lower vowel between the base and its tone mark is stepped over.
        const int64_t base =
            glyphCount >= 2 && Holds(f, shaping_.thaiLower, glyphPrev) ? glyphPrevPrev : glyphPrev;
        if (!Holds(f, shaping_.thaiBase, base)) {
            write(glyphWrite);
            return;
        }
        const bool beforeAm = next == kSaraAm || next == kNikhahit;
        if (Holds(f, shaping_.thaiAscender, base)) {
            if (beforeAm) {
                // Sara am is written as its two parts around the mark: the
                // shifted nikhahit over the mark's base, then sara aa.
                write(glyphWrite + kToneOverNikhahit);
                if (next == kSaraAm) write(kShiftedNikhahit);
                SkipBytes(kThreeBytes);
                write(next == kSaraAm ? kSaraAa : kShiftedNikhahit);
            } else {
                write(glyphWrite + kToneLeft);
            }
        } else {
            write(beforeAm ? glyphWrite : glyphWrite + kToneLow);
        }
        return;
    }
    if (Holds(f, shaping_.thaiUpper, glyphWrite) && glyphCount > 0 && Holds(f, shaping_.thaiAscender, glyphPrev)) {
        write(UpperOnAscender(glyphWrite));
        return;
    }
    if (Holds(f, shaping_.thaiLower, glyphWrite) && glyphCount > 0 && Holds(f, shaping_.thaiDescender, glyphPrev)) {
        write(glyphWrite + kLowerUnderDescender);
        return;
    }
    if (glyphWrite == kYoYing && Holds(f, shaping_.thaiLower, next)) {
        write(kYoYingShort);
    } else if (glyphWrite == kThoThan && Holds(f, shaping_.thaiLower, next)) {
        write(kThoThanShort);
    } else {
        write(glyphWrite);
    }
}

void ParserRun::WriteHebrew() {
    vnl::SetMember(model, vnl_var___has_hebrew, true);
    WriteGlyph();
}

}  // namespace textlib
