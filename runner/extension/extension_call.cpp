// Calls by id and the initialisation and finalisation passes.
#include "runner/extension/extension_call.h"

#include <cstdio>
#include <string>

#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/rvalue.h"
#include "runner/extension/extension_native.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/object/instance_binding.h"
#include "runner/object/object_type.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/extension_package.h"
#include "runner/vm/script.h"
#include "runner/vm/vm_error.h"

namespace {

// A native function of id (0 to H) called with no arguments; other ids and
// kinds do nothing.
void CallWithoutArguments(CInstance* instance, int32_t id) {
    RValue result{};
    RValue_InitUndefined(&result);
    Extension_Call(instance, instance, id, 0, nullptr, &result);
    RValue_Free(&result);
}

// Runs one file's function of that name; false after raising its error.
bool RunFileFunction(const CExtensionPackage& package, const std::string& name, bool initialising) {
    const int32_t objectIndex = initialising ? Object_InternalIndex() : 0;
    // Self and other of the call: detached at once, kept by the container
    // only while the call runs, so the collector frees it afterwards.
    auto* instance = new CInstance(0.0f, 0.0f, 0, objectIndex, false);
    Instance_Detach(instance);
    ObjectContainerHold hold(instance);
    const std::string scriptName = "vnl_Script_" + name;
    const int32_t script = Script_FindIndex(scriptName.c_str());
    if (script >= 0) {
        const int32_t id = script < FUNCTION_ID_SCRIPT_BASE ? FUNCTION_ID_SCRIPT_BASE + script : script;
        RValue result{};
        RValue_InitUndefined(&result);
        const bool ran = Script_Call(id, instance, instance, 0, &result, nullptr);
        RValue_Free(&result);
        if (!ran) {
            VM_RaiseError("%s", VM_LastErrorText().c_str());
            return false;
        }
        return true;
    }
    const CExtensionFunction* function = Extension_FindPackageFunction(package, name.c_str());
    if (function == nullptr) {
        char message[1024];
        if (initialising) {
            std::snprintf(message, sizeof message, "Could not locate initialization function %s", name.c_str());
        } else {
            std::snprintf(message, sizeof message, "Could not locate finalization function %s", name.c_str());
        }
        VM_RaiseError("%s", message);
        return false;
    }
    CallWithoutArguments(instance, function->id);
    return true;
}

bool RunPass(bool initialising) {
    if (g_CommandLineOptions.skipExtensionCalls) return true;
    // By index: the packages and their files live for the run, and the
    // walk re-reads each place after a call.
    for (int32_t p = 0; p < Extension_PackageCount(); ++p) {
        for (int32_t f = 0;; ++f) {
            const CExtensionPackage* package = Extension_Package(p);
            const CExtensionFile* file = package != nullptr ? package->files.At(f) : nullptr;
            if (file == nullptr) break;
            const std::string name = initialising ? file->initFunction : file->finalFunction;
            if (name.empty()) continue;
            if (!RunFileFunction(*package, name, initialising)) return false;
        }
    }
    return true;
}

}  // namespace

bool Extension_Call(CInstance* self, CInstance* other, int32_t id, int32_t argc, RValue* args, RValue* result) {
    const ExtensionIdTables& ids = Extension_IdTables();
    if (id < 0 || id > ids.highestId) return false;
    if (ids.kind[size_t(id)] != EXTENSION_KIND_NATIVE) return false;
    Extension_CallNative(self, other, ids.nativeIndex[size_t(id)], argc, args, result);
    return true;
}

bool Extension_CallById(CInstance* self, CInstance* other, int32_t callableId, int32_t argc, RValue* args,
                        RValue* result) {
    if (callableId < FUNCTION_ID_EXTENSION_BASE) return false;
    return Extension_Call(self, other, callableId - FUNCTION_ID_EXTENSION_BASE, argc, args, result);
}

bool Extension_Initialize() { return RunPass(true); }

bool Extension_Finalize() { return RunPass(false); }
