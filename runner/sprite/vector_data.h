// The records of vector sprites: pre-tessellated shapes (subshapes, fills,
// meshes with their fill, outline and anti-aliasing arrays), the dictionary
// and timeline of SWF vector sprites, the shape summary the drawing sizes
// its vertex blocks by, and the gradient colours and ramps. The readers that
// fill them are CSprite::ReadSWFData and CSprite::ReadVectorData
// (vector_read.cpp). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LoadBudget;
struct GPUTexture;
struct VectorCacheMap;

// A stored 2D matrix (a, b, c, d, e, f: x' = a x + b y + c, y' = d x + e y + f)
// held as a 4 x 4 matrix for row vectors, row-major.
struct VectorMatrix {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
VectorMatrix VectorMatrix_FromSix(const float six[6]);

// Rectangle bounds in the order they are stored.
struct VectorBounds {
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
};

struct VectorPoint {
    float x = 0, y = 0;
};
struct VectorEdge {
    uint16_t i0 = 0, i1 = 0;
};
struct VectorTriangle {
    uint16_t i0 = 0, i1 = 0, i2 = 0;
};

// Fill kinds.
constexpr uint32_t VECTOR_FILL_SOLID = 1;
constexpr uint32_t VECTOR_FILL_GRADIENT = 2;
constexpr uint32_t VECTOR_FILL_BITMAP = 3;
// Gradient kinds that get a ramp texture.
constexpr uint32_t VECTOR_GRADIENT_LINEAR = 0;
constexpr uint32_t VECTOR_GRADIENT_RADIAL = 1;

struct VectorGradientStop {
    uint32_t ratio = 0;   // 0 .. 255
    uint32_t colour = 0;  // vertex colour layout: byte 0 red .. byte 3 alpha
};

// One fill of a subshape; which fields count depends on the kind.
struct VectorFill {
    uint32_t kind = 0;
    // Solid.
    uint32_t colour = 0;
    // Gradient.
    uint32_t gradientKind = 0;
    int32_t pageEntry = -1;  // index into the sprite's frames holding the ramp
    int32_t stopCount = 0;
    std::vector<VectorGradientStop> stops;
    int32_t rampTextureId = -1;
    GPUTexture* rampTexture = nullptr;
    // Bitmap.
    uint32_t fillMode = 0;
    uint32_t bitmapId = 0;
    int32_t dictionaryIndex = -1;  // swfShapes index of the bitmap item, -1 none
    // Gradient and bitmap.
    VectorMatrix matrix;
};

// The pieces of one subshape drawn with one fill and one line colour.
struct VectorMesh {
    uint32_t reserved = 0;
    int32_t fill = -1;  // index into the subshape's fills, -1 none
    int32_t line = -1;  // index into the subshape's line colours, -1 none
    std::vector<VectorPoint> A;     // fill vertices
    std::vector<uint32_t> B;        // baked colour per fill vertex, or empty
    std::vector<VectorEdge> C;      // kept, unused by drawing
    std::vector<VectorTriangle> D;  // fill triangles into A
    std::vector<VectorPoint> E;     // outline vertices
    std::vector<VectorTriangle> F;  // outline triangles into E
    std::vector<VectorEdge> G;      // anti-aliasing edges of the fill, into A
    std::vector<VectorPoint> H;     // anti-aliasing offset per vertex of A
    std::vector<VectorEdge> I;      // anti-aliasing edges of the outline, into E
    std::vector<VectorPoint> J;     // anti-aliasing offset per vertex of E
};

struct VectorSubShape {
    std::vector<VectorMesh> meshes;
    std::vector<std::unique_ptr<VectorFill>> fills;  // null for an unknown kind
    std::vector<uint32_t> lineColours;
};

// A shape stays where it was made: the drawing cache's keys name it by its
// address, and freeing it takes its entries out of the cache.
struct VectorShape {
    VectorShape() = default;
    ~VectorShape();
    VectorShape(const VectorShape&) = delete;
    VectorShape& operator=(const VectorShape&) = delete;

    std::vector<VectorSubShape> subshapes;
    VectorBounds bounds;  // SWF: twips; vector sprites: pixels
    uint32_t fillVertexCount = 0;
    uint32_t totalVertexCount = 0;
    bool textured = false;
    VectorCacheMap* cacheMap = nullptr;  // the drawing cache's map, null until drawn
};

// SWF dictionary item kinds.
constexpr uint32_t SWF_ITEM_SHAPE = 1;
constexpr uint32_t SWF_ITEM_BITMAP = 2;

struct SWFBitmap {
    int32_t textureId = -1;
    GPUTexture* texture = nullptr;
    int32_t pageEntry = -1;  // index into the sprite's frames, -1 none
    int32_t width = 0, height = 0;
};

struct SWFItem {
    uint32_t kind = 0;
    uint32_t id = 0;
    std::unique_ptr<VectorShape> shape;  // shape items
    SWFBitmap bitmap;                    // bitmap items
};

struct SWFDisplayItem {
    uint32_t kind = 0;  // 0 draws nothing
    int32_t dictionaryIndex = -1;
    int32_t depth = 0;
    int32_t clipDepth = 0;  // above 0: a clip for the items up to that depth
    int32_t colourMultiply[4] = {256, 256, 256, 256};  // colour bytes 0 .. 3
    int32_t colourAdd[4] = {0, 0, 0, 0};
    VectorBounds bounds;  // pixels
    VectorMatrix matrix;  // twips
};

struct SWFFrame {
    std::vector<SWFDisplayItem> items;
    VectorBounds bounds;  // pixels
};

struct SWFTimeline {
    std::vector<SWFFrame> frames;
    uint32_t header = 0;
    VectorBounds bounds;  // pixels
    int32_t frameCount = 0;
};

// Sets the shape's fill and total vertex counts and its textured flag from
// its meshes (run after each shape is read).
void VectorShape_Summarise(VectorShape* shape);
// The gradient's colour at a position 0 .. 255 (clamped): the stops'
// colours blended with integer weights; 0 without stops.
uint32_t VectorFill_GradientColour(const VectorFill& fill, int32_t position);
// The texels of a gradient fill's ramp (vertex colour layout): 256 x 1 for
// a linear gradient, 64 x 64 for a radial one, none for other kinds.
std::vector<uint32_t> VectorFill_RampTexels(const VectorFill& fill, int32_t* width, int32_t* height);
// Makes the ramp texture of a linear (256 x 1) or radial (64 x 64) gradient
// fill; other kinds get none.
void VectorFill_MakeRamp(VectorFill* fill);
// Unloads the fill's ramp texture.
void VectorFill_FreeRamp(VectorFill* fill);

// The pixels a SWF bitmap of a kind decodes to (width x height RGBA, rows
// top to bottom), from its three blobs (colour data, second, third) and the
// shared JPEG tables that go before kind 0's colour data. A decoder that
// fails, or a kind above 9, gives no pixels. The pixels an encoded image
// announces are charged to budget (null: not charged) before decoding.
// False (with the reason in problem) only for data that contradicts itself
// or asks too much: a palette index past the palette, an alpha plane
// larger than the image, an image larger than the budget pays for.
struct SWFBitmapPixels {
    std::vector<uint8_t> rgba;
    int32_t width = 0, height = 0;
};
bool SWFBitmap_Decode(uint32_t kind, int32_t width, int32_t height, const uint8_t* const blobs[3],
                      const uint32_t lengths[3], const uint8_t* tables, uint32_t tablesLength, LoadBudget* budget,
                      SWFBitmapPixels* out, std::string* problem);
