// The sequence_* built-ins called as script code calls them: sequences
// created, destroyed and looked up, the objects a sequence places, the
// tracks, keyframes and keys made from nothing, and the override of a
// playing instance's object.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runner/core/reference.h"
#include "runner/sequence/builtins_sequence.h"
#include "tests/sequence/sequence_test_support.h"
#include "tests/support/call_registered.h"

namespace sequence_builtins_tests {
namespace {

class SequenceBuiltins : public SequenceManagerTest {
protected:
    // The base fixture is set up first; installing the built-ins is what lets Call find them by
    // name.
    void SetUp() override {
        SequenceManagerTest::SetUp();
        Builtins_Sequence_Install();
    }

    static RValue Real(double value) { return RValue_MakeReal(value); }
    static RValue Object(ZQObjectBase* object) {
        RValue v{};
        RValue_InitObject(&v, object);
        return v;
    }

    // Calls a built-in; the raised message through *raised ("" when none).
    static RValue Call(const char* name, std::vector<RValue> args, std::string* raised = nullptr) {
        // The result starts out undefined, so a built-in that raises before writing it still
        // leaves a value the caller can free.
        RValue result{};
        RValue_InitUndefined(&result);
        BuiltinFunction body = RegisteredBody(name);
        // An EXPECT rather than an ASSERT, because an ASSERT can't return from a function with a
        // result; the null check in the try keeps a missing name from being called.
        EXPECT_NE(body, nullptr) << name;
        std::string message;
        try {
            // Built-ins run here with no self and no other instance, and with a null argument
            // pointer when the count is 0.
            if (body != nullptr) body(result, nullptr, nullptr, int(args.size()), args.empty() ? nullptr : args.data());
        } catch (const ScriptException& thrown) {
            // The text is copied out as a std::string while the thrown value is still at hand.
            message = Text(ZQVNLException_Member(thrown.Value(), "message"));
        }
        if (raised != nullptr) *raised = message;
        // Reached whether or not the body raised, so arguments are freed on both paths. The result
        // is left to the caller.
        for (RValue& arg : args) RValue_Free(&arg);
        return result;
    }
    // For calls where only the error matters: the result is freed and the message returned, ""
    // meaning that nothing was raised.
    static std::string Raised(const char* name, std::vector<RValue> args) {
        std::string raised;
        RValue result = Call(name, std::move(args), &raised);
        RValue_Free(&result);
        return raised;
    }

    // An instance track keying the objects, one keyframe per object.
    static CSequenceInstanceTrack* InstanceTrack(std::initializer_list<int32_t> objects) {
        // Keyframes sit one frame apart with length 1: {3, 5, 3} gives object 3 at frame 0, 5 at
        // frame 1 and 3 again at frame 2. A repeated object therefore gets a keyframe of its own.
        auto* track = new CSequenceInstanceTrack();
        float frame = 0;
        for (int32_t object : objects) {
            auto* key = new CInstanceTrackKey();
            key->channel = 0;
            key->objectIndex = object;
            auto channels = Channels({key});
            track->Store()->AddKeyframe(frame++, 1, false, false, channels);
        }
        return track;
    }
    // Takes the sequence's index, not a pointer, so a sequence can be made to nest itself or the
    // one that contains it.
    static CSequenceSequenceTrack* NestingTrack(int32_t sequence) {
        auto* track = new CSequenceSequenceTrack();
        auto* key = new CSequenceTrackKey();
        key->channel = 0;
        key->sequence = sequence;
        auto channels = Channels({key});
        track->Store()->AddKeyframe(0, 1, false, false, channels);
        return track;
    }
};

TEST_F(SequenceBuiltins, CreatedSequencesTakeTheLowestSlotsAndOnlyTheyCanBeDestroyed) {
    RValue first = Call("sequence_create", {});
    RValue second = Call("sequence_create", {});
    ASSERT_EQ(RValue_Kind(&first), VALUE_OBJECT);
    ASSERT_EQ(RValue_Kind(&second), VALUE_OBJECT);
    auto* a = static_cast<CSequence*>(first.obj);
    auto* b = static_cast<CSequence*>(second.obj);
    EXPECT_EQ(a->index, 0);
    EXPECT_EQ(b->index, 1);

    // Slot 0 is emptied while slot 1 stays in use, which leaves a gap below a live sequence for
    // the reuse check further down.
    EXPECT_EQ(Raised("sequence_destroy", {Real(0)}), "");
    EXPECT_FALSE(SequenceManager::ContainsSequence(a));
    // Destroyed twice: by the old index it raises, by the struct nothing
    // happens.
    EXPECT_EQ(Raised("sequence_destroy", {Real(0)}), "sequence_destroy() - specified sequence not valid");
    EXPECT_EQ(Raised("sequence_destroy", {Object(a)}), "");
    EXPECT_EQ(SequenceManager::SequenceCount(), 1);
    EXPECT_EQ(SequenceManager::GetSequence(1), b) << "the other sequence is untouched";
    // With only slot 1 taken, the lowest free slot is 0, so the new sequence goes there and not to
    // 2.
    RValue again = Call("sequence_create", {});
    EXPECT_EQ(static_cast<CSequence*>(again.obj)->index, 0) << "the freed slot is reused";

    // The flag alone decides this case: the sequence was made by sequence_create like the others,
    // yet once marked it is refused and must still be in the table afterwards.
    static_cast<CSequence*>(again.obj)->fromDataFile = true;
    EXPECT_EQ(Raised("sequence_destroy", {Object(again.obj)}),
              "sequence_destroy() - can't delete a sequence created in the IDE");
    EXPECT_TRUE(SequenceManager::ContainsSequence(static_cast<CSequence*>(again.obj)));
    EXPECT_EQ(Raised("sequence_destroy", {}), "sequence_destroy() - requires a sequence ID or object");
}

TEST_F(SequenceBuiltins, ExistsAndGetAnswerForEveryKindOfArgument) {
    // The first sequence made takes slot 0, which is why the index 0 below stands for the same
    // sequence as the struct.
    CSequence* held = SequenceManager::CreateSequence();
    auto* track = new CSequenceGraphicTrack();
    // Has the right struct type but no place in the table, so it tells a check of the type from a
    // check of membership.
    auto* loose = new CSequence();  // in no slot
    struct Case {
        const char* what;
        RValue argument;
        double exists;
    };
    held->name = "walk";
    Case cases[] = {
        {"the struct", Object(held), 1},
        {"its index", Real(0), 1},
        {"a track struct", Object(track), 0},
        {"a sequence in no slot", Object(loose), 0},
        {"an index past the table", Real(40), 0},
        {"a negative index", Real(-1), 0},
    };
    // sequence_exists answers 0 for a bad argument of any of these kinds and raises nothing; only
    // a call without arguments raises, as checked at the end.
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string raised;
        RValue result = Call("sequence_exists", {c.argument}, &raised);
        EXPECT_EQ(raised, "") << "the check is quiet";
        EXPECT_EQ(result.real, c.exists);
    }
    RValue got = Call("sequence_get", {Real(0)});
    EXPECT_EQ(got.obj, held);
    RValue name{};
    Value_SetString(&name, "walk");
    // A string is looked up as the sequence's name, so "walk" must reach the same struct as index
    // 0 does.
    RValue byName = Call("sequence_get", {name});
    EXPECT_EQ(byName.obj, held);
    // The track struct that sequence_exists quietly answered with 0 is an error for sequence_get.
    EXPECT_EQ(Raised("sequence_get", {Object(track)}), "sequence_get() - specified sequence not valid");
    EXPECT_EQ(Raised("sequence_exists", {}), "sequence_exists() - requires a sequence ID or struct");
}

TEST_F(SequenceBuiltins, GetObjectsListsEachObjectOnceInTheOrderFirstMet) {
    CSequence* outer = SequenceManager::CreateSequence();
    CSequence* inner = SequenceManager::CreateSequence();
    // Object 3 is keyed twice in one track but may be listed only once, at its first place.
    outer->AddTrack(InstanceTrack({3, 5, 3}), true);
    outer->AddTrack(NestingTrack(inner->index), true);
    // The nested sequence keys itself and its parent: each is walked once.
    inner->AddTrack(InstanceTrack({7}), true);
    // Two cycles, inner to itself and inner back to outer. A walk that didn't remember the
    // sequences it had visited would never end here.
    inner->AddTrack(NestingTrack(inner->index), true);
    inner->AddTrack(NestingTrack(outer->index), true);
    // A sub-track's objects come after its track's.
    CSequenceInstanceTrack* parent = InstanceTrack({9});
    // 5 was already met in outer's first track, so of this sub-track only 11 is new.
    parent->AddSubTrack(InstanceTrack({5, 11}), true);
    inner->AddTrack(parent, true);

    RValue result = Call("sequence_get_objects", {Object(outer)});
    ASSERT_EQ(RValue_Kind(&result), VALUE_ARRAY);
    std::vector<int32_t> objects;
    for (int32_t i = 0; i < result.arr->length; ++i) {
        const RValue& item = result.arr->items[i];
        // Items must be typed object references, not plain numbers, so the kind and the reference
        // type are checked before the index is read.
        EXPECT_EQ(RValue_Kind(&item), VALUE_REF);
        EXPECT_EQ(RValue_RefType(&item), Asset_RefType(ASSET_OBJECT));
        objects.push_back(int32_t(RValue_RefIndex(&item)));
    }
    // The walk traced: outer's own track gives 3 and 5, the nested sequence gives 7, its two
    // nesting tracks add nothing, then come 9 from the parent track and 11 from its sub-track.
    EXPECT_EQ(objects, (std::vector<int32_t>{3, 5, 7, 9, 11}));
    RValue_Free(&result);

    std::string raised;
    RValue none = Call("sequence_get_objects", {Real(30)}, &raised);
    // An unknown sequence gives -1 in place of an array, so a caller has to check the kind before
    // indexing the result.
    EXPECT_EQ(none.real, -1);
    EXPECT_EQ(raised.find("sequence_get_objects"), std::string::npos) << "an unknown sequence is not an error";
}

TEST_F(SequenceBuiltins, NewObjectsOfEachTypeAndTheTypesRefused) {
    struct Case {
        const char* builtin;
        double type;
        int32_t kind;       // of the made object, or -1 when refused
        const char* error;  // when refused
    };
    // The track and keyframe built-ins accept different types: 19 makes a track but is refused for
    // a keyframe and for its data. NaN must be refused like any unknown number.
    const Case cases[] = {
        {"sequence_track_new", 14, OBJECT_KIND_SEQUENCE_TRACK, ""},
        {"sequence_track_new", 8, OBJECT_KIND_SEQUENCE_TRACK, ""},
        {"sequence_track_new", 19, OBJECT_KIND_SEQUENCE_TRACK, ""},
        {"sequence_track_new", 12, -1, "Unsupported track type"},
        {"sequence_track_new", std::nan(""), -1, "Unsupported track type"},
        {"sequence_keyframe_new", 16, OBJECT_KIND_KEYFRAME, ""},
        {"sequence_keyframe_new", 19, -1, "Unsupported keyframe type"},
        {"sequence_keyframedata_new", 15, OBJECT_KIND_TRACK_KEY, ""},
        {"sequence_keyframedata_new", 19, -1, "Unsupported keyframe type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.builtin) + " " + std::to_string(c.type));
        std::string raised;
        RValue result = Call(c.builtin, {Real(c.type)}, &raised);
        EXPECT_EQ(raised, c.error);
        // A refusal both raises and leaves -1 as the result, so the object checks below are
        // skipped for it.
        if (c.kind < 0) {
            EXPECT_EQ(result.real, -1);
            continue;
        }
        ASSERT_EQ(RValue_Kind(&result), VALUE_OBJECT);
        EXPECT_EQ(result.obj->objectKind, c.kind);
    }
    // A new track belongs to no parent but already has its keyframe store, so script code can fill
    // it before adding it to a sequence.
    RValue track = Call("sequence_track_new", {Real(14)});
    EXPECT_EQ(static_cast<CSequenceBaseTrack*>(track.obj)->parent, nullptr) << "in no sequence";
    EXPECT_NE(static_cast<CSequenceBaseTrack*>(track.obj)->GetKeyframeStore(), nullptr);
    // These three messages spell the name without the underscore after "sequence", unlike the
    // registered names; the whole text is compared.
    EXPECT_EQ(Raised("sequence_track_new", {}), "sequencetrack_new() - requires a type parameter");
    EXPECT_EQ(Raised("sequence_keyframe_new", {}), "sequencekeyframe_new() - requires a type parameter");
    EXPECT_EQ(Raised("sequence_keyframedata_new", {}), "sequencekeyframedata_new() - requires a type parameter");
}

TEST_F(SequenceBuiltins, OverrideChecksItsInstanceAndEndsQuietlyWithoutASequence) {
    CSequenceInstance* instance = SequenceManager::CreateInstance();
    // This test makes no sequence, so index 5 leads nowhere: the instance itself is valid, and the
    // call ends with -1 and no message.
    instance->sequenceIndex = 5;
    std::string raised;
    RValue result = Call("sequence_instance_override_object", {Object(instance), Real(0), Real(100001)}, &raised);
    EXPECT_EQ(raised, "");
    EXPECT_EQ(result.real, -1);
    EXPECT_EQ(Sequence_ActiveCount(), 0);
    // A plain number in place of the instance struct is an error, unlike a valid instance whose
    // sequence is missing.
    EXPECT_EQ(Raised("sequence_instance_override_object", {Real(0), Real(0), Real(0)}),
              "sequence_instance_override_object() - specified sequence instance is not valid");
    // One argument instead of three is caught by the count check, even though the instance passed
    // is valid.
    EXPECT_EQ(Raised("sequence_instance_override_object", {Object(instance)}),
              "sequence_instance_override_object() - wrong number of arguments");
}

}  // namespace
}  // namespace sequence_builtins_tests
