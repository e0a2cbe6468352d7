// The page class: its members and shared cache-state arrays, the glyph grid
// and the line and glyph queries at and past their ends; its vertex buffers
// (one per material, in order, in the 44-byte format), their freezing after
// the build or at the first submission in a later library frame, the
// submission's uniforms per render type with the second pass, the texture
// filter set and put back around a material, and the flush that frees
// buffers and grid. Submissions are read from the null graphics device's
// record: vertex bytes, constant-buffer bytes and sampler states.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "runner/core/value_ops.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/vertex_buffer.h"
#include "tests/game/code/shader_record.h"
#include "tests/textlib/textlib_fixture.h"
#include "textlib/font/ruzovazo_font.h"

namespace page_test {

// The tests use these names with a prefix: a VNL_FUNC name after vnl_fn_, passed to Call, and a
// VNL_VAR name after vnl_var_, used as a member or method name.
VNL_FUNC(array_resize);
VNL_FUNC(ds_exists);
VNL_FUNC(ds_grid_get);
VNL_FUNC(ds_grid_set);
VNL_FUNC(gpu_get_tex_filter);
VNL_FUNC(gpu_set_tex_filter);
VNL_FUNC(shader_reset);
VNL_FUNC(shader_set);
VNL_FUNC(surface_create);
VNL_FUNC(surface_get_texture);
VNL_FUNC(texture_get_texel_width);
VNL_FUNC(vertex_colour);
VNL_FUNC(vertex_float2);
VNL_FUNC(vertex_normal);
VNL_FUNC(vertex_position_3d);
VNL_FUNC(vertex_texcoord);
VNL_FUNC(variable_struct_set);
VNL_VAR(__cache_state);
VNL_VAR(__ensure_glyph_grid);
VNL_VAR(__finalize_vertex_buffers);
VNL_VAR(__flush);
VNL_VAR(__freeze);
VNL_VAR(__get_glyph_data);
VNL_VAR(__get_line_data);
VNL_VAR(__get_vertex_buffer);
VNL_VAR(__submit);

using textlib_fixture::TextlibRun;

constexpr int32_t kTextShader = game::shd_ruzovazo_text;

int32_t g_freezes = 0;  // calls of a page's __freeze seen by the recorder

// Counts the call, then hands the same self, other and arguments to the library's own freeze, so a
// page with this recorder installed still ends up with frozen buffers and __frozen set. A test
// installs it on a single page by overwriting that page's __freeze member.
RValue* RecordFreeze(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("page_test_freeze", self, other, result, argc, argv);
    ++g_freezes;
    return vnl_Script___ruzovazo_class_page___freeze(self, other, result, argc, argv);
}

// Pages here are put together by hand instead of from parsed text: tests set counts and arrays
// directly, fill buffers with marked triangles, finalize and submit. Results are then read from
// the device's record, the runtime's vertex buffer table and the shared cache-state arrays.
class PageTest : public TextlibRun {
protected:
    void SetUp() override {
        TextlibRun::SetUp();
        // The counter is a global and outlives the fixture object, so it must be cleared before
        // each test.
        g_freezes = 0;
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // started library.
        ASSERT_TRUE(Start());
    }
    NullGfxDevice& Device() { return *dynamic_cast<NullGfxDevice*>(g_pDevice); }

    vnl::Value NewPage() {
        vnl::Frame f("page_test", nullptr, nullptr);
        return vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_page);
    }
    vnl::Value On(const vnl::Value& page, const LinkRecord& method, std::initializer_list<vnl::Value> args = {}) {
        vnl::Frame f("page_test", nullptr, nullptr);
        return textlib::CallOn(f, page, method, args);
    }
    // Writes a member by its runtime name, which lets a test give a page a state that normally
    // comes from a build, or replace one of its methods.
    void Set(const vnl::Value& object, const char* name, const vnl::Value& value) {
        Call(vnl_fn_variable_struct_set, {object, name, value});
    }
    int32_t Length(const vnl::Value& array) { return Call(vnl_fn_array_length, {array}).Int(); }
    // Looked up afresh from the library's state on each call, so lengths and contents are current
    // and not those of an earlier moment.
    vnl::Value CacheArray(const char* name) { return Field(vnl::Member(System(), vnl_var___cache_state), name); }
    // Linear search by the runtime's own equality, so a handle is found by its value wherever it
    // stands in the array.
    bool Listed(const char* name, const vnl::Value& value) {
        const vnl::Value array = CacheArray(name);
        for (int32_t i = 0; i < Length(array); ++i) {
            if (RValue_Equal(vnl::Index(array, i).Raw(), value.Raw())) return true;
        }
        return false;
    }

    // A texture of its own (a new surface's).
    vnl::Value Texture() { return Call(vnl_fn_surface_get_texture, {Call(vnl_fn_surface_create, {8, 8})}); }
    // The name is the same for all materials, so two of them differ only through texture, render
    // type, range, offset or filter. Arguments left out are passed on as undefined, which is how a
    // test asks for a material without its own range, offset or filter.
    vnl::Value Material(const vnl::Value& texture, double renderType, const vnl::Value& pxrange = vnl::Value(),
                        const vnl::Value& offset = vnl::Value(), const vnl::Value& bilinear = vnl::Value()) {
        return Call(vnl_self_vnl_Script___ruzovazo_get_material, {"page_test", texture, renderType, pxrange, offset,
                                                                  bilinear});
    }
    // One triangle into the page's buffer for the material, its vertices at
    // x = marker, with the fifth element (0.25, 0.75).
    vnl::Value Triangle(const vnl::Value& page, const vnl::Value& material, double marker) {
        const vnl::Value buffer = On(page, vnl_var___get_vertex_buffer, {material});
        // The five calls must keep this order, because the tests read the bytes by offset:
        // position at 0, normal at 12, colour and texture coordinates from 24, the two extra
        // floats at 36, 44 bytes in total. The vertices differ only in y (0, 1, 2); the triangle
        // has no area, which does not matter since just the recorded bytes are read.
        for (int32_t v = 0; v < 3; ++v) {
            Call(vnl_fn_vertex_position_3d, {buffer, marker, double(v), 0});
            Call(vnl_fn_vertex_normal, {buffer, 0, 0, 1});
            Call(vnl_fn_vertex_colour, {buffer, 0xFFFFFF, 1});
            Call(vnl_fn_vertex_texcoord, {buffer, 0, 0});
            Call(vnl_fn_vertex_float2, {buffer, 0.25, 0.75});
        }
        return buffer;
    }
    // Submits the page through the text shader; answers the draws it made.
    std::vector<NullGfxDraw> Submit(const vnl::Value& page, bool doubleDraw) {
        // Drops whatever earlier submissions recorded, so the answer holds the draws of this one
        // alone.
        Device().ClearRecord();
        Call(vnl_fn_shader_set, {textlib::TextShader()});
        On(page, vnl_var___submit, {doubleDraw});
        Call(vnl_fn_shader_reset, {});
        return shader_record::DrawsThrough(kTextShader, Device().Draws());
    }
    // Reads index + 1 values and answers the last of them. If nothing could be read, the
    // expectation fails and -1 comes back, which matches none of the values the tests compare
    // with.
    float Uniform(const NullGfxDraw& draw, const char* name, int index = 0) {
        const std::vector<float> values = shader_record::Uniform(kTextShader, draw, name, index + 1);
        EXPECT_EQ(values.size(), size_t(index + 1)) << name;
        return values.empty() ? -1 : values[size_t(index)];
    }
    // Reads from the start of the draw's vertex bytes, so offsets below 44 fall in the first
    // vertex. Reading at 40 needs at least 44 bytes; a shorter record gives 0 instead of a read
    // past its end. The copy avoids any demand on alignment.
    static float FloatAt(const NullGfxDraw& draw, size_t offset) {
        float value = 0;
        if (draw.vertices.size() >= offset + sizeof value) std::memcpy(&value, draw.vertices.data() + offset, sizeof value);
        return value;
    }
    // Also false for a buffer that no longer exists, so a false answer alone does not prove the
    // buffer is still there.
    bool Frozen(const vnl::Value& buffer) {
        const VertexBuffer* b = VertexBuffer_Get(buffer.Int());
        return b != nullptr && b->frozen;
    }
};

TEST_F(PageTest, APageStartsEmptyAndSharesTheCacheStateArrays) {
    const vnl::Value page = NewPage();
    EXPECT_EQ(Field(page, "__text").Text(), "");
    // Holds because no frame is stepped between creating the page and this comparison.
    EXPECT_EQ(Field(page, "__created_frame").Real(), Field(State(), "__frames").Real());
    for (const char* u : {"__glyph_grid", "__frozen", "__glyph_start", "__glyph_end", "__line_start", "__line_end",
                          "__line_data_array"}) {
        // Presence is checked apart from the value: the member must exist on a new page and hold
        // undefined, not be missing.
        EXPECT_TRUE(HasField(page, u)) << u;
        EXPECT_TRUE(Field(page, u).IsUndefined()) << u;
    }
    for (const char* zero : {"__character_count", "__glyph_count", "__line_count", "__width", "__height", "__min_x",
                             "__min_y", "__max_x", "__max_y"}) {
        EXPECT_EQ(Field(page, zero).Real(), 0) << zero;
    }
    EXPECT_EQ(Length(Field(page, "__vertex_buffer_array")), 0);
    EXPECT_EQ(Length(Field(page, "__region_array")), 0);
    for (const char* name : {"__gc_vbuff_refs", "__gc_vbuff_ids", "__gc_grid_refs", "__gc_grid_ids"}) {
        // Compares the array pointers, not the contents: a separate empty array would look equal
        // but would not carry the page's entries into the shared state.
        EXPECT_EQ(Field(page, name).Raw()->arr, CacheArray(name).Raw()->arr) << name << " is the cache state's own";
    }
    EXPECT_EQ(Field(NewPage(), "__submit").Object(), Field(page, "__submit").Object()) << "shared members";
}

TEST_F(PageTest, LineAndGlyphQueriesAtAndPastTheirEnds) {
    const vnl::Value page = NewPage();
    vnl::Frame f("page_test", nullptr, nullptr);
    // No build runs here, so the count and the array are set by hand and have to agree. Indices
    // are truncated and then held within 0 to count - 1: 1.7 gives 1, 40 gives 1 and -3 gives 0.
    Set(page, "__line_count", 2);
    Set(page, "__line_data_array", vnl::Array(f, {"first", "second"}));
    const struct {
        double line;
        const char* record;
    } lines[] = {{-3, "first"}, {0, "first"}, {1.7, "second"}, {2, "second"}, {40, "second"}};
    for (const auto& c : lines) EXPECT_EQ(On(page, vnl_var___get_line_data, {c.line}).Text(), c.record) << c.line;

    // Four entries; cell (x, row) holds 100 x + row.
    Set(page, "__glyph_count", 4);
    const vnl::Value grid = On(page, vnl_var___ensure_glyph_grid);
    // Taken after the first call has registered the grid, so the comparison below shows whether
    // the second call adds another entry.
    const int32_t refs = Length(CacheArray("__gc_grid_refs"));
    ASSERT_TRUE(Listed("__gc_grid_ids", grid));
    for (int32_t x = 0; x < 4; ++x) {
        // The value names its own cell: 203 can only come from column 2, row 3. Rows 0 to 5 are
        // unicode, left, top, right, bottom and y_offset.
        for (int32_t row = 0; row < 6; ++row) Call(vnl_fn_ds_grid_set, {grid, x, row, 100.0 * x + row});
    }
    EXPECT_EQ(On(page, vnl_var___ensure_glyph_grid).Real(), grid.Real());
    EXPECT_EQ(Length(CacheArray("__gc_grid_refs")), refs) << "a second call appends nothing";
    EXPECT_EQ(Length(CacheArray("__gc_grid_ids")), refs);

    // Flattens a record for comparison. Undefined becomes -1, a value no cell of the filled grid
    // holds, so it cannot be mistaken for a real reading.
    const auto members = [&](const vnl::Value& record) {
        std::vector<double> out;
        for (const char* name : {"unicode", "left", "top", "right", "bottom", "y_offset"}) {
            const vnl::Value v = Field(record, name);
            out.push_back(v.IsUndefined() ? -1 : v.Real());
        }
        return out;
    };
    // With four entries, index 3 and above answer a zero-width record at the end of column 2: left
    // and right are both 203, the rest is 202, 204 and 205, and unicode is 0. Column 3's own
    // values (300 and up) never appear. Below zero the record sits at column 0's left edge, so
    // right repeats left as 1.
    const struct {
        double index;
        std::vector<double> record;
    } glyphs[] = {
        {-1, {0, 1, 2, 1, 4, 5}},                     // no width at the first glyph's left edge
        {1, {100, 101, 102, 103, 104, 105}},          // the glyph itself
        {1.7, {100, 101, 102, 103, 104, 105}},        // truncated
        {3, {0, 203, 202, 203, 204, 205}},            // the last entry: the right edge of the one before
        {12, {0, 203, 202, 203, 204, 205}},
    };
    for (const auto& c : glyphs) EXPECT_EQ(members(On(page, vnl_var___get_glyph_data, {c.index})), c.record) << c.index;
    EXPECT_NE(On(page, vnl_var___get_glyph_data, {1}).Object(), On(page, vnl_var___get_glyph_data, {1}).Object())
        << "a new record every call";

    // A page of one entry reads column -1 from 0 on: undefined members.
    const vnl::Value single = NewPage();
    // With a count of 1, index 0 is already the last entry, so the past-the-end case applies at
    // once. Unicode is still 0, while the other five members come out undefined.
    Set(single, "__glyph_count", 1);
    On(single, vnl_var___ensure_glyph_grid);
    for (double index : {0.0, 5.0}) {
        EXPECT_EQ(members(On(single, vnl_var___get_glyph_data, {index})), (std::vector<double>{0, -1, -1, -1, -1, -1}));
    }
}

TEST_F(PageTest, OneBufferPerMaterialSubmittedInOrderIn44ByteVertices) {
    const vnl::Value page = NewPage();
    const vnl::Value first = Material(Texture(), 0);
    const vnl::Value second = Material(Texture(), 0);
    const vnl::Value a = Triangle(page, first, 1);
    EXPECT_EQ(On(page, vnl_var___get_vertex_buffer, {first}).Real(), a.Real()) << "the same material, the same buffer";
    const vnl::Value b = Triangle(page, second, 2);
    EXPECT_NE(a.Real(), b.Real());
    const vnl::Value entries = Field(page, "__vertex_buffer_array");
    ASSERT_EQ(Length(entries), 2);
    EXPECT_EQ(Field(vnl::Index(entries, 0), "__material").Object(), first.Object());
    EXPECT_EQ(Field(vnl::Index(entries, 1), "__vertex_buffer").Real(), b.Real());
    // The dictionary, keyed by the material's __key, and the array must hold the very same entry
    // object: one serves the lookup by material, the other keeps the order of submission.
    EXPECT_EQ(Field(Field(page, "__texture_to_vertex_buffer_dict"), Field(second, "__key").Text().c_str()).Object(),
              vnl::Index(entries, 1).Object());
    EXPECT_TRUE(Listed("__gc_vbuff_ids", a));
    EXPECT_TRUE(Listed("__gc_vbuff_ids", b));
    On(page, vnl_var___finalize_vertex_buffers, {false});

    const std::vector<NullGfxDraw> draws = Submit(page, false);
    ASSERT_EQ(draws.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(draws[i].vertexCount, 3u);
        EXPECT_EQ(draws[i].stride, 44u);
        EXPECT_EQ(FloatAt(draws[i], 0), float(i + 1)) << "the buffers in order of creation";
        EXPECT_EQ(FloatAt(draws[i], 36), 0.25f) << "the fifth element: two floats";
        EXPECT_EQ(FloatAt(draws[i], 40), 0.75f);
        // The normal starts at byte 12 after three position floats, and its z is the third float,
        // 8 bytes further on.
        EXPECT_EQ(FloatAt(draws[i], 12 + 8), 1.0f) << "the normal's z";
    }
    EXPECT_NE(draws[0].textures[0], draws[1].textures[0]);
}

TEST_F(PageTest, PagesFreezeAfterTheBuildOrAtTheirFirstSubmissionInALaterFrame) {
    vnl::Frame f("page_test", nullptr, nullptr);
    const vnl::Value material = Material(Texture(), 0);

    // Frozen when the build ends; never again.
    const vnl::Value built = NewPage();
    // The recorder goes in before anything is finalized, so a freeze through this member at any
    // later point would be counted.
    Set(built, "__freeze", vnl::Method(f, RecordFreeze, false));
    const vnl::Value frozenBuffer = Triangle(built, material, 1);
    On(built, vnl_var___finalize_vertex_buffers, {true});
    EXPECT_TRUE(Field(built, "__frozen").Bool());
    EXPECT_TRUE(Frozen(frozenBuffer));

    // Not frozen: submitted as it is in its own frame, frozen at the first
    // submission in a later one.
    const vnl::Value later = NewPage();
    Set(later, "__freeze", vnl::Method(f, RecordFreeze, false));
    const vnl::Value buffer = Triangle(later, material, 2);
    On(later, vnl_var___finalize_vertex_buffers, {false});
    EXPECT_FALSE(Field(later, "__frozen").Bool());
    EXPECT_EQ(Field(later, "__frozen").Kind(), uint32_t(VALUE_BOOL)) << "the argument as given";
    EXPECT_EQ(Submit(later, false).size(), 1u);
    EXPECT_FALSE(Frozen(buffer));
    // Still 0 although the first page was frozen with the recorder in place: finalizing freezes
    // the buffers without going through the page's __freeze member. The counter therefore shows
    // just the freezes that a submission triggers.
    EXPECT_EQ(g_freezes, 0);

    // Moves the library past the frame in which both pages were created; without this step the
    // second page would go on being submitted unfrozen.
    ASSERT_EQ(harness_.StepFrames(1), 1);
    EXPECT_EQ(Submit(built, false).size(), 1u);
    EXPECT_EQ(g_freezes, 0) << "a page frozen by its build is not frozen again";
    EXPECT_EQ(Submit(later, false).size(), 1u);
    EXPECT_EQ(g_freezes, 1);
    EXPECT_TRUE(Frozen(buffer));
    EXPECT_TRUE(Field(later, "__frozen").Bool());
    // Another submission must leave the count at 1, since __frozen is now true.
    EXPECT_EQ(Submit(later, false).size(), 1u);
    EXPECT_EQ(g_freezes, 1);
}

TEST_F(PageTest, EachRenderTypeGetsItsUniformsAndBakedAndDistanceFieldFontsASecondPass) {
    const vnl::Value page = NewPage();
    // This library-wide offset is added to the material's own at submission: 0.25 + 0.5 gives the
    // 0.75 expected below, and a material without an offset gets 0.25.
    Set(State(), "__sdf_thickness_offset", 0.25);
    // One texture for all five, so the buffers are kept apart by render type, range and offset
    // alone.
    const vnl::Value texture = Texture();
    Triangle(page, Material(texture, 0), 1);
    Triangle(page, Material(texture, 1), 2);
    Triangle(page, Material(texture, 2), 3);             // no range, no offset of its own
    Triangle(page, Material(texture, 2, 8.0, 0.5), 4);
    Triangle(page, Material(texture, 7), 5);             // no such render type: skipped
    On(page, vnl_var___finalize_vertex_buffers, {true});
    // Narrowed to float because the uniform is stored as one; comparing with the double could fail
    // on rounding.
    const float texel = float(Call(vnl_fn_texture_get_texel_width, {texture}).Real());

    const struct {
        float marker, renderType, secondDraw;
    } twice[] = {{1, 0, 0}, {2, 1, 0}, {2, 1, 1}, {3, 2, 0}, {3, 2, 1}, {4, 2, 0}, {4, 2, 1}};
    // Seven draws from five buffers: type 0 goes once, type 1 and the two of type 2 go twice, type
    // 7 not at all. A buffer's second pass follows its first directly, before the next buffer, so
    // draws 3 and 5 are the first passes of markers 3 and 4.
    const std::vector<NullGfxDraw> draws = Submit(page, true);
    ASSERT_EQ(draws.size(), std::size(twice));
    for (size_t i = 0; i < draws.size(); ++i) {
        EXPECT_EQ(FloatAt(draws[i], 0), twice[i].marker) << i;
        EXPECT_EQ(Uniform(draws[i], "u_fRenderType"), twice[i].renderType) << i;
        EXPECT_EQ(Uniform(draws[i], "u_fSecondDraw"), twice[i].secondDraw) << i;
    }
    EXPECT_EQ(Uniform(draws[3], "u_vTexel"), texel);
    EXPECT_EQ(Uniform(draws[3], "u_fSDFRange"), 0) << "no range: 0";
    EXPECT_EQ(Uniform(draws[3], "u_fSDFThicknessOffset"), 0.25f) << "the library's offset alone";
    EXPECT_EQ(Uniform(draws[5], "u_fSDFRange"), 8);
    EXPECT_EQ(Uniform(draws[5], "u_fSDFThicknessOffset"), 0.75f);

    // Without the second pass every buffer goes once, and the second-draw
    // flag was put back to 0.
    const std::vector<NullGfxDraw> once = Submit(page, false);
    ASSERT_EQ(once.size(), 4u);
    for (const NullGfxDraw& draw : once) EXPECT_EQ(Uniform(draw, "u_fSecondDraw"), 0);
}

TEST_F(PageTest, TheTextureFilterIsSetForAMaterialThatNamesOneAndPutBack) {
    const vnl::Value page = NewPage();
    const vnl::Value texture = Texture();
    Triangle(page, Material(texture, 0), 1);                                  // filter untouched
    Triangle(page, Material(texture, 0, vnl::Value(), vnl::Value(), true), 2);  // linear for this one
    Triangle(page, Material(texture, 7, vnl::Value(), vnl::Value(), true), 3);  // skipped, filter still set and put back
    On(page, vnl_var___finalize_vertex_buffers, {true});
    // Both starting states are needed: with the filter already on, a submission that forgot to put
    // it back would go unnoticed.
    for (const bool before : {false, true}) {
        Call(vnl_fn_gpu_set_tex_filter, {before});
        const std::vector<NullGfxDraw> draws = Submit(page, false);
        // The third buffer is skipped, so draw 0 is the material without a filter and draw 1 the
        // linear one.
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_EQ(draws[1].samplers[0].filter, GFX_FILTER_MIN_MAG_MIP_LINEAR) << before;
        EXPECT_EQ(draws[0].samplers[0].filter == GFX_FILTER_MIN_MAG_MIP_LINEAR, before) << "untouched";
        // The skipped material comes last on the page, so this also shows that its filter was put
        // back although nothing was drawn.
        EXPECT_EQ(Call(vnl_fn_gpu_get_tex_filter, {}).Bool(), before) << "put back";
    }
}

TEST_F(PageTest, FlushFreesTheBuffersAndTheGridAndTakesThemOutOfTheCacheState) {
    const vnl::Value page = NewPage();
    const vnl::Value kept = NewPage();
    const vnl::Value material = Material(Texture(), 0);
    const vnl::Value a = Triangle(page, material, 1);
    const vnl::Value b = Triangle(page, Material(Texture(), 0), 2);
    // Uses the same material as the first page's first buffer. Buffers belong to a page and not to
    // a material, so flushing one page must leave this one alone.
    const vnl::Value other = Triangle(kept, material, 3);
    Set(page, "__glyph_count", 3);
    const vnl::Value grid = On(page, vnl_var___ensure_glyph_grid);
    On(page, vnl_var___finalize_vertex_buffers, {false});
    // Kept from before the flush to show that the page gets a new, empty dictionary and not the
    // old one cleared.
    const vnl::Value dict = Field(page, "__texture_to_vertex_buffer_dict");

    On(page, vnl_var___flush);
    EXPECT_EQ(Length(Field(page, "__vertex_buffer_array")), 0);
    EXPECT_NE(Field(page, "__texture_to_vertex_buffer_dict").Object(), dict.Object());
    EXPECT_EQ(Length(Call(vnl_fn_variable_struct_get_names, {Field(page, "__texture_to_vertex_buffer_dict")})), 0);
    EXPECT_TRUE(Field(page, "__glyph_grid").IsUndefined());
    EXPECT_EQ(VertexBuffer_Get(a.Int()), nullptr);
    EXPECT_EQ(VertexBuffer_Get(b.Int()), nullptr);
    EXPECT_FALSE(Call(vnl_fn_ds_exists, {grid, 2}).Bool());
    EXPECT_FALSE(Listed("__gc_vbuff_ids", a));
    EXPECT_FALSE(Listed("__gc_vbuff_ids", b));
    EXPECT_FALSE(Listed("__gc_grid_ids", grid));
    // The refs and ids arrays run in parallel, so an entry has to leave both; unequal lengths
    // would mean the pairs no longer match.
    EXPECT_EQ(Length(CacheArray("__gc_vbuff_refs")), Length(CacheArray("__gc_vbuff_ids")));
    EXPECT_TRUE(Listed("__gc_vbuff_ids", other)) << "another page's buffer stays";
    EXPECT_EQ(Submit(page, false).size(), 0u) << "nothing left to draw";

    // A buffer the cache state no longer lists is still deleted.
    const vnl::Value again = NewPage();
    const vnl::Value unlisted = Triangle(again, material, 4);
    On(again, vnl_var___finalize_vertex_buffers, {false});
    // Empties the shared arrays for all pages, the kept page's entry included, so this part has to
    // come after the checks on that entry. The flush must find its buffers through the page's own
    // array.
    Call(vnl_fn_array_resize, {CacheArray("__gc_vbuff_refs"), 0});
    Call(vnl_fn_array_resize, {CacheArray("__gc_vbuff_ids"), 0});
    On(again, vnl_var___flush);
    EXPECT_EQ(VertexBuffer_Get(unlisted.Int()), nullptr);
}

}  // namespace page_test
