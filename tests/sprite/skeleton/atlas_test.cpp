// The text atlas reader: both spellings of the format give the same
// regions, a rotated region's page coordinates, the page hooks' calls, the
// refusals, and pages and regions made by hand.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runner/sprite/skeleton/atlas.h"
#include "runner/sprite/skeleton/attachment.h"
#include "tests/sprite/skeleton/skeleton_fixture.h"

namespace skeleton_atlas_tests {

using namespace skel;
using namespace skeleton_fixture;

// Reads atlas texts and checks the pages, regions and error texts they give. ReadAtlas hands the
// raw pointer from Atlas::Create to a unique_ptr, so the atlas goes at the end of the caller's
// scope, which is how the hook tests get their dispose calls. Tests on the AtlasHooks fixture must
// have the hooks in place before reading, because the create hook runs during Atlas::Create. The
// recorded calls land in the one list behind PageCalls, shared by all tests.
std::unique_ptr<Atlas> ReadAtlas(const std::string& text, const char* directory = "", std::string* error = nullptr) {
    return std::unique_ptr<Atlas>(Atlas::Create(text.data(), text.size(), directory, nullptr, error));
}

// Page hooks recording calls for one test, taken back after it.
class AtlasHooks : public ::testing::Test {
protected:
    // The list outlives a test, so it is emptied first; calls left from an earlier test would
    // break the exact comparisons.
    void SetUp() override {
        PageCalls().clear();
        SkeletonKit_SetPageHooks(RecordCreate, RecordDispose);
    }
    // Also takes back a hook that a test put in place of RecordCreate, so later tests read without
    // hooks.
    void TearDown() override { SkeletonKit_SetPageHooks(nullptr, nullptr); }
};

TEST(SkeletonAtlas, TheNewerAndOlderSpellingsGiveTheSameRegions) {
    std::unique_ptr<Atlas> newer = ReadAtlas(ReadFixture("figure.atlas"));
    std::unique_ptr<Atlas> older = ReadAtlas(ReadFixture("figure_old.atlas"));
    ASSERT_NE(newer, nullptr);
    ASSERT_NE(older, nullptr);
    ASSERT_EQ(newer->Pages().size(), 2u);
    ASSERT_EQ(older->Pages().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(newer->Pages()[i]->name, older->Pages()[i]->name);
        EXPECT_EQ(newer->Pages()[i]->width, older->Pages()[i]->width);
        EXPECT_EQ(newer->Pages()[i]->height, older->Pages()[i]->height);
    }
    // The two fixtures differ in pma, so it is checked apart from the fields compared in the loop.
    EXPECT_TRUE(newer->Pages()[0]->pma);
    EXPECT_FALSE(older->Pages()[0]->pma);
    EXPECT_EQ(older->Pages()[0]->format, "RGBA8888");
    EXPECT_EQ(newer->Pages()[0]->filter, "Linear, Linear");
    ASSERT_EQ(newer->Regions().size(), 4u);
    ASSERT_EQ(older->Regions().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const AtlasRegion& a = *newer->Regions()[i];
        const AtlasRegion& b = *older->Regions()[i];
        SCOPED_TRACE(std::string(a.name));
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.page->name, b.page->name);
        // Comparing whole vectors prints all ten values when one differs.
        EXPECT_EQ(std::vector<int32_t>({a.x, a.y, a.width, a.height, a.offsetX, a.offsetY, a.originalWidth,
                                        a.originalHeight, a.degrees, a.index}),
                  std::vector<int32_t>({b.x, b.y, b.width, b.height, b.offsetX, b.offsetY, b.originalWidth,
                                        b.originalHeight, b.degrees, b.index}));
        EXPECT_EQ(std::vector<float>({a.u, a.v, a.u2, a.v2}), std::vector<float>({b.u, b.v, b.u2, b.v2}));
    }
    const AtlasRegion* face = newer->FindRegion("face");
    ASSERT_NE(face, nullptr);
    // Pinned to literal values, since the comparison above would also pass if both spellings were
    // misread in the same way.
    EXPECT_EQ(std::vector<int32_t>({face->offsetX, face->offsetY, face->originalWidth, face->originalHeight}),
              std::vector<int32_t>({2, 1, 20, 18}));
    const AtlasRegion* limb = newer->FindRegion("limb");
    EXPECT_EQ(std::vector<int32_t>({limb->originalWidth, limb->originalHeight, limb->index}),
              std::vector<int32_t>({30, 10, -1}))
        << "without offsets the original size is the packed size";
    // Pointers are compared: a region refers to the atlas's own page object, not to a copy.
    EXPECT_EQ(newer->FindRegion("helmet")->page, newer->Pages()[1]);
    EXPECT_EQ(newer->FindRegion("nothing"), nullptr);
}

// body: 20 x 12 turned on a 64 x 64 page at (2, 2), so it covers 12 x 20.
TEST(SkeletonAtlas, ARotatedRegionCoversItsTurnedRectangle) {
    std::unique_ptr<Atlas> atlas = ReadAtlas(ReadFixture("figure.atlas"));
    ASSERT_NE(atlas, nullptr);
    const AtlasRegion* body = atlas->FindRegion("body");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->degrees, 90);
    // Width and height keep their unturned values; only the page coordinates swap them: u2 is (2 +
    // 12) / 64 and v2 is (2 + 20) / 64.
    EXPECT_EQ(body->width, 20);
    EXPECT_EQ(body->height, 12);
    EXPECT_FLOAT_EQ(body->u, 2.0f / 64);
    EXPECT_FLOAT_EQ(body->v, 2.0f / 64);
    EXPECT_FLOAT_EQ(body->u2, 14.0f / 64);
    EXPECT_FLOAT_EQ(body->v2, 22.0f / 64);
    const AtlasRegion* face = atlas->FindRegion("face");
    EXPECT_FLOAT_EQ(face->u2, 40.0f / 64);
    EXPECT_FLOAT_EQ(face->v2, 18.0f / 64);
}

TEST_F(AtlasHooks, TheCreateHookRunsOncePerPageInOrderAndDisposeOncePerPage) {
    {
        // The directory is put before the page name as it stands, so it brings its own trailing
        // slash.
        std::unique_ptr<Atlas> atlas = ReadAtlas(ReadFixture("figure.atlas"), "data/skel/");
        ASSERT_NE(atlas, nullptr);
        EXPECT_EQ(PageCalls(), (std::vector<std::string>{"create data/skel/figure.png 64x64",
                                                          "create data/skel/figure2.png 32x32"}));
    }
    // Leaving the block deleted the atlas. Disposes come in page order and show the page's bare
    // name, without the directory.
    EXPECT_EQ(PageCalls(), (std::vector<std::string>{"create data/skel/figure.png 64x64",
                                                      "create data/skel/figure2.png 32x32", "dispose figure.png",
                                                      "dispose figure2.png"}));
}

// The hook may give the page the size of the image it loaded; the regions'
// coordinates follow that size.
TEST_F(AtlasHooks, RegionsUseThePageSizeTheHookSets) {
    // Replaces both hooks from SetUp. The lambda captures nothing, so it converts to the plain
    // function pointer the setter takes.
    SkeletonKit_SetPageHooks([](AtlasPage* page, const char*) { page->width = page->height = 128; }, nullptr);
    std::unique_ptr<Atlas> atlas = ReadAtlas(ReadFixture("figure.atlas"));
    ASSERT_NE(atlas, nullptr);
    // 32 / 128 is 0.25; the file's own size of 64 would give 0.5. The coordinates must therefore
    // be computed after the create hook has run.
    EXPECT_FLOAT_EQ(atlas->FindRegion("limb")->u2, 32.0f / 128);
}

TEST_F(AtlasHooks, ABadAtlasIsRefusedAndItsPagesDisposed) {
    struct Case {
        const char* what;
        const char* text;
        const char* error;
    };
    // Each text has a single fault, so the expected message belongs to it alone. The huge number
    // does not fit 32 bits and must be refused, not wrapped.
    const Case cases[] = {
        {"other angle", "p.png\nsize: 8, 8\nr\nbounds: 0, 0, 4, 4\nrotate: 180\n", "Unsupported: rotate 180 of region r"},
        {"bad number", "p.png\nsize: 8, x\n", "Bad number in atlas: size"},
        {"negative size", "p.png\nsize: 8, 8\nr\nbounds: 0, 0, -4, 4\n", "Bad number in atlas: bounds"},
        {"short bounds", "p.png\nsize: 8, 8\nr\nbounds: 0, 0, 4\n", "Atlas value has 3 parts: bounds"},
        {"too many parts", "p.png\nsize: 8, 8, 8, 8, 8\n", "Atlas value has too many parts: size"},
        {"pma", "p.png\npma: yes\n", "Bad value in atlas: pma"},
        {"key first", "size: 8, 8\n", "Atlas value outside a page or region: size"},
        {"no page size", "p.png\nr\nbounds: 0, 0, 4, 4\n", "Atlas page has no size: p.png"},
        {"huge number", "p.png\nsize: 99999999999, 8\n", "Bad number in atlas: size"},
    };
    for (const Case& c : cases) {
        // SetUp clears the list once per test, but the counts below are per case.
        PageCalls().clear();
        std::string error;
        EXPECT_EQ(ReadAtlas(c.text, "", &error), nullptr) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        size_t creates = 0, disposes = 0;
        // rfind with position 0 can match only at the start, so it tests for the prefix. The
        // conditional picks the counter that is then incremented.
        for (const std::string& call : PageCalls()) (call.rfind("create", 0) == 0 ? creates : disposes)++;
        // More disposes than creates are allowed, which leaves room for a page refused before its
        // create hook ran.
        EXPECT_LE(creates, disposes) << c.what << ": every page given a texture gives it back";
    }
}

TEST(SkeletonAtlas, EmptyTextsAndCarriageReturnsRead) {
    // An empty text is a valid atlas without pages, not a failure, so the pointer must not be
    // null.
    std::unique_ptr<Atlas> empty = ReadAtlas("");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->Pages().empty());
    // Covers a blank first line, carriage returns, and spaces around a region's name and before a
    // key. The region must be found as "r", without its spaces.
    std::unique_ptr<Atlas> crlf = ReadAtlas("\r\np.png\r\nsize: 8, 8\r\n r \r\n  bounds: 1, 2, 3, 4\r\n");
    ASSERT_NE(crlf, nullptr);
    ASSERT_NE(crlf->FindRegion("r"), nullptr);
    EXPECT_EQ(crlf->FindRegion("r")->height, 4);
}

// A page and a region made by hand for a run-time attachment: the region
// attachment's corners and coordinates come from them.
TEST_F(AtlasHooks, AHandMadePageAndRegionTextureARegionAttachment) {
    {
        Atlas atlas;
        AtlasPage* page = atlas.AddPage("spr_hat");
        page->width = 256;
        page->height = 128;
        AtlasRegion* region = atlas.AddRegion(page, "hat");
        region->x = 64;
        region->y = 32;
        // Original size equal to packed size means nothing was trimmed, so the attachment's
        // corners need no offset.
        region->width = region->originalWidth = 32;
        region->height = region->originalHeight = 16;
        // Needs the page size and the region's rectangle set first: u runs from 64 / 256 to 96 /
        // 256, v from 32 / 128 to 48 / 128.
        Atlas::ComputeRegionUVs(region);
        EXPECT_EQ(atlas.FindRegion("hat"), region);
        EXPECT_TRUE(PageCalls().empty()) << "no hook for pages made by hand";

        RegionAttachment* hat = new RegionAttachment("hat");
        hat->region = region;
        hat->width = 32;
        hat->height = 16;
        hat->x = 10;
        hat->rotation = 90;
        // Corners and coordinates are computed from the fields as they are now, so this comes
        // after region, size, position and rotation are set.
        hat->UpdateRegion();
        // Corners run bottom left, top left, top right, bottom right. The first is (-16, -8),
        // turned 90 degrees to (8, -16), then moved by x = 10 to (18, -16).
        const float offsets[8] = {18, -16, 2, -16, 2, 16, 18, 16};
        const float uvs[8] = {0.25f, 0.375f, 0.25f, 0.25f, 0.375f, 0.25f, 0.375f, 0.375f};
        for (int i = 0; i < 8; ++i) {
            // The corners go through a sine and cosine, so they get a tolerance.
            EXPECT_NEAR(hat->offsets[i], offsets[i], 1e-4) << i;
            EXPECT_FLOAT_EQ(hat->uvs[i], uvs[i]) << i;
        }
        // The attachment points at a region the atlas owns, so it is released while the atlas
        // still exists.
        Attachment_Dispose(hat);
    }
    // The dispose hook does run for a page made by hand, although the create hook did not.
    EXPECT_EQ(PageCalls(), (std::vector<std::string>{"dispose spr_hat"}));
}

}  // namespace skeleton_atlas_tests
