// The built-in families registered by the pre-scan: their logged order, and
// the families' built-ins found at indices that follow that order.
#include "runner/app/builtin_families.h"

#include <gtest/gtest.h>

#include <string>

#include "app_test_util.h"
#include "runner/vm/builtins_script.h"
#include "tests/support/call_registered.h"

namespace {

class BuiltinFamilies : public AppTest {
protected:
    static int32_t IndexOf(const char* name) {
        int32_t id = -1;
        EXPECT_TRUE(Function_FindByName(name, &id)) << name;
        return id;
    }
};

TEST_F(BuiltinFamilies, FamiliesAreLoggedInTheirFixedOrder) {
    InitVNLFunctions();
    EXPECT_EQ(startup.text,
              "Game..Math..Graphic..File..Resource..Interaction..3D..Particle..Misc..Time..DS.."
              "Sound..Physics.."
              "Gamepad..Buffers..Networking..Shaders..Quova..Multiplayer..Fini\n");
    EXPECT_TRUE(raised.empty()) << raised;
}

TEST_F(BuiltinFamilies, PreScanRegistersEachFamilysBuiltInsInFamilyOrder) {
    ASSERT_TRUE(Load(databuild::Description{}));
    EXPECT_NE(startup.text.find("InitVNLFunctions\nGame..Math.."), std::string::npos)
        << startup.text;
    EXPECT_TRUE(raised.empty()) << raised;

    // One name of each family that has built-ins, in the family order; a
    // name registered twice would also have raised above.
    const char* const inOrder[] = {
        "game_end",                // Game
        "array_length",            // Math: arrays before random
        "random",                  // Math
        "abs",                     // Math
        "choose",                  // Math
        "clamp",                   // Math
        "angle_difference",        // Math
        "sprite_exists",           // Resource
        "script_execute_ext",      // Resource
        "keyboard_check_pressed",  // Interaction
        "io_clear",                // Interaction
        "gc_collect",              // Misc
        "date_current_datetime",   // Misc
        "game_set_speed",          // Misc
        "time_source_create",      // Time
        "call_cancel",             // Time
        "vertex_format_begin",     // Shaders
        "vertex_format_get_info",  // Shaders
        "@@NewVNLObject@@",        // Quova: the runtime's internal rows first
        "virtual_key_add",         // Quova
        "device_mouse_y_to_gui",   // Quova
    };
    int32_t previous = -1;
    for (const char* name : inOrder) {
        const int32_t index = IndexOf(name);
        EXPECT_GT(index, previous) << name;
        previous = index;
    }
}

TEST_F(BuiltinFamilies, ScriptRowsOfTheResourceFamilyCallTheScriptBuiltIns) {
    ASSERT_TRUE(Load(databuild::Description{}));
    const struct {
        const char* name;
        BuiltinFunction function;
    } rows[] = {
        {"script_exists", F_ScriptExists},
        {"script_get_name", F_ScriptGetName},
        {"script_execute", F_ScriptExecute},
        {"script_execute_ext", F_ScriptExecuteExt},
    };
    for (const auto& row : rows) {
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int32_t argc = 0;
        ASSERT_TRUE(Function_GetInfo(IndexOf(row.name), &name, &function, &argc)) << row.name;
        EXPECT_EQ(function, row.function) << row.name;
    }
}

}  // namespace

namespace {

// After start-up the miscellaneous family holds its landed names in the
// family's order with its counts; names that share a body reach one function,
// and game_get_speed left the game family for this one.
TEST_F(BuiltinFamilies, MiscFamilyNamesStandInOrderWithTheirCounts) {
    ASSERT_TRUE(Load(databuild::Description{}));
    struct Row {
        const char* name;
        int32_t argc;
    };
    const Row rows[] = {
        {"event_inherited", 0},      {"event_perform_object", 3},   {"debug_get_callstack", 0},
        {"alarm_set", 2},            {"alarm_get", 1},              {"variable_global_exists", 1},
        {"variable_instance_exists", 2}, {"variable_struct_exists", 2}, {"variable_clone", -1},
        {"struct_exists", 2},        {"struct_foreach", 2},         {"static_set", 2},
        {"gc_collect", 0},           {"gc_get_target_frame_time", 1}, {"date_current_datetime", 0},
        {"date_create_datetime", 6}, {"date_second_span", 2},       {"date_get_timezone", 0},
        {"game_set_speed", 2},       {"game_get_speed", 2},
    };
    int32_t previous = IndexOf("game_end");
    for (const Row& row : rows) {
        const int32_t index = IndexOf(row.name);
        EXPECT_GT(index, previous) << row.name;
        previous = index;
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int32_t argc = -99;
        ASSERT_TRUE(Function_GetInfo(index, &name, &function, &argc));
        EXPECT_EQ(argc, row.argc) << row.name;
    }
    // Both speed rows come after the dates, not with game_change.
    EXPECT_GT(IndexOf("game_get_speed"), IndexOf("date_get_timezone"));
    EXPECT_LT(IndexOf("game_get_speed"), IndexOf("time_source_create"));

    const auto body = RegisteredBody;
    EXPECT_EQ(body("variable_instance_exists"), body("variable_struct_exists"));
    EXPECT_EQ(body("variable_instance_exists"), body("struct_exists"));
    EXPECT_EQ(body("variable_struct_remove"), body("struct_remove"));
    // Nothing of a family still to come is entered as a placeholder.
    int32_t unused = -1;
    EXPECT_FALSE(Function_FindByName("external_call", &unused));
    EXPECT_FALSE(Function_FindByName("clipboard_get_text", &unused));
}

}  // namespace
