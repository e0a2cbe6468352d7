// The texture and texture-group built-ins over a game loaded through the
// chunk walk (texture groups and tile sets found by the walk, the group lists
// remapped after it, tile sets in the asset lookup), and damaged TGIN and
// BGND chunks failing the whole load with their reason.
#include <gtest/gtest.h>

#include "asset_test_util.h"
#include "runner/data/save_paths.h"
#include "runner/gamedata/game_file.h"
#include "runner/gfx/texture_load_manager.h"
#include "runner/sprite/background.h"
#include "runner/sprite/sprite.h"
#include "tests/gfx/texture_group_support.h"

namespace texture_group_builtins_tests {

namespace {

using namespace texgroup_test;

// The print hooks are lambdas that capture nothing, so the text they collect has to live outside
// the fixture. Both hooks append here, in call order.
std::string g_printed;
// Owns the characters that the workingFolder source hands out as a raw pointer, so it must stay
// unchanged while the game may still ask for that path.
std::string g_folder;

class TextureGroupBuiltins : public AssetTest {
protected:
    // The external files, the texture manager and the path source are all in place before the
    // load. A failed load is a fatal failure here, so the test body is skipped while TearDown
    // still runs.
    void SetUp() override {
        AssetTest::SetUp();
        g_printed.clear();
        Core_SetPrintHooks([](const char* text) { g_printed += text; }, [](const char* text) { g_printed += text; });
        databuild::Description d = GroupedDescription();
        databuild::TilesetDescription tiles;
        tiles.name = "ts_cave";
        // Sixteen by eight pixels cut into tiles of 8 by 8 give one row of two, which matches the
        // column count set below.
        tiles.source = Solid(16, 8, 1, 2, 3);
        tiles.tileWidth = tiles.tileHeight = 8;
        tiles.columns = 2;
        // The assignment replaces whatever tile sets the description held, so ts_cave takes index
        // 0, the index asset_get_index is expected to answer.
        d.tilesets = std::vector<databuild::TilesetDescription>{tiles};
        bytes_ = databuild::BuildWithFiles(d, &files_);
        folder_.Write(files_);
        g_folder = folder_.Path();
        TextureLoadManager::Create();
        SavePathSources sources;
        sources.workingFolder = [] { return g_folder.c_str(); };
        LoadSave_SetPathSources(sources);
        ASSERT_TRUE(Load(bytes_)) << GameFile_LastError();
        // Drops what the load itself printed, because some tests compare the whole printed text.
        g_printed.clear();
    }
    // The state released here is global and would otherwise reach the next test. The print hooks
    // stay until the frees are done, and the base class is torn down last, the reverse of SetUp.
    void TearDown() override {
        TextureLoadManager::Destroy();
        LoadSave_SetPathSources(SavePathSources{});
        Texture_SetDebugLevel(0);
        Background_FreeAll();
        Sprite_FreeAll();
        TextureGroup_FreeAll();
        GR_Texture_FreeAll();
        TexturePage_FreeAll();
        Core_SetPrintHooks(nullptr, nullptr);
        AssetTest::TearDown();
    }
    // Swapping with an empty string also resets the collector, so each call returns only what was
    // printed since the one before.
    static std::string TakePrinted() {
        std::string text;
        text.swap(g_printed);
        return text;
    }

    std::vector<uint8_t> bytes_;
    std::vector<databuild::ExternalFile> files_;
    TempFolder folder_;
};

TEST_F(TextureGroupBuiltins, ListsExistenceAndNames) {
    struct Case {
        const char* call;
        std::vector<RValue> args;
        const char* result;
    };
    // Group names match whatever their case: "LEVELS" finds Levels. A number is not taken as a
    // group index, so Real(1) does not exist and has status -1. Empty has no textures to wait for
    // and is ready at once, while Levels is not.
    std::vector<Case> cases = {
        {"texturegroup_exists", {Str("levels")}, "true"},
        {"texturegroup_exists", {Str("nope")}, "false"},
        {"texturegroup_exists", {Real(1)}, "false"},
        {"texturegroup_get_sprites", {Str("LEVELS")}, "[ref 0x1000001:1,ref 0x1000001:2]"},
        {"texturegroup_get_sprites", {Str("nope")}, "[]"},
        {"texturegroup_get_fonts", {Str("Levels")}, "[ref 0x1000006:7]"},
        {"texturegroup_get_tilesets", {Str("Bits")}, "[ref 0x100000D:0,ref 0x100000D:2]"},
        {"texturegroup_get_textures", {Str("Empty")}, "[]"},
        {"texturegroup_get_names", {}, "[\"Default\",\"Levels\",\"Bits\",\"Empty\",\"__ZQ__Runner\"]"},
        {"texturegroup_get_status", {Str("Levels")}, "0"},
        {"texturegroup_get_status", {Real(1)}, "-1"},
        {"texturegroup_unload", {Str("Default")}, "-1"},
        {"texturegroup_load", {Str("Default")}, "0"},
        {"texture_is_ready", {Str("Levels")}, "0"},
        {"texture_is_ready", {Str("Empty")}, "1"},
        // Tile sets answer to the asset lookup by name.
        {"asset_get_index", {Str("ts_cave")}, "ref 0x100000D:0"},
    };
    for (Case& c : cases) EXPECT_EQ(Call(c.call, c.args), c.result) << c.call;
    // A search is enough here, as the table also makes calls with unknown groups and their output
    // is not this check's concern.
    EXPECT_NE(TakePrinted().find("\"Default\" is of type Default"), std::string::npos);

    // The listed textures are the pages' texture ids, as pointers.
    RValue name = Str("Levels");
    int32_t id = -1;
    const char* found = nullptr;
    BuiltinFunction function = nullptr;
    int32_t argc = 0;
    // Call gives back only text, so the built-in is looked up and run directly to inspect the kind
    // of each array item. The assertion stops the test before a null function could be called.
    ASSERT_TRUE(Function_FindByName("texturegroup_get_textures", &id) && Function_GetInfo(id, &found, &function, &argc));
    RValue result{};
    function(result, nullptr, nullptr, 1, &name);
    ASSERT_EQ(RValue_Kind(&result), VALUE_ARRAY);
    ASSERT_EQ(result.arr->length, 2);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(RValue_Kind(&result.arr->items[i]), VALUE_PTR);
        // Index 1 is Levels, second in the names list above. The pointer's payload is read as an
        // integer and must equal the page's texture id.
        EXPECT_EQ(result.arr->items[i].v64, TextureGroup_Get(1)->textures[size_t(i)]);
    }
    RValue_Free(&result);
    RValue_Free(&name);

    // Asked without a group name, the list built-ins raise their error.
    EXPECT_EQ(Call("texturegroup_get_sprites", {}), "-1");
    EXPECT_EQ(TakeErrors(), "texturegroup_get_sprites() - needs the name of the texture group");
}

TEST_F(TextureGroupBuiltins, MissingGroupsAreReportedByEachBuiltin) {
    const char* calls[] = {"texture_flush", "texture_is_ready", "texture_prefetch", "texturegroup_load",
                           "texturegroup_unload", "texturegroup_get_status"};
    for (const char* call : calls) Call(call, {Str("nope")});
    // The whole text is compared, so the order of the calls counts and one extra line would fail
    // the test.
    EXPECT_EQ(TakePrinted(),
              "texture_flush(): Texture group nope not found\n"
              "texture_is_ready(): Texture group nope not found\n"
              "texture_prefetch(): Texture group nope not found\n"
              "texturegroup_load(): Texture group \"nope\" not found\n"
              "texturegroup_load(): Texture group nope not found\n"
              "texturegroup_load(): Texture group nope not found\n");
}

TEST_F(TextureGroupBuiltins, LoadPrefetchFlushAndTheMode) {
    TextureLoadManager* m = TextureLoadManager::Get();
    // With async off a load runs to its end in the call.
    m->async = false;
    EXPECT_EQ(Call("texturegroup_load", {Str("Levels"), Real(0)}), "0");
    EXPECT_EQ(Call("texturegroup_get_status", {Str("Levels")}), "2");
    // Unloading returns the status from 2 to 0, and it also leaves Levels with files to load when
    // it is prefetched further down.
    EXPECT_EQ(Call("texturegroup_unload", {Str("Levels")}), "0");
    EXPECT_EQ(Call("texturegroup_get_status", {Str("Levels")}), "0");

    // Prefetching a texture loads it even with autoload off.
    EXPECT_EQ(Call("texturegroup_set_mode", {Real(1), Real(0), Real(99)}), "-1");
    // The missing sprite 99 only resets the default sprite to -1; the autoload setting passed in
    // the same call still takes effect.
    EXPECT_EQ(TakePrinted(), "texturegroup_mode: Specified sprite 99 does not exist, switching back to default\n");
    EXPECT_FALSE(m->autoload);
    EXPECT_EQ(m->defaultSprite, -1);
    const int32_t bits = TextureGroup_Get(2)->textures[0];
    EXPECT_EQ(GR_Texture_Get(bits, false, false, false, true), nullptr) << "no autoload, no placeholder";
    // Reading the entry directly shows that the refused lookup above left nothing loaded.
    EXPECT_EQ(GR_Texture_GetEntry(bits)->texture, nullptr);
    EXPECT_EQ(Call("texture_prefetch", {Real(bits)}), "-1");
    ASSERT_NE(GR_Texture_GetEntry(bits)->texture, nullptr);
    EXPECT_EQ(Call("texturegroup_get_status", {Str("Bits")}), "2");

    // Debug messages name each file loaded.
    EXPECT_EQ(Call("texture_debug_messages", {Real(1)}), "-1");
    // Prefetch and flush accept either a group name or a single texture id.
    EXPECT_EQ(Call("texture_prefetch", {Str("Levels")}), "-1");
    EXPECT_NE(TakePrinted().find("Loaded texture - pages/Levels_1.png - "), std::string::npos);
    EXPECT_EQ(Call("texture_flush", {Str("Levels")}), "-1");
    EXPECT_EQ(Call("texture_flush", {Real(bits)}), "-1");
}

TEST_F(TextureGroupBuiltins, DamagedGroupAndTileSetChunksFailTheWholeLoad) {
    struct Case {
        const char* tag;
        size_t offset;  // from the chunk's data
        uint32_t value;
    };
    const Case cases[] = {{"TGIN", 0, 7}, {"TGIN", 4, 0x7FFFFFFF}, {"BGND", 4, 0xFFFFFFF0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " " + std::to_string(c.offset));
        // Every case starts from a fresh copy of the good file, so just one word is damaged at a
        // time.
        std::vector<uint8_t> bad = bytes_;
        Write32(bad, ChunkAt(bad, c.tag) + c.offset, c.value);
        EXPECT_FALSE(GameFile_LoadChunks(bad.data(), bad.size()));
        // The reason must name the damaged chunk, otherwise a failure elsewhere in the load would
        // pass too.
        EXPECT_NE(std::string(GameFile_LastError()).find(std::string(c.tag) + " chunk: "), std::string::npos)
            << GameFile_LastError();
    }
}

}  // namespace

}  // namespace texture_group_builtins_tests
