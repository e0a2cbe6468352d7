// Stand-ins of the native extension calls.
#include "runner/extension/extension_native.h"

#include "runner/core/hook_listing.h"

void* DLL_LoadPending(const char*) { return nullptr; }

int32_t DLL_DefinePending(void*, const CExtensionFunction&) { return -1; }

void Extension_CallNativePending(CInstance*, CInstance*, int32_t, int32_t, RValue*, RValue*) {}

void ExtensionNative_ListPending(HookListing& listing) {
    for (const char* name : {"DLL_LoadPending", "DLL_DefinePending", "Extension_CallNativePending"}) {
        listing.Note("StandIn", name, true, "native extension calls");
    }
}
