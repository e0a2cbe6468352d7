// The live wallpaper's configuration and subscriptions: the definition the
// game gives wallpaper_set_config and the configuration struct built from
// it, the subscribed data names, the wrappers that wallpaper_config and
// wallpaper_subscription_data read, the packet texts the companion link
// sends, and the replacement of the configuration or the subscription data
// (other events 79 and 81). Works outside wallpaper mode too; only the
// sending needs the link. Main thread only.
#pragma once

#include <string>

struct RValue;
struct ZQObjectBase;

// The other events performed on every instance when the configuration or
// the subscription data is replaced.
constexpr int32_t WALLPAPER_EVENT_CONFIG = 79;
constexpr int32_t WALLPAPER_EVENT_SUBSCRIPTION_DATA = 81;

// The stored wallpaper state. Wrappers are null until made; the texts are
// empty for "none".
struct WallpaperState {
    std::string definitionPacket;     // {"type":"config_definition","value":...}
    std::string initialConfig;        // JSON of the configuration struct as first built
    std::string subscriptionsPacket;  // {"type":"subscriptions","value":{...}}
    ZQObjectBase* configWrapper = nullptr;        // {type: "config", value: struct}
    ZQObjectBase* subscriptionWrapper = nullptr;  // {type: "subscription_data", value: struct}
};

const WallpaperState& Wallpaper_State();

// Fills target from a definition array (see wallpaper_set_config); raises
// the definition's error and answers false on the first bad element, with
// target partly filled.
bool Wallpaper_ParseDefinition(ZQObjectBase* target, const RValue* definition);
// wallpaper_set_config: builds a new configuration from the definition and,
// in wallpaper mode, sends the definition and configuration packets. A bad
// definition raises and keeps the previous configuration.
void Wallpaper_SetConfig(const RValue* definition);
// wallpaper_set_subscriptions (wallpaper mode only; callers check): records
// the names, switches the desktop mouse mode by "desktop_mouse", makes an
// empty subscription data struct and sends the subscriptions packet.
void Wallpaper_SetSubscriptions(const RValue* names);
// Replace the configuration or the subscription data by an object value:
// nothing without the wrapper or while its value is no object; a value that
// is no object raises. Then other event 79 or 81 is performed.
void Wallpaper_SetConfigValue(const RValue* value);
void Wallpaper_SetSubscriptionData(const RValue* value);
// Parses the text as JSON (raising when it is none) and makes it the
// configuration as Wallpaper_SetConfigValue does.
void Wallpaper_ApplyConfigText(const char* text);
// Sends the configuration packet (the JSON of the configuration wrapper);
// nothing without the wrapper or the link.
void Wallpaper_SendConfig();
// Sends the definition, configuration and subscriptions packets that exist,
// in that order (the companion's "connected").
void Wallpaper_SendAll();
// The wrappers' values for the variables' getters: false, leaving result
// unset, before the wrapper is made.
bool Wallpaper_GetConfig(RValue* result);
bool Wallpaper_GetSubscriptionData(RValue* result);
// The text of a string value, or null for any other kind; and whether a
// value is a struct. Packet and definition members are read through them.
const char* Wallpaper_TextOf(const RValue* value);
bool Wallpaper_IsObject(const RValue* value);
// Lets the wrappers go and forgets the texts (shutdown).
void Wallpaper_ResetState();
