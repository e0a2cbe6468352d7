// The high-score built-ins in the real runner with no service replaced: game
// code written with the authoring layer adds scores in one run, the shutdown
// writes "hiscore.dat", and a second run of the same process reads them back
// in rank order; highscore_clear in a third run empties the table without
// touching the file. draw_highscore, on the null graphics device, puts the
// ten names at x1 a whole-pixel tenth of the height apart and the scores
// against x2.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "runner/data/file_support.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/text/font.h"
#include "runner/gfx/text/text_draw.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/vm/authoring.h"
#include "tests/support/home_environment.h"
#include "tests/support/manifest_game_run.h"
#include "tools/databuild/databuild_manifest.h"

#define SCORES_MANIFEST(X) \
    X(Event, vnl_Object_obj_scores_Step_0) \
    X(Event, vnl_Object_obj_scores_Draw_0)

VNL_MANIFEST_DECLARE(SCORES_MANIFEST)
VNL_MANIFEST_NAMES(kScoresManifest, SCORES_MANIFEST);

VNL_FUNC(highscore_add);
VNL_FUNC(highscore_clear);
VNL_FUNC(highscore_name);
VNL_FUNC(highscore_value);
VNL_FUNC(draw_highscore);

namespace highscore_harness_tests {

enum class Mode { Add, Read, Clear, Draw };

Mode g_mode = Mode::Add;
int32_t g_frame = 0;
std::vector<std::string> g_read;  // "name=score" per position 0 to 11
std::vector<std::string> g_texts;  // what the draw event drew, in order

struct Added {
    const char* name;
    int32_t score;
};
// The scores of the Add run, and the Draw run's of different widths.
constexpr Added kAdded[] = {{"Ada", 50}, {"Bo", 70}, {"Cy", 70}, {"Di", 10}};
constexpr Added kDrawn[] = {{"Ada", 1000}, {"Bo", 200}, {"Cy", 30}, {"Di", 4}};

constexpr int32_t kX1 = 10, kY1 = 15, kX2 = 300, kY2 = 220;  // a step of 20, not 20.5

void ReadTable(vnl::Frame& f) {
    g_read.clear();
    for (int32_t position = 0; position <= 11; ++position) {
        g_read.push_back(vnl::Call(f, vnl_fn_highscore_name, position).Text() + "=" +
                         std::to_string(int64_t(vnl::Call(f, vnl_fn_highscore_value, position).Real())));
    }
}

}  // namespace highscore_harness_tests

// Add and Draw: highscore_add(name, score) for each of their scores in the
// first step (Draw after a highscore_clear).
// Read: each position's highscore_name and highscore_value.
// Clear: highscore_clear(), then the same reads.
void vnl_Object_obj_scores_Step_0(CInstance* self, CInstance* other) {
    namespace t = highscore_harness_tests;
    vnl::Frame f("vnl_Object_obj_scores_Step_0", self, other);
    if (++t::g_frame != 1) return;
    f.Line(1);
    switch (t::g_mode) {
        case t::Mode::Add:
            for (const auto& [name, score] : t::kAdded) vnl::Call(f, vnl_fn_highscore_add, name, score);
            break;
        case t::Mode::Draw:
            vnl::Call(f, vnl_fn_highscore_clear);
            for (const auto& [name, score] : t::kDrawn) vnl::Call(f, vnl_fn_highscore_add, name, score);
            break;
        case t::Mode::Clear:
            vnl::Call(f, vnl_fn_highscore_clear);
            t::ReadTable(f);
            break;
        case t::Mode::Read:
            t::ReadTable(f);
            break;
    }
}

// Draw: draw_highscore over the rectangle, then every row's two texts again
// at the origin, the reference the test measures the rows against.
void vnl_Object_obj_scores_Draw_0(CInstance* self, CInstance* other) {
    namespace t = highscore_harness_tests;
    vnl::Frame f("vnl_Object_obj_scores_Draw_0", self, other);
    if (t::g_mode != t::Mode::Draw || t::g_frame != 1) return;
    f.Line(1);
    vnl::Call(f, vnl_fn_draw_highscore, t::kX1, t::kY1, t::kX2, t::kY2);
    t::g_texts.clear();
    for (int32_t position = 1; position <= 10; ++position) {
        t::g_texts.push_back(vnl::Call(f, vnl_fn_highscore_name, position).Text());
        t::g_texts.push_back(std::to_string(int64_t(vnl::Call(f, vnl_fn_highscore_value, position).Real())));
    }
    for (const std::string& text : t::g_texts) GR_Text_Draw(0, 0, text.c_str(), -1, -1);
}

VNL_MANIFEST_TABLE(g_scoresTable, SCORES_MANIFEST);

namespace highscore_harness_tests {
namespace {

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_scoresTable, int32_t(std::size(g_scoresTable)));
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct V24 {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

class HighScoreHarness : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vandrel_scores_run_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        ASSERT_EQ(mkdir((root_ + "/tmp").c_str(), 0700), 0);
        environment_.emplace(root_);
    }
    void TearDown() override {
        environment_.reset();
        if (!root_.empty()) Directory_DeleteRecursive(root_.c_str());
    }

    static databuild::Description Game() {
        databuild::ObjectDescription object;
        object.name = "obj_scores";
        object.events = {{3, 0, 0}, {8, 0, 1}};
        databuild::Description game = ManifestGameRun::Game(object, kScoresManifest, std::size(kScoresManifest));
        game.header->folderName = std::string("ScoresGame");
        return game;
    }

    // One run of one frame in the mode, on the null graphics device.
    void Run(Mode mode, const std::function<void(NullGfxDevice*)>& afterFrame = nullptr) {
        g_mode = mode;
        g_frame = 0;
        ManifestGameRun run(DescriptorInit);
        HarnessOptions options;
        options.gameData = databuild::Build(Game());
        options.nullGraphics = true;
        ASSERT_TRUE(run.harness.Start(options));
        auto* device = dynamic_cast<NullGfxDevice*>(g_pDevice);
        ASSERT_NE(device, nullptr);
        device->ClearRecord();
        EXPECT_EQ(run.harness.StepFrames(1), 1);
        if (afterFrame) afterFrame(device);
        EXPECT_EQ(run.harness.Stop(), 0);
    }

    std::string File() const { return FileBytes(root_ + "/data/ScoresGame/hiscore.dat"); }

    std::string root_;
    std::optional<HomeEnvironment> environment_;
};

TEST_F(HighScoreHarness, ScoresAddedInOneRunAreReadBackByTheNextAndAClearLeavesTheFile) {
    Run(Mode::Add);
    const std::string written = File();
    ASSERT_NE(written, "<missing>") << "the shutdown wrote the changed table";
    EXPECT_EQ(written.substr(0, 4), "HISC");

    Run(Mode::Read);
    const std::vector<std::string> expected = {
        "=0", "Bo=70", "Cy=70", "Ada=50", "Di=10", "<nobody>=0", "<nobody>=0",
        "<nobody>=0", "<nobody>=0", "<nobody>=0", "<nobody>=0", "=0",
    };
    EXPECT_EQ(g_read, expected);
    EXPECT_EQ(File(), written) << "reading changes nothing";

    Run(Mode::Clear);
    std::vector<std::string> cleared(12, "<nobody>=0");
    cleared.front() = cleared.back() = "=0";
    EXPECT_EQ(g_read, cleared);
    EXPECT_EQ(File(), written) << "a clear is not written";
    Run(Mode::Read);
    EXPECT_EQ(g_read, expected);
}

TEST_F(HighScoreHarness, DrawHighScorePutsNamesAtX1AndScoresAgainstX2) {
    std::vector<V24> quads;
    std::vector<int32_t> widths;
    Run(Mode::Draw, [&](NullGfxDevice* device) {
        for (const std::string& text : g_texts) widths.push_back(GR_Text_Width(text.c_str(), -1, -1, 0.0f));
        // The glyph quads of the font the texts were drawn in.
        const CFontVN* font = GR_Text_SelectFont();
        ASSERT_TRUE(font != nullptr && font->GetPageEntry() != nullptr);
        const GPUTexture* texture = GR_Texture_GetD3D(font->GetPageEntry()->textureId);
        ASSERT_TRUE(texture != nullptr && texture->d3d != nullptr);
        const uint64_t id = NullGfxDevice::IdOf(texture->d3d->texture.get());
        for (const NullGfxDraw& d : device->Draws()) {
            if (d.stride != sizeof(V24) || d.textures[0] != id) continue;
            const size_t n = d.vertices.size() / sizeof(V24), at = quads.size();
            quads.resize(at + n);
            std::memcpy(quads.data() + at, d.vertices.data(), n * sizeof(V24));
        }
    });
    ASSERT_EQ(g_texts.size(), 20u);
    ASSERT_EQ(widths.size(), 20u);
    EXPECT_EQ(g_texts[0], "Ada");
    EXPECT_EQ(g_texts[1], "1000");
    EXPECT_EQ(g_texts[19], "0");
    // Every character of these texts is one glyph quad of six vertices: the
    // table's twenty texts, then the same twenty drawn at the origin.
    size_t glyphs = 0;
    for (const std::string& text : g_texts) glyphs += text.size();
    ASSERT_EQ(quads.size(), 2 * 6 * glyphs);
    const size_t half = quads.size() / 2;
    size_t q = 0;
    for (size_t k = 0; k < g_texts.size(); ++k) {
        const int32_t row = int32_t(k / 2);
        const bool score = k % 2 == 1;
        const float y = float(kY1 + row * ((kY2 - kY1) / 10));
        // Ending at x2: the score starts its measured width before it.
        const float x = score ? float(kX2 - widths[k]) : float(kX1);
        SCOPED_TRACE(testing::Message() << "row " << row << (score ? " score " : " name ") << g_texts[k]);
        for (size_t v = 0; v < 6 * g_texts[k].size(); ++v, ++q) {
            EXPECT_FLOAT_EQ(quads[q].x, quads[half + q].x + x);
            EXPECT_FLOAT_EQ(quads[q].y, quads[half + q].y + y);
        }
    }
}

}  // namespace
}  // namespace highscore_harness_tests
