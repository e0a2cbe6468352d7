// Text in a frame and its stencil clip levels. One level writes its number
// n into the stencil over the frame, draws the text only where the stencil
// is at least n (equal to it when nested), raising it under the glyphs, and
// then sets the frame's pixels that still hold n back to 0. Comparisons and
// stencil operations are numbered as the render state table takes them
// (comparison 3 equal, 4 less or equal, 5 greater; operation 2 zero,
// 3 replace, 7 increment).
#include "runner/gfx/text/text_frame.h"

#include <vector>

#include "runner/gfx/batch.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/text/text_draw.h"
#include "runner/gfx/text/text_layout.h"
#include "runner/gfx/text/text_lines.h"
#include "runner/gfx/text_state.h"
#include "runner/gfx/vertex_format.h"
#include "runner/gfx/viewport.h"

const int kTextClipStates[TEXT_CLIP_STATE_COUNT] = {
    RS_STENCILREF,   RS_STENCILENABLE,  RS_STENCILFUNC,     RS_STENCILPASS,  RS_COLORWRITEENABLE,
    RS_ZWRITEENABLE, RS_ALPHATESTENABLE, RS_ALPHATESTREF, RS_ALPHATESTFUNC,
};

namespace {

// Positions in kTextClipStates.
enum : int { kRef, kEnable, kFunc, kPass, kColourWrite, kDepthWrite, kAlphaTest, kAlphaRef, kAlphaFunc };

constexpr uint32_t kCompareEqual = 3, kCompareLessEqual = 4, kCompareGreater = 5;
constexpr uint32_t kStencilZero = 2, kStencilReplace = 3, kStencilIncrement = 7;

// The open levels, oldest first, and the nine states as they were when the
// first of them opened.
std::vector<TextClipEntry>& Clips() {
    static std::vector<TextClipEntry> clips;
    return clips;
}
uint32_t g_saved[TEXT_CLIP_STATE_COUNT] = {};

void Set(int position, uint32_t value) { RenderStateManager::SetRenderState(kTextClipStates[position], value); }

bool SavedAlphaTestOff() { return g_saved[kAlphaTest] == 0; }

// Alpha test on, passing every pixel above alpha 0 (the frame quad's).
void AlphaTestForFrame() {
    Set(kAlphaTest, 1);
    Set(kAlphaRef, 0);
    Set(kAlphaFunc, kCompareGreater);
}

// The frame plus one pixel, in white, as a strip at the 2-D depth.
void DrawFrameQuad(int32_t frameWidth, int32_t frameHeight) {
    struct Vertex {
        float x, y, z;
        uint32_t colour;
    };
    static_assert(sizeof(Vertex) == VERTEX_FORMAT_POS_COLOUR, "format 16 layout");
    const float right = float(frameWidth) + 1.0f, bottom = float(frameHeight) + 1.0f, z = GR_GetDepth();
    auto* v = static_cast<Vertex*>(GR_AllocVerts(PRIM_TRIANGLESTRIP, nullptr, VERTEX_FORMAT_POS_COLOUR, 4));
    if (v != nullptr) {
        v[0] = {0.0f, 0.0f, z, 0xFFFFFFFFu};
        v[1] = {0.0f, bottom, z, 0xFFFFFFFFu};
        v[2] = {right, 0.0f, z, 0xFFFFFFFFu};
        v[3] = {right, bottom, z, 0xFFFFFFFFu};
    }
    GR_FlushVerts();
}

// Puts the draw colour word, alpha and font back as they were made.
class DrawStateGuard {
public:
    DrawStateGuard() : font_(GR_Text_GetFont()), word_(Draw_GetColourWord()), alpha_(Draw_GetAlpha()) {}
    ~DrawStateGuard() {
        GR_Text_SetFont(font_);
        Draw_SetAlpha(alpha_);
        Draw_SetColourWord(word_);
    }
    DrawStateGuard(const DrawStateGuard&) = delete;
    DrawStateGuard& operator=(const DrawStateGuard&) = delete;

private:
    int32_t font_;
    uint32_t word_;
    float alpha_;
};

}  // namespace

void TextClip_Apply(const TextClipEntry& entry) {
    for (int i = 0; i < TEXT_CLIP_STATE_COUNT; ++i) {
        if (entry.values[i] != TEXT_CLIP_NOT_SET) Set(i, entry.values[i]);
    }
}

int32_t TextClip_Depth() { return int32_t(Clips().size()); }

void TextClip_Begin(int32_t frameWidth, int32_t frameHeight) {
    std::vector<TextClipEntry>& clips = Clips();
    if (clips.empty()) {
        for (int i = 0; i < TEXT_CLIP_STATE_COUNT; ++i) {
            g_saved[i] = RenderStateManager::GetRenderState(kTextClipStates[i]);
        }
        Set(kEnable, 1);
    }
    const uint32_t level = uint32_t(clips.size()) + 1;
    TextClipEntry entry;
    for (uint32_t& value : entry.values) value = TEXT_CLIP_NOT_SET;
    entry.values[kRef] = level;
    entry.values[kFunc] = kCompareGreater;
    entry.values[kPass] = kStencilReplace;
    entry.values[kColourWrite] = 0;
    entry.values[kDepthWrite] = 0;
    Set(kRef, level);
    TextClip_Apply(entry);
    clips.push_back(entry);
    if (SavedAlphaTestOff()) AlphaTestForFrame();
    DrawFrameQuad(frameWidth, frameHeight);
    // The text: drawn where the stencil holds the level (or more, for the
    // outermost), raising it under the glyphs.
    Set(kPass, kStencilIncrement);
    Set(kFunc, clips.size() < 2 ? kCompareLessEqual : kCompareEqual);
    const bool outermost = clips.size() <= 1;
    Set(kColourWrite, outermost ? g_saved[kColourWrite] : 0);
    Set(kDepthWrite, outermost ? g_saved[kDepthWrite] : 0);
    if (SavedAlphaTestOff()) {
        Set(kAlphaTest, 0);
        Set(kAlphaRef, g_saved[kAlphaRef]);
        Set(kAlphaFunc, g_saved[kAlphaFunc]);
    }
}

void TextClip_End(int32_t frameWidth, int32_t frameHeight) {
    std::vector<TextClipEntry>& clips = Clips();
    if (clips.empty()) return;
    if (SavedAlphaTestOff()) AlphaTestForFrame();
    Set(kPass, kStencilZero);
    Set(kFunc, kCompareEqual);
    Set(kColourWrite, 0);
    Set(kDepthWrite, 0);
    DrawFrameQuad(frameWidth, frameHeight);
    const TextClipEntry first = clips.front();
    clips.erase(clips.begin());
    TextClip_Apply(first);
    if (clips.empty()) {
        for (int i = 0; i < TEXT_CLIP_STATE_COUNT; ++i) Set(i, g_saved[i]);
    }
}

void Text_DrawInFrame(const char* text, int32_t font, uint32_t colour, float alpha, int32_t frameWidth,
                      int32_t frameHeight, int32_t align, bool wrap, int32_t wrapMode, float charSpacing,
                      float lineSpacing, float paragraphSpacing, const FontEffects* effects, bool baseline) {
    if (text == nullptr) return;
    const DrawStateGuard restore;
    GR_Text_SetFont(font);
    Draw_SetColour(colour);
    Draw_SetAlpha(alpha);
    GR_Text_SelectFont();
    TextLineList lines;
    float width = 0.0f, height = 0.0f;
    GR_Text_Layout(text, &lines, frameWidth, frameHeight, align, wrap, wrapMode, charSpacing, lineSpacing,
                   paragraphSpacing, &width, &height);
    const bool clip =
        wrap && (width > float(frameWidth) + 2.0f || height > float(frameHeight) + 2.0f);
    if (clip) TextClip_Begin(frameWidth, frameHeight);
    GR_Text_DrawLayout(0.0f, 0.0f, lines, charSpacing, effects, baseline);
    if (clip) TextClip_End(frameWidth, frameHeight);
}
