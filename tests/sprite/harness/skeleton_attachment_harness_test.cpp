// Run-time attachments in the real runner, nothing installed by the test: an
// instance of the figure sprite shows two attachments cut from the game's
// bitmap sprite in two slots; instance_copy gives the copy attachments of
// its own showing in the same slots, and destroying them on one instance
// leaves the other's intact (AddressSanitizer watches), through frames drawn
// after each step (in slots the running animation does not key).
#include <gtest/gtest.h>

#include <string>

#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/skeleton/atlas.h"
#include "runner/sprite/skeleton/attachment.h"
#include "runner/sprite/skeleton/skeleton.h"
#include "runner/sprite/skeleton_instance.h"
#include "runner/sprite/skeleton_pages.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/console.h"
#include "tests/sprite/skeleton_sprite_fixture.h"
#include "tests/support/call_registered.h"
#include "tests/support/one_room_game.h"
#include "tests/support/solid_image.h"
#include "tools/databuild/databuild.h"

namespace skeleton_attachment_harness_tests {
namespace {

// The game data supplies one object without a sprite and a two-frame bitmap sprite; the test adds
// the skeleton sprite once the runner has started and gives it to the placed instance. From there
// two attachments are made and put in slots, the instance is copied through the script function,
// and each side then destroys a different attachment. Frames are stepped between these stages so
// that the changed slots go through the runner's own step and draw.
databuild::Description Game() {
    databuild::ObjectDescription skel;
    skel.name = "obj_skel";
    databuild::Description game = OneRoomGame({skel});
    game.header->gameSpeed = 30;
    game.header->lastInstanceId = 100001;
    databuild::Sprite block;
    block.name = "spr_block";
    block.frames = {SolidImage(8, 8, 200, 10, 10), SolidImage(8, 8, 10, 200, 10)};
    game.sprites = std::vector<databuild::Sprite>{block};
    return game;
}

// Returns the pointer the slot holds rather than its name, since source and copy use the same
// names and only the pointer tells whose attachment is shown. The slot must exist: the result of
// FindSlot is used unchecked.
const skel::Attachment* Shown(SkeletonInstance* record, const char* slot) {
    return record->skeleton->FindSlot(slot)->GetAttachment();
}

}  // namespace

TEST(SkeletonAttachmentHarness, ACopyShowsAttachmentsOfItsOwnAndEachSurvivesTheOthersDestroying) {
    ConsoleTextHook previous = Console_SetStdoutSink([](const char*) {});
    Run_ResetServices();
    RunnerHarness harness;
    HarnessOptions options;
    options.gameData = databuild::Build(Game());
    ASSERT_TRUE(harness.Start(options));
    const int32_t figure = skeleton_sprite_fixture::AddFigureSprite("spr_figure");
    const int32_t block = Sprite_Find("spr_block");
    ASSERT_GE(figure, 0);
    ASSERT_GE(block, 0);
    CInstance* source = Instance_FindById(100001);
    ASSERT_NE(source, nullptr);
    // The object brings no sprite of its own, so the figure has to be set before a skeleton record
    // can be expected.
    source->SetSpriteIndex(figure);
    SkeletonInstance* record = source->GetSkeletonInstance();
    ASSERT_NE(record, nullptr);

    record->CreateAttachmentFromSprite("patch", Sprite_Get(block), 0, 4, 4, 1, 1, 0, 0xffffff, 1, false);
    // Unlike the patch, the badge takes frame 1 and values such as 30, green and 0.5, so a copy
    // that fell back to plain ones would fail the comparisons below.
    record->CreateAttachmentFromSprite("badge", Sprite_Get(block), 1, 2, 2, 2, 2, 30, 0x00ff00, 0.5f, false);
    ASSERT_EQ(record->customAttachments.size(), 2u);
    record->SetSlotAttachment("shade_slot", "patch", true);
    record->SetSlotAttachment("torso_slot", "badge", true);
    ASSERT_EQ(harness.StepFrames(1), 1);

    // The source is passed as the calling instance, which makes it the one copied; the new
    // instance's id comes back as a real number.
    const double copyId = CallNumber("instance_copy", {RValue_MakeReal(0)}, source);
    CInstance* copy = Instance_FindById(int32_t(copyId));
    ASSERT_NE(copy, nullptr);
    SkeletonInstance* copied = copy->GetSkeletonInstance();
    ASSERT_NE(copied, nullptr);
    ASSERT_NE(copied, record);
    ASSERT_EQ(copied->customAttachments.size(), 2u);
    EXPECT_EQ(copied->GetSlotAttachmentName("shade_slot"), std::string("patch"));
    EXPECT_EQ(copied->GetSlotAttachmentName("torso_slot"), std::string("badge"));
    // The copy keeps the order of creation, patch at 0 and badge at 1, so the indices match those
    // of the source.
    EXPECT_EQ(Shown(copied, "shade_slot"), copied->customAttachments[0]) << "the copy's own, not the source's";
    EXPECT_EQ(Shown(copied, "torso_slot"), copied->customAttachments[1]);
    const skel::RegionAttachment* sourceBadge = record->customAttachments[1];
    const skel::RegionAttachment* copyBadge = copied->customAttachments[1];
    EXPECT_EQ(copyBadge->rotation, sourceBadge->rotation);
    EXPECT_EQ(copyBadge->scaleX, sourceBadge->scaleX);
    EXPECT_EQ(copyBadge->color, sourceBadge->color);
    EXPECT_EQ(copyBadge->region->u, sourceBadge->region->u);
    // The attachments are separate but the texture is shared: both pages lead to the id of the
    // block sprite's frame 1.
    EXPECT_EQ(SkeletonPage_TextureId(copyBadge->region->page), SkeletonPage_TextureId(sourceBadge->region->page));
    EXPECT_EQ(SkeletonPage_TextureId(sourceBadge->region->page), Sprite_Get(block)->frames[1]->textureId);

    // Destroying also empties the slot that showed the attachment, so its name reads back as an
    // empty string, and the frames stepped next draw without it.
    EXPECT_TRUE(copied->DestroyCustomAttachment("patch"));
    EXPECT_EQ(copied->GetSlotAttachmentName("shade_slot"), std::string(""));
    EXPECT_EQ(record->GetSlotAttachmentName("shade_slot"), std::string("patch"));
    EXPECT_EQ(Shown(record, "shade_slot"), record->customAttachments[0]);
    ASSERT_EQ(harness.StepFrames(2), 2);

    // Now the other way round: the source loses its badge while the copy goes on showing its own,
    // which would fail if the copy borrowed from the source. sourceBadge must not be used from
    // here on.
    EXPECT_TRUE(record->DestroyCustomAttachment("badge"));
    EXPECT_EQ(record->GetSlotAttachmentName("torso_slot"), std::string(""));
    EXPECT_EQ(copied->GetSlotAttachmentName("torso_slot"), std::string("badge"));
    ASSERT_EQ(harness.StepFrames(2), 2);
    // The copy lost only its patch, so the badge is the one left.
    EXPECT_EQ(copy->GetSkeletonInstance()->customAttachments.size(), 1u);

    // The runner stops before the services are reset, and the console sink is put back last so
    // that anything printed on the way down stays quiet.
    EXPECT_EQ(harness.Stop(), 0);
    Run_ResetServices();
    Console_SetStdoutSink(previous);
}

}  // namespace skeleton_attachment_harness_tests
