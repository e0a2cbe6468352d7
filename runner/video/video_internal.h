// What the player's files share: the ring buffer lookup and the surface
// values' release.
#pragma once

#include "runner/video/video_player.h"

class IBuffer;

// The ring's buffer of the slot while the table still holds the one the
// output made; null otherwise.
IBuffer* Video_RingBuffer(const VideoAudioOutput& output, int32_t slot);
// Frees video_draw's surface and frame buffer; the four values become -1.
void Video_FreeSurface();
