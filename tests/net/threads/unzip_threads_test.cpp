// zip_unzip_async's chain with real job workers: the archive is read on a
// worker while the main thread dispatches and runs the inline jobs, the
// files land in the target folder, the event comes once with status 0 and
// every buffer the chain made is gone.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "runner/core/jobs.h"
#include "runner/core/log.h"
#include "runner/core/shared_string.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_map.h"
#include "runner/data/file_support.h"
#include "runner/data/save_paths.h"
#include "runner/net/async_queue.h"
#include "runner/net/unzip.h"
#include "runner/net/zip_file.h"

namespace unzip_threads_test {

// Builds a zip of twelve text files in a temporary folder, starts the asynchronous unzip on it and
// pumps events and jobs by hand until the result arrives. Listen copies the event's values into
// g_results, and the test then compares the extracted files and the buffer count with what it
// started from. The folder is global because the path hooks are captureless lambdas that return a
// pointer into it, so it must not change while they are installed.
std::string g_folder;

struct Result {
    int32_t number;
    double id;
    double status;
};
std::vector<Result> g_results;

// Gives -99 for a null map, a missing key or a value that is not a real, so none of these can pass
// for status 0. The temporary key is freed before the pair is read, which is fine because the pair
// belongs to the map.
double MapReal(CDS_Map* map, const char* key) {
    RValue name{};
    RValue_InitUndefined(&name);
    Value_SetString(&name, key);
    const DsMapPair* pair = map != nullptr ? map->Find(&name) : nullptr;
    RValue_Free(&name);
    return pair != nullptr && RValue_Kind(&pair->value) == VALUE_REAL ? pair->value.real : -99;
}

// The room-sequence hook is the one listener of a dispatch without a room.
void Listen(int32_t, int32_t number) {
    CDS_Map* map = DsMap_FromIndex(Async_EventMapIndex());
    g_results.push_back({number, MapReal(map, "id"), MapReal(map, "status")});
}

// The marker keeps a file that was never written apart from an empty one.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(UnzipThreads, TheArchiveIsReadOnAWorkerAndTheEventComesOnceWithEveryBufferFreed) {
    Core_SetPrintHooks([](const char*) {}, [](const char*) {});
    char pattern[] = "/tmp/vandrel_unzip_threads_XXXXXX";
    // mkdtemp writes the final name over the XXXXXX, so pattern must be a writable array; the
    // cleanup at the end uses it again.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    g_folder = std::string(pattern) + "/";
    SavePathSources sources;
    sources.saveArea = [] { return g_folder.c_str(); };
    sources.workingFolder = [] { return g_folder.c_str(); };
    LoadSave_SetPathSources(sources);

    std::vector<std::string> texts;
    std::vector<ZipSource> files;
    // Lengths run from 1000 to 8700 bytes, each with its own letter, so swapped or cut files show
    // up. All texts exist before the next loop takes pointers into them.
    for (int i = 0; i < 12; ++i) texts.push_back(std::string(size_t(1000 + i * 700), char('a' + i)));
    for (int i = 0; i < 12; ++i) {
        files.push_back({"f" + std::to_string(i) + ".txt", reinterpret_cast<const uint8_t*>(texts[size_t(i)].data()),
                         texts[size_t(i)].size()});
    }
    std::vector<uint8_t> archive;
    ASSERT_TRUE(Zip_BuildInMemory(files, "in.zip", &archive));
    std::ofstream(g_folder + "in.zip", std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));

    JobManager jobs;
    jobs.Init(2);
    JobManager* previous = g_pJobManager;
    g_pJobManager = &jobs;
    g_results.clear();
    AsyncHooks hooks{};
    hooks.roomSequenceEvents = Listen;
    Async_SetHooks(&hooks);
    const int32_t buffersBefore = Buffer_GetStats(nullptr, nullptr);

    const int32_t id = Unzip_StartAsync("in.zip", (g_folder + "out").c_str());
    ASSERT_GE(id, 0);
    // Both calls are needed in each round: one delivers finished events, the other runs jobs meant
    // for this thread. The limit of 20000 rounds turns a stuck chain into a failure instead of a
    // hang.
    for (int i = 0; i < 20000 && g_results.empty(); ++i) {
        Async_DispatchEvents();
        jobs.RunWhileWaiting(1000);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Further dispatches give a second event the chance to appear before the count is checked.
    for (int i = 0; i < 5; ++i) Async_DispatchEvents();

    ASSERT_EQ(g_results.size(), 1u);
    EXPECT_EQ(g_results[0].number, 72);
    EXPECT_EQ(g_results[0].id, id);
    EXPECT_EQ(g_results[0].status, 0);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(FileText(g_folder + "out/f" + std::to_string(i) + ".txt"), texts[size_t(i)]) << i;
    }
    EXPECT_EQ(Buffer_GetStats(nullptr, nullptr), buffersBefore);

    Async_SetHooks(nullptr);
    Async_Shutdown();
    // The global must stop pointing at jobs before that local is destroyed.
    g_pJobManager = previous;
    LoadSave_SetPathSources(SavePathSources{});
    Core_SetPrintHooks(nullptr, nullptr);
    Directory_DeleteRecursive(pattern);
}

}  // namespace unzip_threads_test
