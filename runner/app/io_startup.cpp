// The HTTP backend and the path mappings' sources, installed at early start-up.
#include "runner/app/io_startup.h"

#include <string>

#include "platform/http/curl/curl_http.h"
#include "platform/http/http_platform.h"
#include "runner/app/process_services.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/data/save_paths.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/gamedata/game_file.h"
#include "runner/gamedata/options.h"
#include "runner/gamedata/save_area.h"
#include "runner/net/async_queue.h"

namespace {

// Asked from job workers too: each thread keeps its own copy.
const char* SafeFolderName() {
    thread_local std::string name;
    name = SaveArea_SafeFolderName(GameFile_Header().folderName);
    return name.c_str();
}

// Already false under "-wallpaper".
bool SandboxDisabled() { return g_GameOptions.fileSandboxOff; }

}  // namespace

void Runner_InstallIoServices() {
    // The backend and its cookie store last for the process, across passes.
    if (!PlatformHttp_IsInstalled()) PlatformHttp_Start(CurlHttp_CreateBackend, "libcurl");
    SavePathSources sources;
    sources.saveArea = Platform_GetSaveDirectory;
    sources.workingFolder = Platform_GetGameFolder;
    sources.folderName = SafeFolderName;
    sources.sandboxDisabled = SandboxDisabled;
    LoadSave_SetPathSources(sources);
    Buffer_SetZeroOnFree(g_CommandLineOptions.wallpaper);
    AsyncHooks hooks = Async_Hooks();
    hooks.bufferFree = Buffer_Free;
    Async_SetHooks(&hooks);
}
