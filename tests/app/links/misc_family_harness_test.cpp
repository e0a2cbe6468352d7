// End to end through the in-process harness with the runner's own start-up
// and no service faked: a game object written with the authoring layer logs
// through show_debug_message and show_debug_message_ext, with values it takes
// from three other names of the miscellaneous family, and the run's log holds
// the lines. The same game's code names a built-in that this runner does not
// have: start-up logs its name once and the listing names it, and a call
// through it raises an error naming it, which the game's try block catches
// while the run goes on.
#include <gtest/gtest.h>

#include <string>

#include "runner/app/service_listing.h"
#include "runner/vm/authoring.h"
#include "runner/vm/console.h"
#include "tests/support/call_registered.h"
#include "tests/support/manifest_game_run.h"
#include "tools/databuild/databuild_manifest.h"

#define MISC_MANIFEST(X) X(Event, vnl_Object_obj_logger_Create_0)

VNL_MANIFEST_DECLARE(MISC_MANIFEST)
VNL_MANIFEST_NAMES(kMiscManifest, MISC_MANIFEST);

VNL_FUNC(show_debug_message);
VNL_FUNC(show_debug_message_ext);
VNL_FUNC(variable_global_set);
VNL_FUNC(variable_global_get);
VNL_FUNC(date_create_datetime);
VNL_FUNC(date_get_year);
VNL_FUNC(no_such_builtin_anywhere);
VNL_VAR(message);
VNL_VAR(caught_text);

// variable_global_set("saves", 3);
// show_debug_message("Saves: {0}, year {1}", variable_global_get("saves"),
//                    date_get_year(date_create_datetime(2024, 5, 6, 7, 8, 9)));
// show_debug_message_ext("{1} before {0}", ["second", "first"]);
// show_debug_message(42, "ignored");
// try no_such_builtin_anywhere(1); catch (e) caught_text = e.message;
// show_debug_message("after the error");
void vnl_Object_obj_logger_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_logger_Create_0", self, other);
    f.Line(1);
    vnl::Call(f, vnl_fn_variable_global_set, "saves", 3);
    f.Line(2);
    const vnl::Value date = vnl::Call(f, vnl_fn_date_create_datetime, 2024, 5, 6, 7, 8, 9);
    vnl::Call(f, vnl_fn_show_debug_message, "Saves: {0}, year {1}", vnl::Call(f, vnl_fn_variable_global_get, "saves"),
              vnl::Call(f, vnl_fn_date_get_year, date));
    f.Line(3);
    vnl::Value pair = vnl::Array(f, {"second", "first"});
    vnl::Call(f, vnl_fn_show_debug_message_ext, "{1} before {0}", pair);
    f.Line(4);
    vnl::Call(f, vnl_fn_show_debug_message, 42, "ignored");
    f.Line(5);
    vnl::Try([&] { vnl::Call(f, vnl_fn_no_such_builtin_anywhere, 1); },
             [&](const vnl::Value& error) { vnl::Set(f, vnl_var_caught_text, vnl::Member(error, vnl_var_message)); });
    f.Line(6);
    vnl::Call(f, vnl_fn_show_debug_message, "after the error");
}

VNL_MANIFEST_TABLE(g_miscTable, MISC_MANIFEST);

namespace {

std::string g_log;
void Capture(const char* text) { g_log += text; }

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_miscTable, int32_t(std::size(g_miscTable)));
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(MiscFamilyHarness, DebugMessagesReachTheLogAndAnUnknownBuiltInIsNamed) {
    ManifestGameRun run(DescriptorInit);
    g_log.clear();
    Console_SetStdoutSink(Capture);
    databuild::ObjectDescription logger;
    logger.name = "obj_logger";
    logger.events = {{0, 0, 0}};
    ASSERT_TRUE(run.Start(ManifestGameRun::Game(logger, kMiscManifest, std::size(kMiscManifest))));

    // Start-up: one line naming the missing built-in, before the timing line,
    // and the listing names it too.
    EXPECT_EQ(Count(g_log, "no_such_builtin_anywhere not available\n"), 1u) << g_log;
    EXPECT_LT(g_log.find("no_such_builtin_anywhere not available\n"), g_log.find("ZQC lookup took"));
    bool listed = false;
    for (const std::string& entry : Runner_PendingServices()) listed |= entry == "UnresolvedLink.no_such_builtin_anywhere";
    EXPECT_TRUE(listed);
    EXPECT_NE(g_log.find("  UnresolvedLink (not a built-in of this runner): no_such_builtin_anywhere\n"),
              std::string::npos)
        << g_log;

    EXPECT_EQ(run.harness.StepFrames(2), 2);
    EXPECT_NE(g_log.find("Saves: 3, year 2024\n"), std::string::npos) << g_log;
    EXPECT_NE(g_log.find("first before second\n"), std::string::npos) << g_log;
    EXPECT_NE(g_log.find("\n42\n"), std::string::npos) << g_log;
    EXPECT_EQ(g_log.find("ignored"), std::string::npos);
    EXPECT_NE(g_log.find("after the error\n"), std::string::npos) << g_log;

    CInstance* instance = ManifestGameRun::FirstInstance();
    ASSERT_NE(instance, nullptr);
    RValue caught = InstanceVariable(instance, "caught_text");
    ASSERT_EQ(RValue_Kind(&caught), VALUE_STRING);
    EXPECT_STREQ(caught.str->text,
                 "attempting to call invalid function with script index -1 (no_such_builtin_anywhere not available)");
    RValue_Free(&caught);
    EXPECT_EQ(run.harness.Stop(), 0);
}

}  // namespace

#undef MISC_MANIFEST
