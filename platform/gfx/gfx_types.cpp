// Result texts and the semantic-to-attribute table of the graphics contract.
#include <strings.h>

#include "platform/gfx/gfx_device.h"

// Two stateless lookups: one turns a result code into fixed English text, the other turns a vertex
// semantic and its index into an attribute location. Each reports an input it does not know
// through its return value, null for the text and -1 for the location, so callers must test for
// that before using the answer. The texts are string literals and must not be freed.
const char* Gfx_ResultText(GfxResult result) {
    switch (result) {
        case GFX_OK: return "The operation completed successfully.";
        case GFX_FALSE: return "The operation completed with nothing to do.";
        case GFX_E_NOTIMPL: return "Not implemented.";
        case GFX_E_NOINTERFACE: return "No such interface supported.";
        case GFX_E_FAIL: return "Unspecified error.";
        case GFX_E_OUTOFMEMORY: return "Not enough memory resources are available.";
        case GFX_E_INVALIDARG: return "The parameter is incorrect.";
        case GFX_ERROR_INVALID_CALL: return "The application made a call that is invalid.";
        case GFX_ERROR_NOT_FOUND: return "The object was not found.";
        case GFX_ERROR_UNSUPPORTED: return "The requested functionality is not supported.";
        case GFX_ERROR_DEVICE_REMOVED: return "The graphics device has been removed.";
        case GFX_ERROR_DEVICE_HUNG: return "The graphics device stopped responding.";
        case GFX_ERROR_DEVICE_RESET: return "The graphics device was reset.";
        case GFX_ERROR_WAS_STILL_DRAWING: return "The GPU was busy; the call was not carried out.";
        case GFX_ERROR_NOT_CURRENTLY_AVAILABLE: return "The resource is not currently available.";
        case GFX_STATUS_OCCLUDED: return "The window content is not visible.";
        default: return nullptr;
    }
}

int Gfx_SemanticLocation(const char* semantic, uint32_t index) {
    if (!semantic) return -1;
    struct Entry {
        const char* name;
        int location;
        uint32_t count;  // how many semantic indices have a location
    };
    static const Entry kTable[] = {
        {"POSITION", 0, 1},     {"NORMAL", 2, 1},    {"TEXCOORD", 3, 8},
        {"TANGENT", 12, 1},     {"BINORMAL", 13, 1}, {"BLENDWEIGHT", 14, 1},
        {"BLENDINDICES", 15, 1},
    };
    // COLOR stays out of the table because its locations, 1 and 11, are not consecutive, while an
    // entry covers an unbroken run from its location.
    if (strcasecmp(semantic, "COLOR") == 0) {
        if (index == 0) return 1;
        if (index == 1) return 11;
        return -1;
    }
    for (const Entry& entry : kTable) {
        if (strcasecmp(semantic, entry.name) == 0) {
            // TEXCOORD 7 gives 3 + 7 = 10; index 8 would reach 11, which belongs to COLOR 1, so
            // the count refuses it.
            return index < entry.count ? entry.location + static_cast<int>(index) : -1;
        }
    }
    return -1;
}
