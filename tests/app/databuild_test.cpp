// The game-data writer: what it writes reads back through the runner's
// readers, the chunks that only it knows here (SCPT, TAGS) follow their
// layouts, and the JSON description builds the same file as the structs.
#include <algorithm>

#include "app_test_util.h"
#include "runner/asset/asset_lookup.h"
#include "runner/gfx/embedded_images.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/sprite.h"

namespace {

using Bytes = std::vector<uint8_t>;
using AppTestDatabuild = AppTest;

// Texts are referenced by their offset from the start of the file, so the bytes there are read up
// to the terminating zero. Offset 0 means no text and gives a marker, which makes a failed
// comparison readable. Any other offset must lie inside the file.
std::string TextAt(const Bytes& file, uint32_t offset) {
    if (offset == 0) return "<none>";
    return std::string(reinterpret_cast<const char*>(&file[offset]));
}

// The description the tests below share. The layout tests hard-code its counts and positions, and
// the JSON test spells out the same content a second time, so a change here has to be made there
// too. "Lighthouse" is both an extra string and the header's name, which lets the string count
// show that equal texts are stored once.
databuild::Description FullDescription() {
    databuild::Description d;
    d.strings = {"extra one", "Lighthouse"};
    d.header->name = "Lighthouse";
    d.options = databuild::Options{};
    d.options->entries = {{"key", "value"}};
    // The middle entry is a missing script: it keeps its place in the list, so vnl_Script_b stays
    // at index 2.
    d.scripts = std::vector<databuild::Script>{{true, "vnl_Script_a", 4}, {false, "", 0}, {true, "vnl_Script_b", 7}};
    d.globalScripts = std::vector<uint32_t>{4, 7};
    d.gameEndCode = std::vector<uint32_t>{9};
    d.features = std::vector<std::string>{"feature_x", "feature_y"};
    // The first asset lists its tags in the reverse order of the tag list, so a writer that sorted
    // them or copied the list's order would be noticed. The second asset has no tags.
    d.tags = databuild::Tags{1, {"Ruzovazo", "Krutidev"}, {{0x06000002, {"Krutidev", "Ruzovazo"}}, {0x00000001, {}}}};
    return d;
}

TEST_F(AppTestDatabuild, WholeFileReadsBack) {
    ASSERT_TRUE(Load(FullDescription())) << GameFile_LastError();
    // Every text is in the string table once.
    std::vector<std::string> strings;
    for (int32_t i = 0; i < GameFile_StringCount(); ++i) strings.emplace_back(GameFile_GetString(i));
    for (const char* text : {"extra one", "Lighthouse", "TestGame", "key", "value", "vnl_Script_a", "feature_y",
                             "Krutidev"}) {
        EXPECT_EQ(std::count(strings.begin(), strings.end(), text), 1) << text;
    }
    // The indexes just outside both ends of the table answer null instead of reading past it.
    EXPECT_EQ(GameFile_GetString(-1), nullptr);
    EXPECT_EQ(GameFile_GetString(GameFile_StringCount()), nullptr);
    EXPECT_STREQ(GameFile_Header().name, "Lighthouse");
    EXPECT_EQ(GameFile_GlobalScripts(), (std::vector<uint32_t>{4, 7}));
    EXPECT_EQ(GameFile_GameEndCode(), (std::vector<uint32_t>{9}));
    ASSERT_EQ(GameFile_Features().size(), 2u);
    EXPECT_STREQ(GameFile_Features()[1], "feature_y");
    ASSERT_EQ(g_GameOptions.entries.size(), 1u);
    EXPECT_STREQ(g_GameOptions.entries[0].value, "value");
}

TEST_F(AppTestDatabuild, ScriptsFollowTheirLayout) {
    const Bytes file = databuild::Build(FullDescription());
    // The 8 bytes skipped are the chunk's four-letter name and its 32-bit length. The script count
    // follows, then one offset per script, at data + 4, + 8 and + 12.
    const size_t data = FindChunk(file, "SCPT") + 8;
    ASSERT_EQ(ReadU32(file, data), 3u);
    const uint32_t first = ReadU32(file, data + 4);
    EXPECT_EQ(ReadU32(file, data + 8), 0u);  // the missing script
    const uint32_t third = ReadU32(file, data + 12);
    EXPECT_EQ(TextAt(file, ReadU32(file, first)), "vnl_Script_a");
    EXPECT_EQ(ReadU32(file, first + 4), 4u);
    EXPECT_EQ(TextAt(file, ReadU32(file, third)), "vnl_Script_b");
    EXPECT_EQ(ReadU32(file, third + 4), 7u);
}

TEST_F(AppTestDatabuild, TagsFollowTheirLayout) {
    const Bytes file = databuild::Build(FullDescription());
    // The chunk's data holds the version, the tag count and the tag offsets, then the asset count
    // and the asset record offsets. With two tags the asset count is at 8 + 2 * 4 = 16, so the
    // records' offsets are at 20 and 24.
    const size_t data = FindChunk(file, "TAGS") + 8;
    EXPECT_EQ(ReadU32(file, data), 1u);
    ASSERT_EQ(ReadU32(file, data + 4), 2u);
    EXPECT_EQ(TextAt(file, ReadU32(file, data + 8)), "Ruzovazo");
    EXPECT_EQ(TextAt(file, ReadU32(file, data + 12)), "Krutidev");
    ASSERT_EQ(ReadU32(file, data + 16), 2u);
    // A record is the asset's key, its tag count and one text offset per tag.
    const uint32_t record = ReadU32(file, data + 20);
    EXPECT_EQ(ReadU32(file, record), 0x06000002u);
    ASSERT_EQ(ReadU32(file, record + 4), 2u);
    EXPECT_EQ(TextAt(file, ReadU32(file, record + 8)), "Krutidev");
    EXPECT_EQ(TextAt(file, ReadU32(file, record + 12)), "Ruzovazo");
    // Asset texts are the tag list's texts, not copies.
    EXPECT_EQ(ReadU32(file, record + 12), ReadU32(file, data + 8));
    // An asset without tags still gets a record, with a count of 0.
    const uint32_t empty = ReadU32(file, data + 24);
    EXPECT_EQ(ReadU32(file, empty), 1u);
    EXPECT_EQ(ReadU32(file, empty + 4), 0u);
}

TEST_F(AppTestDatabuild, JsonDescriptionBuildsTheSameFile) {
    // Numbers may be given in two ways: "0x7" is a code index as hexadecimal text, and 100663298
    // is 0x06000002 in decimal. A null script stands for the missing one.
    const char* json = R"({
      "strings": ["extra one", "Lighthouse"],
      "header": {"name": "Lighthouse"},
      "options": {"entries": [["key", "value"]]},
      "scripts": [{"name": "vnl_Script_a", "code": 4}, null, {"name": "vnl_Script_b", "code": "0x7"}],
      "globalScripts": [4, 7], "gameEndCode": [9], "features": ["feature_x", "feature_y"],
      "tags": {"version": 1, "tags": ["Ruzovazo", "Krutidev"],
               "assets": [{"key": 100663298, "tags": ["Krutidev", "Ruzovazo"]}, {"key": 1, "tags": []}]}
    })";
    databuild::Description d;
    std::string error;
    ASSERT_TRUE(databuild::DescriptionFromJson(json, &d, &error)) << error;
    // Comparing whole files also covers the order of the chunks and strings and every offset.
    EXPECT_EQ(databuild::Build(d), databuild::Build(FullDescription()));

    // The same description is filled again, and nothing of the first JSON may remain in it.
    ASSERT_TRUE(databuild::DescriptionFromJson(R"({"header": null, "emptyExtensions": false})", &d, &error));
    // Only an empty string table is left: FORM's length 12 is STRG's name, length and count at 4
    // bytes each, and STRG's own length 4 is the zero count.
    EXPECT_EQ(databuild::Build(d), (Bytes{'F', 'O', 'R', 'M', 12, 0, 0, 0, 'S', 'T', 'R', 'G', 4, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(AppTestDatabuild, BadJsonIsRefusedWithAReason) {
    // Each pair is a JSON text and a part of the reason expected for it. The first does not parse
    // at all, while the second is valid JSON of the wrong kind.
    const std::pair<const char*, const char*> cases[] = {
        {"{", "JSON"},
        {"[1]", "must be a JSON object"},
        {R"({"header": {"version": 300}})", "version"},
        {R"({"header": {"gameId": -1}})", "gameId must not be negative"},
        {R"({"features": "x"})", "features must be an array"},
        {R"({"options": {"entries": [["only name"]]}})", "[name, value]"},
        {R"({"scripts": [{"code": 1}]})", "each script"},
    };
    for (const auto& [json, reason] : cases) {
        SCOPED_TRACE(json);
        // Both are made anew for each case, so a reason left by an earlier case cannot satisfy
        // this one.
        databuild::Description d;
        std::string error;
        EXPECT_FALSE(databuild::DescriptionFromJson(json, &d, &error));
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
}

// Sprites, their texture pages and the fallback image through the chunk
// walk: the sprite is found by name as an asset and its frame is on a page.
TEST_F(AppTestDatabuild, SpritesLoadThroughTheChunkWalk) {
    databuild::Image pixel{1, 1, {255, 0, 0, 255}};
    databuild::Sprite sprite;
    sprite.name = "spr_keeper";
    sprite.frames = {pixel, pixel};
    databuild::Description d = FullDescription();
    d.sprites = std::vector<databuild::Sprite>{sprite};
    d.embeddedImages = {{"fallbacktexture", pixel}};
    ASSERT_TRUE(Load(d)) << GameFile_LastError();
    // The start value differs from a sprite's kind, so the check below shows that the lookup set
    // it.
    AssetKind kind = -1;
    EXPECT_EQ(Asset_FindByName("spr_keeper", &kind), 0);
    EXPECT_EQ(kind, ASSET_SPRITE);
    const CSprite* loaded = Sprite_Get(0);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->frameCount, 2);
    ASSERT_NE(loaded->frames[1], nullptr);
    // The frame's texture id must lead to an entry in the texture table, which shows that its page
    // was registered too.
    EXPECT_NE(GR_Texture_GetEntry(loaded->frames[1]->textureId), nullptr);
    EXPECT_NE(EmbeddedImage_Fallback(), nullptr);
    // The tables point into the game data, so they go before it does.
    Sprite_FreeAll();
    EmbeddedImage_Clear();
    GR_Texture_FreeAll();
    TexturePage_FreeAll();
    Asset_ClearTables();
}

}  // namespace
