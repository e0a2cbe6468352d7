// What the texture files share among themselves and with the read-back and
// device code: bookkeeping of the stage bindings and the render-target stack
// that release and flushing must keep consistent. Main thread.
#pragma once

#include "runner/gfx/texture.h"

// Counts one shader-resource bind.
void GR_CountTextureSwap();
// Clears a texture from every slot of every level up to the current one.
void GR_ForgetRenderTargetSlots(GPUTexture* texture);
// True when the texture is a colour target of any level up to the current one.
bool GR_IsCurrentColourTarget(const GPUTexture* texture);
// Forgets every stage binding of a texture whose device objects are gone
// (the device already unbound them), so the next bind makes it again.
void GR_ForgetStageTexture(const GPUTexture* texture);
