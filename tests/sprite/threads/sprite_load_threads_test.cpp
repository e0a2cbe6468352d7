// sprite_add_ext with real job workers: forty asynchronous loads of four
// PNG files, a quarter of their sprites deleted while the reads and decodes
// run, stepped by the main thread while the workers cut the frames and fill
// the loads under the manager's lock. Every load ends; the sprites left get
// their frames; the deleted ones take nothing. Also run under
// ThreadSanitizer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "runner/core/jobs.h"
#include "runner/core/log.h"
#include "runner/data/save_paths.h"
#include "runner/gfx/texture_load_manager.h"
#include "runner/gfx/texture_table.h"
#include "runner/net/async_queue.h"
#include "runner/sprite/image_decode.h"
#include "runner/sprite/sprite.h"
#include "runner/sprite/sprite_load.h"
#include "tests/sprite/image_test_util.h"
#include "tests/support/job_drain.h"

namespace sprite_load_threads_tests {

namespace {

using namespace image_test;

std::string g_folder;
JobManager* g_jobs = nullptr;

int64_t PostJob(void (*function)(void* argument), void* argument, int32_t taskToken) {
    return g_jobs->AddJob(function, 0, argument, taskToken, nullptr, 0, false);
}

TEST(SpriteLoadThreads, FortyLoadsWithDeletionsAllEndAndTheRestTakeTheirFrames) {
    Core_SetPrintHooks([](const char*) {}, [](const char*) {});
    char pattern[] = "/tmp/vandrel_sprite_threads_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    g_folder = std::string(pattern) + "/";
    const int widths[4] = {8, 16, 24, 32};
    for (int i = 0; i < 4; ++i) {
        const Bytes png = MakeRGBAPNG(widths[i], 4, std::vector<RGBA>(size_t(widths[i]) * 4, RGBA{1, 2, 3, 255}));
        std::ofstream(g_folder + "pic" + std::to_string(i) + ".png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    SavePathSources sources;
    sources.workingFolder = [] { return g_folder.c_str(); };
    LoadSave_SetPathSources(sources);

    JobManager jobs;
    jobs.Init(4);
    g_jobs = &jobs;
    g_pJobManager = &jobs;
    ImageDecode_SetJobPoster(PostJob);
    TextureLoadManager::Create();
    TextureLoadManager* m = TextureLoadManager::Get();
    ImageLoadHooks hooks{};
    hooks.spriteExists = Sprite_IsValid;
    hooks.applyToSprite = Sprite_ApplyAsyncLoad;
    m->SetImageLoadHooks(hooks);
    Sprite_Init();

    std::vector<int32_t> sprites;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "pic" + std::to_string(i % 4) + ".png";
        const int32_t index = Sprite_AddAsync(name.c_str(), 2, 0, 0, i % 2 == 0);
        ASSERT_GE(index, 0);
        sprites.push_back(index);
    }
    int rounds = 0;
    for (; m->ImageLoadCount() > 0 && rounds < 20000; ++rounds) {
        m->Update();
        if (rounds == 1) {
            for (size_t k = 0; k < sprites.size(); k += 4) EXPECT_TRUE(Sprite_Delete(sprites[k]));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(m->ImageLoadCount(), 0) << "after " << rounds << " rounds";
    for (size_t k = 0; k < sprites.size(); ++k) {
        const CSprite* s = Sprite_Get(sprites[k]);
        if (k % 4 == 0) {
            EXPECT_EQ(s, nullptr);
            continue;
        }
        ASSERT_NE(s, nullptr) << k;
        EXPECT_EQ(s->frameCount, 2) << k;
        EXPECT_EQ(s->width, widths[k % 4] / 2) << k;
        ASSERT_EQ(s->frames.size(), 2u) << k;
        EXPECT_EQ(s->frames[1]->sourceX, widths[k % 4] / 2) << k;
    }
    // The image-loaded events go nowhere; their maps are freed.
    Async_DispatchEvents();

    // The deleted sprites' loads left the list while their reads and decodes
    // may still run; they use the manager, so it outlives them.
    ASSERT_TRUE(test_support::DrainJobWorkers(jobs));
    TextureLoadManager::Destroy();
    ImageDecode_SetJobPoster(nullptr);
    g_pJobManager = nullptr;
    g_jobs = nullptr;
    Sprite_FreeAll();
    GR_Texture_FreeAll();
    LoadSave_SetPathSources(SavePathSources{});
    SavePath_FreeCachedPaths();
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
    Core_SetPrintHooks(nullptr, nullptr);
}

}  // namespace

}  // namespace sprite_load_threads_tests
