// The game's text table: every text in each of its fonts measured by the
// real runner (string_width and string_height, from the Create event of a
// test object added to the game's own data, started with no service faked)
// meets the limits its row gives; the table's coverage by the game's fonts;
// the reader's group lines and layout words; the preview's text sheets.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/game/game_assets_data.h"
#include "game/game_assets.h"
#include "game/game_code.h"
#include "game/game_manifest.h"
#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/gamedata/game_file.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"
#include "tests/room/room_test_util.h"
#include "tests/support/call_registered.h"
#include "tests/support/temp_path.h"
#include "tools/databuild/databuild_check.h"

namespace game_texts_test {
namespace {

game::AssetFolder Folder() {
    game::AssetFolder folder;
    std::vector<std::string> errors;
    EXPECT_TRUE(game::ReadAssetFolder(GAME_ASSETS_DIR, &folder, &errors)) << (errors.empty() ? "" : errors[0]);
    return folder;
}

// One text in one font, as the runner measured it.
struct Measured {
    std::string font, text;
    double width = -1, height = -1, widestWord = -1;
};

std::vector<Measured> g_measured;

// The words of a text, apart by blanks and line breaks.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text + " ") {
        if (c != ' ' && c != '\n') {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

double Measure(const char* builtin, const std::string& text) {
    std::vector<RValue> args(1);
    RValue_InitUndefined(&args[0]);
    Value_SetString(&args[0], text.c_str());
    RValue result = CallRegistered(builtin, args);
    const double value = result.kind == VALUE_REAL ? result.real : -1;
    RValue_Free(&result);
    RValue_Free(&args[0]);
    return value;
}

// The test object's Create event: each listed text in its font, the font
// found by name as the game's code finds it.
void MeasureEvent(CInstance*, CInstance*) {
    for (Measured& m : g_measured) {
        std::vector<RValue> name(1);
        RValue_InitUndefined(&name[0]);
        Value_SetString(&name[0], m.font.c_str());
        std::vector<RValue> font(1);
        font[0] = CallRegistered("asset_get_index", name);
        RValue none = CallRegistered("draw_set_font", font);
        RValue_Free(&none);
        RValue_Free(&font[0]);
        RValue_Free(&name[0]);
        m.width = Measure("string_width", m.text);
        m.height = Measure("string_height", m.text);
        m.widestWord = 0;
        for (const std::string& word : Words(m.text)) m.widestWord = std::max(m.widestWord, Measure("string_width", word));
    }
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_texts_test", reinterpret_cast<CompiledFunction>(MeasureEvent), nullptr},
};

void FillDescriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

void Quiet(const char*) {}

// The game's data with its code replaced by the test object's: room 0 holds
// one instance of it.
databuild::Description WithMeasuringObject(const databuild::Description& data) {
    databuild::Description game = data;
    game.scripts.emplace();
    game.globalScripts.emplace();
    game.header->roomOrder = {0};
    databuild::ObjectDescription tester;
    tester.name = "obj_texts_test";
    tester.events = {{0, 0, 0}};
    const int32_t object = int32_t(game.objects->size());
    game.objects->push_back(tester);
    databuild::RoomDescription room;
    room.name = (*game.rooms)[0].name;
    databuild::RoomInstance instance;
    instance.id = 100001;
    instance.objectIndex = object;
    room.instances = {instance};
    room.layers = {roomtest::InstanceLayer("Instances", 1, 0, {instance.id})};
    (*game.rooms)[0] = room;
    return game;
}

// Every row of the table, in every font it names, fits each of its limits
// as the runner measures it.
TEST(GameTexts, EveryTextFitsItsLimitsInEachOfItsFontsAsTheRunnerMeasuresIt) {
    const game::AssetFolder folder = Folder();
    ASSERT_EQ(folder.texts.size(), folder.textLayouts.size());
    game::GameData data;
    std::vector<std::string> errors;
    data = GameAssetsData();

    struct Row {
        size_t text;
        size_t measured;
    };
    std::vector<Row> rows;
    g_measured.clear();
    for (size_t t = 0; t < folder.texts.size(); ++t) {
        for (const std::string& font : folder.texts[t].fonts) {
            rows.push_back({t, g_measured.size()});
            g_measured.push_back({font, folder.texts[t].text});
        }
    }
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    GameFile_SetDescriptorInit(FillDescriptor);
    RunnerHarness harness;
    HarnessOptions options;
    options.gameData = databuild::Build(WithMeasuringObject(data.description));
    const bool started = harness.Start(options);
    if (started) harness.Stop();
    // Back to the game's own code, which the program's other tests start.
    GameFile_SetDescriptorInit(Game_DescriptorInit);
    Run_ResetServices();
    Function_FreeAll();
    Console_SetStdoutSink(previous);
    ASSERT_TRUE(started);

    size_t limited = 0;
    for (const Row& row : rows) {
        const databuild::CheckedText& text = folder.texts[row.text];
        const Measured& m = g_measured[row.measured];
        SCOPED_TRACE(text.where + " \"" + text.text + "\" in " + m.font);
        ASSERT_GT(m.width, 0);
        ASSERT_GT(m.height, 0);
        for (const game::TextLimit& limit : folder.textLayouts[row.text].limits) {
            ++limited;
            const double value = limit.measure == game::TextLimit::Measure::Width    ? m.width
                                 : limit.measure == game::TextLimit::Measure::Height ? m.height
                                                                                     : m.widestWord;
            EXPECT_TRUE(game::FitsLimit(limit, value))
                << "measures " << value << " against " << game::LimitText(limit);
        }
    }
    // The table gives the layouts the game fixes: both menus, the tooltips,
    // the HUD rows, the well's counts and the loading word.
    EXPECT_GT(limited, 100u);
}

// The full table passes the coverage check with the game's fonts; a text
// with a character its font lacks is named with the character and the font.
TEST(GameTexts, TheTableIsCoveredAndAMissingGlyphIsNamed) {
    game::AssetFolder folder = Folder();
    ASSERT_GT(folder.texts.size(), 100u);
    std::vector<std::string> errors;
    game::GameData data;
    data = GameAssetsData();
    const auto faults = [](const databuild::CheckedAssets& checked) {
        std::vector<databuild::Finding> found;
        for (const databuild::Finding& f : databuild::CheckAgainstCode(game::GameCodeUses(), checked)) {
            if (f.level == databuild::FindingLevel::Fault) found.push_back(f);
        }
        return databuild::FormatFindings(found);
    };
    EXPECT_EQ(faults(data.checked), "");
    data.checked.texts.push_back({"Ashvale №", {"fnt_title"}, "fonts/texts.txt:999"});
    data.checked.texts.push_back({"Счёт", {"fnt_counts"}, "fonts/texts.txt:1000"});
    const std::string report = faults(data.checked);
    EXPECT_NE(report.find("fonts/texts.txt:999: the text \"Ashvale №\" has U+2116 (№), which font 2 \"fnt_title\" has "
                          "no glyph for\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("fonts/texts.txt:1000: the text \"Счёт\" has U+0421 (С), which font 5 \"fnt_counts\" has "
                          "no glyph for\n"),
              std::string::npos)
        << report;
}

// Every text the code draws (kTexts, to which the code's drawn literals are
// held when it compiles) has its row in the table in each of its fonts: the
// game's data build finds none missing, and names a code text whose row is
// gone or is in another font.
TEST(GameTexts, EveryTextTheCodeDrawsHasItsRowInTheTable) {
    game::GameData data = GameAssetsData();
    const auto codeFaults = [](const databuild::CheckedAssets& checked) {
        std::vector<databuild::Finding> found;
        for (const databuild::Finding& f : game::CheckGameAgainstCode(checked)) {
            if (f.level == databuild::FindingLevel::Fault &&
                f.text.find("no row in the text table") != std::string::npos) {
                found.push_back(f);
            }
        }
        return databuild::FormatFindings(found);
    };
    EXPECT_EQ(codeFaults(data.checked), "");
    const auto indexOf = [](const char* text) {
        for (size_t i = 0; i < game::kTexts.size(); ++i) {
            if (std::string(game::kTexts[i].text) == text) return std::to_string(i);
        }
        return std::string("none");
    };
    std::vector<databuild::CheckedText>& rows = data.checked.texts;
    const auto row = [&](const char* text) {
        return std::find_if(rows.begin(), rows.end(), [&](const databuild::CheckedText& t) { return t.text == text; });
    };
    ASSERT_NE(row("Изменчивая"), rows.end()) << "the caves' soul names are drawn by the inventory's tooltip";
    rows.erase(row("Изменчивая"));
    row("Ильная")->fonts = {"fnt_menu"};
    EXPECT_EQ(codeFaults(data.checked),
              "code text " + indexOf("Изменчивая") +
                  ": the text \"Изменчивая\" (fnt_main) has no row in the text table in its fonts\n"
                  "code text " +
                  indexOf("Ильная") + ": the text \"Ильная\" (fnt_main) has no row in the text table in its fonts\n");
}

// Group lines and the layout words after a text; a bad one is refused with
// its line.
TEST(GameTexts, TheReaderTakesGroupsAndLayoutWords) {
    std::vector<databuild::CheckedText> texts;
    std::vector<game::TextLayout> layouts;
    std::vector<std::string> errors;
    ASSERT_TRUE(game::ReadTextTable("fnt_a \"before\"\n[menus]\nfnt_a \"x\" height<90\n"
                                    "  [hud]  \nfnt_b \"a b\" room width<=34 word<460 height<=1\n",
                                    "t.txt", &texts, &errors, &layouts));
    ASSERT_EQ(layouts.size(), 3u);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(layouts[0].group, "");
    EXPECT_EQ(layouts[1].group, "menus");
    EXPECT_FALSE(layouts[1].room);
    EXPECT_EQ(layouts[2].group, "hud");
    EXPECT_TRUE(layouts[2].room);
    std::string limits;
    for (const game::TextLayout& layout : layouts) {
        for (const game::TextLimit& limit : layout.limits) limits += game::LimitText(limit) + " ";
    }
    EXPECT_EQ(limits, "height<90 width<=34 word<460 height<=1 ");

    using M = game::TextLimit::Measure;
    const struct {
        game::TextLimit limit;
        double value;
        bool fits;
    } kFits[] = {
        {{M::Height, true, 90}, 89.9, true}, {{M::Height, true, 90}, 90, false},
        {{M::Word, false, 460}, 460, true},  {{M::Word, false, 460}, 460.5, false},
    };
    for (const auto& c : kFits) EXPECT_EQ(game::FitsLimit(c.limit, c.value), c.fits) << LimitText(c.limit) << " " << c.value;

    const std::string words = "after the text come only \"room\" and limits such as width<=460, height<90 or "
                              "word<=460 (whole pixels from 1 to 99999); not ";
    const struct {
        const char* line;
        std::string error;
    } kBad[] = {
        {"[bad group", "a group line is a name in square brackets"},
        {"[1st]", "a group line is a name in square brackets"},
        {"[menus] x", "a group line is a name in square brackets"},
        {"fnt_a \"x\" height>90", words + "height>90"},
        {"fnt_a \"x\" width<0", words + "width<0"},
        {"fnt_a \"x\" width<=100000", words + "width<=100000"},
        {"fnt_a \"x\" word<", words + "word<"},
        {"fnt_a \"x\" size<4", words + "size<4"},
        {"fnt_a \"x\" Room", words + "Room"},
    };
    for (const auto& c : kBad) {
        SCOPED_TRACE(c.line);
        std::vector<databuild::CheckedText> out;
        std::vector<game::TextLayout> outLayouts;
        std::vector<std::string> problems;
        EXPECT_FALSE(game::ReadTextTable(std::string("fnt_ok \"ok\"\n") + c.line + "\n", "t.txt", &out, &problems,
                                         &outLayouts));
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0], "t.txt:2: " + c.error);
        EXPECT_EQ(out.size(), outLayouts.size());
    }
}

// The preview draws a sheet per group of the table; a room-space text is
// drawn 8/3 times larger than the same text would be in the GUI.
TEST(GameTexts, ThePreviewDrawsASheetPerGroup) {
    game::AssetFolder folder = Folder();
    game::GameData data;
    std::vector<std::string> errors;
    data = GameAssetsData();
    const std::string out = Test_TempPath("game_texts_preview");
    std::filesystem::remove_all(out);
    std::string error;
    ASSERT_TRUE(game::WritePreview(folder, data, out, GAME_FONT_DIR "/DejaVuSansMono.ttf", &error)) << error;
    for (const char* group : {"menus", "title", "hud", "loading", "tutorial", "cards", "prompts", "counts",
                              "relics", "tooltips", "slime", "popups", "demo"}) {
        databuild::Image image;
        EXPECT_TRUE(databuild::LoadPngFile(out + "/texts_" + std::string(group) + ".png", &image, &error))
            << group << ": " << error;
    }

    // One text, in GUI and in room space: the room sheet is wider by 8/3.
    folder.texts = {{"ЗАГРУЗКА", {"fnt_main"}, "t:1"}, {"ЗАГРУЗКА", {"fnt_main"}, "t:2"}};
    folder.textLayouts = {{"gui", false, {}}, {"room", true, {}}};
    const std::string two = Test_TempPath("game_texts_preview_two");
    std::filesystem::remove_all(two);
    ASSERT_TRUE(game::WritePreview(folder, data, two, GAME_FONT_DIR "/DejaVuSansMono.ttf", &error)) << error;
    databuild::Image gui, room;
    ASSERT_TRUE(databuild::LoadPngFile(two + "/texts_gui.png", &gui, &error)) << error;
    ASSERT_TRUE(databuild::LoadPngFile(two + "/texts_room.png", &room, &error)) << error;
    // Lit (near-white) columns of each sheet: the text's extent.
    const auto litWidth = [](const databuild::Image& image) {
        int32_t left = image.width, right = -1;
        for (int32_t y = 0; y < image.height; ++y) {
            for (int32_t x = 0; x < image.width; ++x) {
                const uint8_t* p = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
                if (p[0] > 0xf8 && p[1] > 0xf8 && p[2] > 0xf8) left = std::min(left, x), right = std::max(right, x);
            }
        }
        return right - left + 1;
    };
    const int32_t small = litWidth(gui), large = litWidth(room);
    ASSERT_GT(small, 50);
    EXPECT_NEAR(double(large) / small, 8.0 / 3.0, 0.1);
}

}  // namespace
}  // namespace game_texts_test
