// load_csv and the secure ds_map files in the real runner, no service
// faked: the game object's create event, written with the authoring layer,
// saves a map with ds_map_secure_save, loads it back and reads a value, and
// reads a CSV file of the game's folder into a grid whose cells it reads.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "runner/data/file_support.h"
#include "runner/lib/ds_map_secure.h"
#include "runner/vm/authoring.h"
#include "tests/support/home_environment.h"
#include "tests/support/manifest_game_run.h"

namespace csv_secure_harness_tests {

#define CSV_SECURE_MANIFEST(X) X(Event, vnl_Object_obj_store_Create_0)

VNL_MANIFEST_DECLARE(CSV_SECURE_MANIFEST)
VNL_MANIFEST_NAMES(kCsvSecureManifest, CSV_SECURE_MANIFEST);

VNL_FUNC(ds_map_create);
VNL_FUNC(ds_map_add);
VNL_FUNC(ds_map_find_value);
VNL_FUNC(ds_map_secure_save);
VNL_FUNC(ds_map_secure_load);
VNL_FUNC(load_csv);
VNL_FUNC(ds_grid_get);
VNL_FUNC(ds_grid_width);
VNL_FUNC(ds_grid_height);

std::string g_seen;

// var m = ds_map_create(); ds_map_add(m, "relic", "lantern");
// ds_map_secure_save(m, "progress.dat");
// var back = ds_map_secure_load("progress.dat");
// seen = back[? "relic"];
// var grid = load_csv("costs.csv");
// seen += ds_grid_width(grid) x ds_grid_height(grid) and grid[# 1, 1]
void vnl_Object_obj_store_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_store_Create_0", self, other);
    const vnl::Value map = vnl::Call(f, vnl_fn_ds_map_create);
    vnl::Call(f, vnl_fn_ds_map_add, map, "relic", "lantern");
    vnl::Call(f, vnl_fn_ds_map_secure_save, map, "progress.dat");
    const vnl::Value back = vnl::Call(f, vnl_fn_ds_map_secure_load, "progress.dat");
    g_seen = vnl::Call(f, vnl_fn_ds_map_find_value, back, "relic").Text();
    const vnl::Value grid = vnl::Call(f, vnl_fn_load_csv, "costs.csv");
    g_seen += " " + std::to_string(vnl::Call(f, vnl_fn_ds_grid_width, grid).Int()) + "x" +
              std::to_string(vnl::Call(f, vnl_fn_ds_grid_height, grid).Int()) + " " +
              vnl::Call(f, vnl_fn_ds_grid_get, grid, 1, 1).Text();
}

VNL_MANIFEST_TABLE(g_csvSecureTable, CSV_SECURE_MANIFEST);

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_csvSecureTable, int32_t(std::size(g_csvSecureTable)));
}

TEST(CsvSecureHarness, AGameKeepsAMapSecurelyAndReadsACsvOfItsFolder) {
    char pattern[] = "/tmp/vandrel_csv_secure_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    ASSERT_TRUE(Directory_CreateRecursive((root + "/game").c_str()));
    ASSERT_TRUE(Directory_CreateRecursive((root + "/tmp").c_str()));
    {
        HomeEnvironment environment(root);
        std::ofstream(root + "/game/costs.csv") << "item,cost\nwings,300\nnet,\"1,200\"\n";
        databuild::ObjectDescription object;
        object.name = "obj_store";
        object.events = {{0, 0, 0}};
        databuild::Description game =
            ManifestGameRun::Game(object, kCsvSecureManifest, std::size(kCsvSecureManifest));
        game.header->folderName = std::string("CsvGame");
        const std::vector<uint8_t> bytes = databuild::Build(game);
        std::ofstream(root + "/game/data.win", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        g_seen.clear();
        ManifestGameRun run(DescriptorInit);
        HarnessOptions options;
        options.gameDataPath = root + "/game/data.win";
        ASSERT_TRUE(run.harness.Start(options));
        EXPECT_EQ(g_seen, "lantern 2x3 300");
        std::ifstream saved(root + "/data/CsvGame/progress.dat");
        std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text.substr(0, 80), DsMapSecure_MachineTag());
        EXPECT_GT(text.size(), 80u);
        EXPECT_EQ(run.harness.Stop(), 0);
    }
    Directory_DeleteRecursive(root.c_str());
}

}  // namespace csv_secure_harness_tests
