// The built-ins of other platforms that this one answers with a fixed
// result: five shared stubs and the tables of names registered with them
// (the name lists are the platform_stubs_*.inc files). None reads its
// arguments or keeps state.
#pragma once

#include <cstdint>
#include <span>

#include "runner/core/rvalue.h"

struct CInstance;

// One stub name with the argument count of the built-in it stands for (-1:
// any).
struct PlatformStubName {
    const char* name;
    int32_t argc;
};

// Answers -1.
void PlatformStub_Minus1(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Answers the empty string.
void extension_stubfunc_string(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Answers 0 and prints "Windows8 functionality not supported" on the debug
// console at every call.
void Win8Stub(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Answers 0 and prints "Windows UWP functionality not supported" on the
// debug console at every call.
void UwpStub(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The names of each stub in registration order.
std::span<const PlatformStubName> PlatformStubs_Minus1Names();
std::span<const PlatformStubName> PlatformStubs_RealNames();
std::span<const PlatformStubName> PlatformStubs_Win8Names();
std::span<const PlatformStubName> PlatformStubs_UwpNames();

// Registers the -1 names, the 0 names and extension_stubfunc_string, in that
// order: the platform family's part after its real built-ins.
void PlatformStubs_Register();
// Registers the Windows 8 names, then the Windows UWP names.
void PlatformStubs_RegisterWindows();
