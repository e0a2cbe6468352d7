// The GUIDs backends hand out: an instance GUID carrying a backend's own
// device number with its tag, and the product GUID in the PIDVID form.
#pragma once

#include <cstdint>
#include <cstring>

inline void Pads_PutLe32(uint8_t* out, uint32_t value) {
    for (int32_t i = 0; i < 4; ++i) out[i] = uint8_t(value >> (8 * i));
}

inline uint32_t Pads_GetLe32(const uint8_t* in) {
    uint32_t value = 0;
    for (int32_t i = 0; i < 4; ++i) value |= uint32_t(in[i]) << (8 * i);
    return value;
}

// Vendor in the low word and product in the high word of the first four
// bytes, "PIDVID" in the last six.
inline void Pads_ProductGuid(uint16_t vendor, uint16_t product, uint8_t out[16]) {
    std::memset(out, 0, 16);
    Pads_PutLe32(out, uint32_t(vendor) | (uint32_t(product) << 16));
    std::memcpy(out + 10, "PIDVID", 6);
}
