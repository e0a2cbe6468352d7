/*
 * Serialises sequence descriptions into a chunk: a table of record offsets, then the records
 * themselves. Each record holds its own fields followed by four counted sections, namely message
 * keyframes, tracks, event functions and moment keyframes. Tracks recurse into their subtracks,
 * and the type number looked up from a track's model name decides whether keyframes follow and
 * which words each key holds. Nothing in the output marks where a field begins, so the order of
 * the writes is the format.
 */
#include "tools/databuild/databuild_sequences.h"

#include <cstring>

#include "tools/databuild/databuild.h"

namespace databuild {

namespace {

struct ModelType {
    const char* name;
    int32_t type;
};

// Names are stored without their two-character prefix. The numbers select the cases in
// WritePayload and WriteTrack, so an entry added here also needs its payload checked there;
// otherwise it gets the default, a lone index.
const ModelType kModels[] = {
    {"GraphicTrack", 1},      {"AudioTrack", 2},    {"RealTrack", 3},
    {"ColourTrack", 4},       {"BoolTrack", 5},     {"StringTrack", 6},
    {"SequenceTrack", 7},     {"ClipMaskTrack", 8}, {"ClipMask_Mask", 9},
    {"ClipMask_Subject", 10}, {"GroupTrack", 11},   {"SpriteFramesTrack", 13},
    {"InstanceTrack", 14},    {"TextTrack", 17},    {"ParticleTrack", 18},
    {"AudioEffectTrack", 19},
};

bool IsParameterType(int32_t type) {
    return type == 3 || type == 4 || type == 19;
}

// The head ends with the channel count, so the caller must write exactly that many channel entries
// straight after it.
void WriteHead(ChunkBuilder& c, const SequenceKeyframeDescription& k) {
    c.F32(k.frame);
    c.F32(k.length);
    c.S32(k.stretch);
    c.S32(k.disabled);
    c.S32(int32_t(k.channels.size()));
}

// The caller has already written the channel number. Types 1, 7, 13, 14 and 18 reach the default
// case; 0 and 8 to 11 never get here, because WriteTrack returns first.
void WritePayload(ChunkBuilder& c, int32_t type, const SequenceKeyDescription& key) {
    switch (type) {
        case 2:
            c.S32(key.index);
            c.S32(key.emitterIndex);
            c.S32(key.playbackMode);
            break;
        case 3:
        case 19:
            c.F32(key.value);
            c.S32(key.usesEmbeddedCurve);
            c.S32(key.curveIndex);
            break;
        case 4:
            c.U32(key.word);
            c.S32(key.usesEmbeddedCurve);
            c.S32(key.curveIndex);
            break;
        case 5:
            c.U32(key.word);
            break;
        case 6:
            c.String(key.text);
            break;
        case 17:
            c.String(key.text);
            c.S32(key.wrap);
            c.S32(key.alignment);
            c.S32(key.index);
            c.S32(key.wrapMode);
            c.S32(key.origin);
            break;
        default:
            c.S32(key.index);
            break;
    }
    // The flag written above tells a reader that a curve follows inline. curveIndex is written in
    // either case, so the words before the curve keep their layout.
    if (IsParameterType(type) && key.usesEmbeddedCurve != 0) {
        c.U32(0);
        WriteCurveChannels(c, key.embeddedCurve);
    }
}

// The three counts come first, then the three lists in the same order. Subtracks are written
// whole, with their own keyframes, before this track's keyframe section.
void WriteTrack(ChunkBuilder& c, const SequenceTrackDescription& t) {
    c.String(t.model);
    c.String(t.name);
    c.S32(t.subType);
    c.S32(t.traits);
    c.S32(t.evaluateOnce);
    c.S32(int32_t(t.tags.size()));
    c.S32(int32_t(t.ownCurves.size()));
    c.S32(int32_t(t.subTracks.size()));
    for (const auto& [kind, serial] : t.tags) {
        c.U32(kind);
        if (kind == 0) c.S32(serial);
    }
    for (const OwnCurveDescription& own : t.ownCurves) {
        c.String(own.model);
        // The entry is still counted and its model name written; only the curve body is left out.
        if (own.model != "VNAnimCurve") continue;
        c.U32(0);
        WriteCurveChannels(c, own.curve);
    }
    for (const SequenceTrackDescription& sub : t.subTracks) WriteTrack(c, sub);
    const int32_t type = SequenceTrackType(t.model);
    // These tracks end here without even a zero keyframe count, and any keyframes in the
    // description are dropped. "VNGroupTrack", for example, gives 11 and stops after its
    // subtracks.
    if (type == 0 || (type >= 8 && type <= 11)) return;
    // Every field is a word, so the keyframe section is aligned already.
    if (IsParameterType(type)) c.S32(t.interpolation);
    c.S32(int32_t(t.keyframes.size()));
    for (const SequenceKeyframeDescription& k : t.keyframes) {
        WriteHead(c, k);
        for (const SequenceKeyDescription& key : k.channels) {
            c.S32(key.channel);
            WritePayload(c, type, key);
        }
    }
}

}  // namespace

// Skips two characters, whatever they are, and needs the rest to match exactly: "VNRealTrack" is
// compared as "RealTrack" and gives 3. The size test matters because compare throws when its start
// lies beyond the end of the string.
int32_t SequenceTrackType(const std::optional<std::string>& model) {
    if (!model || model->size() < 2) return 0;
    for (const ModelType& m : kModels) {
        if (model->compare(2, std::string::npos, m.name) == 0) return m.type;
    }
    return 0;
}

void WriteSequenceRecord(ChunkBuilder& c, const SequenceDescription& s) {
    c.String(s.name);
    c.S32(s.loopmode);
    c.F32(s.playbackSpeed);
    c.S32(s.playbackSpeedType);
    c.F32(s.length);
    c.S32(s.xorigin);
    c.S32(s.yorigin);
    c.F32(s.volume);
    c.F32(s.width);
    c.F32(s.height);
    c.S32(int32_t(s.messageKeyframes.size()));
    for (const SequenceKeyframeDescription& k : s.messageKeyframes) {
        WriteHead(c, k);
        for (const SequenceKeyDescription& key : k.channels) {
            c.S32(key.channel);
            c.S32(int32_t(key.messages.size()));
            for (const std::optional<std::string>& message : key.messages) c.String(message);
        }
    }
    c.S32(int32_t(s.tracks.size()));
    for (const SequenceTrackDescription& t : s.tracks) WriteTrack(c, t);
    c.S32(int32_t(s.eventFunctions.size()));
    for (const auto& [event, name] : s.eventFunctions) {
        c.S32(event);
        c.String(name);
    }
    c.S32(int32_t(s.momentKeyframes.size()));
    for (const SequenceKeyframeDescription& k : s.momentKeyframes) {
        WriteHead(c, k);
        for (const SequenceKeyDescription& key : k.channels) {
            c.S32(key.channel);
            // The count is written even when it is 0, and then no string follows it.
            c.S32(key.nameCount);
            if (key.nameCount > 0) c.String(key.text);
        }
    }
}

void WriteSequences(ChunkBuilder& c, const std::vector<SequenceDescription>& sequences) {
    c.AlignStart();
    c.U32(0);
    c.S32(int32_t(sequences.size()));
    std::vector<uint32_t> slots;
    // All slots are reserved before the first record so that the offset table stays contiguous;
    // the second loop fills them in.
    for (size_t i = 0; i < sequences.size(); ++i) slots.push_back(c.Placeholder());
    for (size_t i = 0; i < sequences.size(); ++i) {
        if (!sequences[i].present) continue;  // the placeholder stays 0
        // Padding must come before PointAt, or the offset would name the padding instead of the
        // record.
        c.AlignTo4();
        c.PointAt(slots[i], c.Size());
        WriteSequenceRecord(c, sequences[i]);
    }
}

}  // namespace databuild
