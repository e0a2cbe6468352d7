// The matrix built-ins: script matrices are arrays of 16 reals, row-major for
// row vectors (translation in 12, 13, 14), computed in 32-bit floats. They
// read and set the pipeline's view, projection and world matrices, build,
// multiply, invert and transform, and keep a script-side matrix stack that
// has nothing to do with the pipeline.
#include <cmath>
#include <cstdint>

#include "runner/core/log.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/gfx/builtins_3d.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/viewport.h"

namespace {

// Pi divided by 180, in single precision like the rest of the matrix math; scripts pass degrees,
// and 90 becomes about 1.5708.
constexpr float kDegToRad = 0.017453292f;
// Highest index the top may reach, not the number of slots: slot 0 is the base, so 50 pushes fit
// above it.
constexpr int32_t kStackTop = 50;

// The stack lives in static storage: its base holds zeros until the first
// clear (or a pop below the base).
struct MatrixStack {
    // One slot more than kStackTop, because entries[kStackTop] is itself a valid top. The slots
    // from 0 to top are live; those above hold leftovers that a push overwrites before the top
    // reaches them.
    Matrix4 entries[kStackTop + 1];
    int32_t top;
};
// One stack for the whole program, so its contents persist from one built-in call to the next.
// While the base is still zeros, a pushed matrix is multiplied by zeros and yields zeros, so a
// script clears or sets the stack before its first push.
MatrixStack g_stack{};

bool IsArray(const RValue* value) { return RValue_Kind(value) == VALUE_ARRAY; }
// The kind is tested first, so the length is asked only of a real array.
bool IsArrayOf(const RValue* value, int32_t length) { return IsArray(value) && Array_Length(value) == length; }

// The 16 elements of an array already checked to hold 16.
Matrix4 ReadMatrix(const RValue* value) {
    // Works on a local copy, which is why a builder may write its answer into the same array it
    // read its input from.
    Matrix4 m{};
    float* out = &m.m[0][0];
    for (int32_t i = 0; i < 16; ++i) out[i] = float(RValue_ToReal(Array_GetElement(value, i)));
    return m;
}

// Stores count values into an existing array of exactly count elements.
void StoreInto(RValue* target, const float* values, int32_t count) {
    // Writes the elements in place, so whoever holds this array sees the new values. There is no
    // bounds check here: callers compare the length with count beforehand.
    for (int32_t i = 0; i < count; ++i) RValue_AssignReal(&target->arr->items[i], double(values[i]));
}

void NewArray(RValue& result, const float* values, int32_t count) {
    // Sixteen is the largest count this buffer can take; callers pass 3, 4 or 16.
    double reals[16];
    for (int32_t i = 0; i < count; ++i) reals[i] = double(values[i]);
    Array_FromReals(&result, reals, count);
}

// The answer of a builder: into the optional result array at position
// resultIndex (then undefined), else a new array. A given result array
// of other than 16 elements raises "<name>::Illegal result matrix, ...".
void Answer(RValue& result, const Matrix4& m, int argc, RValue* args, int resultIndex, const char* name) {
    // The result array is optional and comes last, so its presence follows from argc alone. With
    // resultIndex 9, nine arguments give a new array and ten write into args[9].
    if (argc > resultIndex) {
        RValue* target = &args[resultIndex];
        if (!IsArrayOf(target, 16)) {
            Core_RaiseError("%s::Illegal result matrix, expecting an array with 16 elements", name);
            return;
        }
        StoreInto(target, &m.m[0][0], 16);
        RValue_InitUndefined(&result);
        return;
    }
    NewArray(result, &m.m[0][0], 16);
}

float F(RValue* args, int i) { return float(RValue_ToReal(&args[i])); }

// True when argc is one of the two accepted counts; raises otherwise.
bool CountIs(int argc, int a, int b, const char* name) {
    // Callers return at once on false, so no argument beyond argc is read after a wrong count.
    if (argc == a || argc == b) return true;
    Core_RaiseError("%s::Illegal argument count expected %d or %d got %d", name, a, b, argc);
    return false;
}

// A type code 0 (view), 1 (projection) or 2 (world); raises otherwise.
bool MatrixType(RValue* args, int* type) {
    const double code = RValue_ToReal(&args[0]);
    // Written as a negated range test so that NaN, which fails both comparisons, is refused as
    // well. Fractions pass and are cut down by the cast: 2.9 selects 2, while -0.5 is refused.
    if (!(code >= 0.0 && code < 3.0)) {
        Core_RaiseError("Illegal matrix type");
        return false;
    }
    *type = int(code);
    return true;
}

// Gives each built-in the same signature, as the row table at the end requires. The two instance
// parameters stay unnamed because nothing here depends on the calling instance.
#define BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

BUILTIN(F_MatrixGet) {
    if (!CountIs(argc, 1, 2, "matrix_get")) return;
    int type = 0;
    if (!MatrixType(args, &type)) return;
    Matrix4 m;
    GR_GetMatrix(type, &m);
    Answer(result, m, argc, args, 1, "matrix_get");
}

BUILTIN(F_MatrixSet) {
    (void)result;
    if (argc < 2) {
        Core_RaiseError("Illegal argument type, expecting matrix");
        return;
    }
    int type = 0;
    if (!MatrixType(args, &type)) return;
    if (!IsArray(&args[1])) {
        Core_RaiseError("Illegal argument type, expecting matrix");
        return;
    }
    // Tested apart from the kind so that a non-array and an array of the wrong size raise
    // different messages.
    if (Array_Length(&args[1]) != 16) {
        Core_RaiseError("Illegal matrix");
        return;
    }
    const Matrix4 m = ReadMatrix(&args[1]);
    GR_SetMatrix(type, m);
    // The view region is derived from view and projection only, so a new world matrix leaves it as
    // it is.
    if (type == MATRIX_WORLD) return;
    // The view region sees the projection with y pointing down the screen.
    Matrix4 flip = Matrix_Identity();
    // Flips y in a local copy of the projection only; the matrix handed to GR_SetMatrix keeps its
    // own sign. As the second factor it acts after the projection, turning a projected y of 0.5
    // into -0.5.
    flip.m[1][1] = -1.0f;
    Matrix4 view, projection;
    GR_GetMatrix(MATRIX_VIEW, &view);
    GR_GetMatrix(MATRIX_PROJECTION, &projection);
    // The matrix just set is taken straight from the argument and replaces the fetched one, so the
    // region is computed from exactly what the script passed, paired with the other current
    // matrix.
    if (type == MATRIX_VIEW) view = m;
    else projection = m;
    Matrix_Product(&projection, projection, flip);
    GR_UpdateViewRegion(view, projection, nullptr, nullptr);
}

BUILTIN(F_MatrixBuildIdentity) {
    (void)argc, (void)args;
    const Matrix4 m = Matrix_Identity();
    NewArray(result, &m.m[0][0], 16);
}

// Arguments are position (0 to 2), angles in degrees (3 to 5) and scale (6 to 8). Multiplied out
// for row vectors, a vertex is rotated about y, then x, then z, then scaled along the final axes,
// then moved. Changing that order changes every matrix that combines these steps.
BUILTIN(F_MatrixBuild) {
    if (!CountIs(argc, 9, 10, "matrix_build")) return;
    // The angles enter negated; each column carries its own scale.
    const float ax = -F(args, 3) * kDegToRad, ay = -F(args, 4) * kDegToRad, az = -F(args, 5) * kDegToRad;
    const float sx = std::sin(ax), cx = std::cos(ax), sy = std::sin(ay), cy = std::cos(ay);
    const float sz = std::sin(az), cz = std::cos(az);
    const float kx = F(args, 6), ky = F(args, 7), kz = F(args, 8);
    Matrix4 m{};
    m.m[0][0] = (cz * cy - sx * sz * sy) * kx;
    m.m[0][1] = (sz * cy + sx * cz * sy) * ky;
    m.m[0][2] = -sy * cx * kz;
    m.m[1][0] = -sz * cx * kx;
    m.m[1][1] = cz * cx * ky;
    m.m[1][2] = sx * kz;
    m.m[2][0] = (sx * sz * cy + cz * sy) * kx;
    m.m[2][1] = (sz * sy - sx * cz * cy) * ky;
    m.m[2][2] = cy * cx * kz;
    // The translation is stored unscaled, since the scale factors touch only the upper three rows.
    m.m[3][0] = F(args, 0);
    m.m[3][1] = F(args, 1);
    m.m[3][2] = F(args, 2);
    m.m[3][3] = 1.0f;
    Answer(result, m, argc, args, 9, "matrix_build");
}

BUILTIN(F_MatrixBuildLookAt) {
    if (!CountIs(argc, 9, 10, "matrix_build_lookat")) return;
    // The nine numbers are three points or directions in a row: eye, target, up. A result array,
    // if given, follows at index 9.
    const float eye[3] = {F(args, 0), F(args, 1), F(args, 2)};
    const float target[3] = {F(args, 3), F(args, 4), F(args, 5)};
    const float up[3] = {F(args, 6), F(args, 7), F(args, 8)};
    Matrix4 m;
    Matrix_BuildLookAt(&m, eye, target, up);
    Answer(result, m, argc, args, 9, "matrix_build_lookat");
}

BUILTIN(F_MatrixBuildOrtho) {
    if (!CountIs(argc, 4, 5, "matrix_build_projection_ortho")) return;
    Matrix4 m;
    Matrix_BuildOrtho(&m, F(args, 0), F(args, 1), F(args, 2), F(args, 3));
    Answer(result, m, argc, args, 4, "matrix_build_projection_ortho");
}

BUILTIN(F_MatrixBuildPerspective) {
    if (!CountIs(argc, 4, 5, "matrix_build_projection_perspective")) return;
    // Compared after conversion to float, so a value too small for 32 bits, such as 1e-50, counts
    // as zero and is refused too.
    if (F(args, 0) == 0.0f || F(args, 1) == 0.0f) {
        Core_RaiseError("matrix_build_projection_perspective() - can't have width or height of zero");
        return;
    }
    Matrix4 m;
    Matrix_BuildPerspective(&m, F(args, 0), F(args, 1), F(args, 2), F(args, 3));
    Answer(result, m, argc, args, 4, "matrix_build_projection_perspective");
}

BUILTIN(F_MatrixBuildPerspectiveFov) {
    if (!CountIs(argc, 4, 5, "matrix_build_projection_perspective_fov")) return;
    if (F(args, 0) == 0.0f || F(args, 1) == 0.0f) {
        Core_RaiseError("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
        return;
    }
    Matrix4 m;
    // Only the field of view is an angle and is converted; 60 degrees goes in as about 1.0472.
    // Aspect and the two remaining values pass through unchanged.
    Matrix_BuildPerspectiveFov(&m, F(args, 0) * kDegToRad, F(args, 1), F(args, 2), F(args, 3));
    Answer(result, m, argc, args, 4, "matrix_build_projection_perspective_fov");
}

BUILTIN(F_MatrixMultiply) {
    if (argc != 2 && argc != 3) {
        Core_RaiseError("Illegal argument count expected 2 or 3 got %d", argc);
        return;
    }
    if (!IsArray(&args[0]) || !IsArray(&args[1])) {
        Core_RaiseError("Illegal argument type expected array");
        return;
    }
    if (Array_Length(&args[0]) != 16 || Array_Length(&args[1]) != 16) {
        Core_RaiseError("Illegal matrix expected array with 16 elements");
        return;
    }
    Matrix4 m;
    // With row vectors the first argument applies first: multiplying a rotation by a translation
    // rotates a vertex and then moves it. Both operands are copies, so the result array may be one
    // of the inputs.
    Matrix_Product(&m, ReadMatrix(&args[0]), ReadMatrix(&args[1]));
    Answer(result, m, argc, args, 2, "matrix_multiply");
}

BUILTIN(F_MatrixInverse) {
    if (argc != 1 && argc != 2) {
        Core_RaiseError("matrix_inverse: Illegal argument count expected 1 got %d", argc);
        return;
    }
    if (!IsArray(&args[0])) {
        Core_RaiseError("matrix_inverse: Illegal argument type expected array");
        return;
    }
    if (Array_Length(&args[0]) != 16) {
        Core_RaiseError("matrix_inverse: Illegal matrix expected array with 16 elements");
        return;
    }
    // Checked before inverting, so an unfit result array raises even when the matrix turns out to
    // have no inverse.
    if (argc == 2 && !IsArrayOf(&args[1], 16)) {
        Core_RaiseError("matrix_inverse::Illegal result matrix, expecting an array with 16 elements");
        return;
    }
    Matrix4 m = ReadMatrix(&args[0]);
    // When the inversion fails, neither the result value nor the given result array is written,
    // and no error is raised here.
    if (!Matrix_Invert(&m)) return;
    Answer(result, m, argc, args, 1, "matrix_inverse");
}

// Four arguments transform a point with w taken as 1 and give three numbers. Five or six give four
// numbers, the fifth argument being either w or the result array. Any other count returns without
// an error.
BUILTIN(F_MatrixTransformVertex) {
    if (argc < 4 || argc > 6) return;
    if (!IsArrayOf(&args[0], 16)) {
        Core_RaiseError("Illegal argument type");
        return;
    }
    const Matrix4 matrix = ReadMatrix(&args[0]);
    const float* m = &matrix.m[0][0];
    const float x = F(args, 1), y = F(args, 2), z = F(args, 3);
    if (argc == 4) {
        const float out[3] = {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                              m[2] * x + m[6] * y + m[10] * z + m[14]};
        NewArray(result, out, 3);
        return;
    }
    // A fifth argument that is the result array leaves w at 1.
    RValue* target = IsArray(&args[argc - 1]) ? &args[argc - 1] : nullptr;
    const RValue* wArg = &args[4];
    // The pointer comparison tells the two five-argument forms apart: an array in args[4] is both
    // target and wArg. For a matrix that moves x by 10, x = 5 gives 15 with w at 1, but stays 5
    // with w at 0, as suits a direction.
    const float w = (RValue_Kind(wArg) == VALUE_UNDEFINED || wArg == target) ? 1.0f : F(args, 4);
    if (target != nullptr && Array_Length(target) != 4) {
        Core_RaiseError("matrix_transform_vertex::Illegal result matrix, expecting an array with 4 elements");
        return;
    }
    const float out[4] = {m[0] * x + m[4] * y + m[8] * z + m[12] * w, m[1] * x + m[5] * y + m[9] * z + m[13] * w,
                          m[2] * x + m[6] * y + m[10] * z + m[14] * w, m[3] * x + m[7] * y + m[11] * z + m[15] * w};
    if (target != nullptr) {
        StoreInto(target, out, 4);
        return;
    }
    NewArray(result, out, 4);
}

BUILTIN(F_MatrixStackPush) {
    (void)result;
    // Every refusal is decided before the top moves, so a refused push
    // leaves the stack as it was.
    if (g_stack.top >= kStackTop) {
        Core_RaiseError("matrix_stack_push() - stack is full");
        return;
    }
    if (argc == 0) {
        // A push without arguments duplicates the top, which lets a script change the copy and pop
        // back to the original.
        g_stack.entries[g_stack.top + 1] = g_stack.entries[g_stack.top];
        ++g_stack.top;
        return;
    }
    if (!IsArray(&args[0])) {
        Core_RaiseError("matrix_stack_push() - argument must be matrix");
        return;
    }
    if (Array_Length(&args[0]) != 16) {
        Core_RaiseError("matrix_stack_push() - matrix not valid");
        return;
    }
    // Pushed matrices apply innermost first.
    Matrix_Product(&g_stack.entries[g_stack.top + 1], ReadMatrix(&args[0]), g_stack.entries[g_stack.top]);
    ++g_stack.top;
}

BUILTIN(F_MatrixStackPop) {
    (void)result, (void)argc, (void)args;
    if (g_stack.top > 0) {
        --g_stack.top;
        return;
    }
    // A pop at the base is no error: the top stays 0 and the base becomes identity, discarding
    // whatever matrix was set there.
    g_stack.entries[0] = Matrix_Identity();
}

BUILTIN(F_MatrixStackSet) {
    (void)result;
    if (argc != 1 || !IsArray(&args[0])) {
        Core_RaiseError("matrix_stack_set() - expects matrix");
        return;
    }
    if (Array_Length(&args[0]) != 16) {
        Core_RaiseError("matrix_stack_set() - Illegal matrix");
        return;
    }
    // Replaces the top outright, without multiplying by the entry below, and leaves the depth
    // unchanged.
    g_stack.entries[g_stack.top] = ReadMatrix(&args[0]);
}

BUILTIN(F_MatrixStackClear) {
    (void)result, (void)argc, (void)args;
    g_stack.top = 0;
    // Resetting the base is enough, because higher slots are written by a push before they can be
    // read.
    g_stack.entries[0] = Matrix_Identity();
}

BUILTIN(F_MatrixStackTop) {
    (void)argc, (void)args;
    // Hands out a new array, so a script that edits it does not alter the stack.
    NewArray(result, &g_stack.entries[g_stack.top].m[0][0], 16);
}

BUILTIN(F_MatrixStackIsEmpty) {
    (void)argc, (void)args;
    // Empty means that only the base is left, even when matrix_stack_set has put a matrix there.
    RValue_InitReal(&result, g_stack.top == 0 ? 1.0 : 0.0);
}

// Rows marked -1 belong to functions that accept more than one argument count and examine argc
// themselves; the others state their single count.
const BuiltinRow kMatrixRows[] = {
    {"matrix_get", -1, F_MatrixGet},
    {"matrix_set", 2, F_MatrixSet},
    {"matrix_build_identity", 0, F_MatrixBuildIdentity},
    {"matrix_build", -1, F_MatrixBuild},
    {"matrix_build_lookat", -1, F_MatrixBuildLookAt},
    {"matrix_build_projection_ortho", -1, F_MatrixBuildOrtho},
    {"matrix_build_projection_perspective", -1, F_MatrixBuildPerspective},
    {"matrix_build_projection_perspective_fov", -1, F_MatrixBuildPerspectiveFov},
    {"matrix_multiply", -1, F_MatrixMultiply},
    {"matrix_inverse", -1, F_MatrixInverse},
    {"matrix_transform_vertex", -1, F_MatrixTransformVertex},
    {"matrix_stack_push", -1, F_MatrixStackPush},
    {"matrix_stack_pop", 0, F_MatrixStackPop},
    {"matrix_stack_set", 1, F_MatrixStackSet},
    {"matrix_stack_clear", 0, F_MatrixStackClear},
    {"matrix_stack_top", 0, F_MatrixStackTop},
    {"matrix_stack_is_empty", 0, F_MatrixStackIsEmpty},
};

}  // namespace

// The span refers to a table in static storage, so it stays valid after the call returns.
std::span<const BuiltinRow> Builtins_MatrixRows() { return kMatrixRows; }
