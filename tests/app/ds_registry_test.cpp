// The data-structure family after the real runner's start-up (no fake
// services): every name in the family's order with its argument count, one
// run between the time-source and the sound rows.
#include <gtest/gtest.h>

#include <string>

#include "app_test_util.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"

namespace {

// Pairs a built-in's name with the argument count it must be registered under. The test finds the
// first row by name and reaches the others by their distance from it, so a row's place in the
// table is checked as strictly as its contents.
struct Row {
    const char* name;
    // Compared with the registered count exactly as stored, so -1, as on ds_list_add, is an
    // expected value like any other and not a mark to skip the check.
    int32_t argc;
};

// Order matters here: entry i must sit at the first entry's index plus i. A built-in added to the
// middle of the family needs its row at the same place, or every later row is compared with its
// neighbour.
const Row kFamily[] = {
    {"ds_set_precision", 1}, {"ds_exists", 2},
    {"ds_stack_create", 0}, {"ds_stack_destroy", 1}, {"ds_stack_clear", 1}, {"ds_stack_copy", 2},
    {"ds_stack_size", 1}, {"ds_stack_empty", 1}, {"ds_stack_push", -1}, {"ds_stack_pop", 1}, {"ds_stack_top", 1},
    {"ds_stack_write", 1}, {"ds_stack_read", 2},
    {"ds_queue_create", 0}, {"ds_queue_destroy", 1}, {"ds_queue_clear", 1}, {"ds_queue_copy", 2},
    {"ds_queue_size", 1}, {"ds_queue_empty", 1}, {"ds_queue_enqueue", -1}, {"ds_queue_dequeue", 1},
    {"ds_queue_head", 1}, {"ds_queue_tail", 1}, {"ds_queue_write", 1}, {"ds_queue_read", 2},
    {"ds_list_create", 0}, {"ds_list_destroy", 1}, {"ds_list_clear", 1}, {"ds_list_copy", 2},
    {"ds_list_size", 1}, {"ds_list_empty", 1}, {"ds_list_add", -1}, {"ds_list_insert", 3},
    {"ds_list_replace", 3}, {"ds_list_delete", 2}, {"ds_list_find_index", 2}, {"ds_list_find_value", 2},
    {"ds_list_is_map", 2}, {"ds_list_is_list", 2}, {"ds_list_mark_as_list", 2}, {"ds_list_mark_as_map", 2},
    {"ds_list_sort", 2}, {"ds_list_shuffle", 1}, {"ds_list_write", 1}, {"ds_list_read", 2},
    {"ds_list_set", 3}, {"ds_list_set_post", 3}, {"ds_list_set_pre", 3},
    {"ds_map_create", 0}, {"ds_map_destroy", 1}, {"ds_map_clear", 1}, {"ds_map_copy", 2},
    {"ds_map_size", 1}, {"ds_map_empty", 1}, {"ds_map_add", 3}, {"ds_map_set", 3}, {"ds_map_set_pre", 3},
    {"ds_map_set_post", 3}, {"ds_map_add_list", 3}, {"ds_map_add_map", 3}, {"ds_map_replace", 3},
    {"ds_map_replace_list", 3}, {"ds_map_replace_map", 3}, {"ds_map_delete", 2}, {"ds_map_exists", 2},
    {"ds_map_keys_to_array", -1}, {"ds_map_values_to_array", -1}, {"ds_map_find_value", 2},
    {"ds_map_is_map", 2}, {"ds_map_is_list", 2}, {"ds_map_find_first", 1}, {"ds_map_find_last", 1},
    {"ds_map_find_next", 2}, {"ds_map_find_previous", 2}, {"ds_map_write", 1}, {"ds_map_read", 2},
    {"ds_map_secure_save", 2}, {"ds_map_secure_save_buffer", 2}, {"ds_map_secure_load", 1},
    {"ds_map_secure_load_buffer", 1},
    {"ds_priority_create", 0}, {"ds_priority_destroy", 1}, {"ds_priority_clear", 1}, {"ds_priority_copy", 2},
    {"ds_priority_size", 1}, {"ds_priority_empty", 1}, {"ds_priority_add", 3},
    {"ds_priority_change_priority", 3}, {"ds_priority_find_priority", 2}, {"ds_priority_delete_value", 2},
    {"ds_priority_delete_min", 1}, {"ds_priority_find_min", 1}, {"ds_priority_delete_max", 1},
    {"ds_priority_find_max", 1}, {"ds_priority_write", 1}, {"ds_priority_read", 2},
    {"ds_grid_create", 2}, {"ds_grid_destroy", 1}, {"ds_grid_copy", 2}, {"ds_grid_resize", 3},
    {"ds_grid_width", 1}, {"ds_grid_height", 1}, {"ds_grid_clear", 2}, {"ds_grid_get", 3}, {"ds_grid_set", 4},
    {"ds_grid_set_pre", 4}, {"ds_grid_set_post", 4}, {"ds_grid_add", 4}, {"ds_grid_multiply", 4},
    {"ds_grid_set_region", 6}, {"ds_grid_add_region", 6}, {"ds_grid_multiply_region", 6},
    {"ds_grid_set_disk", 5}, {"ds_grid_add_disk", 5}, {"ds_grid_multiply_disk", 5},
    {"ds_grid_set_grid_region", 8}, {"ds_grid_add_grid_region", 8}, {"ds_grid_multiply_grid_region", 8},
    {"ds_grid_get_sum", 5}, {"ds_grid_get_max", 5}, {"ds_grid_get_min", 5}, {"ds_grid_get_mean", 5},
    {"ds_grid_get_disk_sum", 4}, {"ds_grid_get_disk_max", 4}, {"ds_grid_get_disk_min", 4},
    {"ds_grid_get_disk_mean", 4}, {"ds_grid_value_exists", 6}, {"ds_grid_value_x", 6}, {"ds_grid_value_y", 6},
    {"ds_grid_value_disk_exists", 5}, {"ds_grid_value_disk_x", 5}, {"ds_grid_value_disk_y", 5},
    {"ds_grid_shuffle", 1}, {"ds_grid_sort", 3}, {"ds_grid_write", 1}, {"ds_grid_read", 2},
    {"ds_grid_to_mp_grid", -1},
};

TEST(DsRegistry, StartUpRegistersTheFamilyInOrderBetweenTimeAndSound) {
    Run_ResetServices();
    databuild::Description game;
    // The room order holds the single index 0; the rest of the description keeps its defaults,
    // since the test looks only at registration and calls no ds_ function.
    game.header->roomOrder = {0};
    HarnessOptions options;
    options.gameData = databuild::Build(game);
    RunnerHarness harness;
    ASSERT_TRUE(harness.Start(options));

    int32_t first = -1;
    // The one lookup by name. It anchors the rest, so the test does not depend on how many
    // functions are registered ahead of the family.
    ASSERT_TRUE(Function_FindByName(kFamily[0].name, &first));
    for (size_t i = 0; i < std::size(kFamily); ++i) {
        // With first at 500, ds_exists must be at 501 and ds_stack_create at 502. An extra
        // registration between them would turn up at 502 and fail the name check there.
        const int32_t index = first + static_cast<int32_t>(i);
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        // No row uses -99, so a lookup that succeeded without setting the count would fail the
        // comparison below.
        int32_t argc = -99;
        // Stops the test when the index has no entry, because name would still be null for the
        // checks that follow. The message therefore takes the name from the table.
        ASSERT_TRUE(Function_GetInfo(index, &name, &function, &argc)) << kFamily[i].name;
        EXPECT_STREQ(name, kFamily[i].name);
        EXPECT_EQ(argc, kFamily[i].argc) << name;
        EXPECT_NE(function, nullptr) << name;
    }
    // The time-source family's last row just before; after the family comes
    // no further ds_ name (the sound family and those after it follow).
    const char* before = nullptr;
    const char* after = nullptr;
    BuiltinFunction function = nullptr;
    int32_t argc = 0;
    ASSERT_TRUE(Function_GetInfo(first - 1, &before, &function, &argc));
    EXPECT_STREQ(before, "call_cancel");
    // This index is one past the family's last row. The lookup may fail without failing the test,
    // which covers a registry that ends with the family.
    if (Function_GetInfo(first + static_cast<int32_t>(std::size(kFamily)), &after, &function, &argc)) {
        // rfind with position 0 matches only at the start of the text, so it gives 0 for a name
        // beginning with ds_ and npos otherwise. This catches a row appended to the family but not
        // to the table.
        EXPECT_NE(std::string(after).rfind("ds_", 0), 0u) << after;
    }

    EXPECT_EQ(harness.Stop(), 0);
    Run_ResetServices();
    AppTest::ResetState();
}

}  // namespace
