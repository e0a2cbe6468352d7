// Backend selection and device creation with the null device as fallback.
#include "platform/gfx/gfx_platform.h"

#include "platform/gfx/null/null_gfx.h"
#include "runner/core/log.h"

namespace {

// Keeps one installed factory as file-wide state and turns it into a device on request. Each
// creation reads that state afresh, so a factory installed later affects only later devices. A
// created device is kept only if its feature level satisfies one of the caller's requests.
GfxDeviceFactory g_factory = nullptr;
const char* g_factoryName = "null";

}  // namespace

void PlatformGfx_SetFactory(GfxDeviceFactory factory, const char* name) {
    g_factory = factory;
    g_factoryName = factory && name ? name : "null";
}

GfxResult PlatformGfx_CreateDevice(GfxDriverType driver, const GfxFeatureLevel* levels,
                                   uint32_t levelCount, std::unique_ptr<GfxDevice>* device,
                                   GfxFeatureLevel* obtained) {
    if (!device) return GFX_E_INVALIDARG;
    device->reset();
    if (!levels || levelCount == 0) return GFX_E_INVALIDARG;
    // Both driver types reach the same backend: there is one software and
    // hardware path behind OpenGL.
    (void)driver;
    std::unique_ptr<GfxDevice> made;
    if (g_factory) {
        made = g_factory();
        if (!made) {
            Log_Write(LogLevel::Warning, "gfx",
                      "the %s graphics backend could not start; using the null device",
                      g_factoryName);
        }
    }
    if (!made) made = NullGfx_CreateDevice();
    GfxFeatureLevel best = made->GetFeatureLevel();
    for (uint32_t i = 0; i < levelCount; ++i) {
        // The caller's order decides, not the highest match: with best at 3 and levels 4, 2, 3,
        // the 4 is skipped and 2 is obtained.
        if (static_cast<uint32_t>(levels[i]) <= static_cast<uint32_t>(best)) {
            if (obtained) *obtained = levels[i];
            Log_Write(LogLevel::Info, "gfx", "graphics device: %s", made->Name());
            *device = std::move(made);
            return GFX_OK;
        }
    }
    // The device just made is destroyed on return, and *device stays empty from the reset above.
    return GFX_ERROR_UNSUPPORTED;
}
