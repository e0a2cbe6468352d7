// Sprites made while the real runner runs, with nothing installed by the
// test: sprite_add_ext reads and decodes a PNG beside the game data on the
// job workers and the texture load manager applies it, posting the
// image-loaded event, after which the sprite draws (read back on the OpenGL
// device); sprite_replace and sprite_add of addresses served on 127.0.0.1
// fill the sprite when the answer comes, or leave it empty for a 404.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/base64.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/gamedata/game_file.h"
#include "runner/gfx/gfx_device.h"
#include "runner/sprite/builtins_sprite.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "tests/net/servers/local_http_server.h"
#include "tests/sprite/harness/folder_harness.h"
#include "tests/sprite/image_test_util.h"
#include "tests/support/async_load.h"
#include "tests/support/call_registered.h"
#include "tests/support/gl_window.h"
#include "tests/support/one_room_game.h"
#include "tools/databuild/databuild.h"

namespace sprite_runtime_harness_tests {

namespace {

using namespace image_test;

// What the image-loaded event saw of async_load.
struct ImageEvent {
    double id;
    double status;
    double httpStatus;
};

std::vector<ImageEvent> g_events;
int32_t g_drawn = -1;  // the sprite the draw event draws, -1 for none

void ImageLoaded(CInstance* self, CInstance*) {
    g_events.push_back({AsyncLoadReal("id", self), AsyncLoadReal("status", self), AsyncLoadReal("http_status", self)});
}

void Draw(CInstance* self, CInstance*) {
    if (g_drawn >= 0) Draw_SpriteAt(self, g_drawn, 0, 0, 0);
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_loader_image", reinterpret_cast<CompiledFunction>(ImageLoaded), nullptr},
    {"vnl_Event_loader_draw", reinterpret_cast<CompiledFunction>(Draw), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

RValue Text(const std::string& text) {
    RValue v{};
    RValue_InitUndefined(&v);
    Value_SetString(&v, text.c_str());
    return v;
}

RValue Real(double real) {
    RValue v{};
    RValue_InitReal(&v, real);
    return v;
}

// Calls a built-in; the sprite index of its reference answer (or its real).
int32_t CallSprite(const char* name, std::vector<RValue> args) {
    RValue r = CallRegistered(name, args);
    const int32_t answer = r.kind == VALUE_REF ? int32_t(uint32_t(r.v64)) : int32_t(r.real);
    RValue_Free(&r);
    for (RValue& a : args) RValue_Free(&a);
    return answer;
}

class SpriteRuntimeHarness : public FolderHarnessTest {
protected:
    void SetUp() override {
        g_events.clear();
        g_drawn = -1;
        ASSERT_NO_FATAL_FAILURE(Prepare(Descriptor));
    }

    // The one-room game with the loader object, written to the folder with
    // the given files beside it.
    bool Start() {
        databuild::ObjectDescription loader;
        loader.name = "obj_loader";
        loader.events = {{7, 60, 0}, {8, 0, 1}};
        const std::string path = folder_ + "/data.win";
        if (!databuild::BuildToFile(OneRoomGame({loader}), path.c_str())) return false;
        HarnessOptions options;
        options.gameDataPath = path;
        return harness_.Start(options);
    }

    // Steps frames until the image-loaded event of the sprite arrived (at
    // most 60, with a little real time for the workers and the request
    // thread); the event, or status -100 when it never came.
    ImageEvent WaitForEvent(int32_t id) {
        for (int32_t frame = 0; frame < 60; ++frame) {
            harness_.StepFrames(1);
            for (const ImageEvent& e : g_events) {
                if (e.id == id) return e;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return {double(id), -100, 0};
    }

};

TEST_F(SpriteRuntimeHarness, AnAsynchronousPngLoadPostsItsEventAndThenDraws) {
    const Bytes png = MakeRGBAPNG(8, 8, std::vector<RGBA>(64, RGBA{0, 200, 0, 255}));
    std::ofstream(folder_ + "/pic.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    ASSERT_TRUE(Start());

    const int32_t sprite = CallSprite("sprite_add_ext", {Text("pic.png"), Real(1), Real(0), Real(0), Real(0)});
    ASSERT_GE(sprite, 0);
    EXPECT_EQ(Sprite_Get(sprite)->frameCount, 0) << "empty until the load is applied";
    const ImageEvent loaded = WaitForEvent(sprite);
    EXPECT_EQ(loaded.status, 0);
    EXPECT_EQ(loaded.httpStatus, 200);
    const CSprite* s = Sprite_Get(sprite);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->width, 8);
    EXPECT_EQ(s->frameCount, 1);

    // A "data:" text is no file for the asynchronous path: status -3, id -1.
    const std::string data = "data:image/png;base64,AAAA";
    EXPECT_EQ(CallSprite("sprite_add_ext", {Text(data), Real(1), Real(0), Real(0), Real(0)}), -1);
    EXPECT_EQ(WaitForEvent(-1).status, -3);

    if (!gl_ || !g_pDevice || std::strcmp(g_pDevice->Name(), "gl") != 0) {
        GTEST_SKIP() << "no OpenGL device: the picture is not read back";
    }
    g_drawn = sprite;
    harness_.StepFrames(1);
    EXPECT_TRUE(GlTest_Near(GlTest_EnginePixel(4, 4), 0xFF00C800u));
}

TEST_F(SpriteRuntimeHarness, AddressesFillTheSpriteWhenTheAnswerComes) {
    LocalHttpServer server;
    ASSERT_TRUE(server.Listening());
    const Bytes png = MakeRGBAPNG(6, 3, std::vector<RGBA>(18, RGBA{9, 9, 9, 255}));
    server.AddFile("/pic.png", std::string(png.begin(), png.end()));
    ASSERT_TRUE(Start());

    // sprite_replace of an address answers 0 at once and fills the sprite later.
    const int32_t sprite = CallSprite("sprite_add", {Text(server.Url("/pic.png")), Real(1), Real(0), Real(0), Real(0), Real(0)});
    ASSERT_GE(sprite, 0);
    const ImageEvent added = WaitForEvent(sprite);
    EXPECT_EQ(added.status, 0);
    EXPECT_EQ(added.httpStatus, 200);
    EXPECT_EQ(Sprite_Get(sprite)->width, 6);

    g_events.clear();
    EXPECT_EQ(CallSprite("sprite_replace", {Real(sprite), Text(server.Url("/pic.png")), Real(2), Real(0), Real(0),
                                             Real(0), Real(0)}),
              0);
    EXPECT_EQ(WaitForEvent(sprite).status, 0);
    EXPECT_EQ(Sprite_Get(sprite)->width, 3) << "two frames of the 6-pixel image";
    EXPECT_EQ(Sprite_Get(sprite)->frameCount, 2);

    // A 404 with a body: data arrived (status 0) but the sprite stays empty.
    const int32_t missing =
        CallSprite("sprite_add", {Text(server.Url("/none.png")), Real(1), Real(0), Real(0), Real(0), Real(0)});
    const ImageEvent notFound = WaitForEvent(missing);
    EXPECT_EQ(notFound.status, 0);
    EXPECT_EQ(notFound.httpStatus, 404);
    EXPECT_EQ(Sprite_Get(missing)->frameCount, 0);

    // The asynchronous form of a 404: failed load, status -4.
    const int32_t later =
        CallSprite("sprite_add_ext", {Text(server.Url("/none.png")), Real(1), Real(0), Real(0), Real(0)});
    const ImageEvent failed = WaitForEvent(later);
    EXPECT_EQ(failed.status, -4);
    EXPECT_EQ(failed.httpStatus, 404);
}

}  // namespace

}  // namespace sprite_runtime_harness_tests
