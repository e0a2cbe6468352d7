// The mp_linear_* and mp_potential_* built-ins of the game family: places,
// step sizes and factors are single-precision floats, the object an int32
// (an object or instance reference gives its index), a path a path
// reference or a number. The path forms check the path first; every form
// but the settings needs a calling instance. Results are reals 1 or 0.
#include "runner/core/arguments.h"
#include "runner/core/instance.h"
#include "runner/core/log.h"
#include "runner/core/value_hooks.h"
#include "runner/physics/builtins_path.h"
#include "runner/physics/motion_planning.h"
#include "runner/physics/path_asset.h"

namespace {

float F(RValue* args, int argc, int i) { return Arg_GetFloat(args, argc, i); }

void Real(RValue& result, bool value) { RValue_InitReal(&result, value ? 1.0 : 0.0); }

// Whether self is an instance; raised when not.
bool Caller(CInstance* self) {
    if (self != nullptr && Value_IsInstance(self)) return true;
    Core_RaiseError("current self is not an instance");
    return false;
}

// The free test of the last argument: checkall, or an object.
PlannerFreeTest FreeTest(RValue* args, int argc, int i, bool byObject) {
    if (byObject) return Planner_FreeOfObject(Arg_GetInt32(args, argc, i));
    return Planner_FreeOfSolids(Arg_GetBool(args, argc, i));
}

// The path of the first argument; null after the missing-path error.
PathAsset* PathArg(RValue* args, int argc) {
    return Path_FindToAssign(int32_t(Arg_GetRef(args, argc, 0, int32_t(PATH_REF_TYPE), false)));
}

template <bool (CInstance::*Step)(float, float, float, const PlannerFreeTest&), bool byObject>
void F_Step(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    Real(result, false);
    if (!Caller(self)) return;
    const float x = F(args, argc, 0), y = F(args, argc, 1), stepsize = F(args, argc, 2);
    const PlannerFreeTest free = FreeTest(args, argc, 3, byObject);
    Real(result, (self->*Step)(x, y, stepsize, free));
}

template <bool byObject>
void F_LinearPath(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    Real(result, false);
    PathAsset* path = PathArg(args, argc);
    if (path == nullptr || !Caller(self)) return;
    const float x = F(args, argc, 1), y = F(args, argc, 2), stepsize = F(args, argc, 3);
    const PlannerFreeTest free = FreeTest(args, argc, 4, byObject);
    Real(result, self->LinearPath(path, x, y, stepsize, free));
}

template <bool byObject>
void F_PotentialPath(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    Real(result, false);
    PathAsset* path = PathArg(args, argc);
    if (path == nullptr || !Caller(self)) return;
    const float x = F(args, argc, 1), y = F(args, argc, 2), stepsize = F(args, argc, 3), factor = F(args, argc, 4);
    const PlannerFreeTest free = FreeTest(args, argc, 5, byObject);
    Real(result, self->PotentialPath(path, x, y, stepsize, factor, free));
}

void F_PotentialSettings(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitUndefined(&result);
    const float maxrot = F(args, argc, 0), rotstep = F(args, argc, 1), ahead = F(args, argc, 2);
    Motion_PotentialSettings(maxrot, rotstep, ahead, Arg_GetBool(args, argc, 3));
}

const BuiltinRow kRows[] = {
    {"mp_linear_step", 4, F_Step<&CInstance::LinearStep, false>},
    {"mp_linear_path", 5, F_LinearPath<false>},
    {"mp_linear_step_object", 4, F_Step<&CInstance::LinearStep, true>},
    {"mp_linear_path_object", 5, F_LinearPath<true>},
    {"mp_potential_settings", 4, F_PotentialSettings},
    {"mp_potential_step", 4, F_Step<&CInstance::PotentialStep, false>},
    {"mp_potential_path", 6, F_PotentialPath<false>},
    {"mp_potential_step_object", 4, F_Step<&CInstance::PotentialStep, true>},
    {"mp_potential_path_object", 6, F_PotentialPath<true>},
};

}  // namespace

std::span<const BuiltinRow> Builtins_MotionPlanningRows() { return kRows; }
