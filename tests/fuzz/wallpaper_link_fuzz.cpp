// Fuzz target for the live wallpaper's companion link: the input is the
// bytes a companion sends, cut into two reads at a point its first byte
// picks, handed to the link's framing and its packet handling (JSON parse,
// the packet types, the configuration and subscription data replaced) on a
// link without a connection, after a configuration was defined.
#include <cstddef>
#include <cstdint>

#include "runner/app/wallpaper_config.h"
#include "runner/app/wallpaper_link.h"
#include "runner/core/gc.h"
#include "runner/core/object.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/core/value_hooks.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vnl_exception.h"
#include "tests/fuzz/fuzz_script_runtime.h"

namespace {

// A definition of one real member, "volume".
void Define() {
    ZQObjectBase* element =
        ZQObjectBase_Alloc(Object_DefaultCapacity(), static_cast<int32_t>(VALUE_UNSET), OBJECT_KIND_STRUCT);
    ObjectContainerHold hold(element);
    element->AddStringByName("name", "volume", PROPERTY_ALL);
    element->AddRealByName("value", 0.5, PROPERTY_ALL);
    RValue item{};
    RValue_InitObject(&item, element);
    RValue definition{};
    RValue_InitUndefined(&definition);
    Array_PushValueTo(Array_MakeEmpty(&definition, nullptr), &item);
    Wallpaper_SetConfig(&definition);
    RValue_Free(&definition);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (fuzz_script_runtime::SetUpOnce()) Define();
    if (size > (1u << 20)) return 0;
    const size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    NetworkManager link;
    try {
        const char* bytes = reinterpret_cast<const char*>(data);
        if (link.Receive(bytes, static_cast<int32_t>(cut))) {
            link.Receive(bytes + cut, static_cast<int32_t>(size - cut));
        }
    } catch (const ScriptException&) {
        // A configuration text that no longer parses raises, as in the game.
    }
    // The input's values go with the next collection.
    GC_CollectAll();
    return 0;
}
