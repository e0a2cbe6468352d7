// Folder helpers, path splitting, the temporary and cache folders, and the
// small utilities of the file family.
#include "runner/data/file_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/core/platform.h"
#include "runner/data/path_list.h"
#include "runner/data/save_paths.h"

namespace {

constexpr size_t kFilePathSize = 2048;
// Used for the temporary folder alone: CacheDirectory_Get gives null for an empty project name
// instead of falling back to this.
constexpr const char* kDefaultFolderName = "Vandrel";

// Both folder strings are stored with a closing "/" and mean something only while the flag next to
// them is set.
std::string g_tempFolder;
bool g_tempCreated = false;
std::string g_cacheFolder;
bool g_cacheCreated = false;

// The length excludes the terminator, which is added here, so a caller can pass just the front
// part of a longer string, as Support_ExtractDirectory does. The caller owns the copy.
char* TrackedCopy(const char* text, size_t length) {
    auto* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// The index of the last "/" or "\\", or -1. Both are ASCII, so a byte scan
// never splits a UTF-8 sequence.
ptrdiff_t LastSeparator(const char* path) {
    // Starting at -1 lets Filename_GetName add 1 and land on the first character when the path has
    // no separator.
    ptrdiff_t last = -1;
    for (ptrdiff_t i = 0; path[i] != '\0'; ++i) {
        if (path[i] == '/' || path[i] == '\\') last = i;
    }
    return last;
}

// An unset variable and an empty one both give "", so callers need only one test for either.
std::string Environment(const char* name) {
    char* value = Platform_GetEnvUtf8(name);
    std::string text = value != nullptr ? value : "";
    MemoryManager_Free(value);
    return text;
}

// The folder temporary folders go in, with a closing "/".
std::string SystemTempFolder() {
    std::string base = Environment("TMPDIR");
    // A relative TMPDIR is passed over, since its meaning would shift with the process's current
    // folder.
    if (base.empty() || base[0] != '/') base = P_tmpdir;
    if (base.back() != '/') base += '/';
    return base;
}

std::string FolderNameOrDefault() {
    const char* name = LoadSave_FolderName();
    return name[0] != '\0' ? name : kDefaultFolderName;
}

// An existing folder may serve as this user's private folder only when the
// user owns it and nobody else may write to it.
bool IsPrivateFolder(const std::string& path) {
    struct stat info {};
    // lstat looks at the entry itself, so a symbolic link fails the folder test even when it leads
    // to a folder this user owns.
    if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    return info.st_uid == getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Empties the folder depth first but leaves the folder itself for the caller to remove. Each
// nesting level keeps its own directory stream open until its entries are done.
bool DeleteTree(const std::string& path) {
    if (path.size() >= PATH_MAX) return false;
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr) return false;
    bool ok = true;
    while (ok) {
        // readdir returns null both at the end and on an error; only errno tells them apart, so it
        // has to be zero before each call.
        errno = 0;
        const dirent* entry = readdir(folder);
        if (entry == nullptr) {
            ok = errno == 0;
            break;
        }
        // Following these two entries would recurse into the same folder again or climb out of the
        // tree being deleted.
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        const std::string child = path + "/" + entry->d_name;
        struct stat info {};
        // lstat: a link is removed itself, never followed into its target.
        if (lstat(child.c_str(), &info) != 0) {
            ok = false;
        } else if (S_ISDIR(info.st_mode)) {
            // A folder without write permission could not be emptied.
            if ((info.st_mode & S_IRWXU) != S_IRWXU) chmod(child.c_str(), info.st_mode | S_IRWXU);
            ok = DeleteTree(child) && rmdir(child.c_str()) == 0;
        } else {
            ok = unlink(child.c_str()) == 0;
        }
    }
    // Failures inside the loop clear ok rather than return, so the stream is closed on every path
    // that opened it.
    closedir(folder);
    return ok;
}

}  // namespace

bool Directory_CreateSingle(const char* path) {
    return path != nullptr && path[0] != '\0' && mkdir(path, 0777) == 0;
}

bool Directory_CreateRecursive(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    if (File_DirectoryExists(path) != 0) return true;
    // Recursion works upwards until a folder exists or no parent is left. For "a/b/c" with only
    // "a" present, "a/b" is made first, then "a/b/c". An empty parent, as for "a" or "/a", counts
    // as made.
    char* parent = Support_ExtractDirectory(path, false);
    const bool parentMade = parent[0] == '\0' || Directory_CreateRecursive(parent);
    MemoryManager_Free(parent);
    if (!parentMade) return false;
    // The folder is tested again because a closing separator makes the parent the same folder: for
    // "a/b/" the parent "a/b" has just been made, and mkdir would now fail.
    if (File_DirectoryExists(path) != 0 || Directory_CreateSingle(path)) return true;
    // Saved at once, because the stat in the next check can overwrite errno before it is logged.
    const int error = errno;
    // Another thread or process may have made it meanwhile.
    if (File_DirectoryExists(path) != 0) return true;
    Core_OutputPrintf("Error creating directory %s (error code %u)\n", path, static_cast<unsigned>(error));
    return false;
}

void Support_CreateDirectoriesForFile(const char* path) {
    if (path == nullptr) return;
    const size_t length = std::strlen(path);
    if (length >= kFilePathSize) return;
    const ptrdiff_t separator = LastSeparator(path);
    // -1 means a bare file name and 0 a file directly under the root; neither has a folder to
    // make.
    if (separator <= 0) return;
    const std::string folder(path, static_cast<size_t>(separator));
    Directory_CreateRecursive(folder.c_str());
}

bool Directory_DeleteRecursive(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    // Closing separators are stripped from a copy because lstat on "link/" would resolve the link
    // and get past the check below. A lone "/" keeps its character.
    std::string folder = path;
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    struct stat info {};
    // A link to a folder is not the folder: it is left for the caller.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    if (!DeleteTree(folder)) return false;
    return rmdir(folder.c_str()) == 0;
}

void Directory_DeleteRecursiveUtf8(const char* path) {
    if (path != nullptr) Directory_DeleteRecursive(path);
}

int32_t File_DirectoryExists(const char* path) {
    if (path == nullptr || path[0] == '\0') return 0;
    struct stat info {};
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode) ? 1 : 0;
}

int32_t File_RenameUtf8(const char* oldPath, const char* newPath) {
    if (oldPath == nullptr || newPath == nullptr) return -1;
    // An existing destination makes the rename fail, never replaces it.
    if (renameat2(AT_FDCWD, oldPath, AT_FDCWD, newPath, RENAME_NOREPLACE) == 0) return 0;
    // Only these two errors mean that the flag or the call is not supported. Any other, such as
    // EEXIST for a taken name, is the final answer.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // File systems without the flag: a hard link refuses an existing name too.
    if (link(oldPath, newPath) != 0) return -1;
    return unlink(oldPath) == 0 ? 0 : -1;
}

char* Support_ExtractDirectory(const char* path, bool keep) {
    if (path == nullptr) return TrackedCopy("", 0);
    const ptrdiff_t separator = LastSeparator(path);
    if (separator < 0) return TrackedCopy("", 0);
    // For "a/b.txt" the separator is at 1, giving "a", or "a/" with keep set.
    return TrackedCopy(path, static_cast<size_t>(separator) + (keep ? 1 : 0));
}

char* Filename_GetDrive(const char* path) {
    // The cast keeps bytes above 127 from reaching isalpha as negative values, which is undefined.
    // A letter at index 0 also guarantees that index 1 can be read.
    if (path != nullptr && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
        return TrackedCopy(path, 2);
    }
    return TrackedCopy("", 0);
}

char* Filename_GetExt(const char* path) {
    const char* dot = path != nullptr ? std::strrchr(path, '.') : nullptr;
    return dot != nullptr ? TrackedCopy(dot, std::strlen(dot)) : TrackedCopy("", 0);
}

char* Filename_GetName(const char* path) {
    if (path == nullptr) return TrackedCopy("", 0);
    const char* name = path + LastSeparator(path) + 1;
    return TrackedCopy(name, std::strlen(name));
}

char* Platform_GetCurrentDirectoryUtf8() {
    char buffer[PATH_MAX];
    const char* current = getcwd(buffer, sizeof buffer);
    if (current == nullptr) current = "";
    return TrackedCopy(current, std::strlen(current));
}

bool TempDirectory_MakeUnique(const std::string& base, const std::string& name, int64_t start,
                              std::string* out) {
    // mkdir both tests and claims the name in one step, so two processes cannot end up with the
    // same folder. With start 100 and "name.100" taken, "name.101" is tried next; an error other
    // than EEXIST ends the search.
    for (int64_t n = start;; ++n) {
        const std::string folder = base + name + "." + std::to_string(n);
        if (mkdir(folder.c_str(), 0700) == 0) {
            *out = folder + "/";
            return true;
        }
        if (errno != EEXIST) {
            Core_OutputPrintf("Unable to create temporary directory %s (%u)\n", folder.c_str(),
                              static_cast<unsigned>(errno));
            return false;
        }
    }
}

void TempDirectory_Create() {
    if (g_tempCreated) return;
    std::string folder;
    // The count starts at the current time in seconds, so names left by earlier runs are seldom
    // met and the search stays short.
    if (!TempDirectory_MakeUnique(SystemTempFolder(), FolderNameOrDefault(), static_cast<int64_t>(std::time(nullptr)),
                                  &folder)) {
        return;
    }
    g_tempFolder = folder;
    g_tempCreated = true;
    AllowList_AddReadFolder(g_tempFolder.c_str());
    AllowList_AddWriteFolder(g_tempFolder.c_str());
}

// The pointer refers to the stored string and must not be kept past TempDirectory_Delete.
const char* TempDirectory_Get() { return g_tempCreated ? g_tempFolder.c_str() : nullptr; }

void TempDirectory_Delete() {
    if (!g_tempCreated) return;
    Directory_DeleteRecursive(g_tempFolder.c_str());
    g_tempFolder.clear();
    g_tempCreated = false;
}

const char* CacheDirectory_Get() {
    if (g_cacheCreated) return g_cacheFolder.c_str();
    const char* name = LoadSave_FolderName();
    // Nothing is recorded until the very end, so each early return leaves the flag clear and the
    // next call starts over.
    if (name[0] == '\0') return nullptr;
    std::string base = Environment("XDG_CACHE_HOME");
    if (base.empty() || base[0] != '/') {
        const std::string home = Environment("HOME");
        if (home.empty()) {
            Core_OutputPrintf("Unable to create cache directory - no home folder is known\n");
            return nullptr;
        }
        base = home + "/.cache";
    }
    if (!Directory_CreateRecursive(base.c_str())) return nullptr;
    const std::string folder = base + "/" + name;
    // The folder normally survives from an earlier run, so EEXIST is no failure here. It may also
    // stand for a file, a link or another user's folder, which the next check sorts out.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        Core_OutputPrintf("Unable to create cache directory %s (%u)\n", folder.c_str(), static_cast<unsigned>(errno));
        return nullptr;
    }
    if (!IsPrivateFolder(folder)) {
        Core_OutputPrintf("Unable to use cache directory %s: not a folder of this user's own\n", folder.c_str());
        return nullptr;
    }
    g_cacheFolder = folder + "/";
    g_cacheCreated = true;
    AllowList_AddReadFolder(g_cacheFolder.c_str());
    AllowList_AddWriteFolder(g_cacheFolder.c_str());
    return g_cacheFolder.c_str();
}

// The folder on disk stays; the next request works out the path afresh and takes the existing
// folder up again.
void CacheDirectory_Reset() {
    g_cacheFolder.clear();
    g_cacheCreated = false;
}

bool String_Equal(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

uint32_t NextPowerOfTwo(uint32_t value) {
    // Subtracting first lets a power of two map to itself. The shifts then copy the highest set
    // bit into every lower one: 5 becomes 4, fills to 7 and returns 8, while 8 becomes 7 and
    // returns 8. For 0 the subtraction wraps to all ones and the final addition wraps back to 0.
    --value;
    value |= value >> 1;
    value |= value >> 2;
    value |= value >> 4;
    value |= value >> 8;
    value |= value >> 16;
    return value + 1;
}

void Timing_Sleep(int64_t microseconds, int32_t mode) { Platform_SleepMicroseconds(microseconds, mode != 0); }

bool Buffer_VertexDataNeedsConversion() { return false; }
