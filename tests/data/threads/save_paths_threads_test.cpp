// A bundle file read on a job worker: the name is mapped on the calling
// thread, the bytes handed to the callback on the worker (null and 0 for a
// missing file), while the main thread goes on mapping names.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "runner/core/jobs.h"
#include "runner/core/memory_manager.h"
#include "runner/data/file_support.h"
#include "runner/data/save_paths.h"

namespace {

// At file scope so that the pointer the workingFolder lambda returns outlives the call; the string
// must not change while names are being mapped.
std::string g_gameFolder;

// The worker writes bytes and missing as plain fields and then raises calls, so another thread may
// read them once it has seen calls above zero.
struct Received {
    std::atomic<int> calls{0};
    std::string bytes;
    bool missing = false;
};

// Takes over the block: the bytes are copied out and the block is freed here. The count is raised
// last because WaitFor returns on it.
void OnRead(uint8_t* data, uint32_t size, void* user) {
    auto* received = static_cast<Received*>(user);
    if (data != nullptr) received->bytes.assign(reinterpret_cast<char*>(data), size);
    received->missing = data == nullptr && size == 0;
    MemoryManager_Free(data);
    received->calls.fetch_add(1);
}

// Gives up after 5000 sleeps of 1 ms, at least five seconds, without failing; the checks on calls
// then report the timeout.
void WaitFor(const Received& received) {
    for (int i = 0; i < 5000 && received.calls.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(SavePathsThreads, BundleFilesAreReadOnAJobWorker) {
    char pattern[] = "/tmp/vandrel_async_read_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    g_gameFolder = std::string(pattern) + "/";
    std::ofstream(g_gameFolder + "level.json") << "{\"level\":3}";
    SavePathSources sources;
    sources.workingFolder = [] { return g_gameFolder.c_str(); };
    LoadSave_SetPathSources(sources);

    JobManager* const kept = g_pJobManager;
    {
        JobManager manager;
        manager.Init(2);
        g_pJobManager = &manager;
        Received found;
        Received missing;
        ASSERT_TRUE(LoadSave_ReadBundleFileAsync("level.json", OnRead, &found));
        ASSERT_TRUE(LoadSave_ReadBundleFileAsync("none.json", OnRead, &missing));
        EXPECT_FALSE(LoadSave_ReadBundleFileAsync(nullptr, OnRead, &found));
        EXPECT_FALSE(LoadSave_ReadBundleFileAsync("level.json", nullptr, &found));
        for (int i = 0; i < 200; ++i) {
            char mapped[2048];
            LoadSave_MapToBundlePath(mapped, sizeof mapped, "other.json");
        }
        WaitFor(found);
        WaitFor(missing);
        EXPECT_EQ(found.calls.load(), 1);
        EXPECT_EQ(found.bytes, "{\"level\":3}");
        EXPECT_EQ(missing.calls.load(), 1);
        EXPECT_TRUE(missing.missing);
        // The manager is destroyed at the end of this block, so the global pointer has to go back
        // first or it would dangle.
        g_pJobManager = kept;
    }
    LoadSave_SetPathSources(SavePathSources{});
    Directory_DeleteRecursive(pattern);
}

}  // namespace
