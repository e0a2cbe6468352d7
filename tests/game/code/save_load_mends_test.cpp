// A damaged, hand-edited or unwritable save never stops the game: each disk
// state ends in the old progress, the new progress or no save, with a log
// line for what was not used and never an uncaught error; a save that was
// not written keeps the old file byte for byte and prints no success line.
#include <signal.h>
#include <sys/resource.h>

#include <string>

#include "tests/game/code/save_load_fixture.h"

namespace save_load_mends_test {

namespace stand_in = skill_tree_stand_in;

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
    {"globals a number", R"({"globals":50,"skill_tree":[{"id":"zero","level":2.0}]})", false, Ends::NewProgress,
     true, ""},
    {"refused names", R"({"globals":{"":1,"@@x":2,"fps":3,"dust":50.0}})", false, Ends::OldProgress, false,
     "load_game: global \"fps\" not set"},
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

}  // namespace save_load_mends_test
