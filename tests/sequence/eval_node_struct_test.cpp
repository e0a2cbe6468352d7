// The evaluation-node struct as compiled code reads and writes it: the
// transform rebuild, the matrix and the colours with their marks, a text
// node's colours and defaults against another node's, and the values and
// links that depend on the node's track.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runner/core/reference.h"
#include "tests/sequence/sequence_test_support.h"

namespace eval_node_struct_tests {
namespace {

// Builds evaluation nodes by hand, drives their properties with Read, Write and RunOn as script
// code would, then checks the C++ fields behind them. A node gets its track first, because the
// track's class decides which properties carry values and which give neutral answers. Several
// writes also set a bit in writtenChannels, so the tests check the stored value and its bit
// together. RunOn yields the raised message, and an empty text means that nothing was raised.
class EvalNodeStruct : public SequenceManagerTest {
protected:
    static TrackEvalNode* NodeOf(CSequenceBaseTrack* track) {
        auto* node = new TrackEvalNode();
        node->SetTrack(track);
        return node;
    }
    // Gives an empty list for anything that is not an array, so a wrong kind fails the comparison
    // instead of being walked as an array. Elements are converted by RValue_ToReal, so their own
    // kind is not checked here.
    static std::vector<double> Reals(const vnl::Value& array) {
        std::vector<double> reals;
        const RValue* raw = array.Raw();
        if (RValue_Kind(raw) != VALUE_ARRAY || raw->arr == nullptr) return reals;
        for (int32_t i = 0; i < raw->arr->length; ++i) reals.push_back(RValue_ToReal(&raw->arr->items[i]));
        return reals;
    }
    // Opens its own frame because vnl::Array takes one, which lets a test make the array outside
    // RunOn. The length is that of the list, so a short list gives an array that a property must
    // refuse.
    static vnl::Value Numbers(std::initializer_list<double> numbers) {
        vnl::Frame f("gml_Script_numbers", nullptr, nullptr);
        vnl::Value array = vnl::Array(f, {});
        for (double n : numbers) {
            RValue item = RValue_MakeReal(n);
            Array_PushValueTo(array.Raw()->arr, &item);
        }
        return array;
    }
    static double Real(const vnl::Value& value) { return RValue_ToReal(value.Raw()); }
    // The 1 is widened to 64 bits before the shift, so a kind above 31 would still pick its own
    // bit. Kind 10 tests 0x400.
    static bool Marked(const TrackEvalNode* node, int32_t kind) {
        return (node->values.writtenChannels & (uint64_t(1) << kind)) != 0;
    }
};

// The steps share one node and build on each other. The matrix is stored beside the transform
// fields: a transform write recomputes it from them, while a matrix write leaves the fields alone.
TEST_F(EvalNodeStruct, TransformWritesRebuildTheMatrixAndMatrixWritesMarkTheTransform) {
    TrackEvalNode* node = NodeOf(new CSequenceGraphicTrack());
    const LinkRecord matrix = Var("matrix");
    std::vector<double> written(16, 2.0);
    vnl::Value sixteen = Numbers({2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2});
    Write(node, "matrix", sixteen);
    EXPECT_EQ(Reals(Read(node, "matrix")), written);
    EXPECT_TRUE(Marked(node, 8) && Marked(node, 14) && Marked(node, 15));
    EXPECT_EQ(node->values.posx, 0) << "the transform fields stay";

    // Cleared so that the marks checked next can only come from the element write, not from the
    // whole write above.
    node->values.writtenChannels = 0;
    EXPECT_EQ(RunOn(node, [&](vnl::Frame& f) { vnl::SetElement(f, matrix, 2, vnl::Value(7.0)); }), "");
    EXPECT_EQ(node->values.matrix[2], 7);
    EXPECT_TRUE(Marked(node, 8) && Marked(node, 14) && Marked(node, 15)) << "an element write marks all three";

    // The x position lands in element 12, and the untouched scale and rotation leave the identity
    // elsewhere, so neither the 2s nor the 7 survive.
    Write(node, "posx", vnl::Value(10.0));
    const std::vector<double> moved{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
    EXPECT_EQ(Reals(Read(node, "matrix")), moved) << "rebuilt from the transform, the written matrix gone";
    // The origin is taken off the position: 10 - 4 = 6 in element 12. The write also sets bit 0 of
    // explicitFlags, besides its mark.
    Write(node, "xorigin", vnl::Value(4.0));
    EXPECT_EQ(node->values.explicitFlags & 1, 1);
    EXPECT_TRUE(Marked(node, 16));
    EXPECT_EQ(node->values.matrix[12], 6);

    // A whole write needs 16 numbers, and an element index must be 0 to 15. The write and read
    // messages differ in their first letter, which the exact comparison keeps apart.
    EXPECT_EQ(RunOn(node, [&](vnl::Frame& f) { vnl::Set(f, matrix, Numbers({1, 2})); }),
              "Invalid array passed to matrix property");
    EXPECT_EQ(RunOn(node, [&](vnl::Frame& f) { vnl::SetElement(f, matrix, 16, vnl::Value(1.0)); }),
              "Trying to access index 16 from an array with 16 elements");
    EXPECT_EQ(RunOn(node, [&](vnl::Frame& f) { vnl::GetElement(f, matrix, 16); }),
              "trying to access index 16 from an array with 16 elements");
}

TEST_F(EvalNodeStruct, NodeColoursAreAlphaFirstToScripts) {
    TrackEvalNode* node = NodeOf(new CSequenceGraphicTrack());
    // A number is split from the top byte down as alpha, red, green, blue: 0x40, 0xFF, 0x80 and
    // 0x00 give 64/255, 1, 128/255 and 0. The expected fractions are divided as floats, since a
    // double division would not equal the stored float exactly.
    Write(node, "colormultiply", vnl::Value(double(0x40FF8000)));
    EXPECT_EQ(Reals(Read(node, "colormultiply")), (std::vector<double>{64 / 255.0f, 1, 128 / 255.0f, 0}));
    EXPECT_TRUE(Marked(node, 10));
    // An opaque colour is a real past the int32 range; its alpha stays.
    Write(node, "colormultiply", vnl::Value(double(0xFF0000FFu)));
    EXPECT_EQ(Reals(Read(node, "colormultiply")), (std::vector<double>{1, 0, 0, 1}));
    Write(node, "colourmultiply", Numbers({0.5, 1, 1, 1}));
    EXPECT_EQ(node->values.colormultiply[3], 0.5f) << "alpha is stored last";
    EXPECT_EQ(node->values.colormultiply[0], 1);

    const LinkRecord coloradd = Var("coloradd");
    // Element 0 is alpha to scripts, and the other three stay at their starting 0. The write uses
    // one spelling and the read the other, so both must reach the same field.
    EXPECT_EQ(RunOn(node, [&](vnl::Frame& f) { vnl::SetElement(f, coloradd, 0, vnl::Value(0.25)); }), "");
    EXPECT_EQ(Reals(Read(node, "colouradd")), (std::vector<double>{0.25, 0, 0, 0}));
    EXPECT_TRUE(Marked(node, 9));
    EXPECT_EQ(RunOn(node, [&](vnl::Frame& f) { vnl::Set(f, coloradd, Numbers({1, 2, 3})); }),
              "Invalid array passed to colorAdd property");
    EXPECT_EQ(RunOn(node, [&](vnl::Frame& f) { vnl::SetElement(f, coloradd, 4, vnl::Value(1.0)); }),
              "Trying to access index 4 from an array with 4 elements");
    EXPECT_EQ(RunOn(node, [&](vnl::Frame& f) { vnl::GetElement(f, coloradd, 4); }),
              "trying to access index 4 from an array with 4 elements");
}

TEST_F(EvalNodeStruct, TextColoursAndEffectsBelongToTextNodesOnly) {
    TrackEvalNode* graphic = NodeOf(new CSequenceGraphicTrack());
    TrackEvalNode* text = NodeOf(new CSequenceTextTrack());
    const LinkRecord core = Var("coreColour");

    // A graphic node answers zeros although its textEffects field holds 0xFFFFFFFF, so the reads
    // do not come from that field. Even index 9 raises nothing on this node.
    EXPECT_EQ(Reals(Read(graphic, "coreColour")), (std::vector<double>{0, 0, 0, 0}));
    vnl::Value element;
    EXPECT_EQ(RunOn(graphic, [&](vnl::Frame& f) { element = vnl::GetElement(f, core, 9); }), "");
    EXPECT_EQ(Real(element), 0);
    EXPECT_EQ(RunOn(graphic, [&](vnl::Frame& f) { vnl::SetElement(f, core, 9, vnl::Value(1.0)); }), "")
        << "ignored before the index is looked at";
    EXPECT_EQ(graphic->textEffects->coreColour, 0xFFFFFFFFu);
    Write(graphic, "thickness", vnl::Value(3.0));
    EXPECT_EQ(Real(Read(graphic, "thickness")), 0);
    EXPECT_EQ(Real(Read(graphic, "frameSizeX")), -1);

    struct Default {
        const char* property;
        double value;
    };
    for (const Default& d : {Default{"thickness", 0}, Default{"glowEnd", 32}, Default{"outlineDist", 1}}) {
        EXPECT_EQ(Real(Read(text, d.property)), d.value) << d.property;
    }
    // The packed field has red in its low byte. Its top byte is 0 although the alpha reads back as
    // 1, so that byte must not be taken for a plain alpha value.
    Write(text, "coreColor", Numbers({1, 1, 0, 0}));
    EXPECT_EQ(text->textEffects->coreColour, 0x000000FFu) << "red 255, top byte 0";
    EXPECT_EQ(Reals(Read(text, "coreColour")), (std::vector<double>{1, 1, 0, 0}));
    EXPECT_TRUE(Marked(text, 25));
    // Element 1 is red, the only byte set so far, so storing 0 there turns 0x000000FF into 0.
    EXPECT_EQ(RunOn(text, [&](vnl::Frame& f) { vnl::SetElement(f, core, 1, vnl::Value(std::nan(""))); }), "");
    EXPECT_EQ(text->textEffects->coreColour, 0u) << "NaN stores 0";
    EXPECT_EQ(RunOn(text, [&](vnl::Frame& f) { vnl::Set(f, Var("glowColor"), Numbers({1})); }),
              "Invalid array passed to glowColor property");
    EXPECT_EQ(RunOn(text, [&](vnl::Frame& f) { vnl::SetElement(f, Var("thickness"), 0, vnl::Value(1.0)); }),
              "trying to index a property which is not an array");
    Write(text, "outlineEnabled", vnl::Value(1.0));
    EXPECT_TRUE(text->textEffects->outlineEnabled);
    Write(text, "lineSpacing", vnl::Value(2.5));
    EXPECT_EQ(Real(Read(text, "lineSpacing")), 2.5);
    EXPECT_TRUE(Marked(text, 22));
}

// Each property that does not fit the node's track answers with a placeholder: -1 for sequence and
// spriteIndex, and an instance reference of -4 for instanceID.
TEST_F(EvalNodeStruct, KindValuesAndLinksFollowTheNodesTrack) {
    TrackEvalNode* graphic = NodeOf(new CSequenceGraphicTrack());
    const vnl::Value instance = Read(graphic, "instanceID");
    ASSERT_EQ(RValue_Kind(instance.Raw()), VALUE_REF);
    EXPECT_EQ(RValue_RefType(instance.Raw()), REF_INSTANCE);
    EXPECT_EQ(RValue_RefIndex(instance.Raw()), -4);
    EXPECT_EQ(Real(Read(graphic, "sequence")), -1);

    // Two sequences are made so that the nested one has index 1, which cannot be mistaken for a
    // zeroed id.
    CSequence* nested = SequenceManager::CreateSequence();
    nested = SequenceManager::CreateSequence();
    TrackEvalNode* node = NodeOf(new CSequenceSequenceTrack());
    node->SetNestedSequence(nested);
    node->values.typeValues.sequence.id = nested->index;
    EXPECT_EQ(Read(node, "sequence").Raw()->obj, nested);
    EXPECT_EQ(Real(Read(node, "sequenceID")), 1);
    EXPECT_EQ(Real(Read(node, "spriteIndex")), -1);

    const vnl::Value children = Read(node, "activeTracks");
    ASSERT_EQ(RValue_Kind(children.Raw()), VALUE_ARRAY);
    EXPECT_EQ(children.Raw()->arr->length, 0) << "a leaf";
    // The links are set by hand in both directions, as SetFirstChild is followed by a separate
    // SetParent. The top node has no parent and reads -1.
    TrackEvalNode* child = NodeOf(new CSequenceGraphicTrack());
    node->SetFirstChild(child);
    child->SetParent(node);
    EXPECT_EQ(Read(child, "parent").Raw()->obj, node);
    EXPECT_EQ(Real(Read(node, "parent")), -1);
    EXPECT_EQ(Read(child, "track").Raw()->obj, child->track);
    EXPECT_EQ(RunOn(node, [&](vnl::Frame& f) { vnl::Set(f, Var("track"), vnl::Value(1.0)); }),
              "Unable to set property");
}

}  // namespace
}  // namespace eval_node_struct_tests
