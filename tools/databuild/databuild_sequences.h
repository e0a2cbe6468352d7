// Sequences in the game-data file: the SEQN chunk writer and the sequence
// record that a sprite's sequence block holds too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/databuild/databuild_curves.h"

namespace databuild {

class ChunkBuilder;

// One channel entry of a keyframe. Which fields are written follows the
// section: message keyframes write `messages`; moment keyframes
// `nameCount` and, when it is above 0, `text` as the function name; track
// keyframes the payload of the track's type:
//   graphic, sequence, sprite frames, instance, particle: index
//   audio: index (sound), emitterIndex, playbackMode
//   real, audio effect: value, usesEmbeddedCurve, curveIndex
//   colour: word (the colour), usesEmbeddedCurve, curveIndex
//   bool: word; string: text
//   text: text, wrap, alignment, index (font), wrapMode, origin
// A real, colour or audio-effect entry whose usesEmbeddedCurve is nonzero is
// followed by embeddedCurve (its name is not written).
struct SequenceKeyDescription {
    int32_t channel = 0;
    std::vector<std::optional<std::string>> messages;
    int32_t nameCount = 1;
    std::optional<std::string> text;
    int32_t index = -1;
    int32_t emitterIndex = -1;
    int32_t playbackMode = 0;
    float value = 0;
    uint32_t word = 0;
    int32_t wrap = 0;
    int32_t alignment = 0;
    int32_t wrapMode = 0;
    int32_t origin = 0;
    int32_t usesEmbeddedCurve = 0;
    int32_t curveIndex = -1;
    CurveDescription embeddedCurve;
};

struct SequenceKeyframeDescription {
    float frame = 0;
    float length = 1;
    int32_t stretch = 0;
    int32_t disabled = 0;
    std::vector<SequenceKeyDescription> channels;
};

// An own-curve entry: the curve follows only when model is "VNAnimCurve".
struct OwnCurveDescription {
    std::optional<std::string> model = std::string("VNAnimCurve");
    CurveDescription curve;
};

// A track record. model is the model name with its two characters of
// prefix, e.g. "VNRealTrack"; its keyframe section follows the type the
// name gives (none for the clip-mask and group tracks, and for a name the
// runner does not know).
struct SequenceTrackDescription {
    std::optional<std::string> model;
    std::optional<std::string> name;
    int32_t subType = 0;
    int32_t traits = 0;
    int32_t evaluateOnce = 0;
    // Tag kind and, for kind 0 (link) only, the linked track's serial.
    std::vector<std::pair<uint32_t, int32_t>> tags;
    std::vector<OwnCurveDescription> ownCurves;
    std::vector<SequenceTrackDescription> subTracks;
    int32_t interpolation = 0;  // real, colour and audio-effect tracks
    std::vector<SequenceKeyframeDescription> keyframes;
};

// One sequence record; an absent one is a slot of offset 0 in the chunk.
struct SequenceDescription {
    bool present = true;
    std::optional<std::string> name;
    int32_t loopmode = 0;
    float playbackSpeed = 30;
    int32_t playbackSpeedType = 0;
    float length = 60;
    int32_t xorigin = 0;
    int32_t yorigin = 0;
    float volume = 1;
    float width = 0;
    float height = 0;
    std::vector<SequenceKeyframeDescription> messageKeyframes;
    std::vector<SequenceTrackDescription> tracks;
    // Event id and the name of the function to bind.
    std::vector<std::pair<int32_t, std::optional<std::string>>> eventFunctions;
    std::vector<SequenceKeyframeDescription> momentKeyframes;
};

// The track type a model name gives (0 for an absent or unknown one).
int32_t SequenceTrackType(const std::optional<std::string>& model);

// A sequence record at the chunk's current end, which must lie at a
// multiple of 4 in the file (AlignStart and AlignTo4).
void WriteSequenceRecord(ChunkBuilder& chunk, const SequenceDescription& sequence);

// The SEQN chunk: a zero word, the slot count, the record offsets, then the
// records in slot order; the chunk starts at a multiple of 4 in the file.
void WriteSequences(ChunkBuilder& chunk, const std::vector<SequenceDescription>& sequences);

}  // namespace databuild
