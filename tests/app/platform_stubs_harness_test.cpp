// The built-ins of other platforms on the real start-up with no service
// replaced: every stub name is registered once with its stub and count, the
// platform family spans its 534 names with the runtime's internal rows right
// after it and the Windows 8 and UWP names after those; the stubs answer -1,
// 0 or "" however many arguments they get, and the Windows ones print their
// line at every call.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "runner/app/builtins_platform_stubs.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/asset/builtins_resource.h"
#include "runner/vm/builtins_internal.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"
#include "tests/support/one_room_game.h"

namespace platform_stubs_harness_tests {
namespace {

std::string g_printed;
void Keep(const char* text) { g_printed += text; }

// A missing name records a failure but does not end the test, so the caller carries on with -1.
int32_t IndexOf(const char* name) {
    int32_t index = -1;
    EXPECT_TRUE(Function_FindByName(name, &index)) << name;
    return index;
}

// Calls the registered built-in the way compiled code does, with argc reals.
RValue Call(const char* name, int32_t argc) {
    const char* found = nullptr;
    BuiltinFunction function = nullptr;
    int32_t registered = 0;
    RValue result{};
    // The result starts undefined, so a stub that never writes its answer fails the kind check
    // instead of passing as 0.
    RValue_InitUndefined(&result);
    if (!Function_GetInfo(IndexOf(name), &found, &function, &registered)) return result;
    std::vector<RValue> args;
    for (int32_t i = 0; i < argc; ++i) args.push_back(RValue_MakeReal(i + 1));
    // Both the registered count and the actual one are passed, which lets a test call with more or
    // fewer arguments than registered. An empty list is passed as null. The arguments are plain
    // reals and need no freeing, but the result is the caller's to free.
    Function_Invoke(function, registered, result, nullptr, nullptr, argc, args.empty() ? nullptr : args.data());
    return result;
}

// Starts one game for each test. The tests only read the function table and call stubs, so none
// stops the harness itself and TearDown does it.
class PlatformStubs : public testing::Test {
protected:
    void SetUp() override {
        g_printed.clear();
        previous_ = Console_SetStdoutSink(Keep);
        Run_ResetServices();
        HarnessOptions options;
        options.gameData = databuild::Build(OneRoomGame({}));
        ASSERT_TRUE(harness_.Start(options)) << g_printed;
    }
    void TearDown() override {
        if (harness_.Started()) harness_.Stop();
        Run_ResetServices();
        Console_SetStdoutSink(previous_);
    }

    RunnerHarness harness_;

private:
    ConsoleTextHook previous_ = nullptr;
};

TEST_F(PlatformStubs, EveryNameIsRegisteredOnceWithItsStubAndCount) {
    // One set of names sharing a stub. The count is written out separately so that a name dropped
    // from a table is noticed, which looping over that table alone could not show.
    struct Group {
        std::span<const PlatformStubName> names;
        BuiltinFunction stub;
        size_t count;
    };
    // This stub has a single name and no table of its own, so a one-row array lets it go through
    // the same loop as the others.
    const PlatformStubName kString[] = {{"extension_stubfunc_string", -1}};
    const Group groups[] = {
        {PlatformStubs_Minus1Names(), PlatformStub_Minus1, 403},
        {PlatformStubs_RealNames(), extension_stubfunc_real, 53},
        {kString, extension_stubfunc_string, 1},
        {PlatformStubs_Win8Names(), Win8Stub, 33},
        {PlatformStubs_UwpNames(), UwpStub, 21},
    };
    // Counts the rows under each name in one pass over the function table. Looking up an absent
    // name later gives 0, which fails the comparison with 1.
    std::map<std::string, int32_t> registered;
    for (int32_t i = 0; i < Function_Count(); ++i) {
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int32_t argc = 0;
        ASSERT_TRUE(Function_GetInfo(i, &name, &function, &argc));
        ++registered[name];
    }
    for (const Group& group : groups) {
        EXPECT_EQ(group.names.size(), group.count);
        for (const PlatformStubName& entry : group.names) {
            SCOPED_TRACE(entry.name);
            EXPECT_EQ(registered[entry.name], 1);
            const char* name = nullptr;
            BuiltinFunction function = nullptr;
            int32_t argc = 0;
            ASSERT_TRUE(Function_GetInfo(IndexOf(entry.name), &name, &function, &argc));
            // Comparing the function pointer shows that the name leads to its own family's stub,
            // which equal return values could not: several families answer 0.
            EXPECT_EQ(function, group.stub);
            EXPECT_EQ(argc, entry.argc);
        }
    }
    // The loop above compares the registry with the same tables that supply the names, so a wrong
    // count in a table would agree with itself. These counts are written by hand, including near
    // twins such as the appbar pair with 6 and 7.
    const std::map<std::string, int32_t> telling = {
        {"win8_secondarytile_pin", 8}, {"uwp_secondarytile_pin", 8}, {"win8_appbar_add_element", 6},
        {"uwp_appbar_add_element", 7}, {"win8_livetile_tile_notification", 4}, {"xboxlive_fire_event", -1},
        {"winphone_tile_cycle_images", -1}, {"achievement_available", -1},
    };
    for (const auto& [name, count] : telling) {
        const char* found = nullptr;
        BuiltinFunction function = nullptr;
        int32_t argc = 0;
        ASSERT_TRUE(Function_GetInfo(IndexOf(name.c_str()), &found, &function, &argc)) << name;
        EXPECT_EQ(argc, count) << name;
    }
}

TEST_F(PlatformStubs, TheFamiliesSpanTheirNamesInOrder) {
    // Scripts see only names, but the families are laid out as contiguous runs of indices, so
    // distances between known names reveal a missing, extra or misplaced row.
    const int32_t first = IndexOf("os_get_language");
    const int32_t stubs = IndexOf("ps4_share_screenshot_enable");
    const int32_t last = IndexOf("extension_stubfunc_string");
    EXPECT_EQ(stubs - first, 77) << "the real built-ins come first";
    // The 403 names answering -1 come first, so offset 403 is the first of those answering 0 and
    // this one sits six further on.
    EXPECT_EQ(IndexOf("achievement_available") - stubs, 403 + 6);
    // Both ends count, hence the + 1. The parts add up: 77 real built-ins + 403 + 53 + 1 = 534.
    EXPECT_EQ(last - first + 1, 534);
    const char* name = nullptr;
    BuiltinFunction function = nullptr;
    int32_t argc = 0;
    ASSERT_TRUE(Function_GetInfo(last + 1, &name, &function, &argc));
    EXPECT_EQ(std::string(name).substr(0, 2), "@@") << "the internal rows end the family";
    const int32_t windows = IndexOf("win8_livetile_tile_notification");
    // The internal rows fill the gap, so adding one moves the Windows names along without breaking
    // this check.
    EXPECT_EQ(windows, last + 1 + VM_InternalBuiltinCount);
    EXPECT_EQ(IndexOf("uwp_livetile_tile_clear") - windows, 33);
    // 33 Windows 8 names and 21 UWP names make 54, so the last one lies 53 places after the first.
    EXPECT_EQ(IndexOf("uwp_device_touchscreen_available") - windows + 1, 54);
}

TEST_F(PlatformStubs, StubsAnswerTheSameForAnyArgumentCount) {
    struct Case {
        const char* name;
        // NaN can mark the string case because no stub returns it. It has to be tested with isnan,
        // since NaN is not equal even to itself.
        double real;  // NaN: a string is expected
        const char* printed;
    };
    const Case cases[] = {
        {"xboxlive_get_user_count", -1, ""},
        {"switch_mask_profanity", -1, ""},
        {"achievement_available", 0, ""},
        {"extension_stubfunc_real", 0, ""},
        {"extension_stubfunc_string", std::nan(""), ""},
        {"win8_share_url", 0, "Windows8 functionality not supported\n"},
        {"win8_secondarytile_pin", 0, "Windows8 functionality not supported\n"},
        {"uwp_appbar_add_element", 0, "Windows UWP functionality not supported\n"},
    };
    for (const Case& c : cases) {
        // No arguments, a few, and more than any count listed here: win8_secondarytile_pin is
        // registered with 8, so 3 is too few for it and 9 too many.
        for (int32_t argc : {0, 3, 9}) {
            SCOPED_TRACE(testing::Message() << c.name << " with " << argc);
            // Cleared before every call, so the exact comparison below fails if the line is
            // printed twice or only the first time.
            g_printed.clear();
            RValue result = Call(c.name, argc);
            if (std::isnan(c.real)) {
                // The kind is asserted before the text is read, because empty text alone would not
                // prove that a string came back.
                ASSERT_EQ(result.kind, VALUE_STRING);
                EXPECT_STREQ(RValue_GetStringOrEmpty(&result), "");
            } else {
                ASSERT_EQ(result.kind, VALUE_REAL);
                EXPECT_EQ(result.real, c.real);
            }
            RValue_Free(&result);
            EXPECT_EQ(g_printed, c.printed) << "printed once per call";
        }
    }
}

}  // namespace
}  // namespace platform_stubs_harness_tests
