// Connects the extension area to the runtime and the run services.
#include "runner/app/extension_startup.h"

#include "platform/dl/dl_calls.h"
#include "platform/dl/posix/posix_dl.h"
#include "runner/app/run_services.h"
#include "runner/extension/extension_call.h"
#include "runner/extension/extension_native.h"
#include "runner/extension/runner_record.h"
#include "runner/gamedata/options.h"
#include "runner/sprite/sprite_load.h"
#include "runner/vm/extension_package.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/vm_call.h"
#include "runner/window/window.h"

// Wires the extension code into its callers by installing function pointers, so that name lookup,
// calls by index, option callbacks and the runner record reach it without naming it directly. The
// symbol loader is put in place first, and the last two installs let the run services start and
// finish the extensions.
void Runner_ConnectExtensions() {
    // The loader lasts for the process, across passes; a test's fake symbol
    // table stays in place.
    if (!PlatformDl_IsInstalled()) PlatformDl_Install(&PosixDl_Calls());
    // Changes one entry in a copy of the current hooks, so the other option hooks stay as they
    // were.
    OptionsHooks options = Options_Hooks();
    options.callFileFunction = Extension_CallFileFunction;
    Options_SetHooks(options);
    Function_SetExtensionLookup(Extension_FindFunction);
    // Static because the address is handed over below: a local table would be gone once this
    // function returns.
    static const ExtensionCallHooks kHooks{
        .exists = Extension_FunctionExists,
        .call = [](CInstance* self, CInstance* other, int32_t index, int32_t argc, RValue* args, RValue* result) {
            Extension_Call(self, other, index, argc, args, result);
        },
    };
    VM_SetExtensionCallHooks(&kHooks);
    RunnerRecord_SetHooks(RunnerRecordHooks{
        .messageBox = Platform_MessageBox,
        .spriteDownloadComplete = Sprite_OnHttpLoaded,
        .spriteFreeDownloadRequest = Sprite_FreeHttpRequest,
        .spriteNewDownloadRequest = [](int32_t* sprite, int32_t originX, int32_t originY, int32_t imageCount,
                                       int32_t flags) -> void* {
            // The lambda's declared return type turns the request pointer into the untyped one
            // that the record's hook gives.
            return Sprite_NewDownloadRequest(sprite, originX, originY, imageCount, flags);
        },
    });
    RunServices& s = Run_Services();
    const RunServices standIns = Run_StandInServices();
    Run_InstallService(s.initializeExtensions, standIns.initializeExtensions, Extension_Initialize);
    Run_InstallService(s.finalizeExtensions, standIns.finalizeExtensions, Extension_Finalize);
}
