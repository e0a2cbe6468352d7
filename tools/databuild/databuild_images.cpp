// PNG encoding and decoding for the writer, the shelf packer, and the TXTR,
// TPAG, SPRT and EMBI chunk writers.
#include "tools/databuild/databuild_images.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "tools/databuild/databuild.h"
#include "runner/sprite/skeleton_text_key.h"
#include "tools/databuild/databuild_texture_groups.h"

namespace databuild {

// Returns an empty vector both for input it refuses and for a libpng failure. The size test has to
// come first, because libpng reads width x height x 4 bytes straight from rgba and knows nothing
// of the vector's length.
std::vector<uint8_t> EncodePng(const Image& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != size_t(image.width) * size_t(image.height) * 4) {
        return {};
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = uint32_t(image.width);
    png.height = uint32_t(image.height);
    png.format = PNG_FORMAT_RGBA;
    // libpng's two-call form: with a null buffer the first call only reports the size needed in
    // size, and the second writes into a buffer of that size. The row stride of 0 means rows are
    // tightly packed, as Image keeps them.
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.rgba.data(), 0, nullptr)) return {};
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.rgba.data(), 0, nullptr)) return {};
    // The second call sets size to the bytes it really wrote, so the vector is cut to that.
    bytes.resize(size);
    return bytes;
}

// Uses libpng's simplified reader in two steps: the first parses the header and gives the
// dimensions, the second decodes into a buffer sized from them. On failure out is left as it was.
bool DecodePng(const std::vector<uint8_t>& bytes, Image* out, std::string* error) {
    png_image png;
    // libpng requires the struct to be zeroed, with version set, before the first call.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        if (error) *error = std::string("PNG: ") + png.message;
        return false;
    }
    // Set after the header is read, because that step fills in the file's own format. Asking for
    // RGBA here makes libpng convert palette, grey or RGB files, and PNG_IMAGE_SIZE below depends
    // on it: a 10 x 5 image needs 200 bytes.
    png.format = PNG_FORMAT_RGBA;
    // Decoded into a local so that a failure halfway never leaves a partial image in out.
    Image image;
    image.width = int32_t(png.width);
    image.height = int32_t(png.height);
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
        if (error) *error = std::string("PNG: ") + png.message;
        png_image_free(&png);
        return false;
    }
    *out = std::move(image);
    return true;
}

// Reads the whole file into memory and hands it to DecodePng; a decoding error gets the path in
// front of it, as "path: PNG: reason".
bool LoadPngFile(const std::string& path, Image* out, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, &bytes)) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    if (!DecodePng(bytes, out, error)) {
        if (error) *error = path + ": " + *error;
        return false;
    }
    return true;
}

// Doubles from 1 until n is reached: 100 gives 128, 128 gives 128, and anything up to 1 gives 1.
// The bound at 2^30 keeps the doubling from overflowing int32_t.
int32_t PowerOfTwoAtLeast(int32_t n) {
    int32_t p = 1;
    while (p < n && p < (int32_t(1) << 30)) p *= 2;
    return p;
}

// The result has the same order and length as inputs, whatever order the images are placed in, so
// callers can match them by index. Page numbers start at 0 and index pageSizes, which is replaced,
// not appended to.
std::vector<PackedImage> PackImages(const std::vector<PackedImage>& inputs, int32_t pageSize,
                                    std::vector<std::pair<int32_t, int32_t>>* pageSizes, int32_t padding) {
    if (padding > 0) {
        // Packed as images grown by the padding, then moved inside it.
        std::vector<PackedImage> grown = inputs;
        // With padding 2 a 10 x 8 image is packed as 14 x 12. Placed at (0, 0) it ends at (2, 2)
        // with its own size back. A neighbour on the same shelf has its grown box at x 15 and its
        // pixels at 17, which leaves 5 free pixels between the two.
        for (PackedImage& p : grown) {
            p.width += 2 * padding;
            p.height += 2 * padding;
        }
        // The recursion passes padding 0, so it goes one level deep. The test for an oversized
        // image then sees the grown size: with padding 2 an image as wide as the page gets a page
        // of its own, 4 pixels wider.
        grown = PackImages(grown, pageSize, pageSizes, 0);
        for (size_t i = 0; i < grown.size(); ++i) {
            grown[i].x += padding;
            grown[i].y += padding;
            grown[i].width = inputs[i].width;
            grown[i].height = inputs[i].height;
        }
        return grown;
    }
    std::vector<PackedImage> out = inputs;
    std::vector<size_t> order(inputs.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Tallest first, so the first image on a shelf sets its height and later ones waste little.
    // The stable sort keeps equal heights in input order, so the same input gives the same layout.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return inputs[a].height > inputs[b].height; });
    pageSizes->clear();
    int32_t page = -1, shelfX = 0, shelfY = 0, shelfHeight = 0;
    // Opens a page and moves the cursor to its top left corner. Earlier pages are not returned to,
    // so space left on them stays unused.
    auto newPage = [&](int32_t w, int32_t h) {
        pageSizes->emplace_back(w, h);
        page = int32_t(pageSizes->size()) - 1;
        shelfX = shelfY = shelfHeight = 0;
    };
    for (size_t i : order) {
        PackedImage& p = out[i];
        if (p.width > pageSize || p.height > pageSize) {
            // Too large for a shared page: a page of its own, and the next
            // image starts a fresh shared page.
            newPage(p.width, p.height);
            p.page = page;
            p.x = p.y = 0;
            page = -1;
            continue;
        }
        if (page < 0) newPage(pageSize, pageSize);
        // The shelf is full: start the next one a pixel below it. On a 64 pixel page, images of 30
        // x 20, 30 x 10 and 30 x 10 land at (0, 0), (31, 0) and (0, 21), because 62 + 30 exceeds
        // 64. An image reaching this point is no wider than the page, so it fits on an empty
        // shelf.
        if (shelfX + p.width > pageSize) {
            shelfY += shelfHeight + 1;
            shelfX = 0;
            shelfHeight = 0;
        }
        // Tested after the shelf change, since that moves shelfY. newPage also resets shelfX, so
        // the image goes to the corner of the new page.
        if (shelfY + p.height > pageSize) newPage(pageSize, pageSize);
        p.page = page;
        p.x = shelfX;
        p.y = shelfY;
        // One free pixel separates neighbours on a shelf.
        shelfX += p.width + 1;
        shelfHeight = std::max(shelfHeight, p.height);
    }
    return out;
}

namespace {

// The opaque rectangle of an image (left, top, right, bottom inclusive);
// false when no pixel is opaque.
bool OpaqueBounds(const Image& image, int32_t* l, int32_t* t, int32_t* r, int32_t* b) {
    *l = image.width;
    *t = image.height;
    *r = *b = -1;
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            // The fourth byte of a pixel is its alpha; here any alpha above 0 counts as opaque.
            if (image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4 + 3] == 0) continue;
            *l = std::min(*l, x);
            *t = std::min(*t, y);
            *r = std::max(*r, x);
            *b = std::max(*b, y);
        }
    }
    // r was set to -1 and only an opaque pixel raises it, so a negative r means none was found.
    return *r >= 0;
}

// An image waiting for its place. The pointer is borrowed from the caller's sprites, embedded
// images or extra images, which must outlive it. rect first holds only the trim and sizes; packing
// fills in page, x and y.
struct Placed {
    const Image* image;
    PackedImage rect;
    // Embedded and extra images rely on this default, as they are added without a packing.
    SpritePacking packing = SpritePacking::Shared;
};

// Copies the trimmed rectangle of the image to its place on the page, with a ring of padding
// pixels around it.
void Blit(Image& page, const Placed& p, int32_t padding) {
    // The padding ring repeats the image's edge pixels, so filtering at its
    // edge samples its own colours.
    for (int32_t y = -padding; y < p.rect.height + padding; ++y) {
        // The clamp makes the ring: for a rectangle 8 rows high with padding 2, y of -2 and -1
        // read row 0, and 8 and 9 read row 7. trimY then turns this into a row of the untrimmed
        // image.
        const int32_t sy = p.rect.trimY + std::clamp(y, 0, p.rect.height - 1);
        for (int32_t x = -padding; x < p.rect.width + padding; ++x) {
            const int32_t px = p.rect.x + x, py = p.rect.y + y;
            // Parts of the ring that fall outside the page are dropped.
            if (px < 0 || py < 0 || px >= page.width || py >= page.height) continue;
            const int32_t sx = p.rect.trimX + std::clamp(x, 0, p.rect.width - 1);
            std::memcpy(page.rgba.data() + (size_t(py) * size_t(page.width) + size_t(px)) * 4,
                        p.image->rgba.data() + (size_t(sy) * size_t(p.image->width) + size_t(sx)) * 4, 4);
        }
    }
}

// Writes eleven 16-bit little-endian values, 22 bytes per entry. width and height appear twice
// because an image is placed at its trimmed size without scaling. Only the low 16 bits survive, so
// coordinates and sizes must stay below 65536: 300 becomes the bytes 2C 01.
void WriteEntry(ChunkBuilder& c, const PackedImage& p) {
    const int32_t fields[11] = {p.x, p.y, p.width, p.height, p.trimX, p.trimY, p.width, p.height,
                                p.fullWidth, p.fullHeight, p.page};
    for (int32_t f : fields) {
        c.U8(uint8_t(f & 0xFF));
        c.U8(uint8_t((f >> 8) & 0xFF));
    }
}

// The skeleton part after the page entries: version 3, the word the reader
// skips, both lengths, the page count, the scrambled texts and one record
// {width, height, 0} per page.
void WriteSkeletonPart(ChunkBuilder& sprt, const SkeletonDescription& skeleton, const std::vector<Image>& pages) {
    // Copies, because the scrambling works in place and the description is const. It keeps the
    // lengths, so the sizes written below hold for the scrambled bytes too.
    std::vector<uint8_t> json(skeleton.json.begin(), skeleton.json.end());
    std::vector<uint8_t> atlas(skeleton.atlas.begin(), skeleton.atlas.end());
    SkeletonText_Scramble(json.data(), json.data(), json.size());
    SkeletonText_Scramble(atlas.data(), atlas.data(), atlas.size());
    sprt.U32(3);
    sprt.U32(0);
    sprt.U32(uint32_t(json.size()));
    sprt.U32(uint32_t(atlas.size()));
    sprt.U32(uint32_t(pages.size()));
    sprt.Bytes(json.data(), json.size());
    sprt.Bytes(atlas.data(), atlas.size());
    for (const Image& page : pages) {
        sprt.U32(uint32_t(page.width));
        sprt.U32(uint32_t(page.height));
        sprt.U32(0);
    }
}

}  // namespace

// Works in a fixed order: collect the images, pack them by group, draw the pages, then write TPAG
// before the chunks that point into it. placed keeps one order throughout, sprite frames, embedded
// images, extra images, and entryAt, firstFrame, firstImage and firstExtra all index by it.
const ChunkBuilder* WriteSpriteChunks(ContainerWriter& writer, const std::vector<Sprite>& sprites,
                                      const std::vector<EmbeddedImageDescription>& images, int32_t pageSize,
                                      const std::vector<const Image*>& extraImages,
                                      std::vector<uint32_t>* extraEntries, TexturePageGroups* groups,
                                      int32_t padding, TextureLayout* layout) {
    // Every frame and image to place, trimmed where asked.
    std::vector<Placed> placed;
    std::vector<int32_t> placedGroup;  // the texture group of each placed image
    std::vector<size_t> firstFrame;  // index in placed of each sprite's first frame
    // At least 1, so without a group list all images go through the same code as group 0.
    const size_t groupCount = groups && groups->groups && !groups->groups->empty() ? groups->groups->size() : 1;
    if (groups) {
        // The group outputs are cleared and sized here, because they are appended to further down.
        groups->pages.assign(groupCount, {});
        groups->sprites.assign(groupCount, {});
        groups->files.clear();
    }
    for (size_t si = 0; si < sprites.size(); ++si) {
        const Sprite& s = sprites[si];
        // Recorded for absent sprites too, so that firstFrame stays in step with sprites.
        firstFrame.push_back(placed.size());
        if (!s.present) continue;
        const int32_t group = groups && groups->groups ? TextureGroupIndex(*groups->groups, s.textureGroup) : 0;
        if (groups) groups->sprites[size_t(group)].push_back(int32_t(si));
        // resize gives the value only to the new elements, so earlier sprites keep their group.
        placedGroup.resize(placed.size() + s.frames.size(), group);
        for (const Image& f : s.frames) {
            PackedImage r;
            r.fullWidth = f.width;
            r.fullHeight = f.height;
            int32_t l = 0, t = 0, rr = f.width - 1, b = f.height - 1;
            // Atlas pages stay whole: their regions are places on the image.
            const bool trim = s.trim && !s.skeleton;
            // A frame without an opaque pixel shrinks to its top left pixel, 1 x 1, so it still
            // has an entry.
            if (trim && !OpaqueBounds(f, &l, &t, &rr, &b)) l = t = rr = b = 0;
            r.trimX = l;
            r.trimY = t;
            // The bounds are inclusive: opaque columns 3 to 12 give trimX 3 and width 10.
            r.width = rr - l + 1;
            r.height = b - t + 1;
            placed.push_back(Placed{&f, r, s.skeleton ? SpritePacking::Own : s.packing});
        }
    }
    const size_t firstImage = placed.size();
    for (const EmbeddedImageDescription& e : images) {
        // The five zeros are page, x, y, trimX and trimY; the sizes follow as the packed and the
        // full size, equal because these images are not trimmed.
        placed.push_back(Placed{&e.image, PackedImage{0, 0, 0, 0, 0, e.image.width, e.image.height, e.image.width,
                                                      e.image.height}});
    }
    const size_t firstExtra = placed.size();
    for (const Image* e : extraImages) {
        placed.push_back(Placed{e, PackedImage{0, 0, 0, 0, 0, e->width, e->height, e->width, e->height}});
    }
    // Embedded and extra images belong to the first group.
    placedGroup.resize(placed.size(), 0);
    // Each group is packed onto pages of its own, in group order.
    std::vector<std::pair<int32_t, int32_t>> pageSizes;
    std::vector<int32_t> pageGroup;
    for (size_t g = 0; g < groupCount; ++g) {
        std::vector<PackedImage> rects;
        std::vector<size_t> members, alone;
        for (size_t i = 0; i < placed.size(); ++i) {
            if (size_t(placedGroup[i]) != g) continue;
            // Frames that want their own page are left out of the shelf packing and get theirs
            // after the group's shared pages.
            if (placed[i].packing != SpritePacking::Shared) {
                alone.push_back(i);
                continue;
            }
            rects.push_back(placed[i].rect);
            members.push_back(i);
        }
        if (!rects.empty()) {
            std::vector<std::pair<int32_t, int32_t>> sizes;
            rects = PackImages(rects, pageSize, &sizes, padding);
            const int32_t firstPage = int32_t(pageSizes.size());
            for (size_t k = 0; k < members.size(); ++k) {
                placed[members[k]].rect = rects[k];
                // PackImages numbers pages from 0 on each call; adding the pages made so far turns
                // that into a number across all groups.
                placed[members[k]].rect.page += firstPage;
            }
            pageSizes.insert(pageSizes.end(), sizes.begin(), sizes.end());
        }
        // Frames alone on their pages, in sprite and frame order.
        for (size_t i : alone) {
            PackedImage& r = placed[i].rect;
            r.page = int32_t(pageSizes.size());
            r.x = r.y = 0;
            // A 100 x 60 frame gets a 128 x 64 page here and lies in its top left corner; the rest
            // stays transparent. With plain Own the page is exactly 100 x 60.
            const bool pot = placed[i].packing == SpritePacking::OwnPowerOfTwo;
            pageSizes.emplace_back(pot ? PowerOfTwoAtLeast(r.width) : r.width,
                                   pot ? PowerOfTwoAtLeast(r.height) : r.height);
        }
        // Only the pages added for this group are new elements, so they alone receive g.
        pageGroup.resize(pageSizes.size(), int32_t(g));
    }

    if (layout) {
        // Reported after the packing is complete, so the page numbers in the frames' rectangles
        // index this list.
        layout->pages = pageSizes;
        layout->spriteFrames.assign(sprites.size(), {});
        for (size_t si = 0; si < sprites.size(); ++si) {
            if (!sprites[si].present) continue;
            for (size_t f = 0; f < sprites[si].frames.size(); ++f) {
                layout->spriteFrames[si].push_back(placed[firstFrame[si] + f].rect);
            }
        }
    }

    std::vector<Image> pages(pageSizes.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        pages[i].width = pageSizes[i].first;
        pages[i].height = pageSizes[i].second;
        // Zero bytes are transparent black, which is what the gaps between images keep.
        pages[i].rgba.assign(size_t(pages[i].width) * size_t(pages[i].height) * 4, 0);
    }
    for (const Placed& p : placed) {
        // Frames on their own page get no ring: they start at (0, 0), and on a page with sides
        // rounded up a ring would spill into the empty part.
        Blit(pages[size_t(p.rect.page)], p, p.packing == SpritePacking::Shared ? padding : 0);
    }

    // TPAG: the list of entries, then the entries.
    ChunkBuilder& tpag = writer.AddChunk("TPAG");
    tpag.U32(uint32_t(placed.size()));
    std::vector<uint32_t> slots;
    // The whole offset table comes before the first entry, so its slots are reserved now and
    // filled as each entry's position becomes known.
    for (size_t i = 0; i < placed.size(); ++i) slots.push_back(tpag.Placeholder());
    std::vector<uint32_t> entryAt(placed.size());
    for (size_t i = 0; i < placed.size(); ++i) {
        entryAt[i] = tpag.Size();
        tpag.PointAt(slots[i], entryAt[i]);
        WriteEntry(tpag, placed[i].rect);
    }

    // Appends to extraEntries without clearing it, in the order of extraImages; a null pointer
    // ends the loop at once.
    for (size_t i = 0; extraEntries && i < extraImages.size(); ++i) extraEntries->push_back(entryAt[firstExtra + i]);

    // SPRT.
    ChunkBuilder& sprt = writer.AddChunk("SPRT");
    // Sequence records inside it are walked with their alignment counted
    // from the start of the file.
    for (const Sprite& s : sprites) {
        if (s.present && s.sequence && s.version >= 2) sprt.AlignStart();
    }
    sprt.U32(uint32_t(sprites.size()));
    std::vector<uint32_t> spriteSlots;
    for (size_t i = 0; i < sprites.size(); ++i) spriteSlots.push_back(sprt.Placeholder());
    for (size_t i = 0; i < sprites.size(); ++i) {
        const Sprite& s = sprites[i];
        // The reserved slot is left unfilled, which marks the sprite as absent while the numbers
        // of the others stay the same.
        if (!s.present) continue;
        sprt.PointAt(spriteSlots[i], sprt.Size());
        // The first frame gives the sprite's size; without frames it is written as 1 x 1.
        const int32_t w = s.frames.empty() ? 1 : s.frames[0].width;
        const int32_t h = s.frames.empty() ? 1 : s.frames[0].height;
        // The bounding box covers the opaque pixels of every frame.
        int32_t bl = w, bt = h, br = -1, bb = -1;
        for (const Image& f : s.frames) {
            int32_t l, t, r, b;
            if (!OpaqueBounds(f, &l, &t, &r, &b)) continue;
            bl = std::min(bl, l);
            bt = std::min(bt, t);
            br = std::max(br, r);
            bb = std::max(bb, b);
        }
        const bool anyOpaque = br >= 0;
        // With nothing opaque the box becomes the single pixel (0, 0), so rows and rowBytes below
        // are 1 and not zero or negative. anyOpaque keeps the fact for the solid mask.
        if (br < 0) bl = bt = br = bb = 0;
        int32_t entryW = w, entryH = h;
        // A vector sprite takes its size and box from its data; its frames are only bitmaps for
        // fills and say nothing about its extent.
        if (s.vector) {
            const VectorEntryFields v = VectorEntryFieldsOf(*s.vector);
            entryW = v.width;
            entryH = v.height;
            bl = v.left;
            bt = v.top;
            br = v.right;
            bb = v.bottom;
        }
        sprt.String(s.name);
        sprt.S32(entryW);
        sprt.S32(entryH);
        // The box goes out as left, right, bottom, top, not in the order of the variables.
        sprt.S32(bl);
        sprt.S32(br);
        sprt.S32(bb);
        sprt.S32(bt);
        sprt.U32(s.transparent);
        sprt.U32(s.smooth);
        sprt.U32(s.preload);
        sprt.S32(s.bboxMode);
        sprt.S32(s.collisionKind);
        sprt.S32(s.originX);
        sprt.S32(s.originY);
        uint32_t nineSlot = 0, sequenceSlot = 0;
        if (s.version < 0 && !s.vector) {
            sprt.U32(0);  // legacy: the frame count follows in the bitmap part
        } else {
            // A vector sprite with version -1 also comes here and is written as version 1.
            const int32_t version = std::max(s.version, 1);
            sprt.S32(-1);
            sprt.S32(version);
            // The vector test comes first: 1 for SWF, 3 for other vectors, 2 for a skeleton, 0 for
            // bitmaps.
            sprt.S32(s.vector ? (s.vector->swf ? 1 : 3) : s.skeleton ? 2 : 0);
            sprt.F32(s.playbackSpeed);
            sprt.S32(s.playbackSpeedType);
            // The offsets are unknown until the masks are written, so slots are reserved here.
            // Which ones exist depends on the version, and the blocks at the end of the entry test
            // the same versions before filling them.
            if (version >= 2) sequenceSlot = sprt.Placeholder();  // 0: no sequence
            if (version >= 3) nineSlot = sprt.Placeholder();
        }
        // A vector part: its format version, the bitmap entries when the
        // version lists them, then the shape data.
        const uint32_t vectorVersion = !s.vector ? 0 : s.vector->swf ? s.vector->swfData.version
                                                                     : s.vector->vectorData.version;
        if (s.vector) sprt.U32(vectorVersion);
        // SWF data lists bitmaps from version 8 on, other vector data from version 1 on; sprites
        // without vector data always have the list, even when it is empty.
        if (!s.vector || vectorVersion >= (s.vector->swf ? 8u : 1u)) {
            sprt.U32(uint32_t(s.frames.size()));
            for (size_t f = 0; f < s.frames.size(); ++f) {
                sprt.PointAtChunk(sprt.Placeholder(), tpag, entryAt[firstFrame[i] + f]);
            }
        }
        // Mask rows are padded to whole bytes: a box from column 3 to 12 is 10 pixels wide and
        // takes (10 + 7) / 8 = 2 bytes.
        const uint32_t rows = uint32_t(bb - bt + 1), rowBytes = uint32_t((br - bl + 1 + 7) / 8);
        if (s.vector) {
            const std::vector<uint8_t> data = s.vector->swf ? EncodeSwfData(s.vector->swfData)
                                                            : EncodeVectorData(s.vector->vectorData);
            sprt.Bytes(data.data(), data.size());
        } else if (s.skeleton && s.version >= 1) {
            WriteSkeletonPart(sprt, *s.skeleton, s.frames);
        } else if (s.rectMask) {
            // Solid over the box; the spare bits past its right edge stay clear.
            sprt.U32(1);
            for (uint32_t y = 0; y < rows; ++y) {
                std::vector<uint8_t> row(rowBytes, 0);
                for (int32_t x = 0; anyOpaque && x <= br - bl; ++x) row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
                sprt.Bytes(row.data(), row.size());
            }
        } else {
            // One mask per frame or none; the loop below must write exactly as many as this count
            // says.
            sprt.U32(s.masks ? uint32_t(s.frames.size()) : 0);
        }
        for (size_t f = 0; s.masks && !s.rectMask && !s.skeleton && !s.vector && f < s.frames.size(); ++f) {
            for (uint32_t y = 0; y < rows; ++y) {
                std::vector<uint8_t> row(rowBytes, 0);
                // The mask starts at the box, not at the image: x is a column of the frame, and x
                // - bl the bit, highest bit first. With bl 3, column 13 is bit 10, so it sets 0x20
                // in byte 1. This relies on all frames having the sprite's size, since the box
                // spans them all.
                for (int32_t x = bl; x <= br; ++x) {
                    const Image& img = s.frames[f];
                    if (img.rgba[(size_t(bt + int32_t(y)) * size_t(img.width) + size_t(x)) * 4 + 3] != 0) {
                        row[size_t(x - bl) / 8] |= uint8_t(0x80 >> ((x - bl) % 8));
                    }
                }
                sprt.Bytes(row.data(), row.size());
            }
        }
        if (s.version >= 3 && s.nineSlice) {
            sprt.PointAt(nineSlot, sprt.Size());
            const NineSlice& n = *s.nineSlice;
            for (int32_t v : {n.left, n.top, n.right, n.bottom, int32_t(n.enabled)}) sprt.S32(v);
            for (int32_t m : n.tileModes) sprt.S32(m);
        }
        if (s.version >= 2 && s.sequence) {
            // A word the reader skips, then the sequence record.
            sprt.AlignTo4();
            sprt.PointAt(sequenceSlot, sprt.Size());
            sprt.U32(1);
            WriteSequenceRecord(sprt, *s.sequence);
        }
    }

    // EMBI.
    if (!images.empty()) {
        ChunkBuilder& embi = writer.AddChunk("EMBI");
        embi.S32(1);
        embi.S32(int32_t(images.size()));
        for (size_t i = 0; i < images.size(); ++i) {
            embi.String(images[i].name);
            // Points at the entry in TPAG, not at the page, so the image's place is stored once.
            embi.PointAtChunk(embi.Placeholder(), tpag, entryAt[firstImage + i]);
        }
    }

    // TXTR: the records, then the PNG of each page.
    ChunkBuilder& txtr = writer.AddChunk("TXTR");
    txtr.U32(uint32_t(pages.size()));
    std::vector<uint32_t> recordSlots;
    for (size_t i = 0; i < pages.size(); ++i) recordSlots.push_back(txtr.Placeholder());
    std::vector<uint32_t> dataSlots;
    std::vector<std::vector<uint8_t>> pngs;
    // Counts pages per group, because the number in a record and in a page file's name starts
    // again at 0 in each group.
    std::vector<int32_t> pagesInGroup(groupCount, 0);
    for (size_t i = 0; i < pages.size(); ++i) {
        pngs.push_back(EncodePng(pages[i]));
        const size_t g = size_t(pageGroup[i]);
        // A load type other than 0 marks a group whose pages go to separate files; without a group
        // list every page stays in the container.
        const bool external = groups && groups->groups && g < groups->groups->size() && (*groups->groups)[g].loadType != 0;
        const int32_t number = pagesInGroup[g]++;
        if (groups) groups->pages[g].push_back(int32_t(i));
        if (external) {
            // The file takes its copy before the bytes are cleared. Clearing them makes the size
            // in the record 0 and has the data loop below pass over this page.
            groups->files.push_back(ExternalFile{TextureGroupPageName((*groups->groups)[g], number), pngs[i]});
            pngs[i].clear();
        }
        txtr.PointAt(recordSlots[i], txtr.Size());
        txtr.U32(0);  // flags
        txtr.U32(0);  // mip levels
        txtr.U32(uint32_t(pngs[i].size()));
        txtr.U32(uint32_t(pages[i].width));
        txtr.U32(uint32_t(pages[i].height));
        txtr.U32(uint32_t(number));
        dataSlots.push_back(txtr.Placeholder());
    }
    // A second pass, so that all records lie together in front of the image data, each pointing to
    // its own PNG.
    for (size_t i = 0; i < pages.size(); ++i) {
        // A page of a dynamic group lives in its file: its record has no data.
        if (pngs[i].empty()) continue;
        txtr.PointAt(dataSlots[i], txtr.Size());
        txtr.Bytes(pngs[i].data(), pngs[i].size());
    }
    return &tpag;
}

}  // namespace databuild
