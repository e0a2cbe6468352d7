// The wallpaper configuration: parsing the definition, the wrappers and
// packet texts, the replacement of the configuration and the subscription
// data, and the subscriptions.
#include "runner/app/wallpaper_config.h"

#include <cstring>

#include "runner/app/run_wallpaper.h"
#include "runner/app/wallpaper_link.h"
#include "runner/core/gc.h"
#include "runner/core/object.h"
#include "runner/core/owner_scope.h"
#include "runner/core/rvalue.h"
#include "runner/core/scoped_value.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/core/value_hooks.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/lib/json.h"
#include "runner/object/event.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_error.h"

namespace {

// Turns a script's definition array into a configuration struct and keeps it in g_state, together
// with the wrapper objects scripts read through and the JSON texts ready for the link. A new
// definition is parsed in full before the stored state is touched. Later updates swap only the
// wrapper's value and then perform an other event on the instances. Outgoing text passes through
// SendText, which drops it when there is no link, so the state works the same without a companion.
WallpaperState g_state;

// A definition is script data and may refer to itself: sections deeper than
// this, or more elements than this in all, are refused.
constexpr int32_t kMaxSectionDepth = 64;
// 1 << 20 is 1,048,576. The depth limit alone would not end a parse in reasonable time: an array
// holding two sections that refer back to it doubles the work at each level.
constexpr int64_t kMaxDefinitionElements = 1 << 20;

ZQObjectBase* NewStruct() {
    return ZQObjectBase_Alloc(Object_DefaultCapacity(), static_cast<int32_t>(VALUE_UNSET), OBJECT_KIND_STRUCT);
}

// A wrapper {type: kind, value: the object}, kept alive by the object
// container until it is let go.
ZQObjectBase* NewWrapper(const char* type, ZQObjectBase* value) {
    ZQObjectBase* wrapper = NewStruct();
    ObjectContainer_Add(wrapper);
    OwnerScope owner(wrapper);
    wrapper->AddStringByName("type", type, PROPERTY_ALL);
    wrapper->AddObjectByName("value", value, PROPERTY_ALL);
    return wrapper;
}

// Takes the pointer by reference so the stored field becomes null too; a second release then does
// nothing.
void ReleaseWrapper(ZQObjectBase*& wrapper) {
    if (wrapper != nullptr) ObjectContainer_Remove(wrapper);
    wrapper = nullptr;
}

// {"type": type, "value": value} as JSON text.
std::string PacketText(const char* type, const RValue* value) {
    ZQObjectBase* packet = NewStruct();
    // Nothing else refers to the packet, so the hold keeps it alive until its text has been made.
    ObjectContainerHold hold(packet);
    {
        OwnerScope owner(packet);
        packet->AddStringByName("type", type, PROPERTY_ALL);
        packet->AddRValueByName("value", value, PROPERTY_ALL);
    }
    RValue packetValue;
    RValue_InitObject(&packetValue, packet);
    return JSON_ValueToText(&packetValue);
}

// An empty text stands for a packet that was never made. The send's result is dropped: a failed
// send does not undo the state change that led to it.
void SendText(const std::string& text) {
    NetworkManager* link = Wallpaper_Link();
    if (link != nullptr && !text.empty()) link->Send(text.data(), static_cast<int32_t>(text.size()));
}

// The wrapper's value becomes the object; other event `event` follows.
void ReplaceWrapperValue(ZQObjectBase* wrapper, const RValue* value, int32_t event) {
    // This test comes first, so before a wrapper exists even a value that is no object is passed
    // over without an error.
    if (wrapper == nullptr) return;
    if (!Wallpaper_IsObject(value)) {
        VM_RaiseError("Error in LiveWallpaper config update. Expected object as argument.");
        return;
    }
    if (!Wallpaper_IsObject(wrapper->FindMemberByName("value"))) return;
    {
        OwnerScope owner(wrapper);
        wrapper->AddRValueByName("value", value, PROPERTY_ALL);
    }
    // Performed after the new value is in place and the owner scope has ended, so handlers read
    // the new value.
    PerformEventAll(EVENT_OTHER, event);
}

// One budget is passed by reference through the whole recursion, so sibling sections draw on the
// same count. Two top-level elements, one of them a section with three children, use up 5.
struct ParseBudget {
    int64_t elementsLeft = kMaxDefinitionElements;
};

// Adds one property to target per usable element and calls itself for sections. Elements added
// before a bad one stay in target, so a caller must discard target on false.
bool ParseInto(ZQObjectBase* target, const RValue* definition, int32_t depth, ParseBudget& budget) {
    OwnerScope owner(target);
    const int32_t count = Array_Length(definition);
    for (int32_t i = 0; i < count; ++i) {
        // The top array has depth 0, so elements at depth 64 pass and those at 65 are refused. The
        // budget's last element brings the count to 0 and passes; the next makes it -1.
        if (--budget.elementsLeft < 0 || depth > kMaxSectionDepth) {
            VM_RaiseError("Error in LiveWallpaper config definition. Sections nested too deeply or too many members.");
            return false;
        }
        const RValue* element = Array_GetElement(definition, i);
        if (!Wallpaper_IsObject(element)) {
            VM_RaiseError("Error in LiveWallpaper config definition. Array members should be objects.");
            return false;
        }
        ZQObjectBase* item = element->obj;
        const char* type = Wallpaper_TextOf(item->FindMemberByName("type"));
        const bool section = type != nullptr && std::strcmp(type, "section") == 0;
        const char* name = Wallpaper_TextOf(item->FindMemberByName("name"));
        const RValue* value = item->FindMemberByName("value");
        // An unset value counts as absent, so the element is skipped further down instead of
        // raising the unsupported-kind error.
        if (value != nullptr && RValue_Kind(value) == VALUE_UNSET) value = nullptr;
        const RValue* children = item->FindMemberByName("children");
        if (children != nullptr && RValue_Kind(children) == VALUE_UNSET) children = nullptr;

        // A section without children falls through and is treated as a plain property, stored if
        // it has a name and a value. Children of an element that is not a section are ignored.
        if (section && children != nullptr) {
            if (RValue_Kind(children) != VALUE_ARRAY) {
                VM_RaiseError(
                    "Error in LiveWallpaper config definition. Expected array in children property in section.");
                return false;
            }
            ZQObjectBase* inner = NewStruct();
            // The inner struct is attached to target only after its children have parsed, so until
            // then this hold keeps it alive.
            ObjectContainerHold hold(inner);
            if (!ParseInto(inner, children, depth + 1, budget)) return false;
            // A section without a name is still parsed, so its errors count and it uses the
            // budget, but its struct is not attached.
            if (name != nullptr) target->AddObjectByName(name, inner, PROPERTY_ALL);
            continue;
        }
        if (name == nullptr || value == nullptr) continue;
        switch (RValue_Kind(value)) {
            case VALUE_REAL:
            case VALUE_BOOL: target->AddRealByName(name, value->real, PROPERTY_ALL); break;
            case VALUE_STRING: target->AddStringByName(name, Wallpaper_TextOf(value), PROPERTY_ALL); break;
            // Integers are added as they are, not through the real path: as a double,
            // 9007199254740993 would become 9007199254740992.
            case VALUE_INT32:
            case VALUE_INT64: target->AddRValueByName(name, value, PROPERTY_ALL); break;
            default:
                VM_RaiseError("Error in LiveWallpaper config definition. Unsupported value of property '%s' of kind '%i'.",
                              name, static_cast<int>(RValue_Kind(value)));
                return false;
        }
    }
    return true;
}

}  // namespace

// The reference is to the live state, so a text read through it changes when a new definition or
// subscription list is set.
const WallpaperState& Wallpaper_State() { return g_state; }

bool Wallpaper_IsObject(const RValue* value) {
    return value != nullptr && RValue_Kind(value) == VALUE_OBJECT && value->obj != nullptr;
}

// The pointer leads into the value's own string, so it must not be used after that string is
// released.
const char* Wallpaper_TextOf(const RValue* value) {
    if (value == nullptr || RValue_Kind(value) != VALUE_STRING || value->str == nullptr) return nullptr;
    return value->str->text;
}

bool Wallpaper_ParseDefinition(ZQObjectBase* target, const RValue* definition) {
    ParseBudget budget;
    return ParseInto(target, definition, 0, budget);
}

void Wallpaper_SetConfig(const RValue* definition) {
    if (definition == nullptr || RValue_Kind(definition) != VALUE_ARRAY) {
        VM_RaiseError("Error in LiveWallpaper config definition. Expected array.");
        return;
    }
    ZQObjectBase* config = NewStruct();
    ObjectContainerHold hold(config);
    // The new struct is parsed apart from g_state, so returning here leaves the previous
    // configuration and its texts as they were.
    if (!Wallpaper_ParseDefinition(config, definition)) {
        VM_RaiseError("Error parsing LiveWallpaper initial config.");
        return;
    }
    g_state.definitionPacket.clear();
    g_state.initialConfig.clear();
    ReleaseWrapper(g_state.configWrapper);

    // Built from the definition itself, not the parsed struct, so the companion also gets members
    // that parsing ignores.
    g_state.definitionPacket = PacketText("config_definition", definition);
    g_state.configWrapper = NewWrapper("config", config);
    RValue configValue;
    RValue_InitObject(&configValue, config);
    // Taken before the event below, so "config_reset" returns to the defined values even if a
    // handler changes the struct.
    g_state.initialConfig = JSON_ValueToText(&configValue);

    // Handlers run before the sending. The configuration packet is made from the wrapper
    // afterwards and so includes what they changed.
    PerformEventAll(EVENT_OTHER, WALLPAPER_EVENT_CONFIG);
    if (g_CommandLineOptions.wallpaper) {
        SendText(g_state.definitionPacket);
        Wallpaper_SendConfig();
    }
}

void Wallpaper_SetSubscriptions(const RValue* names) {
    ScopedValue copy;
    ValueArray* record = Array_MakeEmpty(&copy.value, nullptr);
    bool mouse = false;
    const int32_t count = Array_Length(names);
    for (int32_t i = 0; i < count; ++i) {
        const RValue* element = Array_GetElement(names, i);
        const char* name = Wallpaper_TextOf(element);
        // Nothing has been stored or switched yet, so a bad name leaves the earlier subscriptions
        // and mouse mode in force.
        if (name == nullptr) {
            VM_RaiseError("Error in LiveWallpaper subscriptions definition. Array members should be strings.");
            return;
        }
        if (std::strcmp(name, "desktop_mouse") == 0) mouse = true;
        Array_PushValueTo(record, element);
    }
    // Each call replaces the whole list: one without "desktop_mouse" switches the mode off again.
    Run_SetMouseHookMode(mouse);

    ZQObjectBase* value = NewStruct();
    ObjectContainerHold hold(value);
    {
        OwnerScope owner(value);
        value->AddStringByName("subscriber", "win_runner", PROPERTY_ALL);
        value->AddRValueByName("subscriptions", &copy.value, PROPERTY_ALL);
    }
    RValue valueValue;
    RValue_InitObject(&valueValue, value);
    // The packet's value is itself a struct, {"subscriber": "win_runner", "subscriptions":
    // [names]}. The text is kept so that Wallpaper_SendAll can send it again once the companion
    // connects.
    g_state.subscriptionsPacket = PacketText("subscriptions", &valueValue);
    ReleaseWrapper(g_state.subscriptionWrapper);
    // The value starts as an empty struct, not unset, because ReplaceWrapperValue ignores updates
    // while the current value is no object.
    g_state.subscriptionWrapper = NewWrapper("subscription_data", NewStruct());
    SendText(g_state.subscriptionsPacket);
}

void Wallpaper_SetConfigValue(const RValue* value) {
    ReplaceWrapperValue(g_state.configWrapper, value, WALLPAPER_EVENT_CONFIG);
}

void Wallpaper_SetSubscriptionData(const RValue* value) {
    ReplaceWrapperValue(g_state.subscriptionWrapper, value, WALLPAPER_EVENT_SUBSCRIPTION_DATA);
}

// Text that parses but is no object, such as [1], gets past this check and raises in
// ReplaceWrapperValue instead.
void Wallpaper_ApplyConfigText(const char* text) {
    ScopedValue parsed;
    if (!JSON_ParseString(&parsed.value, text)) {
        VM_RaiseError("JSON parse error of LiveWallpaper config update.");
        return;
    }
    Wallpaper_SetConfigValue(&parsed.value);
}

// The JSON is made anew at each call, so it carries changes made to the struct since the last
// send.
void Wallpaper_SendConfig() {
    if (g_state.configWrapper == nullptr) return;
    RValue wrapper;
    RValue_InitObject(&wrapper, g_state.configWrapper);
    SendText(JSON_ValueToText(&wrapper));
}

void Wallpaper_SendAll() {
    SendText(g_state.definitionPacket);
    Wallpaper_SendConfig();
    SendText(g_state.subscriptionsPacket);
}

namespace {

// Copies the value into result by construction, so result should hold nothing beforehand. On false
// it is left untouched.
bool WrapperValue(ZQObjectBase* wrapper, RValue* result) {
    if (wrapper == nullptr) return false;
    const RValue* value = wrapper->FindMemberByName("value");
    if (value == nullptr) return false;
    RValue_CopyConstruct(result, value);
    return true;
}

}  // namespace

bool Wallpaper_GetConfig(RValue* result) { return WrapperValue(g_state.configWrapper, result); }

bool Wallpaper_GetSubscriptionData(RValue* result) {
    return WrapperValue(g_state.subscriptionWrapper, result);
}

// The wrappers are released first: assigning a fresh state alone would null the pointers while the
// object container still held the objects.
void Wallpaper_ResetState() {
    ReleaseWrapper(g_state.configWrapper);
    ReleaseWrapper(g_state.subscriptionWrapper);
    g_state = WallpaperState{};
}
