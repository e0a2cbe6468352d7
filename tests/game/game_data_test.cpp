// The game's data file made from assets/ (game.json, the tables and
// placeholders): the file the build writes starts in the harness with no
// service faked, through the main loop, every chunk walked, and frames run;
// asset_get_index finds the sprites and objects at their table indices (the
// rooms by room_get_name, until they join its tables); the same
// inputs give the same bytes; the data agrees with the manifest header; the
// preview writes its sheets and listing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/game_assets_data.h"
#include "game/game_assets.h"
#include "game/game_manifest.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/reference.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/gamedata/language_manager.h"
#include "runner/ui/ui_layer.h"
#include "tests/app/app_test_util.h"
#include "tests/support/call_registered.h"
#include "tests/support/temp_path.h"

namespace game_data_test {

using vnl::AssetKind;

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

game::AssetFolder Folder() {
    game::AssetFolder folder;
    std::vector<std::string> errors;
    EXPECT_TRUE(game::ReadAssetFolder(GAME_ASSETS_DIR, &folder, &errors)) << errors[0];
    return folder;
}

game::GameData Data(const game::AssetFolder& folder) {
    game::GameData data;
    std::vector<std::string> errors;
    EXPECT_TRUE(game::MakeGameData(folder, game::kManifest, GAME_FONT_DIR, &data, &errors, GameTestSwitches()))
        << errors[0];
    return data;
}

// The index asset_get_index answers for a name (a reference's index, or a
// number); -100 for anything else.
int32_t LookedUp(const std::string& name) {
    std::vector<RValue> args(1);
    RValue_InitUndefined(&args[0]);
    Value_SetString(&args[0], name.c_str());
    RValue result = CallRegistered("asset_get_index", args);
    int32_t index = -100;
    if (RValue_Kind(&result) == VALUE_REF) index = RValue_RefIndex(&result);
    if (RValue_Kind(&result) == VALUE_REAL) index = int32_t(result.real);
    RValue_Free(&result);
    RValue_Free(&args[0]);
    return index;
}

class GameDataFile : public AppTest {
protected:
    void TearDown() override {
        if (harness_.Started()) harness_.Stop();
        Run_ResetServices();
        AppTest::TearDown();
    }
    RunnerHarness harness_;
};

TEST_F(GameDataFile, TheBuiltFileStartsWalksEveryChunkAndRunsFrames) {
    const std::vector<uint8_t> bytes = ReadBytes(GAME_DATA_FILE);
    ASSERT_GT(bytes.size(), 8u) << GAME_DATA_FILE;
    HarnessOptions options;
    options.gameDataPath = GAME_DATA_FILE;
    options.nullGraphics = true;  // the text library needs its shader compiled
    ASSERT_TRUE(harness_.Start(options)) << AllText();
    EXPECT_NE(AllText().find("Entering main loop."), std::string::npos) << AllText();
    for (size_t at = 8; at + 8 <= bytes.size(); at += 8 + ReadU32(bytes, at + 4)) {
        const std::string tag(reinterpret_cast<const char*>(&bytes[at]), 4);
        EXPECT_NE(AllText().find("Process Chunk: " + tag), std::string::npos) << tag;
    }
    // The game has no translated texts: its LANG chunk holds 0 languages.
    EXPECT_NE(AllText().find("Process Chunk: LANG   12"), std::string::npos);
    EXPECT_EQ(LanguageManager_Tables().state, -1);
    // Nor UI layers: its UILR chunk holds a count of 0, and none is made.
    EXPECT_NE(AllText().find("Process Chunk: UILR   4  ("), std::string::npos);
    EXPECT_TRUE(vn::uilayer::UILayerList().empty());
    EXPECT_EQ(harness_.StepFrames(30), 30);
    EXPECT_TRUE(harness_.Running());

    const game::AssetFolder folder = Folder();
    for (AssetKind kind : {AssetKind::Sprite, AssetKind::Object, AssetKind::Font}) {
        for (const game::TableRow& row : folder.tables[size_t(kind)]) {
            EXPECT_EQ(LookedUp(row.name), row.index) << row.name;
        }
    }
    // Rooms are not in the lookup's tables yet; their names answer by index.
    for (const game::TableRow& row : folder.tables[size_t(AssetKind::Room)]) {
        std::vector<RValue> args = RealArguments({double(row.index)});
        RValue name = CallRegistered("room_get_name", args);
        ASSERT_EQ(RValue_Kind(&name), uint32_t(VALUE_STRING)) << row.name;
        EXPECT_STREQ(name.str->text, row.name.c_str());
        RValue_Free(&name);
    }
    EXPECT_EQ(LookedUp("spr_unused_106"), 106);
    EXPECT_EQ(CallRegisteredReal("animcurve_exists", {double(game::ac_inventory_bounce)}), 1);
    EXPECT_EQ(LookedUp("recalc_cost"), -1);

    // One texture group, "Default", holding every sprite, tile set and font.
    std::vector<RValue> none;
    RValue names = CallRegistered("texturegroup_get_names", none);
    ASSERT_EQ(Array_Length(&names), 1);
    EXPECT_STREQ(RValue_GetStringOrEmpty(Array_GetElement(&names, 0)), "Default");
    RValue_Free(&names);
    for (const auto& [builtin, kind] : {std::pair{"texturegroup_get_sprites", AssetKind::Sprite},
                                        std::pair{"texturegroup_get_tilesets", AssetKind::TileSet},
                                        std::pair{"texturegroup_get_fonts", AssetKind::Font}}) {
        std::vector<RValue> group(1);
        RValue_InitUndefined(&group[0]);
        Value_SetString(&group[0], "Default");
        RValue list = CallRegistered(builtin, group);
        const int32_t count = Array_Length(&list);
        EXPECT_EQ(size_t(count), GameAssetsData().checked[kind].size()) << builtin;
        for (int32_t i = 0; i < count; ++i)
            EXPECT_EQ(RValue_RefIndex(Array_GetElement(&list, i)), i) << builtin;
        RValue_Free(&list);
        RValue_Free(&group[0]);
    }
    // The canvas is alone on a page of its size: its coordinates run 0 to 1,
    // with no trim offset.
    std::vector<RValue> canvas = RealArguments({double(game::spr_canvas), 0});
    RValue uvs = CallRegistered("sprite_get_uvs", canvas);
    ASSERT_EQ(Array_Length(&uvs), 8);
    const double expected[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(RValue_AsReal(Array_GetElement(&uvs, i)), expected[i]) << i;
    RValue_Free(&uvs);

    EXPECT_EQ(harness_.Stop(), 0);
    for (const char* bad : {"unknown Chunk", "ERROR", "FAILED"}) {
        EXPECT_EQ(AllText().find(bad), std::string::npos) << bad << "\n" << AllText();
    }
}

// Building twice gives the same bytes, in this process and in the build's
// own run of game_databuild, which wrote the file from a clean start.
TEST(GameData, TheSameInputsGiveTheSameBytes) {
    const std::vector<uint8_t> first = databuild::Build(Data(Folder()).description);
    const std::vector<uint8_t> second = databuild::Build(Data(Folder()).description);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == second);
    EXPECT_TRUE(first == ReadBytes(GAME_DATA_FILE))
        << "the build's file differs from this process's";
}

// Each table reaches its highest index with placeholders under the table's
// names and gap placeholders between; the check against the manifest header
// finds no fault, only placeholder uses.
TEST(GameData, TablesAreFilledAndAgreeWithTheManifestHeader) {
    const game::AssetFolder folder = Folder();
    const game::GameData& data = GameAssetsData();
    for (int32_t k = 0; k < vnl::kAssetKindCount; ++k) {
        const std::vector<game::TableRow>& rows = folder.tables[size_t(k)];
        ASSERT_FALSE(rows.empty()) << game::TableFile(AssetKind(k));
        const std::vector<databuild::CheckedAsset>& entries = data.checked.kinds[size_t(k)];
        ASSERT_EQ(entries.size(), size_t(rows.back().index) + 1) << game::TableFile(AssetKind(k));
        for (const game::TableRow& row : rows) EXPECT_EQ(entries[size_t(row.index)].name, row.name);
    }
    EXPECT_EQ(data.checked[AssetKind::Sprite][106].name, "spr_unused_106");
    EXPECT_EQ(data.checked[AssetKind::Shader][8].name, "shd_unused_8");
    EXPECT_EQ(data.checked[AssetKind::Sound][32].name, "snd_unused_32");
    ASSERT_TRUE(data.description.sprites && data.description.rooms && data.description.objects);
    EXPECT_EQ(data.description.sprites->size(), data.checked[AssetKind::Sprite].size());
    EXPECT_EQ(data.description.header->roomOrder,
              (std::vector<uint32_t>{3, 7, 4, 5, 9, 6, 0, 1, 2, 8}));
    // The last instance id is the highest placed one: ids run from 100000
    // over the rooms in index order.
    size_t placed = 0;
    for (const databuild::RoomDescription& room : *data.description.rooms) placed += room.instances.size();
    ASSERT_GT(placed, 0u);
    EXPECT_EQ(data.description.header->lastInstanceId, 100000u + placed - 1);
    // Fonts are compiled from their faces: none is a placeholder.
    ASSERT_TRUE(data.description.fonts);
    EXPECT_EQ(data.description.fonts->size(), folder.tables[size_t(AssetKind::Font)].size());
    for (const databuild::CheckedAsset& font : data.checked[AssetKind::Font])
        EXPECT_FALSE(font.placeholder) << font.name;
    // The curve is compiled from its file.
    ASSERT_TRUE(data.description.curves);
    ASSERT_EQ(data.description.curves->size(), 1u);
    const databuild::CurveDescription& curve = (*data.description.curves)[0];
    EXPECT_EQ(curve.name, "ac_inventory_bounce");
    ASSERT_EQ(curve.channels.size(), 1u);
    EXPECT_EQ(curve.channels[0].name, "y");
    EXPECT_EQ(curve.channels[0].type, 1);
    EXPECT_EQ(curve.channels[0].points.size(), 5u);
    EXPECT_FALSE(data.checked[AssetKind::Curve][0].placeholder);
    ASSERT_EQ(data.description.embeddedImages.size(), 1u);
    EXPECT_EQ(data.description.embeddedImages[0].name, "fallbacktexture");

    const std::vector<databuild::Finding> findings =
        databuild::CheckAgainstCode(game::GameCodeUses(), data.checked);
    EXPECT_FALSE(databuild::FindingsFail(findings, false)) << databuild::FormatFindings(findings);
    // Every asset the code uses has its own data now: no use falls on a
    // placeholder.
    EXPECT_TRUE(findings.empty()) << databuild::FormatFindings(findings);

    EXPECT_EQ(folder.palette.size(), 33u);  // 32 named colours and clear
}

// The first problem of making the game's data from assets/ with one
// kind's table replaced by row, its sources read from folderPath; empty
// when the data was made.
std::string FirstMakeError(const std::string& folderPath, AssetKind kind, const char* row) {
    game::AssetFolder folder = Folder();
    folder.path = folderPath;
    std::vector<std::string> errors;
    auto& rows = folder.tables[size_t(kind)];
    rows.clear();
    EXPECT_TRUE(game::ReadIndexTable(row, game::TableFile(kind), kind, &rows, &errors)) << row;
    game::GameData data;
    if (game::MakeGameData(folder, game::kManifest, GAME_FONT_DIR, &data, &errors, GameTestSwitches())) return "";
    return errors.empty() ? "(no message)" : errors[0];
}

// A font row whose face is not in the font folder, or that lacks its size,
// and a source for a kind with no compiler yet are refused with their file
// and line.
TEST(GameData, SourcesThatCannotBeCompiledAreRefused) {
    const struct {
        AssetKind kind;
        const char* row;
        const char* message;
    } cases[] = {
        {AssetKind::Font, "0 fnt_a NoSuchFace.ttf size=20,ranges=full\n",
         "index/fonts.txt:1: the face NoSuchFace.ttf is not in "},
        {AssetKind::Font, "0 fnt_a DejaVuSans.ttf ranges=full\n",
         "index/fonts.txt:1: a font needs size= and ranges= flags"},
        {AssetKind::Sprite, "0 spr_a sprites/a.png -\n",
         "index/sprites.txt:1: sprite sources other than .px pixel maps and .gen generators are not compiled yet; "
         "sprites/a.png would not be read"},
        {AssetKind::Sound, "0 snd_a sounds/a.wav sfx\n",
         "index/sounds.txt:1: a sfx row's source is a .sfx recipe, not sounds/a.wav"},
        {AssetKind::Sound, "0 mus_a sounds/a.sfx music\n",
         "index/sounds.txt:1: a music row's source is a .mus recipe, not sounds/a.sfx"},
    };
    for (const auto& c : cases) {
        const std::string error = FirstMakeError(GAME_ASSETS_DIR, c.kind, c.row);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// A curve file that is not one curve of the reader's form, or that names
// the curve itself, is refused naming the file.
TEST(GameData, CurveFilesAreReadWithTheDataBuildersReader) {
    const std::string dir = Test_TempPath("game_curve_sources");
    std::filesystem::create_directories(dir + "/curves");
    const struct {
        const char* content;  // null: no file
        const char* message;
    } cases[] = {
        {nullptr, "curves/c.json: cannot be read (index/curves.txt:1)"},
        {"{\"channels\": [", "curves/c.json: JSON"},
        {"[]", "curves/c.json: a curve file holds one JSON object"},
        {"{\"name\": \"x\", \"channels\": []}",
         "curves/c.json: the curve's name is set in index/curves.txt"},
        {"{\"channels\": 3}", "curves/c.json: curve 0: channels must be an array"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::filesystem::remove(dir + "/curves/c.json");
        if (c.content) std::ofstream(dir + "/curves/c.json") << c.content;
        const std::string error = FirstMakeError(dir, AssetKind::Curve, "0 ac_a curves/c.json -\n");
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(GameData, PreviewWritesSheetsAndTheListing) {
    const game::AssetFolder folder = Folder();
    const game::GameData& data = GameAssetsData();
    const std::string out = Test_TempPath("game_preview");
    std::filesystem::remove_all(out);
    std::string error;
    ASSERT_TRUE(game::WritePreview(folder, data, out, GAME_FONT_DIR "/DejaVuSansMono.ttf", &error))
        << error;
    std::ifstream in(out + "/listing.txt");
    const std::string listing((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    for (const char* line :
         {"== index/sprites.txt (197 entries)",
          "0\tspr_marker\t8x8\torigin 4,4\tframes 1\tpage shared",
          "152\tspr_noise\t128x128\torigin 0,0\tframes 1\tpage own-pot", "106\tspr_unused_106",
          "== index/rooms.txt (10 entries)", "3\trm_boot\n"}) {
        EXPECT_NE(listing.find(line), std::string::npos) << line;
    }
    for (const char* sheet : {"sprites_node.png", "sprites_player.png", "sprites_unused.png",
                              "sprites_other.png", "font_fnt_main.png", "font_fnt_counts.png"}) {
        databuild::Image image;
        EXPECT_TRUE(databuild::LoadPngFile(out + "/" + sheet, &image, &error))
            << sheet << ": " << error;
        EXPECT_GT(image.width, 0) << sheet;
    }
    // Every placed sprite lists its frames' pages and places; each page named
    // has its sheet, its size the page's with the margin around the boundary.
    // A compiled sprite of its own page shares it with nothing else.
    std::set<int32_t> pages;
    std::map<int32_t, int32_t> framesOnPage;
    std::vector<std::pair<std::string, int32_t>> ownPages;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("\tat ");
        if (at == std::string::npos) continue;
        const size_t end = line.find('\t', at + 1);
        std::istringstream places(line.substr(at + 4, end == std::string::npos ? end : end - at - 4));
        for (std::string place; places >> place;) {
            const int32_t page = std::stoi(place.substr(0, place.find(':')));
            pages.insert(page);
            ++framesOnPage[page];
            if (line.find("\tpage own") != std::string::npos && line.find("\tplaceholder") == std::string::npos)
                ownPages.emplace_back(line.substr(0, at), page);
        }
    }
    EXPECT_NE(listing.find("152\tspr_noise\t128x128\torigin 0,0\tframes 1\tpage own-pot\tat "),
              std::string::npos);
    EXPECT_GE(ownPages.size(), 10u);
    for (const auto& [row, page] : ownPages) EXPECT_EQ(framesOnPage[page], 1) << row;
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(*pages.begin(), 0);
    for (int32_t page = 0; page <= *pages.rbegin(); ++page) {
        databuild::Image image;
        EXPECT_TRUE(databuild::LoadPngFile(out + "/page_" + std::to_string(page) + ".png", &image, &error))
            << page << ": " << error;
    }
}

}  // namespace game_data_test
