// Shared pieces of the rollback input tests: a one-room game in the real
// start-up (no service faked) with the input state fresh for each test, the
// debug console captured, definition structs built member by member, and a
// frame's inputs handed over as the session would.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/global_object.h"
#include "runner/core/object.h"
#include "runner/core/value_array.h"
#include "runner/rollback/input_definitions.h"
#include "runner/vm/console.h"
#include "runner/vm/script_object.h"
#include "tests/support/manifest_game_run.h"
#include "tests/support/text_console.h"

namespace rbinput {

// A game descriptor of no scripts: the code link sets up the variable-name
// tables, so raised errors are thrown as in a game.
inline void NoScripts(GameDescriptor*) {}

class InputTest : public ::testing::Test {
protected:
    InputTest() : run_(NoScripts) {}
    void SetUp() override {
        Rollback_InputState() = RollbackInputState{};
        databuild::ObjectDescription object;
        object.name = "obj_reader";
        ASSERT_TRUE(run_.Start(OneRoomGame({object})));
        saved_ = g_pDebugConsole;
        g_pDebugConsole = &console;
    }
    void TearDown() override {
        g_pDebugConsole = saved_;
        Rollback_InputState() = RollbackInputState{};
    }

    // A new struct held by the global object (so it lives through the test).
    static ZQObjectBase* NewStruct() {
        ZQObjectBase* object = ZQObjectBase_Alloc(8, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
        GC_WriteBarrier(GC_GlobalObject(), object);
        return object;
    }
    // A member holding one code as a real, or several as an array of reals.
    static void SetCodes(ZQObjectBase* object, const char* name, std::vector<double> codes) {
        RValue value{};
        if (codes.size() == 1) {
            value = RValue_MakeReal(codes[0]);
        } else {
            Array_FromReals(&value, codes.data(), int32_t(codes.size()));
        }
        object->AddRValueByName(name, &value, PROPERTY_ALL);
        RValue_Free(&value);
    }
    static void SetText(ZQObjectBase* object, const char* name, const char* text) {
        object->AddStringByName(name, text, PROPERTY_ALL);
    }

    // One frame's inputs of every player (player after player) handed out
    // by the session, then shifted in.
    static void Shift(const std::vector<uint8_t>& all) {
        Rollback_InputState().allSync = all;
        Rollback_ShiftInputs();
    }
    static RValue Get(int32_t player, bool syncTest = false) {
        RValue input{};
        RValue_InitUndefined(&input);
        Rollback_GetInput(player, syncTest, &input);
        return input;
    }
    // A member of an input struct as a number (-999 when it is missing).
    static double Member(const RValue& input, const char* name) {
        const RValue* member = input.obj != nullptr ? input.obj->FindMemberByName(name) : nullptr;
        if (member == nullptr) return -999;
        if (RValue_Kind(member) == VALUE_INT32) return member->v32;
        return member->real;
    }
    static double Read(int32_t player, const char* name) {
        RValue input = Get(player);
        const double value = Member(input, name);
        RValue_Free(&input);
        return value;
    }

    TextConsole console;
    ManifestGameRun run_;

private:
    tagIConsole* saved_ = nullptr;
};

}  // namespace rbinput
