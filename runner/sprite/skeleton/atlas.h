// Texture atlases of the skeleton kit: pages (one image each) and the named
// regions packed on them, read from the text atlas format. Reading calls the
// page-texture hook once per page, in order; disposing calls the dispose
// hook once per page. Any thread whose page hooks allow it.
#pragma once

#include <cstdint>
#include <string>

#include "runner/sprite/skeleton/kit_memory.h"

namespace skel {

class Atlas;

// One page: an image file of the atlas.
class AtlasPage : public KitObject {
public:
    Atlas* atlas = nullptr;
    KitString name;
    // From "size" until the page hook sets the size of the image it loaded.
    int32_t width = 0, height = 0;
    // "pma": the image's colours are premultiplied by alpha.
    bool pma = false;
    // "format", "filter" and "repeat" as written (kept, not used).
    KitString format, filter, repeat;
    // What the runner keeps for the page's texture (the page hook's record).
    void* rendererObject = nullptr;
};

// One region: a rectangle of a page, named by the image it was packed from.
class AtlasRegion : public KitObject {
public:
    AtlasPage* page = nullptr;
    KitString name;
    // The packed rectangle: x, y on the page; width and height unrotated (a
    // rotated region covers height x width on the page).
    int32_t x = 0, y = 0, width = 0, height = 0;
    // The page coordinates of the packed rectangle (0 .. 1, v down).
    float u = 0, v = 0, u2 = 0, v2 = 0;
    // The whitespace the packer cut: offset of the packed image in the
    // original (x from the left, y from the bottom) and the original size.
    int32_t offsetX = 0, offsetY = 0, originalWidth = 0, originalHeight = 0;
    // 90: stored turned a quarter turn anticlockwise on the page; else 0.
    int32_t degrees = 0;
    int32_t index = -1;
};

class Atlas : public KitObject {
public:
    // An empty atlas (for pages and regions made by hand).
    explicit Atlas(void* rendererObject = nullptr) : rendererObject(rendererObject) {}
    // Calls the dispose hook once per page, then frees pages and regions.
    ~Atlas();
    Atlas(const Atlas&) = delete;
    Atlas& operator=(const Atlas&) = delete;

    // Reads an atlas from length bytes of text; page paths are directory
    // followed by the page name. Null on a bad text, with the reason in
    // *error when given (the pages already made are disposed).
    static Atlas* Create(const char* text, size_t length, const char* directory, void* rendererObject,
                         std::string* error = nullptr);

    // A page or region made by hand (run-time attachments); no hook runs.
    AtlasPage* AddPage(std::string_view name);
    AtlasRegion* AddRegion(AtlasPage* page, std::string_view name);
    // Fills the region's u, v, u2, v2 from its rectangle and its page's size.
    static void ComputeRegionUVs(AtlasRegion* region);

    // The first region of the name, or null.
    AtlasRegion* FindRegion(std::string_view name) const;

    const KitVector<AtlasPage*>& Pages() const { return pages_; }
    const KitVector<AtlasRegion*>& Regions() const { return regions_; }

    // The runner's pointer for the whole atlas (an asynchronous load).
    void* rendererObject = nullptr;

private:
    friend class AtlasReader;
    KitVector<AtlasPage*> pages_;
    KitVector<AtlasRegion*> regions_;
    // Region indices by name, first of a name kept.
    KitMap<KitString, int32_t> regionIndex_;
};

}  // namespace skel
