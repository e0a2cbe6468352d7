// The known-controller table: Xbox 360 and Xbox One family controllers by
// vendor and product id, and one row of another kind that has no effect.
#include "platform/pads/known_controllers.h"

#include <iterator>

namespace {

// Packs a vendor and product id into the one number that table rows are keyed by, vendor in the
// high half: Id(0x045E, 0x028E) is 0x045E028E. The rows and the lookup in KnownController_Kind
// both build their keys here, so the two must keep the same layout or no row would match. Both
// arguments must fit in 16 bits, as a wider product would spill into the vendor half. Being
// constexpr, it can be worked out at compile time for the rows.
constexpr uint32_t Id(uint32_t vendor, uint32_t product) { return (vendor << 16) | product; }

// The first matching row decides.
const KnownController kKnownControllers[] = {
    // Microsoft
    {Id(0x045E, 0x028E), PADS_KIND_XBOX360},  // Xbox 360 Controller
    {Id(0x045E, 0x028F), PADS_KIND_XBOX360},
    {Id(0x045E, 0x0291), PADS_KIND_XBOX360},  // wireless receiver
    {Id(0x045E, 0x02A1), PADS_KIND_XBOX360},
    {Id(0x045E, 0x0719), PADS_KIND_XBOX360},
    {Id(0x045E, 0x02D1), PADS_KIND_XBOXONE},  // Xbox One Controller
    {Id(0x045E, 0x02DD), PADS_KIND_XBOXONE},
    {Id(0x045E, 0x02E0), PADS_KIND_XBOXONE},
    {Id(0x045E, 0x02E3), PADS_KIND_XBOXONE},  // Elite
    {Id(0x045E, 0x02EA), PADS_KIND_XBOXONE},
    {Id(0x045E, 0x02FD), PADS_KIND_XBOXONE},
    {Id(0x045E, 0x02FF), PADS_KIND_XBOXONE},
    {Id(0x045E, 0x0B00), PADS_KIND_XBOXONE},  // Elite Series 2
    {Id(0x045E, 0x0B05), PADS_KIND_XBOXONE},
    {Id(0x045E, 0x0B12), PADS_KIND_XBOXONE},  // Series X|S
    {Id(0x045E, 0x0B13), PADS_KIND_XBOXONE},
    {Id(0x045E, 0x0B20), PADS_KIND_XBOXONE},
    {Id(0x045E, 0x0B21), PADS_KIND_XBOXONE},
    {Id(0x045E, 0x0B22), PADS_KIND_XBOXONE},
    // Logitech in XInput mode
    {Id(0x046D, 0xC21D), PADS_KIND_XBOX360},  // F310
    {Id(0x046D, 0xC21E), PADS_KIND_XBOX360},  // F510
    {Id(0x046D, 0xC21F), PADS_KIND_XBOX360},  // F710
    {Id(0x046D, 0xC242), PADS_KIND_XBOX360},
    // Thrustmaster
    {Id(0x044F, 0xB326), PADS_KIND_XBOX360},
    // Mad Catz
    {Id(0x0738, 0x4716), PADS_KIND_XBOX360},
    {Id(0x0738, 0x4718), PADS_KIND_XBOX360},
    {Id(0x0738, 0x4726), PADS_KIND_XBOX360},
    {Id(0x0738, 0x4728), PADS_KIND_XBOX360},
    {Id(0x0738, 0x4736), PADS_KIND_XBOX360},
    {Id(0x0738, 0x4738), PADS_KIND_XBOX360},
    {Id(0x0738, 0x4740), PADS_KIND_XBOX360},
    {Id(0x0738, 0x4A01), PADS_KIND_XBOXONE},
    {Id(0x1BAD, 0xF016), PADS_KIND_XBOX360},
    {Id(0x1BAD, 0xF018), PADS_KIND_XBOX360},
    {Id(0x1BAD, 0xF019), PADS_KIND_XBOX360},
    {Id(0x1BAD, 0xF021), PADS_KIND_XBOX360},
    {Id(0x1BAD, 0xF023), PADS_KIND_XBOX360},
    {Id(0x1BAD, 0xF025), PADS_KIND_XBOX360},
    {Id(0x1BAD, 0xF027), PADS_KIND_XBOX360},
    {Id(0x1BAD, 0xF028), PADS_KIND_XBOX360},
    {Id(0x1BAD, 0xF02E), PADS_KIND_XBOX360},
    {Id(0x1BAD, 0xF036), PADS_KIND_XBOX360},
    {Id(0x1BAD, 0xF038), PADS_KIND_XBOX360},
    {Id(0x1BAD, 0xF039), PADS_KIND_XBOX360},
    {Id(0x1BAD, 0xF03A), PADS_KIND_XBOX360},
    {Id(0x1BAD, 0xF03D), PADS_KIND_XBOX360},
    {Id(0x1BAD, 0xF03E), PADS_KIND_XBOX360},
    {Id(0x1BAD, 0xF03F), PADS_KIND_XBOX360},
    {Id(0x1BAD, 0xF042), PADS_KIND_XBOX360},
    {Id(0x1BAD, 0xF080), PADS_KIND_XBOX360},
    {Id(0x1BAD, 0xF501), PADS_KIND_XBOX360},
    {Id(0x1BAD, 0xF502), PADS_KIND_XBOX360},
    {Id(0x1BAD, 0xF503), PADS_KIND_XBOX360},
    {Id(0x1BAD, 0xF504), PADS_KIND_XBOX360},
    {Id(0x1BAD, 0xF505), PADS_KIND_XBOX360},
    {Id(0x1BAD, 0xF506), PADS_KIND_XBOX360},
    {Id(0x1BAD, 0xF900), PADS_KIND_XBOX360},
    {Id(0x1BAD, 0xF901), PADS_KIND_XBOX360},
    {Id(0x1BAD, 0xF903), PADS_KIND_XBOX360},
    {Id(0x1BAD, 0xF904), PADS_KIND_XBOX360},
    {Id(0x1BAD, 0xF906), PADS_KIND_XBOX360},
    {Id(0x1BAD, 0xFA01), PADS_KIND_XBOX360},
    {Id(0x1BAD, 0xFD00), PADS_KIND_XBOX360},
    {Id(0x1BAD, 0xFD01), PADS_KIND_XBOX360},
    // PDP
    {Id(0x0E6F, 0x0105), PADS_KIND_XBOX360},
    {Id(0x0E6F, 0x0113), PADS_KIND_XBOX360},
    {Id(0x0E6F, 0x011F), PADS_KIND_XBOX360},
    {Id(0x0E6F, 0x0131), PADS_KIND_XBOX360},
    {Id(0x0E6F, 0x0133), PADS_KIND_XBOX360},
    {Id(0x0E6F, 0x0201), PADS_KIND_XBOX360},
    {Id(0x0E6F, 0x0213), PADS_KIND_XBOX360},
    {Id(0x0E6F, 0x021F), PADS_KIND_XBOX360},
    {Id(0x0E6F, 0x0301), PADS_KIND_XBOX360},
    {Id(0x0E6F, 0x0401), PADS_KIND_XBOX360},
    {Id(0x0E6F, 0x0413), PADS_KIND_XBOX360},
    {Id(0x0E6F, 0x0139), PADS_KIND_XBOXONE},
    {Id(0x0E6F, 0x013A), PADS_KIND_XBOXONE},
    {Id(0x0E6F, 0x0146), PADS_KIND_XBOXONE},
    {Id(0x0E6F, 0x0147), PADS_KIND_XBOXONE},
    {Id(0x0E6F, 0x0161), PADS_KIND_XBOXONE},
    {Id(0x0E6F, 0x0162), PADS_KIND_XBOXONE},
    {Id(0x0E6F, 0x0163), PADS_KIND_XBOXONE},
    {Id(0x0E6F, 0x0164), PADS_KIND_XBOXONE},
    {Id(0x0E6F, 0x0165), PADS_KIND_XBOXONE},
    {Id(0x0E6F, 0x0246), PADS_KIND_XBOXONE},
    {Id(0x0E6F, 0x02A4), PADS_KIND_XBOXONE},
    {Id(0x0E6F, 0x02A6), PADS_KIND_XBOXONE},
    // Hori
    {Id(0x0F0D, 0x000A), PADS_KIND_XBOX360},
    {Id(0x0F0D, 0x000C), PADS_KIND_XBOX360},
    {Id(0x0F0D, 0x000D), PADS_KIND_XBOX360},
    {Id(0x0F0D, 0x0016), PADS_KIND_XBOX360},
    {Id(0x0F0D, 0x001B), PADS_KIND_XBOX360},
    {Id(0x0F0D, 0x0063), PADS_KIND_XBOXONE},
    {Id(0x0F0D, 0x0067), PADS_KIND_XBOXONE},
    {Id(0x0F0D, 0x0078), PADS_KIND_XBOXONE},
    {Id(0x0F0D, 0x00C5), PADS_KIND_XBOXONE},
    // Razer
    {Id(0x1532, 0x0037), PADS_KIND_XBOX360},
    {Id(0x1532, 0x0A00), PADS_KIND_XBOXONE},
    {Id(0x1532, 0x0A03), PADS_KIND_XBOXONE},
    // PowerA
    {Id(0x24C6, 0x5300), PADS_KIND_XBOX360},
    {Id(0x24C6, 0x5303), PADS_KIND_XBOX360},
    {Id(0x24C6, 0x530A), PADS_KIND_XBOX360},
    {Id(0x24C6, 0x531A), PADS_KIND_XBOX360},
    {Id(0x24C6, 0x5397), PADS_KIND_XBOX360},
    {Id(0x24C6, 0x5500), PADS_KIND_XBOX360},
    {Id(0x24C6, 0x5501), PADS_KIND_XBOX360},
    {Id(0x24C6, 0x5502), PADS_KIND_XBOX360},
    {Id(0x24C6, 0x5503), PADS_KIND_XBOX360},
    {Id(0x24C6, 0x5506), PADS_KIND_XBOX360},
    {Id(0x24C6, 0x550D), PADS_KIND_XBOX360},
    {Id(0x24C6, 0x5B00), PADS_KIND_XBOX360},
    {Id(0x24C6, 0x5B02), PADS_KIND_XBOX360},
    {Id(0x24C6, 0x5B03), PADS_KIND_XBOX360},
    {Id(0x24C6, 0x5D04), PADS_KIND_XBOX360},
    {Id(0x24C6, 0xFAFE), PADS_KIND_XBOX360},
    {Id(0x24C6, 0x541A), PADS_KIND_XBOXONE},
    {Id(0x24C6, 0x542A), PADS_KIND_XBOXONE},
    {Id(0x24C6, 0x543A), PADS_KIND_XBOXONE},
    {Id(0x24C6, 0x551A), PADS_KIND_XBOXONE},
    {Id(0x24C6, 0x561A), PADS_KIND_XBOXONE},
    // Not an XInput controller (the PS4 pad): read through DirectInput.
    {Id(0x054C, 0x05C4), 34},
};

}  // namespace

// Looks the pair up by an exact match of both ids, so another product of a listed vendor is not
// recognised by its vendor alone. For 0x045E and 0x02EA the key is 0x045E02EA, and the result is
// PADS_KIND_XBOXONE, 32.
int32_t KnownController_Kind(uint16_t vendor, uint16_t product) {
    const uint32_t id = Id(vendor, product);
    // The scan goes from the top and stops at the first hit, so the rows need no sorting and a new
    // one can go in its vendor's group. If a pair were listed twice with different kinds, the
    // upper row would win and the lower one would have no effect.
    for (const KnownController& row : kKnownControllers) {
        if (row.id == id) return row.kind;
    }
    // No row uses kind 0, so 0 can stand for an unlisted controller without being mistaken for a
    // listed one. A new row must not use it either.
    return 0;
}

// Decides by the table alone and asks nothing of the device itself. An XInput controller whose ids
// are not listed therefore gives false until a row is added for it. The null pads backend uses
// this answer when a controller is plugged in, to decide whether it can take an XInput user.
bool KnownController_IsXInput(uint16_t vendor, uint16_t product) {
    const int32_t kind = KnownController_Kind(vendor, product);
    // Tests for the two Xbox kinds by name, not for any kind above 0. The row for 0x054C and
    // 0x05C4 has kind 34 and so gives false, the same answer as an unlisted pair with kind 0. A
    // new kind that is to be read through XInput has to be added to this test.
    return kind == PADS_KIND_XBOX360 || kind == PADS_KIND_XBOXONE;
}
