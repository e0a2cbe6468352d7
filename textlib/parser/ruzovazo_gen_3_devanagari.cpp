// __ruzovazo_gen_3_devanagari, generator step 3: rewrites the raw
// Devanagari entries the parser left in the glyph grid into the glyph codes
// of a Krutidev font, in visual order, then fills every entry's glyph
// fields from its font. Five passes run over the text: quote marks and
// nukta letters, the short-i sign, the reph, substitution through the
// lookup map, glyph data; the terminating entry and the new glyph count
// close it.
//
// The entries are read out of the grid once, rewritten in memory (the
// passes that add or drop entries stream into a new list, so the step's
// cost grows with the text, not with its square) and written back once,
// after the grid is widened to hold them. Only grid and map handles are
// kept; no pointer into a grid lives across a call.
#include <cmath>
#include <cstdint>
#include <vector>

#include "runner/core/value_ops.h"
#include "textlib/layout/ruzovazo_generator.h"
#include "textlib/parser/ruzovazo_glyph_data.h"
#include "textlib/parser/ruzovazo_krutidev_maps.h"

VNL_GLOBAL(__ruzovazo_gen_3_devanagari);
VNL_VAR(_krutidev_lookup_map);
VNL_VAR(_krutidev_matra_lookup_map);
VNL_VAR(_generator_state);
VNL_VAR(__krutidev_lookup_map);
VNL_VAR(__krutidev_matra_lookup_map);
VNL_VAR(__generator_state);
VNL_VAR(__has_devanagari);
VNL_VAR(__glyph_grid);
VNL_VAR(__control_grid);
VNL_VAR(__glyph_count);
VNL_VAR(__control_count);
VNL_VAR(__glyph_data_grid);
VNL_VAR(__glyphs_map);
VNL_FUNC(array_length);
VNL_FUNC(chr);
VNL_FUNC(ds_map_exists);
VNL_FUNC(ds_map_find_value);
VNL_FUNC(is_array);

namespace ruzovazo_gen_3_devanagari {

using namespace textlib;

constexpr int64_t kGuard = kKrutidevBase;
// A cell that holds no whole number: it matches no code and is skipped.
constexpr int64_t kNoCode = INT64_MIN;

constexpr int64_t kSingleQuote = 39;
constexpr int64_t kDoubleQuote = 34;
constexpr int64_t kNukta = 0x093C;
constexpr int64_t kVirama = 0x094D;
constexpr int64_t kRa = 0x0930;
constexpr int64_t kSignI = 0x093F;
constexpr int64_t kShortI = kKrutidevBase + 102;
constexpr int64_t kReph = kKrutidevBase + 90;
// The short-i pass's budget of scan and move steps: ample for real clusters
// (a few entries each), linear in the text.
constexpr int64_t kShortIStepsPerEntry = 16;
constexpr int64_t kShortIStepsBase = 4096;

// The ten letters with a built-in nukta and the base letter each splits into.
struct NuktaLetter {
    int64_t letter, base;
};
constexpr NuktaLetter kNuktaLetters[] = {
    {0x0929, 0x0928}, {0x0931, 0x0930}, {0x0958, 0x0915}, {0x0959, 0x0916}, {0x095A, 0x0917},
    {0x095B, 0x091C}, {0x095C, 0x0921}, {0x095D, 0x0922}, {0x095E, 0x092B}, {0x095F, 0x092F},
};

// The largest magnitude a code is read with; anything beyond is no code.
constexpr double kCodeLimit = 9007199254740992.0;  // 2^53

int64_t CodeOf(const vnl::Value& cell) {
    switch (cell.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL:
        case VALUE_INT32:
        case VALUE_INT64:
            break;
        default:
            return kNoCode;
    }
    const double x = cell.Real();
    if (!std::isfinite(x) || std::fabs(x) >= kCodeLimit || x != std::floor(x)) return kNoCode;
    return int64_t(x);
}

// One glyph grid entry: every field, and its code as read.
struct Entry {
    vnl::Value field[GLYPH_ROW_COUNT];
    int64_t code = kNoCode;

    void SetCode(double value) {
        field[GLYPH_ROW_UNICODE] = value;
        code = CodeOf(field[GLYPH_ROW_UNICODE]);
    }
};

// A code that can be part of a lookup key: a code point of the first plane
// below the guard. Entries already converted (Krutidev codes) and the
// parser's special entries never take part in a match.
bool Keyable(int64_t code) { return code > 0 && code < kGuard; }

class Conversion {
public:
    Conversion(vnl::Frame& f, const vnl::Value& state, const vnl::Value& lookup, const vnl::Value& matra)
        : f_(f), state_(state), lookup_(lookup), matra_(matra) {}

    void Run() {
        glyphGrid_ = vnl::Member(state_, vnl_var___glyph_grid);
        controlGrid_ = vnl::Member(state_, vnl_var___control_grid);
        const int32_t count = vnl::Member(state_, vnl_var___glyph_count).Int();
        if (count < 1) return;
        f_.Line(1);
        Read(count - 1);
        f_.Line(2);
        QuotesAndNuktas();
        f_.Line(3);
        ShortI();
        f_.Line(4);
        Reph();
        f_.Line(5);
        if (!Substitute()) return;
        f_.Line(6);
        GlyphData();
        f_.Line(7);
        Write();
    }

private:
    void Read(int32_t n) {
        const int32_t grid = glyphGrid_.Int();
        text_.resize(size_t(n));
        for (int32_t x = 0; x < n; ++x) Load(grid, x, &text_[size_t(x)]);
        // The guard stands past the text; it carries the terminating entry's
        // fields, which the terminator keeps.
        Load(grid, n, &guard_);
        guard_.SetCode(double(kGuard));
    }

    static void Load(int32_t grid, int32_t x, Entry* entry) {
        for (int32_t row = 0; row < GLYPH_ROW_COUNT; ++row) entry->field[row] = GridCell(grid, x, row);
        entry->code = CodeOf(entry->field[GLYPH_ROW_UNICODE]);
    }

    const Entry& At(size_t x) const { return x < text_.size() ? text_[x] : guard_; }

    // Pass 1: quote marks open and close by turns over the whole text; a
    // nukta letter becomes its base letter and a nukta sign, which takes
    // the letter's control count.
    void QuotesAndNuktas() {
        std::vector<Entry> out;
        out.reserve(text_.size() + text_.size() / 4);
        bool single = false, dbl = false;
        for (size_t i = 0; i < text_.size(); ++i) {
            Entry entry = text_[i];
            if (entry.code == kSingleQuote) {
                single = !single;
                entry.SetCode(double(kKrutidevBase + (single ? 94 : 42)));
            } else if (entry.code == kDoubleQuote) {
                dbl = !dbl;
                entry.SetCode(double(kKrutidevBase + (dbl ? 223 : 222)));
            }
            const NuktaLetter* split = nullptr;
            for (const NuktaLetter& letter : kNuktaLetters) {
                if (entry.code == letter.letter) split = &letter;
            }
            if (split == nullptr) {
                out.push_back(std::move(entry));
                continue;
            }
            entry.SetCode(double(split->base));
            Entry nukta = At(i + 1);
            nukta.SetCode(double(kNukta));
            nukta.field[GLYPH_ROW_CONTROL_COUNT] = entry.field[GLYPH_ROW_CONTROL_COUNT];
            out.push_back(std::move(entry));
            out.push_back(std::move(nukta));
        }
        text_ = std::move(out);
    }

    // Pass 2: the short-i sign goes before its consonant cluster, stepping
    // back over a virama and the consonant before it, and over a nukta. A
    // scan that steps past the first entry places it at the first entry.
    // A run of viramas with nothing between them ("्ि" repeated) makes each
    // scan walk back over every earlier sign, so the pass is charged for its
    // steps: once they pass a budget linear in the text, the signs left stay
    // where they are, with one trace.
    void ShortI() {
        const int64_t n = int64_t(text_.size());
        const int64_t budget = kShortIStepsPerEntry * n + kShortIStepsBase;
        int64_t spent = 0;
        for (int64_t i = 1; i < n; ++i) {
            if (text_[size_t(i)].code != kSignI) continue;
            int64_t j = i - 1;
            while (j >= 0 && spent <= budget) {
                ++spent;
                const int64_t code = text_[size_t(j)].code;
                if (code == kVirama) {
                    j -= 2;
                } else if (code == kNukta) {
                    j -= 1;
                } else {
                    break;
                }
            }
            if (j < 0) j = 0;
            spent += i - j;
            if (spent > budget) {
                Trace(f_, {"Warning! Devanagari short-i signs from entry ", double(i),
                           " left in place: the text's virama runs are too long"});
                return;
            }
            for (int64_t q = i; q > j; --q) text_[size_t(q)] = text_[size_t(q - 1)];
            text_[size_t(j)].SetCode(double(kShortI));
        }
    }

    bool IsMatra(int64_t code) {
        if (code == kNoCode) return false;
        return vnl::Call(f_, vnl_fn_ds_map_exists, matra_, double(code)).Bool();
    }

    // Pass 3: a ra and virama become one reph entry after the cluster they
    // start (the entry after the virama and the matras that follow it). A
    // ra and virama that end the text start no cluster and stay as they are.
    void Reph() {
        std::vector<Entry> out;
        out.reserve(text_.size());
        const size_t n = text_.size();
        size_t i = 0;
        while (i < n) {
            if (text_[i].code != kRa || i + 2 >= n || text_[i + 1].code != kVirama) {
                out.push_back(std::move(text_[i]));
                ++i;
                continue;
            }
            size_t j = i + 2;
            while (j + 1 < n && IsMatra(text_[j + 1].code)) ++j;
            // The reph entry keeps the fields the entry before the cluster's
            // last one had, and takes the last one's control count.
            Entry reph = text_[j - 1];
            reph.SetCode(double(kReph));
            reph.field[GLYPH_ROW_CONTROL_COUNT] = text_[j].field[GLYPH_ROW_CONTROL_COUNT];
            for (size_t q = i + 2; q <= j; ++q) out.push_back(std::move(text_[q]));
            out.push_back(std::move(reph));
            i = j + 1;
        }
        text_ = std::move(out);
    }

    // The lookup map's value for a window of `length` entries from x, or
    // undefined when an entry of the window is not keyable or the key is
    // not in the map.
    vnl::Value Lookup(size_t x, int32_t length) {
        int32_t codes[4];
        for (int32_t m = 0; m < length; ++m) {
            const int64_t code = At(x + size_t(m)).code;
            if (!Keyable(code)) return vnl::Value();
            codes[m] = int32_t(code);
        }
        const int64_t key = PackKrutidevKey(std::span<const int32_t>(codes, size_t(length)));
        return vnl::Call(f_, vnl_fn_ds_map_find_value, lookup_, vnl::Value::Adopt(RValue_MakeInt64(key)));
    }

    // Pass 4: from each entry the longest run of up to four entries found
    // in the lookup map is replaced by its Krutidev characters; a run's
    // replacement is never looked at again.
    bool Substitute() {
        std::vector<Entry> out;
        out.reserve(text_.size() + text_.size() / 2);
        const size_t n = text_.size();
        size_t p = 0;
        while (p < n) {
            int32_t length = 0;
            vnl::Value value;
            for (int32_t x = 4; x >= 1 && length == 0; --x) {
                value = Lookup(p, x);
                if (!value.IsUndefined()) length = x;
            }
            if (length == 0) {
                out.push_back(std::move(text_[p]));
                ++p;
                continue;
            }
            const int32_t width =
                vnl::Call(f_, vnl_fn_is_array, value).Bool() ? vnl::Call(f_, vnl_fn_array_length, value).Int() : 0;
            if (width - length > 2) {
                Error(f_, {"Devanagari substring insertion length > 2. Please report this error"});
                return false;
            }
            const vnl::Value controlCount = text_[p + size_t(length) - 1].field[GLYPH_ROW_CONTROL_COUNT];
            for (int32_t m = 0; m < width; ++m) {
                // Added characters take the fields of the entries they
                // displace and the control count of the run's last entry.
                Entry entry;
                if (m < length) {
                    entry = std::move(text_[p + size_t(m)]);
                } else {
                    entry = At(p + size_t(m));
                }
                entry.SetCode(double(kKrutidevBase) + vnl::Index(value, m).Real());
                if (m >= length) entry.field[GLYPH_ROW_CONTROL_COUNT] = controlCount;
                out.push_back(std::move(entry));
            }
            p += size_t(length);
        }
        text_ = std::move(out);
        return true;
    }

    void TraceMissing(int64_t code, const vnl::Value& fontName) {
        Trace(f_, {"Couldn't find glyph data for character code ", double(code), " (",
                   vnl::Call(f_, vnl_fn_chr, double(code)), ") in font \"", fontName, "\""});
    }

    // Pass 5: every entry but whitespace takes its glyph's fields from the
    // font in force at it (the control entries before it name the font).
    // An entry whose font has neither its glyph nor "?" is dropped, as the
    // parser drops such a character: it has no glyph to be drawn with.
    void GlyphData() {
        int64_t controlIndex = 0;
        vnl::Value fontName, fontGrid, glyphsMap;
        const int32_t controls = controlGrid_.Int();
        // No entry follows more control entries than the parser wrote.
        const int32_t written = vnl::Member(state_, vnl_var___control_count).Int();
        std::vector<Entry> out;
        out.reserve(text_.size());
        for (Entry& entry : text_) {
            const double before = entry.field[GLYPH_ROW_CONTROL_COUNT].Real();
            for (; controlIndex < written && double(controlIndex) < before; ++controlIndex) {
                const vnl::Value type = GridCell(controls, int32_t(controlIndex), CONTROL_TYPE);
                if (!RValue_EqualInt(type.Raw(), CONTROL_FONT)) continue;
                fontName = GridCell(controls, int32_t(controlIndex), CONTROL_DATA);
                const vnl::Value font = vnl::Call(f_, vnl_self_vnl_Script___ruzovazo_get_font_data, fontName);
                fontGrid = vnl::Member(font, vnl_var___glyph_data_grid);
                glyphsMap = vnl::Member(font, vnl_var___glyphs_map);
            }
            if (FillGlyph(&entry, fontName, fontGrid, glyphsMap)) out.push_back(std::move(entry));
        }
        text_ = std::move(out);
    }

    // One entry's glyph fields from its font; false when the entry is to be
    // dropped.
    bool FillGlyph(Entry* entry, const vnl::Value& fontName, const vnl::Value& fontGrid, const vnl::Value& glyphsMap) {
        const int64_t g = entry->code;
        if (g == kGuard) {
            Trace(f_, {"Warning! Devanagari parser extended beyond the end of the available characters"});
            return true;
        }
        if (g < 32) return true;
        vnl::Value row = vnl::Call(f_, vnl_fn_ds_map_find_value, glyphsMap, double(g));
        if (row.IsUndefined()) {
            TraceMissing(g, fontName);
            row = vnl::Call(f_, vnl_fn_ds_map_find_value, glyphsMap, 63);
            if (row.IsUndefined()) {
                TraceMissing(63, fontName);
                return false;
            }
        }
        const int32_t grid = fontGrid.Int();
        const int32_t column = row.Int();
        if (RValue_EqualInt(GridCell(grid, column, GLYPH_BIDI).Raw(), BIDI_SPACE)) return true;
        for (int32_t field = GLYPH_UNICODE; field <= GLYPH_V1; ++field) {
            entry->field[field - 1] = GridCell(grid, column, field);
        }
        entry->code = CodeOf(entry->field[GLYPH_ROW_UNICODE]);
        return true;
    }

    // The entries back into the grid, widened first, then the terminator
    // and the new count.
    void Write() {
        const int32_t n = int32_t(text_.size());
        EnsureGridColumn(f_, glyphGrid_, n);
        const int32_t grid = glyphGrid_.Int();
        for (int32_t x = 0; x < n; ++x) {
            for (int32_t row = 0; row < GLYPH_ROW_COUNT; ++row) SetGridCell(grid, x, row, text_[size_t(x)].field[row]);
        }
        Entry& end = guard_;
        end.field[GLYPH_ROW_UNICODE] = int32_t(0);
        end.field[GLYPH_ROW_BIDI] = vnl::Value::Adopt(RValue_MakeInt64(BIDI_NEWLINE));
        for (int32_t row : {GLYPH_ROW_X, GLYPH_ROW_Y, GLYPH_ROW_WIDTH, GLYPH_ROW_HEIGHT, GLYPH_ROW_FONT_HEIGHT,
                            GLYPH_ROW_SEPARATION}) {
            end.field[row] = int32_t(0);
        }
        end.field[GLYPH_ROW_CONTROL_COUNT] =
            n > 0 ? text_[size_t(n - 1)].field[GLYPH_ROW_CONTROL_COUNT] : vnl::Value(int32_t(0));
        for (int32_t row = 0; row < GLYPH_ROW_COUNT; ++row) SetGridCell(grid, n, row, end.field[row]);
        vnl::SetMember(state_, vnl_var___glyph_count, n + 1);
    }

    vnl::Frame& f_;
    vnl::Value state_;
    vnl::Value lookup_;
    vnl::Value matra_;
    vnl::Value glyphGrid_;
    vnl::Value controlGrid_;
    std::vector<Entry> text_;
    Entry guard_;
};

}  // namespace ruzovazo_gen_3_devanagari

// function __ruzovazo_gen_3_devanagari(): called by the model constructor
// with the model as self, after the parser; works only on a model with
// Devanagari.
RValue* vnl_Script___ruzovazo_gen_3_devanagari(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                               RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_gen_3_devanagari", self, other, result, argc, argv);
    const LinkRecord& script = vnl_self_vnl_Script___ruzovazo_gen_3_devanagari;
    const vnl::Value lookup =
        textlib::SystemStatic(f, script, vnl_var__krutidev_lookup_map, vnl_var___krutidev_lookup_map);
    const vnl::Value matra =
        textlib::SystemStatic(f, script, vnl_var__krutidev_matra_lookup_map, vnl_var___krutidev_matra_lookup_map);
    const vnl::Value state = textlib::SystemStatic(f, script, vnl_var__generator_state, vnl_var___generator_state);
    if (!vnl::Member(textlib::SelfValue(f), vnl_var___has_devanagari).Bool()) return f.Return();
    ruzovazo_gen_3_devanagari::Conversion(f, state, lookup, matra).Run();
    return f.Return();
}

RUZOVAZO_GLOBAL_BINDING(__ruzovazo_gen_3_devanagari)
