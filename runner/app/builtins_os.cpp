// The operating-system built-ins of the platform family: language, region,
// resolution, network, timer, focus and pause state, configuration name,
// machine and adapter facts, url_open and kin, and the device queries that
// have no device on a desktop; and the os_* and browser_* variables.
#include "runner/app/builtins_os.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "runner/app/os_services.h"
#include "runner/core/arguments.h"
#include "runner/core/os_info.h"
#include "runner/core/run_clock.h"
#include "runner/core/shared_string.h"
#include "runner/core/utf8.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_table.h"
#include "runner/data/file_exists.h"
#include "runner/data/save_paths.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/gamedata/game_file.h"
#include "runner/gfx/gfx_device.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/vm_error.h"
#include "runner/window/window.h"

namespace {

// Size of the stack buffer in UrlOpen that FilePath fills.
constexpr size_t kPathBytes = 4096;
constexpr size_t kMachineIdBytes = 2048;

void Real(RValue& result, double value) { RValue_InitReal(&result, value); }
void Text(RValue& result, const char* text) { Value_SetString(&result, text); }

// The url built-ins are refused while running as a live wallpaper.
bool RefusedInWallpaper(const char* name) {
    // Called before anything else in UrlOpen. A true answer means the error has been raised and
    // the caller must return, even where raising an error comes back.
    if (!g_CommandLineOptions.wallpaper) return false;
    VM_RaiseError("Error :: %s invalid in a Live Wallpaper\n", name);
    return true;
}

// The adapter's name, from its UTF-16 units.
std::string AdapterName(const char16_t* units, size_t count) {
    std::string text;
    // Stops at the first zero unit or at count, so an array filled to the end without a terminator
    // is read no further than its size.
    for (size_t i = 0; i < count && units[i] != 0; ++i) {
        uint32_t code = units[i];
        // A high half followed by a low half forms one code point: 0xD83D, 0xDE00 gives 0x10000 +
        // 0xF400 + 0x200 = 0x1F600. The bound on i + 1 comes before the read of the next unit. A
        // half without its partner goes to the encoder as it is.
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            // The low half is used up, so the loop must not read it again.
            ++i;
        }
        // Four bytes hold the longest UTF-8 sequence; the encoder answers how many of them it
        // wrote.
        char bytes[4];
        text.append(bytes, static_cast<size_t>(UTF8_EncodeChar(bytes, code)));
    }
    return text;
}

// Builds the value by hand as a raw pointer. The map gets the address only, so the entry does not
// keep the device object alive.
void AddPointer(CDS_Map* map, const char* key, void* pointer) {
    RValue name{};
    Value_SetString(&name, key);
    RValue value{};
    value.ptr = pointer;
    value.flags = 0;
    value.kind = VALUE_PTR;
    map->Add(&name, &value);
    // The key holds a string made here and is released after the Add; the pointer value has
    // nothing to release.
    RValue_Free(&name);
}

// A new map of the graphics adapter's facts and the device objects.
int32_t OS_BuildInfoMap() {
    GfxAdapterDesc desc;
    if (g_pDevice != nullptr) g_pDevice->Adapter().GetDesc(&desc);
    const std::string name = AdapterName(desc.description, std::size(desc.description));
    // Held from the creation of the map to the return, so code taking the same guard cannot see it
    // half filled. The name is converted before, outside the lock.
    DsMutexGuard lock;
    const int32_t index = CreateDsMap(0);
    CDS_Map* map = DsMap_FromIndex(index);
    if (map == nullptr) return index;
    // AddLiteral takes a number and a text: text entries pass 0 and the string, number entries
    // pass a null text.
    map->AddLiteral("video_adapter_description", 0, name.c_str());
    map->AddLiteral("video_adapter_vendorid", desc.vendorId, nullptr);
    map->AddLiteral("video_adapter_deviceid", desc.deviceId, nullptr);
    map->AddLiteral("video_adapter_subsysid", desc.subSysId, nullptr);
    map->AddLiteral("video_adapter_revision", desc.revision, nullptr);
    // The memory sizes become doubles, which are exact for whole numbers up to 2^53.
    map->AddLiteral("video_adapter_dedicatedvideomemory", static_cast<double>(desc.dedicatedVideoMemory), nullptr);
    map->AddLiteral("video_adapter_dedicatedsystemmemory", static_cast<double>(desc.dedicatedSystemMemory), nullptr);
    map->AddLiteral("video_adapter_sharedsystemmemory", static_cast<double>(desc.sharedSystemMemory), nullptr);
    AddPointer(map, "video_d3d11_device", g_pDevice);
    AddPointer(map, "video_d3d11_context", g_pContext);
    AddPointer(map, "video_d3d11_swapchain", GR_GetSwapChain());
    return index;
}

void F_OsGetLanguage(RValue& result, CInstance*, CInstance*, int, RValue*) { Text(result, OS_GetLanguageCode()); }
void F_OsGetRegion(RValue& result, CInstance*, CInstance*, int, RValue*) { Text(result, OS_GetRegionCode()); }

// Works in two locked steps: the map is built under one guard, the machine id is fetched with no
// guard held, then the last entries are added under a second one. Each call makes a new map that
// nothing here destroys.
void F_OsGetInfo(RValue& result, CInstance*, CInstance*, int, RValue*) {
    const int32_t index = OS_BuildInfoMap();
    char machineId[kMachineIdBytes];
    OS_GetMachineId(machineId, sizeof machineId);
    {
        DsMutexGuard lock;
        // Looked up again by index, because the lock was free in between and the map may have
        // gone.
        if (CDS_Map* map = DsMap_FromIndex(index)) {
            // This text marks a machine without an id. The "udid" key is then left out, so a
            // script has to test for the key before it uses it.
            if (std::strcmp(machineId, "NOT YET SUPPORTED") != 0) map->AddLiteral("udid", 0, machineId);
            map->AddLiteral("is64bit", 1, nullptr);
        }
    }
    // The handle is answered even when the lookup above found no map.
    Ds_SetHandle(&result, DS_KIND_MAP, index);
}

void F_OsGetConfig(RValue& result, CInstance*, CInstance*, int, RValue*) {
    const char* name = GameFile_Header().name;
    // A missing and an empty name both answer "Default".
    Text(result, name != nullptr && name[0] != '\0' ? name : "Default");
}

void F_OsIsNetworkConnected(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The argument is optional and defaults to 1. Its value is only checked to be 0 to 3; the four
    // modes give the same query.
    const int32_t mode = argc > 0 ? Arg_GetInt32(args, argc, 0) : 1;
    // Set first, so a refused mode leaves false as the answer.
    RValue_InitBool(&result, false);
    if (mode < 0 || mode > 3) {
        VM_RaiseError("os_is_network_connected called with unsupported attempt_connection parameter (%d)\n", mode);
        return;
    }
    RValue_InitBool(&result, OS_IsNetworkConnected());
}

void F_OsIsPaused(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, Pause_IsActive() ? 1 : 0); }

// Shared by the queries with no device or service behind them; arguments are not looked at.
void F_Zero(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, 0); }

// The argument is read and dropped, and the result is left untouched.
void F_OsPowersaveEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args) { Arg_GetBool(args, argc, 0); }
void F_OsSetOrientationLock(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Arg_GetBool(args, argc, 0);
    Arg_GetBool(args, argc, 1);
    Real(result, 0);
}

void F_DisplayGetDpiX(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, Display_GetDpiX()); }
void F_DisplayGetDpiY(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, Display_GetDpiY()); }
void F_GetTimer(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, double(Run_Now())); }
void F_WindowHasFocus(RValue& result, CInstance*, CInstance*, int, RValue*) {
    Real(result, Window_IsForeground() ? 1 : 0);
}

// The full path of a file the game can read ("" when it is in neither
// place); the save area first.
bool FilePath(const char* name, char* path, size_t size) {
    // Cleared first, so the caller finds an empty string when neither place has the file. A name
    // present in both gives the save area's copy.
    path[0] = '\0';
    if (LoadSave_SaveFileExists(name)) {
        LoadSave_MapToSavePath(path, size, name);
        return true;
    }
    if (LoadSave_FileExists(name)) {
        LoadSave_MapToBundlePath(path, size, name);
        return true;
    }
    return false;
}

// url_open's body; name is the built-in the game called.
void UrlOpen(RValue& result, const char* name, int argc, RValue* args) {
    if (RefusedInWallpaper(name)) return;
    Real(result, 0);
    if (argc != 1) {
        VM_RaiseError("Illegal argument count");
        return;
    }
    // Both the string object and its text are tested, since the text is used as a C string below.
    if (RValue_Kind(&args[0]) != VALUE_STRING || args[0].str == nullptr || args[0].str->text == nullptr) {
        VM_RaiseError("Illegal argument type");
        return;
    }
    const char* url = args[0].str->text;
    const char* colon = std::strchr(url, ':');
    if (colon == nullptr || colon == url + 1) {
        char path[kPathBytes];
        if (!FilePath(url, path, sizeof path)) {
            VM_RaiseError(
                "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
                "included file.");
            return;
        }
        if (path[0] != '\0') {
            // An absolute path here begins with its own slash: "file:/"
            // takes its place, so the url names the local file.
            const std::string fileUrl = std::string("file:/") + (path + std::strspn(path, "/"));
            // With a path of "/tmp/a.txt" the url is "file:/tmp/a.txt", and "//tmp/a.txt" gives
            // the same. This call bypasses the protocol check below, so a local file is opened by
            // its name and not by a "file:/" url from the script.
            Real(result, OpenURL(fileUrl.c_str()));
            return;
        }
    }
    if (strncasecmp(url, "file:/", 6) != 0 && strncasecmp(url, "javascript:", 11) != 0) {
        Real(result, OpenURL(url));
        return;
    }
    VM_RaiseError("Requested URI protocol is not supported.");
}

void F_UrlOpen(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    UrlOpen(result, "url_open", argc, args);
}
// url_open_ext and url_open_full read the url alone; no url fails the count.
void F_UrlOpenExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Two arguments are passed on as 1 and satisfy the count check; 0 stays 0 and raises "Illegal
    // argument count".
    UrlOpen(result, "url_open_ext", argc > 0 ? 1 : argc, args);
}
void F_UrlOpenFull(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    UrlOpen(result, "url_open_full", argc > 0 ? 1 : argc, args);
}
void F_UrlGetDomain(RValue& result, CInstance*, CInstance*, int, RValue*) { Text(result, "localhost"); }

// Handlers may read more than the count here: os_is_network_connected is listed with 0 but takes
// an optional mode.
const BuiltinRow kOsRows[] = {
    {"os_get_language", 0, F_OsGetLanguage},
    {"os_get_region", 0, F_OsGetRegion},
    {"os_get_info", 0, F_OsGetInfo},
    {"os_get_config", 0, F_OsGetConfig},
    {"os_is_network_connected", 0, F_OsIsNetworkConnected},
    {"os_is_paused", 0, F_OsIsPaused},
    {"os_check_permission", 1, F_Zero},
    {"os_request_permission", 1, F_Zero},
    {"os_powersave_enable", 1, F_OsPowersaveEnable},
    {"os_lock_orientation", 1, F_Zero},
    {"os_set_orientation_lock", 2, F_OsSetOrientationLock},
    {"display_get_dpi_x", 0, F_DisplayGetDpiX},
    {"display_get_dpi_y", 0, F_DisplayGetDpiY},
    {"get_timer", 0, F_GetTimer},
    {"window_has_focus", 0, F_WindowHasFocus},
    {"url_open", 1, F_UrlOpen},
    {"url_open_ext", 2, F_UrlOpenExt},
    {"url_open_full", 3, F_UrlOpenFull},
    {"url_get_domain", 1, F_UrlGetDomain},
    {"device_get_tilt_x", 0, F_Zero},
    {"device_get_tilt_y", 0, F_Zero},
    {"device_get_tilt_z", 0, F_Zero},
    {"device_is_keypad_open", 0, F_Zero},
    {"Quova_IsKeypadOpen", 0, F_Zero},
};

// Common end of the six variable getters, which ignore the object and index they are given and
// answer true in each case.
bool GetReal(RValue* result, double value) {
    RValue_AssignReal(result, value);
    return true;
}
bool GetOsType(ZQObjectBase*, int32_t, RValue* r) { return GetReal(r, OS_GetType()); }
bool GetOsDevice(ZQObjectBase*, int32_t, RValue* r) { return GetReal(r, OS_GetDeviceKind()); }
bool GetOsVersion(ZQObjectBase*, int32_t, RValue* r) { return GetReal(r, OS_GetVersion()); }
// A constant: no browser is involved.
bool GetOsBrowser(ZQObjectBase*, int32_t, RValue* r) { return GetReal(r, -1); }
// Reads the back buffer at each access, so a script sees a new size as soon as the buffer has
// changed.
bool GetBrowserWidth(ZQObjectBase*, int32_t, RValue* r) { return GetReal(r, GR_GetBackBufferWidth()); }
bool GetBrowserHeight(ZQObjectBase*, int32_t, RValue* r) { return GetReal(r, GR_GetBackBufferHeight()); }

}  // namespace

std::span<const BuiltinRow> Builtins_OsRows() { return kOsRows; }

void Platform_RegisterVariables() {
    // Only function pointers are stored, so a value is worked out when a script reads the
    // variable, not at registration.
    Variable_BuiltIn_Add("os_type", GetOsType, nullptr);
    Variable_BuiltIn_Add("os_device", GetOsDevice, nullptr);
    Variable_BuiltIn_Add("os_version", GetOsVersion, nullptr);
    Variable_BuiltIn_Add("os_browser", GetOsBrowser, nullptr);
    Variable_BuiltIn_Add("browser_width", GetBrowserWidth, nullptr);
    Variable_BuiltIn_Add("browser_height", GetBrowserHeight, nullptr);
}
