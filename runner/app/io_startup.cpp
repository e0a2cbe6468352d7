// The HTTP backend and the game folder, installed at early start-up.
#include "runner/app/io_startup.h"

#include "platform/http/curl/curl_http.h"
#include "platform/http/http_platform.h"
#include "runner/app/process_services.h"
#include "runner/data/file_exists.h"

void Runner_InstallIoServices() {
    // The backend and its cookie store last for the process, across passes.
    if (!PlatformHttp_IsInstalled()) PlatformHttp_Start(CurlHttp_CreateBackend, "libcurl");
    LoadSave_SetGameFolderSource(Platform_GetGameFolder);
}
