// Handing the window-state block to a child runner through POSIX shared
// memory. The parent makes a fresh object with an unguessable name that only
// its user may open and names it in the environment; the child checks the
// name and the object before mapping it, then removes the name so that
// nothing is left behind and its own children get a fresh object.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runner/core/memory_manager.h"
#include "runner/core/platform.h"
#include "runner/vm/console.h"
#include "runner/window/shared_runner_block.h"

namespace {

constexpr char kNamePrefix[] = "/vandrel-block-";
constexpr size_t kLongestName = 64;
constexpr int kNameAttempts = 8;

// The mapping in use, when the block is shared; null while it is the
// process's own.
SharedRunnerBlock* g_mapped = nullptr;
// The name of the object this process exported and has not removed yet.
std::string g_exportedName;

// Only names this runner makes are accepted from the environment: the
// prefix, then letters, digits and dashes.
bool IsBlockName(const char* name) {
    const size_t length = std::strlen(name);
    const size_t prefix = sizeof kNamePrefix - 1;
    if (length <= prefix || length > kLongestName || std::strncmp(name, kNamePrefix, prefix) != 0)
        return false;
    for (size_t i = prefix; i < length; ++i) {
        const char c = name[i];
        const bool allowed =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
        if (!allowed) return false;
    }
    return true;
}

std::string NewBlockName() {
    uint64_t random = 0;
    if (getrandom(&random, sizeof random, 0) != sizeof random) {
        random = static_cast<uint64_t>(Platform_TimeMicroseconds()) * 0x9E3779B97F4A7C15ull;
    }
    char name[kLongestName];
    std::snprintf(name, sizeof name, "%s%d-%016llx", kNamePrefix, static_cast<int>(getpid()),
                  static_cast<unsigned long long>(random));
    return name;
}

SharedRunnerBlock* MapObject(int fd) {
    void* memory =
        mmap(nullptr, sizeof(SharedRunnerBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return memory == MAP_FAILED ? nullptr : static_cast<SharedRunnerBlock*>(memory);
}

// Maps the inherited object; 0 or the errno of the failure.
int MapInherited(const char* name) {
    if (!IsBlockName(name)) return EINVAL;
    const int fd = shm_open(name, O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) return errno;
    struct stat info {};
    int error = 0;
    if (fstat(fd, &info) != 0) {
        error = errno;
    } else if (!S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
               info.st_size != static_cast<off_t>(sizeof(SharedRunnerBlock))) {
        // Another user's object, or one of the wrong size, is not ours.
        error = EPERM;
    }
    SharedRunnerBlock* block = error == 0 ? MapObject(fd) : nullptr;
    if (error == 0 && !block) error = errno;
    close(fd);
    if (error != 0) return error;
    shm_unlink(name);
    g_mapped = block;
    g_pSharedRunnerBlock = block;
    return 0;
}

}  // namespace

void SharedRunnerBlock_Init() {
    char* name = Platform_GetEnvUtf8(SHARED_RUNNER_BLOCK_VARIABLE);
    if (!name) return;
    const int error = MapInherited(name);
    MemoryManager_Free(name);
    if (error != 0) {
        g_pDebugConsole->Output("Unable to map inherited SharedRunnerBlock (error %u)!\n",
                                static_cast<unsigned>(error));
        std::fflush(nullptr);
        std::exit(1);
    }
    g_RunnerFirstProcess = false;
    unsetenv(SHARED_RUNNER_BLOCK_VARIABLE);
}

bool SharedRunnerBlock_ExportHandle() {
    SharedRunnerBlock_ClearHandle();
    std::string name;
    int fd = -1;
    for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
        name = NewBlockName();
        fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        g_pDebugConsole->Output(
            "Unable to create file mapping for SharedRunnerBlock (error %u), game_change() will be "
            "unavailable\n",
            static_cast<unsigned>(errno));
        return false;
    }
    SharedRunnerBlock* block = nullptr;
    int error = 0;
    if (ftruncate(fd, sizeof(SharedRunnerBlock)) != 0 || !(block = MapObject(fd))) error = errno;
    close(fd);
    if (error != 0) {
        shm_unlink(name.c_str());
        g_pDebugConsole->Output(
            "Unable to map SharedRunnerBlock (error %u), game_change() will be unavailable\n",
            static_cast<unsigned>(error));
        return false;
    }
    std::memcpy(block, g_pSharedRunnerBlock, sizeof(SharedRunnerBlock));
    if (g_mapped) munmap(g_mapped, sizeof(SharedRunnerBlock));
    g_mapped = block;
    g_pSharedRunnerBlock = block;
    g_exportedName = name;
    setenv(SHARED_RUNNER_BLOCK_VARIABLE, name.c_str(), 1);
    return true;
}

void SharedRunnerBlock_ClearHandle() {
    unsetenv(SHARED_RUNNER_BLOCK_VARIABLE);
    // A child that mapped the object has removed the name already.
    if (!g_exportedName.empty()) shm_unlink(g_exportedName.c_str());
    g_exportedName.clear();
}
