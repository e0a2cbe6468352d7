// The bundle and save mappings and the whole-file helpers on top of them.
// Paths are handled in their POSIX form: a "\\" in a name is a separator,
// names are made absolute against the current folder and resolved lexically
// ("." and ".." only, links are not followed), and mapped paths use "/".
#include "runner/data/save_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>

#include "runner/core/jobs.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/data/file_exists.h"
#include "runner/data/file_support.h"
#include "runner/data/path_list.h"

namespace {

constexpr size_t kMappedPathSize = 2048;

SavePathSources g_sources;
std::mutex g_bundleLock;
std::string g_bundleFolder;
bool g_bundleKnown = false;

const char* Source(const char* (*source)()) {
    const char* text = source != nullptr ? source() : nullptr;
    return text != nullptr ? text : "";
}

bool SandboxDisabled() { return g_sources.sandboxDisabled != nullptr && g_sources.sandboxDisabled(); }

std::string CurrentFolder() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

bool IsAbsolute(const char* path) { return path[0] == '/' || path[0] == '\\'; }

// The name made absolute against the current folder and normalised.
std::string FullPath(const char* name, const std::string& current) {
    if (IsAbsolute(name)) return PathList_Normalise(name);
    return PathList_Normalise((current + "/" + name).c_str());
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

// The rest of a path after a folder prefix, without its leading separator,
// appended to a folder that ends in "/".
std::string Join(const std::string& folder, const std::string& rest) {
    size_t start = 0;
    while (start < rest.size() && rest[start] == '/') ++start;
    return folder + rest.substr(start);
}

// Copies a mapped path out; a path that does not fit is refused, as a cut
// path would name another file.
bool CopyOut(char* out, size_t size, const std::string& path) {
    if (path.size() >= size) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

struct AsyncRead {
    char* path;
    LoadSaveReadCallback callback;
    void* user;
};

void ReadAsyncJob(void* argument) {
    auto* job = static_cast<AsyncRead*>(argument);
    uint32_t size = 0;
    uint8_t* data = job->path[0] != '\0' ? LoadSave_ReadWholeFile(job->path, &size) : nullptr;
    if (data == nullptr) size = 0;
    job->callback(data, size, job->user);
    MemoryManager_Free(job->path);
    delete job;
}

// Writes all bytes to a descriptor; false on any short or failed write.
bool WriteAll(int fd, const uint8_t* data, uint32_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        length -= static_cast<uint32_t>(written);
    }
    return true;
}

}  // namespace

void LoadSave_SetPathSources(const SavePathSources& sources) {
    g_sources = sources;
    SavePath_ClearBundleFolder();
}

void SavePath_FreeCachedPaths() {
    SavePath_ClearBundleFolder();
    CacheDirectory_Reset();
}

const char* LoadSave_FolderName() { return Source(g_sources.folderName); }
const char* LoadSave_SaveArea() { return Source(g_sources.saveArea); }

const char* Platform_GetBundleDirectory() {
    std::lock_guard<std::mutex> hold(g_bundleLock);
    if (!g_bundleKnown) {
        const char* working = Source(g_sources.workingFolder);
        g_bundleFolder = FullPath(working[0] != '\0' ? working : ".", CurrentFolder());
        if (g_bundleFolder.empty() || g_bundleFolder.back() != '/') g_bundleFolder += '/';
        g_bundleKnown = true;
    }
    return g_bundleFolder.c_str();
}

void SavePath_ClearBundleFolder() {
    std::lock_guard<std::mutex> hold(g_bundleLock);
    g_bundleFolder.clear();
    g_bundleKnown = false;
}

int32_t LoadSave_MapToBundlePath(char* out, size_t size, const char* name) {
    if (size == 0) return name == nullptr ? -1 : 0;
    out[0] = '\0';
    if (name == nullptr) return -1;
    if (name[0] == '\0') return 0;
    const std::string current = CurrentFolder();
    const std::string full = FullPath(name, current);
    const std::string bundle = Platform_GetBundleDirectory();
    const std::string working = Source(g_sources.workingFolder);
    std::string mapped;
    if (StartsWith(full, current)) {
        mapped = StartsWith(full, bundle) ? full : Join(bundle, full.substr(current.size()));
    } else if (StartsWith(full, working)) {
        mapped = Join(bundle, full.substr(working.size()));
    } else if (SandboxDisabled() || PathList_Matches(&g_FileReadAllowList, full.c_str())) {
        mapped = full;
    }
    CopyOut(out, size, mapped);
    return 0;
}

int32_t LoadSave_MapToSavePath(char* out, size_t size, const char* name) {
    if (size > 0) out[0] = '\0';
    if (name == nullptr || name[0] == '\0' || size == 0) return -1;
    const std::string saveArea = LoadSave_SaveArea();
    const std::string combined =
        IsAbsolute(name) ? PathList_Normalise(name) : PathList_Normalise((saveArea + name).c_str());
    const bool listed = PathList_Matches(&g_FileWriteAllowList, combined.c_str());
    if (!SandboxDisabled()) {
        const std::string current = CurrentFolder();
        const std::string working = Source(g_sources.workingFolder);
        std::string mapped;
        bool inside = true;
        // A path already in the save area stays there, even when the save
        // area lies below the current folder (a home folder, say).
        if (StartsWith(combined + "/", saveArea)) {
            mapped = combined;
        } else if (StartsWith(combined, current)) {
            mapped = Join(saveArea, combined.substr(current.size()));
        } else if (StartsWith(combined, working)) {
            mapped = Join(saveArea, combined.substr(working.size()));
        } else {
            inside = false;
        }
        if (inside) {
            if (!CopyOut(out, size, mapped)) return -1;
            if (listed) Core_OutputPrintf("Warning! Save location - redirected to: '%s'\n", out);
            return 0;
        }
    }
    if (SandboxDisabled() || listed) return CopyOut(out, size, combined) ? 0 : -1;
    Core_OutputPrintf("Error! not allowing file operation with filename '%s'.\n", combined.c_str());
    return -1;
}

FILE* File_OpenUTF8(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr || path[0] == '\0') return nullptr;
    return std::fopen(path, mode);
}

uint8_t* LoadSave_ReadWholeFile(const char* path, uint32_t* size) {
    FILE* file = File_OpenUTF8(path, "rb");
    if (file == nullptr) return nullptr;
    uint8_t* block = nullptr;
    struct stat info {};
    // Only regular files have a length to read whole; larger files than a
    // 32-bit signed size are refused.
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
        info.st_size <= INT32_MAX) {
        const auto length = static_cast<size_t>(info.st_size);
        block = static_cast<uint8_t*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
        if (block != nullptr && std::fread(block, 1, length, file) == length) {
            block[length] = 0;
            if (size != nullptr) *size = static_cast<uint32_t>(length);
        } else {
            MemoryManager_Free(block);
            block = nullptr;
        }
    }
    std::fclose(file);
    return block;
}

uint8_t* LoadSave_ReadBundleFile(const char* name, uint32_t* size) {
    char mapped[kMappedPathSize];
    LoadSave_MapToBundlePath(mapped, sizeof mapped, name);
    return mapped[0] != '\0' ? LoadSave_ReadWholeFile(mapped, size) : nullptr;
}

uint8_t* LoadSave_ReadSaveFile(const char* name, uint32_t* size) {
    char mapped[kMappedPathSize];
    if (LoadSave_MapToSavePath(mapped, sizeof mapped, name) != 0) return nullptr;
    return LoadSave_ReadWholeFile(mapped, size);
}

uint8_t* LoadSave_ReadNamedFile(const char* name, uint32_t* size) {
    if (LoadSave_SaveFileExists(name)) return LoadSave_ReadSaveFile(name, size);
    if (LoadSave_FileExists(name)) return LoadSave_ReadBundleFile(name, size);
    return nullptr;
}

bool LoadSave_ReadBundleFileAsync(const char* name, LoadSaveReadCallback callback, void* user) {
    if (name == nullptr || callback == nullptr || g_pJobManager == nullptr) return false;
    char mapped[kMappedPathSize];
    LoadSave_MapToBundlePath(mapped, sizeof mapped, name);
    auto* job = new AsyncRead{MemoryManager_StrDup(mapped, __FILE__, __LINE__), callback, user};
    if (g_pJobManager->AddJob(ReadAsyncJob, 0, job, -1, nullptr, 0, false) >= 0) return true;
    MemoryManager_Free(job->path);
    delete job;
    return false;
}

bool LoadSave_SaveFileExists(const char* name) {
    char mapped[kMappedPathSize];
    if (LoadSave_MapToSavePath(mapped, sizeof mapped, name) != 0) return false;
    return File_ExistsNotDirectory(mapped);
}

std::string LoadSave_TemporaryPath(const char* target) {
    static std::atomic<uint32_t> counter{0};
    return std::string(target) + ".tmp" + std::to_string(getpid()) + "." + std::to_string(counter.fetch_add(1));
}

namespace {

// The folder part of a mapped path ("." for a bare name, "/" at the root).
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The rename reaches the disk with the folder's entries: without this a
// crash just after a save could bring the old file back. Folders that
// cannot be synced (some file systems refuse) are left as they are.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The process id of a left-over temporary file of the target, from its
// name "<target>.tmp<pid>.<n>", or 0 when the name is not one.
pid_t LeftOverOwner(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return 0;
    const size_t dot = name.find('.', prefix.size());
    if (dot == std::string::npos || dot == prefix.size() || dot + 1 == name.size()) return 0;
    const auto digits = [](const std::string& text) {
        return text.find_first_not_of("0123456789") == std::string::npos;
    };
    const std::string pid = name.substr(prefix.size(), dot - prefix.size());
    if (!digits(pid) || !digits(name.substr(dot + 1)) || pid.size() > 9) return 0;
    return static_cast<pid_t>(std::stol(pid));
}

// Removes the temporary files of the target that a process killed in the
// middle of a save left behind: those whose process no longer runs. Ours
// and those of running processes may still be written, and stay.
void RemoveLeftOvers(const std::string& target) {
    const std::string folder = FolderOf(target);
    const size_t slash = target.find_last_of('/');
    const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + ".tmp";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* item = ::readdir(dir)) {
        const pid_t owner = LeftOverOwner(item->d_name, prefix);
        if (owner <= 0 || owner == ::getpid()) continue;
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
        ::unlinkat(::dirfd(dir), item->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace

bool LoadSave_ReplaceFile(const char* temporary, const char* target) {
    // The new file keeps the old one's permissions, and its bytes reach the
    // disk before the rename makes it the file, and the rename before the
    // save counts as done: a crash just after a save leaves the old file or
    // the new one, never an empty one.
    bool ok = true;
    const int fd = ::open(temporary, O_RDONLY | O_CLOEXEC);
    if (fd < 0) ok = false;
    struct stat old {};
    if (ok && ::stat(target, &old) == 0 && S_ISREG(old.st_mode)) ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    if (ok) ok = ::fsync(fd) == 0;
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (ok) ok = std::rename(temporary, target) == 0;
    if (!ok) {
        ::unlink(temporary);
        return false;
    }
    SyncFolder(FolderOf(target));
    RemoveLeftOvers(target);
    return true;
}

bool LoadSave_WriteFile(const char* name, const void* data, uint32_t length) {
    char mapped[kMappedPathSize];
    if (LoadSave_MapToSavePath(mapped, sizeof mapped, name) != 0 || mapped[0] == '\0') return false;
    Support_CreateDirectoriesForFile(mapped);
    // The bytes go to a new file beside the target, renamed over it once
    // written and closed, so a failed write (a full disk) leaves the old
    // file whole.
    const std::string temporary = LoadSave_TemporaryPath(mapped);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool written = WriteAll(fd, static_cast<const uint8_t*>(data), data != nullptr ? length : 0);
    written = (::close(fd) == 0) && written;
    if (!written) {
        ::unlink(temporary.c_str());
        return false;
    }
    return LoadSave_ReplaceFile(temporary.c_str(), mapped);
}

bool LoadSave_DeleteSaveFile(const char* name) {
    char mapped[kMappedPathSize];
    if (LoadSave_MapToSavePath(mapped, sizeof mapped, name) != 0 || mapped[0] == '\0') return false;
    return std::remove(mapped) == 0;
}

void LoadSave_IniLoadedHook(const IniFile* ini) {}
