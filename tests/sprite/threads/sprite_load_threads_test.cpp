// sprite_add_ext with real job workers: forty asynchronous loads of four
// PNG files, and sixteen of a skeleton's ".json" file, a quarter of their
// sprites deleted while the reads, parses and decodes run, stepped by the
// main thread while the workers fill the loads under the manager's lock.
// Every load ends; the sprites left get their frames (or skeleton and page
// textures); the deleted ones take nothing. Also run under ThreadSanitizer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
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
#include "runner/sprite/skeleton/atlas.h"
#include "runner/sprite/skeleton_pages.h"
#include "runner/sprite/skeleton_sprite.h"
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

// Real job workers behind the image decoders and the texture load manager,
// files in a folder of their own; everything taken back at the end.
class LoadThreads : public ::testing::Test {
protected:
    void SetUp() override {
        Core_SetPrintHooks([](const char*) {}, [](const char*) {});
        char pattern[] = "/tmp/vandrel_sprite_threads_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        g_folder = std::string(pattern) + "/";
        SavePathSources sources;
        sources.workingFolder = [] { return g_folder.c_str(); };
        LoadSave_SetPathSources(sources);
        jobs_.Init(4);
        g_jobs = &jobs_;
        g_pJobManager = &jobs_;
        ImageDecode_SetJobPoster(PostJob);
        TextureLoadManager::Create();
        ImageLoadHooks hooks{};
        hooks.spriteExists = Sprite_IsValid;
        hooks.applyToSprite = Sprite_ApplyAsyncLoad;
        TextureLoadManager::Get()->SetImageLoadHooks(hooks);
        Sprite_Init();
    }

    void TearDown() override {
        // The image-loaded events go nowhere; their maps are freed.
        Async_DispatchEvents();
        // The deleted sprites' loads left the list while their reads and
        // decodes may still run; they use the manager, so it outlives them.
        EXPECT_TRUE(test_support::DrainJobWorkers(jobs_));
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

    static void WriteFile(const std::string& name, const std::string& bytes) {
        std::ofstream(g_folder + name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }

    // Starts count loads of name(i) (prefetch on every other one) and
    // steps the manager until every load ended (a bounded number of rounds),
    // deleting every fourth sprite in the second round; the sprites left by
    // load number, null for the deleted ones.
    static std::vector<const CSprite*> LoadAll(int count, const std::function<std::string(int)>& name,
                                               int32_t imageCount) {
        std::vector<int32_t> sprites;
        for (int i = 0; i < count; ++i) {
            const int32_t index = Sprite_AddAsync(name(i).c_str(), imageCount, 0, 0, i % 2 == 0);
            EXPECT_GE(index, 0);
            sprites.push_back(index);
        }
        TextureLoadManager* m = TextureLoadManager::Get();
        int rounds = 0;
        for (; m->ImageLoadCount() > 0 && rounds < 20000; ++rounds) {
            m->Update();
            if (rounds == 1) {
                for (size_t k = 0; k < sprites.size(); k += 4) EXPECT_TRUE(Sprite_Delete(sprites[k]));
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        EXPECT_EQ(m->ImageLoadCount(), 0) << "after " << rounds << " rounds";
        std::vector<const CSprite*> left;
        for (size_t k = 0; k < sprites.size(); ++k) {
            left.push_back(Sprite_Get(sprites[k]));
            EXPECT_EQ(left.back() == nullptr, k % 4 == 0) << k;
        }
        return left;
    }

    JobManager jobs_;
};

TEST_F(LoadThreads, FortyLoadsWithDeletionsAllEndAndTheRestTakeTheirFrames) {
    const int widths[4] = {8, 16, 24, 32};
    for (int i = 0; i < 4; ++i) {
        const Bytes png = MakeRGBAPNG(widths[i], 4, std::vector<RGBA>(size_t(widths[i]) * 4, RGBA{1, 2, 3, 255}));
        WriteFile("pic" + std::to_string(i) + ".png", std::string(png.begin(), png.end()));
    }
    const std::vector<const CSprite*> left =
        LoadAll(40, [](int i) { return "pic" + std::to_string(i % 4) + ".png"; }, 2);
    for (size_t k = 0; k < left.size(); ++k) {
        const CSprite* s = left[k];
        if (k % 4 == 0) continue;
        ASSERT_NE(s, nullptr) << k;
        EXPECT_EQ(s->frameCount, 2) << k;
        EXPECT_EQ(s->width, widths[k % 4] / 2) << k;
        ASSERT_EQ(s->frames.size(), 2u) << k;
        EXPECT_EQ(s->frames[1]->sourceX, widths[k % 4] / 2) << k;
    }
}

// Skeleton loads: texts read and parsed on the workers, page files read and
// (with prefetch) decoded there too, while sprites are deleted.
TEST_F(LoadThreads, SixteenSkeletonLoadsWithDeletionsAllEndAndTheRestHaveTheirPages) {
    for (const char* name : {"figure.json", "figure.atlas", "figure.png", "figure2.png"}) {
        std::ifstream in(std::string(SKELETON_FIXTURES_DIR "/") + name, std::ios::binary);
        WriteFile(name, std::string(std::istreambuf_iterator<char>(in), {}));
    }
    const std::vector<const CSprite*> left = LoadAll(16, [](int) { return std::string("figure.json"); }, 0);
    for (size_t k = 0; k < left.size(); ++k) {
        const CSprite* s = left[k];
        if (k % 4 == 0) continue;
        ASSERT_NE(s, nullptr) << k;
        EXPECT_EQ(s->type, SPRITE_TYPE_SKELETON) << k;
        ASSERT_TRUE(s->skeletonData && s->skeletonData->IsValid()) << k;
        for (const skel::AtlasPage* page : s->skeletonData->atlas->Pages()) {
            EXPECT_NE(GR_Texture_GetEntry(SkeletonPage_TextureId(page)), nullptr) << k;
        }
    }
}

}  // namespace

}  // namespace sprite_load_threads_tests
