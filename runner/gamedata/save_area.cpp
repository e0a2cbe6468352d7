// The save-area prefix from the XDG base folders and the game's folder name.
#include "runner/gamedata/save_area.h"

#include <pwd.h>
#include <unistd.h>

#include <string>

#include "runner/core/memory_manager.h"
#include "runner/core/platform.h"
#include "runner/data/path_list.h"
#include "runner/gamedata/game_file.h"
#include "runner/vm/console.h"

namespace {

std::string g_saveDirectory;

std::string Environment(const char* name) {
    char* value = Platform_GetEnvUtf8(name);
    std::string text = value ? value : "";
    MemoryManager_Free(value);
    return text;
}

std::string HomeFolder() {
    std::string home = Environment("HOME");
    if (!home.empty()) return home;
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir) {
        return found->pw_dir;
    }
    return std::string();
}

// The XDG base folder: the variable when it holds an absolute path (relative
// ones are ignored, as the XDG rules say), else the home folder's default.
std::string BaseFolder(bool roaming) {
    std::string base = Environment(roaming ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME");
    if (!base.empty() && base[0] == '/') return base;
    const std::string home = HomeFolder();
    if (home.empty()) return std::string();
    return home + (roaming ? "/.config" : "/.local/share");
}

}  // namespace

std::string SaveArea_SafeFolderName(const char* name) {
    std::string safe = name ? name : "";
    // The name comes from the game data; it must not lead out of the base.
    for (char& c : safe) {
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
    }
    if (safe == "." || safe == "..") safe = "_";
    return safe;
}

const char* Platform_GetSaveDirectory() {
    if (!g_saveDirectory.empty()) return g_saveDirectory.c_str();
    const GameHeader& header = GameFile_Header();
    const std::string folder = SaveArea_SafeFolderName(header.folderName);
    if (folder.empty()) return "";
    std::string base = BaseFolder((header.optionWord & HEADER_OPTION_ROAMING_SAVE_AREA) != 0);
    if (base.empty()) {
        g_pOutputConsole->Output("No home folder is known; the game has no save area\n");
        return "";
    }
    // Put in normal form once (a home folder or XDG variable may end in "/"
    // or hold "." and ".." parts): the save mapping compares paths by text.
    g_saveDirectory = PathList_Normalise((base + "/" + folder).c_str()) + "/";
    g_pOutputConsole->Output("SavePrePend = %s\n", g_saveDirectory.c_str());
    return g_saveDirectory.c_str();
}

void Platform_ResetSaveDirectory() { g_saveDirectory.clear(); }
