// End to end on the runner's own start-up with the null graphics device, no
// service faked: a step event builds a sequence with a graphic track through
// the sequence_* built-ins and plays it on a layer, reads its node's posx
// through activeTracks and sets scalex and colormultiply. The node's
// written-channel mask then holds scale and colour multiply, the frame drawn
// after the write shows the sprite with the script's scale and tint, and the
// next re-evaluation (the head moved) brings back the track's own values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/vertex_format.h"
#include "runner/sequence/sequence.h"
#include "runner/vm/authoring.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/console.h"
#include "tests/sequence/sequence_harness_run.h"
#include "tests/support/one_room_game.h"
#include "tests/support/raised_message.h"
#include "tests/support/square_shapes.h"
#include "tools/databuild/databuild.h"

namespace eval_node_struct_harness_tests {
namespace {

struct Record {
    int32_t frame = 0;
    vnl::Value instance;
    double posx = -1;
    uint64_t written = 0;
    std::string raised;
};
Record g_record;

LinkRecord Var(const char* name) { return LinkRecord{name, Variable_FindOrAddName(name), 0}; }

// A parameter sub-track of the type named after its kind, one keyframe
// over the whole length with one key per channel, each key's field set.
vnl::Value ParameterTrack(vnl::Frame& f, CInstance* self, double type, const char* name,
                          std::initializer_list<std::pair<const char*, double>> fields, int32_t channels) {
    vnl::Value track = SequenceHarness_Call("sequence_track_new", {vnl::Value(type)}, self);
    vnl::Value keyframe = SequenceHarness_Call("sequence_keyframe_new", {vnl::Value(type)}, self);
    vnl::SetOn(f, track, Var("name"), vnl::Value(name));
    vnl::SetOn(f, keyframe, Var("length"), vnl::Value(100.0));
    for (int32_t channel = 0; channel < channels; ++channel) {
        vnl::Value key = SequenceHarness_Call("sequence_keyframedata_new", {vnl::Value(type)}, self);
        for (const auto& [field, value] : fields) vnl::SetOn(f, key, Var(field), vnl::Value(value));
        vnl::With(f, keyframe, [&] { vnl::SetElement(f, Var("channels"), channel, key); });
    }
    vnl::SetOn(f, track, Var("keyframes"), vnl::Array(f, {keyframe}));
    return track;
}

// The graphic track gets a scale of 1 and a white colour multiply of its
// own, which each re-evaluation writes.
void AddOwnValues(vnl::Frame& f, CInstance* self) {
    const vnl::Value sequence = vnl::GetOn(f, g_record.instance, Var("sequence"));
    const vnl::Value graphic = vnl::Index(vnl::GetOn(f, sequence, Var("tracks")), 0);
    const vnl::Value scale = ParameterTrack(f, self, 3, "scale", {{"value", 1.0}}, 2);
    const vnl::Value tint = ParameterTrack(f, self, 4, "blend_multiply", {}, 1);
    vnl::SetOn(f, graphic, Var("tracks"), vnl::Array(f, {scale, tint}));
}

void StepEvent(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_builder_Step_0", self, other);
    const int32_t frame = g_record.frame++;
    g_record.raised += RaisedMessage([&] {
        if (frame == 0) {
            g_record.instance = SequenceHarness_BuildAndPlay(f, self, 1, "spriteIndex", 0, 100, 100);
            AddOwnValues(f, self);
        }
        if (frame != 1) return;
        const vnl::Value nodes = vnl::GetOn(f, g_record.instance, Var("activeTracks"));
        const vnl::Value node = vnl::Index(nodes, 0);
        g_record.posx = RValue_ToReal(vnl::GetOn(f, node, Var("posx")).Raw());
        vnl::SetOn(f, node, Var("scalex"), vnl::Value(2.0));
        vnl::SetOn(f, node, Var("colormultiply"), vnl::Array(f, {vnl::Value(0.5), vnl::Value(1.0), vnl::Value(0.0), vnl::Value(0.0)}));
        g_record.written = static_cast<TrackEvalNode*>(node.Raw()->obj)->values.writtenChannels;
        g_record.instance = vnl::Value();
    });
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Object_obj_builder_Step_0", reinterpret_cast<CompiledFunction>(StepEvent), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

void Quiet(const char*) {}

// The sprite quad, the frame's first draw of textured coloured vertices
// (the application surface's copy to the screen comes later): its width
// once through the draw's world-view-projection and its first vertex's
// colour (0xAABBGGRR).
struct Quad {
    float width = -1;
    uint32_t colour = 0;
};

Quad DrawnQuad() {
    Quad quad;
    auto* device = dynamic_cast<NullGfxDevice*>(g_pDevice);
    if (device == nullptr) return quad;
    float low = 1e30f, high = -1e30f;
    bool first = true;
    for (const NullGfxDraw& d : device->Draws()) {
        if (d.stride != sizeof(VertexTexColourPos)) continue;
        Matrix4 wvp;
        std::memcpy(&wvp, d.vsConstants[0].data() + 128, sizeof wvp);
        for (size_t at = 0; at + d.stride <= d.vertices.size(); at += d.stride) {
            VertexTexColourPos v;
            std::memcpy(&v, d.vertices.data() + at, sizeof v);
            const float x = v.x * wvp.m[0][0] + v.y * wvp.m[1][0] + wvp.m[3][0];
            low = std::min(low, x);
            high = std::max(high, x);
            if (first) quad.colour = v.colour;
            first = false;
        }
        break;
    }
    if (!first) quad.width = high - low;
    return quad;
}

TEST(EvalNodeStructHarness, AScriptsWriteToANodeShowsInTheNextDrawAndGivesWayToTheTrack) {
    g_record = Record{};
    databuild::ObjectDescription builder;
    builder.name = "obj_builder";
    builder.events = {{3, 0, 0}};
    databuild::Description game = OneRoomGame({builder});
    game.sprites = std::vector<databuild::Sprite>{OpaqueSprite("spr_square", 8, 8)};
    game.header->lastInstanceId = 100001;

    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    Run_ResetServices();
    GameFile_SetDescriptorInit(Descriptor);
    Quad written, after;
    {
        RunnerHarness harness;
        HarnessOptions options;
        options.gameData = databuild::Build(game);
        options.nullGraphics = true;
        ASSERT_TRUE(harness.Start(options));
        auto* device = dynamic_cast<NullGfxDevice*>(g_pDevice);
        ASSERT_NE(device, nullptr);
        harness.StepFrames(1);
        device->ClearRecord();
        harness.StepFrames(1);
        written = DrawnQuad();
        device->ClearRecord();
        harness.StepFrames(1);
        after = DrawnQuad();
        EXPECT_EQ(harness.Stop(), 0);
    }
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    Console_SetStdoutSink(previous);

    EXPECT_EQ(g_record.raised, "");
    EXPECT_EQ(g_record.posx, 0);
    EXPECT_NE(g_record.written & (uint64_t(1) << 10), 0u) << "colour multiply";
    EXPECT_NE(g_record.written & (uint64_t(1) << 15), 0u) << "scale";
    ASSERT_GT(after.width, 0) << "the sprite is drawn";
    EXPECT_NEAR(written.width, 2 * after.width, 1e-4 * after.width) << "the script's scale, then the track's";
    EXPECT_EQ(written.colour & 0xFFu, 255u) << "red";
    EXPECT_EQ((written.colour >> 8) & 0xFFu, 0u) << "no green";
    EXPECT_NEAR(double(written.colour >> 24), 127.5, 1) << "half alpha";
    EXPECT_EQ(after.colour, 0xFFFFFFFFu) << "the track's own white";
}

}  // namespace
}  // namespace eval_node_struct_harness_tests
