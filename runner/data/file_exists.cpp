// The read mapping that file existence goes through, and the existence test.
// The mapping is the least one reads need: names relative to the game
// folder, and paths elsewhere that the read allow-list lets through.
#include "runner/data/file_exists.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "runner/data/path_list.h"

namespace {

constexpr size_t kMappedPathSize = 2048;

const char* (*g_gameFolderSource)() = nullptr;

bool IsAbsolute(const char* path) {
    return path[0] == '/' || path[0] == '\\';
}

}  // namespace

void LoadSave_SetGameFolderSource(const char* (*source)()) {
    g_gameFolderSource = source;
}

void LoadSave_MapToBundlePath(char* out, size_t size, const char* path) {
    if (size == 0) return;
    out[0] = '\0';
    if (path == nullptr || path[0] == '\0') return;
    std::string mapped;
    if (IsAbsolute(path)) {
        if (!PathList_Matches(&g_FileReadAllowList, path)) return;
        mapped = path;
    } else {
        const char* folder = g_gameFolderSource != nullptr ? g_gameFolderSource() : nullptr;
        mapped = std::string(folder != nullptr ? folder : "") + path;
    }
    // A cut path would name another file.
    if (mapped.size() >= size) return;
    std::memcpy(out, mapped.c_str(), mapped.size() + 1);
}

bool File_ExistsNotDirectory(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    struct stat info {};
    return stat(path, &info) == 0 && !S_ISDIR(info.st_mode);
}

bool LoadSave_FileExists(const char* path) {
    char mapped[kMappedPathSize];
    LoadSave_MapToBundlePath(mapped, sizeof mapped, path);
    return File_ExistsNotDirectory(mapped);
}
