// Skins, run-time attachments, slot colours and bones of a SkeletonInstance
// on the fixture figure: skin objects made from several skins and what the
// collector does with them, attachments replaced and destroyed while slots
// show them, the lookup order of slot attachments with its console lines,
// packed slot colours, bone data shared by every record and bone state
// through an instance's position and angle, and the per-sprite lists.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/log.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_native.h"
#include "runner/data/ds_table.h"
#include "runner/data/ds_value.h"
#include "runner/sprite/skeleton/atlas.h"
#include "runner/sprite/skeleton/skeleton.h"
#include "runner/sprite/skeleton/skeleton_data.h"
#include "runner/sprite/skeleton/skin.h"
#include "runner/sprite/skeleton_instance.h"
#include "runner/sprite/skeleton_skin_object.h"
#include "runner/sprite/skeleton_sprite.h"
#include "tests/sprite/skeleton_sprite_fixture.h"
#include "tests/vm/vm_test_support.h"

namespace skeleton_skins_tests {
namespace {

// The print hook below is a lambda that captures nothing, so the text it gathers has to live
// outside the fixture object. Lines pile up here in print order over a whole test, and the
// comparisons below are against everything printed so far.
std::string g_printed;

// Gives each test a fresh figure in data_ and one instance of it in record_. The helpers look at
// slots either by shown name or by attachment address. The address matters because several skins
// have an attachment called "head", which a name alone could not tell apart.
class SkeletonSkinsTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        g_printed.clear();
        Core_SetPrintHooks([](const char* text) { g_printed += text; }, nullptr);
        // The bone positions and angles expected below are worked out with y pointing up, so the
        // direction is set here and not left to whatever ran earlier in the process.
        skel::Bone_SetYDown(false);
        data_ = skeleton_sprite_fixture::FigureData();
        ASSERT_NE(data_, nullptr);
        // The record is given a plain pointer to the sprite data, which data_ goes on owning, so
        // data_ has to outlive everything the record builds from it.
        record_.Init(data_.get());
        ASSERT_NE(record_.skeleton, nullptr);
    }
    void TearDown() override {
        // The record goes first because its skeleton refers to the skins, slots and bones inside
        // data_. Resetting data_ before it would leave Free working on destroyed data.
        record_.Free();
        data_.reset();
        Core_SetPrintHooks(nullptr, nullptr);
        VMTest::TearDown();
    }

    // An empty string has two meanings here: the slot shows nothing, or the skeleton has no slot
    // of that name.
    std::string Shown(const char* slot) const { return record_.GetSlotAttachmentName(slot); }
    // The slot must exist, since the result of FindSlot is used without a check. Null means the
    // slot is empty.
    const skel::Attachment* ShownAttachment(const char* slot) const {
        return record_.skeleton->FindSlot(slot)->GetAttachment();
    }
    // Only the name, x and the replace flag vary between calls. The x value works as a marker: a
    // test can read it back to learn which of several attachments with the same name it is looking
    // at.
    void AddCustom(SkeletonInstance& record, const char* name, float x, bool replace = false) {
        record.AddCustomAttachment(name, "spr_patch", -1, 8, 6, 0, 0, 0.5f, 0.25f, x, 2, 1, 1, 0, skel::Color{},
                                   replace);
    }
    // Walks the collector's whole slot table and compares addresses only. It does not read through
    // the pointer, so it can still be asked about an object after a collection has freed it.
    static bool Registered(const ZQObjectBase* object) {
        const GCSlotTable& slots = GC_Slots();
        for (int32_t i = 0; i < slots.capacity; ++i) {
            if (slots.objects[i] == object) return true;
        }
        return false;
    }
    // A missing key gives NaN, which equals nothing, so an EXPECT_EQ or EXPECT_NEAR on it fails
    // instead of crashing. The map itself must exist. The key can be freed before the value is
    // read because the found pair belongs to the map, not to the key.
    static double MapReal(int32_t map, const char* key) {
        RValue name;
        RValue_InitUndefined(&name);
        Value_SetString(&name, key);
        const DsMapPair* pair = DsMap_FromIndex(map)->Find(&name);
        RValue_Free(&name);
        return pair != nullptr ? RValue_AsReal(&pair->value) : NAN;
    }

    // Declared before record_, so that on destruction, which runs in reverse order, the record
    // again goes before the data it points to.
    std::unique_ptr<SkeletonSpriteData> data_;
    SkeletonInstance record_;
};

TEST_F(SkeletonSkinsTest, ASkinObjectIsTheUnionLaterSkinsWinningAndTheCollectorFreesItWithItsOwnSkin) {
    const skel::Skin* armour = data_->skeletonData->FindSkin("armour");
    const skel::Skin* casual = data_->skeletonData->FindSkin("casual");
    // Skin entries are keyed by slot index and name. In the figure, index 0 is the torso slot, 1
    // the head slot and 2 the arm slot.
    const skel::Attachment* casualHead = casual->GetAttachment(1, "head");
    // Taken before the combined skin exists, so the comparison at the end shows whether that skin
    // gave back every hold it took on the shared attachment.
    const int32_t headHolders = casualHead->RefCount();
    // The unknown middle name costs one console line and is passed over; the skins on both sides
    // of it are still merged.
    CSkeletonSkin* object = record_.CreateSkin("mix", {"armour", "nothing", "casual"});
    EXPECT_EQ(g_printed, "Skin nothing not found in skeleton\n");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->objectKind, OBJECT_KIND_SKELETON_SKIN);
    EXPECT_TRUE(object->ownsSkin);
    EXPECT_EQ(object->holders, 0) << "count 0: held by no skeleton until set";
    EXPECT_TRUE(Registered(object));
    // head from casual (later), torso from armour, the mesh from casual.
    EXPECT_EQ(object->skin->GetAttachment(1, "head"), casualHead);
    EXPECT_EQ(object->skin->GetAttachment(0, "torso"), armour->GetAttachment(0, "torso"));
    EXPECT_EQ(object->skin->GetAttachment(2, "arm_mesh"), casual->GetAttachment(2, "arm_mesh"));
    // Both named skins can supply a head, but the slot and name form one key, so the later one
    // overwrites the earlier and three entries remain: torso, head and arm_mesh.
    EXPECT_EQ(object->skin->Entries().size(), 3u);

    record_.SetSkinObject(object);
    EXPECT_EQ(record_.skin, object);
    EXPECT_EQ(object->holders, 1);
    EXPECT_EQ(record_.skeleton->GetSkin(), object->skin);
    EXPECT_EQ(ShownAttachment("head_slot"), casualHead) << "the slots reset to the new skin";
    // Set again: nothing changes, the object is not held twice.
    record_.skeleton->FindSlot("head_slot")->SetAttachment(nullptr);
    // The head slot was emptied just before as a probe. If setting the same object again ran the
    // slot reset, the casual head would come back and the check on the slot's name would fail.
    record_.SetSkinObject(object);
    EXPECT_EQ(object->holders, 1);
    EXPECT_EQ(Shown("head_slot"), "") << "no slot reset the second time";

    // A skin by name drops the object first.
    record_.SetSkinByName("armour");
    EXPECT_EQ(record_.skin, nullptr);
    // With the count back at 0 no skeleton keeps the object alive, which is what lets the
    // collections below take it.
    EXPECT_EQ(object->holders, 0);
    EXPECT_EQ(record_.skeleton->GetSkin(), armour);
    EXPECT_EQ(ShownAttachment("head_slot"), armour->GetAttachment(1, "head"));

    // From here on the object pointer may only be compared, not followed. The check comes after
    // two passes, so it does not demand that the first one already frees the object.
    GC_CollectAll();
    GC_CollectAll();
    EXPECT_FALSE(Registered(object)) << "freed with its owned skin (AddressSanitizer watches)";
    EXPECT_EQ(casualHead->RefCount(), headHolders) << "the data's attachments stay";
    // Showing the casual head once more proves that the attachment outlived the combined skin that
    // shared it.
    record_.SetSkinByName("casual");
    EXPECT_EQ(ShownAttachment("head_slot"), casualHead);
}

TEST_F(SkeletonSkinsTest, ResettingSlotsRestoresDrawOrderColoursAndSetupAttachments) {
    skel::Slot* head = record_.skeleton->FindSlot("head_slot");
    head->color = skel::Color{0, 0, 0, 0};
    head->darkColor = skel::Color{1, 1, 1, 1};
    // The draw order is a list of pointers to the slots, so the swap changes only the order of
    // drawing and leaves the slots array as the reference for the check below.
    std::swap(record_.skeleton->drawOrder[0], record_.skeleton->drawOrder[1]);
    record_.skeleton->FindSlot("torso_slot")->SetAttachment(nullptr);
    Skeleton_ResetSlots(record_.skeleton);
    EXPECT_EQ(head->color, head->data.color);
    EXPECT_EQ(head->darkColor, head->data.darkColor);
    EXPECT_EQ(record_.skeleton->drawOrder[0], record_.skeleton->slots[0]);
    EXPECT_EQ(Shown("torso_slot"), "torso");
    EXPECT_EQ(Shown("shade_slot"), "") << "no setup attachment";

    // Without a default skin of the name only the skin is asked; a name no
    // skin has leaves the skin as it was.
    record_.SetSkinByName("nothing");
    // The record has been on the default skin since Init, so the default skin still being set is
    // what "unchanged" means here.
    EXPECT_EQ(record_.skeleton->GetSkin(), data_->skeletonData->defaultSkin);
}

TEST_F(SkeletonSkinsTest, RunTimeAttachmentsReplaceInPlaceAndDestroyingEmptiesTheirSlots) {
    AddCustom(record_, "patch", 1);
    AddCustom(record_, "badge", 2);
    ASSERT_EQ(record_.customAttachments.size(), 2u);
    EXPECT_EQ(record_.customAtlases.size(), 2u);
    // The vector holds pointers, so this one stays valid when the vector grows, but not past the
    // replacement below, after which the test no longer uses it.
    const skel::RegionAttachment* patch = record_.customAttachments[0];
    EXPECT_EQ(std::string(patch->region->name), "patch");
    EXPECT_EQ(std::string(patch->region->page->name), "spr_patch");
    EXPECT_EQ(patch->width, 8);
    EXPECT_FLOAT_EQ(patch->region->u2, 0.5f);

    // The last argument limits the search to run-time attachments. Two slots show the same one, so
    // that replacing and destroying it must reach every slot that uses it, not just the first
    // found.
    record_.SetSlotAttachment("head_slot", "patch", true);
    record_.SetSlotAttachment("torso_slot", "patch", true);
    EXPECT_EQ(ShownAttachment("head_slot"), patch);

    // Without the replace flag a taken name raises an error, and it does so before the list is
    // touched: the old attachment is still at index 0 afterwards.
    EXPECT_EQ(RaisedMessage([&] { AddCustom(record_, "patch", 5); }),
              "Custom attachment with name 'patch' already exists");
    EXPECT_EQ(record_.customAttachments[0], patch) << "nothing changed";

    AddCustom(record_, "patch", 9, true);
    ASSERT_EQ(record_.customAttachments.size(), 2u);
    const skel::RegionAttachment* replaced = record_.customAttachments[0];
    // The x of 9 identifies the new attachment. Comparing it with the old address would prove
    // little, since an allocator may hand the same address out again.
    EXPECT_EQ(replaced->x, 9);
    EXPECT_EQ(ShownAttachment("head_slot"), replaced) << "the slot shows the new one at once";
    EXPECT_EQ(ShownAttachment("torso_slot"), replaced);

    EXPECT_TRUE(record_.DestroyCustomAttachment("patch"));
    EXPECT_EQ(Shown("head_slot"), "");
    EXPECT_EQ(Shown("torso_slot"), "");
    // Removing index 0 closes the gap, so badge moves from index 1 to index 0. Indices into this
    // list are not stable across a destroy.
    ASSERT_EQ(record_.customAttachments.size(), 1u);
    EXPECT_EQ(std::string(record_.customAttachments[0]->Name()), "badge");
    EXPECT_FALSE(record_.DestroyCustomAttachment("patch"));
}

TEST_F(SkeletonSkinsTest, SlotAttachmentsComeFromTheSkinOtherSkinsThenRunTimeOnes) {
    AddCustom(record_, "head", 1);  // a run-time one sharing a skin's name
    AddCustom(record_, "patch", 1);
    const skel::Skin* armour = data_->skeletonData->FindSkin("armour");
    record_.SetSkinByName("armour");

    // The skins are asked with this slot's index, so a head that belongs to the head slot does not
    // match for the torso and the search goes on to the run-time list.
    record_.SetSlotAttachment("torso_slot", "head", false);
    EXPECT_EQ(ShownAttachment("torso_slot"), record_.customAttachments[0]) << "no skin has head for the torso";
    record_.SetSlotAttachment("head_slot", "head", false);
    EXPECT_EQ(ShownAttachment("head_slot"), armour->GetAttachment(1, "head")) << "the current skin first";
    record_.SetSlotAttachment("arm_slot", "arm_mesh", false);
    // The armour skin has no arm_mesh, so the default skin supplies it before any run-time
    // attachment is considered.
    EXPECT_EQ(ShownAttachment("arm_slot"), data_->skeletonData->defaultSkin->GetAttachment(2, "arm_mesh"));
    record_.SetSlotAttachment("head_slot", "head", true);
    EXPECT_EQ(ShownAttachment("head_slot"), record_.customAttachments[0]);
    record_.SetSlotAttachment("head_slot", "missing", false);
    EXPECT_EQ(ShownAttachment("head_slot"), record_.customAttachments[0]) << "nothing matches: unchanged";
    // A null name empties the slot, unlike an unknown name, which leaves it as it was.
    record_.SetSlotAttachment("head_slot", nullptr, false);
    EXPECT_EQ(Shown("head_slot"), "");
    record_.SetSlotAttachment("no_slot", "patch", false);
    EXPECT_EQ(Shown("no_slot"), "");

    EXPECT_STREQ(record_.FindAttachment("head_slot", "head", false), "head");
    EXPECT_STREQ(record_.FindAttachment("arm_slot", "arm_mesh", false), "arm_mesh");
    EXPECT_STREQ(record_.FindAttachment("arm_slot", "patch", false), "patch");
    // With the run-time list as the only source, a name that just the skins know is not found and
    // the answer is null.
    EXPECT_EQ(record_.FindAttachment("arm_slot", "arm_mesh", true), nullptr);
    EXPECT_EQ(record_.FindAttachment("arm_slot", "nothing", false), nullptr);
    // Unknown slots and unmatched names are silent. This check also makes sure that the exact text
    // compared further down starts from nothing.
    EXPECT_TRUE(g_printed.empty()) << g_printed;

    SkeletonInstance empty;
    // Initialising from null leaves a record without a skeleton. Setting a slot on it prints a
    // line and returns, and null names are printed as empty strings.
    empty.Init(nullptr);
    empty.SetSlotAttachment("head_slot", "head", false);
    empty.SetSlotAttachment(nullptr, nullptr, false);
    // The skeleton stays valid but has no skin, which is reported with a different line from a
    // record that has no skeleton at all.
    record_.skeleton->SetSkin(static_cast<skel::Skin*>(nullptr));
    record_.SetSlotAttachment("head_slot", "head", false);
    EXPECT_EQ(g_printed,
              "Skeleton instance invalid - attempting to set attachment \"head\" on slot \"head_slot\"\n"
              "Skeleton instance invalid - attempting to set attachment \"\" on slot \"\"\n"
              "Skeleton instance has no skin set so cannot set attachment \"head\" on slot \"head_slot\"\n");
}

TEST_F(SkeletonSkinsTest, SlotColoursPackClampedTruncatedChannels) {
    struct Case {
        const char* slot;
        skel::Color colour;
        uint32_t packed;
    };
    // Red is the low byte, then green, then blue, with the top byte 255 whatever the slot's alpha
    // is, as the 0.2 case shows. Channels are clamped to 0..1, multiplied by 255 and cut off, not
    // rounded: 0.999 gives 254.745 and so 254, -1 gives 0 and 5 gives 255.
    const Case cases[] = {
        {"torso_slot", {1, 1, 1, 1}, 4294967295u},
        {"torso_slot", {0, 0, 0, 0.2f}, 4278190080u},
        {"torso_slot", {1, 0.8f, 2.0f / 3.0f, 1}, 4278190080u + 170u * 65536u + 204u * 256u + 255u},
        {"torso_slot", {-1, 0.999f, 5, 1}, 4278190080u + 255u * 65536u + 254u * 256u},
    };
    for (const Case& c : cases) {
        record_.skeleton->FindSlot(c.slot)->color = c.colour;
        EXPECT_EQ(record_.GetSlotColour(c.slot), c.packed) << c.colour.r << " " << c.colour.g << " " << c.colour.b;
    }
    // An unknown slot reads as opaque white, the same values as a slot without any tint.
    EXPECT_EQ(record_.GetSlotColour("no_slot"), 4294967295u);
    EXPECT_EQ(record_.GetSlotAlpha("no_slot"), 1.0f);
    EXPECT_FLOAT_EQ(record_.GetSlotAlpha("shade_slot"), 128.0f / 255.0f);

    // The low byte is red, so 0x0000ff turns into red 1, green 0, blue 0. Alpha is not part of the
    // change; it stays at 1 here and is set on its own below.
    record_.SetSlotColour("head_slot", 0x0000ffu);
    const skel::Color head = record_.skeleton->FindSlot("head_slot")->color;
    EXPECT_EQ(head, (skel::Color{1, 0, 0, 1}));
    record_.SetSlotAlpha("head_slot", 0.25f);
    EXPECT_EQ(record_.skeleton->FindSlot("head_slot")->color, (skel::Color{1, 0, 0, 0.25f}));
    // Setting an unknown slot must simply do nothing, so these two calls are there to return
    // without crashing.
    record_.SetSlotColour("no_slot", 0);
    record_.SetSlotAlpha("no_slot", 0);
}

TEST_F(SkeletonSkinsTest, BoneDataIsSharedBySkeletonsOfTheSprite) {
    // After the pair count, each entry is a key, a real and a string, with null for the string
    // when the value is the real.
    const int32_t map = CreateDsMap(1, "stale", 1.0, nullptr);
    ASSERT_TRUE(record_.GetBoneData("head", map));
    EXPECT_TRUE(std::isnan(MapReal(map, "stale"))) << "the map is cleared first";
    EXPECT_EQ(MapReal(map, "x"), 40);
    EXPECT_EQ(MapReal(map, "length"), 20);
    EXPECT_EQ(MapReal(map, "xscale"), 1);
    EXPECT_FALSE(record_.GetBoneData("nobody", map));
    // An index far above the one just created stands for a map that does not exist; the call
    // reports false and needs no map to write to.
    EXPECT_FALSE(record_.GetBoneData("head", map + 1000));

    SkeletonInstance other;
    other.Init(data_.get());
    const int32_t change = CreateDsMap(2, "x", 12.5, nullptr, "angle", 33.0, nullptr);
    // This writes into the bone data of the sprite, not into the skeleton of record_. The "angle"
    // key lands in the field called rotation.
    ASSERT_TRUE(record_.SetBoneData("head", change));
    const skel::BoneData* data = data_->skeletonData->FindBone("head");
    EXPECT_EQ(data->x, 12.5f);
    EXPECT_EQ(data->rotation, 33.0f);
    EXPECT_EQ(data->length, 20.0f) << "keys not in the map stay";
    // A skeleton copies the shared values into its own bones only when it returns to the setup
    // pose, so without this call the other skeleton would still have the old x.
    other.skeleton->SetBonesToSetupPose();
    EXPECT_EQ(other.skeleton->FindBone("head")->x, 12.5f) << "the other skeleton of the sprite sees it";
    DestroyDsMap(map, true);
    DestroyDsMap(change, true);
}

TEST_F(SkeletonSkinsTest, BoneStateGoesThroughTheInstancesAngleAndPosition) {
    CInstance a(100, 50, 100001, -1, false);
    a.imageAngle = 30;
    // The bone state reads world values, which are only worked out by this update; the same holds
    // after each change to a bone further down.
    record_.skeleton->UpdateWorldTransform();
    const int32_t map = CreateDsMap(0);
    ASSERT_TRUE(record_.GetBoneState(&a, "torso", map));
    // torso: world (0, 50) turned by -30 degrees, then moved; its axes at 90
    // and 180 degrees less the angle.
    EXPECT_NEAR(MapReal(map, "worldX"), 125.0, 1e-4);
    // With the angle at 30, the point 50 above the origin turns to x = 50 * sin 30 = 25 and y = 50
    // * cos 30 = 43.3. Adding the instance's position (100, 50) gives 125 and 93.3.
    EXPECT_NEAR(MapReal(map, "worldY"), 50.0 + 50.0 * std::sqrt(3.0) / 2.0, 1e-4);
    EXPECT_NEAR(MapReal(map, "worldAngleX"), 60.0, 1e-4);
    // Taking the remainder by 360 accepts any form of the same direction, so both 150 and -210
    // pass.
    EXPECT_NEAR(std::remainder(MapReal(map, "worldAngleY") - 150.0, 360.0), 0.0, 1e-4) << "as a turn";
    // The plain angle is the bone's own rotation: the instance's 30 degrees show up in the world
    // angles only.
    EXPECT_EQ(MapReal(map, "angle"), 90);
    EXPECT_EQ(MapReal(map, "appliedAngle"), 90);
    EXPECT_NEAR(MapReal(map, "worldScaleX"), 1.0, 1e-6);

    ASSERT_TRUE(record_.GetBoneState(&a, "head", map));
    // Kept in variables because the map is cleared and filled again for the hip bone later on.
    const double headX = MapReal(map, "worldX"), headY = MapReal(map, "worldY");
    EXPECT_NEAR(headX, 100.0 + 0.5 * 90.0, 1e-4) << "head: world (0, 90)";
    EXPECT_NEAR(headY, 50.0 + 90.0 * std::sqrt(3.0) / 2.0, 1e-4);

    // Another instance elsewhere, turned the other way: the same map puts
    // the head at the same room position.
    SkeletonInstance other;
    other.Init(data_.get());
    other.skeleton->UpdateWorldTransform();
    CInstance b(-20, 10, 100002, -1, false);
    b.imageAngle = -45;
    // The map still holds the head's room position as seen through the first instance. The call
    // undoes the second instance's position and angle to find where the bone must sit in its own
    // skeleton.
    ASSERT_TRUE(other.SetBoneState(&b, "head", map));
    other.skeleton->UpdateWorldTransform();
    const int32_t back = CreateDsMap(0);
    ASSERT_TRUE(other.GetBoneState(&b, "head", back));
    EXPECT_NEAR(MapReal(back, "worldX"), headX, 1e-3);
    EXPECT_NEAR(MapReal(back, "worldY"), headY, 1e-3);

    // Unchanged world position: "x" and "y" apply as they are; moved, they
    // are ignored and the point is converted into the parent's space.
    const int32_t local = CreateDsMap(2, "x", 7.0, nullptr, "y", 8.0, nullptr);
    ASSERT_TRUE(record_.SetBoneState(&a, "hip", local));
    EXPECT_EQ(record_.skeleton->FindBone("hip")->x, 7.0f);
    EXPECT_EQ(record_.skeleton->FindBone("hip")->y, 8.0f);
    record_.skeleton->UpdateWorldTransform();
    ASSERT_TRUE(record_.GetBoneState(&a, "hip", map));
    // Ten units to the right of the present place is enough for the world position to count as
    // moved.
    const double moveX = MapReal(map, "worldX") + 10, moveY = MapReal(map, "worldY");
    const int32_t moved = CreateDsMap(4, "x", 1.0, nullptr, "y", 1.0, nullptr, "worldX", moveX, nullptr, "worldY",
                                      moveY, nullptr);
    ASSERT_TRUE(record_.SetBoneState(&a, "hip", moved));
    // The map also says x = 1, so any other value shows that the world position won over the local
    // keys.
    EXPECT_NE(record_.skeleton->FindBone("hip")->x, 1.0f);
    record_.skeleton->UpdateWorldTransform();
    ASSERT_TRUE(record_.GetBoneState(&a, "hip", map));
    EXPECT_NEAR(MapReal(map, "worldX"), moveX, 1e-3);
    EXPECT_NEAR(MapReal(map, "worldY"), moveY, 1e-3);

    EXPECT_FALSE(record_.GetBoneState(&a, "nobody", map));
    EXPECT_FALSE(record_.SetBoneState(&a, "hip", map + 1000));
    for (int32_t m : {map, back, local, moved}) DestroyDsMap(m, true);
}

TEST_F(SkeletonSkinsTest, PerSpriteListsAndSlotAttachmentNames) {
    const int32_t list = DsListCreate();
    data_->ListSkins(list);
    // Listing appends and does not clear, so the same list holds the 3 skins at 0 to 2 and the 6
    // bones at 3 to 8.
    data_->ListBones(list);
    CDS_List* names = DsList_FromIndex(list);
    ASSERT_EQ(names->Size(), 3 + 6);
    EXPECT_STREQ(RValue_GetStringOrEmpty(names->GetItem(1)), "armour");
    EXPECT_STREQ(RValue_GetStringOrEmpty(names->GetItem(8)), "lower_arm");

    const int32_t slots = DsListCreate();
    data_->ListSlotData(slots);
    CDS_List* slotMaps = DsList_FromIndex(slots);
    ASSERT_EQ(slotMaps->Size(), 7);
    // Each list item is the index of a map describing one slot, stored as a real; item 5 is the
    // shade slot, which has no setup attachment.
    const int32_t shade = int32_t(RValue_AsReal(slotMaps->GetItem(5)));
    RValue key;
    RValue_InitUndefined(&key);
    Value_SetString(&key, "attachment");
    EXPECT_STREQ(RValue_GetStringOrEmpty(&DsMap_FromIndex(shade)->Find(&key)->value), "(none)");

    record_.SetSlotAttachment("head_slot", nullptr, false);
    const int32_t current = DsListCreate();
    // This lists the instance's present state, not the setup data, so the head slot emptied just
    // above reads "(none)" as well.
    record_.ListSlotData(current);
    const int32_t head = int32_t(RValue_AsReal(DsList_FromIndex(current)->GetItem(1)));
    EXPECT_STREQ(RValue_GetStringOrEmpty(&DsMap_FromIndex(head)->Find(&key)->value), "(none)");
    RValue_Free(&key);

    EXPECT_EQ(data_->GetSlotAttachmentNames("head_slot"), std::vector<std::string>{"head"}) << "once each";
    skel::Skin* casual = data_->skeletonData->FindSkin("casual");
    for (const char* name : {"headband", "Zed", "he", "\xc3\xa9"}) {
        auto* extra = new skel::RegionAttachment(name);
        casual->SetAttachment(1, name, extra);
        // Drops the hold that came with creating the attachment. The skin keeps its own, so the
        // names can still be listed afterwards.
        skel::Attachment_Dispose(extra);
    }
    // Capital Z (90) sorts before h (104), and the byte 0xc3 (195) comes last. That holds only
    // when bytes are compared as unsigned; as signed chars the accented name would come first.
    EXPECT_EQ(data_->GetSlotAttachmentNames("head_slot"),
              (std::vector<std::string>{"Zed", "he", "head", "headband", "\xc3\xa9"}))
        << "byte order, shorter first on a common prefix";
    EXPECT_TRUE(data_->GetSlotAttachmentNames("no_slot").empty());
    EXPECT_EQ(data_->GetPageCount(), int32_t(data_->atlas->Pages().size()));
    EXPECT_EQ(data_->GetPageTexture(-3), -1) << "the fixture's pages have no records";

    // The maps are the caller's: the list holds their indices as plain reals.
    for (int32_t l : {slots, current}) {
        CDS_List* maps = DsList_FromIndex(l);
        for (int32_t i = 0; i < maps->Size(); ++i) DestroyDsMap(int32_t(RValue_AsReal(maps->GetItem(i))), false);
    }
    // The lists go last because the loop above still reads the map indices from them.
    for (int32_t l : {list, slots, current}) Ds_DestroyWithNested(DS_KIND_LIST, l);
}

}  // namespace
}  // namespace skeleton_skins_tests
