// The default drawing of an instance: its sprite at its own frame, position,
// scales, angle, blend and alpha, used by the layer walk for instances whose
// object has no draw event and by draw_self. It lives with the rooms because
// the sprites cannot see the instance record's object binding. Main thread.
#pragma once

#include "runner/sprite/drawing_instance.h"

struct CInstance;
class CSprite;

// Draws the instance's frame (floor of its image index) of sprite with the
// instance's position, scales, angle, blend and alpha.
void DrawInstance(CSprite* sprite, CInstance* instance);
// Draws the instance's frame (image index truncated) at its position,
// unscaled, unrotated and white, with the current draw alpha.
void DrawInstanceSimple(CSprite* sprite, CInstance* instance);
