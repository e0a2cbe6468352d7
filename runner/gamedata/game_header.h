// The game-data header (GEN8 chunk, also GEN7 and GENL in the pre-scan): the
// game's names and ids, the window size and option word, the feature mask,
// the room order and the game speed. Which fields exist depends on the
// header's format version.
#pragma once

#include <cstdint>
#include <vector>

#include "runner/gamedata/game_data_file.h"

// Bits of the header's option word that the runner reads itself.
constexpr uint32_t HEADER_OPTION_FULLSCREEN = 1u << 0;
constexpr uint32_t HEADER_OPTION_NO_EXTERNAL_BUILTINS = 1u << 12;
constexpr uint32_t HEADER_OPTION_ROAMING_SAVE_AREA = 1u << 13;
constexpr uint32_t HEADER_OPTION_EXTENSION_SWITCH = 1u << 16;
constexpr uint32_t HEADER_OPTION_BIT17 = 1u << 17;

// Format version from which FUNC, VARI and CODE use their later layouts.
constexpr uint8_t HEADER_NEW_FORMAT_VERSION = 15;

// The header fields, with their defaults where the file gives none. Texts
// point into the game data and live as long as it does.
struct GameHeader {
    bool present = false;
    uint8_t quiet = 0;    // nonzero: debugger event lines and debug echo are suppressed
    uint8_t version = 0;  // format version
    const char* name = "Default";
    uint32_t lastInstanceId = 0;
    uint32_t lastTileId = 0;
    uint32_t gameId = 0;
    uint32_t keptWords[4] = {};
    const char* folderName = "";  // folder of the save area
    uint32_t windowWidth = 800;
    uint32_t windowHeight = 480;
    uint32_t optionWord = 0;  // bit 0 cleared by "-inawindow"
    uint32_t word48 = 0;
    uint8_t field4C[16] = {};
    uint64_t value5C = 0;
    const char* displayName = "Made with Vandrel";
    int32_t kept68[2] = {};
    uint64_t featureMask = ~uint64_t(0);
    uint32_t word78 = 0;
    uint32_t word7C = 0;
    std::vector<uint32_t> roomOrder;  // room indices in game order
    bool hasGameSpeed = false;
    float gameSpeed = 0.0f;  // frames per second
    // The window state's copy of the size (the window may change its own).
    uint32_t windowStateWidth = 800;
    uint32_t windowStateHeight = 480;
    // Switches taken from the option word.
    bool externalBuiltinsOff = false;  // bit 12, as "-steam"
    bool extensionSwitch = false;      // bit 16
    bool bit17 = false;
    bool newFormat = false;  // version >= 15
};

// Where the room order count sits for a header of this version.
uint32_t GameHeader_RoomOrderOffset(uint8_t version);
// Reads every header field the version has into header; false, with the
// error recorded in the file, when a field lies outside the chunk or a string
// outside the file. The header is only changed on success. inAWindow clears
// the fullscreen bit of the option word.
bool GameHeader_Parse(const uint8_t* chunk, uint32_t size, uint32_t tag, GameDataFile& file, bool inAWindow,
                      GameHeader* header);
