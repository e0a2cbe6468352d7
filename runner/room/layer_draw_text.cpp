// Text elements on the layer walk: the element's origin, scale, angle and
// position become the world matrix for the one draw of its text in its
// frame.
#include "runner/core/value_convert.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/text/text_frame.h"
#include "runner/gfx/text/text_layout.h"
#include "runner/room/layer.h"
#include "runner/room/layer_draw.h"

void Layer_DrawText(const GR_CullRect&, RoomLayer*, LayerTextElement* element) {
    if (element->text == nullptr) return;
    const int32_t frameWidth = Real_ClampToInt32(element->frameWidth);
    const int32_t frameHeight = Real_ClampToInt32(element->frameHeight);
    // The origin preset picks a point of a 3 x 3 grid over the text's box:
    // the frame when wrapping, else the text's own size.
    float ox = element->xorigin, oy = element->yorigin;
    if (element->origin != 0) {
        float boxWidth = float(frameWidth), boxHeight = float(frameHeight);
        if (!element->wrap) {
            GR_Text_MeasureWithFont(element->text, element->font, element->charSpacing, element->lineSpacing,
                                    element->paragraphSpacing, &boxWidth, &boxHeight);
        }
        ox += float(element->origin % 3) * boxWidth * 0.5f;
        oy += float(element->origin / 3) * boxHeight * 0.5f;
    }
    // Each factor only where it changes something; points are row vectors,
    // so the origin comes off first and the position goes on last.
    Matrix4 placement = Matrix_Identity();
    bool placed = false;
    auto then = [&](const Matrix4& factor) {
        Matrix_Product(&placement, placement, factor);
        placed = true;
    };
    if (ox != 0.0f || oy != 0.0f) then(Matrix_Translation(-ox, -oy));
    if (element->xscale != 1.0f || element->yscale != 1.0f) then(Matrix_Scaling(element->xscale, element->yscale));
    if (element->angle != 0.0f) {
        Matrix4 rotation;
        Matrix_BuildRotationZ(&rotation, element->angle);
        then(rotation);
    }
    if (element->x != 0.0f || element->y != 0.0f) then(Matrix_Translation(element->x, element->y));
    Matrix4 saved;
    if (placed) {
        GR_GetMatrix(MATRIX_WORLD, &saved);
        Matrix4 world;
        Matrix_Product(&world, placement, saved);
        GR_SetMatrix(MATRIX_WORLD, world);
    }
    const int32_t align = int32_t(element->halign) | (int32_t(element->valign) << 8);
    Text_DrawInFrame(element->text, element->font, uint32_t(element->blend), element->alpha, frameWidth,
                     frameHeight, align, element->wrap, element->wrapMode, element->charSpacing,
                     element->lineSpacing, element->paragraphSpacing, nullptr, false);
    if (placed) GR_SetMatrix(MATRIX_WORLD, saved);
}
