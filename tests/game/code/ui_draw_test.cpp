// The in-game interface's drawing as the null graphics device records it,
// on a 1920 by 1080 GUI with the defaults of its Create: the resource panel
// (icon boxes, the text's place, hidden rows taking no space, the pulse of
// a rising counter), the energy block (its layout without the frame sprite,
// the frame's warning tint, the bar through its shader, the counter), the
// inventory slots, the tooltip at the right edge, the rooms and the fade in
// which nothing is drawn, and the debug key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "runner/gfx/shader.h"
#include "runner/gfx/shader_table.h"
#include "runner/gfx/text/font.h"
#include "runner/gfx/text/font_table.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/vertex_format.h"
#include "tests/game/code/ui_fixture.h"
#include "tests/game/code/shader_record.h"

namespace ui_draw_test {

VNL_VAR(ui_alpha);
VNL_VAR(ui_delay_timer);
VNL_VAR(display_energy);
VNL_VAR(name);
VNL_VAR(icon);
VNL_VAR(color);
VNL_VAR(count);
VNL_VAR(bounce_timer);
VNL_FUNC(instance_create_depth);
VNL_FUNC(instance_destroy);
VNL_VAR(bounce_curve_y);
VNL_FUNC(array_push);
VNL_FUNC(animcurve_channel_evaluate);

// One drawn vertex.
struct Vertex {
    float x, y, u, v;
    uint32_t colour;
};
// Six vertices of a triangle list (a sprite, a glyph or a filled rectangle)
// by their box, with the first vertex's colour.
struct Quad {
    float x0, y0, x1, y1;
    uint32_t colour;
    uint64_t texture;
    std::vector<Vertex> corners;
    uint32_t Rgb() const { return colour & 0xFFFFFFu; }
    uint32_t Alpha() const { return colour >> 24; }
};
struct Frame {
    std::vector<Quad> quads;
    std::vector<NullGfxDraw> draws;
};

std::vector<Vertex> Decode(const NullGfxDraw& d) {
    std::vector<Vertex> out;
    for (size_t at = 0; d.stride != 0 && at + d.stride <= d.vertices.size(); at += d.stride) {
        const uint8_t* p = d.vertices.data() + at;
        Vertex v{};
        if (d.stride == sizeof(VertexTexColourPos)) {
            VertexTexColourPos t;
            std::memcpy(&t, p, sizeof t);
            v = {t.x, t.y, t.u, t.v, t.colour};
        } else if (d.stride == 16) {
            std::memcpy(&v.x, p, 8);
            std::memcpy(&v.colour, p + 12, 4);
        } else {
            continue;
        }
        out.push_back(v);
    }
    return out;
}

class UiDraw : public ui_fixture::UiRun {
protected:
    // Into room, past the fade: the interface at full strength.
    void Enter(int32_t room) {
        GoTo(room);
        Put(Ui(), vnl_var_ui_delay_timer, 0);
        Put(Ui(), vnl_var_ui_alpha, 1);
        MouseAt(960, 540);
        Step();
    }
    Frame Record() {
        Device().ClearRecord();
        Step();
        Frame frame;
        for (const NullGfxDraw& d : Device().Draws()) {
            frame.draws.push_back(d);
            if (d.topology != GfxPrimitiveTopology::TriangleList) continue;
            const std::vector<Vertex> v = Decode(d);
            for (size_t i = 0; i + 6 <= v.size(); i += 6) {
                Quad q{1e9f, 1e9f, -1e9f, -1e9f, v[i].colour, d.textures[0], {}};
                for (size_t j = i; j < i + 6; ++j) {
                    q.x0 = std::min(q.x0, v[j].x), q.y0 = std::min(q.y0, v[j].y);
                    q.x1 = std::max(q.x1, v[j].x), q.y1 = std::max(q.y1, v[j].y);
                    q.corners.push_back(v[j]);
                }
                frame.quads.push_back(q);
            }
        }
        return frame;
    }
    static const Quad* Find(const Frame& frame, float x0, float y0, float x1, float y1, float tolerance = 0.05f) {
        for (const Quad& q : frame.quads) {
            if (std::fabs(q.x0 - x0) <= tolerance && std::fabs(q.y0 - y0) <= tolerance &&
                std::fabs(q.x1 - x1) <= tolerance && std::fabs(q.y1 - y1) <= tolerance) {
                return &q;
            }
        }
        return nullptr;
    }
    // The page of a font on the device.
    static uint64_t FontPage(int32_t font) {
        const CFontVN* f = Font_Get(font);
        if (f == nullptr || f->GetPageEntry() == nullptr) return 0;
        const GPUTexture* page = GR_Texture_GetD3D(f->GetPageEntry()->textureId);
        return page != nullptr && page->d3d != nullptr ? NullGfxDevice::IdOf(page->d3d->texture.get()) : 0;
    }
    // The glyph quads on a font's page inside a GUI region.
    static std::vector<Quad> Glyphs(const Frame& frame, int32_t font, float x0, float y0, float x1, float y1) {
        std::vector<Quad> found;
        const uint64_t page = FontPage(font);
        for (const Quad& q : frame.quads) {
            if (q.texture == page && q.x0 >= x0 && q.x1 <= x1 && q.y0 >= y0 && q.y1 <= y1) found.push_back(q);
        }
        std::sort(found.begin(), found.end(), [](const Quad& a, const Quad& b) { return a.x0 < b.x0; });
        return found;
    }
    // Where a left-aligned text's first glyph starts when drawn at x: its
    // offset from the pen, less the one-pixel border of the glyph's image.
    static double GlyphLeft(int32_t font, uint32_t first, double x) {
        const CFontVN* f = Font_Get(font);
        const FontGlyph* glyph = f ? f->GetGlyph(first) : nullptr;
        return glyph ? x + glyph->offset - 1 : -1;
    }
    // A quad centred on (cx, cy), of any size.
    static const Quad* Centred(const Frame& frame, float cx, float cy) {
        for (const Quad& q : frame.quads) {
            if (std::fabs((q.x0 + q.x1) / 2 - cx) <= 0.05f && std::fabs((q.y0 + q.y1) / 2 - cy) <= 0.05f) return &q;
        }
        return nullptr;
    }
    // The draws through the energy bar's program.
    static std::vector<NullGfxDraw> BarDraws(const Frame& frame) {
        return shader_record::DrawsThrough(game::shd_energy_bar, frame.draws);
    }
    static std::vector<float> Uniform(const NullGfxDraw& draw, const char* name, int count) {
        return shader_record::Uniform(game::shd_energy_bar, draw, name, count);
    }
    // Holds the shown energy at a value (the global too, so the easing keeps it).
    void Energy(double value) {
        SetGlobal("net_energy_current", value);
        Put(Ui(), vnl_var_display_energy, value);
    }
    vnl::Value Slot(const char* itemName, double count) {
        vnl::Value slot = vnl::Struct();
        vnl::SetMember(slot, vnl_var_name, itemName);
        vnl::SetMember(slot, vnl_var_icon, game::AssetRef(game::AssetType::Sprite, game::spr_icon_dust));
        vnl::SetMember(slot, vnl_var_color, 0xFFFFFF);
        vnl::SetMember(slot, vnl_var_count, count);
        vnl::SetMember(slot, vnl_var_bounce_timer, 1);
        return slot;
    }
};

// The panel's first row and a hidden row taking no space.
TEST_F(UiDraw, ThePanelRowsSitFromTheTopLeftMargin) {
    StartUi();
    Enter(game::rm_biome_3);
    Frame frame = Record();
    const Quad* dust = Find(frame, 50, 50, 138, 138);
    ASSERT_NE(dust, nullptr) << "the dust icon fills the 88-pixel box at the margin";
    EXPECT_EQ(dust->Rgb(), 0xFFFFFFu);
    const std::vector<Quad> digits = Glyphs(frame, game::fnt_main, 140, 0, 400, 200);
    ASSERT_EQ(digits.size(), 1u) << "the digit 0 of the one row shown";
    EXPECT_NEAR(digits[0].x0, GlyphLeft(game::fnt_main, '0', 148), 0.05) << "drawn from x 148";
    EXPECT_NEAR((digits[0].y0 + digits[0].y1) / 2, 94, 6) << "centred on the icon";
    EXPECT_EQ(Centred(frame, 94, 188), nullptr) << "no second row";

    SetGlobal("res_stone", 0);
    SetGlobal("res_silver", 5);
    frame = Record();
    EXPECT_NE(Centred(frame, 94, 188), nullptr) << "silver takes the second row, (50, 144)-(138, 232)";
    EXPECT_EQ(Centred(frame, 94, 282), nullptr) << "and no third";
}

// A counter rising from 10 to 11 is drawn at 1.45 in the flash colour in the
// frame of the rise; a falling one keeps its size and colour.
TEST_F(UiDraw, ARisingCounterPopsAndAFallingOneDoesNot) {
    StartUi();
    SetGlobal("dust", 10);
    Enter(game::rm_biome_3);
    Record();
    SetGlobal("dust", 11);
    Frame frame = Record();
    const double size = 88 * 1.45, at = 50 + (88 - size) / 2;
    const Quad* popped = Find(frame, float(at), float(at), float(at + size), float(at + size));
    ASSERT_NE(popped, nullptr) << "the icon at 1.45 about the box's centre";
    EXPECT_EQ(popped->Rgb(), 0x0FC4F1u);
    const std::vector<Quad> digits = Glyphs(frame, game::fnt_main, 140, 0, 400, 200);
    ASSERT_EQ(digits.size(), 2u) << "11";
    for (const Quad& q : digits) EXPECT_EQ(q.Rgb(), 0x0FC4F1u) << "the text in the flash colour too";
    for (int32_t i = 0; i < 80; ++i) Step();
    SetGlobal("dust", 9);
    frame = Record();
    const Quad* still = Find(frame, 50, 50, 138, 138, 0.2f);
    ASSERT_NE(still, nullptr) << "spending does not pop";
    EXPECT_EQ(still->Rgb(), 0xFFFFFFu);
}

// Without the frame sprite the block keeps a 64-pixel layout box at (50,
// 966): the net and lantern icons, the bar through its program and the
// counter beside it.
TEST_F(UiDraw, TheEnergyBlockLayoutWithoutTheFrameSprite) {
    StartUi(ui_fixture::MakeBytes({game::spr_energy_frame, game::spr_slot_frame}));
    SetGlobal("has_light", true);
    Enter(game::rm_biome_3);
    Energy(50);
    const Frame frame = Record();
    // The net icon, turned 15 degrees about its top-left corner.
    bool netFound = false;
    for (const Quad& q : frame.quads) {
        const bool corner = std::any_of(q.corners.begin(), q.corners.end(), [](const Vertex& v) {
            return std::fabs(v.x - 195) < 0.05f && std::fabs(v.y - 926) < 0.05f;
        });
        if (!corner) continue;
        float diagonal = 0;
        for (const Vertex& a : q.corners) {
            for (const Vertex& b : q.corners) diagonal = std::max(diagonal, std::hypot(a.x - b.x, a.y - b.y));
        }
        netFound = std::fabs(diagonal - 90 * std::sqrt(2.0f)) < 0.1f;
    }
    EXPECT_TRUE(netFound) << "net box (195, 926)-(285, 1016)";
    EXPECT_NE(Find(frame, 103, 923, 178, 998), nullptr) << "lantern box";
    const std::vector<NullGfxDraw> bar = BarDraws(frame);
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_EQ(bar[0].topology, GfxPrimitiveTopology::TriangleStrip);
    const std::vector<Vertex> v = Decode(bar[0]);
    ASSERT_EQ(v.size(), 4u);
    const float expected[4][4] = {
        {56.8f, 992.5f, 0, 0}, {236.8f, 992.5f, 1, 0}, {56.8f, 1067.5f, 0, 1}, {236.8f, 1067.5f, 1, 1}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "vertex " << i);
        EXPECT_NEAR(v[i].x, expected[i][0], 0.01);
        EXPECT_NEAR(v[i].y, expected[i][1], 0.01);
        EXPECT_EQ(v[i].u, expected[i][2]);
        EXPECT_EQ(v[i].v, expected[i][3]);
        EXPECT_EQ(v[i].colour, 0xFFFFFFFFu);
    }
    EXPECT_EQ(Uniform(bar[0], "u_progress", 1), std::vector<float>{0.5f});
    EXPECT_EQ(Uniform(bar[0], "u_resolution", 2), (std::vector<float>{180, 75}));
    const std::vector<float> colour = Uniform(bar[0], "u_color", 3);
    ASSERT_EQ(colour.size(), 3u);
    EXPECT_NEAR(colour[0], 150 / 255.0, 1e-6);
    EXPECT_NEAR(colour[1], 205 / 255.0, 1e-6);
    EXPECT_NEAR(colour[2], 202 / 255.0, 1e-6);
    EXPECT_EQ(Uniform(bar[0], "u_pixel_size", 1), std::vector<float>{2});
    // The counter, in the button's font (the button was drawn this frame).
    const std::vector<Quad> counter = Glyphs(frame, game::fnt_menu, 230, 900, 700, 1080);
    ASSERT_EQ(counter.size(), 6u) << "50 / 100";
    EXPECT_NEAR(counter.front().x0, GlyphLeft(game::fnt_menu, '5', 256.8), 0.05) << "drawn from x 256.8";
    float top = 1e9f, bottom = -1e9f;
    for (const Quad& q : counter) top = std::min(top, q.y0), bottom = std::max(bottom, q.y1);
    EXPECT_NEAR((top + bottom) / 2, 1030, 6);
}

// Below 5 the frame turns red; the counter shows the rounded energy; at 0
// there is no bar at all (and the frame is red).
TEST_F(UiDraw, LowAndEmptyEnergy) {
    StartUi();
    Enter(game::rm_biome_3);
    struct Case {
        double energy;
        uint32_t frameColour;
        size_t bars;
    };
    const Case cases[] = {{4.6, 0x0000FF, 1}, {5.4, 0xFFFFFF, 1}, {0, 0x0000FF, 0}};
    std::vector<Quad> firstDigit;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "energy " << c.energy);
        Energy(c.energy);
        const Frame frame = Record();
        // The frame sprite at scale 1 in its box (its image trimmed).
        const Quad* box = nullptr;
        for (const Quad& q : frame.quads) {
            if (q.x0 >= 49.95f && q.y0 >= 965.95f && q.x1 <= 114.05f && q.y1 <= 1030.05f) box = &q;
        }
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->Rgb(), c.frameColour);
        EXPECT_EQ(BarDraws(frame).size(), c.bars);
        const std::vector<Quad> counter = Glyphs(frame, game::fnt_menu, 230, 900, 700, 1080);
        ASSERT_EQ(counter.size(), 5u) << "one digit, the slash and 100";
        firstDigit.push_back(counter.front());
    }
    // 4.6 and 5.4 both read "5"; 0 reads "0".
    EXPECT_EQ(firstDigit[0].corners[0].u, firstDigit[1].corners[0].u);
    EXPECT_EQ(firstDigit[0].corners[0].v, firstDigit[1].corners[0].v);
    EXPECT_NE(firstDigit[0].corners[0].u, firstDigit[2].corners[0].u);
}

// Slots fill leftwards from the bottom-right corner, then upwards; without
// the frame sprite each is a grey box. A full slot near the right edge flips
// its tooltip left; its icon bounces when an item is put in.
TEST_F(UiDraw, InventorySlotsAndTheTooltipAtTheRightEdge) {
    StartUi(ui_fixture::MakeBytes({game::spr_energy_frame, game::spr_slot_frame}));
    SetGlobal("inv_max_slots", 6);
    Enter(game::rm_biome_3);
    Frame frame = Record();
    const auto grey = [&](float x, float y) {
        const Quad* q = Find(frame, x, y, x + 96, y + 96, 1.01f);
        return q != nullptr && q->Rgb() == 0x404040u;
    };
    EXPECT_TRUE(grey(1774, 934)) << "slot 0";
    EXPECT_TRUE(grey(1670, 934)) << "slot 1";
    EXPECT_TRUE(grey(1358, 934)) << "slot 4";
    EXPECT_TRUE(grey(1774, 830)) << "slot 5, the second row";

    const vnl::Value inventory = Global("inventory");
    const vnl::Value slot = Slot("Светлячок", 2);
    Call(vnl_fn_array_push, {inventory, slot});
    MouseAt(1860, 1000);
    const double mx = Call(ui_fixture::vnl_fn_device_mouse_x_to_gui, {0}).Real();
    ASSERT_NEAR(mx, 1860, 2);
    frame = Record();
    const Quad* box = nullptr;
    for (const Quad& q : frame.quads) {
        if (q.Rgb() == 0 && q.Alpha() >= 215 && q.Alpha() <= 218 && q.y1 > 900 && q.x1 > 1700) box = &q;
    }
    ASSERT_NE(box, nullptr) << "the tooltip's black box";
    EXPECT_NEAR(box->x1, mx, 1.01) << "its right edge at the cursor";
    EXPECT_LT(box->y1, 1080.5f);

    // An item put into the slot bounces for 20 drawn frames: the icon
    // squashed along the curve, wider as it gets shorter, about the box's
    // centre (1822, 982).
    vnl::SetMember(slot, vnl_var_bounce_timer, 0);
    frame = Record();
    EXPECT_DOUBLE_EQ(vnl::Member(slot, vnl_var_bounce_timer).Real(), 0.05);
    const double ys =
        Call(vnl_fn_animcurve_channel_evaluate, {Variable(Ui(), vnl_var_bounce_curve_y), 0.05}).Real();
    ASSERT_NE(ys, 1);
    const double xs = 1 - (ys - 1) * 2.5;
    const Quad* icon = nullptr;
    for (const Quad& q : frame.quads) {
        const bool centred = std::fabs((q.x0 + q.x1) / 2 - 1822) < 0.05f && std::fabs((q.y0 + q.y1) / 2 - 982) < 0.05f;
        if (centred && q.Rgb() == 0xFFFFFFu) icon = &q;  // not the grey box behind it
    }
    ASSERT_NE(icon, nullptr);
    EXPECT_NEAR(icon->x1 - icon->x0, 88 * xs, 0.01);
    EXPECT_NEAR(icon->y1 - icon->y0, 88 * ys, 0.01);
    Step(18);
    EXPECT_NEAR(vnl::Member(slot, vnl_var_bounce_timer).Real(), 0.95, 1e-9);
    frame = Record();
    EXPECT_EQ(vnl::Member(slot, vnl_var_bounce_timer).Real(), 1) << "the 20th frame ends it exactly";
    EXPECT_NE(Find(frame, 1778, 938, 1866, 1026), nullptr) << "at rest again";
}

// The gate: nothing at all in rooms 4, 6, 7 and 8 or while the interface is
// hidden; in the skill tree no energy block and no slots.
TEST_F(UiDraw, WhereAndWhenNothingIsDrawn) {
    StartUi(ui_fixture::MakeBytes({game::spr_slot_frame}));
    for (int32_t room : {game::rm_intro, game::rm_generation, game::rm_main_menu, game::rm_ending}) {
        SCOPED_TRACE(testing::Message() << "room " << room);
        GoTo(room);
        Step();
        const size_t without = Record().quads.size();
        const vnl::Value ui = Call(vnl_fn_instance_create_depth, {0, 0, 0, ObjectRef(game::obj_ui)});
        Put(ui, vnl_var_ui_alpha, 1);
        Step();
        EXPECT_EQ(Record().quads.size(), without);
        Call(vnl_fn_instance_destroy, {ui});
    }
    GoTo(game::rm_biome_3);
    const vnl::Value ui = Ui();
    Step();
    const size_t hidden = Record().quads.size();
    Call(vnl_fn_instance_destroy, {ui});
    Step();
    EXPECT_EQ(Record().quads.size(), hidden) << "at alpha 0 the interface draws nothing";

    Enter(game::rm_skill_tree);
    const Frame frame = Record();
    EXPECT_NE(Find(frame, 50, 50, 138, 138), nullptr) << "the panel stays";
    EXPECT_TRUE(BarDraws(frame).empty());
    for (const Quad& q : frame.quads) EXPECT_NE(q.Rgb(), 0x404040u) << "no slot";
}

// M with O held adds 100000 to each resource; M alone nothing.
TEST_F(UiDraw, TheDebugKeyRaisesEveryResource) {
    StartUi();
    Enter(game::rm_biome_3);
    const char* names[] = {"dust", "res_stone", "res_shards", "res_silver", "res_gold", "res_crystal"};
    IO_OnKeyDown('M', 0, false);
    Step();
    IO_OnKeyUp('M', 0);
    Step();
    for (const char* name : names) EXPECT_EQ(Global(name).Real(), 0) << name;
    IO_OnKeyDown('O', 0, false);
    Step();
    IO_OnKeyDown('M', 0, false);
    Step();
    IO_OnKeyUp('M', 0);
    IO_OnKeyUp('O', 0);
    Step();
    for (const char* name : names) EXPECT_EQ(Global(name).Real(), 100000) << name;
}

}  // namespace ui_draw_test
