// The native side of extension calls: loading the libraries that extension
// files name, defining their functions and calling them. Until native calls
// are built these are stand-ins: no library loads, so every function of a
// native file keeps native index -1, and a call leaves its result as it is.
// Main thread.
#pragma once

#include <cstdint>

class CExtensionFunction;
class HookListing;
struct CInstance;
struct RValue;

// The library an extension file names, or null when it does not load.
void* DLL_LoadPending(const char* fileName);
// The native function index of an extension function in a loaded library,
// or -1.
int32_t DLL_DefinePending(void* library, const CExtensionFunction& function);
// Calls native function index with the arguments (borrowed) into result.
void Extension_CallNativePending(CInstance* self, CInstance* other, int32_t nativeIndex, int32_t argc,
                                 RValue* args, RValue* result);

// Notes the three stand-ins as "StandIn.<name>". Start-up listing.
void ExtensionNative_ListPending(HookListing& listing);
