// The textures of skeleton atlas pages. Each page the skeleton kit reads
// gets, through the page hook, a renderer record naming its texture: a
// texture page entry of the game data (chunk loads, from the page table
// filled just before the atlas is read), a texture made from the page's
// image file (file loads), or, for an asynchronous load, nothing yet: the
// page is recorded in the load and gets its texture when the load is
// applied. The dispose hook releases what a record owns while sprite data
// is being freed. Main thread, but for the asynchronous recording.
#pragma once

#include <cstdint>

namespace skel {
class AtlasPage;
}
struct TexturePageEntry;

// A page's renderer record (the page's rendererObject).
struct SkeletonPageRecord {
    TexturePageEntry* entry = nullptr;  // the page's image in the game data, or null
    int32_t textureId = -1;             // else a texture of the texture table, -1 none
    bool borrowed = false;              // the texture belongs to someone else
};

// The texture id a page draws with: its entry's page when it has one, else
// its own texture; -1 for a page without a record.
int32_t SkeletonPage_TextureId(const skel::AtlasPage* page);

// The runner-wide page table of chunk loads. Begin sets the number of pages
// described (0: page images come from files) and makes room, and forgets
// the page files the last file load read; Set fills one.
void SkeletonPages_Begin(int32_t count);
void SkeletonPages_Set(int32_t page, TexturePageEntry* entry, int32_t width, int32_t height, uint32_t third);
// The table's count, position and capacity (tests).
int32_t SkeletonPages_Count();
int32_t SkeletonPages_Position();
int32_t SkeletonPages_Capacity();

// The page hook: see the file comment. path is the atlas's directory
// followed by the page's name.
void Spine_CreatePageTexture(skel::AtlasPage* page, const char* path);
// The dispose hook: while sprite data is being freed, releases the page's
// texture unless borrowed and deletes its record; otherwise nothing.
void Spine_DisposePageTexture(skel::AtlasPage* page);

// Marks sprite data as being freed for a scope (the dispose hook acts).
class SkeletonPagesFreeing {
public:
    SkeletonPagesFreeing();
    ~SkeletonPagesFreeing();
    SkeletonPagesFreeing(const SkeletonPagesFreeing&) = delete;
    SkeletonPagesFreeing& operator=(const SkeletonPagesFreeing&) = delete;

private:
    bool previous_;
};

// Installs the two page hooks in the skeleton kit (start-up).
void SkeletonPages_InstallHooks();
