// The texture and texture-group built-ins (texture_flush, texture_is_ready,
// texture_prefetch, texture_debug_messages and texturegroup_*).
#pragma once

// Points the rows of the resource table at these built-ins, in place.
// Start-up, after the resource table is registered.
void Builtins_TextureGroup_Install();
