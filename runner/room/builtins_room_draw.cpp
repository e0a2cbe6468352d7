// draw_self: the calling instance drawn as its default draw would draw it.
#include "runner/room/builtins_room_draw.h"

#include "runner/core/instance.h"
#include "runner/core/log.h"
#include "runner/core/rvalue.h"
#include "runner/core/value_hooks.h"
#include "runner/room/instance_draw.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/function_registry.h"

namespace {

void F_DrawSelf(RValue&, CInstance* self, CInstance*, int, RValue*) {
    Draw_InstanceSelf(self);
}

using BuiltinEntry = BuiltinRow;

static const BuiltinEntry kRoomDrawBuiltins[] = {
    {"draw_self", 0, F_DrawSelf},
};

}  // namespace

void Draw_InstanceSelf(CInstance* self) {
    if (self == nullptr || self->objectKind != OBJECT_KIND_INSTANCE) {
        Core_RaiseError("draw_self() can only be called from an instance\n");
        return;
    }
    CSprite* sprite = Sprite_Get(self->spriteIndex);
    if (sprite == nullptr) return;
    // The pending frame offset is taken once: a second draw_self in the same
    // event draws the frame it left.
    const float frame = self->GetImageIndex() + self->imageWrapCarry;
    self->imageWrapCarry = 0.0f;
    g_DrawingInstance = self;
    sprite->Draw(frame, self->x, self->y, self->imageXScale, self->imageYScale,
                 self->imageAngle, self->imageBlend, self->imageAlpha);
    // Left cleared rather than restored, as the layer walk expects.
    g_DrawingInstance = nullptr;
}

void Builtins_RoomDraw_Install() {
    for (const BuiltinEntry& e : kRoomDrawBuiltins) Function_Replace(e.name, e.function);
}
