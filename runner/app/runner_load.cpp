// RunnerLoadGame: finds the game data, reads "options.ini" and the debug side
// file beside it, and reads the whole game-data file into memory.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "runner/app/debug_overlay_startup.h"
#include "runner/app/game_load.h"
#include "runner/core/memory_manager.h"
#include "runner/core/platform.h"
#include "runner/core/run_clock.h"
#include "runner/data/ini.h"
#include "runner/data/save_paths.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/gamedata/debug_info.h"
#include "runner/gamedata/game_data_file.h"
#include "runner/gamedata/game_file.h"
#include "runner/gamedata/options.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "runner/window/window.h"

namespace {

GameDescriptorInit g_descriptorInit = nullptr;

// Stand-ins for services of later subsystems; each later task replaces its call.
void InputReadIniOptionsPending(const IniFile* ini) {}     // IO_ReadIniOptions

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string ExecutablePath() {
    char buffer[4096];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, size_t(length)) : std::string();
}

// Reads the whole file into a block that becomes the game-data memory. The container's size field
// is 32 bits, so no valid file is larger than 4 GiB + 8 bytes.
bool ReadGameFile(const std::string& path) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    struct stat info {};
    bool ok = ::fstat(fileno(in), &info) == 0 && info.st_size >= 0 &&
              uint64_t(info.st_size) <= uint64_t(std::numeric_limits<uint32_t>::max()) + 8;
    void* block = nullptr;
    const size_t size = ok ? size_t(info.st_size) : 0;
    if (ok) {
        block = MemoryManager_Alloc(size + 1, __FILE__, __LINE__, false);
        ok = block && std::fread(block, 1, size, in) == size;
    }
    std::fclose(in);
    if (!ok) {
        MemoryManager_Free(block);
        return false;
    }
    static_cast<uint8_t*>(block)[size] = 0;
    GameFile_TakeMemory(static_cast<uint8_t*>(block), size);
    return true;
}

// The game-data path, or empty when there is none (the process must end).
std::string ResolvePath(const GameDescriptor* descriptor) {
    if (descriptor && descriptor->embeddedData) return ExecutablePath();
    if (CommandLine_HasGameDataPath()) {
        std::string path = g_CommandLineOptions.gameDataPath;
        // A path that does not name a file here is looked for through the
        // save area once the save-path rules exist; until then it is kept.
        if (!IsRegularFile(path)) g_pStartupConsole->Output("not in bundle\n");
        return path;
    }
    if (g_CommandLineOptions.headless) return std::string();
    char* chosen = GameFile_ChooseFile();
    std::string path = chosen ? chosen : "";
    MemoryManager_Free(chosen);
    return path;
}

// Opens "options.ini" in the game data's folder (none for a path without a
// folder) and runs the option readers with it.
void ReadOptionsIni(const std::string& gamePath) {
    size_t separator = gamePath.rfind('/');
    if (separator == std::string::npos) separator = gamePath.rfind('\\');
    g_pStartupConsole->Output("ZQG Game launching. Game file: %s\n", gamePath.c_str());
    std::unique_ptr<IniFile> ini;
    if (separator != std::string::npos) {
        const std::string iniPath = gamePath.substr(0, separator) + "/options.ini";
        g_pStartupConsole->Output("Checking if INIFile exists at %s\n", iniPath.c_str());
        if (IsRegularFile(iniPath)) {
            g_pStartupConsole->Output("INIFile %s Exists, loading....\n", iniPath.c_str());
            ini = std::make_unique<IniFile>();
            if (!ini->LoadFile(iniPath.c_str())) ini.reset();
        }
    }
    InputReadIniOptionsPending(ini.get());
    LoadSave_IniLoadedHook(ini.get());
    Options_ReadIniDefault(ini.get());
    Runner_ApplyDebugOverlayOptions();
    GameFile_KeepIni(ini.release());
}

// The embedded data's container gives its own size.
bool TakeEmbeddedData(const GameDescriptor* descriptor) {
    const auto* bytes = static_cast<const uint8_t*>(descriptor->embeddedData);
    return GameFile_SetMemory(bytes, size_t(ReadLE32(bytes + 4)) + 8);
}

}  // namespace

void GameFile_SetDescriptorInit(GameDescriptorInit init) { g_descriptorInit = init; }

char* GameFile_ChooseFile() {
    // No file dialog exists on this platform yet: the choice is always cancelled.
    return nullptr;
}

bool RunnerLoadGame() {
    const char* given = g_CommandLineOptions.gameDataPath;
    g_pStartupConsole->Output("RunnerLoadGame: %s\n", given ? given : "");
    if (g_descriptorInit && !GameFile_Descriptor()) {
        auto* descriptor = static_cast<GameDescriptor*>(
            MemoryManager_Alloc(sizeof(GameDescriptor), __FILE__, __LINE__, true));
        if (descriptor) g_descriptorInit(descriptor);
        GameFile_SetDescriptor(descriptor);
    }
    const GameDescriptor* descriptor = GameFile_Descriptor();

    const std::string path = ResolvePath(descriptor);
    if (path.empty()) {
        g_pOutputConsole->Output("No game data was given\n");
        return false;
    }
    g_pStartupConsole->Output("RunnerLoadGame() - %s\n", path.c_str());
    GameFile_SetPath(path.c_str());
    WorkingDirectory_Init(path.c_str());

    ReadOptionsIni(path);
    DebugInfo_Load(path.c_str());

    const int64_t start = Run_Now();
    if (descriptor && descriptor->embeddedData) {
        TakeEmbeddedData(descriptor);
    } else if (!GameFile_Data()) {
        if (ReadGameFile(path)) {
            g_pStartupConsole->Output("Loaded File %s(%d)\n", path.c_str(), int32_t(GameFile_Size()));
        } else {
            g_pOutputConsole->Output("FAILED to load File %s\n", path.c_str());
        }
    }
    g_pOutputConsole->Output("Reading File %s took %d ms\n", path.c_str(),
                             int32_t((Run_Now() - start) / 1000));

    if (!GameFile_Data()) {
        char message[4200];
        std::snprintf(message, sizeof message, "Unable to find game!!: %s", path.c_str());
        Window_ShowFailure(message);
        return false;
    }
    GameFile_KeepFirstPath();
    return true;
}
