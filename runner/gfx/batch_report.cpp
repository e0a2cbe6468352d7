// The report of failed device calls. A failure is logged, never shown in a
// dialog: a headless run must not stop and wait for a click.
#include <cstdio>
#include <cstring>

#include "runner/core/log.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/gfx_globals.h"

// Logs a failed call as one error entry; a success code writes nothing. Once a removed device has
// been reported, g_DeviceRemovedReported silences every later failure too, so one lost device does
// not fill the log.
void GR_ReportHResult(GfxResult result, const char* callText, const char* sourcePath, int line) {
    if (GfxSucceeded(result) || g_DeviceRemovedReported) return;
    const char* fileName = sourcePath != nullptr ? sourcePath : "";
    // Keeps what follows the last slash of either kind: "a\b/c.cpp" becomes "c.cpp", and a path
    // without slashes stays whole.
    for (const char* p = fileName; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/') fileName = p + 1;
    }
    if (callText == nullptr) callText = "";

    char text[1024];
    const char* description = Gfx_ResultText(result);
    const unsigned code = static_cast<unsigned>(result);
    int used;
    if (description != nullptr) {
        used = std::snprintf(text, sizeof text, "Win32 function failed: HRESULT: 0x%x - %s\n\nCall: %s at line %d in file %s",
                             code, description, callText, line, fileName);
    } else {
        used = std::snprintf(text, sizeof text, "Win32 function failed: HRESULT: 0x%x\n\nCall: %s at line %d in file %s",
                             code, callText, line, fileName);
    }
    // The flag is set after this failure passed the test at the top, so it is still logged itself.
    // snprintf returns the length the text needed, so 1024 or more means it was cut and text +
    // used would point past the buffer; the reason is then left out.
    if (result == GFX_ERROR_DEVICE_REMOVED) {
        g_DeviceRemovedReported = true;
        const GfxResult reason = g_pDevice != nullptr ? g_pDevice->GetDeviceRemovedReason() : result;
        if (used >= 0 && static_cast<size_t>(used) < sizeof text) {
            std::snprintf(text + used, sizeof text - static_cast<size_t>(used), "\nDevice lost - reason: 0x%x\n",
                          static_cast<unsigned>(reason));
        }
    }
    Log_Write(LogLevel::Error, "gfx", "%s", text);
}
