// The SEQN chunk written by the data builder and read back: slots, the
// sequence's fields, message and moment keyframes, every track type's
// keyframes with their payload rules, tags and links, own and embedded
// curves, event functions; and chunks cut short, pointing outside the file,
// naming unknown track models or walking one record again and again, which
// fail the load naming the sequence instead of being followed.
#include "runner/sequence/sequence_chunk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "runner/core/load_budget.h"
#include "runner/gamedata/game_data_file.h"
#include "runner/sequence/anim_curve_internal.h"
#include "runner/vm/function_registry.h"
#include "tests/sequence/sequence_test_support.h"
#include "tools/databuild/databuild.h"

namespace sequence_chunk_tests {
namespace {

using databuild::SequenceDescription;
using databuild::SequenceKeyDescription;
using databuild::SequenceKeyframeDescription;
using databuild::SequenceTrackDescription;

// Builds one keyframe description for the builder. The channel entries keep the order given here,
// and nothing removes repeats, so a test can put two entries for the same channel, or two
// keyframes at the same frame, into the chunk and see which one the loader keeps. The length
// defaults to 1; tests that care about lengths pass 5, a value that can't be mistaken for the
// default or for a cleared length.
SequenceKeyframeDescription At(float frame, std::vector<SequenceKeyDescription> channels,
                               float length = 1) {
    SequenceKeyframeDescription k;
    k.frame = frame;
    k.length = length;
    k.channels = std::move(channels);
    return k;
}

// Only the channel is set. A test then fills in just the payload fields its track type reads, and
// the rest keep the description's defaults.
SequenceKeyDescription Key(int32_t channel) {
    SequenceKeyDescription key;
    key.channel = channel;
    return key;
}

// Describes one track; tags, sub-tracks, own curves and interpolation are left for the test to set
// on the result.
SequenceTrackDescription Track(const char* model, const char* name,
                               std::vector<SequenceKeyframeDescription> keyframes = {}) {
    SequenceTrackDescription t;
    // Callers pass the model without its two-letter prefix: "GraphicTrack" becomes
    // "VNGraphicTrack", the full name the chunk has to hold. Tests that need a bad model name
    // overwrite this field afterwards.
    t.model = std::string("VN") + model;
    t.name = name;
    t.keyframes = std::move(keyframes);
    return t;
}

// A curve with a single channel running from one value at position 0 to another at position 1. The
// two ends differ between calls, so reading points[1]->value back tells which curve was loaded:
// LineCurve(3, 4) must give 4 and LineCurve(0, 10) must give 10.
databuild::CurveDescription LineCurve(float from, float to) {
    databuild::CurveDescription curve;
    databuild::CurveChannelDescription channel;
    channel.name = "value";
    channel.points = {{0, from, 0, 0, 0, 0}, {1, to, 0, 0, 0, 0}};
    curve.channels = {channel};
    return curve;
}

// Gives the function registry something to bind a name to. The event function test looks it up by
// name and compares ids; it does not depend on the result set here.
void BareRuntimeFunction(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_InitReal(&result, 0);
}

// Shared helpers for the tests below. A test describes its sequences, File turns them into the
// bytes of a data file, Load finds the SEQN chunk in those bytes and hands it to the loader, and
// the remaining helpers look into the tracks that the load left in SequenceManager.
class SequenceChunk : public SequenceManagerTest {
protected:
    static std::vector<uint8_t> File(const std::vector<SequenceDescription>& sequences) {
        databuild::Description d;
        d.sequences = sequences;
        return databuild::Build(d);
    }

    // The SEQN chunk's data offset and size in a built file.
    static void FindChunk(const std::vector<uint8_t>& bytes, uint32_t* offset, uint32_t* size) {
        GameDataFile file(bytes.data(), bytes.size());
        ChunkWalk walk(file);
        GameDataChunk chunk;
        while (walk.Next(&chunk)) {
            // The offset counts from the start of the file, because chunk.data points into the
            // same bytes the view was made from. Load adds it back to bytes.data().
            if (chunk.tag == ChunkTag("SEQN")) {
                *offset = uint32_t(chunk.data - bytes.data());
                *size = chunk.size;
                return;
            }
        }
        // ADD_FAILURE marks the test as failed but does not stop it, and the two outputs stay
        // untouched here, which is why callers set them to 0 before the call.
        ADD_FAILURE() << "no SEQN chunk";
    }

    // Loads the SEQN chunk of the bytes; the load's error, or "".
    static std::string Load(const std::vector<uint8_t>& bytes) {
        uint32_t offset = 0, size = 0;
        FindChunk(bytes, &offset, &size);
        // A fresh view for this load, separate from the one FindChunk walked, so the error
        // returned at the end can only come from Sequence_LoadChunk.
        GameDataFile file(bytes.data(), bytes.size());
        const bool ok = Sequence_LoadChunk(bytes.data() + offset, size, file);
        // The loader reports failure twice, by its return value and by the error kept in the file.
        // Checking here that they agree covers every test that goes through this helper, whether
        // it expects success or refusal.
        EXPECT_EQ(ok, !file.Failed());
        return file.Error();
    }

    // Takes descriptions straight to a load. Call it with a braced list of sequences; for no
    // sequences at all the vector type must be spelled out, since a bare {} would fit the byte
    // overload just as well.
    static std::string Load(const std::vector<SequenceDescription>& sequences) {
        return Load(File(sequences));
    }

    // The serial the next track made will take (the probe takes one).
    static int32_t NextSerial() {
        // Serials count up by one per track made, so the answer holds only until another track is
        // created. Call this right before the load whose serials are to be predicted: if the probe
        // takes 20, the first track read gets 21.
        auto* probe = new CSequenceGroupTrack();
        return probe->serial + 1;
    }

    // The cast is unchecked, so Key must be the key type that this track's store really holds. The
    // index counts keyframes in the order of the store, which is by frame, not in the order they
    // were written to the chunk.
    template <typename Key>
    static Keyframe<Key>* KeyframeOf(CSequenceBaseTrack* track, int32_t index) {
        return static_cast<CKeyFrameStore<Key>*>(track->GetKeyframeStore())->Get(index);
    }
    // Here the last argument is a channel number, not a position among the keys: a keyframe with
    // one key on channel 2 is asked for channel 2. A missing keyframe gives null instead of being
    // followed.
    template <typename Key>
    static Key* KeyOf(CSequenceBaseTrack* track, int32_t index, int32_t channel = 0) {
        Keyframe<Key>* keyframe = KeyframeOf<Key>(track, index);
        return keyframe != nullptr ? keyframe->GetKey(channel) : nullptr;
    }
    // Names in the order of the sibling list, with "-" for a track without a name. Works for a
    // sequence's top-level tracks and for a group's children alike, as it never goes down into
    // sub-tracks.
    static std::vector<std::string> TrackNames(CSequenceBaseTrack* first) {
        std::vector<std::string> names;
        for (CSequenceBaseTrack* t = first; t != nullptr; t = t->nextSibling)
            names.push_back(t->name.value_or("-"));
        return names;
    }
};

// Three slots with the middle one absent. The absent slot still counts and reads as null, so the
// third sequence keeps index 2 rather than moving down to 1; anything that refers to sequences by
// number depends on that. Each field gets its own value, so two fields read in swapped order would
// show up.
TEST_F(SequenceChunk, SlotsKeepTheirNumbersAndTheRecordFieldsAreRead) {
    SequenceDescription a;
    a.name = "seq_a";
    a.loopmode = SEQUENCE_PING_PONG;
    a.playbackSpeed = 12.5f;
    a.playbackSpeedType = SEQUENCE_SPEED_PER_FRAME;
    a.length = 90;
    a.xorigin = -7;
    a.yorigin = 33;
    a.volume = 0.25f;
    a.width = 640;
    a.height = 360;
    SequenceDescription absent;
    absent.present = false;
    SequenceDescription b;  // no name
    ASSERT_EQ(Load({a, absent, b}), "");

    EXPECT_EQ(SequenceManager::SequenceCount(), 3);
    EXPECT_EQ(SequenceManager::SequenceCapacity(), 3);
    EXPECT_EQ(SequenceManager::GetSequence(1), nullptr);
    CSequence* first = SequenceManager::GetSequence(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, "seq_a");
    EXPECT_EQ(first->index, 0);
    EXPECT_TRUE(first->fromDataFile);
    EXPECT_EQ(first->loopmode, SEQUENCE_PING_PONG);
    EXPECT_FLOAT_EQ(first->playbackSpeed, 12.5f);
    EXPECT_EQ(first->playbackSpeedType, SEQUENCE_SPEED_PER_FRAME);
    EXPECT_FLOAT_EQ(first->length, 90);
    EXPECT_FLOAT_EQ(first->xorigin, -7);
    EXPECT_FLOAT_EQ(first->yorigin, 33);
    EXPECT_FLOAT_EQ(first->volume, 0.25f);
    EXPECT_FLOAT_EQ(first->width, 640);
    EXPECT_FLOAT_EQ(first->height, 360);
    CSequence* last = SequenceManager::GetSequence(2);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->index, 2);
    EXPECT_FALSE(last->name.has_value());
    EXPECT_EQ(SequenceManager::FindSequenceByName("seq_a"), 0);

    // Loading a chunk without sequences replaces what the earlier load left: the count goes from 3
    // to 0 instead of staying or adding up.
    ASSERT_EQ(Load(std::vector<SequenceDescription>{}), "");
    EXPECT_EQ(SequenceManager::SequenceCount(), 0);
}

// Covers the two keyframe lists that belong to the sequence itself. Frames that fall a hair short
// of the sequence's end are moved onto it, and the stored length is ignored for both lists.
TEST_F(SequenceChunk, MessageAndMomentKeyframesSnapToTheEndAndHaveNoLength) {
    SequenceDescription s;
    s.length = 60;
    auto messages = [](std::vector<std::optional<std::string>> texts) {
        SequenceKeyDescription key = Key(0);
        key.messages = std::move(texts);
        return key;
    };
    // With a sequence length of 60, frame 59.9999 is about 0.0001 short and becomes 60, while
    // 59.9997 is about 0.0003 short and stays. Frame 61, past the end, is not pulled back. The
    // list is written out of order on purpose: it has to come back as 10, 59.9997, 60, 61. The
    // keyframe at 10 holds two entries for channel 0, of which the later one must survive.
    s.messageKeyframes = {
        At(59.9999f, {messages({"end"})}, 5), At(59.9997f, {messages({"near", std::nullopt})}, 5),
        At(10, {messages({"lost"}), messages({"kept"})}, 5), At(61, {messages({})}, 5)};
    auto moment = [](int32_t channel, int32_t nameCount, const char* name) {
        SequenceKeyDescription key = Key(channel);
        key.nameCount = nameCount;
        if (name != nullptr) key.text = name;
        return key;
    };
    // The name count decides whether a function name is there: 0 leaves it absent, while 1 and 3
    // both yield the one name given. The second keyframe, at 59.99995, tests the snap to 60 for
    // this list too.
    s.momentKeyframes = {
        At(2, {moment(0, 0, nullptr), moment(1, 1, "on_one"), moment(2, 3, "on_three")}, 5),
        At(59.99995f, {moment(0, 1, nullptr)}, 5)};
    SequenceTrackDescription graphic = Track("GraphicTrack", "g", {At(3, {Key(0)}, 5)});
    s.tracks = {graphic};
    ASSERT_EQ(Load({s}), "");
    CSequence* sequence = SequenceManager::GetSequence(0);
    ASSERT_NE(sequence, nullptr);

    CKeyFrameStore<CMessageEventKey>* store = sequence->messageEventKeyframes;
    ASSERT_EQ(store->GetKeyframeCount(), 4);
    const float frames[] = {10, 59.9997f, 60, 61};
    for (int32_t i = 0; i < 4; ++i) {
        // EXPECT_FLOAT_EQ allows four float steps, roughly 0.000015 near 60. The unsnapped 59.9999
        // would be some 26 steps away, so the comparison still tells a snapped frame from one that
        // was left alone.
        EXPECT_FLOAT_EQ(store->Get(i)->key, frames[i]) << i;
        EXPECT_EQ(store->Get(i)->length, 0) << i;
    }
    EXPECT_EQ(store->Get(0)->GetKey(0)->events, std::vector<std::string>{"kept"});
    // An absent text inside a message list turns into an empty string and keeps its place, so the
    // number of events matches the number written.
    EXPECT_EQ(store->Get(1)->GetKey(0)->events, (std::vector<std::string>{"near", ""}));
    EXPECT_TRUE(store->Get(3)->GetKey(0)->events.empty());

    CKeyFrameStore<CMomentEventKey>* moments = sequence->momentKeyframes;
    ASSERT_EQ(moments->GetKeyframeCount(), 2);
    EXPECT_EQ(moments->Get(0)->length, 0);
    EXPECT_FALSE(moments->Get(0)->GetKey(0)->functionName.has_value());
    EXPECT_EQ(moments->Get(0)->GetKey(1)->functionName, "on_one");
    EXPECT_EQ(moments->Get(0)->GetKey(2)->functionName, "on_three");
    EXPECT_EQ(moments->Get(1)->key, 60);
    // The track's keyframe was written with length 5 like the others and keeps it: dropping the
    // length is a rule for message and moment keyframes, not for keyframes on tracks.
    EXPECT_EQ(KeyframeOf<CGraphicTrackKey>(sequence->firstTrack, 0)->length, 5);
}

// One track of each of eleven models, each with payload values chosen to show how the raw words
// become fields. The keyframe payloads differ in size and shape from model to model, so a wrong
// size for one of them would also spoil the tracks read after it.
TEST_F(SequenceChunk, EveryTrackTypeKeepsItsPayloadByItsRules) {
    // Makes a key for a channel and lets the caller's lambda fill in the fields its model uses.
    auto with = [](int32_t channel, auto set) {
        SequenceKeyDescription key = Key(channel);
        set(key);
        return key;
    };
    SequenceDescription s;
    s.tracks = {
        Track("GraphicTrack", "graphic", {At(0, {with(0, [](auto& k) { k.index = 4; })})}),
        Track("AudioTrack", "audio",
              {At(0, {with(0,
                           [](auto& k) {
                               k.index = 2;
                               k.emitterIndex = 7;
                               k.playbackMode = 1;
                           })})}),
        Track("BoolTrack", "bool",
              {At(0, {with(0, [](auto& k) { k.word = 256; })}),
               At(1, {with(0, [](auto& k) { k.word = 1; })}),
               At(2, {with(0, [](auto& k) { k.word = 257; })})}),
        Track("StringTrack", "string",
              {At(0, {with(0, [](auto& k) { k.text = "hello"; })}), At(1, {Key(0)})}),
        Track("SequenceTrack", "sequence", {At(0, {with(0, [](auto& k) { k.index = 9; })})}),
        Track("SpriteFramesTrack", "frames", {At(0, {with(0, [](auto& k) { k.index = 3; })})}),
        Track("InstanceTrack", "instance", {At(0, {with(0, [](auto& k) { k.index = 11; })})}),
        Track("ParticleTrack", "particle", {At(0, {with(0, [](auto& k) { k.index = 5; })})}),
        Track("TextTrack", "text",
              {At(0, {with(0,
                           [](auto& k) {
                               // The first text key carries wrap 2, which must read as false, and
                               // the second wrap 1, which must read as true; a plain test for
                               // nonzero would get the first one wrong. The alignment 0x0102 is
                               // picked so its two parts differ: 2 in the low byte and 1 above it.
                               // The second key's -1 gives 255 and -1.
                               k.text = "words";
                               k.wrap = 2;
                               k.alignment = 0x0102;
                               k.index = 6;
                               k.wrapMode = 1;
                               k.origin = 4;
                           })}),
               At(1, {with(0,
                           [](auto& k) {
                               k.wrap = 1;
                               k.alignment = -1;
                           })})}),
        Track("ColourTrack", "colour", {At(0, {with(2, [](auto& k) { k.word = 0x80FF4020u; })})}),
        Track("AudioEffectTrack", "effect", {At(0, {with(1, [](auto& k) { k.value = 0.75f; })})}),
    };
    // The last track in the list is the audio effect one. Its interpolation belongs to the track
    // and not to a key, and is checked further down through CSequenceParameterTrack.
    s.tracks.back().interpolation = 1;
    ASSERT_EQ(Load({s}), "");
    CSequence* sequence = SequenceManager::GetSequence(0);
    ASSERT_NE(sequence, nullptr);
    // Tracks are looked up by name because the sibling list does not run in the order they were
    // written. The size check that follows makes sure that no track is missing before the lookups
    // below dereference them.
    std::map<std::string, CSequenceBaseTrack*> tracks;
    for (CSequenceBaseTrack* t = sequence->firstTrack; t != nullptr; t = t->nextSibling)
        tracks[*t->name] = t;
    ASSERT_EQ(tracks.size(), s.tracks.size());

    // Type numbers in the order of s.tracks above, not in rising order: the particle track is 18
    // and comes before the text track, 17. A track added to that list needs its number at the same
    // place here.
    const int32_t types[] = {1, 2, 5, 6, 7, 13, 14, 18, 17, 4, 19};
    for (size_t i = 0; i < s.tracks.size(); ++i)
        EXPECT_EQ(tracks[*s.tracks[i].name]->type, types[i]) << i;
    EXPECT_EQ(KeyOf<CGraphicTrackKey>(tracks["graphic"], 0)->spriteIndex, 4);
    CAudioTrackKey* audio = KeyOf<CAudioTrackKey>(tracks["audio"], 0);
    EXPECT_EQ(audio->soundIndex, 2);
    EXPECT_EQ(audio->emitterIndex, 7);
    EXPECT_EQ(audio->playbackMode, 1);
    // The three bool words are 256, 1 and 257. As a whole word 256 is nonzero, yet it must read as
    // false because its low byte is 0; 257 has low byte 1 and reads as true.
    EXPECT_FALSE(KeyOf<CBoolTrackKey>(tracks["bool"], 0)->value);
    EXPECT_TRUE(KeyOf<CBoolTrackKey>(tracks["bool"], 1)->value);
    EXPECT_TRUE(KeyOf<CBoolTrackKey>(tracks["bool"], 2)->value);
    EXPECT_EQ(KeyOf<CStringTrackKey>(tracks["string"], 0)->value, "hello");
    EXPECT_FALSE(KeyOf<CStringTrackKey>(tracks["string"], 1)->value.has_value());
    EXPECT_EQ(KeyOf<CSequenceTrackKey>(tracks["sequence"], 0)->sequence, 9);
    EXPECT_EQ(KeyOf<CSpriteFramesTrackKey>(tracks["frames"], 0)->imageIndex, 3);
    EXPECT_EQ(KeyOf<CInstanceTrackKey>(tracks["instance"], 0)->objectIndex, 11);
    EXPECT_EQ(KeyOf<CParticleTrackKey>(tracks["particle"], 0)->particleSystemIndex, 5);
    CTextTrackKey* text = KeyOf<CTextTrackKey>(tracks["text"], 0);
    EXPECT_EQ(text->text, "words");
    EXPECT_FALSE(text->wrap);
    EXPECT_EQ(text->alignment, 0x0102);
    EXPECT_EQ(text->fontIndex, 6);
    EXPECT_EQ(text->wrapMode, 1);
    EXPECT_EQ(text->origin, 4);
    EXPECT_TRUE(KeyOf<CTextTrackKey>(tracks["text"], 1)->wrap);
    EXPECT_EQ(KeyOf<CTextTrackKey>(tracks["text"], 1)->alignment, -1);
    // The script view of the alignment word: its low byte, and the rest with the sign.
    EXPECT_EQ(RValue_AsReal(Read(text, "alignmentH").Raw()), 2);
    EXPECT_EQ(RValue_AsReal(Read(text, "alignmentV").Raw()), 1);
    EXPECT_EQ(RValue_AsReal(Read(KeyOf<CTextTrackKey>(tracks["text"], 1), "alignmentH").Raw()),
              255);
    EXPECT_EQ(RValue_AsReal(Read(KeyOf<CTextTrackKey>(tracks["text"], 1), "alignmentV").Raw()), -1);
    EXPECT_EQ(KeyOf<CColorTrackKey>(tracks["colour"], 0, 2)->colour, 0x80FF4020u);
    EXPECT_FLOAT_EQ(KeyOf<CAudioEffectTrackKey>(tracks["effect"], 0, 1)->value, 0.75f);
    EXPECT_EQ(static_cast<CSequenceParameterTrack*>(tracks["effect"])->interpolation, 1);
    EXPECT_EQ(std::string(tracks["colour"]->className), "SequenceColourTrack");
}

// Tracks written as A, G, clip, after are linked as after, clip, G, A, and the same reversal holds
// among sub-tracks. Having tracks after a group, and a group without children inside another,
// shows that reading returns to the right level: clip and after must not end up as children of G.
TEST_F(SequenceChunk, TracksAndSubTracksComeOutReversedAndGroupsEndAfterTheirSubTracks) {
    SequenceTrackDescription group = Track("GroupTrack", "G");
    group.subTracks = {Track("GraphicTrack", "g1", {At(0, {Key(0)})}), Track("GroupTrack", "g2"),
                       Track("GraphicTrack", "g3")};
    SequenceTrackDescription clip = Track("ClipMaskTrack", "clip");
    clip.subTracks = {Track("ClipMask_Mask", "mask"), Track("ClipMask_Subject", "subject")};
    SequenceTrackDescription after = Track("RealTrack", "after", {At(4, {Key(0)})});
    after.subType = 3;
    after.traits = 1;
    // Any number other than 0 or 1 serves here: the field is read back as a bool, so 5 must come
    // out as true.
    after.evaluateOnce = 5;
    SequenceDescription s;
    s.tracks = {Track("GraphicTrack", "A"), group, clip, after};
    ASSERT_EQ(Load({s}), "");
    CSequence* sequence = SequenceManager::GetSequence(0);
    EXPECT_EQ(TrackNames(sequence->firstTrack),
              (std::vector<std::string>{"after", "clip", "G", "A"}));
    // With the list reversed, G is the third entry, behind after and clip.
    CSequenceBaseTrack* g = sequence->firstTrack->nextSibling->nextSibling;
    EXPECT_EQ(TrackNames(g->firstChild), (std::vector<std::string>{"g3", "g2", "g1"}));
    EXPECT_EQ(g->firstChild->parent, g);
    EXPECT_EQ(TrackNames(sequence->firstTrack->nextSibling->firstChild),
              (std::vector<std::string>{"subject", "mask"}));
    CSequenceBaseTrack* last = sequence->firstTrack;
    EXPECT_EQ(last->subType, 3);
    EXPECT_EQ(last->traits, 1);
    EXPECT_TRUE(last->evaluateOnce);
    EXPECT_FLOAT_EQ(KeyframeOf<CRealTrackKey>(last, 0)->key, 4);
    // The last child is g1, the sub-track written first, and the only one of the three with a
    // keyframe.
    EXPECT_EQ(KeyframeOf<CGraphicTrackKey>(g->lastChild, 0)->key, 0);
}

// A tag of kind 0 carries the serial of another track, whose keyframe store the tagged track then
// uses. The test covers a link to a track already read, one to a track still to come, and one to a
// track of a different type.
TEST_F(SequenceChunk, TagsKeepOneOfEachKindAndLinksToEarlierTracksShareTheirStore) {
    // Has to be taken before the load, as the tags below name tracks by serials that do not exist
    // yet. The expectations on earlier and later confirm that the prediction held.
    const int32_t first = NextSerial();
    // Serials in read order: earlier (first), linker (first + 1), loner
    // (first + 2), later (first + 3).
    SequenceTrackDescription earlier = Track("GraphicTrack", "earlier", {At(0, {Key(0)})});
    SequenceTrackDescription linker =
        Track("GraphicTrack", "linker", {At(5, {Key(0)}), At(5, {Key(1)})});
    // Five tags, of which three remain: one each for kinds 0, 1 and 2. The second tag of kind 1 is
    // a repeat and kind 7 adds nothing.
    linker.tags = {{0, first}, {1, 0}, {1, 0}, {7, 0}, {2, 0}};
    SequenceTrackDescription loner = Track("GraphicTrack", "loner", {At(1, {Key(0)})});
    loner.tags = {{0, first + 3}, {7, 0}};
    SequenceTrackDescription later = Track("GraphicTrack", "later");
    SequenceTrackDescription other = Track("RealTrack", "other type", {At(2, {Key(0)})});
    other.tags = {{0, first}};
    SequenceDescription s;
    s.tracks = {earlier, linker, loner, later, other};
    ASSERT_EQ(Load({s}), "");
    CSequence* sequence = SequenceManager::GetSequence(0);
    std::map<std::string, CSequenceBaseTrack*> tracks;
    for (CSequenceBaseTrack* t = sequence->firstTrack; t != nullptr; t = t->nextSibling)
        tracks[*t->name] = t;
    EXPECT_EQ(tracks["earlier"]->serial, first);
    EXPECT_EQ(tracks["later"]->serial, first + 3);

    CSequenceBaseTrack* link = tracks["linker"];
    EXPECT_FALSE(link->IsVisible());
    EXPECT_FALSE(link->IsEnabled());
    EXPECT_EQ(link->tags->Count(), 3);
    // The linker's keyframes went to the earlier track's store, the second
    // one at frame 5 refused there.
    EXPECT_EQ(link->GetKeyframeStore()->GetKeyframeCount(), 0);
    IKeyframeStore* shared = tracks["earlier"]->GetKeyframeStore();
    ASSERT_EQ(shared->GetKeyframeCount(), 2);
    EXPECT_EQ(KeyOf<CGraphicTrackKey>(tracks["earlier"], 1)->channel, 0);
    // GetKeyframeStore gives the linker its own, empty store; SequenceTrack_ResolveKeyframeStore
    // follows the link to the store that has the keys. Code that wants a linked track's keyframes
    // must use the latter.
    EXPECT_EQ(SequenceTrack_ResolveKeyframeStore(link), shared);
    // A link to a track read later does not resolve while reading: its own store.
    EXPECT_EQ(tracks["loner"]->GetKeyframeStore()->GetKeyframeCount(), 1);
    EXPECT_TRUE(tracks["loner"]->IsVisible());
    // A link to a track of another type never takes its keys.
    EXPECT_EQ(tracks["other type"]->GetKeyframeStore()->GetKeyframeCount(), 1);
    EXPECT_EQ(shared->GetKeyframeCount(), 2);
}

// Stores 4000 keyframes from the last frame to the first, the worst order for keeping a list
// sorted while it grows. Inserting each at the front would move about 8 million entries in total,
// so the test checks the work done as well as the resulting order.
TEST_F(SequenceChunk, KeyframesStoredOutOfOrderAreKeptInOrderAndTheFirstOfAPositionWins) {
    auto image = [](float frame, int32_t index) {
        SequenceKeyDescription key = Key(0);
        key.index = index;
        return At(frame, {key});
    };
    SequenceTrackDescription backwards = Track("GraphicTrack", "backwards");
    const int32_t kCount = 4000;
    for (int32_t k = kCount - 1; k >= 0; --k) backwards.keyframes.push_back(image(float(k), k));
    // Written after the keyframe at 7 that carries index 7. If the later one won, the sprite index
    // read back at 7 would be -7, and if both were kept the count would be 4001.
    backwards.keyframes.push_back(image(7, -7));  // a second keyframe at 7: dropped
    SequenceDescription s;
    s.tracks = {backwards};
    const std::vector<uint8_t> bytes = File({s});
    // The counter is a running total for the thread, so only the difference across the load means
    // anything. The file is built before this point to keep the builder's work out of it.
    const uint64_t before = LoadBudget::TakenOnThisThread();
    ASSERT_EQ(Load(bytes), "");
    // Each keyframe was appended: the work stays the bytes read.
    EXPECT_LE(LoadBudget::TakenOnThisThread() - before, uint64_t(bytes.size()));
    CSequenceBaseTrack* track = SequenceManager::GetSequence(0)->firstTrack;
    ASSERT_EQ(track->GetKeyframeStore()->GetKeyframeCount(), kCount);
    // Frames run from 0 to 3999 without gaps, so the keyframe at store index k is the one at frame
    // k.
    for (int32_t k : {0, 7, kCount - 1}) {
        EXPECT_EQ(KeyframeOf<CGraphicTrackKey>(track, k)->key, float(k));
        EXPECT_EQ(KeyOf<CGraphicTrackKey>(track, k)->spriteIndex, k);
    }
}

// A real track can bring curves in two ways. Its own curves are entered into the global curve
// table and get an index; a curve embedded in a key belongs to that key alone and keeps index -1.
TEST_F(SequenceChunk, OwnCurvesEnterTheTableAndEmbeddedCurvesStayOutside) {
    // The table as the ACRV chunk leaves it: slot 1 empty and counted.
    std::vector<CAnimCurve*> table = {new CAnimCurve(), nullptr, new CAnimCurve()};
    AnimCurve_EnterLoaded(table);
    SequenceKeyDescription plain = Key(0);
    plain.value = 2;
    plain.curveIndex = 2;
    // This key is followed in the chunk by a whole curve, so its size differs from that of the
    // plain key. The plain keyframe at 8 comes after it to show that the reader moved on by the
    // right amount.
    SequenceKeyDescription embedded = Key(1);
    embedded.value = 3;
    embedded.usesEmbeddedCurve = 1;
    embedded.curveIndex = 0;
    embedded.embeddedCurve = LineCurve(0, 10);
    SequenceTrackDescription real =
        Track("RealTrack", "x", {At(0, {plain, embedded}), At(8, {plain})});
    // Of the four entries only the two with the model "VNAnimCurve" become curves; the absent
    // model and the unknown one are skipped without failing the load. The first curve fills the
    // empty slot 1, and the second, with slots 0 to 2 then taken, goes to a new slot 3.
    real.ownCurves = {{"VNAnimCurve", LineCurve(1, 2)},
                      {std::nullopt, {}},
                      {"SomethingElse", {}},
                      {"VNAnimCurve", LineCurve(3, 4)}};
    SequenceDescription s;
    s.tracks = {real};
    ASSERT_EQ(Load({s}), "");
    CSequenceBaseTrack* track = SequenceManager::GetSequence(0)->firstTrack;
    ASSERT_EQ(track->ownCurves.size(), 2u);
    EXPECT_EQ(track->ownCurves[0]->index, 1);
    EXPECT_EQ(AnimCurveManager::GetCurve(1), track->ownCurves[0]);
    EXPECT_EQ(track->ownCurves[1]->index, 3);
    EXPECT_FALSE(track->ownCurves[0]->name.has_value());
    EXPECT_FALSE(track->ownCurves[0]->loadedFromGameData);
    ASSERT_EQ(track->ownCurves[1]->channels.size(), 1u);
    EXPECT_FLOAT_EQ(track->ownCurves[1]->channels[0]->points[1]->value, 4);

    CRealTrackKey* withCurve = KeyOf<CRealTrackKey>(track, 0, 1);
    ASSERT_NE(withCurve->embeddedCurve, nullptr);
    EXPECT_EQ(withCurve->embeddedCurve->index, -1);
    EXPECT_FALSE(AnimCurveManager::Contains(withCurve->embeddedCurve));
    EXPECT_FLOAT_EQ(withCurve->embeddedCurve->channels[0]->points[1]->value, 10);
    EXPECT_FLOAT_EQ(withCurve->value, 3);
    // The entry after an embedded curve is read from the right place.
    CRealTrackKey* without = KeyOf<CRealTrackKey>(track, 1);
    EXPECT_EQ(without->embeddedCurve, nullptr);
    EXPECT_EQ(without->curveIndex, 2);
    EXPECT_FLOAT_EQ(without->value, 2);
}

// Of six entries two survive. A negative event number, a name that is not registered, an empty
// name and an absent name are each passed over while the load still succeeds, so a data file may
// name functions the runner lacks.
TEST_F(SequenceChunk, EventFunctionsBindOnlyNamesThatResolve) {
    ASSERT_TRUE(Function_Add("seq_on_step", BareRuntimeFunction, 0));
    int32_t id = -1;
    // The registry hands out the id, so the test asks for it instead of assuming a number.
    ASSERT_TRUE(Function_FindByName("seq_on_step", &id));
    SequenceDescription s;
    s.eventFunctions = {{3, "seq_on_step"}, {-1, "seq_on_step"}, {4, "no_such_function"}, {5, ""},
                        {6, std::nullopt},  {42, "seq_on_step"}};
    ASSERT_EQ(Load({s}), "");
    CSequence* sequence = SequenceManager::GetSequence(0);
    EXPECT_EQ(sequence->eventFunctions.Count(), 2);
    IntHashMapSlot* step = sequence->eventFunctions.Find(3);
    ASSERT_NE(step, nullptr);
    // The map's value slot holds the function id itself, widened to pointer size. It is a number,
    // not an address to follow.
    EXPECT_EQ(intptr_t(step->value), id);
    EXPECT_NE(sequence->eventFunctions.Find(42), nullptr);  // kept as read
    EXPECT_EQ(sequence->eventFunctions.Find(-1), nullptr);
}

// ---- Chunks that must be refused.

// A small sequence with one of everything, for the cutting tests.
SequenceDescription Everything() {
    SequenceDescription s;
    s.name = "everything";
    SequenceKeyDescription message = Key(0);
    message.messages = {"a", "b"};
    s.messageKeyframes = {At(1, {message})};
    SequenceKeyDescription curved = Key(0);
    curved.usesEmbeddedCurve = 1;
    curved.embeddedCurve = LineCurve(0, 1);
    SequenceTrackDescription real = Track("RealTrack", "real", {At(0, {curved})});
    real.ownCurves = {{"VNAnimCurve", LineCurve(0, 1)}};
    real.tags = {{0, 0}, {1, 0}};
    SequenceTrackDescription group = Track("GroupTrack", "group");
    SequenceKeyDescription text = Key(0);
    text.text = "t";
    group.subTracks = {Track("TextTrack", "text", {At(0, {text})})};
    s.tracks = {real, group};
    s.eventFunctions = {{0, "f"}};
    SequenceKeyDescription moment = Key(0);
    moment.text = "m";
    s.momentKeyframes = {At(2, {moment})};
    return s;
}

// Cuts the file at each byte of the record in turn and expects a refusal every time, so that a
// read lacking its bounds check shows up as a cut that loads.
TEST_F(SequenceChunk, AFileCutAnywhereInsideARecordFailsNamingTheSequence) {
    // The string table first, so that cutting the file cuts into the record
    // and not into its texts.
    databuild::ContainerWriter writer;
    writer.AddStringTable();
    databuild::WriteSequences(writer.AddChunk("SEQN"), {Everything()});
    const std::vector<uint8_t> whole = writer.Finish();
    uint32_t offset = 0, size = 0;
    FindChunk(whole, &offset, &size);
    // Every length from inside the slot table to the end of the record: the
    // chunk stays as it was, the file ends early.
    int32_t refused = 0;
    // Twelve bytes are the reserved word, the slot count and the single slot. From there on the
    // slot is whole but the record it points to is not, so the failure must come from reading the
    // sequence.
    for (uint32_t cut = offset + 12; cut < offset + size; ++cut) {
        std::vector<uint8_t> bytes(whole.begin(), whole.begin() + cut);
        GameDataFile file(bytes.data(), bytes.size());
        // A copy of the full chunk in memory of its own. The loader gets the true chunk size while
        // the file view ends early, which makes the view's bounds the thing under test.
        std::vector<uint8_t> chunk(whole.begin() + offset, whole.begin() + offset + size);
        if (!Sequence_LoadChunk(chunk.data(), size, file)) {
            ++refused;
            // rfind with position 0 asks whether the text starts with this prefix. It stops at the
            // bracket because an early cut leaves no name to read.
            EXPECT_EQ(std::string(file.Error()).rfind("SEQN chunk: sequence 0 (", 0), 0u)
                << file.Error();
        }
    }
    // One refusal per cut: the loop makes size - 12 of them. This also fails if the record ends in
    // bytes that the loader never reads.
    EXPECT_EQ(refused, int32_t(size - 12));
}

// Spoils the model name of the first track in an otherwise good sequence. Names are matched
// exactly, so the lower-case g in "VNgraphicTrack" is enough to make it unknown, and the bare
// prefix "VN" names no model either.
TEST_F(SequenceChunk, HostileRecordsAreRefusedWithAMessage) {
    struct Case {
        const char* what;
        std::function<void(SequenceDescription&)> change;
        const char* message;
    };
    const Case cases[] = {
        {"unknown model", [](SequenceDescription& s) { s.tracks[0].model = "VNgraphicTrack"; },
         "unknown model name VNgraphicTrack"},
        {"absent model", [](SequenceDescription& s) { s.tracks[0].model.reset(); },
         "has no model name"},
        {"two-letter model", [](SequenceDescription& s) { s.tracks[0].model = "VN"; },
         "unknown model name VN"},
    };
    for (const Case& c : cases) {
        SequenceDescription s = Everything();
        c.change(s);
        const std::string error = Load({s});
        EXPECT_NE(error.find("SEQN chunk: sequence 0 (everything): "), std::string::npos)
            << c.what << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

// Hand-made words: counts past the bytes left, strings outside the file,
// records shared by every slot, and sub-tracks nested past the limit.
class SequenceChunkWords : public SequenceChunk {
protected:
    std::vector<uint8_t> bytes;
    // Appends a word with its low byte first and returns where it starts, so a record's offset can
    // be kept for the slots: 0x80000000 is stored as 00 00 00 80.
    uint32_t Word(uint32_t value) {
        const uint32_t at = uint32_t(bytes.size());
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
        return at;
    }
    // Appends the text with its ending zero, then pads to a multiple of four so that the words
    // after it stay aligned. "deep" takes 5 bytes and is padded to 8. The returned offset is that
    // of the first character.
    uint32_t Text(const char* text) {
        const uint32_t at = uint32_t(bytes.size());
        bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
        while (bytes.size() % 4 != 0) bytes.push_back(0);
        return at;
    }
    // The chunk is the file: reserved word, one slot per record.
    std::string LoadWords(uint32_t slots, uint32_t record) {
        // Works on a copy, so the zeros written as slot placeholders stay in bytes. The caller
        // must have begun bytes with the reserved word, the slot count and one placeholder per
        // slot, since slot i is overwritten at 8 + 4 * i: slot 0 at byte 8, slot 1 at byte 12.
        std::vector<uint8_t> file = bytes;
        for (uint32_t i = 0; i < slots; ++i) std::memcpy(file.data() + 8 + 4 * i, &record, 4);
        GameDataFile view(file.data(), file.size());
        Sequence_LoadChunk(file.data(), uint32_t(file.size()), view);
        return view.Error();
    }
    // A sequence head (name, eight fields, no message keyframes).
    void Head(uint32_t name) {
        // Eleven words in all: the name's offset, nine zeros and a message keyframe count of 0.
        // The caller must go on with the track count.
        Word(name);
        for (int i = 0; i < 9; ++i) Word(0);
        Word(0);
    }
};

TEST_F(SequenceChunkWords, CountsAndOffsetsOutsideTheFileAreRefused) {
    struct Case {
        uint32_t trackCount;
        uint32_t nameOffset;
        const char* message;
    };
    // The counts probe both sides of the sign: 0x7FFFFFFF is the largest positive value and far
    // more tracks than the bytes left could hold, while 0x80000000 is negative when read as
    // signed. The first two cases use name offset 0, which is accepted, so reading gets as far as
    // the track count.
    const Case cases[] = {
        {0x7FFFFFFF, 0, "track count 2147483647"},
        {0x80000000u, 0, "negative track count"},
        {0, 0xFFFFFF00u, "sequence name at offset 4294967040 lies outside the file"},
    };
    for (const Case& c : cases) {
        // The buffer is a member shared by the cases, so it has to be emptied or the offsets of
        // the next case would be shifted.
        bytes.clear();
        Word(0);
        Word(1);
        Word(0);
        const uint32_t record = Word(c.nameOffset);
        for (int i = 0; i < 9; ++i) Word(0);
        Word(0);             // message keyframes
        Word(c.trackCount);  // tracks
        Word(0);
        Word(0);
        const std::string error = LoadWords(1, record);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(error.rfind("SEQN chunk: sequence 0 (", 0), 0u) << error;
    }
}

// All 4096 slots point to one record of 14428 bytes. The file is 30844 bytes, but following every
// slot would read about 59 million. Each single read lies inside the file, so bounds checks alone
// would let it through; the load budget has to stop it.
TEST_F(SequenceChunkWords, SlotsSharingOneLongRecordRunTheBudgetOut) {
    const uint32_t slots = 4096;
    Word(0);
    Word(slots);
    for (uint32_t i = 0; i < slots; ++i) Word(0);
    const uint32_t name = Text("shared");
    const uint32_t model = Text("VNGraphicTrack");
    const uint32_t record = uint32_t(bytes.size());
    Head(name);
    Word(1);  // one track
    Word(model);
    // The last of these seven words is the number of sub-tracks, the word that the nesting test
    // below sets to 1. The keyframe count comes right after it.
    for (int i = 0; i < 7; ++i) Word(0);
    const uint32_t keyframes = 512;
    Word(keyframes);
    for (uint32_t k = 0; k < keyframes; ++k) {
        // 0x3F800000 is the float 1.0, and adding 1 to the bits gives the next larger float. The
        // 512 frames therefore differ and rise, and none is dropped as a repeat of another.
        Word(0x3F800000u + k);  // distinct frames
        Word(0);
        Word(0);
        Word(0);
        Word(1);
        Word(0);
        Word(1);
    }
    Word(0);
    Word(0);
    const uint64_t before = LoadBudget::TakenOnThisThread();
    const std::string error = LoadWords(slots, record);
    EXPECT_NE(error.find("again and again"), std::string::npos) << error;
    // The work stays within the budget of twice the file.
    EXPECT_LE(LoadBudget::TakenOnThisThread() - before, 2 * bytes.size() + 4096);
}

// Builds 300 groups, each inside the one before, against a limit of 256. Every level costs just 32
// bytes, so the file stays small, and without a limit the nesting would be bounded only by the
// file's size.
TEST_F(SequenceChunkWords, SubTracksNestedTooDeepAreRefused) {
    Word(0);
    Word(1);
    Word(0);
    const uint32_t name = Text("deep");
    const uint32_t model = Text("VNGroupTrack");
    const uint32_t record = uint32_t(bytes.size());
    Head(name);
    Word(1);
    for (int level = 0; level < 300; ++level) {
        Word(model);
        for (int i = 0; i < 6; ++i) Word(0);
        // Even the innermost group claims a sub-track, and the bytes end right there. The expected
        // message is the one about depth, so the limit must be noticed before reading runs into
        // the end of the file.
        Word(1);  // one sub-track
    }
    const std::string error = LoadWords(1, record);
    EXPECT_NE(error.find("deeper than 256 levels"), std::string::npos) << error;
}

}  // namespace
}  // namespace sequence_chunk_tests
