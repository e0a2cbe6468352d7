// The layout rules of each UI-layer element kind: the natural size it
// offers a leaf node, and where its room element goes in the box (anchor
// point, stretch with the aspect ratio kept, tiling area, clip rectangle,
// text wrap width and frame, instance scales and position).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/room.h"
#include "runner/core/value_convert.h"
#include "runner/gfx/text/font_table.h"
#include "runner/gfx/text/text_layout.h"
#include "runner/room/layer.h"
#include "runner/sprite/sprite.h"
#include "runner/ui/ui_layer.h"
#include "runner/ui/ui_layer_layout.h"

namespace vn::uilayer {

namespace {

// Answers the flex engine's size questions for each element kind and then writes the finished box
// into the matching room element. Measure works out a natural size and, except for wrapped text,
// passes it through UILayer_FitSize; ApplyLayout runs after the layout and sets position, scale
// and clip. Both start from the stored data of the UI element, which ApplyLayout does not change,
// so repeated layouts do not add up. The helpers at the top hold the shared rules for stretching,
// aspect ratio and clipping.
bool Stretched(const FlexElementProperties& flex) { return flex.flexStretchWidth || flex.flexStretchHeight; }

// Boxes are inclusive, so one is added: left 10 and right 19 make a width of 10.
float BoxWidth(const LayoutRect& box) { return box.right - box.left + 1.0f; }
float BoxHeight(const LayoutRect& box) { return box.bottom - box.top + 1.0f; }

// The room element of a UI element when it is of the kind, else null; an
// element that script code destroyed (waiting for removal) counts as gone.
template <typename T, int32_t Kind>
T* RoomElementOf(const UILayerElement& ui) {
    // The kind is compared before the cast because static_cast checks nothing at run time.
    LayerElement* element = ui.RoomElement();
    return element != nullptr && element->kind == Kind ? static_cast<T*>(element) : nullptr;
}

// The keep-aspect rule on a target (w, h) for ratio r = width / height: the
// stretched dimensions give way so that the target keeps the ratio. A ratio
// that is not a positive number leaves the target as it is.
void KeepAspect(const FlexElementProperties& flex, float ratio, float* w, float* h) {
    // Written as a negated test so that NaN, which 0 / 0 gives for an empty natural size, is
    // caught too. A zero height alone gives infinity, which the second test catches.
    if (!(ratio > 0.0f) || !std::isfinite(ratio)) return;
    // With both dimensions stretched the larger one shrinks, so the target fits inside the box.
    // For a 200 x 100 box, ratio 1 gives 100 x 100 and ratio 4 gives 200 x 50. With one stretched
    // dimension, the other follows it and may go past the box.
    if (flex.flexStretchWidth && flex.flexStretchHeight) {
        if (*w > *h * ratio) {
            *w = *h * ratio;
        } else {
            *h = *w / ratio;
        }
    } else if (flex.flexStretchHeight) {
        *w = *h * ratio;
    } else if (flex.flexStretchWidth) {
        *h = *w / ratio;
    }
}

// The stretched target of a natural size (nw, nh) in a box, with the
// keep-aspect rule when asked.
void StretchTarget(const FlexElementProperties& flex, const LayoutRect& box, float nw, float nh, float* w, float* h) {
    *w = flex.flexStretchWidth ? BoxWidth(box) : nw;
    *h = flex.flexStretchHeight ? BoxHeight(box) : nh;
    // The ratio comes from the scaled natural size. If just one scale is negative the ratio is
    // negative as well, and KeepAspect leaves the target alone.
    if (flex.flexStretchKeepAspect) KeepAspect(flex, nw / nh, w, h);
}

// The element's clip rectangle set to the clip while clipping; otherwise
// left as it is. The rectangle is made on first use.
void CopyClip(LayerElement* element, const LayoutRect& clip, bool clipping) {
    if (!clipping) return;
    // The element owns the array, and later layouts overwrite the same four floats in the order
    // left, top, right, bottom.
    if (element->clip == nullptr) element->clip.reset(new float[4]);
    element->clip[0] = clip.left;
    element->clip[1] = clip.top;
    element->clip[2] = clip.right;
    element->clip[3] = clip.bottom;
}

// The size of a sprite drawn at |scale| and turned by -angle about its
// scaled origin: the width and height of the turned bounds.
YGSize TurnedSpriteSize(const CSprite& sprite, float scaleX, float scaleY, float angle) {
    // Absolute scales are used because a mirrored sprite takes up as much room as an unmirrored
    // one.
    const float sx = std::fabs(scaleX), sy = std::fabs(scaleY);
    // The frame is inclusive, hence the - 1 here and the + 1 in the result: a sprite 32 wide at
    // scale 2 spans 0 to 63 and, unturned, measures 64 again.
    const LayoutRect frame{0.0f, 0.0f, float(sprite.width) * sx - 1.0f, float(sprite.height) * sy - 1.0f};
    const LayoutRect turned = RotateRectBounds(frame, float(sprite.originX) * sx, float(sprite.originY) * sy, -angle);
    return YGSize{turned.right - turned.left + 1.0f, turned.bottom - turned.top + 1.0f};
}

void Answer(YGSize size, float* width, float* height) {
    *width = size.width;
    *height = size.height;
}

}  // namespace

// ---- sprites

void UILayerSpriteGraphic::Measure(YGNodeConstRef node, float availableWidth, float availableHeight, float* width,
                                   float* height) {
    // Uses the asset index in the data, so a size can be given before a room element exists. An
    // unknown sprite measures as zero.
    const CSprite* sprite = Sprite_Get(data.assetIndex);
    const YGSize natural = sprite != nullptr ? TurnedSpriteSize(*sprite, data.scaleX, data.scaleY, data.angle)
                                             : YGSize{0.0f, 0.0f};
    Answer(UILayer_FitSize(node, availableWidth, availableHeight, data.flex, natural), width, height);
}

// Without a live sprite element there is nothing to place, and the call does nothing.
void UILayerSpriteGraphic::ApplyLayout(const LayoutRect& box, const LayoutRect& clip, bool clipping) {
    auto* e = RoomElementOf<LayerSpriteElement, LAYER_ELEMENT_SPRITE>(*this);
    if (e == nullptr) return;
    const LayoutPoint at = Align_OriginInRect(box, data.offsetX, data.offsetY, data.flex);
    e->x = at.x;
    e->y = at.y;
    // The sprite is looked up only for stretching, and from the room element, whose sprite may
    // differ from the one in the data. Without stretching the element's scales are left as they
    // are.
    const CSprite* sprite = Stretched(data.flex) ? Sprite_Get(e->sprite) : nullptr;
    // Both sizes are divisors below, so a sprite with a zero side keeps its scales.
    if (sprite != nullptr && sprite->width > 0 && sprite->height > 0) {
        const float sw = float(sprite->width), sh = float(sprite->height);
        float w = 0.0f, h = 0.0f;
        StretchTarget(data.flex, box, sw * data.scaleX, sh * data.scaleY, &w, &h);
        // The target is in pixels and is turned back into a scale: a sprite 32 wide stretched to a
        // box of 96 gets 3. An unstretched side comes back to its stored scale, unless the aspect
        // rule changes it.
        e->xscale = w / sw;
        e->yscale = h / sh;
    }
    // The tiling area is set to the whole box on every layout, whether or not the element tiles at
    // present.
    e->tileLeft = box.left;
    e->tileTop = box.top;
    e->tileWidth = BoxWidth(box);
    e->tileHeight = BoxHeight(box);
    // The tiling flags are taken from the room element and not from the data.
    const bool tileH = e->tileHorizontally, tileV = e->tileVertically;
    if (clipping) {
        // A tiled axis is cut to the part of the box inside the clip, so tiles do not run past the
        // box: a box from 50 to 249 in a clip from 0 to 199 leaves 50 to 199. An axis that is not
        // tiled keeps the full clip.
        LayoutRect narrowed = clip;
        if (tileH) {
            narrowed.left = std::max(box.left, clip.left);
            narrowed.right = std::min(clip.right, box.right);
        }
        if (tileV) {
            narrowed.top = std::max(box.top, clip.top);
            narrowed.bottom = std::min(clip.bottom, box.bottom);
        }
        CopyClip(e, narrowed, true);
    } else if (tileH || tileV) {
        // Even when nothing clips, tiles must end at the box. The other axis takes the bounds of
        // the rectangle passed in, and true is given to CopyClip so that it stores the result.
        const LayoutRect tiled{tileH ? box.left : clip.left, tileV ? box.top : clip.top,
                               tileH ? box.right : clip.right, tileV ? box.bottom : clip.bottom};
        CopyClip(e, tiled, true);
    }
}

// Changes the stored offset only; the room element moves at the next ApplyLayout.
void UILayerSpriteGraphic::MoveOffset(bool y, float delta) { (y ? data.offsetY : data.offsetX) += delta; }

void UILayerSpriteGraphic::SetScale(bool y, float value) { (y ? data.scaleY : data.scaleX) = value; }

// ---- sequences

namespace {

// The size comes from a service that may not be set. False means that no size is known, and
// callers must then not use the outputs.
bool SequenceSize(int32_t sequence, float* width, float* height) {
    const UILayerServices& services = UILayer_Services();
    return services.sequenceSize != nullptr && services.sequenceSize(sequence, width, height);
}

}  // namespace

void UILayerSequenceGraphic::Measure(YGNodeConstRef node, float availableWidth, float availableHeight, float* width,
                                     float* height) {
    YGSize natural{0.0f, 0.0f};
    // Zeroed again because the service may have written one of the values before it returned
    // false.
    if (!SequenceSize(data.assetIndex, &natural.width, &natural.height)) natural = YGSize{0.0f, 0.0f};
    Answer(UILayer_FitSize(node, availableWidth, availableHeight, data.flex, natural), width, height);
}

void UILayerSequenceGraphic::ApplyLayout(const LayoutRect& box, const LayoutRect& clip, bool clipping) {
    auto* e = RoomElementOf<LayerSequenceElement, LAYER_ELEMENT_SEQUENCE>(*this);
    if (e == nullptr) return;
    const LayoutPoint at = Align_OriginInRect(box, data.offsetX, data.offsetY, data.flex);
    // The sequence instance takes a placement change at its next update.
    if (e->x != at.x || e->y != at.y) e->changeMask |= SEQUENCE_CHANGE_POSITION;
    // Stored after the comparison above, which needs the old position to tell whether the sequence
    // has to be notified.
    e->x = at.x;
    e->y = at.y;
    float sw = 0.0f, sh = 0.0f;
    // The size is asked for only when it is needed. If it is unknown, the scales and their change
    // flag stay untouched.
    if (Stretched(data.flex) && SequenceSize(data.assetIndex, &sw, &sh)) {
        float w = 0.0f, h = 0.0f;
        StretchTarget(data.flex, box, sw, sh, &w, &h);
        const float xscale = w / sw, yscale = h / sh;
        // The flag is raised only for a real difference, so laying out again with the same box
        // causes no scale update.
        if (e->xscale != xscale || e->yscale != yscale) e->changeMask |= SEQUENCE_CHANGE_SCALE;
        e->xscale = xscale;
        e->yscale = yscale;
    }
    CopyClip(e, clip, clipping);
}

void UILayerSequenceGraphic::MoveOffset(bool y, float delta) { (y ? data.offsetY : data.offsetX) += delta; }

void UILayerSequenceGraphic::SetScale(bool y, float value) { (y ? data.scaleY : data.scaleX) = value; }

// ---- texts

void UILayerTextItem::GetTextSize(float availableWidth, float* width, float* height) {
    *width = 0.0f;
    *height = 0.0f;
    // The text is measured as the room element holds it, with its present font and spacings.
    // Without that element the size stays 0 x 0.
    const auto* e = RoomElementOf<LayerTextElement, LAYER_ELEMENT_TEXT>(*this);
    if (e == nullptr) return;
    MeasureKey key;
    key.font = e->font;
    // The font record is part of the key beside the index, so an entry does not match once the
    // same index leads to another record.
    key.fontRecord = Font_Get(e->font);
    key.wrap = data.textWrap;
    key.wrapMode = e->wrapMode;
    key.charSpacing = e->charSpacing;
    key.lineSpacing = e->lineSpacing;
    key.paragraphSpacing = e->paragraphSpacing;
    // The width enters the key only for wrapped text; unwrapped text does not depend on the space
    // offered.
    if (data.textWrap) {
        float wrapWidth = data.textFrameWidth;
        // The wrap width is in unscaled text units, so the space is divided by the scale: 300
        // available at scale 2 wraps at 150. A scale of 0 would divide by zero, so the space is
        // then used as it is.
        if (data.flex.flexStretchWidth)
            wrapWidth = data.textScaleX != 0.0f ? availableWidth / data.textScaleX : availableWidth;
        key.wrapWidth = Real_ClampToInt32(double(wrapWidth));
    }
    const char* text = e->text != nullptr ? e->text : "";
    if (measuredText_ != text) {
        measuredText_.assign(text);
        measuredCount_ = 0;
    }
    const Measured* found = nullptr;
    for (int i = 0; i < measuredCount_ && found == nullptr; ++i) {
        if (measured_[i].key == key) found = &measured_[i];
    }
    if (found == nullptr) {
        Measured& slot = measured_[measuredNext_];
        measuredNext_ = (measuredNext_ + 1) % kMeasuredKept;
        measuredCount_ = std::min(measuredCount_ + 1, kMeasuredKept);
        slot.key = key;
        if (key.wrap) {
            GR_Text_MeasureWrappedWithFont(text, key.font, key.wrapWidth, true, key.wrapMode, key.charSpacing,
                                           key.lineSpacing, key.paragraphSpacing, &slot.width, &slot.height);
        } else {
            GR_Text_MeasureWithFont(text, key.font, key.charSpacing, key.lineSpacing, key.paragraphSpacing,
                                    &slot.width, &slot.height);
        }
        // The slot holds the unscaled size; the text scales are applied below, to the values
        // handed out.
        found = &slot;
    }
    *width = found->width * data.textScaleX;
    *height = found->height * data.textScaleY;
}

void UILayerTextItem::Measure(YGNodeConstRef node, float availableWidth, float availableHeight, float* width,
                              float* height) {
    YGSize natural{0.0f, 0.0f};
    GetTextSize(availableWidth, &natural.width, &natural.height);
    // Wrapped text skips the fitting, as its width limit has already gone into the measurement.
    if (!data.textWrap) natural = UILayer_FitSize(node, availableWidth, availableHeight, data.flex, natural);
    Answer(natural, width, height);
}

void UILayerTextItem::ApplyLayout(const LayoutRect& box, const LayoutRect& clip, bool clipping) {
    auto* e = RoomElementOf<LayerTextElement, LAYER_ELEMENT_TEXT>(*this);
    if (e == nullptr) return;
    const FlexElementProperties& flex = data.flex;
    float nw = 0.0f, nh = 0.0f;
    // The box width is passed as the space available, so wrapped text with a stretched width
    // breaks its lines at the box.
    GetTextSize(BoxWidth(box), &nw, &nh);
    // Wrapped text is not enlarged by stretching. It keeps its own scales, and the box size
    // reaches it through the frame further down.
    if (data.textWrap || !Stretched(flex)) {
        e->xscale = data.textScaleX;
        e->yscale = data.textScaleY;
    } else if (nw != 0.0f && nh != 0.0f) {
        // An empty text has no size to stretch from: its scales stay.
        float w = 0.0f, h = 0.0f;
        StretchTarget(flex, box, nw, nh, &w, &h);
        // The natural width already contains the text scale, so the scale is multiplied back in.
        // Text 100 wide at scale 2 measures 200, and a box of 300 gives 300 * 2 / 200 = 3. With
        // the aspect kept, either side may have changed, so both scales are set.
        if (flex.flexStretchWidth || flex.flexStretchKeepAspect) e->xscale = w * data.textScaleX / nw;
        if (flex.flexStretchHeight || flex.flexStretchKeepAspect) e->yscale = h * data.textScaleY / nh;
    }
    const LayoutPoint at = Align_OriginInRect(box, data.textOffsetX, data.textOffsetY, flex);
    e->x = at.x;
    e->y = at.y;
    // Must come after the scales are set, because the frame is in unscaled units: a box of 300 at
    // scale 3 gives a frame of 100.
    e->frameWidth = flex.flexStretchWidth ? BoxWidth(box) / e->xscale : data.textFrameWidth;
    e->frameHeight = flex.flexStretchHeight ? BoxHeight(box) / e->yscale : data.textFrameHeight;
    CopyClip(e, clip, clipping);
}

void UILayerTextItem::MoveOffset(bool y, float delta) { (y ? data.textOffsetY : data.textOffsetX) += delta; }

void UILayerTextItem::SetScale(bool y, float value) { (y ? data.textScaleY : data.textScaleX) = value; }

// ---- instances

void UILayerInstance::Measure(YGNodeConstRef node, float availableWidth, float availableHeight, float* width,
                              float* height) {
    // The sprite is taken from the placed instance, since the element data names only an object.
    // Until an instance is placed, or if it has no sprite, the size is zero.
    const CInstance* instance = placedInstanceId >= 0 ? Instance_FindById(placedInstanceId) : nullptr;
    const CSprite* sprite = instance != nullptr ? Sprite_Get(instance->spriteIndex) : nullptr;
    const YGSize natural = sprite != nullptr ? TurnedSpriteSize(*sprite, data.instanceScaleX, data.instanceScaleY,
                                                                data.instanceAngle)
                                             : YGSize{0.0f, 0.0f};
    Answer(UILayer_FitSize(node, availableWidth, availableHeight, data.flex, natural), width, height);
}

void UILayerInstance::ApplyLayout(const LayoutRect& box, const LayoutRect& clip, bool clipping) {
    CRoom* room = Room_Current;
    if (room == nullptr) return;
    auto* e = RoomElementOf<LayerInstanceElement, LAYER_ELEMENT_INSTANCE>(*this);
    if (e == nullptr) {
        // The instance may have moved to another element (a layer change).
        e = placedInstanceId >= 0 ? room->instanceElementMap.Get(placedInstanceId) : nullptr;
        if (e == nullptr || e->kind != LAYER_ELEMENT_INSTANCE) return;
        // The link is renewed in both directions, so the next layout finds the element directly.
        roomElementId = e->id;
        e->uiElement = this;
    }
    CInstance* instance = e->instance;
    if (instance == nullptr) return;
    const FlexElementProperties& flex = data.flex;
    const bool keep = flex.flexStretchKeepAspect;
    const float bw = BoxWidth(box), bh = BoxHeight(box);
    // Local copies, because the centring below shifts them; shifting the stored offsets would move
    // the instance further at each layout.
    float sx = data.instanceOffsetX, sy = data.instanceOffsetY;
    const CSprite* sprite = Sprite_Get(instance->spriteIndex);
    float nw = 0.0f, nh = 0.0f;
    if (sprite != nullptr) {
        // Measured at scale 1, unlike in Measure, because the scales below are the box size
        // divided by this size.
        const LayoutRect frame{0.0f, 0.0f, float(sprite->width) - 1.0f, float(sprite->height) - 1.0f};
        const LayoutRect turned =
            RotateRectBounds(frame, float(sprite->originX), float(sprite->originY), -data.instanceAngle);
        nw = turned.right - turned.left + 1.0f;
        nh = turned.bottom - turned.top + 1.0f;
    }
    // A sprite with no area has nothing to stretch: the scales stay.
    const bool sized = sprite != nullptr && nw > 0.0f && nh > 0.0f;
    if (sized && flex.flexStretchWidth && flex.flexStretchHeight) {
        float w = bw, h = bh;
        if (keep) KeepAspect(flex, nw / nh, &w, &h);
        instance->SetImageXScale(w / nw);
        instance->SetImageYScale(h / nh);
        if (keep) {
            // Centres a target that is smaller than the box: 60 in a box of 100 gives an offset
            // change of -(60 - 100) * 0.5 = +20, half of the free space.
            sx -= (w - bw) * 0.5f;
            sy -= (h - bh) * 0.5f;
        }
    } else if (sized && flex.flexStretchWidth) {
        const float xscale = bw / nw;
        instance->SetImageXScale(xscale);
        if (keep) {
            // The same factor on both axes keeps the aspect. With a box 200 x 100 and a sprite 100
            // x 40 the scale is 2, the height becomes 80, and the offset moves down by 10. A
            // sprite taller than the box sticks out equally at both ends.
            instance->SetImageYScale(xscale);
            sy -= (nh * xscale - bh) * 0.5f;
        }
    } else if (sized && flex.flexStretchHeight) {
        const float yscale = bh / nh;
        instance->SetImageYScale(yscale);
        if (keep) {
            // The mirror of the case above: the height sets the scale, and the width is centred.
            instance->SetImageXScale(yscale);
            sx -= (nw * yscale - bw) * 0.5f;
        }
    }
    const LayoutPoint at = Align_OriginInRect(box, sx, sy, flex);
    // Set through the instance's own method after the scales, from the shifted offsets.
    instance->SetPosition(at.x, at.y);
    CopyClip(e, clip, clipping);
}

void UILayerInstance::MoveOffset(bool y, float delta) {
    (y ? data.instanceOffsetY : data.instanceOffsetX) += delta;
}

// Measure reads this stored scale. ApplyLayout takes stretched scales from the box and the sprite
// instead.
void UILayerInstance::SetScale(bool y, float value) { (y ? data.instanceScaleY : data.instanceScaleX) = value; }

}  // namespace vn::uilayer
