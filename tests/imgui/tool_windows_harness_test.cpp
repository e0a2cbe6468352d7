// The overlay's Audio, Memory, Texture Groups, Texture and FlexPanel windows
// through the real runner's start-up on the null window with the null
// graphics device, no service faked, keys and mouse injected through the
// window: every window open while the game goes on; the memory histories'
// bound and "Force Collection" freeing an unreachable struct; the runner's
// own texture groups left out and a collapsed window leaving the others
// drawing; the texture view's draw callbacks putting the sampler filters and
// blend states back (read from the device's record); the default flex panel
// laid out, and an edit that does not parse keeping the old tree; and the
// sources table listing a playing sound on the test audio device.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "platform/window/null/null_window.h"
#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/audio/audio_engine.h"
#include "runner/core/gc.h"
#include "runner/core/object.h"
#include "runner/debug/debug_overlay_state.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_group.h"
#include "runner/gfx/texture_load_manager.h"
#include "runner/gfx/texture_table.h"
#include "runner/imgui/audio_window.h"
#include "runner/imgui/debug_overlay.h"
#include "runner/imgui/flex_panel_view.h"
#include "runner/imgui/imgui_layer.h"
#include "runner/imgui/memory_view.h"
#include "runner/imgui/overlay_plot.h"
#include "runner/imgui/texture_group_view.h"
#include "runner/imgui/texture_view.h"
#include "runner/ui/flex_panel.h"
#include "runner/vm/code_interface.h"
#include "tests/support/call_registered.h"
#include "tests/support/one_room_game.h"
#include "tools/databuild/databuild.h"

namespace tool_windows_harness_test {

// Counted up by StepEvent and set back to zero in SetUp, so a test measures its own run. It lives
// at file level because the script table holds a plain function pointer, which can carry no test
// object.
int32_t g_steps = 0;

void StepEvent(CInstance*, CInstance*) {
    ++g_steps;
}

// Static storage matters here: Descriptor hands out the address of this array, so it has to stay
// valid for as long as the runner uses the descriptor.
ScriptTableRecord g_scripts[] = {
    {"vnl_Event_windows_step", reinterpret_cast<CompiledFunction>(StepEvent), nullptr},
};

// Registered through GameFile_SetDescriptorInit before a run starts. Count and pointer come from
// the same array, so a script added to g_scripts needs no change here.
void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

constexpr uint32_t kToolWindows = DEBUG_WINDOW_AUDIO | DEBUG_WINDOW_MEMORY | DEBUG_WINDOW_TEXTURE_GROUPS |
                                  DEBUG_WINDOW_TEXTURE | DEBUG_WINDOW_FLEX_PANEL;
constexpr uint32_t kEveryWindow =
    kToolWindows | DEBUG_WINDOW_FPS | DEBUG_WINDOW_LOG | DEBUG_WINDOW_DEBUG_VIEW;

// Looks a window up by its overlay title and gives null when the window found is of another class.
// The overlay title can differ from the name ImGui knows: "Texture Groups" here is "TextureGroup"
// in DrawnLastFrame, and "Texture" is "Textures".
template <typename T>
T* Window(const char* title) {
    return dynamic_cast<T*>(DebugOverlay_FindWindow(title));
}

// True when the ImGui window of the name was drawn in the last frame.
bool DrawnLastFrame(const char* name) {
    const ImGuiWindow* window = ImGui::FindWindowByName(name);
    // ImGui stamps a window with the frame number when it is begun, and that number only moves on
    // at the next new frame. Between two steps, equal numbers therefore mean that the window was
    // submitted in the frame just finished.
    return window != nullptr && window->LastFrameActive == ImGui::GetFrameCount();
}

class ToolWindowsRun : public ::testing::Test {
protected:
    // Runs before each test but starts nothing: the test calls Start itself, which lets it choose
    // the arguments. The descriptor has to be registered by then, since the game is loaded inside
    // Start.
    void SetUp() override {
        g_steps = 0;
        Run_ResetServices();
        GameFile_SetDescriptorInit(Descriptor);
    }
    void TearDown() override {
        // A test that failed before or inside Start has no run to stop. For the others a clean
        // exit code is part of the test.
        if (harness_.Started()) {
            EXPECT_EQ(harness_.Stop(), 0);
        }
        // The overlay's state words are globals that outlive the run. Left set, a collapsed bit or
        // the half scale of the memory test would carry over into the next test in the same
        // process.
        g_DebugOverlayFlags = 0;
        g_DebugOverlayCollapsed = 0;
        g_DebugOverlayScale = 1.0f;
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
    }
    // Builds a game in memory with one object and one sound, loads it and keeps the harness's
    // window for injecting events. Tests create their textures and texture groups after this call,
    // in the running game.
    void Start(const std::string& arguments = "") {
        databuild::ObjectDescription object;
        object.name = "obj_windows";
        object.events = {{3, 0, 0}};
        databuild::Description game = OneRoomGame({object});
        // The only sound in the game, so it has index 0, the number that the sources table test
        // passes to audio_play_sound.
        game.sounds = std::vector<databuild::SoundDescription>{databuild::ToneSound("snd_tone", 2.0f, 48000, false)};
        game.audioGroups = std::vector<databuild::AudioGroupDescription>(1);
        (*game.audioGroups)[0].name = "audiogroup_default";
        HarnessOptions options;
        // The texture tests cast g_pDevice to NullGfxDevice to read back the recorded draws, which
        // works only with this option on.
        options.nullGraphics = true;
        options.arguments = arguments;
        options.gameData = databuild::Build(game);
        ASSERT_TRUE(harness_.Start(options));
        window_ = harness_.Window();
        ASSERT_NE(window_, nullptr);
    }
    // Opens the overlay on the windows.
    void Open(uint32_t windows) {
        // The whole word is assigned, not or-ed, so a window outside the mask loses its bit. Two
        // frames then run so that the windows have been laid out before a test reads their state
        // or clicks their items.
        g_DebugOverlayFlags = DEBUG_OVERLAY_OPEN | windows;
        harness_.StepFrames(2);
    }
    // Coordinates are in window pixels and are cut to whole numbers. A move carries button 0, a
    // press and a release both carry button 1.
    void Inject(WindowEventKind kind, float x, float y) {
        WindowEvent event;
        event.kind = kind;
        event.x = int32_t(x);
        event.y = int32_t(y);
        event.button = kind == WindowEventKind::MouseMove ? 0 : 1;
        window_->Inject(event);
    }
    // Clicks the middle of the item remembered under the label.
    void ClickItem(const char* label) {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        ASSERT_TRUE(DebugOverlay_MenuRect(label, &x0, &y0, &x1, &y1)) << label;
        // The remembered rectangle is in overlay units, while injected events are in window
        // pixels, hence the scale. At scale 0.5, an item from 100 to 140 is clicked at 120 * 0.5 =
        // 60.
        const float x = (x0 + x1) / 2 * g_DebugOverlayScale, y = (y0 + y1) / 2 * g_DebugOverlayScale;
        // Move, press and release each get a frame of their own. ImGui has to see the item hovered
        // before the press, and an ordinary button reports its click only on the release, so
        // merging the steps could lose the click.
        Inject(WindowEventKind::MouseMove, x, y);
        harness_.StepFrames(1);
        Inject(WindowEventKind::MouseButtonDown, x, y);
        harness_.StepFrames(1);
        Inject(WindowEventKind::MouseButtonUp, x, y);
        harness_.StepFrames(2);
    }
    void Type(uint32_t character) {
        WindowEvent event;
        event.kind = WindowEventKind::TextInput;
        event.character = character;
        window_->Inject(event);
        harness_.StepFrames(2);
    }

    RunnerHarness harness_;
    // Not owned: it comes from the harness and is null until Start has succeeded, so Inject,
    // ClickItem and Type may only be used after that.
    NullWindowBackend* window_ = nullptr;
};

TEST_F(ToolWindowsRun, EveryWindowOpenDrawsWhileTheGameGoesOn) {
    Start();
    Open(kEveryWindow);
    // Open has already run two frames, so the count is taken here and only the difference over the
    // next 30 frames is compared.
    const int32_t steps = g_steps;
    EXPECT_EQ(harness_.StepFrames(30), 30);
    EXPECT_EQ(g_steps, steps + 30);
    for (const char* name : {"Audio", "Memory", "TextureGroup", "Textures", "FlexPanel"})
        EXPECT_TRUE(DrawnLastFrame(name)) << name;
    EXPECT_EQ(g_DebugOverlayFlags & kEveryWindow, kEveryWindow) << "every window stays open";
    // The windows' first places and sizes.
    const ImGuiWindow* audio = ImGui::FindWindowByName("Audio");
    EXPECT_EQ(audio->Pos.x, 20.0f);
    EXPECT_EQ(audio->Pos.y, 40.0f);
    EXPECT_EQ(audio->SizeFull.x, 520.0f);
    EXPECT_EQ(ImGui::FindWindowByName("Memory")->SizeFull.x, 500.0f);
}

TEST_F(ToolWindowsRun, MemoryHistoriesKeepTheLast999Frames) {
    Start();
    auto* memory = Window<VNMemoryView>("Memory");
    ASSERT_NE(memory, nullptr);
    Open(DEBUG_WINDOW_MEMORY);
    const int32_t drawn = memory->framesDrawn;
    // Below the bound the history has one entry per drawn frame, which also shows that sampling
    // began with the first one.
    EXPECT_EQ(memory->allocatedMB.Entries().size(), size_t(drawn));
    // Collapsed, the window still samples every frame.
    g_DebugOverlayCollapsed = DEBUG_WINDOW_MEMORY;
    // Brings the total to exactly 1005 whatever Open has used up: with 2 frames drawn, 1003 more
    // are stepped. That is 6 past the bound of 999, so the oldest samples must have been dropped.
    harness_.StepFrames(1005 - drawn);
    EXPECT_EQ(memory->framesDrawn, 1005);
    for (size_t size : {memory->allocatedMB.Entries().size(), memory->poolMB.Entries().size(),
                        memory->objectsTouched.Entries().size(), memory->objectsCollected.Entries().size()})
        EXPECT_EQ(size, 999u);
    EXPECT_GT(memory->allocatedMB.Entries().back(), 0.0);
    // Expanded again, and tall enough for both, the graphs show the last
    // frames from 1005 - 1000 on.
    g_DebugOverlayCollapsed = 0;
    // At half scale the same display holds twice as many overlay units, which makes room for a
    // window 880 units high.
    g_DebugOverlayScale = 0.5f;
    ImGui::SetWindowSize("Memory", ImVec2(500, 880));
    harness_.StepFrames(2);
    for (const char* graph : {"Memory Graph", "GC graph"}) {
        const OverlayPlotRecord* record = OverlayPlot_Record(graph);
        ASSERT_NE(record, nullptr) << graph;
        ASSERT_EQ(record->lines.size(), 2u) << graph;
        for (const OverlayPlotLineRecord& line : record->lines) EXPECT_EQ(line.points, 999) << graph;
        // The axis spans 1000 frames, 1006 - 6, which is one more than the 999 samples the
        // histories can hold.
        EXPECT_DOUBLE_EQ(record->transform.xMin, 6.0) << graph;
        EXPECT_DOUBLE_EQ(record->transform.xMax, 1006.0) << graph;
    }
    EXPECT_EQ(OverlayPlot_Record("Memory Graph")->lines[0].item->name, "alloc");
    EXPECT_EQ(OverlayPlot_Record("GC graph")->lines[1].item->name, "collected");
}

TEST_F(ToolWindowsRun, ForceCollectionFreesAnUnreachableStructAndToggleSwitchesTheCollector) {
    Start();
    Open(DEBUG_WINDOW_MEMORY);
    // A struct nothing reaches, seen through a weak reference that is kept.
    ZQObjectBase* garbage = ZQObjectBase_Alloc(Object_DefaultCapacity(), int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    RValue target;
    RValue_InitObject(&target, garbage);
    RValue weak = CallReleasing("weak_ref_create", {target});
    ASSERT_EQ(RValue_Kind(&weak), VALUE_OBJECT);
    // Keeps the weak reference object itself alive through the forced collection. Otherwise it
    // would be as unreachable as the struct it watches, and alive() could no longer ask it.
    const ObjectContainerHold hold(weak.obj);
    const auto alive = [&weak] {
        RValue result = CallReleasing("weak_ref_alive", {weak});
        const bool on = RValue_AsBool(&result);
        RValue_Free(&result);
        return on;
    };
    // Checked before the click, so that the later false can be put down to "Force Collection" and
    // not to a struct that was gone already.
    EXPECT_TRUE(alive());

    // The collector's setting is read, not assumed, so the test holds whether it starts on or off.
    // Forcing a collection must leave it unchanged, and two toggles must bring it back.
    const bool enabled = GC_State().enabled;
    ClickItem("Force Collection");
    EXPECT_FALSE(alive()) << "collected";
    EXPECT_EQ(GC_State().enabled, enabled);

    ClickItem("Toggle GC");
    EXPECT_EQ(GC_State().enabled, !enabled);
    ClickItem("Toggle GC");
    EXPECT_EQ(GC_State().enabled, enabled);
}

TEST_F(ToolWindowsRun, TheRunnersOwnGroupsAreLeftOutAndACollapsedWindowLeavesTheOthersDrawing) {
    Start();
    // The two names starting with "__zq__" and "__ZQ__" differ in case, so together they check
    // that the prefix is recognised in either spelling.
    int32_t internal = -1, mine = -1, upper = -1;
    TextureGroup_Alloc(&internal)->name = "__zq__fonts";
    TextureGroup_Alloc(&upper)->name = "__ZQ__Sprites";
    TextureGroup_Alloc(&mine)->name = "level_one";
    auto* groups = Window<VNTextureGroupView>("Texture Groups");
    ASSERT_NE(groups, nullptr);
    Open(DEBUG_WINDOW_TEXTURE_GROUPS | DEBUG_WINDOW_MEMORY | DEBUG_WINDOW_FLEX_PANEL);
    const std::vector<int32_t>& listed = groups->Listed();
    EXPECT_NE(std::find(listed.begin(), listed.end(), mine), listed.end());
    EXPECT_EQ(std::find(listed.begin(), listed.end(), internal), listed.end());
    EXPECT_EQ(std::find(listed.begin(), listed.end(), upper), listed.end());
    EXPECT_TRUE(groups->Prefetch(mine)) << "prefetch starts on";

    // Or-ed in, so only this window's collapsed bit changes. Its open bit stays set as well, which
    // the last check of the test relies on: collapsed is not closed.
    g_DebugOverlayCollapsed |= DEBUG_WINDOW_TEXTURE_GROUPS;
    auto* memory = Window<VNMemoryView>("Memory");
    const int32_t drawn = memory->framesDrawn;
    harness_.StepFrames(3);
    EXPECT_TRUE(ImGui::FindWindowByName("TextureGroup")->Collapsed);
    // An exact count: the memory window must be drawn once per frame, neither skipped nor drawn
    // twice because a window beside it is collapsed.
    EXPECT_EQ(memory->framesDrawn, drawn + 3);
    EXPECT_TRUE(DrawnLastFrame("Memory"));
    EXPECT_TRUE(DrawnLastFrame("FlexPanel"));
    EXPECT_FALSE(ImGui::FindWindowByName("FlexPanel")->Collapsed);
    EXPECT_EQ(g_DebugOverlayFlags & DEBUG_WINDOW_TEXTURE_GROUPS, DEBUG_WINDOW_TEXTURE_GROUPS);
}

TEST_F(ToolWindowsRun, LoadAsksTheLoadManagerForTheGroup) {
    Start();
    int32_t group = -1;
    TextureGroup* added = TextureGroup_Alloc(&group);
    added->name = "added_group";
    added->loadType = TEXGROUP_LOAD_ADDED;
    Open(DEBUG_WINDOW_TEXTURE_GROUPS);
    // The starting state has to be known, since the check after the click only asks that the
    // status is no longer this one. Loading may still be under way after the few frames ClickItem
    // steps.
    ASSERT_EQ(TextureGroup_GetStatus(group), TEXGROUP_STATUS_UNLOADED);
    ClickItem("Load");
    EXPECT_NE(TextureGroup_GetStatus(group), TEXGROUP_STATUS_UNLOADED) << "loading or loaded";
}

// The draws of the texture view read from the null device: the image with
// point sampling (and, with the alpha shown, its alpha multiplying white),
// everything after it with the filters and blending of before.
TEST_F(ToolWindowsRun, TheTextureViewPutsTheSamplerFiltersAndBlendStatesBack) {
    Start();
    std::vector<uint8_t> pixels(16 * 16 * 4, 0x80);
    const int32_t id = GR_Texture_Create(16, 16, pixels.data(), pixels.size(), TEXFMT_RGBA8, 0);
    ASSERT_GE(id, 0);
    auto* view = Window<VNTextureView>("Texture");
    ASSERT_NE(view, nullptr);
    view->textureIndex = id;
    view->drawAlpha = true;
    // Linear filtering is switched on first. Were it off, point sampling left behind by the image
    // would look the same as filters put back.
    RenderStateManager::SetTextureInterpolation(true);
    // The FlexPanel window comes after it in the list and draws after it.
    Open(DEBUG_WINDOW_TEXTURE | DEBUG_WINDOW_FLEX_PANEL);
    TextureLoadManager* manager = TextureLoadManager::Get();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->autoload) << "restored after the window";

    auto* device = dynamic_cast<NullGfxDevice*>(g_pDevice);
    ASSERT_NE(device, nullptr);
    // Emptied just before a single step, so the record holds the draws of exactly one frame and
    // their order can be compared.
    device->ClearRecord();
    harness_.StepFrames(1);
    const TextureEntry* entry = GR_Texture_GetEntry(id);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->texture, nullptr);
    const auto idOf = [](const GPUTexture* texture) { return NullGfxDevice::IdOf(texture->d3d->texture.get()); };
    const uint64_t image = idOf(entry->texture);
    const uint64_t font = idOf(ImGuiLayer_FontTexture());
    const std::vector<NullGfxDraw>& draws = device->Draws();
    // The size of the list stands for "not found". The loop keeps the last draw that uses the
    // image and the first that uses the font texture, which serves as the sample of the state
    // before the image.
    size_t at = draws.size(), firstOverlay = draws.size();
    for (size_t i = 0; i < draws.size(); ++i) {
        if (draws[i].textures[0] == image) at = i;
        if (draws[i].textures[0] == font && firstOverlay == draws.size()) firstOverlay = i;
    }
    ASSERT_LT(at, draws.size()) << "the image is drawn";
    ASSERT_LT(firstOverlay, at);
    ASSERT_LT(at + 1, draws.size()) << "the FlexPanel window draws after it";
    const NullGfxDraw& before = draws[firstOverlay];
    const NullGfxDraw& drawn = draws[at];
    const NullGfxDraw& after = draws[at + 1];
    constexpr uint32_t kMinMagLinear = GFX_FILTER_MIN_LINEAR | GFX_FILTER_MAG_LINEAR;
    EXPECT_EQ(drawn.samplers[0].filter & kMinMagLinear, 0u) << "point sampled";
    // Colour becomes source * 0 + target * source alpha, so a white backdrop shows the alpha as
    // grey: the pixels' 0x80 gives about half white. The alpha factors Zero and One leave the
    // target's own alpha as it was.
    EXPECT_EQ(drawn.blend.renderTarget[0].srcBlend, GfxBlend::Zero);
    EXPECT_EQ(drawn.blend.renderTarget[0].destBlend, GfxBlend::SrcAlpha);
    EXPECT_EQ(drawn.blend.renderTarget[0].srcBlendAlpha, GfxBlend::Zero);
    EXPECT_EQ(drawn.blend.renderTarget[0].destBlendAlpha, GfxBlend::One);
    EXPECT_EQ(before.samplers[0].filter & kMinMagLinear, kMinMagLinear);
    EXPECT_EQ(after.samplers[0].filter, before.samplers[0].filter);
    for (const NullGfxDraw* draw : {&before, &after}) {
        EXPECT_EQ(draw->blend.renderTarget[0].srcBlend, GfxBlend::SrcAlpha);
        EXPECT_EQ(draw->blend.renderTarget[0].destBlend, GfxBlend::InvSrcAlpha);
    }
    EXPECT_EQ(after.blend.renderTarget[0].srcBlendAlpha, before.blend.renderTarget[0].srcBlendAlpha);
    EXPECT_EQ(after.blend.renderTarget[0].destBlendAlpha, before.blend.renderTarget[0].destBlendAlpha);
    // The manager's own state is checked as well as the device's record, since restoring only one
    // of them would leave the two disagreeing. Both values belong to the interpolation switched on
    // above.
    EXPECT_EQ(RenderStateManager::GetSamplerState(0, SS_MAGFILTER), 1u);
    EXPECT_EQ(RenderStateManager::GetSamplerState(0, SS_MINFILTER), 1u);
}

// Over the image, the tooltip shows the square around the mouse zoomed, with
// the same treatment; a texture index with no texture draws none.
TEST_F(ToolWindowsRun, TheZoomTooltipDrawsTheImageAgainAndAnEmptySlotDrawsNone) {
    Start();
    std::vector<uint8_t> pixels(64 * 64 * 4, 0xff);
    const int32_t id = GR_Texture_Create(64, 64, pixels.data(), pixels.size(), TEXFMT_RGBA8, 0);
    ASSERT_GE(id, 0);
    auto* view = Window<VNTextureView>("Texture");
    view->textureIndex = id;
    view->zoom = 2;
    Open(DEBUG_WINDOW_TEXTURE);
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_TRUE(DebugOverlay_MenuRect("texture image", &x0, &y0, &x1, &y1));
    EXPECT_EQ(x1 - x0, 256.0f) << "the power of two below the content width";
    EXPECT_EQ(y1 - y0, 256.0f);
    // Three pixels inside the corner, close enough that a square centred on the mouse would reach
    // outside the image. The overlay scale is 1 here, so the rectangle needs no conversion to
    // pixels.
    Inject(WindowEventKind::MouseMove, x0 + 3, y0 + 3);
    harness_.StepFrames(2);

    auto* device = dynamic_cast<NullGfxDevice*>(g_pDevice);
    device->ClearRecord();
    harness_.StepFrames(1);
    const uint64_t image = NullGfxDevice::IdOf(GR_Texture_GetEntry(id)->texture->d3d->texture.get());
    // Indices are collected in drawing order, so the second entry is the tooltip's square, drawn
    // after the image in the window.
    std::vector<size_t> imageDraws;
    const std::vector<NullGfxDraw>& draws = device->Draws();
    for (size_t i = 0; i < draws.size(); ++i) {
        if (draws[i].textures[0] == image) imageDraws.push_back(i);
    }
    ASSERT_EQ(imageDraws.size(), 2u) << "the image and its zoomed square";
    for (size_t at : imageDraws) {
        EXPECT_EQ(draws[at].samplers[0].filter & (GFX_FILTER_MIN_LINEAR | GFX_FILTER_MAG_LINEAR), 0u);
        // The zoomed square is 64 x 2^2 = 256 pixels: six vertices of it.
        EXPECT_GE(draws[at].vertexCount, 6u);
    }
    // The square near the corner is kept inside the image: 128 / 2^2 = 32
    // display pixels of 256 from its corner, texture coordinates 0 to 1/8.
    const NullGfxDraw& zoomed = draws[imageDraws[1]];
    // The bounds start at the wrong ends, so the first coordinate between 0 and 1 replaces them.
    // If no vertex were read, lowest would stay 1 and the check below would fail.
    float lowest = 1, highest = 0;
    // Reads the two floats at the start of each vertex as its texture coordinates. The bound of
    // offset + 8 keeps the copy of both inside the recorded bytes, even if the last vertex is cut
    // short.
    for (size_t offset = 0; offset + 8 <= zoomed.vertices.size(); offset += zoomed.stride) {
        for (size_t c = 0; c < 2; ++c) {
            float uv = 0;
            std::memcpy(&uv, zoomed.vertices.data() + offset + c * 4, 4);
            lowest = std::min(lowest, uv);
            highest = std::max(highest, uv);
        }
    }
    EXPECT_FLOAT_EQ(lowest, 0.0f);
    EXPECT_FLOAT_EQ(highest, 0.125f);

    // The view still holds this index, so the next frames draw the window with a texture that is
    // gone. It has to stay open and simply leave the image out.
    GR_Texture_Unload(id);
    harness_.StepFrames(2);
    EXPECT_TRUE(DrawnLastFrame("Textures"));
}

struct NodeBox {
    float left, top, width, height;
};
// Yoga gives left and top relative to the parent node, so the boxes expected in the tests are
// relative to the parent too and not to the panel.
NodeBox Box(YGNodeRef node) {
    return {YGNodeLayoutGetLeft(node), YGNodeLayoutGetTop(node), YGNodeLayoutGetWidth(node),
            YGNodeLayoutGetHeight(node)};
}
// One unit of tolerance absorbs layout rounding to whole units, which positions such as 8.75 are
// subject to.
void ExpectBox(YGNodeRef node, NodeBox expected, const char* what) {
    ASSERT_NE(node, nullptr) << what;
    const NodeBox box = Box(node);
    EXPECT_NEAR(box.left, expected.left, 1.0f) << what;
    EXPECT_NEAR(box.top, expected.top, 1.0f) << what;
    EXPECT_NEAR(box.width, expected.width, 1.0f) << what;
    EXPECT_NEAR(box.height, expected.height, 1.0f) << what;
}

TEST_F(ToolWindowsRun, TheDefaultFlexPanelIsLaidOutAndABrokenEditKeepsTheOldTree) {
    Start();
    auto* view = Window<VNFlexPanelView>("FlexPanel");
    ASSERT_NE(view, nullptr);
    Open(DEBUG_WINDOW_FLEX_PANEL);
    EXPECT_EQ(view->ErrorText(), "");
    YGNodeRef root = view->Root();
    ASSERT_NE(root, nullptr);
    ExpectBox(root, {0, 0, 250, 475}, "panel");
    ASSERT_EQ(YGNodeGetChildCount(root), 1u);
    YGNodeRef column = YGNodeGetChild(root, 0);
    // Padding of 10 on each side: 250 - 20 = 230 wide and 475 - 20 = 455 high.
    ExpectBox(column, {10, 10, 230, 455}, "padded column");
    ASSERT_EQ(YGNodeGetChildCount(column), 4u);
    ExpectBox(YGNodeGetChild(column, 0), {0, 0, 230, 60}, "header");
    ExpectBox(YGNodeGetChild(column, 1), {10, 70, 210, 125}, "first row");
    // The rows' heights, 125 and 250, are in the ratio 1 to 2, and the second ends at 205 + 250 =
    // 455, the bottom of the column. The bar ends there too, 391 + 64 = 455, so it lies over the
    // second row and takes no space from it.
    ExpectBox(YGNodeGetChild(column, 2), {10, 205, 210, 250}, "second row");
    YGNodeRef bar = YGNodeGetChild(column, 3);
    ExpectBox(bar, {0, 391, 230, 64}, "bottom bar");
    ASSERT_EQ(YGNodeGetChildCount(bar), 4u);
    // Four boxes of 40 leave 230 - 160 = 70, or 17.5 per box, half on each side: the first starts
    // at 8.75 and each next one 40 + 17.5 = 57.5 further on. Vertically they are centred, (64 -
    // 40) / 2 = 12.
    for (size_t i = 0; i < 4; ++i) ExpectBox(YGNodeGetChild(bar, i), {8.75f + 57.5f * float(i), 12, 40, 40}, "box");

    // A character typed at the start of the source breaks it: json-c's
    // reason is shown and the tree stays.
    ClickItem("##flexpanelsource");
    Inject(WindowEventKind::MouseMove, 0, 0);
    // Ctrl+Home: to the start of the text.
    for (WindowEventKind kind : {WindowEventKind::KeyDown, WindowEventKind::KeyUp}) {
        for (int32_t vk : {17, 36}) {
            WindowEvent key;
            key.kind = kind;
            // The two codes add up to 53, so 53 - vk swaps them: Ctrl goes down first and comes up
            // last. Ctrl is thus held for as long as Home is down.
            key.vk = kind == WindowEventKind::KeyDown ? vk : 53 - vk;
            window_->Inject(key);
            harness_.StepFrames(1);
        }
    }
    Type('x');
    // Shows that the click gave the text box the focus and that Ctrl+Home moved the cursor.
    // Without it, an edit in another place could explain the error below.
    EXPECT_EQ(view->Source()[0], 'x') << view->Source();
    EXPECT_NE(view->ErrorText(), "");
    EXPECT_NE(view->ErrorText(), "ok");
    EXPECT_EQ(view->Root(), root);
    ASSERT_EQ(YGNodeGetChildCount(root), 1u);
    // Comparing pointers shows that the old nodes were kept, not rebuilt with an equal layout.
    EXPECT_EQ(YGNodeGetChild(root, 0), column);
    EXPECT_NEAR(YGNodeLayoutGetWidth(root), 250, 0.5);
}

TEST_F(ToolWindowsRun, FlexPanelEditsShowTheirErrorsAndFreeTheReplacedNodes) {
    Start();
    auto* view = Window<VNFlexPanelView>("FlexPanel");
    Open(DEBUG_WINDOW_FLEX_PANEL);
    YGNodeRef root = view->Root();
    ASSERT_NE(root, nullptr);
    // The id is kept and not the pointer, because the first source that parses deletes this node
    // and the pointer would then dangle.
    const int32_t oldChild = FlexPanel_GetNodeId(YGNodeGetChild(root, 0));

    struct Case {
        const char* source;
        const char* error;  // "" ok
        size_t children;
    };
    // The order matters, as the cases share one view. The three broken sources expect 2 children
    // because that is what the first case left behind; only the last one, which parses, brings the
    // count to 1.
    const Case kCases[] = {
        {R"({"width": 100, "nodes": [{"height": 5}, {"height": 6}]})", "", 2},
        {R"({"width": 100, "nodes": [{"height": 5})", "unexpected end of data", 2},
        {R"({"width": 100, "widht": 3})", "unknown flexpanel style key widht", 2},
        {R"({"nodes": 5})", "'nodes' property in flexpanel data must be an array", 2},
        {R"({"nodes": [{"flex": 1}]})", "", 1},
    };
    for (const Case& c : kCases) {
        view->SetSource(c.source);
        EXPECT_EQ(view->ErrorText(), c.error) << c.source;
        // The root survives the edits that succeed as well, so a pointer to it stays valid; only
        // what hangs below it is replaced.
        EXPECT_EQ(view->Root(), root) << c.source;
        EXPECT_EQ(YGNodeGetChildCount(root), c.children) << c.source;
    }
    EXPECT_EQ(FlexPanel_NodeById(oldChild), nullptr) << "the replaced children are deleted";
    harness_.StepFrames(2);
    EXPECT_TRUE(DrawnLastFrame("FlexPanel"));
}

TEST_F(ToolWindowsRun, TheSourcesTableListsAPlayingSound) {
    Start();
    auto* audio = Window<VNAudioWindow>("Audio");
    ASSERT_NE(audio, nullptr);
    // Played before the window opens and set to loop, so it is still playing when the table is
    // read some frames later.
    const double sound = CallNumber("audio_play_sound", {RealArgument(0), RealArgument(10), RealArgument(1)});
    EXPECT_GT(sound, 0);
    Open(DEBUG_WINDOW_AUDIO);
    harness_.StepFrames(3);
    // The whole word is compared, not just the audio bit, so a window that set or cleared any
    // other flag while drawing would be noticed.
    EXPECT_EQ(g_DebugOverlayFlags, DEBUG_OVERLAY_OPEN | DEBUG_WINDOW_AUDIO) << "the state words are left alone";
    ASSERT_NE(AudioEngine_Get(), nullptr);
    EXPECT_TRUE(AudioEngine_Get()->IsDebugMode());
    // Opening the window is what puts the engine into debug mode, and the window remembers having
    // done so. Both sides of that are checked.
    EXPECT_TRUE(audio->DebugModeSwitched());
    const auto& listed = audio->Listed();
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(),
                            [](const ZQALSourceDebugInfo& source) { return source.state == 2; }))
        << "a playing source among " << listed.size();
    EXPECT_GT(audio->CapturedChannels(), 0);
    EXPECT_GT(audio->CapturedFrames(), 0);
    EXPECT_LT(audio->PlotMinimum(), audio->PlotMaximum());
    const OverlayPlotRecord* mix = OverlayPlot_Record("##MainMix");
    ASSERT_NE(mix, nullptr);
    // One plot line per captured channel, each with a point per captured frame, and the x axis
    // ends at the frame count.
    ASSERT_EQ(mix->lines.size(), size_t(audio->CapturedChannels()));
    EXPECT_EQ(mix->lines[0].item->name, "ch0");
    EXPECT_EQ(mix->lines[0].points, audio->CapturedFrames());
    EXPECT_DOUBLE_EQ(mix->transform.xMax, double(audio->CapturedFrames()));
}

TEST_F(ToolWindowsRun, WithoutAudioTheMixIsEmptyAndNoSourceIsListed) {
    // The window has to cope without sound: it still opens and draws, with nothing listed or
    // captured.
    Start("-noaudio");
    auto* audio = Window<VNAudioWindow>("Audio");
    ASSERT_NE(audio, nullptr);
    Open(DEBUG_WINDOW_AUDIO);
    harness_.StepFrames(3);
    EXPECT_TRUE(DrawnLastFrame("Audio"));
    EXPECT_TRUE(audio->Listed().empty());
    EXPECT_EQ(audio->CapturedFrames(), 0);
    // With no samples to take a range from, the plot falls back to -0.5 to 0.5, which keeps the
    // axis from having zero height.
    EXPECT_DOUBLE_EQ(audio->PlotMinimum(), -0.5);
    EXPECT_DOUBLE_EQ(audio->PlotMaximum(), 0.5);
}

}  // namespace tool_windows_harness_test
