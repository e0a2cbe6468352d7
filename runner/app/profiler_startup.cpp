// Connecting the profiler to the output console, the built-in registry, the code entries, the
// game-data path and the save area; the run's debugger events to the debugger's queue.
#include "runner/app/profiler_startup.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "runner/app/run_services.h"
#include "runner/debug/debug_link.h"
#include "runner/debug/profiler.h"
#include "runner/gamedata/game_file.h"
#include "runner/gamedata/save_area.h"
#include "runner/vm/code.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"

namespace {

void Print(const char* text) {
    g_pOutputConsole->Output("%s", text);
}

const char* BuiltinName(int32_t index) {
    const char* name = nullptr;
    BuiltinFunction function = nullptr;
    int32_t argc = 0;
    return Function_GetInfo(index, &name, &function, &argc) ? name : nullptr;
}

// Code indices number the compiled code's script table, which holds every
// code entry the game has (events, creation code, scripts).
void CodeNames(std::vector<const char*>* names) {
    const GameDescriptor* descriptor = GameFile_Descriptor();
    const int32_t count = descriptor && descriptor->scriptTable ? descriptor->scriptCount : 0;
    names->assign(static_cast<size_t>(count), nullptr);
    for (const CCode* code = Code_ListHead(); code; code = code->next) {
        if (code->codeIndex >= 0 && code->codeIndex < count) (*names)[code->codeIndex] = code->name;
    }
}

// The file goes into the save area, whose folder the first file written
// there makes.
std::string SavePath(const char* name) {
    const std::string folder = Platform_GetSaveDirectory();
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
    }
    return folder + name;
}

// Texts from the run (room switches, restarts) are queued as they are.
void QueueDebuggerEvent(int32_t category, const char* text) {
    Debug_AddEventMessage(category, "%s", text);
}

}  // namespace

void Runner_ConnectProfiler() {
    static const ProfilerHooks kHooks = {
        .print = Print,
        .builtinName = BuiltinName,
        .codeNames = CodeNames,
        .savePath = SavePath,
        .gameDataPath = GameFile_Path,
    };
    Profiler_SetHooks(&kHooks);
    RunServices& s = Run_Services();
    Run_InstallService(s.debuggerEvent, Run_StandInServices().debuggerEvent, QueueDebuggerEvent);
}
