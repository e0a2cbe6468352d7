// The "Textures" window and its draw callbacks.
#include "runner/imgui/texture_view.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "runner/gfx/render_state.h"
#include "runner/gfx/texture_group.h"
#include "runner/gfx/texture_load_manager.h"
#include "runner/gfx/texture_table.h"

namespace {

// Shows one slot of the texture table at a power-of-two width, with a magnified tooltip under the
// mouse. Draw holds the manager's autoload off while DrawContent picks the slot, lists its facts
// and calls DrawImage for the image and again for the tooltip. DrawImage only records commands;
// the callbacks it queues run later, when the draw lists are rendered. They reach the window's
// saved states through a plain pointer, so the window has to stay alive until that frame is
// rendered.
constexpr float kFirstWidth = 500.0f;
constexpr float kFirstHeight = 400.0f;
// Checkerboard squares of the image and of the zoom tooltip.
constexpr float kSquare = 32.0f;
constexpr float kZoomSquare = 16.0f;
// The zoomed square's side in display pixels at zoom 0, and the tooltip's
// side per zoom step and at most.
constexpr float kZoomSource = 128.0f;
constexpr float kZoomSide = 64.0f;
constexpr float kZoomSideMost = 256.0f;

// Sampler filters and blend factors in the state table's numbering.
constexpr uint32_t kFilterPoint = 0;
constexpr uint32_t kBlendZero = 1;
constexpr uint32_t kBlendOne = 2;
constexpr uint32_t kBlendSourceAlpha = 5;

TextureViewSavedStates* Saved(const ImDrawCmd* command) {
    return static_cast<TextureViewSavedStates*>(command->UserCallbackData);
}

// Copies the states before it changes any, or Restore would put the point filters back as if they
// had been there before. The image and the tooltip share one struct, which works because each
// image's Restore runs before the next save; nesting two such pairs would lose the outer values.
void SaveAndPointSample(const ImDrawList*, const ImDrawCmd* command) {
    TextureViewSavedStates& saved = *Saved(command);
    saved.magFilter = RenderStateManager::GetSamplerState(0, SS_MAGFILTER);
    saved.minFilter = RenderStateManager::GetSamplerState(0, SS_MINFILTER);
    saved.blendEnable = RenderStateManager::GetRenderState(RS_BLENDENABLE);
    saved.separateAlpha = RenderStateManager::GetRenderState(RS_SEPALPHAENABLE);
    saved.sourceBlend = RenderStateManager::GetRenderState(RS_SRCBLEND);
    saved.destinationBlend = RenderStateManager::GetRenderState(RS_DESTBLEND);
    saved.sourceBlendAlpha = RenderStateManager::GetRenderState(RS_SRCBLENDALPHA);
    saved.destinationBlendAlpha = RenderStateManager::GetRenderState(RS_DESTBLENDALPHA);
    RenderStateManager::SetSamplerState(0, SS_MAGFILTER, kFilterPoint);
    RenderStateManager::SetSamplerState(0, SS_MINFILTER, kFilterPoint);
}

// The image's alpha multiplies the white drawn under it.
void AlphaOverWhite(const ImDrawList*, const ImDrawCmd*) {
    RenderStateManager::SetRenderState(RS_BLENDENABLE, 1);
    RenderStateManager::SetRenderState(RS_SEPALPHAENABLE, 1);
    // The colour becomes source times zero plus destination times source alpha. Over white, a
    // texel with alpha 0.25 shows as a 0.25 grey whatever its own colour is.
    RenderStateManager::SetRenderState(RS_SRCBLEND, kBlendZero);
    RenderStateManager::SetRenderState(RS_DESTBLEND, kBlendSourceAlpha);
    // The separate alpha factors, zero and one, leave the alpha already in the render target as it
    // was.
    RenderStateManager::SetRenderState(RS_SRCBLENDALPHA, kBlendZero);
    RenderStateManager::SetRenderState(RS_DESTBLENDALPHA, kBlendOne);
}

// Has to be queued after the image and with the same struct as SaveAndPointSample, so that
// whatever is drawn next finds the filters and blending it had before.
void Restore(const ImDrawList*, const ImDrawCmd* command) {
    const TextureViewSavedStates& saved = *Saved(command);
    RenderStateManager::SetRenderState(RS_BLENDENABLE, saved.blendEnable);
    RenderStateManager::SetRenderState(RS_SEPALPHAENABLE, saved.separateAlpha);
    RenderStateManager::SetRenderState(RS_SRCBLEND, saved.sourceBlend);
    RenderStateManager::SetRenderState(RS_DESTBLEND, saved.destinationBlend);
    RenderStateManager::SetRenderState(RS_SRCBLENDALPHA, saved.sourceBlendAlpha);
    RenderStateManager::SetRenderState(RS_DESTBLENDALPHA, saved.destinationBlendAlpha);
    RenderStateManager::SetSamplerState(0, SS_MAGFILTER, saved.magFilter);
    RenderStateManager::SetSamplerState(0, SS_MINFILTER, saved.minFilter);
}

ImU32 Opaque(const float rgb[3]) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(rgb[0], rgb[1], rgb[2], 1.0f));
}

// Squares of the side over the rectangle, starting with light at its
// corner; only the rows and columns inside the clip rectangle are drawn.
void Checkerboard(ImDrawList* list, ImVec2 min, ImVec2 max, float side, ImU32 lightColour, ImU32 darkColour) {
    const ImVec2 clipMin = list->GetClipRectMin();
    const ImVec2 clipMax = list->GetClipRectMax();
    const float top = std::max(min.y, clipMin.y), bottom = std::min(max.y, clipMax.y);
    const float left = std::max(min.x, clipMin.x), right = std::min(max.x, clipMax.x);
    if (bottom <= top || right <= left) return;
    // Skips straight to the first visible row. With min.y at 100, a clip top of 170 and a side of
    // 32, 70 / 32 truncates to row 2, whose top edge is at 164. The value is never negative here,
    // so truncation rounds down.
    const int32_t firstRow = int32_t((top - min.y) / side);
    const int32_t firstColumn = int32_t((left - min.x) / side);
    for (int32_t row = firstRow; min.y + float(row) * side < bottom; ++row) {
        const float y0 = min.y + float(row) * side;
        for (int32_t column = firstColumn; min.x + float(column) * side < right; ++column) {
            const float x0 = min.x + float(column) * side;
            // The parity counts from the image's corner and not from the clip edge, so the pattern
            // stays fixed to the image while the window scrolls.
            const ImU32 colour = ((row + column) & 1) == 0 ? lightColour : darkColour;
            // Squares at the right and bottom are cut at max, so the board does not stick out when
            // the size is no multiple of the side.
            list->AddRectFilled(ImVec2(x0, y0), ImVec2(std::min(x0 + side, max.x), std::min(y0 + side, max.y)),
                                colour);
        }
    }
}

}  // namespace

int32_t TextureView_DisplayWidth(float contentWidth) {
    const float limit = contentWidth - 1.0f;
    // Written as a negated test so that a NaN width also gives 0. A content width below 2 has no
    // fitting power of two.
    if (!(limit >= 1.0f)) return 0;
    // For a content width of 500 the limit is 499, and the doubling stops at 256 because 512 would
    // exceed it. The cap at 1 << 24 ends the loop for a huge or infinite width before the integer
    // can overflow.
    int32_t width = 1;
    while (float(width) * 2.0f <= limit && width < (1 << 24)) width *= 2;
    return width;
}

VNTextureView::VNTextureView(const char* titleText, uint32_t bit) : VNDebugWindowBase(titleText, bit) {}

void VNTextureView::DrawImage(void* texture, float width, float height, float u0, float v0, float u1, float v1,
                              float square) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + width, min.y + height);
    // The command stores the address and not a copy, which is why the struct is a member of the
    // window and not a local.
    list->AddCallback(SaveAndPointSample, &saved);
    if (grid) Checkerboard(list, min, max, square, Opaque(light), Opaque(dark));
    if (drawAlpha) {
        // Alpha mode needs a plain white destination to multiply, so this covers the checkerboard.
        // The blend callback follows it, since the white itself has to be drawn with the ordinary
        // blending.
        list->AddRectFilled(min, max, 0xffffffff);
        list->AddCallback(AlphaOverWhite, &saved);
    }
    list->AddImage(texture, min, max, ImVec2(u0, v0), ImVec2(u1, v1));
    list->AddCallback(Restore, &saved);
    // Draw list calls take no layout space. The dummy item reserves the image's area, moves the
    // cursor past it and is the item DrawContent tests for hovering.
    ImGui::Dummy(ImVec2(width, height));
}

void VNTextureView::DrawContent() {
    const int32_t count = GR_Texture_SlotCount();
    // The table may have fewer slots than when the index was chosen. The inner max keeps the upper
    // bound at 0 for an empty table, because std::clamp needs a bound that is not below the lower
    // one.
    textureIndex = std::clamp(textureIndex, 0, std::max(count - 1, 0));
    ImGui::Columns(2);
    ImGui::TextUnformatted("Texture Index");
    ImGui::NextColumn();
    ImGui::SliderInt("##1", &textureIndex, 0, std::max(count - 1, 0), "%d");
    ImGui::NextColumn();
    TextureEntry* entry = count > 0 ? GR_Texture_Get(textureIndex, false, false, false, false) : nullptr;
    if (entry != nullptr) {
        const TextureGroup* group = TextureGroup_Get(entry->group);
        ImGui::TextUnformatted("width");
        ImGui::NextColumn();
        ImGui::Text("%d", int32_t(entry->width));
        ImGui::NextColumn();
        ImGui::TextUnformatted("height");
        ImGui::NextColumn();
        ImGui::Text("%d", int32_t(entry->height));
        ImGui::NextColumn();
        ImGui::TextUnformatted("group");
        ImGui::NextColumn();
        ImGui::TextUnformatted(group != nullptr ? group->name.c_str() : "<unknown>");
        ImGui::NextColumn();
        ImGui::TextUnformatted("index in group");
        ImGui::NextColumn();
        ImGui::Text("%d", entry->groupTextureNumber);
        ImGui::NextColumn();
        ImGui::TextUnformatted("num mips");
        ImGui::NextColumn();
        ImGui::Text("%d", entry->mipLevels);
        ImGui::NextColumn();
    }
    ImGui::Columns(1);
    ImGui::Checkbox("Grid Enable", &grid);
    ImGui::SameLine();
    constexpr ImGuiColorEditFlags kColourFlags = ImGuiColorEditFlags_NoInputs;
    ImGui::ColorEdit3("dark", dark, kColourFlags);
    ImGui::SameLine();
    ImGui::ColorEdit3("light", light, kColourFlags);
    ImGui::SameLine();
    ImGui::Checkbox("Draw Alpha Enable", &drawAlpha);
    ImGui::SameLine();
    ImGui::Checkbox("Tooltip Zoom Enable", &tooltipZoom);
    ImGui::TextUnformatted("zoom");
    ImGui::SameLine();
    ImGui::SliderInt("##2", &zoom, 1, 5);
    // ImGui lets a value typed into a slider with Ctrl+click leave the slider's range, so the zoom
    // is clamped again before it serves as an exponent below.
    zoom = std::clamp(zoom, 1, 5);

    if (entry == nullptr || entry->texture == nullptr) {
        ImGui::TextUnformatted("texture is NULL");
        return;
    }
    const float displayWidth = float(TextureView_DisplayWidth(ImGui::GetContentRegionAvail().x));
    // Guards the division in the next step and drops the image when the window is too narrow for
    // even one pixel.
    if (entry->width <= 0 || displayWidth <= 0.0f) return;
    // Keeps the texture's proportions: 1024 x 512 shown 256 wide becomes 128 high.
    const float displayHeight = float(entry->height) * displayWidth / float(entry->width);
    // Taken before DrawImage, which moves the cursor on; the mouse position below is measured from
    // this corner.
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    DrawImage(entry->texture, displayWidth, displayHeight, 0.0f, 0.0f, 1.0f, 1.0f, kSquare);
    DebugOverlay_RememberItemRect("texture image");
    if (!tooltipZoom || !ImGui::IsItemHovered()) return;

    // The square around the mouse, kept inside the image.
    const float steps = std::ldexp(1.0f, zoom);
    // Each zoom step halves the square: 64 pixels at zoom 1, 4 at zoom 5. Limiting it to the
    // displayed image keeps the upper bounds of the two clamps below from going negative.
    const float side = std::min({kZoomSource / steps, displayWidth, displayHeight});
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // Centres the square on the mouse, then pushes it back inside. With a 256 wide image and a
    // side of 64, a mouse 10 pixels in gives -22, clamped to 0, and one 250 pixels in gives 218,
    // clamped to 192.
    const float x = std::clamp(mouse.x - corner.x - side / 2, 0.0f, displayWidth - side);
    const float y = std::clamp(mouse.y - corner.y - side / 2, 0.0f, displayHeight - side);
    // The tooltip is 128 pixels wide at zoom 1 and 256 from zoom 2 on. After that only the
    // shrinking source square adds magnification, from 2 times at zoom 1 to 64 times at zoom 5.
    const float shown = std::min(kZoomSide * steps, kZoomSideMost);
    ImGui::BeginTooltip();
    // Dividing by the displayed size turns pixels into texture coordinates: a square from 192 to
    // 256 in a 256 wide image covers 0.75 to 1.
    DrawImage(entry->texture, shown, shown, x / displayWidth, y / displayHeight, (x + side) / displayWidth,
              (y + side) / displayHeight, kZoomSquare);
    ImGui::EndTooltip();
}

void VNTextureView::Draw() {
    // Looking at textures loads none of them.
    TextureLoadManager* manager = TextureLoadManager::Get();
    const bool autoload = manager != nullptr && manager->autoload;
    if (manager != nullptr) manager->autoload = false;
    ImGui::SetNextWindowSize(ImVec2(kFirstWidth, kFirstHeight), ImGuiCond_Once);
    if (ImGui::Begin("Textures", &open)) DrawContent();
    EndWindow();
    ImGui::End();
    // Has to be reached however the drawing went, which is why the early returns sit in
    // DrawContent and not in this method.
    if (manager != nullptr) manager->autoload = autoload;
}
