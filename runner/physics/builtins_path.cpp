// The path_* built-ins over the path registry, path_start and path_end, and
// draw_path. A path argument is a path reference or a number; its index is
// checked against the registry's slots (except for path_exists and
// path_get_name), and an empty slot in range reads as a missing path.
#include "runner/physics/builtins_path.h"

#include "runner/core/arguments.h"
#include "runner/core/instance.h"
#include "runner/core/log.h"
#include "runner/core/reference.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_hooks.h"
#include "runner/physics/path_asset.h"
#include "runner/vm/function_registry.h"

namespace {

// The path index of argument i, range-checked unless skipCheck (-1 after
// the argument error).
int32_t PathIndex(RValue* args, int argc, int i, bool skipCheck = false) {
    // The slot count is asked for on every call, so a path added while the game runs is in range
    // at once.
    return Arg_GetRefIndexChecked(args, argc, i, int32_t(PATH_REF_TYPE), Path_Count(), nullptr, skipCheck, false);
}

// The path of argument i, or null when missing.
PathAsset* PathArg(RValue* args, int argc, int i) { return Path_Find(PathIndex(args, argc, i)); }

// Takes a double so that int32 indices, float coordinates and 0 or 1 answers all convert without
// loss.
void Real(RValue& result, double value) { RValue_InitReal(&result, value); }

// Expands to a bare function head, so a template line can stand in front of it, as with F_PathGet.
#define PATH_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
// The last cast has no semicolon; the place of use supplies it.
#define UNUSED_SELF \
    (void)self;     \
    (void)other

PATH_BUILTIN(F_PathAdd) {
    UNUSED_SELF;
    (void)argc;
    (void)args;
    // Packs the new index and the path type into one reference. The kind has to be set along with
    // v64, since the payload alone does not tell readers what it holds. path_duplicate differs in
    // answering with a plain real.
    result.v64 = RValue_MakeRef(PATH_REF_TYPE, uint32_t(Path_Add()));
    result.kind = VALUE_REF;
}

PATH_BUILTIN(F_PathAddPoint) {
    UNUSED_SELF;
    RValue_InitUndefined(&result);
    PathAsset* path = PathArg(args, argc, 0);
    // The other arguments are read even when the path is missing; only the call on the path
    // depends on it. The point, setter and shape handlers below keep to this order and add no
    // error of their own for a missing path.
    const float x = Arg_GetFloat(args, argc, 1), y = Arg_GetFloat(args, argc, 2), speed = Arg_GetFloat(args, argc, 3);
    if (path != nullptr) path->AddPoint(x, y, speed);
}

PATH_BUILTIN(F_PathInsertPoint) {
    UNUSED_SELF;
    RValue_InitUndefined(&result);
    PathAsset* path = PathArg(args, argc, 0);
    // n is passed on as read, with no range test here; path_change_point and path_delete_point
    // treat it the same way.
    const int32_t n = Arg_GetInt32(args, argc, 1);
    const float x = Arg_GetFloat(args, argc, 2), y = Arg_GetFloat(args, argc, 3), speed = Arg_GetFloat(args, argc, 4);
    if (path != nullptr) path->InsertPoint(n, x, y, speed);
}

// Takes its arguments in the same layout as path_insert_point: path, n, x, y, speed.
PATH_BUILTIN(F_PathChangePoint) {
    UNUSED_SELF;
    RValue_InitUndefined(&result);
    PathAsset* path = PathArg(args, argc, 0);
    const int32_t n = Arg_GetInt32(args, argc, 1);
    const float x = Arg_GetFloat(args, argc, 2), y = Arg_GetFloat(args, argc, 3), speed = Arg_GetFloat(args, argc, 4);
    if (path != nullptr) path->ChangePoint(n, x, y, speed);
}

PATH_BUILTIN(F_PathDeletePoint) {
    UNUSED_SELF;
    RValue_InitUndefined(&result);
    PathAsset* path = PathArg(args, argc, 0);
    const int32_t n = Arg_GetInt32(args, argc, 1);
    if (path != nullptr) path->DeletePoint(n);
}

PATH_BUILTIN(F_PathClearPoints) {
    UNUSED_SELF;
    RValue_InitUndefined(&result);
    if (PathAsset* path = PathArg(args, argc, 0)) path->ClearPoints();
}

PATH_BUILTIN(F_PathAppend) {
    UNUSED_SELF;
    RValue_InitUndefined(&result);
    PathAsset* path = PathArg(args, argc, 0);
    const PathAsset* source = PathArg(args, argc, 1);
    // Unlike the point handlers, this one raises an error of its own for a missing path. The
    // target is tested before the source, so when both are missing only the first message appears.
    if (path == nullptr) {
        Core_RaiseError("Appending to non-existing path.");
        return;
    }
    if (source == nullptr) {
        Core_RaiseError("Appending a non-existing path.");
        return;
    }
    // Both arguments may name one path, in which case Append is given the path it extends as its
    // source.
    path->Append(*source);
}

PATH_BUILTIN(F_PathAssign) {
    UNUSED_SELF;
    RValue_InitUndefined(&result);
    // The target is read before the source, because declarators in one declaration are evaluated
    // in order. Indices are enough here: Path_Assign is given no pointers, and its false answer
    // becomes the error.
    const int32_t target = PathIndex(args, argc, 0), source = PathIndex(args, argc, 1);
    if (!Path_Assign(target, source)) Core_RaiseError("Error assigning a path.");
}

PATH_BUILTIN(F_PathDuplicate) {
    UNUSED_SELF;
    // Set first so that the error return below leaves 0 as the answer.
    Real(result, 0);
    const int32_t index = PathIndex(args, argc, 0);
    // An index within range can still name an empty slot, so existence is tested apart from the
    // range check in PathIndex.
    if (!Path_Exists(index)) {
        Core_RaiseError("Trying to duplicate non-existing path.");
        return;
    }
    Real(result, Path_Duplicate(index));
}

PATH_BUILTIN(F_PathDelete) {
    UNUSED_SELF;
    Real(result, 0);
    const int32_t index = PathIndex(args, argc, 0);
    if (!Path_Exists(index)) {
        Core_RaiseError("Trying to delete non-existing path.");
        return;
    }
    // 1 when Path_Delete reports success, otherwise 0; the error return above also leaves 0.
    Real(result, Path_Delete(index) ? 1 : 0);
}

PATH_BUILTIN(F_PathExists) {
    UNUSED_SELF;
    // Skips the range check so that asking about an index beyond the registry answers 0 instead of
    // raising an argument error.
    Real(result, Path_Exists(PathIndex(args, argc, 0, true)) ? 1 : 0);
}

PATH_BUILTIN(F_PathGetName) {
    UNUSED_SELF;
    // Also unchecked, so Path_GetName has to cope with an index outside the registry.
    Value_SetString(&result, Path_GetName(PathIndex(args, argc, 0, true)));
}

// The getters of one path: the value, or their missing-path answer.
template <double (*Get)(const PathAsset&), int kMissing>
PATH_BUILTIN(F_PathGet) {
    UNUSED_SELF;
    const PathAsset* path = PathArg(args, argc, 0);
    // The missing answer is chosen per row: path_get_closed gives 0, which reads as not closed,
    // and the other getters give -1.
    Real(result, path != nullptr ? Get(*path) : double(kMissing));
}
// These small adapters give PathAsset's getters, whatever they return, the one signature that
// F_PathGet accepts as a template argument.
double Closed(const PathAsset& p) { return p.GetClosed() ? 1 : 0; }
double Kind(const PathAsset& p) { return p.GetKind(); }
double Length(const PathAsset& p) { return p.GetLength(); }
double Number(const PathAsset& p) { return p.GetNumber(); }
double Precision(const PathAsset& p) { return p.GetPrecision(); }

// The getters of a control point n.
template <float PathPoint::*Field>
PATH_BUILTIN(F_PathGetPoint) {
    UNUSED_SELF;
    const PathAsset* path = PathArg(args, argc, 0);
    const int32_t n = Arg_GetInt32(args, argc, 1);
    // The member pointer picks x, y or speed, so one body serves three rows. A point whose field
    // is -1 gives the same answer as a missing path; path_exists tells the two apart.
    Real(result, path != nullptr ? double(path->GetPoint(n).*Field) : -1.0);
}

// The getters of the position at a fraction t.
template <float PathPosition::*Field>
PATH_BUILTIN(F_PathGetAt) {
    UNUSED_SELF;
    const PathAsset* path = PathArg(args, argc, 0);
    const float t = Arg_GetFloat(args, argc, 1);
    // Works like F_PathGetPoint, but on the position at t; t is handed over as read, without
    // clamping here.
    Real(result, path != nullptr ? double(path->GetPosition(t).*Field) : -1.0);
}

PATH_BUILTIN(F_PathSetClosed) {
    UNUSED_SELF;
    RValue_InitUndefined(&result);
    PathAsset* path = PathArg(args, argc, 0);
    const bool closed = Arg_GetBool(args, argc, 1);
    if (path != nullptr) path->SetClosed(closed);
}

PATH_BUILTIN(F_PathSetKind) {
    UNUSED_SELF;
    RValue_InitUndefined(&result);
    PathAsset* path = PathArg(args, argc, 0);
    const int32_t kind = Arg_GetInt32(args, argc, 1);
    if (path != nullptr) path->SetKind(kind);
}

PATH_BUILTIN(F_PathSetPrecision) {
    UNUSED_SELF;
    RValue_InitUndefined(&result);
    PathAsset* path = PathArg(args, argc, 0);
    const int32_t precision = Arg_GetInt32(args, argc, 1);
    if (path != nullptr) path->SetPrecision(precision);
}

PATH_BUILTIN(F_PathShift) {
    UNUSED_SELF;
    RValue_InitUndefined(&result);
    PathAsset* path = PathArg(args, argc, 0);
    const float dx = Arg_GetFloat(args, argc, 1), dy = Arg_GetFloat(args, argc, 2);
    if (path != nullptr) path->Shift(dx, dy);
}

PATH_BUILTIN(F_PathRescale) {
    UNUSED_SELF;
    RValue_InitUndefined(&result);
    PathAsset* path = PathArg(args, argc, 0);
    const float sx = Arg_GetFloat(args, argc, 1), sy = Arg_GetFloat(args, argc, 2);
    if (path != nullptr) path->Rescale(sx, sy);
}

PATH_BUILTIN(F_PathRotate) {
    UNUSED_SELF;
    RValue_InitUndefined(&result);
    PathAsset* path = PathArg(args, argc, 0);
    const float angle = Arg_GetFloat(args, argc, 1);
    if (path != nullptr) path->Rotate(angle);
}

// The transformations without arguments.
template <void (PathAsset::*Transform)()>
PATH_BUILTIN(F_PathTransform) {
    UNUSED_SELF;
    RValue_InitUndefined(&result);
    // Reverse, Mirror and Flip share this body, each bound at compile time through a member
    // pointer.
    if (PathAsset* path = PathArg(args, argc, 0)) (path->*Transform)();
}

PATH_BUILTIN(F_PathStart) {
    RValue_InitUndefined(&result);
    (void)other;
    // Tested before the arguments are read, so a call from outside an instance raises this error
    // and none about the path.
    if (!Value_IsInstance(self)) {
        Core_RaiseError("path_start :: function cannot be called from outside the scope of an instance");
        return;
    }
    const int32_t path = PathIndex(args, argc, 0);
    const float speed = Arg_GetFloat(args, argc, 1);
    const int32_t endAction = Arg_GetInt32(args, argc, 2);
    const bool absolute = Arg_GetBool(args, argc, 3);
    // The script's flag says absolute while StartPath takes the opposite, hence the negation: true
    // from the script arrives as false. The 1.0f and 0.0f are fixed, so path_start offers no way
    // to set them. A rejected path argument arrives as -1, the index path_end uses.
    self->StartPath(path, speed, 1.0f, 0.0f, !absolute, endAction);
}

PATH_BUILTIN(F_PathEnd) {
    RValue_InitUndefined(&result);
    (void)other;
    (void)argc;
    (void)args;
    if (!Value_IsInstance(self)) {
        Core_RaiseError("path_end :: function cannot be called from outside the scope of an instance");
        return;
    }
    // Ending is starting path index -1 at speed 0, so both built-ins go through StartPath.
    self->StartPath(-1, 0.0f, 1.0f, 0.0f, false, 0);
}

PATH_BUILTIN(F_DrawPath) {
    UNUSED_SELF;
    RValue_InitUndefined(&result);
    // Reads the index without the slot count that PathIndex supplies, so a missing path is caught
    // by the null test after Path_Find.
    const auto index = int32_t(Arg_GetRef(args, argc, 0, int32_t(PATH_REF_TYPE), false));
    const float x = Arg_GetFloat(args, argc, 1), y = Arg_GetFloat(args, argc, 2);
    const bool absolute = Arg_GetBool(args, argc, 3);
    const PathAsset* path = Path_Find(index);
    // Raised after all the arguments have been read, unlike path_append, which has nothing left to
    // read at this point.
    if (path == nullptr) {
        Core_RaiseError("Trying to drawn non-existing path.");
        return;
    }
    path->Draw(x, y, absolute);
}

// Carries no argument count, unlike BuiltinRow: the resource family has already registered these
// names, and only their bodies are replaced.
struct PathRow {
    const char* name;
    BuiltinFunction function;
};

// Installed by name one at a time, so the order of these rows carries no meaning. Each name has to
// match a registered one.
const PathRow kPathRows[] = {
    {"path_exists", F_PathExists},
    {"path_get_name", F_PathGetName},
    {"path_get_length", F_PathGet<Length, -1>},
    {"path_get_kind", F_PathGet<Kind, -1>},
    {"path_get_closed", F_PathGet<Closed, 0>},
    {"path_get_precision", F_PathGet<Precision, -1>},
    {"path_get_number", F_PathGet<Number, -1>},
    {"path_get_point_x", F_PathGetPoint<&PathPoint::x>},
    {"path_get_point_y", F_PathGetPoint<&PathPoint::y>},
    {"path_get_point_speed", F_PathGetPoint<&PathPoint::speed>},
    {"path_get_x", F_PathGetAt<&PathPosition::x>},
    {"path_get_y", F_PathGetAt<&PathPosition::y>},
    {"path_get_speed", F_PathGetAt<&PathPosition::speed>},
    {"path_set_kind", F_PathSetKind},
    {"path_set_closed", F_PathSetClosed},
    {"path_set_precision", F_PathSetPrecision},
    {"path_add", F_PathAdd},
    {"path_duplicate", F_PathDuplicate},
    {"path_assign", F_PathAssign},
    {"path_append", F_PathAppend},
    {"path_delete", F_PathDelete},
    {"path_add_point", F_PathAddPoint},
    {"path_insert_point", F_PathInsertPoint},
    {"path_change_point", F_PathChangePoint},
    {"path_delete_point", F_PathDeletePoint},
    {"path_clear_points", F_PathClearPoints},
    {"path_reverse", F_PathTransform<&PathAsset::Reverse>},
    {"path_mirror", F_PathTransform<&PathAsset::Mirror>},
    {"path_flip", F_PathTransform<&PathAsset::Flip>},
    {"path_rotate", F_PathRotate},
    {"path_rescale", F_PathRescale},
    {"path_shift", F_PathShift},
};

// Handed out as a table, so here the order does count.
const BuiltinRow kPathGameRows[] = {
    {"path_start", 4, F_PathStart},
    {"path_end", 0, F_PathEnd},
};

}  // namespace

void Builtins_Path_Install() {
    for (const PathRow& row : kPathRows) Function_Replace(row.name, row.function);
}

// Kept apart from Builtins_Path_Install because draw_path belongs to the draw family, which
// registers separately.
void Builtins_DrawPath_Install() { Function_Replace("draw_path", F_DrawPath); }

std::span<const BuiltinRow> Builtins_PathGameRows() { return kPathGameRows; }
