// Vertex writing (generator step 10): the six vertices of each visible
// glyph with the quad table's corners, texture coordinates, centre vectors,
// packed index and normals; the glyphs that write no quad; one buffer per
// font; the colour and cycle entries replayed in order; events stamped and
// filed; regions boxed per line and carried over a page end; the curve
// parameter; the page text and glyph grid; freezing at the end. Vertex
// bytes are read back 44 at a time from the pages' buffers.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runner/gfx/vertex_buffer.h"
#include "tests/textlib/layout_test_support.h"

namespace vertices_test {

// Builds small models, runs the vertex-writing step on them and compares the bytes in each page's
// buffers with the layout grids. Most tests go through Written, which runs the earlier steps,
// fills in materials and texture rectangles, lets the test alter the grids and only then writes
// vertices. Buffers decodes the result into Vertex records, and the tests set these against Edge
// and GlyphAt, which read the grids of the latest layout. A model's grid values must therefore be
// read before another model is laid out. The sprite tests reuse the same path, turning a laid-out
// letter into a sprite just before the last step.
VNL_FUNC(ds_grid_set);
VNL_FUNC(ds_grid_get);
VNL_FUNC(array_length);
VNL_FUNC(surface_create);
VNL_FUNC(surface_get_texture);
VNL_FUNC(sprite_create_from_surface);
VNL_FUNC(sprite_add_from_surface);
VNL_VAR(__finalize_vertex_buffers);

using layout_test_support::Control;
using layout_test_support::Fields;
using layout_test_support::Glyph;
using layout_test_support::Join;
using layout_test_support::LayoutRun;
using layout_test_support::Letter;
using layout_test_support::LineBreak;
using layout_test_support::Repeat;
using layout_test_support::Space;
using layout_test_support::Wrap;

// Six floats of position and normal take 24 bytes, the colour 4, and four floats of texture
// coordinates and centre vector 16, which makes 44.
constexpr size_t kStride = 44;

// The fields stand in the order of the bytes in the buffer, because whole runs of them are copied
// at once. In these tests z carries the packed glyph and line index, ny the sprite data and nz the
// effect flags, so neither z nor the normal is geometry.
struct Vertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
    float u, v;
    float cx, cy;
};

// Makes a 64-bit integer, wide enough for colours such as 0xFF0000FF, which is above the largest
// signed 32-bit value, 2147483647.
vnl::Value Int(int64_t value) {
    vnl::Value v;
    RValue_InitInt64(v.Raw(), value);
    return v;
}

// The second field is 0 for blanks and 4 for everything else. Negative codes such as -2 pass the
// first test too and so get 0.
Glyph Char(double unicode) {
    return {unicode, unicode <= 32 || unicode == 160 || unicode == 8203 ? 0.0 : 4.0, 10, 20, 0};
}

class VerticesTest : public LayoutRun {
protected:
    vnl::Value Texture() {
        return Call(vnl_fn_surface_get_texture, {Call(vnl_fn_surface_create, {8, 8})});
    }
    vnl::Value Material(const char* name) {
        return Call(vnl_self_vnl_Script___ruzovazo_get_material,
                    {name, Texture(), 0, vnl::Value(), vnl::Value(), vnl::Value()});
    }

    // Lays the glyphs out on a stand-in model (steps 1, 4, 6 to 9), gives
    // glyph i material materials[i % size] and texture rectangle
    // (i, i + 0.5, 10 + i, 10.5 + i), lets `before` touch the grids, and
    // runs step 10 on it.
    vnl::Value Written(const std::vector<Glyph>& glyphs, Fields fields = {},
                       const std::vector<Control>& controls = {},
                       std::vector<vnl::Value> materials = {},
                       const std::function<void()>& before = {}) {
        // Direct runs the steps up to 6. The page fields and the two methods must be on the model
        // before step 7, which starts from zero pages and an empty page array.
        const vnl::Value model = Direct(glyphs, std::move(fields), controls);
        vnl::Frame f("vertices_test", nullptr, nullptr);
        Set(model, "__pages", 0);
        Set(model, "__pages_array", vnl::Array(f, {}));
        Set(model, "__valign", vnl::Value());
        Set(model, "__new_page",
            vnl::Method(f, vnl_Script___ruzovazo_class_model___new_page, false));
        Set(model, "__finalize_vertex_buffers",
            vnl::Method(f, vnl_Script___ruzovazo_class_model___finalize_vertex_buffers, false));
        // The steps run in this order because each works on the grids the ones before it filled.
        for (const LinkRecord* step : {&vnl_self_vnl_Script___ruzovazo_gen_7_build_pages,
                                       &vnl_self_vnl_Script___ruzovazo_gen_8_position_glyphs,
                                       &vnl_self_vnl_Script___ruzovazo_gen_9_build_vbuff_grids}) {
            RunStep(model, *step);
        }
        // Without a list, all glyphs share one material and so end up in one buffer.
        if (materials.empty()) materials.push_back(Material("vertices_test"));
        const vnl::Value grid = Field(Generator(), "__glyph_grid");
        // The loop goes one entry past the given glyphs, so the grid entry after the last of them
        // also has a material and a rectangle. With materials {a, b}, entries 0, 1, 2 and 3 get a,
        // b, a and b.
        for (int32_t i = 0; i <= int32_t(glyphs.size()); ++i) {
            Call(vnl_fn_ds_grid_set, {grid, i, int32_t(textlib::GLYPH_ROW_MATERIAL),
                                      materials[size_t(i) % materials.size()]});
            Call(vnl_fn_ds_grid_set, {grid, i, int32_t(textlib::GLYPH_ROW_U0), double(i)});
            Call(vnl_fn_ds_grid_set, {grid, i, int32_t(textlib::GLYPH_ROW_V0), i + 0.5});
            Call(vnl_fn_ds_grid_set, {grid, i, int32_t(textlib::GLYPH_ROW_U1), 10.0 + i});
            Call(vnl_fn_ds_grid_set, {grid, i, int32_t(textlib::GLYPH_ROW_V1), 10.5 + i});
        }
        // Runs after layout and after the defaults above, so what it sets is neither recomputed by
        // steps 7 to 9 nor overwritten by the loop.
        if (before) before();
        RunStep(model, vnl_self_vnl_Script___ruzovazo_gen_10_write_vbuffs);
        return model;
    }
    void RunStep(const vnl::Value& model, const LinkRecord& step) {
        // The frame makes the model the calling instance, so the step finds the model's fields as
        // its own.
        vnl::Frame asModel("vertices_test_model", reinterpret_cast<CInstance*>(model.Object()),
                           nullptr);
        vnl::Call(asModel, step);
    }
    vnl::Value PageOf(const vnl::Value& model, int32_t p) {
        return vnl::Index(Field(model, "__pages_array"), p);
    }
    int32_t Length(const vnl::Value& array) { return Call(vnl_fn_array_length, {array}).Int(); }
    // Rows 0 to 3 hold the left, top, right and bottom edge. The grid belongs to the generator
    // rather than the model, so the values are those of the last layout.
    double Edge(int32_t glyph, int32_t row) { return Cell("__vbuff_pos_grid", glyph, row).Real(); }

    // The vertices of each of the page's buffers, in order of creation.
    std::vector<std::vector<Vertex>> Buffers(const vnl::Value& page) {
        std::vector<std::vector<Vertex>> all;
        const vnl::Value entries = Field(page, "__vertex_buffer_array");
        for (int32_t i = 0; i < Length(entries); ++i) {
            const VertexBuffer* b =
                VertexBuffer_Get(Field(vnl::Index(entries, i), "__vertex_buffer").Int());
            std::vector<Vertex> vertices;
            // A missing buffer still adds an empty list below, so positions in the result match
            // those in the page's array.
            if (b != nullptr) {
                // Stops at both the write position and the end of the data, so unused space is not
                // taken for vertices and a partial vertex at the end is not read.
                for (size_t at = 0;
                     at + kStride <= b->writePosition && at + kStride <= b->data.size();
                     at += kStride) {
                    Vertex v{};
                    // Each copy fills several neighbouring floats from the address of the first:
                    // 24 bytes cover x to nz, and 16 bytes from offset 28 cover u to cy.
                    std::memcpy(&v.x, b->data.data() + at, 24);
                    std::memcpy(&v.colour, b->data.data() + at + 24, 4);
                    std::memcpy(&v.u, b->data.data() + at + 28, 16);
                    vertices.push_back(v);
                }
            }
            all.push_back(vertices);
        }
        return all;
    }
    // Joins the buffers one after another. With several fonts the result is ordered by buffer, not
    // by glyph, so tests that index by glyph use a single material.
    std::vector<Vertex> All(const vnl::Value& page) {
        std::vector<Vertex> all;
        for (const auto& b : Buffers(page)) all.insert(all.end(), b.begin(), b.end());
        return all;
    }
};

TEST_F(VerticesTest, AGlyphIsSixVerticesInTheQuadTableOrder) {
    // "A b": the space writes no quad; the text getter keeps all three.
    const vnl::Value model =
        Written({Char('A'), Space(), Char('b')}, {{"__allow_text_getter", true}});
    const vnl::Value page = PageOf(model, 0);
    const std::vector<Vertex> v = All(page);
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(Field(page, "__text").Text(), "A b");
    for (int32_t q = 0; q < 2; ++q) {
        // Quad 1 belongs to glyph 2, as the space at index 1 leaves no gap in the buffer.
        const int32_t g = q == 0 ? 0 : 2;
        const float l = float(Edge(g, 0)), t = float(Edge(g, 1)), r = float(Edge(g, 2)),
                    b = float(Edge(g, 3));
        // Half the glyph's size. Adding a corner's centre vector to its position gives the glyph's
        // centre, which is why the left corners have +hw and the right ones -hw.
        const float hw = float(0.5 * GlyphAt(g, textlib::GLYPH_ROW_WIDTH));
        const float hh = float(0.5 * GlyphAt(g, textlib::GLYPH_ROW_HEIGHT));
        const float u0 = float(g), v0 = g + 0.5f, u1 = 10.0f + g, v1 = 10.5f + g;
        const float packed = float(GlyphAt(g, textlib::GLYPH_ROW_ANIMATION_INDEX));
        // Two triangles that share the diagonal from top left to bottom right; the first adds the
        // bottom left corner, the second the top right.
        const struct {
            float x, y, u, v, cx, cy;
        } corners[] = {{l, t, u0, v0, hw, hh},   {r, b, u1, v1, -hw, -hh}, {l, b, u0, v1, hw, -hh},
                       {r, b, u1, v1, -hw, -hh}, {l, t, u0, v0, hw, hh},   {r, t, u1, v0, -hw, hh}};
        for (int32_t i = 0; i < 6; ++i) {
            const Vertex& x = v[size_t(q * 6 + i)];
            SCOPED_TRACE("glyph " + std::to_string(g) + " vertex " + std::to_string(i));
            EXPECT_EQ(x.x, corners[i].x);
            EXPECT_EQ(x.y, corners[i].y);
            EXPECT_EQ(x.z, packed);
            EXPECT_EQ(x.nx, 0);
            EXPECT_EQ(x.ny, 0);
            EXPECT_EQ(x.nz, 0);
            EXPECT_EQ(x.colour, 0xFFFFFFFFu);
            EXPECT_EQ(x.u, corners[i].u);
            EXPECT_EQ(x.v, corners[i].v);
            EXPECT_EQ(x.cx, corners[i].cx);
            EXPECT_EQ(x.cy, corners[i].cy);
        }
    }
    EXPECT_EQ(v[6].z, 2000.0f) << "glyph 2 on line 0";
    EXPECT_GT(v[6].x, v[0].x);
}

TEST_F(VerticesTest, OnlyVisibleCharactersWriteQuads) {
    // 31, 32 and 33 straddle the upper limit for blanks, and -3 and -4 the lower end of the
    // special codes that draw. Code -1 marks a sprite and needs sprite data, so InlineSpriteTest
    // covers it.
    const struct {
        double unicode;
        size_t vertices;
    } cases[] = {{160, 0}, {8203, 0},  {32, 0}, {31, 0}, {33, 6},
                 {'z', 6}, {0x410, 6}, {-2, 6}, {-3, 6}, {-4, 0}};
    for (const auto& c : cases) {
        const vnl::Value model = Written({Char(c.unicode)});
        EXPECT_EQ(All(PageOf(model, 0)).size(), c.vertices) << c.unicode;
    }
}

TEST_F(VerticesTest, SurfacesAndTexturesStandAsByte26InThePageText) {
    const vnl::Value model =
        Written({Char('x'), Char(-2), Char(-3), Char(0x416)}, {{"__allow_text_getter", true}});
    // The last two bytes are code point 0x416 in UTF-8: its upper five bits give 0xD0 and its
    // lower six 0x96.
    EXPECT_EQ(Field(PageOf(model, 0), "__text").Text(), "x\x1a\x1a\xd0\x96");
}

TEST_F(VerticesTest, FontsGoToBuffersOfTheirOwn) {
    const vnl::Value a = Material("vertices_test_a"), b = Material("vertices_test_b");
    const vnl::Value model = Written({Char('A'), Char('B'), Char('A')}, {}, {}, {a, b});
    const auto buffers = Buffers(PageOf(model, 0));
    ASSERT_EQ(buffers.size(), 2u);
    EXPECT_EQ(buffers[0].size(), 12u) << "glyphs 0 and 2";
    EXPECT_EQ(buffers[1].size(), 6u);
    // Vertex 6 opens the second quad of the first buffer. Its index is still that of glyph 2, so
    // splitting by font does not renumber glyphs.
    EXPECT_EQ(buffers[0][6].z, 2000.0f);
}

TEST_F(VerticesTest, ColourAndCycleEntriesAreReplayedInGlyphOrder) {
    // Colour before glyph 1, a cycle before glyph 2, the cycle's end before 3.
    const std::vector<Control> controls = {{1, textlib::CONTROL_COLOUR, Int(0xFF0000FF)},
                                           {2, textlib::CONTROL_CYCLE, Int(0x04030201)},
                                           {3, textlib::CONTROL_CYCLE, vnl::Value()},
                                           {4, textlib::CONTROL_EFFECT_FLAGS, Int(0x22)}};
    const vnl::Value model = Written(Repeat(5, Letter()), {}, controls);
    const std::vector<Vertex> v = All(PageOf(model, 0));
    ASSERT_EQ(v.size(), 30u);
    // One entry per glyph. The cycle's value takes the colour's place for glyph 2 only; when it
    // ends, glyph 3 returns to the colour set before it, not to white.
    const uint32_t colours[] = {0xFFFFFFFFu, 0xFF0000FFu, 0x04030201u, 0xFF0000FFu, 0xFF0000FFu};
    // The effect flags are written as a plain number into nz, from the glyph their control stands
    // at: 0x22 arrives as 34.
    const float bits[] = {0, 0, 0, 0, 0x22};
    for (size_t g = 0; g < 5; ++g) {
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(v[g * 6 + i].colour, colours[g]) << "glyph " << g;
            EXPECT_EQ(v[g * 6 + i].nz, bits[g]) << "glyph " << g;
        }
    }
    // A colour's four bytes read red, green, blue, alpha in memory.
    uint8_t bytes[4];
    // Vertex 6 is the first of glyph 1, the first one to have the new colour.
    std::memcpy(bytes, &v[6].colour, 4);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[3], 0xFF);
    EXPECT_EQ(bytes[1], 0);
}

TEST_F(VerticesTest, EventsAreStampedWithTheirPlaceAndFiledByPositionAndLine) {
    vnl::Frame f("vertices_test", nullptr, nullptr);
    // The events are made by the library's own constructor and kept here, so the tests can read
    // the stamps from the same objects the page files.
    const vnl::Value first =
        vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_event, "first", vnl::Value());
    const vnl::Value later =
        vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_event, "later", vnl::Value());
    // Line 0 holds glyphs 0 to 13 (the break included); glyph 14 opens line 1.
    const std::vector<Glyph> text =
        Join({Repeat(13, Letter()), {LineBreak()}, Repeat(3, Letter())});
    const vnl::Value model = Written(
        text, {}, {{0, textlib::CONTROL_EVENT, first}, {14, textlib::CONTROL_EVENT, later}});
    ASSERT_EQ(GlyphAt(14, textlib::GLYPH_ROW_ANIMATION_INDEX), 14001);
    const struct {
        vnl::Value event;
        double position, line;
    } cases[] = {{first, 0, 0}, {later, 14, 2}};
    const vnl::Value page = PageOf(model, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(Field(c.event, "name").Text());
        EXPECT_EQ(Field(c.event, "position").Real(), c.position);
        EXPECT_EQ(Field(c.event, "character_index").Real(), c.position);
        EXPECT_EQ(Field(c.event, "line_index").Real(), c.line);
        const std::string position = std::to_string(int32_t(c.position));
        const std::string line = std::to_string(int32_t(c.line));
        // The page files events under the decimal text of the number, so position 14 is looked up
        // as "14".
        const vnl::Value byPosition = Field(Field(page, "__char_events"), position.c_str());
        const vnl::Value byLine = Field(Field(page, "__line_events"), line.c_str());
        ASSERT_EQ(Length(byPosition), 1);
        ASSERT_EQ(Length(byLine), 1);
        // Both lists must hold the event itself, not a copy, since the stamps are written onto
        // that object.
        EXPECT_EQ(vnl::Index(byPosition, 0).Object(), c.event.Object());
        EXPECT_EQ(vnl::Index(byLine, 0).Object(), c.event.Object());
    }
}

TEST_F(VerticesTest, ARegionHasOneBoxPerLineAndIsCarriedAcrossAPageEnd) {
    // Two lines of five on page 0 (wrap at 50), region from glyph 3 to 7.
    {
        const std::vector<Glyph> text =
            Join({Repeat(5, Letter()), {LineBreak()}, Repeat(5, Letter())});
        // The closing control stands at glyph 8, and a control takes effect before its glyph, so
        // glyph 7 is the region's last.
        const vnl::Value model = Written(
            text, {},
            {{3, textlib::CONTROL_REGION, "r"}, {8, textlib::CONTROL_REGION, vnl::Value()}});
        const vnl::Value regions = Field(PageOf(model, 0), "__region_array");
        ASSERT_EQ(Length(regions), 1);
        const vnl::Value r = vnl::Index(regions, 0);
        EXPECT_EQ(Field(r, "name").Text(), "r");
        EXPECT_EQ(Field(r, "start_glyph").Real(), 3);
        EXPECT_EQ(Field(r, "end_glyph").Real(), 7);
        const vnl::Value boxes = Field(r, "bbox_array");
        // The break is glyph 5, so the region covers glyphs 3 to 5 on the first line and 6 and 7
        // on the second.
        ASSERT_EQ(Length(boxes), 2);
        const vnl::Value top = vnl::Index(boxes, 0), bottom = vnl::Index(boxes, 1);
        EXPECT_EQ(Field(top, "x1").Real(), Edge(3, 0));
        EXPECT_EQ(Field(top, "x2").Real(), Edge(5, 2)) << "to the line's last glyph, the break";
        EXPECT_EQ(Field(bottom, "x1").Real(), Edge(6, 0));
        EXPECT_EQ(Field(bottom, "x2").Real(), Edge(7, 2));
        EXPECT_LT(Field(top, "y2").Real(), Field(bottom, "y2").Real());
    }
    // Pages of one line each (height 20); the region opens at glyph 3 and
    // never closes.
    {
        const std::vector<Glyph> text =
            Join({Repeat(5, Letter()), {LineBreak()}, Repeat(5, Letter())});
        const vnl::Value model =
            Written(text, Wrap(1000, 20), {{3, textlib::CONTROL_REGION, "open"}});
        // With a page height of 20 each line fills a page: glyphs 0 to 5 go on the first and the
        // rest on the second.
        ASSERT_EQ(Field(model, "__pages").Real(), 2);
        const vnl::Value onFirst = vnl::Index(Field(PageOf(model, 0), "__region_array"), 0);
        EXPECT_EQ(Field(onFirst, "start_glyph").Real(), 3);
        // The region is cut at the break, the last glyph of the first page, although no control
        // closes it there.
        EXPECT_EQ(Field(onFirst, "end_glyph").Real(), 5);
        const vnl::Value second = PageOf(model, 1);
        const double start = Field(second, "__glyph_start").Real();
        ASSERT_EQ(Length(Field(second, "__region_array")), 1);
        const vnl::Value onSecond = vnl::Index(Field(second, "__region_array"), 0);
        EXPECT_EQ(Field(onSecond, "name").Text(), "open");
        // Glyph numbers in a region count from the start of its page. If the second page starts at
        // glyph 6, the region opens at 0.
        EXPECT_EQ(Field(onSecond, "start_glyph").Real(), 6 - start);
        // With no closing control, the region runs to the page's last glyph.
        EXPECT_EQ(Field(onSecond, "end_glyph").Real(), Field(second, "__glyph_count").Real() - 1);
    }
}

TEST_F(VerticesTest, CurveModeWritesTheCurveParameterAndTheCentreY) {
    // Arc lengths 0, 100, 200 .. 1900: glyph 0's centre at 5 is half of the
    // first segment; glyph past the curve's end gets 1.
    const std::vector<Glyph> text = Join({{Letter()}, {Glyph{'a', 4, 3000, 20, 0}}, {Letter()}});
    const vnl::Value model = Written(text, {}, {}, {}, [&] {
        vnl::Frame f("vertices_test", nullptr, nullptr);
        const vnl::Value array = vnl::Array(f, {});
        // Twenty lengths bound 19 segments, so the parameter of a point is its segment, with the
        // fraction inside it, divided by 19.
        for (int32_t i = 0; i < 20; ++i) textlib::SetIndex(f, array, i, 100.0 * i);
        Set(Generator(), "__bezier_lengths_array", array);
        // Glyph 0 centred at x = 50: half of the first segment.
        Call(vnl_fn_ds_grid_set,
             {Field(Generator(), "__glyph_grid"), 0, int32_t(textlib::GLYPH_ROW_X), 45.0});
    });
    const std::vector<Vertex> v = All(PageOf(model, 0));
    ASSERT_EQ(v.size(), 18u);
    // All six vertices share the glyph's centre height, top edge plus half the height, instead of
    // their own corner's y.
    const float cy = float(Edge(0, 1) + 0.5 * GlyphAt(0, textlib::GLYPH_ROW_HEIGHT));
    for (size_t i = 0; i < 6; ++i) {
        // A centre at 45 + 5 = 50 lies halfway through the segment from 0 to 100, giving 0.5 / 19,
        // about 0.026. The division may round differently, hence the looser comparison.
        EXPECT_FLOAT_EQ(v[i].x, float(0.5 / 19)) << i;
        EXPECT_EQ(v[i].y, cy) << i;
        EXPECT_EQ(v[12 + i].x, 1.0f) << "past the end";
    }
    // Since x and y are the same for all six vertices, only the centre vectors still tell the
    // corners apart: half the width of 10, positive on the left and negative on the right.
    EXPECT_EQ(v[0].cx, 5.0f);
    EXPECT_EQ(v[1].cx, -5.0f);
}

TEST_F(VerticesTest, ThePageGlyphGridAndFreezing) {
    const vnl::Value model =
        Written({Char('A'), Char('b')}, {{"__allow_glyph_data_getter", true}, {"__freeze", true}});
    const vnl::Value page = PageOf(model, 0);
    EXPECT_TRUE(Field(page, "__frozen").Bool());
    const vnl::Value grid = Field(page, "__glyph_grid");
    ASSERT_FALSE(grid.IsUndefined());
    // The page's own grid holds the code point in row 0, the four edges in rows 1 to 4 and the
    // glyph's y in row 5.
    for (int32_t g = 0; g < 2; ++g) {
        EXPECT_EQ(Call(vnl_fn_ds_grid_get, {grid, g, 0}).Real(),
                  GlyphAt(g, textlib::GLYPH_ROW_UNICODE));
        for (int32_t row = 0; row < 4; ++row)
            EXPECT_EQ(Call(vnl_fn_ds_grid_get, {grid, g, row + 1}).Real(), Edge(g, row));
        EXPECT_EQ(Call(vnl_fn_ds_grid_get, {grid, g, 5}).Real(), GlyphAt(g, textlib::GLYPH_ROW_Y));
    }
    // A second model without the freeze field shows that freezing happens on request only.
    const vnl::Value unfrozen = Written({Char('A')});
    EXPECT_FALSE(Field(PageOf(unfrozen, 0), "__frozen").Bool());
}

// An in-line sprite of `frames` frames as glyph 0 (first frame 2, 8 by 8),
// followed by a letter.
class InlineSpriteTest : public VerticesTest {
protected:
    // Creating the sprite gives it its first frame, so the loop adds one fewer than asked for.
    vnl::Value Sprite(int32_t frames) {
        const vnl::Value surface = Call(vnl_fn_surface_create, {8, 8});
        const vnl::Value sprite =
            Call(vnl_fn_sprite_create_from_surface, {surface, 0, 0, 8, 8, false, false, 0, 0});
        for (int32_t i = 1; i < frames; ++i)
            Call(vnl_fn_sprite_add_from_surface, {sprite, surface, 0, 0, 8, 8, false, false});
        return sprite;
    }
    vnl::Value WithSprite(const vnl::Value& sprite, double speed) {
        // Steps 7 to 9 see an ordinary letter in glyph 0. It becomes a sprite only in the
        // callback, so the vertex step is the only one to meet the sprite code.
        return Written({Char('x'), Char('y')}, {}, {}, {}, [&] {
            const vnl::Value grid = Field(Generator(), "__glyph_grid");
            const auto set = [&](int32_t row, const vnl::Value& value) {
                Call(vnl_fn_ds_grid_set, {grid, 0, row, value});
            };
            set(textlib::GLYPH_ROW_UNICODE, -1);
            set(textlib::GLYPH_ROW_SPRITE, sprite);
            set(textlib::GLYPH_ROW_IMAGE_INDEX, 2);
            set(textlib::GLYPH_ROW_IMAGE_SPEED, speed);
            set(textlib::GLYPH_ROW_WIDTH, 8);
            set(textlib::GLYPH_ROW_HEIGHT, 8);
        });
    }
    // The sprite's vertices (sprite data not 0) and the letter's.
    void Split(const vnl::Value& model, std::vector<Vertex>& sprite, std::vector<Vertex>& letter) {
        // The sprite data includes 128 times the frame count, so even a still sprite on frame 0
        // has a non-zero ny, while a letter has 0.
        for (const Vertex& v : All(PageOf(model, 0))) (v.ny != 0 ? sprite : letter).push_back(v);
    }
    // Counts over the whole log of the run, so callers that repeat a message need a count from
    // before.
    size_t Traces(const char* start) {
        return LogLines(std::string("RedoveruVA: ") + start).size();
    }
};

TEST_F(InlineSpriteTest, AnimatedSpritesWriteOneQuadPerFrameUpToTheLimit) {
    const vnl::Value model = WithSprite(Sprite(200), 0.5);
    EXPECT_EQ(Traces("In-line sprites cannot have more than 127 frames ("), 1u);
    std::vector<Vertex> sprite, letter;
    Split(model, sprite, letter);
    ASSERT_EQ(sprite.size(), 127u * 6);
    ASSERT_EQ(letter.size(), 6u);
    // Frames 2 to 128 of the 127: the last one wraps to frame 0 in the
    // seven-bit field rather than carrying into the frame count.
    const double fields = 16384.0 * 128 + 128 * 127;
    for (size_t q = 0; q < 127; ++q) {
        for (size_t i = 0; i < 6; ++i) {
            // The frame in the low field is taken modulo 127: quad 124 shows frame 126, quad 125
            // frame 0 and quad 126 frame 1. The sums stay below 2 to the 24th, so a float holds
            // them exactly and equality is a fair check.
            ASSERT_EQ(sprite[q * 6 + i].ny, float(fields + double((q + 2) % 127))) << q;
            ASSERT_EQ(sprite[q * 6 + i].nz, 1.0f) << "bit 0 on an animated sprite";
        }
    }
    EXPECT_EQ(sprite[0].x, float(Edge(0, 0)));
    // The quad is as wide as the 8 set in the callback, after the layout was done.
    EXPECT_EQ(sprite[1].x - sprite[0].x, 8.0f);
    for (const Vertex& v : letter) EXPECT_EQ(v.nz, 0.0f) << "the next glyph without bit 0";
}

TEST_F(InlineSpriteTest, SpeedsAreClampedAndTraced) {
    const vnl::Value three = Sprite(3);
    // Speeds beyond 0 to 2 are clamped before packing, and the trace quotes the value as given. A
    // clamped or given speed of 0 makes a still sprite: one quad and no animation bit.
    const struct {
        double speed;
        const char* trace;
        size_t quads;
        double written;  // speed as it is packed
        float bits;
    } cases[] = {
        {2, nullptr, 3, 2, 1},
        {3, "Image speed cannot be more than 2.0 (3)", 3, 2, 1},
        {-1, "Image speed cannot be less than 0.0 (-1)", 1, 0, 0},
        {0, nullptr, 1, 0, 0},
        {0.5, nullptr, 3, 0.5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        // The counts before the model is built are subtracted below, so a trace from an earlier
        // case is not taken for one of this case.
        const size_t more = Traces("Image speed cannot be more"),
                     less = Traces("Image speed cannot be less");
        const vnl::Value model = WithSprite(three, c.speed);
        const size_t traced = Traces("Image speed cannot be more") - more +
                              Traces("Image speed cannot be less") - less;
        EXPECT_EQ(traced, c.trace ? 1u : 0u);
        if (c.trace) {
            // The full text, with the speed in brackets, belongs to a single case, so one match in
            // the whole log is right.
            EXPECT_EQ(Traces(c.trace), 1u);
        }
        std::vector<Vertex> sprite, letter;
        Split(model, sprite, letter);
        ASSERT_EQ(sprite.size(), c.quads * 6);
        // Speed is packed in steps of 1/256 above the frame count and the first frame: speed 2
        // gives 16384 * 512 + 128 * 3 + 2 = 8388994, and speed 0 leaves 386.
        EXPECT_EQ(sprite[0].ny, float(16384 * std::floor(256 * c.written) + 128 * 3 + 2));
        EXPECT_EQ(sprite[0].nz, c.bits);
    }
}

TEST_F(VerticesTest, ABuiltModelWritesItsTextThroughTheWholePipeline) {
    // Build takes the text through the generator itself, with no grid values set by hand, so this
    // checks that the earlier steps supply what the vertex step needs. Twelve vertices are the two
    // letters; the space appears in the text only.
    const vnl::Value model = Build("a b", {{"__allow_text_getter", true}});
    const vnl::Value page = PageOf(model, 0);
    EXPECT_EQ(Field(page, "__text").Text(), "a b");
    EXPECT_EQ(All(page).size(), 12u);
}

}  // namespace vertices_test
