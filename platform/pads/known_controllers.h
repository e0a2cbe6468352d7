// The known-controller table: controllers by vendor and product id with
// their kind. Kinds 31 (the Xbox 360 family) and 32 (the Xbox One family)
// are read as XInput pads; the other rows change nothing.
#pragma once

#include <cstdint>

constexpr int32_t PADS_KIND_XBOX360 = 31;
constexpr int32_t PADS_KIND_XBOXONE = 32;

struct KnownController {
    // Vendor id in the high 16 bits, product id in the low 16 bits.
    uint32_t id;
    int32_t kind;
};

// The kind of the first row for the ids, or 0 when none matches.
int32_t KnownController_Kind(uint16_t vendor, uint16_t product);
// True for a row of kind 31 or 32.
bool KnownController_IsXInput(uint16_t vendor, uint16_t product);
