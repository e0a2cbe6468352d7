// The structs of sequences, sequence instances, tracks, keyframe stores and
// keyframes as compiled code reads and writes them: the track lists, the
// keyframe and channel assignments with their refusals, the head and the
// sequence switch of an instance, the tag switches, and the collector after
// a track was made its own sub-track.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runner/core/gc_thread.h"
#include "runner/core/room.h"
#include "runner/room/layer.h"
#include "runner/room/room_elements.h"
#include "tests/sequence/sequence_test_support.h"

namespace sequence_object_struct_tests {
namespace {

// Exercises the script-visible properties and then compares them with the C++ fields behind them.
// Read and Write go through a property, while RunOn runs a piece of compiled-style code on an
// object and gives back the text of the error it raised, empty if there was none. Bad input is met
// in two ways that the tests keep apart: some writes raise an error, others are ignored or only
// print a debug line, and in both cases the old state has to survive. Tracks form sibling lists
// with a single parent each, so putting a track into one list takes it out of another.
class SequenceObjectStruct : public SequenceManagerTest {
protected:
    // Anything but an array gives an empty list. An item that is not an object becomes a null
    // entry, so the positions still match those of the array.
    static std::vector<ZQObjectBase*> Objects(const vnl::Value& array) {
        std::vector<ZQObjectBase*> objects;
        const RValue* raw = array.Raw();
        if (RValue_Kind(raw) != VALUE_ARRAY || raw->arr == nullptr) return objects;
        for (int32_t i = 0; i < raw->arr->length; ++i) {
            const RValue& item = raw->arr->items[i];
            objects.push_back(RValue_Kind(&item) == VALUE_OBJECT ? item.obj : nullptr);
        }
        return objects;
    }
    // Wraps all objects before the array is allocated and keeps the wrappers until every item has
    // been pushed.
    static vnl::Value ArrayOf(std::initializer_list<ZQObjectBase*> objects) {
        vnl::Frame f("gml_Script_arrays", nullptr, nullptr);
        std::vector<vnl::Value> held;
        for (ZQObjectBase* object : objects) held.push_back(Hold(object));
        vnl::Value array = vnl::Array(f, {});
        for (size_t i = 0; i < held.size(); ++i) {
            Array_PushValueTo(array.Raw()->arr, held[i].Raw());
        }
        return array;
    }
    // Follows sibling links only, so sub-tracks are not included, and relies on the list ending in
    // null.
    static std::vector<CSequenceBaseTrack*> TrackList(CSequenceBaseTrack* first) {
        std::vector<CSequenceBaseTrack*> tracks;
        for (CSequenceBaseTrack* t = first; t != nullptr; t = t->nextSibling) tracks.push_back(t);
        return tracks;
    }
    // Gives -999 for anything that is not a number. It cannot be -1, because several properties
    // really do return that.
    static double Real(const vnl::Value& value) {
        const RValue* raw = value.Raw();
        return RValue_IsNumber(raw) ? RValue_ToReal(raw) : -999;
    }
    // The store accepts a keyframe by its key class, so the template argument decides which
    // property will take it.
    template <typename Key>
    static Keyframe<Key>* NewKeyframe(float frame) {
        auto* keyframe = new Keyframe<Key>();
        keyframe->key = frame;
        return keyframe;
    }
    // Searches every collected line for a part of the text, so it shows that a message was
    // printed, not when.
    static bool Printed(const std::string& text) {
        for (const std::string& line : debugLines()) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

TEST_F(SequenceObjectStruct, TrackListsReadAsFreshArraysAndWriteByTheirRules) {
    CSequence* sequence = SequenceManager::CreateSequence();
    auto* a = new CSequenceGraphicTrack();
    auto* b = new CSequenceGraphicTrack();
    auto* c = new CSequenceGraphicTrack();
    // With true the track goes to the end of the list, which gives a, b.
    sequence->AddTrack(a, true);
    sequence->AddTrack(b, true);
    const LinkRecord tracks = Var("tracks");

    vnl::Value first = Read(sequence, "tracks");
    vnl::Value second = Read(sequence, "tracks");
    // Both arrays are still held here, so differing addresses really mean two arrays. Changing an
    // array that was read therefore does not change the track list.
    EXPECT_NE(first.Raw()->arr, second.Raw()->arr) << "a new array on every read";
    EXPECT_EQ(Objects(first), (std::vector<ZQObjectBase*>{a, b}));

    // Element 0 of the property replaces the first track.
    EXPECT_EQ(RunOn(sequence, [&](vnl::Frame& f) { vnl::SetElement(f, tracks, 0, Hold(c)); }), "");
    EXPECT_EQ(TrackList(sequence->firstTrack), (std::vector<CSequenceBaseTrack*>{c, b}));
    // The replaced track must lose its links, or it would carry b along as a sibling when it is
    // added elsewhere.
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_EQ(a->nextSibling, nullptr);
    // Written back whole, the order stays.
    Write(sequence, "tracks", Read(sequence, "tracks"));
    EXPECT_EQ(TrackList(sequence->firstTrack), (std::vector<CSequenceBaseTrack*>{c, b}));
    // A track written to its own place changes nothing.
    EXPECT_EQ(RunOn(sequence, [&](vnl::Frame& f) { vnl::SetElement(f, tracks, 1, Hold(b)); }), "");
    EXPECT_EQ(TrackList(sequence->firstTrack), (std::vector<CSequenceBaseTrack*>{c, b}));

    // Element n appends, taking the track from its old owner; n + 1 raises.
    auto* owner = new CSequenceGroupTrack();
    owner->AddSubTrack(a, true);
    // The list holds c and b, so 2 is the first free position and the write appends.
    EXPECT_EQ(RunOn(sequence, [&](vnl::Frame& f) { vnl::SetElement(f, tracks, 2, Hold(a)); }), "");
    EXPECT_EQ(TrackList(sequence->firstTrack), (std::vector<CSequenceBaseTrack*>{c, b, a}));
    EXPECT_EQ(owner->firstChild, nullptr);
    // With three tracks, 0 to 2 overwrite and 3 appends; 4 would leave a gap.
    EXPECT_EQ(RunOn(sequence, [&](vnl::Frame& f) { vnl::SetElement(f, tracks, 4, Hold(owner)); }),
              "Array index 4 passed to tracks property is invalid\nYou can only overwrite an existing entry or add a "
              "new one just following the existing entries");
    EXPECT_EQ(RunOn(sequence, [&](vnl::Frame& f) { vnl::SetElement(f, tracks, 0, vnl::Value(3.0)); }),
              "Parameter passed to tracks property is not a track");
    // Entry 0 is a valid track and already in the list. The array must be checked as a whole
    // before any relinking, or a would have moved before entry 1 is refused.
    EXPECT_EQ(RunOn(sequence, [&](vnl::Frame& f) { vnl::Set(f, tracks, ArrayOf({a, sequence})); }),
              "Entry 1 in array passed to tracks property is not a track");
    // Reading is stricter than writing: index 3 of three entries would append when written but is
    // an error when read.
    EXPECT_EQ(RunOn(sequence, [&](vnl::Frame& f) { vnl::GetElement(f, tracks, 3); }),
              "trying to access index 3 from an array with 3 elements");
    EXPECT_EQ(TrackList(sequence->firstTrack), (std::vector<CSequenceBaseTrack*>{c, b, a})) << "refusals change nothing";

    // A track's sub-tracks, assigned whole, keep the array's order.
    Write(owner, "tracks", ArrayOf({b, a}));
    EXPECT_EQ(TrackList(owner->firstChild), (std::vector<CSequenceBaseTrack*>{b, a}));
    EXPECT_EQ(TrackList(sequence->firstTrack), (std::vector<CSequenceBaseTrack*>{c}));
    Write(owner, "tracks", Read(owner, "tracks"));
    EXPECT_EQ(TrackList(owner->firstChild), (std::vector<CSequenceBaseTrack*>{b, a}));
}

TEST_F(SequenceObjectStruct, KeyframeAssignmentKeepsTheArraysOrderAndRefusesOtherKeyClasses) {
    CSequence* sequence = SequenceManager::CreateSequence();
    auto* early = NewKeyframe<CMessageEventKey>(1);
    auto* late = NewKeyframe<CMessageEventKey>(9);
    KeyframeBase* initial[] = {early};
    // Gives the store one keyframe, so an ignored write can be told from one that empties it.
    sequence->messageEventKeyframes->AssignKeyframes(initial, 1);
    const LinkRecord events = Var("messageEventKeyframes");
    // The count is the number of keyframes expected after the write.
    struct Case {
        const char* what;
        vnl::Value value;
        size_t count;
    };
    vnl::Value none;
    // A value that is not an array is ignored without an error, even when it is a keyframe this
    // store would accept inside an array.
    Case ignored[] = {{"undefined", none, 1}, {"a number", vnl::Value(4.0), 1}, {"a struct", Hold(late), 1}};
    for (Case& c : ignored) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunOn(sequence, [&](vnl::Frame& f) { vnl::Set(f, events, c.value); }), "");
        EXPECT_EQ(sequence->messageEventKeyframes->GetKeyframeCount(), int32_t(c.count));
    }
    Write(sequence, "messageEventKeyframes", ArrayOf({}));
    EXPECT_EQ(sequence->messageEventKeyframes->GetKeyframeCount(), 0) << "[] empties the store";

    // Out of frame order, and kept so; a frame written does not move it.
    Write(sequence, "messageEventKeyframes", ArrayOf({late, early}));
    EXPECT_EQ(Objects(Read(sequence, "messageEventKeyframes")), (std::vector<ZQObjectBase*>{late, early}));
    Write(late, "frame", vnl::Value(0.5));
    EXPECT_EQ(Objects(Read(sequence, "messageEventKeyframes")), (std::vector<ZQObjectBase*>{late, early}));
    EXPECT_EQ(Real(Read(late, "frame")), 0.5);

    // A keyframe of another key class is no keyframe of this store.
    auto* graphic = NewKeyframe<CGraphicTrackKey>(3);
    // An array with a wrong entry raises an error, unlike a value that is no array at all. The
    // valid keyframe before it must not be stored either.
    EXPECT_EQ(RunOn(sequence, [&](vnl::Frame& f) { vnl::Set(f, events, ArrayOf({early, graphic})); }),
              "Invalid value found in keyframe array passed to messageEventKeyframes property");
    EXPECT_EQ(RunOn(sequence, [&](vnl::Frame& f) { vnl::SetElement(f, events, 0, Hold(graphic)); }),
              "Parameter passed to messageEventKeyframes property is not a keyframe");
    // Two keyframes are stored, so 2 would append and 3 is out of range.
    EXPECT_EQ(RunOn(sequence, [&](vnl::Frame& f) { vnl::SetElement(f, events, 3, Hold(early)); }),
              "Array index 3 passed to messageEventKeyframes property is invalid\nYou can only overwrite an existing "
              "entry or add a new one just following the existing entries");
    EXPECT_EQ(Objects(Read(sequence, "messageEventKeyframes")), (std::vector<ZQObjectBase*>{late, early}));

    // Appending at the end grows the block to a power of two.
    auto* third = NewKeyframe<CMessageEventKey>(5);
    EXPECT_EQ(RunOn(sequence, [&](vnl::Frame& f) { vnl::SetElement(f, events, 2, Hold(third)); }), "");
    EXPECT_EQ(sequence->messageEventKeyframes->GetKeyframeCount(), 3);
    // Three keyframes need room for at least three, and the next power of two is 4.
    EXPECT_EQ(sequence->messageEventKeyframes->Capacity(), 4);
}

TEST_F(SequenceObjectStruct, ATracksKeyframesAreThoseOfTheEndOfItsLinkChain) {
    auto* linked = new CSequenceGraphicTrack();
    auto* end = new CSequenceGraphicTrack();
    // The link names its target by serial number and not by pointer, so it has to be looked up on
    // each access.
    linked->SetTag(std::make_unique<TagLink>(end->serial));
    auto* first = NewKeyframe<CGraphicTrackKey>(0);
    auto* second = NewKeyframe<CGraphicTrackKey>(4);
    // Written through the linked track, but it arrives in the store of the track at the end of the
    // chain; the linked track's own store stays empty.
    Write(linked, "keyframes", ArrayOf({first}));
    EXPECT_EQ(end->Store()->GetKeyframeCount(), 1);
    EXPECT_EQ(linked->Store()->GetKeyframeCount(), 0);
    EXPECT_EQ(Real(Read(linked, "linked")), 1);
    EXPECT_EQ(Read(linked, "linkedTrack").Raw()->obj, end);

    // The track's element 0 overwrites; the store's own member refuses it.
    const LinkRecord keyframes = Var("keyframes");
    EXPECT_EQ(RunOn(linked, [&](vnl::Frame& f) { vnl::SetElement(f, keyframes, 0, Hold(second)); }), "");
    EXPECT_EQ(end->Store()->GetKeyframe(0), second);
    // The same property name behaves differently on the store object: a single element is refused,
    // while a whole array is accepted, as the write below shows.
    EXPECT_EQ(RunOn(end->store, [&](vnl::Frame& f) { vnl::SetElement(f, keyframes, 0, Hold(first)); }),
              "Can't currently set an individual element of the keyframes property");
    EXPECT_EQ(Objects(Read(end->store, "keyframes")), (std::vector<ZQObjectBase*>{second}));
    Write(end->store, "keyframes", ArrayOf({first, second}));
    EXPECT_EQ(Objects(Read(linked, "keyframes")), (std::vector<ZQObjectBase*>{first, second}));

    // On a group track the property reads as -1, and assigning even a valid keyframe raises an
    // error.
    auto* group = new CSequenceGroupTrack();
    EXPECT_EQ(Real(Read(group, "keyframes")), -1);
    EXPECT_EQ(RunOn(group, [&](vnl::Frame& f) { vnl::Set(f, keyframes, ArrayOf({first})); }),
              "Track data is corrupted");
}

TEST_F(SequenceObjectStruct, ChannelsReadByNumberAndRefuseKeysOfAnotherClass) {
    auto* keyframe = NewKeyframe<CColorTrackKey>(0);
    auto* zero = new CColorTrackKey();
    auto* two = new CColorTrackKey();
    const LinkRecord channels = Var("channels");
    // The index is a channel number, not a position, so 2 can be written first into an empty
    // keyframe, and the key takes that number as its channel.
    EXPECT_EQ(RunOn(keyframe, [&](vnl::Frame& f) { vnl::SetElement(f, channels, 2, Hold(two)); }), "");
    EXPECT_EQ(RunOn(keyframe, [&](vnl::Frame& f) { vnl::SetElement(f, channels, 0, Hold(zero)); }), "");
    EXPECT_EQ(two->channel, 2);
    EXPECT_EQ(Objects(Read(keyframe, "channels")), (std::vector<ZQObjectBase*>{zero, two})) << "by channel number";
    vnl::Value atTwo;
    EXPECT_EQ(RunOn(keyframe, [&](vnl::Frame& f) { atTwo = vnl::GetElement(f, channels, 2); }), "");
    EXPECT_EQ(atTwo.Raw()->obj, two);
    // Two channels are stored, yet index 1 fails: they are numbers 0 and 2, and nothing has number
    // 1.
    EXPECT_EQ(RunOn(keyframe, [&](vnl::Frame& f) { vnl::GetElement(f, channels, 1); }),
              "Channel with index 1 not found in keyframe");

    auto* real = new CRealTrackKey();
    EXPECT_EQ(RunOn(keyframe, [&](vnl::Frame& f) { vnl::SetElement(f, channels, 1, Hold(real)); }),
              "Parameter passed to channels property is not a keyframe channel");
    // Entry 0 is acceptable and entry 1 is not; the count of 2 afterwards shows that the refusal
    // came before anything was replaced.
    EXPECT_EQ(RunOn(keyframe, [&](vnl::Frame& f) { vnl::Set(f, channels, ArrayOf({zero, real})); }),
              "Entry 1 in array passed to channels property is not an keyframe channel");
    EXPECT_EQ(keyframe->channels->Count(), 2) << "refusals change nothing";
    // A whole assignment replaces the set, so channel 0 is dropped, and two is found without
    // relying on its position in the array.
    Write(keyframe, "channels", ArrayOf({two}));
    EXPECT_EQ(Objects(Read(keyframe, "channels")), (std::vector<ZQObjectBase*>{two}));
}

TEST_F(SequenceObjectStruct, AnInstancesHeadDirectionAndSequenceFollowTheirRules) {
    CSequence* sequence = SequenceManager::CreateSequence();
    sequence->length = 60;
    // Gets index 1, the number in the message printed when the instance is switched to it.
    CSequence* other = SequenceManager::CreateSequence();
    CSequenceInstance* instance = SequenceManager::CreateInstance();
    instance->sequenceIndex = sequence->index;
    struct Head {
        double written;
        float head;
    };
    // The head is limited to 0 up to the length of 60, and a value that is not a number becomes 0.
    // The 12.5 case must stay last, because the sequence switch below expects that head to be
    // kept.
    for (const Head& c : {Head{-5, 0}, Head{120, 60}, Head{std::nan(""), 0}, Head{12.5, 12.5f}}) {
        SCOPED_TRACE(c.written);
        Write(instance, "headPosition", vnl::Value(c.written));
        EXPECT_EQ(instance->headPosition, c.head);
        // A written head is a jump: the previous head moves with it, so the two do not span the
        // distance skipped.
        EXPECT_EQ(instance->previousHead, c.head);
    }
    // Only the sign of the value is kept, so -0.25 is stored as -1.
    Write(instance, "headDirection", vnl::Value(-0.25));
    EXPECT_EQ(instance->headDirection, -1);
    Write(instance, "headDirection", vnl::Value(0.0));
    EXPECT_EQ(instance->headDirection, -1) << "0 keeps the direction";

    // The switch by struct and by index keeps the head.
    Write(instance, "sequence", Hold(other));
    EXPECT_EQ(instance->sequenceIndex, other->index);
    EXPECT_TRUE(Printed("setting sequence ID 1!!!"));
    // The index form selects the first sequence again, so the refused writes that follow have a
    // known value to leave alone.
    Write(instance, "sequence", vnl::Value(0.0));
    EXPECT_EQ(instance->sequenceIndex, 0);
    EXPECT_EQ(instance->headPosition, 12.5f);
    // No sequence has index 7. The write prints a line and raises nothing, and the check further
    // down finds index 0 unchanged.
    Write(instance, "sequence", vnl::Value(7.0));
    EXPECT_TRUE(Printed("sequence property - specified sequence does not exist\n"));
    Write(instance, "sequence", Hold(instance));
    EXPECT_TRUE(Printed("sequence property - specified object is not a sequence\n"));
    EXPECT_EQ(instance->sequenceIndex, 0);
    EXPECT_EQ(Read(instance, "sequence").Raw()->obj, sequence);

    // Without its sequence the head keeps any value of 0 or more.
    instance->sequenceIndex = 9;
    Write(instance, "headPosition", vnl::Value(500.0));
    EXPECT_EQ(instance->headPosition, 500);
    // Where the index names a sequence the property gives its struct; otherwise it gives the bare
    // number.
    EXPECT_EQ(Real(Read(instance, "sequence")), 9);
    EXPECT_EQ(Real(Read(instance, "elementID")), -1) << "no room";
    // Unlike the refused sequence writes, a write to this property raises an error.
    EXPECT_EQ(RunOn(instance, [&](vnl::Frame& f) { vnl::Set(f, Var("paused"), vnl::Value(1.0)); }),
              "Unable to set property");
}

TEST_F(SequenceObjectStruct, LoopModeInterpolationTagsAndTraits) {
    CSequence* sequence = SequenceManager::CreateSequence();
    // Starts from a known value, so a refused write can be told from one that stores something
    // else.
    sequence->loopmode = 1;
    for (double mode : {3.0, -1.0}) {
        Write(sequence, "loopmode", vnl::Value(mode));
        EXPECT_EQ(sequence->loopmode, 1);
    }
    EXPECT_TRUE(Printed("Trying to set loopmode property of sequence to out-of-bounds value 3.000000"));
    EXPECT_TRUE(Printed("Trying to set loopmode property of sequence to out-of-bounds value -1.000000"));

    auto* real = new CSequenceRealTrack();
    Write(real, "interpolation", vnl::Value(1.0));
    EXPECT_EQ(real->interpolation, 1);
    // Not-a-number fails every comparison, so a test for too small or too large alone would let it
    // through; the range check has to catch it explicitly.
    Write(real, "interpolation", vnl::Value(std::nan("")));
    EXPECT_EQ(real->interpolation, 1);
    EXPECT_TRUE(Printed("Trying to set interpolation property of track to out-of-bounds value nan"));

    // The property is kept as a tag whose presence means invisible. Writing 0 adds it only if it
    // is absent, and writing 1 removes it; a second copy could survive that removal and keep the
    // track hidden.
    Write(real, "visible", vnl::Value(0.0));
    Write(real, "visible", vnl::Value(0.0));
    EXPECT_EQ(real->tags->Count(), 1) << "one tag for two writes";
    EXPECT_EQ(Real(Read(real, "visible")), 0);
    Write(real, "visible", vnl::Value(1.0));
    EXPECT_EQ(real->GetTag(TRACK_TAG_INVISIBLE), nullptr);
    Write(real, "enabled", vnl::Value(0.0));
    EXPECT_FALSE(real->IsEnabled());

    // Written as a real but read back as a 32-bit integer, so the kind is checked as well as the
    // value.
    Write(real, "traits", vnl::Value(5.0));
    const vnl::Value traits = Read(real, "traits");
    EXPECT_EQ(RValue_Kind(traits.Raw()), VALUE_INT32);
    EXPECT_EQ(traits.Raw()->v32, 5);
    // Assigning a name also sets the numeric subtype: "position" gives 14, and a name that is not
    // recognised falls back to 0 instead of keeping the 14.
    Write(real, "name", vnl::Value("position"));
    EXPECT_EQ(real->subType, 14);
    Write(real, "name", vnl::Value("nothing"));
    EXPECT_EQ(real->subType, 0);
}

TEST_F(SequenceObjectStruct, ClipMaskPartsAreReplacedOrAddedAtTheFront) {
    auto* clip = new CSequenceClipMaskTrack();
    auto* mask = new CSequenceClipMask_MaskTrack();
    auto* newer = new CSequenceClipMask_MaskTrack();
    auto* subject = new CSequenceClipMask_SubjectTrack();
    // The subject is written first, yet the mask ends up before it, because a part that is not
    // there yet goes to the front.
    Write(clip, "subject", Hold(subject));
    Write(clip, "mask", Hold(mask));
    EXPECT_EQ(TrackList(clip->firstChild), (std::vector<CSequenceBaseTrack*>{mask, subject}));
    // The clip already has a mask, so this one is exchanged: the list stays at two entries and the
    // old mask loses its parent.
    Write(clip, "mask", Hold(newer));
    EXPECT_EQ(TrackList(clip->firstChild), (std::vector<CSequenceBaseTrack*>{newer, subject}));
    EXPECT_EQ(mask->parent, nullptr);
    // The part is checked by its class; a subject track is refused as a mask even though it
    // already belongs to this clip.
    EXPECT_EQ(RunOn(clip, [&](vnl::Frame& f) { vnl::Set(f, Var("mask"), Hold(subject)); }),
              "Attempting to set mask track to an invalid value");
    EXPECT_EQ(Read(clip, "subject").Raw()->obj, subject);
}

// The id is confirmed on every read: an element removed and another added
// for the instance give -1 and then the new id.
TEST_F(SequenceObjectStruct, ElementIdFollowsTheElementThatPlaysTheInstance) {
    CSequenceInstance* instance = SequenceManager::CreateInstance();
    // Lives on the stack, so the global pointer to it has to be changed back before the test ends.
    CRoom room;
    CRoom* const previous = Room_Current;
    Room_Current = &room;
    RoomLayer* layer = room.CreateLayer(0, "Sequences", LAYER_CLASS_ROOM);
    // Makes an element that plays the instance; it gets an id only when it is added to the room.
    auto element = [&] {
        auto* made = static_cast<LayerSequenceElement*>(ElementPool_Alloc(LAYER_ELEMENT_SEQUENCE));
        made->sequenceInstanceId = instance->id;
        return made;
    };
    // Added first and tied to a different instance id, so a search that took the first sequence
    // element on the layer would return the wrong id.
    auto* other = static_cast<LayerSequenceElement*>(ElementPool_Alloc(LAYER_ELEMENT_SEQUENCE));
    other->sequenceInstanceId = instance->id + 1;
    room.AddElement(layer, other, false);
    LayerSequenceElement* first = element();
    const int32_t firstId = room.AddElement(layer, first, false);
    EXPECT_EQ(Real(Read(instance, "elementID")), firstId);
    EXPECT_EQ(instance->elementID, firstId) << "cached";
    // The instance still has the old id cached, so the next read has to notice that no such
    // element is there any more.
    room.RemoveElement(layer, first, false, false);
    EXPECT_EQ(Real(Read(instance, "elementID")), -1);
    const int32_t secondId = room.AddElement(layer, element(), false);
    EXPECT_NE(secondId, firstId);
    EXPECT_EQ(Real(Read(instance, "elementID")), secondId);
    // With no current room there is nothing to confirm the id against, although the element itself
    // still exists in the local room.
    Room_Current = nullptr;
    EXPECT_EQ(Real(Read(instance, "elementID")), -1);
    EXPECT_EQ(instance->elementID, -1) << "no room clears the cache";
    Room_Current = previous;
}

// A track made its own sub-track, or an ancestor put below its descendant,
// is a ring cut off from every sequence; a full collection still completes
// and reclaims it.
TEST_F(SequenceObjectStruct, ACollectionCompletesAfterATrackBecameItsOwnSubTrack) {
    // Started for this test only and stopped at its end.
    GC_StartThread();
    CSequence* sequence = SequenceManager::CreateSequence();
    auto* self = new CSequenceGroupTrack();
    auto* parent = new CSequenceGroupTrack();
    auto* child = new CSequenceGroupTrack();
    sequence->AddTrack(self, true);
    sequence->AddTrack(parent, true);
    parent->AddSubTrack(child, true);
    // Adding the track takes it out of the sequence first, and it then becomes its own parent and
    // its own only child.
    Write(self, "tracks", ArrayOf({self}));
    // The parent moves out of the sequence and below its own child, so each of the two is now an
    // ancestor of the other.
    Write(child, "tracks", ArrayOf({parent}));
    EXPECT_EQ(sequence->firstTrack, nullptr);
    EXPECT_EQ(self->parent, self);
    // A read lists one level of sub-tracks, so it ends in spite of the ring.
    EXPECT_EQ(Objects(Read(self, "tracks")), (std::vector<ZQObjectBase*>{self}));
    // A marking pass that followed parent or child links without noting visited objects would
    // never finish here.
    GC_CollectAll();
    // The tracks may already be freed, so from here on their pointers are only looked up, not
    // followed.
    EXPECT_FALSE(Registered(self));
    EXPECT_FALSE(Registered(parent));
    EXPECT_TRUE(Registered(sequence));
    GC_StopThread();
}

}  // namespace
}  // namespace sequence_object_struct_tests
