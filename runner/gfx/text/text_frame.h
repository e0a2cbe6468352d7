// Text in a frame: a text laid out with its font, colour, alignment,
// wrapping and spacing and drawn at the origin of the current world space,
// cut to its frame through the stencil buffer when wrapping leaves lines
// outside it. What text elements on layers and the text tracks of sequences
// draw through. Main thread.
#pragma once

#include <cstdint>

struct FontEffects;

// A value of a clip entry that leaves its render state alone.
constexpr uint32_t TEXT_CLIP_NOT_SET = 0xCAFEBABE;
// The render states a clip level touches, in the order they are applied:
// stencil reference, stencil enable, stencil comparison, stencil pass
// operation, colour write mask, depth write, alpha test, alpha reference,
// alpha comparison.
constexpr int TEXT_CLIP_STATE_COUNT = 9;
extern const int kTextClipStates[TEXT_CLIP_STATE_COUNT];

// One clip level: a value for each state of kTextClipStates, or
// TEXT_CLIP_NOT_SET.
struct TextClipEntry {
    uint32_t values[TEXT_CLIP_STATE_COUNT];
};

// Sets every state of the entry that it sets, in kTextClipStates' order.
void TextClip_Apply(const TextClipEntry& entry);

// Draws text (UTF-8; nothing for null) at (0, 0) of the current world space
// in font (-1 or an unknown index: the built-in font), colour (0xBBGGRR)
// and alpha, laid out in a frame of frameWidth x frameHeight pixels with the
// alignment word (text_layout.h), wrapping and spacings; effects null for
// the font's own, baseline as GR_Text_DrawLayout takes it. A wrapped text
// that overflows the frame by more than 2 pixels either way is cut at the
// frame's right and bottom edges (the frame plus one pixel). The current
// font, draw colour and alpha are the same afterwards.
void Text_DrawInFrame(const char* text, int32_t font, uint32_t colour, float alpha, int32_t frameWidth,
                      int32_t frameHeight, int32_t align, bool wrap, int32_t wrapMode, float charSpacing,
                      float lineSpacing, float paragraphSpacing, const FontEffects* effects, bool baseline);

// The two halves of a clip level, which Text_DrawInFrame puts around the
// text it draws; levels nest. Begin: the first level saves the nine states
// and turns the stencil on; each level adds its entry and marks the frame in
// the stencil, then sets the states that draw only inside it. End: the frame
// marked again to take the level off the stencil, the list's first entry
// taken off and applied; the last level puts the nine states back.
void TextClip_Begin(int32_t frameWidth, int32_t frameHeight);
void TextClip_End(int32_t frameWidth, int32_t frameHeight);
// Clip levels open now (0 between draws).
int32_t TextClip_Depth();
