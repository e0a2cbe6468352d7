// The external_* built-ins: defining a native library's function from a
// script, calling it by its index and releasing the library.
#include "runner/core/arguments.h"
#include "runner/core/value_convert.h"
#include "runner/extension/builtins_extension.h"
#include "runner/extension/extension_native.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/vm/vm_error.h"

namespace {

// True, after raising, in live-wallpaper mode.
bool RefusedInWallpaper(const char* builtin) {
    if (!g_CommandLineOptions.wallpaper) return false;
    VM_RaiseError("Error :: %s invalid in a Live Wallpaper\n", builtin);
    return true;
}

// Script numbers arrive as reals and lose their fraction: 2.9 becomes 2.
int32_t IntegerArgument(RValue* args, int32_t argc, int32_t index) {
    return Real_TruncateToInt32(Arg_GetReal(args, argc, index));
}

// external_define(library, name, call type, result type, n, type 1, ..., type n)
void F_ExternalDefine(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Set before the first check, so that each early return answers -1.
    RValue_AssignReal(&result, -1.0);
    if (RefusedInWallpaper("external_define")) return;
    constexpr int32_t kFixed = 5;
    // Argument 4 is read only when it is there. The count is 64 bits wide so that adding 5 to a
    // huge value cannot overflow.
    const int64_t count = argc >= kFixed ? int64_t(IntegerArgument(args, argc, 4)) : -1;
    // With 7 arguments n must be 2. As argc is at least 5 here, a negative count can never match.
    if (argc < kFixed || count + kFixed != argc) {
        VM_RaiseError("Wrong number of arguments to external_define()");
        return;
    }
    // Must come before the loop, which writes one entry of kinds per argument.
    if (count > DLL_MAX_ARGUMENTS) {
        VM_RaiseError("DLL functions can have at most 16 arguments");
        return;
    }
    const int32_t n = int32_t(count);
    int32_t kinds[DLL_MAX_ARGUMENTS] = {};
    bool allReal = true;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t type = IntegerArgument(args, argc, kFixed + i);
        // A type other than 0 or 1 gets kind 0 like a real, yet clears allReal, so it is refused
        // once there are more than DLL_MAX_MIXED_ARGUMENTS arguments.
        allReal &= type == 0;
        kinds[i] = type == 1 ? 1 : 0;
    }
    if (n > DLL_MAX_MIXED_ARGUMENTS && !allReal) {
        VM_RaiseError("DLL functions with more than 4 arguments cannot have string arguments");
        return;
    }
    const int32_t index =
        DLL_DefineByName(Arg_GetString(args, argc, 0), Arg_GetString(args, argc, 1), IntegerArgument(args, argc, 2),
                         n, kinds, IntegerArgument(args, argc, 3) == 1);
    if (index < 0) {
        VM_RaiseError("Error defining an external function.");
        return;
    }
    RValue_AssignReal(&result, double(index));
}

// external_call(index, arguments...)
void F_ExternalCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    if (RefusedInWallpaper("external_call")) return;
    // A call without arguments is treated like a negative index, such as the -1 of a failed
    // external_define: it answers -1 and raises nothing.
    const int32_t index = argc >= 1 ? IntegerArgument(args, argc, 0) : -1;
    if (index < 0) {
        RValue_AssignReal(&result, -1.0);
        return;
    }
    // An index of 0 or more proves argc is at least 1, so the count passed on is never negative.
    Extension_CallNative(self, other, index, argc - 1, args + 1, &result);
}

// external_free(library)
void F_ExternalFree(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (RefusedInWallpaper("external_free")) return;
    // Takes the library's name, not the index that external_define returned.
    DLL_Free(Arg_GetString(args, argc, 0));
}

// A count of -1 accepts any number of arguments, which leaves external_define and external_call to
// check argc themselves.
const BuiltinRow kExternalBuiltins[] = {
    {"external_define", -1, F_ExternalDefine},
    {"external_call", -1, F_ExternalCall},
    {"external_free", 1, F_ExternalFree},
};

}  // namespace

std::span<const BuiltinRow> Builtins_ExternalRows() { return kExternalBuiltins; }
