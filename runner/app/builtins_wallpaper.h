// The live-wallpaper built-ins (wallpaper_set_config,
// wallpaper_set_subscriptions) and variables (wallpaper_config,
// wallpaper_subscription_data, read only). Function_Wallpaper_Register is
// declared with the other families in builtin_families.h.
#pragma once

// Registers the two variables; the wallpaper registrar of the variable
// registry.
void Wallpaper_RegisterVariables();
