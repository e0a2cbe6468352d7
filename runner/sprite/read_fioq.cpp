// Decoder of the runner's QOI-style format and its bzip2-packed form. Every
// read of the op stream is bounded by the stream's length, and the unpacked
// size of a packed image is bounded by what its pixels could ever need.
#include "runner/sprite/read_fioq.h"

#include <bzlib.h>

#include <algorithm>
#include <cstring>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"

namespace {

// Bytes 0-3 hold the magic, 4-5 the width, 6-7 the height and, in a "2zoq" blob, 8-11 the unpacked
// size, all little-endian. Bytes 8-11 of a plain "fioq" header are not read.
constexpr size_t kHeaderSize = 12;
// The longest op (1111rgba with all four channels) is 5 bytes for one pixel.
constexpr uint64_t kMaxOpBytesPerPixel = 5;
// Room for an end marker or padding after the last op of a packed image.
constexpr uint64_t kMaxTrailingBytes = 256;
// The most pixels one op byte can write: a long run of 8224 pixels in 2 bytes.
constexpr uint64_t kMaxPixelsPerOpByte = 4112;

// DecodeOps copies this struct straight into the output, so its field order is the byte order of
// the pixels handed out.
struct Pixel {
    uint8_t r, g, b, a;
};

uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Each byte is widened before its shift, so a top byte of 0x80 or more never reaches the sign bit
// of an int.
uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool HasMagic(const uint8_t* p, const char* magic) { return std::memcmp(p, magic, 4) == 0; }

// The low bits of value as a two's-complement number.
int32_t Sext(uint32_t value, int bits) {
    // Bits above the field are masked off here, so callers shift without masking. Sext(0x1F, 5)
    // gives 31 - 32 = -1, and Sext(0x0F, 5) gives 15.
    const uint32_t field = value & ((1u << bits) - 1);
    return (field & (1u << (bits - 1))) ? int32_t(field) - (1 << bits) : int32_t(field);
}

// The sum wraps modulo 256: 250 plus 10 gives 4.
uint8_t Add(uint8_t channel, int32_t delta) { return uint8_t(channel + delta); }

bool Fail(const char* why) {
    Log_Write(LogLevel::Warning, "image", "ReadFioq :: %s", why);
    return false;
}

// Applies the op stream until total pixels are written into out.
bool DecodeOps(const uint8_t* ops, size_t length, uint8_t* out, size_t total) {
    // Differences in the first op count from opaque black. This start pixel is not put in the
    // index, whose slots all begin as (0, 0, 0, 0).
    Pixel current{0, 0, 0, 255};
    Pixel index[64] = {};
    size_t written = 0;
    size_t pos = 0;
    while (written < total) {
        if (pos >= length) return Fail("the op stream ends before the last pixel");
        const uint8_t b = ops[pos++];
        // Operand bytes still available after the op byte; each longer op checks this before it
        // reads on.
        const size_t left = length - pos;
        size_t count = 1;
        bool remember = true;
        if (b < 0x40) {
            current = index[b];
            remember = false;
        } else if (b < 0x60) {
            // Short run of the current pixel: 0x40 writes 1 pixel, 0x5F writes 32.
            count = size_t(b & 31) + 1;
            remember = false;
        } else if (b < 0x80) {
            if (left < 1) return Fail("a long run is cut short");
            // Long runs start where short ones stop: 0x60 0x00 writes 33 pixels, 0x7F 0xFF writes
            // 31 * 256 + 255 + 33 = 8224.
            count = (size_t(b & 31) * 256 + ops[pos++]) + 32 + 1;
            remember = false;
        } else if (b < 0xC0) {
            // Three 2-bit differences from -2 to 1, alpha unchanged: 0x9C is 10 01 11 00, so red
            // +1, green -1, blue 0.
            current.r = Add(current.r, Sext(b >> 4, 2));
            current.g = Add(current.g, Sext(b >> 2, 2));
            current.b = Add(current.b, Sext(b, 2));
        } else if (b < 0xE0) {
            if (left < 1) return Fail("a 2-byte difference is cut short");
            const uint8_t c = ops[pos++];
            // Red has 5 bits (-16 to 15), green and blue 4 bits each (-8 to 7).
            current.r = Add(current.r, Sext(b, 5));
            current.g = Add(current.g, Sext(c >> 4, 4));
            current.b = Add(current.b, Sext(c, 4));
        } else if (b < 0xF0) {
            if (left < 2) return Fail("a 3-byte difference is cut short");
            // The low 20 of these 24 bits are four 5-bit differences; red straddles the first two
            // bytes.
            const uint32_t l = uint32_t(b) << 16 | uint32_t(ops[pos]) << 8 | ops[pos + 1];
            pos += 2;
            current.r = Add(current.r, Sext(l >> 15, 5));
            current.g = Add(current.g, Sext(l >> 10, 5));
            current.b = Add(current.b, Sext(l >> 5, 5));
            current.a = Add(current.a, Sext(l, 5));
        } else {
            uint8_t* channels[4] = {&current.r, &current.g, &current.b, &current.a};
            const size_t needed = size_t(__builtin_popcount(b & 15u));
            if (left < needed) return Fail("a channel op is cut short");
            // Bit 3 stands for red down to bit 0 for alpha, with the new values in that order.
            // 0xF9 is followed by a red and an alpha byte; 0xF0 has none and repeats the pixel.
            for (int bit = 3; bit >= 0; --bit) {
                if (b & (1u << bit)) *channels[3 - bit] = ops[pos++];
            }
        }
        // The slot is the XOR of the four channels, low 6 bits; a later pixel with the same hash
        // replaces the earlier one. Opaque black goes to slot 63.
        if (remember) index[(current.r ^ current.g ^ current.b ^ current.a) & 63] = current;
        // A run reaching past the last pixel is cut, not refused, which keeps the copy inside out.
        count = std::min(count, total - written);
        for (size_t i = 0; i < count; ++i) std::memcpy(out + (written + i) * 4, &current, 4);
        written += count;
    }
    return true;
}

// Unpacks the bzip2 stream of a "2zoq" blob into a new block; null on failure.
uint8_t* Unpack(const uint8_t* blob, size_t size, uint64_t pixelCount, size_t* unpackedSize) {
    const uint32_t declared = ReadU32(blob + 8);
    // For 64 x 64 pixels this is 12 + 20480 + 256 = 20748 bytes. The check comes before the
    // allocation, so a false size cannot claim a huge block.
    const uint64_t most = kHeaderSize + kMaxOpBytesPerPixel * pixelCount + kMaxTrailingBytes;
    if (declared < kHeaderSize || declared > most) {
        Fail("the unpacked size in the header does not fit the image");
        return nullptr;
    }
    // bzip2 takes the length as an unsigned int, so a larger one would be truncated by the cast
    // below. The caller has already ensured size is at least kHeaderSize.
    if (size - kHeaderSize > UINT32_MAX) {
        Fail("the packed data is too large");
        return nullptr;
    }
    auto* unpacked = static_cast<uint8_t*>(MemoryManager_Alloc(declared, __FILE__, __LINE__, false));
    if (!unpacked) return nullptr;
    // Goes in as the block's capacity and comes back as the bytes really written, which may be
    // fewer than declared.
    unsigned int length = declared;
    const int result = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(unpacked), &length,
                                                  const_cast<char*>(reinterpret_cast<const char*>(blob + kHeaderSize)),
                                                  unsigned(size - kHeaderSize), 1, 0);
    if (result != BZ_OK) {
        MemoryManager_Free(unpacked);
        Log_Write(LogLevel::Warning, "image", "ReadFioq :: bzip2 unpacking failed (%d)", result);
        return nullptr;
    }
    *unpackedSize = length;
    return unpacked;
}

}  // namespace

// Only the outer header is looked at, so true does not promise that ReadFioq will succeed. On
// false, width and height stay untouched and nothing is logged here.
bool ReadFioq_GetSize(const void* blob, size_t size, int32_t* width, int32_t* height) {
    const auto* bytes = static_cast<const uint8_t*>(blob);
    if (!bytes || size < kHeaderSize || !(HasMagic(bytes, "fioq") || HasMagic(bytes, "2zoq"))) return false;
    const uint16_t w = ReadU16(bytes + 4);
    const uint16_t h = ReadU16(bytes + 6);
    if (!Image_SizeAllowed(w, h)) return false;
    *width = w;
    *height = h;
    return true;
}

void* ReadFioq(const void* blob, size_t size, int32_t* width, int32_t* height) {
    *width = -1;
    *height = -1;
    const auto* bytes = static_cast<const uint8_t*>(blob);
    if (!bytes || size < kHeaderSize) {
        Fail("the image is shorter than its 12-byte header");
        return nullptr;
    }
    const bool packed = HasMagic(bytes, "2zoq");
    if (!packed && !HasMagic(bytes, "fioq")) {
        Fail("not a fioq or 2zoq image");
        return nullptr;
    }
    const uint16_t outerWidth = ReadU16(bytes + 4);
    const uint16_t outerHeight = ReadU16(bytes + 6);
    if (!Image_SizeAllowed(outerWidth, outerHeight)) {
        Fail("the image has no pixels or is too large");
        return nullptr;
    }
    const uint64_t pixelCount = uint64_t(outerWidth) * outerHeight;
    const uint8_t* image = bytes;
    size_t imageSize = size;
    uint8_t* unpacked = nullptr;
    // From here image and imageSize describe a plain image, either the blob itself or the unpacked
    // block.
    if (packed) {
        unpacked = Unpack(bytes, size, pixelCount, &imageSize);
        if (!unpacked) return nullptr;
        image = unpacked;
    }
    uint8_t* pixels = nullptr;
    // The inner header must be a plain image of the outer size, so the block
    // allocated from the outer header is exactly what the ops fill.
    if (imageSize < kHeaderSize || !HasMagic(image, "fioq")) {
        Fail("the unpacked data is not a fioq image");
    } else if (ReadU16(image + 4) != outerWidth || ReadU16(image + 6) != outerHeight) {
        Fail("the unpacked image's size differs from the header's");
    } else if (pixelCount > kMaxPixelsPerOpByte * (imageSize - kHeaderSize)) {
        // Refuses before allocating: 1000 x 1000 pixels need at least 244 op bytes, as 243 * 4112
        // is only 999216.
        Fail("the op stream is too short for the image");
    } else {
        pixels = static_cast<uint8_t*>(MemoryManager_Alloc(size_t(pixelCount) * 4, __FILE__, __LINE__, true));
        if (pixels && !DecodeOps(image + kHeaderSize, imageSize - kHeaderSize, pixels, size_t(pixelCount))) {
            MemoryManager_Free(pixels);
            pixels = nullptr;
        }
    }
    // Must follow DecodeOps, which reads its ops from this block. All the branches above meet
    // here, so failures release it too.
    MemoryManager_Free(unpacked);
    if (pixels) {
        *width = outerWidth;
        *height = outerHeight;
    }
    return pixels;
}

bool ReadFioq_Async(const void* blob, size_t size, ImageDecodeCompletion completion, int64_t user,
                    int32_t taskToken, bool flag) {
    return ImageDecode_Post(ReadFioq_Job, blob, size, completion, user, taskToken, flag);
}

void ReadFioq_Job(void* job) {
    auto* record = static_cast<ImageDecodeJob*>(job);
    int32_t w = -1;
    int32_t h = -1;
    void* pixels = ReadFioq(record->blob, record->size, &w, &h);
    // Reached after a failed decode as well, then with null pixels and -1 for both sizes.
    ImageDecode_Finish(record, pixels, w, h);
}

void ReadFioq_Free(void* pixels) { MemoryManager_Free(pixels); }
