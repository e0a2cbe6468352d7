// The text library's pages in the real start-up on the game's own data and
// descriptor, on the null graphics device, nothing faked: the world
// generator's Draw event (the test's body in its place) builds a two-page
// model of a Russian paragraph in the fallback font and, through the
// library's text shader, submits the model's first page for three frames.
// The build writes the page's glyph quads into the page's buffer; the first
// frame's submission draws the buffer unfrozen, the second freezes it, and
// the page's flush then deletes it. A one-word model's vertices cover the
// box its size and bounds give, and its queries answer from its pages.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "runner/gfx/vertex_buffer.h"
#include "tests/game/code/game_code_fixture.h"
#include "tests/textlib/plain_element.h"
#include "tests/textlib/sample_texts.h"
#include "textlib/layout/ruzovazo_generator.h"

namespace text_library_pages_test {

using game_code_fixture::GameRun;

VNL_FUNC(array_length);
VNL_FUNC(shader_reset);
VNL_FUNC(shader_set);
VNL_FUNC(variable_struct_get);
VNL_VAR(__submit);
VNL_VAR(__flush);

const char* const kParagraph = sample_texts::kKeeperParagraph;

// What the Draw event saw, frame by frame.
struct Seen {
    double pageHeightLimit = 0;  // set by the test before the first frame
    vnl::Value model;
    vnl::Value page;
    int32_t buffer = -1;
    std::vector<bool> frozenBefore, frozenAfter;
    std::vector<double> createdFrame, libraryFrame;
};
Seen g_seen;

VNL_VAR(__pages_array);
VNL_VAR(__created_frame);
VNL_VAR(__frozen);
VNL_VAR(__get_width);
VNL_VAR(__get_height);
VNL_VAR(__get_bbox);
VNL_VAR(__get_text);

vnl::Value Model(vnl::Frame& f, double heightLimit, const char* key) {
    const vnl::Value element =
        plain_element::Make(f, {{"__text", kParagraph}, {"__starting_font", "ruzovazo_fallback_font"},
                                {"__wrap_max_width", 300.0}, {"__wrap_max_height", heightLimit}, {"__wrap_apply", true}});
    return vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_model, element, key);
}

// The page's one buffer, as the build wrote and ended it.
void TakeBuffer(vnl::Frame& f, const vnl::Value& page) {
    const vnl::Value entries = vnl::Call(f, vnl_fn_variable_struct_get, page, "__vertex_buffer_array");
    ASSERT_EQ(vnl::Call(f, vnl_fn_array_length, entries).Int(), 1);
    g_seen.buffer = vnl::Call(f, vnl_fn_variable_struct_get, vnl::Index(entries, 0), "__vertex_buffer").Int();
}

bool BufferFrozen() {
    const VertexBuffer* buffer = VertexBuffer_Get(g_seen.buffer);
    return buffer != nullptr && buffer->frozen;
}

void SubmittingDraw(CInstance* self, CInstance* other) {
    vnl::Frame f("text_library_pages_test_draw", self, other);
    if (g_seen.model.Object() == nullptr) {
        g_seen.model = Model(f, g_seen.pageHeightLimit, "pages harness text");
        g_seen.page = vnl::Index(vnl::Member(g_seen.model, vnl_var___pages_array), 0);
        TakeBuffer(f, g_seen.page);
    }
    g_seen.createdFrame.push_back(vnl::Member(g_seen.page, vnl_var___created_frame).Real());
    g_seen.libraryFrame.push_back(
        vnl::Member(vnl::Member(textlib::System(f), vnl_var___state), vnl_var___frames).Real());
    g_seen.frozenBefore.push_back(BufferFrozen());
    vnl::Call(f, vnl_fn_shader_set, textlib::TextShader());
    textlib::CallOn(f, g_seen.page, vnl_var___submit, {false});
    vnl::Call(f, vnl_fn_shader_reset);
    g_seen.frozenAfter.push_back(BufferFrozen());
}

// Puts the test's body in place of a function of the game's script table
// for the test's life (before the run starts, which reads the table).
class GameScriptSwap {
public:
    GameScriptSwap(const char* name, CompiledFunction function) {
        for (int32_t i = 0; i < g_gameScriptCount; ++i) {
            if (std::strcmp(g_gameScriptTable[i].name, name) == 0) record_ = &g_gameScriptTable[i];
        }
        EXPECT_NE(record_, nullptr) << name;
        if (record_ == nullptr) return;
        saved_ = record_->function;
        record_->function = function;
    }
    ~GameScriptSwap() {
        if (record_ != nullptr) record_->function = saved_;
    }
    GameScriptSwap(const GameScriptSwap&) = delete;
    GameScriptSwap& operator=(const GameScriptSwap&) = delete;

private:
    ScriptTableRecord* record_ = nullptr;
    CompiledFunction saved_ = nullptr;
};

class TextLibraryPagesRun : public GameRun {
protected:
    void TearDown() override {
        g_seen = {};
        GameRun::TearDown();
    }
    GameScriptSwap draw_{"vnl_Object_obj_world_generator_Draw_0", reinterpret_cast<CompiledFunction>(&SubmittingDraw)};
};

TEST_F(TextLibraryPagesRun, AGameObjectSubmitsTheFirstPageOfATwoPageModelForThreeFrames) {
    g_seen = {};
    ASSERT_TRUE(Start(game_code_fixture::kGenerationFirst));

    // The paragraph's height on one page, to ask for about half of it: the
    // height of the first half of its lines and half a line more.
    {
        vnl::Frame f("text_library_pages_test", nullptr, nullptr);
        const vnl::Value whole = Model(f, -1, "pages harness measure");
        const vnl::Value page = vnl::Index(vnl::Member(whole, vnl_var___pages_array), 0);
        const double lines = Call(vnl_fn_variable_struct_get, {page, "__line_count"}).Real();
        const double height = Call(vnl_fn_variable_struct_get, {page, "__height"}).Real();
        ASSERT_GE(lines, 3);
        const double line = height / lines;
        g_seen.pageHeightLimit = line * std::ceil(lines / 2) + line / 2;
    }

    ASSERT_EQ(harness_.StepFrames(3), 3);
    const std::string log = AllText();
    EXPECT_EQ(log.find("Zeroruru Zavuri 9.7.3.3"), std::string::npos) << "no fatal error";
    ASSERT_NE(g_seen.model.Object(), nullptr);
    EXPECT_EQ(Call(vnl_fn_variable_struct_get, {g_seen.model, "__pages"}).Real(), 2);
    ASSERT_EQ(g_seen.frozenAfter.size(), 3u) << "three Draw events";
    EXPECT_EQ(g_seen.libraryFrame[0], g_seen.createdFrame[0]) << "built in the first frame";
    EXPECT_EQ(g_seen.frozenAfter, (std::vector<bool>{false, true, true}))
        << "submitted unfrozen in its own frame, frozen by the next frame's submission";
    EXPECT_EQ(g_seen.frozenBefore, (std::vector<bool>{false, false, true}));

    int32_t liveBefore = 0;
    VertexBuffer_Count(&liveBefore, nullptr, nullptr);
    vnl::Frame f("text_library_pages_test", nullptr, nullptr);
    textlib::CallOn(f, g_seen.page, vnl_var___flush);
    EXPECT_EQ(VertexBuffer_Get(g_seen.buffer), nullptr);
    int32_t liveAfter = 0;
    VertexBuffer_Count(&liveAfter, nullptr, nullptr);
    EXPECT_EQ(liveAfter, liveBefore - 1) << "the page's one buffer is gone";
    EXPECT_EQ(Call(vnl_fn_array_length, {Call(vnl_fn_variable_struct_get, {g_seen.page, "__vertex_buffer_array"})}).Int(), 0);
}

// "ЗАГРУЗКА" in the fallback font on the game's data: eight quads whose
// corners span the model's bounds, as wide and tall as the model says.
TEST_F(TextLibraryPagesRun, AWordsVerticesCoverTheBoxOfItsModel) {
    ASSERT_TRUE(Start(game_code_fixture::kGenerationFirst));
    vnl::Frame f("text_library_pages_test", nullptr, nullptr);
    const vnl::Value element = plain_element::Make(
        f, {{"__text", "ЗАГРУЗКА"}, {"__starting_font", "ruzovazo_fallback_font"}, {"__allow_text_getter", true}});
    const vnl::Value model = vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_model, element, "pages harness word");
    EXPECT_EQ(textlib::CallOn(f, model, vnl_var___get_text, {0}).Text(), "ЗАГРУЗКА");
    const vnl::Value page = vnl::Index(vnl::Member(model, vnl_var___pages_array), 0);
    const vnl::Value entries = Call(vnl_fn_variable_struct_get, {page, "__vertex_buffer_array"});
    ASSERT_EQ(Call(vnl_fn_array_length, {entries}).Int(), 1);
    const VertexBuffer* buffer =
        VertexBuffer_Get(Call(vnl_fn_variable_struct_get, {vnl::Index(entries, 0), "__vertex_buffer"}).Int());
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->writePosition, 8u * 6 * 44) << "six vertices of 44 bytes for each letter";
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (size_t at = 0; at < buffer->writePosition; at += 44) {
        float xy[2];
        std::memcpy(xy, buffer->data.data() + at, sizeof xy);
        minX = std::min(minX, xy[0]);
        maxX = std::max(maxX, xy[0]);
        minY = std::min(minY, xy[1]);
        maxY = std::max(maxY, xy[1]);
    }
    const vnl::Value box = textlib::CallOn(f, model, vnl_var___get_bbox, {vnl::Value(), 0, 0, 0, 0});
    const double width = textlib::CallOn(f, model, vnl_var___get_width).Real();
    const double height = textlib::CallOn(f, model, vnl_var___get_height).Real();
    EXPECT_GE(minX, Call(vnl_fn_variable_struct_get, {box, "left"}).Real());
    EXPECT_LE(maxX, Call(vnl_fn_variable_struct_get, {box, "right"}).Real() + 1);
    EXPECT_GE(minY, Call(vnl_fn_variable_struct_get, {box, "top"}).Real());
    EXPECT_LE(maxY, Call(vnl_fn_variable_struct_get, {box, "bottom"}).Real() + 1);
    EXPECT_GT(maxX - minX, 0.75 * width) << "the letters fill most of the model's width";
    EXPECT_LE(maxX - minX, width);
    EXPECT_GT(maxY - minY, 0.5 * height);
    EXPECT_LE(maxY - minY, height);
}

}  // namespace text_library_pages_test
