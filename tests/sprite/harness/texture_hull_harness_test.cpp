// End to end through the harness with the runner's own start-up, the null
// graphics device and no service faked. A step event written with the
// authoring layer takes the outline of a data sprite's fully visible 4 x 4
// frame (read back from its page), reads a data tile set's coordinates both
// ways and sets the global texture scale, which the runner's shutdown puts
// back. Then textures of a dynamic group, loaded texture by texture from
// their files beside the game data: texture_preload starts one's load and
// texture_set_priority another's, each ready a few frames later.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runner/gfx/texture.h"
#include "runner/gfx/texture_group.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/background.h"
#include "runner/sprite/image_decode.h"
#include "runner/vm/authoring.h"
#include "tests/support/call_registered.h"
#include "tests/support/manifest_game_run.h"
#include "tools/databuild/databuild_manifest.h"

// One list feeds the declarations, kProbeManifest and g_probeTable, so an event added here reaches
// all three. Both tests hand the names to the game builder and the table to the descriptor, and
// the two must describe the same functions.
#define PROBE_MANIFEST(X) X(Event, vnl_Object_obj_probe_Step_0)

VNL_MANIFEST_DECLARE(PROBE_MANIFEST)
VNL_MANIFEST_NAMES(kProbeManifest, PROBE_MANIFEST);

// Each line provides the vnl_fn_ name that the calls below pass to vnl::Call.
VNL_FUNC(sprite_get_convex_hull);
VNL_FUNC(tileset_get_uvs);
VNL_FUNC(tileset_get_texture);
VNL_FUNC(texture_get_uvs);
VNL_FUNC(texture_global_scale);
VNL_FUNC(array_length);

namespace {

// Both are 0 because the first test puts a single sprite and a single tile set in the game;
// another entry placed ahead of either would shift its index.
constexpr int32_t kSprBox = 0;
constexpr int32_t kTsGround = 0;

// The event is a plain function with no link to the test object, so it leaves its results in these
// globals and the test reads them after stepping.
int32_t g_steps = 0;
std::vector<double> g_hull, g_tilesetUVs, g_textureUVs;
int32_t g_scaleSeen = 0;

// Copies a script array into a vector that can be compared with ==. The length comes from the
// array_length built-in, so an empty array gives an empty vector.
std::vector<double> Reals(vnl::Frame& f, const vnl::Value& array) {
    std::vector<double> out;
    const auto length = int32_t(vnl::Call(f, vnl_fn_array_length, array).Real());
    for (int32_t i = 0; i < length; ++i) out.push_back(vnl::Index(array, i).Real());
    return out;
}

}  // namespace

// hull = sprite_get_convex_hull(spr_box);
// uvs = tileset_get_uvs(ts_ground); same = texture_get_uvs(tileset_get_texture(ts_ground));
// texture_global_scale(4);
void vnl_Object_obj_probe_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_probe_Step_0", self, other);
    // Counts before it returns, so g_steps reaches 2 after two frames while the results still come
    // from the first step alone.
    if (++g_steps != 1) return;
    f.Line(1);
    g_hull = Reals(f, vnl::Call(f, vnl_fn_sprite_get_convex_hull, kSprBox));
    f.Line(2);
    g_tilesetUVs = Reals(f, vnl::Call(f, vnl_fn_tileset_get_uvs, kTsGround));
    // The value goes on to texture_get_uvs as it was returned, without being turned into a number
    // first.
    const vnl::Value texture = vnl::Call(f, vnl_fn_tileset_get_texture, kTsGround);
    g_textureUVs = Reals(f, vnl::Call(f, vnl_fn_texture_get_uvs, texture));
    f.Line(3);
    vnl::Call(f, vnl_fn_texture_global_scale, 4);
    // Read here, during the run, because the scale is back at 1 once the harness has stopped.
    g_scaleSeen = g_TextureGlobalScale.load();
}

VNL_MANIFEST_TABLE(g_probeTable, PROBE_MANIFEST);

namespace texture_hull_harness_tests {

namespace {

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_probeTable, int32_t(std::size(g_probeTable)));
}

// Every byte is 255, alpha included, so no pixel counts as transparent. A 4 x 4 image holds 4 * 4
// * 4 = 64 bytes.
databuild::Image Opaque(int width, int height) {
    return databuild::Image{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4, 255)};
}

TEST(TextureHullHarness, AStepEventTakesAHullTileSetCoordinatesAndTheGlobalScale) {
    // The globals outlive a run. With a leftover count the event would return at its first step
    // and record nothing.
    g_steps = 0;
    g_hull.clear();
    g_tilesetUVs.clear();
    g_textureUVs.clear();
    ManifestGameRun run(DescriptorInit);
    databuild::ObjectDescription probe;
    probe.name = "obj_probe";
    probe.events = {{3, 0, 0}};
    databuild::Description game = ManifestGameRun::Game(probe, kProbeManifest, std::size(kProbeManifest));
    databuild::Sprite box;
    box.name = "spr_box";
    box.frames = {Opaque(4, 4)};
    game.sprites = std::vector<databuild::Sprite>{box};
    databuild::TilesetDescription ground;
    ground.name = "ts_ground";
    ground.source = Opaque(24, 8);
    ground.tileWidth = ground.tileHeight = 8;
    // The 24 x 8 source holds 24 / 8 = 3 tiles in one row.
    ground.columns = 3;
    game.tilesets = std::vector<databuild::TilesetDescription>{ground};

    HarnessOptions options;
    options.gameData = databuild::Build(game);
    options.nullGraphics = true;
    ASSERT_TRUE(run.harness.Start(options));
    EXPECT_EQ(run.harness.StepFrames(2), 2);
    EXPECT_EQ(g_steps, 2);

    // Pairs of x and y: (3, 3), (3, 0), (0, 0), (0, 3). The far corner is the last pixel's index,
    // 3, not the width 4. The comparison is exact, so the starting corner and the direction count
    // too.
    EXPECT_EQ(g_hull, (std::vector<double>{3, 3, 3, 0, 0, 0, 0, 3}));
    // The tile set's place on its page, the same through its texture value.
    const CBackground* set = Background_Get(kTsGround);
    ASSERT_TRUE(set != nullptr && set->tpe != nullptr);
    const TextureEntry* page = GR_Texture_GetEntry(set->tpe->textureId);
    ASSERT_NE(page, nullptr);
    const TexturePageEntry& e = *set->tpe;
    // Left, top, right and bottom on the page, then 0, 0, 1, 1. The position is cast to float
    // before the product and widened to double after it; the vectors are compared exactly, so a
    // different rounding could fail the test.
    const std::vector<double> want = {double(float(e.sourceX) * page->texelWidth),
                                      double(float(e.sourceY) * page->texelHeight),
                                      double(float(e.sourceX + 24) * page->texelWidth),
                                      double(float(e.sourceY + 8) * page->texelHeight),
                                      0, 0, 1, 1};
    EXPECT_EQ(g_tilesetUVs, want);
    EXPECT_EQ(g_textureUVs, want);
    EXPECT_LT(want[2], 1.0) << "a part of a page, not the whole texture";

    EXPECT_EQ(g_scaleSeen, 4);
    EXPECT_EQ(run.harness.Stop(), 0);
    EXPECT_EQ(g_TextureGlobalScale.load(), 1) << "the next run starts unscaled";
}

// A folder of its own, removed with everything in it.
class TempDirectory {
public:
    // mkdtemp writes the final name over the X characters, so it needs a writable array rather
    // than a string literal. On failure the path stays empty, which the test checks before using
    // it.
    TempDirectory() {
        char name[] = "/tmp/texprio_XXXXXX";
        path_ = mkdtemp(name) ? name : "";
    }
    // The error_code overload reports a failed removal through its argument instead of throwing
    // out of the destructor.
    ~TempDirectory() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

double TextureIsReady(int32_t id) { return CallRegisteredReal("texture_is_ready", {double(id)}); }

TEST(TextureHullHarness, PreloadAndPriorityLoadTexturesOfAnUnloadedDynamicGroup) {
    ManifestGameRun run(DescriptorInit);
    databuild::ObjectDescription idle;
    // This object has no events, so the probe's step never runs here even though the manifest
    // names it.
    idle.name = "obj_idle";
    databuild::Description game = ManifestGameRun::Game(idle, kProbeManifest, std::size(kProbeManifest));
    // Two sprites on pages of their own in a group loaded texture by texture.
    game.texturePageSize = 8;
    // Two 6 x 6 frames side by side need 12 pixels and a page is 8 wide, so they cannot share one.
    std::vector<databuild::Sprite> sprites(2);
    for (size_t i = 0; i < sprites.size(); ++i) {
        sprites[i].name = "spr_bit" + std::to_string(i);
        sprites[i].frames = {Opaque(6, 6)};
        sprites[i].trim = false;
        sprites[i].textureGroup = "Bits";
    }
    game.sprites = sprites;
    // Entry 0 keeps its defaults. The name of entry 1 must equal the sprites' textureGroup, which
    // ties them to it.
    std::vector<databuild::TextureGroupDescription> groups(2);
    groups[1].name = "Bits";
    groups[1].loadType = 2;
    game.textureGroups = groups;
    TempDirectory folder;
    ASSERT_FALSE(folder.Path().empty());
    HarnessOptions options;
    // The game starts from a file here, not from memory as in the other test, because the group's
    // texture files are looked for beside it. The build must therefore finish before Start.
    options.gameDataPath = folder.Path() + "/data.win";
    ASSERT_TRUE(databuild::BuildToFile(game, options.gameDataPath.c_str()));
    options.nullGraphics = true;
    ASSERT_TRUE(run.harness.Start(options));

    int32_t index = -1;
    const TextureGroup* bits = TextureGroup_FindByName("Bits", &index);
    ASSERT_NE(bits, nullptr);
    // Confirms one page per sprite and guards the two subscripts that follow.
    ASSERT_EQ(bits->textures.size(), 2u);
    const int32_t first = bits->textures[0], second = bits->textures[1];
    // Neither texture may be ready yet, or the later check for 1 would prove nothing about the two
    // built-ins.
    EXPECT_EQ(TextureIsReady(first), 0);
    EXPECT_EQ(TextureIsReady(second), 0);

    struct Case {
        const char* builtin;
        int32_t texture;
    };
    for (const Case& c : {Case{"texture_preload", first}, Case{"texture_set_priority", second}}) {
        SCOPED_TRACE(c.builtin);
        std::vector<RValue> args = RealArguments({double(c.texture), 7});
        // Both cases begin with the arguments (texture, 7); texture_preload takes only the
        // texture, so the 7 is dropped.
        if (std::string(c.builtin) == "texture_preload") args.pop_back();
        RValue result = CallRegistered(c.builtin, args);
        RValue_Free(&result);
        // Counts the frames stepped until the texture is ready, giving up at 10. A texture ready
        // straight after the call leaves this at 0 and fails the last check.
        int frames = 0;
        while (frames < 10 && TextureIsReady(c.texture) == 0) frames += run.harness.StepFrames(1);
        EXPECT_EQ(TextureIsReady(c.texture), 1) << "not ready after " << frames << " frames";
        EXPECT_GE(frames, 1) << "the page is read on the workers, not in the call";
    }
    EXPECT_EQ(run.harness.Stop(), 0);
}

}  // namespace

}  // namespace texture_hull_harness_tests

#undef PROBE_MANIFEST
