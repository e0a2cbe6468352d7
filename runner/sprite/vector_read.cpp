// The readers of vector sprite data: SWF vector sprites (a dictionary of
// shapes and bitmaps, a timeline of display items, run-length masks) and
// vector sprites (one shape a frame), both stored pre-tessellated. Every
// count is checked against the words left and every index against the array
// it points into, so a short or hostile block fails the read instead of
// leaving indices past the arrays for drawing to follow.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "runner/core/int_hash_map.h"
#include "runner/core/value_convert.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/sprite.h"
#include "runner/sprite/vector_reader.h"

namespace {

// Words each element of the ten mesh arrays takes, A to J.
constexpr uint32_t kMeshWords[10] = {2, 1, 2, 3, 2, 3, 2, 2, 2, 2};
// The most mask bytes one sprite's masks may take, and the mask bytes each
// unit of the load budget pays for: masks are laid out over the sprite's
// box whatever their streams hold, so entries sharing one sprite's data
// pay for them again and again. Honest masks stay far below the words
// their streams take.
constexpr uint64_t kMostMaskBytes = uint64_t(1) << 25;
// The charge is the mask byte total divided by this and rounded down: 1,048,576 bytes cost 1024
// units, and a total below 1024 bytes costs nothing. The cap above therefore works out at 32768
// units at most.
constexpr uint64_t kMaskBytesPerUnit = 1024;
// What a ramp texture (1 or 16 KB) costs beyond the words of its gradient.
constexpr uint64_t kRampUnits = 4;

// The scale is applied only once all four words have been read, so a failed read leaves raw,
// partly filled bounds that the caller must discard. A scale of 0.05 turns twips into pixels (200
// becomes 10); 1.0 keeps the stored unit.
bool ReadBounds(VectorReader& r, VectorBounds* b, float scale, const char* what) {
    if (!r.F32(&b->xmin, what) || !r.F32(&b->xmax, what) || !r.F32(&b->ymin, what) || !r.F32(&b->ymax, what)) {
        return false;
    }
    b->xmin *= scale;
    b->xmax *= scale;
    b->ymin *= scale;
    b->ymax *= scale;
    return true;
}

// The six floats are collected first, so the target matrix is untouched when the data runs out
// halfway.
bool ReadMatrix(VectorReader& r, VectorMatrix* m, const char* what) {
    float six[6];
    for (float& v : six) {
        if (!r.F32(&v, what)) return false;
    }
    *m = VectorMatrix_FromSix(six);
    return true;
}

// The array is sized from the count before anything is read, so the caller must already have held
// the count against the words left, as ReadMesh does for its ten arrays together.
bool ReadPoints(VectorReader& r, uint32_t count, std::vector<VectorPoint>* out) {
    out->resize(count);
    for (VectorPoint& p : *out) {
        if (!r.F32(&p.x, "mesh vertex") || !r.F32(&p.y, "mesh vertex")) return false;
    }
    return true;
}

// An index takes a whole word in the stream but 16 bits in memory. The callers' range checks see
// the cut value: 0x00010002 is checked, and later used, as 2.
bool ReadIndex(VectorReader& r, uint16_t* out, const char* what) {
    uint32_t v = 0;
    if (!r.U32(&v, what)) return false;
    *out = uint16_t(v & 0xFFFF);  // only the low 16 bits are an index
    return true;
}

// Pairs of indices, each below limit (0: not checked).
bool ReadEdges(VectorReader& r, uint32_t count, std::vector<VectorEdge>* out, size_t limit, const char* what) {
    out->resize(count);
    for (VectorEdge& e : *out) {
        if (!ReadIndex(r, &e.i0, what) || !ReadIndex(r, &e.i1, what)) return false;
        if (limit != 0 && (e.i0 >= limit || e.i1 >= limit)) {
            return r.View().Fail("%s (%u, %u) past the %zu vertices", what, e.i0, e.i1, limit);
        }
    }
    return true;
}

// Unlike in ReadEdges, a limit of 0 does not switch the check off here: with no vertices, the
// first triangle fails the read.
bool ReadTriangles(VectorReader& r, uint32_t count, std::vector<VectorTriangle>* out, size_t limit,
                   const char* what) {
    out->resize(count);
    for (VectorTriangle& t : *out) {
        if (!ReadIndex(r, &t.i0, what) || !ReadIndex(r, &t.i1, what) || !ReadIndex(r, &t.i2, what)) return false;
        if (t.i0 >= limit || t.i1 >= limit || t.i2 >= limit) {
            return r.View().Fail("%s (%u, %u, %u) past the %zu vertices", what, t.i0, t.i1, t.i2, limit);
        }
    }
    return true;
}

// A mesh: reserved word, fill, line, the counts its format carries (SWF
// version 4 six, 5 eight, else all ten) and the arrays A to J.
bool ReadMesh(VectorReader& r, uint32_t countsStored, VectorMesh* m) {
    // Counts the format does not carry stay 0, so their arrays come out empty and need no special
    // case below. With six counts a mesh has only A to F; with eight it also has G and H.
    uint32_t n[10] = {};
    if (!r.U32(&m->reserved, "mesh") || !r.S32(&m->fill, "mesh fill") || !r.S32(&m->line, "mesh line")) return false;
    for (uint32_t i = 0; i < countsStored; ++i) {
        if (!r.U32(&n[i], "mesh array count")) return false;
    }
    // The total is kept in 64 bits because ten 32-bit counts times up to 3 words could wrap in 32
    // and slip past the check. For example, 4 vertices with 4 colours and 2 triangles need 8 + 4 +
    // 6 = 18 words. This must come before the first resize, as it is what bounds the allocations.
    uint64_t words = 0;
    for (int i = 0; i < 10; ++i) words += uint64_t(n[i]) * kMeshWords[i];
    if (!r.Room(words, 1, "mesh arrays")) return false;
    // B and H run parallel to A, and J to E: each is either empty or has one element per vertex,
    // so a vertex index that is valid for A or E is valid for its companions too.
    if (n[1] != 0 && n[1] != n[0]) return r.View().Fail("mesh has %u vertex colours for %u vertices", n[1], n[0]);
    if (n[7] != 0 && n[7] != n[0]) return r.View().Fail("mesh has %u edge offsets for %u vertices", n[7], n[0]);
    if (n[9] != 0 && n[9] != n[4]) {
        return r.View().Fail("mesh has %u outline edge offsets for %u outline vertices", n[9], n[4]);
    }
    if (!ReadPoints(r, n[0], &m->A)) return false;
    m->B.resize(n[1]);
    for (uint32_t& c : m->B) {
        if (!r.U32(&c, "mesh vertex colour")) return false;
    }
    // C's pairs are kept and never followed.
    if (!ReadEdges(r, n[2], &m->C, 0, "mesh index pair") ||
        !ReadTriangles(r, n[3], &m->D, m->A.size(), "fill triangle") || !ReadPoints(r, n[4], &m->E) ||
        !ReadTriangles(r, n[5], &m->F, m->E.size(), "outline triangle")) {
        return false;
    }
    if (n[6] != 0 && m->A.empty()) return r.View().Fail("fill edges without fill vertices");
    if (n[8] != 0 && m->E.empty()) return r.View().Fail("outline edges without outline vertices");
    return ReadEdges(r, n[6], &m->G, m->A.size(), "fill edge") && ReadPoints(r, n[7], &m->H) &&
           ReadEdges(r, n[8], &m->I, m->E.size(), "outline edge") && ReadPoints(r, n[9], &m->J);
}

// How a format lays out its subshapes.
struct ShapeFormat {
    bool pageEntryWord;        // gradients carry their page entry index
    uint32_t meshCounts;       // counts stored per mesh
    bool ramps;                // gradient ramps made at load
    const std::vector<SWFItem>* dictionary;  // SWF: the items read so far
    // Null for vector sprites, whose bitmap fills then keep a dictionaryIndex of -1.
    IntHashMap<SWFItem>* firstById;          // SWF: the first item of each id
};

// A null result has two meanings, and ok tells them apart: false means the read failed, true means
// the kind is unknown. For an unknown kind only the kind word has been consumed, and the caller
// still stores the null so that later fills keep the indices the meshes use.
std::unique_ptr<VectorFill> ReadFill(VectorReader& r, const ShapeFormat& f, bool* ok) {
    *ok = false;
    uint32_t kind = 0;
    if (!r.U32(&kind, "fill kind")) return nullptr;
    auto fill = std::make_unique<VectorFill>();
    fill->kind = kind;
    if (kind == VECTOR_FILL_SOLID) {
        if (!r.U32(&fill->colour, "solid fill")) return nullptr;
    } else if (kind == VECTOR_FILL_GRADIENT) {
        uint32_t stops = 0;
        // The three words after the matrix are passed over unread so that the stop count is taken
        // from the right place. Each stop takes two words, ratio then colour, which bounds the
        // resize below.
        if (!r.U32(&fill->gradientKind, "gradient fill") ||
            (f.pageEntryWord && !r.S32(&fill->pageEntry, "gradient page entry")) ||
            !ReadMatrix(r, &fill->matrix, "gradient matrix") || !r.Skip(3, "gradient fill") ||
            !r.U32(&stops, "gradient stop count") || !r.Room(stops, 2, "gradient stops")) {
            return nullptr;
        }
        fill->stopCount = int32_t(stops);
        fill->stops.resize(stops);
        for (VectorGradientStop& s : fill->stops) {
            if (!r.U32(&s.ratio, "gradient stop") || !r.U32(&s.colour, "gradient stop")) return nullptr;
        }
        // The ramp comes last because its texels are worked out from the stops. Nothing in this
        // fill can fail after it is made, so the fill holding the texture always reaches the
        // subshape, where FreeVectorData finds it if a later part of the read fails.
        if (f.ramps && (fill->gradientKind == VECTOR_GRADIENT_LINEAR || fill->gradientKind == VECTOR_GRADIENT_RADIAL)) {
            if (!r.Charge(kRampUnits, "gradient ramp")) return nullptr;
            VectorFill_MakeRamp(fill.get());
        }
    } else if (kind == VECTOR_FILL_BITMAP) {
        if (!r.U32(&fill->fillMode, "bitmap fill") || !r.U32(&fill->bitmapId, "bitmap fill") ||
            !ReadMatrix(r, &fill->matrix, "bitmap fill matrix") || !r.Skip(3, "bitmap fill")) {
            return nullptr;
        }
        // The map holds only items read before this shape, so a bitmap that comes later in the
        // dictionary is not found and the index stays -1. The subtraction gives an index because
        // the map's pointers point into the dictionary array itself.
        if (f.firstById) {
            const SWFItem* item = f.firstById->Get(int32_t(fill->bitmapId));
            if (item) fill->dictionaryIndex = int32_t(item - f.dictionary->data());
        }
    } else {
        fill.reset();  // an unknown kind has no fill entry
    }
    *ok = true;
    return fill;
}

// The three counts come first, then the fills, line colours and meshes in that order. A mesh takes
// at least its three leading words and its stored counts, so with ten counts each announced mesh
// must be covered by 13 words.
bool ReadSubShape(VectorReader& r, const ShapeFormat& f, VectorSubShape* sub) {
    uint32_t nf = 0, nl = 0, nm = 0;
    if (!r.U32(&nf, "subshape fill count") || !r.U32(&nl, "subshape line count") ||
        !r.U32(&nm, "subshape mesh count") || !r.Room(nf, 1, "subshape fills") ||
        !r.Room(nl, 1, "subshape lines") || !r.Room(nm, 3 + f.meshCounts, "subshape meshes")) {
        return false;
    }
    sub->fills.reserve(nf);
    for (uint32_t i = 0; i < nf; ++i) {
        bool ok = false;
        sub->fills.push_back(ReadFill(r, f, &ok));
        if (!ok) return false;
    }
    sub->lineColours.resize(nl);
    for (uint32_t& c : sub->lineColours) {
        if (!r.U32(&c, "line colour")) return false;
    }
    sub->meshes.resize(nm);
    for (VectorMesh& m : sub->meshes) {
        if (!ReadMesh(r, f.meshCounts, &m)) return false;
    }
    return true;
}

// The subshape count and subshapes of a shape whose bounds are read; then
// the summary.
bool ReadSubShapes(VectorReader& r, const ShapeFormat& f, VectorShape* shape) {
    // Three words is the least a subshape can take: its fill, line and mesh counts, all zero.
    uint32_t count = 0;
    if (!r.U32(&count, "subshape count") || !r.Room(count, 3, "subshapes")) return false;
    shape->subshapes.resize(count);
    for (VectorSubShape& sub : shape->subshapes) {
        if (!ReadSubShape(r, f, &sub)) return false;
    }
    // The summary counts over the meshes, so it has to wait until every subshape is in place.
    VectorShape_Summarise(shape);
    return true;
}

// The header words and streams of the collision masks. The streams are bare pointers that this
// struct does not own, so the bytes must stay alive until FinishSprite has decoded them.
struct MaskStreams {
    uint32_t count = 0, width = 0, height = 0;
    std::vector<const uint8_t*> streams;
    std::vector<size_t> sizes;
};

// Expects count to be set already. Each mask has at least its length word, which bounds the loop;
// streams and sizes grow together, so entry i of one belongs to entry i of the other.
bool ReadMaskStreams(VectorReader& r, MaskStreams* m) {
    if (!r.Room(m->count, 1, "collision masks")) return false;
    for (uint32_t i = 0; i < m->count; ++i) {
        uint32_t length = 0;
        const uint8_t* bytes = nullptr;
        if (!r.U32(&length, "collision mask length") || !r.Bytes(length, &bytes, "collision mask")) return false;
        m->streams.push_back(bytes);
        m->sizes.push_back(length);
    }
    return true;
}

int32_t Truncated(float v) { return Real_ClampToInt32(double(v)); }

// Steps 5 to 7 shared by both readers, given the box the data spans and the
// size to take when there are no masks. The masks are decoded over the
// sprite's box, so the box is set first.
bool FinishSprite(CSprite& s, VectorReader& r, const MaskStreams& masks, const VectorBounds& box, int32_t noMaskWidth,
                  int32_t noMaskHeight, int32_t originX, int32_t originY, const void* companion) {
    if (masks.count > 0) {
        // The clamp keeps the signed size from turning negative: a stored 0x80000000 becomes
        // 0x7FFFFFFF.
        s.width = int32_t(std::min<uint32_t>(masks.width, 0x7FFFFFFF));
        s.height = int32_t(std::min<uint32_t>(masks.height, 0x7FFFFFFF));
        if (!s.fromGameData) s.collisionKind = 1;
    } else {
        s.width = noMaskWidth;
        s.height = noMaskHeight;
        if (!s.fromGameData) s.collisionKind = 0;
    }
    // A sprite from game data keeps the box, origin and collision kind it already has; only other
    // sprites take them from the vector data and the arguments. Code after this step must
    // therefore read the members, not the parameters.
    if (!s.fromGameData) {
        s.bboxMode = 0;
        s.preload = 1;
        s.bboxLeft = box.xmin;
        s.bboxRight = box.xmax;
        s.bboxTop = box.ymin;
        s.bboxBottom = box.ymax;
        s.originX = originX;
        s.originY = originY;
    }
    s.transparent = 1;
    // Game data can carry masks while its collision kind is not 1. The streams have then been read
    // past but are not decoded, and nothing is charged for them.
    if (masks.count > 0 && s.collisionKind == 1) {
        const MaskLayout layout = Mask_Layout(s.bboxLeft, s.bboxTop, s.bboxRight, s.bboxBottom);
        // For a box of 1000 rows at 125 bytes a row, 100 masks take 12,500,000 bytes and cost
        // 12207 units, while 300 masks take 37,500,000 and fail against the cap of 33,554,432.
        // Both tests come before the decoding call so that the memory is paid for first.
        const uint64_t bytes = uint64_t(layout.rows) * uint64_t(layout.rowBytes) * masks.count;
        if (bytes > kMostMaskBytes) {
            return r.View().Fail("%u collision masks over the box take %llu bytes", masks.count,
                                 (unsigned long long)bytes);
        }
        if (!r.Charge(bytes / kMaskBytesPerUnit, "collision masks")) return false;
        s.MasksFromRunLengths(masks.streams.data(), masks.sizes.data(), companion, int32_t(masks.count));
    }
    return true;
}

// The largest distance from the origin to a corner of the bounds.
double FarthestCorner(const VectorBounds& b, int32_t originX, int32_t originY) {
    double far = 0;
    // For bounds 0 to 30 by 0 to 40, an origin at (0, 0) gives 50 and one at the centre (15, 20)
    // gives 25. A corner that is not a number fails the comparison in std::max and leaves the
    // result as it was.
    for (float x : {b.xmin, b.xmax}) {
        for (float y : {b.ymin, b.ymax}) {
            const double dx = double(x) - originX, dy = double(y) - originY;
            far = std::max(far, std::sqrt(dx * dx + dy * dy));
        }
    }
    return far;
}

}  // namespace

// Both readers call this first, to drop earlier data, and again when they fail, so it has to cope
// with half-read contents: null shapes, null fills and items without a texture. Textures are
// released by hand before the containers are cleared, because the records hold only their ids and
// pointers.
void CSprite::FreeVectorData() {
    auto freeShape = [](VectorShape* shape) {
        if (!shape) return;
        for (VectorSubShape& sub : shape->subshapes) {
            for (auto& fill : sub.fills) {
                if (fill) VectorFill_FreeRamp(fill.get());
            }
        }
    };
    for (SWFItem& item : swfShapes) {
        freeShape(item.shape.get());
        if (item.bitmap.textureId >= 0) GR_Texture_Unload(item.bitmap.textureId);
    }
    swfShapes.clear();
    swfShapeCount = 0;
    swfData.reset();
    for (auto& shape : vectorFrames) freeShape(shape.get());
    vectorFrames.clear();
    vectorFrameCount = 0;
    vectorFrameMap.clear();
}

// Reads in stream order: JPEG tables, dictionary items, timeline header with the mask header
// inside it, frames, and last the mask streams. A false return leaves the sprite without vector
// data, as the old data is dropped at the start and a partial read is freed.
bool CSprite::ReadSWFData(const uint8_t* data, size_t size, uint64_t start, int32_t originX, int32_t originY,
                          LoadBudget* words, std::string* error) {
    FreeVectorData();
    if (!data) return false;
    VectorReader r(data, size, start, fromGameData ? "SPRT" : "vector file", words, error);
    uint32_t tablesLength = 0, version = 4, itemCount = 0;
    const uint8_t* tables = nullptr;
    if (!r.U32(&tablesLength, "JPEG tables length")) return false;
    // The top bit of the first word says that a version word follows; without it the version stays
    // 4. So 0x80000010 means 16 bytes of tables after a version word, and 0x10 means 16 bytes
    // straight away.
    if ((tablesLength & 0x80000000u) != 0) {
        tablesLength &= 0x7FFFFFFFu;
        if (!r.U32(&version, "SWF format version")) return false;
    }
    if (!r.Bytes(tablesLength, &tables, "JPEG tables") || !r.U32(&itemCount, "SWF item count") ||
        !r.Room(itemCount, 2, "SWF items")) {
        return false;
    }
    bool ok = true;
    // The dictionary gets its full size here and must not be resized during the read: format
    // points to the vector and firstById to its elements, and growing it would leave those
    // pointers dangling.
    swfShapes.resize(itemCount);
    swfShapeCount = int32_t(itemCount);
    IntHashMap<SWFItem> firstById;
    // Version 4 stores six counts per mesh, 5 stores eight, and 6 and up all ten; the page entry
    // word of gradients starts with 8. A version 7 block thus has ten counts and no page entry.
    const ShapeFormat format{version >= 8, version >= 6 ? 10u : version >= 5 ? 8u : 6u, true, &swfShapes, &firstById};
    for (SWFItem& item : swfShapes) {
        if (!r.U32(&item.kind, "SWF item kind") || !r.U32(&item.id, "SWF item id")) {
            ok = false;
            break;
        }
        if (item.kind == SWF_ITEM_SHAPE) {
            item.shape = std::make_unique<VectorShape>();
            // Shape bounds keep their twips, while the timeline, frame and display item bounds
            // below are scaled to pixels.
            ok = ReadBounds(r, &item.shape->bounds, 1.0f, "shape bounds") && ReadSubShapes(r, format, item.shape.get());
        } else if (item.kind == SWF_ITEM_BITMAP) {
            uint32_t kind = 0, w = 0, h = 0;
            ok = r.U32(&kind, "bitmap kind") && r.U32(&w, "bitmap width") && r.U32(&h, "bitmap height");
            item.bitmap.width = int32_t(std::min<uint32_t>(w, 0x7FFFFFFF));
            item.bitmap.height = int32_t(std::min<uint32_t>(h, 0x7FFFFFFF));
            // From version 8 the item only names a page entry; before that it carries its own
            // encoded data, which is decoded here.
            if (ok && version >= 8) {
                ok = r.S32(&item.bitmap.pageEntry, "bitmap page entry");
            } else if (ok) {
                uint32_t lengths[3] = {};
                const uint8_t* blob = nullptr;
                // The lengths are added in 64 bits, so three large values cannot wrap to a small
                // sum that passes the reader's check.
                ok = r.U32(&lengths[0], "bitmap data length") && r.U32(&lengths[1], "bitmap data length") &&
                     r.U32(&lengths[2], "bitmap data length") &&
                     r.Bytes(uint64_t(lengths[0]) + lengths[1] + lengths[2], &blob, "bitmap data");
                if (ok) {
                    // The three blobs lie back to back: with lengths 100, 20 and 5 they start at
                    // bytes 0, 100 and 120.
                    const uint8_t* const blobs[3] = {blob, blob + lengths[0], blob + lengths[0] + lengths[1]};
                    std::string problem;
                    ok = DecodeSWFBitmap(&item, kind, item.bitmap.width, item.bitmap.height, blobs, lengths, tables,
                                         tablesLength, words, &problem);
                    if (!ok) r.View().Fail("bitmap item %u: %s", item.id, problem.c_str());
                }
            }
        }
        if (!ok) break;
        // With duplicate ids the first item wins. An item is entered only after it has been read
        // in full, so a shape can never find itself or a later item.
        if (!firstById.Find(int32_t(item.id))) firstById.Insert(int32_t(item.id), &item);
    }
    // The timeline is built apart from the sprite and handed over only once the frames and mask
    // streams have been read.
    auto timeline = std::make_unique<SWFTimeline>();
    uint32_t timelineFrames = 0;
    MaskStreams masks;
    ok = ok && r.U32(&timeline->header, "timeline") && r.U32(&timelineFrames, "timeline frame count") &&
         ReadBounds(r, &timeline->bounds, 0.05f, "timeline bounds") && r.U32(&masks.count, "mask count") &&
         r.U32(&masks.width, "mask width") && r.U32(&masks.height, "mask height") &&
         r.Room(timelineFrames, 5, "timeline frames");
    if (ok) {
        timeline->frameCount = int32_t(timelineFrames);
        timeline->frames.resize(timelineFrames);
    }
    for (uint32_t fi = 0; ok && fi < timelineFrames; ++fi) {
        SWFFrame& frame = timeline->frames[fi];
        uint32_t itemCountInFrame = 0;
        // A display item takes 25 words: 4 for kind, index, depth and clip depth, 8 for the
        // colours, 4 for the bounds, 6 for the matrix and 3 skipped. This figure must change along
        // with the reads below.
        ok = r.U32(&itemCountInFrame, "frame item count") && ReadBounds(r, &frame.bounds, 0.05f, "frame bounds") &&
             r.Room(itemCountInFrame, 25, "display items");
        if (!ok) break;
        frame.items.resize(itemCountInFrame);
        for (SWFDisplayItem& d : frame.items) {
            int32_t mul[4] = {}, add[4] = {};
            ok = r.U32(&d.kind, "display item") && r.S32(&d.dictionaryIndex, "display item") &&
                 r.S32(&d.depth, "display item") && r.S32(&d.clipDepth, "display item");
            for (int i = 0; ok && i < 4; ++i) ok = r.S32(&mul[i], "display item colour");
            for (int i = 0; ok && i < 4; ++i) ok = r.S32(&add[i], "display item colour");
            ok = ok && ReadBounds(r, &d.bounds, 0.05f, "display item bounds") &&
                 ReadMatrix(r, &d.matrix, "display item matrix") && r.Skip(3, "display item");
            if (!ok) break;
            // Stored for colour bytes 2, 1, 0, 3.
            static constexpr int kByteOf[4] = {2, 1, 0, 3};
            // Stored multipliers 10, 20, 30, 40 end up as 30, 20, 10, 40; the added values are
            // reordered the same way.
            for (int i = 0; i < 4; ++i) {
                d.colourMultiply[kByteOf[i]] = mul[i];
                d.colourAdd[kByteOf[i]] = add[i];
            }
            // An item naming no dictionary entry draws nothing.
            if (d.dictionaryIndex < 0 || d.dictionaryIndex >= swfShapeCount) d.kind = 0;
        }
    }
    // The mask count was read ahead of the frames, but the streams themselves follow the last
    // frame.
    ok = ok && ReadMaskStreams(r, &masks);
    if (!ok) {
        FreeVectorData();
        return false;
    }
    // The move has to come before FinishSprite, which is given the timeline's address from
    // swfData.
    swfData = std::move(timeline);
    const VectorBounds& b = swfData->bounds;
    // Without masks the size is the far edge of the bounds, not their extent: bounds from 5 to 105
    // give a width of 105.
    if (!FinishSprite(*this, r, masks, b, Truncated(b.xmax), Truncated(b.ymax), originX, originY, swfData.get())) {
        FreeVectorData();
        return false;
    }
    frameCount = swfData->frameCount;
    // The radius uses the sprite's own box and origin, which for game data may differ from the
    // timeline bounds and the arguments. The parameters hide the origin members, hence the
    // explicit this.
    const VectorBounds box{bboxLeft, bboxRight, bboxTop, bboxBottom};
    cullRadius = Real_ClampToInt32(FarthestCorner(box, this->originX, this->originY));
    return true;
}

// From version 4 the block starts with a map from frames to shapes, so several frames can share
// one shape. Older blocks hold one shape and get a map of one frame to shape 0.
bool CSprite::ReadVectorData(const uint8_t* data, size_t size, uint64_t start, int32_t originX, int32_t originY,
                             uint32_t version, LoadBudget* words, std::string* error) {
    FreeVectorData();
    if (!data) return false;
    VectorReader r(data, size, start, "SPRT", words, error);
    uint32_t mapFrames = 1, shapes = 1;
    bool ok = true;
    if (version >= 4) {
        ok = r.U32(&mapFrames, "vector frame count") && r.Room(mapFrames, 1, "vector frame map");
        if (ok) vectorFrameMap.resize(mapFrames);
        // Entries are stored as read; DrawVectorFrame tests each against the shape list and draws
        // nothing for one outside it.
        for (int32_t& m : vectorFrameMap) {
            if (!(ok = ok && r.S32(&m, "vector frame map"))) break;
        }
        ok = ok && r.U32(&shapes, "vector shape count");
    } else {
        vectorFrameMap.assign(1, 0);
    }
    // Six words is the least a shape takes: one skipped word, four bounds and the subshape count.
    ok = ok && r.Room(shapes, 6, "vector shapes");
    if (ok) vectorFrames.resize(shapes);
    // The layout does not vary with the version: page entry words, ten counts, no ramps made at
    // load and no dictionary.
    const ShapeFormat format{true, 10, false, nullptr, nullptr};
    for (auto& shape : vectorFrames) {
        if (!ok) break;
        shape = std::make_unique<VectorShape>();
        ok = r.Skip(1, "vector shape") && ReadBounds(r, &shape->bounds, 1.0f, "vector shape bounds") &&
             ReadSubShapes(r, format, shape.get());
    }
    MaskStreams masks;
    ok = ok && r.U32(&masks.count, "mask count") && r.U32(&masks.width, "mask width") &&
         r.U32(&masks.height, "mask height") && ReadMaskStreams(r, &masks);
    if (!ok) {
        FreeVectorData();
        return false;
    }
    vectorFrameCount = int32_t(shapes);
    frameCount = int32_t(mapFrames);
    // The box is the union of the shapes' bounds; without masks the size is
    // the largest shape's.
    VectorBounds box;
    // Size and box are measured differently: shapes spanning 0 to 10 and 20 to 50 give a box from
    // 0 to 50 but a width of 30.
    float widest = 0, tallest = 0;
    double far = 0;
    for (size_t i = 0; i < vectorFrames.size(); ++i) {
        const VectorBounds& b = vectorFrames[i]->bounds;
        // The first shape replaces the default box, whose zeros would otherwise pull the point (0,
        // 0) into the union.
        if (i == 0) {
            box = b;
        } else {
            box.xmin = std::min(box.xmin, b.xmin);
            box.ymin = std::min(box.ymin, b.ymin);
            box.xmax = std::max(box.xmax, b.xmax);
            box.ymax = std::max(box.ymax, b.ymax);
        }
        widest = std::max(widest, b.xmax - b.xmin);
        tallest = std::max(tallest, b.ymax - b.ymin);
    }
    if (!FinishSprite(*this, r, masks, box, Truncated(widest), Truncated(tallest), originX, originY, this)) {
        FreeVectorData();
        return false;
    }
    // Measured shape by shape, as a corner of the union may belong to no shape. With the origin at
    // (0, 0), shapes of 10 by 100 and 100 by 10 from that point reach about 100.5, rounded up to
    // 101, where the union's corner would give 141.4.
    for (const auto& shape : vectorFrames) far = std::max(far, FarthestCorner(shape->bounds, this->originX, this->originY));
    cullRadius = Real_ClampToInt32(std::ceil(far));
    return true;
}
