// The Krutidev lookup and matra tables and the two builders that the
// library state calls once at start-up: __ruzovazo_krutidev_lookup_map_initialize
// (a ds_map from packed source keys to arrays of Krutidev character codes)
// and __ruzovazo_krutidev_matra_lookup_map_initialize (a ds_map from matra
// code points to true).
#include "textlib/parser/ruzovazo_krutidev_maps.h"

#include <iterator>

#include "textlib/textlib.h"

VNL_GLOBAL(__ruzovazo_krutidev_lookup_map_initialize);
VNL_GLOBAL(__ruzovazo_krutidev_matra_lookup_map_initialize);
VNL_FUNC(array_push);
VNL_FUNC(ds_map_create);
VNL_FUNC(ds_map_set);

namespace textlib {

namespace {

// Rows 0 to 26: punctuation, digits and x; 27 to 38: nukta letters; 39 to
// 75: conjuncts and r-forms; 76 to 86: independent vowels; 87 to 151:
// consonants, each half form next to its full form; 152 to 168: U+0911,
// the vowel signs and the other signs.
constexpr KrutidevRow kLookupTable[] = {
    {{0x2018}, {94}},  // 0 ‘
    {{0x2019}, {42}},  // 1 ’
    {{0x201C}, {222}},  // 2 “
    {{0x201D}, {223}},  // 3 ”
    {{0x0028}, {188}},  // 4 (
    {{0x0029}, {189}},  // 5 )
    {{0x007B}, {191}},  // 6 {
    {{0x007D}, {192}},  // 7 }
    {{0x003D}, {190}},  // 8 =
    {{0x0964}, {65}},  // 9 ।
    {{0x003F}, {92}},  // 10 ?
    {{0x002D}, {38}},  // 11 -
    {{0x00B5}, {38}},  // 12 µ
    {{0x0970}, {338}},  // 13 ॰
    {{0x002C}, {93}},  // 14 ,
    {{0x002E}, {45}},  // 15 .
    {{0x0966}, {229}},  // 16 ०
    {{0x0967}, {402}},  // 17 १
    {{0x0968}, {8222}},  // 18 २
    {{0x0969}, {8230}},  // 19 ३
    {{0x096A}, {8224}},  // 20 ४
    {{0x096B}, {8225}},  // 21 ५
    {{0x096C}, {710}},  // 22 ६
    {{0x096D}, {8240}},  // 23 ७
    {{0x096E}, {352}},  // 24 ८
    {{0x096F}, {8249}},  // 25 ९
    {{0x0078}, {219}},  // 26 x
    {{0x092B, 0x093C, 0x094D}, {182}},  // 27 फ़्
    {{0x0915, 0x093C}, {100}},  // 28 क़
    {{0x0916, 0x093C}, {91, 107}},  // 29 ख़
    {{0x0917, 0x093C}, {120}},  // 30 ग़
    {{0x091C, 0x093C, 0x094D}, {84}},  // 31 ज़्
    {{0x091C, 0x093C}, {116}},  // 32 ज़
    {{0x0921, 0x093C}, {77, 43}},  // 33 ड़
    {{0x0922, 0x093C}, {60, 43}},  // 34 ढ़
    {{0x092B, 0x093C}, {81}},  // 35 फ़
    {{0x092F, 0x093C}, {59}},  // 36 य़
    {{0x0931}, {106}},  // 37 ऱ
    {{0x0929}, {117}},  // 38 ऩ
    {{0x0924, 0x094D, 0x0924, 0x094D}, {217}},  // 39 त्त्
    {{0x0924, 0x094D, 0x0924}, {217, 107}},  // 40 त्त
    {{0x0915, 0x094D, 0x0924}, {68, 114}},  // 41 क्त
    {{0x0926, 0x0943}, {8211}},  // 42 दृ
    {{0x0915, 0x0943}, {8212}},  // 43 कृ
    {{0x0939, 0x094D, 0x0928}, {224}},  // 44 ह्न
    {{0x0939, 0x094D, 0x092F}, {225}},  // 45 ह्य
    {{0x0939, 0x0943}, {226}},  // 46 हृ
    {{0x0939, 0x094D, 0x092E}, {227}},  // 47 ह्म
    {{0x0939, 0x094D, 0x0930}, {186, 122}},  // 48 ह्र
    {{0x0939, 0x094D}, {186}},  // 49 ह्
    {{0x0926, 0x094D, 0x0926}, {237}},  // 50 द्द
    {{0x0915, 0x094D, 0x0937, 0x094D}, {123}},  // 51 क्ष्
    {{0x0915, 0x094D, 0x0937}, {123, 107}},  // 52 क्ष
    {{0x0924, 0x094D, 0x0930, 0x094D}, {171}},  // 53 त्र्
    {{0x0924, 0x094D, 0x0930}, {61}},  // 54 त्र
    {{0x091C, 0x094D, 0x091E}, {75}},  // 55 ज्ञ
    {{0x091B, 0x094D, 0x092F}, {78, 238}},  // 56 छ्य
    {{0x091F, 0x094D, 0x092F}, {86, 238}},  // 57 ट्य
    {{0x0920, 0x094D, 0x092F}, {66, 238}},  // 58 ठ्य
    {{0x0921, 0x094D, 0x092F}, {77, 238}},  // 59 ड्य
    {{0x0922, 0x094D, 0x092F}, {60, 238}},  // 60 ढ्य
    {{0x0926, 0x094D, 0x092F}, {124}},  // 61 द्य
    {{0x0926, 0x094D, 0x0935}, {125}},  // 62 द्व
    {{0x0936, 0x094D, 0x0930}, {74}},  // 63 श्र
    {{0x091F, 0x094D, 0x0930}, {86, 170}},  // 64 ट्र
    {{0x0921, 0x094D, 0x0930}, {77, 170}},  // 65 ड्र
    {{0x0922, 0x094D, 0x0930}, {60, 170, 170}},  // 66 ढ्र
    {{0x091B, 0x094D, 0x0930}, {78, 170}},  // 67 छ्र
    {{0x0915, 0x094D, 0x0930}, {216}},  // 68 क्र
    {{0x092B, 0x094D, 0x0930}, {221}},  // 69 फ्र
    {{0x0926, 0x094D, 0x0930}, {230}},  // 70 द्र
    {{0x092A, 0x094D, 0x0930}, {231}},  // 71 प्र
    {{0x0917, 0x094D, 0x0930}, {120, 122}},  // 72 ग्र
    {{0x0930, 0x0941}, {35}},  // 73 रु
    {{0x0930, 0x0942}, {58}},  // 74 रू
    {{0x094D, 0x0930}, {122}},  // 75 ्र
    {{0x0913}, {118, 107, 115}},  // 76 ओ
    {{0x0914}, {118, 107, 83}},  // 77 औ
    {{0x0906}, {118, 107}},  // 78 आ
    {{0x0905}, {118}},  // 79 अ
    {{0x0908}, {98, 90}},  // 80 ई
    {{0x0907}, {98}},  // 81 इ
    {{0x0909}, {109}},  // 82 उ
    {{0x090A}, {197}},  // 83 ऊ
    {{0x0910}, {44, 115}},  // 84 ऐ
    {{0x090F}, {44}},  // 85 ए
    {{0x090B}, {95}},  // 86 ऋ
    {{0x0915, 0x094D}, {68}},  // 87 क्
    {{0x0915}, {100}},  // 88 क
    {{0x0915, 0x094D, 0x0915}, {244}},  // 89 क्क
    {{0x0916, 0x094D}, {91}},  // 90 ख्
    {{0x0916}, {91, 107}},  // 91 ख
    {{0x0917, 0x094D}, {88}},  // 92 ग्
    {{0x0917}, {120}},  // 93 ग
    {{0x0918, 0x094D}, {63}},  // 94 घ्
    {{0x0918}, {63, 107}},  // 95 घ
    {{0x0919}, {179}},  // 96 ङ
    {{0x091A, 0x0948}, {112, 107, 83}},  // 97 चै
    {{0x091A, 0x094D}, {80}},  // 98 च्
    {{0x091A}, {112}},  // 99 च
    {{0x091B}, {78}},  // 100 छ
    {{0x091C, 0x094D}, {84}},  // 101 ज्
    {{0x091C}, {116}},  // 102 ज
    {{0x091D, 0x094D}, {247}},  // 103 झ्
    {{0x091D}, {62}},  // 104 झ
    {{0x091E}, {165}},  // 105 ञ
    {{0x091F, 0x094D, 0x091F}, {234}},  // 106 ट्ट
    {{0x091F, 0x094D, 0x0920}, {235}},  // 107 ट्ठ
    {{0x091F}, {86}},  // 108 ट
    {{0x0920}, {66}},  // 109 ठ
    {{0x0921, 0x094D, 0x0921}, {236}},  // 110 ड्ड
    {{0x0921, 0x094D, 0x0922}, {239}},  // 111 ड्ढ
    {{0x0921}, {77}},  // 112 ड
    {{0x0922}, {60}},  // 113 ढ
    {{0x0923, 0x094D}, {46}},  // 114 ण्
    {{0x0923}, {46, 107}},  // 115 ण
    {{0x0924, 0x094D}, {82}},  // 116 त्
    {{0x0924}, {114}},  // 117 त
    {{0x0925, 0x094D}, {70}},  // 118 थ्
    {{0x0925}, {70, 107}},  // 119 थ
    {{0x0926, 0x094D, 0x0927}, {41}},  // 120 द्ध
    {{0x0926}, {110}},  // 121 द
    {{0x0927, 0x094D}, {47}},  // 122 ध्
    {{0x0927}, {47, 107}},  // 123 ध
    {{0x0928, 0x094D}, {85}},  // 124 न्
    {{0x0928}, {117}},  // 125 न
    {{0x092E, 0x094D, 0x092E, 0x094D}, {69, 101, 126}},  // 126 म्म्
    {{0x092A, 0x094D}, {73}},  // 127 प्
    {{0x092A}, {105}},  // 128 प
    {{0x092B, 0x094D}, {182}},  // 129 फ्
    {{0x092B}, {81}},  // 130 फ
    {{0x092C, 0x094D}, {67}},  // 131 ब्
    {{0x092C}, {99}},  // 132 ब
    {{0x092D, 0x094D}, {72}},  // 133 भ्
    {{0x092D}, {72, 107}},  // 134 भ
    {{0x092E, 0x094D}, {69}},  // 135 म्
    {{0x092E}, {101}},  // 136 म
    {{0x092F, 0x094D}, {184}},  // 137 य्
    {{0x092F}, {59}},  // 138 य
    {{0x0930}, {106}},  // 139 र
    {{0x0932, 0x094D}, {89}},  // 140 ल्
    {{0x0932}, {121}},  // 141 ल
    {{0x0933}, {71}},  // 142 ळ
    {{0x0935, 0x094D}, {79}},  // 143 व्
    {{0x0935}, {111}},  // 144 व
    {{0x0936, 0x094D}, {39}},  // 145 श्
    {{0x0936}, {39, 107}},  // 146 श
    {{0x0937, 0x094D}, {34}},  // 147 ष्
    {{0x0937}, {34, 107}},  // 148 ष
    {{0x0938, 0x094D}, {76}},  // 149 स्
    {{0x0938}, {108}},  // 150 स
    {{0x0939}, {103}},  // 151 ह
    {{0x0911}, {118, 8218}},  // 152 ऑ
    {{0x0949}, {8218}},  // 153 ॉ
    {{0x094B}, {107, 115}},  // 154 ो
    {{0x094C}, {107, 83}},  // 155 ौ
    {{0x093E}, {107}},  // 156 ा
    {{0x0940}, {104}},  // 157 ी
    {{0x0941}, {113}},  // 158 ु
    {{0x0942}, {119}},  // 159 ू
    {{0x0943}, {96}},  // 160 ृ
    {{0x0947}, {115}},  // 161 े
    {{0x0948}, {83}},  // 162 ै
    {{0x0902}, {97}},  // 163 ं
    {{0x0901}, {161}},  // 164 ँ
    {{0x0903}, {37}},  // 165 ः
    {{0x0945}, {87}},  // 166 ॅ
    {{0x093D}, {183}},  // 167 ऽ
    {{0x094D}, {126}},  // 168 ्
};
static_assert(std::size(kLookupTable) == 169);

// The ASCII colon stands where one might expect the visarga.
constexpr int32_t kMatraCodes[] = {58,     0x0901, 0x0902, 0x093E, 0x093F, 0x0940, 0x0941,
                                   0x0942, 0x0943, 0x0945, 0x0947, 0x0948, 0x094B, 0x094C};
static_assert(std::size(kMatraCodes) == 14);

}  // namespace

std::span<const KrutidevRow> KrutidevLookupTable() { return kLookupTable; }
std::span<const int32_t> KrutidevMatraCodes() { return kMatraCodes; }

int64_t PackKrutidevKey(std::span<const int32_t> codes) {
    uint64_t key = 0;
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) key = (key << 16) | uint64_t(uint32_t(*code) & 0xFFFF);
    return int64_t(key);
}

}  // namespace textlib

// function __ruzovazo_krutidev_lookup_map_initialize(): a new lookup map.
RValue* vnl_Script___ruzovazo_krutidev_lookup_map_initialize(CInstance* self, CInstance* other, RValue* result,
                                                             int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_krutidev_lookup_map_initialize", self, other, result, argc, argv);
    const vnl::Value map = vnl::Call(f, vnl_fn_ds_map_create);
    f.Line(1);
    for (const textlib::KrutidevRow& row : textlib::KrutidevLookupTable()) {
        const vnl::Value key = vnl::Value::Adopt(RValue_MakeInt64(textlib::PackKrutidevKey(textlib::RowCodes(row.source))));
        const vnl::Value value = vnl::Array(f, {});
        for (int32_t code : textlib::RowCodes(row.krutidev)) vnl::Call(f, vnl_fn_array_push, value, code);
        vnl::Call(f, vnl_fn_ds_map_set, map, key, value);
    }
    return f.Return(map);
}

// function __ruzovazo_krutidev_matra_lookup_map_initialize(): a new matra map.
RValue* vnl_Script___ruzovazo_krutidev_matra_lookup_map_initialize(CInstance* self, CInstance* other,
                                                                   RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_krutidev_matra_lookup_map_initialize", self, other, result, argc,
                       argv);
    const vnl::Value map = vnl::Call(f, vnl_fn_ds_map_create);
    for (int32_t code : textlib::KrutidevMatraCodes()) vnl::Call(f, vnl_fn_ds_map_set, map, code, true);
    return f.Return(map);
}

RUZOVAZO_GLOBAL_BINDING(__ruzovazo_krutidev_lookup_map_initialize)
RUZOVAZO_GLOBAL_BINDING(__ruzovazo_krutidev_matra_lookup_map_initialize)
