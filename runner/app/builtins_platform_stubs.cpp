// The shared stubs of other platforms' built-ins and their registration from
// the name tables.
#include "runner/app/builtins_platform_stubs.h"

#include "runner/asset/builtins_resource.h"
#include "runner/core/shared_string.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"

namespace {

// The included list becomes the array's initialisers, so an entry follows PlatformStubName's field
// order: name, then argument count.
const PlatformStubName kMinus1Names[] = {
#include "runner/app/platform_stubs_minus1.inc"
};
const PlatformStubName kRealNames[] = {
#include "runner/app/platform_stubs_real.inc"
};
const PlatformStubName kWin8Names[] = {
#include "runner/app/platform_stubs_win8.inc"
};
const PlatformStubName kUwpNames[] = {
#include "runner/app/platform_stubs_uwp.inc"
};

// The names of one table share one stub, and a stub isn't told which name was called, so an answer
// that differs by name needs another table.
void AddAll(std::span<const PlatformStubName> names, BuiltinFunction stub) {
    for (const PlatformStubName& entry : names) Function_Add(entry.name, stub, entry.argc);
}

}  // namespace

void PlatformStub_Minus1(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_InitReal(&result, -1.0); }

void extension_stubfunc_string(RValue& result, CInstance*, CInstance*, int, RValue*) { Value_SetString(&result, ""); }

void Win8Stub(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // The result is set before the message is printed, so the caller has its 0 whatever the
    // console does.
    RValue_InitReal(&result, 0.0);
    g_pDebugConsole->Output("Windows8 functionality not supported\n");
}

void UwpStub(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_InitReal(&result, 0.0);
    g_pDebugConsole->Output("Windows UWP functionality not supported\n");
}

// The spans view arrays with static storage, so they stay valid after the call.
std::span<const PlatformStubName> PlatformStubs_Minus1Names() { return kMinus1Names; }
std::span<const PlatformStubName> PlatformStubs_RealNames() { return kRealNames; }
std::span<const PlatformStubName> PlatformStubs_Win8Names() { return kWin8Names; }
std::span<const PlatformStubName> PlatformStubs_UwpNames() { return kUwpNames; }

void PlatformStubs_Register() {
    AddAll(kMinus1Names, PlatformStub_Minus1);
    AddAll(kRealNames, extension_stubfunc_real);
    // This one is registered under its own name rather than from a table, with -1 so that it takes
    // any number of arguments.
    Function_Add("extension_stubfunc_string", extension_stubfunc_string, -1);
}

// PlatformStubs_Register doesn't call this, so these names exist only once this has run as well.
void PlatformStubs_RegisterWindows() {
    AddAll(kWin8Names, Win8Stub);
    AddAll(kUwpNames, UwpStub);
}
