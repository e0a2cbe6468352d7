// What the runner tells the game about the machine it runs on: the system's
// kind and version, the user's language and region, the network state and
// the machine id, and the display orientation a phone would have. On this
// desktop system most of them are fixed; the rest are read from the
// environment and the system each time they are asked. Any thread.
#pragma once

#include <cstddef>

// The system kind scripts see as os_type and the gamepad database files
// entries under: 0, the desktop family the game data is built for.
int OS_GetType();
// The device kind (os_device): -1, no handheld device.
int OS_GetDeviceKind();
// The system version (os_version): major x 65536 + minor of the desktop
// family this runner stands in for, 655360 (10.0).
double OS_GetVersion();

// Reads a locale text of the form ll_RR (an optional ".codeset" or
// "@modifier" after it) into language and region, each cut to 15
// characters; false, both left alone, for any other form ("C", "POSIX", a
// language without a region, empty text). Each buffer holds 16 bytes.
bool OS_ParseLocale(const char* text, char* language, char* region);
// The user's language ("ru") and region ("RU") from the first of LC_ALL,
// LC_MESSAGES and LANG that names one; "en" and "US" when none does. Each
// answer lives in its own static buffer that the next call overwrites.
const char* OS_GetLanguageCode();
const char* OS_GetRegionCode();

// True when a network interface other than loopback is up and running.
bool OS_IsNetworkConnected();
// The machine id: the first line of /etc/machine-id (at most size - 1
// characters), or "NOT SUPPORTED" when it cannot be read. size is at least 16.
void OS_GetMachineId(char* text, size_t size);

// The display's orientation: 0, a desktop display does not turn.
int Display_GetOrientation();
// The orientations the game allows (from its options); a desktop window has
// none to choose between, so nothing happens.
void Display_SetAllowedOrientations(bool landscape, bool portrait, bool landscapeFlipped);
