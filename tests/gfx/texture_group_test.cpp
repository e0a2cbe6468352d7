// Texture groups and the texture load manager on the null device: the TGIN
// chunk written and read back with its lists remapped, damaged chunks
// refused, lookups and run-time ids, group statuses, and the loads of
// dynamic groups' page files (at once, over frames with the job workers'
// completions taken at the frame's fixed point, failed, cancelled) with the
// placeholder drawn meanwhile; image loads posting their event.
#include <gtest/gtest.h>

#include <filesystem>

#include "runner/core/jobs.h"
#include "runner/core/memory_manager.h"
#include "runner/core/shared_string.h"
#include "runner/data/ds_map.h"
#include "runner/data/save_paths.h"
#include "runner/gfx/texture_load_manager.h"
#include "runner/net/async_queue.h"
#include "runner/net/http_req_context.h"
#include "tests/gfx/gfx_test_support.h"
#include "tests/gfx/texture_group_support.h"

namespace texture_group_tests {

namespace {

using namespace texgroup_test;

constexpr int32_t kDefault = 0, kLevels = 1, kBits = 2, kEmpty = 3, kInternal = 4;

std::string g_programFolder;
std::string g_saveFolder;
int32_t g_placeholderTexture = -1;

// The colour of the first pixel of a texture's image, decoded again from
// the bytes it was made from; 0 when it has none.
uint32_t FirstPixel(int32_t id) {
    const TextureEntry* e = GR_Texture_GetEntry(id);
    if (!e || !e->texture || e->placeholder) return 0;
    void* pixels = GR_Texture_DecodeImage(e->texture);
    if (!pixels) return 0;
    uint32_t value;
    std::memcpy(&value, pixels, 4);
    MemoryManager_Free(pixels);
    return value;
}

uint32_t ColourWord(int sprite) {
    return uint32_t(kColours[sprite][0]) | uint32_t(kColours[sprite][1]) << 8 | uint32_t(kColours[sprite][2]) << 16 |
           0xFF000000u;
}

class TextureGroupTest : public NullDeviceTest {
protected:
    void SetUp() override {
        NullDeviceTest::SetUp();
        file_ = databuild::BuildWithFiles(GroupedDescription(), &files_);
        folder_.Write(files_);
        std::string error;
        ASSERT_TRUE(LoadGroupData(file_, &error)) << error;
        TextureLoadManager::Create();
        manager_ = TextureLoadManager::Get();
        g_programFolder = folder_.Path();
        // An empty save area: pages are found beside the game unless a test
        // puts one there.
        g_saveFolder = saveArea_.Path();
        SavePathSources sources;
        sources.saveArea = [] { return g_saveFolder.c_str(); };
        sources.workingFolder = [] { return g_programFolder.c_str(); };
        LoadSave_SetPathSources(sources);
        // The Default group's page stands in while a page loads.
        g_placeholderTexture = Texture(kDefault, 0);
        ImageLoadHooks hooks{};
        hooks.firstFrameTexture = [](int32_t) { return g_placeholderTexture; };
        manager_->SetImageLoadHooks(hooks);
        manager_->defaultSprite = 0;
        jobs_.Init(1);
        g_pJobManager = &jobs_;
        Jobs_SetFixedFrameDelivery(true);
    }
    void TearDown() override {
        jobs_.RunFrameJobs();
        Jobs_SetFixedFrameDelivery(false);
        g_pJobManager = nullptr;
        TextureLoadManager::Destroy();
        LoadSave_SetPathSources(SavePathSources{});
        Async_Shutdown();
        GR_FlushVerts();
        TextureGroup_FreeAll();
        GR_Texture_FreeAll();
        TexturePage_FreeAll();
        NullDeviceTest::TearDown();
    }

    static int32_t Texture(int32_t group, size_t n) { return TextureGroup_Get(group)->textures.at(n); }

    // One frame as the main loop runs it: completions at the frame's fixed
    // point, the draws, then the manager's update.
    void Frame(const std::vector<int32_t>& drawn) {
        jobs_.RunFrameJobs();
        for (int32_t id : drawn) GR_Texture_Get(id, false, false, false, true);
        manager_->Update();
    }

    std::vector<uint8_t> file_;
    std::vector<databuild::ExternalFile> files_;
    TempFolder folder_;
    TempFolder saveArea_;
    TextureLoadManager* manager_ = nullptr;
    JobManager jobs_;
};

TEST_F(TextureGroupTest, GroupsReadBackWithTheirListsRemappedToTextureIds) {
    std::vector<std::string> written;
    for (const auto& f : files_) written.push_back(f.path);
    EXPECT_EQ(written, (std::vector<std::string>{"pages/Levels_0.png", "pages/Levels_1.png", "Bits_0.png"}));

    ASSERT_EQ(TextureGroup_Capacity(), 5);
    EXPECT_EQ(TextureGroup_DataCount(), 5);
    struct Expected {
        const char* name;
        const char* directory;
        int32_t loadType;
        uint8_t loaded;
        std::vector<int32_t> sprites, fonts, tilesets;
        size_t textures;
    };
    const Expected expected[] = {
        {"Default", "", 0, 1, {0}, {}, {}, 1},
        {"Levels", "pages", 1, 0, {1, 2}, {7}, {}, 2},
        {"Bits", "", 2, 0, {3}, {}, {0, 2}, 1},
        {"Empty", "", 1, 0, {}, {}, {}, 0},
        {"__ZQ__Runner", "", 0, 1, {4}, {}, {}, 1},
    };
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const TextureGroup* g = TextureGroup_Get(i);
        ASSERT_NE(g, nullptr);
        const Expected& x = expected[i];
        EXPECT_EQ(g->name, x.name);
        EXPECT_EQ(g->directory, x.directory);
        EXPECT_EQ(g->extension, ".png");
        EXPECT_EQ(g->loadType, x.loadType);
        EXPECT_EQ(g->loaded, x.loaded);
        EXPECT_EQ(g->sprites, x.sprites);
        EXPECT_EQ(g->fonts, x.fonts);
        EXPECT_EQ(g->tilesets, x.tilesets);
        ASSERT_EQ(g->textures.size(), x.textures);
        for (size_t n = 0; n < g->textures.size(); ++n) {
            // The list names the texture made for the page; the entry knows
            // its group, its number in it and whether the group is internal.
            const TextureEntry* e = GR_Texture_GetEntry(g->textures[n]);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(Texture_IdOfPage(e->dataIndex), g->textures[n]);
            EXPECT_EQ(e->group, i);
            EXPECT_EQ(e->groupTextureNumber, int32_t(n));
            EXPECT_EQ(e->internal, i == kInternal ? 1 : 0);
            EXPECT_EQ(e->blob != nullptr, x.loadType == 0) << "dynamic pages live in their files";
        }
    }
}

TEST_F(TextureGroupTest, DamagedChunksAreRefusedWithTheirReasonAndNoGroups) {
    const size_t c = ChunkAt(file_, "TGIN");
    const size_t record = Read32(file_, c + 8 + 4 * kLevels);
    const size_t textures = Read32(file_, record + 16);
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        const char* reason;
    };
    const Case cases[] = {
        {"a newer version", c, 2, "version 2"},
        {"more groups than the chunk holds", c + 4, 0x40000000, "group offsets do not fit"},
        {"a group record past the end", c + 8, 0xFFFFFFF0, "group record"},
        {"a name outside the file", record, 0xFFFFFF00, "group name"},
        {"a texture list past the end", record + 16, uint32_t(file_.size() - 2), "texture list"},
        {"a list longer than the file", textures, 0x3FFFFFFF, "texture list"},
        {"a negative list count", textures, 0xFFFFFFFF, "count -1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<uint8_t> bad = file_;
        Write32(bad, k.at, k.value);
        std::string error;
        EXPECT_FALSE(LoadGroupData(bad, &error));
        EXPECT_EQ(error.rfind("TGIN chunk: ", 0), 0u) << error;
        EXPECT_NE(error.find(k.reason), std::string::npos) << error;
        EXPECT_EQ(TextureGroup_Capacity(), 0);
    }
}

TEST_F(TextureGroupTest, LookupsAndRunTimeIds) {
    int32_t index = -1;
    EXPECT_EQ(TextureGroup_FindByName("lEVELS", &index), TextureGroup_Get(kLevels));
    EXPECT_EQ(index, kLevels);
    EXPECT_EQ(TextureGroup_FindByName(nullptr, &index), nullptr);
    EXPECT_EQ(TextureGroup_FindByName("Level", &index), nullptr);
    EXPECT_EQ(TextureGroup_FindByTexture(Texture(kLevels, 1)), TextureGroup_Get(kLevels));
    EXPECT_EQ(TextureGroup_FindByTexture(-5), nullptr);
    EXPECT_EQ(TextureGroup_Get(-1), nullptr);
    EXPECT_EQ(TextureGroup_Get(5), nullptr);

    // All five ids are in use: the table grows by five and hands them out in
    // order; an added group's id comes back when it is deleted.
    int32_t a = -1, b = -1;
    TextureGroup* added = TextureGroup_Alloc(&a);
    added->loadType = TEXGROUP_LOAD_ADDED;
    added->name = "added";
    TextureGroup_Alloc(&b);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 6);
    EXPECT_EQ(TextureGroup_Capacity(), 10);
    EXPECT_FALSE(TextureGroup_Delete(kLevels)) << "only added groups are deleted";
    EXPECT_FALSE(TextureGroup_Delete(42));
    EXPECT_TRUE(TextureGroup_Delete(a));
    EXPECT_EQ(TextureGroup_Get(a), nullptr);
    EXPECT_EQ(TextureGroup_FindByName("added", nullptr), nullptr);
    int32_t again = -1;
    TextureGroup_Alloc(&again);
    EXPECT_EQ(again, a);
}

TEST_F(TextureGroupTest, StatusesOfUnknownEmptyAndDefaultGroups) {
    EXPECT_EQ(TextureGroup_GetStatus(42), TEXGROUP_STATUS_UNKNOWN);
    EXPECT_EQ(TextureGroup_GetStatus(kLevels), TEXGROUP_STATUS_UNLOADED);
    TextureGroup_UpdateStatus(kEmpty);
    EXPECT_EQ(TextureGroup_GetStatus(kEmpty), TEXGROUP_STATUS_FETCHED) << "a group of no textures has them all";

    lines.clear();
    EXPECT_TRUE(manager_->LoadGroup(kDefault, true, true));
    EXPECT_FALSE(manager_->UnloadGroup(kDefault));
    EXPECT_FALSE(manager_->LoadGroup(42, true, true));
    EXPECT_FALSE(manager_->UnloadGroup(42));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "TextureLoadManager::LoadGroup(): Only dynamic groups can be loaded with texturegroup_load() "
                         "- \"Default\" is of type Default\n",
                         "TextureLoadManager::UnloadGroup(): Texture group Default is in WAD and can't be unloaded\n",
                         "TextureLoadManager::LoadGroup(): Texture group with index 42 not found\n",
                         "TextureLoadManager::UnloadGroup(): Texture group with index 42 not found\n"}));
    EXPECT_EQ(manager_->GroupRequestCount(), 0);
}

// A dynamic group that lists a texture id the table does not hold: the load
// ends as failed, on the frames and within a synchronous call alike, instead
// of loading for ever.
TEST_F(TextureGroupTest, AGroupListingAnInvalidTextureIdFailsInsteadOfLoadingForEver) {
    TextureGroup* bits = TextureGroup_Get(kBits);
    bits->textures.push_back(987654);
    EXPECT_FALSE(manager_->LoadGroup(kBits, false, true));
    for (int frame = 0; frame < 10 && manager_->GroupRequestCount() > 0; ++frame) Frame({});
    EXPECT_EQ(manager_->GroupRequestCount(), 0) << "the request ended";
    EXPECT_EQ(bits->failed, 1);
    EXPECT_NE(TextureGroup_GetStatus(kBits), TEXGROUP_STATUS_LOADED);

    manager_->async = false;
    EXPECT_FALSE(manager_->LoadGroup(kBits, false, false));
    EXPECT_EQ(bits->failed, 1);
    bits->textures.pop_back();
}

TEST_F(TextureGroupTest, WithoutAsyncAFirstDrawReadsAndMakesTheTextureWithinTheCall) {
    manager_->async = false;
    Texture_SetDebugLevel(1);
    lines.clear();
    const int32_t bits = Texture(kBits, 0);
    TextureEntry* e = GR_Texture_Get(bits, false, false, false, true);
    Texture_SetDebugLevel(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->placeholder, 0);
    EXPECT_EQ(FirstPixel(bits), ColourWord(3));
    // The file read, then the texture made resident by the draw's prefetch.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("Loaded texture - Bits_0.png - ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("Texture unpacked - Group: \"Bits\"", 0), 0u) << lines[1];
    EXPECT_EQ(manager_->TextureRequestCount(), 0);

    // A whole group comes in with the first draw of one of its textures.
    GR_Texture_Get(Texture(kLevels, 1), false, false, false, true);
    EXPECT_EQ(FirstPixel(Texture(kLevels, 0)), ColourWord(1));
    EXPECT_EQ(FirstPixel(Texture(kLevels, 1)), ColourWord(2));
    EXPECT_EQ(TextureGroup_GetStatus(kLevels), TEXGROUP_STATUS_FETCHED) << "draws load with prefetch";
    // One texture unloaded on its own: the group is Unloaded, and the next
    // draw of it brings the group back.
    GR_Texture_Unload(Texture(kLevels, 1));
    EXPECT_EQ(TextureGroup_GetStatus(kLevels), TEXGROUP_STATUS_UNLOADED);
    GR_Texture_Get(Texture(kLevels, 1), false, false, false, true);
    EXPECT_EQ(FirstPixel(Texture(kLevels, 1)), ColourWord(2));
    EXPECT_EQ(TextureGroup_GetStatus(kLevels), TEXGROUP_STATUS_FETCHED);

    // Unloading gives the textures up; the group is Unloaded again.
    EXPECT_TRUE(manager_->UnloadGroup(kLevels));
    EXPECT_EQ(GR_Texture_GetEntry(Texture(kLevels, 0))->texture, nullptr);
    EXPECT_EQ(TextureGroup_GetStatus(kLevels), TEXGROUP_STATUS_UNLOADED);
}

TEST_F(TextureGroupTest, ResidencyChangesLogAndUpdateTheGroupStatus) {
    manager_->async = false;
    // Loaded without prefetch: the texture has its image but is not resident.
    ASSERT_TRUE(manager_->LoadGroup(kBits, false, false));
    EXPECT_EQ(TextureGroup_GetStatus(kBits), TEXGROUP_STATUS_LOADED);
    const int32_t bits = Texture(kBits, 0);
    GPUTexture* t = GR_Texture_GetEntry(bits)->texture;
    const int32_t loose = GR_Texture_Create(2, 2, std::vector<uint32_t>(4, 0xFFFFFFFF).data(), 16, TEXFMT_RGBA8, 0);
    GPUTexture* other = GR_Texture_GetEntry(loose)->texture;
    const std::string size = ", Width: " + std::to_string(t->width) + ", Height " + std::to_string(t->height) + "\n";
    struct Case {
        int32_t level;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {0, {}},
        {1, {"Texture unpacked - Group: \"Bits\", Texture ID: " + std::to_string(bits) + size,
             "Texture flushed - Group: \"Bits\", Texture ID: " + std::to_string(bits) + size}},
        {2, {"Texture unpacked - Group: \"Bits\", Texture ID: " + std::to_string(bits) + size,
             "Texture unpacked - Group: None, Texture ID: " + std::to_string(loose) + ", Width: 2, Height 2\n",
             "Texture flushed - Group: \"Bits\", Texture ID: " + std::to_string(bits) + size,
             "Texture flushed - Group: None, Texture ID: " + std::to_string(loose) + ", Width: 2, Height 2\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Texture_SetDebugLevel(c.level);
        lines.clear();
        GR_Texture_Prefetch(t);
        GR_Texture_Prefetch(other);
        EXPECT_EQ(TextureGroup_GetStatus(kBits), TEXGROUP_STATUS_FETCHED);
        GR_Texture_Flush(t);
        GR_Texture_Flush(other);
        EXPECT_EQ(TextureGroup_GetStatus(kBits), TEXGROUP_STATUS_LOADED);
        EXPECT_EQ(lines, c.lines);
    }
    Texture_SetDebugLevel(0);
}

TEST_F(TextureGroupTest, APageFileInTheSaveAreaIsReadFirst) {
    // The save area holds a file of the page's name with another image.
    TempFolder save;
    save.Write({databuild::ExternalFile{"Bits_0.png", files_[0].bytes}});
    g_saveFolder = save.Path();
    manager_->async = false;
    GR_Texture_Get(Texture(kBits, 0), false, false, false, true);
    EXPECT_EQ(FirstPixel(Texture(kBits, 0)), ColourWord(1)) << "the save area's image, not the program folder's";
}

// Page files are read through the bundle mapping: a group folder that leads
// out of the game's folder is refused like any other name the game gives.
TEST_F(TextureGroupTest, APageFolderLeadingOutOfTheGameFolderIsRefused) {
    TempFolder outside;
    outside.Write({databuild::ExternalFile{"Bits_0.png", files_[0].bytes}});
    TextureGroup* bits = TextureGroup_Get(kBits);
    const std::string kept = bits->directory;
    bits->directory = "../../../../../../../.." + outside.Path().substr(0, outside.Path().size() - 1);
    manager_->async = false;
    GR_Texture_Get(Texture(kBits, 0), false, false, false, true);
    bits->directory = kept;
    const TextureEntry* e = GR_Texture_GetEntry(Texture(kBits, 0));
    EXPECT_TRUE(e->texture == nullptr || e->placeholder) << "nothing was read from outside";
    EXPECT_NE(e->loadError, 0);
}

TEST_F(TextureGroupTest, DrawsOfAnUnloadedGroupStartOneRequestAndShowThePlaceholderUntilItLoads) {
    const int32_t levels0 = Texture(kLevels, 0), levels1 = Texture(kLevels, 1);
    GPUTexture* placeholder = GR_Texture_Get(g_placeholderTexture, false, false, false, true)->texture;
    int frames = 0;
    for (; frames < 20 && !TextureGroup_Get(kLevels)->loaded; ++frames) {
        Frame({levels0, levels1, levels0});
        if (TextureGroup_Get(kLevels)->loaded) break;
        SCOPED_TRACE(frames);
        EXPECT_EQ(manager_->GroupRequestCount(), 1);
        // Each texture shows the placeholder until its own page is in.
        for (int32_t id : {levels0, levels1}) {
            const TextureEntry* e = GR_Texture_GetEntry(id);
            EXPECT_TRUE(e->placeholder ? e->texture == placeholder : FirstPixel(id) != 0);
        }
        if (frames == 0) {
            EXPECT_EQ(GR_Texture_GetEntry(levels1)->placeholder, 1);
        }
        EXPECT_EQ(TextureGroup_GetStatus(kLevels), TEXGROUP_STATUS_LOADING);
        // Asked with prefetch while the draws' prefetching request is pending.
        EXPECT_FALSE(manager_->LoadGroup(kLevels, true, true));
    }
    ASSERT_TRUE(TextureGroup_Get(kLevels)->loaded) << "not loaded after " << frames << " frames";
    EXPECT_EQ(FirstPixel(levels0), ColourWord(1));
    EXPECT_EQ(FirstPixel(levels1), ColourWord(2));
    // The prefetching load made the textures resident from the decoded pixels.
    EXPECT_NE(GR_Texture_GetEntry(levels1)->texture->flags & GPUTEX_RESIDENT, 0u);
    Frame({});
    EXPECT_EQ(manager_->GroupRequestCount(), 0);
    EXPECT_EQ(TextureGroup_GetStatus(kLevels), TEXGROUP_STATUS_FETCHED);
}

TEST_F(TextureGroupTest, AMissingPageFileEndsFailedUnloadedAndDrawnWithThePlaceholder) {
    std::filesystem::remove(folder_.Path() + "Bits_0.png");
    const int32_t bits = Texture(kBits, 0);
    for (int i = 0; i < 6; ++i) Frame({bits});
    EXPECT_EQ(manager_->TextureRequestCount(), 0);
    EXPECT_EQ(GR_Texture_GetEntry(bits)->loadError, -1);
    EXPECT_EQ(TextureGroup_Get(kBits)->failed, 1);
    EXPECT_EQ(TextureGroup_GetStatus(kBits), TEXGROUP_STATUS_UNLOADED);
    const TextureEntry* e = GR_Texture_Get(bits, false, false, false, true);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->placeholder, 1);
    // Further draws do not read the missing file again every frame.
    EXPECT_EQ(manager_->TextureRequestCount(), 0);

    // An explicit group load tries again and fails the same way.
    EXPECT_FALSE(manager_->LoadGroup(kBits, false, false));
    EXPECT_EQ(TextureGroup_Get(kBits)->failed, 1);
}

TEST_F(TextureGroupTest, ACancelledRequestWaitsForItsCompletionAndLeavesTheEntryAlone) {
    const int32_t bits = Texture(kBits, 0);
    TextureLoadRequest* r = manager_->NewTextureRequest(bits, false);
    const int32_t id = r->id;
    manager_->StepTextureLoad(r, true);
    manager_->Update();  // 0 -> 1
    manager_->Update();  // 1 -> 2: the read is queued
    ASSERT_EQ(r->state.load(), TLS_WAIT_READ);
    manager_->CancelTexture(bits, true);
    for (int i = 0; i < 3; ++i) manager_->Update();
    EXPECT_EQ(manager_->FindTextureRequest(id), r) << "the completion must find it";
    EXPECT_EQ(r->state.load(), TLS_WAIT_READ);
    jobs_.RunFrameJobs();
    for (int i = 0; i < 3; ++i) manager_->Update();
    EXPECT_EQ(manager_->TextureRequestCount(), 0);
    EXPECT_EQ(GR_Texture_GetEntry(bits)->texture, nullptr);
    EXPECT_EQ(GR_Texture_GetEntry(bits)->loadError, 0);
    // A completion for a request that is gone frees what it brought.
    TextureLoadManager::OnTextureFileRead(static_cast<uint8_t*>(VN_ALLOC(8)), 8, id);
}

// The event map's value of a key: a real as text, or the string.
std::string MapValue(int32_t map, const char* key) {
    CDS_Map* m = DsMap_FromIndex(map);
    if (!m) return "?";
    RValue k{};
    Value_SetString(&k, key);
    const DsMapPair* pair = m->Find(&k);
    RValue_Free(&k);
    if (!pair) return "?";
    if (RValue_Kind(&pair->value) == VALUE_STRING) return pair->value.str->text;
    return std::to_string(int(pair->value.real));
}

TEST_F(TextureGroupTest, ImageLoadsPostTheirEventWithTheOutcome) {
    // Cancelled while its owner reads: status -2 once the owner hands over.
    // The owner's own failures are -3 to -6; an image the sprite takes is 0.
    struct Case {
        int32_t ownerState;
        bool cancel;
        bool applies;
        const char* status;
    };
    const Case cases[] = {{6, true, true, "-2"}, {12, false, true, "-3"}, {15, false, true, "-6"},
                          {6, false, true, "0"}, {6, false, false, "-6"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.ownerState) + " " + k.status);
        ImageLoadHooks hooks{};
        hooks.spriteExists = [](int32_t sprite) { return sprite == 3; };
        hooks.applyToSprite = k.applies ? +[](AsyncImageLoad*) { return true; } : +[](AsyncImageLoad*) { return false; };
        manager_->SetImageLoadHooks(hooks);
        AsyncImageLoad* load = manager_->NewImageLoad(3, "shots/a.png", -4, false);
        EXPECT_EQ(load->imageCount, 0);
        manager_->StepImageLoad(load, true);
        manager_->Update();
        EXPECT_EQ(load->state.load(), 1);
        if (k.cancel) manager_->CancelImageLoad(3);
        load->state = k.ownerState;
        for (int i = 0; i < 4; ++i) manager_->Update();
        EXPECT_EQ(manager_->ImageLoadCount(), 0);
        HTTP_REQ_CONTEXT* posted = HttpRequests_Head();
        ASSERT_NE(posted, nullptr);
        int32_t map = -1;
        EXPECT_EQ(posted->onComplete(posted, posted->user, &map), ASYNC_EVENT_IMAGE_LOADED);
        EXPECT_EQ(MapValue(map, "status"), k.status);
        EXPECT_EQ(MapValue(map, "id"), "3");
        EXPECT_EQ(MapValue(map, "filename"), "shots/a.png");
        EXPECT_EQ(MapValue(map, "http_status"), "200");
        DestroyDsMap(map, true);
        Async_Shutdown();
    }
}

}  // namespace

}  // namespace texture_group_tests
