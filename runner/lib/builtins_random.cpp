// Script-facing random built-ins: they read their arguments and hand the
// draws to the generator in random.cpp.
#include "runner/lib/builtins_random.h"

#include <cstddef>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/lib/builtin_table.h"
#include "runner/lib/random.h"
#include "runner/vm/function_registry.h"

namespace {

// Raises the seed-lock error when the seed is locked. When the raise comes
// back (errors suppressed) the caller goes on and reseeds.
void CheckSeedLock() {
    if (Random_SeedLocked) Core_RaiseError("The random number seed is set to be read-only");
}

void F_Random(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const double x = Arg_GetReal(args, argc, 0);
    RValue_InitReal(&result, x * Random_Real(1.0));
}

void F_RandomRange(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The second argument is read first, so its type error is the one raised.
    const double b = Arg_GetReal(args, argc, 1);
    const double a = Arg_GetReal(args, argc, 0);
    RValue_InitReal(&result, Math_RandomRange(a, b));
}

void F_IRandom(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int64_t n = Arg_GetInt64(args, argc, 0);
    RValue_InitReal(&result, static_cast<double>(Random_IntInclusive(n)));
}

void F_IRandomRange(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int64_t a = Arg_GetInt64(args, argc, 0);
    const int64_t b = Arg_GetInt64(args, argc, 1);
    RValue_InitReal(&result, Math_IRandomRange(a, b));
}

void F_RandomSetSeed(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CheckSeedLock();
    const uint32_t seed = Arg_GetUInt32(args, argc, 0);
    if (argc == 1) {
        Random_Seed16(seed);
    } else {
        Random_Seed31(seed);
    }
}

void F_RandomGetSeed(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_InitReal(&result, static_cast<double>(Random_GetSeed()));
}

void F_Randomise(RValue& result, CInstance*, CInstance*, int, RValue*) {
    CheckSeedLock();
    RValue_InitReal(&result, static_cast<double>(Random_SeedFromClock()));
}

void F_Choose(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc <= 0) {
        RValue_InitReal(&result, 0.0);
        return;
    }
    RValue_Assign(&result, &args[Random_Int(argc)]);
}

}  // namespace

static const LibBuiltinEntry kRandomBuiltins[] = {
    {"random", 1, F_Random},
    {"random_range", 2, F_RandomRange},
    {"irandom", 1, F_IRandom},
    {"irandom_range", 2, F_IRandomRange},
    {"random_set_seed", 1, F_RandomSetSeed},
    {"random_get_seed", 0, F_RandomGetSeed},
    {"randomize", 0, F_Randomise},
    {"randomise", 0, F_Randomise},
};

static const LibBuiltinEntry kChooseBuiltins[] = {
    {"choose", -1, F_Choose},
};

void Builtins_Random_Register() { LibBuiltins_AddAll(kRandomBuiltins); }

void Builtins_Choose_Register() { LibBuiltins_AddAll(kChooseBuiltins); }
