// The skeleton loaders of the sprite chunk and of ".json" files read at
// once, the paths of skeleton files, and the runner's skeleton errors.
#include "runner/sprite/skeleton_loader.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/data/save_paths.h"
#include "runner/sprite/skeleton/atlas.h"
#include "runner/sprite/skeleton/skeleton_data.h"
#include "runner/sprite/skeleton/skeleton_json.h"
#include "runner/sprite/skeleton_pages.h"
#include "runner/sprite/skeleton_sprite.h"
#include "runner/sprite/skeleton_text_key.h"
#include "runner/sprite/sprite.h"

namespace {

std::string g_loadError;
std::string g_lastError;
int32_t g_errorCount = 0;

// The lines around a skeleton error block.
constexpr int kBangs = 77;

void FreeBlock(void* p) { MemoryManager_Free(p); }
using FileBlock = std::unique_ptr<uint8_t, void (*)(void*)>;

// The whole file, from the save area, else the program folder; null when it
// is in neither.
FileBlock ReadSkeletonFile(const std::string& path, uint32_t* size) {
    *size = 0;
    return FileBlock(LoadSave_ReadNamedFile(path.c_str(), size), FreeBlock);
}

// The atlas of a text; the pages a failed read already gave textures give
// them back.
skel::Atlas* CreateAtlas(const char* text, size_t length, const char* directory) {
    std::string error;
    skel::Atlas* atlas = nullptr;
    {
        SkeletonPagesFreeing freeing;
        atlas = skel::Atlas::Create(text, length, directory, nullptr, &error);
    }
    if (atlas == nullptr) Skeleton_SetLoadError(error.c_str());
    return atlas;
}

// Chunk data: both texts unscrambled into copies (the game data stays read
// only), the atlas read with the page table just filled, then the skeleton.
void LoadScrambled(SkeletonSpriteData* record, const uint8_t* texts, uint32_t jsonLength, uint32_t atlasLength) {
    std::vector<uint8_t> json(texts, texts + jsonLength);
    std::vector<uint8_t> atlas(texts + jsonLength, texts + jsonLength + atlasLength);
    SkeletonText_Unscramble(json.data(), json.data(), json.size());
    SkeletonText_Unscramble(atlas.data(), atlas.data(), atlas.size());
    Skeleton_SetLoadError("");
    record->atlas = CreateAtlas(reinterpret_cast<const char*>(atlas.data()), atlas.size(), "");
    // Atlases read later (files, run-time attachments) do not take entries
    // of this table.
    SkeletonPages_Begin(0);
    if (record->atlas == nullptr) return;
    record->json = new skel::SkeletonJson(record->atlas);
    record->skeletonData =
        record->json->ReadSkeletonData(reinterpret_cast<const char*>(json.data()), json.size());
    if (record->skeletonData == nullptr) Skeleton_SetLoadError(record->json->Error());
}

}  // namespace

const char* Skeleton_LastLoadError() { return g_loadError.c_str(); }
void Skeleton_SetLoadError(const char* text) { g_loadError = text ? text : ""; }

void SkeletonSpriteData::LoadFromChunkSinglePage(const uint8_t* texts, uint32_t jsonLength, uint32_t atlasLength,
                                                 uint32_t value1, uint32_t value2, uint32_t value3) {
    Free();
    // The page's image data follows the texts; no texture is made from it,
    // so the page has no entry and draws nothing.
    SkeletonPages_Begin(1);
    SkeletonPages_Set(0, nullptr, int32_t(value2), int32_t(value3), value1);
    LoadScrambled(this, texts, jsonLength, atlasLength);
}

void SkeletonSpriteData::LoadFromChunk(const uint8_t* texts, uint32_t jsonLength, uint32_t atlasLength,
                                       uint32_t pageCount, const CSprite* sprite) {
    Free();
    SkeletonPages_Begin(int32_t(pageCount));
    const uint8_t* records = texts + uint64_t(jsonLength) + atlasLength;
    for (uint32_t i = 0; i < pageCount; ++i) {
        uint32_t v[3];
        for (int k = 0; k < 3; ++k) {
            const uint8_t* p = records + 12 * uint64_t(i) + 4 * uint64_t(k);
            v[k] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        }
        TexturePageEntry* entry = i < sprite->frames.size() ? sprite->frames[i] : nullptr;
        SkeletonPages_Set(int32_t(i), entry, int32_t(v[0]), int32_t(v[1]), v[2]);
    }
    LoadScrambled(this, texts, jsonLength, atlasLength);
}

bool SkeletonSpriteData::LoadFromFile(const char* path, int32_t asyncId) {
    const std::string text = path ? path : "";
    const size_t separator = text.find_last_of("/\\");
    const size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    size_t dot = text.rfind('.');
    if (dot == std::string::npos || dot < nameStart) dot = text.size();
    // Without a separator the name is the whole text before the extension
    // and the directory is empty: the file rules apply to the bare name.
    const std::string name = text.substr(nameStart, dot - nameStart);
    const std::string directory = text.substr(0, nameStart);
    SkeletonPages_Begin(0);
    if (asyncId < 0) return LoadFiles(name.c_str(), directory.c_str());
    return LoadFilesAsync(name.c_str(), directory.c_str(), asyncId);
}

bool SkeletonSpriteData::LoadFiles(const char* name, const char* directory) {
    const std::string base = std::string(directory) + name;
    uint32_t atlasSize = 0, jsonSize = 0;
    const FileBlock atlasText = ReadSkeletonFile(base + ".atlas", &atlasSize);
    const FileBlock jsonText = ReadSkeletonFile(base + ".json", &jsonSize);
    if (!atlasText || !jsonText) return false;
    Free();
    Skeleton_SetLoadError("");
    atlas = CreateAtlas(reinterpret_cast<const char*>(atlasText.get()), atlasSize, directory);
    SkeletonPages_Begin(0);
    if (atlas == nullptr) {
        Core_OutputPrintf("Error: %s\n", Skeleton_LastLoadError());
        return false;
    }
    if (!atlas->Regions().empty()) {
        const skel::AtlasRegion* r = atlas->Regions()[0];
        Core_OutputPrintf("First region name: %s, x: %d, y: %d\n", r->name.c_str(), r->x, r->y);
    }
    if (!atlas->Pages().empty()) {
        const skel::AtlasPage* p = atlas->Pages()[0];
        Core_OutputPrintf("First page name: %s, size: %d, %d\n", p->name.c_str(), p->width, p->height);
    }
    json = new skel::SkeletonJson(atlas);
    skeletonData = json->ReadSkeletonData(reinterpret_cast<const char*>(jsonText.get()), jsonSize);
    if (skeletonData == nullptr) {
        Skeleton_SetLoadError(json->Error());
        Core_OutputPrintf("Error: %s\n", json->Error());
        return false;
    }
    const skel::Skin* skin = skeletonData->defaultSkin;
    Core_OutputPrintf("Default skin name: %s\n", skin ? skin->Name().c_str() : "");
    return true;
}

void Skeleton_ReportChunkError(const CSprite& sprite) {
    char message[1024];
    std::snprintf(message, sizeof message, "Spine Error Detected: %s - %s\n", sprite.name ? sprite.name : "",
                  Skeleton_LastLoadError());
    Skeleton_SetLoadError(message);
    g_lastError = message;
    ++g_errorCount;
    const std::string bangs(kBangs, '!');
    Core_OutputPrintf("%s\n%s\n%s%s\n%s\n", bangs.c_str(), bangs.c_str(), message, bangs.c_str(), bangs.c_str());
}

int32_t Spine_ErrorCount() { return g_errorCount; }
const char* Spine_LastError() { return g_lastError.c_str(); }

void Spine_ResetErrors() {
    g_errorCount = 0;
    g_lastError.clear();
}
