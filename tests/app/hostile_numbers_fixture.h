// The fixture of the hostile-number tests: the real runner's start-up (no
// fake service) on a game of one room with one instance, and calls of
// registered built-ins from that instance that answer the raised message.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app_test_util.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/shared_string.h"
#include "runner/vm/code_variable.h"
#include "tests/support/call_registered.h"
#include "tests/support/one_room_game.h"
#include "tests/support/raised_message.h"


inline const double kNaN = std::nan("");
inline const double kInf = INFINITY;
// The numbers every table runs through.
inline const double kHostile[] = {kNaN, kInf, -kInf, 1e18, -1e18, 1e10, -1e10, 2147483648.0, -2147483649.0,
                           2147483647.0, -2147483648.0, 9223372036854775807.0, -9223372036854775808.0};

class HostileNumbers : public ::testing::Test {
protected:
    void SetUp() override {
        Run_ResetServices();
        databuild::ObjectDescription object;
        object.name = "obj_probe";
        databuild::Description game = OneRoomGame({object});
        game.header->folderName = std::string("hostile_numbers");
        if (describe_) describe_(game);
        HarnessOptions options;
        options.gameData = databuild::Build(game);
        options.nullGraphics = nullGraphics_;
        ASSERT_TRUE(harness_.Start(options));
        // The game has no code: its variable-name tables are made empty, so
        // runtime errors are thrown to the caller as in a game with scripts.
        if (!Code_Variable_TablesReady()) Code_Variable_Init(0, 0, 0);
    }
    void TearDown() override {
        if (harness_.Started()) harness_.Stop();
        Run_ResetServices();
        AppTest::ResetState();
    }

    static CInstance* Self() { return Instance_FindById(100001); }
    // Calls from the room's instance; the raised message, "" when none.
    static std::string Raised(const char* name, std::vector<RValue> args, RValue* result = nullptr) {
        return RaisedMessage([&] {
            RValue value = CallReleasing(name, std::move(args), Self());
            if (result != nullptr) *result = value;
            else RValue_Free(&value);
        });
    }
    static double Real(const char* name, std::vector<RValue> args) {
        RValue result{};
        RValue_InitUndefined(&result);
        Raised(name, std::move(args), &result);
        return RealResult(result);
    }
    static RValue R(double v) { return RValue_MakeReal(v); }
    // A string value of the text.
    static RValue Text(const std::string& text) {
        RValue value{};
        RValue_InitUndefined(&value);
        Value_SetString(&value, text.c_str());
        return value;
    }
    // A second value sharing what the value holds (an array, a handle), as a
    // script passes it.
    static RValue Shared(const RValue& value) {
        RValue copy{};
        RValue_InitUndefined(&copy);
        RValue_Assign(&copy, &value);
        return copy;
    }

    RunnerHarness harness_;
    // Runs with the null graphics device, so that rooms are drawn.
    bool nullGraphics_ = false;
    // Changes the game before it is built (sprites, ...).
    std::function<void(databuild::Description&)> describe_;
};
