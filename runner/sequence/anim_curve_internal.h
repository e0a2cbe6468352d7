// What the curve area's own files share: the native-class set-up of the
// three script structs, and the table entry of the chunk reader.
#pragma once

#include <vector>

#include "runner/sequence/anim_curve.h"

// Class name, shared prototype and accessor properties of each struct.
void AnimCurve_SetupCurveStruct(CAnimCurve* curve);
void AnimCurve_SetupChannelStruct(CAnimCurveChannel* channel);
void AnimCurve_SetupPointStruct(CCurvePoint* point);

// The table becomes the loaded curves (null: an empty entry), each marked
// as loaded from the game data and entered in the object container; the
// live count is the number of entries, empty ones included.
void AnimCurve_EnterLoaded(std::vector<CAnimCurve*> curves);
