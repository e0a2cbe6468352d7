// application_get_position, code_is_compiled, vnl_release_mode and the cloud
// built-ins. This platform has no cloud service: each cloud built-in answers
// the request id the next request would take and starts nothing.
#include "runner/app/builtins_platform.h"

#include <string>

#include "runner/app/window_position.h"
#include "runner/core/memory_manager.h"
#include "runner/core/rvalue.h"
#include "runner/core/value_array.h"
#include "runner/data/file_exists.h"
#include "runner/data/save_paths.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/net/cloud.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/vm_error.h"

namespace {

constexpr size_t kPathBytes = 4096;

// application_get_position(): [left, top, right, bottom] of the application
// surface in the window.
void F_ApplicationGetPosition(RValue& result, CInstance*, CInstance*, int, RValue*) {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    Window_GetLetterboxRect(&left, &top, &right, &bottom);
    const double edges[4] = {double(left), double(top), double(right), double(bottom)};
    Array_FromReals(&result, edges, 4);
}

void F_CodeIsCompiled(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_InitReal(&result, 1.0); }

// vnl_release_mode(flag): a flag of 0.5 or more puts the unchecked ds_grid
// accessors and vertex writers in; a live wallpaper keeps what it has.
void F_VnlReleaseMode(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (g_CommandLineOptions.wallpaper || argc < 1) return;
    Function_SelectReleaseMode(RValue_AsReal(&args[0]) < 0.5);
}

bool IsString(const RValue& value) { return value.kind == VALUE_STRING; }

// Both cloud saves take two arguments, at least one of them a string; false
// after raising the error (which returns where errors are only shown).
bool CloudArgumentsValid(int argc, const RValue* args) {
    if (argc != 2) {
        VM_RaiseError("Illegal argument count");
        return false;
    }
    if (!IsString(args[0]) && !IsString(args[1])) {
        VM_RaiseError("Illegal argument type");
        return false;
    }
    return true;
}

// The file of a cloud save read whole, from the save area when it is there,
// else from the program folder; null (the failure printed) when neither has
// it or it cannot be read.
uint8_t* ReadCloudFile(const char* name, uint32_t* size) {
    char path[kPathBytes];
    path[0] = '\0';
    if (LoadSave_SaveFileExists(name)) {
        LoadSave_MapToSavePath(path, sizeof path, name);
    } else if (LoadSave_FileExists(name)) {
        LoadSave_MapToBundlePath(path, sizeof path, name);
    } else {
        g_pDebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", name);
        return nullptr;
    }
    uint8_t* data = LoadSave_ReadWholeFile(path, size);
    if (data == nullptr) g_pDebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path);
    return data;
}

// cloud_file_save(file name, description).
void F_CloudFileSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, 0.0);
    if (!CloudArgumentsValid(argc, args)) return;
    // The name must be a text to name a file.
    if (!IsString(args[0])) {
        VM_RaiseError("Illegal argument type");
        return;
    }
    uint32_t size = 0;
    uint8_t* data = ReadCloudFile(RValue_GetStringOrEmpty(&args[0]), &size);
    if (data == nullptr) return;
    const int32_t id = HttpRequests_NextId();
    CloudHook_Save(data, size, RValue_GetStringOrEmpty(&args[1]), CloudFuncAsync);
    MemoryManager_Free(data);
    RValue_InitReal(&result, double(id));
}

// cloud_string_save(text, description).
void F_CloudStringSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, 0.0);
    if (!CloudArgumentsValid(argc, args)) return;
    const char* text = RValue_GetStringOrEmpty(&args[0]);
    const int32_t id = HttpRequests_NextId();
    CloudHook_Save(reinterpret_cast<const uint8_t*>(text), std::char_traits<char>::length(text),
                   RValue_GetStringOrEmpty(&args[1]), CloudFuncAsync);
    RValue_InitReal(&result, double(id));
}

// cloud_synchronise().
void F_CloudSynchronise(RValue& result, CInstance*, CInstance*, int, RValue*) {
    const int32_t id = HttpRequests_NextId();
    CloudHook_Synchronise(CloudFuncAsync);
    RValue_InitReal(&result, double(id));
}

const BuiltinRow kApplicationRows[] = {
    {"application_get_position", 0, F_ApplicationGetPosition},
    {"code_is_compiled", 0, F_CodeIsCompiled},
    {"vnl_release_mode", 1, F_VnlReleaseMode},
};

const BuiltinRow kCloudRows[] = {
    {"cloud_file_save", 2, F_CloudFileSave},
    {"cloud_string_save", 2, F_CloudStringSave},
    {"cloud_synchronise", 0, F_CloudSynchronise},
};

}  // namespace

std::span<const BuiltinRow> Builtins_ApplicationRows() { return kApplicationRows; }
std::span<const BuiltinRow> Builtins_CloudRows() { return kCloudRows; }
