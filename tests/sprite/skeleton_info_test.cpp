// The skeleton members of sprite_get_info on the fixture figure, compared
// with a golden text, and run-time attachments cut from bitmap sprite frames
// on the null device: the frame's place on its page, the origin less the
// trim offset, the frame number wrapped, the warning of a cropped frame and
// the refusal of a sprite without frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runner/core/log.h"
#include "runner/core/object.h"
#include "runner/core/rvalue.h"
#include "runner/core/value_array.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/builtins_sprite.h"
#include "runner/sprite/skeleton/atlas.h"
#include "runner/sprite/skeleton/attachment.h"
#include "runner/sprite/skeleton_instance.h"
#include "runner/sprite/skeleton_pages.h"
#include "runner/sprite/skeleton_sprite.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/function_registry.h"
#include "tests/sprite/skeleton_sprite_fixture.h"
#include "tests/sprite/sprite_draw_support.h"
#include "tests/support/call_registered.h"

namespace skeleton_info_tests {
namespace {

// The member names written, in this order, wherever a struct has them.
const char* const kKeys[] = {
    "num_atlas", "atlas_textures", "premultiplied", "animation_names", "skin_names", "bones", "slots",
    "parent", "name", "index", "length", "x", "y", "rotation", "scale_x", "scale_y", "shear_x", "shear_y",
    "transform_mode", "bone", "attachment", "red", "green", "blue", "alpha", "blend_mode", "dark_red",
    "dark_green", "dark_blue", "dark_alpha", "attachments",
};

// A compact JSON text of a value, struct members in kKeys order.
void Write(std::ostringstream& out, const RValue* v, bool top) {
    // Recurses through arrays and structs. Nested calls pass top as false, so line breaks occur in
    // the outermost struct alone and the golden text holds one member per line.
    switch (RValue_Kind(v)) {
    case VALUE_REAL: {
        char text[32];
        // Six significant digits hide float noise: 0.1f widened to double is 0.100000001490116 and
        // still prints as 0.1.
        std::snprintf(text, sizeof text, "%.6g", RValue_AsReal(v));
        out << text;
        return;
    }
    case VALUE_BOOL: out << (RValue_AsBool(v) ? "true" : "false"); return;
    case VALUE_STRING: out << '"' << RValue_GetStringOrEmpty(v) << '"'; return;
    case VALUE_ARRAY: {
        out << '[';
        for (int32_t i = 0; i < Array_Length(v); ++i) {
            if (i > 0) out << ',';
            Write(out, Array_GetElement(v, i), false);
        }
        out << ']';
        return;
    }
    case VALUE_OBJECT: {
        out << '{';
        bool first = true;
        // The order comes from kKeys, not from the object, so the text does not depend on how the
        // struct stores its members. A member missing from kKeys is left out without a sign, and a
        // new one has to be added there before the golden text can check it.
        for (const char* key : kKeys) {
            const RValue* m = v->obj->FindMember(Variable_FindOrAddName(key));
            if (m == nullptr) continue;
            out << (first ? "" : ",") << (top ? "\n" : "") << '"' << key << "\":";
            first = false;
            Write(out, m, false);
        }
        out << (top ? "\n}" : "}");
        return;
    }
    // Kinds without a case of their own, undefined among them, come out as null.
    default: out << "null"; return;
    }
}

class SkeletonInfoTest : public SpriteNullDeviceTest {
protected:
    void SetUp() override {
        SpriteNullDeviceTest::SetUp();
        // Empties the registry before the sprite info functions go in, so nothing registered by an
        // earlier test can answer the call by name.
        Function_FreeAll();
        Builtins_SpriteInfo_Register();
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the registry first, then the base fixture.
        Function_FreeAll();
        SpriteNullDeviceTest::TearDown();
    }
    static int32_t Page(int32_t width, int32_t height) {
        // Four bytes a pixel, all 255. The factors are widened to size_t before they are
        // multiplied, so the product is not formed in 32-bit int.
        const std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 255);
        return GR_Texture_Create(width, height, pixels.data(), pixels.size(), TEXFMT_RGBA8, 0);
    }
};

TEST_F(SkeletonInfoTest, TheFiguresSkeletonMembersMatchTheGoldenText) {
    const int32_t figure = skeleton_sprite_fixture::AddFigureSprite("spr_figure");
    ASSERT_GE(figure, 0);
    SkeletonSpriteData* data = Sprite_Get(figure)->skeletonData;
    // Overwrites what the fixture loaded, so the golden value of this member is settled here.
    data->premultiplied = true;
    // The second page draws with texture 7; the first has no record.
    skel::AtlasPage* second = data->atlas->Pages()[1];
    // Marked borrowed because the test never created a texture 7; a record that owned it would
    // have that id released along with the sprite data.
    second->rendererObject = new SkeletonPageRecord{nullptr, 7, true};

    std::vector<RValue> args{RValue_MakeReal(figure)};
    RValue info = CallRegistered("sprite_get_info", args);
    ASSERT_EQ(RValue_Kind(&info), VALUE_OBJECT);
    // Needs a check of its own, since "frames" is not in kKeys and Write would drop it silently.
    EXPECT_EQ(info.obj->FindMember(Variable_FindOrAddName("frames")), nullptr);
    std::ostringstream text;
    Write(text, &info, true);
    text << '\n';
    RValue_Free(&info);
    // The record is deleted through its real type and the pointer cleared before the sprite goes,
    // so the later teardown finds no stale record on the page.
    delete static_cast<SkeletonPageRecord*>(second->rendererObject);
    second->rendererObject = nullptr;

    // Read in binary so that line ends count too. A file that does not open leaves want empty,
    // which fails the comparison.
    std::ifstream golden(SKELETON_FIXTURES_DIR "/figure_info.golden.txt", std::ios::binary);
    std::ostringstream want;
    want << golden.rdbuf();
    EXPECT_EQ(text.str(), want.str());
}

TEST_F(SkeletonInfoTest, FramesOfBitmapSpritesBecomeAttachmentsEvenCropped) {
    std::unique_ptr<SkeletonSpriteData> data = skeleton_sprite_fixture::FigureData();
    ASSERT_NE(data, nullptr);
    SkeletonInstance record;
    record.Init(data.get());
    // Width and height differ, so swapping them in the division for u and v would show.
    const int32_t page = Page(256, 128);
    TexturePageEntry* whole = TexturePage_New({0, 0, 8, 8, 0, 0, 8, 8, 8, 8, int16_t(page)});
    // Place 10, 20 and size 30 x 40 on the page, trim offset 2, 3, untrimmed size 34 x 46. The
    // whole entry has 8 x 8 throughout and no offset, so it does not count as cropped.
    TexturePageEntry* cropped = TexturePage_New({10, 20, 30, 40, 2, 3, 30, 40, 34, 46, int16_t(page)});
    auto* s = new CSprite;
    s->frames = {whole, cropped, whole, whole};
    s->frameCount = 4;
    const int32_t sprite = Sprite_Add(s, "spr_patch");
    // Drops whatever the setup printed; the comparisons below expect exact lists.
    lines.clear();

    // Frame 5 of four is frame 1, the cropped one.
    record.CreateAttachmentFromSprite("patch", Sprite_Get(sprite), 5, 12, 13, 2, 3, 45, 0x0000ff, 0.5f, false);
    EXPECT_EQ(lines, std::vector<std::string>{
                         "WARNING: Sprite 'spr_patch' is cropped, sprites used by Spine must be uncropped\n"});
    ASSERT_EQ(record.customAttachments.size(), 1u);
    const skel::RegionAttachment* a = record.customAttachments[0];
    EXPECT_FLOAT_EQ(a->region->u, 10.0f / 256);
    EXPECT_FLOAT_EQ(a->region->v, 20.0f / 128);
    // The right edge is place plus size: 10 + 30 = 40, and 20 + 40 = 60 for the bottom.
    EXPECT_FLOAT_EQ(a->region->u2, 40.0f / 256);
    EXPECT_FLOAT_EQ(a->region->v2, 60.0f / 128);
    // The size stays that of the stored frame. The scale of 2 is kept beside it in scaleX and not
    // multiplied in.
    EXPECT_EQ(a->width, 30);
    EXPECT_EQ(a->height, 40);
    EXPECT_EQ(a->x, 10) << "the origin less the trim offset";
    // 13 less the trim offset of 3.
    EXPECT_EQ(a->y, 10);
    EXPECT_EQ(a->scaleX, 2);
    EXPECT_EQ(a->rotation, 45);
    // The low byte of the colour is red, so 0x0000ff gives full red; alpha comes from its own
    // argument.
    EXPECT_EQ(a->color, (skel::Color{1, 0, 0, 0.5f}));
    const skel::AtlasPage* onPage = a->region->page;
    EXPECT_EQ(std::string(onPage->name), "spr_patch");
    EXPECT_EQ(onPage->width, 256);
    EXPECT_EQ(onPage->height, 128);
    EXPECT_EQ(SkeletonPage_TextureId(onPage), page);
    // The texture still belongs to the sprite's frames, so the attachment may only borrow it.
    EXPECT_TRUE(static_cast<const SkeletonPageRecord*>(onPage->rendererObject)->borrowed);

    // A negative frame counts back from the last; an uncropped one warns not.
    lines.clear();
    record.CreateAttachmentFromSprite("patch", Sprite_Get(sprite), -1, 0, 0, 1, 1, 0, 0xffffff, 1, true);
    EXPECT_TRUE(lines.empty());
    // The same name again, this time with the last argument true, leaves one attachment, and its
    // width of 8 is that of frame 3: the new one took the place of the cropped one.
    ASSERT_EQ(record.customAttachments.size(), 1u);
    EXPECT_EQ(record.customAttachments[0]->width, 8);

    auto* empty = new CSprite;
    const int32_t frameless = Sprite_Add(empty, "spr_empty");
    record.CreateAttachmentFromSprite("none", Sprite_Get(frameless), 0, 0, 0, 1, 1, 0, 0, 1, false);
    // A null sprite is reported with an empty name instead of being dereferenced.
    record.CreateAttachmentFromSprite("none", nullptr, 0, 0, 0, 1, 1, 0, 0, 1, false);
    EXPECT_EQ(lines, (std::vector<std::string>{"ERROR: Sprite 'spr_empty' is not valid for use as an attachment\n",
                                               "ERROR: Sprite '' is not valid for use as an attachment\n"}));
    // Neither refusal added an attachment or removed the one already there.
    EXPECT_EQ(record.customAttachments.size(), 1u);
    // Freed by hand while data, declared earlier and so destroyed later, is still alive.
    record.Free();
}

}  // namespace
}  // namespace skeleton_info_tests
