// The existence test of files named by the game.
#include "runner/data/file_exists.h"

#include <sys/stat.h>

#include "runner/data/save_paths.h"

namespace {

constexpr size_t kMappedPathSize = 2048;

}  // namespace

bool File_ExistsNotDirectory(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    struct stat info {};
    // stat follows links, so a link is judged by its target and a dangling one counts as missing.
    // Only folders are refused, so a pipe or device passes.
    return stat(path, &info) == 0 && !S_ISDIR(info.st_mode);
}

bool LoadSave_FileExists(const char* path) {
    char mapped[kMappedPathSize];
    LoadSave_MapToBundlePath(mapped, sizeof mapped, path);
    return File_ExistsNotDirectory(mapped);
}
