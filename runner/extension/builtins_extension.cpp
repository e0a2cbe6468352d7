// The extension_* built-ins over the package table. Each answers undefined
// for a package name that no package has.
#include "runner/extension/builtins_extension.h"

#include "runner/core/arguments.h"
#include "runner/vm/extension_options.h"
#include "runner/vm/extension_package.h"
#include "runner/vm/vm_error.h"

namespace {

// False, after raising the built-in's own message, when the call has another
// number of arguments.
bool CountIs(const char* builtin, int32_t wanted, int32_t argc) {
    // The message knows two wordings only: a wanted count other than 1 reads as "two arguments".
    if (argc == wanted) return true;
    VM_RaiseError("%s() - requires %s to be passed in", builtin, wanted == 1 ? "one argument" : "two arguments");
    return false;
}

// The package the first argument names, or -1 (also after a wrong count).
int32_t PackageArgument(const char* builtin, int32_t wanted, int32_t argc, RValue* args) {
    // The count is checked first, so the first argument is not read from a call that has none. A
    // caller cannot tell from -1 whether the count was wrong, which has raised an error, or the
    // name is unknown, which has not.
    return CountIs(builtin, wanted, argc) ? Extension_FindPackage(Arg_GetString(args, argc, 0)) : -1;
}

void F_ExtensionExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Checks the count itself instead of using PackageArgument, because an unknown package is a
    // valid answer here (0) and a wrong count is not: that one returns with the result unwritten.
    if (!CountIs("extension_exists", 1, argc)) return;
    RValue_InitReal(&result, Extension_FindPackage(Arg_GetString(args, argc, 0)) >= 0 ? 1.0 : 0.0);
}

void F_ExtensionGetVersion(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // A -1 is passed on, so Extension_GetVersion decides what the result holds without a package.
    // The next three getters work the same way.
    const int32_t package = PackageArgument("extension_get_version", 1, argc, args);
    Extension_GetVersion(&result, package);
}

void F_ExtensionGetOptions(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t package = PackageArgument("extension_get_options", 1, argc, args);
    Extension_GetOptions(&result, package);
}

void F_ExtensionGetOptionCount(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t package = PackageArgument("extension_get_option_count", 1, argc, args);
    Extension_GetOptionCount(&result, package);
}

void F_ExtensionGetOptionNames(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t package = PackageArgument("extension_get_option_names", 1, argc, args);
    Extension_GetOptionNames(&result, package);
}

void F_ExtensionGetOptionValue(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t package = PackageArgument("extension_get_option_value", 2, argc, args);
    // Stops here, unlike the other getters, and writes no result. Past this point the call is
    // known to have two arguments, so reading argument 1 is in range.
    if (package < 0) return;
    Extension_GetOptionValue(&result, package, Arg_GetString(args, argc, 1));
}

// The number in each row repeats the count its function checks; change both together.
const BuiltinRow kExtensionBuiltins[] = {
    {"extension_exists", 1, F_ExtensionExists},
    {"extension_get_version", 1, F_ExtensionGetVersion},
    {"extension_get_options", 1, F_ExtensionGetOptions},
    {"extension_get_option_count", 1, F_ExtensionGetOptionCount},
    {"extension_get_option_names", 1, F_ExtensionGetOptionNames},
    {"extension_get_option_value", 2, F_ExtensionGetOptionValue},
};

}  // namespace

std::span<const BuiltinRow> Builtins_ExtensionRows() { return kExtensionBuiltins; }
