// The small utilities the rest of the library shares: the font registry's
// one lookup, the library's own random sequence, an array search, the
// Krutidev tag test and the inverse of a 4x4 matrix.
#include <cmath>

#include "runner/core/value_ops.h"
#include "textlib/textlib.h"

// Each function here is called by scripts through the runner's calling convention and answers
// through its ScriptScope. The font lookup and the random sequence keep a static on their own
// script: the first holds the library state's font map, the second the last number drawn, so the
// result of a draw depends on the draws before it. The search, the tag test and the matrix inverse
// keep nothing between calls and work from their arguments alone.
VNL_VAR(__font_data_map);
VNL_VAR(__vnMightRemoveUnusedAssets);
VNL_VAR(_font_data_map);
VNL_VAR(_lcg);
VNL_FUNC(array_create);
VNL_FUNC(array_length);
VNL_FUNC(asset_get_tags);
VNL_FUNC(date_current_datetime);
VNL_FUNC(ds_map_find_value);
VNL_FUNC(is_array);
VNL_FUNC(string);

namespace ruzovazo_utilities {

// The comparison is case-sensitive, so each accepted spelling has its own entry: "ruzovazo
// Krutidev", with a small r and a capital K, is in none of them and does not match.
constexpr const char* kKrutidevTags[] = {"ruzovazo krutidev", "Ruzovazo krutidev", "Ruzovazo Krutidev"};

}  // namespace ruzovazo_utilities

// function __ruzovazo_get_font_data(name): the font record registered under
// the name as given; an unknown name is a fatal error.
RValue* vnl_Script___ruzovazo_get_font_data(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                            RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_get_font_data", self, other, result, argc, argv);
    // The map is taken from the library state on the first call and kept as a static; fonts
    // registered later are still found because the state keeps using that same map.
    const vnl::Value fonts = textlib::SystemStatic(f, vnl_self_vnl_Script___ruzovazo_get_font_data,
                                                   vnl_var__font_data_map, vnl_var___font_data_map);
    const vnl::Value name = f.Arg(0);
    f.Line(1);
    const vnl::Value data = vnl::Call(f, vnl_fn_ds_map_find_value, fonts, name);
    // ds_map_find_value answers undefined for a missing key, so a name stored with an undefined
    // value would be reported as unknown too.
    if (data.IsUndefined()) {
        f.Line(2);
        // The name goes through string() first, so that an argument that is not a string can still
        // be shown in the message.
        std::string message = std::string("Font \"") + vnl::Call(f, vnl_fn_string, name).Text() + "\" not recognised";
        // The hint about stripped assets is added only when the version rule has set this flag on
        // the state, so ApplyRuntimeVersion must have run for it to mean anything.
        if (vnl::Member(textlib::System(f), vnl_var___vnMightRemoveUnusedAssets).Bool()) {
            message +=
                "\nThis may indicate that unused assets have been stripped from the project\nPlease untick "
                "\"Automatically remove unused assets when compiling\" in Game Options";
        }
        textlib::Error(f, {message});
        // Reached only when Error comes back, which it does not do while a game is loaded; the
        // caller then gets no font record.
        return f.Return();
    }
    return f.Return(data);
}

// function __ruzovazo_random(): Lehmer's generator (48271, 2^31 - 1) on
// doubles, seeded once from the date x 100; a real in [0, 1).
RValue* vnl_Script___ruzovazo_random(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                     RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_random", self, other, result, argc, argv);
    const vnl::Value statics = vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_random);
    // The seed is taken only while the static is missing. Reseeding on each call would give calls
    // made at the same clock reading the same number.
    if (!vnl::HasMember(statics, vnl_var__lcg)) {
        vnl::SetMember(statics, vnl_var__lcg, vnl::Call(f, vnl_fn_date_current_datetime).Real() * 100);
    }
    f.Line(1);
    // For whole states the product stays below 48271 x 2^31, about 1.04e14, which a double holds
    // exactly (its limit is 2^53), so fmod loses nothing. A state of 1 becomes 48271, and a state
    // of 0 would stay 0 for good.
    const double lcg = std::fmod(48271 * vnl::Member(statics, vnl_var__lcg).Real(), 2147483647.0);
    vnl::SetMember(statics, vnl_var__lcg, lcg);
    // The state is less than 2^31 - 1 and is divided by 2^31, so the answer stays below 1. A state
    // of 48271 gives about 0.0000225.
    return f.Return(lcg / 2147483648.0);
}

// function __ruzovazo_array_find_index(array, value): the first index whose
// element == value, or -1; a non-array counts as empty.
RValue* vnl_Script___ruzovazo_array_find_index(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                               RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_array_find_index", self, other, result, argc, argv);
    const vnl::Value array = f.Arg(0);
    const vnl::Value value = f.Arg(1);
    // The length is asked for only after is_array has said yes, so that a value such as undefined
    // leads to -1 instead of reaching array_length.
    const int32_t length =
        vnl::Call(f, vnl_fn_is_array, array).Bool() ? vnl::Call(f, vnl_fn_array_length, array).Int() : 0;
    f.Line(1);
    for (int32_t i = 0; i < length; ++i) {
        // The runner's own equality is used, so numbers match within its tolerance rather than bit
        // for bit. Searching [5, 7, 7] for 7 stops at index 1.
        if (RValue_Equal(vnl::Index(array, i).Raw(), value.Raw())) return f.Return(double(i));
    }
    return f.Return(-1.0);
}

// function __ruzovazo_asset_is_krutidev(asset, asset_type): whether one of
// the asset's tags is one of the three Krutidev tags, exactly.
RValue* vnl_Script___ruzovazo_asset_is_krutidev(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_asset_is_krutidev", self, other, result, argc, argv);
    // An asset without tags gives a count of 0, so both loops are skipped and the answer is false.
    const vnl::Value tags = vnl::Call(f, vnl_fn_asset_get_tags, f.Arg(0), f.Arg(1));
    const int32_t count = vnl::Call(f, vnl_fn_array_length, tags).Int();
    f.Line(1);
    for (int32_t i = 0; i < count; ++i) {
        const std::string tag = vnl::Index(tags, i).Text();
        for (const char* krutidev : ruzovazo_utilities::kKrutidevTags) {
            if (tag == krutidev) return f.Return(true);
        }
    }
    return f.Return(false);
}

// function __ruzovazo_matrix_inverse(matrix): the adjugate over the
// determinant as a new array; a determinant == 0 (within 1e-05) traces the
// warning and answers the argument itself.
RValue* vnl_Script___ruzovazo_matrix_inverse(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                             RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_matrix_inverse", self, other, result, argc, argv);
    const vnl::Value matrix = f.Arg(0);
    double m[16];
    // The elements are copied into doubles first, so the products below need no further reads of
    // the script array, and the argument is left unchanged.
    for (int32_t i = 0; i < 16; ++i) m[i] = vnl::Index(matrix, i).Real();
    f.Line(1);
    const vnl::Value inverse = vnl::Call(f, vnl_fn_array_create, 16);
    double r[16];
    // r collects the adjugate, that is the cofactors already transposed and not yet divided. The
    // entries 0, 4, 8 and 12 are the cofactors of m[0] to m[3], which the determinant needs below.
    r[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    r[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    r[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    r[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    r[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    r[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    r[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    r[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    r[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    r[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    r[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    r[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    r[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    r[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    r[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    r[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    f.Line(2);
    // This expands along the first four elements, reusing the cofactors already in r. For a
    // diagonal of 2, 2, 2, 1, r[0] is 4 and the other three are 0, so the determinant is 8.
    const double determinant = m[0] * r[0] + m[1] * r[4] + m[2] * r[8] + m[3] * r[12];
    // The tolerance also catches small scales: 0.02 on three axes gives a determinant of 0.000008,
    // which counts as zero here.
    if (RValue_Equal(vnl::Value(determinant).Raw(), vnl::Value(0.0).Raw())) {
        f.Line(3);
        textlib::Trace(f, {"Warning! Determinant of the matrix is zero"});
        return f.Return(matrix);
    }
    f.Line(4);
    // Dividing once and multiplying sixteen times is enough. In the diagonal example the scale is
    // 1/8, so r[0] = 4 becomes 0.5 and r[15] = 8 becomes 1.
    const double scale = 1 / determinant;
    for (int32_t i = 0; i < 16; ++i) textlib::SetIndex(f, inverse, i, r[i] * scale);
    return f.Return(inverse);
}
