// Sequence assets (kind 8), playing sequence instances (kind 9) and the
// evaluation nodes (kind 18) that an instance builds per evaluated track.
// Main thread, except the final release on the collector's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runner/core/int_hash_map.h"
#include "runner/sequence/keyframe_store.h"
#include "runner/sequence/sequence_base.h"
#include "runner/sequence/track_path.h"

class CSequenceBaseTrack;
class TrackEvalNode;

// Loop modes and playback-speed types of a sequence.
constexpr int32_t SEQUENCE_PLAY_ONCE = 0;
constexpr int32_t SEQUENCE_LOOP = 1;
constexpr int32_t SEQUENCE_PING_PONG = 2;
constexpr int32_t SEQUENCE_SPEED_PER_SECOND = 0;
constexpr int32_t SEQUENCE_SPEED_PER_FRAME = 1;

// The event members every sequence carries, each a real -1 until bound.
extern const char* const kSequenceEventMembers[8];

class CSequence : public CSequenceBaseClass {
public:
    // Kind 8, struct "Sequence", both event stores, the event members.
    CSequence();

    // Greys both stores and every top-level track.
    bool Mark(uint32_t* liveBits, int32_t bitCount) override;

    // Puts a track in the top-level list, at the front or the end, taking it
    // out of the list it is in first; raises "Sequence track has invalid
    // parent" when its parent is neither a track nor a sequence.
    void AddTrack(CSequenceBaseTrack* track, bool atEnd);
    // Takes a top-level track out of the list; a track of another owner:
    // nothing.
    void RemoveTrack(CSequenceBaseTrack* track);
    // Puts a track in the place of a top-level track, taking it out of the
    // list it is in first; the old track leaves with no owner or links and is
    // not destroyed. Old not in the list, or the same track: nothing.
    void ReplaceTrack(CSequenceBaseTrack* old, CSequenceBaseTrack* track);
    // The distinct object indices the sequence's instance tracks key, in the
    // order first met: the tracks from firstTrack on, each before its
    // sub-tracks, a sequence track's keyed sequences walked where met. Each
    // sequence is walked once, so one that nests itself ends.
    std::vector<int32_t> GetObjects();

    int32_t index = -1;  // slot in the sequence table
    std::optional<std::string> name;
    int32_t loopmode = SEQUENCE_PLAY_ONCE;
    float playbackSpeed = 30;
    int32_t playbackSpeedType = SEQUENCE_SPEED_PER_SECOND;
    float length = 0;
    float xorigin = 0;
    float yorigin = 0;
    float volume = 1;
    float width = 0;
    float height = 0;
    bool fromDataFile = false;
    CKeyFrameStore<CMessageEventKey>* messageEventKeyframes = nullptr;
    CKeyFrameStore<CMomentEventKey>* momentKeyframes = nullptr;
    CSequenceBaseTrack* firstTrack = nullptr;
    CSequenceBaseTrack* lastTrack = nullptr;
    IntHashMapBase eventFunctions{8};  // event id to callable id (as the value's bits)
};

class CSequenceInstance : public CSequenceBaseClass {
public:
    // Kind 9, struct "SequenceInstance", empty maps.
    CSequenceInstance();

    // Greys the evaluation tree and the object instances of trackInstances.
    bool Mark(uint32_t* liveBits, int32_t bitCount) override;
    // Main thread, before release: every voice stops, every emitter that
    // still exists is freed, and audioVoices is emptied.
    void ClearWeakRefs() override;

    void SetActiveTracks(TrackEvalNode* node);

    // Makes or overrides the object instances of the instance tracks from
    // firstTrack along its siblings, their sub-tracks and the tracks of the
    // sequences they key (a sequence already on the path stack is not
    // entered again), each keyed by its track path, which starts from the
    // path stack as the caller left it. objectFilter -1 makes the instances
    // still missing (at depth 0 for layerId -1, else on that layer), owned by
    // this instance. -3, or the object index of the matching keys, overrides
    // them: the instance made for such a key is destroyed and replacement
    // takes its place, an object index made at the next pass or, from 10000
    // on, the id of an instance to drive. Runs game code (create and destroy
    // events), which may end this instance: nothing of it is touched then.
    // True when it made or destroyed an instance (game code ran).
    bool CreateTrackInstances(CSequenceBaseTrack* firstTrack, int32_t objectFilter, int32_t replacement,
                              int32_t layerId);
    // Makes an audio emitter for each audio key of the tracks from
    // firstTrack on (sub-tracks, a clip mask's mask and subject first, and
    // the keyed sequences as above) that has none yet; an emitter the audio
    // layer cannot make is left out.
    void CreateAudioEmitters(CSequenceBaseTrack* firstTrack);
    // Marks the existing object instances of trackInstances as driven by
    // this instance (in sequence, owned by it), or clears both marks.
    void AttachTrackInstances(bool attach);
    // Pauses the head and the voices and detaches the object instances;
    // nothing when paused already.
    void Pause();
    // Resumes the paused voices; nothing when not paused. A finished
    // instance stays finished.
    void Play();

    int32_t id = -1;  // slot in the instance table
    uint32_t serial = 0;  // tells this instance from a later one in its slot
    TrackEvalNode* activeTracks = nullptr;
    int32_t sequenceIndex = -1;
    float headPosition = 0;
    float previousHead = 0;
    float headDirection = 1;
    float speedScale = 1;
    float volume = 1;
    bool paused = false;
    bool finished = false;
    bool tracksInstantiated = false;
    bool wrapped = false;
    bool evaluationStopReported = false;  // its evaluation ran out of visits, and said so
    int32_t elementID = -1;
    TrackPathMap<SequenceAudioVoice> audioVoices;
    TrackPathMap<SequenceTrackInstance> trackInstances;
    TrackPathMap<SequenceParticleSystem> particleSystems;
};

// The text settings a text track's node carries, apart from the node.
struct TextEffects {
    bool effectsEnabled = false;
    float thickness = 0;
    uint32_t coreColour = 0xFFFFFFFFu;
    float coreAlpha = 1;
    bool glowEnabled = false;
    float glowStart = 0;
    float glowEnd = 32;
    uint32_t glowColour = 0xFFFFFFFFu;
    float glowAlpha = 1;
    bool outlineEnabled = false;
    float outlineDist = 1;
    uint32_t outlineColour = 0xFF000000u;
    float outlineAlpha = 1;
    bool dropShadowEnabled = false;
    float shadowSoftness = 0;
    float shadowOffsetX = 0;
    float shadowOffsetY = 0;
    uint32_t shadowColour = 0xFF000000u;
    float shadowAlpha = 1;
};

// The values only one type of track uses, sharing storage.
union EvalNodeTypeValues {
    int32_t spriteIndex;
    struct {
        int32_t emitterIndex;
        int32_t soundIndex;
    } audio;
    int32_t instanceID;
    int32_t particleSystemID;
    struct {
        CSequence* object;  // the nested sequence of a sequence track
        int32_t id;
    } sequence;
    struct {
        float frameSizeX;
        float frameSizeY;
        float characterSpacing;
        float lineSpacing;
        float paragraphSpacing;
    } text;
};

// What one evaluated track gives, as the evaluation last left it.
struct EvalNodeValues {
    float matrix[16] = {};
    float lastHead = -1;  // the first evaluation always runs
    uint8_t explicitFlags = 0;
    uint64_t heldChannels = 0;
    uint64_t writtenChannels = 0;
    float posx = 0;
    float posy = 0;
    float rotation = 0;
    float scalex = 1;
    float scaley = 1;
    float colormultiply[4] = {1, 1, 1, 1};
    float coloradd[4] = {};
    float xorigin = 0;
    float yorigin = 0;
    float gain = 1;
    float pitch = 1;
    float falloffRef = 100;
    float falloffMax = 10000;
    float falloffFactor = 1;
    float imageindex = 0;
    float imagespeed = 1;
    float imageAdvance = 0;
    EvalNodeTypeValues typeValues{};
};

class TrackEvalNode : public CSequenceBaseClass {
public:
    // Kind 18, struct "SequenceEvalNode", the default values, no track and
    // no links.
    TrackEvalNode();

    // Greys the track (and a sequence track's nested sequence), the next
    // sibling, the parent and the first child.
    bool Mark(uint32_t* liveBits, int32_t bitCount) override;

    // The links, each with the write barrier.
    void SetTrack(CSequenceBaseTrack* evaluated);
    void SetNextSibling(TrackEvalNode* node);
    void SetParent(TrackEvalNode* node);
    void SetFirstChild(TrackEvalNode* node);
    void SetNestedSequence(CSequence* nested);
    // matrix = matrix x T(-xorigin, -yorigin) x S(scalex, scaley) x
    // R(rotation) x T(posx, posy), row vectors; the origin's factor is left
    // out when both origins are 0.
    void BuildLocalMatrix();

    CSequenceBaseTrack* track = nullptr;
    EvalNodeValues values;
    std::unique_ptr<TextEffects> textEffects = std::make_unique<TextEffects>();
    TrackEvalNode* nextSibling = nullptr;
    TrackEvalNode* parent = nullptr;
    TrackEvalNode* firstChild = nullptr;
};
