// A damaged, hand-edited or unwritable save never stops the game: each disk
// state ends in the old progress, the new progress or no save, with a log
// line for what was not used and never an uncaught error; a save that was
// not written keeps the old file byte for byte and prints no success line.
// A save whose values the game cannot reach loads its globals' start values
// instead, and the hub, a cave's generation and a purchase in the skill tree
// play on.
#include <signal.h>
#include <sys/resource.h>

#include <map>
#include <string>

#include "tests/game/code/main_menu_fixture.h"
#include "tests/game/code/room_play.h"
#include "tests/game/code/save_load_fixture.h"

namespace save_load_mends_test {

namespace stand_in = skill_tree_stand_in;

VNL_VAR(nodes);
VNL_VAR(intro_scale);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(biome_1);
VNL_VAR(ui_delay_timer);
VNL_FUNC(json_stringify);
VNL_FUNC(is_method);

const char* const kSaved = "Сохранение успешно выполнено: savegame.json\n";
const char* const kLoaded = "Загрузка успешно завершена: savegame.json\n";
const char* const kNotFound = "Файл сохранения не найден: savegame.json\n";
const char* const kOldSave = R"({"globals":{"dust":50.0},"skill_tree":[{"id":"zero","level":2.0}]})";

// Files may grow to a few bytes only while it lives (root is held to it too),
// so that a save cannot be written; put back when it ends.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    sighandler_t previous_ = SIG_DFL;
};

enum class Ends { OldProgress, NewProgress, NoSave };

struct DiskState {
    const char* name;
    const char* file;     // the save area's "savegame.json"
    bool unwritable;      // the save cannot be written
    Ends afterLoad;       // what load_game leaves
    bool treeLoaded;      // load_skill_tree_only's answer
    const char* logged;   // a log line holds this ("" none)
};

const DiskState kStates[] = {
    {"old file only", kOldSave, false, Ends::OldProgress, true, ""},
    {"corrupt file", R"({"globals":{"dust":50.0},"skill_)", false, Ends::NoSave, false,
     "load_game: the save \"savegame.json\" is not used: JSON parse error"},
    {"root an array", R"([{"globals":{"dust":50.0}}])", false, Ends::NoSave, false,
     "load_game: the save \"savegame.json\" is not used: the save holds no JSON object"},
    {"empty file", "", false, Ends::NoSave, false, "load_game: the save \"savegame.json\" is not used"},
    {"globals a number", R"({"globals":50,"skill_tree":[{"id":"zero","level":2.0}]})", false, Ends::NewProgress, true,
     "load_game: \"globals\" in \"savegame.json\" is 50, not a struct: no global is loaded"},
    {"names of no saved global", R"({"globals":{"":1,"@@x":2,"fps":3,"dust":50.0}})", false, Ends::OldProgress, false,
     "load_game: 3 members of \"globals\" in \"savegame.json\" name no saved global: not loaded"},
    {"unwritable save area", kOldSave, true, Ends::OldProgress, true, ""},
};

class SaveMends : public save_load_fixture::SaveRun {};

TEST_F(SaveMends, EveryDiskStateEndsInOldProgressNewProgressOrNoSave) {
    ASSERT_TRUE(StartGame()) << AllText();
    const vnl::Value controller = stand_in::Make({{"zero", 0, 3, "", 1, 1}});
    for (const DiskState& state : kStates) {
        SCOPED_TRACE(state.name);
        WriteSave(state.file);
        SetGlobal("dust", 5);
        raised.clear();
        TakeDebug();

        // The controller's own load first, as its creation does.
        vnl::Value tree;
        EXPECT_NO_THROW(tree = CallSave("load_skill_tree_only", {}, stand_in::Self(controller)));
        EXPECT_EQ(tree.Bool(), state.treeLoaded);
        vnl::Value loaded;
        EXPECT_NO_THROW(loaded = CallSave("load_game", {}));
        EXPECT_EQ(loaded.Bool(), state.afterLoad != Ends::NoSave);
        EXPECT_EQ(TakeDebug(), state.afterLoad == Ends::NoSave ? kNotFound : kLoaded);
        EXPECT_EQ(Global("dust").Real(), state.afterLoad == Ends::OldProgress ? 50 : 5);
        EXPECT_NE(raised.find(state.logged), std::string::npos) << raised;

        const std::string before = SaveText();
        if (state.unwritable) {
            FileSizeLimit limit(16);
            EXPECT_NO_THROW(CallSave("save_game", {}));
        } else {
            EXPECT_NO_THROW(CallSave("save_game", {}));
        }
        if (state.unwritable) {
            EXPECT_EQ(TakeDebug(), "") << "no success line";
            EXPECT_EQ(SaveText(), before) << "the old file byte for byte";
            EXPECT_NE(raised.find("save_game: the save \"savegame.json\" was not written"), std::string::npos)
                << raised;
        } else {
            EXPECT_EQ(TakeDebug(), kSaved);
            auto document = save_load_fixture::ParseJson(SaveText());
            ASSERT_TRUE(document);
            EXPECT_NE(save_load_fixture::MemberText(document.get(), "globals").find(
                          state.afterLoad == Ends::OldProgress ? "\"dust\":50.0" : "\"dust\":5.0"),
                      std::string::npos);
        }
        EXPECT_TRUE(harness_.Running());
    }
    EXPECT_EQ(AllText().find("ERROR"), std::string::npos) << AllText();
}

// Values no play reaches, each once in one save with what else a hand may
// put there: every one costs a hang or an error at base, in the hub (the
// inventory, the well), in a cave's generation (the deposits) or at a hit.
struct Hostile {
    const char* name;
    const char* json;
};
const Hostile kHostile[] = {
    {"inv_max_slots", "1e8"},
    {"inv_columns", "0.5"},
    {"mult_gen_silver", "1e300"},
    {"shop_max_slots", "200000.0"},
    {"laser_chain_bounces", "1e9"},
    {"loot_multiplier", "1e9"},
    {"inv_max_stack", "1e9"},
    {"res_stone", "-5.0"},
    {"shop_simultaneous_slots", "1.5"},
    {"dust", "\"lots\""},
    {"net_energy_pct_mult", "\"@@nan$$\""},
    {"laser_range", "\"@@infinity$$\""},
    {"unlocked_levels", "{\"0\":true}"},
    {"tutorial_completed", "[true]"},
    {"has_light", "null"},
};

class HostileSave : public main_menu_fixture::MenuRun {
protected:
    std::string Json(const char* name) { return Call(vnl_fn_json_stringify, {Global(name)}).Text(); }
    static size_t Count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
    void GoTo(int32_t room) {
        Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, room)});
        Step(1);
        ASSERT_EQ(Room(), room);
    }
};

TEST_F(HostileSave, ValuesNoPlayReachesKeepTheirStartValuesAndThePlayGoesOn) {
    ASSERT_TRUE(StartGame()) << AllText();
    std::map<std::string, std::string> start;
    std::string globals =
        "{\"globals\":{\"save_game\":1,\"biomes\":{\"biome_1\":{\"r1_cluster_size\":1e9}},\"can_fly\":true";
    for (const Hostile& h : kHostile) {
        start[h.name] = Json(h.name);
        SetGlobal(h.name, "before");
        globals += std::string(",\"") + h.name + "\":" + h.json;
    }
    SaveRun::WriteSave(globals + "},\"skill_tree\":[]}");
    raised.clear();
    EXPECT_TRUE(CallSave("load_game", {}).Bool());
    for (const Hostile& h : kHostile) {
        SCOPED_TRACE(h.name);
        EXPECT_EQ(Json(h.name), start[h.name]);
        EXPECT_EQ(Count(raised, std::string("load_game: \"") + h.name + "\" in \"savegame.json\" holds "), 1u)
            << raised;
    }
    EXPECT_TRUE(Global("can_fly").Bool()) << "a value in range is loaded";
    EXPECT_EQ(Count(raised, "load_game: 2 members of \"globals\" in \"savegame.json\" name no saved global"), 1u);
    EXPECT_TRUE(Call(vnl_fn_is_method, {Global("save_game")}).Bool());
    EXPECT_EQ(vnl::Member(vnl::Member(Global("biomes"), vnl_var_biome_1), vnl_var_r1_cluster_size).Real(), 3);
    EXPECT_EQ(Count(raised, "load_game: "), std::size(kHostile) + 1) << raised;

    // A list where the globals' struct belongs loads none of them.
    SaveRun::WriteSave(R"({"globals":[{"inv_max_slots":4.0}]})");
    raised.clear();
    EXPECT_TRUE(CallSave("load_game", {}).Bool());
    EXPECT_EQ(Global("inv_max_slots").Real(), 2);
    EXPECT_EQ(raised,
              "game: load_game: \"globals\" in \"savegame.json\" is a list, not a struct: no global is loaded\n");

    // The play on the values loaded: the hub with its interface, a cave made
    // (on a small map: the deposits' counts do not depend on it) and a node
    // bought in the tree, whose save writes what was loaded.
    GoTo(game::rm_lighthouse);
    {
        // The interface at once, not after its two seconds' delay.
        vnl::Frame f("save_load_mends_test", nullptr, nullptr);
        vnl::SetOn(f, First(game::obj_ui), vnl_var_ui_delay_timer, 0);
    }
    Step(3);
    GoTo(game::rm_generation);
    room_play::HoldToSmallMap(First(game::obj_world_generator), 48);
    ASSERT_GT(
        StepUntil(40, [this] { return Variable(First(game::obj_world_generator), vnl_var_gen_state).Real() == 5; }), 0);
    GoTo(game::rm_skill_tree);
    const vnl::Value zero = vnl::Index(Variable(First(game::obj_skill_tree), vnl_var_nodes), 99);
    ASSERT_GT(StepUntil(120, [&] { return vnl::Member(zero, vnl_var_intro_scale).Real() >= 1; }), 0);
    const auto [wx, wy] =
        room_play::WindowPointOf(vnl::Member(zero, vnl_var_x).Real(), vnl::Member(zero, vnl_var_y).Real());
    mouseX_ = wx, mouseY_ = wy;
    Inject(WindowEventKind::MouseMove, wx, wy);
    Step(main_menu_fixture::kInputLag);
    Press();
    Release();
    EXPECT_TRUE(Global("has_board").Bool()) << "zero bought";
    auto saved = save_load_fixture::ParseJson(SaveText());
    ASSERT_TRUE(saved);
    const std::string written = save_load_fixture::MemberText(saved.get(), "globals");
    EXPECT_NE(written.find("\"inv_max_slots\":2.0"), std::string::npos) << written;
    EXPECT_EQ(written.find("save_game"), std::string::npos) << written;
    EXPECT_TRUE(harness_.Running());
    for (const char* bad : {"ERROR", "FATAL"}) EXPECT_EQ(AllText().find(bad), std::string::npos) << AllText();
}

}  // namespace save_load_mends_test
