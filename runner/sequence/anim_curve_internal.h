// What the curve area's own files share: the native-class set-up of the
// three script structs, and the table entry of the chunk reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runner/sequence/anim_curve.h"

class LoadBudget;

// Class name, shared prototype and accessor properties of each struct.
void AnimCurve_SetupCurveStruct(CAnimCurve* curve);
void AnimCurve_SetupChannelStruct(CAnimCurveChannel* channel);
void AnimCurve_SetupPointStruct(CCurvePoint* point);

// The table becomes the loaded curves (null: an empty entry), each marked
// as loaded from the game data and entered in the object container; the
// live count is the number of entries, empty ones included.
void AnimCurve_EnterLoaded(std::vector<CAnimCurve*> curves);

// A curve record as read from the file, checked and not yet made.
struct LoadedPoint {
    float fields[6];
};
struct LoadedChannel {
    const char* name = nullptr;
    int32_t type = 0;
    int32_t iterations = 0;
    std::vector<LoadedPoint> points;
};
struct LoadedCurve {
    bool present = false;
    const char* name = nullptr;
    std::vector<LoadedChannel> channels;
};

// Reads the channel count at the cursor and the channel records after it
// (the part of a curve record after its name and skipped word, which curves
// inside other records share), moving the cursor past them. False, the
// cursor where it was, with what is wrong in problem (naming the channel),
// when a field or point lies outside the file or a count is negative, or
// when names is given and a channel name's bytes are more than it has left.
bool AnimCurve_ReadChannels(const uint8_t* data, size_t size, uint64_t* cursor, LoadedCurve* out,
                            std::string* problem, LoadBudget* names = nullptr);
// Gives a new curve the name, channels and points of a read record, each
// object stamped and stored with its write barrier.
void AnimCurve_Fill(CAnimCurve* curve, const LoadedCurve& loaded);
