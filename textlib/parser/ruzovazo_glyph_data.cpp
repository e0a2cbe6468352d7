// The Unicode tables that the library state builds at start-up for the
// markup parser and the font importers: the glyph property maps
// (bidirectional classes, mirroring, Arabic joining forms, Thai classes),
// one entry per code point. The Arabic forms come from the table in
// ruzovazo_arabic_forms.cpp, the joining maps are derived from them; the
// mirror pairs come from ruzovazo_mirror_pairs.cpp. The Krutidev tables are
// in ruzovazo_krutidev_maps.cpp.
#include "textlib/parser/ruzovazo_glyph_data.h"

#include <cstdint>

#include "textlib/parser/ruzovazo_arabic_forms.h"
#include "textlib/parser/ruzovazo_mirror_pairs.h"
#include "textlib/textlib.h"

VNL_FUNC(ds_map_create);
VNL_FUNC(ds_map_set);
VNL_FUNC(variable_struct_get);
VNL_FUNC(variable_struct_set);

namespace {

using namespace textlib;

// The direction classes, range by range (both ends included). A single
// code point inside a later range keeps its own class: the ranges are
// written in this order and a code point already written is skipped.
struct BidiRange {
    int32_t first, last;
    BidiClass bidi;
};
constexpr BidiRange kBidiRanges[] = {
    {-2, -1, BIDI_NEUTRAL},  // in-line sprites and surfaces
    {0x0000, 0x0009, BIDI_NEUTRAL},
    {0x000A, 0x000A, BIDI_NEWLINE},
    {0x000B, 0x000D, BIDI_NEUTRAL},
    {0x0020, 0x0020, BIDI_SPACE},
    {0x0021, 0x0022, BIDI_NEUTRAL},
    {0x0026, 0x002A, BIDI_NEUTRAL},
    {0x002C, 0x002F, BIDI_NEUTRAL},
    {0x003A, 0x0040, BIDI_NEUTRAL},
    {0x005B, 0x0060, BIDI_NEUTRAL},
    {0x007B, 0x007E, BIDI_NEUTRAL},
    {0x00A0, 0x00A0, BIDI_NEUTRAL},
    {0x200E, 0x200E, BIDI_LTR},
    {0x200F, 0x200F, BIDI_RTL},
    {0x202A, 0x202E, BIDI_SPACE},
    {0x2066, 0x2069, BIDI_SPACE},
    {0x060C, 0x060C, BIDI_NEUTRAL},
    {0x066B, 0x066C, BIDI_RTL},
    {0x0590, 0x05FF, BIDI_RTL},
    {0x0600, 0x06FF, BIDI_ARABIC},
    {0x0900, 0x097F, BIDI_DEVANAGARI},
    {0xFB50, 0xFDFF, BIDI_ARABIC},
    {0xFE70, 0xFEFF, BIDI_ARABIC},
};

bool WrittenBefore(const BidiRange* range, int32_t code) {
    for (const BidiRange* earlier = kBidiRanges; earlier != range; ++earlier) {
        if (code >= earlier->first && code <= earlier->last) return true;
    }
    return false;
}

void FillBidi(vnl::Frame& f, const vnl::Value& map) {
    for (const BidiRange& range : kBidiRanges) {
        for (int32_t code = range.first; code <= range.last; ++code) {
            if (!WrittenBefore(&range, code)) vnl::Call(f, vnl_fn_ds_map_set, map, code, int32_t(range.bidi));
        }
    }
}

// The four form maps from the form table.
void FillArabicForms(vnl::Frame& f, const vnl::Value& data) {
    const vnl::Value isolated = vnl::Call(f, vnl_fn_variable_struct_get, data, "__arabic_isolated_map");
    const vnl::Value initial = vnl::Call(f, vnl_fn_variable_struct_get, data, "__arabic_initial_map");
    const vnl::Value medial = vnl::Call(f, vnl_fn_variable_struct_get, data, "__arabic_medial_map");
    const vnl::Value final = vnl::Call(f, vnl_fn_variable_struct_get, data, "__arabic_final_map");
    for (const ArabicForms& row : ArabicFormTable()) {
        vnl::Call(f, vnl_fn_ds_map_set, isolated, row.key, row.isolated);
        vnl::Call(f, vnl_fn_ds_map_set, initial, row.key, row.initial);
        vnl::Call(f, vnl_fn_ds_map_set, medial, row.key, row.medial);
        vnl::Call(f, vnl_fn_ds_map_set, final, row.key, row.final);
    }
}

// A letter joins the one before it when its medial form differs from its
// initial form, and the one after it when its initial form differs from its
// isolated form; tatweel joins on both sides.
constexpr int32_t kTatweel = 0x0640;

void DeriveJoining(vnl::Frame& f, const vnl::Value& data) {
    const vnl::Value prev = vnl::Call(f, vnl_fn_variable_struct_get, data, "__arabic_join_prev_map");
    const vnl::Value next = vnl::Call(f, vnl_fn_variable_struct_get, data, "__arabic_join_next_map");
    for (const ArabicForms& row : ArabicFormTable()) {
        vnl::Call(f, vnl_fn_ds_map_set, prev, row.key, row.initial != row.medial);
        vnl::Call(f, vnl_fn_ds_map_set, next, row.key, row.initial != row.isolated);
    }
    vnl::Call(f, vnl_fn_ds_map_set, prev, kTatweel, true);
    vnl::Call(f, vnl_fn_ds_map_set, next, kTatweel, true);
}

// Each character whose glyph has a mirror image, to the character that
// shows it.
void FillMirrors(vnl::Frame& f, const vnl::Value& data) {
    const vnl::Value mirrors = vnl::Call(f, vnl_fn_variable_struct_get, data, "__mirror_map");
    for (const MirrorPair& pair : MirrorPairTable()) vnl::Call(f, vnl_fn_ds_map_set, mirrors, pair.code, pair.mirrored);
}

// The Thai classes, every entry true, range by range (both ends included).
struct ThaiRange {
    const char* map;
    int32_t first, last;
};
constexpr ThaiRange kThaiRanges[] = {
    // The consonants and PAIYANNOI, SARA A, SARA E and SARA AE.
    {"__thai_base_map", 0x0E01, 0x0E30},
    {"__thai_base_map", 0x0E40, 0x0E41},
    // DO CHADA and TO PATAK.
    {"__thai_base_descender_map", 0x0E0E, 0x0E0F},
    // PO PLA, FO FA, FO FAN and LO CHULA.
    {"__thai_base_ascender_map", 0x0E1B, 0x0E1B},
    {"__thai_base_ascender_map", 0x0E1D, 0x0E1D},
    {"__thai_base_ascender_map", 0x0E1F, 0x0E1F},
    {"__thai_base_ascender_map", 0x0E2C, 0x0E2C},
    // The four tone marks and THANTHAKHAT.
    {"__thai_top_map", 0x0E48, 0x0E4C},
    // SARA U, SARA UU and PHINTHU.
    {"__thai_lower_map", 0x0E38, 0x0E3A},
    // MAI HAN-AKAT, SARA I to SARA UEE, MAITAIKHU and NIKHAHIT.
    {"__thai_upper_map", 0x0E31, 0x0E31},
    {"__thai_upper_map", 0x0E34, 0x0E37},
    {"__thai_upper_map", 0x0E47, 0x0E47},
    {"__thai_upper_map", 0x0E4D, 0x0E4D},
};

void FillThai(vnl::Frame& f, const vnl::Value& data) {
    for (const ThaiRange& range : kThaiRanges) {
        const vnl::Value map = vnl::Call(f, vnl_fn_variable_struct_get, data, range.map);
        for (int32_t code = range.first; code <= range.last; ++code) vnl::Call(f, vnl_fn_ds_map_set, map, code, true);
    }
}

constexpr const char* kGlyphMaps[] = {
    "__bidi_map",           "__mirror_map",           "__arabic_isolated_map", "__arabic_initial_map",
    "__arabic_medial_map",  "__arabic_final_map",     "__arabic_join_prev_map", "__arabic_join_next_map",
    "__thai_base_map",      "__thai_base_descender_map", "__thai_base_ascender_map", "__thai_top_map",
    "__thai_lower_map",     "__thai_upper_map",
};

}  // namespace

// function __ruzovazo_glyph_data_initialize(): a new struct of the maps.
RValue* vnl_Script___ruzovazo_glyph_data_initialize(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                    RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_glyph_data_initialize", self, other, result, argc, argv);
    const vnl::Value data = vnl::Struct();
    vnl::Value bidi;
    for (const char* name : kGlyphMaps) {
        const vnl::Value map = vnl::Call(f, vnl_fn_ds_map_create);
        vnl::Call(f, vnl_fn_variable_struct_set, data, name, map);
        if (bidi.IsUndefined()) bidi = map;
    }
    f.Line(1);
    FillBidi(f, bidi);
    f.Line(2);
    FillArabicForms(f, data);
    f.Line(3);
    DeriveJoining(f, data);
    f.Line(4);
    FillThai(f, data);
    f.Line(5);
    FillMirrors(f, data);
    return f.Return(data);
}
