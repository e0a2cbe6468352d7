// Builders of small test images in memory: libpng's, giflib's and libjpeg's
// writers, and the runner's own format with bzip2 packing.
#include "image_test_util.h"

#include <bzlib.h>
#include <zlib.h>
#include <gif_lib.h>
#include <png.h>

#include <cstdio>
#include <csetjmp>
// clang-format off: jpeglib.h needs the size_t and FILE of cstdio first.
#include <jpeglib.h>
// clang-format on

#include <gtest/gtest.h>

namespace image_test {

namespace {

// Turns small specs into encoded images held in a byte vector. The PNG and GIF builders hand their
// library a callback that appends to the vector, the JPEG builder lets libjpeg allocate a buffer
// and copies it, and the runner's own format is put together by hand with little-endian helpers.
// Specs are mostly passed on unchecked, so the caller must supply sample arrays that match the
// sizes. Libpng and giflib open failures are reported as test failures and give an empty vector.
void WriteToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Given no flush function, libpng would fall back to one that treats the io pointer as a FILE, and
// here that pointer is a vector.
void FlushNothing(png_structp) {}

// giflib takes any return value other than length as a write error.
int WriteGIFData(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// Drops alpha, which GIF colour maps lack. An empty list gives null, meaning no map. giflib copies
// the entries, so the local vector may go, and the caller frees the map.
ColorMapObject* MakeMap(const std::vector<RGBA>& colours) {
    if (colours.empty()) return nullptr;
    std::vector<GifColorType> entries;
    for (const RGBA& c : colours) entries.push_back({c.r, c.g, c.b});
    return GifMakeMapObject(int(entries.size()), entries.data());
}

void PutLE16(Bytes& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Low half first: 0x12345678 is written as 78 56 34 12.
void PutLE32(Bytes& out, uint32_t v) {
    PutLE16(out, uint16_t(v));
    PutLE16(out, uint16_t(v >> 16));
}

}  // namespace

Bytes MakePNG(const PNGSpec& spec) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point, so it has to be set before the writing
    // calls below.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write the test image";
        return {};
    }
    png_set_write_fn(png, &out, WriteToVector, FlushNothing);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colourType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Takes whole triples and ignores a remainder: 7 bytes give 2 entries.
    for (size_t i = 0; i + 2 < spec.palette.size(); i += 3) {
        palette.push_back({spec.palette[i], spec.palette[i + 1], spec.palette[i + 2]});
    }
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    // The list may be shorter than the palette; PNG treats the entries past its end as opaque.
    if (!spec.paletteAlpha.empty()) {
        png_set_tRNS(png, info, spec.paletteAlpha.data(), int(spec.paletteAlpha.size()), nullptr);
    }
    if (!spec.transparentColour.empty()) {
        png_color_16 colour{};
        // One sample means grey; any other count is read as RGB and so needs at least three.
        if (spec.transparentColour.size() == 1) {
            colour.gray = spec.transparentColour[0];
        } else {
            colour.red = spec.transparentColour[0];
            colour.green = spec.transparentColour[1];
            colour.blue = spec.transparentColour[2];
        }
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    // Writes the header chunks, so the palette and transparency must be set by now.
    png_write_info(png, info);
    // The row length comes from the data and not from the colour type, which also suits packed
    // depths: 24 bytes over 3 rows are 8 a row. The height must not be 0.
    const size_t rowBytes = spec.rows.size() / size_t(spec.height);
    std::vector<png_bytep> rows;
    for (int y = 0; y < spec.height; ++y) rows.push_back(const_cast<png_bytep>(spec.rows.data() + y * rowBytes));
    // Takes the full image even when interlaced; libpng makes the Adam7 passes itself.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes MakeRGBAPNG(int width, int height, const std::vector<RGBA>& pixels) {
    PNGSpec spec;
    spec.width = width;
    spec.height = height;
    spec.rows.resize(pixels.size() * 4);
    // RGBA is four bytes in channel order, the same layout as the spec's default 8-bit RGBA rows.
    std::memcpy(spec.rows.data(), pixels.data(), spec.rows.size());
    return MakePNG(spec);
}

Bytes MakeGIF(const GIFSpec& spec) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteGIFData, &error);
    if (!gif) {
        ADD_FAILURE() << "giflib could not open a writer";
        return {};
    }
    // Selects GIF89a, the version that defines the graphic control block written below.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = MakeMap(spec.globalMap);
    ColorMapObject* local = MakeMap(spec.localMap);
    EGifPutScreenDesc(gif, spec.screenWidth, spec.screenHeight, 8, spec.background, global);
    for (int image = 0; image < spec.imageCount; ++image) {
        if (spec.transparent >= 0) {
            // The flag byte 1 says a transparent index is present, the next two bytes are a zero
            // delay, and the last is the index. The block applies to the image that follows, so it
            // goes before the descriptor.
            const GifByteType control[4] = {1, 0, 0, GifByteType(spec.transparent)};
            EGifPutExtension(gif, 0xF9, 4, control);
        }
        EGifPutImageDesc(gif, spec.left, spec.top, spec.width, spec.height, spec.interlaced, local);
        // An interlaced image is written in pass order.
        std::vector<int> order;
        // With 8 rows the passes give 0, then 4, then 2 and 6, then 1, 3, 5 and 7. giflib stores
        // lines in the order they arrive, so the reordering has to happen here.
        const int start[4] = {0, 4, 2, 1};
        const int step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < (spec.interlaced ? 4 : 1); ++pass) {
            for (int y = spec.interlaced ? start[pass] : 0; y < spec.height; y += spec.interlaced ? step[pass] : 1) {
                order.push_back(y);
            }
        }
        for (int y : order) {
            EGifPutLine(gif, const_cast<GifPixelType*>(spec.indices.data() + size_t(y) * spec.width), spec.width);
        }
    }
    // Writes the trailer and frees the writer, so out is complete only after this call.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(global);
    GifFreeMapObject(local);
    return out;
}

Bytes MakeJPEG(int width, int height, int components, const Bytes& samples) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer, libjpeg allocates and grows one itself; it is released with free below.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    // The defaults depend on the input colour space, so that is set first; they also reset the
    // quality, so that is set after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // next_scanline moves on with each row written: row 1 of a 16-pixel CMYK image starts at
        // byte 64.
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + size_t(cinfo.next_scanline) * width * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    free(buffer);
    return out;
}

Bytes MakeFioq(uint16_t width, uint16_t height, const Bytes& ops) {
    Bytes out = {'f', 'i', 'o', 'q'};
    PutLE16(out, width);
    PutLE16(out, height);
    // The size field stays 0 here; MakePacked fills it. The ops go in unchecked, so broken streams
    // can be built.
    PutLE32(out, 0);
    out.insert(out.end(), ops.begin(), ops.end());
    return out;
}

Bytes MakePacked(uint16_t width, uint16_t height, const Bytes& inner, int64_t declaredSize) {
    // bzip2 can need 1% more than the input plus 600 bytes; the extra 100 covers the division's
    // rounding down. 1000 bytes get room for 1710.
    Bytes packed(inner.size() + inner.size() / 100 + 700);
    unsigned int packedSize = unsigned(packed.size());
    const int result = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(packed.data()), &packedSize,
                                                const_cast<char*>(reinterpret_cast<const char*>(inner.data())),
                                                unsigned(inner.size()), 9, 0, 0);
    EXPECT_EQ(result, BZ_OK);
    Bytes out = {'2', 'z', 'o', 'q'};
    PutLE16(out, width);
    PutLE16(out, height);
    // Any value from 0 up is written as given, even if it contradicts inner, so a false size can
    // be tested.
    PutLE32(out, uint32_t(declaredSize >= 0 ? declaredSize : int64_t(inner.size())));
    // packedSize went in as the capacity and came back as the length used; the slack after it is
    // left out.
    out.insert(out.end(), packed.begin(), packed.begin() + packedSize);
    return out;
}

Bytes Zlib(const Bytes& bytes) {
    uLongf size = compressBound(uLong(bytes.size()));
    Bytes out(size);
    // size is the capacity going in and the stream's length coming out, hence the resize.
    compress(out.data(), &size, bytes.data(), uLong(bytes.size()));
    out.resize(size);
    return out;
}

}  // namespace image_test
