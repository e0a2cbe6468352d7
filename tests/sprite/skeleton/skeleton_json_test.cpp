// The skeleton JSON reader on the figure fixture (its whole model against a
// golden text), the refusals and broken texts, and the ownership of
// attachments that skins share.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "runner/sprite/skeleton/atlas.h"
#include "runner/sprite/skeleton/attachment_loader.h"
#include "runner/sprite/skeleton/skeleton_data.h"
#include "runner/sprite/skeleton/skeleton_json.h"
#include "tests/sprite/skeleton/skeleton_fixture.h"

namespace skeleton_json_tests {

using namespace skel;
using namespace skeleton_fixture;

// Feeds skeleton texts to SkeletonJson and checks the three things a caller gets back: the model,
// the error text and the ownership of attachments. ReadFigure reads the atlas first, hands it to
// the reader and returns atlas, reader and data together, because attachments point to regions
// inside the atlas. The refusal and broken text tests run tables of texts instead, each with a new
// reader, and expect null data with a telling message. The remaining tests build or read larger
// models and look at reference counts and at how much a deform timeline stores.
struct Reading {
    // The order of the members matters: they are destroyed from the last to the first, so the data
    // and the reader go while the atlas they point to is still there.
    std::unique_ptr<Atlas> atlas;
    std::unique_ptr<SkeletonJson> json;
    std::unique_ptr<SkeletonData> data;
};

// Checks nothing itself: when a text is refused, data is null and the reason is in json->Error(),
// so callers assert data before they use it. Returning the struct is fine for the reader's atlas
// pointer, since moving a unique_ptr leaves the atlas where it is on the heap.
Reading ReadFigure(const std::string& text) {
    Reading r;
    const std::string atlasText = ReadFixture("figure.atlas");
    r.atlas.reset(Atlas::Create(atlasText.data(), atlasText.size(), "", nullptr));
    r.json = std::make_unique<SkeletonJson>(r.atlas.get());
    r.data.reset(r.json->ReadSkeletonData(text.data(), text.size()));
    return r;
}

TEST(SkeletonJson, TheFigureReadsToTheGoldenModel) {
    const Reading r = ReadFigure(ReadFixture("figure.json"));
    ASSERT_NE(r.data, nullptr) << r.json->Error();
    EXPECT_STREQ(r.json->Error(), "");
    const std::string dump = Dump(*r.data);
    const std::string golden = ReadFixture("figure.golden.txt");
    // The text as read is written out only on a mismatch, so that it can be compared with the
    // golden file or take its place when the change is intended.
    if (dump != golden) {
        std::ofstream(::testing::TempDir() + "figure.actual.txt") << dump;
    }
    EXPECT_EQ(dump, golden) << "the model as read is in " << ::testing::TempDir() << "figure.actual.txt";
}

TEST(SkeletonJson, LookupsFindByNameAndTheDefaultSkinGivesItsEntries) {
    const Reading r = ReadFigure(ReadFixture("figure.json"));
    ASSERT_NE(r.data, nullptr) << r.json->Error();
    const SkeletonData& d = *r.data;
    // The fixed indices here and below are places in figure.json, so reordering bones, slots,
    // skins, animations or events there breaks these lines though the lookups still work.
    EXPECT_EQ(d.FindBone("lower_arm"), d.bones[5]);
    EXPECT_EQ(d.FindSlot("clip_slot"), d.slots[4]);
    EXPECT_EQ(d.FindSkin("casual"), d.skins[2]);
    EXPECT_EQ(d.FindAnimation("wave"), d.animations[1]);
    EXPECT_EQ(d.FindEvent("shout"), d.events[1]);
    EXPECT_EQ(d.FindBone("nobody"), nullptr);
    EXPECT_EQ(d.FindSkin("nobody"), nullptr);
    ASSERT_NE(d.defaultSkin, nullptr);
    // Entries are keyed by slot index and name together: slot 1 has "head", and the same name
    // asked of slot 0 below gives null.
    Attachment* head = d.defaultSkin->GetAttachment(1, "head");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->Type(), AttachmentType::Region);
    // Comparing pointers shows that the attachment refers to the atlas's own region and holds no
    // copy. The attachment is called "head" and its region "face", so the lookup can't have gone
    // by the attachment's name.
    EXPECT_EQ(static_cast<RegionAttachment*>(head)->region, r.atlas->FindRegion("face"));
    EXPECT_EQ(d.defaultSkin->GetAttachment(0, "head"), nullptr) << "entries are per slot";
    // Holds pointers to entries that belong to the skin, so it is of use only while the data
    // lives.
    KitVector<const SkinEntry*> ofArm;
    d.skins[2]->EntriesOfSlot(2, &ofArm);
    ASSERT_EQ(ofArm.size(), 1u);
    EXPECT_EQ(ofArm[0]->name, "arm_mesh");
}

// Each refusal names its item and gives no skeleton data.
TEST(SkeletonJson, RefusalsNameTheItemAndGiveNoData) {
    // Shared start of many cases: bones root (0) and b (1), slots s (0) and t (1). Hence a weight
    // on bone 2 is out of range, and so is a draw order offset of 2 for s, since 0 + 2 is past the
    // last place, 1.
    const std::string bones = R"("bones": [{"name": "root"}, {"name": "b", "parent": "root"}],)";
    const std::string slots = R"("slots": [{"name": "s", "bone": "b"}, {"name": "t", "bone": "root"}],)";
    // Ends in a comma with the object still open, so a case has to add at least one member and the
    // closing brace.
    const std::string head = "{" + bones + slots;
    struct Case {
        const char* what;
        std::string json;
        // Only a part of the message, searched for anywhere in Error(), so a case can give as much
        // of the wording as it needs to pin down the item.
        const char* error;
    };
    // Apart from its one bad item a text should be valid, or another refusal may come first. In
    // "weighted length" the vertex announces 2 influences, which take 1 + 2 * 4 = 9 numbers, and
    // the array has 5. In "vertex count beyond the array" twice the count is 4000000000, more than
    // a signed 32-bit integer holds, so the case also covers overflow in the length check.
    const Case cases[] = {
        {"ik constraints", head + R"("ik": [{"name": "k"}]})", "Unsupported: ik constraints in the skeleton"},
        {"transform constraints", head + R"("transform": [{}]})", "Unsupported: transform constraints"},
        {"path constraints", head + R"("path": [{}]})", "Unsupported: path constraints"},
        {"physics constraints", head + R"("physics": [{}]})", "Unsupported: physics constraints"},
        {"constraints in a skin", head + R"("skins": [{"name": "default", "ik": ["k"]}]})",
         "Unsupported: ik constraints in default"},
        {"constraint timelines", head + R"("animations": {"a": {"ik": {"k": []}}}})", "Unsupported: ik constraints in a"},
        {"no rotation or reflection", R"({"bones": [{"name": "root", "transform": "noRotationOrReflection"}]})",
         "Unsupported: transform noRotationOrReflection of bone root"},
        {"no scale", R"({"bones": [{"name": "root", "transform": "noScale"}]})", "Unsupported: transform noScale"},
        {"no scale or reflection", R"({"bones": [{"name": "root", "transform": "noScaleOrReflection"}]})",
         "Unsupported: transform noScaleOrReflection"},
        {"linked mesh", head + R"("skins": [{"name": "default", "attachments": {"s": {"m": {"type": "linkedmesh"}}}}]})",
         "Unsupported: linkedmesh m"},
        {"sequence", head + R"("skins": [{"name": "default", "attachments": {"s": {"r": {"sequence": {"count": 2}}}}}]})",
         "Unsupported: sequence of attachment r"},
        {"parent", R"({"bones": [{"name": "root"}, {"name": "b", "parent": "nobody"}]})", "Unknown parent bone: nobody"},
        {"parent listed later", R"({"bones": [{"name": "root"}, {"name": "b", "parent": "c"}, {"name": "c", "parent": "root"}]})",
         "Unknown parent bone: c"},
        {"second root", R"({"bones": [{"name": "root"}, {"name": "b"}]})", "Bone has no parent: b"},
        {"slot bone", R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "nobody"}]})", "Unknown bone: nobody"},
        {"skin slot", head + R"("skins": [{"name": "default", "attachments": {"nobody": {}}}]})", "Unknown slot: nobody"},
        {"atlas region", head + R"("skins": [{"name": "default", "attachments": {"s": {"r": {"path": "nothing"}}}}]})",
         "Region not found in atlas: nothing"},
        {"clipping end", head + R"("skins": [{"name": "default", "attachments": {"s": {"c": {"type": "clipping", "end": "x", "vertexCount": 0}}}}]})",
         "Unknown slot: x"},
        {"animated bone", head + R"("animations": {"a": {"bones": {"nobody": {"rotate": []}}}}})", "Unknown bone: nobody"},
        {"animated slot", head + R"("animations": {"a": {"slots": {"nobody": {}}}}})", "Unknown slot: nobody"},
        {"deform skin", head + R"("animations": {"a": {"deform": {"nobody": {}}}}})", "Unknown skin: nobody"},
        {"deform attachment", head + R"("skins": [{"name": "default"}], "animations": {"a": {"deform": {"default": {"s": {"m": []}}}}}})",
         "Unknown attachment: m"},
        {"event", head + R"("animations": {"a": {"events": [{"name": "nobody"}]}}})", "Unknown event: nobody"},
        {"weighted bone index", head + R"("skins": [{"name": "default", "attachments": {"s": {"b": {"type": "boundingbox", "vertexCount": 1, "vertices": [1, 2, 0, 0, 1]}}}}]})",
         "Index out of range: bone 2"},
        {"triangle index", head + R"("skins": [{"name": "default", "attachments": {"s": {"m": {"type": "mesh", "path": "limb", "uvs": [0, 0], "vertices": [0, 0], "triangles": [0, 0, 1]}}}}]})",
         "Index out of range: triangle vertex 1"},
        {"draw order slot", head + R"("animations": {"a": {"drawOrder": [{"offsets": [{"slot": "nobody", "offset": 1}]}]}}})",
         "Unknown slot: nobody"},
        {"draw order offset", head + R"("animations": {"a": {"drawOrder": [{"offsets": [{"slot": "s", "offset": 2}]}]}}})",
         "Index out of range: draw order offset of s"},
        {"draw order slots out of order", head + R"("animations": {"a": {"drawOrder": [{"offsets": [{"slot": "t", "offset": 0}, {"slot": "s", "offset": 0}]}]}}})",
         "Index out of range: draw order slot s"},
        {"deform offset", head + R"("skins": [{"name": "default", "attachments": {"s": {"b": {"type": "boundingbox", "vertexCount": 1, "vertices": [0, 0]}}}}], "animations": {"a": {"deform": {"default": {"s": {"b": [{"offset": 1, "vertices": [1, 2]}]}}}}}})",
         "Index out of range: deform offset of b"},
        {"unweighted length", head + R"("skins": [{"name": "default", "attachments": {"s": {"b": {"type": "boundingbox", "vertexCount": 2, "vertices": [0, 0, 1]}}}}]})",
         "Bad vertices of b"},
        {"weighted length", head + R"("skins": [{"name": "default", "attachments": {"s": {"b": {"type": "boundingbox", "vertexCount": 1, "vertices": [2, 0, 0, 0, 1]}}}}]})",
         "Bad vertices of b"},
        {"vertex count beyond the array", head + R"("skins": [{"name": "default", "attachments": {"s": {"b": {"type": "boundingbox", "vertexCount": 2000000000, "vertices": [0]}}}}]})",
         "Bad vertices of b"},
        {"odd uvs", head + R"("skins": [{"name": "default", "attachments": {"s": {"m": {"type": "mesh", "path": "limb", "uvs": [0]}}}}]})",
         "Bad uvs of m"},
        {"curve length", head + R"("animations": {"a": {"bones": {"b": {"translate": [{"curve": [0, 0, 1, 1]}]}}}}})",
         "Bad curve of b"},
        {"number as text", R"({"bones": [{"name": "root", "x": "1"}]})", "Wrong value kind: x of root"},
        {"list as object", R"({"bones": {"root": {}}})", "Wrong value kind: bones"},
        {"integer with a fraction", head + R"("skins": [{"name": "default", "attachments": {"s": {"b": {"type": "boundingbox", "vertexCount": 1.5}}}}]})",
         "Bad number: vertexCount of b"},
        {"colour", R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "color": "fff"}]})",
         "Bad colour: color of s"},
        {"blend", R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "blend": "overlay"}]})",
         "Unsupported: blend overlay of slot s"},
        {"attachment type", head + R"("skins": [{"name": "default", "attachments": {"s": {"x": {"type": "sprite"}}}}]})",
         "Unsupported: attachment type sprite of x"},
    };
    // The mesh cases name the region "limb", which has to be found here for them to be refused for
    // their uvs or triangles and not for a missing region.
    const std::string atlasText = ReadFixture("figure.atlas");
    std::unique_ptr<Atlas> atlas(Atlas::Create(atlasText.data(), atlasText.size(), "", nullptr));
    ASSERT_NE(atlas, nullptr);
    for (const Case& c : cases) {
        // A new reader for each case, so the message can't be left over from the case before.
        SkeletonJson json(atlas.get());
        std::unique_ptr<SkeletonData> data(json.ReadSkeletonData(c.json.data(), c.json.size()));
        EXPECT_EQ(data, nullptr) << c.what;
        EXPECT_NE(std::string(json.Error()).find(c.error), std::string::npos)
            << c.what << ": " << json.Error();
    }
}

// Covers texts that fail before any item of the skeleton is looked at, either in parsing or
// because the top level value is of the wrong kind.
TEST(SkeletonJson, BrokenTextsFailCleanly) {
    const std::string figure = ReadFixture("figure.json");
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    };
    // "[1, 2]" and "12" are valid JSON and so get the message about the object. The hundred nested
    // arrays are balanced and valid too, yet a parse error is expected: the parser has a depth
    // limit below 100 and stops before the top level kind is checked.
    const Case cases[] = {
        {"truncated", figure.substr(0, figure.size() / 2), "Bad skeleton JSON at byte"},
        {"an array", "[1, 2]", "Skeleton JSON is not an object"},
        {"a number", "12", "Skeleton JSON is not an object"},
        {"empty", "", "Bad skeleton JSON"},
        {"not JSON", "bones: root", "Bad skeleton JSON"},
        {"too deep", std::string(100, '[') + std::string(100, ']'), "Bad skeleton JSON"},
    };
    const std::string atlasText = ReadFixture("figure.atlas");
    std::unique_ptr<Atlas> atlas(Atlas::Create(atlasText.data(), atlasText.size(), "", nullptr));
    for (const Case& c : cases) {
        SkeletonJson json(atlas.get());
        std::unique_ptr<SkeletonData> data(json.ReadSkeletonData(c.text.data(), c.text.size()));
        EXPECT_EQ(data, nullptr) << c.what;
        EXPECT_NE(std::string(json.Error()).find(c.error), std::string::npos) << c.what << ": " << json.Error();
    }
    // A null text of length 0 must give null and a message as well, without the pointer being
    // read.
    SkeletonJson json(atlas.get());
    EXPECT_EQ(json.ReadSkeletonData(nullptr, 0), nullptr);
    EXPECT_STRNE(json.Error(), "");
}

// A skin made by adding two others shares their attachments; disposing
// the skins and the data in either order frees each attachment once (the
// sanitizer checks the frees).
TEST(SkeletonJson, SkinsThatShareAttachmentsFreeEachOnce) {
    // Not const, unlike the other readings, because the data is reset halfway through the test.
    Reading r = ReadFigure(ReadFixture("figure.json"));
    ASSERT_NE(r.data, nullptr) << r.json->Error();
    // Both skins belong to r.data, so these pointers must not be used after it is reset below.
    Skin* armour = r.data->FindSkin("armour");
    Skin* casual = r.data->FindSkin("casual");
    auto combined = std::make_unique<Skin>("combined");
    // AddSkin shares attachments by raising their counts, and on the same slot and name the skin
    // added later wins. Armour gives head and torso, casual gives head and arm_mesh: 2 + 2 entries
    // less the one replaced leaves 3.
    combined->AddSkin(*armour);
    combined->AddSkin(*casual);
    // casual's head replaces armour's: same slot and name.
    ASSERT_EQ(combined->Entries().size(), 3u);
    // The replacement takes over the old entry's place; had it been removed and appended, torso
    // would now come first.
    EXPECT_EQ(combined->Entries()[0].name, "head");
    EXPECT_EQ(combined->GetAttachment(1, "head"), casual->GetAttachment(1, "head"));
    EXPECT_EQ(combined->GetAttachment(0, "torso"), armour->GetAttachment(0, "torso"));
    EXPECT_EQ(combined->GetAttachment(2, "arm_mesh"), casual->GetAttachment(2, "arm_mesh"));
    EXPECT_EQ(armour->GetAttachment(1, "head")->RefCount(), 1) << "the replaced attachment went back to its skin alone";
    // One count for casual and one for the combined skin.
    EXPECT_EQ(casual->GetAttachment(1, "head")->RefCount(), 2);
    // The data goes first; the combined skin keeps what it holds.
    Attachment* kept = combined->GetAttachment(0, "torso");
    // Drops the data's hold on every attachment. The torso goes from 2 to 1 and survives through
    // the combined skin alone, which is why kept may still be read.
    r.data.reset();
    EXPECT_EQ(kept->RefCount(), 1);
    // Reads a string inside the attachment, so that a torso freed too early would show up as a bad
    // access under the sanitizer.
    EXPECT_EQ(static_cast<RegionAttachment*>(kept)->path, "body");
    // The last holder goes, and with it the torso.
    combined.reset();

    // The same in the other order: here the added skin is destroyed before the data.
    Reading again = ReadFigure(ReadFixture("figure.json"));
    ASSERT_NE(again.data, nullptr);
    auto second = std::make_unique<Skin>("second");
    second->AddSkin(*again.data->defaultSkin);
    // Adding a skin to itself makes source and target the same list. Each entry meets its own slot
    // and name, so the number of entries must stay as it was, and no attachment may be lost when
    // an entry is replaced by itself.
    second->AddSkin(*second);
    EXPECT_EQ(second->Entries().size(), again.data->defaultSkin->Entries().size());
    second.reset();
    again.data.reset();
}

// Deform keys that give back the setup vertices of a large mesh ("{}")
// keep nothing but their time, and a key's whole array is made on demand.
TEST(SkeletonJson, DeformKeysKeepOnlyWhatTheTextGives) {
    // 5000 zero vertices make 10000 numbers, and 2000 empty keys plus one real key make 2001.
    // Stored whole, the keys would take 2001 * 10000 floats, about 80 MB; the test expects two.
    std::string vertices;
    for (int i = 0; i < 5000; ++i) vertices += i ? ",0,0" : "0,0";
    std::string keys;
    for (int i = 0; i < 2000; ++i) keys += i ? ",{}" : "{}";
    const std::string text =
        R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}], "skins": [{"name": "default", "attachments": {"s": {"m": {"type": "boundingbox", "vertexCount": 5000, "vertices": [)" +
        vertices + R"(]}}}}], "animations": {"a": {"deform": {"default": {"s": {"m": [)" + keys +
        R"(, {"time": 3, "offset": 9998, "vertices": [4, 5]}]}}}}}})";
    // No atlas is needed, as a bounding box has no region.
    SkeletonJson json(static_cast<Atlas*>(nullptr));
    std::unique_ptr<SkeletonData> data(json.ReadSkeletonData(text.data(), text.size()));
    ASSERT_NE(data, nullptr) << json.Error();
    // The cast is unchecked and relies on the deform timeline being the only one in the text.
    const auto* deform = static_cast<const DeformTimeline*>(data->animations[0]->timelines[0]);
    // An assertion that ends the test, because the key with index 2000 is read below.
    ASSERT_EQ(deform->FrameCount(), 2001);
    EXPECT_EQ(deform->deformLength, 10000);
    // Just the 4 and the 5 of the last key; the empty keys add nothing.
    EXPECT_EQ(deform->values.size(), 2u);
    // Filled with -1 so that a place KeyVertices fails to write can be told from a setup vertex,
    // which is 0.
    std::vector<float> last(10000, -1.0f);
    // The caller provides room for deformLength floats. The key's two values land at offset 9998,
    // so 9997 is the last place that comes from the setup vertices.
    deform->KeyVertices(2000, last.data());
    EXPECT_EQ(last[9997], 0.0f);
    EXPECT_EQ(last[9998], 4.0f);
    EXPECT_EQ(last[9999], 5.0f);
    // The duration follows from the latest key, at time 3.
    EXPECT_EQ(data->animations[0]->duration, 3.0f);
}

}  // namespace skeleton_json_tests
