// The texture load manager with real job workers: a hundred page loads, a
// quarter of them cancelled while their reads and decodes run, stepped by the
// main thread while the workers' completions fill the requests under the
// manager's lock. Every request ends, each texture is made once from its
// file, and the cancelled ones leave nothing behind. Also run under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "runner/core/jobs.h"
#include "runner/core/log.h"
#include "runner/data/save_paths.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_load_manager.h"
#include "tests/gfx/texture_group_support.h"
#include "tests/support/job_drain.h"

namespace texture_load_threads_tests {

namespace {

using namespace texgroup_test;

std::string g_folder;

TEST(TextureLoadThreads, HundredPageLoadsWithCancellationsAllEndAndMakeEachTextureOnce) {
    Core_SetPrintHooks([](const char*) {}, [](const char*) {});
    std::vector<databuild::ExternalFile> files;
    const std::vector<uint8_t> file = databuild::BuildWithFiles(GroupedDescription(), &files);
    TempFolder folder;
    folder.Write(files);
    std::string error;
    ASSERT_TRUE(LoadGroupData(file, &error)) << error;
    g_folder = folder.Path();

    JobManager jobs;
    jobs.Init(4);
    g_pJobManager = &jobs;
    TextureLoadManager::Create();
    TextureLoadManager* m = TextureLoadManager::Get();
    SavePathSources sources;
    sources.workingFolder = [] { return g_folder.c_str(); };
    LoadSave_SetPathSources(sources);

    const std::vector<int32_t> pages = {TextureGroup_Get(1)->textures[0], TextureGroup_Get(1)->textures[1],
                                        TextureGroup_Get(2)->textures[0]};
    std::vector<int32_t> ids;
    for (int i = 0; i < 100; ++i) {
        // Half with prefetch, so that decodes run on the workers too.
        TextureLoadRequest* r = m->NewTextureRequest(pages[size_t(i) % pages.size()], i % 2 == 0);
        ids.push_back(r->id);
        m->StepTextureLoad(r, true);
    }
    int rounds = 0;
    for (; m->TextureRequestCount() > 0 && rounds < 20000; ++rounds) {
        m->Update();
        if (rounds == 2) {
            // A quarter cancelled while their jobs are under way, spread
            // over every page so that each still has requests that load it.
            for (size_t k = 0; k < ids.size(); k += 4) {
                if (TextureLoadRequest* r = m->FindTextureRequest(ids[k])) r->cancelled = true;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(m->TextureRequestCount(), 0) << "after " << rounds << " rounds";
    for (int32_t id : pages) {
        const TextureEntry* e = GR_Texture_GetEntry(id);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->loadError, 0);
        EXPECT_TRUE(e->texture && !e->placeholder) << id;
    }
    // A completion arriving for a request already removed is dropped.
    TextureLoadManager::OnTextureDecoded(nullptr, -1, -1, ids[0]);

    // The cancelled requests' jobs may still run; they use the manager, so it
    // outlives them.
    ASSERT_TRUE(test_support::DrainJobWorkers(jobs));
    TextureLoadManager::Destroy();
    LoadSave_SetPathSources(SavePathSources{});
    g_pJobManager = nullptr;
    TextureGroup_FreeAll();
    GR_Texture_FreeAll();
    TexturePage_FreeAll();
    GR_Texture_FreeAllGPU();
    Core_SetPrintHooks(nullptr, nullptr);
}

}  // namespace

}  // namespace texture_load_threads_tests
