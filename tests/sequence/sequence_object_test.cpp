// The sequence objects as they are made: defaults, object kinds and script
// structs of every class, and the scalar properties of "Sequence" with their
// setter rules.
#include <cmath>
#include <functional>
#include <limits>

#include "runner/sequence/sequence_struct.h"
#include "tests/sequence/sequence_test_support.h"

namespace sequence_object_tests {
namespace {

using SequenceObjects = SequenceTest;

// Built-in fields are checked on the C++ object, and script-visible ones through Read, so both the
// constructor and the property getters are covered.
TEST_F(SequenceObjects, ANewSequenceHasItsStoresEventMembersAndDefaults) {
    auto* sequence = new CSequence();
    vnl::Value held = Hold(sequence);
    EXPECT_EQ(sequence->objectKind, OBJECT_KIND_SEQUENCE);
    EXPECT_STREQ(sequence->className, "Sequence");
    EXPECT_STREQ(sequence->prototype->className, "SequencePrototype");
    // The casts give the braced list a single element type, which it needs before the loop can
    // walk both stores.
    for (IKeyframeStore* store : {static_cast<IKeyframeStore*>(sequence->messageEventKeyframes),
                                  static_cast<IKeyframeStore*>(sequence->momentKeyframes)}) {
        // A missing store ends the test here, because the checks below dereference the pointer.
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->objectKind, OBJECT_KIND_KEYFRAME_STORE);
        EXPECT_STREQ(store->className, "SequenceKeyframeStore");
        // Stores have a class name of their own but share the prototype that Struct_InitAsObject
        // gives a plain struct, so the pointers are compared rather than a prototype name.
        EXPECT_EQ(store->prototype, Object_InitPrototypes()) << "the one plain-struct prototype";
        EXPECT_EQ(store->GetKeyframeCount(), 0);
    }
    EXPECT_EQ(sequence->firstTrack, nullptr);
    EXPECT_EQ(sequence->lastTrack, nullptr);
    EXPECT_EQ(Read(sequence, "playbackSpeed").Real(), 30);
    EXPECT_EQ(Read(sequence, "volume").Real(), 1);
    EXPECT_EQ(Read(sequence, "loopmode").Real(), 0);
    EXPECT_EQ(Read(sequence, "name").Text(), "");
    EXPECT_EQ(sequence->eventFunctions.Capacity(), 8);
    // An event member that nobody has set reads as the number -1, not as undefined; the member
    // name is printed to show which one failed.
    for (const char* member : kSequenceEventMembers) EXPECT_EQ(Read(sequence, member).Real(), -1) << member;
}

// Each write starts from a new sequence; "log" is the debug line it prints.
TEST_F(SequenceObjects, SequenceSettersKeepTheirInvariants) {
    // NaN compares false with every number, so a clamp written only as "below 0" would let it
    // through. The volume row with NaN expects 0 and pins that case.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* property;
        double written;
        double stored;
        const char* log;
    };
    // Two kinds of rule are covered. loopmode accepts 0 to 2 and playbackSpeedType 0 to 1; beyond
    // that they print a line and read back 0, which is also their default. length and volume turn
    // negatives into 0 silently, and for volume this is a real clamp, since its default is 1. A
    // fraction written to loopmode is cut, not rounded: 1.5 gives 1. playbackSpeed keeps its sign,
    // so -30 stays -30.
    const Case cases[] = {
        {"loopmode", 3, 0, "Trying to set loopmode property of sequence to out-of-bounds value 3.000000\n"},
        {"loopmode", -1, 0, "Trying to set loopmode property of sequence to out-of-bounds value -1.000000\n"},
        {"loopmode", 1.5, 1, ""},
        {"loopmode", 2, 2, ""},
        {"playbackSpeedType", 1, 1, ""},
        {"playbackSpeedType", 2, 0,
         "Trying to set playbackSpeedType property of sequence to out-of-bounds value 2.000000\n"},
        {"length", -5, 0, ""},
        {"length", 12.5, 12.5, ""},
        {"volume", -1, 0, ""},
        {"volume", nan, 0, ""},
        {"volume", 0.25, 0.25, ""},
        {"playbackSpeed", -30, -30, ""},
        {"xorigin", -4.5, -4.5, ""},
        {"yorigin", 8, 8, ""},
    };
    for (const Case& c : cases) {
        auto* sequence = new CSequence();
        // The list of debug lines outlives each case. Without the clear, the line from loopmode 3
        // would still be first when the row for -1 is checked.
        debugLines().clear();
        Write(sequence, c.property, c.written);
        EXPECT_EQ(Read(sequence, c.property).Real(), c.stored) << c.property << " " << c.written;
        // No output is turned into an empty string, so the silent rows compare equal to their ""
        // entry. Only the first line printed is looked at.
        const std::string logged = debugLines().empty() ? "" : debugLines()[0];
        EXPECT_EQ(logged, c.log) << c.property << " " << c.written;
    }
    // The second write replaces a name that is already set, and the result is checked both in the
    // C++ field and through the script getter.
    auto* sequence = new CSequence();
    Write(sequence, "name", "seq_intro");
    Write(sequence, "name", "seq_outro");
    EXPECT_EQ(*sequence->name, "seq_outro");
    EXPECT_EQ(Read(sequence, "name").Text(), "seq_outro");
}

TEST_F(SequenceObjects, AnIndexedWriteRaisesAndChangesNothing) {
    auto* sequence = new CSequence();
    // A name other than the default makes an unwanted overwrite visible; the other properties are
    // compared with their defaults below.
    sequence->name = "kept";
    const char* properties[] = {"name",   "loopmode", "playbackSpeed", "playbackSpeedType",
                                "length", "xorigin",  "yorigin",       "volume"};
    for (const char* property : properties) {
        // The write goes to element 0 of the property, and RunOn hands back the text of the raised
        // error. The value 2.0 is one that loopmode would accept, so a write that slipped through
        // would leave 2 there instead of 0.
        const std::string raised =
            RunOn(sequence, [&](vnl::Frame& f) { vnl::SetElement(f, Var(property), 0, vnl::Value(2.0)); });
        // Only part of the message is searched for, so the text around it may vary.
        EXPECT_NE(raised.find("trying to index a property which is not an array"), std::string::npos)
            << property << ": " << raised;
    }
    EXPECT_EQ(*sequence->name, "kept");
    // The fields are read directly, so a getter cannot hide a changed value.
    EXPECT_EQ(sequence->loopmode, 0);
    EXPECT_EQ(sequence->playbackSpeed, 30);
    EXPECT_EQ(sequence->playbackSpeedType, 0);
    EXPECT_EQ(sequence->length, 0);
    EXPECT_EQ(sequence->xorigin, 0);
    EXPECT_EQ(sequence->yorigin, 0);
    EXPECT_EQ(sequence->volume, 1);
}

TEST_F(SequenceObjects, EveryKeyClassHasItsStructAndDefaults) {
    struct Case {
        // Each lambda makes a different class, and the declared return type converts the pointer
        // to the common base, so one loop can check them all.
        std::function<CTrackKeyBase*()> make;
        const char* className;
    };
    // Class names are the script-side ones, spelled "Colour" where the C++ class says Color.
    // CMomentEventKey shares "SequenceKeyframeData" with the base key, so a class name does not
    // identify a single C++ class.
    const Case cases[] = {
        {[] { return new CTrackKeyBase(); }, "SequenceKeyframeData"},
        {[] { return new CGraphicTrackKey(); }, "SequenceGraphicKeyframeData"},
        {[] { return new CAudioTrackKey(); }, "SequenceAudioKeyframeData"},
        {[] { return new CRealTrackKey(); }, "SequenceRealKeyframeData"},
        {[] { return new CColorTrackKey(); }, "SequenceColourKeyframeData"},
        {[] { return new CBoolTrackKey(); }, "SequenceBoolKeyframeData"},
        {[] { return new CStringTrackKey(); }, "SequenceStringKeyframeData"},
        {[] { return new CSequenceTrackKey(); }, "SequenceSequenceKeyframeData"},
        {[] { return new CSpriteFramesTrackKey(); }, "SequenceSpriteFramesKeyframeData"},
        {[] { return new CInstanceTrackKey(); }, "SequenceInstanceKeyframeData"},
        {[] { return new CMessageEventKey(); }, "SequenceMessageEventKeyframeData"},
        {[] { return new CMomentEventKey(); }, "SequenceKeyframeData"},
        {[] { return new CTextTrackKey(); }, "SequenceTextKeyframeData"},
        {[] { return new CParticleTrackKey(); }, "SequenceParticleKeyframeData"},
        {[] { return new CAudioEffectTrackKey(); }, "SequenceAudioEffectKeyframeData"},
    };
    for (const Case& c : cases) {
        CTrackKeyBase* key = c.make();
        EXPECT_EQ(key->objectKind, OBJECT_KIND_TRACK_KEY) << c.className;
        EXPECT_EQ(key->channel, -1) << c.className;
        EXPECT_STREQ(key->className, c.className);
        // Key prototypes follow a fixed pattern: "SequenceRealKeyframeData" has the prototype
        // "SequenceRealKeyframeDataPrototype". Both sides are made strings so that text is
        // compared, not addresses.
        EXPECT_EQ(std::string(key->prototype->className), std::string(c.className) + "Prototype");
    }
    EXPECT_NE((new CGraphicTrackKey())->prototype, (new CTrackKeyBase())->prototype) << "a prototype per class";

    auto* colour = new CColorTrackKey();
    EXPECT_EQ(colour->colour, 0xFFFFFFFFu);
    EXPECT_EQ(colour->curveIndex, -1);
    // With curveIndex at -1 there is no curve to find, and GetCurve must answer null.
    EXPECT_EQ(colour->GetCurve(), nullptr);
    auto* text = new CTextTrackKey();
    EXPECT_EQ(text->fontIndex, -1);
    // The text starts as absent, which is different from an empty string.
    EXPECT_FALSE(text->text.has_value());
    EXPECT_EQ((new CSpriteFramesTrackKey())->imageIndex, 0);
    EXPECT_EQ(Read(new CMomentEventKey(), "event").Real(), -1);
}

TEST_F(SequenceObjects, EveryTrackClassHasItsTypeStructAndStore) {
    struct Case {
        std::function<CSequenceBaseTrack*()> make;
        int32_t type;
        const char* className;
        const char* prototypeName;
        bool hasStore;
    };
    // Type numbers are written as literals so that a renumbering fails here; they have gaps at 12,
    // 15 and 16. The prototype name has its own column because the colour track breaks the
    // pattern: "SequenceColourTrack" goes with "SequenceColourPrototype". Types 8 to 11 have no
    // keyframe store.
    const Case cases[] = {
        {[] { return new CSequenceGraphicTrack(); }, 1, "SequenceTrack", "SequenceTrackPrototype", true},
        {[] { return new CSequenceAudioTrack(); }, 2, "SequenceTrack", "SequenceTrackPrototype", true},
        {[] { return new CSequenceRealTrack(); }, 3, "SequenceRealTrack", "SequenceRealTrackPrototype", true},
        {[] { return new CSequenceColorTrack(); }, 4, "SequenceColourTrack", "SequenceColourPrototype", true},
        {[] { return new CSequenceBoolTrack(); }, 5, "SequenceTrack", "SequenceTrackPrototype", true},
        {[] { return new CSequenceStringTrack(); }, 6, "SequenceTrack", "SequenceTrackPrototype", true},
        {[] { return new CSequenceSequenceTrack(); }, 7, "SequenceTrack", "SequenceTrackPrototype", true},
        {[] { return new CSequenceClipMaskTrack(); }, 8, "SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype",
         false},
        {[] { return new CSequenceClipMask_MaskTrack(); }, 9, "SequenceTrack", "SequenceTrackPrototype", false},
        {[] { return new CSequenceClipMask_SubjectTrack(); }, 10, "SequenceTrack", "SequenceTrackPrototype", false},
        {[] { return new CSequenceGroupTrack(); }, 11, "SequenceTrack", "SequenceTrackPrototype", false},
        {[] { return new CSequenceSpriteFramesTrack(); }, 13, "SequenceTrack", "SequenceTrackPrototype", true},
        {[] { return new CSequenceInstanceTrack(); }, 14, "SequenceTrack", "SequenceTrackPrototype", true},
        {[] { return new CSequenceTextTrack(); }, 17, "SequenceTrack", "SequenceTrackPrototype", true},
        {[] { return new CSequenceParticleTrack(); }, 18, "SequenceTrack", "SequenceTrackPrototype", true},
        {[] { return new CSequenceAudioEffectTrack(); }, 19, "SequenceAudioEffectTrack",
         "SequenceAudioEffectTrackPrototype", true},
    };
    // Serials are checked relative to the one before, as the first value is not assumed; -1 marks
    // that there is none yet. No other track may be made between two rows, or the step of 1 would
    // break.
    int32_t previousSerial = -1;
    for (const Case& c : cases) {
        CSequenceBaseTrack* track = c.make();
        EXPECT_EQ(track->objectKind, OBJECT_KIND_SEQUENCE_TRACK);
        EXPECT_EQ(track->type, c.type);
        EXPECT_STREQ(track->className, c.className);
        EXPECT_STREQ(track->prototype->className, c.prototypeName);
        if (previousSerial >= 0) {
            EXPECT_EQ(track->serial, previousSerial + 1) << "serials count up";
        }
        previousSerial = track->serial;
        // Construction alone registers the track, so it can be found by serial at once.
        EXPECT_EQ(Sequence_FindTrack(track->serial), track);
        IKeyframeStore* store = track->GetKeyframeStore();
        EXPECT_EQ(store != nullptr, c.hasStore) << c.type;
        if (store != nullptr) {
            // The slot is the address of the track's store pointer, so it must lead to the same
            // store; a track without a store returns a null slot, not a slot holding null.
            EXPECT_EQ(*track->GetKeyframeStoreSlot(), store);
            EXPECT_EQ(store->GetKeyframeCount(), 0);
        } else {
            EXPECT_EQ(track->GetKeyframeStoreSlot(), nullptr);
        }
    }
    // This expects exactly the 16 tracks made above, so it relies on the table being empty when
    // the test starts.
    EXPECT_EQ(Sequence_TrackTableCount(), int32_t(std::size(cases)));
}

TEST_F(SequenceObjects, InstancesAndEvaluationNodesStartAtTheirDefaults) {
    auto* instance = new CSequenceInstance();
    EXPECT_EQ(instance->objectKind, OBJECT_KIND_SEQUENCE_INSTANCE);
    EXPECT_STREQ(instance->className, "SequenceInstance");
    EXPECT_STREQ(instance->prototype->className, "SequenceInstancePrototype");
    EXPECT_EQ(instance->sequenceIndex, -1);
    EXPECT_EQ(instance->elementID, -1);
    EXPECT_EQ(instance->headDirection, 1);
    EXPECT_EQ(instance->audioVoices.capacity, 8);
    EXPECT_EQ(instance->trackInstances.count, 0);

    auto* node = new TrackEvalNode();
    EXPECT_EQ(node->objectKind, OBJECT_KIND_EVAL_NODE);
    EXPECT_STREQ(node->className, "SequenceEvalNode");
    EXPECT_EQ(node->values.lastHead, -1);
    // A scale of 1 is neutral under multiplication, where a zeroed field would collapse the
    // result.
    EXPECT_EQ(node->values.scalex, 1);
    EXPECT_EQ(node->values.falloffMax, 10000);
    EXPECT_EQ(node->values.typeValues.sequence.object, nullptr);
    EXPECT_EQ(node->textEffects->outlineColour, 0xFF000000u);
    EXPECT_EQ(node->textEffects->glowEnd, 32);
}

TEST_F(SequenceObjects, StructInitAsObjectMakesAPlainStructOfTheHeldObject) {
    auto* object = new CSequenceInstance();
    vnl::Value held = Hold(object);
    // The object is converted in place: the same pointer is checked afterwards, now with the plain
    // class name and prototype in place of the sequence instance's.
    Struct_InitAsObject(held.Raw());
    EXPECT_STREQ(object->className, "Object");
    EXPECT_EQ(object->prototype, Object_InitPrototypes());
    EXPECT_TRUE(object->IsExtensible());
    // Writing a member the class never had shows that the struct really can be extended, beyond
    // what the flag says.
    Write(object, "added", 5.0);
    EXPECT_EQ(Read(object, "added").Real(), 5);
    vnl::Value number(3.0);
    Struct_InitAsObject(number.Raw());  // not an object: nothing
}

TEST_F(SequenceObjects, MakeStructArrayHoldsEachObjectAsAStructValue) {
    auto* sequence = new CSequence();
    auto* instance = new CSequenceInstance();
    vnl::Value heldSequence = Hold(sequence);
    vnl::Value heldInstance = Hold(instance);
    // The null sits in the middle to show that it keeps its place as undefined: the instance must
    // still land at index 2, not move up to 1.
    ZQObjectBase* const objects[] = {sequence, nullptr, instance};

    RValue array = Sequence_MakeStructArray(objects, 3);
    ASSERT_EQ(RValue_Kind(&array), VALUE_ARRAY);
    // The length is asserted because the lines below index items up to 2.
    ASSERT_EQ(array.arr->length, 3);
    EXPECT_EQ(RValue_Kind(&array.arr->items[0]), VALUE_OBJECT);
    EXPECT_EQ(array.arr->items[0].obj, sequence);
    EXPECT_EQ(RValue_Kind(&array.arr->items[1]), VALUE_UNDEFINED) << "a null entry";
    EXPECT_EQ(array.arr->items[2].obj, instance);
    // The array is a raw RValue, so the test releases it itself.
    RValue_Free(&array);

    // Zero and negative counts both give a real array of length 0, even though the list passed in
    // has entries.
    for (int32_t count : {0, -4}) {
        RValue empty = Sequence_MakeStructArray(objects, count);
        ASSERT_EQ(RValue_Kind(&empty), VALUE_ARRAY) << count;
        EXPECT_EQ(empty.arr->length, 0) << count;
        RValue_Free(&empty);
    }
}

}  // namespace
}  // namespace sequence_object_tests
