// The Unicode tables that the library state builds at start-up for the
// markup parser and the font importers: the glyph property maps
// (bidirectional classes, mirroring, Arabic joining forms, Thai classes).
// The bidirectional classes are filled, one entry per code point; the other
// maps are made empty until right-to-left text comes. The Krutidev tables
// are in ruzovazo_krutidev_maps.cpp.
#include "textlib/parser/ruzovazo_glyph_data.h"

#include <cstdint>

#include "textlib/textlib.h"

VNL_FUNC(ds_map_create);
VNL_FUNC(ds_map_set);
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
    return f.Return(data);
}
