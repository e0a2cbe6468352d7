// The keyframe-data structs as compiled code reads and writes them: the
// plain fields, "value", "curve", "colour", "events", "sequence" and the
// text key's fields, with their conversions and messages.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runner/sequence/sequence_manager.h"
#include "tests/sequence/sequence_test_support.h"

namespace keyframe_data_struct_tests {
namespace {

// Creates one key object of a class, writes its properties through Write or RunOn, and compares
// both the C++ fields and what Read gives back. Refused writes are checked twice, by the exact
// message and by the old value still being in place. Keys refer to curves and sequences by table
// index where they can, so the tests fill and empty the manager tables first to get valid, emptied
// and unused slots. Within a test the steps share their key, and later expectations depend on
// earlier writes.
class KeyframeDataStruct : public SequenceManagerTest {
protected:
    // An int32 has to be made explicitly, because a vnl::Value built from a double is a real, and
    // colour elements treat the two kinds differently.
    static vnl::Value Int32(int32_t number) {
        vnl::Value value;
        RValue_InitInt32(value.Raw(), number);
        return value;
    }
    // Checks the kind as well as the number: anything but a real gives -999, a value that no test
    // expects. An int32 result would therefore fail here, and alignmentV is read without this
    // helper for that reason.
    static double Real(const vnl::Value& value) {
        return RValue_Kind(value.Raw()) == VALUE_REAL ? value.Raw()->real : -999;
    }
    // Reads the real member of each item without converting it, so it suits only arrays of reals
    // such as the colour properties return. The record pointer is taken before the kind is checked
    // but followed only afterwards.
    static std::vector<double> Reals(const vnl::Value& array) {
        std::vector<double> reals;
        const ValueArray* record = array.Raw()->arr;
        if (RValue_Kind(array.Raw()) != VALUE_ARRAY || record == nullptr) return reals;
        for (int32_t i = 0; i < record->length; ++i) reals.push_back(record->items[i].real);
        return reals;
    }
    static std::vector<std::string> Texts(const vnl::Value& array) { return Elements(array.Raw()); }
    // The qualified name is needed because this function hides the one of the same name in VMTest.
    static std::string Text(const vnl::Value& value) { return VMTest::Text(value.Raw()); }
};

TEST_F(KeyframeDataStruct, EachKeyClassHasItsOwnClassAndPlainFields) {
    auto* particle = new CParticleTrackKey();
    auto* instance = new CInstanceTrackKey();
    auto* audio = new CAudioTrackKey();
    auto* text = new CTextTrackKey();
    auto* moment = new CMomentEventKey();
    EXPECT_STREQ(particle->className, "SequenceParticleKeyframeData");
    EXPECT_STREQ(instance->className, "SequenceInstanceKeyframeData");
    EXPECT_STREQ(moment->className, "SequenceKeyframeData");
    // Prototypes are shared by the objects of one class but not between classes, so a property
    // added for one key class does not appear on another.
    EXPECT_NE(particle->prototype, instance->prototype);
    EXPECT_EQ(particle->prototype, (new CParticleTrackKey())->prototype)
        << "one prototype per class";

    // The field pointer reaches into the key itself, so a write is checked in storage and not only
    // through the matching getter.
    struct Case {
        ZQObjectBase* key;
        const char* property;
        double before;
        const int32_t* field;
    };
    const Case cases[] = {
        {particle, "particleSystemIndex", -1, &particle->particleSystemIndex},
        {instance, "objectIndex", -1, &instance->objectIndex},
        {audio, "soundIndex", -1, &audio->soundIndex},
        {audio, "playbackMode", 0, &audio->playbackMode},
        {text, "fontIndex", -1, &text->fontIndex},
        {moment, "channel", -1, &static_cast<CTrackKeyBase*>(moment)->channel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        EXPECT_EQ(Real(Read(c.key, c.property)), c.before);
        // The fraction is cut, not rounded: 7.9 is stored as 7. Negative numbers that name nothing
        // are stored as well, so code using these indices cannot rely on the setter having checked
        // them.
        Write(c.key, c.property, vnl::Value(7.9));
        EXPECT_EQ(*c.field, 7) << "truncated, no range check";
        Write(c.key, c.property, vnl::Value(-12345.0));
        EXPECT_EQ(Real(Read(c.key, c.property)), -12345);
    }
    const LinkRecord channel = Var("channel"), objectIndex = Var("objectIndex");
    EXPECT_EQ(RunOn(instance, [&](vnl::Frame& f) { vnl::GetElement(f, objectIndex, 0); }),
              "trying to index a property which is not an array");
    EXPECT_EQ(
        RunOn(instance, [&](vnl::Frame& f) { vnl::SetElement(f, channel, 1, vnl::Value(3.0)); }),
        "trying to index a property which is not an array");
    // The loop wrote the channel of the moment key only, so this one still has its starting -1 and
    // shows that the refused write stored nothing.
    EXPECT_EQ(static_cast<CTrackKeyBase*>(instance)->channel, -1);
}

TEST_F(KeyframeDataStruct, ColourReadsAndWritesFractionsOfItsBytes) {
    const LinkRecord colour = Var("colour"), color = Var("color");
    auto* key = new CColorTrackKey();
    EXPECT_EQ(Reals(Read(key, "colour")), (std::vector<double>{1, 1, 1, 1}));
    vnl::Value alpha;
    EXPECT_EQ(RunOn(key, [&](vnl::Frame& f) { alpha = vnl::GetElement(f, colour, 0); }), "");
    EXPECT_EQ(Real(alpha), 1);

    // Set directly, without a curve in that slot, only to see which kinds of write reset it.
    key->curveIndex = 3;
    EXPECT_EQ(RunOn(key,
                    [&](vnl::Frame& f) {
                        // Script order is alpha, red, green, blue, while the packed field has red
                        // lowest. Alpha 0.5 gives 127.5, cut to 127 or 0x7F, so it reads back as
                        // 127/255 and not as 0.5.
                        vnl::Set(f, color,
                                 vnl::Array(f, {vnl::Value(0.5), vnl::Value(1.0), vnl::Value(0.0),
                                                Int32(0)}));
                    }),
              "");
    EXPECT_EQ(key->colour, 0x7F0000FFu) << "alpha 127 on top, red 255 in the low byte";
    EXPECT_EQ(key->curveIndex, -1) << "a whole write drops the curve";
    EXPECT_EQ(Reals(Read(key, "color")), (std::vector<double>{127.0f / 255.0f, 1, 0, 0}));

    // Each write goes to element 1, red, and must leave alpha's 0x7F alone. Reals are multiplied
    // by 255 and int32 values are taken as they are; then the result is limited as an unsigned
    // number. So 0.2 gives 51, while -0.5 and the int32 -1 become huge and end at 255.
    struct Indexed {
        const char* what;
        vnl::Value value;
        uint32_t red;
    };
    const Indexed writes[] = {
        {"the real 2: 510, limited", vnl::Value(2.0), 255},
        {"the int32 2, unscaled", Int32(2), 2},
        {"the int32 -1: unsigned, limited", Int32(-1), 255},
        {"the real 0.2", vnl::Value(0.2), 51},
        {"the real -0.5: negative, limited", vnl::Value(-0.5), 255},
    };
    key->curveIndex = 3;
    for (const Indexed& w : writes) {
        SCOPED_TRACE(w.what);
        EXPECT_EQ(RunOn(key, [&](vnl::Frame& f) { vnl::SetElement(f, colour, 1, w.value); }), "");
        EXPECT_EQ(key->colour, 0x7F000000u | w.red);
    }
    EXPECT_EQ(key->curveIndex, 3) << "an indexed write keeps the curve";
    // Red is 255 from the last write of the loop, so adding blue turns 0x7F0000FF into 0x7FFF00FF.
    EXPECT_EQ(RunOn(key, [&](vnl::Frame& f) { vnl::SetElement(f, colour, 3, vnl::Value(1.0)); }),
              "");
    EXPECT_EQ(key->colour, 0x7FFF00FFu) << "blue in bits 16-23";

    // Three refused accesses and one short array follow, and the colour must come through all of
    // them unchanged.
    const uint32_t kept = key->colour;
    EXPECT_EQ(RunOn(key, [&](vnl::Frame& f) { vnl::SetElement(f, colour, 4, vnl::Value(1.0)); }),
              "Specified array index 4 out of range trying to set colour track key value");
    EXPECT_EQ(RunOn(key, [&](vnl::Frame& f) { vnl::GetElement(f, colour, 4); }),
              "trying to access index 4 from an array with 4 elements");
    EXPECT_EQ(RunOn(key, [&](vnl::Frame& f) { vnl::GetElement(f, colour, -1); }),
              "trying to access index -1 from an array with 4 elements");
    EXPECT_EQ(
        RunOn(key, [&](vnl::Frame& f) { vnl::Set(f, colour, vnl::Array(f, {vnl::Value(1.0)})); }),
        "Invalid array passed to color property");
    EXPECT_EQ(key->colour, kept);

    // The number is stored bit for bit, so its low byte 0x44 is red. This differs from an
    // evaluation node's colormultiply, where the low byte of a number is blue.
    EXPECT_EQ(
        RunOn(key, [&](vnl::Frame& f) { vnl::Set(f, colour, vnl::Value(double(0x11223344))); }),
        "");
    EXPECT_EQ(key->colour, 0x11223344u) << "a number is the packed colour";
}

TEST_F(KeyframeDataStruct, CurveTakesACurveOrATableIndexAndValueDropsIt) {
    const LinkRecord curveVar = Var("curve"), value = Var("value");
    // Fills slots 0 to 2 and empties slot 1, which leaves a hole between two used slots. The loose
    // curve is created directly and never enters the table.
    CAnimCurve* tabled = AnimCurveManager::CreateCurve();
    AnimCurveManager::CreateCurve();
    AnimCurveManager::CreateCurve();
    AnimCurveManager::DestroyCurve(AnimCurveManager::GetCurve(1));
    auto* loose = new CAnimCurve();

    auto* real = new CRealTrackKey();
    EXPECT_EQ(Real(Read(real, "curve")), -1) << "no curve";
    // A curve outside the table has no index to store, so the key keeps the pointer and sets
    // usesEmbeddedCurve, while curveIndex stays -1.
    Write(real, "curve", Hold(loose));
    EXPECT_EQ(real->curveIndex, -1);
    EXPECT_EQ(real->embeddedCurve, loose);
    EXPECT_EQ(real->usesEmbeddedCurve, 1);
    EXPECT_EQ(Read(real, "curve").Raw()->obj, loose);
    Write(real, "value", vnl::Value(2.5));
    EXPECT_EQ(real->value, 2.5f);
    EXPECT_EQ(Real(Read(real, "curve")), -1) << "a value drops the curve";
    EXPECT_EQ(real->embeddedCurve, nullptr);

    // A struct found in the table is reduced to its index, here 0, and the embedded flag goes back
    // to 0.
    Write(real, "curve", Hold(tabled));
    EXPECT_EQ(real->curveIndex, 0);
    EXPECT_EQ(real->usesEmbeddedCurve, 0);
    Write(real, "curve", vnl::Value(2.0));
    EXPECT_EQ(real->curveIndex, 2) << "a table index";
    // Slot 1 was emptied and slot 9 was never filled. Both are refused before anything is stored,
    // so index 2 stays.
    EXPECT_EQ(RunOn(real, [&](vnl::Frame& f) { vnl::Set(f, curveVar, vnl::Value(1.0)); }),
              "Invalid curve passed to curve property of keyframe channel");
    EXPECT_EQ(RunOn(real, [&](vnl::Frame& f) { vnl::Set(f, curveVar, vnl::Value(9.0)); }),
              "Invalid curve passed to curve property of keyframe channel");
    EXPECT_EQ(real->curveIndex, 2) << "the old curve stays";
    EXPECT_EQ(RunOn(real, [&](vnl::Frame& f) { vnl::SetElement(f, value, 0, vnl::Value(1.0)); }),
              "trying to index a property which is not an array");

    // A curve that left the table counts as one in no table.
    AnimCurveManager::DestroyCurve(tabled);
    // The struct is used after DestroyCurve, so the test needs it to outlive its slot. It must now
    // be embedded, since its former index 0 would no longer lead to it.
    auto* effect = new CAudioEffectTrackKey();
    Write(effect, "curve", Hold(tabled));
    EXPECT_EQ(effect->curveIndex, -1);
    EXPECT_EQ(effect->embeddedCurve, tabled);
    auto* colour = new CColorTrackKey();
    Write(colour, "curve", vnl::Value(2.0));
    EXPECT_EQ(Read(colour, "curve").Raw()->obj, AnimCurveManager::GetCurve(2));
}

TEST_F(KeyframeDataStruct, EventsAppendReplaceAndRefuseWhatIsNotText) {
    const LinkRecord events = Var("events");
    auto* key = new CMessageEventKey();
    EXPECT_TRUE(Texts(Read(key, "events")).empty());
    // The cases run in order on one key, so each one starts from the list the case before it left.
    // A refused write therefore has the same expected list as its predecessor.
    struct Case {
        const char* what;
        std::function<void(vnl::Frame&)> run;
        const char* error;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"append at the count",
         [&](vnl::Frame& f) { vnl::SetElement(f, events, 0, vnl::Value("start")); },
         "",
         {"start"}},
        {"append again",
         [&](vnl::Frame& f) { vnl::SetElement(f, events, 1, vnl::Value("stop")); },
         "",
         {"start", "stop"}},
        {"replace",
         [&](vnl::Frame& f) { vnl::SetElement(f, events, 0, vnl::Value("go")); },
         "",
         {"go", "stop"}},
        {"two past the end",
         [&](vnl::Frame& f) { vnl::SetElement(f, events, 3, vnl::Value("x")); },
         "Array index 3 passed to events property is invalid\nYou can only overwrite an existing "
         "entry or add a new "
         "one just following the existing entries",
         {"go", "stop"}},
        {"a number",
         [&](vnl::Frame& f) { vnl::SetElement(f, events, 0, vnl::Value(5.0)); },
         "Parameter passed to events property is not a string",
         {"go", "stop"}},
        {"read past the end",
         [&](vnl::Frame& f) { vnl::GetElement(f, events, 5); },
         "Trying to access entry 5 in an array with 2 elements",
         {"go", "stop"}},
        {"an array with a number",
         [&](vnl::Frame& f) {
             // The valid "p" in front must not be kept: one bad entry refuses the whole array and
             // leaves the old list complete.
             vnl::Set(f, events, vnl::Array(f, {vnl::Value("p"), vnl::Value(3.0)}));
         },
         "Entry 1 in array passed to events property is not a string",
         {"go", "stop"}},
        {"not an array: ignored",
         [&](vnl::Frame& f) { vnl::Set(f, events, vnl::Value(7.0)); },
         "",
         {"go", "stop"}},
        {"a whole array",
         [&](vnl::Frame& f) {
             // Replaces the list instead of adding to it, so two entries become three new ones. An
             // empty array, tried next, clears it.
             vnl::Set(f, events,
                      vnl::Array(f, {vnl::Value("a"), vnl::Value("b"), vnl::Value("c")}));
         },
         "",
         {"a", "b", "c"}},
        {"an empty array", [&](vnl::Frame& f) { vnl::Set(f, events, vnl::Array(f, {})); }, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunOn(key, c.run), c.error);
        EXPECT_EQ(key->events, c.after);
    }
    // The field is filled directly, so the reads that follow are checked without relying on the
    // setter.
    key->events = {"one", "two"};
    vnl::Value second;
    EXPECT_EQ(RunOn(key, [&](vnl::Frame& f) { second = vnl::GetElement(f, events, 1); }), "");
    EXPECT_EQ(Text(second), "two");
    EXPECT_EQ(Texts(Read(key, "events")), (std::vector<std::string>{"one", "two"}));
}

TEST_F(KeyframeDataStruct, TextKeysAlignmentAndTexts) {
    auto* key = new CTextTrackKey();
    EXPECT_EQ(Text(Read(key, "text")), "");
    Write(key, "text", vnl::Value("Маяк"));
    EXPECT_EQ(key->text, "Маяк");
    // Both alignments share one integer, horizontal in the low byte and vertical above it. 258 is
    // 0x102, so only its low byte 2 is kept; vertical 1 then adds 1 * 256, giving 258.
    Write(key, "alignmentH", vnl::Value(258.0));
    EXPECT_EQ(key->alignment, 2);
    Write(key, "alignmentV", vnl::Value(1.0));
    EXPECT_EQ(key->alignment, 258);
    const vnl::Value vertical = Read(key, "alignmentV");
    EXPECT_EQ(RValue_Kind(vertical.Raw()), VALUE_INT32);
    EXPECT_EQ(vertical.Raw()->v32, 1);
    // Only the low byte survives a vertical write: 5 is kept, 3 is replaced by 4, and 0x7F is
    // lost.
    key->alignment = 0x7F0305;
    Write(key, "alignmentV", vnl::Value(4.0));
    EXPECT_EQ(key->alignment, 0x0405) << "bits 16-31 go";
    // The read shifts right by 8 with the sign and masks nothing, so bits above the vertical byte
    // show in the result.
    key->alignment = int32_t(0xFF000000u);
    EXPECT_EQ(Read(key, "alignmentV").Raw()->v32, int32_t(0xFFFF0000u)) << "sign kept";

    // The field keeps the 5, but a script reads 1, so reading the property and writing it back
    // would change the stored mode.
    Write(key, "wrapMode", vnl::Value(5.0));
    EXPECT_EQ(key->wrapMode, 5);
    EXPECT_EQ(Real(Read(key, "wrapMode")), 1);
    Write(key, "wrap", vnl::Value(true));
    EXPECT_TRUE(key->wrap);
    EXPECT_EQ(Real(Read(key, "wrap")), 1);

    auto* flag = new CBoolTrackKey();
    // The number is reduced to a bool, so 0.7 reads back as the real 1.
    Write(flag, "value", vnl::Value(0.7));
    EXPECT_TRUE(flag->value);
    EXPECT_EQ(Real(Read(flag, "value")), 1);
    auto* words = new CStringTrackKey();
    EXPECT_EQ(Text(Read(words, "value")), "");
    // A number is converted to text here, unlike an entry of events, which must already be a
    // string.
    Write(words, "value", vnl::Value(12.0));
    EXPECT_EQ(words->value, "12");
}

// The key stores the slot index and not the struct, so each read looks the sequence up in the
// table again.
TEST_F(KeyframeDataStruct, SequenceNamesATableSlot) {
    const LinkRecord sequenceVar = Var("sequence");
    CSequence* first = SequenceManager::CreateSequence();
    CSequence* second = SequenceManager::CreateSequence();
    auto* key = new CSequenceTrackKey();
    EXPECT_EQ(Real(Read(key, "sequence")), -1);
    Write(key, "sequence", Hold(second));
    EXPECT_EQ(key->sequence, second->index);
    EXPECT_EQ(Read(key, "sequence").Raw()->obj, second);
    Write(key, "sequence", vnl::Value(double(first->index)));
    EXPECT_EQ(key->sequence, first->index);
    // With slots 0 and 1 in use, 2 is the first index past them. The -1 that an unset key reads as
    // is refused too, so a script cannot clear the property by writing it back.
    for (double bad : {-1.0, 2.0, 100.0}) {
        EXPECT_EQ(RunOn(key, [&](vnl::Frame& f) { vnl::Set(f, sequenceVar, vnl::Value(bad)); }),
                  "Invalid sequence passed to sequence property of keyframe channel")
            << bad;
    }
    EXPECT_EQ(key->sequence, first->index);
    // The key still refers to the slot of the destroyed sequence, and the read has to notice that
    // nothing is there and answer -1.
    SequenceManager::DestroySequence(first);
    EXPECT_EQ(Real(Read(key, "sequence")), -1) << "an emptied slot";
}

}  // namespace
}  // namespace keyframe_data_struct_tests
