// Saving, loading and resetting progress in the real start-up on the game's
// data: what save_game writes (the saved globals as json-c writes numbers,
// the node levels from the controller or carried over from the old file),
// what load_game and load_skill_tree_only apply, what reset_game_data puts
// back, and a save that survives a restart of the runner.
#include <cmath>
#include <string>
#include <vector>

#include "game/core/game_globals.h"
#include "tests/game/code/save_load_fixture.h"

namespace save_load_test {

using save_load_fixture::MemberText;
using save_load_fixture::ParseJson;
using save_load_fixture::SameJson;
namespace stand_in = skill_tree_stand_in;

// The tests turn script values into JSON text with this, so that numbers, booleans and arrays can
// all be compared as plain strings.
VNL_FUNC(json_stringify);
VNL_FUNC(variable_global_exists);

// The whole console line, line end included. The tests compare all the text printed since the last
// TakeDebug for equality, so one extra line fails them as surely as a missing one.
const char* const kSaved = "Сохранение успешно выполнено: savegame.json\n";
const char* const kLoaded = "Загрузка успешно завершена: savegame.json\n";
const char* const kNotFound = "Файл сохранения не найден: savegame.json\n";
const char* const kReset = "Все игровые переменные сброшены точно к стартовым!\n";

class SaveLoad : public save_load_fixture::SaveRun {
protected:
    // Fetches the controller's nodes, picks one by its position in the list given to Make, then
    // reads the field through struct_get, which lets a test name the field with a plain string.
    vnl::Value NodeField(const vnl::Value& controller, int32_t index, const char* field) {
        vnl::Frame f("save_load_test", stand_in::Self(controller), nullptr);
        return vnl::CallArgs(f, stand_in::vnl_fn_struct_get,
                             {vnl::Index(vnl::Get(f, stand_in::vnl_var_nodes), index), field});
    }
    vnl::Value Own(const vnl::Value& controller, const LinkRecord& variable) {
        vnl::Frame f("save_load_test", stand_in::Self(controller), nullptr);
        return vnl::Get(f, variable);
    }
};

// One boolean and one whole number are set first because their written forms differ: true stays a
// JSON boolean, while 1 is written as the real 1.0.
TEST_F(SaveLoad, SavingWritesTheSavedGlobalsAsJsonCWritesThem) {
    ASSERT_TRUE(StartGame()) << AllText();
    SetGlobal("has_light", true);
    SetGlobal("dust", 1);
    EXPECT_NO_THROW(CallSave("save_game", {}));
    EXPECT_EQ(TakeDebug(), kSaved);

    const std::string text = SaveText();
    EXPECT_EQ(text.find('\n'), std::string::npos) << "one line, no line end";
    auto document = ParseJson(text);
    ASSERT_TRUE(document) << text;
    EXPECT_EQ(json_object_object_length(document.get()), 2);
    EXPECT_EQ(MemberText(document.get(), "skill_tree"), "[]") << "no old file and no controller";
    json_object* globals = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(document.get(), "globals", &globals));
    int32_t saved = 0;
    // Checked in both directions: a global marked saved must be in the file and one not marked
    // must be absent. The count taken here then has to equal the object's length, which rules out
    // a member that belongs to no entry of the table.
    for (const game::GlobalDefault& entry : game::GlobalDefaults()) {
        EXPECT_EQ(MemberText(globals, entry.global->name) != "<none>", entry.saved) << entry.global->name;
        saved += entry.saved;
    }
    EXPECT_EQ(json_object_object_length(globals), saved);
    // Members compared by name; the values as json-c prints them.
    const struct {
        const char* name;
        const char* text;
    } values[] = {{"has_light", "true"},
                  {"tutorial_completed", "false"},
                  {"dust", "1.0"},
                  {"pixel_mode", "1.0"},
                  {"master_volume", "0.69999999999999996"},
                  {"unlocked_levels", "[true,false,false]"}};
    // Searched in the raw text because the spelling of the number is what is tested: 0.7 has no
    // exact double and is written with 17 digits as 0.69999999999999996. The quotes and the colon
    // keep a name from matching the tail of a longer one.
    for (const auto& value : values) {
        EXPECT_NE(text.find(std::string("\"") + value.name + "\":" + value.text), std::string::npos) << value.name;
    }
    json_object* volume = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(globals, "master_volume", &volume));
    EXPECT_EQ(json_object_get_double(volume), 0.7) << "reads back as the same double";
}

// Without a controller the node list is the old file's "skill_tree",
// whatever it holds, or [] when the old file gives none.
TEST_F(SaveLoad, SavingOutsideTheSkillTreeCarriesTheOldNodeListOver) {
    ASSERT_TRUE(StartGame()) << AllText();
    // The "note" member must come through, so the old list is carried as it stands and not rebuilt
    // from ids and levels. A cut-off file, an empty one and one whose root is an array all count
    // as giving no list.
    const struct {
        const char* old;
        const char* written;
    } cases[] = {
        {R"({"globals":{},"skill_tree":[{"id":"zero","level":2.0,"note":"kept"},{"id":"one","level":0.0}]})",
         R"([{"id":"zero","level":2.0,"note":"kept"},{"id":"one","level":0.0}])"},
        {R"({"skill_tree":{"not":"an array"}})", R"({"not":"an array"})"},
        {R"({"skill_tree":7})", "7.0"},
        {"{\n  \"globals\": {},\n  \"skill_tree\": [\n    {\"id\": \"zero\", \"level\": 3}\n  ]\n}\n",
         R"([{"id":"zero","level":3.0}])"},
        {R"({"globals":{}})", "[]"},
        {R"({"skill_tree":[{"id":"zero")", "[]"},
        {"", "[]"},
        {R"([{"skill_tree":[1]}])", "[]"},
    };
    for (const auto& c : cases) {
        // Replaces what the save of the previous case wrote; otherwise that node list would be
        // carried into this case.
        WriteSave(c.old);
        EXPECT_NO_THROW(CallSave("save_game", {})) << c.old;
        auto document = ParseJson(SaveText());
        ASSERT_TRUE(document) << c.old;
        // Layout and member order do not matter here, but json_object_equal holds an integer and a
        // double to be different, which is why the expected texts say 7.0 and 3.0 where the old
        // files say 7 and 3.
        EXPECT_TRUE(SameJson(MemberText(document.get(), "skill_tree"), c.written))
            << c.old << " gave " << MemberText(document.get(), "skill_tree");
        EXPECT_EQ(TakeDebug(), kSaved) << c.old;
    }
}

TEST_F(SaveLoad, SavingInTheSkillTreeWritesTheLiveLevelsInNodeOrder) {
    ASSERT_TRUE(StartGame()) << AllText();
    // An old list with an id that no live node has: if any of it shows up in the result, the file
    // was preferred to the controller.
    WriteSave(R"({"skill_tree":[{"id":"old","level":9}]})");
    // num_nodes counts the nodes to save: the third is left out.
    stand_in::Make({{"zero", 1, 3, "", 10, 5}, {"boat", 0, 1, "has_board", 0, 0}, {"extra", 4, 4, "", 0, 0}}, 2);
    // Called with no self, so save_game has to find the controller on its own.
    EXPECT_NO_THROW(CallSave("save_game", {}));
    auto document = ParseJson(SaveText());
    ASSERT_TRUE(document);
    EXPECT_EQ(MemberText(document.get(), "skill_tree"),
              R"([{"id":"zero","level":1.0},{"id":"boat","level":0.0}])");
}

TEST_F(SaveLoad, LoadingAppliesTheSavedGlobalsAndRefillsTheEnergyPool) {
    ASSERT_TRUE(StartGame()) << AllText();
    // No save has been written yet. The outer check catches a throw, the inner one the answer, and
    // the call runs once.
    EXPECT_NO_THROW(EXPECT_FALSE(CallSave("load_game", {}).Bool()));
    EXPECT_EQ(TakeDebug(), kNotFound);

    // Neither value is in the save below: dust has to keep its 7, while the pool has to leave 3
    // although no saved member tells it to.
    SetGlobal("dust", 7);
    SetGlobal("net_energy_current", 3);
    WriteSave(R"({"globals":{"made_up_global":"new","net_energy_base":100.0,"net_energy_pct_mult":150.0,)"
              R"("has_light":0.0,"master_volume":0.25,"can_fly":true,"unlocked_levels":[true,true,false]},)"
              R"("skill_tree":[]})");
    EXPECT_NO_THROW(EXPECT_TRUE(CallSave("load_game", {}).Bool()));
    EXPECT_EQ(TakeDebug(), kLoaded) << "no controller: globals only, and the success line";
    EXPECT_FALSE(Call(vnl_fn_variable_global_exists, {"made_up_global"}).Bool())
        << "a name of no saved global is not loaded";
    EXPECT_EQ(Global("dust").Real(), 7) << "a missing member leaves its global alone";
    EXPECT_EQ(Global("master_volume").Real(), 0.25);
    EXPECT_EQ(Global("can_fly").Kind(), uint32_t(VALUE_BOOL));
    // Both factors come from the file, so the maximum has to be worked out after the globals are
    // applied.
    EXPECT_EQ(Global("net_energy_max").Real(), 250) << "round(100 * (1 + 150 / 100))";
    EXPECT_EQ(Global("net_energy_current").Real(), 250);
    const vnl::Value levels = Global("unlocked_levels");
    ASSERT_EQ(levels.Kind(), uint32_t(VALUE_ARRAY));
    // Element 1 is the one that differs from the start list, which is true, false, false.
    EXPECT_TRUE(RValue_ToBool(Array_GetElement(levels.Raw(), 1)));

    WriteSave(R"({"skill_tree":[]})");
    // Drained again so that a refill shows; the base of 100 and the 150 percent from the first
    // load still stand, so the pool returns to 250.
    SetGlobal("net_energy_current", 3);
    EXPECT_TRUE(CallSave("load_game", {}).Bool());
    EXPECT_EQ(Global("net_energy_current").Real(), 250) << "no \"globals\": the pool is still refilled";
    EXPECT_EQ(AllText().find("ERROR"), std::string::npos) << AllText();
}

TEST_F(SaveLoad, LoadingAppliesNodeLevelsToTheController) {
    ASSERT_TRUE(StartGame()) << AllText();
    // Each row gives id, level, max level, the global its purchase sets, base cost and cost per
    // level, as the checks below use them.
    const vnl::Value controller =
        stand_in::Make({{"zero", 0, 3, "has_light", 10, 5}, {"boat", 0, 1, "has_board", 0, 0},
                        {"net", 0, 2, "net_ranged_enabled", 1, 1}, {"none", 1, 1, "", 0, 0}});
    // "zero" twice (the later stays, past its max_level), "boat" at 0 (its
    // flag stays unset), an id of no node, and entries that are no node level.
    WriteSave(R"({"globals":{"has_light":0.0},"skill_tree":[{"id":"zero","level":1},{"id":"boat","level":0},)"
              R"({"id":"nowhere","level":5},{"id":"zero","level":7},{"level":2},{"id":"net"},)"
              R"({"id":"net","level":"2"},3,[1]]})");
    EXPECT_NO_THROW(EXPECT_TRUE(CallSave("load_game", {}).Bool()));
    EXPECT_EQ(TakeDebug(), kLoaded);
    EXPECT_EQ(NodeField(controller, 0, "level").Real(), 7) << "the later entry wins, not clamped";
    EXPECT_EQ(NodeField(controller, 0, "cost_dust").Real(), 10 + 5 * 7) << "costs follow the level";
    EXPECT_EQ(NodeField(controller, 0, "cost_crystal").Real(), 10 + 5 * 7);
    // The globals are applied before the node levels. The other way round, the saved 0.0 would
    // overwrite the flag that node "zero" had just set.
    EXPECT_EQ(Global("has_light").Kind(), uint32_t(VALUE_BOOL)) << "set to true over the saved 0";
    EXPECT_TRUE(Global("has_light").Bool());
    // Still the real 0 and not a boolean false, so a node at level 0 does not write its flag at
    // all.
    EXPECT_EQ(Global("has_board").Kind(), uint32_t(VALUE_REAL)) << "level 0 sets no flag";
    EXPECT_EQ(Global("has_board").Real(), 0);
    EXPECT_EQ(NodeField(controller, 2, "level").Real(), 0) << "malformed entries are skipped";
    EXPECT_EQ(Global("net_ranged_enabled").Real(), 0);
    // The five are the entry with no id, the one with no level, the one whose level is a string,
    // the bare 3 and the list. The well-formed entry for "nowhere" is not among them.
    EXPECT_NE(raised.find("load_game: 5 skill-tree entries skipped"), std::string::npos) << raised;
    // One call for the whole load, however many entries it applied.
    EXPECT_EQ(Own(controller, stand_in::vnl_var_unlock_calls).Real(), 1);
    EXPECT_TRUE(Own(controller, stand_in::vnl_var_lines_dirty).Bool());

    // The controller loads its own levels, silently.
    WriteSave(R"({"skill_tree":[{"id":"net","level":2}]})");
    EXPECT_NO_THROW(
        EXPECT_TRUE(CallSave("load_skill_tree_only", {"savegame.json"}, stand_in::Self(controller)).Bool()));
    EXPECT_EQ(NodeField(controller, 2, "level").Real(), 2);
    EXPECT_EQ(NodeField(controller, 2, "cost_gold").Real(), 1 + 1 * 2);
    EXPECT_TRUE(Global("net_ranged_enabled").Bool());
    EXPECT_EQ(Own(controller, stand_in::vnl_var_unlock_calls).Real(), 2);
    WriteSave(R"({"globals":{}})");
    EXPECT_FALSE(CallSave("load_skill_tree_only", {}, stand_in::Self(controller)).Bool()) << "no \"skill_tree\"";
    std::remove(SavePath().c_str());
    EXPECT_FALSE(CallSave("load_skill_tree_only", {}, stand_in::Self(controller)).Bool()) << "no file";
    // Covers all three calls above, the two that answered false included.
    EXPECT_EQ(TakeDebug(), "");
}

TEST_F(SaveLoad, ResetPutsTheResetGlobalsBackAndDeletesOnlyTheSaveAreasFile) {
    ASSERT_TRUE(StartGame()) << AllText();
    // Every global's start value, as start-up made it.
    std::vector<std::string> start;
    // Kept as JSON text, in table order, so that the second walk can compare arrays by content
    // using the same index.
    for (const game::GlobalDefault& entry : game::GlobalDefaults()) {
        start.push_back(Call(vnl_fn_json_stringify, {vnl::GetGlobal(*entry.global)}).Text());
    }
    // Has to be read before the next line overwrites every global of the table.
    const vnl::Value oldLevels = Global("unlocked_levels");
    for (const game::GlobalDefault& entry : game::GlobalDefaults()) SetGlobal(entry.global->name, "changed");
    WriteSave("{}");
    save_load_fixture::WriteFileText(bundle_ + "savegame.json", "{}");

    EXPECT_NO_THROW(CallSave("reset_game_data", {}));
    EXPECT_EQ(TakeDebug(), kReset);
    size_t i = 0, reset = 0;
    for (const game::GlobalDefault& entry : game::GlobalDefaults()) {
        const std::string now = Call(vnl_fn_json_stringify, {vnl::GetGlobal(*entry.global)}).Text();
        // A global not marked for reset must still hold the marker, which json_stringify returns
        // with its quotes.
        EXPECT_EQ(now, entry.reset ? start[i] : "\"changed\"") << entry.global->name;
        reset += entry.reset;
        ++i;
    }
    // Pins how many globals the table marks for reset; a change to those marks has to be made here
    // too.
    EXPECT_EQ(reset, 78u);
    // Equal text cannot show this: the array itself must be another one, not the old one handed
    // back.
    EXPECT_NE(Global("unlocked_levels").Raw()->arr, oldLevels.Raw()->arr) << "a fresh array";
    EXPECT_EQ(SaveText(), "<missing>");
    EXPECT_EQ(save_load_fixture::FileText(bundle_ + "savegame.json"), "{}") << "the program folder's file stays";

    // With the program folder's file only, and with no file at all.
    EXPECT_NO_THROW(CallSave("reset_game_data", {}));
    std::remove((bundle_ + "savegame.json").c_str());
    EXPECT_NO_THROW(CallSave("reset_game_data", {}));
    // Two lines, for the two resets since the last TakeDebug: deleting a save that is not there
    // still counts as success.
    EXPECT_EQ(TakeDebug(), std::string(kReset) + kReset);
    EXPECT_EQ(Global("net_energy_max").Real(), 100);
}

// The end to end path: progress saved, the runner stopped and started again
// on the same save area, the progress loaded back (at the start and again).
TEST_F(SaveLoad, AProgressSavedSurvivesARestartOfTheRunner) {
    ASSERT_TRUE(StartGame()) << AllText();
    SetGlobal("dust", 1234);
    SetGlobal("has_board", true);
    SetGlobal("net_energy_pct_mult", 10);
    SetGlobal("pickup_count", 9);
    EXPECT_NO_THROW(CallSave("save_game", {}));
    // Taken before the restart, because StartGame clears the console text.
    const std::string firstRun = TakeDebug();

    ASSERT_TRUE(Restart()) << AllText();
    // The pause menu's Create, in the boot room, loaded it at the start.
    EXPECT_EQ(Global("dust").Real(), 1234) << "a new run starts from the saved progress";
    // The start base of 100 raised by the saved 10 percent: 100 * (1 + 10 / 100) = 110.
    EXPECT_EQ(Global("net_energy_max").Real(), 110);
    // Overwritten so that the explicit load below has something to bring back.
    SetGlobal("dust", 0);
    EXPECT_TRUE(CallSave("load_game", {}).Bool());
    EXPECT_EQ(Global("dust").Real(), 1234);
    EXPECT_EQ(Global("has_board").Kind(), uint32_t(VALUE_BOOL));
    EXPECT_EQ(Global("net_energy_max").Real(), 110);
    EXPECT_EQ(Global("net_energy_current").Real(), 110);
    EXPECT_EQ(Global("pickup_count").Real(), 0) << "not saved";
    // One load line only: the one printed by the load during start-up was cleared at the end of
    // StartGame.
    EXPECT_EQ(firstRun + TakeDebug(), std::string(kSaved) + kLoaded)
        << "the lines the save functions print, and no other";
}

}  // namespace save_load_test
