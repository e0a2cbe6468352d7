// Texture groups added while the real runner runs, with nothing installed by
// the test: texturegroup_add from a PNG beside the game data with a
// definition struct, from a buffer with JSON text, the sprites it defines
// drawn from the group's texture (read back on the OpenGL device), the texts
// it raises, and texturegroup_delete taking the sprites and, after a
// collection, their frame sequences.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/gc.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/data/buffer_table.h"
#include "runner/gamedata/game_file.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/texture_group.h"
#include "runner/lib/json.h"
#include "runner/sprite/builtins_sprite.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/console.h"
#include "runner/vm/vnl_exception.h"
#include "tests/sprite/harness/folder_harness.h"
#include "tests/sprite/image_test_util.h"
#include "tests/support/call_registered.h"
#include "tests/support/gl_window.h"
#include "tests/support/one_room_game.h"
#include "tools/databuild/databuild.h"

namespace sprite_definition_harness_tests {

namespace {

using namespace image_test;

int32_t g_drawn = -1;  // the sprite the draw event draws, -1 for none

void Draw(CInstance* self, CInstance*) {
    if (g_drawn < 0) return;
    Draw_SpriteAt(self, g_drawn, 0, 0, 0);
    // A negative sub-image of a sprite with a frame sequence draws nothing
    // (draw_sprite would take the instance's own image for -1).
    if (CSprite* s = Sprite_Get(g_drawn)) s->Draw(-1, 16, 0, 1, 1, 0, 0xFFFFFFFFu, 1);
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_drawer_draw", reinterpret_cast<CompiledFunction>(Draw), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

// The struct a JSON text parses into.
RValue Struct(const char* json) {
    RValue v{};
    EXPECT_TRUE(JSON_ParseString(&v, json));
    return v;
}

// Calls a built-in with the arguments (released here); the text it raised,
// or "" with the real result in *answer.
std::string Call(const char* name, std::vector<RValue> args, double* answer = nullptr) {
    std::string raised;
    try {
        RValue r = CallRegistered(name, args);
        if (answer != nullptr) *answer = RValue_ToReal(&r);
        RValue_Free(&r);
    } catch (const ScriptException& thrown) {
        raised = RValue_GetStringOrEmpty(ZQVNLException_Member(thrown.Value(), "message"));
    }
    for (RValue& a : args) RValue_Free(&a);
    return raised;
}

const char* const kDefinition = R"({"sprites": {"spr_box": {"width": 8, "height": 8, "frames": [{}],
    "messages": [{"frame": 0, "message": "hi"}]}}})";

class SpriteDefinitionHarness : public FolderHarnessTest {
protected:
    void SetUp() override {
        g_drawn = -1;
        ASSERT_NO_FATAL_FAILURE(Prepare(Descriptor));
        const Bytes png = MakeRGBAPNG(8, 8, std::vector<RGBA>(64, RGBA{0, 200, 0, 255}));
        png_.assign(png.begin(), png.end());
        std::ofstream(folder_ + "/green.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png_.data()), std::streamsize(png_.size()));
    }

    bool Start() {
        databuild::ObjectDescription drawer;
        drawer.name = "obj_drawer";
        drawer.events = {{8, 0, 0}};
        const std::string path = folder_ + "/data.win";
        databuild::Description game = OneRoomGame({drawer});
        game.textureGroups = std::vector<databuild::TextureGroupDescription>{databuild::TextureGroupDescription{}};
        if (!databuild::BuildToFile(game, path.c_str())) return false;
        HarnessOptions options;
        options.gameDataPath = path;
        return harness_.Start(options);
    }

    bool OnGl() const { return gl_ && g_pDevice != nullptr && std::strcmp(g_pDevice->Name(), "gl") == 0; }

    std::vector<uint8_t> png_;
};

TEST_F(SpriteDefinitionHarness, AddedGroupsDefineSpritesThatDrawAndGoWithTheGroup) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(Call("texturegroup_add", {TextArgument("fromfile"), TextArgument("green.png"), Struct(kDefinition)}),
              "");
    const int32_t sprite = Sprite_Find("spr_box");
    ASSERT_GE(sprite, 0);
    const CSprite* s = Sprite_Get(sprite);
    EXPECT_EQ(s->width, 8);
    ASSERT_NE(s->frameSequence, nullptr);
    ZQObjectBase* sequence = s->frameSequence;
    double speed = 0;
    EXPECT_EQ(Call("sprite_get_speed", {RValue_MakeReal(sprite)}, &speed), "");
    EXPECT_EQ(speed, 30);
    std::vector<RValue> args = {RValue_MakeReal(sprite)};
    RValue info = CallRegistered("sprite_get_info", args);
    ASSERT_EQ(RValue_Kind(&info), VALUE_OBJECT);
    const RValue* messages = info.obj->FindMemberByName("messages");
    ASSERT_NE(messages, nullptr);
    ASSERT_EQ(Array_Length(messages), 1);
    const RValue* first = Array_GetElement(messages, 0);
    EXPECT_STREQ(RValue_GetStringOrEmpty(first->obj->FindMemberByName("message")), "hi");
    EXPECT_EQ(Array_Length(info.obj->FindMemberByName("frame_info")), 1) << "one key per frame";
    RValue_Free(&info);

    // From a buffer, with JSON text; the buffer is copied at the call.
    const int32_t buffer = Buffer_CreateFromMemory(png_.data(), int32_t(png_.size()), false, 1, 1);
    EXPECT_EQ(Call("texturegroup_add",
                   {TextArgument("FromBuffer"), RValue_MakeReal(buffer),
                    TextArgument(R"({"sprites": {"spr_buffered": {"width": 8, "height": 8, "frames": [{}]}}})")}),
              "");
    Buffer_Free(buffer);
    EXPECT_GE(Sprite_Find("spr_buffered"), 0);

    // The texts it raises.
    EXPECT_EQ(Call("texturegroup_add", {TextArgument("FROMFILE"), TextArgument("green.png"), Struct(kDefinition)}),
              "texturegroup_add(): error - texture group with name \"FROMFILE\" already exists\n");
    EXPECT_EQ(Call("texturegroup_add", {TextArgument("missing"), TextArgument("none.png"), TextArgument("{}")}),
              "unable to find texture none.png\n");
    const std::string bad =
        Call("texturegroup_add", {TextArgument("badjson"), TextArgument("green.png"), TextArgument("{\"sprites\": ")});
    EXPECT_EQ(bad.rfind("json parsing error - ", 0), 0u) << bad;
    EXPECT_EQ(TextureGroup_FindByName("badjson", nullptr), nullptr) << "a refused call leaves no group";
    EXPECT_EQ(Call("texturegroup_add", {TextArgument("badjson"), TextArgument("green.png"), TextArgument("{}")}), "");
    EXPECT_EQ(Call("texturegroup_add", {TextArgument("styled"), TextArgument("green.png"),
                                         TextArgument(R"({"textures": 1, "sprites": {"spr_styled": {}}})")}),
              "unknown texture group style key textures");
    EXPECT_GE(Sprite_Find("spr_styled"), 0) << "its sprites are still made";

    if (OnGl()) {
        g_drawn = sprite;
        // The page is read and decoded on the frames after it is first asked for.
        for (int32_t frame = 0; frame < 30 && !GlTest_Near(GlTest_EnginePixel(4, 4), 0xFF00C800u); ++frame) {
            harness_.StepFrames(1);
        }
        EXPECT_TRUE(GlTest_Near(GlTest_EnginePixel(4, 4), 0xFF00C800u)) << "the frame from the group's texture";
        EXPECT_FALSE(GlTest_Near(GlTest_EnginePixel(20, 4), 0xFF00C800u)) << "a negative sub-image draws nothing";
        g_drawn = -1;
    } else {
        harness_.StepFrames(1);
    }

    double deleted = -1;
    const std::vector<int32_t> pages = TextureGroup_FindByName("fromfile", nullptr)->textures;
    EXPECT_EQ(Call("texturegroup_delete", {TextArgument("fromFile")}, &deleted), "");
    EXPECT_EQ(deleted, 1);
    // Its pages' texture slots are free again: the next group added takes one.
    EXPECT_EQ(Call("texturegroup_add", {TextArgument("again"), TextArgument("green.png"), TextArgument("{}")}), "");
    const TextureGroup* again = TextureGroup_FindByName("again", nullptr);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->textures.size(), 1u);
    EXPECT_NE(std::find(pages.begin(), pages.end(), again->textures[0]), pages.end());
    double exists = -1;
    Call("sprite_exists", {RValue_MakeReal(sprite)}, &exists);
    EXPECT_EQ(exists, 0);
    // Its frame sequence is the collector's now; ASan sees any use after.
    GC_CollectAll();
    GC_CollectAll();
    const GCSlotTable& slots = GC_Slots();
    bool registered = false;
    for (int32_t i = 0; i < slots.capacity; ++i) registered = registered || slots.objects[i] == sequence;
    EXPECT_FALSE(registered) << "the frame sequence was reclaimed";

    Call("texturegroup_delete", {TextArgument("nosuchgroup")}, &deleted);
    EXPECT_EQ(deleted, 0);
    ASSERT_NE(TextureGroup_FindByName("Default", nullptr), nullptr);
    Call("texturegroup_delete", {TextArgument("Default")}, &deleted);
    EXPECT_EQ(deleted, 0) << "a group of the game data stays";
    EXPECT_EQ(Call("texturegroup_delete", {TextArgument("FromBuffer")}, &deleted), "");
    EXPECT_EQ(deleted, 1);
}

// The messages of a sprite's frame sequence, as sprite_get_info lists them.
int32_t MessageCount(int32_t sprite) {
    std::vector<RValue> args = {RValue_MakeReal(sprite)};
    RValue info = CallRegistered("sprite_get_info", args);
    const RValue* messages = RValue_Kind(&info) == VALUE_OBJECT ? info.obj->FindMemberByName("messages") : nullptr;
    const int32_t count = messages != nullptr && RValue_Kind(messages) == VALUE_ARRAY ? Array_Length(messages) : -1;
    RValue_Free(&info);
    return count;
}

// A message or frame timing at a frame that is no finite number places its
// record nowhere: the reader refuses it with its message, and the sprite is
// made with the rest. (A message at NaN once made the grouping of messages
// by frame loop for ever, taking memory as it went.)
TEST_F(SpriteDefinitionHarness, RecordsAtFramesThatAreNoFiniteNumberAreRefused) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(Call("texturegroup_add",
                   {TextArgument("nan"), TextArgument("green.png"),
                    TextArgument(R"({"sprites": {"spr_nan": {"width": 8, "height": 8, "frames": [{}, {}],
                        "messages": [{"frame": "nan", "message": "never"}, {"frame": 1, "message": "kept"},
                                     {"frame": "inf", "message": "never"}],
                        "frame_info": [{"frame": "-inf", "duration": 1}, {"frame": 0, "duration": 2}]}}})")}),
              "");
    const int32_t sprite = Sprite_Find("spr_nan");
    ASSERT_GE(sprite, 0);
    EXPECT_EQ(MessageCount(sprite), 1);
}

// toString of a message struct that takes the group's "sprites" struct out
// of the definition and collects: the reader still walks the struct it began
// with (held alive while it reads), and reads no freed memory (ASan).
RValue* DropSpritesAndCollect(CInstance*, CInstance*, RValue* result, int32_t, RValue**);
RValue g_definition{};

RValue* DropSpritesAndCollect(CInstance*, CInstance*, RValue* result, int32_t, RValue**) {
    if (RValue_Kind(&g_definition) == VALUE_OBJECT) {
        std::vector<RValue> args = {g_definition, TextArgument("sprites")};
        RValue removed = CallRegistered("variable_struct_remove", args);
        RValue_Free(&removed);
        RValue_Free(&args[1]);
        GC_CollectAll();
    }
    Value_SetString(result, "dropped");
    return result;
}

TEST_F(SpriteDefinitionHarness, AMessageWhoseTextDropsTheSpritesAndCollectsReadsNoFreedStruct) {
    ASSERT_TRUE(Start());
    std::string sprites;
    for (int32_t i = 0; i < 8; ++i) {
        sprites += std::string(i ? "," : "") + "\"spr_drop" + std::to_string(i) +
                   R"(": {"width": 4, "height": 4, "frames": [{}], "messages": [{"frame": 0}]})";
    }
    RValue definition = Struct(("{\"sprites\": {" + sprites + "}}").c_str());
    // Every message's text is a struct whose toString drops "sprites".
    RValue method{};
    RValue_InitUndefined(&method);
    VM_MakeMethod(&method, DropSpritesAndCollect, nullptr);
    const RValue* all = definition.obj->FindMemberByName("sprites");
    ASSERT_NE(all, nullptr);
    for (int32_t i = 0; i < 8; ++i) {
        RValue text = Struct("{}");
        std::vector<RValue> set = {text, TextArgument("toString"), method};
        RValue ignored = CallRegistered("variable_struct_set", set);
        RValue_Free(&ignored);
        const RValue* entry = all->obj->FindMemberByName(("spr_drop" + std::to_string(i)).c_str());
        const RValue* message = Array_GetElement(entry->obj->FindMemberByName("messages"), 0);
        std::vector<RValue> put = {*message, TextArgument("message"), text};
        ignored = CallRegistered("variable_struct_set", put);
        RValue_Free(&ignored);
        RValue_Free(&put[1]);
        RValue_Free(&set[1]);
        RValue_Free(&text);
    }
    RValue_Free(&method);
    g_definition = definition;
    EXPECT_EQ(Call("texturegroup_add", {TextArgument("dropping"), TextArgument("green.png"), definition}), "");
    g_definition = RValue{};
    for (int32_t i = 0; i < 8; ++i) EXPECT_GE(Sprite_Find(("spr_drop" + std::to_string(i)).c_str()), 0) << i;
}

}  // namespace

}  // namespace sprite_definition_harness_tests
