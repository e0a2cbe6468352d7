// Hand-made sequences and tracks for the evaluation and drawing tests:
// sequences of a loop mode, length and speed, keyframes of one key, real
// and colour parameter tracks, and graphic tracks of one sprite keyframe.
#pragma once

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "runner/sequence/keyframe_store.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/sequence/sequence_track.h"

namespace seqbuild {

// A new sequence in the manager's table.
inline CSequence* Sequence(int32_t loopmode, float length, float speed = 30,
                           int32_t speedType = SEQUENCE_SPEED_PER_SECOND) {
    CSequence* sequence = SequenceManager::CreateSequence();
    sequence->loopmode = loopmode;
    sequence->length = length;
    sequence->playbackSpeed = speed;
    sequence->playbackSpeedType = speedType;
    return sequence;
}

// Adds a keyframe holding one key on channel 0.
inline void Key(CSequenceBaseTrack* track, CTrackKeyBase* key, float at, float length = 1, bool stretch = false) {
    key->channel = 0;
    auto channels = std::make_unique<KeyChannelMap>(1);
    channels->Insert(key->channel, key);
    static_cast<KeyFrameStoreBase*>(track->GetKeyframeStore())->AddKeyframe(at, length, stretch, false, channels);
}

// A real parameter track of a kind: keyframes (position, channel values).
inline CSequenceRealTrack* Real(int32_t kind, std::initializer_list<std::pair<float, std::vector<float>>> keys,
                                int32_t interpolation = 0) {
    auto* track = new CSequenceRealTrack();
    track->subType = kind;
    track->interpolation = interpolation;
    for (const auto& [at, values] : keys) {
        auto map = std::make_unique<KeyChannelMap>(1);
        for (size_t c = 0; c < values.size(); ++c) {
            auto* key = new CRealTrackKey();
            key->channel = int32_t(c);
            key->value = values[c];
            map->Insert(key->channel, key);
        }
        track->Store()->AddKeyframe(at, 1, false, false, map);
    }
    return track;
}

// A colour parameter track of one stretched keyframe at 0.
inline CSequenceColorTrack* Colour(int32_t kind, uint32_t colour, bool once = false) {
    auto* track = new CSequenceColorTrack();
    track->subType = kind;
    track->evaluateOnce = once;
    auto map = std::make_unique<KeyChannelMap>(1);
    for (int32_t c = 0; c < 4; ++c) {
        auto* k = new CColorTrackKey();
        k->colour = colour;
        k->channel = c;
        map->Insert(c, k);
    }
    track->Store()->AddKeyframe(0, 1, true, false, map);
    return track;
}

// A graphic track of one keyframe at 0 showing the sprite.
inline CSequenceGraphicTrack* Graphic(int32_t sprite, float length = 20) {
    auto* track = new CSequenceGraphicTrack();
    auto* key = new CGraphicTrackKey();
    key->spriteIndex = sprite;
    Key(track, key, 0, length);
    return track;
}

}  // namespace seqbuild
