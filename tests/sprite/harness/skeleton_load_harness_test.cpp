// Skeleton sprites loaded while the real runner runs, with nothing installed
// by the test: sprite_add_ext of a ".json" file beside the game reads its
// texts and page images on the job workers through the texture load manager,
// posts the image-loaded event and leaves a skeleton sprite whose pages have
// textures of their images and which an instance then draws (posing its
// skeleton every frame); a missing ".json" or ".atlas" ends the load as a
// failed one within a few frames. A game whose skeleton text does not read
// prints the error block while it loads and start-up reports it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/log.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/texture_load_manager.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/skeleton/atlas.h"
#include "runner/sprite/skeleton_instance.h"
#include "runner/sprite/skeleton_loader.h"
#include "runner/sprite/skeleton_pages.h"
#include "runner/sprite/skeleton_sprite.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "tests/sprite/harness/folder_harness.h"
#include "tests/support/async_load.h"
#include "tests/support/call_registered.h"
#include "tests/sprite/sprite_test_data.h"
#include "tests/support/one_room_game.h"
#include "tools/databuild/databuild.h"

namespace skeleton_load_harness_tests {

namespace {

struct ImageEvent {
    double id;
    double status;
};

std::vector<ImageEvent> g_events;
std::string g_console;
std::string g_log;

void ImageLoaded(CInstance* self, CInstance*) {
    g_events.push_back({AsyncLoadReal("id", self), AsyncLoadReal("status", self)});
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_loader_image", reinterpret_cast<CompiledFunction>(ImageLoaded), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

std::string Fixture(const char* name) {
    std::ifstream in(std::string(SKELETON_FIXTURES_DIR "/") + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int32_t AddExt(const std::string& name, bool prefetch) {
    RValue r = CallReleasing("sprite_add_ext", {TextArgument(name.c_str()), RealArgument(0), RealArgument(0),
                                                RealArgument(0), RealArgument(prefetch ? 1 : 0)});
    const int32_t answer = r.kind == VALUE_REF ? int32_t(uint32_t(r.v64)) : int32_t(r.real);
    RValue_Free(&r);
    return answer;
}

class SkeletonLoadHarness : public FolderHarnessTest {
protected:
    void SetUp() override {
        g_events.clear();
        ASSERT_NO_FATAL_FAILURE(Prepare(Descriptor));
    }

    void WriteFile(const std::string& name, const std::string& bytes) {
        std::ofstream(folder_ + "/" + name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }

    void WriteFigure(const char* jsonName) {
        WriteFile(jsonName, Fixture("figure.json"));
        for (const char* name : {"figure.atlas", "figure.png", "figure2.png"}) WriteFile(name, Fixture(name));
    }

    // The loader (asynchronous events) and a drawer without a draw event of
    // its own (it draws its sprite), written beside the files.
    bool Start(databuild::Description game = {}) {
        databuild::ObjectDescription loader;
        loader.name = "obj_loader";
        loader.events = {{7, 60, 0}};
        databuild::ObjectDescription drawer;
        drawer.name = "obj_drawer";
        databuild::Description one = OneRoomGame({loader, drawer});
        if (game.sprites) one.sprites = game.sprites;
        const std::string path = folder_ + "/data.win";
        if (!databuild::BuildToFile(one, path.c_str())) return false;
        HarnessOptions options;
        options.gameDataPath = path;
        return harness_.Start(options);
    }

    // Steps frames until the sprite's image-loaded event arrived (at most
    // frames, with a little real time for the workers); status -100 when
    // it never came.
    ImageEvent WaitForEvent(int32_t id, int32_t frames = 60) {
        for (int32_t frame = 0; frame < frames; ++frame) {
            harness_.StepFrames(1);
            for (const ImageEvent& e : g_events) {
                if (e.id == id) return e;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return {double(id), -100};
    }
};

TEST_F(SkeletonLoadHarness, AnAsynchronousJsonLoadReadsItsPagesPostsItsEventAndThenDraws) {
    WriteFigure("figure.json");
    ASSERT_TRUE(Start());
    int32_t sprite = -1;
    for (const bool prefetch : {true, false}) {
        g_events.clear();
        sprite = AddExt("figure.json", prefetch);
        ASSERT_GE(sprite, 0);
        EXPECT_EQ(Sprite_Get(sprite)->type, SPRITE_TYPE_BITMAP) << "empty until the load is applied";
        EXPECT_EQ(WaitForEvent(sprite).status, 0) << prefetch;
        const CSprite* s = Sprite_Get(sprite);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->type, SPRITE_TYPE_SKELETON);
        EXPECT_EQ(s->frameCount, SPRITE_SKELETON_FRAME_COUNT);
        ASSERT_TRUE(s->skeletonData && s->skeletonData->IsValid());
        EXPECT_GT(s->width, 0);
        EXPECT_EQ(s->skeletonData->atlas->rendererObject, nullptr) << "the load let go of the atlas";

        // Each page has a texture of its own image; prefetched pages are
        // resident at once.
        const auto& pages = s->skeletonData->atlas->Pages();
        ASSERT_EQ(pages.size(), 2u);
        const int32_t sizes[] = {64, 32};
        for (size_t i = 0; i < pages.size(); ++i) {
            const int32_t id = SkeletonPage_TextureId(pages[i]);
            ASSERT_GE(id, 0) << i;
            const auto* record = static_cast<const SkeletonPageRecord*>(pages[i]->rendererObject);
            EXPECT_FALSE(record->borrowed);
            EXPECT_EQ(GR_Texture_GetEntry(id)->width, sizes[i]) << i;
            if (prefetch) {
                EXPECT_NE(GR_Texture_GetD3D(id), nullptr) << i;
            }
        }
    }
    EXPECT_EQ(TextureLoadManager::Get()->ImageLoadCount(), 0);

    // An instance of the sprite draws it: its draw skeleton is posed every
    // frame.
    CInstance* drawer = Instance_FindById(100002);
    ASSERT_NE(drawer, nullptr);
    drawer->SetSpriteIndex(sprite);
    ASSERT_EQ(harness_.StepFrames(3), 3);
    const SkeletonInstance* skeleton = drawer->GetSkeletonInstance();
    ASSERT_NE(skeleton, nullptr);
    EXPECT_NE(skeleton->skeleton, nullptr);
    EXPECT_FALSE(skeleton->dirty) << "posed by the drawing";
}

TEST_F(SkeletonLoadHarness, AMissingJsonOrAtlasEndsTheLoadAsFailedWithinAFewFrames) {
    // "figure.JSON" is a skeleton name whose "figure.json" is not there.
    WriteFile("figure.JSON", Fixture("figure.json"));
    WriteFile("lone.json", Fixture("figure.json"));  // no "lone.atlas"
    for (const char* name : {"figure.atlas", "figure.png", "figure2.png"}) WriteFile(name, Fixture(name));
    ASSERT_TRUE(Start());
    for (const char* name : {"figure.JSON", "lone.json"}) {
        g_events.clear();
        const int32_t sprite = AddExt(name, true);
        ASSERT_GE(sprite, 0) << name;
        EXPECT_EQ(WaitForEvent(sprite, 10).status, -4) << name;
        EXPECT_EQ(Sprite_Get(sprite)->type, SPRITE_TYPE_BITMAP) << name;
    }
    ASSERT_EQ(harness_.StepFrames(2), 2);
    EXPECT_EQ(TextureLoadManager::Get()->ImageLoadCount(), 0);
}

TEST(SkeletonLoadStartUp, ASkeletonTextThatDoesNotReadIsReportedAtStartUp) {
    databuild::Sprite figure;
    figure.name = "spr_broken";
    figure.version = 3;
    figure.skeleton = databuild::SkeletonDescription{"{\"bones\": 3}", Fixture("figure.atlas")};
    databuild::Image page;
    std::string error;
    ASSERT_TRUE(databuild::LoadPngFile(std::string(SKELETON_FIXTURES_DIR "/figure.png"), &page, &error)) << error;
    figure.frames = {page, page};
    databuild::Description game = OneRoomGame({});
    game.sprites = std::vector<databuild::Sprite>{figure};
    const std::vector<uint8_t> file = databuild::Build(game);

    // The block is printed while the game data loads; start-up's dialog
    // reports the count and the last error afterwards.
    g_console.clear();
    g_log.clear();
    const ConsoleTextHook previous = Console_SetStdoutSink([](const char* text) {
        g_console += text;
        if (std::string(text).find("Spine Error Detected: spr_broken - ") != std::string::npos) g_log += "<block>";
    });
    const LogSink previousLog = Log_SetSink(
        [](LogLevel, const char*, const char* text, void*) {
            g_log += text;
            g_log += "\n";
        },
        nullptr);
    Run_ResetServices();
    {
        RunnerHarness harness;
        HarnessOptions options;
        options.gameData = file;
        harness.Start(options);
        if (harness.Started()) harness.Stop();
    }
    Run_ResetServices();
    Log_SetSink(previousLog, nullptr);
    Console_SetStdoutSink(previous);
    const size_t block = g_log.find("<block>");
    ASSERT_NE(block, std::string::npos) << g_console;
    EXPECT_NE(g_log.find("Spine Errors Detected: 1 errors found - last error:\n"
                         "Spine Error Detected: spr_broken - Wrong value kind: bones of skeleton JSON\n",
                         block),
              std::string::npos)
        << g_log;

    // The block itself, in this process.
    g_console.clear();
    Core_SetPrintHooks([](const char* text) { g_console += text; }, nullptr);
    std::string loadError;
    const bool loaded = LoadSpriteData(file, &loadError);
    Core_SetPrintHooks(nullptr, nullptr);
    ASSERT_TRUE(loaded) << loadError;
    ASSERT_EQ(Spine_ErrorCount(), 1);
    const std::string message = Spine_LastError();
    EXPECT_EQ(message, "Spine Error Detected: spr_broken - Wrong value kind: bones of skeleton JSON\n");
    const std::string bangs(77, '!');
    EXPECT_EQ(g_console, bangs + "\n" + bangs + "\n" + message + bangs + "\n" + bangs + "\n");
    ASSERT_GE(Sprite_Find("spr_broken"), 0) << "the sprite stays";
    EXPECT_FALSE(Sprite_Get(Sprite_Find("spr_broken"))->skeletonData->IsValid());
    UnloadSpriteData();
}

}  // namespace

}  // namespace skeleton_load_harness_tests
