// What start-up installs that scripts read, through the real runner's
// start-up with no service faked: debug_mode from the game-data header, the
// script asset table behind asset_get_index, room_exists and room_get_name
// over the game's rooms, the score variables and window_post_message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../asset/asset_test_util.h"
#include "runner/app/run_services.h"
#include "runner/core/accessor.h"
#include "runner/app/service_listing.h"
#include "runner/app/test_harness.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/code_interface.h"

namespace start_up_services_test {

RValue* ScriptBody(CInstance*, CInstance*, RValue* result, int32_t, RValue**) { return result; }

// The compiled code: the two scripts of the game data.
ScriptTableRecord g_scriptTable[] = {
    {"vnl_Script_scr_move", reinterpret_cast<CompiledFunction>(ScriptBody), nullptr},
    {"vnl_Script_scr_jump", reinterpret_cast<CompiledFunction>(ScriptBody), nullptr},
};
LinkRecord* g_noLinks[] = {nullptr};

void FillDescriptor(GameDescriptor* d) {
    d->scriptCount = 2;
    d->scriptTable = g_scriptTable;
    d->variableLinks = g_noLinks;
    d->functionLinks = g_noLinks;
}

class StartUpServices : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        GameFile_SetDescriptorInit(FillDescriptor);
    }
    void TearDown() override {
        if (harness_.Started()) harness_.Stop();
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
        AppTest::TearDown();
    }

    void Start(uint8_t quiet) {
        databuild::Description game;
        game.header->quiet = quiet;
        game.header->roomOrder = {0, 2};
        game.scripts = std::vector<databuild::Script>{{true, "vnl_Script_scr_move", 0}, {false, "", 0},
                                                      {true, "vnl_Script_scr_jump", 1}};
        std::vector<databuild::RoomDescription> rooms(3);
        rooms[0].name = "rm_start";
        rooms[1].present = false;
        rooms[2].name = "rm_next";
        game.rooms = rooms;
        HarnessOptions options;
        options.gameData = databuild::Build(game);
        ASSERT_TRUE(harness_.Start(options)) << AllText();
    }

    // A global built-in variable read through its getter.
    static double Variable(const char* name) {
        const BuiltinVariable* entry = Variable_BuiltIn_Entry(Variable_BuiltIn_Find(name));
        EXPECT_NE(entry, nullptr) << name;
        if (entry == nullptr) return -100;
        RValue value{};
        RValue_InitUndefined(&value);
        entry->getter(nullptr, ARRAY_NO_INDEX, &value);
        const double number = RValue_AsReal(&value);
        RValue_Free(&value);
        return number;
    }

    RunnerHarness harness_;
};

TEST_F(StartUpServices, DebugModeFollowsBitZeroOfTheHeadersFirstByte) {
    const struct {
        uint8_t quiet;
        double debugMode;
    } cases[] = {{0, 1}, {1, 0}, {2, 1}, {3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.quiet));
        Start(c.quiet);
        EXPECT_EQ(Variable("debug_mode"), c.debugMode);
        EXPECT_EQ(harness_.Stop(), 0);
        AppTest::ResetState();
    }
}

TEST_F(StartUpServices, ScriptsAndRoomsAnswerFromTheGameData) {
    Start(0);
    using T = AssetTest;
    EXPECT_EQ(T::Call("asset_get_index", {T::Str("scr_jump")}), "ref 0x1000005:100002");
    EXPECT_EQ(T::Call("asset_get_index", {T::Str("vnl_Script_scr_move")}), "ref 0x1000005:100000");
    EXPECT_EQ(T::Call("asset_get_type", {T::Str("scr_move")}), "5");

    // The range check is skipped: an index past the table answers as a
    // missing room, and a value naming no room gives 0 without an error.
    RValue undefined{};
    RValue_InitUndefined(&undefined);
    const struct {
        RValue room;
        const char* exists;
        const char* name;
    } cases[] = {
        {T::Real(0), "1", "\"rm_start\""},
        {T::Ref(0x1000003, 2), "1", "\"rm_next\""},
        {T::Real(1), "0", "\"<undefined>\""},
        {T::Real(3), "0", "\"<undefined>\""},
        {T::Real(-1), "0", "\"<undefined>\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(T::Call("room_exists", {c.room}), c.exists) << T::Describe(c.room);
        EXPECT_EQ(T::Call("room_get_name", {c.room}), c.name) << T::Describe(c.room);
    }
    EXPECT_EQ(T::Call("room_exists", {undefined}), "0");
    EXPECT_EQ(T::Call("room_exists", {T::Ref(0x1000001, 0)}), "0");

    EXPECT_EQ(T::Call("window_post_message", {T::Real(1)}), "undefined");
    int32_t index = -1;
    ASSERT_TRUE(Function_FindByName("window_post_message", &index));
    EXPECT_EQ(Variable("lives"), -1);
    EXPECT_EQ(Variable("health"), 100);
    EXPECT_EQ(Variable("show_score"), 1);
}

// Every hook runner/core has into the script runtime is in once start-up
// has run the runtime's initialisation.
TEST_F(StartUpServices, EveryCoreHookIntoTheRuntimeIsInstalled) {
    Start(0);
    std::vector<std::string> pending;
    for (const std::string& entry : Runner_PendingServices()) {
        for (const char* table : {"Core.", "ValueHooks.", "ObjectNameHooks.", "AccessorHooks.", "RuntimeEntryHooks."}) {
            if (entry.rfind(table, 0) == 0) pending.push_back(entry);
        }
    }
    EXPECT_EQ(pending, std::vector<std::string>{});

    // An accessor made now takes the standard property hooks.
    ZQObjectBase* property = Accessor_Create(nullptr, nullptr, nullptr);
    EXPECT_EQ(property->getOwnProperty, Object_GetOwnProperty);
    EXPECT_EQ(property->deleteProperty, Object_DeleteProperty);
    EXPECT_EQ(property->defineOwnProperty, Object_DefineOwnProperty);
}

}  // namespace start_up_services_test
