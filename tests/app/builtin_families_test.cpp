// The built-in families registered by the pre-scan: their logged order, and
// the families' built-ins found at indices that follow that order.
#include "runner/app/builtin_families.h"

#include <gtest/gtest.h>

#include <string>

#include "app_test_util.h"
#include "runner/vm/builtins_script.h"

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
        "game_set_speed",          // Game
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
